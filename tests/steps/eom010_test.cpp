/*
 * Runs the debtor and creditor ageing steps against a seeded company database and checks the April
 * rows they write from March, along with the audit entry of each step. One test calls the steps
 * directly and runs the pair twice. The other goes through step_Run with a refused insert, a
 * missing next period or an unreadable period table, and expects the seeded April rows to survive.
 * Both share the same seed and read the result back as text rows.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/globals.h"
#include "common/steppattern.h"
#include "steps/costs_monthend.h"
#include "steps/monthend_fixture.h"

namespace qnl {
namespace {

// Debtor rows of branch 001 (the debtor branch), creditor rows of 000 (the
// creditor branch) in March; a stale April row of each that the roll replaces.
void seed(test::MonthEndFixture& f) {
    // D2 has only a February row and must not be carried into April. OLD has only an April row, so
    // it must vanish in a good roll, which shows that the delete covers accounts with no March
    // balance.
    f.execCompany(
        "INSERT INTO DEBBalance (CO, Branch, DebtorType, Account, AP, DCurr, D030, D150, D180, DOver, BCurr, B030, B180, "
        "BOver, PDC) VALUES "
        "('01','001','A','D1','202603','100','50','20','5','7','1.125','2','3','4','9'),"
        "('01','001','A','D2','202602','10','0','0','0','0','0','0','0','0','0'),"
        "('01','002','A','D3','202603','10','0','0','0','0','0','0','0','0','0'),"
        "('01','001','A','D1','202604','999','0','0','0','0','0','0','0','0','0'),"
        "('01','001','A','OLD','202604','888','0','0','0','0','0','0','0','0','0') ;"
        "INSERT INTO CRDBalances (CO, Branch, Account, AP, DCurr, D030, D060, D090, D120, D150, D180, DOver, PDC, "
        "DeliveryBalance) VALUES "
        "('01','000','C1','202603','10','20','30','40','50','60','70','80','5','6'),"
        "('01','000','C1','202604','1','1','1','1','1','1','1','1','1','1'),"
        "('01','001','C9','202603','10','0','0','0','0','0','0','0','0','0') ;");
}

// The order of the columns here fixes the order of the values in the expected strings below.
const char* kDebCols = "Account, DCurr, D030, D060, D090, D120, D150, D180, DOver, BCurr, B030, B060, B180, BOver, PDC, DTOUser";
const char* kCrdCols = "Account, DCurr, D030, D060, D090, D120, D150, D180, DOver, PDC, DeliveryBalance";

// Sorting by account keeps the comparison with a literal vector stable when several rows come
// back.
std::vector<std::string> nextPeriod(test::MonthEndFixture& f, const std::string& table, const std::string& cols,
                                    const std::string& branch) {
    return f.rows("SELECT " + cols + " FROM " + table + " WHERE CO = '01' AND Branch = '" + branch +
                  "' AND AP = 202604 ORDER BY Account");
}

TEST(MonthEndAgeing, BucketsMoveOnePeriodOlder) {
    test::MonthEndFixture f;
    seed(f);
    for (int run = 1; run <= 2; ++run) {   // the second run replaces the first one's rows
        ASSERT_TRUE(seom_EOM010()) << gErrorMsg;
        ASSERT_TRUE(seom_EOM011()) << gErrorMsg;
        // The two oldest buckets merge: D180 5 + DOver 7 gives 12, and B180 3 + BOver 4 gives 7.
        // BCurr 1.125 arrives in B030 rounded to 1.13, while PDC stays at 9 without moving.
        EXPECT_EQ(nextPeriod(f, "DEBBalance", kDebCols, "001"),
                  std::vector<std::string>({"D1|0|100|50|0|0|0|20|12|0|1.13|2|0|7|9|SYSTEM"}));
        // Here DOver becomes 70 + 80 = 150, and PDC and DeliveryBalance carry over as they are.
        EXPECT_EQ(nextPeriod(f, "CRDBalances", kCrdCols, "000"),
                  std::vector<std::string>({"C1|0|10|20|30|40|50|60|150|5|6"}));
    }
    // Other branches and periods are left alone.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DEBBalance WHERE Branch = '002'"), 1);
    // A count of one means C9 kept its March row and gained no April row.
    EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM CRDBalances WHERE Branch = '001'"), 1);
    EXPECT_EQ(f.audit("EOM010", "001"), "9|Month-End: Debtors Balance Aging - Complete");
    EXPECT_EQ(f.audit("EOM011", "000"), "9|Month-End: Creditors Balance Aging - Complete");
}

TEST(MonthEndAgeing, FailuresWriteNothingAndSay5) {
    struct Case {
        const char* name;
        std::function<void(test::MonthEndFixture&)> arrange;
        // Text that must occur somewhere in gErrorMsg, for both steps alike.
        const char* reason;
    };
    const Case cases[] = {
        // The DELETE ran first in the same transaction: the old April rows come back.
        {"insert refused after the delete",
         [](auto& f) {
             // Both tables refuse April rows because each case runs both steps.
             f.refuse("DEBBalance", "NEW.AP = 202604");
             f.refuse("CRDBalances", "NEW.AP = 202604");
         },
         "SQL Error Ageing Balances into 202604: "},
        {"no period after the ending one", [](auto& f) { f.runDate("2026/04/30", 202604); },
         "No accounting period after 202604"},
        {"period table unreadable",
         [](auto& f) { f.company().executeNative("ALTER TABLE SYSAP RENAME TO SYSAP_gone"); }, "[SysLoadData.sld_GetPeriod]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps the changed run date or renamed table out of the
        // next one.
        test::MonthEndFixture f;
        seed(f);
        c.arrange(f);
        // As the control runs them: what a step raises fails it.
        for (const auto& [code, step] : {std::pair{"EOM010", &seom_EOM010}, std::pair{"EOM011", &seom_EOM011}}) {
            EXPECT_FALSE(step_Run(code, step));
            EXPECT_NE(gErrorMsg.find(c.reason), std::string::npos) << gErrorMsg;
        }
        // Only the leading status is compared, since the rest of the entry is not fixed here.
        EXPECT_EQ(f.audit("EOM010", "001").substr(0, 2), "5|");
        EXPECT_EQ(f.audit("EOM011", "000").substr(0, 2), "5|");
        // A delete left standing would lose OLD, and a completed roll would show D1 with 0.
        EXPECT_EQ(nextPeriod(f, "DEBBalance", "Account, DCurr", "001"), std::vector<std::string>({"D1|999", "OLD|888"}));
        EXPECT_EQ(nextPeriod(f, "CRDBalances", "Account, DCurr", "000"), std::vector<std::string>({"C1|1"}));
        // No balance may be filed under period zero when the next period can't be found.
        EXPECT_EQ(f.companyCount("SELECT COUNT(*) FROM DEBBalance WHERE AP = 0"), 0);
    }
}

} // namespace
} // namespace qnl
