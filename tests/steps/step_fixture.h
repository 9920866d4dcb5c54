#pragma once
// A logged-in company for step tests, on the log-in fixture's suite: company
// "01" with the head office "000" and the trading branches "001" (its stock and
// creditor data are the head office's) and "002" (its own). The clock stands at
// 2026/03/15 10:20:30; periods 202601 to 202604 are monthly. Helpers seed the
// rows that steps read and read back what they wrote.
#include <string>
#include <vector>

#include "support/login_fixture.h"

namespace qnl::test {

class StepFixture : public LoginFixture {
public:
    StepFixture();
    ~StepFixture();

    // Logs `branch` in and sets the run date (and gAP) as the control does.
    void runAt(const std::string& branch, const std::string& runDate);

    struct Item {
        std::string branch, code, link;
        int units = 1;
        double last = 0, avg = 0, buy = 0, rebLast = 0, rebAvg = 0;
        std::string type = "S", status = "A", co = "01";
    };
    void item(const Item& i);
    void balance(const std::string& branch, const std::string& code, double onhand, const std::string& co = "01");
    void dailyStat(const std::string& branch, const std::string& code, int period, int day, double linkQty);

    // Each row of a company query, its columns joined with "|".
    std::vector<std::string> rows(const std::string& sql);
    // "Branch:Status:Notes" of a step's audit rows, in the order written.
    std::vector<std::string> audits(const std::string& formCode);
    // The messages of the run-log lines written since the fixture was made.
    std::vector<std::string> messages() const;
    // The messages of the error dialogs shown.
    std::vector<std::string> dialogMessages();
};

} // namespace qnl::test
