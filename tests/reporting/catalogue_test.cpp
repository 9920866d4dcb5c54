// The catalogue's shared pieces: the entry table, work tables, failed reads
// and the closing request.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/temptables.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "reporting/catalogue/catalogue.h"
#include "reporting/catalogue/criteria.h"
#include "reporting/reprequest.h"
#include "reporting/reptemplates.h"
#include "catalogue_env.h"
#include "report_helpers.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

using Catalogue = test::CatalogueEnv;

// Entries are compared position by position, so inserting, removing or reordering one in the table
// fails here until the list of codes is changed to match. The size is asserted first because the
// loop indexes the table by the list's length.
TEST(CatalogueTable, EveryCodeHasOneEntryInDispatchOrder) {
    const std::vector<std::string> codes = {"RPS001", "RPS003", "RPS004", "RPS005", "RPS006", "RPS008", "RPS014",
                                            "RPS033", "RPS038", "RPS039", "RPS042", "RPS056", "RPS059", "RPS060",
                                            "RPS062", "RST033", "RST037", "RST038", "RST052", "RST053", "RST057",
                                            "RST062", "RST078", "RCR013", "RDR008", "RDR009", "RDR010", "COF400",
                                            "GLG412"};
    const auto& table = rep_Catalogue();
    ASSERT_EQ(table.size(), codes.size());
    // Declared outside the loop so that it collects pointers across all entries, while the set of
    // field numbers starts afresh for each entry. Two reports may both use field 3, but no two
    // criteria may write to the same global string.
    std::set<std::string*> globals;
    for (size_t i = 0; i < codes.size(); ++i) {
        const CatalogueEntry& e = table[i];
        SCOPED_TRACE(e.code);
        EXPECT_EQ(e.code, codes[i]);
        // Entries of another kind are held only to their code and position; the process, name,
        // title and criteria checks below do not apply to them.
        if (e.kind != CatalogueEntryKind::Report) continue;
        EXPECT_TRUE(e.process && e.repName && !e.title.empty());
        std::set<int> fields;
        for (const auto& c : e.criteria) {
            EXPECT_TRUE(fields.insert(c.field).second) << "field " << c.field << " given twice";
            EXPECT_TRUE(c.field >= 1 && c.field <= 10);
            if (c.text) {
                EXPECT_TRUE(globals.insert(c.text).second) << "a global shared by two criteria";
            }
        }
    }
    // The lookup ignores blanks around the code but not its case, and answers a null pointer when
    // nothing matches.
    EXPECT_EQ(rep_CatalogueEntry(" RPS004 ")->code, "RPS004");
    EXPECT_EQ(rep_CatalogueEntry("rps004"), nullptr);
    EXPECT_EQ(rep_CatalogueEntry("COF400")->modCode, "COF");
    EXPECT_EQ(rep_CatalogueEntry("GLG412")->modCode, "GLG");
}

