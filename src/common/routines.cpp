#include "common/routines.h"

namespace qnl {
std::string sfg_Date(int) { return ""; }
std::string sfg_GetServerDate() { return "Not Found"; }
std::string sfg_Time() { return ""; }
std::string sfg_DateTime() { return ""; }
std::string sfg_DTOS(const std::string&) { return ""; }
std::string sfg_STOD(const std::string&) { return ""; }
std::string sfg_TempFileName() { return ""; }
bool sfg_IsFirstOfMonth(const std::string&) { return false; }
std::string sfg_StripCode(const std::string& s, const std::string&, const std::string&) { return s; }
std::string sfg_StripCodeSpace(const std::string& s) { return s; }
std::string sfg_PADR(const std::string& s, char, int) { return s; }
std::string sfg_PADL(const std::string& s, char, int) { return s; }
double sfg_IsNumeric(const std::string&) { return 0; }
void sfg_ResetParamFields(const std::string&) {}
std::string QuotedStrArray(const std::vector<std::string>&) { return ""; }
std::string sfg_MonthShortNames(int) { return ""; }
void sfg_SetCursor(const std::string&) {}
void sfg_ClearGrid(WorkTable&, bool, bool) {}
double sfg_RoundTo(double v, int) { return v; }
std::string sj_Parse_Tag(const std::string&, const std::string&) { return ""; }
} // namespace qnl
