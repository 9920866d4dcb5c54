/*
 * Builds a database's tables by running the .sql files of one kind's folder through the
 * connection. Each file is read whole and cut into statements character by character: text gathers
 * in a buffer until a semicolon truly ends a statement, which is then executed and the buffer
 * emptied. The tokenizer serves only to recognise pieces that hold nothing but comments. No
 * transaction is opened here, so what ran before a failure is undone only if the caller arranged
 * one.
 */
#include "platform/db/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/db/tsql_adapter.h"

namespace qnl {

void applySchema(Connection& conn, const std::string& schemaDir, const std::string& kind) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(schemaDir) / kind;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw DbError("No schema folder " + dir.string());
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".sql") files.push_back(e.path());
    // Directory iteration has no defined order, so the sort is what makes the file names decide
    // which script runs first.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });

    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        std::string stmt;
        size_t line = 1, stmtLine = 1;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (stmt.empty() && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
                if (c == '\n') ++line;
                continue;
            }
            if (stmt.empty()) stmtLine = line;
            if (c == '\n') ++line;
            stmt += c;
            // A semicolon inside a string, a comment or a trigger body does not end a statement;
            // sqlite3_complete tells these apart, and is asked only at a semicolon because it
            // rescans the whole buffer.
            if (c != ';' || !sqlite3_complete(stmt.c_str())) continue;
            bool onlyComments = false;
            try {
                onlyComments = tsql::tokenize(stmt).size() <= 2;  // ";" and the end mark
            } catch (const std::exception&) {
            }
            if (!onlyComments) {
                try {
                    conn.executeNative(stmt);
                } catch (const std::exception& e) {
                    throw DbError(file.filename().string() + " (" + kind + ", line " + std::to_string(stmtLine) +
                                  "): " + e.what());
                }
            }
            stmt.clear();
        }
        // What remains after the last semicolon may be a closing comment, which leaves just the
        // end mark.
        if (stmt.find_first_not_of(" \t\r\n") != std::string::npos) {
            bool onlyComments = false;
            try {
                onlyComments = tsql::tokenize(stmt).size() <= 1;
            } catch (const std::exception&) {
            }
            if (!onlyComments)
                throw DbError(file.filename().string() + " (" + kind + ", line " + std::to_string(stmtLine) +
                              "): statement without its closing ';'");
        }
    }
}

} // namespace qnl
