#include "platform/db/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "platform/db/tsql_adapter.h"

namespace qnl {

namespace {

bool isWord(const tsql::Token& t, const char* w) {
    return t.type == tsql::Tok::Word && t.text.size() == std::strlen(w) && strncasecmp(t.text.data(), w, t.text.size()) == 0;
}

bool nameToken(const tsql::Token& t) { return t.type == tsql::Tok::Word || t.type == tsql::Tok::Ident; }

// True for "ALTER TABLE t ADD [COLUMN] c ..." whose column c already exists.
bool columnAlreadyThere(Connection& conn, const std::string& stmt) {
    std::vector<tsql::Token> t;
    try {
        t = tsql::tokenize(stmt);
    } catch (const std::exception&) {
        return false;
    }
    if (t.size() < 6 || !isWord(t[0], "ALTER") || !isWord(t[1], "TABLE") || !nameToken(t[2])) return false;
    size_t i = 3;
    if (!isWord(t[i], "ADD")) return false;
    ++i;
    if (isWord(t[i], "COLUMN")) ++i;
    if (!nameToken(t[i])) return false;
    std::string table(t[2].text), column(t[i].text);
    Dataset info = conn.queryNative("SELECT name FROM pragma_table_info(:t)", Params{{"t", table}});
    for (info.first(); !info.eof(); info.next())
        if (strcasecmp(info.fieldByName("name").asString().c_str(), column.c_str()) == 0) return true;
    return false;
}

} // namespace

void applySchema(Connection& conn, const std::string& schemaDir, const std::string& kind) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(schemaDir) / kind;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw DbError("No schema folder " + dir.string());
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".sql") files.push_back(e.path());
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
            if (c != ';' || !sqlite3_complete(stmt.c_str())) continue;
            bool onlyComments = false;
            try {
                onlyComments = tsql::tokenize(stmt).size() <= 2;  // ";" and the end mark
            } catch (const std::exception&) {
            }
            if (!onlyComments && !columnAlreadyThere(conn, stmt)) {
                try {
                    conn.executeNative(stmt);
                } catch (const std::exception& e) {
                    throw DbError(file.filename().string() + " (" + kind + ", line " + std::to_string(stmtLine) +
                                  "): " + e.what());
                }
            }
            stmt.clear();
        }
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
