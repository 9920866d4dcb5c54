/*
 * Exercises seod_EOD017, which clears finished documents and processed trigger rows that have
 * reached an age in days held in BRANCH parameters. A test seeds the tables, sets the parameters
 * through ages(), runs the step, then compares what is left and the audit text with the expected
 * result. The cases cover single and combined ages, a failure partway through a large backlog, and
 * a head office run over several branches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/globals.h"
#include "common/params.h"
#include "steps/eodsteps.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Machine date of the fixture: 2026/03/15. Documents of branch 001 (and one
// of 002), each with one line, and trigger rows.
void seed(test::MonthEndFixture& f) {
    // Each row is header table, type, number, date and status; C and 9 count as finished, O as
    // open. Some dates sit right at a cutoff: ten days before 2026/03/15 is 2026/03/05, so SO-OLD
    // goes and SO-NEW, a day later, stays.
    const char* docs[][5] = {
        {"ORDHeader", "DEBSOR", "SO-OLD", "2026/03/05", "C"}, {"ORDHeader", "DEBSOR", "SO-9", "2026/01/01", "9"},
        {"ORDHeader", "DEBSOR", "SO-NEW", "2026/03/06", "C"}, {"ORDHeader", "DEBSOR", "SO-OPEN", "2025/01/01", "O"},
        {"ORDHeader", "DEBQOT", "QT-OLD", "2026/02/01", "C"}, {"ORDHeader", "DEBQOT", "QT-NEW", "2026/03/01", "9"},
        {"POSParkHeader", "POSPRK", "PK-OLD", "2026/03/01", "C"}, {"POSParkHeader", "POSPRK", "PK-NEW", "2026/03/12", "C"},
        {"POSParkHeader", "POSPRK", "PK-OPEN", "2026/01/01", "O"},
    };
    std::string s;
    for (const auto& d : docs) {
        const std::string details = std::string(d[0]) == "ORDHeader" ? "ORDDetails" : "POSParkDetails";
        s += std::string("INSERT INTO ") + d[0] + " (CO, Branch, TxTp, DocNo, TranDate, Status) VALUES ('01','001','" +
             d[1] + "','" + d[2] + "','" + d[3] + "','" + d[4] + "') ;";
        s += "INSERT INTO " + details + " (CO, Branch, TxTp, DocNo, LineNo) VALUES ('01','001','" + d[1] + "','" +
             d[2] + "','1') ;";
    }
    // This order has no detail row, hence SO-002:0 in kAll. A run at branch 001 must leave it.
    s += "INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, TranDate, Status) VALUES ('01','002','DEBSOR','SO-002',"
         "'2020/01/01','C') ;";
    for (int i = 0; i < 12; ++i)
        s += "INSERT INTO SvrTrig (Status, CO, Branch, TxTp, CreateDate) VALUES ('9','01','001','STKBAL','2026/03/01') ;";
    // Brings SvrTrig to 14 rows, beside 2 in SVRHQTrig. At an age of seven days the row of
    // 2026/03/09 is too recent and the status 0 row is not processed, so these two remain.
    s += "INSERT INTO SvrTrig (Status, CO, Branch, TxTp, CreateDate) VALUES ('9','01','001','STKBAL','2026/03/09'),"
         "('0','01','001','STKBAL','2026/01/01') ;"
         "INSERT INTO SVRHQTrig (Status, CO, Branch, TxTp, CreateDate) VALUES ('9','01','001','STKBAL','2026/03/01'),"
         "('9','01','001','STKCOS','2026/03/08') ;";
    f.execCompany(s);
}

void ages(const std::vector<std::pair<int, const char*>>& values) {
    // Blanks all five ages first, so that of these numbers just the ones passed in hold a value.
    for (int n : {71, 72, 73, 74, 146}) par_UpdateOrAddParamInDict("BRANCH", n, "");
    for (const auto& [n, v] : values) par_UpdateOrAddParamInDict("BRANCH", n, v);
}

std::vector<std::string> documents(test::MonthEndFixture& f) {
    // Gives number:lines for each header, so a header that lost its lines shows up as :0. Lines
    // are matched on DocNo alone, which needs unique numbers in the seed.
    return f.rows("SELECT DocNo || ':' || (SELECT COUNT(*) FROM ORDDetails D WHERE D.DocNo = H.DocNo) FROM ORDHeader H "
                  "UNION ALL SELECT DocNo || ':' || (SELECT COUNT(*) FROM POSParkDetails D WHERE D.DocNo = H.DocNo) "
                  "FROM POSParkHeader H ORDER BY 1");
}

std::vector<std::string> without(std::vector<std::string> all, const std::vector<std::string>& gone) {
    for (const auto& g : gone) all.erase(std::remove(all.begin(), all.end(), g), all.end());
    return all;
}

// Must stay in the sort order of the query in documents(), as the vectors are compared element by
// element.
const std::vector<std::string> kAll = {"PK-NEW:1", "PK-OLD:1", "PK-OPEN:1", "QT-NEW:1", "QT-OLD:1", "SO-002:0",
                                       "SO-9:1",   "SO-NEW:1", "SO-OLD:1",  "SO-OPEN:1"};

TEST(Housekeeping, ClearsByEachAge) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> ages;
        std::vector<std::string> cleared;
        const char* notes;
        int triggersLeft;
    };
    // An age that is on reports its count even when nothing was old enough, as with 60 days for
    // quotations; an age that is 0, negative or no number leaves no note.
    const Case cases[] = {
        {"quotations only", {{72, "30"}}, {"QT-OLD:1"}, "[ Quotations Cleared : 1]     ", 16},
        // Ten days: dated 2026/03/05 and before, finished ones only.
        {"sales orders of ten days", {{71, "10"}}, {"SO-OLD:1", "SO-9:1"}, "[ Sales Orders Cleared : 2]     ", 16},
        {"parked sales", {{73, "5"}, {72, "60"}}, {"PK-OLD:1"},
         "[ Quotations Cleared : 0]     [ Park Sales Cleared : 1]     ", 16},
        // 7.9 is 7 days: processed rows created 2026/03/08 and before.
        {"triggers", {{146, "7.9"}}, {}, "[ SvrTrig Records : 12]     [ SVRHQTrig Records : 2]     ", 2},
        {"ages off", {{71, "0"}, {72, "-5"}, {73, "ten"}, {74, "30"}}, {}, "", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonthEndFixture f;
        seed(f);
        ages(c.ages);
        ASSERT_TRUE(seod_EOD017()) << gErrorMsg;
        EXPECT_EQ(documents(f), without(kAll, c.cleared));
        EXPECT_EQ(f.audit("EOD017", "001"), std::string("9|Process HouseKeeping - Completed : ") + c.notes);
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM SvrTrig") + f.companyCount("SELECT COUNT(*) FROM SVRHQTrig"),
                  c.triggersLeft);
    }
}

// A large backlog goes in transactions of 1,000 documents: a refused one
// keeps its documents and the row says "5", the ones before stay cleared.
TEST(Housekeeping, BacklogInBoundedBatches) {
    test::MonthEndFixture f;
    std::string h, d;
    for (int i = 1; i <= 2500; ++i) {
        char no[16];
        std::snprintf(no, sizeof no, "SO%04d", i);
        h += std::string(h.empty() ? "" : ",") + "('01','001','DEBSOR','" + no + "','2025/01/01','C')";
        d += std::string(d.empty() ? "" : ",") + "('01','001','DEBSOR','" + no + "','1')";
    }
    f.execCompany("INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, TranDate, Status) VALUES " + h + " ;"
                  "INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, LineNo) VALUES " + d + " ;");
    ages({{71, "30"}});
    // SO1500 lies in the second thousand. RAISE(ABORT) undoes its own statement only, so the
    // counts of 1500 below need the step to roll back the whole batch, headers and lines alike.
    f.company().executeNative("CREATE TRIGGER refuse_delete BEFORE DELETE ON ORDDetails WHEN OLD.DocNo = 'SO1500' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    EXPECT_FALSE(seod_EOD017());
    EXPECT_EQ(gErrorMsg.rfind("[EOD017] SQL Error on Table: ORDHeader (1000 of 2500 cleared) :- ", 0), 0u) << gErrorMsg;
    EXPECT_EQ(f.audit("EOD017", "001").substr(0, 2), "5|");
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM ORDHeader"), 1500);
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM ORDDetails"), 1500);

    // The next day end clears the rest.
    f.company().executeNative("DROP TRIGGER refuse_delete;");
    ASSERT_TRUE(seod_EOD017()) << gErrorMsg;
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM ORDHeader"), 0);
    // Counts this run only: 2500 less the 1000 cleared before.
    EXPECT_EQ(f.audit("EOD017", "001"), "9|Process HouseKeeping - Completed : [ Sales Orders Cleared : 1500]     ");
}

TEST(Housekeeping, HeadOfficeClearsEveryTradingBranch) {
    test::MonthEndFixture f(test::LoginFixture::kHeadOffice);
    seed(f);
    ages({{71, "30"}});
    ASSERT_TRUE(seod_EOD017()) << gErrorMsg;
    // Thirty days before 2026/03/15 is 2026/02/13, so SO-OLD stays here while SO-9 of branch 001
    // and SO-002 of branch 002 go.
    EXPECT_EQ(documents(f), without(kAll, {"SO-9:1", "SO-002:0"}));
    EXPECT_EQ(f.audit("EOD017", "001"), "9|Process HouseKeeping - Completed : [ Sales Orders Cleared : 1]     ");
    EXPECT_EQ(f.audit("EOD017", "002"), "9|Process HouseKeeping - Completed : [ Sales Orders Cleared : 1]     ");
    // Nothing is logged under 000: the audit rows belong to the branches that were cleared.
    EXPECT_EQ(f.audit("EOD017", "000"), "");
}

} // namespace
} // namespace qnl
