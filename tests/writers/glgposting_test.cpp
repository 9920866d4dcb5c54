/*
 * Tests how TGlgPosting turns one document's amounts into a set of ledger INSERTs. GenerateSQL()
 * checks the fields, finds the accounting period for the transaction date, reads the account links
 * of the transaction type and adds contra or split lines; it leaves the batch in ReturnSQL() for
 * the caller to run. Links, periods, counter and ledger sit in the company database, split lines
 * in the till database. A refusal returns a numbered message and leaves ReturnSQL() empty and the
 * counter untouched. Drawing the trace number and removing used split lines happen during
 * GenerateSQL(), outside the batch.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/config.h"
#include "platform/os/clock.h"
#include "support/fixture.h"
#include "writers/glgposting.h"

namespace qnl {
namespace {

struct Row {
    int acc;
    double debit, credit;
    std::string drcr;
};

class GlgPostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The posting date and stamp date in the statements follow the clock, so it is fixed one
        // day after the invoice date of 2026/12/15; a mix-up of the two dates would then show.
        os::setClockOverride([] { return os::localTimePoint(2026, 12, 16, 1, 2, 3); });
        // Four periods cover the flag combinations: 202612 passes, 202611 is closed, 202610 is
        // inactive and 202609 has blank flags. The DEBINV links are stored out of account order,
        // so the expected order 1000, 2000, 3000 depends on the query's sort. Account 9999 has
        // links but no master row, which makes the join drop it: DEBINV loses that one link, and
        // MISSING is left with none.
        suite.company().execute(
            "INSERT INTO SYSAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('01','202612','2026/12/01','2026/12/31','Y','Y') ;"
            "INSERT INTO SYSAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('01','202611','2026/11/01','2026/11/30','Y','N') ;"
            "INSERT INTO SYSAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('01','202610','2026/10/01','2026/10/31','N','Y') ;"
            "INSERT INTO SYSAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('01','202609','2026/09/01','2026/09/30','','') ;"
            "INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER) VALUES ('01','GLG','GLGTRC','41') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','1000') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','1100') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','2000') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','3000') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','3100') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','4000') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','5000') ;"
            "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','5100') ;"
            // An invoice: debtors debit incl., sales credit excl., VAT credit.
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','DEBINV','3000','T','C') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','DEBINV','1000','I','D') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','DEBINV','2000','E','C') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','DEBINV','9999','C','D') ;"
            // Three tax links (two credit, one debit).
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','TWOTAX','1000','I','D') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','TWOTAX','1100','T','D') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','TWOTAX','2000','E','C') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','TWOTAX','3000','T','C') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','TWOTAX','3100','T','C') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','NOTAX','1000','I','D') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','NOTAX','2000','E','C') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','MISSING','9999','I','D') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','ODDTYPE','1000','Z','D') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','RECEIPT','1000','I','C') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','SPLIT','1000','I','D') ;"
            "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','SPLIT','3000','T','C') ;");
        // Split 7 has two usable lines of 57.5 including 7.5 tax, together 115, plus a line on
        // account 0 that is skipped. Split 8 points one line at 5999, which has no master row.
        suite.till().execute(
            "INSERT INTO TempGLGSplits (CO, GLSplitNo, GLAccNo, Amount, VATAmount, Details) VALUES ('01','7','5000','57.5','7.5','Part A') ;"
            "INSERT INTO TempGLGSplits (CO, GLSplitNo, GLAccNo, Amount, VATAmount, Details) VALUES ('01','7','0','10','0','ignored') ;"
            "INSERT INTO TempGLGSplits (CO, GLSplitNo, GLAccNo, Amount, VATAmount, Details) VALUES ('01','7','5100','57.5','7.5','  ') ;"
            "INSERT INTO TempGLGSplits (CO, GLSplitNo, GLAccNo, Amount, VATAmount, Details) VALUES ('01','8','5000','57.5','7.5','') ;"
            "INSERT INTO TempGLGSplits (CO, GLSplitNo, GLAccNo, Amount, VATAmount, Details) VALUES ('01','8','5999','57.5','7.5','') ;");
    }
    // Without this, tests that run later could still see the fixed time.
    void TearDown() override { os::setClockOverride(nullptr); }

    // Sets up a document that balances on the DEBINV links: 115 debit against 100 plus 15 credit.
    // Prepare() must come first, since one TGlgPosting is reused and fields such as the contra or
    // charge amounts would otherwise stay set.
    static void invoice(TGlgPosting& p, const char* txtp = "DEBINV") {
        p.Prepare();
        p.CO = "01"; p.TxTp = txtp; p.TranDate = "2026/12/15"; p.SourceBranch = "B1";
        p.Account = "A1"; p.DocNo = "INV1"; p.DocTxTp = "DEBINV"; p.Details = "Invoice INV1"; p.VATCode = "1";
        p.AmntIncl = 115; p.AmntExcl = 100; p.AmntTax = 15;
    }
    int64_t counter() {
        return suite.company().query("SELECT NUMBER FROM SYSNUMBERS WHERE CO = '01'").fieldByName("NUMBER").asInteger();
    }
    // Filtering by trace number keeps out lines of earlier cases in the same ledger, and RecID
    // order gives the order in which the batch wrote them.
    std::vector<Row> rows(int trace) {
        auto ds = suite.company().query("SELECT GLAccNo, Debit, Credit, DrCr FROM GLGAccTxans WHERE GLTrace = '" +
                                        std::to_string(trace) + "' ORDER BY RecID");
        std::vector<Row> out;
        for (ds.first(); !ds.eof(); ds.next())
            out.push_back({static_cast<int>(ds.field(0).asInteger()), ds.field(1).asFloat(), ds.field(2).asFloat(),
                           ds.field(3).asString()});
        return out;
    }
    // Counts the skipped account 0 line too, so an untouched split 7 gives 3.
    int splitCount(int splitNo) {
        return static_cast<int>(suite.till()
                                    .query("SELECT COUNT(*) AS N FROM TempGLGSplits WHERE GLSplitNo = '" +
                                           std::to_string(splitNo) + "'")
                                    .fieldByName("N")
                                    .asInteger());
    }
    test::TempSuite suite;
};

// In the TWOTAX case the debits come to 130.09 and the credits to 130. The line that takes the
// variance is a debit, so it is lowered from 15 to 14.91 instead of raised.
TEST_F(GlgPostingTest, BalanceAndPeriodCases) {
    struct Case {
        const char* name;
        void (*edit)(TGlgPosting&);
        std::string result;       // "0" or the exact refusal
        std::vector<Row> lines;   // written rows, in statement order
    };
    // A difference under 0.10 is put on a tax line, so 115.09 against 115 turns the 15 credit into
    // 15.09, and 114.91 turns it into 14.91. At 0.10 the posting is refused in either direction.
    // In doubles 115.10 - 115 comes out slightly under 0.1, so a comparison without rounding would
    // let that case pass.
    const Case cases[] = {
        {"balanced", [](TGlgPosting&) {}, "0", {{1000, 115, 0, "D"}, {2000, 0, 100, "C"}, {3000, 0, 15, "C"}}},
        {"variance 0.09 onto the credit tax line", [](TGlgPosting& p) { p.AmntIncl = 115.09; }, "0",
         {{1000, 115.09, 0, "D"}, {2000, 0, 100, "C"}, {3000, 0, 15.09, "C"}}},
        {"variance -0.09", [](TGlgPosting& p) { p.AmntIncl = 114.91; }, "0",
         {{1000, 114.91, 0, "D"}, {2000, 0, 100, "C"}, {3000, 0, 14.91, "C"}}},
        {"variance 0.10 refused", [](TGlgPosting& p) { p.AmntIncl = 115.10; },
         "999 - TxTp : DEBINV - Account: A1 - DocNo: INV1\rDr/Cr Posting Mismatch. DR = 115.1 - CR = 115", {}},
        {"variance -0.10 refused", [](TGlgPosting& p) { p.AmntIncl = 114.90; },
         "999 - TxTp : DEBINV - Account: A1 - DocNo: INV1\rDr/Cr Posting Mismatch. DR = 114.9 - CR = 115", {}},
        // Several tax links: the first in account order (here a debit line) takes the whole variance.
        {"two tax links", [](TGlgPosting& p) { p.TxTp = "TWOTAX"; p.AmntIncl = 115.09; }, "0",
         {{1000, 115.09, 0, "D"}, {1100, 14.91, 0, "D"}, {2000, 0, 100, "C"}, {3000, 0, 15, "C"}, {3100, 0, 15, "C"}}},
        {"no tax link: variance not posted", [](TGlgPosting& p) { p.TxTp = "NOTAX"; p.AmntIncl = 100.05; p.AmntTax = 0; },
         "0", {{1000, 100.05, 0, "D"}, {2000, 0, 100, "C"}}},
        {"zero link amount writes no line", [](TGlgPosting& p) { p.AmntTax = 0; p.AmntIncl = 100; }, "0",
         {{1000, 100, 0, "D"}, {2000, 0, 100, "C"}}},
        {"closed period", [](TGlgPosting& p) { p.TranDate = "2026/11/15"; }, "99 - Account Period : 202611 IS CLOSED", {}},
        {"closed period allowed", [](TGlgPosting& p) { p.TranDate = "2026/11/15"; p.AllowPrevPost = "Y"; }, "0",
         {{1000, 115, 0, "D"}, {2000, 0, 100, "C"}, {3000, 0, 15, "C"}}},
        {"inactive period", [](TGlgPosting& p) { p.TranDate = "2026/10/15"; }, "99 - Account Period : 202610 IS INACTIVE", {}},
        {"blank period flags pass", [](TGlgPosting& p) { p.TranDate = "2026/09/15"; }, "0",
         {{1000, 115, 0, "D"}, {2000, 0, 100, "C"}, {3000, 0, 15, "C"}}},
        {"no period", [](TGlgPosting& p) { p.TranDate = "2025/01/01"; }, "99 - Accounting Period NOT FOUND for : 2025/01/01", {}},
        {"no links", [](TGlgPosting& p) { p.TxTp = "NOLINK"; }, "80 - Linked Transaction Types NOT FOUND for : [01] - NOLINK", {}},
        {"links to missing accounts", [](TGlgPosting& p) { p.TxTp = "MISSING"; },
         "80 - Linked Transaction Types NOT FOUND for : [01] - MISSING", {}},
        {"unknown amount type", [](TGlgPosting& p) { p.TxTp = "ODDTYPE"; },
         "80 - Linked Account 1000 has an unknown Amount Type 'Z' for : [01] - ODDTYPE", {}},
        {"exempt alone", [](TGlgPosting& p) { p.AmntIncl = p.AmntExcl = p.AmntTax = 0; p.AmntExempt = 5; },
         "5 - Exclusive/Inclusive/Tax/Cost Amounts are both Blank", {}},
        {"company", [](TGlgPosting& p) { p.CO = " "; p.TxTp = ""; }, "1 - Company Code is Blank", {}},
        {"source branch", [](TGlgPosting& p) { p.SourceBranch = ""; }, "4 - Source Branch is Blank", {}},
        {"document charges refused", [](TGlgPosting& p) { p.DocChgExcl = 5; },
         "99 - Document Charges cannot be posted: no Ledger Account is defined for them", {}},
        {"document discount refused", [](TGlgPosting& p) { p.DocDiscount = 11.5; p.DocDiscVAT = 1.5; },
         "99 - Document Discount cannot be posted: no Ledger Account is defined for it", {}},
        {"contra", [](TGlgPosting& p) { p.TxTp = "RECEIPT"; p.AmntExcl = p.AmntTax = 0; p.ContraAccNo = 4000;
                                        // The contra line takes the other side: 115 debit on 4000
                                        // against the 115 credit of the RECEIPT link. SplitPost is
                                        // set as well to show that the contra takes precedence.
                                        p.ContraAmount = 115; p.ContraDrCr = "D"; p.SplitPost = true; p.GLSplitNo = 7; },
         "0", {{1000, 0, 115, "C"}, {4000, 115, 0, "D"}}},
        {"contra account missing", [](TGlgPosting& p) { p.TxTp = "RECEIPT"; p.ContraAccNo = 4999; p.ContraAmount = 115;
                                                        // 4999 has no master row. Unlike a link to a missing
                                                        // account, which is dropped, a missing contra
                                                        // account refuses the posting.
                                                        p.ContraDrCr = "D"; },
         "80 - Contra GL Account NOT FOUND for : [01] - 4999", {}},
        {"contra fields", [](TGlgPosting& p) { p.ContraAccNo = 4000; },
         "99 - Contra Account Debit/Credit Indicator Not entered", {}},
    };
    TGlgPosting p(&suite.company(), &suite.till());
    // Goes up by one for each accepted posting, so a number lost on a refusal would show at the
    // next check.
    int64_t expectedCounter = 41;
    for (const auto& c : cases) {
        invoice(p);
        c.edit(p);
        const std::string res = p.GenerateSQL();
        EXPECT_EQ(res, c.result) << c.name;
        if (res != "0") {
            EXPECT_EQ(p.ReturnSQL(), "") << c.name;
            EXPECT_EQ(counter(), expectedCounter) << c.name << ": a refused posting uses no trace number";
            continue;
        }
        ++expectedCounter;
        EXPECT_EQ(p.GLTrace, expectedCounter) << c.name;
        // The counter has moved before the batch runs, which shows that GenerateSQL() draws the
        // number itself.
        EXPECT_EQ(counter(), expectedCounter) << c.name;
        suite.company().execute(p.ReturnSQL());
        const auto got = rows(p.GLTrace);
        ASSERT_EQ(got.size(), c.lines.size()) << c.name;
        double dr = 0, cr = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].acc, c.lines[i].acc) << c.name << " line " << i;
            EXPECT_NEAR(got[i].debit, c.lines[i].debit, 1e-9) << c.name << " line " << i;
            EXPECT_NEAR(got[i].credit, c.lines[i].credit, 1e-9) << c.name << " line " << i;
            EXPECT_EQ(got[i].drcr, c.lines[i].drcr) << c.name << " line " << i;
            dr += got[i].debit;
            cr += got[i].credit;
        }
        // The case is picked out by its name: without a tax link, 100.05 stays against 100 and the
        // totals differ by 0.05. Renaming that case without changing this text would make the
        // check below fail.
        if (std::string(c.name).find("no tax link") == std::string::npos) {
            EXPECT_NEAR(dr, cr, 1e-9) << c.name;
        }
    }
    EXPECT_EQ(splitCount(7), 3) << "a contra posting ignores the split lines";
}

TEST_F(GlgPostingTest, LinkedLineStatement) {
    TGlgPosting p(&suite.company(), &suite.till());
    invoice(p, "NOTAX");
    p.AmntTax = 0;
    p.AmntIncl = 100;
    // The fraction of a second is dropped: the statement holds 01:02:03.
    p.DTOTime = "01:02:03.456";
    p.Remarks = "R";
    ASSERT_EQ(p.GenerateSQL(), "0");
    // The batch is cut after its first semicolon to get the line for account 1000. This works
    // because no value in that line contains a semicolon.
    const std::string first = p.ReturnSQL().substr(0, p.ReturnSQL().find(';') + 1);
    EXPECT_EQ(first,
              "INSERT INTO GLGAccTxans ( [CO], [GLAccNo], [GLSubAccNo], [GLTrace], [AP], [TranDate], [TxTp], [Details], "
              "[Debit], [Credit], [Amount], [DrCr], [SourceBranch], [Remarks], [Account], [DocNo], [DocTxTp], [Ref1], "
              "[Ref2], [Ref3], [VATCode], [VATAmount], [CostCenter], [Reversal], [Recon], [ReconDate], [ReconNo], "
              "[PostingDate], [DTODate], [DTOTime], [DTOUser], [DTOMacID] ) VALUES ( '01','1000','0','42','202612',"
              "'2026/12/15','NOTAX','Invoice INV1','100','0','100','D','B1','R','A1','INV1','DEBINV','','','','1','0',"
              "'','N','N','','0','2026/12/16','2026/12/16','01:02:03','SYSTEM','00-00-00-00');");
    EXPECT_EQ(p.FoundAP(), 202612);
    // A quote in the transaction type must be doubled, or it would end the SQL string early. The
    // sort by account also decides which tax link comes first and so takes a variance.
    EXPECT_EQ(glg_LinksSQL("01", "O'K"),
              "SELECT * FROM GLGTxTpLinks T0 WITH (NOLOCK)  INNER JOIN GLGAccMaster T1 WITH (NOLOCK)  ON T0.[CO] = "
              "T1.[CO]  AND T0.[GLAccNo] = T1.[GLAccNo]  WHERE T0.[CO] = '01' AND T0.[TxTp] = 'O''K' ORDER BY "
              "T0.[GLAccNo] ");
}

TEST_F(GlgPostingTest, TraceNumberSharesTheDocumentNumberCounter) {
    TGlgPosting p(&suite.company(), &suite.till());
    invoice(p);
    ASSERT_EQ(p.GenerateSQL(), "0");
    EXPECT_EQ(p.GLTrace, 42);
    // The stored procedure and the posting move the same counter: 42 for the first posting, 43 for
    // the procedure, 44 for the next posting. Separate counters could hand out a number twice.
    auto ds = suite.company().query("EXEC QUENLAR_GENERATE_NUMBER '01', 'B1', 'GLG', 'GLGTRC'");
    EXPECT_EQ(ds.fieldByName("NUMBER").asInteger(), 43);
    invoice(p);
    ASSERT_EQ(p.GenerateSQL(), "0");
    EXPECT_EQ(p.GLTrace, 44);

    // With no counter row the posting is refused, instead of going out without a trace number.
    suite.company().execute("DELETE FROM SYSNUMBERS");
    invoice(p);
    EXPECT_EQ(p.GenerateSQL(), "99 - NO Trace Numbering Record Found for Company : 01");
}

TEST_F(GlgPostingTest, FailedBatchLeavesNoLedgerRows) {
    TGlgPosting p(&suite.company(), &suite.till());
    invoice(p);
    ASSERT_EQ(p.GenerateSQL(), "0");
    // The failing statement stands after the valid INSERTs. A ledger count of 0 shows that none of
    // them stays, so a document can't be left half posted.
    EXPECT_THROW(suite.company().execute(p.ReturnSQL() + "INSERT INTO NoSuchTable (X) VALUES ('1');"), DbError);
    EXPECT_EQ(suite.company().query("SELECT COUNT(*) AS N FROM GLGAccTxans").fieldByName("N").asInteger(), 0);
    EXPECT_EQ(counter(), 42) << "the drawn number stays used";
}

TEST_F(GlgPostingTest, SplitLines) {
    TGlgPosting p(&suite.company(), &suite.till());
    // The links give 115 debit and 15 tax credit. Each split line is posted net of its tax, 57.5 -
    // 7.5 = 50, so the two of them supply the missing 100 credit.
    invoice(p, "SPLIT");
    p.SplitPost = true;
    p.SplitDRCR = "C";
    p.GLSplitNo = 7;
    ASSERT_EQ(p.GenerateSQL(), "0");
    suite.company().execute(p.ReturnSQL());
    const auto got = rows(p.GLTrace);
    ASSERT_EQ(got.size(), 4u);
    // Split lines follow the two linked lines, which take indexes 0 and 1.
    EXPECT_EQ(got[2].acc, 5000);
    EXPECT_DOUBLE_EQ(got[2].credit, 50);
    EXPECT_EQ(got[3].acc, 5100);
    auto det = suite.company().query("SELECT Details, VATAmount, VATCode FROM GLGAccTxans WHERE GLAccNo IN ('5000','5100') ORDER BY RecID");
    EXPECT_EQ(det.value(0, 0), "Part A");
    // The stored details are two spaces, which count as blank, so the document's own text is used.
    EXPECT_EQ(det.value(1, 0), "Invoice INV1");
    EXPECT_DOUBLE_EQ(det.fieldByName("VATAmount").asFloat(), 7.5);
    EXPECT_EQ(det.fieldByName("VATCode").asString(), "1");
    EXPECT_EQ(splitCount(7), 0) << "used split lines are removed";
}

TEST_F(GlgPostingTest, SplitProblemsFailAndDeleteNothing) {
    TGlgPosting p(&suite.company(), &suite.till());
    invoice(p, "SPLIT");
    p.SplitPost = true;
    p.SplitDRCR = "C";
    p.GLSplitNo = 8;   // one line on a missing account
    EXPECT_EQ(p.GenerateSQL(), "80 - Split GL Account NOT FOUND for : [01] - 5999 (Split No 8)");
    EXPECT_EQ(p.ReturnSQL(), "");
    // The line on the valid account 5000 must stay as well: a partial removal would leave a split
    // that could no longer be posted in full.
    EXPECT_EQ(splitCount(8), 2);
    EXPECT_EQ(counter(), 41);

    // Dropping the table makes the read itself fail. The posting stops before a number is drawn,
    // hence the counter still at 41.
    suite.till().execute("DROP TABLE TempGLGSplits");
    invoice(p, "SPLIT");
    p.SplitPost = true;
    p.GLSplitNo = 7;
    const std::string res = p.GenerateSQL();
    EXPECT_EQ(res.rfind("91 - SQL Error Reading : TempGLGSPlits\r", 0), 0u) << res;
    EXPECT_EQ(counter(), 41);

    // A null till connection gives a 91 refusal once a split is asked for, not a crash.
    TGlgPosting noTill(&suite.company(), nullptr);
    invoice(noTill, "SPLIT");
    noTill.SplitPost = true;
    EXPECT_EQ(noTill.GenerateSQL().rfind("91 - ", 0), 0u);
}

TEST_F(GlgPostingTest, FailedSplitRemovalKeepsThePostingAndSavesTheStatement) {
    // A till database that refuses the removal.
    suite.till().close();
    // The trigger is created through a separate SQLite handle while the suite's till connection is
    // closed. It blocks DELETE but leaves reads alone, so the split lines can still be posted.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(suite.dbPath("till").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TRIGGER NoDelete BEFORE DELETE ON TempGLGSplits "
                                "BEGIN SELECT RAISE(ABORT, 'removal refused'); END;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    Connection& till = suite.till();
    if (!till.isOpen()) till.open(suite.connectionString("till"));
    // The file goes to the program home, not the current folder.
    const std::string savedHome = gEXEPath;
    gEXEPath = suite.folder() + "/";
    TGlgPosting p(&suite.company(), &till);
    invoice(p, "SPLIT");
    p.SplitPost = true;
    p.SplitDRCR = "C";
    p.GLSplitNo = 7;
    const std::string res = p.GenerateSQL();
    std::ifstream f(suite.folder() + "/SQLLocal.TXT");
    std::stringstream saved;
    saved << f.rdbuf();
    // Put back because the path is global and would otherwise keep pointing at this suite's
    // folder.
    gEXEPath = savedHome;
    // The failed removal does not change the result. Its DELETE is written to the file, and the
    // comparison covers the whole content, so extra text such as a line break would fail.
    EXPECT_EQ(res, "0");
    EXPECT_EQ(saved.str(), "DELETE FROM TempGLGSplits  WHERE [CO] = '01' AND GLSplitNo = '7'");
    EXPECT_EQ(splitCount(7), 3);
}

} // namespace
} // namespace qnl
