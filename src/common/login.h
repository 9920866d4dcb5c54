#pragma once
// Log-in of one company and branch: settings row, company and till
// connections, system user, company, branch, period, shared branches,
// parameters, access rules, VAT rates, currency, ledger settings, default bank.
// gCO, gBranch, gBRCategory, gAP, gUserCode and three share branches live in globals.h.
#include <cstdint>
#include <string>

namespace qnl {

// Outcome: "0" ok, "1" failed (reason in gErrorMsg).
inline std::string gLoginResult;

// Settings row of the company database (common vcSettings).
inline int gDBaseRecID = 0;
inline std::string gDBDisplayName, gDBConnector, gDBHost, gDBDBase, gDBUser, gDBPswd, gDBDefCO, gDBDefBranch,
    gDBDefHQBranch;

// Logged-in user (SysUser).
inline std::string gUserLogInCode, gUserName, gUserGroup, gUserEMail, gDefWH, gDefSalesRep, gDefAccount, gDefTillNo,
    gSupervisor, gAllowViewCost, gDefaultPrinter;

// Company (SysCompany).
inline std::string gCOName, gCOBusAdd1, gCOBusAdd2, gCOBusAdd3, gCOBusAdd4, gCOPostAdd1, gCOPostAdd2, gCOPostAdd3,
    gCOPostAdd4, gCOPhone, gCOFax, gCOEMail, gCORegNo, gCOVatNo, gCOWebSite, gCOBankName, gCOBranchName,
    gCOBranchCode, gCOAccNo, gCOAccName;

// Branch (SysBranch).
inline std::string gBRName, gBRBusAdd1, gBRBusAdd2, gBRBusAdd3, gBRBusAdd4, gBRPostAdd1, gBRPostAdd2, gBRPostAdd3,
    gBRPostAdd4, gBRPhone, gBREMail, gBRFax, gBRWebSite, gBRRegNo, gBRVATNo, gBROnline, gBRType, gBRTrading,
    gBRShortName, gBRBankName, gBRBranchName, gBRBranchCode, gBRAccNo, gBRAccName, gBRStatusBarColor;

// Period of today's server date.
inline std::string gAPFrom, gAPTo;

// Companies and branches whose data this branch shares.
inline std::string gStkCO, gCrdCO, gDebCO, gGlgCO, gPurCO, gVIPCO;
inline std::string gGlgBranch, gPurBranch, gVIPBranch;

// Currency and ledger settings.
inline int gCostDecimal = 0;
inline std::string gCCYActive, gCCY, gCCYDesc, gCCYCode1, gCCYCOde2, gCCYCode3, gCCYCode4, gCCYCode5, gCCYSymbol;
inline int gCCYNumCode = 0;
inline std::string gGLSubAcc = "N";
inline int gGLAccLen = 4;
inline int gGLSubAccLen = 0;

// Logs the company and branch in. xDBName, when given, is the database that the
// caller looked the settings row up for; it names that database in the reason
// when the row has gone. True when the company is ready.
bool seli_LogIn(const std::string& xUserCode, const std::string& xUserPswd, int xDBaseRecID, const std::string& xCO,
                const std::string& xBranch, const std::string& xDBName = "");

// Inner routines, in the order seli_LogIn runs them.
bool seli_DBConnect();
bool seli_VerifyUser();
bool seli_QUENLAR_LogIn();
bool seli_LoadCompany();
bool seli_LoadBranch();
bool seli_GetPeriod();
bool seli_Open_AccountingPeriod(int xAP);
bool seli_SharedBranches();
bool seli_LoadQUENLARSettings();
bool seli_LoadCCYDetails();
void seli_LoadDefaultBank();

// Clears the state of this header (tests).
void resetLoginGlobals();

} // namespace qnl
