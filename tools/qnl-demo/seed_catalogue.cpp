// The catalogue on the demo's schedule: every report of it once a week on this
// weekday at the first trading branch, over the last seven days, mailed to the
// owner; the till cash-ups, payouts, cash office, lay-byes, sales reps, line
// discounts, till price changes, journals and debtor receipts that those
// reports read and the rest of the demo does not make. All of it is derived
// from the trade already made, so two suites of the same options are alike.
#include <string>
#include <tuple>
#include <vector>

#include "common/datamodules.h"
#include "demo.h"

namespace qnl::demo {

namespace {


// A day's date moved by n days, in SQLite and the suite's "yyyy/mm/dd".
std::string plusDays(const std::string& column, int n) {
    return "REPLACE(DATE(REPLACE(" + column + ", '/', '-'), '" + (n < 0 ? "" : "+") + std::to_string(n) +
           " days'), '-', '/')";
}

// The day of the month of a "yyyy/mm/dd" column, as a number.
std::string dayOf(const std::string& column) { return "CAST(SUBSTR(" + column + ", 9, 2) AS INTEGER)"; }

// True on one day of every seven in a row, whatever the month.
std::string weekly(const std::string& column, int day) {
    return "CAST(JULIANDAY(REPLACE(" + column + ", '/', '-')) + 0.5 AS INTEGER) % 7 = " + std::to_string(day);
}

void tills(Connection& c) {
    // Each till's cash-up of each trading day: the cash and card takings of
    // its cash sales, the float of 500 kept, the cash above it picked up in
    // hundreds, and a small over or under on some days.
    const std::string overUnder = "CASE " + dayOf("TranDate") + " % 4 WHEN 0 THEN -1.50 WHEN 2 THEN 0.80 ELSE 0 END";
    c.executeNative(
        "INSERT INTO POSTillHistory (CO, Branch, TillNo, CashupDate, CashupNumber, Name, AdminTill, OpenFloat, Cash, "
        "CreditCards, PickUps, CloseFloat, OverUnder, CashCount, CreditCardsCount, DTODate, DTOTime, DTOUser, DTOMacID) "
        "SELECT CO, Branch, TillNo, TranDate, TillNo || '-' || REPLACE(TranDate, '/', ''), 'Cashier ' || TillNo, 'N', "
        "500, ROUND(SUM(Cash), 2), ROUND(SUM(CreditCards), 2), CAST(SUM(Cash) / 100 AS INTEGER) * 100, 500, " +
        overUnder + ", ROUND(SUM(Cash), 2) + " + overUnder + ", ROUND(SUM(CreditCards), 2), TranDate, '18:00:00', "
        "'SYSTEM', 'DEMO' FROM DOCHeader WHERE CO = " + q(kCompany) + " AND TxTp = 'POSCSH' "
        "GROUP BY CO, Branch, TillNo, TranDate");
    // A disbursement from every till each day, a replenishment every third day.
    c.executeNative(
        "INSERT INTO POSPayOuts (CO, Branch, TxTp, DocNo, TillNo, CashupNumber, PayDate, PayTime, PayoutCode, Payee, "
        "Details, Reference, Amount, Cashier, VATAmount, DTODate, DTOTime, DTOUser, DTOMacID) "
        "SELECT CO, Branch, 'POSDBP', 'PO' || TillNo || REPLACE(CashupDate, '/', ''), TillNo, CashupNumber, CashupDate, "
        "'12:30:00', 'CASHOUT', 'Corner Hardware', 'Cleaning materials', 'INV' || " + dayOf("CashupDate") + ", "
        "40 + " + dayOf("CashupDate") + " % 5 * 12.5, Name, ROUND((40 + " + dayOf("CashupDate") +
        " % 5 * 12.5) * 15 / 115, 2), DTODate, DTOTime, DTOUser, DTOMacID FROM POSTillHistory WHERE CO = " +
        q(kCompany));
    c.executeNative(
        "INSERT INTO POSPayOuts (CO, Branch, TxTp, DocNo, TillNo, CashupNumber, PayDate, PayTime, PayoutCode, Payee, "
        "Details, Reference, Amount, Cashier, DTODate, DTOTime, DTOUser, DTOMacID) "
        "SELECT CO, Branch, 'POSDSR', 'PR' || TillNo || REPLACE(CashupDate, '/', ''), TillNo, CashupNumber, CashupDate, "
        "'08:05:00', 'CASHIN', 'Cash office', 'Change for the float', '', 200, Name, DTODate, DTOTime, DTOUser, "
        "DTOMacID FROM POSTillHistory WHERE CO = " + q(kCompany) + " AND " + dayOf("CashupDate") + " % 3 = 0");
    c.executeNative("UPDATE POSTillHistory SET CloseFloat = CloseFloat + CASE WHEN " + dayOf("CashupDate") +
                    " % 3 = 0 THEN 200 ELSE 0 END WHERE CO = " + q(kCompany));
    // The cash-up carries what its till paid out; that cash left the drawer,
    // so the count and the pick-up are of the takings less the payouts.
    const std::string paidOut = "IFNULL((SELECT SUM(P.Amount) FROM POSPayOuts P WHERE P.CO = POSTillHistory.CO AND "
                                "P.Branch = POSTillHistory.Branch AND P.TillNo = POSTillHistory.TillNo AND "
                                "P.PayDate = POSTillHistory.CashupDate AND P.TxTp = 'POSDBP'), 0)";
    c.executeNative("UPDATE POSTillHistory SET Payouts = " + paidOut + " WHERE CO = " + q(kCompany));
    c.executeNative("UPDATE POSTillHistory SET CashCount = CashCount - Payouts, PickUps = MAX(0, CAST((Cash - Payouts) "
                    "/ 100 AS INTEGER) * 100) WHERE CO = " + q(kCompany));
}

void cashOffice(Connection& c, const std::vector<std::string>& trading) {
    for (const auto& br : trading) {
        c.executeNative("INSERT INTO POSCOFTillMst (CO, Branch, COFTillNo, Name) VALUES (" + q(kCompany) + ", " + q(br) +
                        ", 'C1', 'Main safe')");
        // Petty cash paid from the safe on each trading day, a supplier paid
        // in cash once a week.
        c.executeNative(
            "INSERT INTO POSCOFPayOuts (CO, Branch, COFTillNo, DocNo, PayDate, PayoutCode, GLAcNo, Payee, Details, "
            "Reference, Amount, DTODate, DTOTime, DTOUser, DTOMacID) "
            "SELECT DISTINCT CO, Branch, 'C1', 'CO' || REPLACE(TranDate, '/', ''), TranDate, 'MANPAY', '6200', "
            "'Petty cash', 'Staff tea and milk', 'PC' || " + dayOf("TranDate") + ", 35 + " + dayOf("TranDate") +
            " % 4 * 10, TranDate, '16:00:00', 'SYSTEM', 'DEMO' FROM DOCHeader WHERE CO = " + q(kCompany) +
            " AND Branch = " + q(br) + " AND TxTp = 'POSCSH'");
        c.executeNative(
            "INSERT INTO POSCOFPayOuts (CO, Branch, COFTillNo, DocNo, PayDate, PayoutCode, GLAcNo, Payee, Details, "
            "Reference, Amount, DTODate, DTOTime, DTOUser, DTOMacID) "
            "SELECT DISTINCT CO, Branch, 'C1', 'CS' || REPLACE(TranDate, '/', ''), TranDate, 'SUPPAY', '2000', "
            "'Fresh Farms', 'Eggs delivered', 'FF' || " + dayOf("TranDate") + ", 180, TranDate, '10:00:00', "
            "'SYSTEM', 'DEMO' FROM DOCHeader WHERE CO = " + q(kCompany) + " AND Branch = " + q(br) +
            " AND TxTp = 'POSCSH' AND " + weekly("TranDate", 3));
    }
    for (const auto& [code, name] : std::vector<std::pair<const char*, const char*>>{
             {"CASHOUT", "Cash paid out"}, {"CASHIN", "Cash into the till"}, {"MANPAY", "Manual payment"},
             {"SUPPAY", "Supplier payment"}})
        c.executeNative("INSERT INTO SysCodeMaster (CO, CodeType, Code, Description) VALUES (" + q(kCompany) +
                        ", 'POSCPC', " + q(code) + ", " + q(name) + ")");
    for (const auto& [code, name] : kReturnReasons)
        c.executeNative("INSERT INTO SysCodeMaster (CO, CodeType, Code, Description) VALUES (" + q(kCompany) +
                        ", 'POSCNR', " + q(code) + ", " + q(name) + ")");
}

void layByes(Connection& c) {
    // Every fourth account sale began as a lay-bye a month before it expires:
    // completed, still open with half paid, or cancelled with the deposit kept.
    c.executeNative(
        "INSERT INTO POSLBHeader (CO, Branch, TxTp, DocNo, TillNo, Account, Name, Telephone, TranDate, ExpiryDate, "
        "Status, TotalExcl, TotalVAT, TotalIncl, Deposit, Paid, Balance, LastPayDate, SourceBranch, DTODate, DTOTime, "
        "DTOUser, DTOMacID) SELECT CO, Branch, 'POSLBY', 'LB' || DocNo, TillNo, Account, Name, '', TranDate, " +
        plusDays("TranDate", 30) + ", CASE RecID % 3 WHEN 0 THEN 'C' WHEN 1 THEN 'O' ELSE 'X' END, TotalExcl, "
        "TotalVAT, TotalIncl, ROUND(TotalIncl * 0.2, 2), CASE RecID % 3 WHEN 0 THEN TotalIncl WHEN 1 THEN "
        "ROUND(TotalIncl * 0.5, 2) ELSE ROUND(TotalIncl * 0.2, 2) END, CASE RecID % 3 WHEN 0 THEN 0 WHEN 1 THEN "
        "TotalIncl - ROUND(TotalIncl * 0.5, 2) ELSE 0 END, TranDate, SourceBranch, DTODate, DTOTime, DTOUser, "
        "DTOMacID FROM DOCHeader WHERE CO = " + q(kCompany) + " AND TxTp = 'POSASL' AND RecID % 4 = 0");
}

void reps(Connection& c, const std::vector<std::string>& trading) {
    // Two sales representatives at each trading branch, one on commission;
    // a document's rep follows its number.
    for (const auto& br : trading)
        for (const auto& [code, name, comm] : std::vector<std::tuple<const char*, const char*, const char*>>{
                 {"R1", "Thandi Nkosi", "Y"}, {"R2", "Johan Smit", "N"}})
            c.executeNative("INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName, EarnComm, BaseLimit, TargetPerc) "
                            "VALUES (" + q(kCompany) + ", " + q(br) + ", " + q(code) + ", " + q(name) + ", " + q(comm) +
                            ", 1000, 2)");
    for (const char* table : {"DOCHeader", "DOCDetails"})
        c.executeNative(std::string("UPDATE ") + table + " SET SalesRep = CASE CAST(SUBSTR(DocNo, -1) AS INTEGER) % 2 "
                        "WHEN 0 THEN 'R1' ELSE 'R2' END WHERE CO = " + q(kCompany) +
                        " AND TxTp IN ('POSCSH', 'POSCSR', 'POSASL', 'POSART')");
}

void lines(Connection& c) {
    // The list price of every line is the price it sold at, but for every
    // ninth cash-sale line, where a supervisor gave 10% off at the till; every
    // seventh line carries a 5% line discount, taken off its total already.
    // The till records that discount as its amount ("V"), as the sales
    // reports sum DiscountValue; TotalDiscount, which would add the line's
    // share of a document discount, holds the same, as the demo gives none.
    const std::string co = "CO = " + q(kCompany);
    c.executeNative("UPDATE DOCDetails SET Price = PriceIncl, BasePrice = PriceIncl WHERE " + co);
    c.executeNative("UPDATE DOCDetails SET BasePrice = ROUND(PriceIncl / 0.9, 2), Supervisor = 'MGR', "
                    "Supervisor2 = 'MGR' WHERE " + co +
                    " AND TxTp = 'POSCSH' AND RecID % 9 = 4");
    c.executeNative("UPDATE DOCDetails SET Price = ROUND(PriceIncl / 0.95, 2), BasePrice = ROUND(PriceIncl / 0.95, 2), "
                    "DiscountType = 'V', LineDiscount = ROUND(ROUND(PriceIncl / 0.95, 2) * Quantity "
                    "- LineTotalIncl, 2) WHERE " + co + " AND TxTp IN ('POSCSH', 'POSASL') AND RecID % 7 = 2");
    c.executeNative("UPDATE DOCDetails SET DiscountValue = LineDiscount, TotalDiscount = LineDiscount WHERE " + co +
                    " AND LineDiscount <> 0");
}

void journals(Connection& c) {
    const std::string co = q(kCompany);
    // Creditor journals at the branches: a price correction credited on every
    // fourth goods received, a short delivery charged back on others.
    c.executeNative(
        "INSERT INTO CRDTxans (CO, Branch, Account, TxTp, TranDate, AP, DocNo, RefNo, Details, Amount, TaxAmount, DrCr, "
        "SourceBranch, Reference, VATAmount, Balance, DTODate, DTOTime, DTOUser, DTOMacID) "
        "SELECT CO, Branch, Supplier, CASE RecID % 4 WHEN 0 THEN 'CRDJCR' ELSE 'CRDJDR' END, GRVDate, AP, "
        "'J' || GRVNo, GRVNo, CASE RecID % 4 WHEN 0 THEN 'Price correction' ELSE 'Short delivery' END, "
        "ROUND(GRVTotalIncl * 0.02, 2), ROUND(GRVTotalIncl * 0.02 * 15 / 115, 2), "
        "CASE RecID % 4 WHEN 0 THEN 'C' ELSE 'D' END, Branch, GRVNo, ROUND(GRVTotalIncl * 0.02 * 15 / 115, 2), 0, "
        "DTODate, DTOTime, DTOUser, DTOMacID FROM STKGRVHead WHERE CO = " + co +
        " AND TxTp = 'STKGRV' AND RecID % 4 IN (0, 2)");
    // Debtor journals: a settlement discount on every fifth account sale.
    c.executeNative(
        "INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, SourceBranch, TranDate, AP, DocType, DocNo, Reference, "
        "TxTp, Details, Amount, DrCr, Balance, DTODate, DTOTime, DTOUser, DTOMacID) "
        "SELECT CO, Branch, 'D', Account, SourceBranch, TranDate, AP, 'J', 'DJ' || DocNo, DocNo, 'DEBJCR', "
        "'Settlement discount', ROUND(TotalIncl * 0.025, 2), 'C', 0, DTODate, DTOTime, DTOUser, DTOMacID "
        "FROM DOCHeader WHERE CO = " + co + " AND TxTp = 'POSASL' AND RecID % 5 = 0");
    // The debtors' receipts of the trade, on their accounts.
    c.executeNative(
        "INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, SourceBranch, TranDate, AP, DocType, DocNo, Reference, "
        "TxTp, Details, Amount, DrCr, Balance, DTODate, DTOTime, DTOUser, DTOMacID) "
        "SELECT CO, Branch, 'D', Account, SourceBranch, TranDate, AP, 'R', DocNo, DocNo, TxTp, "
        "CASE TxTp WHEN 'DEBPMX' THEN 'Bank transfer' ELSE 'Payment at the till' END, TotalIncl, 'C', 0, DTODate, "
        "DTOTime, DTOUser, DTOMacID FROM DOCHeader WHERE CO = " + co + " AND TxTp IN ('DEBPMT', 'DEBPMX')");
    // Ledger journals: rent accrued once a week at each
    // trading branch, debit and credit of one amount.
    for (const auto& [no, name] : std::vector<std::pair<const char*, const char*>>{{"6100", "Rent"}, {"2100", "Accruals"}})
        c.executeNative("INSERT INTO GLGAccMaster (CO, GLAccNo, Description) SELECT " + co + ", " + no + ", " + q(name) +
                        " WHERE NOT EXISTS (SELECT 1 FROM GLGAccMaster WHERE CO = " + co + " AND GLAccNo = " + no + ")");
    for (const auto& [no, side] : std::vector<std::pair<const char*, const char*>>{{"6100", "D"}, {"2100", "C"}})
        c.executeNative(
            "INSERT INTO GLGAccTxans (CO, GLAccNo, AP, TranDate, TxTp, Details, Debit, Credit, Amount, DrCr, "
            "SourceBranch, DocNo, DocTxTp, Ref1, PostingDate, DTODate, DTOTime, DTOUser, DTOMacID) "
            "SELECT DISTINCT CO, " + std::string(no) + ", AP, TranDate, 'GLGJNL', 'Rent accrual ' || Branch, " +
            (side[0] == 'D' ? "750, 0" : "0, 750") + ", 750, " + q(side) + ", Branch, 'GJ' || Branch || " +
            "REPLACE(TranDate, '/', ''), 'GLGJNL', 'Rent', TranDate, TranDate, '17:00:00', 'SYSTEM', 'DEMO' "
            "FROM DOCHeader WHERE CO = " + co + " AND TxTp = 'POSCSH' AND " + weekly("TranDate", 0));
}

struct Row {
    const char* report;
    std::vector<std::string> fields;  // FieldValue01 ..
};

} // namespace

void txTypes(Connection& c) {
    // The names the daily sales detail heads its groups with.
    for (const auto& [code, name] : std::vector<std::pair<const char*, const char*>>{
             {"POSCSH", "Cash Sale"}, {"POSASL", "Account Sale"}, {"POSCSR", "Cash Return"}, {"POSART", "Account Return"}})
        c.executeNative("INSERT INTO SYSTxTp (TxTp, TxTpDesc) VALUES (" + q(code) + ", " + q(name) + ")");
}

void seedCatalogue(Context& x) {
    Connection& c = *x.company;
    const std::vector<std::string> branches = branchCodes(x.options.branches);
    if (branches.size() < 2) return;
    const std::string br = branches[1];
    const std::string from = "C<6", to = "C";

    // The criteria of each report: the branch, the week, and the choices an
    // owner would make for a weekly look.
    const std::vector<Row> rows = {
        {"RPS004", {br, from, to, "N", "N", "Y"}},
        {"RPS005", {br, from, to, "*ALL*", "Y"}},
        {"RPS006", {br, "E", from, to, "N", "Y"}},
        {"RPS008", {br, from, to, "*ALL*", "Y", "Y", "*ALL*", "Y"}},
        {"RPS014", {br, from, to, "*ALL*", ""}},
        {"RPS033", {br, "*ALL*", from, to, "N"}},
        {"RPS038", {br, from, to, "*ALL*", "*ALL*", "N"}},
        {"RPS039", {br, from, to, "*ALL*", "N", "N"}},
        {"RPS042", {from, to, "*ALL*"}},
        {"RPS056", {br, from, to, "*ALL*"}},
        {"RPS059", {br, to}},
        {"RPS060", {br, from, to, "A", "25"}},
        {"RPS062", {br, from, to}},
        {"RST033", {br, "D", "A", "*ALL*", from, to}},
        {"RST037", {br, "*ALL*", "*ALL*", from, to}},
        {"RST052", {br, "Y", "A", "N", from, to}},
        {"RST053", {br, "D", "*ALL*", "D", "N", "*ALL*", from, to}},
        {"RST057", {br, "D", from, to, ""}},
        {"RST062", {br, from, to, "*ALL*", "D", "Y", "*ALL*"}},
        {"RCR013", {br, from, to, "*ALL*", "D", "N", "N"}},
        {"RDR008", {br, from, to, "", "", "I", "*ALL*", "Y", "Y"}},
        {"RDR009", {br, from, to, "", "", "N", "N", "Y"}},
        {"RDR010", {br, from, to}},
        {"COF400", {br, from, to, "*ALL*", "*ALL*"}},
        {"GLG412", {"*ALL*", from, to, ""}},
    };
    const std::string weekday = weekdayOf(x.today);
    std::string b;
    for (const auto& r : rows) {
        std::vector<std::string> v = {kCompany, br, r.report, "E", "W", weekday};
        for (size_t i = 0; i < 10; ++i) v.push_back(i < r.fields.size() ? r.fields[i] : "");
        b += "INSERT INTO SysAutoRepCriteria ( [CO], [Branch], [RepName], [RunAtTime], [Frequency], [DayOfWeek], "
             "[FieldValue01], [FieldValue02], [FieldValue03], [FieldValue04], [FieldValue05], [FieldValue06], "
             "[FieldValue07], [FieldValue08], [FieldValue09], [FieldValue10] ) VALUES ( " +
             values(v) + ") ;\r\n";
        b += "INSERT INTO SysAutoRepMail ( [CO], [Branch], [RepName], [UserCode], [Email] ) VALUES ( " +
             values({kCompany, br, r.report, "OWNER", "owner@demo.invalid"}) + ") ;\r\n";
    }
    c.execute(b);

    const std::vector<std::string> trading(branches.begin() + 1, branches.end());
    tills(c);
    cashOffice(c, trading);
    layByes(c);
    reps(c, trading);
    lines(c);
    journals(c);
    txTypes(c);
}

} // namespace qnl::demo
