#pragma once
// The log-in fixture with what the company loop and the control sequence read:
// services of category "NIGHT" for the head office 000 and the branches 001 and
// 002 of company 01, the installation settings (day-end password and cloud
// identity), and a cloud control database QuenlarControl beside the others that
// the CLOUDSVR control row points at. The clock stands at 2026/03/15 10:20:30.
#include <string>
#include <vector>

#include "support/login_fixture.h"

namespace qnl::test {

class ControlFixture : public LoginFixture {
public:
    ControlFixture();
    ~ControlFixture();

    static constexpr const char* kCategory = "NIGHT";

    // A SYSEODLog row of company 01.
    void seedLog(const std::string& branch, const std::string& runDate, const std::string& endDate,
                 const std::string& status);
    // RunDate and Status of every SYSEODLog row of a branch, "date:status", in date order.
    std::vector<std::string> logRows(const std::string& branch);
    // The run dates listed in grdEODDates, "date/flag".
    static std::vector<std::string> listedDates();

    Connection& cloud() { return cloud_; }
    std::string cloudValue(const std::string& sql);
    // Points the CLOUDSVR row at another server value.
    void setCloudServer(const std::string& server);

    // The messages of the run-log lines written so far (the line prefix removed).
    std::vector<std::string> messages() const;
    // Messages from the first one equal to `from` on.
    std::vector<std::string> messagesFrom(const std::string& from) const;

    // Category or company mode, as the command line would set them.
    void commandLine(const std::string& category, const std::string& co = "", const std::string& branch = "");

private:
    Connection cloud_{"fixture-cloud"};
};

// The message of a run-log line (without type, direction, date and time).
std::string messageOf(const std::string& line);

} // namespace qnl::test
