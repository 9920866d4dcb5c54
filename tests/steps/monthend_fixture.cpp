/*
 * Logs in to the test company, sets the month-end globals and gives tests short ways to read
 * tables back and to provoke database errors. The constructor ends with runDate, which also clears
 * gErrorMsg, so messages from the log-in do not reach the test.
 */
#include "steps/monthend_fixture.h"

#include <gtest/gtest.h>

#include "common/globals.h"

namespace qnl::test {

MonthEndFixture::MonthEndFixture(const std::string& branch) {
    // ASSERT macros return from the function and cannot be used in a constructor, so the failure
    // is recorded and the setup goes on.
    if (!logIn(branch)) ADD_FAILURE() << "log-in failed: " << gErrorMsg;
    runDate("2026/03/31", 202603);
}

void MonthEndFixture::runDate(const std::string& date, int ap) {
    gEODRunDate = date;
    gEODRunMonthEnd = "Y";
    gAP = ap;
    gErrorMsg.clear();
}

std::string MonthEndFixture::audit(const std::string& formCode, const std::string& branch) {
    auto r = rows("SELECT Status, Notes FROM SysEODAudit WHERE FormCode = '" + formCode + "' AND Branch = '" + branch +
                  "' ORDER BY RecID");
    // The last row by RecID counts, so a repeated step is judged by its latest run.
    return r.empty() ? "" : r.back();
}

std::vector<std::string> MonthEndFixture::rows(const std::string& sql) {
    std::vector<std::string> out;
    Dataset d = company().query(sql);
    for (d.first(); !d.eof(); d.next()) {
        std::string line;
        for (int i = 0; i < d.fieldCount(); ++i) line += (i ? "|" : "") + d.field(i).asString();
        out.push_back(line);
    }
    return out;
}

void MonthEndFixture::refuse(const std::string& table, const std::string& when, bool onUpdate) {
    // Numbers the triggers across the whole program, so several refusals in one database get
    // different names.
    static int n = 0;
    company().executeNative("CREATE TRIGGER refuse_" + std::to_string(++n) + " BEFORE " +
                            (onUpdate ? "UPDATE" : "INSERT") + " ON " + table + " WHEN " + when +
                            " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
}

std::vector<std::string> MonthEndFixture::dialogs() {
    std::vector<std::string> out;
    for (const auto& d : window().dialogs)
        if (d.kind == "error") out.push_back(d.error.errorNo + ": " + d.error.message);
    return out;
}

} // namespace qnl::test
