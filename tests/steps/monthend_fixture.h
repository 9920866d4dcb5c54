#pragma once
// A logged-in company for the global-cost, supplier-budget and month-end
// steps: the log-in fixture's company 01 at branch 001 (stock and creditor
// data shared with 000, debtor data its own), periods 202601 to 202604, and a
// run date 2026/03/31 that ends period 202603.
#include <string>
#include <vector>

#include "support/login_fixture.h"

namespace qnl::test {

class MonthEndFixture : public LoginFixture {
public:
    explicit MonthEndFixture(const std::string& branch = kBranch);

    // Sets the run date and the period of it, as the control does.
    void runDate(const std::string& date, int ap);

    // "Status|Notes" of the audit row of a step at a branch ("" without one).
    std::string audit(const std::string& formCode, const std::string& branch);
    // Every row of a query as "v1|v2|...", in the query's order.
    std::vector<std::string> rows(const std::string& sql);
    double number(const std::string& sql) { return std::stod("0" + companyValue(sql)); }

    // Makes the database refuse an insert into `table` whose row meets `when`
    // (an SQL condition on NEW), or an update when `onUpdate`.
    void refuse(const std::string& table, const std::string& when, bool onUpdate = false);
    // The error dialogs shown so far, "number: message".
    std::vector<std::string> dialogs();
};

} // namespace qnl::test
