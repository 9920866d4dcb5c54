#pragma once
// Expressions of report templates: literals, data fields, totals, arithmetic,
// comparison, concatenation, and/or/not, and calls of the registered report
// functions by name.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qnl::report {

// A template or layout fault: the report fails with this text.
struct ReportError : std::runtime_error {
    explicit ReportError(const std::string& text) : std::runtime_error(text) {}
};

struct Value {
    enum class Kind { Null, Number, Text, Bool };
    Kind kind = Kind::Null;
    double num = 0;
    std::string text;
    bool flag = false;
    // Text read from a data column: it takes part in arithmetic when it reads
    // as a number (the datasets carry text only).
    bool fromField = false;

    static Value number(double v) { Value r; r.kind = Kind::Number; r.num = v; return r; }
    static Value str(std::string s) { Value r; r.kind = Kind::Text; r.text = std::move(s); return r; }
    static Value field(std::string s) { Value r = str(std::move(s)); r.fromField = true; return r; }
    static Value boolean(bool b) { Value r; r.kind = Kind::Bool; r.flag = b; return r; }

    bool isNull() const { return kind == Kind::Null; }
    // True for numbers and for field texts that read as a number.
    bool isNumeric() const;
    double asNumber() const;      // text that is not a number reads as 0
    std::string asText() const;   // numbers in the shortest general form
    bool asBool() const;
};

// Shortest general decimal form with at most 15 significant digits, "." as the point.
std::string generalNumber(double v);

// One callable of the function table.
struct ReportFunction {
    std::string name;        // the script name
    int paramCount = 0;      // -1: any number
    std::function<Value(const std::vector<Value>&)> call;
};

// Functions by name, compared without regard to case.
class FunctionTable {
public:
    void add(ReportFunction fn);
    const ReportFunction* find(const std::string& name) const;
    size_t size() const { return fns_.size(); }
    std::vector<std::string> names() const;
private:
    std::map<std::string, ReportFunction> fns_;   // key: upper-cased name
};

// What an expression reads while it is evaluated.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    // qualifier is "" for a bare name, else the dataset name ("SQL02").
    // False when there is no such field or total.
    virtual bool lookup(const std::string& qualifier, const std::string& name, Value& out) = 0;
};

class Expr {
public:
    virtual ~Expr() = default;
    virtual Value eval(EvalContext& ctx) const = 0;
    // True when the value follows from the names it reads alone, each of which
    // `steady` accepts (qualifier, name), and it calls no function: the same
    // names reading the same give the same value.
    using NameTest = std::function<bool(const std::string& qualifier, const std::string& name)>;
    virtual bool readsOnly(const NameTest&) const { return false; }
};
using ExprPtr = std::shared_ptr<const Expr>;

// Parses an expression; unknown function names and wrong argument counts are
// refused here, so that a faulty template fails before anything is printed.
ExprPtr parseExpression(const std::string& text, const FunctionTable& functions);

} // namespace qnl::report
