/*
 * Builds the databases, settings and global state that tests of the company loop and the control
 * sequence start from, and reads back what those leave behind. The constructor resets the control
 * globals first, then adds service rows to the common database, creates the cloud control
 * database, points the configuration at it and writes the installation settings. The reading
 * helpers turn log rows, grid cells and run-log lines into plain strings, so that a test can
 * compare whole lists. Since the control state is global, the destructor resets it again for the
 * next test.
 */
#include "control_fixture.h"

#include <sqlite3.h>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "control/companyloop.h"
#include "control/eodcontrol.h"
#include "control/mainwindow.h"
#include "platform/db/schema.h"

namespace qnl::test {

namespace {

void resetControl() {
    resetCompanyLoopState();
    resetMainWindowFields();
    seodc_RestoreRoutines();
    seodc_AP = 0;
}

} // namespace

std::string messageOf(const std::string& line) {
    // " " + " " + "[mm/dd-hh:nn:ss]  " then the message.
    const auto p = line.find("]  ");
    // Skips the bracket and both blanks, so "[03/15-10:20:30]  Done" gives "Done"; a line without
    // that mark comes back whole.
    return p == std::string::npos ? line : line.substr(p + 3);
}

ControlFixture::ControlFixture() {
    resetControl();
    std::string c;
    for (const char* b : {kHeadOffice, kBranch, kBranch2})
        c += std::string("INSERT INTO vcServices ([Suite], [SvrCatCode], [SvrName], [LocDBDBase], [DefCO], [DefBranch]) "
                         "VALUES ('QUENLAR', 'NIGHT', 'ENDOFDAY', '") +
             kCompanyDB + "', '01', '" + b + "') ;\n";
    execCommon(c);

    const std::string path = folder() + "/QuenlarControl.db";
    sqlite3* db = nullptr;
    // Opening with the create flag and closing again leaves an empty database file for cloud_ to
    // open, which applySchema then fills with tables.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_close_v2(db);
    cloud_.open(sqliteConnectionString(folder(), "QuenlarControl"));
    applySchema(cloud_, QNL_SCHEMA_DIR, "control");
    setCloudServer("sqlite:" + folder());

    writeInstallation("[Installation]\nDayEndPassword=DayEnd#1\nCloudAccount=ACC1\nCloudCustomerNumber=CN1\n"
                      "CloudCustomerName=Fixture Cloud\nCloudRegisterCustomer=Y\n");
    gEXETitle = "Day-End Process";
}

ControlFixture::~ControlFixture() {
    // An exception leaving a destructor would end the whole test program, so it is swallowed and
    // the globals are still reset.
    try {
        gData.CloseDB_Remote();
        cloud_.close();
    } catch (...) {
    }
    resetControl();
}

void ControlFixture::setCloudServer(const std::string& server) {
    execCommon("UPDATE vcControl SET [Details] = '" + server + "' WHERE [Code] = 'CLOUDSVR' ;");
}

void ControlFixture::seedLog(const std::string& branch, const std::string& runDate, const std::string& endDate,
                             const std::string& status) {
    // An empty endDate leaves EndTime empty as well, which gives the row of a day that was begun
    // and not ended.
    execCompany("INSERT INTO SYSEODLog ([CO], [Branch], [RunDate], [MonthEnd], [StartDate], [StartTime], [EndDate], "
                "[EndTime], [Status], [LogData]) VALUES ('01', '" + branch + "', '" + runDate + "', 'N', '" + runDate +
                "', '22:00:00', '" + endDate + "', '" + (endDate.empty() ? "" : "22:10:00") + "', '" + status +
                "', 'old log') ;");
}

std::vector<std::string> ControlFixture::logRows(const std::string& branch) {
    std::vector<std::string> out;
    Dataset d = company().query("SELECT [RunDate], [Status] FROM SYSEODLog WHERE [CO] = '01' AND [Branch] = '" + branch +
                                "' ORDER BY [RunDate]");
    for (d.first(); !d.eof(); d.next())
        out.push_back(d.fieldByName("RunDate").asString() + ":" + d.fieldByName("Status").asString());
    return out;
}

std::vector<std::string> ControlFixture::listedDates() {
    std::vector<std::string> out;
    // Cells are addressed column first. Row 0 is passed over, and a row with an empty first cell
    // adds nothing.
    for (int r = 1; r < grdEODDates.rowCount(); ++r)
        if (!grdEODDates.cell(0, r).empty()) out.push_back(grdEODDates.cell(0, r) + "/" + grdEODDates.cell(1, r));
    return out;
}

std::string ControlFixture::cloudValue(const std::string& sql) {
    Dataset d = cloud_.query(sql);
    // A result without rows reads as "", just like an empty value.
    if (d.isEmpty() || d.fieldCount() == 0) return "";
    d.first();
    return d.field(0).asString();
}

std::vector<std::string> ControlFixture::messages() const {
    std::vector<std::string> out;
    for (const auto& l : gEODLogs.lines()) out.push_back(messageOf(l));
    return out;
}

std::vector<std::string> ControlFixture::messagesFrom(const std::string& from) const {
    auto all = messages();
    // Without a match the result is an empty list, not the whole log.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == from) return std::vector<std::string>(all.begin() + static_cast<long>(i), all.end());
    return {};
}

void ControlFixture::commandLine(const std::string& category, const std::string& co, const std::string& branch) {
    frmMAIN000.sParamSvrCatCode = category;
    frmMAIN000.sParamCO = co;
    frmMAIN000.sParamBranch = branch;
}

} // namespace qnl::test
