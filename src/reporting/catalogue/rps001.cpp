// RPS001 Daily Summary: the point-of-sale and debtor documents of a branch (or
// of every branch, one row each at a head office) totalled by kind, with the
// tenders, till payouts, cash refunds and cash-office payouts, in one work
// table that the template reads.
// Criterion 7 "Y" adds the cash-office payouts; at a head office criterion 8
// "D" prints one row per branch (RPS001B). The cash accounts are the
// DefAccounts of the branch's users; without any, every cash sale counts as a
// sale to a debtor. Each branch row carries its own branch's refunds, till
// payouts and cash-office payouts; the globals keep the whole selection's.
#include <map>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

namespace {

// Creates a work table, fills it from one wide summary query and prints a plain SELECT on it.
// Refunds and cash-office payouts are read first into globals and per-branch maps;
// rep_RPS001_ExtractData then merges them and the till payouts with each summary row and queues an
// INSERT. The groups, the table columns and the query are tied together by column name only, so a
// new figure has to be added on both sides. The maps and globals outlive a run and must be reset
// before each one.
const char* const kProgram = "TUniQuery";

// A group of documents: its count column, value prefix, condition and sign.
struct Group {
    // Spelled out in full because it does not always follow the prefix: DebPaymentsEFT is counted
    // in DebPaymentEFTCnt.
    const char* count;
    const char* prefix;
    // A condition on the alias T0 that summarySQL places inside CASE WHEN, once for the count and
    // once for each value.
    std::string condition;
    // With -1 the values are negated, while the count still goes up by 1 for each document.
    int sign;
    bool eight;              // with Exempt and NProfit
    const char* discColumn;  // the Disc column when it is not prefix + "Disc"
};

// The value columns of a group and the DocHeader expression of each.
std::vector<std::pair<std::string, std::string>> valueColumns(const Group& g) {
    // The names made here become aliases in the summary query and must equal those made by add in
    // tableColumns, because the rows are read back by name. CashSales, for example, gives
    // CashSalesIn, CashSalesEx and so on.
    const std::string p = g.prefix;
    std::vector<std::pair<std::string, std::string>> v = {
        {p + "In", "T0.TotalIncl"},         {p + "Ex", "T0.TotalExcl"},
        {p + "VAT", "T0.TotalVAT"},         {g.discColumn ? g.discColumn : p + "Disc", "T0.DocDiscount"},
        {p + "Cost", "T0.TotalCostExcl"},   {p + "Profit", "T0.Profit"},
    };
    // NProfit is the profit with the rebate added: a rebate of 5 and a profit of 20 give 25.
    if (g.eight) {
        v.push_back({p + "Exempt", "T0.TotalExempt"});
        v.push_back({p + "NProfit", "(T0.TotalRebAmnt + T0.Profit)"});
    }
    return v;
}

// Both conditions are needed; a branch that is not of category H gets the single row even when "D"
// is chosen.
bool perBranchLayout() { return trimmed(gBRCategory) == "H" && rep_Is(rep_RPS_ReportType, "D"); }

// Reads the cash account and lay-bye globals while building the conditions, so
// rep_RPS001_ExtractData has to set both before the summary SQL is made.
std::vector<Group> groups() {
    // An empty list of cash accounts holds no account: the same on every database.
    const std::string inCash =
        rep_RPS_DefCashAccount.empty() ? "1 = 0" : "T0.Account IN (" + rep_RPS_DefCashAccount + ")";
    // The exact opposite of inCash, so that a cash sale or return with an account falls into one
    // of the two groups and is not counted twice. The account list goes in as it stands and must
    // already be valid inside IN (...).
    const std::string notCash =
        rep_RPS_DefCashAccount.empty() ? "1 = 1" : "T0.Account NOT IN (" + rep_RPS_DefCashAccount + ")";
    // The account was already quoted when the global was set; quoting it again here would break
    // the comparison.
    const std::string layBye = "T0.Account = " + rep_RPS_LayByeAccount;
    const std::string notLayBye = "T0.Account <> " + rep_RPS_LayByeAccount;
    auto tp = [](const char* t) { return "T0.TxTp = " + rep_Q(t); };
    return {
        {"CashSalesCnt", "CashSales", tp("POSCSH") + " AND " + inCash, 1, true, nullptr},
        {"DebCashSalesCnt", "DebCashSales", tp("POSCSH") + " AND " + notCash, 1, true, nullptr},
        {"CashReturnsCnt", "CashReturns", tp("POSCSR") + " AND " + inCash, -1, true, nullptr},
        {"DebCashReturnsCnt", "DebCashReturns", tp("POSCSR") + " AND " + notCash, -1, true, nullptr},
        {"DebPaymentsCnt", "DebPayments", tp("DEBPMT"), 1, false, nullptr},
        {"DebPaymentEFTCnt", "DebPaymentsEFT", tp("DEBPMX"), 1, false, nullptr},
        {"DebTransferReversalCnt", "DebTransferReversal", tp("DEBPXR"), -1, false, nullptr},
        {"DebPaymentReversalCnt", "DebPaymentReversal", tp("DEBPMR"), -1, false, nullptr},
        {"LaybyeSalesCnt", "LaybyeSales", tp("POSASL") + " AND " + layBye, 1, true, nullptr},
        {"LaybyePaymentCnt", "LaybyePayment", tp("POSLPM"), 1, false, nullptr},
        {"LaybyeRefCnt", "LaybyeRef", tp("POSART") + " AND " + layBye, -1, false, nullptr},
        {"ExpLaybyeRefCnt", "ExpLaybyeRef", tp("POSLEF"), -1, false, nullptr},
        {"LaybyeDiscCnt", "LaybyeDisc", tp("POSLBD"), -1, false, "LaybyeDisc"},
        {"AccSalesCnt", "AccSales", tp("POSASL") + " AND " + notLayBye, 1, true, nullptr},
        {"AccRetCnt", "AccRet", tp("POSART") + " AND " + notLayBye, -1, true, nullptr},
        {"LaybyeItemRefCnt", "LaybyeItemRef", tp("POSLIR"), -1, true, nullptr},
    };
}

// The tender columns and their DocHeader columns.
const std::pair<const char*, const char*> kTenders[] = {
    {"Cash", "Cash"},           {"Cheques", "Cheques"},         {"CreditCards", "CreditCards"},
    {"Vouchers", "Vouchers"},   {"Transfers", "Transfers"},     {"Wallets", "Wallets"},
    {"Tender1", "TenderAmount1"}, {"Tender2", "TenderAmount2"}, {"Tender3", "TenderAmount3"},
    {"Tender4", "TenderAmount4"}, {"CentsRoundDown", "RoundingDown"}, {"CentsRoundUp", "RoundingUp"},
};
const std::pair<const char*, const char*> kTenderCounts[] = {
    {"ChequesCnt", "Cheques"}, {"CreditCardCnt", "CreditCards"}, {"VouchersCnt", "Vouchers"},
    {"TransfersCnt", "Transfers"}};

// The work table's columns, in the order of the table.
TempColumns tableColumns(bool perBranch) {
    // The type letter also steers the formatting later: 'I' columns are written as integers, and
    // those without a rule of their own otherwise as money. DebCashRefundsCnt has no entry in
    // groups(); its value comes from the refunds query.
    TempColumns c;
    for (const char* n : {"CashSalesCnt", "DebCashSalesCnt", "CashReturnsCnt", "DebCashReturnsCnt",
                          "DebCashRefundsCnt", "DebPaymentsCnt", "DebPaymentReversalCnt", "DebPaymentEFTCnt",
                          "DebTransferReversalCnt", "LaybyePaymentCnt", "LaybyeRefCnt", "ExpLaybyeRefCnt",
                          "LaybyeDiscCnt", "AccSalesCnt", "AccRetCnt", "LaybyeSalesCnt", "LaybyeItemRefCnt"})
        c.push_back({n, 'I', 0});
    // The eight flag must agree with that of the group of the same prefix. If it were set only
    // here, the table would expect Exempt and NProfit figures that the summary query does not
    // select.
    auto add = [&](const std::string& p, bool eight, const char* disc = nullptr) {
        for (const char* s : {"In", "Ex", "VAT", "Disc", "Cost", "Profit"})
            c.push_back({std::string(s) == "Disc" && disc ? std::string(disc) : p + s, 'F', 0});
        if (eight) {
            c.push_back({p + "Exempt", 'F', 0});
            c.push_back({p + "NProfit", 'F', 0});
        }
    };
    for (const char* p : {"CashSales", "DebCashSales", "CashReturns", "DebCashReturns", "DebCashRefunds"}) add(p, true);
    for (const char* p : {"DebPayments", "DebPaymentReversal", "DebPaymentsEFT", "DebTransferReversal", "LaybyePayment",
                          "LaybyeRef", "ExpLaybyeRef"})
        add(p, false);
    // The discount column is named outright, since the prefix rule would make it LaybyeDiscDisc.
    add("LaybyeDisc", false, "LaybyeDisc");
    for (const char* p : {"AccSales", "AccRet", "LaybyeSales", "LaybyeItemRef"}) add(p, true);
    for (const char* n : {"Cash", "Cheques", "CreditCards", "Vouchers", "Transfers", "Wallets", "Tender1", "Tender2",
                          "Tender3", "Tender4", "Disbursements", "Replenishments", "COFDisbursements",
                          "COFReplenishments", "CentsRoundUp", "CentsRoundDown"})
        c.push_back({n, 'F', 0});
    c.push_back({"PrntProfit", 'C', 1});
    c.push_back({"COFValues", 'C', 1});
    for (const char* n : {"ChequesCnt", "CreditCardCnt", "VouchersCnt", "TransfersCnt"}) c.push_back({n, 'I', 0});
    // Only the per-branch query selects these two, so the single-row table must not have them.
    if (perBranch) {
        c.push_back({"SourceBranch", 'C', 10});
        c.push_back({"BRName", 'C', 50});
    }
    return c;
}

// " AND col >= from AND col <= to", each bound only when it is not blank.
std::string dateBounds(const std::string& column) {
    std::string s;
    if (!trimmed(rep_RPS_FromDate).empty()) s += " AND " + column + " >= " + rep_Q(rep_RPS_FromDate);
    if (!trimmed(rep_RPS_ToDate).empty()) s += " AND " + column + " <= " + rep_Q(rep_RPS_ToDate);
    return s;
}

// Returns nothing for all branches, otherwise a condition starting with AND, to follow an existing
// WHERE.
std::string branchFilter(const std::string& column) {
    return rep_IsAll(rep_RPS_SourceBranch) ? "" : " AND " + column + " = " + rep_Q(rep_RPS_SourceBranch);
}

// Per branch, for the sections of the per-branch layout; the whole
// selection's figures stay in the globals.
std::map<std::string, std::pair<int, double>> refundsByBranch;
std::map<std::string, std::pair<double, double>> cashOfficeByBranch;  // disbursements, replenishments

// Reads one row per branch and adds it both to the selection's globals and to the branch map. A
// failed read returns false and stops the report, unlike the till payouts.
bool rep_RPS001_GetCashRefunds() {
    const std::string sql = "SELECT Branch, COUNT(*) AS Cnt, SUM(Amount) AS Amount FROM DEBTxan WITH (NOLOCK)\r\n"
                            " WHERE CO = " + rep_Q(gCO) + branchFilter("Branch") + " AND TxTp = " + rep_Q("DEBRFN") +
                            " AND BaseDocType = " + rep_Q("TILL") + dateBounds("TranDate") + "\r\n GROUP BY Branch";
    Dataset q;
    if (!rep_OpenQuery(q, sql, "DEBTxan", "rep_RPS001_GetCashRefunds", "999999", kProgram)) return false;
    // Reset before the loop because the query returns no rows when there are no refunds, and the
    // last run's figures would otherwise remain.
    rep_RPS_DEBRFNCnt = 0;
    rep_RPS_DEBRFN = 0;
    refundsByBranch.clear();
    for (q.first(); !q.eof(); q.next()) {
        const int count = static_cast<int>(q.fieldByName("Cnt").asInteger());
        // The sign is turned so that the refunds can later be added to the takings: a sum of 80 is
        // kept as -80.
        const double amount = q.fieldByName("Amount").asFloat() * -1;
        rep_RPS_DEBRFNCnt += count;
        rep_RPS_DEBRFN += amount;
        // The key is trimmed, and the lookup trims its branch too; padded codes would otherwise
        // miss each other.
        auto& b = refundsByBranch[trimmed(q.fieldByName("Branch").asString())];
        b.first += count;
        b.second += amount;
    }
    return true;
}

// Only adds to the two globals and the map, so the caller must clear them beforehand. Codes
// outside the two lists below are ignored.
bool rep_RPS001_GetPOSCOFPayouts() {
    // Blank dates bound nothing, as for the documents and the till payouts.
    const std::string sql = "SELECT Branch, GLAcNo, SUM(Amount) AS Amount FROM POSCOFPayOuts WITH (NOLOCK)\r\n WHERE CO = " +
                            rep_Q(gCO) + branchFilter("Branch") + dateBounds("PayDate") + "\r\n GROUP BY Branch, GLAcNo";
    Dataset q;
    if (!rep_OpenQuery(q, sql, "POSCOFPayOuts", "rep_RPS001_GetPOSCOFPayouts", "999999", kProgram)) return false;
    for (q.first(); !q.eof(); q.next()) {
        const std::string code = trimmed(q.fieldByName("GLAcNo").asString());
        const double amount = q.fieldByName("Amount").asFloat();
        // This creates an entry even for a code that is ignored; its zeros read the same as a
        // missing entry.
        auto& branch = cashOfficeByBranch[trimmed(q.fieldByName("Branch").asString())];
        if (code == "MANPAY" || code == "SUPPAY" || code == "DEBPAY" || code == "ATMPAY") {
            rep_RPS_COFDisbursements += amount;
            branch.first += amount;
        } else if (code == "MANRTN" || code == "ATMRTN") {
            rep_RPS_COFReplenishments += amount;
            branch.second += amount;
        }
    }
    return true;
}

// Till payout totals: the whole selection's and each branch's.
struct Payouts {
    double total = 0;
    std::map<std::string, double> byBranch;
    // A branch without payouts gives 0 and no entry is created. The argument is trimmed to match
    // the keys.
    double of(const std::string& branch) const {
        auto it = byBranch.find(trimmed(branch));
        return it == byBranch.end() ? 0 : it->second;
    }
};

// 0 (after the dialog) when they cannot be read.
Payouts tillPayouts(const char* txtp, const char* routine) {
    std::string sql = "SELECT Branch, SUM(Amount) AS Amount FROM POSPayOuts WITH (NOLOCK)\r\n WHERE CO = " +
                      rep_Q(gCO) + branchFilter("Branch") + " AND TxTp = " + rep_Q(txtp) + dateBounds("PayDate");
    // The till choice narrows the till payouts as it does the documents in summarySQL.
    if (!rep_IsAll(rep_RPS_TillNo)) sql += " AND TillNo = " + rep_Q(rep_RPS_TillNo);
    sql += "\r\n GROUP BY Branch";
    Payouts p;
    Dataset q;
    if (!rep_OpenQuery(q, sql, "POSPayOuts", routine, "999999", kProgram)) {
        // Unreadable payouts do not fail the report. The message is cleared because
        // rep_RPS001_Process sets its own text only when gErrorMsg is empty, and an old one would
        // hide it.
        gErrorMsg.clear();
        return p;
    }
    for (q.first(); !q.eof(); q.next()) {
        const double amount = q.fieldByName("Amount").asFloat();
        p.total += amount;
        p.byBranch[trimmed(q.fieldByName("Branch").asString())] += amount;
    }
    return p;
}

Payouts rep_RPS_GetDisbursements() { return tillPayouts("POSDBP", "rep_RPS_GetDisbursements"); }
Payouts rep_RPS_GetReplenishments() { return tillPayouts("POSDSR", "rep_RPS_GetReplenishments"); }

// Gathers every figure in one pass over DocHeader, with a conditional SUM per column. It also adds
// the report criteria, so it should run once per report. Without GROUP BY the query returns one
// row even when no document matches; per branch, a branch without documents gets none.
std::string summarySQL(bool perBranch) {
    std::string s = "SELECT ";
    if (perBranch) s += "T0.SourceBranch AS Sourcebranch, T1.BRName, ";
    std::vector<std::string> items;
    for (const Group& g : groups()) {
        items.push_back("SUM(CASE WHEN " + g.condition + " THEN 1 ELSE 0 END) AS " + g.count);
        // A POSCSR of 100 on a cash account thus adds 1 to CashReturnsCnt and -100 to
        // CashReturnsIn.
        const std::string sign = g.sign < 0 ? " * -1" : "";
        for (const auto& [column, expr] : valueColumns(g))
            items.push_back("SUM(CASE WHEN " + g.condition + " THEN " + expr + sign + " ELSE 0 END) AS " + column);
    }
    // Tenders are taken from these four types alone: the first pair adds and the second subtracts.
    // A cash sale of 500 and a cash return of 120 leave 380 in Cash; other types add 0.
    const std::string in = "T0.TxTp IN (" + rep_Q("POSCSH") + ", " + rep_Q("DEBPMT") + ")";
    const std::string out = "T0.TxTp IN (" + rep_Q("POSCSR") + ", " + rep_Q("DEBPMR") + ")";
    for (const auto& [column, source] : kTenders)
        items.push_back("SUM(CASE WHEN " + in + " THEN T0." + source + " WHEN " + out + " THEN T0." + source +
                        " * -1 ELSE 0 END) AS " + column);
    // Counts only incoming documents with an amount above zero in that tender; returns and
    // reversals do not lower the count.
    for (const auto& [column, source] : kTenderCounts)
        items.push_back("SUM(CASE WHEN " + in + " AND T0." + source + " > 0 THEN 1 ELSE 0 END) AS " + column);
    for (size_t i = 0; i < items.size(); ++i) s += (i ? ",\r\n " : "") + items[i];
    s += "\r\n FROM DocHeader T0 WITH (NOLOCK)";
    // The inner join supplies the branch name and leaves out documents whose source branch is not
    // in SysBranch.
    if (perBranch) s += "\r\n INNER JOIN SysBranch T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.SourceBranch";
    s += "\r\n WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS_SourceBranch)) {
        s += "\r\n AND T0.SourceBranch = " + rep_Q(rep_RPS_SourceBranch);
        sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS_SourceBranch));
    }
    if (!trimmed(rep_RPS_FromDate).empty()) {
        s += "\r\n AND T0.TranDate >= " + rep_Q(rep_RPS_FromDate);
        sr_AddRepCriteria("From Date", rep_RPS_FromDate);
    }
    if (!trimmed(rep_RPS_ToDate).empty()) {
        s += "\r\n AND T0.TranDate <= " + rep_Q(rep_RPS_ToDate);
        sr_AddRepCriteria("To Date", rep_RPS_ToDate);
    }
    // The cash-up number is applied only together with a specific till; with all tills it is
    // ignored and not listed as a criterion.
    if (!trimmed(rep_RPS_CashUpNo).empty() && !rep_IsAll(rep_RPS_TillNo)) {
        s += "\r\n AND T0.CashupNumber = " + rep_Q(rep_RPS_CashUpNo);
        sr_AddRepCriteria("Cashup Number", rep_RPS_CashUpNo);
    }
    if (!rep_IsAll(rep_RPS_TillNo)) {
        s += "\r\n AND T0.TillNo = " + rep_Q(rep_RPS_TillNo);
        sr_AddRepCriteria("TILL", rep_RPS_TillNo);
    }
    // The rows are inserted in this order, which the final SELECT by RecID then relies on.
    if (perBranch) s += "\r\n GROUP BY T0.SourceBranch, T1.BRName\r\n ORDER BY T0.SourceBranch";
    return s;
}

