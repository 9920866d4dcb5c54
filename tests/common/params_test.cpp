/*
 * Checks how parameters, VAT rates and access rules are loaded from the common and company
 * databases, and what the look-ups make of them. The login in SetUp performs a first load into
 * global lists such as gParameters and gAccessRules, and into arrays such as gParam_STK, indexed
 * by parameter number. Tests assert on that state directly, or change a table or a global and load
 * again. A failing loader returns false and leaves its reason in gErrorMsg.
 */
#include <gtest/gtest.h>

#include "common/globals.h"
#include "common/installation.h"
#include "common/login.h"
#include "common/params.h"
#include "support/login_fixture.h"

namespace qnl {
namespace {

// Compares the code with regard to case, unlike sfqnl_GetParam, so records under "STK" and "stk"
// are counted apart.
int recordsOf(const std::string& code, int no) {
    int n = 0;
    for (const auto& p : gParameters)
        if (p->ParamCode == code && p->ParamNo == no) ++n;
    return n;
}

class Params : public ::testing::Test {
protected:
    test::LoginFixture fx;
    void SetUp() override { ASSERT_TRUE(fx.logIn()) << gErrorMsg; }
};

TEST_F(Params, OverridePrioritiesAndArraysOnARealCompany) {
    // The got values are copied while the table is built, before the first comparison. For STK 12
    // the sources disagree: the override became a second record whose value reached the array
    // (OVR), while the look-up ignores case and stops at the first record, the definition (DEF).
    struct Case {
        const char* what;
        std::string got, expected;
    } cases[] = {
        {"company row fills the company array", gParam_CO[10], "C10"},
        {"branch row beats the branch parameter's default", gParam_Branch[10], "B10 at 001"},
        {"company-wide rows are read for CRD", gParam_CRD[3], "C3 company"},
        {"a branch module row wins over the company-wide one of STK", gParam_STK[5], "S5 at 001"},
        {"a company-wide STK row alone is not read", gParam_STK[6], "S6"},
        {"the case-mismatched override reaches the array", gParam_STK[12], "OVR"},
        {"... while the look-up finds the definition first", sfqnl_GetParam("STK", 12), "DEF"},
        {"look-up ignores the case of the code", sfqnl_GetParam("stk", 5), "S5 at 001"},
        {"user-group parameter through the look-up", sfqnl_GetParam("USER", 7), "U7 admin"},
        {"number 0 is kept in the list", sfqnl_GetParam("SYS", 0), "zero"},
        {"number 301 is kept in the list", sfqnl_GetParam("SYS", 301), "big"},
        {"number 0 stays out of the array", gParam_SYS[0], ""},
        {"defaults without overrides", gParam_SYS[118], "N"},
        {"absent parameter", sfqnl_GetParam("SYS", 999), ""},
        {"ledger parameters", gParam_GLG[29], "6"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(recordsOf("STK", 12) + recordsOf("stk", 12), 2) << "a second record for the case-mismatched code";
    // No array holds user parameters.
    EXPECT_EQ(par_ArrayFor("USER"), nullptr);
    // Index 7 is the number of the USER parameter, so a value written to the wrong array would
    // show up there.
    for (auto* a : {&gParam_CO, &gParam_Branch, &gParam_SYS, &gParam_STK}) EXPECT_NE((*a)[7], "U7 admin");
}

TEST_F(Params, ABranchWithoutOverridesGetsTheDefaultsAndNothingOfTheEarlierLoad) {
    // The value expected after the load is empty, so this text can only vanish if the load clears
    // what the arrays held before.
    gParam_POS[50] = "left over";
    ASSERT_TRUE(par_LoadParameters("01", "002")) << gErrorMsg;
    EXPECT_EQ(gParam_Branch[10], "B10 default");
    EXPECT_EQ(gParam_Branch[149], "Y");
    // Under branch 001 this was "S5 at 001"; that branch's override must not follow to 002.
    EXPECT_EQ(gParam_STK[5], "S5");
    EXPECT_EQ(gParam_CO[10], "C10");
    EXPECT_EQ(gParam_POS[50], "");
}

TEST_F(Params, VATRatesByCodeDateAndSequence) {
    // A date that no row covers yields 0, not an error: E has 12.5 in June 2025 but 0 in March
    // 2026, and S in 1999 lies before the earliest boundary date. A result of 0 thus does not say
    // whether a rate was found.
    struct Case {
        const char* code;
        const char* date;
        double rate;
    } cases[] = {
        {"S", "2026/03/15", 14},   // two rows cover the date: the lower SeqNo wins
        {"s", "2026/03/15", 14},   // code without regard to case
        {"S", "", 14},             // blank date: the server's date
        {"S", "2027/01/01", 15},   // blank dates: 2000/01/01 to 2100/01/01
        {"S", "1999/12/31", 0},
        {"E", "2025/06/30", 12.5},
        {"E", "2026/03/15", 0},
        {"Z", "2026/03/15", 0},
        {"X", "2026/03/15", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sfqnl_GetVATRate(c.code, c.date), c.rate) << c.code << " " << c.date;
    // The records keep their filled-in boundary dates.
    bool filled = false;
    for (const auto& v : gVatRates)
        if (v->VATCode == "S" && v->FromDate == "2000/01/01" && v->ToDate == "2100/01/01") filled = true;
    EXPECT_TRUE(filled);
}

TEST_F(Params, LoaderFailuresLeaveTheirReasonAndRaiseNothing) {
    struct Case {
        const char* setup;
        const char* db;  // "common" or "company"
        std::string prefix;
    } cases[] = {
        {"DELETE FROM SysTax", "company", "NO VAT Rates Found."},
        {"DROP TABLE SysTax", "company", "[SysLoadParams.par_LoadVATRates] SQL Error reading \"SysTax\".\r\""},
        {"DROP TABLE SYSGrpParam", "company",
         "[SysLoadParams.par_LoadAllParam_Overrides] SQL Error loading parameter overrides. \""},
        {"UPDATE vcSysParmControl SET ParmType = '' WHERE ParmNo = 118", "common",
         "[SysLoadParams.par_Load_ParamControl] SQL Error reading \"vcSysParmControl\".\r\""},
        {"DROP TABLE vcSysParmControl", "common",
         "[SysLoadParams.par_Load_ParamControl] SQL Error reading \"vcSysParmControl\".\r\""},
    };
    for (const auto& c : cases) {
        // Every case damages a table, so each gets a fresh fixture. The login has to precede the
        // damage, because it loads the parameters too and must succeed.
        test::LoginFixture f;
        ASSERT_TRUE(f.logIn()) << gErrorMsg;
        if (std::string(c.db) == "common") f.execCommon(c.setup);
        else f.execCompany(c.setup);
        gParam_CO[10] = "stale";
        // Starts as true, so the check below passes only if the loader itself returned false.
        bool ok = true;
        EXPECT_NO_THROW(ok = par_LoadParameters("01", "001")) << c.setup;
        EXPECT_FALSE(ok) << c.setup;
        EXPECT_EQ(gErrorMsg.substr(0, c.prefix.size()), c.prefix) << c.setup << ": " << gErrorMsg;
        // Even a failed load must not leave values of an earlier one behind.
        EXPECT_NE(gParam_CO[10], "stale") << c.setup;
    }
}

TEST_F(Params, AccessRulesDefaultsOverridesAndReportLevels) {
    // Searches the list anew at each call and returns a pointer that gAccessRules owns, or null.
    // Calling it again after each reload avoids holding a pointer into the earlier list.
    auto rule = [](const std::string& mod, int no) -> const TAccessRule* {
        for (const auto& r : gAccessRules)
            if (r->ModCode == mod && r->AccessNo == no) return r.get();
        return nullptr;
    };
    ASSERT_NE(rule("UTL", 1), nullptr);
    EXPECT_EQ(rule("UTL", 1)->AccessValue, "Y");          // SYSTEM gets every UTL rule
    EXPECT_EQ(rule("UTL", 2)->AccessValue, "N");          // ... unless an override says otherwise (group)
    EXPECT_EQ(rule("STK", 1)->AccessValue, "U");          // user row after group row
    ASSERT_NE(rule("STK", 9), nullptr);                   // override without a definition
    EXPECT_EQ(rule("STK", 9)->AccessName, "");
    // Fatal, because the three elements are indexed next.
    ASSERT_EQ(gRepAccessRules.size(), 3u);
    EXPECT_TRUE(gRepAccessRules[0]->Allowed);             // group level
    EXPECT_TRUE(gRepAccessRules[1]->Allowed);             // user level
    EXPECT_FALSE(gRepAccessRules[2]->Allowed);            // user refuses

    // Another user gets UTL only as the privileged user of the installation.
    gUserCode = "CASH1";
    ASSERT_TRUE(acc_Load_AccessControl());
    EXPECT_EQ(rule("UTL", 1)->AccessValue, "N");
    // The installation settings are consulted again at the next load, so the rewritten text takes
    // effect at once.
    fx.writeInstallation("[Installation]\nPrivilegedUserCode=CASH1\n");
    ASSERT_TRUE(acc_Load_AccessControl());
    EXPECT_EQ(rule("UTL", 1)->AccessValue, "Y");
    // The privilege covers UTL only: STK 1 is N for this user, where SYSTEM had U.
    EXPECT_EQ(rule("STK", 1)->AccessValue, "N");
    fx.writeInstallation("[Installation]\nPrivilegedUserCode=\n");
    // User code and privileged code are now both blank and would compare equal, which must not
    // count as a match.
    gUserCode = "";
    ASSERT_TRUE(acc_Load_AccessControl());
    EXPECT_EQ(rule("UTL", 1)->AccessValue, "N") << "a blank privileged code grants nothing";

    fx.execCompany("DROP TABLE SYSUserRepAccess");
    EXPECT_FALSE(acc_Load_RepAccess("01", "001", "SYSTEM"));
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this prefix.
    EXPECT_EQ(gErrorMsg.rfind("[SysLoadAccess.acc_Load_RepAccess] SQL Error on SYSUserRepAccess: ", 0), 0u) << gErrorMsg;
}

} // namespace
} // namespace qnl
