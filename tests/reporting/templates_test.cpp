// The catalogue's templates: every file is a valid template and loads into
// the suite's report definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/globals.h"
#include "reporting/engine/engine.h"
#include "reporting/repfunctions.h"
#include "reporting/reptemplates.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

TEST(CatalogueTemplates, LoadIntoTheSuiteDefinitions) {
    test::TempSuite suite;
    ASSERT_TRUE(rep_LoadTemplates(suite.common(), rep_TemplateFolder(), "QUENLAR")) << gErrorMsg;
    int files = 0;
    for (auto& e : fs::directory_iterator(rep_TemplateFolder())) files += e.path().extension() == ".json";
    Dataset ds = suite.common().query("SELECT * FROM vcSysReports WITH (NOLOCK) ORDER BY RepName");
    ASSERT_EQ(ds.recordCount(), files);
    ASSERT_GT(files, 0);
    // Loading again replaces the rows.
    ASSERT_TRUE(rep_LoadTemplates(suite.common(), rep_TemplateFolder(), "QUENLAR"));
    ds = suite.common().query("SELECT * FROM vcSysReports WITH (NOLOCK) WHERE RepName = 'RPS004'");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Description").asString(), "Daily Sales Summary");
    EXPECT_EQ(ds.fieldByName("ModCode").asString(), "RPT");
    EXPECT_EQ(ds.fieldByName("ReportTemplate").asString(), test::readFile(rep_TemplateFolder() + "/RPS004.json"));
}

TEST(CatalogueTemplates, EachPrintsWithoutRows) {
    rep_RegisterFunctions();
    test::setExampleContext();
    for (auto& e : fs::directory_iterator(rep_TemplateFolder())) {
        if (e.path().extension() != ".json") continue;
        report::ReportEngine eng(report::loadTemplate(test::readFile(e.path().string()), report::reportFunctions()));
        Dataset empty;
        eng.setDataset("SQL01", &empty);
        report::PageList pl = eng.layout();
        EXPECT_EQ(pl.pageCount(), 1) << e.path();
    }
}

TEST(CatalogueTemplates, AFaultyFileIsNotStored) {
    test::TempSuite suite;
    std::string folder = test::makeTempFolder("qnl-templates");
    std::ofstream(folder + "/GOOD01.json") << "{\"format\": \"qnl-report\", \"version\": 1, \"name\": \"Good\"}";
    std::ofstream(folder + "/BAD001.json") << "TPF0 not ours";
    EXPECT_FALSE(rep_LoadTemplates(suite.common(), folder, "QUENLAR"));
    EXPECT_NE(gErrorMsg.find("BAD001.json"), std::string::npos) << gErrorMsg;
    Dataset ds = suite.common().query("SELECT RepName FROM vcSysReports");
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.value(0, 0), "GOOD01");
    EXPECT_FALSE(rep_LoadTemplates(suite.common(), folder + "/none", "QUENLAR"));
    fs::remove_all(folder);
}

} // namespace
} // namespace qnl
