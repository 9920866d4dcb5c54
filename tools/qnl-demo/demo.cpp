/*
 * Builds a demo suite in one folder: a program home, a system root with its settings, and four
 * SQLite databases filled with rows. buildSuite is the way in. It works out the paths and dates,
 * writes the settings, creates the databases and applies their schemas, then passes one Context to
 * the fill and seed functions in a fixed order. That Context carries the options, the layout, the
 * dates and borrowed connections, so it must not outlive the build. Rows are SQL text put together
 * through values(), and most go out in batches. A failure that throws ends the build with a
 * message and false.
 */
#include "demo.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>

#include <sqlite3.h>

#include "common/datamodules.h"
#include "platform/os/clock.h"
#include "platform/os/folders.h"
#include "platform/os/formats.h"
#include "platform/db/schema.h"

namespace fs = std::filesystem;

namespace qnl::demo {

namespace {



// Zero padding makes text order the same as date order: 2024, 3, 5 gives "2024/03/05".
std::string ymd(int y, int m, int d) {
    char b[40];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", y, m, d);
    return b;
}

// The month is 1 to 12, since it indexes the table less one. February has 29 days in 2024 and 2000
// but 28 in 1900, because a century year counts only when 400 divides it.
int daysInMonth(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return dm[m - 1];
}

// The date is split into numbers, moved in place and written out again. A negative n goes back:
// "2024/03/01" with -1 gives "2024/02/29".
std::string addDaysText(const std::string& date, int n) {
    int y, m, d;
    os::parseDate(date, y, m, d);
    os::addDays(y, m, d, n);
    return ymd(y, m, d);
}

// Twenty hex digits, each drawn from the random device, so every build gets a password of its own.
std::string randomSecret() {
    std::random_device rd;
    std::string s;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) s += hex[rd() % 16];
    return s;
}

// An empty database file: the SQLite backend opens only databases that exist.
void createDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Write-ahead logging stays with the file: a day end commits often.
    if (rc == SQLITE_OK) sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // SQLite may hand back a handle even when opening fails, so the handle is closed on both paths
    // before the result is looked at.
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) throw RaisedError("cannot create " + path);
}

// The suite's databases as the program finds them: relative to its home
// (FOLDER/home), so that a copy of the suite names its own and never the
// original's.
const char* kDataFromHome = "sqlite:../data";

// The folders of a run by hand, from where the file lies: a copy of the suite
// runs on its own folders. A shell that cannot tell is refused rather than
// pointed at the folder the suite was made in.
const char* kEnvironmentFile = R"env(# The suite's folders for a run by hand: . FOLDER/demo.env
if [ -n "${BASH_VERSION:-}" ]; then
  eval 'QNL_DEMO_FOLDER=$(CDPATH= cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)'
elif [ -n "${ZSH_VERSION:-}" ]; then
  eval 'QNL_DEMO_FOLDER=${${(%):-%x}:A:h}'
else
  echo "demo.env: this shell does not tell where the file lies; source it from bash or zsh" >&2
  return 1 2>/dev/null || exit 1
fi
export QNL_HOME="$QNL_DEMO_FOLDER/home" QNL_SYSTEM_ROOT="$QNL_DEMO_FOLDER/root"
unset QNL_DEMO_FOLDER
)env";

// Binary mode keeps line ends as they are in the text, and an existing file is replaced, not
// appended to.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

// The text may hold one statement or a whole batch, each statement ended by " ;" and a line break.
void run(Connection& c, const std::string& sql) { c.execute(sql); }

