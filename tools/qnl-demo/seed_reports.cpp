// The demo's scheduled reports: the report templates, the mail settings, the
// schedule (daily at every trading branch, weekly and monthly at the head
// office) and its recipients. The mail server's port and a fresh password are
// set apart (pointMailAt) once the local server of scripts/demo listens.
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "common/globals.h"
#include "demo.h"
#include "platform/os/formats.h"
#include "platform/raised_error.h"
#include "reporting/reptemplates.h"
#include "platform/text.h"

namespace qnl::demo {

namespace {



} // namespace

// 1 Sunday .. 7 Saturday.
std::string weekdayOf(const std::string& date) {
    int y, m, d;
    os::parseDate(date, y, m, d);
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                                          std::chrono::day{unsigned(d)}};
    return std::to_string(std::chrono::weekday{std::chrono::sys_days{ymd}}.c_encoding() + 1);
}

void seedReports(Context& x) {
    if (!rep_LoadTemplates(*x.common, rep_TemplateFolder(), "QUENLAR"))
        throw RaisedError("the report templates could not be loaded: " + gErrorMsg);
    // The company's logo on every report.
    std::error_code ec;
    std::filesystem::create_directories(x.layout.home + "/Images", ec);
    std::filesystem::copy_file(std::string(QNL_SOURCE_DIR) + "/tests/reporting/data/LOGO-FULL-01.jpg",
                               x.layout.home + "/Images/LOGO-FULL-" + kCompany + ".jpg",
                               std::filesystem::copy_options::overwrite_existing, ec);

    // Company parameters: the lay-bye account and the mail settings (port and
    // password follow when the server runs).
    struct Def {
        int no;
        const char* name;
        const char* value;
    };
    const Def defs[] = {
        {42, "Lay-bye debtor account", "LAYBYE"},  {56, "Mail server", "127.0.0.1"},
        {57, "Mail server port", "587"},           {58, "Mail user name", "dayend"},
        {59, "Mail password", ""},                 {60, "Mail sender address", "dayend@demo.invalid"},
    };
    std::string common;
    for (const auto& d : defs)
        common += "INSERT INTO vcSysParmControl ( [Suite], [ParmType], [ModCode], [ParmNo], [ParmName], [DefaultValue] ) "
                  "VALUES ( " + values({"QUENLAR", "C", "", std::to_string(d.no), d.name, d.value}) + ") ;\r\n";
    x.common->execute(common);

    std::string b;
    // Each trading branch's cashiers take cash on the branch's cash account;
    // the head office counts the same accounts as cash.
    for (const auto& br : branchCodes(x.options.branches)) {
        if (br == kHeadOffice) continue;
        const std::string account = "CSH-" + br;
        for (const auto& [user, at] : std::vector<std::pair<std::string, std::string>>{{"C" + br, br}, {"H" + br, kHeadOffice}})
            b += "INSERT INTO SysUser ( [UserCode], [UserName], [UserPswd], [UserGroup], [DefCO], [DefBranch], "
                 "[DefAccount] ) VALUES ( " +
                 values({user, "Cashier " + br, "", "TILL", kCompany, at, account}) + ") ;\r\n";
        for (const char* table : {"DOCHeader", "DOCDetails"})
            b += std::string("UPDATE ") + table + " SET [Account] = " + sqlQuoted(account) + " WHERE [CO] = " +
                 sqlQuoted(kCompany) + " AND [Branch] = " + sqlQuoted(br) +
                 " AND [TxTp] IN ( 'POSCSH', 'POSCSR' ) AND [Account] = '' ;\r\n";
    }

    auto schedule = [&](const std::string& br, const std::string& rep, const char* frequency, const std::string& day,
                        const std::vector<std::string>& fields) {
        std::vector<std::string> v = {kCompany, br, rep, "E", frequency, day};
        for (size_t i = 0; i < 10; ++i) v.push_back(i < fields.size() ? fields[i] : "");
        b += "INSERT INTO SysAutoRepCriteria ( [CO], [Branch], [RepName], [RunAtTime], [Frequency], [DayOfWeek], "
             "[FieldValue01], [FieldValue02], [FieldValue03], [FieldValue04], [FieldValue05], [FieldValue06], "
             "[FieldValue07], [FieldValue08], [FieldValue09], [FieldValue10] ) VALUES ( " +
             values(v) + ") ;\r\n";
    };
    auto mailTo = [&](const std::string& br, const std::string& rep, const std::string& user, const std::string& email) {
        b += "INSERT INTO SysAutoRepMail ( [CO], [Branch], [RepName], [UserCode], [Email] ) VALUES ( " +
             values({kCompany, br, rep, user, email}) + ") ;\r\n";
    };
    for (const auto& br : branchCodes(x.options.branches)) {
        if (br == kHeadOffice) continue;
        const std::string manager = lower("manager." + br + "@demo.invalid");
        // Yesterday's summary and its point-of-sale sales, every morning.
        schedule(br, "RPS001", "D", "", {br, "C", "C", "*ALL*", "", "Y - Print Profits", "Y", "S"});
        schedule(br, "RPS003", "D", "", {br, "C", "C", "*ALL*", "F", "S", "I", "Y"});
        mailTo(br, "RPS001", "OWNER", "owner@demo.invalid");
        mailTo(br, "RPS001", "MGR" + br, manager);
        mailTo(br, "RPS003", "MGR" + br, manager);
    }
    // At the head office: the week's summary per branch on this weekday, and
    // the month's transactions in detail on its last day.
    schedule(kHeadOffice, "RPS001", "W", weekdayOf(x.today), {"*ALL*", "C<6", "C", "*ALL*", "", "Y", "Y", "D"});
    schedule(kHeadOffice, "RPS003", "M", "", {"*ALL*", "BOM", "EOM", "*ALL*", "A", "D", "I", "Y"});
    mailTo(kHeadOffice, "RPS001", "OWNER", "owner@demo.invalid; accounts@demo.invalid");
    mailTo(kHeadOffice, "RPS003", "OWNER", "owner@demo.invalid");
    x.company->execute(b);
}

bool pointMailAt(const std::string& folder, const std::string& port, const std::string& password) {
    const Layout L = Layout::of(folder);
    try {
        Connection common("demo-mail-common");
        common.open(connectionString(L, kCommonDB));
        auto set = [&](int no, const std::string& value) {
            return "UPDATE vcSysParmControl SET [DefaultValue] = " + sqlQuoted(value) +
                   " WHERE [Suite] = 'QUENLAR' AND [ParmType] = 'C' AND [ParmNo] = " + sqlQuoted(std::to_string(no)) +
                   " ;\r\n";
        };
        common.execute(set(57, port) + set(59, password));
        common.close();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "qnl-demo: cannot point the suite's mail at port " << port << ": " << e.what() << "\n";
        return false;
    }
}

} // namespace qnl::demo
