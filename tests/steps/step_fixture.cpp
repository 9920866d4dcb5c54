/*
 * Puts stock rows into the company database and hands results back as lists of plain strings that
 * a test can compare directly. runAt logs a branch in and fills the end-of-day globals that a step
 * reads, the seeding helpers build INSERT statements with their values quoted, and the readers
 * collect table rows, audit rows, log lines and error dialogs. The run log is a global shared by
 * these methods, so it is emptied at fixed points.
 */
#include "steps/step_fixture.h"

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "writers/writer.h"

namespace qnl::test {

namespace {

std::string q(const std::string& v) { return wr_Quote(v); }
std::string q(double v) { return wr_Quote(v); }

} // namespace

StepFixture::StepFixture() {
    // gEODLogs outlives the fixture, so it is emptied here and again in the destructor; lines of
    // one test would otherwise show up in messages() of the next.
    gEODLogs.clear();
    sfg_ClearSQL();
}

StepFixture::~StepFixture() {
    gEODLogs.clear();
    sfg_ClearSQL();
}

void StepFixture::runAt(const std::string& branch, const std::string& runDate) {
    if (!logIn(branch)) throw std::runtime_error("log-in of " + branch + " failed: " + gErrorMsg);
    gEODRunDate = runDate;
    gEODRunMonthEnd = "N";
    gAP = sld_GetPeriod(runDate);
    // Emptied last, so that messages() starts after whatever the log-in and the period lookup have
    // logged. A second runAt in one test drops the first run's lines too.
    gEODLogs.clear();
}

void StepFixture::item(const Item& i) {
    execCompany("INSERT INTO STKMaster ([CO], [Branch], [StockCode], [LinkCode], [Description1], [LastCostExcl], "
                "[AvgCostExcl], [BuyCostExcl], [RebateLastExcl], [RebateAvgExcl], [Units], [StockType], [Status]) "
                "VALUES (" + q(i.co) + ", " + q(i.branch) + ", " + q(i.code) + ", " + q(i.link) + ", " +
                q("Item " + i.code) + ", " + q(i.last) + ", " + q(i.avg) + ", " + q(i.buy) + ", " + q(i.rebLast) +
                ", " + q(i.rebAvg) + ", " + q(static_cast<double>(i.units)) + ", " + q(i.type) + ", " + q(i.status) +
                ") ;");
}

void StepFixture::balance(const std::string& branch, const std::string& code, double onhand, const std::string& co) {
    execCompany("INSERT INTO STKBalance ([CO], [Branch], [StockCode], [WH], [Onhand]) VALUES (" + q(co) + ", " +
                q(branch) + ", " + q(code) + ", '01', " + q(onhand) + ") ;");
}

void StepFixture::dailyStat(const std::string& branch, const std::string& code, int period, int day, double linkQty) {
    execCompany("INSERT INTO STKDailyStats ([CO], [Branch], [StockCode], [Period], [Dayno], [LinkQty]) VALUES ('01', " +
                q(branch) + ", " + q(code) + ", " + q(static_cast<double>(period)) + ", " +
                q(static_cast<double>(day)) + ", " + q(linkQty) + ") ;");
}

std::vector<std::string> StepFixture::rows(const std::string& sql) {
    std::vector<std::string> out;
    Dataset d = company().query(sql);
    for (d.first(); !d.eof(); d.next()) {
        std::string r;
        for (int c = 0; c < d.fieldCount(); ++c) {
            if (c) r += "|";
            r += d.field(c).asString();
        }
        out.push_back(r);
    }
    return out;
}

std::vector<std::string> StepFixture::audits(const std::string& formCode) {
    std::vector<std::string> out;
    for (const auto& r : rows("SELECT [Branch] || ':' || [Status] || ':' || [Notes] FROM SysEODAudit WHERE [FormCode] = " +
                              q(formCode) + " ORDER BY [RecID]"))
        out.push_back(r);
    return out;
}

std::vector<std::string> StepFixture::messages() const {
    std::vector<std::string> out;
    for (const auto& l : gEODLogs.lines()) {
        // The text after the first "]  " is the message: "[x]  done" gives "done", as p + 3 skips
        // the bracket and both blanks. A line without that mark is kept whole.
        const auto p = l.find("]  ");
        out.push_back(p == std::string::npos ? l : l.substr(p + 3));
    }
    return out;
}

std::vector<std::string> StepFixture::dialogMessages() {
    std::vector<std::string> out;
    for (const auto& d : window().dialogs)
        if (d.kind == "error") out.push_back(d.error.message);
    return out;
}

} // namespace qnl::test
