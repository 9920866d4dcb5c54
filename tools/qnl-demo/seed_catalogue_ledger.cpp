// What the line-discount, price-change, gross-profit, credit-note, debtor,
// creditor, cash-office, ledger and lay-bye reports of the demo read: the
// codes, sales reps, debtors and cash-office tills of every trading branch,
// creditor and debtor journals, debtor payments, cash-office payouts, ledger
// journals and lay-byes over the open days, and the till prices, line
// discounts and rebates of some of the day's sales lines. Every figure is
// fixed: two suites of the same options are alike.
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "demo.h"
#include "platform/os/formats.h"

namespace qnl::demo {

namespace {

// Turns a value into quoted SQL text. Column values, key values and the company go through it,
// while table and column names are joined into the statements as they stand.
std::string q(const std::string& v) {
    std::string s;
    appendSqlQuoted(s, v);
    return s;
}

using Cols = std::vector<std::pair<std::string, std::string>>;

// INSERT of one row of company DEMO.
std::string insert(const std::string& table, const Cols& cols) {
    // The company column is put in first, so cols must not name CO again. Names and values grow in
    // the same pass, which keeps each value under its column.
    std::string names = "[CO]", values = q(kCompany);
    for (const auto& [n, v] : cols) {
        names += ", [" + n + "]";
        values += ", " + q(v);
    }
    // The closing semicolon and line break let statements be strung together into one batch.
    return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ") ;\r\n";
}

// The same, unless a row with the same key values is there already.
std::string insertNew(const std::string& table, const Cols& key, const Cols& rest) {
    // The key columns serve twice, as the condition of the check and as part of the new row. The
    // rest is not compared, so a row already there keeps its own descriptions and names.
    std::string where = "[CO] = " + q(kCompany);
    for (const auto& [n, v] : key) where += " AND [" + n + "] = " + q(v);
    Cols all = key;
    all.insert(all.end(), rest.begin(), rest.end());
    return "IF NOT EXISTS (SELECT 1 FROM " + table + " WHERE " + where + ") " + insert(table, all);
}

// Year first and zero-padded, so that comparing two such texts compares the dates. The loop that
// collects the open days relies on this.
std::string addDaysText(const std::string& date, int n) {
    int y, m, d;
    os::parseDate(date, y, m, d);
    os::addDays(y, m, d, n);
    char b[16];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", y, m, d);
    return b;
}

// The sign is split off first because integer division would lose it for small amounts: -5 / 100
// is 0, yet the result must be -0.05. The padding zero makes 1205 come out as 12.05 and not 12.5.
std::string cents(long long c) {
    const long long a = c < 0 ? -c : c;
    return (c < 0 ? "-" : "") + std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
}

} // namespace

// Gathers all its SQL in one string and runs it at the end. Codes, accounts, reps, debtors and
// tills are added only where missing; the daily documents are plain inserts without that check.
void seedCatalogueLedger(Context& x) {
    const std::vector<std::string> branches = branchCodes(x.options.branches);
    std::vector<std::string> days;
    // Both ends are left out: if today is three days after the last closed day, two days are
    // collected.
    for (std::string d = addDaysText(x.lastClosed, 1); d < x.today; d = addDaysText(d, 1)) days.push_back(d);
    // Without an open day nothing is written at all, neither the codes nor the updates of the
    // sales lines.
    if (days.empty()) return;
    std::string b;

    // The return headers updated near the end carry these two codes in DeliveryMethod.
    for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>>{
             {"DMG", "Damaged on delivery"}, {"WRG", "Wrong item sold"}})
        b += insertNew("SysCodeMaster", {{"CodeType", "POSCNR"}, {"Code", code}}, {{"Description", text}});
    for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>>{
             {"MANPAY", "Manual payout"}, {"SUPPAY", "Supplier paid in cash"}, {"ATMPAY", "ATM replenishment"}})
        b += insertNew("SysCodeMaster", {{"CodeType", "POSCPC"}, {"Code", code}}, {{"Description", text}});
    // The daily ledger journal debits 6100 or 6200 and credits 8400. Payouts and debtor journals
    // name 8400 too.
    b += insertNew("GLGAccMaster", {{"GLAccNo", "6100"}}, {{"Description", "Repairs and maintenance"}});
    b += insertNew("GLGAccMaster", {{"GLAccNo", "6200"}}, {{"Description", "Staff refreshments"}});
    b += insertNew("GLGAccMaster", {{"GLAccNo", "8400"}}, {{"Description", "Petty cash"}});

    // Runs on across branches and is never reset, so document numbers do not repeat between
    // branches: with three open days the second trading branch starts at 1003.
    int n = 0;
    // Starts at 1, so the first branch code gets no reps, debtors, tills or documents.
    for (size_t bi = 1; bi < branches.size(); ++bi) {
        const std::string& br = branches[bi];
        b += insertNew("SysSalesReps", {{"Branch", br}, {"RepCode", "R01"}}, {{"RepName", "Sam Seller"}});
        b += insertNew("SysSalesReps", {{"Branch", br}, {"RepCode", "R02"}}, {{"RepName", "Rita Rep"}});
        // The daily documents pick their debtor with 1 + n % 5, so this count and that divisor
        // must change together.
        for (int d = 1; d <= 5; ++d) {
            const std::string acc = "DEB00" + std::to_string(d);
            b += insertNew("DEBMaster", {{"Branch", br}, {"Account", acc}},
                           {{"Name", "Demo Customer 00" + std::to_string(d)}, {"Telephone", "021 555 010" + std::to_string(d)}});
        }
        b += insertNew("POSCOFTillMst", {{"Branch", br}, {"COFTillNo", "COF1"}}, {{"Name", "Cash office safe"}});
        for (const char* till : {"T01", "T02"})
            b += insertNew("POSTillMaster", {{"Branch", br}, {"TillNo", till}}, {{"Name", std::string("Till ") + till}});

        for (size_t di = 0; di < days.size(); ++di, ++n) {
            const std::string& day = days[di];
            const std::string no = std::to_string(1000 + n);
            // Creditor journals: a credit every day, a debit every other day.
            const long long jc = 11500 + 2300 * (n % 4);
            // The amount includes VAT and cycles through 115.00, 138.00, 161.00 and 184.00.
            // Multiplying by 15 before dividing by 115 keeps the VAT exact in whole cents: 11500
            // gives 1500. When n is a multiple of 3 the balance is zero.
            b += insert("CRDTxans", {{"Branch", br}, {"SourceBranch", br}, {"Account", "SUP00" + std::to_string(1 + n % 2)},
                                     {"TxTp", "CRDJCR"}, {"DrCr", "C"}, {"DocNo", "CJ" + no}, {"TranDate", day},
                                     {"Reference", "Price claim"}, {"Details", "Credit journal"}, {"Amount", cents(jc)},
                                     {"VATAmount", cents(jc * 15 / 115)}, {"Balance", n % 3 ? cents(jc) : "0"}});
            // Tests the day index and not n, so every trading branch has a debit on its first open
            // day, however many days the branch before it had.
            if (di % 2 == 0)
                b += insert("CRDTxans", {{"Branch", br}, {"SourceBranch", br}, {"Account", "SUP002"}, {"TxTp", "CRDJDR"},
                                         {"DrCr", "D"}, {"DocNo", "DJ" + no}, {"TranDate", day},
                                         {"Reference", "Short delivery"}, {"Details", "Debit journal"},
                                         {"Amount", cents(5750)}, {"VATAmount", cents(750)}});
            // Debtor payments (cash and transfer) and journals.
            const std::string debtor = "DEB00" + std::to_string(1 + n % 5);
            // Type and details hang on the same test, so a DEBPMX is always the bank transfer.
            // Amounts run from 250.00 to 325.00 in steps of 12.50, and every fourth n has a
            // discount of 5.00.
            b += insert("DEBTxan", {{"Branch", br}, {"SourceBranch", br}, {"Account", debtor},
                                    {"TxTp", n % 3 ? "DEBPMT" : "DEBPMX"}, {"DrCr", "C"}, {"DocNo", "RC" + no},
                                    {"TranDate", day}, {"DTODate", day}, {"Reference", "Payment"},
                                    {"Details", n % 3 ? "Cash at till" : "Bank transfer"},
                                    {"Amount", cents(25000 + 1250 * (n % 7))}, {"Discount", n % 4 ? "0" : cents(500)}});
            // Picks day indexes 1, 4, 7 and so on. These alternate between odd and even, so credit
            // and debit journals take turns.
            if (di % 3 == 1)
                b += insert("DEBTxan", {{"Branch", br}, {"SourceBranch", br}, {"Account", debtor},
                                        {"TxTp", di % 2 ? "DEBJCR" : "DEBJDR"}, {"DrCr", di % 2 ? "C" : "D"},
                                        {"DocNo", "DJ" + no}, {"TranDate", day}, {"DTODate", day},
                                        {"Reference", "Adjustment"}, {"Details", "Account journal"},
                                        {"Amount", cents(1999)}, {"GLAccNo", "8400"}});
            // Cash-office payouts.
            b += insert("POSCOFPayOuts", {{"Branch", br}, {"COFTillNo", "COF1"}, {"DocNo", "CP" + no}, {"PayDate", day},
                                          {"PayoutCode", n % 2 ? "MANPAY" : "SUPPAY"}, {"GLAcNo", "8400"},
                                          {"Payee", n % 2 ? "Window cleaner" : "Fresh Farms Co-op"},
                                          {"Details", "Paid from the safe"}, {"Reference", "Slip " + no},
                                          {"Amount", cents(15000 + 500 * (n % 5))}});
            // A balanced ledger journal.
            const std::string acc = n % 2 ? "6100" : "6200";
            // Both rows share one JNL reference and 45.00, once as debit and once as credit, which
            // is what balances the journal.
            for (const auto& [glAcc, debit] : std::vector<std::pair<std::string, bool>>{{acc, true}, {"8400", false}})
                b += insert("GLGAccTxans", {{"GLAccNo", glAcc}, {"TranDate", day}, {"TxTp", "GLGJNL"},
                                            {"SourceBranch", br}, {"Ref1", "JNL" + no},
                                            {"Details", debit ? "Expense from petty cash" : "Petty cash"},
                                            {"Debit", debit ? cents(4500) : "0"}, {"Credit", debit ? "0" : cents(4500)},
                                            {"DrCr", debit ? "D" : "C"}, {"Amount", cents(4500)}});
            // A lay-bye every other day: open, completed or cancelled.
            if (di % 2 == 0) {
                // When n % 3 is 1 the lay-by is paid in full. Otherwise 200.00 to 350.00 is paid,
                // never less than the deposit and always below the total: n = 2 gives 1099.00,
                // paid 300.00, balance 799.00.
                const long long total = 89900 + 10000 * (n % 3), paid = n % 3 == 1 ? total : 20000 + 5000 * (n % 4);
                // Completed is tested before cancelled, so a fully paid lay-by is never cancelled:
                // n = 4 meets both tests and becomes C, while n = 9 becomes X.
                const char* status = n % 3 == 1 ? "C" : n % 5 == 4 ? "X" : "O";
                b += insert("POSLBHeader", {{"Branch", br}, {"SourceBranch", br}, {"TxTp", "POSLBY"},
                                            {"DocNo", "LB" + no}, {"TillNo", "T01"}, {"Account", debtor},
                                            {"Name", "Demo Customer " + debtor.substr(3)},
                                            {"Telephone", "021 555 0100"}, {"TranDate", day},
                                            {"ExpiryDate", addDaysText(day, 90)}, {"Status", status},
                                            {"TotalIncl", cents(total)}, {"Paid", cents(paid)},
                                            {"Balance", cents(total - paid)}, {"Deposit", cents(20000)},
                                            {"LastPayDate", day}});
            }
        }
    }
    // The sales lines as the tills keep them: debit for sales, credit for
    // returns; every fifth line sold below or above the base price, every
    // seventh with a 5 % line discount, every third with a supplier rebate.
    b += "UPDATE DOCDetails SET [DrCr] = CASE WHEN [TxTp] IN ('POSCSH', 'POSASL') THEN 'D' ELSE 'C' END"
         " WHERE [CO] = " + q(kCompany) + " AND [DrCr] = '' ;\r\n";
    // A price of 100.00 gets a base price of 110.00. Lines without a price are left alone.
    b += "UPDATE DOCDetails SET [Price] = [PriceIncl], [VATIndicator] = 'I', [BasePrice] = ROUND([PriceIncl] * 1.1, 2),"
         " [Supervisor] = 'SUP' WHERE [CO] = " + q(kCompany) + " AND [RecID] % 5 = 0 AND [PriceIncl] <> 0 ;\r\n";
    // Only the discount columns are set; the line total stays as it was. A line whose RecID is a
    // multiple of 35 has both this discount and the base price above.
    b += "UPDATE DOCDetails SET [DiscountType] = 'P', [DiscountValue] = 5,"
         " [LineDiscount] = ROUND([LineTotalIncl] * 0.05, 2) WHERE [CO] = " + q(kCompany) + " AND [RecID] % 7 = 0 ;\r\n";
    b += "UPDATE DOCDetails SET [RebAvgAmnt] = 0.25 WHERE [CO] = " + q(kCompany) + " AND [RecID] % 3 = 0 ;\r\n";
    // Returns name the reason and sales rep on their header.
    b += "UPDATE DOCHeader SET [DeliveryMethod] = CASE WHEN [RecID] % 2 = 0 THEN 'DMG' ELSE 'WRG' END"
         " WHERE [CO] = " + q(kCompany) + " AND [TxTp] IN ('POSCSR', 'POSART') ;\r\n";
    // Covers sales as well as returns, but a header that already names a rep keeps it.
    b += "UPDATE DOCHeader SET [SalesRep] = CASE WHEN [RecID] % 2 = 0 THEN 'R01' ELSE 'R02' END"
         " WHERE [CO] = " + q(kCompany) + " AND [SalesRep] = '' ;\r\n";
    x.company->execute(b);
}

} // namespace qnl::demo
