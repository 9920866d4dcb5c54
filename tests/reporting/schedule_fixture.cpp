/*
 * Stores one trading day in a company database for the report tests and reads back what a run
 * leaves. SetUp writes the documents, payouts and till history of 2026/03/14 and clears the report
 * globals; logIn makes that same day the run date, so the two have to change together. schedule,
 * recipient, companyParam and startMail prepare a run and belong before it. After a run, pdfText
 * turns the PDF into text for between, wordsOn and figuresOn to narrow down, while messages and
 * rows read the window's lines and the database.
 */
#include "schedule_fixture.h"

#include "platform/net/peers.h"
#include "platform/net/tls.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "reporting/reptemplates.h"
#include "reporting/schedule/eod026.h"
#include "report_helpers.h"
#include "support/run_program.h"

namespace qnl::test {

namespace fs = std::filesystem;

namespace {

// Each value goes in as a quoted literal, numbers included, so the order of vs must follow the
// column list of the INSERT it is used in.
std::string values(const std::vector<std::string>& vs) {
    std::string s;
    for (const auto& v : vs) s += (s.empty() ? "" : ", ") + sqlQuoted(v);
    return s;
}

// Amounts are positive for returns as well; the type gives the direction. cash + cards equals excl
// + vat except on the account sale A0001, where nothing was tendered.
struct Doc {
    const char* branch;
    const char* txtp;
    const char* docNo;
    const char* till;
    const char* account;
    double excl, vat, cost, cash, cards;
};

} // namespace

void ScheduleFixture::SetUp() {
    savedHome = gEXEPath;
    // The closing slash is needed because names are appended to the path directly, as with PDF on
    // the next line.
    gEXEPath = fx.folder() + "/home/";
    fs::create_directories(gEXEPath + "PDF");
    ASSERT_TRUE(rep_LoadTemplates(fx.common(), rep_TemplateFolder(), "QUENLAR")) << gErrorMsg;
    rep_ResetCriteria();
    resetReportRequest();

    // Tests work out their sums from these amounts, so a change here moves the figures they
    // expect: branch 001's cash, for example, is 115 + 57.5 - 23 + 100 = 249.5 before the refund
    // of 10 below.
    const Doc docs[] = {
        {"001", "POSCSH", "C0001", "7", "CASH001", 100, 15, 60, 115, 0},
        {"001", "POSCSH", "C0002", "7", "CASH001", 200, 30, 150, 0, 230},
        {"001", "POSCSH", "C0003", "8", "DEB001", 50, 7.5, 20, 57.5, 0},
        {"001", "POSCSR", "R0001", "7", "CASH001", 20, 3, 12, 23, 0},
        {"001", "POSASL", "A0001", "8", "DEB002", 40, 6, 25, 0, 0},
        {"001", "DEBPMT", "P0001", "7", "DEB002", 100, 0, 0, 100, 0},
        {"002", "POSCSH", "C9001", "1", "CASH002", 500, 75, 300, 575, 0},
    };
    std::string k;
    for (const Doc& d : docs) {
        const double incl = d.excl + d.vat;
        k += "INSERT INTO DOCHeader ( [CO], [Branch], [SourceBranch], [TxTp], [TillNo], [DocNo], [Account], [Name], "
             "[TranDate], [TotalExcl], [TotalVAT], [TotalIncl], [TotalCostExcl], [Profit], [Cash], [CreditCards], "
             "[Supervisor] ) VALUES ( " +
             values({"01", d.branch, d.branch, d.txtp, d.till, d.docNo, d.account, std::string("Name of ") + d.account,
                     "2026/03/14", std::to_string(d.excl), std::to_string(d.vat), std::to_string(incl),
                     std::to_string(d.cost), std::to_string(d.excl - d.cost), std::to_string(d.cash),
                     std::to_string(d.cards), "SUP1"}) +
             ") ;\n";
        // The payment keeps a header without lines; a test that wants it in the transaction report
        // adds one.
        if (std::string(d.txtp) == "DEBPMT") continue;
        // Two lines per slip, 40% and 60% of it.
        for (int line = 1; line <= 2; ++line) {
            const double share = line == 1 ? 0.4 : 0.6;
            k += "INSERT INTO DOCDetails ( [CO], [Branch], [SourceBranch], [TxTp], [TillNo], [DocNo], [Account], "
                 "[TranDate], [LineNo], [StockCode], [LinkCode], [Description1], [Quantity], [PriceExcl], "
                 "[PriceIncl], [LineVAT], [LineTotalExcl], [LineTotalIncl], [Profit], [StockType] ) VALUES ( " +
                 values({"01", d.branch, d.branch, d.txtp, d.till, d.docNo, d.account, "2026/03/14",
                         std::to_string(line), std::string("ITEM") + std::to_string(line), line == 2 ? "LINK2" : "",
                         std::string("Item ") + std::to_string(line), "1", std::to_string(d.excl * share),
                         std::to_string(incl * share), std::to_string(d.vat * share),
                         std::to_string(d.excl * share), std::to_string(incl * share),
                         std::to_string((d.excl - d.cost) * share), "S"}) +
                 ") ;\n";
        }
    }
    // A line of stock type "H": listed nowhere, counted in no sum of the lines.
    k += "INSERT INTO DOCDetails ( [CO], [Branch], [SourceBranch], [TxTp], [TillNo], [DocNo], [TranDate], [LineNo], "
         "[StockCode], [Description1], [Quantity], [LineTotalExcl], [LineTotalIncl], [Profit], [StockType] ) VALUES "
         "( '01', '001', '001', 'POSCSH', '7', 'C0001', '2026/03/14', '3', 'HIDDEN', 'Hidden line', '1', '999', "
         "'999', '999', 'H' ) ;\n";
    k += "INSERT INTO DEBTxan ( [CO], [Branch], [Account], [TxTp], [TranDate], [Amount], [BaseDocType] ) VALUES "
         "( '01', '001', 'DEB001', 'DEBRFN', '2026/03/14', '10', 'TILL' ) ;\n";
    k += "INSERT INTO POSPayOuts ( [CO], [Branch], [TxTp], [TillNo], [PayDate], [Amount] ) VALUES "
         "( '01', '001', 'POSDBP', '7', '2026/03/14', '5' ) ;\n";
    k += "INSERT INTO POSTillHistory ( [CO], [Branch], [TillNo], [CashupDate], [Name] ) VALUES "
         "( '01', '001', '7', '2026/03/14', 'Cashier One' ), ( '01', '001', '8', '2026/03/14', 'Cashier Two' ) ;\n";
    fx.execCompany(k);
}

// The environment and these globals outlive the fixture, so what one test sets would otherwise
// reach the next.
void ScheduleFixture::TearDown() {
    unsetenv("QNL_CA_FILE");
    smtp.reset();
    gEXEPath = savedHome;
    rep_ResetCriteria();
    resetReportRequest();
    sfg_ClearSQL();
}

void ScheduleFixture::companyParam(int no, const std::string& value) {
    fx.execCompany("INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) "
                   "VALUES ( '01', '', '', '', " + sqlQuoted(std::to_string(no)) + ", " + sqlQuoted(value) + " )");
}

// The stub has to be running first, because the port and the CA file come from it. A failed
// assertion leaves only this method, and the caller goes on.
void ScheduleFixture::startMail(const SmtpStub::Options& options) {
    smtp = std::make_unique<SmtpStub>(options);
    ASSERT_TRUE(smtp->started()) << smtp->error();
    setenv("QNL_CA_FILE", smtp->caFile().c_str(), 1);
    companyParam(56, "127.0.0.1");
    companyParam(57, std::to_string(smtp->port()));
    companyParam(58, smtp->user());
    companyParam(59, smtp->password());
    companyParam(60, "reports@example.com");
}

void ScheduleFixture::schedule(const std::string& repName, const std::string& frequency,
                               const std::vector<std::string>& fields, const std::string& dayOfWeek,
                               const std::string& branch) {
    std::vector<std::string> v = {"01", branch, repName, "E", frequency, dayOfWeek};
    // The INSERT names ten field columns, so short lists are filled up: two fields give eight
    // empty values. An eleventh field would be dropped.
    for (size_t i = 0; i < 10; ++i) v.push_back(i < fields.size() ? fields[i] : "");
    fx.execCompany("INSERT INTO SysAutoRepCriteria ( [CO], [Branch], [RepName], [RunAtTime], [Frequency], "
                   "[DayOfWeek], [FieldValue01], [FieldValue02], [FieldValue03], [FieldValue04], [FieldValue05], "
                   "[FieldValue06], [FieldValue07], [FieldValue08], [FieldValue09], [FieldValue10] ) VALUES ( " +
                   values(v) + ")");
}

void ScheduleFixture::recipient(const std::string& repName, const std::string& user, const std::string& email,
                                const std::string& branch) {
    fx.execCompany("INSERT INTO SysAutoRepMail ( [CO], [Branch], [RepName], [UserCode], [Email] ) VALUES ( " +
                   values({"01", branch, repName, user, email}) + ")");
}

void ScheduleFixture::logIn(const std::string& branch) {
    ASSERT_TRUE(fx.logIn(branch)) << gErrorMsg;
    sfg_ClearGrid(grdEODDates, false, false);   // no list of run dates: the date is the last
    net::forgetPeerFailures();
    net::gPeerRetryPauseMs = 50;
    // The day of SetUp's documents, set before the next line derives gAP from it.
    gEODRunDate = "2026/03/14";
    gAP = sld_GetPeriod(gEODRunDate);
}

// Returns each window line without its prefix, which ends at the first "]  "; the 3 is the length
// of that mark. A line without the mark is kept whole.
std::vector<std::string> ScheduleFixture::messages() const {
    std::vector<std::string> out;
    for (const auto& l : const_cast<LoginFixture&>(fx).window().allLines) {
        const auto p = l.find("]  ");
        out.push_back(p == std::string::npos ? l : l.substr(p + 3));
    }
    return out;
}

bool ScheduleFixture::logged(const std::string& message) const {
    for (const auto& m : messages())
        if (m == message) return true;
    return false;
}

// Gives one string per row with the fields joined by a bar, as in "001|C0001", and an empty list
// when there are no rows.
std::vector<std::string> ScheduleFixture::rows(const std::string& sql) {
    std::vector<std::string> out;
    Dataset d = fx.company().query(sql);
    for (d.first(); !d.eof(); d.next()) {
        std::string r;
        for (int i = 0; i < d.fieldCount(); ++i) r += (i ? "|" : "") + d.field(i).asString();
        out.push_back(r);
    }
    return out;
}

// The -layout switch keeps the words of a printed row on one text line, which wordsOn relies on,
// and the final dash sends the text to standard output for run to return.
std::string ScheduleFixture::pdfText(const std::string& path) {
    return run("pdftotext -layout " + shellQuoted(path) + " -");
}

// Only the first line with the label is read, and the match is by substring: "Total for Till 7"
// would also meet a till 70. The result is empty both when no line has the label and when nothing
// follows it.
std::vector<std::string> ScheduleFixture::wordsOn(const std::string& text, const std::string& label) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(label);
        if (at == std::string::npos) continue;
        std::vector<std::string> out;
        std::istringstream words(line.substr(at + label.size()));
        for (std::string w; words >> w;) out.push_back(w);
        return out;
    }
    return {};
}

std::vector<double> ScheduleFixture::figuresOn(const std::string& text, const std::string& label) {
    static const std::regex amount(R"(^-?\d+\.\d\d$)");
    std::vector<double> out;
    for (const std::string& w : wordsOn(text, label))
        if (std::regex_match(w, amount)) out.push_back(std::stod(w));
    return out;
}

// The part begins with from itself and stops before to. It is empty when from is not found; when
// to is empty or not found, it runs to the end of the text.
std::string ScheduleFixture::between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    if (a == std::string::npos) return "";
    const size_t b = to.empty() ? std::string::npos : text.find(to, a);
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

} // namespace qnl::test
