// Supplier budgets: for every creditor with a budget header of the run date's
// year, the period's sales, cost and rebates of its goods per branch (through
// the supplier procedures), its income of the budget year spread over the
// branches by their share of the sales, and the year's totals on the header.
// The budgets are the company's: whichever branch runs the step, it walks
// every branch that is not a head office.
// On the embedded database the supplier procedures are the stand-ins of
// platform/db/procedures_supplier.cpp; on SQL Server the suite's own are
// called. A supplier whose figures could not be read keeps its stored rows.
// A company without a "CRD" budget year in SysBudgetPeriods keeps no budgets:
// sales and headers are written, the income is left out with one run-log
// line, and the step ends "9".
#include <optional>
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/text.h"
#include "platform/db/supplier_sales.h"
#include "steps/costs_monthend.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD016", "Supplier Budgets Extract", StepAuditStyle::Bracketed, "", "seod_EOD016"};
const char* const kStartNotes = "Daily Budget Extract";
const char* const kModule = "DataUQNL";   // module of the step's query components
const char* const kBudgetProgram = "BUD902";
const char* const kIncomeOnlyAccount = "E0111";
const char* const kNonTradeAccount = "XXXXXX";

// Working state of one run of the step.
int seod016_AP = 0;
std::string seod016_BudgetYear;
std::string seod016_BudFromAP, seod016_BudToAP;
bool seod016_HaveBudgetAP = false;
std::string seod016_Account, seod016_Name, seod016_Trade;
double seod016_CYSales = 0, seod016_CYCost = 0, seod016_CYProfit = 0, seod016_CYRebates = 0;
double seod016_CYIncome = 0;

struct BranchRow {
    std::string branch, name;
};
std::vector<BranchRow> seod016_Branches;

// One row per branch of the creditor: its period sales, share and income.
struct SummaryRow {
    std::string branch;
    double cySales = 0, cyAlloc = 0, cyIncome = 0;
};
std::vector<SummaryRow> seod016_grdSummary;

std::string q(const std::string& v) { return wr_Quote(v); }
std::string q(double v) { return wr_Quote(v); }
std::string periodText() { return std::to_string(seod016_AP); }

void dialog(const std::string& number, const std::string& message, const std::string& program,
            const std::string& routine) {
    sfg_ErrorDlg(number, message, program, routine);
}

std::string keyCondition(const std::string& branch, const std::string& account) {
    return " WHERE CO = " + q(gCO) + " AND Branch = " + q(branch) + " AND Account = " + q(account) +
           " AND BudYear = " + q(seod016_BudgetYear) + " AND Period = " + q(periodText());
}

// IF EXISTS (row) UPDATE it ELSE INSERT a row with every other figure 0.
std::string upsertSQL(const std::string& branch, const std::string& account, const std::string& updateSet,
                      const std::vector<std::string>& cyValues) {
    const std::string key = keyCondition(branch, account);
    std::string s = "IF EXISTS ( SELECT RECID FROM CrdBudgetDetl WITH (NOLOCK)" + key + " ) ";
    s += "UPDATE CrdBudgetDetl SET " + updateSet + key;
    s += " ELSE INSERT INTO CrdBudgetDetl ( CO, Branch, Account, BudYear, Period, Allocperc, PySales, PyCost, "
         "PyProfit, Pygp, PyIncome, PyRebates, Pynetgp, BdSales, BdCost, BdProfit, Bdgp, BdIncome, BdRebates, "
         "Bdnetgp, CySales, CyCost, CyProfit, Cygp, CyIncome, CyRebates, Cynetgp ) VALUES ( ";
    s += q(gCO) + "," + q(branch) + "," + q(account) + "," + q(seod016_BudgetYear) + "," + q(periodText());
    for (int i = 0; i < 15; ++i) s += "," + q("0");
    for (const auto& v : cyValues) s += "," + v;
    s += ")";
    return s;
}

bool seod_EOD016_Read_Branches(std::string& why) {
    seod016_Branches.clear();
    Dataset& l = gData.vQuery1;
    try {
        l = gData.Quenlar.query("SELECT Branch, BRName  FROM SysBranch WITH (NOLOCK)  WHERE CO = " + q(gCO) +
                                " AND BranchCategory <> 'H' ORDER BY Branch ");
    } catch (const DbError& e) {
        l.clear();
        sqlErrorDlg("600001", "SysBranch", e.what(), kModule, "crdbdc_ReadBranches");
        why = std::string("SQL Error on Table: SysBranch :- ") + e.what();
        return false;
    }
    for (l.first(); !l.eof(); l.next())
        seod016_Branches.push_back({l.fieldByName("Branch").asString(), l.fieldByName("BRName").asString()});
    l.clear();
    if (seod016_Branches.empty()) {
        dialog("999999", "No Branches Found for Sales Extract", kModule, "Read_Branches");
        why = "No Branches Found for Sales Extract";
        return false;
    }
    return true;
}

