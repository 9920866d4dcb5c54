/*
 * Checks the sld_ and slc_ look-ups and sld_GenerateDocNo against the seeded databases of a
 * logged-in fixture. A look-up returns its main value and leaves details in shared slots such as
 * gSParam1 and gIParam1, so an assertion on a slot depends on the call that last wrote it. Failed
 * company reads raise a RaisedError, whereas failed common reads open a dialog in the scripted
 * window and return false or an empty string.
 */
#include <gtest/gtest.h>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "platform/raised_error.h"
#include "support/fixture.h"
#include "support/login_fixture.h"

namespace qnl {
namespace {

// GoogleTest builds a new object for each test, so each one gets its own fx and its own login
// before it drops tables or draws numbers.
class Lookups : public ::testing::Test {
protected:
    test::LoginFixture fx;
    // A fatal failure in SetUp skips the test body, so no look-up runs without a login.
    void SetUp() override { ASSERT_TRUE(fx.logIn()) << gErrorMsg; }
};

// Expects f to raise a RaisedError whose text starts with prefix.
template <class F>
void expectRaise(F f, const std::string& prefix) {
    // An exception of another type is not caught here and reaches GoogleTest, which reports it as
    // a failure.
    try {
        f();
        ADD_FAILURE() << "nothing raised, expected " << prefix;
    } catch (const RaisedError& e) {
        // substr copes with a text shorter than the prefix: it yields the whole text, and the
        // comparison fails.
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
    }
}

TEST_F(Lookups, PeriodsAroundTheDefinedOnes) {
    gSParam1 = "stale";
    EXPECT_EQ(sld_GetPeriod("2026/02/14"), 202602);
    EXPECT_EQ(gSParam1, "2026/02/01");
    EXPECT_EQ(gSParam2, "2026/02/28");
    EXPECT_EQ(gSParam3, "Y");
    EXPECT_EQ(gSParam4, "Y");
    // A date outside the defined periods yields 0 and empties all four slots, so nothing of the
    // February hit remains.
    EXPECT_EQ(sld_GetPeriod("2027/01/01"), 0);
    for (auto* s : {&gSParam1, &gSParam2, &gSParam3, &gSParam4}) EXPECT_EQ(*s, "");

    // A count steps back from ap: 2 from 202603 gives 202601, while 3 passes the oldest period and
    // gives 0. 202699 is no period itself, so count 0 settles on 202604, the latest one below it.
    // A negative count gives 0.
    struct Case {
        int ap, count, expected;
    } prev[] = {{202603, 0, 202603}, {202603, 1, 202602}, {202603, 2, 202601}, {202603, 3, 0},
                {202699, 0, 202604}, {202603, -1, 0}};
    for (const auto& c : prev) EXPECT_EQ(sld_GetPrevAP(c.ap, c.count), c.expected) << c.ap << " " << c.count;

    // Called again because the loop ended on misses; the slot checks below need a hit directly
    // before them.
    EXPECT_EQ(sld_GetPrevAP(202603, 1), 202602);
    EXPECT_EQ(gIParam1, 202602);
    EXPECT_EQ(gSParam3, "2026/02/01 - 2026/02/28");
    // A count beyond the oldest period leaves the slots as they were.
    EXPECT_EQ(sld_GetPrevAP(202603, 5), 0);
    EXPECT_EQ(gIParam1, 202602);
    EXPECT_EQ(gSParam1, "2026/02/01");

    EXPECT_EQ(sld_GetNextAP(202602), 202603);
    EXPECT_EQ(gSParam2, "2026/03/31");
    // Nothing follows 202604, so the result is 0, yet gIParam1 keeps 202603 from the previous
    // call. A miss in sld_GetPeriod clears its slots, so callers must not treat the two alike.
    EXPECT_EQ(sld_GetNextAP(202604), 0);
    EXPECT_EQ(gIParam1, 202603);
}

TEST_F(Lookups, BranchTransactionTypeBudgetAndCashAccounts) {
    EXPECT_EQ(sld_GetBranchName("01", "002"), "Harbour");
    EXPECT_EQ(gSParam1, "002 - Harbour");
    EXPECT_EQ(gSParam2, "002 - HARB");
    EXPECT_EQ(gSParam4, "B");
    EXPECT_EQ(gSParam6, "Harbour 1");
    EXPECT_EQ(gSParam12, "002@example.com");
    EXPECT_EQ(sld_GetBranchName("01", "999"), "");
    EXPECT_EQ(gSParam1, "");

    EXPECT_EQ(sld_GetTxDesc("POSASL"), "Account Sale");
    EXPECT_EQ(gSParam1, "D");
    EXPECT_EQ(gSParam5, "S");

    EXPECT_TRUE(sld_GetBudgetAP("STK", "2026"));
    EXPECT_EQ(gSParam3, "2026 - [202601 to 202612]");
    EXPECT_EQ(gSParam4, "202501");
    EXPECT_FALSE(sld_GetBudgetAP("STK", "2030"));

    EXPECT_EQ(sld_GetPrevBudgetAP("STK", "2026", 1), "2025");
    // The text is compared exactly: here two blanks stand on each side of "to", where
    // sld_GetBudgetAP writes one.
    EXPECT_EQ(gSParam3, "2025 - [202501  to  202512]");
    // One step back reaches 2025, but two steps find nothing. The routine then hands back the
    // period it was given and empties gSParam1, so the return value alone does not reveal the
    // miss.
    EXPECT_EQ(sld_GetPrevBudgetAP("STK", "2026", 2), "2026");
    EXPECT_EQ(gSParam1, "");

    // Two cashiers share one account: one quoted value, no comma.
    EXPECT_EQ(sld_Get_DefCashAccount(), "'CASH001'");
    // The routine reads gBranch at each call. A branch without accounts gives an empty string, not
    // a pair of quotes, and 001 must be restored before the next check.
    gBranch = "000";
    EXPECT_EQ(sld_Get_DefCashAccount(), "");
    gBranch = "001";
    fx.execCompany("UPDATE SysUser SET DefAccount = 'CASH009' WHERE UserCode = 'CASH2'");
    std::string both = sld_Get_DefCashAccount();
    // With distinct accounts both appear, joined by a comma without a blank. Either order is
    // accepted, so callers should not rely on one.
    EXPECT_TRUE(both == "'CASH001','CASH009'" || both == "'CASH009','CASH001'") << both;
}

TEST_F(Lookups, CompanyReadErrorsRaiseWithTheUnitRoutineAndTable) {
    fx.execCompany("DROP TABLE SysBudgetPeriods");
    // The prefix ends at the carriage return, which leaves the rest of the message unchecked.
    expectRaise([] { sld_GetBudgetAP("STK", "2026"); },
                "[SysLoadData.sld_GetBudgetAP] SQL Error reading object \"SysBudgetPeriods\".\r");
    expectRaise([] { sld_GetPrevBudgetAP("STK", "2026", 0); },
                "[SysLoadData.sld_GetPrevBudgetAP] SQL Error reading object \"SysBudgetPeriods\".\r");
    fx.execCompany("DROP TABLE SYSAP");
    expectRaise([] { sld_GetPeriod("2026/03/01"); }, "[SysLoadData.sld_GetPeriod] SQL Error reading object \"SysAP\".\r");
    expectRaise([] { sld_GetNextAP(1); }, "[SysLoadData.sld_GetNextAP] SQL Error reading object \"SysAP\".\r");
}

TEST_F(Lookups, CommonLookupsAndTheirDialogs) {
    EXPECT_TRUE(slc_GetControlSettings("CLOUDSVR"));
    EXPECT_EQ(gSParam1, "cloud.example.com");
    EXPECT_EQ(gSParam3, "cloud");
    EXPECT_FALSE(slc_GetControlSettings("NOPE"));
    EXPECT_EQ(gSParam1, "");
    EXPECT_TRUE(slc_Validate_SvrCategory("NIGHT"));
    EXPECT_EQ(gSParam1, "Night run");
    EXPECT_FALSE(slc_Validate_SvrCategory("DAY"));
    EXPECT_EQ(slc_GetReportDesc(gSuite, "RPT", "RPS004"), "Daily Sales");
    EXPECT_EQ(slc_GetReportDesc(gSuite, "RPT", "RPS999"), "");
    // A code that is not found is an ordinary result: NOPE, DAY and RPS999 above opened no dialog.
    // Only a failed read does.
    EXPECT_TRUE(fx.window().dialogs.empty());
    EXPECT_TRUE(cData.vcLoadQuery1.isEmpty()) << "the shared look-up query is closed again";

    fx.execCommon("DROP TABLE vcControl ; DROP TABLE vcSvrCategory ; DROP TABLE vcSysReports");
    EXPECT_FALSE(slc_GetControlSettings("CLOUDSVR"));
    EXPECT_FALSE(slc_Validate_SvrCategory("NIGHT"));
    EXPECT_EQ(slc_GetReportDesc(gSuite, "RPT", "RPS004"), "");
    // Fatal on purpose, since the indexes below would run past the end if fewer dialogs had been
    // recorded. They are stored in call order.
    ASSERT_EQ(fx.window().dialogs.size(), 3u);
    EXPECT_EQ(fx.window().dialogs[0].error.errorNo, "SLC-007");
    EXPECT_EQ(fx.window().dialogs[0].error.routine, "slc_GetControlSettings");
    EXPECT_NE(fx.window().dialogs[0].error.message.find("SQL Error on Table: vcControl :-\r"), std::string::npos);
    EXPECT_EQ(fx.window().dialogs[1].error.errorNo, "999999");
    EXPECT_EQ(fx.window().dialogs[1].error.routine, "slc_Valiedate_SvrCategory");
    EXPECT_EQ(fx.window().dialogs[2].error.errorNo, "SLC-008");
    EXPECT_EQ(fx.window().dialogs[2].error.prgName, "SysLoadCommon");
}

TEST_F(Lookups, DocumentNumberArgumentsAreCheckedBeforeAnyCall) {
    // Each row spoils one argument and keeps the other three valid, so the message can only come
    // from that one check. The overlong values exceed their limit by a single character, for
    // example "POSS" with 4 against 3, and blanks alone count as empty.
    struct Case {
        std::string co, branch, mod, txtp, message;
    } cases[] = {
        {" ", "001", "POS", "POSASL", "SysLoadData.sld_GenerateDocNo] Invalid CO parameter: empty or null."},
        {"01234567890", "001", "POS", "POSASL",
         "SysLoadData.sld_GenerateDocNo] CO parameter exceeds 10 characters: \"01234567890\"."},
        {"01", "", "POS", "POSASL", "SysLoadData.sld_GenerateDocNo] Invalid BRANCH parameter: empty or null."},
        {"01", "BRANCH12345", "POS", "POSASL",
         "SysLoadData.sld_GenerateDocNo] BRANCH parameter exceeds 10 characters: \"BRANCH12345\"."},
        {"01", "001", "", "POSASL", "SysLoadData.sld_GenerateDocNo] Invalid MODCODE parameter: empty or null."},
        {"01", "001", "POSS", "POSASL", "SysLoadData.sld_GenerateDocNo] MODCODE parameter exceeds 3 characters: \"POSS\"."},
        {"01", "001", "POS", "  ", "SysLoadData.sld_GenerateDocNo] Invalid TXTP parameter: empty or null."},
        {"01", "001", "POS", "POSASL1",
         "SysLoadData.sld_GenerateDocNo] TXTP parameter exceeds 6 characters: \"POSASL1\"."},
    };
    for (const auto& c : cases) {
        try {
            sld_GenerateDocNo(c.co, c.branch, c.mod, c.txtp);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // The series still stands at 100, which shows that none of the rejected calls drew a number.
    EXPECT_EQ(fx.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE MODCODE = 'POS'"), "100");
}

// The length limits apply after trimming: " POS " has five characters and "POSASL " seven, yet
// both pass their limits of 3 and 6.
TEST_F(Lookups, DocumentNumbersFollowEachOtherAndAreCommittedAtOnce) {
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "POS", "POSASL"), "101");
    // Surrounding blanks trim to the limits and are sent trimmed.
    EXPECT_EQ(sld_GenerateDocNo(" 01        ", "001", " POS ", "POSASL "), "102");
    EXPECT_FALSE(gData.Quenlar.inTransaction());
    // Another connection sees the drawn numbers and draws the next one.
    EXPECT_EQ(fx.companyValue("SELECT NUMBER FROM SYSNUMBERS WHERE MODCODE = 'POS'"), "102");
    Connection other("other");
    other.open(fx.suite().connectionString("company"));
    // The second connection draws 103 by itself, so the 104 expected afterwards proves that the
    // routine takes its number from the database and keeps no counter in memory.
    Dataset d = other.query("EXEC QUENLAR_GENERATE_NUMBER '01', '001', 'POS', 'POSASL'");
    EXPECT_EQ(d.fieldByName("NUMBER").asString(), "103");
    other.close();
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "POS", "POSASL"), "104");

