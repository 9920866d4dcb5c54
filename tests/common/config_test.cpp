/*
 * Tests finding and reading the configuration file, the INI parser beneath it, the connection
 * string builder, start-up and the database version check. ConfigSearch tests write files under a
 * temporary system root and call sfg_ReadSysReg, then check gSysReg, gConfigProblem and the lines
 * logged to a scripted window. The plain Config tests call the functions directly. Much of the
 * state is global, so tests that change it reset what later ones could trip over.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/ini.h"
#include "platform/os/folders.h"
#include "platform/raised_error.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// A system root in a temp folder (QNL_SYSTEM_ROOT) for the configuration-file search.
class ConfigSearch : public ::testing::Test {
protected:
    std::string root;
    // Captures logged lines and dialogs, so tests can check them through w->lines and w->dialogs.
    ui::ScopedScriptedWindow w;
    void SetUp() override {
        // The trailing slash matters: the paths below are formed by appending straight to root.
        root = test::makeTempFolder("qnl-cfg") + "/";
        setenv("QNL_SYSTEM_ROOT", root.c_str(), 1);
        resetConfigGlobals();
        // Reading a configuration fills gCO and gBranch too, so they are cleared along with the
        // configuration globals.
        gCO.clear();
        gBranch.clear();
    }
    void TearDown() override {
        unsetenv("QNL_SYSTEM_ROOT");
        fs::remove_all(root);
        resetConfigGlobals();
        gCO.clear();
        gBranch.clear();
    }
    std::string cnfFolder(const std::string& programFiles) {
        return root + programFiles + "/Common Files/Microsoft Shared/MSHelp16";
    }
    void writeCnf(const std::string& programFiles, const std::string& text) {
        fs::create_directories(cnfFolder(programFiles));
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // next line.
        ASSERT_TRUE(os::writeTextFile(cnfFolder(programFiles) + "/MSHelp16.cnf", text));
    }
};

// Builds the path one step at a time, so each level is seen to give false until the file itself
// exists.
TEST_F(ConfigSearch, MissingFoldersOrFileGiveFalse) {
    EXPECT_FALSE(sfg_ReadSysReg());
    fs::create_directories(root + "Program Files/Common Files/Microsoft Shared");
    EXPECT_FALSE(sfg_ReadSysReg());
    fs::create_directories(cnfFolder("Program Files"));
    EXPECT_FALSE(sfg_ReadSysReg());
    writeCnf("Program Files", "[Common]\r\nHost=h\r\n");
    EXPECT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(gSysReg.commonHost, "h");
    EXPECT_EQ(gConfigFolder, cnfFolder("Program Files") + "/");
}

// A file that is there but that the account cannot read is said so, with the
// system's reason, never as missing; a missing one says nothing here.
TEST_F(ConfigSearch, AFileThatCannotBeReadIsNotTakenForAMissingOne) {
    fs::create_directories(cnfFolder("Program Files"));
    EXPECT_FALSE(sfg_ReadSysReg());
    EXPECT_EQ(gConfigProblem, "");
    const std::string file = cnfFolder("Program Files") + "/MSHelp16.cnf";
    // A directory bearing the file's name exists but cannot be read as a file, which forces a read
    // error even when the tests run as root.
    fs::create_directory(file);
    EXPECT_FALSE(sfg_ReadSysReg());
    EXPECT_EQ(gConfigProblem, "the configuration file " + file + " cannot be read: Is a directory");
    fs::remove(file);
    writeCnf("Program Files", "[Common]\nHost=h\n");
    // Root can read a file whatever its mode bits say, so the permission case would not fail
    // there.
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0);
        EXPECT_FALSE(sfg_ReadSysReg());
        EXPECT_EQ(gConfigProblem, "the configuration file " + file + " cannot be read: Permission denied");
        ::chmod(file.c_str(), 0600);
    }
    EXPECT_TRUE(sfg_ReadSysReg());
    // A successful read must also clear the problem left by the failed ones.
    EXPECT_EQ(gConfigProblem, "");
    // The file has no [Local] section, so both flags are raised while the read still succeeds.
    EXPECT_TRUE(gSysReg.localSectionMissing);
    EXPECT_TRUE(gSysReg.localHostMissing);
}

TEST_F(ConfigSearch, OnlyTheX86TreeIsSearchedWhenItExists) {
    writeCnf("Program Files", "[Common]\nHost=h\n");
    // An empty x86 folder is enough to switch trees: the good file in the plain one is then
    // ignored, with no fallback.
    fs::create_directories(root + "Program Files (x86)");
    EXPECT_FALSE(sfg_ReadSysReg());
    writeCnf("Program Files (x86)", "[Common]\nHost=x86\n");
    EXPECT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(gSysReg.commonHost, "x86");
}

TEST_F(ConfigSearch, ValuesAreTakenAsStoredWithTheirDefaults) {
    // Mixes odd values with absent keys: blanks around values, a semicolon inside a password, and
    // two keys that differ by a trailing blank.
    writeCnf("Program Files",
             "[Common]\r\nHost= sqlite:db \r\nUser=sa\r\nPswd=p;w=d\r\nDBName=QuenlarCommon\r\nSvrCat= ALL \r\n"
             "[Local]\r\nDBName=TILL\r\n[Till]\r\nCompany=01\r\nBranch=001\r\n"
             "[HelpDevice]\r\nBDActive =Y\r\nBDActive=wrong key\r\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(gSysReg.commonHost, " sqlite:db ");
    EXPECT_EQ(gSysReg.commonPswd, "p;w=d");
    EXPECT_EQ(gSysReg.commonSvrCat, "") << "ALL with blanks reads as blank";
    // OnAzure is not in the file, so this is a default, as are StandAloneTill, ScaleBaudRate and
    // Format below.
    EXPECT_EQ(gSysReg.commonOnAzure, "N");
    EXPECT_EQ(gSysReg.localStandAloneTill, "Y");
    EXPECT_EQ(gSysReg.localDBName, "TILL");
    EXPECT_EQ(gSysReg.value("Till", "ScaleBaudRate"), "9600");
    EXPECT_EQ(gSysReg.value("HelpDevice", "BDActive "), "Y") << "the key ends in a blank";
    EXPECT_EQ(gSysReg.value("System", "Format"), "A");
    // The [Till] section's Company and Branch also set the program-wide globals.
    EXPECT_EQ(gCO, "01");
    EXPECT_EQ(gBranch, "001");

    // The second read must replace the first one's values, and shows that just the upper-case ALL
    // is turned into a blank.
    writeCnf("Program Files", "[Common]\nSvrCat=all\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(gSysReg.commonSvrCat, "all") << "lower case stays as written";
}

TEST_F(ConfigSearch, NoCommonSectionReadsBlanks) {
    // A file without [Common] still counts as read; its values come back blank instead of failing
    // the call.
    writeCnf("Program Files", "[Till]\nCompany=01\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(gSysReg.commonHost, "");
    EXPECT_EQ(gSysReg.commonDBName, "");
}

TEST_F(ConfigSearch, TextThatIsNotIniIsReportedByLineAndSkipped) {
    writeCnf("Program Files",
             std::string("garbage secret\n[Common]\nHost=h\n\x01\x02\x03\n[broken\nDBName=d\n   =secret\n\t=x\n=y\n"));
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(gSysReg.commonHost, "h");
    EXPECT_EQ(gSysReg.commonDBName, "d");
    std::string all;
    for (const auto& l : w->lines) all += l + "\n";
    EXPECT_NE(all.find("line 1 is not INI text"), std::string::npos) << all;
    EXPECT_NE(all.find("line 4 is not INI text"), std::string::npos) << all;
    EXPECT_NE(all.find("line 5 is not INI text"), std::string::npos) << all;
    for (const char* line : {"line 7 ", "line 8 ", "line 9 "})
        EXPECT_NE(all.find(std::string(line) + "is not INI text"), std::string::npos) << "a line without a key: " << line;
    EXPECT_EQ(all.find("secret"), std::string::npos) << "the line's text is not logged";
}

TEST_F(ConfigSearch, AFileThatIsNotIniAtAllIsNamedOnceAfterItsFirstLines) {
    std::string junk;
    for (int i = 0; i < 500; ++i) junk += "\x01junk\n";
    writeCnf("Program Files", junk + "[Common]\nHost=h\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(gSysReg.commonHost, "h");
    // Ten bad lines are logged one by one and the rest summed up in one: 500 - 10 = 490, hence 11
    // entries. Parsing goes on regardless, and Host after the junk is still read.
    ASSERT_EQ(w->lines.size(), 11u);
    EXPECT_NE(w->lines[9].find("line 10 is not INI text"), std::string::npos) << w->lines[9];
    EXPECT_NE(w->lines[10].find("490 more lines are not INI text"), std::string::npos) << w->lines[10];
}

TEST(Config, IniReaderKeepsNamesAndValues) {
    IniFile ini;
    // Starts with a UTF-8 byte order mark directly before a comment; neither may be reported as a
    // problem.
    ini.parse("\xEF\xBB\xBF; comment\n[Sec]\nKey=v1\nkey=v2\n  Indented=x\nEmpty=\nTrail =t\n[Other]\nKey=o\n");
    EXPECT_EQ(ini.readString("sec", "KEY"), "v1") << "names compare without case; the first wins";
    EXPECT_EQ(ini.readString("Sec", "Indented"), "x");
    // A key that is present but empty gives "", not the caller's default.
    EXPECT_EQ(ini.readString("Sec", "Empty", "def"), "");
    EXPECT_EQ(ini.readString("Sec", "Trail", "d"), "d") << "a key ending in a blank is another key";
    EXPECT_EQ(ini.readString("Sec", "Trail ", "d"), "t");
    EXPECT_EQ(ini.readString("Sec", "Missing", "d"), "d");
    EXPECT_EQ(ini.readString("Other", "Key"), "o");
    EXPECT_TRUE(ini.hasSection("OTHER"));
    EXPECT_TRUE(ini.problems().empty());
}

TEST(Config, IniReaderReadsAFileSavedAsUtf16) {
    // Encodes text as UTF-16 with its byte order mark, low byte first when little is true. The
    // strings are built from character lists so that the zero bytes are kept.
    auto utf16 = [](const std::u16string& t, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t c : t) {
            const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            out += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return out;
    };
    for (bool little : {true, false}) {
        IniFile ini;
        ini.parse(utf16(u"[Common]\r\nHost=sqlite:db\r\nUser=J\u00f6rg\r\n", little));
        EXPECT_EQ(ini.readString("Common", "Host"), "sqlite:db") << little;
        // The single UTF-16 unit 00F6 must come out as the two UTF-8 bytes C3 B6.
        EXPECT_EQ(ini.readString("Common", "User"), "J\xC3\xB6rg") << little;
        EXPECT_TRUE(ini.problems().empty()) << little;
    }
}

TEST(Config, ConnectionStringHasItsExactForm) {
    // The last two arguments leave no trace in the expected text.
    EXPECT_EQ(sfg_BuildUNIConnectionStr("srv", "db", "u", "p", "ODBC", "Y"),
              "Provider Name=SQL Server;Server=srv;Database=db;User ID=u;Password=p;Login Prompt=False;"
              "Connect Timeout=0;");
}

// A stored value must reach the connection as it stands and never add or cut keys.
TEST(Config, ConnectionStringValuesSurviveTheirOwnCharacters) {
    // Covers a separator followed by a key, braces, blanks at either end, a closing brace before a
    // separator, and an equals sign.
    const char* values[] = {"p;Server=elsewhere", "{braced}", " lead", "trail ", "a}b;c", "p=q", "plain"};
    for (const char* v : values) {
        const std::string cs = sfg_BuildUNIConnectionStr("srv", "db", "u", v, "", "");
        EXPECT_EQ(connectionStringValue(cs, "Password"), v) << cs;
        EXPECT_EQ(connectionStringValue(cs, "Server"), "srv") << cs;
        // Connect Timeout comes after the password, so reading it back shows the value did not
        // swallow the keys behind it.
        EXPECT_EQ(connectionStringValue(cs, "Connect Timeout"), "0") << cs;
    }
    // The same risk from an earlier field: the text inside Server must not be taken for the real
    // Database key.
    const std::string cs = sfg_BuildUNIConnectionStr("h;Database=other", "db", "u", "p", "", "");
    EXPECT_EQ(connectionStringValue(cs, "Server"), "h;Database=other");
    EXPECT_EQ(connectionStringValue(cs, "Database"), "db");
}

TEST(Config, InitCreatesTheWorkingFoldersAndState) {
    const std::string home = test::makeTempFolder("qnl-home");
    setenv("QNL_HOME", home.c_str(), 1);
    // Left in the batch on purpose, so the empty check below shows that start-up drops pending
    // statements.
    gSQL.add("pending");
    sfg_InitGlobalVars();
    sfqnl_InitSystem();
    EXPECT_EQ(gEXEPath, home + "/");
    EXPECT_EQ(gPDFPath, home + "/PDF/");
    for (const char* f : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"})
        EXPECT_TRUE(os::dirExists(home + "/" + f)) << f;
    EXPECT_TRUE(gSQL.empty());
    EXPECT_LE(gPCName.size(), 20u);
    EXPECT_FALSE(gMACAddress.empty());
    // Minor and patch are padded to two digits, so 4, 2 and 11 would read "4.02.11".
    EXPECT_EQ(gVersion, std::to_string(QNL_VERSION_MAJOR) + "." + (QNL_VERSION_MINOR < 10 ? "0" : "") +
                            std::to_string(QNL_VERSION_MINOR) + "." + (QNL_VERSION_PATCH < 10 ? "0" : "") +
                            std::to_string(QNL_VERSION_PATCH));
    // Cells are addressed column first, then row; row 0 holds the headings.
    EXPECT_EQ(grdEODDates.cell(2, 0), "Status");
    EXPECT_EQ(grdEODDates.rowCount(), 2);
    EXPECT_EQ(grdPostGL.colCount(), 8);
    EXPECT_EQ(grdPostGL.cell(7, 0), "Credit Amount");
    unsetenv("QNL_HOME");
    resetConfigGlobals();
    fs::remove_all(home);
}

TEST(Config, DatabaseVersionFromTheCompanyDatabase) {
    ui::ScopedScriptedWindow w;
    test::TempSuite suite;
    gData.Quenlar.open(suite.connectionString("company"));
    // A value neither expected result uses, so the check cannot pass on a leftover.
    gDBVersion = "9.9.9";
    EXPECT_TRUE(slic_CheckDBVersions());
    EXPECT_EQ(gDBVersion, "0.0.0") << "an empty table";
    suite.company().execute("INSERT INTO SYSDBConfig (DBVersion) VALUES ('4.02.11') ;");
    EXPECT_TRUE(slic_CheckDBVersions());
    EXPECT_EQ(gDBVersion, "4.02.11");
    gData.CloseDB_QNL();
    // With the database closed the check must throw and also show exactly one dialog.
    EXPECT_THROW(slic_CheckDBVersions(), RaisedError);
    ASSERT_EQ(w->dialogs.size(), 1u);
    EXPECT_EQ(w->dialogs[0].error.errorNo, "900004");
    EXPECT_EQ(w->dialogs[0].error.routine, "slic_CheckDBVersions");
    // rfind with position 0 matches at the start alone, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(w->dialogs[0].error.message.rfind("\rSQL Error on Table: vcVersions :-\r", 0), 0u);
    // The global outlives this test, so it is put back to a neutral value.
    gDBVersion = "0.0.0";
}

} // namespace
} // namespace qnl