// Fills the common database: the server category, a service and a connection for each branch, the
// cloud control entry and the parameter definitions. All branches share one company database and
// differ only in their default branch.
void fillCommon(Context& x) {
    Connection& c = *x.common;
    const std::string server = kDataFromHome;
    run(c, "INSERT INTO vcSvrCategory ( [Suite], [SvrCatCode], [SvrCatDesc] ) VALUES ( " +
               values({"QUENLAR", kCategory, "Demo server category"}) + ")");
    std::string batch;
    // Two trading branches give HO, B01 and B02, so this loop adds six statements to the batch.
    for (const auto& br : branchCodes(x.options.branches)) {
        batch += "INSERT INTO vcServices ( [Suite], [SvrCatCode], [SvrName], [LocDBDBase], [DefCO], [DefBranch] ) "
                 "VALUES ( " + values({"QUENLAR", kCategory, "ENDOFDAY", kCompanyDB, kCompany, br}) + ") ;\r\n";
        batch += "INSERT INTO vcSettings ( [DisplayName], [SvrCatCode], [DBConnector], [DBHost], [DBDBase], [DBUser], "
                 "[DBPswd], [DefCO], [DefBranch], [DefHQBranch] ) VALUES ( " +
                 values({"Demo " + br, kCategory, "SQL Server", server, kCompanyDB, "", "", kCompany, br, kHeadOffice}) +
                 ") ;\r\n";
    }
    // The cloud control database of the demo lies beside the others.
    batch += "INSERT INTO vcControl ( [Suite], [Code], [Details], [DBConnector], [DBUser], [DBPswd] ) VALUES ( " +
             values({"QUENLAR", "CLOUDSVR", server, "SQL Server", "", ""}) + ") ;\r\n";

    // Parameter definitions: the switches of the gated entries and the cloud upload.
    struct Def { const char* type; const char* mod; int no; const char* name; const char* def; };
    // Every switch defaults to "N" here, and fillCompany turns the SYS ones and number 93 on with
    // rows of its own. A new SYS switch therefore needs its number in sysOn there as well, or it
    // stays off.
    const Def defs[] = {
        {"M", "SYS", 4, "Apply price changes at day end", "N"},
        {"M", "SYS", 7, "Update items' average sales", "N"},
        {"M", "SYS", 8, "Calculate supplier budgets", "N"},
        {"M", "SYS", 10, "Generate recurring invoices", "N"},
        {"M", "SYS", 54, "Set minimum and maximum levels at month end", "N"},
        {"M", "SYS", 114, "Recalculate purchase-order quantities", "N"},
        {"M", "SYS", 115, "Upload branch stock balances", "N"},
        {"M", "SYS", 116, "Upload branch costs", "N"},
        {"M", "SYS", 118, "Upload the day-end log to the cloud", "N"},
        {"M", "SYS", 119, "Upload daily sales stats to head office", "N"},
        {"M", "SYS", 120, "Calculate global item costs", "N"},
        {"M", "SYS", 124, "Process global promotions", "N"},
        {"M", "SYS", 125, "Process scheduled reports", "N"},
        {"C", "", 30, "Multi-currency active", "N"},
        {"C", "", 32, "Currency code", ""},
        {"C", "", 40, "Cost decimals", "2"},
        {"C", "", 93, "Loyalty reconciliation", "N"},
        {"B", "", 6, "Selling price code", "RETAIL"},
    };
    for (const auto& d : defs)
        batch += "INSERT INTO vcSysParmControl ( [Suite], [ParmType], [ModCode], [ParmNo], [ParmName], [DefaultValue] ) "
                 "VALUES ( " + values({"QUENLAR", d.type, d.mod, std::to_string(d.no), d.name, d.def}) + ") ;\r\n";
    run(c, batch);
}

