/*
 * Runs the day-end log-in as a chain of steps that stops at the first one returning false.
 * seli_LogIn puts its arguments in gArgs, seli_DBConnect finds the settings row and opens the
 * databases, seli_VerifyUser checks the user, and seli_QUENLAR_LogIn loads company, branch,
 * period, sharing and parameters into globals. The order is binding, because later steps build
 * their queries from globals such as gCO, gBranch and gUserCode that earlier ones set. A failing
 * step leaves its reason in gErrorMsg. Several steps reuse the same shared query objects, so each
 * copies out what it needs before the next one runs.
 */
#include "common/login.h"

#include <functional>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "platform/ui/window.h"
#include "common/text.h"

namespace qnl {

namespace {

// The arguments of the log-in being run, for the inner routines.
struct LoginArgs {
    std::string userCode, userPswd, co, branch, hqBranch, dbName;
    int dbaseRecID = 0;
};
LoginArgs gArgs;

bool blank(const std::string& s) { return trimmed(s).empty(); }

// A whole decimal integer (optional sign, digits); false for anything else.
bool parseInt(const std::string& text, int& out) {
    // Blanks around the number are allowed: " 12 " gives 12, while "", "-" and "2.5" are refused.
    // On refusal out is left untouched, which lets callers put a default there first.
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // Tested after every digit, so v cannot overflow however long the text is. The limit
        // applies to the digits before the sign is put on, so -2147483647 is the lowest value
        // accepted.
        if (v > 2147483647LL) return false;
    }
    out = static_cast<int>(t[0] == '-' ? -v : v);
    return true;
}

// Reads a column when the row has it: a SELECT * may carry more or fewer columns
// than this program knows of.
std::string opt(const Dataset& q, const char* col) { return q.hasField(col) ? q.fieldByName(col).asString() : ""; }

// Closes the shared queries used on the way, on every return.
struct CloseSharedQueries {
    // Runs when the local object in seli_LogIn goes out of scope, and so also when a connection
    // error is thrown through it. Nothing read through these shared queries can be used after the
    // log-in; whatever must last has to be in a global by then.
    ~CloseSharedQueries() {
        cData.vcLoadQuery1.clear();
        cData.vcQuery1.clear();
        cData.vcQuery2.clear();
        cData.vcQuery3.clear();
        gData.vLoadQuery1.clear();
        gData.vQuery1.clear();
        gData.vQuery2.clear();
        gData.vQuery3.clear();
        gData.vQuery4.clear();
        tData.tLoadQuery1.clear();
        // The password is needed only while the log-in runs.
        gArgs.userPswd.assign(gArgs.userPswd.size(), '\0');
        // Emptying a string need not overwrite its characters, which is why zeros are written over
        // them first.
        gArgs.userPswd.clear();
    }
};

// Marks the log-in as failed and returns false, so that callers can return it directly. It leaves
// gErrorMsg alone; the step that failed must have set it already.
bool failLogin() {
    gLoginResult = "1";
    return false;
}

// A log-in that fails for a reason the run must show: the reason stays in gErrorMsg.
void logReason() { syss_WriteMemo("-->> ERROR : " + gErrorMsg, lmtError, ldNone); }

// After the dialog of a table that cannot be read (it clears gErrorMsg when it
// closes): the reason for the run log's line on the failed log-in.
bool readFailed(const std::string& table, const std::exception& e) {
    gErrorMsg = "SQL Error reading Table: " + table + ": " + e.what();
    return false;
}

} // namespace

