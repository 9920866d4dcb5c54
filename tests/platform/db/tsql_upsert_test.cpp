#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/tsql_adapter.h"

namespace {

// An engine that records the statements it runs; every UPDATE finds no row.
class RecordingRunner : public qnl::tsql::Runner {
public:
    std::vector<std::string> ran;
    qnl::Dataset run(qnl::tsql::PlanPart& part, const std::vector<const qnl::ParamValue*>&, bool, bool, bool) override {
        ran.push_back(part.sql.substr(0, part.sql.find(' ')));
        return {};
    }
    bool objectExists(const std::string&, bool) override { return false; }
    int64_t changes() override { return 0; }
};

// The writers' upsert runs as its UPDATE and, when that found no row, its
// INSERT: without the probe only where both conditions name the same columns,
// however each is quoted, with the same values.
TEST(AdapterUpsert, RunsWithoutItsProbeOnlyWhereBothConditionsAgree) {
    const std::string tail = " ELSE INSERT INTO T ([CO], [K]) VALUES ('1', 'a')";
    struct Case {
        const char* name;
        std::string probe, update;
        std::vector<std::string> ran;
    } cases[] = {
        {"bracketed probe, bare update", "[CO] = '1' AND [K] = 'a'", "CO = '1' AND K = 'a'", {"UPDATE", "INSERT"}},
        {"bare probe, bracketed update", "CO = '1' AND k = 'a'", "[co] = '1' AND [K] = 'a'", {"UPDATE", "INSERT"}},
        {"another column", "[CO] = '1' AND [K] = 'a'", "CO = '1' AND J = 'a'", {"SELECT", "INSERT"}},
        {"another value", "[CO] = '1' AND [K] = 'a'", "CO = '1' AND K = 'b'", {"SELECT", "INSERT"}},
        {"a column named as a keyword", "[CO] = '1' AND [K] IS NULL", "CO = '1' AND K [IS] NULL", {"SELECT", "INSERT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qnl::Connection conn;
        RecordingRunner runner;
        qnl::tsql::Adapter a(conn, runner, 51);
        const std::string sql = "IF EXISTS ( SELECT [RecID] FROM T WITH (NOLOCK) WHERE " + c.probe +
                                " ) UPDATE T SET [X] = '2' WHERE " + c.update + tail;
        // twice: the second runs from the plan the first left
        for (int round = 0; round < 2; ++round) {
            runner.ran.clear();
            a.run(sql, {}, false);
            EXPECT_EQ(runner.ran, c.ran);
        }
    }
}

} // namespace
