#pragma once
// What the catalogue and viewer tests stand on: a fresh company and common database,
// the program home in its folder, a fixed clock, a scripted window and the
// example log-in context; all of it put back after the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/datamodules.h"
#include "common/globals.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl::test {

class CatalogueEnv : public ::testing::Test {
protected:
    void SetUp() override {
        os::setClockOverride([] { return os::localTimePoint(2026, 3, 15, 10, 20, 30); });
        ui::setWindow(&window);
        savedHome = gEXEPath;
        gEXEPath = suite.folder() + "/home/";
        std::filesystem::create_directories(gEXEPath);
        gData.Quenlar.open(suite.connectionString("company"));
        cData.QuenlarCommon.open(suite.connectionString("common"));
        gDBSPID = std::to_string(gData.Quenlar.spid());
        resetReportRequest();
        setExampleContext();
    }
    void TearDown() override {
        gEXEPath = savedHome;
        gData.Quenlar.close();
        cData.QuenlarCommon.close();
        ui::setWindow(nullptr);
        os::setClockOverride(nullptr);
        resetReportRequest();
        rep_ResetCriteria();
        sfg_ClearSQL();
    }
    bool tableExists(const std::string& name) {
        try {
            gData.Quenlar.query("SELECT COUNT(*) AS N FROM " + name);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    TempSuite suite;
    ui::ScriptedWindow window;
    std::string savedHome;
};

} // namespace qnl::test