// Brings the listed log-in globals back to their starting values. seli_LogIn does not call this
// itself, so without a call here a global that a new log-in does not reach keeps its value from
// the one before.
void resetLoginGlobals() {
    gLoginResult.clear();
    gDBaseRecID = 0;
    for (std::string* s : {&gDBDisplayName, &gDBConnector, &gDBHost, &gDBDBase, &gDBUser, &gDBPswd, &gDBDefCO,
                           &gDBDefBranch, &gDBDefHQBranch, &gUserLogInCode, &gUserName, &gUserGroup, &gUserEMail,
                           &gDefWH, &gDefSalesRep, &gDefAccount, &gDefTillNo, &gSupervisor, &gAllowViewCost,
                           &gDefaultPrinter, &gCOName, &gCOBusAdd1, &gCOBusAdd2, &gCOBusAdd3, &gCOBusAdd4,
                           &gCOPostAdd1, &gCOPostAdd2, &gCOPostAdd3, &gCOPostAdd4, &gCOPhone, &gCOFax, &gCOEMail,
                           &gCORegNo, &gCOVatNo, &gCOWebSite, &gCOBankName, &gCOBranchName, &gCOBranchCode, &gCOAccNo,
                           &gCOAccName, &gBRName, &gBRBusAdd1, &gBRBusAdd2, &gBRBusAdd3, &gBRBusAdd4, &gBRPostAdd1,
                           &gBRPostAdd2, &gBRPostAdd3, &gBRPostAdd4, &gBRPhone, &gBREMail, &gBRFax, &gBRWebSite,
                           &gBRRegNo, &gBRVATNo, &gBROnline, &gBRType, &gBRTrading, &gBRShortName, &gBRBankName,
                           &gBRBranchName, &gBRBranchCode, &gBRAccNo, &gBRAccName, &gBRStatusBarColor, &gAPFrom,
                           &gAPTo, &gStkCO, &gCrdCO, &gDebCO, &gGlgCO, &gPurCO, &gVIPCO, &gGlgBranch, &gPurBranch,
                           &gVIPBranch, &gCCYActive, &gCCY, &gCCYDesc, &gCCYCode1, &gCCYCOde2, &gCCYCode3, &gCCYCode4,
                           &gCCYCode5, &gCCYSymbol})
        s->clear();
    gCostDecimal = 0;
    gCCYNumCode = 0;
    // These three defaults are the same ones seli_LoadQUENLARSettings applies before it reads the
    // ledger parameters; keep both places in step.
    gGLSubAcc = "N";
    gGLAccLen = 4;
    gGLSubAccLen = 0;
    gArgs = LoginArgs{};
}

bool seli_LogIn(const std::string& xUserCode, const std::string& xUserPswd, int xDBaseRecID, const std::string& xCO,
                const std::string& xBranch, const std::string& xDBName) {
    gErrorMsg.clear();
    gLoginResult = "0";
    // This check comes before gArgs is filled and before the cleanup object exists, so a refusal
    // here leaves the shared queries as they were.
    if (blank(xCO) || blank(xBranch)) {
        gErrorMsg = "Company/Branch Codes BLANK";
        return failLogin();
    }
    // Starting from a fresh LoginArgs also drops the hqBranch that an earlier log-in left behind.
    gArgs = LoginArgs{};
    gArgs.userCode = xUserCode;
    gArgs.userPswd = xUserPswd;
    gArgs.dbaseRecID = xDBaseRecID;
    gArgs.co = xCO;
    gArgs.branch = xBranch;
    gArgs.dbName = xDBName;
    // Must be declared before the first step, since it cleans up only for exits that come after
    // this point.
    CloseSharedQueries closer;

    if (!seli_DBConnect()) return failLogin();
    if (!seli_VerifyUser()) return failLogin();
    if (!seli_QUENLAR_LogIn()) return failLogin();
    // No result is taken from this check: once it returns, the log-in counts as successful.
    slic_CheckDBVersions();
    return true;
}

