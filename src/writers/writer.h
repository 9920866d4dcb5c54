#pragma once
// The record-writer protocol shared by every writer class:
//   Create (with the connection(s) the writer reads from, or none)
//   Prepare            -> resets every property to the class's defaults
//   property assignments by the caller
//   GenerateSQL(res)   -> res = "0", or code + " - " + message
//   ReturnSQL()        -> the statement(s), meaningful only after "0"
// A writer never executes what it builds; the caller queues ReturnSQL() on the
// SQL batch. Value rendering (quoting, numbers, width cuts) lives here only.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace qnl {

// ---- value rendering ------------------------------------------------------

// Shortest general decimal form, at most 15 significant digits, "." as the
// decimal point, no trailing zeros; exponent form ("5E-5", "1.5E20") below
// 0.0001 and beyond 15 integer digits. Independent of the machine's locale.
std::string wr_FloatToStr(double v, int sig = 15);
// Plain digits with a leading "-" when negative.
std::string wr_IntToStr(int64_t v);
// Single-quoted SQL literal, each embedded quote doubled.
std::string wr_Quote(std::string_view s);
// The same, appended to out.
void wr_AppendQuoted(std::string& out, std::string_view s);
inline std::string wr_Quote(double v) { return wr_Quote(wr_FloatToStr(v)); }
inline std::string wr_Quote(int v) { return wr_Quote(wr_IntToStr(v)); }
inline std::string wr_Quote(int64_t v) { return wr_Quote(wr_IntToStr(v)); }
inline std::string wr_Quote(const char* s) { return wr_Quote(std::string_view(s)); }
inline std::string wr_Quote(const std::string& s) { return wr_Quote(std::string_view(s)); }
// The first `width` characters (UTF-8 code points) of s; width <= 0 keeps s whole.
std::string wr_Cut(std::string_view s, int width);
// Blank after trimming spaces (and control characters) on both sides.
bool wr_Blank(std::string_view s);
std::string wr_Trim(std::string_view s);

// ---- column tables ---------------------------------------------------------

// Kind of a column: decides the DDL type and how a value is rendered.
enum class ColKind { Text, Float, Int };

// One column of a writer's table: its name, kind, the width the statement cuts
// the value to (0 = whole), and the property it takes its value from. A column
// without a property is written blank ('' or '0'). From one list of these both
// the statement text and the schema DDL are derived.
template <class W>
struct Column {
    using Member = std::variant<std::monostate, std::string W::*, double W::*, int W::*>;
    const char* name;
    ColKind kind;
    int width;
    Member member;

    Column(const char* n, std::string W::*m, int w = 0) : name(n), kind(ColKind::Text), width(w), member(m) {}
    Column(const char* n, double W::*m, int = 0) : name(n), kind(ColKind::Float), width(0), member(m) {}
    Column(const char* n, int W::*m, int = 0) : name(n), kind(ColKind::Int), width(0), member(m) {}
    Column(const char* n, ColKind k, int w = 0) : name(n), kind(k), width(w), member(std::monostate{}) {}

    // The quoted value of this column for writer w.
    std::string quoted(const W& w) const {
        std::string out;
        appendQuoted(out, w);
        return out;
    }
    void appendQuoted(std::string& out, const W& w) const {
        switch (member.index()) {
        case 1: {
            const std::string& v = w.*std::get<1>(member);
            if (width > 0) wr_AppendQuoted(out, wr_Cut(v, width));
            else wr_AppendQuoted(out, v);
            break;
        }
        case 2: wr_AppendQuoted(out, wr_FloatToStr(w.*std::get<2>(member))); break;
        case 3: wr_AppendQuoted(out, wr_IntToStr(w.*std::get<3>(member))); break;
        default: out += kind == ColKind::Text ? "''" : "'0'"; break;
        }
    }
};

// Column lists as X-macros: LIST(P, K) with P(property, "Column", kind, width)
// for a column fed by a property and K("Column", kind) for one written blank.
// kind is T (text), F (Double) or I (Integer). From one list come the member
// declarations, the reset, the statement's column table and the DDL.
#define QNL_WR_TYPE_T std::string
#define QNL_WR_TYPE_F double
#define QNL_WR_TYPE_I int
#define QNL_WR_KIND_T ::qnl::ColKind::Text
#define QNL_WR_KIND_F ::qnl::ColKind::Float
#define QNL_WR_KIND_I ::qnl::ColKind::Int
#define QNL_WR_DECL(p, c, k, w) QNL_WR_TYPE_##k p{};
#define QNL_WR_RESET(p, c, k, w) p = QNL_WR_TYPE_##k{};
#define QNL_WR_COL(p, c, k, w) Col(c, &Self::p, w),
#define QNL_WR_KCOL(c, k) Col(c, QNL_WR_KIND_##k),
#define QNL_WR_NONE(...)

