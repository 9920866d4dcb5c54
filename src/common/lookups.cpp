/*
 * Answers single look-ups with one SQL query apiece, returning the main value directly and leaving
 * further columns in the global slots gSParam1 to gSParam12 and gIParam1. The slc_ routines borrow
 * the common module's one shared query through CommonLookup and turn a database error into a
 * dialog plus an empty or false result. The sld_ routines read into a local dataset and raise
 * instead. Since the slots are shared, a caller must copy what it needs before the next look-up.
 * sld_GenerateDocNo stands apart: it draws a number through a stored procedure and so has a
 * transaction to manage.
 */
#include "common/lookups.h"

#include <initializer_list>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/raised_error.h"
#include "common/text.h"

namespace qnl {

namespace {

// Unit names for error texts: kDataUnit goes into the messages the sld_ routines raise, the other
// two are passed to the dialog by the slc_ routines.
const char* kDataUnit = "SysLoadData";
const char* kCommonUnit = "SysLoadCommon";
const char* kCommonModule = "DataUCMN";  // unit of the common module's query component

// A query text given as lines, as the original builds its SQL property.
std::string lines(std::initializer_list<std::string> ls) {
    std::string s;
    for (const auto& l : ls) {
        s += l;
        s += "\r\n";
    }
    return s;
}

// Marked noreturn so that a function returning a value may end its catch block with this call.
[[noreturn]] void raiseRead(const std::string& routine, const std::string& table, const std::string& message) {
    throw RaisedError("[" + std::string(kDataUnit) + "." + routine + "] SQL Error reading object \"" + table + "\".\r" +
                      message);
}

// Runs a company query; a database error is raised in the sld_ form.
Dataset companyQuery(const std::string& sql, const std::string& routine, const std::string& table) {
    // Covers just the query. Callers put their column reads in a try of their own, which keeps a
    // message from getting the prefix twice.
    try {
        return gData.Quenlar.query(sql);
    } catch (const std::exception& e) {
        raiseRead(routine, table, e.what());
    }
}

// The common module's shared look-up query: closed, given its text, opened.
// Closed again by the caller's guard.
struct CommonLookup {
    // Declared ahead of the try in the slc_ routines, so the query is closed on an early return
    // and also after an error dialog.
    CommonLookup() { cData.vcLoadQuery1.clear(); }
    ~CommonLookup() { cData.vcLoadQuery1.clear(); }
    // The reference is to the shared query itself, whose rows are gone once the guard is
    // destroyed; callers copy the columns into strings before that. Two guards alive at once would
    // clear each other's rows.
    Dataset& open(const std::string& sql) {
        cData.vcLoadQuery1 = cData.query(sql);
        cData.vcLoadQuery1.first();
        return cData.vcLoadQuery1;
    }
};

std::string str(const Dataset& q, const char* col) { return q.fieldByName(col).asString(); }

// Shared by sld_GetPrevAP and sld_GetNextAP. The dataset must already stand on the wanted row.
// Dates 2024/01/01 and 2024/01/31 give the display range "2024/01/01 - 2024/01/31" in gSParam3.
void setPeriodSlots(const Dataset& q) {
    gIParam1 = static_cast<int32_t>(q.fieldByName("AP").asInteger());
    gSParam1 = str(q, "FromDate");
    gSParam2 = str(q, "ToDate");
    gSParam3 = gSParam1 + " - " + gSParam2;
}

} // namespace

// False covers both a missing row and a database error; in the second case the user has already
// seen the dialog.
bool slc_GetControlSettings(const std::string& xCode) {
    sfg_ResetParamFields("");
    CommonLookup lk;
    try {
        Dataset& q = lk.open(lines({"SELECT * FROM vcControl WITH (NOLOCK) ", " WHERE [Suite] = " + sqlQuoted(gSuite),
                                    " AND [Code] = " + sqlQuoted(xCode)}));
        if (q.isEmpty()) return false;
        gSParam1 = str(q, "Details");
        gSParam2 = str(q, "DBConnector");
        gSParam3 = str(q, "DBUser");
        gSParam4 = str(q, "DBPswd");
        return true;
    } catch (const std::exception& e) {
        // A column read can fail after earlier slots were filled, so they are reset again and no
        // half-read connection details remain beside the false result.
        sfg_ResetParamFields("");
        sqlErrorDlg("SLC-007", "vcControl", e.what(), kCommonModule, "slc_GetControlSettings");
        sfg_ResetParamFields("");
        return false;
    }
}

// Filters on gSuite; the suite argument is not used. An empty result can mean no such report, a
// blank description or a failed read.
std::string slc_GetReportDesc(const std::string& /*xSuite*/, const std::string& xModCode, const std::string& xRepName) {
    CommonLookup lk;
    try {
        Dataset& q = lk.open(lines({"SELECT * FROM vcSysReports WITH (NOLOCK)", " WHERE [Suite] = " + sqlQuoted(gSuite),
                                    " AND [ModCode] = " + sqlQuoted(xModCode),
                                    " AND [RepName] = " + sqlQuoted(xRepName)}));
        if (q.isEmpty()) return "";
        return str(q, "Description");
    } catch (const std::exception& e) {
        sqlErrorDlg("SLC-008", "vcSysReports", e.what(), kCommonUnit, "slc_GetReportDesc");
        return "";
    }
}

// The suite is fixed to QUENLAR here, whatever gSuite holds. On success the description is in
// gSParam1.
bool slc_Validate_SvrCategory(const std::string& xSvrCatCode) {
    sfg_ResetParamFields("");
    CommonLookup lk;
    try {
        Dataset& q = lk.open(lines({"SELECT * FROM vcSvrCategory WITH (NOLOCK) ",
                                    " WHERE [Suite] = " + sqlQuoted("QUENLAR"),
                                    " AND [SvrCatCode] = " + sqlQuoted(xSvrCatCode)}));
        if (q.isEmpty()) return false;
        gSParam1 = str(q, "SvrCatDesc");
        return true;
    } catch (const std::exception& e) {
        sqlErrorDlg("999999", "vcSvrCategory", e.what(), kCommonModule, "slc_Valiedate_SvrCategory");
        return false;
    }
}

// Returns the drawn number as text. No row from the procedure gives "0", while a row holding zero
// raises.
std::string sld_GenerateDocNo(const std::string& xCO, const std::string& xBranch, const std::string& xModCode,
                              const std::string& xTxTp) {
    const std::string unit = kDataUnit;
    struct Arg {
        const std::string& value;
        const char* name;
        size_t width;
    };
    // The limits apply to the trimmed value: " CRD " passes as three characters, CRDX is refused.
    // Checking is finished before a transaction is opened, so a refusal leaves nothing to roll
    // back.
    const Arg args[] = {{xCO, "CO", 10}, {xBranch, "BRANCH", 10}, {xModCode, "MODCODE", 3}, {xTxTp, "TXTP", 6}};
    std::string sent[4];
    for (int i = 0; i < 4; ++i) {
        const Arg& a = args[i];
        sent[i] = trimmed(a.value);
        if (sent[i].empty())
            throw RaisedError(unit + ".sld_GenerateDocNo] Invalid " + a.name + " parameter: empty or null.");
        if (charCount(sent[i]) > a.width)
            throw RaisedError(unit + ".sld_GenerateDocNo] " + a.name + " parameter exceeds " +
                              std::to_string(a.width) + " characters: \"" + a.value + "\".");
    }

    // The values checked are the values sent.
    const Params params{{"CO", sent[0]}, {"BRANCH", sent[1]}, {"MODCODE", sent[2]}, {"TXTP", sent[3]}};
    Connection& db = gData.Quenlar;
    Dataset q;
    // Inside the caller's transaction the number goes with it; otherwise it is
    // committed at once, so a drawn number is never handed out twice.
    const bool own = !db.inTransaction();
    if (own) db.startTransaction();
    try {
        q = db.query("EXEC QUENLAR_GENERATE_NUMBER :CO, :BRANCH, :MODCODE, :TXTP", params);
        // Committing before the result is inspected means that the "0" return and the errors
        // raised further down leave no transaction of this routine open.
        if (own) db.commit();
    } catch (...) {
        // Undoes just a transaction started here; the caller's own is left for the caller to end.
        // A failing rollback is swallowed so that the first error is the one rethrown.
        if (own && db.inTransaction()) {
            try { db.rollback(); } catch (...) {}
        }
        throw;
    }

    if (q.isEmpty()) return "0";
    const std::string outer = unit + ".sld_GenerateDocNo] SQL Error executing QUENLAR_GENERATE_NUMBER for \"" +
                              sent[2] + "\"/\"" + sent[3] + "\".\r";
    int64_t number = 0;
    try {
        q.first();
        number = q.fieldByName("NUMBER").asInteger();
    } catch (const std::exception& e) {
        throw RaisedError(outer + e.what());
    }
    if (number == 0)
        throw RaisedError(outer + unit + ".sld_GenerateDocNo] Failed to generate document number for \"" + sent[2] +
                          "\"/\"" + sent[3] + "\".");
    return std::to_string(number);
}

// Finds the period of gCO that encloses xDate, both ends included, so a date equal to ToDate still
// belongs to it. Without a match the result is 0 and the slots stay reset.
int sld_GetPeriod(const std::string& xDate) {
    sfg_ResetParamFields("");
    Dataset q = companyQuery(lines({"SELECT * FROM SysAP", " WHERE [CO] = " + sqlQuoted(gCO),
                                    "   AND [FromDate] <= " + sqlQuoted(xDate), "   AND [ToDate] >= " + sqlQuoted(xDate)}),
                             "sld_GetPeriod", "SysAP");
    if (q.isEmpty()) return 0;
    q.first();
    try {
        gSParam1 = str(q, "FromDate");
        gSParam2 = str(q, "ToDate");
        gSParam3 = str(q, "APActive");
        gSParam4 = str(q, "APOpen");
        return static_cast<int>(q.fieldByName("AP").asInteger());
    } catch (const std::exception& e) {
        raiseRead("sld_GetPeriod", "SysAP", e.what());
    }
}

// Steps back by counting existing rows, not by subtracting, so gaps in the numbering do no harm.
// With periods 7, 6 and 4 on file and xAP 7, an xAPCnt of 0 gives 7, 1 gives 6 and 2 gives 4; 3 or
// a negative count gives 0.
int sld_GetPrevAP(int xAP, int xAPCnt) {
    Dataset q = companyQuery(lines({"SELECT [AP], [FromDate], [ToDate]", "  FROM SysAP WITH (NOLOCK)",
                                    " WHERE [CO] = " + sqlQuoted(gCO), "   AND [AP] <= " + sqlQuoted(std::to_string(xAP)),
                                    " ORDER BY [AP] DESC"}),
                             "sld_GetPrevAP", "SysAP");
    // This path leaves the slots as they were, so a caller must test the result for 0 before
    // reading them.
    if (xAPCnt < 0 || xAPCnt >= q.recordCount()) return 0;
    q.setRecNo(xAPCnt);
    try {
        setPeriodSlots(q);
    } catch (const std::exception& e) {
        raiseRead("sld_GetPrevAP", "SysAP", e.what());
    }
    return gIParam1;
}

// Takes the lowest number above xAP: with 4 and 6 on file, 4 leads to 6. Past the last period it
// returns 0 and leaves the slots untouched.
int sld_GetNextAP(int xAP) {
    Dataset q = companyQuery(lines({"SELECT TOP(5) * FROM SysAP WITH (NOLOCK)", " WHERE [CO] = " + sqlQuoted(gCO),
                                    "   AND [AP] > " + sqlQuoted(std::to_string(xAP)), " ORDER BY [AP]"}),
                             "sld_GetNextAP", "SysAP");
    if (q.isEmpty()) return 0;
    q.first();
    try {
        setPeriodSlots(q);
    } catch (const std::exception& e) {
        raiseRead("sld_GetNextAP", "SysAP", e.what());
    }
    return gIParam1;
}

std::string sld_GetTxDesc(const std::string& xTxTp) {
    sfg_ResetParamFields("");
    // companyQuery is tied to the company connection and this table is in the common database, so
    // the try here covers the query as well as the column reads.
    try {
        Dataset q = cData.query(lines({"SELECT * FROM vcSysTxTp WITH (NOLOCK)", " WHERE [Suite] = " + sqlQuoted(gSuite),
                                       "   AND [TxTp] = " + sqlQuoted(xTxTp)}));
        if (q.isEmpty()) return "";
        q.first();
        gSParam1 = str(q, "DrCr");
        gSParam2 = str(q, "ApplyTax");
        gSParam3 = str(q, "AllowDiscount");
        gSParam4 = str(q, "AllowGL");
        gSParam5 = str(q, "TxTpType");
        return str(q, "TxTpDesc");
    } catch (const std::exception& e) {
        raiseRead("sld_GetTxDesc", "vcSysTxTp", e.what());
    }
}

// For branch 01 with name Main and short name MN, gSParam1 becomes "01 - Main" and gSParam2 "01 -
// MN". An empty result means no such branch or a blank name.
std::string sld_GetBranchName(const std::string& xCO, const std::string& xBranch) {
    sfg_ResetParamFields("");
    Dataset q = companyQuery(lines({"SELECT * FROM SYSBranch WITH (NOLOCK) ", " WHERE [CO] = " + sqlQuoted(xCO),
                                    "   AND [Branch] = " + sqlQuoted(xBranch)}),
                             "sld_GetBranchName", "SYSBranch");
    if (q.isEmpty()) return "";
    q.first();
    try {
        const std::string name = str(q, "BRName");
        gSParam1 = xBranch + " - " + name;
        gSParam2 = xBranch + " - " + str(q, "ShortName");
        gSParam3 = str(q, "ShortName");
        gSParam4 = str(q, "BranchCategory");
        gSParam5 = str(q, "Online");
        gSParam6 = str(q, "BRBusAddress1");
        gSParam7 = str(q, "BRBusAddress2");
        gSParam8 = str(q, "BRBusAddress3");
        gSParam9 = str(q, "BRBusAddress4");
        gSParam10 = str(q, "BRTel");
        gSParam11 = str(q, "BRFax");
        gSParam12 = str(q, "BREmail");
        return name;
    } catch (const std::exception& e) {
        raiseRead("sld_GetBranchName", "SYSBranch", e.what());
    }
}

// With FromAP 1 and ToAP 12 for year 2024, gSParam3 becomes "2024 - [1 to 12]".
bool sld_GetBudgetAP(const std::string& xModCode, const std::string& xBudYear) {
    sfg_ResetParamFields("");
    Dataset q = companyQuery(lines({"SELECT * FROM SysBudgetPeriods WITH (NOLOCK) ", " WHERE [CO] = " + sqlQuoted(gCO),
                                    "   AND [ModCode] = " + sqlQuoted(xModCode),
                                    "   AND [BudYear] = " + sqlQuoted(xBudYear)}),
                             "sld_GetBudgetAP", "SysBudgetPeriods");
    if (q.isEmpty()) return false;
    q.first();
    try {
        gSParam1 = str(q, "FromAP");
        gSParam2 = str(q, "ToAP");
        gSParam3 = xBudYear + " - [" + gSParam1 + " to " + gSParam2 + "]";
        gSParam4 = str(q, "PYFromAP");
        gSParam5 = str(q, "PYToAP");
        return true;
    } catch (const std::exception& e) {
        raiseRead("sld_GetBudgetAP", "SysBudgetPeriods", e.what());
    }
}

// Counts back over the budget years on file, starting at xBudYear. With 2022 to 2024 present and
// xBudYear 2024, an xYearCnt of 1 gives 2023. A count out of range, such as 5, returns xBudYear
// unchanged with the slots reset, so the result alone does not show that nothing was found.
std::string sld_GetPrevBudgetAP(const std::string& xModCode, const std::string& xBudYear, int xYearCnt) {
    sfg_ResetParamFields("");
    std::string result = xBudYear;
    Dataset q = companyQuery(lines({"SELECT [BudYear], [FromAP], [ToAP]", "  FROM SysBudgetPeriods WITH (NOLOCK)",
                                    " WHERE [CO] = " + sqlQuoted(gCO), "   AND [ModCode] = " + sqlQuoted(xModCode),
                                    "   AND [BudYear] <= " + sqlQuoted(xBudYear), " ORDER BY [BudYear] DESC"}),
                             "sld_GetPrevBudgetAP", "SysBudgetPeriods");
    if (xYearCnt < 0 || xYearCnt >= q.recordCount()) return result;
    q.setRecNo(xYearCnt);
    try {
        result = str(q, "BudYear");
        gSParam1 = str(q, "FromAP");
        gSParam2 = str(q, "ToAP");
        gSParam3 = result + " - [" + gSParam1 + "  to  " + gSParam2 + "]";
    } catch (const std::exception& e) {
        raiseRead("sld_GetPrevBudgetAP", "SysBudgetPeriods", e.what());
    }
    return result;
}

// Builds the form an SQL IN list takes: accounts A1 and A2 give 'A1','A2'. The result is empty
// when no user of this company and branch has a default account; callers must test for that, as an
// empty IN list is not valid SQL.
std::string sld_Get_DefCashAccount() {
    Dataset q = companyQuery(lines({"SELECT DISTINCT([DefAccount]) AS [DefAccount]", "  FROM SysUser WITH (NOLOCK)",
                                    " WHERE [DefCO] = " + sqlQuoted(gCO), "   AND [DefBranch] = " + sqlQuoted(gBranch),
                                    "   AND [DefAccount] <> " + sqlQuoted("")}),
                             "sld_Get_DefCashAccount", "SysUser");
    std::string result;
    try {
        for (q.first(); !q.eof(); q.next()) result += sqlQuoted(str(q, "DefAccount")) + ",";
    } catch (const std::exception& e) {
        raiseRead("sld_Get_DefCashAccount", "SysUser", e.what());
    }
    // Drops the comma behind the last account. The test is needed because pop_back on an empty
    // string is undefined.
    if (!result.empty()) result.pop_back();
    return result;
}

} // namespace qnl