TEST_F(Catalogue, WorkTableIsFilledCutAndDroppedOnEveryExit) {
    // The number in each column is its width, which matters for the 'C' columns: a width of 3 cuts
    // AB'CDE to AB' and a width of 1 cuts "Yes - print" to Y.
    const TempColumns cols = {{"Code", 'C', 3}, {"Flag", 'C', 1}, {"Amount", 'F', 0}, {"Lines", 'I', 0}};
    std::string name;
    {
        // The inner block ends the object's life before the name is looked up again below, so the
        // drop must come from its destructor.
        RepTempTable work("TST001");
        name = work.name();
        EXPECT_EQ(name, "##tmp_TST001_" + gDBSPID);
        ASSERT_TRUE(work.create(cols));
        // The quote in AB'CDE has to count as one character and be escaped after the cut; cutting
        // escaped text could split the doubled quote and break the statement. The second call adds
        // to the batch begun here with NEW, so both rows go in with one rep_ExecBatch.
        sfg_AddSQL(rep_InsertSQL(work.name(), cols, {"AB'CDE", "Yes - print", rep_Money(2.125), "3"}), "NEW");
        sfg_AddSQL(rep_InsertSQL(work.name(), cols, {"Z", "N", "", ""}));
        ASSERT_TRUE(rep_ExecBatch());
        Dataset d = gData.Quenlar.query("SELECT * FROM " + work.name() + " ORDER BY RecID");
        ASSERT_EQ(d.recordCount(), 2);
        d.first();
        EXPECT_EQ(d.fieldByName("Code").asString(), "AB'");
        EXPECT_EQ(d.fieldByName("Flag").asString(), "Y");
        // 2.125 is exact in binary, so it is a true half between 2.12 and 2.13, and the even last
        // digit wins.
        EXPECT_DOUBLE_EQ(d.fieldByName("Amount").asFloat(), 2.12);  // halves to even
        EXPECT_EQ(d.fieldByName("Lines").asInteger(), 3);
        d.next();
        // An empty value for a number column reads back as zero.
        EXPECT_DOUBLE_EQ(d.fieldByName("Amount").asFloat(), 0);
    }
    EXPECT_FALSE(tableExists(name));

    // A table left by a run that stopped is replaced, not added to.
    gData.Quenlar.execute("CREATE TABLE " + name + " (RecID int, Old nvarchar(3))");
    {
        // The same code under the same gDBSPID gives the same name, so create meets the leftover
        // table.
        RepTempTable work("TST001");
        ASSERT_TRUE(work.create(cols));
        Dataset d = gData.Quenlar.query("SELECT * FROM " + work.name());
        EXPECT_TRUE(d.hasField("Code"));
        EXPECT_FALSE(d.hasField("Old"));
    }
}

TEST_F(Catalogue, FailedReadShowsItsDialogAndLeavesTheReason) {
    Dataset q;
    EXPECT_FALSE(rep_OpenQuery(q, "SELECT * FROM NoSuchTable WITH (NOLOCK)", "NoSuchTable", "rep_TST001_PrintReport"));
    ASSERT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.dialogs[0].error.errorNo, "999999");
    EXPECT_EQ(window.dialogs[0].error.routine, "rep_TST001_PrintReport");
    // The dialog breaks the line with a carriage return after the heading, where gErrorMsg has a
    // space, so the two texts cannot be compared directly.
    EXPECT_NE(window.dialogs[0].error.message.find("SQL Error on Table: NoSuchTable :-\rno such table"), std::string::npos);
    EXPECT_EQ(gErrorMsg.rfind("SQL Error on Table: NoSuchTable :- ", 0), 0u);
}

TEST_F(Catalogue, RequestIsTrueOnlyWhenAPdfWasMade) {
    // No templates have been loaded at this point, so the request fails, leaves the PDF location
    // empty and puts a reason in gErrorMsg.
    EXPECT_FALSE(rep_PrintRequest("RPT", "RPS004", "RPS004", "SELECT 1 AS X"));
    EXPECT_TRUE(sr_PDFLocation.empty());
    EXPECT_NE(gErrorMsg, "");

    ASSERT_TRUE(rep_LoadTemplates(cData.QuenlarCommon, rep_TemplateFolder(), "QUENLAR"));
    sr_InitRepCriteria();
    // The condition 1 = 0 selects no rows, yet the request is still true: an empty result makes a
    // PDF and is not a failure.
    EXPECT_TRUE(rep_PrintRequest("RPT", "RPS004", "RPS004", "SELECT * FROM DOCDetails WITH (NOLOCK) WHERE 1 = 0"));
    EXPECT_EQ(sr_PDFLocation, gEXEPath + "PDF/ZQR_RPS004-20260315.PDF");
    EXPECT_TRUE(fs::exists(sr_PDFLocation));
    EXPECT_EQ(sr_ReportType, "P");
    EXPECT_EQ(sr_RepTitle, "ZQR");
}

} // namespace
} // namespace qnl
