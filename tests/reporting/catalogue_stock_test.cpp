// The stock reports of the catalogue, each run through its entry on a small
// company: what each selects and prints, and the criteria it refuses.
#include "catalogue_stock_fixture.h"

#include <algorithm>
#include <tuple>

#include "common/temptables.h"

namespace qnl::test {

// SetUp() calls this for each test once the three branch globals hold 001, so every test starts
// from these rows. Many codes appear in both branches with different names (SUP01, D1, warehouse
// 01, BY1), so a join that drops the branch shows up as a doubled row or a Harbour name. The
// expected lists and totals below are worked out from these figures: a new or changed row means
// recalculating them.
void StockReports::seed() {
    // Both branches belong to company 01. The list leaves the company out and the loop adds it, as
    // the other inserts write it themselves.
    for (const Row& r : std::vector<Row>{{{"Branch", "001"}, {"BRName", "Main Street"}, {"ShortName", "Main"}},
                                         {{"Branch", "002"}, {"BRName", "Harbour"}, {"ShortName", "Harb"}}}) {
        // The elements of the list are const, so the company column goes on a copy.
        Row row = r;
        row.push_back({"CO", "01"});
        insert("SysBranch", row);
    }
    // SUP01 is known to both branches; the creditor branch is 001.
    for (const auto& [br, acc, name] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"001", "SUP01", "Alpha Foods"}, {"002", "SUP01", "Alpha Foods Harbour"}, {"001", "SUP02", "Beta Supplies"}})
        insert("CRDMaster", {{"CO", "01"}, {"Branch", br}, {"Account", acc}, {"Name", name}});

    // Goods received and supplier returns.
    struct Grv { const char *br, *tp, *no, *date, *acc, *status; double excl, vat; };
    // G100, G101 and R050 are the March documents of branch 001 and G200 is that of branch 002.
    // G099 lies before the range, and G098 has a blank date, so a March range leaves both out. The
    // statuses C, O and X come out as Authorised, Unauthorised and Parked. The inclusive total is
    // derived, e.g. R050: 50 + 7.5 = 57.5.
    for (const Grv& g : std::vector<Grv>{{"001", "STKGRV", "G100", "2026/03/02", "SUP01", "C", 100, 15},
                                         {"001", "STKGRV", "G101", "2026/03/05", "SUP02", "O", 200, 30},
                                         {"001", "STKRTD", "R050", "2026/03/04", "SUP01", "X", 50, 7.5},
                                         {"002", "STKGRV", "G200", "2026/03/03", "SUP01", "C", 300, 45},
                                         {"001", "STKGRV", "G099", "2026/02/20", "SUP01", "C", 10, 1.5},
                                         {"001", "STKGRV", "G098", "", "SUP02", "O", 1, 0}})
        insert("STKGRVHead", {{"CO", "01"}, {"Branch", g.br}, {"TxTp", g.tp}, {"GRVNo", g.no}, {"GRVDate", g.date},
                              {"Account", g.acc}, {"GRVStatus", g.status}, {"InvoiceNo", std::string("INV-") + g.no},
                              {"GRVTotalExcl", rep_Num(g.excl)}, {"GRVTotalVAT", rep_Num(g.vat)},
                              {"GRVTotalIncl", rep_Num(g.excl + g.vat)}});

    // Transfers between the branches (and one adjustment header).
    struct Ibt { const char *br, *tp, *no, *date, *from, *to, *status; double excl; };
    // T001 stands twice, as the sending document (STKIBO) in 001 and the receiving one (STKIBI) in
    // 002, so the direction decides which of the two is read. T003 runs the other way, T000 falls
    // in February, and A001 shares the table with a type that is no transfer.
    for (const Ibt& t : std::vector<Ibt>{{"001", "STKIBO", "T001", "2026/03/02", "001", "002", "9", 500},
                                         {"001", "STKIBO", "T002", "2026/03/06", "001", "002", "1", 250},
                                         {"002", "STKIBO", "T003", "2026/03/03", "002", "001", "9", 75},
                                         {"002", "STKIBI", "T001", "2026/03/03", "001", "002", "9", 500},
                                         {"001", "STKIBO", "T000", "2026/02/27", "001", "002", "9", 40},
                                         {"001", "STKADJ", "A001", "2026/03/02", "", "", "", 12}})
        insert("STKDocHdr", {{"CO", "01"}, {"Branch", t.br}, {"TxTp", t.tp}, {"DocNo", t.no}, {"TranDate", t.date},
                             {"FromBranch", t.from}, {"ToBranch", t.to}, {"Status", t.status},
                             {"Reference", std::string("Ref ") + t.no}, {"TotalExcl", rep_Num(t.excl)}});

    // Items with their supplier, department and codes.
    struct Item { const char *br, *code, *link, *name, *supplier, *dept, *sub; };
    // A1 has two rows in branch 001, the plain item and the linked A1X6, and a third in 002. A
    // report that joins on the stock code without the link code or the branch would repeat each
    // line of A1.
    for (const Item& i : std::vector<Item>{{"001", "A1", "", "Apple Juice", "SUP01", "D1", "S1"},
                                           {"001", "A1", "A1X6", "Apple Juice 6-pack", "SUP01", "D1", "S1"},
                                           {"001", "B2", "", "Bread Rolls", "SUP02", "D2", "S2"},
                                           {"001", "C3", "", "Cheese Wedge", "SUP01", "D2", "S2"},
                                           {"001", "D4", "", "Dates Pitted", "SUP02", "D2", "S2"},
                                           {"002", "A1", "", "Apple Juice", "SUP01", "D1", "S1"}})
        insert("STKMaster", {{"CO", "01"}, {"Branch", i.br}, {"StockCode", i.code}, {"LinkCode", i.link},
                             {"Description1", i.name}, {"Supplier", i.supplier}, {"DeptCode", i.dept},
                             {"SubDept", i.sub}, {"Barcode", std::string("600") + i.code}, {"LastCostExcl", "6"}});
    // Departments of both stock branches; the stock branch is 001.
    for (const auto& [br, dept, name] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"001", "D1", "Drinks"}, {"002", "D1", "Drinks Harbour"}, {"001", "D2", "Bakery"}})
        insert("STKDept", {{"CO", "01"}, {"Branch", br}, {"DeptCode", dept}, {"Description", name}});
    // S1 is named differently in the two branches, so that the dispatch test can tell which branch
    // the description was read from.
    for (const auto& [br, dept, sub, name] : std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"001", "D1", "S1", "Juices"}, {"002", "D1", "S1", "Juices Harbour"}, {"001", "D2", "S2", "Rolls"}})
        insert("STKSubDept", {{"CO", "01"}, {"Branch", br}, {"DeptCode", dept}, {"SubDept", sub}, {"Description", name}});

    // Buyers: per creditor branch, the head buyer is type H.
    for (const auto& [br, acc, buyer] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"001", "SUP01", "BY1"}, {"001", "SUP02", "BY2"}, {"002", "SUP01", "BY2"}})
        insert("CRDBranchInfo", {{"CO", "01"}, {"Branch", br}, {"Account", acc}, {"Buyer", buyer}});
    // BY1 has three rows, and the one the reports are expected to name is type H in branch 001,
    // Zed Buyer. BY2 is Amy Buyer, so sorting by buyer name puts BY2 first while sorting by code
    // would put BY1 first.
    for (const auto& [br, code, type, name] : std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"001", "BY1", "H", "Zed Buyer"}, {"001", "BY2", "H", "Amy Buyer"}, {"002", "BY1", "H", "Harbour Buyer"},
             {"001", "BY1", "A", "Assistant Buyer"}})
        insert("CRDBuyers", {{"CO", "01"}, {"Branch", br}, {"BuyerCode", code}, {"BuyerType", type}, {"BuyerName", name}});

    // Stock transactions: adjustments, a sale, and two identical lines.
    struct Txn { const char *br, *code, *tp, *date, *doc; double qty, amount; };
    // The credit ADJ1 is stored with a positive quantity and amount; the reports turn its sign.
    // ADJ5 is a debit that is already negative. ADJ3 and ADJ4 differ in their document and
    // reference numbers alone. SAL1 is a sale among the adjustments, ADJ6 belongs to the other
    // branch and ADJ0 to February. The price is amount over quantity, e.g. 45 / 3 = 15, with 0 in
    // place of a division by zero.
    for (const Txn& t : std::vector<Txn>{{"001", "A1", "STKADC", "2026/03/02", "ADJ1", 2, 20},
                                         {"001", "B2", "STKADD", "2026/03/03", "ADJ2", 3, 45},
                                         {"001", "C3", "STKADD", "2026/03/04", "ADJ3", 1, 10},
                                         {"001", "C3", "STKADD", "2026/03/04", "ADJ4", 1, 10},
                                         {"001", "D4", "STKADD", "2026/03/05", "ADJ5", -1, -12},
                                         {"001", "A1", "POSCSH", "2026/03/05", "SAL1", 1, 9},
                                         {"002", "A1", "STKADD", "2026/03/03", "ADJ6", 5, 50},
                                         {"001", "B2", "STKADD", "2026/02/27", "ADJ0", 7, 70}})
        insert("STKTxan", {{"CO", "01"}, {"Branch", t.br}, {"StockCode", t.code}, {"TxTp", t.tp}, {"TranDate", t.date},
                           {"DocNo", t.doc}, {"RefNo", std::string("R-") + t.doc}, {"Qty", rep_Num(t.qty)},
                           {"Price", rep_Num(t.qty ? t.amount / t.qty : 0)}, {"Amount", rep_Num(t.amount)},
                           {"WH", "01"}, {"DTOUser", "CLERK"}});

    // Point-of-sale lines of March (and one of February, one quotation).
    struct Sale { const char *br, *tp, *doc, *date, *code, *link, *name; double qty, excl; };
    // S2 and its counterpart S3 fall on the same day and cancel out, which leaves A1 in branch 001
    // with 2 + 1 - 1 = 2 units and 20 + 10 - 10 = 20. S5 sells the linked pack and counts as an
    // item of its own. S7 is dated in February and Q1 is a quotation, so neither may reach a March
    // total.
    for (const Sale& s : std::vector<Sale>{{"001", "POSCSH", "S1", "2026/03/02", "A1", "", "Apple Juice", 2, 20},
                                           {"001", "POSCSH", "S2", "2026/03/03", "A1", "", "Apple Juice", 1, 10},
                                           {"001", "POSCSR", "S3", "2026/03/03", "A1", "", "Apple Juice", 1, 10},
                                           {"001", "POSASL", "S4", "2026/03/04", "B2", "", "Bread Rolls", 4, 60},
                                           {"001", "POSCSH", "S5", "2026/03/04", "A1", "A1X6", "Apple Juice 6-pack", 1, 55},
                                           {"002", "POSCSH", "S6", "2026/03/02", "A1", "", "Apple Juice", 5, 50},
                                           {"001", "POSCSH", "S7", "2026/02/28", "A1", "", "Apple Juice", 9, 90},
                                           {"001", "POSQTE", "Q1", "2026/03/02", "A1", "", "Apple Juice", 3, 30}})
        insert("DOCDetails", {{"CO", "01"}, {"Branch", s.br}, {"SourceBranch", s.br}, {"TxTp", s.tp}, {"DocNo", s.doc},
                              {"TranDate", s.date}, {"StockCode", s.code}, {"LinkCode", s.link},
                              {"Description1", s.name}, {"Quantity", rep_Num(s.qty)}, {"LineTotalExcl", rep_Num(s.excl)}});

    // Invoices of the debtor branch 001 whose goods leave in dispatches.
    struct Inv { const char *br, *no, *acc, *name, *status; };
    // The invoices are dated in January while most of their dispatches are in March, so a date
    // range tested on the invoice date would find none of them. O, P and C are the statuses the
    // dispatch report filters on. I9 belongs to debtor branch 002 and is expected nowhere, not
    // even under *ALL*.
    for (const Inv& i : std::vector<Inv>{{"001", "I1", "D001", "Cust One", "O"},
                                         {"001", "I2", "D002", "Cust Two", "P"},
                                         {"001", "I3", "D003", "Cust Three", "C"},
                                         {"001", "I4", "D001", "Cust One", "O"},
                                         {"002", "I9", "D009", "Cust Nine", "O"}})
        insert("DEBDispInv", {{"CO", "01"}, {"Branch", i.br}, {"TxTp", "POSASL"}, {"DocNo", i.no}, {"Account", i.acc},
                              {"Name", i.name}, {"Status", i.status}, {"TranDate", "2026/01/20"}});
    struct Disp { const char *br, *no, *disp, *date, *source; };
    // DSP1 to DSP3 are the ones a March run should find. DSP4 is left out by its source type
    // POSART, DSP5 by its April date and DSP9 by its debtor branch.
    for (const Disp& d : std::vector<Disp>{{"001", "I1", "DSP1", "2026/03/05", "POSASL"},
                                           {"001", "I2", "DSP2", "2026/03/06", "POSASL"},
                                           {"001", "I3", "DSP3", "2026/03/07", "POSASL"},
                                           {"001", "I4", "DSP4", "2026/03/06", "POSART"},
                                           {"001", "I1", "DSP5", "2026/04/02", "POSASL"},
                                           {"002", "I9", "DSP9", "2026/03/05", "POSASL"}})
        insert("DEBDispHdr", {{"CO", "01"}, {"Branch", d.br}, {"TxTp", "POSASL"}, {"DocNo", d.no}, {"DispatchNo", d.disp},
                              {"DispDate", d.date}, {"SourceTxTp", d.source}});
    struct DispLine { const char *br, *no, *disp, *line, *code, *name, *wh; double inv, sent, balance; };
    // DSP1 takes goods from two warehouses, so one dispatch splits into two warehouse groups. The
    // balance 5.004 on DSP2 is there for rounding: the report must give back 5.
    for (const DispLine& l : std::vector<DispLine>{{"001", "I1", "DSP1", "1", "A1", "Apple Juice", "01", 10, 4, 6},
                                                   {"001", "I1", "DSP1", "2", "B2", "Bread Rolls", "02", 5, 5, 0},
                                                   {"001", "I2", "DSP2", "1", "A1", "Apple Juice", "01", 8, 3, 5.004},
                                                   {"001", "I3", "DSP3", "1", "B2", "Bread Rolls", "01", 2, 2, 0},
                                                   {"001", "I4", "DSP4", "1", "A1", "Apple Juice", "01", 1, 1, 0},
                                                   {"001", "I1", "DSP5", "1", "A1", "Apple Juice", "01", 10, 6, 0},
                                                   {"002", "I9", "DSP9", "1", "A1", "Apple Juice", "01", 1, 1, 0}})
        insert("DEBDispDet", {{"CO", "01"}, {"Branch", l.br}, {"TxTp", "POSASL"}, {"DocNo", l.no}, {"DispatchNo", l.disp},
                              {"LineNo", l.line}, {"StockCode", l.code}, {"Description1", l.name}, {"WH", l.wh},
                              {"InvQty", rep_Num(l.inv)}, {"DispatchQty", rep_Num(l.sent)},
                              {"DispatchBalance", rep_Num(l.balance)}});
    // The invoice lines; I2 was sold from branch 002's stock.
    struct InvLine { const char *br, *source, *no, *acc, *line, *code; double qty, excl, cost; };
    // These rows share DOCDetails with the sales above, and their January date keeps them out of
    // the March movement figures. The unit price divides by the quantity, so a row needs a
    // quantity other than zero. Profit is derived: the first line of I1 gives 100 - 60 = 40.
    for (const InvLine& l : std::vector<InvLine>{{"001", "001", "I1", "D001", "1", "A1", 10, 100, 60},
                                                 {"001", "001", "I1", "D001", "2", "B2", 5, 75, 50},
                                                 {"001", "002", "I2", "D002", "1", "A1", 8, 80, 48},
                                                 {"001", "001", "I3", "D003", "1", "B2", 2, 30, 20},
                                                 {"001", "001", "I4", "D001", "1", "A1", 1, 10, 6},
                                                 {"002", "002", "I9", "D009", "1", "A1", 1, 10, 6}})
        insert("DOCDetails", {{"CO", "01"}, {"Branch", l.br}, {"SourceBranch", l.source}, {"Account", l.acc},
                              {"TxTp", "POSASL"}, {"DocNo", l.no}, {"LineNo", l.line}, {"TranDate", "2026/01/20"},
                              {"StockCode", l.code},
                              {"Quantity", rep_Num(l.qty)}, {"PriceExcl", rep_Num(l.excl / l.qty)},
                              {"LineTotalExcl", rep_Num(l.excl)}, {"TotalCostExcl", rep_Num(l.cost)},
                              {"Profit", rep_Num(l.excl - l.cost)}});
    // Code 01 exists in both branches under different names, so a warehouse name can be looked up
    // only together with the branch the stock came from.
    for (const auto& [br, wh, name] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"001", "01", "Main Store"}, {"001", "02", "Back Store"}, {"002", "01", "Harbour Store"}})
        insert("SYSWH", {{"CO", "01"}, {"BRANCH", br}, {"WH", wh}, {"WHNAME", name}});
}