// Expects the refund and cash-office figures to be loaded and the work table to exist. It returns
// with the last inserts possibly still queued, so the caller must run the batch once more.
bool rep_RPS001_ExtractData(const TempColumns& columns, bool perBranch) {
    // Both globals must be set before summarySQL is called below, as its group conditions are
    // built from them.
    rep_RPS_DefCashAccount = sld_Get_DefCashAccount();
    rep_RPS_LayByeAccount = rep_Q(sfqnl_GetParam("CO", 42));
    Dataset q;
    if (!rep_OpenQuery(q, summarySQL(perBranch), "DocHeader", "rep_RPS001_ExtractData", "999999", kProgram))
        return false;
    const Payouts disbursements = rep_RPS_GetDisbursements();
    const Payouts replenishments = rep_RPS_GetReplenishments();
    const std::string printProfit = sfg_StripCode(rep_PrintProfits, "-", "Y");
    int queued = 0;
    sfg_ClearSQL();
    for (q.first(); !q.eof(); q.next()) {
        // A branch's section carries that branch's refunds and payouts, not the selection's.
        int refundCount = rep_RPS_DEBRFNCnt;
        // These start as the whole selection's figures, which is what the single row needs; the
        // per-branch layout replaces all of them.
        double refunds = rep_RPS_DEBRFN, paidOut = disbursements.total, paidIn = replenishments.total;
        double officeOut = rep_RPS_COFDisbursements, officeIn = rep_RPS_COFReplenishments;
        if (perBranch) {
            const std::string branch = trimmed(q.fieldByName("Sourcebranch").asString());
            auto r = refundsByBranch.find(branch);
            // A branch missing from the map had no refunds and gets 0 rather than the selection's
            // count.
            refundCount = r == refundsByBranch.end() ? 0 : r->second.first;
            refunds = r == refundsByBranch.end() ? 0 : r->second.second;
            paidOut = disbursements.of(branch);
            paidIn = replenishments.of(branch);
            auto o = cashOfficeByBranch.find(branch);
            officeOut = o == cashOfficeByBranch.end() ? 0 : o->second.first;
            officeIn = o == cashOfficeByBranch.end() ? 0 : o->second.second;
        }
        std::vector<std::string> values;
        values.reserve(columns.size());
        // Makes exactly one value per column in the same order, since rep_InsertSQL is given names
        // and values as two parallel lists.
        for (const TempColumn& c : columns) {
            const std::string& n = c.name;
            // The first match wins, so the order of the tests counts: DebCashRefundsIn and
            // DebCashRefundsEx must come before the prefix test that sets the other refund values
            // to 0. Refunds are already negative, so Cash of 380 with refunds of -80 becomes 300.
            // Columns with no rule here are read from the summary row by name.
            if (n == "Cash") values.push_back(rep_Money(q.fieldByName("Cash").asFloat() + refunds));
            else if (n == "DebCashRefundsCnt") values.push_back(std::to_string(refundCount));
            else if (n == "DebCashRefundsIn" || n == "DebCashRefundsEx") values.push_back(rep_Money(refunds));
            else if (n.rfind("DebCashRefunds", 0) == 0) values.push_back("0");
            else if (n == "Disbursements") values.push_back(rep_Money(paidOut));
            else if (n == "Replenishments") values.push_back(rep_Money(paidIn));
            else if (n == "COFDisbursements") values.push_back(rep_Money(officeOut));
            else if (n == "COFReplenishments") values.push_back(rep_Money(officeIn));
            else if (n == "PrntProfit") values.push_back(printProfit);
            else if (n == "COFValues") values.push_back(repInclCOFDisb);
            else if (n == "SourceBranch") values.push_back(q.fieldByName("Sourcebranch").asString());
            else if (n == "BRName") values.push_back(q.fieldByName("BRName").asString());
            else if (c.type == 'I') values.push_back(std::to_string(q.fieldByName(n).asInteger()));
            else values.push_back(rep_Money(q.fieldByName(n).asFloat()));
        }
        sfg_AddSQL(rep_InsertSQL(rep_TempTable, columns, values));
        // The batch runs when the 1000th row is queued and the count starts again. With 1200 rows,
        // 1000 go here and 200 are left for the caller.
        if (++queued > 999) {
            if (!rep_ExecBatch()) return false;
            queued = 0;
        }
    }
    return true;
}

} // namespace