// Looks up the settings row by RecID, copies the connection details to globals, then connects
// gData and, only if that succeeds, tData. A failed query is shown in a dialog and ends in false,
// while connection errors pass through as exceptions.
bool seli_DBConnect() {
    try {
        cData.vcLoadQuery1 = cData.query("SELECT * FROM vcSettings WITH (NOLOCK)  WHERE [RecID] = " +
                                         sqlQuoted(std::to_string(gArgs.dbaseRecID)));
    } catch (const std::exception& e) {
        const std::string msg = e.what();
        sfg_ErrorDlg("500004", "SQL Error on Table: vcSettings\r" + msg, "SysEODLogIn", "seli_GetCompanySettings");
        // Set after the dialog, because closing the dialog clears gErrorMsg.
        gErrorMsg = "SQL Error read table : vcSettings\r" + msg;
        return false;
    }
    Dataset& q = cData.vcLoadQuery1;
    if (q.isEmpty()) {
        // Name what was asked for, not the database of the previous log-in.
        gErrorMsg = "Database Settings NOT FOUND for : " +
                    (blank(gArgs.dbName) ? "RecID " + std::to_string(gArgs.dbaseRecID) : gArgs.dbName);
        return false;
    }
    q.first();
    gDBaseRecID = static_cast<int>(q.fieldByName("RecID").asInteger());
    gDBDisplayName = opt(q, "DisplayName");
    gDBConnector = opt(q, "DBConnector");
    gDBHost = opt(q, "DBHost");
    gDBDBase = opt(q, "DBDBase");
    gDBUser = opt(q, "DBUser");
    gDBPswd = opt(q, "DBPswd");
    gDBDefCO = opt(q, "DefCO");
    gDBDefBranch = opt(q, "DefBranch");
    gDBDefHQBranch = opt(q, "DefHQBranch");
    // From here on the row's defaults replace the company and branch given to seli_LogIn, so
    // seli_LoadCompany and seli_LoadBranch search by DefCO and DefBranch. The caller's values
    // serve only for the blank check.
    gArgs.co = gDBDefCO;
    gArgs.branch = gDBDefBranch;
    gArgs.hqBranch = gDBDefHQBranch;

    // Connection errors are raised to the caller: they end the run.
    if (!gData.ConnectDB_QNL(gDBConnector, gDBHost, gDBDBase, gDBUser, gDBPswd, "N")) return false;
    return tData.ConnectDB_TIL();
}

// Finds the user by code, compares the password and copies the user's defaults to globals. It
// needs the connection made by seli_DBConnect, and seli_LoadQUENLARSettings later uses the
// gUserCode set here to load the access rules.
bool seli_VerifyUser() {
    try {
        gData.vQuery1 = gData.Quenlar.query("SELECT * FROM SysUser WITH (NOLOCK)  WHERE [UserCode] = " +
                                            sqlQuoted(gArgs.userCode));
    } catch (const std::exception& e) {
        sfg_ErrorDlg("999999", std::string("SQL Error reading Table: SysUser\r") + e.what(), "SysEODLogIn",
                     "seli_VerifyUser");
        return readFailed("SysUser", e);
    }
    Dataset& q = gData.vQuery1;
    if (q.isEmpty()) {
        gErrorMsg = "The User Code is INVALID";
        return false;
    }
    q.first();
    // Set before the password is compared, so a refused password has already changed gUserGroup,
    // while the other user globals still hold their earlier values.
    gUserGroup = opt(q, "UserGroup");
    // Exact and case-sensitive; only what is supplied is trimmed.
    if (opt(q, "UserPswd") != trimmed(gArgs.userPswd)) {
        // The source is added only when the password supplied equals the installation's own,
        // giving for example "Password INVALID (the password comes from QNL_DAYEND_PASSWORD)".
        // With any other password, or when no source is known, the plain text stays. The message
        // box below never shows the source.
        gErrorMsg = "Password INVALID";
        // Where the installation's password came from (a blank one most often
        // means that the settings file holding it is missing).
        if (gArgs.userPswd == inst_DayEndPassword())
            if (const std::string from = inst_PasswordSource(); !from.empty()) gErrorMsg += " (" + from + ")";
        ui::window().messageBox("Password is INVALID", "Quenlar Log-in Process", ui::MessageIcon::Error);
        return false;
    }
    // Taken from the row rather than from the argument, so the code is used from here on as the
    // table spells it.
    gUserCode = opt(q, "UserCode");
    gUserLogInCode = gUserCode;
    gUserName = opt(q, "UserName");
    gUserEMail = opt(q, "EMail");
    gDefWH = opt(q, "DefWH");
    gDefSalesRep = opt(q, "DefSalesRep");
    gDefAccount = opt(q, "DefAccount");
    gDefTillNo = opt(q, "DefTillNo");
    gSupervisor = opt(q, "Supervisor");
    gAllowViewCost = opt(q, "AllowViewCost");
    gDefaultPrinter = opt(q, "DefaultPrinter");
    // Only an empty printer name takes the default; the till number is judged trimmed.
    if (gDefaultPrinter.empty()) gDefaultPrinter = "Generic / Text Only";
    if (blank(gDefTillNo)) gDefTillNo = "999";
    return true;
}