// A table's column description for the schema generator.
struct ColumnSpec {
    std::string name;
    ColKind kind;
    std::string defaultValue = {};  // the DDL's DEFAULT when not the kind's own ('' or 0)
};
struct TableSpec {
    std::string table;
    std::vector<ColumnSpec> columns;
    std::vector<std::vector<std::string>> uniqueKeys; // unique indexes the upserts assume
    std::vector<std::vector<std::string>> indexes;    // plain look-up indexes
};

template <class W>
std::vector<ColumnSpec> columnSpecs(const std::vector<Column<W>>& cols) {
    std::vector<ColumnSpec> out;
    out.reserve(cols.size());
    for (const auto& c : cols) out.push_back({c.name, c.kind});
    return out;
}

// Cache of the fixed head of each table's insert (the program is single-threaded).
const std::string* wr_FindInsertHead(const std::string& table, const void* cols);
const std::string& wr_StoreInsertHead(const std::string& table, const void* cols, std::string head);

// "INSERT INTO table ( [c1], [c2] ) VALUES ( ", built once per table and column list.
template <class W>
const std::string& wr_InsertHead(const std::string& table, const std::vector<Column<W>>& cols) {
    if (const std::string* h = wr_FindInsertHead(table, &cols)) return *h;
    std::string s = "INSERT INTO " + table + " ( ";
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i) s += ", ";
        s += '[';
        s += cols[i].name;
        s += ']';
    }
    s += " ) VALUES ( ";
    return wr_StoreInsertHead(table, &cols, std::move(s));
}

// "INSERT INTO table ( [c1], [c2] ) VALUES ( 'v1','v2')"
template <class W>
std::string wr_InsertSQL(const std::string& table, const std::vector<Column<W>>& cols, const W& w) {
    const std::string& head = wr_InsertHead(table, cols);
    std::string s;
    s.reserve(head.size() + cols.size() * 8 + 8);
    s += head;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i) s += ',';
        cols[i].appendQuoted(s, w);
    }
    s += ")";
    return s;
}

// ---- the protocol base -----------------------------------------------------

class TRecordWriter {
public:
    virtual ~TRecordWriter() = default;
    TRecordWriter(const TRecordWriter&) = delete;
    TRecordWriter& operator=(const TRecordWriter&) = delete;

    // Starts a new row: every property and the private state back to defaults.
    void Prepare();
    // Result "0" or code + " - " + message; on failure ReturnSQL stays blank.
    void GenerateSQL(std::string& result);
    std::string GenerateSQL() { std::string r; GenerateSQL(r); return r; }
    const std::string& ReturnSQL() const { return zReturnSQL; }

    const std::string& ErrorCode() const { return zErrorCode; }
    const std::string& ErrorMessage() const { return zErrorMessage; }

protected:
    explicit TRecordWriter(Connection* conn = nullptr) : zConn(conn) {}

    // The class's defaults (called by Prepare).
    virtual void InitVars() = 0;
    // Checks, look-ups and statement building. Return false after setError.
    virtual bool Build() = 0;

    void setError(std::string code, std::string message) {
        zErrorCode = std::move(code);
        zErrorMessage = std::move(message);
    }
    bool failed() const { return zErrorCode != "0"; }

    // A look-up on the writer's connection. A database error (or no
    // connection) returns false with the server's text in `error`.
    bool lookup(const std::string& sql, Dataset& out, std::string& error);

    Connection* zConn = nullptr;
    std::string zErrorCode = "0";
    std::string zErrorMessage;
    std::string zReturnSQL;
};

// Machine date "yyyy/mm/dd" and time "hh:nn:ss" from the program's clock
// (stamps that writers fill when the caller left them blank).
std::string wr_MachineDate();
std::string wr_MachineTime();

// DDL of the tables (company or till kind) that the writers own, as committed
// in schema/<kind>/30_writers.sql.
std::string wr_SchemaText(const std::string& kind);
std::string wr_TableDDL(const TableSpec& t);

} // namespace qnl