// Fills the company database with what the seed functions build on: company, branches, user,
// periods, tax rates, parameter values and the day-end log. The password must be the one
// buildSuite writes to the installation file.
void fillCompany(Context& x, const std::string& password) {
    Connection& c = *x.company;
    std::string b;
    b += "INSERT INTO SysCompany ( [CO], [COName], [COBusAddress1], [COPhone], [COEMail] ) VALUES ( " +
         values({kCompany, "Demo Trading (Pty) Ltd", "1 Market Street", "011 000 0000", "office@demo.invalid"}) + ") ;\r\n";
    // The head office comes first and takes 0, so the store numbers match the branch codes: B01
    // becomes "Demo Store 1" with short name "STORE1".
    int n = 0;
    for (const auto& br : branchCodes(x.options.branches)) {
        const bool ho = br == kHeadOffice;
        b += "INSERT INTO SysBranch ( [CO], [Branch], [BRName], [ShortName], [TradingBranch], [BranchCategory], "
             "[BranchType], [Online] ) VALUES ( " +
             values({kCompany, br, ho ? "Head Office" : "Demo Store " + std::to_string(n), ho ? "HO" : "STORE" + std::to_string(n),
                     "Y", ho ? "H" : "B", ho ? "H" : "S", "Y"}) + ") ;\r\n";
        ++n;
    }
    b += "INSERT INTO SysUser ( [UserCode], [UserName], [UserPswd], [UserGroup], [DefCO], [DefBranch] ) VALUES ( " +
         values({"SYSTEM", "System (day end)", password, "ADMIN", kCompany, kHeadOffice}) + ") ;\r\n";

    // Monthly periods of last year and this year.
    int ty, tm, td;
    os::parseDate(x.today, ty, tm, td);
    // Twenty-four periods, keyed by year and month: March 2024 is 202403 and runs from 2024/03/01
    // to 2024/03/31. Last year is needed because in January the default last closed day falls in
    // December.
    for (int y = ty - 1; y <= ty; ++y)
        for (int m = 1; m <= 12; ++m)
            b += "INSERT INTO SYSAP ( [CO], [AP], [FromDate], [ToDate], [APActive], [APOpen] ) VALUES ( " +
                 values({kCompany, std::to_string(y * 100 + m), ymd(y, m, 1), ymd(y, m, daysInMonth(y, m)), "Y", "Y"}) +
                 ") ;\r\n";

    // Standard VAT rates.
    b += "INSERT INTO SysTax ( [SeqNo], [TaxCode], [TaxDesc], [TaxRate], [FromDate], [ToDate] ) VALUES ( " +
         values({"1", "S", "Standard rate", "15", "", ""}) + ") ;\r\n";
    // Zero rated and exempt both carry a rate of 0, so only the code tells them apart.
    b += "INSERT INTO SysTax ( [SeqNo], [TaxCode], [TaxDesc], [TaxRate], [FromDate], [ToDate] ) VALUES ( " +
         values({"2", "Z", "Zero rated", "0", "", ""}) + ") ;\r\n";
    b += "INSERT INTO SysTax ( [SeqNo], [TaxCode], [TaxDesc], [TaxRate], [FromDate], [ToDate] ) VALUES ( " +
         values({"3", "E", "Exempt", "0", "", ""}) + ") ;\r\n";

    // Overrides that switch every gated entry on: module SYS per branch, company 93.
    const int sysOn[] = {4, 7, 8, 10, 54, 114, 115, 116, 118, 119, 120, 124, 125};
    // One row for each branch and number: three branches and thirteen numbers make 39 rows.
    for (const auto& br : branchCodes(x.options.branches))
        for (int p : sysOn)
            b += "INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) VALUES ( " +
                 values({kCompany, br, "SYS", "", std::to_string(p), "Y"}) + ") ;\r\n";
    // Number 93 is defined with type "C" and no module, so its row leaves branch and module blank
    // and stands once for the company.
    b += "INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) VALUES ( " +
         values({kCompany, "", "", "", "93", "Y"}) + ") ;\r\n";

    // The day-end log: every branch's last closed day.
    for (const auto& br : branchCodes(x.options.branches))
        b += "INSERT INTO SYSEODLog ( [CO], [Branch], [RunDate], [MonthEnd], [StartDate], [StartTime], [EndDate], "
             "[EndTime], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Status], [LogData] ) VALUES ( " +
             values({kCompany, br, x.lastClosed, "N", x.lastClosed, "23:00:00", x.lastClosed, "23:05:00", x.lastClosed,
                     "23:00:00", "SYSTEM", "DEMO", "9", "Closed when the demo suite was made"}) + ") ;\r\n";
    // The batch goes out before the version row, so a failure there cannot hold back these rows.
    run(c, b);

    // The company database's version, when the table is there.
    try {
        // A schema without this table makes the statement throw. The error is swallowed because
        // the rest of the suite does not depend on the row.
        run(c, "INSERT INTO SYSDBConfig ( [DBVersion] ) VALUES ( '1.12.16' )");
    } catch (const std::exception&) {
    }
}

} // namespace

// The build connects through the absolute data folder, while the suite's own settings use the path
// relative to its home. Both lead to FOLDER/data.
std::string connectionString(const Layout& L, const char* db) {
    return "Provider Name=SQL Server;Server=sqlite:" + L.dataFolder + ";Database=" + db +
           ";User ID=;Password=;Login Prompt=False;Connect Timeout=0;";
}