    // Inside the caller's transaction the number goes with that transaction.
    gData.Quenlar.startTransaction();
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "POS", "POSASL"), "105");
    // The routine must not end a transaction it did not start; that stays with the caller.
    EXPECT_TRUE(gData.Quenlar.inTransaction());
    gData.Quenlar.rollback();
    // The rollback returned 105 to the series, so it is drawn a second time. A caller that rolls
    // back must therefore discard the number it got.
    EXPECT_EQ(sld_GenerateDocNo("01", "001", "POS", "POSASL"), "105");

    // A series that cannot be drawn.
    try {
        sld_GenerateDocNo("01", "001", "UTL", "UTLGRD");
        ADD_FAILURE() << "no error for an empty series";
    } catch (const RaisedError& e) {
        // The whole text is compared: the procedure's own failure comes first, then the general
        // one after a carriage return.
        EXPECT_EQ(std::string(e.what()),
                  "SysLoadData.sld_GenerateDocNo] SQL Error executing QUENLAR_GENERATE_NUMBER for \"UTL\"/\"UTLGRD\".\r"
                  "SysLoadData.sld_GenerateDocNo] Failed to generate document number for \"UTL\"/\"UTLGRD\".");
    }
}

TEST_F(Lookups, DocumentNumberWithoutARowIsZero) {
    const StoredProcedure* found = findStoredProcedure("QUENLAR_GENERATE_NUMBER");
    ASSERT_NE(found, nullptr);
    // Copied by value before the name is registered again, so that the real procedure can be put
    // back whatever becomes of the entry behind found.
    StoredProcedure original = *found;
    std::vector<std::string> seen;
    // The replacement writes to the local vector seen through a reference, so it must be
    // unregistered before this test returns.
    registerStoredProcedure("QUENLAR_GENERATE_NUMBER", [&seen](Connection&, const std::vector<std::string>& args) {
        seen = args;
        // Has the NUMBER column but no row: the call succeeds without delivering a number.
        return Dataset(std::vector<std::string>{"NUMBER"});
    });
    std::string r;
    // Catching an exception here keeps the test running, so the next line still restores the real
    // procedure.
    EXPECT_NO_THROW(r = sld_GenerateDocNo(" 01 ", "001", "POS", "POSASL"));
    registerStoredProcedure("QUENLAR_GENERATE_NUMBER", original);
    EXPECT_EQ(r, "0");
    EXPECT_EQ(seen, (std::vector<std::string>{"01", "001", "POS", "POSASL"}));
}

} // namespace
} // namespace qnl