namespace {

// The bounds most cases share. Seeded rows lie on either side of them, from 2026/02/20 to
// 2026/04/02. The refusal test swaps the two to get a range that runs backwards.
const char* kFrom = "2026/03/01";
const char* kTo = "2026/03/31";

// ---------------------------------------------------------------- RST033

TEST_F(StockReports, GoodsReceivedSelectsByBranchTypeStatusAndDates) {
    struct Case {
        Fields fields;
        std::vector<std::string> docs;  // in the report's order
        std::string seqLine, typeLine, statusLine;
    };
    // Field 1 is the branch, 2 the sequence, 3 the document type, 4 the status, and 5 and 6 the
    // dates. The second case shows the supplier sequence at work: SUP01 owns G100 and R050, SUP02
    // owns G101, so R050 moves ahead of G101, which a document number sequence would not do.
    const std::vector<Case> cases = {
        {{{1, "*ALL*"}, {2, "D"}, {3, "A"}, {4, "B"}, {5, kFrom}, {6, kTo}},
         {"G100", "G101", "G200", "R050"}, "D - Document No.", "A - All Documents", "B - All Documents"},
        {{{1, "001"}, {2, "S"}, {3, "A"}, {4, "B"}, {5, kFrom}, {6, kTo}},
         {"G100", "R050", "G101"}, "S - Supplier Account No.", "A - All Documents", "B - All Documents"},
        {{{1, "001"}, {2, "D"}, {3, "G"}, {4, "A"}, {5, kFrom}, {6, kTo}},
         {"G100"}, "D - Document No.", "G - GRVs [Stock Receipts]", "A - Authorised Documents"},
        {{{1, "001"}, {2, "D"}, {3, "R"}, {4, "X"}, {5, kFrom}, {6, kTo}},
         {"R050"}, "D - Document No.", "R - Supplier Returns", "X - Parked Documents"},
        {{{1, "001"}, {2, "D"}, {3, "A"}, {4, "U"}, {5, kFrom}, {6, kTo}},
         {"G101"}, "D - Document No.", "A - All Documents", "U - Unauthorised Documents"},
        // Blank dates still bound the selection; an unknown sequence orders
        // nothing and prints a blank line.
        {{{1, "001"}, {2, "Z"}, {3, "Q"}, {4, "Q"}}, {"G098"}, "", "", ""},
    };
    // Each pass runs the entry again, which leaves new SQL in gCdsSQL[0] and new lines in
    // gReportCriteria. selected() and lines() therefore describe the latest run and have to be
    // read before the next one.
    for (const Case& c : cases) {
        // at() throws when a field is missing, so every case has to give fields 1 to 4, even where
        // the value is an unknown letter.
        SCOPED_TRACE(c.fields.at(2) + c.fields.at(3) + c.fields.at(4));
        ASSERT_TRUE(runEntry("RST033", c.fields)) << gErrorMsg;
        Dataset d = selected();
        // The column is compared unsorted, so this checks the order of the report as well as its
        // selection.
        EXPECT_EQ(column(d, "GRVNo"), c.docs);
        const std::string branch = c.fields.at(1) == "*ALL*" ? "*ALL* - All Branches" : "001 - Main Street";
        // The last case gives no dates, hence the count() test before at(). Both ends are then
        // empty and the expected Date Range line is just " - ".
        const std::string from = c.fields.count(5) ? c.fields.at(5) : "", to = c.fields.count(6) ? c.fields.at(6) : "";
        EXPECT_EQ(lines(), (Lines{{"Selected Branch", branch}, {"Date Range", from + " - " + to},
                                  {"Report Sequence", c.seqLine}, {"Document Type", c.typeLine},
                                  {"Document Status", c.statusLine}}));
    }
}

// Checks where the supplier's name comes from, and that receipts and returns are totalled apart
// instead of being netted against each other.
TEST_F(StockReports, GoodsReceivedNamesTheCreditorOfTheCreditorBranchAndTotalsEachKind) {
    ASSERT_TRUE(runEntry("RST033", {{1, "*ALL*"}, {2, "D"}, {3, "A"}, {4, "B"}, {5, kFrom}, {6, kTo}})) << gErrorMsg;
    Dataset d = selected();
    // In document order these are G100, G101, G200 and R050. G200 was received in branch 002,
    // where SUP01 is called Alpha Foods Harbour, yet it takes the name held by the creditor branch
    // 001.
    EXPECT_EQ(column(d, "Name"), (std::vector<std::string>{"Alpha Foods", "Beta Supplies", "Alpha Foods", "Alpha Foods"}));
    const std::string text = pdfText();
    // hasLine() wants the tokens on one line from left to right, so this also fixes the order of
    // the columns. Spacing between them is free.
    EXPECT_TRUE(hasLine(text, {"STKGRV", "G100", "2026/03/02", "SUP01", "Alpha Foods", "INV-G100", "Authorised",
                               "100.00", "15.00", "115.00"}))
        << text;
    EXPECT_TRUE(hasLine(text, {"STKRTD", "R050", "SUP01", "Parked", "50.00", "7.50", "57.50"})) << text;
    EXPECT_TRUE(hasLine(text, {"G101", "Beta Supplies", "Unauthorised"})) << text;
    // Receipts of both branches together: 100 + 200 + 300 = 600, VAT 15 + 30 + 45 = 90, and 600 +
    // 90 = 690. R050 is not taken off; it has the returns line below to itself.
    EXPECT_TRUE(hasLine(text, {"Goods received: 3 document(s)", "600.00", "90.00", "690.00"})) << text;
    EXPECT_TRUE(hasLine(text, {"Supplier returns: 1 document(s)", "50.00", "7.50", "57.50"})) << text;
    EXPECT_TRUE(hasLine(text, {"Selected Branch", ": *ALL* - All Branches"})) << text;
}

// ---------------------------------------------------------------- RST037

TEST_F(StockReports, TransfersSelectByDirectionSendingBranchAndStatus) {
    struct Case {
        Fields fields;
        std::vector<std::string> docs;  // sorted: the report has no order of its own
        Lines lines;
    };
    // The criteria lines that the outgoing cases have in common. With *ALL* branches and an
    // unknown status they are the whole list.
    const Lines outDates = {{"Document Type", "Inter-Branch Transfer OUT"}, {"From Date", kFrom}, {"To Date", kTo}};
    // Takes the lines by value, so outDates stays as it is for the next case. The branch goes in
    // front and the status at the end, because lines() is compared in order. A null status adds no
    // line.
    auto withBranch = [&](Lines l, const char* status) {
        l.insert(l.begin(), {"Branch", "001 - Main Street"});
        if (status) l.push_back({"STATUS", status});
        return l;
    };
    const std::vector<Case> cases = {
        {{{1, "001"}, {2, ""}, {3, "B"}, {4, kFrom}, {5, kTo}}, {"T001", "T002"}, withBranch(outDates, "All Documents")},
        {{{1, "001"}, {2, "O"}, {3, "A"}, {4, kFrom}, {5, kTo}}, {"T001"}, withBranch(outDates, "Authorised")},
        {{{1, "001"}, {2, ""}, {3, "U"}, {4, kFrom}, {5, kTo}}, {"T002"}, withBranch(outDates, "UnAuthorised")},
        {{{1, "*ALL*"}, {2, ""}, {3, "Q"}, {4, kFrom}, {5, kTo}}, {"T001", "T002", "T003"}, outDates},
        {{{1, "*ALL*"}, {2, "I"}, {3, "B"}, {4, kFrom}, {5, kTo}}, {"T001"},
         {{"Document Type", "Inter-Branch Transfer IN"}, {"From Date", kFrom}, {"To Date", kTo}, {"STATUS", "All Documents"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.at(1) + c.fields.at(2) + c.fields.at(3));
        ASSERT_TRUE(runEntry("RST037", c.fields)) << gErrorMsg;
        Dataset d = selected();
        std::vector<std::string> docs = column(d, "DocNo");
        // The expected lists are written in sorted order, so the rows are sorted here before they
        // are compared.
        std::sort(docs.begin(), docs.end());
        EXPECT_EQ(docs, c.docs);
        EXPECT_EQ(lines(), c.lines);
    }
    // The last case printed the incoming transfers, so the report is run again before the PDF is
    // read. Field 2 is not given, and runEntry() passes a missing field on as an empty string,
    // which selects OUT.
    ASSERT_TRUE(runEntry("RST037", {{1, "001"}, {3, "B"}, {4, kFrom}, {5, kTo}}));
    const std::string text = pdfText();
    // The branches print as code and short name, and status 9 as Authorised.
    EXPECT_TRUE(hasLine(text, {"T001", "2026/03/02", "001 Main", "002 Harb", "Ref T001", "500.00", "Authorised"})) << text;
    // Status 1 prints as Open on the line, although the criteria call the same selection
    // UnAuthorised.
    EXPECT_TRUE(hasLine(text, {"T002", "2026/03/06", "001 Main", "002 Harb", "250.00", "Open"})) << text;
    // 500 + 250 = 750 for the two transfers that branch 001 sent in March.
    EXPECT_TRUE(hasLine(text, {"Transfers: 2", "750.00"})) << text;
}

// ---------------------------------------------------------------- RST052

struct AdjLine { std::string code, name; double qty, total; };

// Formats a figure as the reports print it, with two decimals and no thousands separator, e.g. -2
// becomes -2.00. The tests use it to build the tokens they look for in the PDF text.
std::string n2(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

TEST_F(StockReports, AdjustmentsFillTheWorkTableWithCreditsNegativeAndOneRowPerIdenticalLine) {
    // These are the figures as printed, not as seeded. ADJ1 is stored as 2 and 20 and shows -2
    // with its total still 20. ADJ5 is stored as -1 and -12 and shows a total of 12. The detail
    // report RST053 gives both totals a minus sign, so figures can't be copied from one test to
    // the other.
    const AdjLine credit{"A1", "Apple Juice", -2, 20}, debit{"B2", "Bread Rolls", 3, 45},
        twice{"C3", "Cheese Wedge", 1, 10}, negative{"D4", "Dates Pitted", -1, 12}, sale{"A1", "Apple Juice", 1, 9},
        harbour{"A1", "Apple Juice", 5, 50};
    // rows must each be found in the PDF and also make up the expected report total; absent lists
    // lines the filter has to keep out.
    struct Case {
        Fields fields;
        std::vector<AdjLine> rows, absent;
        Lines lines;
    };
    // Field 3 picks the kind of adjustment. A takes debits and credits but leaves out the sale. An
    // empty value sets no type filter, so SAL1 comes in as well, and the Debits/Credits line is
    // not printed. With *ALL* branches the Branch line is still there, with nothing after the
    // dash.
    const std::vector<Case> cases = {
        {{{1, "001"}, {3, "A"}, {5, kFrom}, {6, kTo}}, {credit, debit, twice, negative}, {sale},
         {{"Branch", "001 - Main Street"}, {"Adjustment Dates", "2026/03/01 - 2026/03/31"},
          {"Debits/Credits", "A - ALL Adjustments"}}},
        {{{1, "001"}, {3, ""}, {5, kFrom}, {6, kTo}}, {credit, debit, twice, negative, sale}, {},
         {{"Branch", "001 - Main Street"}, {"Adjustment Dates", "2026/03/01 - 2026/03/31"}}},
        {{{1, "001"}, {3, "C"}, {5, kFrom}, {6, kTo}}, {credit}, {debit, twice, negative},
         {{"Branch", "001 - Main Street"}, {"Adjustment Dates", "2026/03/01 - 2026/03/31"},
          {"Debits/Credits", "C - Credits (Minus)"}}},
        {{{1, "*ALL*"}, {3, "D"}, {5, kFrom}, {6, kTo}}, {debit, twice, negative, harbour}, {credit},
         {{"Branch", "*ALL* - "}, {"Adjustment Dates", "2026/03/01 - 2026/03/31"}, {"Debits/Credits", "D - Debits (Plus)"}}},
    };
    const std::string table = sfg_TempTable("RST052");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.at(1) + "/" + c.fields.at(3));
        ASSERT_TRUE(runEntry("RST052", c.fields)) << gErrorMsg;
        // The SQL is compared as text and not run again: it reads the work table, which is gone by
        // the time the entry returns. For the same reason the rows are checked in the PDF and not
        // through selected().
        EXPECT_EQ(gCdsSQL[0], "SELECT * FROM " + table + " ORDER BY RecID");
        EXPECT_FALSE(tableExists(table)) << "dropped after printing";
        EXPECT_EQ(lines(), c.lines);
        const std::string text = pdfText();
        // Adds up the rows of the case for the total line. The first case gives -2 + 3 + 1 - 1 = 1
        // and 20 + 45 + 10 + 12 = 87. The C3 line counts once although two transactions lie behind
        // it.
        double qty = 0, total = 0;
        for (const AdjLine& r : c.rows) {
            EXPECT_TRUE(hasLine(text, {r.code, r.name, n2(r.qty), n2(r.total), "CLERK"})) << r.code << "\n" << text;
            qty += r.qty;
            total += r.total;
        }
        // Code, name, quantity and total are matched together, since A1 alone can't tell the
        // credit, the sale and the Harbour adjustment apart.
        for (const AdjLine& r : c.absent)
            EXPECT_FALSE(hasLine(text, {r.code, r.name, n2(r.qty), n2(r.total)})) << r.code << "\n" << text;
        // The two identical lines of C3 print as one.
        const bool c3 = std::any_of(c.rows.begin(), c.rows.end(), [](const AdjLine& r) { return r.code == "C3"; });
        // The credits case has no C3 row, so there the name must not turn up at all.
        EXPECT_EQ(occurrences(text, "Cheese Wedge"), c3 ? 1 : 0);
        // The total line also settles signs that a row can't: hasLine() finds 20.00 inside -20.00
        // too, while a total of 87 needs the credit added as plus 20 and ADJ5 as plus 12.
        EXPECT_TRUE(hasLine(text, {"Report Total", n2(qty), n2(total)})) << text;
    }
}

// ---------------------------------------------------------------- RST053

TEST_F(StockReports, AdjustmentDetailNamesSupplierAndBuyerOfTheCreditorBranchOnce) {
    // Every branch, grouped by buyer: SUP01 and its buyer BY1 exist in both
    // branches, and each line still appears once, named from branch 001.
    ASSERT_TRUE(runEntry("RST053", {{1, "*ALL*"}, {2, "D"}, {3, "*ALL*"}, {4, "D"}, {5, "Y"}, {6, "*ALL*"},
                                    {7, kFrom}, {8, kTo}}))
        << gErrorMsg;
    // Six adjustments lie in March over both branches, ADJ1 to ADJ6. SAL1 is a sale and ADJ0 is
    // too early. Two more master rows for A1 and a second SUP01 stand ready to push the count
    // above six if a join is too wide.
    Dataset d = selected();
    ASSERT_EQ(d.recordCount(), 6);
    // Each row becomes one string so that names, branch and sequence can be compared in one step.
    std::vector<std::string> order;
    for (d.first(); !d.eof(); d.next())
        order.push_back(d.fieldByName("Buyer").asString() + "|" + d.fieldByName("Account").asString() + "|" +
                        d.fieldByName("Name").asString() + "|" + d.fieldByName("Branch").asString() + "|" +
                        d.fieldByName("TranDate").asString());
    // The sort is by buyer name, then supplier, then date. ADJ6 of branch 002 comes under Amy
    // Buyer because branch 002 assigns SUP01 to BY2, while the names of both buyer and supplier
    // are still read from branch 001. The last two rows are ADJ3 and ADJ4, which this report keeps
    // as separate lines.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "Amy Buyer|SUP01|Alpha Foods|002|2026/03/03", "Amy Buyer|SUP02|Beta Supplies|001|2026/03/03",
                         "Amy Buyer|SUP02|Beta Supplies|001|2026/03/05", "Zed Buyer|SUP01|Alpha Foods|001|2026/03/02",
                         "Zed Buyer|SUP01|Alpha Foods|001|2026/03/04", "Zed Buyer|SUP01|Alpha Foods|001|2026/03/04"}));
    // The loop above ended past the last row, so the dataset has to go back before a field is
    // read.
    d.first();
    // The flags travel in the rows for the print layout. Here field 4 is D, field 5 is Y and the
    // branch is *ALL*, which turns on the details, the buyer and the branch headings.
    EXPECT_EQ(d.fieldByName("Details").asString() + d.fieldByName("PrntBuyer").asString() +
                  d.fieldByName("PrntBr").asString(),
              "YYY");
    // With *ALL* for both the branch and the buyer neither gets a criteria line.
    EXPECT_EQ(lines(), (Lines{{"Deb/Cred", "All"}, {"From Date", kFrom}, {"To Date", kTo}}));

    const std::string text = pdfText();
    EXPECT_TRUE(hasLine(text, {"Supplier SUP01 - Alpha Foods", "Buyer: Zed Buyer"})) << text;
    EXPECT_TRUE(hasLine(text, {"Branch 002 - Harbour"})) << text;
    // The price stays at 20 / 2 = 10 while quantity and total both turn negative, since ADJ1 is a
    // credit.
    EXPECT_TRUE(hasLine(text, {"2026/03/02", "STKADC", "ADJ1", "R-ADJ1", "A1", "Apple Juice", "01", "10.00", "-2.00",
                               "-20.00"}))
        << text;
    // Quantity adds up to 7 and the total to 83. Both C3 lines count here, unlike in RST052, and
    // ADJ5 keeps its minus sign.
    EXPECT_TRUE(hasLine(text, {"Report Total", n2(-2 + 3 + 1 + 1 - 1 + 5), n2(-20 + 45 + 10 + 10 - 12 + 50)})) << text;
}

