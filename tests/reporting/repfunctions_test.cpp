// The report script functions: registration, results against a fixed log-in
// context, and the look-ups against a small company database.
#include <gtest/gtest.h>

#include <set>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/params.h"
#include "platform/ui/window.h"
#include "reporting/engine/engine.h"
#include "reporting/repfunctions.h"
#include "reporting/reprequest.h"
#include "support/fixture.h"

namespace qnl {
namespace {

using report::Value;

std::string call(const std::string& name, std::vector<Value> args = {}) { return rep_CallFunction(name, args).asText(); }

// Fills the globals that the functions read. Company and branch values differ from each other, so
// a function that reads the wrong one fails its case. gDebBranch is 000 while gBranch is 001,
// which matters for the debtor balance: its row is stored under 000.
void setContext() {
    gCO = "01"; gBranch = "001"; gDebBranch = "000";
    gCOName = "Demo Trading";
    gCOBusAdd1 = "A1"; gCOBusAdd2 = "A2"; gCOBusAdd3 = "A3"; gCOBusAdd4 = "A4";
    gCOPhone = "021 555 0101"; gCOFax = "021 555 0102"; gCOEMail = "info@demo.test"; gCOVatNo = "4001234567";
    gCORegNo = "2001/123456/07"; gCOWebSite = "www.demo.test"; gCOBankName = "First Bank"; gCOBranchName = "Gardens";
    gCOBranchCode = "250655"; gCOAccNo = "62001234567"; gCOAccName = "Demo Trading (Pty) Ltd";
    gBRName = "Main Street"; gBRShortName = "MAIN"; gBRBusAdd1 = "B1"; gBRBusAdd2 = "B2"; gBRBusAdd3 = "B3"; gBRBusAdd4 = "B4";
    gBRPhone = "021 555 0200"; gBRFax = "021 555 0201"; gBREMail = "main@demo.test"; gBRWebSite = "main.demo.test";
    gBRBankName = "Second Bank"; gBRBranchName = "Long St"; gBRBranchCode = "632005"; gBRAccNo = "4071234567";
    gBRAccName = "Main Street Store"; gBRVATNo = "4009876543"; gBRRegNo = "2005/654321/07";
    gUserCode = "ENDOFDAY"; gUserName = "Day End Service"; gDefAccount = "CASH001";
    gVersion = "1.12.16"; gImagePath = "";
    gRepName = "RPS004"; gRepDesc = "Daily Sales Summary";
    // The criteria are global and outlive a test, so lines added earlier must go before the next
    // results are compared.
    sr_InitRepCriteria();
}

// Fixes the count, order and signatures of the registrations. CompanyAddress is registered twice
// under the same class, which is why 60 entries hold only 59 different class names and 59
// different script names.
TEST(ReportFunctions, Registration) {
    const auto& regs = rep_FunctionClasses();
    // The suite's 58 registrations, then the program's own two.
    ASSERT_EQ(regs.size(), 60u);
    std::set<std::string> classes, names;
    int addressCount = 0;
    for (size_t i = 0; i < regs.size(); ++i) {
        classes.insert(regs[i].className);
        names.insert(regs[i].scriptName);
        EXPECT_EQ(regs[i].Category(), "Quenlar Functions");
        if (regs[i].scriptName == "CompanyAddress") {
            ++addressCount;
            EXPECT_EQ(regs[i].className, "rep_GetCompanyAddress");
        }
    }
    EXPECT_EQ(classes.size(), 59u);
    EXPECT_EQ(names.size(), 59u);
    EXPECT_EQ(addressCount, 2);
    // The second CompanyAddress sits between GetLargeImage and AmtInWords.
    for (size_t i = 0; i + 2 < regs.size(); ++i)
        if (regs[i].scriptName == "GetLargeImage") {
            // The loop stops two short of the end, so that i + 1 and i + 2 stay inside the list.
            EXPECT_EQ(regs[i + 1].scriptName, "CompanyAddress");
            EXPECT_EQ(regs[i + 2].scriptName, "AmtInWords");
        }
    EXPECT_EQ(regs.front().scriptName, "CompanyName");
    // Index 57 is the last of the suite's 58 entries; 58 and 59 are the program's own. A
    // registration added before them moves these positions and the totals above.
    EXPECT_EQ(regs[57].scriptName, "DefaultCashAccount");
    EXPECT_EQ(regs[58].scriptName, "GetBranchTenderType");
    EXPECT_EQ(regs[59].scriptName, "SelectionIsAll");
    // Keyed by class name, not by the script name used in templates.
    std::set<std::string> noParams = {"rep_GetUserName", "rep_GetVersion", "rep_GetReportName", "rep_GetSmallImage",
                                      "rep_GetLargeImage", "rep_GetTenderType1", "rep_GetTenderType2",
                                      "rep_GetTenderType3", "rep_GetTenderType4"};
    // hasParams does not mean that arguments are required: rep_GetCompanyAddress is not in the set
    // above, so it must report true, yet the next test calls CompanyAddress with none.
    for (auto& r : regs) EXPECT_EQ(r.hasParams, !noParams.count(r.className)) << r.className;
    for (auto& r : regs) {
        if (r.scriptName == "WHName") {
            EXPECT_EQ(r.signature, "function WHName(aCompany: String; aBranch: String; aWH: String): string;");
            EXPECT_EQ(r.paramCount, 3);
        }
    }
    rep_RegisterFunctions();
    // The table that templates use holds one entry for each script name, so the two CompanyAddress
    // registrations count once and 60 become 59.
    EXPECT_EQ(report::reportFunctions().size(), 59u);
}

// Needs no database: these functions answer from the globals of setContext. The image names show
// how the context enters a result, as 01001 in the small logo's name is company 01 followed by
// branch 001.
TEST(ReportFunctions, ResultsOfTheContext) {
    setContext();
    struct Case { const char* name; const char* result; } cases[] = {
        {"CompanyName", "01 - Demo Trading"},
        {"CompanyNameOnly", "Demo Trading"},
        {"CompanyAddress", "A1\r\nA2\r\nA3\r\nA4"},
        {"CompanyAddress01", "A1"}, {"CompanyAddress02", "A2"}, {"CompanyAddress03", "A3"}, {"CompanyAddress04", "A4"},
        {"CompanyPhone", "021 555 0101"}, {"CompanyFax", "021 555 0102"}, {"CompanyEMail", "info@demo.test"},
        {"CompanyVATNo", "4001234567"}, {"CompanyRegNo", "2001/123456/07"}, {"CompanyWebSite", "www.demo.test"},
        {"CompanyBankDetails", "Bank Name   : First Bank\r\nBranch Code : 250655\r\nAccount No. : 62001234567"},
        {"CompanyBankName", "First Bank"}, {"CompanyBankBranchName", "Gardens"}, {"CompanyBankBranchCode", "250655"},
        {"CompanyBankAccNo", "62001234567"}, {"CompanyBankAccName", "Demo Trading (Pty) Ltd"},
        {"BranchName", "001-Main Street"}, {"BranchNameOnly", "Main Street"}, {"BranchShortName", "MAIN"},
        {"BranchSpecificAddress", "B1\r\nB2\r\nB3\r\nB4"},
        {"BranchAddress01", "B1"}, {"BranchAddress02", "B2"}, {"BranchAddress03", "B3"}, {"BranchAddress04", "B4"},
        {"BranchTelephone", "021 555 0200"}, {"BranchFax", "021 555 0201"}, {"BranchEMail", "main@demo.test"},
        {"BranchWebSite", "main.demo.test"}, {"BranchBankName", "Second Bank"}, {"BranchBankBranchName", "Long St"},
        {"BranchBankBranchCode", "632005"}, {"BranchBankAccNo", "4071234567"}, {"BranchBankAccName", "Main Street Store"},
        {"BranchVATNo", "4009876543"}, {"BranchRegNo", "2005/654321/07"},
        {"UserName", "[ENDOFDAY] - Day End Service"}, {"Version", "1.12.16"},
        {"ReportName", "(RPS004) - Daily Sales Summary"},
        {"GetSmallImage", "01001-LOGO-SMALL-1.jpg"}, {"GetLargeImage", "LOGO-FULL-01.jpg"},
        {"GetLblType", "NORMAL"}, {"RePrint", "False"}, {"DefaultCashAccount", "CASH001"},
        {"SelectionCriteria", ""}, {"SelectionCriteriaLines", "0"},
    };
    for (auto& c : cases) EXPECT_EQ(call(c.name), c.result) << c.name;
    // Names are not case-sensitive in templates.
    EXPECT_EQ(call("companyname"), "01 - Demo Trading");

    // The label is trimmed and filled with dots to 12 characters, then come a colon, a space, the
    // value and a lone carriage return. Branch has 6 letters and gets 6 dots; From Date has 9
    // characters and gets 3.
    sr_AddRepCriteria("Branch", "001 - Main Street");
    sr_AddRepCriteria(" From Date ", "2026/03/01");
    EXPECT_EQ(call("SelectionCriteria"), "Branch......: 001 - Main Street\rFrom Date...: 2026/03/01\r");
    EXPECT_EQ(call("SelectionCriteriaLines"), "2");
    sr_InitRepCriteria();

    // Whether a selection line is for every code, as a template asks it.
    struct IsAll { const char* value; bool all; } isAll[] = {
        {"*ALL* - ", true}, {" *ALL*  - ", true}, {"*ALL*", true}, {"001 - Main Street", false}, {"*ALLX - ", false}};
    // Each turn starts from empty criteria, so the line under test is the only one. Spaces around
    // the value and around *ALL* do not matter, but *ALLX shows that a matching beginning is not
    // enough.
    for (auto& c : isAll) {
        sr_InitRepCriteria();
        sr_AddRepCriteria("Branch", c.value);
        // The label is found without regard to case: branch finds the line added as Branch.
        EXPECT_EQ(rep_CallFunction("SelectionIsAll", {Value::str("branch")}).asBool(), c.all) << c.value;
        // A label with no criteria line counts as not being for all codes.
        EXPECT_FALSE(rep_CallFunction("SelectionIsAll", {Value::str("Till")}).asBool());
    }
    sr_InitRepCriteria();
}

// The function takes its amount as text. Surrounding spaces are ignored, and empty or non-numeric
// text counts as zero. An amount that ntw_NumToWords would raise on gives an empty string here.
TEST(ReportFunctions, AmountInWords) {
    setContext();
    ui::ScriptedWindow w;
    ui::setWindow(&w);
    struct Case { const char* in; const char* out; } cases[] = {
        {"1234.56", "ONE THOUSAND TWO HUNDRED THIRTY FOUR RANDS AND FIFTY SIX  CENTS "},
        {"5", "FIVE RANDS ONLY "},
        {"not a number", "ZERO RANDS ONLY "},
        {"", "ZERO RANDS ONLY "},
        {" 12.34 ", " TWELVE RANDS AND THIRTY FOUR  CENTS "},
        {"12.345", ""},
        {"99999999999", ""},
    };
    for (auto& c : cases) EXPECT_EQ(call("AmtInWords", {Value::str(c.in)}), c.out) << c.in;
    // The two that cannot be written leave a line in the run log, and nothing is raised.
    std::string log = gEODLogs.text();
    // The log is searched, not compared whole, because it is global and may hold other lines.
    EXPECT_NE(log.find("AmtInWords: amount 12.345 has more than two decimals"), std::string::npos) << log;
    EXPECT_NE(log.find("AmtInWords: amount 99999999999 is out of range"), std::string::npos) << log;
    // The window is a local of this test, so the global pointer to it must be cleared before it
    // goes out of scope.
    ui::setWindow(nullptr);
}

// Gives each look-up test its own temporary suite, since gtest builds a new fixture object for
// every test. The connection, parameters and window pointer are globals that outlive the fixture,
// so TearDown has to reset them.
class ReportLookups : public ::testing::Test {
protected:
    void SetUp() override {
        setContext();
        ui::setWindow(&window);
        // The functions read through this global connection, while the test writes its rows
        // through suite.company().
        gData.Quenlar.open(suite.connectionString("company"));
        auto& co = suite.company();
        // Warehouse W01 exists in two companies under different names, so a look-up that ignored
        // the company could return the wrong one. The eight debtor amounts are all different and
        // non-zero, and leaving one out changes the total of 1130.75.
        co.execute(
            "INSERT INTO [SYSWH] ([CO], [BRANCH], [WH], [WHNAME]) VALUES ('01', '001', 'W01', 'Main Warehouse') ;"
            "INSERT INTO [SYSWH] ([CO], [BRANCH], [WH], [WHNAME]) VALUES ('01', '001', 'W02', 'Back Store') ;"
            "INSERT INTO [SYSWH] ([CO], [BRANCH], [WH], [WHNAME]) VALUES ('02', '005', 'W01', 'Other Company') ;"
            "INSERT INTO [DEBBalance] ([CO], [Branch], [Account], [AP], [DCurr], [D030], [D060], [D090], [D120], [D150], [D180], [DOver])"
            " VALUES ('01', '000', 'D100', '202603', '100.5', '20', '3', '0.25', '1', '2', '4', '1000') ;"
            "INSERT INTO [SYSMESSAGE] ([CO], [BRANCH], [MODCODE], [MSGCODE], [MSGTEXT]) VALUES ('01', '001', 'POS', 'FOOT1', 'Thank you for shopping') ;"
            "INSERT INTO [SysBranch] ([CO], [Branch], [BRName]) VALUES ('01', '001', 'Main Street') ;"
            "INSERT INTO [SysBranch] ([CO], [Branch], [BRName]) VALUES ('01', '002', 'Harbour') ;"
            "INSERT INTO [SYSTender] ([CO], [TenderType], [TenderDesc]) VALUES ('01', 'CSH', 'Cash') ;"
            "INSERT INTO [SYSTender] ([CO], [TenderType], [TenderDesc]) VALUES ('01', 'CRD', 'Credit Card') ;"
            "INSERT INTO [SYSTender] ([CO], [TenderType], [TenderDesc]) VALUES ('01', 'VCH', 'Voucher') ;"
            "INSERT INTO [SYSTender] ([CO], [TenderType], [TenderDesc]) VALUES ('01', 'EFT', 'Transfer') ;");
        // Parameters left by an earlier test would otherwise stand beside the ones added here.
        gParameters.clear();
        auto param = [](int no, const char* v) {
            gParameters.push_back(std::make_unique<TParameter>(TParameter{"BRANCH", no, "", v}));
        };
        // Parameter 2 names the warehouse used when WHName gets three empty arguments. Parameters
        // 10 to 13 hold the codes for tender types 1 to 4, so type n is found at 9 + n.
        param(2, "W02");
        param(10, "CSH");
        param(11, "CRD");
        param(12, "VCH");
        param(13, "EFT");
    }
    // Runs before the members are destroyed, so the connection is closed while the temporary suite
    // still exists.
    void TearDown() override {
        gData.Quenlar.close();
        gParameters.clear();
        ui::setWindow(nullptr);
    }
    test::TempSuite suite;
    // A member rather than a local of SetUp, because the global pointer uses it for the whole
    // test, and so that a test can look at its dialogs afterwards.
    ui::ScriptedWindow window;
};

// Empty company and branch arguments stand for the logged-in ones. A key with no row gives an
// empty name, or 0 for a balance. A tender number outside 1 to 4 gives an empty name; 1e300 also
// checks that a number too big for any integer type is handled.
TEST_F(ReportLookups, AgainstTheCompanyDatabase) {
    struct Case { const char* name; std::vector<Value> args; const char* result; } cases[] = {
        {"WHName", {Value::str(""), Value::str(""), Value::str("")}, "Back Store"},
        {"WHName", {Value::str("01"), Value::str("001"), Value::str("W01")}, "Main Warehouse"},
        {"WHName", {Value::str("02"), Value::str("005"), Value::str("")}, ""},
        {"WHName", {Value::str("02"), Value::str("005"), Value::str("W01")}, "Other Company"},
        {"WHName", {Value::str("01"), Value::str("001"), Value::str("W99")}, ""},
        {"GetDebtorBalance", {Value::str("D100"), Value::number(202603)}, "1130.75"},
        {"GetDebtorBalance", {Value::str("D100"), Value::number(202604)}, "0"},
        {"GetDebtorBalance", {Value::str("D999"), Value::number(202603)}, "0"},
        {"GetMessage", {Value::str("POS"), Value::str("FOOT1")}, "Thank you for shopping"},
        {"GetMessage", {Value::str("POS"), Value::str("FOOT9")}, ""},
        {"GetMessage", {Value::str(""), Value::str("FOOT1")}, ""},
        {"GetDBBranchName", {Value::str(""), Value::str("")}, "Main Street"},
        {"GetDBBranchName", {Value::str("01"), Value::str("002")}, "Harbour"},
        {"GetDBBranchName", {Value::str("01"), Value::str("009")}, ""},
        {"GetTenderType1", {}, "Cash"},
        {"GetTenderType2", {}, "Credit Card"},
        {"GetTenderType3", {}, "Voucher"},
        {"GetTenderType4", {}, "Transfer"},
        // The logged-in branch's names as loaded, another branch's from its own parameter.
        {"GetBranchTenderType", {Value::str("001"), Value::number(1)}, "Cash"},
        {"GetBranchTenderType", {Value::str(""), Value::number(4)}, "Transfer"},
        {"GetBranchTenderType", {Value::str("002"), Value::number(2)}, "Voucher"},
        {"GetBranchTenderType", {Value::str("002"), Value::number(3)}, ""},
        {"GetBranchTenderType", {Value::str("001"), Value::number(0)}, ""},
        {"GetBranchTenderType", {Value::str("001"), Value::number(5)}, ""},
        {"GetBranchTenderType", {Value::str("001"), Value::number(1e300)}, ""},
    };
    // Branch 002 gets its own tender codes: parameter 11 makes type 2 Voucher, where the logged-in
    // branch has Credit Card. Parameter 12 is present but empty, so type 3 has no name.
    suite.company().execute("INSERT INTO SYSParameter ( CO, Branch, ModCode, UserCode, ParamNo, ParamValue ) VALUES "
                            "( '01', '002', '', '', '11', 'VCH' ), ( '01', '002', '', '', '12', '' ) ;");
    for (auto& c : cases) EXPECT_EQ(call(c.name, c.args), c.result) << c.name;
}

// With their tables dropped, the functions still return a value: WHName an empty string, the
// balance 0, and the message and tender functions a text starting with ERROR. Nothing may be
// raised or shown as a dialog.
TEST_F(ReportLookups, FailuresNeverReachTheTemplate) {
    suite.company().execute("DROP TABLE SYSMESSAGE ; DROP TABLE SYSTender ; DROP TABLE SYSWH ; DROP TABLE DEBBalance ;");
    EXPECT_EQ(call("WHName", {Value::str(""), Value::str(""), Value::str("")}), "");
    EXPECT_EQ(call("GetDebtorBalance", {Value::str("D100"), Value::number(202603)}), "0");
    // rfind with position 0 tests only the start of the text, so the wording after the prefix is
    // left open.
    EXPECT_EQ(call("GetMessage", {Value::str("POS"), Value::str("FOOT1")}).rfind("ERROR : ", 0), 0u);
    EXPECT_EQ(call("GetTenderType1").rfind("ERROR : ", 0), 0u);
    EXPECT_EQ(call("GetBranchTenderType", {Value::str("001"), Value::number(1)}).rfind("ERROR : ", 0), 0u);
    EXPECT_EQ(call("GetBranchTenderType", {Value::str("002"), Value::number(1)}).rfind("ERROR : ", 0), 0u);
    // SysBranch was not dropped, so the connection must still answer after the failed queries.
    EXPECT_EQ(call("GetDBBranchName", {Value::str(""), Value::str("")}), "Main Street");
    EXPECT_TRUE(window.dialogs.empty());
}

} // namespace
} // namespace qnl
