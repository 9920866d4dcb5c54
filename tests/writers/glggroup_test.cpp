/*
 * Drives the group ledger posting through its globals: the grid grdPostGL holds the lines, the
 * sglg_ variables hold the document's details, and gSQL receives the INSERT statements.
 * sglg_Group_PostGL() compares the two sides, moves a difference below 0.1 onto a line of the
 * short side, draws a trace number and queues one statement per written line, or returns false
 * with sglg_ReturnMsg set. Queued statements reach the ledger when gData.qnl_ExecSQL(1) runs.
 * Because this state is global, it has to be reset between postings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/params.h"
#include "writers/glggroup.h"
#include "writers/writer.h"
#include "writers/session.h"

namespace qnl {
namespace {

struct GridLine {
    const char* acc;
    const char* drcr;
    double debit, credit;
};

class GroupPostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored number is the last one used, so the first successful posting gets 42.
        s.company().execute("INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER) VALUES ('01','GLG','GLGTRC','41') ;");
        sfqnl_InitSystem();
        gParam_GLG[4] = "";
        sglg_TxTp = "DEBINV"; sglg_DocNo = "INV1"; sglg_Account = "A1"; sglg_Name = " Smith ";
        sglg_Details = "Invoice INV1"; sglg_VATCode = "1"; sglg_SourceBranch = "B1"; sglg_TranDate = "2026/12/15";
        // Blank stamps are filled in by the posting; StatementTextAndDetails expects a date, a
        // time and a machine in their place.
        sglg_DTODate.clear(); sglg_DTOTime.clear(); sglg_DTOUser.clear(); sglg_DTOMacID.clear();
        sglg_AP = 202612;
    }
    // The parameter is global, so an excluded account left here could change where later tests see
    // a difference placed.
    void TearDown() override { gParam_GLG[4].clear(); }
    void fill(const std::vector<GridLine>& lines) {
        // Row 0 is left unfilled and lines start at row 1, so two lines need a row count of 3.
        grdPostGL.setRowCount(static_cast<int>(lines.size()) + 1);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            grdPostGL.setCell(0, r, lines[i].acc);
            grdPostGL.setCell(4, r, lines[i].drcr);
            grdPostGL.setCell(6, r, wr_FloatToStr(lines[i].debit));
            grdPostGL.setCell(7, r, wr_FloatToStr(lines[i].credit));
        }
    }
    int64_t counter() {
        return s.company().query("SELECT NUMBER FROM SYSNUMBERS").fieldByName("NUMBER").asInteger();
    }
    test::WriterSession s;
};

TEST_F(GroupPostingTest, DifferenceCases) {
    struct Case {
        const char* name;
        const char* excluded;     // GLG parameter 4
        std::vector<GridLine> in;
        bool ok;
        std::vector<GridLine> out;   // rows written (account, side, debit, credit)
    };
    // 100.05 against 100 leaves the credit side 0.05 short, so its first line goes from 60 to
    // 60.05; with 2000 excluded, 3000 takes it and becomes 40.05. If the excluded account is the
    // sole line on the short side, the posting goes through unbalanced. A line on account 0 is not
    // written, and spaces around an account are trimmed.
    const Case cases[] = {
        {"difference onto the first credit line", "",
         {{"1000", "D", 100.05, 0}, {"2000", "C", 0, 60}, {"3000", "C", 0, 40}}, true,
         {{"1000", "D", 100.05, 0}, {"2000", "C", 0, 60.05}, {"3000", "C", 0, 40}}},
        {"excluded account skipped", "2000",
         {{"1000", "D", 100.05, 0}, {"2000", "C", 0, 60}, {"3000", "C", 0, 40}}, true,
         {{"1000", "D", 100.05, 0}, {"2000", "C", 0, 60}, {"3000", "C", 0, 40.05}}},
        {"only line excluded: posted as is", "2000",
         {{"1000", "D", 100.05, 0}, {" 2000 ", "C", 0, 100}}, true,
         {{"1000", "D", 100.05, 0}, {"2000", "C", 0, 100}}},
        {"debit side short", "",
         {{"1000", "D", 99.95, 0}, {"2000", "C", 0, 100}, {"0", "", 0, 0}}, true,
         {{"1000", "D", 100, 0}, {"2000", "C", 0, 100}}},
        {"negative debit: amount 0", "", {{"1000", "D", -5, 0}, {"2000", "C", 0, -5}}, true,
         {{"1000", "D", -5, 0}, {"2000", "C", 0, -5}}},
        {"difference 0.2 refused", "", {{"1000", "D", 100.2, 0}, {"2000", "C", 0, 100}}, false, {}},
        {"difference of exactly 0.1 refused", "", {{"1000", "D", 0.1, 0}}, false, {}},
    };
    int64_t expected = 41;
    for (const auto& c : cases) {
        sfqnl_InitSystem();
        // The queue must start empty, since a refused case is checked by gSQL still being empty
        // afterwards.
        gSQL.clear();
        gParam_GLG[4] = c.excluded;
        fill(c.in);
        const bool ok = sglg_Group_PostGL();
        ASSERT_EQ(ok, c.ok) << c.name << ": " << sglg_ReturnMsg;
        if (!ok) {
            EXPECT_TRUE(gSQL.empty()) << c.name;
            EXPECT_EQ(counter(), expected) << c.name << ": no number drawn";
            continue;
        }
        ++expected;
        EXPECT_EQ(sglg_GLTrace, expected) << c.name;
        EXPECT_EQ(sglg_ReturnMsg, "");
        ASSERT_TRUE(gData.qnl_ExecSQL(1)) << gErrorMsg;
        auto ds = s.company().query("SELECT GLAccNo, DrCr, Debit, Credit, Amount FROM GLGAccTxans WHERE GLTrace = '" +
                                    std::to_string(sglg_GLTrace) + "' ORDER BY RecID");
        ASSERT_EQ(ds.recordCount(), static_cast<int>(c.out.size())) << c.name;
        for (int i = 0; i < ds.recordCount(); ++i) {
            ds.setRecNo(i);
            const auto& e = c.out[static_cast<size_t>(i)];
            EXPECT_EQ(ds.fieldByName("GLAccNo").asString(), e.acc) << c.name;
            EXPECT_EQ(ds.fieldByName("DrCr").asString(), e.drcr) << c.name;
            EXPECT_NEAR(ds.fieldByName("Debit").asFloat(), e.debit, 1e-9) << c.name;
            EXPECT_NEAR(ds.fieldByName("Credit").asFloat(), e.credit, 1e-9) << c.name;
            // Amount takes the debit when it is above 0 and the credit otherwise. The line with
            // debit -5 thus gets Amount 0, while the line with credit -5 gets -5.
            EXPECT_NEAR(ds.fieldByName("Amount").asFloat(), e.debit > 0 ? e.debit : e.credit, 1e-9) << c.name;
        }
    }
}

TEST_F(GroupPostingTest, MismatchMessage) {
    fill({{"1000", "D", 100.2, 0}, {"2000", "C", 0, 100}});
    EXPECT_FALSE(sglg_Group_PostGL());
    EXPECT_EQ(sglg_ReturnMsg, "Debit vs Credit Totals DO NOT MATCH\rCheck Ledger Setup for Stock Items\rDebit : 100.2\r"
                              "Credit : 100");
}

// A posting without lines succeeds and still uses up a number, though it writes nothing to the
// ledger.
TEST_F(GroupPostingTest, EmptyTableDrawsANumberAndQueuesNothing) {
    EXPECT_TRUE(sglg_Group_PostGL());
    EXPECT_EQ(sglg_GLTrace, 42);
    EXPECT_TRUE(gSQL.empty());
}

TEST_F(GroupPostingTest, NoTraceNumberRefusesThePosting) {
    s.company().execute("DELETE FROM SYSNUMBERS");
    // The lines balance, so the missing counter row is the sole reason for the refusal.
    fill({{"1000", "D", 10, 0}, {"2000", "C", 0, 10}});
    EXPECT_FALSE(sglg_Group_PostGL());
    EXPECT_EQ(sglg_GLTrace, 0);
    EXPECT_EQ(sglg_ReturnMsg.rfind("NO Trace Number could be drawn for Company : 01", 0), 0u) << sglg_ReturnMsg;
    EXPECT_TRUE(gSQL.empty());
}

TEST_F(GroupPostingTest, StatementTextAndDetails) {
    sglg_TxTp = "POSASL";
    // For POSASL the details are built from the account and the trimmed name, in place of
    // sglg_Details, and cut to 50 characters: 19 for "ACCOUNT SALE: [A1] " and 31 of the name.
    sglg_Name = " A very long customer name that runs past the limit ";
    sglg_DTOUser = "CASHIER";
    fill({{"1000", "D", 10, 0}});
    gParam_GLG[4] = "";
    ASSERT_FALSE(sglg_Group_PostGL());   // 10 against 0
    // The refused attempt above drew no number, so the statement still carries 42.
    fill({{"1000", "D", 10, 0}, {"2000", "C", 0, 10}});
    ASSERT_TRUE(sglg_Group_PostGL());
    ASSERT_EQ(gSQL.count(), 2);
    EXPECT_EQ(gSQL.line(0),
              "INSERT INTO GLGAccTxans ( [CO], [GLAccNo], [GlsubAccNo], [Gltrace], [AP], [TranDate], [TxTp], "
              "[Details], [Debit], [Credit], [Amount], [DrCr], [SourceBranch], [Remarks], [Account], [DocNo], [Ref1], "
              "[Ref2], [Ref3], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [DocTxTp], [Costcenter], [Reversal], "
              "[Recon], [ReconDate], [PostingDate], [VATCode] ) VALUES ( '01','1000','0','42','202612','2026/12/15',"
              "'POSASL','ACCOUNT SALE: [A1] A very long customer name that ','10','0','10','D','B1','','A1','INV1',"
              "'','','','2026/12/16','01:02:03','CASHIER','PC1','POSASL','','N','N','','2026/12/15','1') ;");
}

} // namespace
} // namespace qnl