TEST_F(StockReports, AdjustmentDetailOrdersFiltersAndPrintsItsLines) {
    // key names the column whose values show the order, and flags is Details, PrntBuyer and PrntBr
    // joined, so YNN means that details alone are on.
    struct Case {
        std::string name;
        Fields fields;
        std::string key;                // the column that shows the order
        std::vector<std::string> order;
        Lines lines;
        std::string flags;
    };
    const Lines main = {{"Branch", "001 - Main Street"}};
    // Puts more lines after a copy of l, so main can be used again for every case.
    auto plus = [](Lines l, const Lines& more) {
        l.insert(l.end(), more.begin(), more.end());
        return l;
    };
    // Rows are grouped by supplier before the sequence applies, so ADJ1, ADJ3 and ADJ4 of SUP01
    // precede ADJ0, ADJ2 and ADJ5 of SUP02, and the dates start again at the second supplier. Each
    // date bound works by itself: without field 7 the February ADJ0 is listed, and a bound that is
    // not given has no criteria line.
    const std::vector<Case> cases = {
        {"by document number", {{1, "001"}, {2, "I"}, {3, "*ALL*"}, {6, "*ALL*"}}, "DocNo",
         {"ADJ1", "ADJ3", "ADJ4", "ADJ0", "ADJ2", "ADJ5"}, plus(main, {{"Deb/Cred", "All"}}), "NNN"},
        {"by date", {{1, "001"}, {2, "D"}, {3, "*ALL*"}, {6, "*ALL*"}, {7, kFrom}}, "TranDate",
         {"2026/03/02", "2026/03/04", "2026/03/04", "2026/03/03", "2026/03/05"},
         plus(main, {{"Deb/Cred", "All"}, {"From Date", kFrom}}), "NNN"},
        // Any other sequence lists by date too.
        {"unknown sequence", {{1, "001"}, {2, "X"}, {3, "*ALL*"}, {6, "*ALL*"}, {7, kFrom}}, "TranDate",
         {"2026/03/02", "2026/03/04", "2026/03/04", "2026/03/03", "2026/03/05"},
         plus(main, {{"Deb/Cred", "All"}, {"From Date", kFrom}}), "NNN"},
        {"one buyer", {{1, "001"}, {2, "I"}, {3, "BY1"}, {4, "D"}, {6, "*ALL*"}, {8, kTo}}, "DocNo",
         {"ADJ1", "ADJ3", "ADJ4"}, plus(main, {{"Deb/Cred", "All"}, {"To Date", kTo}, {"Buyer", "BY1 - Zed Buyer"}}),
         "YNN"},
        {"credits", {{1, "001"}, {2, "I"}, {3, "*ALL*"}, {6, "C"}}, "DocNo", {"ADJ1"},
         plus(main, {{"Deb/Cred", "Credits/Minus"}}), "NNN"},
        // "A" is not the all-value here: no type filter, no line.
        {"every type", {{1, "001"}, {2, "I"}, {3, "*ALL*"}, {6, "A"}}, "DocNo",
         {"ADJ1", "ADJ3", "ADJ4", "SAL1", "ADJ0", "ADJ2", "ADJ5"}, main, "NNN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runEntry("RST053", c.fields)) << gErrorMsg;
        Dataset d = selected();
        EXPECT_EQ(column(d, c.key), c.order);
        EXPECT_EQ(lines(), c.lines);
        // column() left the dataset at its end, so it is moved back before the flags are read.
        d.first();
        EXPECT_EQ(d.fieldByName("Details").asString() + d.fieldByName("PrntBuyer").asString() +
                      d.fieldByName("PrntBr").asString(),
                  c.flags);
    }
    ASSERT_TRUE(runEntry("RST053", {{1, "001"}, {2, "I"}, {3, "*ALL*"}, {6, "C"}}));
    // The credits filter leaves one row, ADJ1, and a newly opened dataset stands on its first row,
    // so the fields can be read directly.
    Dataset d = selected();
    // Stored as 2 and 20; the query itself turns the sign, before anything is printed.
    EXPECT_DOUBLE_EQ(d.fieldByName("Quantity").asFloat(), -2);
    EXPECT_DOUBLE_EQ(d.fieldByName("Total").asFloat(), -20);
    // Without details the supplier's totals are printed, not its lines.
    const std::string text = pdfText();
    // Field 4 was not given, so Details is N and the document number must not appear in the PDF.
    EXPECT_FALSE(hasLine(text, {"ADJ1"})) << text;
    EXPECT_TRUE(hasLine(text, {"Total for supplier SUP01", "-2.00", "-20.00"})) << text;
}

// ---------------------------------------------------------------- RST057

TEST_F(StockReports, ItemMovementSumsTheProcedureRowsOfEachItem) {
    // code is the one printed: the link code for a linked item (A1X6), otherwise the stock code.
    struct Mv { std::string code, name; double qty, excl; };
    struct Case {
        Fields fields;
        std::vector<Mv> rows;
    };
    // The apple figures already have the return taken off: 2 + 1 - 1 = 2 units and 20 + 10 - 10 =
    // 20. The 6-pack is not merged into A1.
    const Mv apple{"A1", "Apple Juice", 2, 20}, pack{"A1X6", "Apple Juice 6-pack", 1, 55}, bread{"B2", "Bread Rolls", 4, 60};
    // Field 5 is an optional supplier; SUP01 leaves out the bread, which comes from SUP02. The
    // last case ends on 3 March, before the pack and the bread were sold, and adds the 5 units and
    // 50 of branch 002 to A1 for 7 and 70.
    const std::vector<Case> cases = {
        {{{1, "001"}, {2, "S"}, {3, kFrom}, {4, kTo}}, {apple, pack, bread}},
        {{{1, "001"}, {3, kFrom}, {4, kTo}, {5, "SUP01"}}, {apple, pack}},
        {{{1, "*ALL*"}, {3, kFrom}, {4, "2026/03/03"}}, {{"A1", "Apple Juice", 2 + 5, 20 + 50}}},
    };
    const std::string table = sfg_TempTable("RST057");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.at(1) + (c.fields.count(5) ? c.fields.at(5) : ""));
        ASSERT_TRUE(runEntry("RST057", c.fields)) << gErrorMsg;
        EXPECT_EQ(gCdsSQL[0], "SELECT * FROM " + table + " ORDER BY RecID");
        EXPECT_FALSE(tableExists(table)) << "dropped after printing";
        // The expected lines follow the fields: *ALL* gives no Branch line here, unlike RST052,
        // and the supplier is shown as its bare code without a name.
        Lines expected;
        if (c.fields.at(1) != "*ALL*") expected.emplace_back("Branch", "001 - Main Street");
        expected.emplace_back("From Date", c.fields.at(3));
        expected.emplace_back("To Date", c.fields.at(4));
        if (c.fields.count(5)) expected.emplace_back("Supplier", c.fields.at(5));
        EXPECT_EQ(lines(), expected);
        const std::string text = pdfText();
        EXPECT_NE(text.find("From Date"), std::string::npos) << text;
        double qty = 0, excl = 0;
        for (const Mv& r : c.rows) {
            // The space after the code keeps A1 from matching the row of A1X6.
            EXPECT_TRUE(hasLine(text, {r.code + " ", r.name, n2(r.qty), n2(r.excl)})) << r.code << "\n" << text;
            qty += r.qty;
            excl += r.excl;
        }
        // Apple Juice is also the start of Apple Juice 6-pack, so the expected count takes every
        // row whose name begins with Apple: 2 in the first two cases and 1 in the last. A higher
        // count would mean that an item was printed once per day instead of being summed.
        EXPECT_EQ(occurrences(text, "Apple Juice"), int(std::count_if(c.rows.begin(), c.rows.end(), [](const Mv& r) {
                      return r.name.find("Apple") == 0;
                  })));
        // For the first case 2 + 1 + 4 = 7 and 20 + 55 + 60 = 135.
        EXPECT_TRUE(hasLine(text, {"Report Total", n2(qty), n2(excl)})) << text;
    }
}