// Company and branch come first because the three steps after them query by gCO and gBranch.
// Sharing must precede nothing but the settings, which stay last because they may overwrite
// company details loaded at the start.
bool seli_QUENLAR_LogIn() {
    if (!seli_LoadCompany()) return false;
    if (!seli_LoadBranch()) return false;
    if (!seli_GetPeriod()) return false;
    if (!seli_SharedBranches()) return false;
    return seli_LoadQUENLARSettings();
}

bool seli_LoadCompany() {
    const std::string co = gArgs.co;
    try {
        gData.vLoadQuery1 = gData.Quenlar.query("SELECT * FROM SysCompany WITH (NOLOCK)  WHERE [CO] = " + sqlQuoted(co));
    } catch (const std::exception& e) {
        sfg_ErrorDlg("999999", std::string("SQL Error on Table: SysCompany:\r") + e.what(), "SysEODLogIn",
                     "sli_LoadCompany");
        return readFailed("SysCompany", e);
    }
    // A reference to the shared query, not a copy: seli_LoadBranch refills the same object, so
    // every company column needed later has to be copied to a global here.
    Dataset& q = gData.vLoadQuery1;
    if (q.isEmpty()) {
        gErrorMsg = "Company Data NOT FOUND for Company: " + co;
        return false;
    }
    q.first();
    gCO = opt(q, "CO");
    gCOName = opt(q, "COName");
    gCOBusAdd1 = opt(q, "COBusAddress1");
    gCOBusAdd2 = opt(q, "COBusAddress2");
    gCOBusAdd3 = opt(q, "COBusAddress3");
    gCOBusAdd4 = opt(q, "COBusAddress4");
    gCOPostAdd1 = opt(q, "COPostAddress1");
    gCOPostAdd2 = opt(q, "COPostAddress2");
    gCOPostAdd3 = opt(q, "COPostAddress3");
    gCOPostAdd4 = opt(q, "COPostAddress4");
    gCOPhone = opt(q, "COPhone");
    gCOFax = opt(q, "COFax");
    gCOEMail = opt(q, "COEMail");
    gCORegNo = opt(q, "CORegNo");
    gCOVatNo = opt(q, "COVatNo");
    gCOWebSite = opt(q, "COWebSite");
    gCOBankName = opt(q, "COBankName");
    gCOBranchName = opt(q, "COBranchName");
    gCOBranchCode = opt(q, "COBranchCode");
    gCOAccNo = opt(q, "COAccNo");
    gCOAccName = opt(q, "COAccName");
    return true;
}

bool seli_LoadBranch() {
    const std::string co = gArgs.co, branch = gArgs.branch;
    try {
        gData.vLoadQuery1 = gData.Quenlar.query("SELECT * FROM SysBranch WITH (NOLOCK)  WHERE [CO] = " + sqlQuoted(co) +
                                                " AND [Branch] = " + sqlQuoted(branch));
    } catch (const std::exception& e) {
        sfg_ErrorDlg("999999", std::string("SQL Error on Table: SysBranch:\r") + e.what(), "SysEODLogIn",
                     "sli_LoadBranch");
        return readFailed("SysBranch", e);
    }
    Dataset& q = gData.vLoadQuery1;
    if (q.isEmpty()) {
        // Names both keys, since a branch code is looked up within its company: company 01 and
        // branch 005 give "[01] - 005".
        gErrorMsg = "Branch Data NOT FOUND for Branch : [" + co + "] - " + branch;
        return false;
    }
    q.first();
    gBranch = opt(q, "Branch");
    gBRName = opt(q, "BRName");
    gBRBusAdd1 = opt(q, "BRBusAddress1");
    gBRBusAdd2 = opt(q, "BRBusAddress2");
    gBRBusAdd3 = opt(q, "BRBusAddress3");
    gBRBusAdd4 = opt(q, "BRBusAddress4");
    gBRPostAdd1 = opt(q, "BRPostAddress1");
    gBRPostAdd2 = opt(q, "BRPostAddress2");
    gBRPostAdd3 = opt(q, "BRPostAddress3");
    gBRPostAdd4 = opt(q, "BRPostAddress4");
    gBRPhone = opt(q, "BRTel");
    gBREMail = opt(q, "BREmail");
    gBRFax = opt(q, "BRFax");
    gBRWebSite = opt(q, "BRWebSite");
    gBRRegNo = opt(q, "BRRegNo");
    gBRVATNo = opt(q, "BRVATNo");
    gBROnline = opt(q, "Online");
    gBRType = opt(q, "BranchType");
    gBRTrading = opt(q, "TradingBranch");
    gBRCategory = opt(q, "BranchCategory");
    gBRShortName = opt(q, "ShortName");
    gBRBankName = opt(q, "BRBankName");
    gBRBranchName = opt(q, "BRBranchName");
    gBRBranchCode = opt(q, "BRBranchCode");
    gBRAccNo = opt(q, "BRAccNo");
    gBRAccName = opt(q, "BRAccName");
    gBRStatusBarColor = opt(q, "BRStatusBarColor");
    return true;
}