// Adds the procedure's rows to the branch's figures. False after an error.
bool seod_EOD016_Read_Sales(const std::string& xBranch, std::string& why) {
    const std::string proc = gBRCategory == "T" ? "LocalSupplierSalesStats" : "SupplierSalesStats";
    try {
        Dataset r = gData.Quenlar.query("EXEC " + proc + " " + q(gCO) + "," + q(xBranch) + "," + q(seod016_Account) +
                                        "," + q(periodText()));
        for (r.first(); !r.eof(); r.next()) {
            seod016_CYSales += r.fieldByName("SalesExcl").asFloat();
            seod016_CYCost += r.fieldByName("CostExcl").asFloat();
            seod016_CYRebates += r.fieldByName("RebateExcl").asFloat();
        }
        return true;
    } catch (const DbError& e) {
        dialog("600004", std::string("SQL Error on Stored Proc : SupplierSalesStatson \r") + e.what(), kModule,
               "Read_Sales");
        why = "SQL Error on Stored Proc : " + proc + " (" + seod016_Account + ", branch " + xBranch + ") :- " + e.what();
        return false;
    }
}

// The period's figures of every branch, one batch. A branch whose procedure
// failed keeps its stored row; the others are written. False when any branch
// or the batch failed.
bool seod_EOD016_ExtractSales(StepRun& run) {
    bool all = true;
    sfg_ClearSQL();
    const std::string account = seod016_Trade == "Y" ? seod016_Account : std::string(kNonTradeAccount);
    for (const auto& b : seod016_Branches) {
        seod016_CYSales = seod016_CYCost = seod016_CYProfit = seod016_CYRebates = 0;
        std::string why;
        if (!seod_EOD016_Read_Sales(b.branch, why)) {
            run.failed(why);
            all = false;
            continue;
        }
        seod016_CYProfit = seod016_CYSales - seod016_CYCost;
        double margin = 0;
        if (seod016_CYSales != 0 && seod016_CYProfit != 0 &&
            !step_RoundFinite(seod016_CYProfit / seod016_CYSales * 100, 4, margin)) {
            run.failed("Margin of " + seod016_Account + " at branch " + b.branch + " out of range");
            all = false;
            continue;
        }
        sfg_AddSQL(upsertSQL(b.branch, account,
                             "[CYSales] = " + q(seod016_CYSales) + ",[CYCost] = " + q(seod016_CYCost) +
                                 ",[CYProfit] = " + q(seod016_CYProfit) + ",[CYRebates] = " + q(seod016_CYRebates) +
                                 ",[CYGP] = " + q(margin),
                             {q(seod016_CYSales), q(seod016_CYCost), q(seod016_CYProfit), q(margin), q("0"),
                              q(seod016_CYRebates), q("0")}));
    }
    if (gData.qnl_ExecSQL(1)) return all;
    run.failed("Sales of " + seod016_Account + " not written: " + gErrorMsg);
    return false;
}

// seod016_CYIncome = debits - credits of the budget year. False after an error.
bool seod_EOD016_Read_Claims(const std::string& xFromPeriod, const std::string& xToPeriod, std::string& why) {
    seod016_CYIncome = 0;
    const std::string head = "EXEC SupplierIncome " + q(gCO) + "," + q(seod016_Account) + "," + q(xFromPeriod) + "," +
                             q(xToPeriod) + ",";
    double debits = 0;
    try {
        Dataset r = gData.Quenlar.query(head + q("D"));
        if (!r.isEmpty()) debits = r.fieldByName("AMOUNT").asFloat();
    } catch (const DbError& e) {
        sqlErrorDlg("600005", "CRDClaimRsn", e.what(), kModule, "Read_Claims");
        why = "SQL Error on StoredProc : SupplierIncome (" + seod016_Account + ", D) :- " + e.what();
        return false;
    }
    double credits = 0;
    try {
        Dataset r = gData.Quenlar.query(head + q("C"));
        if (!r.isEmpty()) credits = r.fieldByName("AMOUNT").asFloat();
    } catch (const DbError& e) {
        dialog("600005", std::string("SQL Error on StoredProc : SupplierIncome\r") + e.what(), kModule, "Read_Claims");
        why = "SQL Error on StoredProc : SupplierIncome (" + seod016_Account + ", C) :- " + e.what();
        return false;
    }
    seod016_CYIncome = debits - credits;
    return true;
}

