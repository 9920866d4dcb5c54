#pragma once
// A logged-in branch with a day of point-of-sale and debtor documents, the
// report templates loaded, and helpers for the report schedule, its
// recipients, the mail settings and a local SMTP server.
//
// Branch "001" of company "01" (its cashiers take cash on account "CASH001")
// traded on 2026/03/14; the server date is 2026/03/15. Its documents:
//   POSCSH C0001 till 7  cash account, 100.00 excl + 15.00 VAT, cost 60.00, cash 115.00
//                        (and a line of stock type "H" that never counts in the lines)
//   POSCSH C0002 till 7  cash account, 200.00 + 30.00, cost 150.00, card 230.00
//   POSCSH C0003 till 8  debtor DEB001, 50.00 + 7.50, cost 20.00, cash 57.50
//   POSCSR R0001 till 7  cash account, 20.00 + 3.00, cost 12.00, cash 23.00
//   POSASL A0001 till 8  debtor DEB002, 40.00 + 6.00, cost 25.00
//   DEBPMT P0001 till 7  debtor DEB002, 100.00 cash
//   a till cash refund (DEBTxan DEBRFN) of 10.00, a till disbursement of 5.00,
//   and at branch "002" one cash sale that no report of "001" counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/login_fixture.h"
#include "support/smtp_stub.h"

namespace qnl::test {

class ScheduleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the local mail server and points company parameters 56..60 at it.
    void startMail(const SmtpStub::Options& options = {});
    // Company parameters (before logIn): mail settings, lay-bye account and the like.
    void companyParam(int no, const std::string& value);
    // A schedule row and a recipient.
    void schedule(const std::string& repName, const std::string& frequency, const std::vector<std::string>& fields,
                  const std::string& dayOfWeek = "", const std::string& branch = "001");
    void recipient(const std::string& repName, const std::string& user, const std::string& email,
                   const std::string& branch = "001");
    // Logs branch in and sets the run date 2026/03/14.
    void logIn(const std::string& branch = "001");

    // Messages of every window log line so far (run log and report log).
    std::vector<std::string> messages() const;
    bool logged(const std::string& message) const;
    // Each row of a company query, its columns joined with "|".
    std::vector<std::string> rows(const std::string& sql);
    // Text of a PDF (pdftotext -layout).
    static std::string pdfText(const std::string& path);
    // The words after label on the first line of text that holds it.
    static std::vector<std::string> wordsOn(const std::string& text, const std::string& label);
    // The amounts among them ("-12.50"; no thousands blanks).
    static std::vector<double> figuresOn(const std::string& text, const std::string& label);
    // The text from the line that holds from up to the line that holds to (or the end).
    static std::string between(const std::string& text, const std::string& from, const std::string& to);

    LoginFixture fx;
    std::unique_ptr<SmtpStub> smtp;
    std::string savedHome;
};

} // namespace qnl::test
