#pragma once
// The demo suite: a program home, the configuration file and installation
// settings below a system root, and SQLite common, company, till and control
// databases built from schema/ and filled with a small but real suite.
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace qnl::demo {

struct Options {
    std::string folder;            // the suite's folder (made fresh)
    std::string schemaDir;         // schema/ of the source tree
    int branches = 2;              // trading branches beside the head office
    int items = 20;                // stock items per branch (for the steps' data)
    int days = 0;                  // open days to close; 0: from two days before the last period end
    int docs = 12;                 // sale and return documents per trading branch and day
};

// Folders and names of a suite made in `folder`.
struct Layout {
    std::string folder, home, root, configFolder, dataFolder;
    std::string configFile, installationFile;
    static Layout of(const std::string& folder);
};

inline const char* kCommonDB = "QuenlarCommon";
inline const char* kCompanyDB = "QNLDEMO";
inline const char* kTillDB = "QuenlarTILL";
inline const char* kControlDB = "QuenlarControl";
inline const char* kCompany = "DEMO";
inline const char* kHeadOffice = "HO";
inline const char* kCategory = "DEMO";
// The reasons a return gives (code type "POSCNR"): code and description.
inline const char* const kReturnReasons[3][2] = {{"DMG", "Damaged"}, {"WRG", "Wrong item"}, {"CHG", "Changed mind"}};

// The connection string of one of the suite's databases.
std::string connectionString(const Layout& L, const char* db);
// SQL text of the demo's rows: one value quoted, and a list of them ("'a', 'b'").
std::string q(const std::string& value);
std::string values(const std::vector<std::string>& vs);

// Branch codes: the head office first, then B01, B02, ...
std::vector<std::string> branchCodes(int tradingBranches);

// Everything the demo needs to know while filling.
struct Context {
    Options options;
    Layout layout;
    Connection* common = nullptr;
    Connection* company = nullptr;
    Connection* till = nullptr;
    Connection* control = nullptr;
    std::string today;       // "yyyy/mm/dd" of the program's clock
    std::string lastClosed;  // the last closed run date of every branch
};

// Business data of the steps: each step adds the filler of its own tables here.
using Filler = std::function<void(Context&)>;
std::vector<Filler>& fillers();

// Items, balances and a day of trade per open day and trading branch.
void seedTrade(Context& x);

// The loyalty settings, cardholder documents, payments and loyalty triggers.
void seedLoyalty(Context& x);
// Points the loyalty settings at a platform (a fresh password with it); false with a message.
bool pointLoyaltyAt(const std::string& folder, const std::string& url);
// The loyalty part of the account.
void printLoyaltyAccount(Connection& company, Connection& common, const Layout& L);

// Builds the suite; false with a message on standard error.
bool buildSuite(const Options& o);
// Creditors, balances, budgets, global items and kits of the month end.
void seedCosts(Context& x);
// Price changes, items marked for deletion, old documents, purchase orders and promotions.
void seedMaintenance(Context& x);
// The account's part on them.
void printMaintenanceAccount(Connection& company);
// Creditor, status, transfer, adjustment, buyer, department and dispatch rows of the stock reports.
void seedCatalogueStock(Context& x);
// The account's part on global costs, supplier budgets and the month end.
void printCostsAccount(Connection& company);
// Debtors, recurring invoice templates, a kit and the ledger links of account sales.
void seedRecurring(Context& x);
void printRecurringAccount(Connection& company);
// The report templates, mail settings, report schedule and recipients.
void seedReports(Context& x);
// Every catalogue report on the weekly schedule, with the till, cash-office and lay-bye rows they read.
void seedCatalogue(Context& x);
// The weekday of a "yyyy/mm/dd" date as the schedule stores it: 1 Sunday .. 7 Saturday.
std::string weekdayOf(const std::string& date);
// Points the mail settings at a local server's port with its password; false with a message.
bool pointMailAt(const std::string& folder, const std::string& port, const std::string& password);
// The scheduled reports' part of the account: log rows, mails received, one PDF's text.
void printReportsAccount(Connection& company, const Layout& L);
// One figure of each mailed catalogue report (code -> its PDF text) against the demo's rows.
void printFigureChecks(Connection& company, const std::map<std::string, std::string>& pdfTextByCode);
// The reports that total the same discounts or payouts, against each other and the demo's rows.
void printAgreementChecks(Connection& company, const std::map<std::string, std::string>& pdfTextByCode);
// Prints what the day end did in the suite; exitCode is the program's.
int printAccount(const std::string& folder, int exitCode);

} // namespace qnl::demo
