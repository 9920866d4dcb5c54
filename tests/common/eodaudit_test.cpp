/*
 * Checks the audit rows written for a day-end step: the mandatory field checks, the insert at the
 * start, the update at the end and the exact SQL of both. The record is a set of seod_ globals
 * that callers fill before calling seod_Write_Audit or seod_Update_EODAudit; a refusal returns
 * false with its reason in seod_ReturnMsg. The globals keep their values between calls, so an
 * update finds the row by the key fields left from the write.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "support/login_fixture.h"

namespace qnl {
namespace {

// Gives a complete start record. It clears the fields first, so notes, end date and end time from
// an earlier case do not leak into the next one.
void fillStart() {
    seod_InitAuditFields();
    seod_CO = "01";
    seod_Branch = "001";
    seod_RunDate = "2026/03/14";
    seod_FormCode = "EOD010";
    seod_FormDesc = "Update Daily Costs";
    seod_StartDate = "2026/03/15";
    seod_StartTime = "10:20:30";
    seod_Status = "0";
}

// One field is blanked per case while the rest stay valid, so the reason must name that field.
// Spaces and a tab count as blank too.
TEST(StepAuditChecks, FirstBlankMandatoryFieldIsRefusedInOrder) {
    struct Case {
        std::string* field;
        std::string value;
        std::string reason;
    } cases[] = {
        {&seod_CO, "", "Company Code is Blank"},
        {&seod_Branch, "  ", "Branch Code is Blank"},
        {&seod_RunDate, "", "Run Date is Blank"},
        {&seod_FormCode, "", "Form Code is Blank"},
        {&seod_FormDesc, "\t", "Form Description is Blank"},
        {&seod_StartDate, "", "Start Date is Blank"},
        {&seod_StartTime, "        ", "Start Time is Blank"},
    };
    for (const auto& c : cases) {
        fillStart();
        *c.field = c.value;
        EXPECT_FALSE(seod_Write_Audit());
        EXPECT_EQ(seod_ReturnMsg, c.reason);
    }
    fillStart();
    // With two fields blank the company is reported, because it is checked before the branch.
    seod_CO.clear();
    seod_Branch.clear();
    EXPECT_FALSE(seod_Write_Audit());
    EXPECT_EQ(seod_ReturnMsg, "Company Code is Blank");

    seod_InitAuditFields();
    for (auto* f : {&seod_CO, &seod_Branch, &seod_RunDate, &seod_FormCode, &seod_FormDesc, &seod_StartDate,
                    &seod_StartTime, &seod_EndDate, &seod_EndTime, &seod_Status, &seod_Notes, &seod_ReturnMsg})
        EXPECT_TRUE(f->empty());
}

class StepAudit : public ::testing::Test {
protected:
    test::LoginFixture fx;
    void SetUp() override { ASSERT_TRUE(fx.logIn()) << gErrorMsg; }
    // Starts at FROM, so a test puts its own SELECT in front and can append further conditions
    // after the form code.
    const std::string key = " FROM SysEODAudit WHERE CO = '01' AND Branch = '001' AND RunDate = '2026/03/14' "
                            "AND FormCode = 'EOD010'";
};

TEST_F(StepAudit, StartInsertsEveryRunAndTheUpdateReachesAllRowsOfTheKey) {
    fillStart();
    seod_Notes = "it's started";
    ASSERT_TRUE(seod_Write_Audit()) << seod_ReturnMsg;
    EXPECT_EQ(fx.companyValue("SELECT FormDesc" + key), "Update Daily Costs");
    EXPECT_EQ(fx.companyValue("SELECT Notes" + key), "it's started");
    EXPECT_EQ(fx.companyValue("SELECT Status" + key), "0");

    // The same date run a second time.
    fillStart();
    // The key does not have to be unique: a rerun adds a second row instead of failing or
    // replacing the first.
    ASSERT_TRUE(seod_Write_Audit());
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key), 2);

    // The key fields still hold the values from fillStart, so the update matches both rows and
    // gives both the same status and notes.
    seod_EndDate = "2026/03/15";
    seod_EndTime = "";   // a blank end time is accepted
    seod_Status = "9";
    seod_Notes = "12 records";
    ASSERT_TRUE(seod_Update_EODAudit()) << seod_ReturnMsg;
    EXPECT_EQ(fx.companyCount("SELECT COUNT(*)" + key + " AND Status = '9' AND Notes = '12 records'"), 2);
    EXPECT_EQ(fx.companyValue("SELECT EndDate" + key), "2026/03/15");
}

// The audit write uses the shared buffer gSQL and starts it afresh. A statement still queued there
// is neither run nor kept, so callers must execute their own batch before writing an audit row.
TEST_F(StepAudit, APendingStatementIsDiscardedByTheAuditWrite) {
    sfg_AddSQL("UPDATE SysCompany SET COFax = 'lost' WHERE CO = '01'", "NEW");
    fillStart();
    ASSERT_TRUE(seod_Write_Audit());
    EXPECT_NE(fx.companyValue("SELECT COFax FROM SysCompany WHERE CO = '01'"), "lost");
    EXPECT_TRUE(gSQL.empty());
}

TEST_F(StepAudit, ExecutionFailuresCarryTheServersMessage) {
    // The fields pass the blank checks, and without the table the failure comes from execution
    // instead.
    fx.execCompany("DROP TABLE SysEODAudit");
    fillStart();
    EXPECT_FALSE(seod_Write_Audit());
    EXPECT_EQ(seod_ReturnMsg.rfind("Audit Write SQL Error : ", 0), 0u) << seod_ReturnMsg;
    // Longer than the bare prefix means that some text from the server follows it.
    EXPECT_GT(seod_ReturnMsg.size(), std::string("Audit Write SQL Error : ").size());
    EXPECT_FALSE(seod_Update_EODAudit());
    EXPECT_EQ(seod_ReturnMsg.rfind("Audit Update SQL Error : ", 0), 0u) << seod_ReturnMsg;
}

std::string failureFile() {
    // Binary mode keeps the CR LF line end that the expected texts contain.
    std::ifstream f(gEXEPath + "SQL/SQLError-Quenlar.TXT", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(StepAudit, StatementsHaveTheirFixedForm) {
    // A refused batch leaves its exact text in the failure file.
    fx.execCompany("DROP TABLE SysEODAudit");
    fillStart();
    // The apostrophe must be doubled in the statement, while blank end date, end time and message
    // are written as '' and not left out.
    seod_Notes = "O'Neil";
    EXPECT_FALSE(seod_Write_Audit());
    EXPECT_EQ(failureFile(),
              "INSERT INTO SysEODAudit ( [CO], [Branch], [RunDate], [FormCode], [FormDesc], [StartDate], [StartTime], "
              "[EndDate], [EndTime], [Status], [ReturnMsg], [Notes]    ) VALUES ( '01','001','2026/03/14','EOD010',"
              "'Update Daily Costs','2026/03/15','10:20:30','','','0','','O''Neil') ;\r\n");
    seod_EndDate = "2026/03/15";
    seod_EndTime = "10:20:31";
    seod_Status = "9";
    // The failed write left its error text in this field, and the expected update has it blank.
    // Notes are not set again and still hold the earlier value.
    seod_ReturnMsg = "";
    EXPECT_FALSE(seod_Update_EODAudit());
    EXPECT_EQ(failureFile(),
              "UPDATE SysEODAudit SET [EndDate] = '2026/03/15',[Endtime] = '10:20:31',[Status] = '9',[Returnmsg] = '',"
              "[Notes] = 'O''Neil' WHERE CO = '01' AND Branch = '001' AND RunDate = '2026/03/14' AND FormCode = 'EOD010' "
              ";\r\n");
}

} // namespace
} // namespace qnl