TEST_F(StockReports, ItemMovementStartsItsOwnWorkTable) {
    // A table of the name left by a run that stopped holds a row of A1: the
    // report is made on a fresh table, so that row is not added in.
    const std::string table = sfg_TempTable("RST057");
    // sfg_TempTable() gives the test the same name the entry will use, so the table made here is
    // the one the entry finds in its way.
    gData.Quenlar.execute("CREATE TABLE " + table + " (RecID int, StockCode nvarchar(25), LinkCode nvarchar(25), "
                          "PrintCode nvarchar(25), Description1 nvarchar(50), LastCost float, GRVQty float, "
                          "GRVExcl float, GRVIncl float, Rebates float, SaleQty float, SaleExcl float, SaleIncl float)");
    gData.Quenlar.execute("INSERT INTO " + table + " (RecID, StockCode, LinkCode, PrintCode, Description1, SaleQty, "
                          "SaleExcl) VALUES (1, 'A1', '', 'A1', 'Apple Juice', 100, 1000)");
    // Up to 3 March branch 001 sold 2 + 1 - 1 = 2 of A1 for 20.
    ASSERT_TRUE(runEntry("RST057", {{1, "001"}, {3, kFrom}, {4, "2026/03/03"}})) << gErrorMsg;
    const std::string text = pdfText();
    EXPECT_TRUE(hasLine(text, {"A1 ", "Apple Juice", "2.00", "20.00"})) << text;
    EXPECT_FALSE(tableExists(table));
}