bool seod_EOD016_ExtractIncome(StepRun& run) {
    std::string why;
    if (seod_EOD016_Read_Claims(seod016_BudFromAP, seod016_BudToAP, why)) return true;
    run.failed(why);
    return false;
}

// The branches' shares of the creditor's period sales and their part of the income.
bool seod_EOD016_Sum_Branches(StepRun& run) {
    seod016_grdSummary.clear();
    Dataset r;
    try {
        r = gData.Quenlar.query("SELECT BRANCH, SUM(CYSales) AS CYSales  FROM CRDBudgetDetl WITH (NOLOCK)  WHERE CO = " +
                                q(gCO) + " AND Account = " + q(seod016_Account) + " AND BudYear = " +
                                q(seod016_BudgetYear) + " AND Period = " + q(periodText()) +
                                " GROUP BY Branch  ORDER BY Branch ");
    } catch (const DbError& e) {
        sqlErrorDlg("999999", "CRDBudgetDetl", e.what(), kBudgetProgram, "Sum_Branches");
        run.failed(std::string("SQL Error on Table: CRDBudgetDetl (shares of ") + seod016_Account + ") :- " + e.what());
        return false;
    }
    double total = 0;
    for (r.first(); !r.eof(); r.next()) {
        SummaryRow row;
        row.branch = r.fieldByName("BRANCH").asString();
        row.cySales = r.fieldByName("CYSales").asFloat();
        total += row.cySales;
        seod016_grdSummary.push_back(row);
    }
    for (auto& row : seod016_grdSummary) {
        bool ok = true;
        if (row.cySales != 0 && total != 0) ok = step_RoundFinite(row.cySales / total * 100, 3, row.cyAlloc);
        if (ok && row.cyAlloc != 0 && seod016_CYIncome != 0)
            ok = step_RoundFinite(row.cyAlloc / 100 * seod016_CYIncome, 2, row.cyIncome);
        if (!ok) {
            run.failed("Income share of " + seod016_Account + " at branch " + row.branch + " out of range");
            return false;
        }
    }
    if (total == 0 && seod016_CYIncome != 0)
        for (auto& row : seod016_grdSummary)
            if (row.branch == gCrdBranch) row.cyIncome = seod016_CYIncome;
    return true;
}

// The period's income of one branch onto its detail row.
bool seod_EOD016_Split_Months(const SummaryRow& xRow, StepRun& run) {
    const int month = gAP > 0 ? gAP % 100 : 0;
    if (month == 0) {
        syss_WriteMemo("[EOD016] Period " + std::to_string(gAP) + " has no month number: the income of " +
                       seod016_Account + " at branch " + xRow.branch + " is not split");
        return true;
    }
    double periodIncome = 0;
    if (!step_RoundFinite(xRow.cyIncome / month, 2, periodIncome)) {
        run.failed("Period income of " + seod016_Account + " at branch " + xRow.branch + " out of range");
        return false;
    }
    Dataset r;
    try {
        r = gData.Quenlar.query("SELECT RECID, BRANCH, PERIOD, PYSALES, PYREBATES, CYSALES, CYREBATES  FROM "
                                "CRDBudgetDetl WITH (NOLOCK)  WHERE CO = " + q(gCO) + " AND Branch = " + q(xRow.branch) +
                                " AND Account = " + q(seod016_Account) + " AND BudYear = " + q(seod016_BudgetYear) +
                                " AND Period = " + q(periodText()) + " ORDER BY Period ");
    } catch (const DbError& e) {
        sqlErrorDlg("999999", "CRDBudgetDetl", e.what(), kBudgetProgram, "Split_Months");
        run.failed(std::string("SQL Error on Table: CRDBudgetDetl (income of ") + seod016_Account + ") :- " + e.what());
        return false;
    }
    if (r.isEmpty()) return true;
    sfg_ClearSQL();
    bool qualified = false;
    for (r.first(); !r.eof(); r.next()) {
        const double cySales = r.fieldByName("CYSALES").asFloat();
        if (cySales == 0 || xRow.cySales == 0) continue;
        double alloc = 0, income = 0;
        bool ok = step_RoundFinite(cySales / xRow.cySales * 100, 3, alloc);
        if (ok && alloc != 0 && periodIncome != 0) ok = step_RoundFinite(periodIncome * alloc / 100, 2, income);
        if (!ok) {
            sfg_ClearSQL();
            run.failed("Period income of " + seod016_Account + " at branch " + xRow.branch + " out of range");
            return false;
        }
        sfg_AddSQL("UPDATE CrdBudgetDetl SET [CyIncome] = " + q(income) + " WHERE RecID = " +
                   q(r.fieldByName("RECID").asString()));
        qualified = true;
    }
    if (!qualified)
        sfg_AddSQL("UPDATE CrdBudgetDetl SET [CyIncome] = " + q(xRow.cyIncome) +
                   keyCondition(xRow.branch, seod016_Account));
    if (gData.qnl_ExecSQL(1)) return true;
    run.failed("Income of " + seod016_Account + " not written: " + gErrorMsg);
    return false;
}

