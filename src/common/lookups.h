#pragma once
// Shared look-ups of the common database (slc_: failures show the numbered
// error dialog) and of the company database (sld_: failures raise), and the
// next number of a document-number series. Further values go to the secondary
// result slots of routines.h.
#include <string>

namespace qnl {

// Common database.
bool slc_GetControlSettings(const std::string& xCode);
std::string slc_GetReportDesc(const std::string& xSuite, const std::string& xModCode, const std::string& xRepName);
bool slc_Validate_SvrCategory(const std::string& xSvrCatCode);

// Company database (sld_GetTxDesc reads the common database).
std::string sld_GenerateDocNo(const std::string& xCO, const std::string& xBranch, const std::string& xModCode,
                              const std::string& xTxTp);
int sld_GetPeriod(const std::string& xDate);
int sld_GetPrevAP(int xAP, int xAPCnt);
int sld_GetNextAP(int xAP);
std::string sld_GetTxDesc(const std::string& xTxTp);
std::string sld_GetBranchName(const std::string& xCO, const std::string& xBranch);
bool sld_GetBudgetAP(const std::string& xModCode, const std::string& xBudYear);
std::string sld_GetPrevBudgetAP(const std::string& xModCode, const std::string& xBudYear, int xYearCnt);
std::string sld_Get_DefCashAccount();

} // namespace qnl