// Numbers go through here too and become quoted text, so a rate of 15 is written as '15'.
std::string q(const std::string& value) { return sqlQuoted(value); }

// An empty result marks the first value. That works because even an empty value is quoted and so
// adds two characters: "1" and "" give '1', ''.
std::string values(const std::vector<std::string>& vs) {
    std::string s;
    for (const auto& v : vs) s += (s.empty() ? "" : ", ") + q(v);
    return s;
}

// Only works out paths and creates nothing, so it can also be used on a suite that already exists.
// The folder is made absolute first, which frees the other paths from the working directory.
Layout Layout::of(const std::string& folder) {
    Layout l;
    // Normalising "suite/" or "suite/." leaves a slash at the end. The loop below strips it so
    // that joined paths have single slashes, and its size test keeps a bare "/" whole.
    l.folder = fs::absolute(folder).lexically_normal().string();
    while (l.folder.size() > 1 && l.folder.back() == '/') l.folder.pop_back();
    l.home = l.folder + "/home";
    l.root = l.folder + "/root";
    l.configFolder = l.root + "/Program Files (x86)/Common Files/Microsoft Shared/MSHelp16";
    l.dataFolder = l.folder + "/data";
    l.configFile = l.configFolder + "/MSHelp16.cnf";
    l.installationFile = l.configFolder + "/qnlEOD.ini";
    return l;
}

// Position 0 is the head office and position 1 the first trading branch, and callers rely on that
// order. Zero trading branches leave the head office alone. Two digits suit the range up to 99
// that the command line allows.
std::vector<std::string> branchCodes(int trading) {
    std::vector<std::string> v{kHeadOffice};
    for (int i = 1; i <= trading; ++i) {
        char b[24];
        std::snprintf(b, sizeof b, "B%02d", i);
        v.push_back(b);
    }
    return v;
}

// The list is created at the first call, so a filler can be added during static initialisation of
// another source file, whatever the order. The reference lets callers append to it.
std::vector<Filler>& fillers() {
    static std::vector<Filler> f;
    return f;
}

