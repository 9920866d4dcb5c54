// A day of the demo suite, closed by the real program with its mail pointed
// at a local SMTP server: the mailed daily summary and transaction reports
// hold the figures of the day's documents.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "control/startup.h"
#include "platform/db/connection.h"
#include "qnl-demo/printed.h"
#include "reporting/catalogue/catalogue.h"
#include "report_helpers.h"
#include "support/fixture.h"
#include "support/run_program.h"
#include "support/smtp_stub.h"

namespace qnl::test {
namespace {

using demo::printed;

namespace fs = std::filesystem;

// A document number as a word of the text, not the start of a longer one.
bool hasWord(const std::string& text, const std::string& word) {
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || !part(text[at - 1])) && (at + word.size() == text.size() || !part(text[at + word.size()])))
            return true;
    return false;
}

double sumOf(Connection& c, const std::string& sql) {
    Dataset d = c.query(sql);
    d.first();
    return d.eof() ? 0 : d.field(0).asFloat();
}

TEST(DemoReports, TheMailedReportsOfADemoDayHoldItsFigures) {
    const std::string bin = QNL_BINARY_DIR;
    if (!fs::exists(bin + "/qnl-demo") || !fs::exists(bin + "/qnlEOD")) GTEST_SKIP() << "programs not built";
    const std::string parent = makeTempFolder("qnl-demo-reports");
    const std::string folder = parent + "/suite";
    ASSERT_EQ(runShell(shellQuoted(bin + "/qnl-demo") + " --branches 2 --days 7 " + shellQuoted(folder) + " >/dev/null"),
              0);
    SmtpStub::Options o;
    o.user = "dayend";
    o.password = "demo-mail-secret-1";
    SmtpStub smtp(o);
    ASSERT_TRUE(smtp.started()) << smtp.error();
    ASSERT_EQ(runShell("QNL_DEMO_MAIL_PASSWORD=" + shellQuoted(o.password) + " " + shellQuoted(bin + "/qnl-demo") +
                       " --mail-port " + std::to_string(smtp.port()) + " " + shellQuoted(folder)),
              0);
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QNL_HOME=" +
                            shellQuoted(folder + "/home") + " QNL_SYSTEM_ROOT=" + shellQuoted(folder + "/root") +
                            " QNL_CA_FILE=" + shellQuoted(smtp.caFile()) + " ";
    // No loyalty platform runs here: EOD027 fails, every date closes.
    EXPECT_EQ(runShell(env + shellQuoted(bin + "/qnlEOD") + " @DEMO >" + shellQuoted(folder + "/run.log") + " 2>" +
                       shellQuoted(folder + "/dialogs.log")),
              kExitStepFailed);

    Connection company("demo-reports-company");
    company.open(sqliteConnectionString(folder + "/data", "QNLDEMO"));
    Dataset day = company.query("SELECT MAX(RunDate) AS D FROM SYSEODLog WHERE Branch = 'B01' AND Status = '9'");
    day.first();
    const std::string date = day.field(0).asString();
    const std::string where = " FROM DOCHeader WHERE CO = 'DEMO' AND SourceBranch = 'B01' AND TranDate = '" + date + "'";

    // The mails of branch B01's manager: the summary and the transactions.
    std::map<std::string, std::string> text;  // subject -> PDF text
    std::map<std::string, std::string> mailed;  // report code -> PDF text
    for (const auto& m : smtp.waitForMails(5, 10000)) {
        if (m.attachments.size() != 1) continue;
        const std::string pdf = test::run("pdftotext -layout " + shellQuoted(m.attachments[0].savedPath) + " -");
        if (m.rcpt == std::vector<std::string>{"manager.b01@demo.invalid"}) text[m.subject] = pdf;
        const std::string& name = m.attachments[0].name;  // ZQR_<code>-<date>.PDF
        if (name.rfind("ZQR_", 0) == 0) mailed.emplace(name.substr(4, name.find('-') - 4), pdf);  // a branch's first
    }
    ASSERT_EQ(text.count("Daily Summary"), 1u) << readWholeFile(folder + "/run.log");
    ASSERT_EQ(text.count("Point Of Sale Transaction"), 1u);

    // The schedule mails every catalogue report with a routine, each with rows
    // of the demo's days.
    for (const auto& e : rep_Catalogue()) {
        if (e.kind != CatalogueEntryKind::Report) continue;
        SCOPED_TRACE(e.code);
        ASSERT_EQ(mailed.count(e.code), 1u) << readWholeFile(folder + "/run.log");
        EXPECT_NE(mailed[e.code].find("(" + e.code + ")"), std::string::npos);
        EXPECT_EQ(mailed[e.code].find("No transactions for the selection"), std::string::npos) << mailed[e.code];
    }

    const std::string& summary = text["Daily Summary"];
    const double cashSales = sumOf(company, "SELECT SUM(TotalIncl)" + where + " AND TxTp = 'POSCSH' AND Account = 'CSH-B01'");
    const double returns = sumOf(company, "SELECT SUM(TotalIncl)" + where + " AND TxTp = 'POSCSR' AND Account = 'CSH-B01'");
    const double accSales = sumOf(company, "SELECT SUM(TotalIncl)" + where + " AND TxTp = 'POSASL'");
    const double cash = sumOf(company, "SELECT SUM(CASE WHEN TxTp IN ('POSCSH', 'DEBPMT') THEN Cash "
                                       "WHEN TxTp IN ('POSCSR', 'DEBPMR') THEN -Cash ELSE 0 END)" + where) -
                        sumOf(company, "SELECT SUM(Amount) FROM DEBTxan WHERE CO = 'DEMO' AND Branch = 'B01' AND "
                                       "TxTp = 'DEBRFN' AND BaseDocType = 'TILL' AND TranDate = '" + date + "'");
    ASSERT_GT(cashSales, 0);
    for (const double v : {cashSales, -returns, accSales, cash})
        EXPECT_NE(summary.find(printed(v)), std::string::npos) << printed(v) << "\n" << summary;

    // Every sale and return slip of the day is a line of the transactions report.
    const std::string& transactions = text["Point Of Sale Transaction"];
    Dataset docs = company.query("SELECT DocNo" + where + " AND TxTp IN ('POSCSH', 'POSCSR', 'POSASL', 'POSART')");
    ASSERT_FALSE(docs.isEmpty());
    for (docs.first(); !docs.eof(); docs.next())
        EXPECT_TRUE(hasWord(transactions, docs.field(0).asString())) << docs.field(0).asString();
    // Each till's totals are what its drawer and card machine took: every
    // slip once, however many lines, the cash of a return paid out.
    Dataset tills = company.query(
        "SELECT TillNo, SUM(CASE WHEN TxTp = 'POSCSR' THEN -Cash ELSE Cash END), "
        "SUM(CASE WHEN TxTp IN ('POSCSR', 'POSART') THEN -CreditCards ELSE CreditCards END)" + where +
        " AND TxTp IN ('POSCSH', 'POSCSR', 'POSASL', 'POSART') GROUP BY TillNo ORDER BY TillNo");
    ASSERT_FALSE(tills.isEmpty());
    for (tills.first(); !tills.eof(); tills.next()) {
        const std::string label = "Total for Till " + tills.field(0).asString() + " ";
        const size_t at = transactions.find(label);
        ASSERT_NE(at, std::string::npos) << label << "\n" << transactions;
        const std::string line = transactions.substr(at, transactions.find('\n', at) - at);
        const std::string cash = printed(tills.field(1).asFloat()), cards = printed(tills.field(2).asFloat());
        const size_t c = line.find("  " + cash + " ");
        EXPECT_NE(c, std::string::npos) << cash << "\n" << line;
        if (c != std::string::npos) {
            EXPECT_NE(line.find("  " + cards, c + cash.size()), std::string::npos) << cards << "\n" << line;
        }
    }
    // Slips of other days, but for numbers that another kind of slip of this day carries too.
    Dataset other = company.query("SELECT DocNo FROM DOCHeader WHERE CO = 'DEMO' AND TranDate <> '" + date +
                                  "' AND DocNo NOT IN (SELECT DocNo" + where + ")");
    for (other.first(); !other.eof(); other.next())
        EXPECT_FALSE(hasWord(transactions, other.field(0).asString())) << other.field(0).asString();

    // The account finds each mailed report's checked figures, the till totals of RPS003 among them.
    fs::create_directory_symlink(smtp.mailFolder(), folder + "/mail");
    const std::string account = test::run(shellQuoted(bin + "/qnl-demo") + " --account " + shellQuoted(folder) +
                                          " --exit-code " + std::to_string(kExitStepFailed));
    EXPECT_NE(account.find("Catalogue figures checked: 27 of 27\n"), std::string::npos) << account;
    EXPECT_EQ(account.find("NOT IN THE PDF"), std::string::npos) << account;
    for (const char* till : {"till T01", "till T02"})
        EXPECT_NE(account.find(till), std::string::npos) << till << "\n" << account;

    Dataset logs = company.query("SELECT COUNT(*) FROM SysAutoRepLogs WHERE Status <> '9'");
    logs.first();
    EXPECT_EQ(logs.field(0).asInteger(), 0) << readWholeFile(folder + "/run.log");
    company.close();
    std::error_code ec;
    fs::remove_all(parent, ec);
}

} // namespace
} // namespace qnl::test
