// EOD014: the point-of-sale day summary of the run date. The reset of the row
// and all its figures go in one batch: a run that stops part way leaves the
// row as it was, never half rebuilt.
// A head office rebuilds the row of every trading branch, each with its own
// stock and creditor branches: sales and returns of the four point-of-sale
// types with margins over cost, slip and line counts, debtor payments, goods
// received and returned, adjustments, creditor payments and the latest
// closing float. A failed read or batch fails the branch.
#include "steps/eod014.h"

#include <string>
#include <vector>

#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/steppattern.h"
#include "steps/eodsteps.h"
#include "writers/writer.h"

namespace qnl {

namespace {

// Rebuilds one summary row per branch by queuing SQL text and running it as a single batch.
// processBranch puts the key of the row and its stock and creditor branches in the seos_ globals,
// and seos_DailyStats then queues the reset followed by the updates. Most figures travel in pairs
// of calls: a seos_Sum... read leaves its result in gData.vQuery1, and seos_Update_Record turns
// that result into the next queued UPDATE. An update must therefore directly follow its own read,
// and the reset must come first because most updates add to what the row holds.
const StepInfo kStep{"EOD014", "Update POS Daily Stats", StepAuditStyle::Bracketed, "", ""};
const char* kQueryModule = "DataUQNL";

// Joined to the four sale and return prefixes, these nine endings give 36 of the columns.
// documentAssignments writes the same nine by name, so an ending added here stays at 0 until it is
// assigned there as well.
const char* const kEndings[] = {"Excl", "Incl", "VAT", "CostExcl", "CostIncl", "Prft", "GP", "Rebates", "NetGP"};

// The 74 columns after the key and TranTime, in the order of the insert.
const std::vector<std::string>& figureColumns() {
    // Built once, on the first call, and kept for later branches. A column that is updated by
    // adding must be in this list: left out, it would not be reset, and a second run for the same
    // date would count its figures twice.
    static const std::vector<std::string> cols = [] {
        std::vector<std::string> c;
        for (const char* p : {"CashSale", "CashRetn", "AccSale", "AccRetn"})
            for (const char* e : kEndings) c.push_back(std::string(p) + e);
        for (const char* n : {"SalesExempt", "SalesTaxable", "SlipCnt", "SlipLines", "SlipItemCnt", "RoundingUP",
                              "RoundingDown", "StkReceipts", "StkReturns", "StkAdjust", "DEBPayments", "CRDPayments",
                              "CashOnHand", "AccPayments", "Discount", "SlipAvgValue", "SlipAvgProfit", "LBCustCnt",
                              "LBNew", "LBInvCnt", "LBInvValue", "LBPayments", "Charity", "DEBBalGroup1",
                              "DEBBalGroup2", "DEBBalGroup3", "CRDbalGroup1", "CRDbalGroup2", "CRDbalGroup3",
                              "GLGBankTotal", "GLGCashClearing", "GLGCheqClearing", "GLGCardClearing",
                              "GLGVouchClearing", "GLGTender1Clearing", "GLGTender2Clearing", "GLGTender3Clearing",
                              "GLGTender4Clearing"})
            c.push_back(n);
        return c;
    }();
    return cols;
}

// The key is read from the seos_ globals at the moment of the call, so they must be set before any
// statement is built. The existence check, the reset and the updates share this text and so
// address the same row.
std::string keyCondition() {
    return " WHERE CO = " + sqlQuoted(seos_CO) + " AND Branch = " + sqlQuoted(seos_Branch) +
           " AND TranDate = " + sqlQuoted(seos_TranDate);
}

// A read into the shared query; a database error shows the dialog and fails.
bool readInto(const std::string& sql, const char* table, const char* routine) {
    try {
        gData.vQuery1 = gData.Quenlar.query(sql);
        return true;
    } catch (const std::exception& e) {
        // Emptied so that figures of an earlier read cannot be taken for the result of this one;
        // figure() and count() give 0 on an empty result.
        gData.vQuery1.clear();
        step_SQLErrorDlg(kQueryModule, routine, table, e.what());
        gErrorMsg = std::string("[EOD014] SQL Error on Table: ") + table + " :- " + e.what();
        return false;
    }
}

// Takes an amount from the first row of the last read, rounded to 2 decimals. No row, or a column
// that read did not select, gives 0; a day without a closing float gets its 0 this way.
double figure(const char* col) {
    Dataset& q = gData.vQuery1;
    if (q.isEmpty() || !q.hasField(col)) return 0;
    q.first();
    return sfg_RoundTo(q.fieldByName(col).asFloat(), 2);
}

int count(const char* col) {
    Dataset& q = gData.vQuery1;
    if (q.isEmpty() || !q.hasField(col)) return 0;
    q.first();
    return static_cast<int>(q.fieldByName(col).asInteger());
}

// Percentage over cost, not over the selling price: a profit of 30 on a cost of 120 gives 25. A
// zero cost gives 0, which also avoids the division by zero.
double margin(double profit, double cost) {
    return profit != 0 && cost != 0 ? sfg_RoundTo(profit / cost * 100, 2) : 0;
}

// The new value builds on what the row holds when the batch runs, so several statements can share
// a column. With '-', an exempt total of 30 becomes [SalesExempt] = [SalesExempt] - 30, with the
// number as wr_Quote writes it.
std::string addTo(const std::string& col, double v, char op = '+') {
    return "[" + col + "] = [" + col + "] " + op + " " + wr_Quote(v);
}

// The assignments of one sale or return type.
std::string documentAssignments(const std::string& prefix, bool isReturn) {
    const double excl = figure("TotalExcl"), incl = figure("TotalIncl"), vat = figure("TotalVAT"),
                 costEx = figure("TotalCostExcl"), costIn = figure("TotalCostIncl"), profit = figure("Profit"),
                 exempt = figure("TotalExempt"), taxable = figure("TotalTaxable"), rebates = figure("TotalRebAmnt"),
                 roundDown = figure("RoundingDown"), roundUp = figure("RoundingUp");
    const int slips = count("SlipCnt");
    // Percentages cannot be summed, yet these go through addTo like the amounts. That works
    // because the reset has put the column at 0 and each prefix is applied once per run; a second
    // read for the same prefix would need the percentage worked out afresh from the combined
    // totals.
    const double gp = margin(profit, costEx);
    // Rebates count as extra profit here: profit 30 and rebates 6 on a cost of 120 give 30,
    // against 25 without them.
    const double netGP = margin(profit + rebates, costEx);
    // The exempt, taxable and rounding columns are shared by all four types, and returns are taken
    // off them. Exempt cash sales of 100 and exempt cash returns of 30 leave SalesExempt at 70,
    // while the columns under the prefix add the return's own totals.
    const char shared = isReturn ? '-' : '+';
    std::string s;
    s += addTo(prefix + "Excl", excl) + ",";
    s += addTo(prefix + "Incl", incl) + ",";
    s += addTo(prefix + "VAT", vat) + ",";
    s += addTo(prefix + "CostExcl", costEx) + ",";
    s += addTo(prefix + "CostIncl", costIn) + ",";
    s += addTo(prefix + "Prft", profit) + ",";
    s += addTo(prefix + "GP", gp) + ",";
    s += "[" + prefix + "Rebates] = [" + prefix + "Rebates] +   " + wr_Quote(rebates) + ",";
    s += addTo(prefix + "NetGP", netGP) + ",";
    s += addTo("SalesExempt", exempt, shared) + ",";
    s += addTo("SalesTaxable", taxable, shared) + ",";
    s += addTo("Roundingup", roundUp, shared) + ",";
    s += addTo("Roundingdown", roundDown, shared) + ",";
    // Always added, whatever the type: 10 sales and 2 returns make 12 slips.
    s += "[SlipCnt] = [SlipCnt] + " + wr_Quote(slips);
    return s;
}

// One branch's row with its audit row.
BranchResult processBranch(const std::string& branch, bool headOffice) {
    // The audit row is opened before any figure is read; if that fails, the branch's summary row
    // is not touched.
    if (!step_StartAudit(kStep, branch, kStep.desc)) {
        gErrorMsg = "[EOD014] Audit Write Error [Start]: " + seod_ReturnMsg;
        return BranchResult::Stop;
    }
    std::string failure;
    try {
        // These globals are the only way the branch reaches the queries, so all five are set anew
        // for each branch before seos_DailyStats runs.
        seos_CO = gCO;
        seos_Branch = branch;
        seos_TranDate = gEODRunDate;
        if (headOffice) {
            // A listed branch's goods, adjustments, payments and float are its own.
            const ShareBranches shares = step_ShareBranches(gCO, branch);
            seos_StkBranch = shares.stock;
            seos_CrdBranch = shares.creditor;
        } else {
            seos_StkBranch = gStkBranch;
            seos_CrdBranch = gCrdBranch;
        }
        if (!seos_DailyStats()) failure = gErrorMsg;
    } catch (const std::exception& e) {
        failure = std::string("[EOD014] ") + e.what();
    }
    if (!failure.empty()) {
        // When the failure cannot be recorded either, the audit's message is appended, so the
        // first cause stays at the front of gErrorMsg.
        if (!step_EndAudit(kStep, "5", failure)) failure += " / " + seod_ReturnMsg;
        gErrorMsg = failure;
        return BranchResult::Failed;
    }
    if (!step_EndAudit(kStep, "9", kStep.desc + " - Completed")) {
        gErrorMsg = "[EOD014] Audit Write Error [Update]: " + seod_ReturnMsg;
        return BranchResult::Stop;
    }
    return BranchResult::Ok;
}

} // namespace

// The existence test is part of the queued statement and so is decided when the batch runs, not
// here. One loop extends the update list, the column list and the value list together, which keeps
// each inserted value in line with its column.
bool seos_Insert_StatsRecord() {
    const std::string zero = sqlQuoted("0");
    const std::string time = sqlQuoted(sfg_Time());
    std::string set = "[TranTime] = " + time;
    std::string cols = "[CO], [Branch], [TranDate], [TranTime]";
    std::string vals = sqlQuoted(seos_CO) + ", " + sqlQuoted(seos_Branch) + ", " + sqlQuoted(seos_TranDate) + ", " + time;
    for (const auto& c : figureColumns()) {
        set += ",[" + c + "] = " + zero;
        cols += ", [" + c + "]";
        vals += ", " + zero;
    }
    return sfg_AddSQL("IF EXISTS ( SELECT RECID FROM POSDailySummary WITH (NOLOCK)" + keyCondition() +
                      " ) UPDATE POSDailySummary SET " + set + keyCondition() +
                      " ELSE INSERT INTO POSDailySummary ( " + cols + " ) VALUES ( " + vals + ")");
}

// Serves the four sale and return types and also the two debtor payment types, of which only
// TotalIncl is used. Without a GROUP BY the query returns one row even when no document matches,
// with a SlipCnt of 0.
bool seos_SumDocuments(const std::string& xTxTp) {
    return readInto("SELECT  SUM(TotalVAT) AS TotalVAT,  SUM(TotalExcl) AS TotalExcl,  SUM(TotalIncl) AS TotalIncl, "
                    " SUM(TotalCostExcl) AS TotalCostExcl,  SUM(TotalCostIncl) AS TotalCostIncl, "
                    " SUM(Profit) AS Profit,  SUM(TotalExempt) AS TotalExempt,  SUM(TotalTaxable) AS TotalTaxable, "
                    " SUM(TotalRebAmnt) AS TotalRebAmnt,  SUM(RoundingDown) AS RoundingDown, "
                    " SUM(RoundingUp) AS RoundingUp,  COUNT(*) AS SlipCnt  FROM DOCHeader WITH (NOLOCK)  WHERE CO = " +
                        sqlQuoted(seos_CO) + " AND SourceBranch = " + sqlQuoted(seos_Branch) +
                        " AND TranDate = " + sqlQuoted(seos_TranDate) + " AND TxTp = " + sqlQuoted(xTxTp),
                    "DocHeader", "seos_SumDocuments");
}

// Counts all detail lines of the branch's day, whatever their document type. A stock code counts
// once however often it was sold: three lines over two codes give SlipLines 3 and SlipItemCnt 2.
// The counts are copied out because the next read replaces gData.vQuery1.
bool seos_DocDetails() {
    if (!readInto("SELECT COUNT(DISTINCT(StockCode)) AS SlipItemCnt,  COUNT(*) AS SlipLines  FROM DOCDetails WITH "
                  "(NOLOCK)  WHERE CO = " + sqlQuoted(seos_CO) + " AND Branch = " + sqlQuoted(seos_Branch) +
                      " AND TranDate = " + sqlQuoted(seos_TranDate),
                  "DocDetails", "seos_DocDetails"))
        return false;
    seos_SlipItemCnt = count("SlipItemCnt");
    seos_SlipLines = count("SlipLines");
    return true;
}

// Selects on the stock branch, while the update still goes to the row of seos_Branch. The sum is
// named TotalIncl, as in the other single-figure reads, so seos_Update_Record can fetch them all
// alike.
bool seos_SumGRV(const std::string& xTxTp) {
    return readInto("SELECT  SUM(GRVTotalIncl) AS TotalIncl  FROM STKGRVHead WITH (NOLOCK)  WHERE CO = " +
                        sqlQuoted(seos_CO) + " AND Branch = " + sqlQuoted(seos_StkBranch) +
                        " AND GRVDate = " + sqlQuoted(seos_TranDate) + " AND TxTp = " + sqlQuoted(xTxTp),
                    "STKGRVHead", "SumGRV");
}

bool seos_SumAdustments() {
    return readInto("SELECT  SUM(TotalIncl) AS TotalIncl  FROM STKDocHdr WITH (NOLOCK)  WHERE CO = " +
                        sqlQuoted(seos_CO) + " AND Branch = " + sqlQuoted(seos_StkBranch) +
                        " AND TranDate = " + sqlQuoted(seos_TranDate) + " AND TxTp = " + sqlQuoted("STKADJ"),
                    "STKDocHdr", "SumAdustments");
}

// The pattern takes in every transaction type that starts with CRDPM, and their sum is booked
// under the single key CRDPMT.
bool seos_SumCRDPayments() {
    return readInto("SELECT SUM(Amount) AS TotalIncl  FROM CRDTxans WITH (NOLOCK)  WHERE CO = " + sqlQuoted(seos_CO) +
                        " AND Branch = " + sqlQuoted(seos_CrdBranch) + " AND TranDate = " + sqlQuoted(seos_TranDate) +
                        " AND TxTp LIKE " + sqlQuoted("CRDPM%"),
                    "CRDTxans", "seos_SumCRDPayments");
}

// The latest count of the day is the closing float.
bool seos_SumCOFCashOnHand() {
    return readInto("SELECT TOP 1 CloseFloat AS TotalIncl  FROM POSCOFConsolidateHist WITH (NOLOCK)  WHERE CO = " +
                        sqlQuoted(seos_CO) + " AND Branch = " + sqlQuoted(seos_CrdBranch) +
                        " AND TranDate = " + sqlQuoted(seos_TranDate) + " ORDER BY RecID DESC",
                    "POSCOFConsolidateHist", "seos_SumCOFCashOnHand");
}

// The type picks the columns only; the figures are whatever the last read left behind. Goods,
// adjustments and payments are added, whereas the cash on hand is a balance and replaces the
// value. An unknown type queues nothing and returns false.
bool seos_Update_Record(const std::string& xTxTp) {
    std::string set;
    if (xTxTp == "POSCSH") set = documentAssignments("CashSale", false);
    else if (xTxTp == "POSCSR") set = documentAssignments("CashRetn", true);
    else if (xTxTp == "POSASL") set = documentAssignments("AccSale", false);
    else if (xTxTp == "POSART") set = documentAssignments("AccRetn", true);
    else if (xTxTp == "STKGRV") set = addTo("STKReceipts", figure("TotalIncl"));
    else if (xTxTp == "STKRTD") set = addTo("STKReturns", figure("TotalIncl"));
    else if (xTxTp == "STKADJ") set = addTo("STKAdjust", figure("TotalIncl"));
    else if (xTxTp == "CRDPMT") set = addTo("CRDPayments", figure("TotalIncl"));
    else if (xTxTp == "DEBPMT") set = addTo("DEBPayments", figure("TotalIncl"));
    else if (xTxTp == "COFCOH") set = "[CashOnHand] = " + wr_Quote(figure("TotalIncl"));
    else return false;
    return sfg_AddSQL("UPDATE POSDailySummary SET " + set + keyCondition());
}

bool seos_DailyStats() {
    // processBranch takes its failure text from gErrorMsg, so a message from an earlier branch
    // must not linger.
    gErrorMsg.clear();
    // A failed read returns with statements still queued. Without this they would run in the next
    // branch's batch.
    sfg_ClearSQL();
    seos_Insert_StatsRecord();
    // Every read must answer before anything is written.
    for (const char* t : {"POSCSH", "POSCSR", "POSASL", "POSART"})
        if (!seos_SumDocuments(t) || !seos_Update_Record(t)) return false;
    if (!seos_DocDetails()) return false;
    sfg_AddSQL("UPDATE POSDailySummary SET [SlipLines] = " + wr_Quote(seos_SlipLines) + ",[SlipItemCnt] = " +
               wr_Quote(seos_SlipItemCnt) + keyCondition());
    // Both payment types go to DEBPayments under the one key seos_Update_Record knows: 500 and 40
    // add up to 540.
    for (const char* t : {"DEBPMT", "DEBPMX"})
        if (!seos_SumDocuments(t) || !seos_Update_Record("DEBPMT")) return false;
    for (const char* t : {"STKGRV", "STKRTD"})
        if (!seos_SumGRV(t) || !seos_Update_Record(t)) return false;
    if (!seos_SumAdustments() || !seos_Update_Record("STKADJ")) return false;
    if (!seos_SumCRDPayments() || !seos_Update_Record("CRDPMT")) return false;
    if (!seos_SumCOFCashOnHand() || !seos_Update_Record("COFCOH")) return false;
    // The figures are already in the queued SQL text, so the result is no longer needed.
    gData.vQuery1.clear();
    if (!gData.qnl_ExecSQL(1)) {
        gErrorMsg = "[EOD014] Error Creating POSDailySummary Record: " + gErrorMsg;
        return false;
    }
    return true;
}

// processBranch reports each branch as Ok, Failed or Stop, and leaves the reason for the last two
// in gErrorMsg.
bool seod_EOD014() {
    return step_FanOut(kStep.code, processBranch, "EOD014 : No Branch records FOUND");
}

} // namespace qnl
