/*
 * Tests the writers that turn debtor balances, transactions and allocations into SQL text. The
 * pattern is the same throughout: Prepare, set fields, call GenerateSQL, and take the text from
 * ReturnSQL once the result is "0"; a refused record gives a numbered message instead. Some tests
 * compare the text itself, others execute it on the company database of the temporary suite and
 * read the rows back. A fixed clock makes the date and time stamps predictable.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/os/clock.h"
#include "support/fixture.h"
#include "writers/debwriters.h"

namespace qnl {
namespace {

class DebWritersTest : public ::testing::Test {
protected:
    // The stamps expected below, '2026/12/15' and '23:04:05', come from this moment; changing it
    // means changing them too.
    void SetUp() override { os::setClockOverride([] { return os::localTimePoint(2026, 12, 15, 23, 4, 5); }); }
    // The override is not held by the fixture, so it has to be taken off or it would stay in force
    // after the test.
    void TearDown() override { os::setClockOverride(nullptr); }
    test::TempSuite suite;
};

TEST_F(DebWritersTest, BalanceValidationStampsAndStatement) {
    TDebBalance b;
    // In the first case both the account and the period are missing, yet message 4 is expected and
    // not 3: the last failing check decides the result. The third case shows that a single space
    // counts as blank.
    struct Case { const char* co; const char* account; int ap; const char* result; };
    const Case cases[] = {
        {"01", "", 0, "4 - Accounting Period is Blank"},
        {"", "A1", 202612, "1 - Company Code is Blank"},
        {"01", " ", 202612, "3 - Debtors Account Number is Blank"},
    };
    for (const auto& c : cases) {
        b.Prepare();
        b.CO = c.co; b.Branch = "B1"; b.Account = c.account; b.AP = c.ap;
        EXPECT_EQ(b.GenerateSQL(), c.result);
    }
    b.Prepare();
    b.CO = "01"; b.Branch = "B1"; b.Account = "A1"; b.AP = 202612; b.DCurr = 100;
    ASSERT_EQ(b.GenerateSQL(), "0");
    EXPECT_EQ(b.DebtorType, "D");
    // The same key condition appears twice in the statement, in the EXISTS look-up and in the
    // UPDATE.
    const std::string keys = " WHERE CO = '01' AND Branch = 'B1' AND Account = 'A1' AND AP = '202612'";
    // The whole text is pinned, spacing included. An existing row has the amounts added to its
    // columns, while a missing row is inserted with them.
    const std::string expected =
        "IF EXISTS ( SELECT RECID FROM DEBBalance" + keys + " ) UPDATE DEBBalance SET DCURR = DCURR + '100',"
        "D030  = D030  + '0',D060  = D060  + '0',D090  = D090  + '0',D120  = D120  + '0',D150  = D150  + '0',"
        "D180  = D180  + '0',DOver = DOver + '0',BCurr = BCurr + '0',B030  = B030  + '0',B060  = B060  + '0',"
        "B090  = B090  + '0',B120  = B120  + '0',B150  = B150  + '0',B180  = B180  + '0',BOver = BOver + '0',"
        "DTODate = '2026/12/15',DTOTime = '23:04:05',DTOUser = 'SYSTEM',DTOMacID = '0000000000'" + keys +
        " ELSE INSERT INTO DEBBalance ( [CO], [Branch], [DebtorType], [Account], [AP], [DCurr], [D030], [D060], "
        "[D090], [D120], [D150], [D180], [DOver], [BCurr], [B030], [B060], [B090], [B120], [B150], [B180], "
        "[BOver], [PDC], [DTODate], [DTOTime], [DTOUser], [DTOMacID] ) VALUES ( '01','B1','D','A1','202612',"
        "'100','0','0','0','0','0','0','0','0','0','0','0','0','0','0','0','0','2026/12/15','23:04:05','SYSTEM',"
        "'0000000000')";
    EXPECT_EQ(b.ReturnSQL(), expected);

    auto& db = suite.company();
    db.execute(b.ReturnSQL());
    // No Prepare here, so the keys stay and the second statement meets the row written by the
    // first: 100 - 40 = 60 in DCurr and 0 + 5 = 5 in B090, still in one row. The time loses its
    // fraction before it is written.
    b.DCurr = -40; b.B090 = 5; b.DTOTime = "23:59:59.123";
    ASSERT_EQ(b.GenerateSQL(), "0");
    EXPECT_NE(b.ReturnSQL().find("DTOTime = '23:59:59',"), std::string::npos);
    db.execute(b.ReturnSQL());
    auto ds = db.query("SELECT * FROM DEBBalance");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_DOUBLE_EQ(ds.fieldByName("DCurr").asFloat(), 60);
    EXPECT_DOUBLE_EQ(ds.fieldByName("B090").asFloat(), 5);
    EXPECT_EQ(ds.fieldByName("DTOTime").asString(), "23:59:59");
}

TEST_F(DebWritersTest, TxanValidationAndDefaults) {
    TDebTxan t(&suite.company());
    auto fill = [&] {
        t.Prepare();
        t.CO = "01"; t.Branch = "B1"; t.Account = "A1"; t.TranDate = "2026/12/15"; t.AP = 202612;
        t.TxTp = "DEBINV"; t.DrCr = "D"; t.Amount = 115;
    };
    // Each edit spoils one otherwise valid record from fill. The lambdas capture nothing, which is
    // what lets them convert to plain function pointers.
    struct Case { const char* name; void (*edit)(TDebTxan&); const char* result; };
    const Case cases[] = {
        {"zero refused", [](TDebTxan& t) { t.Amount = 0; }, "7 - The Transaction Amount is Zero"},
        {"zero forced", [](TDebTxan& t) { t.Amount = 0; t.ForceZeroPost = "Y"; }, "0"},
        {"last failing", [](TDebTxan& t) { t.CO = ""; t.DrCr = ""; }, "8 - Debit/Credit Indicator is Blank"},
        {"account", [](TDebTxan& t) { t.Account = ""; }, "3 - Debtor Account Code is Blank"},
        {"date", [](TDebTxan& t) { t.TranDate = ""; }, "4 - Transaction Date is Blank"},
        {"period", [](TDebTxan& t) { t.AP = 0; }, "5 - Accounting Period is Blank"},
        {"type", [](TDebTxan& t) { t.TxTp = " "; }, "6 - Transaction Type is Blank"},
    };
    for (const auto& c : cases) {
        fill();
        c.edit(t);
        EXPECT_EQ(t.GenerateSQL(), c.result) << c.name;
    }
    fill();
    // fill leaves these two flags alone, so the values seen are the defaults after Prepare.
    EXPECT_EQ(t.ForceZeroPost, "N");
    EXPECT_EQ(t.PreviousPost, "N");
    t.DCURR = 115; t.GLTrace = 42;
    ASSERT_EQ(t.GenerateSQL(), "0");
    // Pins the number of columns; adding or removing one has to be matched here.
    EXPECT_EQ(TDebTxan::columns().size(), 57u);
    suite.company().execute(t.ReturnSQL());
    auto ds = suite.company().query("SELECT * FROM DEBTxan");
    ASSERT_EQ(ds.recordCount(), 1);
    // fill never sets the posting date, so the stored value shows that the writer supplied it,
    // equal to the fixed clock's date.
    EXPECT_EQ(ds.fieldByName("PostingDate").asString(), "2026/12/15");
    EXPECT_EQ(ds.fieldByName("DTOMacID").asString(), "0000000000");
    EXPECT_EQ(ds.fieldByName("DTOUser").asString(), "SYSTEM");
    EXPECT_DOUBLE_EQ(ds.fieldByName("DCurr").asFloat(), 115);
    EXPECT_EQ(ds.fieldByName("GLTrace").asInteger(), 42);
    EXPECT_EQ(ds.fieldByName("PreviousPost").asString(), "N");
}


// Adds targets to allocate against: INV1 exists in both DEBTxan and DOCHeader with a balance of
// 100, TKO1 only in DEBTxan with 80. That difference decides which updates the tests expect.
class DebDetailsTest : public DebWritersTest {
protected:
    void SetUp() override {
        // The base SetUp has to be called explicitly, or the clock would not be fixed for these
        // tests.
        DebWritersTest::SetUp();
        suite.company().execute(
            "INSERT INTO DEBTxan (CO, Branch, Account, TxTp, DocNo, TxNo, Balance, PaidAmount, Amount) "
            "VALUES ('01','B1','A1','DEBINV','INV1','11','100','0','100') ;"
            "INSERT INTO DOCHeader (CO, Branch, Account, TxTp, DocNo, Balance, Paid) "
            "VALUES ('01','B1','A1','DEBINV','INV1','100','0') ;"
            "INSERT INTO DEBTxan (CO, Branch, Account, TxTp, DocNo, TxNo, Balance, PaidAmount, Amount) "
            "VALUES ('01','B1','A1','DEBTKO','TKO1','12','80','0','80') ;");
    }
    // Describes an allocation from receipt RCP1 to the given document. TxNo is 11 for every
    // target, although TKO1 is stored with 12, and StatementsByTarget still expects its DEBTxan
    // row to be updated.
    void fill(TDebTxanDetails& d, const char* txtp, const char* docNo, double amount, const char* drcr) {
        d.Prepare();
        d.CO = "01"; d.Branch = "B1"; d.Account = "A1";
        d.SourceDocNo = "RCP1"; d.SourceTxTp = "DEBRCP"; d.SourceTxNo = 21;
        d.TxTp = txtp; d.DocNo = docNo; d.TxNo = 11; d.TranDate = "2026/12/15"; d.DocDate = "2026/12/01";
        d.AllocAmount = amount; d.DrCr = drcr; d.AP = 202612;
    }
};

TEST_F(DebDetailsTest, Validation) {
    TDebTxanDetails d(&suite.company());
    struct Case { const char* name; void (*edit)(TDebTxanDetails&); const char* result; };
    // "last failing" clears CO and TxTp and expects message 7, the later of the two checks, as
    // with the other writers.
    const Case cases[] = {
        {"zero", [](TDebTxanDetails& d) { d.AllocAmount = 0; }, "8 - Allocation Amount is Zero"},
        {"last failing", [](TDebTxanDetails& d) { d.CO = ""; d.TxTp = ""; }, "7 - Transaction Type is Blank"},
        {"source doc", [](TDebTxanDetails& d) { d.SourceDocNo = ""; }, "4 - Source Document Number is Blank"},
        {"source type", [](TDebTxanDetails& d) { d.SourceTxTp = ""; }, "5 - Source Txan Type is Blank"},
        {"doc", [](TDebTxanDetails& d) { d.DocNo = ""; }, "6 - Document Number is Blank"},
        {"branch", [](TDebTxanDetails& d) { d.Branch = ""; }, "2 - Branch Code is Blank"},
    };
    for (const auto& c : cases) {
        fill(d, "DEBINV", "INV1", 30, "C");
        c.edit(d);
        EXPECT_EQ(d.GenerateSQL(), c.result) << c.name;
    }
}

TEST_F(DebDetailsTest, StatementsByTarget) {
    TDebTxanDetails d(&suite.company());
    // `lines` is two detail rows plus one for each expected update: 2 + 2 = 4 for the invoice, 2 +
    // 1 = 3 for DEBTKO and 2 when the target is found nowhere. An empty side is mirrored as "C".
    struct Case { const char* txtp; const char* doc; const char* drcr; const char* mirrorSide; int lines;
                  bool txanUpdate; bool docUpdate; };
    const Case cases[] = {
        {"DEBINV", "INV1", "C", "D", 4, true, true},
        {"DEBTKO", "TKO1", "D", "C", 3, true, false},   // no DOCHeader look-up for DEBTKO
        {"DEBINV", "NONE", "", "C", 2, false, false},   // target in neither table
    };
    for (const auto& c : cases) {
        fill(d, c.txtp, c.doc, 30, c.drcr);
        ASSERT_EQ(d.GenerateSQL(), "0") << c.doc;
        const std::string sql = d.ReturnSQL();
        int lines = 0;
        for (char ch : sql) lines += ch == '\n';
        EXPECT_EQ(lines, c.lines) << sql;
        EXPECT_EQ(sql.find("INSERT INTO DEBTxanDetails ( [CO], [Branch], [DebtorType], [Account], [SourceDocNo], "
                           "[SourceTxTp], [SourceTxNo], [AP], [TranDate], [TxTp], [TxNo], [DocNo], [DocDate], "),
                  0u);
        // Mirror row: source and target exchanged, the other side.
        const std::string mirror = std::string("VALUES ( '01','B1','','A1','") + c.doc + "','" + c.txtp +
                                   "','11','202612','2026/12/01','DEBRCP','21','RCP1','2026/12/15','0','0','" +
                                   c.mirrorSide + "'";
        EXPECT_NE(sql.find(mirror), std::string::npos) << sql;
        // Comparing the search result with the flag checks both directions: the update must be
        // there when expected and absent when not.
        EXPECT_EQ(sql.find("UPDATE DEBTxan SET  Balance = Balance - '30', PaidAmount = PaidAmount + '30' WHERE RecID = ") !=
                      std::string::npos, c.txanUpdate) << sql;
        EXPECT_EQ(sql.find("UPDATE DOCHeader SET  Balance = Balance - '30', Paid = Paid + '30' WHERE RecID = ") !=
                      std::string::npos, c.docUpdate) << sql;
    }
}

// Both statements are generated before either is executed, so each look-up still sees a balance of
// 100. The result is right only because the updates subtract from the stored value: 100 - 30 -
// 20.5 = 49.5. Writing a balance computed at generation time would leave 79.5.
TEST_F(DebDetailsTest, TwoAllocationsInOneBatchBothCount) {
    TDebTxanDetails d(&suite.company());
    std::string batch;
    fill(d, "DEBINV", "INV1", 30, "C");
    ASSERT_EQ(d.GenerateSQL(), "0");
    batch += d.ReturnSQL();
    fill(d, "DEBINV", "INV1", 20.5, "C");
    ASSERT_EQ(d.GenerateSQL(), "0");
    batch += d.ReturnSQL();
    auto& db = suite.company();
    db.execute(batch + " ;");   // as queued by sfg_AddSQL
    auto t = db.query("SELECT Balance, PaidAmount FROM DEBTxan WHERE DocNo = 'INV1'");
    EXPECT_DOUBLE_EQ(t.fieldByName("Balance").asFloat(), 49.5);
    EXPECT_DOUBLE_EQ(t.fieldByName("PaidAmount").asFloat(), 50.5);
    auto h = db.query("SELECT Balance, Paid FROM DOCHeader WHERE DocNo = 'INV1'");
    EXPECT_DOUBLE_EQ(h.fieldByName("Balance").asFloat(), 49.5);
    EXPECT_DOUBLE_EQ(h.fieldByName("Paid").asFloat(), 50.5);
    auto rows = db.query("SELECT DrCr, DTOMacID FROM DEBTxanDetails ORDER BY RecID");
    // Two allocations give two rows each, the allocation and its mirror, so the sides alternate in
    // RecID order.
    ASSERT_EQ(rows.recordCount(), 4);
    EXPECT_EQ(rows.value(0, 0), "C");
    EXPECT_EQ(rows.value(1, 0), "D");
    // The machine stamp has eight zeros here, against ten in DEBBalance and DEBTxan.
    EXPECT_EQ(rows.value(0, 1), "00000000");
}

TEST_F(DebDetailsTest, LookUpErrorsAreCode9) {
    TDebTxanDetails d(&suite.company());
    suite.company().execute("DROP TABLE DOCHeader");
    fill(d, "DEBINV", "INV1", 30, "C");
    std::string res = d.GenerateSQL();
    // rfind with position 0 tests for a prefix only; the rest of the message is not pinned.
    EXPECT_EQ(res.rfind("9 - SQL Error Reading DOCHeader ", 0), 0u) << res;
    fill(d, "DEBTKO", "TKO1", 30, "C");
    EXPECT_EQ(d.GenerateSQL(), "0");   // DEBTKO never reads DOCHeader
    suite.company().execute("DROP TABLE DEBTxan");
    // DEBTKO again, because DOCHeader is still missing and a DEBINV target could fail on that
    // table instead.
    fill(d, "DEBTKO", "TKO1", 30, "C");
    res = d.GenerateSQL();
    EXPECT_EQ(res.rfind("9 - SQL Error Reading DEBTxan ", 0), 0u) << res;
}

} // namespace
} // namespace qnl