// A failed read has to end the same way in both reports: false from the entry, no PDF location,
// one dialog, and no work table left behind.
TEST_F(StockReports, AFailedExtractionShowsItsDialogAndGivesNoReport) {
    struct Case {
        std::string code;
        Fields fields;
        std::string breakIt;  // what makes the read fail
        std::string errorNo, message, routine;
    };
    // The order matters, because a dropped table stays dropped for the cases after it. The date
    // case needs DOCDetails in place so that the date is what fails, so that table goes last. The
    // supplier in the third case sends the run to the other procedure, which is why a different
    // name is expected in the message.
    const std::vector<Case> cases = {
        {"RST052", {{1, "001"}, {3, "A"}, {5, kFrom}, {6, kTo}}, "DROP TABLE STKTxan", "300016",
         "Error Reading STKTxan\r", "rep_RST052_PrintReport"},
        // The procedure refuses a date it cannot read.
        {"RST057", {{1, "001"}, {3, "2026-03-01"}, {4, kTo}}, "", "999999", "SQL Error on StoredProc: DailySalesStats :-\r",
         "rep_RST057_PrintReport"},
        {"RST057", {{1, "001"}, {3, kFrom}, {4, kTo}, {5, "SUP01"}}, "DROP TABLE DOCDetails", "999999",
         "SQL Error on StoredProc: STK_SupplierDailySalesStats :-\r", "rep_RST057_PrintReport"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " " + c.breakIt);
        // Dialogs pile up over the cases, so the list is emptied for the check that this run
        // showed exactly one.
        window.dialogs.clear();
        if (!c.breakIt.empty()) gData.Quenlar.execute(c.breakIt);
        EXPECT_FALSE(runEntry(c.code, c.fields));
        EXPECT_TRUE(sr_PDFLocation.empty());
        EXPECT_NE(gErrorMsg, "");
        // An ASSERT and not an EXPECT, because the next lines read element 0.
        ASSERT_EQ(window.dialogs.size(), 1u);
        EXPECT_EQ(window.dialogs[0].error.errorNo, c.errorNo);
        EXPECT_EQ(window.dialogs[0].error.routine, c.routine);
        EXPECT_NE(window.dialogs[0].error.message.find(c.message), std::string::npos) << window.dialogs[0].error.message;
        EXPECT_FALSE(tableExists(sfg_TempTable(c.code))) << "the work table goes with the run";
    }
}