bool buildSuite(const Options& o) {
    Context x;
    x.options = o;
    x.layout = Layout::of(o.folder);
    const Layout& L = x.layout;
    try {
        std::error_code ec;
        // A folder with contents is accepted only if it holds the marker file, because everything
        // in it is deleted next. If its contents cannot be listed, it counts as not empty.
        if (fs::exists(L.folder, ec) && !fs::is_empty(L.folder, ec) && !fs::exists(L.folder + "/.qnl-demo", ec)) {
            std::cerr << "qnl-demo: " << L.folder << " is not empty and holds no demo suite; choose another folder\n";
            return false;
        }
        fs::remove_all(L.folder, ec);
        fs::create_directories(L.folder);
        // The marker is written before anything else, so a build that fails later leaves a folder
        // the next run may replace.
        writeFile(L.folder + "/.qnl-demo", "a demo suite made by qnl-demo; scripts/demo replaces it\n");
        // The program home and its folders are the day end's account's only, as the program makes them.
        fs::create_directories(L.home);
        fs::permissions(L.home, fs::perms::owner_all, fs::perm_options::replace);
        for (const char* d : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"}) os::makeDir(L.home + "/" + d);
        fs::create_directories(L.configFolder);
        fs::create_directories(L.dataFolder);

        // Dates from the program's clock, as the run's server date will be.
        const std::tm now = os::localNow();
        // The C calendar counts years from 1900 and months from 0, hence the two additions.
        x.today = ymd(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
        const std::string yesterday = addDaysText(x.today, -1);
        // The last day of the period before the current one, two days back from it.
        const std::string firstOfMonth = ymd(now.tm_year + 1900, now.tm_mon + 1, 1);
        // On 2024/03/15 the first of the month is 2024/03/01, so this is 2024/02/29.
        const std::string prevPeriodEnd = addDaysText(firstOfMonth, -1);
        // On 2024/03/15 with three days asked for, yesterday is the 14th and the last closed day
        // the 11th, leaving the 12th to the 14th open. Without a number it is 2024/02/27, so the
        // open days take in the month end on the 29th.
        x.lastClosed = o.days > 0 ? addDaysText(yesterday, -o.days) : addDaysText(prevPeriodEnd, -2);

        // One password goes to two places, the installation file and the SYSTEM user's row, and
        // the two must agree.
        const std::string password = randomSecret();
        const std::string server = kDataFromHome;
        // Both files hold secrets (Pswd= keys, the day-end password): created the owner's only, never
        // readable by others for a moment, and never written through a planted link.
        auto writeSecret = [](const std::string& path, const std::string& text) {
            // Throwing here ends the build through the catch below, so no suite is reported as
            // made without its settings.
            if (!os::writeTextFile(path, text)) throw std::runtime_error("cannot write " + path);
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        };
        writeSecret(L.configFile, "[System]\r\nFormat=A\r\n"
                                "[Common]\r\nConnector=SQL Server\r\nHost=" + server + "\r\nUser=\r\nPswd=\r\nDBName=" +
                                    kCommonDB + "\r\nOnAzure=N\r\n"
                                "[Local]\r\nConnector=SQL Server\r\nHost=" + server + "\r\nUser=\r\nPswd=\r\nDBName=" +
                                    kTillDB + "\r\nStandAloneTill=Y\r\n"
                                "[Till]\r\nCompany=" + kCompany + "\r\nBranch=" + kHeadOffice + "\r\n");
        writeSecret(L.installationFile, std::string("[Installation]\r\n") + "DayEndPassword=" + password + "\r\n" +
                                          "PrivilegedUserCode=\r\n"
                                          "CloudAccount=DEMO-ACCOUNT\r\n"
                                          "CloudCustomerNumber=C0001\r\n"
                                          "CloudCustomerName=Demo Trading (Pty) Ltd\r\n"
                                          "CloudRegisterCustomer=Y\r\n");
        writeFile(L.folder + "/demo.env", kEnvironmentFile);

        Connection common("demo-common"), company("demo-company"), till("demo-till"), control("demo-control");
        for (const char* db : {kCommonDB, kCompanyDB, kTillDB, kControlDB})
            createDatabase(L.dataFolder + "/" + db + ".db");
        common.open(connectionString(L, kCommonDB));
        company.open(connectionString(L, kCompanyDB));
        till.open(connectionString(L, kTillDB));
        control.open(connectionString(L, kControlDB));
        // The tables must exist before any row goes in, so all four schemas are applied before the
        // first fill.
        qnl::applySchema(common, o.schemaDir, "common");
        qnl::applySchema(company, o.schemaDir, "company");
        qnl::applySchema(till, o.schemaDir, "till");
        qnl::applySchema(control, o.schemaDir, "control");
        // The Context only borrows these connections. They live in this block and close at its
        // end.
        x.common = &common;
        x.company = &company;
        x.till = &till;
        x.control = &control;

        // The order matters: company and branches come first, then the trade. seedCatalogue goes
        // last because it derives cash-ups, lay-byes and journals from documents already in the
        // tables, and also updates some of those documents.
        fillCommon(x);
        fillCompany(x, password);
        seedTrade(x);
        seedLoyalty(x);
        seedMaintenance(x);
        for (auto& f : fillers()) f(x);
        seedCosts(x);
        seedRecurring(x);
        seedCatalogueStock(x);
        seedReports(x);
        seedCatalogue(x);

        common.close();
        company.close();
        till.close();
        control.close();

        // Reached only when each step above returned without throwing, so the summary describes a
        // finished build.
        std::cout << "Demo suite made in " << L.folder << "\n"
                  << "  program home      " << L.home << "\n"
                  << "  configuration     " << L.configFile << "\n"
                  << "  databases         " << L.dataFolder << "\n"
                  << "  company " << kCompany << ", branches";
        for (const auto& b : branchCodes(o.branches)) std::cout << " " << b;
        std::cout << "; last closed day " << x.lastClosed << ", open days up to " << yesterday << "\n";
        return true;
    } catch (const std::exception& e) {
        // The folder stays as far as it got, and its marker lets the next run start over.
        std::cerr << "qnl-demo: " << e.what() << "\n";
        return false;
    }
}

} // namespace qnl::demo
