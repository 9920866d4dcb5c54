/*
 * Runs the log-in against fixture databases and checks the global company context it fills, the
 * failures it reports and the installation settings that can supply its password. Tests change
 * rows or drop tables through LoginFixture, log in through fx.logIn or seli_LogIn, then read the
 * globals and the recorded dialogs and lines. Bad data that stops the log-in gives false,
 * gLoginResult "1" and a reason in gErrorMsg. Connection and version errors are raised instead,
 * and an unreadable currency or bank shows a dialog without stopping the log-in.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/login.h"
#include "common/params.h"
#include "platform/raised_error.h"
#include "support/login_fixture.h"

namespace qnl {
namespace {

using test::LoginFixture;

TEST(LogIn, SuccessFillsTheCompanyContext) {
    LoginFixture fx;
    ASSERT_TRUE(fx.logIn()) << gErrorMsg;
    // The globals are copied into the table after the log-in, and the name tells which one differs
    // when a check fails.
    struct Case {
        const char* name;
        std::string got, expected;
    } cases[] = {
        {"gLoginResult", gLoginResult, "0"},
        {"gErrorMsg", gErrorMsg, ""},
        {"gDBDBase", gDBDBase, "QNLCO01"},
        {"gDBDefHQBranch", gDBDefHQBranch, "000"},
        {"gUserCode", gUserCode, "SYSTEM"},
        {"gUserLogInCode", gUserLogInCode, "SYSTEM"},
        {"gUserGroup", gUserGroup, "ADMIN"},
        {"gUserEMail", gUserEMail, "eod@example.com"},
        {"gDefTillNo", gDefTillNo, "999"},
        {"gDefaultPrinter", gDefaultPrinter, "Generic / Text Only"},
        {"gCO", gCO, "01"},
        {"gCOName", gCOName, "Fixture Trading"},
        {"gCOBusAdd2", gCOBusAdd2, "Townsville"},
        {"gBranch", gBranch, "001"},
        {"gBRName", gBRName, "Main Street"},
        {"gBRPhone", gBRPhone, "tel 001"},
        {"gBRCategory", gBRCategory, "B"},
        {"gBRTrading", gBRTrading, "Y"},
        {"gAPFrom", gAPFrom, "2026/03/01"},
        {"gAPTo", gAPTo, "2026/03/31"},
        {"gStkCO", gStkCO, "01"},
        {"gStkBranch", gStkBranch, "000"},
        {"gDebBranch", gDebBranch, "001"},
        {"gGlgBranch", gGlgBranch, "000"},
        {"gCCY", gCCY, "ZAR"},
        {"gCCYDesc", gCCYDesc, "South African Rand"},
        {"gCCYSymbol", gCCYSymbol, "R"},
        {"gCCYCode1", gCCYCode1, "USD"},
        {"gGLSubAcc", gGLSubAcc, "N"},
        {"gDBVersion", gDBVersion, "5.1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    // The period is a plain number, year * 100 + month: 2026 * 100 + 3 = 202603, matching the
    // range in gAPFrom and gAPTo.
    EXPECT_EQ(gAP, 202603);
    EXPECT_EQ(gCostDecimal, 2);
    EXPECT_EQ(gCCYNumCode, 710);
    EXPECT_EQ(gGLAccLen, 6);
    EXPECT_EQ(gGLSubAccLen, 2);
    EXPECT_FALSE(gDBSPID.empty());
    EXPECT_EQ(gParam_CO[10], "C10");
    EXPECT_FALSE(gVatRates.empty());
    EXPECT_FALSE(gAccessRules.empty());
    // The shared queries are closed on the way out.
    EXPECT_TRUE(gData.vLoadQuery1.isEmpty());
    EXPECT_TRUE(gData.vQuery1.isEmpty());
    EXPECT_TRUE(cData.vcLoadQuery1.isEmpty());
    EXPECT_TRUE(fx.window().dialogs.empty());
}

// Logs in twice on one fixture: branch 001 keeps the company's own details, while branch 002 puts
// its name, address, phone and bank in their place.
TEST(LogIn, BranchReplacesCompanyDetailsAndDefaultBankIsRead) {
    LoginFixture fx;
    // Parameter 69 names the default bank and 40 the number of cost decimals. Blank branch, module
    // and user codes make them company-wide.
    fx.execCompany("INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) "
                   "VALUES ('01', '', '', '', '69', 'FNB'), ('01', '', '', '', '40', ' 3')");
    ASSERT_TRUE(fx.logIn()) << gErrorMsg;
    // These two come from the bank's row, which is read because parameter 69 is filled.
    EXPECT_EQ(gCOBankName, "Default Bank");
    EXPECT_EQ(gCOAccNo, "99887766");
    EXPECT_EQ(gCostDecimal, 3);  // " 3": one character after trimming
    EXPECT_EQ(gCOName, "Fixture Trading");

    // Branch 002 has branch parameter 149 "Y": reports print the branch as the company.
    ASSERT_TRUE(fx.logIn(LoginFixture::kBranch2)) << gErrorMsg;
    EXPECT_EQ(gBranch, "002");
    EXPECT_EQ(gCOName, "Harbour");
    EXPECT_EQ(gCOBusAdd1, "Harbour 1");
    EXPECT_EQ(gCOPhone, "tel 002");
    // Parameter 69 is still set, yet the branch's own bank details win over the default bank.
    EXPECT_EQ(gCOBankName, "Branch Bank");
    EXPECT_EQ(gCOAccNo, "ACC002");
    // No SysBRShare row: every share is the branch itself.
    EXPECT_EQ(gStkBranch, "002");
}

// The two fields treat blanks differently. Three spaces remain as the printer name, but two spaces
// as till number give "999". A till number that is not blank keeps its leading space, so " 5"
// stays " 5".
TEST(LogIn, UserDefaultsForBlankPrinterAndTillNumber) {
    struct Case {
        const char* printer;
        const char* tillNo;
        std::string expPrinter, expTillNo;
    } cases[] = {
        {"", "", "Generic / Text Only", "999"},
        {"   ", "  ", "   ", "999"},  // only an empty printer takes the default; the till number is trimmed
        {"Till Printer", " 5", "Till Printer", " 5"},
    };
    for (const auto& c : cases) {
        // A new fixture per case gives unchanged databases, so one case's update cannot affect the
        // next.
        LoginFixture fx;
        fx.execCompany(std::string("UPDATE SysUser SET DefaultPrinter = '") + c.printer + "', DefTillNo = '" +
                       c.tillNo + "' WHERE UserCode = 'SYSTEM'");
        ASSERT_TRUE(fx.logIn()) << gErrorMsg;
        EXPECT_EQ(gDefaultPrinter, c.expPrinter) << "printer '" << c.printer << "'";
        EXPECT_EQ(gDefTillNo, c.expTillNo) << "till number '" << c.tillNo << "'";
    }
}

// Compare with branch 002, which has no share row and gets its own code. Here the row exists, so
// its blank stock share is kept and does not become "001".
TEST(LogIn, SharedBranchesAreTakenAsStoredEvenWhenBlank) {
    LoginFixture fx;
    fx.execCompany("UPDATE SysBRShare SET SHSTK = '', SHVIP = '002' WHERE CO = '01' AND Branch = '001'");
    ASSERT_TRUE(fx.logIn()) << gErrorMsg;
    EXPECT_EQ(gStkBranch, "");
    EXPECT_EQ(gVIPBranch, "002");
    // This column was not updated and still has the fixture's value, so the other shares are read
    // independently of the blank one.
    EXPECT_EQ(gCrdBranch, "000");
    EXPECT_EQ(gStkCO, "01");
}

TEST(LogIn, PasswordIsTrimmedWhenSuppliedOnlyAndNeverShown) {
    LoginFixture fx;
    // Trailing spaces in the supplied password are removed before the comparison.
    EXPECT_TRUE(fx.logIn(LoginFixture::kBranch, "DayEnd#1   "));

    // Differs from the right password in letter case alone, so the comparison is case-sensitive.
    EXPECT_FALSE(fx.logIn(LoginFixture::kBranch, "dayend#1"));
    EXPECT_EQ(gErrorMsg, "Password INVALID");
    EXPECT_EQ(gLoginResult, "1");
    ASSERT_EQ(fx.window().dialogs.size(), 1u);
    EXPECT_EQ(fx.window().dialogs[0].text, "Password is INVALID");
    EXPECT_EQ(fx.window().dialogs[0].title, "Quenlar Log-in Process");

    // Now the stored password ends with a space. The supplied one is trimmed and the stored one is
    // not, so even identical input no longer matches.
    fx.execCompany("UPDATE SysUser SET UserPswd = 'DayEnd#1 ' WHERE UserCode = 'SYSTEM'");
    EXPECT_FALSE(fx.logIn(LoginFixture::kBranch, "DayEnd#1 "));
    EXPECT_EQ(gErrorMsg, "Password INVALID");

    // Looks through the dialogs, the recorded lines and the day-end log, after both good and
    // refused attempts, for the password text.
    for (const auto& d : fx.window().dialogs) EXPECT_EQ(d.text.find("DayEnd#1"), std::string::npos);
    for (const auto& l : fx.window().allLines) EXPECT_EQ(l.find("DayEnd#1"), std::string::npos);
    EXPECT_EQ(gEODLogs.text().find("DayEnd#1"), std::string::npos);
}

// Each row breaks one thing and expects a false return, not an exception. Missing data and
// unreadable tables are kept apart: a missing user gives a plain reason, while a dropped user
// table also shows an error dialog. The closed period fails here because the earlier periods are
// deleted as well; with an earlier one present the log-in would open it.
TEST(LogIn, EachFailureGivesItsResultAndDialog) {
    struct Case {
        const char* name;
        const char* common;   // statement on the common database before the log-in
        const char* company;  // ... on the company database
        int recID;
        std::string reason;   // gErrorMsg, or its beginning when it ends with "*"
        std::string dialog;   // error number or "box:" + message box text, "" for none
    } cases[] = {
        {"settings row missing", "", "", 99, "Database Settings NOT FOUND for : RecID 99", ""},
        {"settings unreadable", "DROP TABLE vcSettings", "", 1, "SQL Error read table : vcSettings\r*", "500004"},
        {"user missing", "", "DELETE FROM SysUser WHERE UserCode = 'SYSTEM'", 1, "The User Code is INVALID", ""},
        {"user unreadable", "", "DROP TABLE SysUser", 1, "SQL Error reading Table: SysUser: *", "999999"},
        {"company missing", "", "DELETE FROM SysCompany", 1, "Company Data NOT FOUND for Company: 01", ""},
        {"company unreadable", "", "DROP TABLE SysCompany", 1, "SQL Error reading Table: SysCompany: *", "999999"},
        {"branch missing", "", "DELETE FROM SysBranch WHERE Branch = '001'", 1,
         "Branch Data NOT FOUND for Branch : [01] - 001", ""},
        {"branch unreadable", "", "DROP TABLE SysBranch", 1, "SQL Error reading Table: SysBranch: *", "999999"},
        {"period unreadable", "", "DROP TABLE SYSAP", 1, "SQL Error reading Table: SYSAP: *", "500009"},
        {"period closed, none before", "",
         "DELETE FROM SYSAP WHERE AP < 202603 ; UPDATE SYSAP SET APOpen = 'N' WHERE AP = 202603", 1,
         "Accounting Period for : 2026/03/15 is NOT OPEN", "box:Accounting Periods NOT Defined for : 202603 and After"},
        {"shares unreadable", "", "DROP TABLE SysBRShare", 1, "SQL Error reading Table: SysBRShare: *", "500007"},
        {"no VAT rates", "", "DELETE FROM SysTax", 1, "NO VAT Rates Found.", ""},
        {"parameter overrides unreadable", "", "DROP TABLE SYSParameter", 1,
         "[SysLoadParams.par_LoadAllParam_Overrides] SQL Error loading parameter overrides. \"*", ""},
        {"cost decimals not a number", "",
         "INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) "
         "VALUES ('01', '', '', '', '40', 'X')",
         1, "Company Parameter 40 (Cost Decimals) is NOT a number : \"X\"", ""},
        {"ledger account length not a number", "",
         "INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) "
         "VALUES ('01', '', 'GLG', '', '29', 'six')",
         1, "Ledger Parameter 29 (Account Length) is NOT a number : \"six\"", ""},
        {"ledger sub-account length not a number", "",
         "INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) "
         "VALUES ('01', '', 'GLG', '', '30', '2x')",
         1, "Ledger Parameter 30 (Sub-Account Length) is NOT a number : \"2x\"", ""},
    };
    for (const auto& c : cases) {
        // Several statements drop tables, so a case needs databases of its own.
        LoginFixture fx;
        // An empty statement means that this database is left as it is.
        if (*c.common) fx.execCommon(c.common);
        if (*c.company) fx.execCompany(c.company);
        // Starts as true so that a call that throws also fails the false check below.
        bool ok = true;
        // Called directly and not through fx.logIn, because one case needs a settings number other
        // than 1.
        EXPECT_NO_THROW(ok = seli_LogIn("SYSTEM", LoginFixture::kPassword, c.recID, "01", "001")) << c.name;
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(gLoginResult, "1") << c.name;
        // A trailing "*" means that only the beginning is compared, since the rest is the server's
        // own wording. For "SQL Error reading Table: SysUser: *" the part before the star must
        // match.
        if (!c.reason.empty() && c.reason.back() == '*') {
            const std::string p = c.reason.substr(0, c.reason.size() - 1);
            EXPECT_EQ(gErrorMsg.substr(0, p.size()), p) << c.name << ": " << gErrorMsg;
        } else {
            EXPECT_EQ(gErrorMsg, c.reason) << c.name;
        }
        const auto& dialogs = fx.window().dialogs;
        if (c.dialog.empty()) {
            EXPECT_TRUE(dialogs.empty()) << c.name;
        } else if (c.dialog.rfind("box:", 0) == 0) {
            ASSERT_EQ(dialogs.size(), 1u) << c.name;
            EXPECT_EQ(dialogs[0].kind, "message") << c.name;
            EXPECT_EQ(dialogs[0].text, c.dialog.substr(4)) << c.name;
        } else {
            // Stops the test if there is no dialog, because the next line reads the first element.
            ASSERT_EQ(dialogs.size(), 1u) << c.name;
            EXPECT_EQ(dialogs[0].error.errorNo, c.dialog) << c.name;
        }
    }
}

// The first log-in fills the parameter arrays, so the later failures can show whether old values
// remain.
TEST(LogIn, RefusedParametersAreLoggedAndNothingOfTheEarlierCompanySurvives) {
    LoginFixture fx;
    ASSERT_TRUE(fx.logIn()) << gErrorMsg;
    ASSERT_EQ(gParam_CO[10], "C10");
    // Without tax rows the load stops at the VAT rates, a late step, so parameter C10 has already
    // been loaded again by then.
    fx.execCompany("DELETE FROM SysTax");
    EXPECT_FALSE(fx.logIn());
    EXPECT_EQ(gErrorMsg, "NO VAT Rates Found.");
    EXPECT_EQ(gParam_CO[10], "C10") << "definitions and overrides were loaded before the VAT rates failed";
    ASSERT_FALSE(fx.window().lines.empty());
    EXPECT_NE(fx.window().lines.back().find("NO VAT Rates Found."), std::string::npos);
    // The refusal is the last line written, and it is marked by "! " at its start.
    EXPECT_EQ(fx.window().lines.back().rfind("! ", 0), 0u);

    // This failure comes before the parameters are filled. The arrays were already cleared, so
    // they stay empty and do not keep the values of the earlier log-in.
    fx.execCompany("DROP TABLE SYSGrpParam");
    EXPECT_FALSE(fx.logIn());
    EXPECT_EQ(gParam_CO[10], "") << "arrays are cleared before a load";
    EXPECT_EQ(gParam_SYS[118], "");
}

TEST(LogIn, PeriodRulesOfTodaysDate) {
    {
        // No period for today: this month, nothing written.
        LoginFixture fx;
        // Earlier periods remain, but today's row is gone. The log-in then works out the month's
        // first and last day itself.
        fx.execCompany("DELETE FROM SYSAP WHERE AP = 202603");
        ASSERT_TRUE(fx.logIn()) << gErrorMsg;
        EXPECT_EQ(gAP, 202603);
        EXPECT_EQ(gAPFrom, "2026/03/01");
        EXPECT_EQ(gAPTo, "2026/03/31");
        // The period exists in the globals only; a row here would mean that the log-in had
        // inserted one.
        EXPECT_EQ(fx.companyCount("SELECT COUNT(*) FROM SYSAP WHERE AP = 202603"), 0);
    }
    {
        // A closed period with an earlier one is opened, and that is committed.
        LoginFixture fx;
        // The earlier periods are left in place this time, which is what separates this from the
        // refused case in the failure list.
        fx.execCompany("UPDATE SYSAP SET APOpen = 'N', APActive = 'N' WHERE AP = 202603");
        ASSERT_TRUE(fx.logIn()) << gErrorMsg;
        // The log-in must end its own transaction, otherwise the opened period could still be
        // rolled back.
        EXPECT_FALSE(gData.Quenlar.inTransaction());
        EXPECT_EQ(fx.companyValue("SELECT APOpen FROM SYSAP WHERE AP = 202603"), "Y");
        EXPECT_EQ(fx.companyValue("SELECT APActive FROM SYSAP WHERE AP = 202603"), "Y");
    }
}

TEST(LogIn, BlankCodesAndTheNamedDatabase) {
    LoginFixture fx;
    // A single space counts as blank, the same as the empty branch code below.
    EXPECT_FALSE(seli_LogIn("SYSTEM", LoginFixture::kPassword, 1, " ", "001"));
    EXPECT_EQ(gErrorMsg, "Company/Branch Codes BLANK");
    EXPECT_FALSE(seli_LogIn("SYSTEM", LoginFixture::kPassword, 1, "01", ""));
    EXPECT_EQ(gErrorMsg, "Company/Branch Codes BLANK");
    EXPECT_EQ(gLoginResult, "1");

    // After a good log-in, a vanished settings row names the database asked for.
    ASSERT_TRUE(fx.logIn());
    // The last argument names a database. The reason then shows that name, where a call without it
    // shows "RecID" and the number.
    EXPECT_FALSE(seli_LogIn("SYSTEM", LoginFixture::kPassword, 42, "01", "001", "QNLCO02"));
    EXPECT_EQ(gErrorMsg, "Database Settings NOT FOUND for : QNLCO02");
}

// These two are raised and do not come back as false, so a caller of the log-in must be ready to
// catch RaisedError.
TEST(LogIn, ConnectionAndVersionErrorsAreRaised) {
    {
        LoginFixture fx;
        // The settings row itself is readable, but its host leads to a folder that does not exist,
        // so the company connection cannot be opened.
        fx.execCommon("UPDATE vcSettings SET DBHost = 'sqlite:" + fx.folder() + "/no/such/folder' WHERE RecID = 1");
        EXPECT_THROW(fx.logIn(), RaisedError);
    }
    {
        LoginFixture fx;
        // The connection works here and reading the database version fails, which shows a dialog
        // before the error is raised.
        fx.execCompany("DROP TABLE SYSDBConfig");
        EXPECT_THROW(fx.logIn(), RaisedError);
        ASSERT_EQ(fx.window().dialogs.size(), 1u);
        EXPECT_EQ(fx.window().dialogs[0].error.errorNo, "900004");
    }
}

TEST(LogIn, UnreadableCurrencyOrBankShowsTheDialogAndGoesOn) {
    LoginFixture fx;
    // The default bank parameter is set as well, because without it there would be no bank to read
    // and no dialog for it.
    fx.execCompany("DROP TABLE SysCurrencyMst ; DROP TABLE GLGBankMaster ; "
                   "INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) "
                   "VALUES ('01', '', '', '', '69', 'FNB')");
    ASSERT_TRUE(fx.logIn()) << gErrorMsg;
    EXPECT_EQ(gLoginResult, "0");
    // Collects the routine names in the order shown, so the check below covers both the number of
    // dialogs and their sequence.
    std::vector<std::string> routines;
    for (const auto& d : fx.window().dialogs) {
        EXPECT_EQ(d.error.errorNo, "999999");
        routines.push_back(d.error.routine);
    }
    // The currency is read before and after the bank.
    EXPECT_EQ(routines, (std::vector<std::string>{"sli_LoadCCYDetails", "sli_LoadDefaultBank", "sli_LoadCCYDetails"}));
    // The currency table would have given "South African Rand"; with it gone this shorter text is
    // left in place.
    EXPECT_EQ(gCCYDesc, "Rand");
}

// Follows the day-end password from the settings file to the log-in, then checks the environment
// variable that overrides it and the case without a file.
TEST(Installation, SettingsFileAndPasswordOverride) {
    LoginFixture fx;
    // A value left in the environment would hide the one from the file.
    unsetenv("QNL_DAYEND_PASSWORD");
    // Written on Windows: CR LF line ends.
    fx.writeInstallation("[Other]\r\nDayEndPassword=wrong\r\n[Installation]\r\nDayEndPassword=DayEnd#1\r\n"
                         "PrivilegedUserCode=CASH1\nCloudAccount=ACC-7\nCloudCustomerNumber=77\n"
                         "CloudCustomerName=Fixture Trading\nCloudRegisterCustomer=Y\nthis line is no setting\n");
    // The file has the same key under [Other] with a wrong value, so this also shows that the
    // section is respected. The lines mix CR LF and LF ends, and no CR may stay in a value.
    EXPECT_EQ(inst_DayEndPassword(), "DayEnd#1");
    EXPECT_EQ(inst_PrivilegedUserCode(), "CASH1");
    EXPECT_EQ(inst_Settings().CloudAccount, "ACC-7");
    EXPECT_EQ(inst_Settings().CloudCustomerNumber, "77");
    EXPECT_EQ(inst_Settings().CloudCustomerName, "Fixture Trading");
    EXPECT_EQ(inst_Settings().CloudRegisterCustomer, "Y");
    // A stray character left at the end of the password by the file reader would show up here as a
    // refused log-in.
    EXPECT_TRUE(seli_LogIn("SYSTEM", inst_DayEndPassword(), 1, "01", "001")) << gErrorMsg;
    // The skipped line is reported by number, never by its text.
    bool reported = false;
    // A line that is no setting could hold a mistyped password, so neither its text nor the real
    // password may appear in the output.
    for (const auto& l : fx.window().allLines) {
        EXPECT_EQ(l.find("DayEnd#1"), std::string::npos);
        EXPECT_EQ(l.find("no setting"), std::string::npos);
        if (l.find("qnlEOD.ini") != std::string::npos) reported = true;
    }
    EXPECT_TRUE(reported);

    // The file still holds the right password, so the refused log-in below shows that the
    // environment value wins.
    setenv("QNL_DAYEND_PASSWORD", "from-the-environment", 1);
    EXPECT_EQ(inst_DayEndPassword(), "from-the-environment");
    EXPECT_FALSE(seli_LogIn("SYSTEM", inst_DayEndPassword(), 1, "01", "001"));
    // Must be unset before the last part, which expects a blank password once the file is gone.
    unsetenv("QNL_DAYEND_PASSWORD");

    // No file: every setting blank.
    std::remove((fx.folder() + "/qnlEOD.ini").c_str());
    // Drops the settings already held in memory; the load then returns false and leaves blanks
    // instead of the old values.
    resetInstallation();
    EXPECT_FALSE(inst_LoadInstallation());
    EXPECT_EQ(inst_DayEndPassword(), "");
    EXPECT_EQ(inst_Settings().CloudAccount, "");
}

} // namespace
} // namespace qnl