TEST_F(StockReports, DailySalesProceduresGiveOneRowPerItemAndDay) {
    // Calls the procedure directly, with company, branch, from and to. The movement report sums
    // these rows into one per item.
    Dataset d = gData.Quenlar.query("EXEC DailySalesStats '01','001','2026/03/01','2026/03/31'");
    std::vector<std::string> rows;
    for (d.first(); !d.eof(); d.next())
        rows.push_back(d.fieldByName("StockCode").asString() + "/" + d.fieldByName("LinkCode").asString() + " " +
                       d.fieldByName("TranDate").asString() + " " + n2(d.fieldByName("Quantity").asFloat()) + " " +
                       n2(d.fieldByName("LineTotalExcl").asFloat()) + " " + d.fieldByName("Description1").asString());
    // On 3 March the sale S2 and the return S3 cancel out, and the day still gives a row with
    // zeros. The pack is kept apart by its link code. S7 and Q1 are missing because of their date
    // and their type.
    EXPECT_EQ(rows, (std::vector<std::string>{"A1/ 2026/03/02 2.00 20.00 Apple Juice", "A1/ 2026/03/03 0.00 0.00 Apple Juice",
                                              "A1/A1X6 2026/03/04 1.00 55.00 Apple Juice 6-pack",
                                              "B2/ 2026/03/04 4.00 60.00 Bread Rolls"}));
    // The supplier version takes a fifth argument and keeps the items of that supplier. B2 is the
    // one SUP02 item with sales in March, in either branch.
    d = gData.Quenlar.query("EXEC STK_SupplierDailySalesStats '01','*ALL*','2026/03/01','2026/03/31','SUP02'");
    EXPECT_EQ(column(d, "StockCode"), (std::vector<std::string>{"B2"}));
    // A missing date, a missing supplier and a date in words must each raise an error rather than
    // give an empty result, which a report would print as a period without sales.
    for (const char* bad : {"EXEC DailySalesStats '01','001','2026/03/01'",
                            "EXEC STK_SupplierDailySalesStats '01','001','2026/03/01','2026/03/31'",
                            "EXEC DailySalesStats '01','001','1 March','2026/03/31'"})
        EXPECT_THROW(gData.Quenlar.query(bad), std::exception) << bad;
}