// Finds the accounting period whose dates enclose today, both ends included. Without one it works
// out the calendar month in memory and succeeds; with one that is not open it tries to open it,
// which writes to SYSAP.
bool seli_GetPeriod() {
    const std::string d = sfg_Date(0);
    try {
        gData.vQuery4 = gData.Quenlar.query("SELECT * FROM SYSAP WITH (NOLOCK)  WHERE [CO] = " + sqlQuoted(gCO) +
                                            " AND [FromDate] <= " + sqlQuoted(d) + " AND [ToDate] >= " + sqlQuoted(d));
    } catch (const std::exception& e) {
        sqlErrorDlg("500009", "SYSAP", e.what(), "SysEODLogIn", "sli_GetPeriod");
        return readFailed("SYSAP", e);
    }
    Dataset& q = gData.vQuery4;
    if (q.isEmpty()) {
        // No period defined for today: this month, nothing written.
        gAP = std::stoi(sfg_DTOS(d).substr(0, 6));
        // The first eight characters hold year, month and separators: "2024-02-15" gives
        // "2024-02-01" here and "2024-02-29" for gAPTo.
        gAPFrom = d.substr(0, 8) + "01";
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2));
        int last = days[(m - 1) % 12];
        // The full leap-year rule: 2024 and 2000 get 29 days, while 2023 and 1900 keep 28.
        if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) last = 29;
        gAPTo = d.substr(0, 8) + (last < 10 ? "0" : "") + std::to_string(last);
        return true;
    }
    q.first();
    gAP = static_cast<int>(q.fieldByName("AP").asInteger());
    gAPFrom = opt(q, "FromDate");
    gAPTo = opt(q, "ToDate");
    // Anything other than exactly "Y" counts as not open, including an absent APOpen column, for
    // which opt returns an empty string.
    if (opt(q, "APOpen") != "Y") {
        if (!seli_Open_AccountingPeriod(gAP)) {
            // Replaces whatever reason the attempt left behind, so the caller sees the date that
            // was refused.
            gErrorMsg = "Accounting Period for : " + d + " is NOT OPEN";
            return false;
        }
    }
    return true;
}

// Opens a period by setting both of its flags to "Y", but only when sld_GetPrevAP gives something
// other than 0. The update is keyed by company and period without a branch, so it holds for the
// whole company. gCO must already be loaded.
bool seli_Open_AccountingPeriod(int xAP) {
    if (sld_GetPrevAP(xAP, 1) == 0) {
        // The period that was looked for, not the empty answer.
        ui::window().messageBox("Accounting Periods NOT Defined for : " + std::to_string(xAP) + " and After", "", ui::MessageIcon::Error);
        return false;
    }
    sfg_AddSQL("UPDATE SYSAP SET [Apactive] = " + sqlQuoted("Y") + "," + "[Apopen] = " + sqlQuoted("Y") +
                   " WHERE CO = " + sqlQuoted(gCO) + " AND AP = " + sqlQuoted(std::to_string(xAP)),
               "NEW");
    return gData.qnl_ExecSQL(1);
}

