// RPS003 Point Of Sale Transaction: the point-of-sale documents of a date
// range, till by till, one line per document (summary) or per document line
// (detail), through a work table that the template reads.
// Criterion 6 "D" is the detail, equal lines included; each with its cashier.
// The rows carry each document's five tenders as stored and, last, its branch:
// branches share till codes and document numbers, so the rows go branch by
// branch, then till by till. The template's till and report totals add a
// document's tenders once (keyed on the branch and the document, since the
// detail repeats them on every line) and take off what returns, lay-bye
// refunds and debtor reversals and refunds paid out.
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/text.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"

namespace qnl {

// Not handed over by the schedule: the print-values flag stays blank there.
std::string rep_RPS003_PrtValues;
std::string rep_RPS003_TxTpSQL;

namespace {

const TempColumns kColumns = {
    {"TillNo", 'C', 25},       {"CashierName", 'C', 50}, {"DocNo", 'C', 25},        {"TranDate", 'C', 10},
    {"TxTp", 'C', 6},          {"Account", 'C', 10},     {"Name", 'C', 50},         {"Cash", 'F'},
    {"Cheques", 'F'},          {"CreditCards", 'F'},     {"Vouchers", 'F'},         {"Transfers", 'F'},
    {"TotalExcl", 'F'},        {"TotalVAT", 'F'},        {"TotalIncl", 'F'},        {"DocProfit", 'F'},
    {"DocGP", 'F'},            {"StockCode", 'C', 25},   {"LinkCode", 'C', 25},     {"PrintCode", 'C', 25},
    {"Description1", 'C', 50}, {"Quantity", 'F'},        {"PriceExcl", 'F'},        {"PriceIncl", 'F'},
    {"LineDiscount", 'F'},     {"LineTotalExcl", 'F'},   {"LineTotalIncl", 'F'},    {"LineProfit", 'F'},
    {"LineGP", 'F'},           {"RepType", 'C', 1},      {"PrtValues", 'C', 1},     {"PrtProfit", 'C', 1},
    {"Supervisor", 'C', 10},       {"SourceBranch", 'C', 10},
};

struct TxTpOption {
    const char* option;
    const char* filter;
    const char* caption;
};
const TxTpOption kOptions[] = {
    {"A", "", "A - All Transactions"},
    {"B", " AND T0.TxTp = 'POSCSH'", "B - Cash Sales"},
    {"C", " AND T0.TxTp = 'POSASL'", "C - Account Sales"},
    {"D", " AND T0.TxTp = 'POSCSR'", "D - Cash Returns"},
    {"E", " AND T0.TxTp = 'POSART'", "E - Account Returns"},
    {"F", " AND T0.TxTp IN ('POSCSH', 'POSCSR', 'POSASL', 'POSART')", "F - Sales Only"},
    {"G", " AND T0.TxTp LIKE 'DEBPM%'", "G - Debtor Payments"},
};

const TxTpOption* optionOf(const std::string& value) {
    const std::string v = trimmed(value);
    for (const auto& o : kOptions)
        if (v == o.option) return &o;
    return nullptr;
}

std::string rep_RPS003_SetTransactionCaption() {
    const TxTpOption* o = optionOf(rep_RPS003_TxTp);
    return o ? o->caption : "";
}

std::string rep_RPS003_SetExclInclCaption() {
    if (rep_Is(rep_RPS003_ExclIncl, "E")) return "E - Exclusive Values";
    if (rep_Is(rep_RPS003_ExclIncl, "I")) return "I - Inclusive Values";
    return "";
}

bool rep_RPS003_Validation() {
    const std::string from = trimmed(rep_RPS003_FromDate), to = trimmed(rep_RPS003_ToDate);
    if (from.empty() || to.empty() || from > to) {
        gErrorMsg = "The report needs a from date and a to date, the from date not after the to date (\"" +
                    rep_RPS003_FromDate + "\" - \"" + rep_RPS003_ToDate + "\")";
        return false;
    }
    const TxTpOption* o = optionOf(rep_RPS003_TxTp);
    rep_RPS003_TxTpSQL = o ? o->filter : "";
    return true;
}

double percentOf(double profit, double excl) {
    if (profit == 0 || excl == 0) return 0;
    return sfg_RoundTo(profit / excl * 100, 2);
}

std::string selectSQL(bool detail) {
    std::string s = "SELECT T0.TxTp, T0.TillNo, T0.DocNo, T0.Account, T0.Name, T0.TranDate, T0.Cash, T0.Cheques, "
                    "T0.CreditCards, T0.Vouchers, T0.Transfers, T2.Name AS CashierName, T0.Supervisor, T0.SourceBranch";
    if (detail)
        s += ", T0.TotalExcl, T0.TotalIncl, T0.TotalVAT, T0.Profit AS DocProfit, T1.StockCode, T1.LinkCode, "
             "T1.Description1, T1.Quantity, T1.PriceExcl, T1.PriceIncl, T1.LineDiscount, T1.LineVAT, "
             "T1.LineTotalExcl, T1.LineTotalIncl, T1.Profit AS LineProfit";
    else
        s += ", SUM(T1.LineTotalExcl) AS TotalExcl, SUM(T1.LineTotalIncl) AS TotalIncl, SUM(T1.LineVAT) AS TotalVAT, "
             "SUM(T1.Profit) AS DocProfit";
    s += "\r\n FROM DOCHeader T0 WITH (NOLOCK)";
    s += "\r\n INNER JOIN DOCDetails T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = T0.Branch AND T1.TxTp = T0.TxTp"
         " AND T1.DocNo = T0.DocNo AND T1.TranDate = T0.TranDate";
    // Documents of today belong to the tills' open sessions; earlier ones to their cash-up.
    if (trimmed(rep_RPS003_ToDate) != sfg_Date(0))
        s += "\r\n LEFT OUTER JOIN POSTillHistory T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = T0.SourceBranch"
             " AND T2.TillNo = T0.TillNo AND T2.CashupDate = T0.TranDate"
             // A till cashed up twice on a day has two rows; the history keeps the number as text.
             " AND CAST(T2.CashupNumber AS INTEGER) = T0.CashUpnumber";
    else
        s += "\r\n LEFT OUTER JOIN POSTillMaster T2 WITH (NOLOCK) ON T2.CO = T0.CO AND T2.Branch = T0.SourceBranch"
             " AND T2.TillNo = T0.TillNo";
    s += "\r\n WHERE T0.CO = " + rep_Q(gCO);
    if (!rep_IsAll(rep_RPS003_SourceBranch)) s += "\r\n AND T0.SourceBranch = " + rep_Q(rep_RPS003_SourceBranch);
    s += "\r\n AND T0.TranDate >= " + rep_Q(rep_RPS003_FromDate);
    s += "\r\n AND T0.TranDate <= " + rep_Q(rep_RPS003_ToDate);
    s += "\r\n AND T1.StockType <> " + rep_Q("H");
    if (!rep_RPS003_TxTpSQL.empty()) s += "\r\n" + rep_RPS003_TxTpSQL;
    // The detail lists every line as it stands: two equal lines stay two lines.
    if (!detail)
        s += "\r\n GROUP BY T0.TxTp, T0.TillNo, T0.DocNo, T0.Account, T0.Name, T0.TranDate, T0.Cash, T0.Cheques, "
             "T0.CreditCards, T0.Vouchers, T0.Transfers, T2.Name, T0.Supervisor, T0.SourceBranch";
    // A sale and a return may share a number: each document's lines stay together,
    // so that the totals meet each document once.
    s += "\r\n ORDER BY T0.SourceBranch, T0.TillNo, T0.TranDate, T0.DocNo, T0.TxTp, T0.Account";
    if (detail) s += ", T1.RecID";
    return s;
}

bool rep_RPS003_ExtractData(const std::string& table) {
    const bool detail = rep_Is(rep_RPS003_RepType, "D");
    Dataset q;
    if (!rep_OpenQuery(q, selectSQL(detail), "DOCDetails", "ExtractData")) return false;
    if (q.isEmpty()) {
        sfg_SetCursor("RESET");
        gErrorMsg = "No point-of-sale transactions for the selection";
        rep_NothingToPrint = true;
        return false;
    }
    sfg_ClearSQL();
    for (q.first(); !q.eof(); q.next()) {
        auto s = [&](const char* c) { return q.fieldByName(c).asString(); };
        auto f = [&](const char* c) { return q.fieldByName(c).asFloat(); };
        auto n = [&](const char* c) { return rep_Num(f(c)); };
        const double docGP = percentOf(f("DocProfit"), f("TotalExcl"));
        std::vector<std::string> v = {s("TillNo"), s("CashierName"), s("DocNo"), s("TranDate"), s("TxTp"),
                                      s("Account"), s("Name"), n("Cash"), n("Cheques"), n("CreditCards"),
                                      n("Vouchers"), n("Transfers"), n("TotalExcl"), n("TotalVAT"), n("TotalIncl"),
                                      n("DocProfit"), rep_Num(docGP)};
        if (detail) {
            const std::string link = s("LinkCode");
            v.insert(v.end(), {s("StockCode"), link, trimmed(link).empty() ? s("StockCode") : link, s("Description1"),
                               n("Quantity"), n("PriceExcl"), n("PriceIncl"), n("LineDiscount"), n("LineTotalExcl"),
                               n("LineTotalIncl"), n("LineProfit"),
                               rep_Num(percentOf(f("LineProfit"), f("LineTotalExcl")))});
        } else {
            v.insert(v.end(), {"", "", "", "", "0", "0", "0", "0", "0", "0", "0", "0"});
        }
        v.insert(v.end(), {rep_RPS003_RepType, rep_RPS003_PrtValues, rep_RPS003_PrtProfit, s("Supervisor"),
                           s("SourceBranch")});
        sfg_AddSQL(rep_InsertSQL(table, kColumns, v));
    }
    return true;
}

} // namespace

bool rep_RPS003_Process() {
    sr_InitRepCriteria();
    if (!rep_RPS003_Validation()) return false;
    RepTempTable work("RPS003");
    if (!work.create(kColumns)) return false;
    if (!rep_RPS003_ExtractData(work.name())) return false;
    if (!rep_ExecBatch()) {
        if (gErrorMsg.empty()) gErrorMsg = "The report's rows could not be written to " + work.name();
        return false;
    }
    sfg_SetCursor("RESET");

    sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS003_SourceBranch));
    sr_AddRepCriteria("Date Range", rep_RPS003_FromDate + " - " + rep_RPS003_ToDate);
    sr_AddRepCriteria("Till", rep_RPS003_TillNo);
    rep_RPS003_TxTp = rep_RPS003_SetTransactionCaption();
    rep_RPS003_ExclIncl = rep_RPS003_SetExclInclCaption();
    sr_AddRepCriteria("TxTp", rep_RPS003_TxTp);
    sr_AddRepCriteria("Printed Values", rep_RPS003_ExclIncl);

    return rep_PrintRequest("RPT", "RPS003", rep_RPS003_RepName, "SELECT * FROM " + work.name() + " ORDER BY RecID");
}

} // namespace qnl
