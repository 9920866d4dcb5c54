/*
 * Compares the committed schema files for the company and till databases with the text generated
 * from the column tables, and can rewrite them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "writers/writer.h"

namespace qnl {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The committed DDL is the text generated from the writers' column tables.
TEST(WriterSchema, CommittedFilesMatchTheColumnTables) {
    for (const std::string kind : {"company", "till"}) {
        const std::string path = std::string(QNL_SCHEMA_DIR) + "/" + kind + "/30_writers.sql";
        const std::string generated = wr_SchemaText(kind);
        if (std::getenv("QNL_WRITE_SCHEMA")) {
            // The temporary stream is closed at the end of this statement, so the read below sees
            // the complete file.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << generated;
        }
        EXPECT_EQ(readFile(path), generated) << path << " is stale: run QNL_WRITE_SCHEMA=1 test_writers";
    }
}

} // namespace
} // namespace qnl
