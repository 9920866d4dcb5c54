/*
 * Builds the database of each schema kind twice, once by feeding a script to the sqlite3 shell and
 * once through applySchema, and requires both to come out the same. The comparison is between
 * texts made by describe from SQLite's own catalogue, so a difference in a column or index shows
 * up as a difference in the strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "support/fixture.h"

namespace qnl {
namespace {

namespace fs = std::filesystem;

// Every object of a database as text: its stored DDL, its columns (type, NOT
// NULL, default, key) and each index's columns with their collations.
std::string describe(Connection& c) {
    std::string out;
    // Sorting by type and name keeps creation order out of the text. The indexes SQLite makes
    // itself for UNIQUE and PRIMARY KEY are left out; the table's DDL already states them.
    Dataset objects = c.queryNative(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
    for (objects.first(); !objects.eof(); objects.next()) {
        const std::string type = objects.fieldByName("type").asString(), name = objects.fieldByName("name").asString();
        out += type + " " + name + " ON " + objects.fieldByName("tbl_name").asString() + "\n" +
               objects.fieldByName("sql").asString() + "\n";
        Dataset cols = c.queryNative(type == "table" ? "SELECT * FROM pragma_table_xinfo(:n)"
                                                     : "SELECT * FROM pragma_index_xinfo(:n)",
                                     Params{{"n", name}});
        for (cols.first(); !cols.eof(); cols.next()) {
            out += " ";
            for (int i = 0; i < cols.fieldCount(); ++i) out += " " + cols.field(i).asString();
            out += "\n";
        }
    }
    return out;
}

// Each kind's files, applied in name order by the sqlite3 shell with the
// collation extension loaded, build what the program's loader builds.
TEST(SchemaFiles, TheSqliteShellAppliesEveryFileAsTheLoaderDoes) {
    const std::string dir = test::makeTempFolder();
    for (const std::string kind : {"common", "company", "till", "control"}) {
        SCOPED_TRACE(kind);
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(fs::path(QNL_SCHEMA_DIR) / kind))
            if (e.path().extension() == ".sql") files.push_back(e.path());
        // directory_iterator promises no order, and a file may need what an earlier one created.
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
        ASSERT_FALSE(files.empty());

        const std::string script = dir + "/" + kind + ".script";
        {
            // The inner block closes the stream, so the script is fully written before the shell
            // reads it. The extension is loaded ahead of the files that may name its collations,
            // and .bail makes the shell stop at the first error with a nonzero exit code.
            std::ofstream s(script);
            s << ".bail on\n.load " << QNL_BINARY_DIR << "/qnlcollate\n";
            for (const auto& f : files) s << ".read '" << f.string() << "'\n";
        }
        const std::string shellDb = dir + "/shell_" + kind + ".db";
        const std::string log = dir + "/" + kind + ".log";
        // Error output goes to the log too, which becomes the failure message.
        const std::string cmd = "sqlite3 '" + shellDb + "' < '" + script + "' > '" + log + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(log).rdbuf();

        { std::ofstream(dir + "/loader_" + kind + ".db"); }
        Connection loader, shell;
        // The file just created is empty, which SQLite treats as a database with nothing in it.
        loader.open(test::sqliteConnectionString(dir, "loader_" + kind));
        applySchema(loader, QNL_SCHEMA_DIR, kind);
        shell.open(test::sqliteConnectionString(dir, "shell_" + kind));
        const std::string built = describe(loader);
        // Two empty descriptions would also be equal, so at least one table must be there.
        EXPECT_NE(built.find("table "), std::string::npos);
        EXPECT_EQ(describe(shell), built);
        loader.close();
        shell.close();
    }
    // A failed ASSERT returns before this, leaving the scripts, logs and databases in the folder.
    fs::remove_all(dir);
}

} // namespace
} // namespace qnl