// ---------------------------------------------------------------- RST062

TEST_F(StockReports, DispatchNotesSelectDispatchedInvoiceLinesByStatusAndWarehouse) {
    // lines holds dispatch and item together, since DSP1 has two lines that the dispatch number
    // alone would not tell apart.
    struct Case {
        std::string name;
        Fields fields;
        std::vector<std::string> lines;  // DispatchNo/StockCode in the report's order
        Lines criteria;
    };
    const Lines range = {{"Date Range", "2026/03/01 - 2026/03/31"}};
    // Field 4 is the warehouse and field 7 the status of the invoice. The rows come by stock
    // branch and then warehouse, so DSP3/B2 from 001/01 precedes DSP1/B2 from 001/02, and DSP2
    // from branch 002 is last. B takes O and P and so drops DSP3. A status or warehouse of *ALL*
    // adds no criteria line.
    const std::vector<Case> cases = {
        // A schedule without a status selects every status.
        {"every status", {{1, "*ALL*"}, {2, kFrom}, {3, kTo}, {4, "*ALL*"}},
         {"DSP1/A1", "DSP3/B2", "DSP1/B2", "DSP2/A1"}, range},
        {"open and partial", {{1, "*ALL*"}, {2, kFrom}, {3, kTo}, {4, "*ALL*"}, {7, "B"}},
         {"DSP1/A1", "DSP1/B2", "DSP2/A1"}, {range[0], {"Status", "B - Open and Partial"}}},
        {"closed at 001", {{1, "001"}, {2, kFrom}, {3, kTo}, {4, "*ALL*"}, {7, "C"}}, {"DSP3/B2"},
         {{"Branch", "001 - Main Street"}, range[0], {"Status", "C - Closed"}}},
        {"one warehouse", {{1, "001"}, {2, kFrom}, {3, kTo}, {4, "02"}, {7, "*ALL*"}}, {"DSP1/B2"},
         {{"Branch", "001 - Main Street"}, range[0], {"Warehouse", "02 - Back Store"}}},
        {"partial", {{1, "*ALL*"}, {2, kFrom}, {3, kTo}, {4, "*ALL*"}, {7, "P"}}, {"DSP2/A1"},
         {range[0], {"Status", "P - Partial"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runEntry("RST062", c.fields)) << gErrorMsg;
        Dataset d = selected();
        std::vector<std::string> got;
        for (d.first(); !d.eof(); d.next())
            got.push_back(d.fieldByName("DispatchNo").asString() + "/" + d.fieldByName("StockCode").asString());
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(lines(), c.criteria);
    }

    // The loop ended with the partial case, so the full selection is run again.
    ASSERT_TRUE(runEntry("RST062", {{1, "*ALL*"}, {2, kFrom}, {3, kTo}, {4, "*ALL*"}}));
    Dataset d = selected();
    // The last row is DSP2, the one whose goods came from branch 002 although the invoice belongs
    // to 001.
    d.last();
    EXPECT_EQ(d.fieldByName("SourceBranch").asString(), "002");
    // Warehouse 01 is named from the branch that supplied the goods; branch 001 would give Main
    // Store.
    EXPECT_EQ(d.fieldByName("WHName").asString(), "Harbour Store");
    // The descriptions go the other way: they come from the stock branch 001, although branch 002
    // has its own names for D1 and S1.
    EXPECT_EQ(d.fieldByName("DeptDesc").asString() + "/" + d.fieldByName("SubDeptDesc").asString(), "Drinks/Juices");
    // Seeded as 5.004, so the query rounds the balance.
    EXPECT_DOUBLE_EQ(d.fieldByName("DispatchBalance").asFloat(), 5);
    // Field 5 was not given, and anything but details falls back to G, the totals per item.
    EXPECT_EQ(d.fieldByName("Details").asString(), "G");
    // Without a request in field 6 the cost columns are left out of the query itself, not just
    // hidden in the print.
    EXPECT_FALSE(d.hasField("Profit"));
}

TEST_F(StockReports, DispatchNotesPrintDetailsOrItemTotalsWithCostsWhenAsked) {
    // Details and costs ("d", "y": any case).
    ASSERT_TRUE(runEntry("RST062", {{1, "001"}, {2, kFrom}, {3, kTo}, {4, "*ALL*"}, {5, "d"}, {6, "y"}}));
    Dataset d = selected();
    d.first();
    EXPECT_EQ(d.fieldByName("Details").asString(), "D");
    EXPECT_DOUBLE_EQ(d.fieldByName("Profit").asFloat(), 40);
    EXPECT_DOUBLE_EQ(d.fieldByName("LineTotalExcl").asFloat(), 100);
    std::string text = pdfText();
    EXPECT_TRUE(hasLine(text, {"Warehouse 01 - Main Store"})) << text;
    EXPECT_TRUE(hasLine(text, {"2026/03/05", "DSP1", "I1", "D001", "Cust One", "A1", "Apple Juice", "10.00", "4.00",
                               "6.00", "O", "100.00", "60.00", "40.00"}))
        << text;
    EXPECT_TRUE(hasLine(text, {"Profit"})) << text;
    // DSP1 and DSP3 make 10 + 5 + 2 = 17 invoiced, 4 + 5 + 2 = 11 dispatched and 6 open. DSP2 is
    // missing because field 1 selects the branch the stock came from, and that is 002.
    EXPECT_TRUE(hasLine(text, {"Report Total", "17.00", "11.00", "6.00"})) << text;

    // Item totals without costs.
    ASSERT_TRUE(runEntry("RST062", {{1, "001"}, {2, kFrom}, {3, kTo}, {4, "*ALL*"}, {5, "G"}, {6, "N"}}));
    // The second run made a new PDF, so the text has to be read again.
    text = pdfText();
    EXPECT_FALSE(hasLine(text, {"DSP1"})) << text;
    EXPECT_FALSE(hasLine(text, {"Profit"})) << text;
    // Of A1 only DSP1 counts for this branch, so the item total equals that one line.
    EXPECT_TRUE(hasLine(text, {"A1", "Apple Juice", "10.00", "4.00", "6.00"})) << text;
    // DSP1/A1 and DSP3/B2 lie in warehouse 01: 10 + 2 = 12, 4 + 2 = 6 and 6 + 0 = 6. The B2 line
    // of DSP1 belongs to warehouse 02.
    EXPECT_TRUE(hasLine(text, {"Total for warehouse 01", "12.00", "6.00", "6.00"})) << text;
}

// Matching on invoice and item alone would pair each of the two dispatch lines with both invoice
// lines and give four rows with crossed values. The line number has to be part of the match.
TEST_F(StockReports, DispatchNotesPairEachDispatchLineWithItsOwnInvoiceLine) {
    // One item on two lines of one invoice, both dispatched at once.
    insert("DEBDispInv", {{"CO", "01"}, {"Branch", "001"}, {"TxTp", "POSASL"}, {"DocNo", "I6"}, {"Account", "D002"},
                          {"Name", "Cust Two"}, {"Status", "O"}, {"TranDate", "2026/03/10"}});
    insert("DEBDispHdr", {{"CO", "01"}, {"Branch", "001"}, {"TxTp", "POSASL"}, {"DocNo", "I6"}, {"DispatchNo", "DSP6"},
                          {"DispDate", "2026/03/10"}, {"SourceTxTp", "POSASL"}});
    // Quantities and totals differ between the two lines, so a crossed pair such as 3 with 70
    // can't pass for a right one.
    for (const auto& [line, qty, excl] : std::vector<std::tuple<const char*, double, double>>{{"1", 3, 30},
                                                                                             {"2", 7, 70}}) {
        insert("DEBDispDet", {{"CO", "01"}, {"Branch", "001"}, {"TxTp", "POSASL"}, {"DocNo", "I6"},
                              {"DispatchNo", "DSP6"}, {"LineNo", line}, {"StockCode", "A1"},
                              {"Description1", "Apple Juice"}, {"WH", "01"}, {"InvQty", rep_Num(qty)},
                              {"DispatchQty", rep_Num(qty)}, {"DispatchBalance", "0"}});
        insert("DOCDetails", {{"CO", "01"}, {"Branch", "001"}, {"SourceBranch", "001"}, {"Account", "D002"},
                              {"TxTp", "POSASL"}, {"DocNo", "I6"}, {"LineNo", line}, {"TranDate", "2026/03/10"},
                              {"StockCode", "A1"}, {"Quantity", rep_Num(qty)}, {"LineTotalExcl", rep_Num(excl)}});
    }
    // From and to are the same day, which is a valid range that includes that day. No seeded
    // dispatch is dated 2026/03/10, so the result holds these two lines alone.
    ASSERT_TRUE(runEntry("RST062", {{1, "001"}, {2, "2026/03/10"}, {3, "2026/03/10"}, {4, "*ALL*"}, {6, "Y"}}));
    Dataset d = selected();
    std::vector<std::string> got;
    for (d.first(); !d.eof(); d.next())
        got.push_back(d.fieldByName("LineNo").asString() + ":" + rep_Num(d.fieldByName("DispatchQty").asFloat()) + "/" +
                      rep_Num(d.fieldByName("Quantity").asFloat()) + "/" +
                      rep_Num(d.fieldByName("LineTotalExcl").asFloat()));
    // Both rows share dispatch and item, and this test is about the pairs, so it does not depend
    // on which comes first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1:3/3/30", "2:7/7/70"}));
}

// ---------------------------------------------------------------- shared

TEST_F(StockReports, RefusedCriteriaGiveNoReportAndNoMessage) {
    // Three ways to be refused: a date that is empty or holds just spaces, a range that runs
    // backwards, and for RST062 an empty branch. RST033 and RST053 are not listed because they
    // accept missing dates, as their own tests show.
    const std::vector<std::pair<std::string, Fields>> cases = {
        {"RST037", {{1, "001"}, {4, ""}, {5, kTo}}},
        {"RST037", {{1, "001"}, {4, kFrom}, {5, "  "}}},
        {"RST037", {{1, "001"}, {4, kTo}, {5, kFrom}}},
        {"RST057", {{1, "001"}, {3, kFrom}, {4, ""}}},
        {"RST057", {{1, "001"}, {3, " "}, {4, kTo}}},
        {"RST057", {{1, "001"}, {3, kTo}, {4, kFrom}}},
        {"RST062", {{1, ""}, {2, kFrom}, {3, kTo}}},
        {"RST062", {{1, "001"}, {2, ""}, {3, kTo}}},
        {"RST062", {{1, "*ALL*"}, {2, kFrom}, {3, ""}}},
        {"RST062", {{1, "001"}, {2, kTo}, {3, kFrom}}},
    };
    for (const auto& [code, fields] : cases) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(runEntry(code, fields));
        EXPECT_TRUE(sr_PDFLocation.empty());
    }
    // The list is not cleared between the cases, so this covers the whole loop: a refusal comes
    // back as false without a dialog, unlike a failed read.
    EXPECT_TRUE(window.dialogs.empty());
    // No PDF folder was made either, so no case got as far as writing a file.
    EXPECT_FALSE(std::filesystem::exists(gEXEPath + "PDF"));
}

TEST_F(StockReports, AnEmptySelectionPrintsAReportWithoutRows) {
    // Later than every seeded date, the last of which is the April dispatch DSP5 of 2026/04/02.
    const char* april = "2026/04/30";
    const std::vector<std::pair<std::string, Fields>> cases = {
        {"RST033", {{1, "*ALL*"}, {2, "D"}, {3, "A"}, {4, "B"}, {5, april}, {6, april}}},
        {"RST037", {{1, "*ALL*"}, {3, "B"}, {4, april}, {5, april}}},
        {"RST052", {{1, "*ALL*"}, {3, "A"}, {5, april}, {6, april}}},
        {"RST053", {{1, "*ALL*"}, {2, "D"}, {3, "*ALL*"}, {6, "*ALL*"}, {7, april}, {8, april}}},
        {"RST057", {{1, "*ALL*"}, {3, april}, {4, april}}},
        {"RST062", {{1, "*ALL*"}, {2, april}, {3, april}, {4, "*ALL*"}}},
    };
    for (const auto& [code, fields] : cases) {
        SCOPED_TRACE(code);
        // An empty selection counts as a success, so the entry returns true and a PDF exists, in
        // contrast to the refused criteria above.
        ASSERT_TRUE(runEntry(code, fields)) << gErrorMsg;
        // The file name carries the report code and the day of the run. That day is written out
        // here, so the test depends on the clock standing at 15 March 2026.
        EXPECT_EQ(sr_PDFLocation, gEXEPath + "PDF/ZQR_" + code + "-20260315.PDF");
        EXPECT_TRUE(hasLine(pdfText(), {"No transactions for the selection"}));
    }
}

} // namespace
} // namespace qnl::test