// The income-only creditor: its income on one row at the creditor branch.
bool seod_EOD016_Process_EST(StepRun& run) {
    if (!seod_EOD016_ExtractIncome(run)) return false;
    sfg_AddSQL(upsertSQL(gCrdBranch, seod016_Account, "[CYIncome] = " + q(seod016_CYIncome),
                         {q("0"), q("0"), q("0"), q("0"), q(seod016_CYIncome), q("0"), q("0")}),
               "NEW");
    if (gData.qnl_ExecSQL(1)) return true;
    run.failed("Income of " + seod016_Account + " not written: " + gErrorMsg);
    return false;
}

// The year's totals of the creditor's detail rows onto its header.
bool seod_EOD016_Update_Header(StepRun& run) {
    Dataset r;
    try {
        r = gData.Quenlar.query(
            "SELECT ACCOUNT,  SUM(CYSALES)   AS CYSALES,  SUM(CYCOST)    AS CYCOST,  SUM(CYPROFIT)  AS CYPROFIT,  "
            "SUM(CYINCOME)  AS CYINCOME,  SUM(CYREBATES) AS CYREBATES,  SUM(BDSALES)   AS BDSALES,  SUM(BDCOST)    AS "
            "BDCOST,  SUM(BDPROFIT)  AS BDPROFIT,  SUM(BDINCOME)  AS BDINCOME,  SUM(BDREBATES) AS BDREBATES  FROM "
            "CRDBudgetDetl WITH (NOLOCK)  WHERE CO = " + q(gCO) + " AND BudYear = " + q(seod016_BudgetYear) +
            " AND Account = " + q(seod016_Account) + " GROUP BY ACCOUNT ");
    } catch (const DbError& e) {
        sqlErrorDlg("999999", "CRDBudgetDetl", e.what(), kBudgetProgram, "seod_EOD016_Update_Header");
        run.failed(std::string("SQL Error on Table: CRDBudgetDetl (totals of ") + seod016_Account + ") :- " + e.what());
        return false;
    }
    auto sum = [&r](const char* col) { return r.isEmpty() ? 0.0 : r.fieldByName(col).asFloat(); };
    const double cySales = sum("CYSALES"), cyCost = sum("CYCOST"), cyProfit = sum("CYPROFIT"),
                 cyIncome = sum("CYINCOME"), cyRebates = sum("CYREBATES");
    const double bdSales = sum("BDSALES"), bdCost = sum("BDCOST"), bdProfit = sum("BDPROFIT"),
                 bdIncome = sum("BDINCOME"), bdRebates = sum("BDREBATES");
    double cyGP = 0, cyNet = 0, bdGP = 0, bdNet = 0;
    bool ok = true;
    auto margin = [&ok](double part, double sales, double& out) {
        if (part != 0 && sales != 0) ok = step_RoundFinite(part / sales * 100, 2, out) && ok;
    };
    margin(cyProfit, cySales, cyGP);
    margin(cyIncome + cyProfit, cySales, cyNet);
    margin(bdProfit, bdSales, bdGP);
    margin(bdIncome + bdProfit, bdSales, bdNet);
    if (!ok) {
        run.failed("Margins of " + seod016_Account + " out of range");
        return false;
    }
    sfg_AddSQL("UPDATE CrdBudgetHdr SET [CYExtDate] = " + q(sfg_Date(0)) + ",[CYSales] = " + q(cySales) +
                   ",[CYCost] = " + q(cyCost) + ",[CYProfit] = " + q(cyProfit) + ",[CYgp] = " + q(cyGP) +
                   ",[CYIncome] = " + q(cyIncome) + ",[CYRebates] = " + q(cyRebates) + ",[CYnetgp] = " + q(cyNet) +
                   ",[BDSales] = " + q(bdSales) + ",[BDCost] = " + q(bdCost) + ",[BDProfit] = " + q(bdProfit) +
                   ",[BDGP] = " + q(bdGP) + ",[BDIncome] = " + q(bdIncome) + ",[BDRebates] = " + q(bdRebates) +
                   ",[BDNetGP] = " + q(bdNet) + " WHERE CO = " + q(gCO) + " AND BudYear = " + q(seod016_BudgetYear) +
                   " AND Account = " + q(seod016_Account),
               "NEW");
    if (gData.qnl_ExecSQL(1)) return true;
    run.failed("Budget header of " + seod016_Account + " not written: " + gErrorMsg);
    return false;
}

