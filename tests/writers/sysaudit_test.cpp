/*
 * Checks the audit writer on two levels. The TSysAudit class validates a record, while the saud_
 * functions fill one from global fields and the log-in globals. A caller runs
 * saud_InitAuditFields, sets the saud_ fields, calls saud_Write_Audit and runs the text left in
 * saud_ReturnSQL itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "writers/session.h"
#include "writers/sysaudit.h"

namespace qnl {
namespace {

TEST(SysAuditWriter, ChecksLastFailingWinsAndStampsAreRefused) {
    TSysAudit a;
    struct Case { const char* name; void (*edit)(TSysAudit&); const char* result; };
    // The checks all run and the last failure is returned: a wholly blank record gives 7, and a
    // missing time and user give 6, not 5.
    const Case cases[] = {
        {"all blank", [](TSysAudit&) {}, "7 - TimeStamp MacID is Blank"},
        {"company only", [](TSysAudit& a) { a.Branch = "B1"; a.MODCode = "STK"; a.DTODate = "d"; a.DTOTime = "t";
                                            a.DTOUser = "u"; a.DTOMACID = "m"; }, "1 - Company Code is Blank"},
        {"module", [](TSysAudit& a) { a.CO = "01"; a.Branch = "B1"; a.DTODate = "d"; a.DTOTime = "t"; a.DTOUser = "u";
                                      a.DTOMACID = "m"; }, "3 - Module Code is Blank"},
        {"time and user", [](TSysAudit& a) { a.CO = "01"; a.Branch = "B1"; a.MODCode = "STK"; a.DTODate = "d";
                                             a.DTOMACID = "m"; }, "6 - TimeStamp User is Blank"},
    };
    for (const auto& c : cases) {
        a.Prepare();
        c.edit(a);
        EXPECT_EQ(a.GenerateSQL(), c.result) << c.name;
    }
}

class SaudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: it blanks the branch and takes the module from gModCode, so it would
        // undo the values set below.
        saud_InitAuditFields();
        saud_Branch = "B1";
        saud_ModCode = "STK";
        saud_FormCode = "STKMSU";
        saud_FieldName = "BUYCOSTEXCL";
        saud_StockCode = "ITEM1";
    }
    test::WriterSession s;
};

TEST_F(SaudTest, RequiredGlobalsFirstFailure) {
    struct Case { const char* name; void (*edit)(); const char* msg; };
    // These checks stop at the first failure, so branch and form together report the branch. The
    // company is not among them; its numbered message is the one TSysAudit gives.
    const Case cases[] = {
        {"branch and form", [] { saud_Branch = " "; saud_FormCode = ""; }, "Branch Code Blank"},
        {"module", [] { saud_ModCode = ""; saud_FormCode = ""; }, "Module Code Blank"},
        {"form", [] { saud_FormCode = ""; }, "Form Code Blank"},
        {"company", [] { gCO = ""; }, "1 - Company Code is Blank"},
    };
    for (const auto& c : cases) {
        // Called by hand to restore the fields that the previous case blanked. It does not touch
        // gCO, which is why that is set separately.
        SetUp();
        gCO = "01";
        // A marker that shows a refused write leaves the earlier text alone.
        saud_ReturnSQL = "kept";
        c.edit();
        EXPECT_FALSE(saud_Write_Audit()) << c.name;
        EXPECT_EQ(saud_ReturnMsg, c.msg) << c.name;
        EXPECT_EQ(saud_ReturnSQL, "kept") << c.name;
    }
    gCO = "01";
}

TEST_F(SaudTest, InitSetsTheModuleAndWritesCutValues) {
    gModCode = "GSM";
    saud_InitAuditFields();
    EXPECT_EQ(saud_ModCode, "GSM");
    EXPECT_EQ(saud_Branch, "");
    // Puts back the branch and the "STK" module that the call above replaced.
    SetUp();
    saud_FieldName = std::string(40, 'F');
    saud_FieldDesc = std::string(80, 'D');
    saud_Description1 = "O'Neil's item";
    saud_OldValue = 12.5;
    saud_NewValue = 13;
    saud_OldText = "12.5";
    saud_NewText = "13";
    ASSERT_TRUE(saud_Write_Audit()) << saud_ReturnMsg;
    EXPECT_EQ(saud_ReturnSQL.rfind("INSERT INTO SYSAUDIT ( [CO], [Branch], [ModCode], [FormCode], [Account], [StockCode], "
                                   "[LinkCode], [Description1], [FieldName], [Fielddesc], [Oldtext], [Newtext], "
                                   "[OldValue], [NewValue], [DTODate], [DTOTime], [DTOUser], [DTOMacID] ) VALUES ( ",
                                   0),
              0u);
    // The stamps are not set by the test: they come from the session's fixed clock, gUserCode and
    // gPCName.
    EXPECT_NE(saud_ReturnSQL.find("'12.5','13','12.5','13','2026/12/16','01:02:03','EODUSER','PC1')"), std::string::npos)
        << saud_ReturnSQL;
    s.company().execute(saud_ReturnSQL);
    auto ds = s.company().query("SELECT * FROM SYSAUDIT");
    ASSERT_EQ(ds.recordCount(), 1);
    // Long texts are cut, not refused: 40 characters to 30 here and 80 to 50 for the description.
    EXPECT_EQ(ds.fieldByName("FieldName").asString(), std::string(30, 'F'));
    EXPECT_EQ(ds.fieldByName("FieldDesc").asString(), std::string(50, 'D'));
    EXPECT_EQ(ds.fieldByName("Description1").asString(), "O'Neil's item");
    EXPECT_EQ(ds.fieldByName("ModCode").asString(), "STK");
    EXPECT_EQ(ds.fieldByName("CO").asString(), "01");
}

} // namespace
} // namespace qnl