bool rep_RPS001_Process() {
    sr_InitRepCriteria();
    const bool perBranch = perBranchLayout();
    const TempColumns columns = tableColumns(perBranch);
    // Stays in scope until rep_PrintRequest has returned, as the SELECT passed to it reads this
    // table. The name is also put in rep_TempTable, where the inserts pick it up.
    RepTempTable work("RPS001");
    rep_TempTable = work.name();
    if (!work.create(columns)) return false;
    if (!rep_RPS001_GetCashRefunds()) return false;
    // Cleared here and not in the loader, which only adds and is skipped when the cash-office
    // payouts are not asked for. Figures of an earlier run would otherwise be printed.
    rep_RPS_COFDisbursements = 0;
    rep_RPS_COFReplenishments = 0;
    cashOfficeByBranch.clear();
    sr_InitRepCriteria();
    if (rep_Is(repInclCOFDisb, "Y") && !rep_RPS001_GetPOSCOFPayouts()) return false;
    if (!rep_RPS001_ExtractData(columns, perBranch)) return false;
    // Writes the rows still queued after the extract; for fewer than 1000 rows that is all of
    // them.
    if (!rep_ExecBatch()) {
        // A message already set is more precise and is kept.
        if (gErrorMsg.empty()) gErrorMsg = "The report's rows could not be written to " + work.name();
        return false;
    }
    // The layout picks the template name, which has to fit the table: only the RPS001B table has
    // the branch columns.
    return rep_PrintRequest("RPT", perBranch ? "RPS001B" : "RPS001", rep_RPS_RepName,
                            "SELECT * FROM " + work.name() + " ORDER BY RecID");
}

} // namespace qnl
