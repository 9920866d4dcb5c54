/*
 * Puts the program's global state on top of a TempSuite so that tests can log in without an
 * installation. The constructor clears the globals, fixes the clock and window, points the
 * connection settings at the suite's folder, seeds the databases and only then connects the common
 * module. Tests drive the program through logIn() and look at the results through the fixture's
 * own connections. The destructor undoes this in an order that matters: the program's connections
 * close before the suite deletes its files, and the window is detached before it is destroyed.
 */
#include "support/login_fixture.h"

#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/login.h"
#include "common/params.h"
#include "common/routines.h"
#include "platform/os/clock.h"

namespace qnl::test {

namespace {

// Called at both ends of the fixture, so that a test neither inherits global state from an earlier
// one nor leaves its own behind.
void resetAll() {
    resetSharedGlobals();
    resetLoginGlobals();
    resetParamState();
    resetInstallation();
    resetConfigGlobals();
    sfg_ResetParamFields("");
}

} // namespace

// The company and till files become QNLCO01.db and QNLTILL.db, while common and control keep the
// names of their kinds.
LoginFixture::LoginFixture() : suite_({{"company", kCompanyDB}, {"till", kTillDB}}) {
    resetAll();
    const auto now = os::localTimePoint(2026, 3, 15, 10, 20, 30);
    // The closure holds its own copy of the time point and returns it on each call, so the clock
    // stands still during a test.
    os::setClockOverride([now] { return now; });
    ui::setWindow(&window_);

    gSuite = "QUENLAR";
    gPCName = "TESTPC";
    gVersion = "1.12.16";
    // This path ends in a slash while gConfigFolder below does not; keep the difference when
    // changing either.
    gEXEPath = folder() + "/";
    std::filesystem::create_directories(folder() + "/SQL");
    gConfigFolder = folder();
    gConfigFile = folder() + "/MSHelp16.cnf";
    // The same "sqlite:<folder>" form that sqliteConnectionString() puts in its Server part, so
    // the program's modules reach the files that the suite opened.
    gSysReg.commonHost = "sqlite:" + folder();
    gSysReg.commonDBName = suite_.databaseName("common");
    gSysReg.commonUser = "sa";
    gSysReg.commonPswd = "x";
    gSysReg.localHost = "sqlite:" + folder();
    gSysReg.localDBName = kTillDB;
    gSysReg.localUser = "sa";
    gSysReg.localPswd = "x";

    // Seeding uses the suite's own connections and comes first, so the common module connects to a
    // database that already has its settings rows.
    seed();
    cData.ConnectDB_Common();
}

LoginFixture::~LoginFixture() {
    // An exception must not leave a destructor. If one close throws, the closes after it are
    // skipped, but the resets below still run.
    try {
        gData.Close_Query_QNL();
        gData.CloseDB_QNL();
        tData.CloseDB_TIL();
        cData.Close_Query_Common();
        cData.CloseDB_Common();
    } catch (...) {
    }
    resetAll();
    os::setClockOverride(nullptr);
    // window_ is a member and dies after this body; without this call the program would keep a
    // pointer to a destroyed object.
    ui::setWindow(nullptr);
}

// The numbers must match the RecIDs that seed() writes to vcSettings: "001" is 1, "002" is 2 and
// "000" is 3. An unknown branch falls back to 1.
int LoginFixture::recIDOf(const std::string& branch) {
    if (branch == kBranch2) return kRecIDBranch2;
    if (branch == kHeadOffice) return kRecIDHeadOffice;
    return kRecIDBranch;
}

bool LoginFixture::logIn(const std::string& branch, const std::string& password) {
    return seli_LogIn("SYSTEM", password, recIDOf(branch), kCO, branch);
}

// companyCount() puts "0" before this result, so a query without a row counts as 0, and "12"
// becomes "012", which stoi reads as decimal 12.
std::string LoginFixture::companyValue(const std::string& sql) {
    Dataset d = company().query(sql);
    if (d.isEmpty() || d.fieldCount() == 0) return "";
    d.first();
    return d.field(0).asString();
}

void LoginFixture::writeInstallation(const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, so the text is on file
    // before inst_LoadInstallation() reads it.
    std::ofstream(folder() + "/qnlEOD.ini", std::ios::binary | std::ios::trunc) << text;
    resetInstallation();
    inst_LoadInstallation();
}

// Collects the rows in two scripts, c for the common database and k for the company database, and
// runs each with one call. Values are pasted between single quotes without escaping, so a new
// value that contains a quote has to have it doubled.
void LoginFixture::seed() {
    const std::string host = "sqlite:" + folder();
    std::string c;
    // Settings rows, one per branch.
    const char* branches[][2] = {{"1", kBranch}, {"2", kBranch2}, {"3", kHeadOffice}};
    // The pair {"2", "002"} gives RecID 2, display name "Fixture 002" and default branch 002; the
    // head office is 000 in all three rows.
    for (auto& b : branches)
        c += std::string("INSERT INTO vcSettings ([RecID], [DisplayName], [DBConnector], [DBHost], [DBDBase], [DBUser], "
                         "[DBPswd], [SvrCatCode], [DefCO], [DefBranch], [DefHQBranch]) VALUES ('") +
             b[0] + "', 'Fixture " + b[1] + "', 'SQL Server', '" + host + "', '" + kCompanyDB +
             "', 'sa', 'db-secret', 'NIGHT', '01', '" + b[1] + "', '000') ;\n";
    // Parameter definitions: type, module, number, default.
    const char* defs[][4] = {
        {"C", "SYS", "10", "D10"}, {"C", "SYS", "29", "Rand"},  {"C", "SYS", "30", "N"},   {"C", "SYS", "32", "ZAR"},
        {"C", "SYS", "40", "2"},   {"C", "SYS", "69", ""},      {"C", "SYS", "80", "USD"}, {"B", "SYS", "10", "B10 default"},
        {"B", "SYS", "149", "N"},  {"U", "SYS", "7", "U7 default"}, {"M", "STK", "5", "S5"}, {"M", "STK", "6", "S6"},
        {"M", "STK", "12", "DEF"}, {"M", "GLG", "28", ""},      {"M", "GLG", "29", "6"},   {"M", "GLG", "30", "2"},
        {"M", "CRD", "3", "C3"},   {"M", "SYS", "118", "N"},    {"M", "SYS", "0", "zero"}, {"M", "SYS", "301", "big"},
        {"M", "POS", "50", ""},
    };
    // The leading std::string turns the + signs into string concatenation, since a literal and a
    // char pointer cannot be added.
    for (auto& d : defs)
        c += std::string("INSERT INTO vcSysParmControl ([Suite], [ParmType], [ModCode], [ParmNo], [ParmName], "
                         "[DefaultValue]) VALUES ('QUENLAR', '") +
             d[0] + "', '" + d[1] + "', '" + d[2] + "', 'Parameter " + d[2] + "', '" + d[3] + "') ;\n";
    c += "INSERT INTO vcSysAccess ([Suite], [ModCode], [AccessNo], [AccessName]) VALUES "
         "('QUENLAR', 'UTL', '1', 'Utilities'), ('QUENLAR', 'UTL', '2', 'Grid layouts'), "
         "('QUENLAR', 'STK', '1', 'Stock items') ;\n";
    c += "INSERT INTO vcControl ([Suite], [Code], [Details], [DBConnector], [DBUser], [DBPswd]) VALUES "
         "('QUENLAR', 'CLOUDSVR', 'cloud.example.com', 'SQL Server', 'cloud', 'cloud-secret') ;\n";
    c += "INSERT INTO vcSvrCategory ([Suite], [SvrCatCode], [SvrCatDesc]) VALUES ('QUENLAR', 'NIGHT', 'Night run') ;\n";
    c += "INSERT INTO vcSysReports ([Suite], [ModCode], [RepName], [Description]) VALUES "
         "('QUENLAR', 'RPT', 'RPS004', 'Daily Sales') ;\n";
    c += "INSERT INTO vcSysTxTp ([Suite], [TxTp], [TxTpDesc], [DrCr], [ApplyTax], [AllowDiscount], [AllowGL], "
         "[TxTpType]) VALUES ('QUENLAR', 'POSASL', 'Account Sale', 'D', 'Y', 'Y', 'Y', 'S') ;\n";
    execCommon(c);

    std::string k;
    k += "INSERT INTO SysCompany ([CO], [COName], [COBusAddress1], [COBusAddress2], [COPostAddress1], [COPhone], "
         "[COFax], [COEMail], [CORegNo], [COVatNo], [COWebSite], [COBankName], [COBranchName], [COBranchCode], "
         "[COAccNo], [COAccName]) VALUES ('01', 'Fixture Trading', '1 Main Road', 'Townsville', 'PO Box 1', "
         "'011 000 0000', '011 000 0001', 'info@example.com', 'REG1', 'VAT1', 'www.example.com', 'First Bank', "
         "'Town', '250655', '62000000001', 'Fixture Trading') ;\n";
    const char* brs[][5] = {{"000", "Head Office", "H", "N", "HO"},
                            {"001", "Main Street", "B", "Y", "MAIN"},
                            {"002", "Harbour", "B", "Y", "HARB"}};
    // Most columns are derived from the branch code: 001 gets telephone "tel 001", registration
    // "BREG001" and bank code "BC001". They differ from the company row's values, so a test can
    // tell which of the two rows a value came from.
    for (auto& b : brs)
        k += std::string("INSERT INTO SysBranch ([CO], [Branch], [BRName], [BranchCategory], [TradingBranch], "
                         "[ShortName], [BRBusAddress1], [BRBusAddress2], [BRBusAddress3], [BRBusAddress4], "
                         "[BRPostAddress1], [BRTel], [BRFax], [BREmail], [BRWebSite], [BRRegNo], [BRVATNo], [Online], "
                         "[BranchType], [BRBankName], [BRBranchName], [BRBranchCode], [BRAccNo], [BRAccName]) "
                         "VALUES ('01', '") +
             b[0] + "', '" + b[1] + "', '" + b[2] + "', '" + b[3] + "', '" + b[4] + "', '" + b[1] +
             " 1', 'Street', 'Town', 'Region', 'Box " + b[0] + "', 'tel " + b[0] + "', 'fax " + b[0] + "', '" + b[0] +
             "@example.com', 'www." + b[0] + "', 'BREG" + b[0] + "', 'BVAT" + b[0] + "', 'Y', 'S', 'Branch Bank', '" +
             b[1] + " Branch', 'BC" + b[0] + "', 'ACC" + b[0] + "', '" + b[1] + " Account') ;\n";
    // The password of SYSTEM must stay equal to kPassword, which logIn() uses by default. CASH1
    // and CASH2 share branch 001 and account CASH001 but have tills 7 and 8; CASH3 is alone at
    // branch 002 with till 9.
    k += "INSERT INTO SysUser ([UserCode], [UserName], [UserPswd], [UserGroup], [EMail], [DefCO], [DefBranch], "
         "[DefWH], [DefSalesRep], [DefAccount], [DefTillNo], [Supervisor], [AllowViewCost], [DefaultPrinter]) VALUES "
         "('SYSTEM', 'System User', 'DayEnd#1', 'ADMIN', 'eod@example.com', '01', '000', 'WH1', 'REP1', '', '', 'Y', "
         "'Y', ''), "
         "('CASH1', 'Cashier One', 'c1', 'TILL', '', '01', '001', '', '', 'CASH001', '7', 'N', 'N', 'Till Printer'), "
         "('CASH2', 'Cashier Two', 'c2', 'TILL', '', '01', '001', '', '', 'CASH001', '8', 'N', 'N', ''), "
         "('CASH3', 'Cashier Three', 'c3', 'TILL', '', '01', '002', '', '', 'CASH002', '9', 'N', 'N', '') ;\n";
    // For m = 2 this gives period 202602, from 2026/02/01 to 2026/02/28. A longer loop needs more
    // entries in last, and the fixed "0" prefix fits only months 1 to 9.
    for (int m = 1; m <= 4; ++m) {
        static const char* last[] = {"31", "28", "31", "30"};
        const std::string mm = "0" + std::to_string(m);
        k += "INSERT INTO SYSAP ([CO], [AP], [FromDate], [ToDate], [APActive], [APOpen]) VALUES ('01', '2026" + mm +
             "', '2026/" + mm + "/01', '2026/" + mm + "/" + last[m - 1] + "', 'Y', 'Y') ;\n";
    }
    // Branch 001 alone gets a sharing row, with a mix of head office and own branch codes; 002 has
    // none.
    k += "INSERT INTO SysBRShare ([CO], [Branch], [SHSTK], [SHCRD], [SHDEB], [SHGLG], [SHPUR], [SHVIP]) VALUES "
         "('01', '001', '000', '000', '001', '000', '001', '001') ;\n";
    k += "INSERT INTO SysCurrencyMst ([CCYCode], [CCYName], [CCYSymbol], [CCYNumCode]) VALUES "
         "('ZAR', 'South African Rand', 'R', '710'), ('USD', 'US Dollar', '$', '840') ;\n";
    k += "INSERT INTO GLGBankMaster ([CO], [BankCode], [BankName], [BranchCode], [BankAccNo]) VALUES "
         "('01', 'FNB', 'Default Bank', '250655', '99887766') ;\n";
    // Overrides: company, branch, company-wide modules, branch modules, user group.
    const char* ovr[][5] = {
        {"", "", "", "10", "C10"},           {"001", "", "", "10", "B10 at 001"},
        {"002", "", "", "149", "Y"},         {"001", "STK", "", "5", "S5 at 001"},
        {"", "STK", "", "5", "S5 company-wide"}, {"", "STK", "", "6", "S6 company-wide"},
        {"", "CRD", "", "3", "C3 company"},  {"001", "stk", "", "12", "OVR"},
    };
    // The columns are branch, module, user, number and value. Parameter 10 has a company row C10
    // and a branch row for 001, besides its default D10. STK 5 is set both company-wide and at
    // 001, and STK 6 only company-wide. The "stk" row is in lower case on purpose for its test
    // value: its definition, STK 12, is in upper case.
    for (auto& o : ovr)
        k += std::string("INSERT INTO SYSParameter ([CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue]) "
                         "VALUES ('01', '") +
             o[0] + "', '" + o[1] + "', '" + o[2] + "', '" + o[3] + "', '" + o[4] + "') ;\n";
    // SYSTEM belongs to group ADMIN, so this row competes with the default "U7 default" from the
    // common database.
    k += "INSERT INTO SYSGrpParam ([CO], [UserGroup], [ParamNo], [ParamValue]) VALUES ('01', 'ADMIN', '7', 'U7 admin') ;\n";
    // Taxes: two rows of S cover 2026, the lower SeqNo comes second in the table.
    k += "INSERT INTO SysTax ([SeqNo], [TaxCode], [TaxDesc], [TaxRate], [FromDate], [ToDate]) VALUES "
         "('2', 'S', 'Standard', '15', '', ''), ('1', 'S', 'Standard 2026', '14', '2026/01/01', '2026/12/31'), "
         "('3', 'Z', 'Zero', '0', '', ''), ('4', 'E', 'Old rate', '12.5', '2025/01/01', '2025/12/31') ;\n";
    k += "INSERT INTO SYSGrpAccess ([CO], [UserGroup], [ModCode], [AccessNo], [Options]) VALUES "
         "('01', 'ADMIN', 'UTL', '2', 'N'), ('01', 'ADMIN', 'STK', '1', 'G') ;\n";
    // For SYSTEM at 001, STK 1 has "G" from the group and "U" from the user row, so the two
    // sources can be told apart. STK 9 has a user row but no definition in vcSysAccess.
    k += "INSERT INTO SYSUserAccess ([CO], [Branch], [UserCode], [ModCode], [AccessNo], [Options]) VALUES "
         "('01', '001', 'SYSTEM', 'STK', '1', 'U'), ('01', '001', 'SYSTEM', 'STK', '9', 'Y') ;\n";
    k += "INSERT INTO SysRepAccessLevel ([AccessLevel], [Description]) VALUES ('1', 'Basic'), ('2', 'Manager'), "
         "('3', 'Owner') ;\n";
    k += "INSERT INTO SYSGrpRepAccess ([UserGroup], [AccessLevel]) VALUES ('ADMIN', '1'), ('ADMIN', '3') ;\n";
    // Level 1 comes from the group only and level 2 from the user only. Level 3 is in both, with
    // AllowAccess 0 in the user row.
    k += "INSERT INTO SYSUserRepAccess ([CO], [Branch], [UserCode], [AccessLevel], [AllowAccess]) VALUES "
         "('01', '001', 'SYSTEM', '2', '1'), ('01', '001', 'SYSTEM', '3', '0') ;\n";
    // The previous-year range of 2026, 202501 to 202512, is the current range of the 2025 row, so
    // the two years join up.
    k += "INSERT INTO SysBudgetPeriods ([CO], [ModCode], [BudYear], [FromAP], [ToAP], [PYFromAP], [PYToAP]) VALUES "
         "('01', 'STK', '2025', '202501', '202512', '202401', '202412'), "
         "('01', 'STK', '2026', '202601', '202612', '202501', '202512') ;\n";
    k += "INSERT INTO SYSNUMBERS ([CO], [MODCODE], [TXTP], [NUMBER]) VALUES ('01', 'POS', 'POSASL', '100') ;\n";
    execCompany(k);
    // Runs apart from the main script because only this insert may fail; an error in k leaves the
    // constructor as an exception.
    try {
        execCompany("INSERT INTO SYSDBConfig ([DBVersion]) VALUES ('5.1.0') ;");
    } catch (...) {
        // The version table belongs to start-up; a database without it reads "0.0.0".
    }
}

} // namespace qnl::test