bool seli_SharedBranches() {
    // Starts with the company and branch sharing with themselves, which is the final state when
    // SysBRShare has no row. A missing row is therefore no error.
    gStkCO = gCrdCO = gDebCO = gGlgCO = gPurCO = gVIPCO = gCO;
    gStkBranch = gCrdBranch = gDebBranch = gGlgBranch = gPurBranch = gVIPBranch = gBranch;
    try {
        gData.vLoadQuery1 = gData.Quenlar.query("SELECT * FROM SysBRShare WITH (NOLOCK)  WHERE [CO] = " +
                                                sqlQuoted(gCO) + " AND [Branch] = " + sqlQuoted(gBranch));
    } catch (const std::exception& e) {
        sfg_ErrorDlg("500007", std::string("SQL Error on Table: SysBRShare\r") + e.what(), "SysEODLogIn",
                     "sli_SharedBranches");
        return readFailed("SysBRShare", e);
    }
    Dataset& q = gData.vLoadQuery1;
    if (!q.isEmpty()) {
        q.first();
        // A row replaces all six branch codes with its own values, while the six company codes
        // stay at gCO: branches are shared only within one company.
        gStkBranch = opt(q, "SHSTK");
        gCrdBranch = opt(q, "SHCRD");
        gDebBranch = opt(q, "SHDEB");
        gGlgBranch = opt(q, "SHGLG");
        gPurBranch = opt(q, "SHPUR");
        gVIPBranch = opt(q, "SHVIP");
    }
    return true;
}

// Fills in the description, symbol and numeric code for gCCY, which must be set first. If there is
// no row, the globals keep their values, so the description taken from company parameter 29
// remains. seli_LoadQUENLARSettings ignores the result, so an unreadable currency table shows a
// dialog but does not stop the log-in.
bool seli_LoadCCYDetails() {
    try {
        gData.vLoadQuery1 =
            gData.Quenlar.query("SELECT * FROM SysCurrencyMst WITH (NOLOCK)  WHERE [CCYCode] = " + sqlQuoted(gCCY));
    } catch (const std::exception& e) {
        sqlErrorDlg("999999", "SysCurrencyMst", e.what(), "SysEODLogIn", "sli_LoadCCYDetails");
        return false;
    }
    Dataset& q = gData.vLoadQuery1;
    if (!q.isEmpty()) {
        q.first();
        gCCYDesc = opt(q, "CCYName");
        gCCYSymbol = opt(q, "CCYSymbol");
        // Read apart from the other columns because it needs an integer; an absent column gives 0.
        gCCYNumCode = q.hasField("CCYNumCode") ? static_cast<int>(q.fieldByName("CCYNumCode").asInteger()) : 0;
    }
    return true;
}

// Replaces the bank name, branch code and account number that seli_LoadCompany took from the
// company row with those of the bank named in company parameter 69. It returns nothing: after a
// failed query or with no matching bank, the company's own values stay and the log-in goes on.
void seli_LoadDefaultBank() {
    try {
        gData.vLoadQuery1 = gData.Quenlar.query("SELECT * FROM GLGBankMaster WITH (NOLOCK)  WHERE [CO] = " +
                                                sqlQuoted(gCO) + " AND [BankCode] = " + sqlQuoted(gParam_CO[69]));
    } catch (const std::exception& e) {
        sqlErrorDlg("999999", "GLGBankMaster", e.what(), "SysEODLogIn", "sli_LoadDefaultBank");
        return;
    }
    Dataset& q = gData.vLoadQuery1;
    if (!q.isEmpty()) {
        q.first();
        gCOBankName = opt(q, "BankName");
        gCOBranchCode = opt(q, "BranchCode");
        gCOAccNo = opt(q, "BankAccNo");
    }
}

