#pragma once
// Shared date, text and rounding routines and the secondary result slots.
#include <cstdint>
#include <string>
#include <vector>

#include "common/worktable.h"

namespace qnl {

// Secondary result slots of the look-ups.
inline std::string gSParam1, gSParam2, gSParam3, gSParam4, gSParam5, gSParam6, gSParam7, gSParam8, gSParam9,
    gSParam10, gSParam11, gSParam12, gSParam13, gSParam14, gSParam15;
inline int32_t gIParam1 = 0, gIParam2 = 0, gIParam3 = 0, gIParam4 = 0, gIParam5 = 0, gIParam6 = 0, gIParam7 = 0,
               gIParam8 = 0, gIParam9 = 0, gIParam10 = 0, gIParam11 = 0, gIParam12 = 0;
inline double gDParam1 = 0, gDParam2 = 0, gDParam3 = 0, gDParam4 = 0, gDParam5 = 0, gDParam6 = 0, gDParam7 = 0,
              gDParam8 = 0, gDParam9 = 0, gDParam10 = 0, gDParam11 = 0, gDParam12 = 0;
inline bool gBParam1 = false, gBParam2 = false, gBParam3 = false, gBParam4 = false, gBParam5 = false,
            gBParam6 = false;

// Server date "yyyy/mm/dd" plus xAddDays. Raises RaisedError when the server gave no date.
std::string sfg_Date(int xAddDays);
// Server date "yyyy/mm/dd", "Not Found" without a row. A query error shows
// error 999999 and is raised again.
std::string sfg_GetServerDate();
// Machine time "hh:nn:ss".
std::string sfg_Time();
// Server date with machine time "yyyy-mm-ddThh:nn:ssZ"; warns when the machine differs.
std::string sfg_DateTime();
std::string sfg_DTOS(const std::string& xDate);
std::string sfg_STOD(const std::string& xDate);
std::string sfg_TempFileName();
// Raises RaisedError for a text that is not a valid date.
bool sfg_IsFirstOfMonth(const std::string& xDate);
std::string sfg_StripCode(const std::string& xString, const std::string& xCheckChar, const std::string& xKeepSpace);
std::string sfg_StripCodeSpace(const std::string& xString);
std::string sfg_PADR(const std::string& xString, char xChar, int xLength);
std::string sfg_PADL(const std::string& xString, char xChar, int xLength);
// The value of a text made only of digits, "." and "-" that is a number; 0 for
// anything else (a blank, "1-2", "1e3", " 12").
double sfg_IsNumeric(const std::string& xString);
void sfg_ResetParamFields(const std::string& xType);
std::string QuotedStrArray(const std::vector<std::string>& xValues);
std::string sfg_MonthShortNames(int xMonth);
void sfg_SetCursor(const std::string& xType);
void sfg_ClearGrid(WorkTable& xGrid, bool xTotalsRow, bool xFooter);
// Rounds to xDecimal decimals (2 and -2 both mean two), halves to even, in
// extended precision. Raises RaisedError for a position outside -20..20.
double sfg_RoundTo(double xValue, int xDecimal);
std::string sj_Parse_Tag(const std::string& xJSONString, const std::string& xTag);

} // namespace qnl
