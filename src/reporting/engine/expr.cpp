/*
 * Parses the expressions of report templates into trees and evaluates them against the current
 * data. parseExpression runs a recursive descent parser whose methods, from parseOr down to
 * parsePrimary, each handle one level of precedence and build nodes derived from Expr. Evaluation
 * passes Value objects up the tree and asks the EvalContext for fields; functions are resolved
 * while parsing, fields only when evaluated. The conversion rules of Value decide whether an
 * operator works on numbers or on text. Errors in either phase are raised as ReportError.
 */
#include "reporting/engine/expr.h"
#include "platform/number.h"
#include "platform/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qnl::report {

// Writes up to 15 significant digits, which hides binary rounding: 0.1 + 0.2 gives "0.3". The test
// for zero also turns a negative zero into a plain "0".
std::string generalNumber(double v) {
    if (v == 0) return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    // "1e+15" -> "1E15" as the general format writes exponents.
    auto p = s.find('e');
    // Drops the plus sign and the leading zeros of the exponent but keeps its last digit:
    // "1.5e-07" splits into "1.5" and "-07" and becomes "1.5E-7".
    if (p != std::string::npos) {
        std::string mant = s.substr(0, p), ex = s.substr(p + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        size_t i = (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ? 1 : 0;
        while (i + 1 < ex.size() && ex[i] == '0') ++i;
        s = mant + "E" + (neg ? "-" : "") + ex.substr(i);
    }
    return s;
}

// Text counts as a number only when it came from a data field. A quoted literal such as '12' stays
// text, which is how a template can force concatenation or text comparison.
bool Value::isNumeric() const {
    if (kind == Kind::Number) return true;
    double d;
    return kind == Kind::Text && fromField && parseNumber(text, d);
}

// Unlike isNumeric this converts any text that parses, literals included. Text that does not parse
// and null both read as 0, so arithmetic on them does not fail.
double Value::asNumber() const {
    switch (kind) {
    case Kind::Number: return num;
    case Kind::Bool: return flag ? 1 : 0;
    case Kind::Text: { double d = 0; return parseNumber(text, d) ? d : 0; }
    default: return 0;
    }
}

std::string Value::asText() const {
    switch (kind) {
    case Kind::Number: return generalNumber(num);
    case Kind::Bool: return flag ? "True" : "False";
    case Kind::Text: return text;
    default: return "";
    }
}

// Text is true only for the listed words, in upper or lower case. The text "2" is therefore false,
// while the number 2 is true.
bool Value::asBool() const {
    switch (kind) {
    case Kind::Bool: return flag;
    case Kind::Number: return num != 0;
    case Kind::Text: {
        std::string u = upper(text);
        return u == "Y" || u == "YES" || u == "T" || u == "TRUE" || u == "1";
    }
    default: return false;
    }
}

// Names are stored under their upper-case form, so look-ups ignore case, and adding a name again
// replaces the earlier function.
void FunctionTable::add(ReportFunction fn) {
    std::string key = upper(fn.name);
    fns_[key] = std::move(fn);
}

// Returns null for an unknown name. Parsed trees keep the returned pointer, so the table has to
// outlive every expression parsed with it.
const ReportFunction* FunctionTable::find(const std::string& name) const {
    auto it = fns_.find(upper(name));
    return it == fns_.end() ? nullptr : &it->second;
}

std::vector<std::string> FunctionTable::names() const {
    std::vector<std::string> r;
    for (auto& [k, f] : fns_) r.push_back(f.name);
    return r;
}

namespace {

struct Literal : Expr {
    Value v;
    explicit Literal(Value x) : v(std::move(x)) {}
    Value eval(EvalContext&) const override { return v; }
    bool readsOnly(const NameTest&) const override { return true; }
};

// A field or, failing that, a function called without brackets. The data is asked first, so a
// field hides a function of the same name. A name that is neither is reported only at evaluation,
// because the parser does not know the data sets.
struct Name : Expr {
    std::string qualifier, name;
    const ReportFunction* fallback = nullptr; // a function without parameters of the same name
    Value eval(EvalContext& ctx) const override {
        Value v;
        if (ctx.lookup(qualifier, name, v)) return v;
        if (fallback) return fallback->call({});
        throw ReportError("Unknown field " + (qualifier.empty() ? "" : qualifier + ".") + name);
    }
    // A name with a fallback is never steady, even if the test accepts it, because its value may
    // come from a function call.
    bool readsOnly(const NameTest& steady) const override { return !fallback && steady(qualifier, name); }
};

// Evaluates the arguments from left to right before the call. parseCall has already found the
// function and checked the number of arguments, so neither is tested again here. It does not
// override readsOnly, so the answer of the base class applies.
struct Call : Expr {
    const ReportFunction* fn = nullptr;
    std::vector<ExprPtr> args;
    Value eval(EvalContext& ctx) const override {
        std::vector<Value> a;
        a.reserve(args.size());
        for (auto& x : args) a.push_back(x->eval(ctx));
        return fn->call(a);
    }
};

// Minus always yields a number: text that does not parse counts as 0. NOT goes by the rules of
// asBool.
struct Unary : Expr {
    char op; // '-' or '!'
    ExprPtr e;
    Value eval(EvalContext& ctx) const override {
        Value v = e->eval(ctx);
        if (op == '!') return Value::boolean(!v.asBool());
        return Value::number(-v.asNumber());
    }
    bool readsOnly(const NameTest& steady) const override { return e->readsOnly(steady); }
};

// Returns -1, 0 or 1. One number or boolean is enough to compare as numbers; two texts do so only
// if both are numeric field values. Fields "10" and "9" thus compare as 10 > 9, while the literals
// '10' and '9' compare as text, where "10" comes first. A field holding "abc" equals the number 0.
int compareValues(const Value& a, const Value& b) {
    bool numeric = (a.kind == Value::Kind::Number || b.kind == Value::Kind::Number ||
                    a.kind == Value::Kind::Bool || b.kind == Value::Kind::Bool)
                       ? true
                       : (a.isNumeric() && b.isNumeric());
    if (numeric) {
        double x = a.asNumber(), y = b.asNumber();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Plain character comparison: upper and lower case differ, and null compares as an empty text.
    std::string x = a.asText(), y = b.asText();
    return x < y ? -1 : (x > y ? 1 : 0);
}

struct Binary : Expr {
    std::string op;
    ExprPtr l, r;
    Value eval(EvalContext& ctx) const override {
        // AND and OR stop as soon as the left side decides. The right side is then not evaluated,
        // so an unknown field there raises no error.
        if (op == "AND") {
            if (!l->eval(ctx).asBool()) return Value::boolean(false);
            return Value::boolean(r->eval(ctx).asBool());
        }
        if (op == "OR") {
            if (l->eval(ctx).asBool()) return Value::boolean(true);
            return Value::boolean(r->eval(ctx).asBool());
        }
        Value a = l->eval(ctx), b = r->eval(ctx);
        if (op == "+") {
            // Two numbers add; anything with a text in it concatenates.
            bool an = a.isNumeric() || a.isNull(), bn = b.isNumeric() || b.isNull();
            // A null beside a number counts as 0, so 5 + null is 5, but two nulls give an empty
            // text. The literal '5' + 3 gives "53", since a literal is not numeric; a field
            // holding "5" gives 8.
            if (an && bn && !(a.isNull() && b.isNull()))
                return Value::number(a.asNumber() + b.asNumber());
            return Value::str(a.asText() + b.asText());
        }
        if (op == "-") return Value::number(a.asNumber() - b.asNumber());
        if (op == "*") return Value::number(a.asNumber() * b.asNumber());
        if (op == "/") {
            double d = b.asNumber();
            // A division by zero prints as 0 rather than failing the report.
            return Value::number(d == 0 ? 0 : a.asNumber() / d);
        }
        // Only the comparisons are left here. The last return serves ">=", the one operator not
        // tested by name.
        int c = compareValues(a, b);
        if (op == "=") return Value::boolean(c == 0);
        if (op == "<>") return Value::boolean(c != 0);
        if (op == "<") return Value::boolean(c < 0);
        if (op == ">") return Value::boolean(c > 0);
        if (op == "<=") return Value::boolean(c <= 0);
        return Value::boolean(c >= 0);
    }
    bool readsOnly(const NameTest& steady) const override { return l->readsOnly(steady) && r->readsOnly(steady); }
};

// AND, OR, NOT, TRUE and FALSE have no kinds of their own; they arrive as Ident and are recognised
// by the parse methods.
enum class Tok { End, Num, Str, Ident, Op, LParen, RParen, Comma, Dot };
struct Token {
    Tok kind = Tok::End;
    std::string text;
    double num = 0;
};

// Holds one token of look-ahead in tok_: each parse method starts with its first token loaded and
// leaves the first token it did not use. The constructor loads the first one and can therefore
// already raise an error.
class Parser {
public:
    Parser(const std::string& src, const FunctionTable& fns) : s_(src), fns_(fns) { advance(); }

    ExprPtr parseAll() {
        auto e = parseOr();
        // Without this test trailing text would be ignored: "1 2" would parse as 1.
        if (tok_.kind != Tok::End) fail("unexpected '" + tok_.text + "'");
        return e;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw ReportError("Expression error in \"" + s_ + "\": " + why);
    }

    // Replaces tok_ with the next token; at the end of the text the fresh token keeps the kind
    // End. Callers that still need the old token's text must copy it first.
    void advance() {
        while (pos_ < s_.size() && asciiSpace(s_[pos_])) ++pos_;
        tok_ = Token{};
        if (pos_ >= s_.size()) return;
        char c = s_[pos_];
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
            // Takes digits and dots only and leaves the judgement to parseNumber. A sign is a
            // separate operator, and an exponent is not part of a number: "1E5" reads as 1
            // followed by the name E5.
            size_t b = pos_;
            while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
            tok_.kind = Tok::Num;
            tok_.text = s_.substr(b, pos_ - b);
            if (!parseNumber(tok_.text, tok_.num)) fail("bad number " + tok_.text);
            return;
        }
        if (c == '\'' || c == '"') {
            // Quotes are doubled inside a literal.
            std::string out;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size()) fail("unterminated text");
                if (s_[pos_] == c) {
                    // 'it''s' reads as it's. Only the quote that opened the text needs doubling;
                    // the other kind can stand as it is.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == c) { out += c; pos_ += 2; continue; }
                    ++pos_;
                    break;
                }
                out += s_[pos_++];
            }
            tok_.kind = Tok::Str;
            tok_.text = out;
            return;
        }
        // Brackets allow names with blanks or other special characters. The name ends at the first
        // ], which cannot itself be part of it.
        if (c == '[') {
            auto e = s_.find(']', pos_);
            if (e == std::string::npos) fail("missing ]");
            tok_.kind = Tok::Ident;
            tok_.text = s_.substr(pos_ + 1, e - pos_ - 1);
            pos_ = e + 1;
            return;
        }
        if (asciiAlpha(c) || c == '_') {
            size_t b = pos_;
            while (pos_ < s_.size() && (asciiAlnum(s_[pos_]) || s_[pos_] == '_')) ++pos_;
            tok_.kind = Tok::Ident;
            tok_.text = s_.substr(b, pos_ - b);
            return;
        }
        // The character is consumed first, so the cases for < and > look at s_[pos_] for the
        // second half of a two-character operator.
        ++pos_;
        switch (c) {
        case '(': tok_.kind = Tok::LParen; tok_.text = "("; return;
        case ')': tok_.kind = Tok::RParen; tok_.text = ")"; return;
        case ',': tok_.kind = Tok::Comma; tok_.text = ","; return;
        case '.': tok_.kind = Tok::Dot; tok_.text = "."; return;
        case '+': case '-': case '*': case '/': case '=':
            tok_.kind = Tok::Op; tok_.text = std::string(1, c); return;
        case '<':
            tok_.kind = Tok::Op;
            if (pos_ < s_.size() && (s_[pos_] == '>' || s_[pos_] == '=')) { tok_.text = std::string("<") + s_[pos_]; ++pos_; }
            else tok_.text = "<";
            return;
        case '>':
            tok_.kind = Tok::Op;
            if (pos_ < s_.size() && s_[pos_] == '=') { tok_.text = ">="; ++pos_; }
            else tok_.text = ">";
            return;
        default:
            fail(std::string("unexpected character '") + c + "'");
        }
    }

    // The word to compare with must be given in upper case.
    bool isWord(const char* w) const { return tok_.kind == Tok::Ident && upper(tok_.text) == w; }

    // Nesting is bounded so that a damaged template cannot exhaust the stack.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& x) : p(x) {
            // parseOr, parseNot and parseUnary each take a level, so one pair of brackets costs
            // three. A plain value uses 3 and 65 nested pairs use 198, while the 66th would reach
            // 201 and is refused. If this raises, the destructor does not run, which does not
            // matter as the whole parse is abandoned.
            if (++p.depth_ > 200) p.fail("nested too deeply");
        }
        ~Depth() { --p.depth_; }
    };
    // A chain of operators builds a tree as deep as the chain is long, and
    // evaluating or freeing it recurses that deep: the count is bounded too.
    std::shared_ptr<Binary> binary(const std::string& op) {
        // Counts every binary operator of the whole expression and is never lowered, unlike the
        // depth.
        if (++operators_ > 1000) fail("too many operators");
        auto b = std::make_shared<Binary>();
        b->op = op;
        return b;
    }

    // The loosest level, and the one that brackets and arguments start again from. The loop makes
    // the tree lean left: a OR b OR c becomes (a OR b) OR c.
    ExprPtr parseOr() {
        Depth guard(*this);
        auto l = parseAnd();
        while (isWord("OR")) {
            advance();
            auto b = binary("OR");
            b->l = l; b->r = parseAnd();
            l = b;
        }
        return l;
    }
    ExprPtr parseAnd() {
        auto l = parseNot();
        while (isWord("AND")) {
            advance();
            auto b = binary("AND");
            b->l = l; b->r = parseNot();
            l = b;
        }
        return l;
    }
    // NOT binds looser than a comparison, so NOT a = b means NOT (a = b). It calls itself, so
    // repeated NOTs are allowed.
    ExprPtr parseNot() {
        Depth guard(*this);
        if (isWord("NOT")) {
            advance();
            auto u = std::make_shared<Unary>();
            u->op = '!'; u->e = parseNot();
            return u;
        }
        return parseCmp();
    }
    // Takes at most one comparison. In a < b < c the second operator is left unused and the caller
    // reports it as unexpected.
    ExprPtr parseCmp() {
        auto l = parseAdd();
        if (tok_.kind == Tok::Op && (tok_.text == "=" || tok_.text == "<>" || tok_.text == "<" || tok_.text == ">" ||
                                     tok_.text == "<=" || tok_.text == ">=")) {
            // The node is made before advance, which overwrites the operator's text in tok_.
            auto b = binary(tok_.text);
            advance();
            b->l = l; b->r = parseAdd();
            return b;
        }
        return l;
    }
    ExprPtr parseAdd() {
        auto l = parseMul();
        // A loop rather than a recursion on the right side, so that 10 - 4 - 3 is (10 - 4) - 3 =
        // 3.
        while (tok_.kind == Tok::Op && (tok_.text == "+" || tok_.text == "-")) {
            auto b = binary(tok_.text);
            advance();
            b->l = l; b->r = parseMul();
            l = b;
        }
        return l;
    }
    ExprPtr parseMul() {
        auto l = parseUnary();
        while (tok_.kind == Tok::Op && (tok_.text == "*" || tok_.text == "/")) {
            auto b = binary(tok_.text);
            advance();
            b->l = l; b->r = parseUnary();
            l = b;
        }
        return l;
    }
    // A sign binds tighter than * and /: -2 * 3 is (-2) * 3. A leading plus leaves no node behind,
    // so it does not convert text to a number.
    ExprPtr parseUnary() {
        Depth guard(*this);
        if (tok_.kind == Tok::Op && tok_.text == "-") {
            advance();
            auto u = std::make_shared<Unary>();
            u->op = '-'; u->e = parseUnary();
            return u;
        }
        if (tok_.kind == Tok::Op && tok_.text == "+") { advance(); return parseUnary(); }
        return parsePrimary();
    }
    ExprPtr parsePrimary() {
        if (tok_.kind == Tok::Num) {
            auto e = std::make_shared<Literal>(Value::number(tok_.num));
            advance();
            return e;
        }
        if (tok_.kind == Tok::Str) {
            auto e = std::make_shared<Literal>(Value::str(tok_.text));
            advance();
            return e;
        }
        if (tok_.kind == Tok::LParen) {
            advance();
            auto e = parseOr();
            if (tok_.kind != Tok::RParen) fail("missing )");
            advance();
            return e;
        }
        if (tok_.kind == Tok::Ident) {
            std::string id = tok_.text;
            advance();
            // Tested before functions and fields, so a field called True can be reached only with
            // its data set in front.
            if (upper(id) == "TRUE") return std::make_shared<Literal>(Value::boolean(true));
            if (upper(id) == "FALSE") return std::make_shared<Literal>(Value::boolean(false));
            if (tok_.kind == Tok::LParen) return parseCall(id);
            auto n = std::make_shared<Name>();
            if (tok_.kind == Tok::Dot) {
                advance();
                if (tok_.kind != Tok::Ident) fail("field name expected after " + id + ".");
                // A qualified name gets no fallback: it can only be a field.
                n->qualifier = id;
                n->name = tok_.text;
                advance();
            } else {
                // A function without parameters may be called without brackets;
                // a data field of the same name wins.
                if (const ReportFunction* f = fns_.find(id); f && f->paramCount <= 0) n->fallback = f;
                n->name = id;
            }
            return n;
        }
        if (tok_.kind == Tok::End) fail("unexpected end");
        fail("unexpected '" + tok_.text + "'");
    }
    // Entered with tok_ on the opening bracket. The function is looked up while parsing, so an
    // unknown one is reported before any data is read.
    ExprPtr parseCall(const std::string& id) {
        const ReportFunction* f = fns_.find(id);
        if (!f) fail("unknown function " + id);
        auto c = std::make_shared<Call>();
        c->fn = f;
        advance(); // (
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                c->args.push_back(parseOr());
                // After a comma another argument must follow: F(1,) fails on the closing bracket.
                if (tok_.kind == Tok::Comma) { advance(); continue; }
                break;
            }
        }
        if (tok_.kind != Tok::RParen) fail("missing ) after arguments of " + id);
        advance();
        // A negative paramCount accepts any number of arguments.
        if (f->paramCount >= 0 && static_cast<int>(c->args.size()) != f->paramCount)
            fail(id + " takes " + std::to_string(f->paramCount) + " argument(s), not " + std::to_string(c->args.size()));
        return c;
    }

    // Held by reference, so text and table must live as long as the parser does.
    const std::string& s_;
    const FunctionTable& fns_;
    size_t pos_ = 0;
    int depth_ = 0;
    int operators_ = 0;
    Token tok_;
};

} // namespace

// The returned tree copies what it needs from the text but points into the function table, which
// must stay alive as long as the tree is used.
ExprPtr parseExpression(const std::string& text, const FunctionTable& functions) {
    Parser p(text, functions);
    return p.parseAll();
}

} // namespace qnl::report