// Every budgeted creditor of the year. False when the headers could not be
// read; a creditor's failures are remembered on the run and the next follows.
bool seod_EOD016_Process_Accounts(StepRun& run, bool& noCreditors) {
    noCreditors = false;
    seod016_HaveBudgetAP = sld_GetBudgetAP("CRD", seod016_BudgetYear);
    seod016_BudFromAP = gSParam1;
    seod016_BudToAP = gSParam2;
    // A company that keeps no budgets still gets its sales figures: only the
    // income, which is summed over the budget year, is left out.
    if (!seod016_HaveBudgetAP)
        syss_WriteMemo("[EOD016] No CRD budget periods for " + seod016_BudgetYear +
                       ": sales are written, the creditors' income is not extracted");
    Dataset& h = gData.vQuery2;
    try {
        h = gData.Quenlar.query("SELECT T0.*, T1.Name, T1.Trade  FROM CRDBudgetHdr T0 WITH (NOLOCK)  INNER JOIN "
                                "CRDMaster T1 WITH (NOLOCK)  ON T0.CO = T1.CO  AND T0.Account = T1.Account WHERE T0.CO = " +
                                q(gCO) + " AND T0.BudYear = " + q(seod016_BudgetYear) + " ORDER BY T0.Account ");
    } catch (const DbError& e) {
        h.clear();
        sqlErrorDlg("999999", "CRDBudgetHdr", e.what(), kModule, "seod_EOD016_Process_Accounts");
        return run.fail(std::string("SQL Error on Table: CRDBudgetHdr :- ") + e.what());
    }
    if (h.isEmpty()) {
        noCreditors = true;
        return true;
    }
    std::string previous;
    for (h.first(); !h.eof(); h.next()) {
        // The join gives a creditor kept at several branches once per branch
        // row: the same figures would be extracted and written again for each.
        const std::string account = h.fieldByName("Account").asString();
        if (!previous.empty() && account == previous) continue;
        previous = account;
        seod016_Account = account;
        seod016_Name = h.fieldByName("Name").asString();
        seod016_Trade = h.fieldByName("Trade").asString();
        if (trimmed(seod016_Account) == kIncomeOnlyAccount) {
            if (seod016_HaveBudgetAP) seod_EOD016_Process_EST(run);
            seod_EOD016_Update_Header(run);
            continue;
        }
        // Without every branch's sales, or without the income, the shares would
        // be wrong: the stored income rows then stay as they are.
        const bool sales = seod_EOD016_ExtractSales(run);
        if (sales && seod016_HaveBudgetAP && seod_EOD016_ExtractIncome(run) && seod_EOD016_Sum_Branches(run))
            for (const auto& row : seod016_grdSummary) seod_EOD016_Split_Months(row, run);
        seod_EOD016_Update_Header(run);
    }
    h.clear();
    return true;
}

} // namespace

bool seod_EOD016() {
    StepRun run(kStep);
    seod016_grdSummary.clear();
    if (!run.start(gBranch, kStartNotes)) return false;
    seod016_AP = sld_GetPeriod(gEODRunDate);
    seod016_BudgetYear = gEODRunDate.substr(0, 4);
    std::string why;
    if (!seod_EOD016_Read_Branches(why)) return run.fail(why);
    bool noCreditors = false;
    // Every creditor asks for the sales of every branch: on the embedded engine
    // each branch's statistics and each supplier's items are read once for the
    // step. The step writes only the budget tables, never what those reads read.
    std::optional<SupplierSalesScope> sales;
    if (gData.embedded()) sales.emplace();
    if (!seod_EOD016_Process_Accounts(run, noCreditors)) return false;
    const bool ok = run.finish(std::string(kStartNotes) + " - Completed");
    if (ok && noCreditors) gErrorMsg = "No Creditors : Found to Process";
    return ok;
}

} // namespace qnl
