#pragma once
// A small suite for log-in tests and for anything that needs a logged-in
// company: common, company and till databases (SQLite, fresh from schema/ in a
// temp folder) seeded with one settings row per branch, company "01" with a
// head office "000" and two trading branches "001" and "002", accounting
// periods 202601 to 202604, the system user and three cashiers, parameter
// definitions and overrides, access rules, currencies, taxes and budget years.
// The clock is fixed at 2026/03/15 10:20:30, a scripted window answers every
// dialog, and the common module is connected. Everything is put back when the
// fixture goes.
#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl::test {

class LoginFixture {
public:
    LoginFixture();
    ~LoginFixture();
    LoginFixture(const LoginFixture&) = delete;
    LoginFixture& operator=(const LoginFixture&) = delete;

    static constexpr const char* kCO = "01";
    static constexpr const char* kBranch = "001";
    static constexpr const char* kBranch2 = "002";
    static constexpr const char* kHeadOffice = "000";
    static constexpr const char* kPassword = "DayEnd#1";
    static constexpr const char* kCompanyDB = "QNLCO01";
    static constexpr const char* kTillDB = "QNLTILL";
    // vcSettings RecIDs of the three branches.
    static constexpr int kRecIDBranch = 1;
    static constexpr int kRecIDBranch2 = 2;
    static constexpr int kRecIDHeadOffice = 3;

    // seli_LogIn("SYSTEM", password, RecID of the branch, company, branch).
    bool logIn(const std::string& branch = kBranch, const std::string& password = kPassword);
    static int recIDOf(const std::string& branch);

    // The fixture's own connections to the databases (not the program's modules).
    Connection& common() { return suite_.common(); }
    Connection& company() { return suite_.company(); }
    Connection& till() { return suite_.till(); }
    void execCommon(const std::string& sql) { common().execute(sql); }
    void execCompany(const std::string& sql) { company().execute(sql); }
    // First value of the first row of a company query ("" without a row).
    std::string companyValue(const std::string& sql);
    int companyCount(const std::string& sql) { return std::stoi("0" + companyValue(sql)); }

    // Writes qnlEOD.ini beside the configuration file and reads it again.
    void writeInstallation(const std::string& text);

    const std::string& folder() const { return suite_.folder(); }
    TempSuite& suite() { return suite_; }
    ui::ScriptedWindow& window() { return window_; }

private:
    void seed();
    TempSuite suite_;
    ui::ScriptedWindow window_;
};

} // namespace qnl::test