// Turns the loaded parameters into the globals the run works with. Parameters must be loaded
// before anything else here, as every later choice reads the gParam arrays. Missing parameters or
// a malformed number refuse the log-in; missing access rules only cause a warning.
bool seli_LoadQUENLARSettings() {
    // A company without its parameters or VAT rates would run on the previous
    // company's switches or at a rate of 0: refuse the log-in instead.
    if (!par_LoadParameters(gCO, gBranch)) {
        logReason();
        return false;
    }
    if (!acc_LoadAccess(gCO, gBranch, gUserCode))
        syss_WriteMemo("Access rules not loaded: " + gErrorMsg, lmtWarning, ldNone);

    // Only a single character is considered: "2" sets two decimals and "x" refuses the log-in,
    // while a blank or longer value such as "10" leaves gCostDecimal unchanged.
    const std::string costDec = trimmed(gParam_CO[40]);
    if (!costDec.empty() && costDec.size() == 1) {
        int v = 0;
        if (!parseInt(costDec, v)) {
            gErrorMsg = "Company Parameter 40 (Cost Decimals) is NOT a number : \"" + gParam_CO[40] + "\"";
            logReason();
            return false;
        }
        gCostDecimal = v;
    }

    gCCYActive = gParam_CO[30];
    gCCY = trimmed(gParam_CO[32]);
    gCCYDesc = trimmed(gParam_CO[29]);
    gCCYCode1 = trimmed(gParam_CO[80]);
    gCCYCOde2 = trimmed(gParam_CO[81]);
    gCCYCode3 = trimmed(gParam_CO[82]);
    gCCYCode4 = trimmed(gParam_CO[83]);
    gCCYCode5 = trimmed(gParam_CO[84]);

    seli_LoadCCYDetails();

    // Set again at each log-in, so a blank ledger parameter falls back to these values and not to
    // those of the company logged in before.
    gGLSubAcc = "N";
    gGLAccLen = 4;
    gGLSubAccLen = 0;
    if (!blank(gParam_GLG[28])) gGLSubAcc = gParam_GLG[28];
    struct IntParam {
        int no;
        int* target;
        const char* what;
    };
    // One table drives the same check for both lengths. With parameter 29 at "6" the account
    // length becomes 6, a blank keeps the 4 set above, and "6a" refuses the log-in with a message
    // naming the parameter.
    const IntParam ints[] = {{29, &gGLAccLen, "Account Length"}, {30, &gGLSubAccLen, "Sub-Account Length"}};
    for (const auto& ip : ints) {
        const std::string& v = gParam_GLG[static_cast<size_t>(ip.no)];
        if (blank(v)) continue;
        if (!parseInt(v, *ip.target)) {
            gErrorMsg = "Ledger Parameter " + std::to_string(ip.no) + " (" + ip.what + ") is NOT a number : \"" + v +
                        "\"";
            logReason();
            return false;
        }
    }

    // Has to run before the branch block below, so that a branch using its own details also
    // overrides this bank.
    if (!blank(gParam_CO[69])) seli_LoadDefaultBank();
    if (!blank(gCCY)) seli_LoadCCYDetails();

    // For exactly "Y" the branch's name, addresses, contact, registration and bank details take
    // the place of the company's, blank ones included. gCO does not change, so queries still go by
    // the real company. This comes last because nothing after it may put company values back.
    if (gParam_Branch[149] == "Y") {
        gCOName = gBRName;
        gCOBusAdd1 = gBRBusAdd1;
        gCOBusAdd2 = gBRBusAdd2;
        gCOBusAdd3 = gBRBusAdd3;
        gCOBusAdd4 = gBRBusAdd4;
        gCOPostAdd1 = gBRPostAdd1;
        gCOPostAdd2 = gBRPostAdd2;
        gCOPostAdd3 = gBRPostAdd3;
        gCOPostAdd4 = gBRPostAdd4;
        gCOPhone = gBRPhone;
        gCOFax = gBRFax;
        gCOEMail = gBREMail;
        gCOWebSite = gBRWebSite;
        gCORegNo = gBRRegNo;
        gCOVatNo = gBRVATNo;
        gCOBankName = gBRBankName;
        gCOBranchName = gBRBranchName;
        gCOBranchCode = gBRBranchCode;
        gCOAccNo = gBRAccNo;
        gCOAccName = gBRAccName;
    }
    return true;
}

} // namespace qnl
