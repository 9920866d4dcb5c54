/*
 * Builds the SQL text, work tables and print request that the report members share. A member with
 * a work table opens its SELECT through rep_OpenQuery, turns each row into an INSERT with
 * rep_InsertSQL, runs the queue with rep_ExecBatch and ends in rep_PrintRequest. Failure travels
 * as false plus a reason in the global gErrorMsg, so each step that touches that global must leave
 * the first reason in place.
 */
#include "reporting/catalogue/catalogue.h"

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "common/temptables.h"
#include "common/text.h"
#include "platform/raised_error.h"
#include "reporting/reprequest.h"
#include "writers/writer.h"

namespace qnl {

bool rep_IsAll(const std::string& xValue) { return trimmed(xValue) == "*ALL*"; }

bool rep_Is(const std::string& xValue, const char* xLetter) { return trimmed(xValue) == xLetter; }

std::string rep_BranchCriterion(const std::string& xBranch) {
    std::string name;
    try {
        name = sld_GetBranchName(gCO, xBranch);
    } catch (const RaisedError&) {
        // The selection line keeps the code; the report goes on.
    }
    return xBranch + " - " + name;
}

std::string rep_Q(const std::string& xValue) { return sqlQuoted(xValue); }
std::string rep_Q(double xValue) { return sqlQuoted(rep_Num(xValue)); }
std::string rep_Num(double xValue) { return wr_FloatToStr(xValue); }
std::string rep_Money(double xValue) { return wr_FloatToStr(sfg_RoundTo(xValue, 2)); }

// A type outside the two listed, NULL included, falls to ELSE and is negated. xValue is pasted in
// without brackets, so a sum must arrive bracketed: A + B would negate B alone.
std::string rep_SignedSQL(const std::string& xValue, const std::string& xTxTp) {
    return "CASE WHEN " + xTxTp + " IN ('POSCSH', 'POSASL') THEN " + xValue + " ELSE " + xValue + " * -1 END";
}

bool rep_OpenQuery(Dataset& xQuery, const std::string& xSQL, const std::string& xTable, const std::string& xRoutine,
                   const std::string& xErrorNo, const std::string& xProgram) {
    try {
        xQuery = gData.Quenlar.query(xSQL);
        return true;
    } catch (const std::exception& e) {
        xQuery.clear();
        sqlErrorDlg(xErrorNo, xTable, e.what(), xProgram, xRoutine);
        sfg_SetCursor("RESET");
        // The dialog empties gErrorMsg; the step still logs why the report failed.
        gErrorMsg = "SQL Error on Table: " + xTable + " :- " + e.what();
        return false;
    }
}

// The result is taken before the buffer is cleared, and the clearing happens after a refusal too,
// so refused statements do not join the next batch.
bool rep_ExecBatch() {
    const bool ok = gData.qnl_ExecSQL(1);
    sfg_ClearSQL();
    return ok;
}

RepTempTable::RepTempTable(const std::string& xPrefix) : name_(sfg_TempTable(xPrefix)) {}

RepTempTable::~RepTempTable() {
    if (!created_) return;
    // The drop runs through the batch executor, which empties gErrorMsg: the
    // reason a run failed must survive it.
    const std::string reason = gErrorMsg;
    // An exception that left a destructor during unwinding would end the program, so nothing may
    // escape here.
    try {
        stt_DropTempTable(name_);
    } catch (...) {
        // A table that cannot be dropped now is dropped by the next run's create.
    }
    gErrorMsg = reason;
}

bool RepTempTable::create(const TempColumns& xColumns) {
    stt_TempTable(name_);
    for (const auto& c : xColumns) stt_AddField(c.name, std::string(1, c.type), c.length);
    created_ = stt_CreateTempTable();
    if (!created_ && gErrorMsg.empty()) gErrorMsg = "The work table " + name_ + " could not be created";
    return created_;
}

// Values pair with columns by position. With columns DeptCode 'C' 10 and Qty 'F' and the single
// value A1, the missing second value becomes 0, and a missing text becomes an empty string.
std::string rep_InsertSQL(const std::string& xTable, const TempColumns& xColumns,
                          const std::vector<std::string>& xValues) {
    std::string names, values;
    for (size_t i = 0; i < xColumns.size(); ++i) {
        const TempColumn& c = xColumns[i];
        std::string v = i < xValues.size() ? xValues[i] : std::string();
        if (c.type == 'C') v = wr_Cut(v, c.length);
        else if (v.empty()) v = "0";
        if (i) {
            names += ", ";
            values += ", ";
        }
        names += "[" + c.name + "]";
        values += sqlQuoted(v);
    }
    return "INSERT INTO " + xTable + " ( " + names + " ) VALUES ( " + values + " )";
}

bool rep_PrintRequest(const std::string& xModCode, const std::string& xTemplate, const std::string& xDocNo,
                      const std::string& xSQL) {
    sr_RepTitle = "ZQR";
    sr_DocNo = xDocNo;
    sr_ReportType = "P";
    sr_UseDS1 = true;
    gCdsSQL[0] = xSQL;
    // An old message would otherwise be reported as the reason for this request.
    gErrorMsg.clear();
    sr_PrintReport(xModCode, xTemplate);
    if (!trimmed(sr_PDFLocation).empty()) return true;
    if (gErrorMsg.empty()) gErrorMsg = "No PDF was produced for " + xTemplate;
    return false;
}

} // namespace qnl
