/*
 * Supplies the shared half of the record writers: rendering values as SQL text, caching insert
 * heads, driving the Prepare and GenerateSQL protocol, and producing table DDL. GenerateSQL clears
 * the last outcome, calls the derived class's Build and turns a false return, a recorded error or
 * an exception into a result text. The head cache is shared by all writers and has no locking.
 */
#include "writers/writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/number.h"
#include "platform/os/clock.h"
#include "common/text.h"

namespace qnl {

std::string wr_FloatToStr(double v, int sig) {
    if (sig < 1 || sig > 17) sig = 15;
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // Also catches negative zero, which would otherwise carry a sign.
    if (v == 0) return "0";
    // `sig` significant digits, rounded once; to_chars is locale-free.
    DecimalDigits d;
    decimalDigits(v, sig, d);
    const bool neg = d.negative;
    const std::string digits(d.digits, static_cast<size_t>(d.count));
    const int exp10 = d.exp10;

    std::string out;
    if (neg) out += '-';
    // Exponent form applies when the first digit's power of ten is below -4 or at least sig. With
    // sig 15, 0.0001 (power -4) stays plain, 0.00005 gives "5E-5" and 1.5e20 gives "1.5E20".
    if (exp10 < -4 || exp10 >= sig) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exp10);
        return out;
    }
    if (exp10 < 0) {
        out += "0.";
        // A power of -2 needs one zero after the point, so 0.05 becomes "0." + "0" + "5".
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out += digits;
        return out;
    }
    // Digits "12" with power 3 need four integer places and are padded to "1200"; digits "125"
    // with power 1 split after two, giving "12.5".
    const size_t intDigits = static_cast<size_t>(exp10) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits, std::string::npos);
    }
    return out;
}

std::string wr_IntToStr(int64_t v) {
    // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void wr_AppendQuoted(std::string& out, std::string_view s) { appendSqlQuoted(out, s); }

std::string wr_Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    wr_AppendQuoted(out, s);
    return out;
}

std::string wr_Cut(std::string_view s, int width) {
    if (width <= 0) return std::string(s);
    if (s.size() <= static_cast<size_t>(width)) return std::string(s); // fewer bytes than width: whole
    int chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The cut falls just
        // before the first character beyond width, so no character is split: "Jörg" cut to 2 keeps
        // three bytes, "Jö".
        if ((c & 0xC0) != 0x80) {           // a character starts here
            if (chars == width) return std::string(s.substr(0, i));
            ++chars;
        }
    }
    return std::string(s);
}

namespace {
// Without the unsigned cast, UTF-8 bytes above 0x7F could be negative and be trimmed as blanks.
bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
} // namespace

std::string wr_Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isTrimmed(s[b])) ++b;
    while (e > b && isTrimmed(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool wr_Blank(std::string_view s) {
    for (char c : s)
        if (!isTrimmed(c)) return false;
    return true;
}

namespace {
// Keyed by table name and column-list address, so a list must outlive its entry and keep its
// address. Map nodes do not move, so pointers and references handed out stay valid as heads are
// added.
std::map<std::pair<std::string, const void*>, std::string>& insertHeads() {
    static std::map<std::pair<std::string, const void*>, std::string> heads;
    return heads;
}
} // namespace

const std::string* wr_FindInsertHead(const std::string& table, const void* cols) {
    auto& m = insertHeads();
    auto it = m.find({table, cols});
    return it == m.end() ? nullptr : &it->second;
}

const std::string& wr_StoreInsertHead(const std::string& table, const void* cols, std::string head) {
    return insertHeads()[{table, cols}] = std::move(head);
}

void TRecordWriter::Prepare() {
    zErrorCode = "0";
    zErrorMessage.clear();
    zReturnSQL.clear();
    InitVars();
}

void TRecordWriter::GenerateSQL(std::string& result) {
    result = "0";
    // The previous outcome is cleared but the properties are kept, so a caller can correct one and
    // generate again.
    zErrorCode = "0";
    zErrorMessage.clear();
    zReturnSQL.clear();
    bool ok = false;
    try {
        ok = Build();
    } catch (const std::exception& e) {
        // A writer reports, it never raises: anything unexpected becomes a result.
        if (!failed()) setError("99", e.what());
        ok = false;
    }
    // A Build that returns true after setError still counts as failed. One that returns false
    // without an error gets code 99, so a failure never reads as "0".
    if (!ok || failed()) {
        if (!failed()) setError("99", "Statement not built");
        zReturnSQL.clear();
        result = zErrorCode + " - " + zErrorMessage;
    }
}

bool TRecordWriter::lookup(const std::string& sql, Dataset& out, std::string& error) {
    error.clear();
    if (!zConn || !zConn->isOpen()) {
        error = "No database connection";
        return false;
    }
    try {
        // Both calls stay inside the try, so a failed query or positioning comes back as error
        // text.
        out = zConn->query(sql);
        out.first();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::string wr_MachineDate() {
    std::tm tm = os::localNow();
    char buf[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string wr_MachineTime() {
    std::tm tm = os::localNow();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string wr_TableDDL(const TableSpec& t) {
    // RecID is added here and does not come from the column list.
    std::string s = "CREATE TABLE " + t.table + " (\n  RecID INTEGER PRIMARY KEY";
    for (const auto& c : t.columns) {
        s += ",\n  [" + c.name + "] ";
        // True when the spec names no default, which is how columnSpecs leaves it; the kind's own
        // '' or 0 is then used.
        const bool own = c.defaultValue.empty();
        switch (c.kind) {
        case ColKind::Text: s += "TEXT NOT NULL DEFAULT " + (own ? "''" : c.defaultValue) + " COLLATE QNLTEXT"; break;
        case ColKind::Float: s += "NUMERIC NOT NULL DEFAULT " + (own ? "0" : c.defaultValue); break;
        case ColKind::Int: s += "INTEGER NOT NULL DEFAULT " + (own ? "0" : c.defaultValue); break;
        }
    }
    s += "\n);\n";
    // Table and columns are joined into the name, as in IX_SvrTrig_CO_Branch_TxTp_Status, so
    // indexes on different columns get different names.
    auto indexName = [&](const std::vector<std::string>& cols, const char* prefix) {
        std::string n = std::string(prefix) + t.table;
        for (const auto& c : cols) n += "_" + c;
        return n;
    };
    auto colList = [](const std::vector<std::string>& cols) {
        std::string l;
        for (size_t i = 0; i < cols.size(); ++i) l += (i ? ", [" : "[") + cols[i] + "]";
        return l;
    };
    for (const auto& k : t.uniqueKeys)
        s += "CREATE UNIQUE INDEX " + indexName(k, "UX_") + " ON " + t.table + " (" + colList(k) + ");\n";
    for (const auto& k : t.indexes)
        s += "CREATE INDEX " + indexName(k, "IX_") + " ON " + t.table + " (" + colList(k) + ");\n";
    return s;
}

} // namespace qnl
