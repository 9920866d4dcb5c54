/*
 * Builds one table that ties script names to C++ callables and hands it to the report engine.
 * definitions() lists the entries, registrations() fixes their order, and table() keeps the result
 * for both the published class list and the registration. Many entries read the session's globals
 * at the moment of the call, so a report shows the company, branch and user current then; others
 * query the database. Look-ups turn a failed query into an empty text, a zero or an "ERROR : "
 * text, so the failure does not reach the calling template as an exception.
 */
#include "reporting/repfunctions.h"

#include <cmath>
#include <functional>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/params.h"
#include "common/runlog.h"
#include "platform/number.h"
#include "platform/os/formats.h"
#include "reporting/engine/engine.h"
#include "reporting/ntw.h"
#include "reporting/reprequest.h"
#include "common/text.h"

namespace qnl {

using report::Value;

namespace {

const std::string CRLF = "\r\n";

// First row's column of a look-up, "" when there is none; raises on failure.
std::string firstValue(const std::string& sql, const char* column) {
    // The data set is local, so these look-ups leave the shared query members of gData alone. An
    // exception from the query passes through, and the caller decides what the report prints
    // instead.
    Dataset ds = gData.Quenlar.query(sql);
    if (ds.isEmpty()) return "";
    ds.first();
    return ds.fieldByName(column).asString();
}

// Blank arguments fall back to the session's company and branch and to branch parameter 2, so
// WHName('', '', '') names the current one. If a key is still empty after that, no query is run. A
// failed query gives the same empty text as a missing row; unlike rep_Message, the error does not
// show in the report.
std::string rep_WHName(std::string co, std::string branch, std::string wh) {
    if (trimmed(co).empty()) co = gCO;
    if (trimmed(branch).empty()) branch = gBranch;
    if (trimmed(wh).empty()) wh = sfqnl_GetParam("BRANCH", 2);
    if (co.empty() || branch.empty() || wh.empty()) return "";
    try {
        return firstValue("SELECT WHNAME FROM SYSWH WHERE CO = " + sqlQuoted(co) + " AND BRANCH = " + sqlQuoted(branch) +
                              " AND WH = " + sqlQuoted(wh),
                          "WHNAME");
    } catch (const std::exception&) {
        return "";
    }
}

// Reads the account under gDebBranch, not gBranch, so the balance can belong to another branch
// than the one the letterhead shows. The row stays in the shared gData.vQuery2 afterwards and
// replaces whatever an earlier query left there. No row and a failed query both give 0, so a
// template cannot tell them from a settled account.
double rep_DebBalance(const std::string& account, int ap) {
    try {
        gData.vQuery2 = gData.Quenlar.query("SELECT * FROM DEBBALANCE WITH (NOLOCK) WHERE [CO] = " + sqlQuoted(gCO) +
                                            " AND [BRANCH] = " + sqlQuoted(gDebBranch) + " AND [ACCOUNT] = " +
                                            sqlQuoted(account) + " AND [AP] = " + sqlQuoted(std::to_string(ap)));
        Dataset& q = gData.vQuery2;
        if (q.isEmpty()) return 0;
        q.first();
        double sum = 0;
        // The balance is not read from a total column but added up from these eight; a column
        // added to the table counts only once it is listed here.
        for (const char* c : {"DCURR", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"})
            sum += q.fieldByName(c).asFloat();
        return sum;
    } catch (const std::exception&) {
        return 0;
    }
}

// Without a module or message code nothing is looked up. The message must exist for the session's
// own company and branch, otherwise the result is empty; a failed query prints its reason in place
// of the message.
std::string rep_Message(const std::string& mod, const std::string& code) {
    if (mod.empty() || code.empty()) return "";
    try {
        return firstValue("SELECT MSGTEXT FROM SYSMESSAGE WHERE CO = " + sqlQuoted(gCO) + " AND BRANCH = " +
                              sqlQuoted(gBranch) + " AND MODCODE = " + sqlQuoted(mod) + " AND MSGCODE = " + sqlQuoted(code),
                          "MSGTEXT");
    } catch (const std::exception& e) {
        return std::string("ERROR : ") + e.what();
    }
}

// Only a truly empty argument takes the session's value. One made of blanks is used as it stands,
// unlike in rep_WHName, which trims before it tests.
std::string rep_DBBranchName(std::string co, std::string branch) {
    if (co.empty()) co = gCO;
    if (branch.empty()) branch = gBranch;
    try {
        return firstValue("SELECT BRName FROM SYSBranch WHERE CO = " + sqlQuoted(co) + " AND Branch = " + sqlQuoted(branch),
                          "BRName");
    } catch (const std::exception& e) {
        return std::string("ERROR : ") + e.what();
    }
}

// Works in two steps: the branch parameter with this number holds a tender type, and SYSTender
// holds that type's description for the company. The parameter is read inside the try, so its
// failure also becomes an "ERROR : " text. The row found replaces the contents of the shared
// gData.vLoadQuery1.
std::string rep_TenderType(int paramNo) {
    try {
        gData.vLoadQuery1 = gData.Quenlar.query("SELECT * FROM SYSTender WITH (NOLOCK) WHERE [CO] = " + sqlQuoted(gCO) +
                                                " AND [TenderType] = " + sqlQuoted(sfqnl_GetParam("BRANCH", paramNo)));
        Dataset& q = gData.vLoadQuery1;
        if (q.isEmpty()) return "";
        q.first();
        return q.fieldByName("TenderDesc").asString();
    } catch (const std::exception& e) {
        return std::string("ERROR : ") + e.what();
    }
}

// The name a branch gives its tender 1 to 4 (branch parameters 10 to 13): the
// logged-in branch's as loaded, another's from its own parameter row, else the
// parameter's default; empty when the branch names none.
std::string rep_BranchTenderType(const std::string& branch, int tender) {
    // Tender 1 gives parameter 10 and tender 4 gives 13, the same numbers GetTenderType1 to
    // GetTenderType4 pass. The range is not checked here; the script entry lets only 1 to 4
    // through.
    const int paramNo = 9 + tender;
    if (trimmed(branch).empty() || asciiEqualNoCase(trimmed(branch), trimmed(gBranch))) {
        // Tested first because rep_TenderType would otherwise search SYSTender for a blank type.
        if (trimmed(sfqnl_GetParam("BRANCH", paramNo)).empty()) return "";
        return rep_TenderType(paramNo);
    }
    try {
        const std::string no = sqlQuoted(std::to_string(paramNo));
        Dataset own = gData.Quenlar.query("SELECT ParamValue FROM SYSParameter WITH (NOLOCK) WHERE [CO] = " +
                                          sqlQuoted(gCO) + " AND [Branch] = " + sqlQuoted(branch) +
                                          " AND [ModCode] = '' AND [UserCode] = '' AND [ParamNo] = " + no);
        std::string type;
        // A row of the branch's own wins even when its value is blank: the result is then empty,
        // and the default is not consulted. Only a missing row leads to the default.
        if (!own.isEmpty()) {
            own.first();
            type = own.fieldByName("ParamValue").asString();
        } else {
            // The default comes through cData, not the company database, and is chosen by suite.
            // Several modules may carry the same number, so the ordering makes the pick of the
            // first row repeatable.
            Dataset def = cData.query("SELECT DefaultValue FROM vcSysParmControl WITH (NOLOCK) WHERE [Suite] = " +
                                      sqlQuoted(gSuite) + " AND [ParmType] = 'B' AND [ParmNo] = " + no +
                                      " ORDER BY [ModCode]");
            if (!def.isEmpty()) {
                def.first();
                type = def.fieldByName("DefaultValue").asString();
            }
        }
        if (trimmed(type).empty()) return "";
        return firstValue("SELECT TenderDesc FROM SYSTender WITH (NOLOCK) WHERE [CO] = " + sqlQuoted(gCO) +
                              " AND [TenderType] = " + sqlQuoted(type),
                          "TenderDesc");
    } catch (const std::exception& e) {
        return std::string("ERROR : ") + e.what();
    }
}

// True when the request's selection line of that label selects every code:
// its value begins, after blanks, with "*ALL*" (a code line reads "*ALL* - ").
bool rep_SelectionIsAll(const std::string& label) {
    // The first line with a matching label decides; a later line with the same label is not looked
    // at. Labels compare trimmed and without regard to ASCII case, and a label that is not found
    // counts as not selecting everything.
    for (auto& c : gReportCriteria)
        if (asciiEqualNoCase(trimmed(c->Criterion), trimmed(label))) {
            const std::string v = trimmed(c->Value);
            // The marker must end the value or be followed by a blank: "*ALL*" and "*ALL* -
            // Branches" hold, "*ALL*X" does not.
            return v.rfind("*ALL*", 0) == 0 && (v.size() == 5 || v[5] == ' ');
        }
    return false;
}

std::string rep_SelectionCriteriaText() {
    size_t longest = 0;
    // The first pass finds the longest label, so that the second can pad them all to one width.
    // Both passes must measure the same trimmed text with charCount, or the unsigned subtraction
    // below could wrap round to a huge dot count.
    for (auto& c : gReportCriteria) longest = std::max(longest, charCount(trimmed(c->Criterion)));
    std::string out;
    for (auto& c : gReportCriteria) {
        std::string label = trimmed(c->Criterion);
        // The longest label gets three dots and shorter ones more: beside "Branch", the label "To"
        // gets 6 + 3 - 2 = 7, so the colons line up. Each line ends in a lone carriage return, not
        // in CRLF.
        out += label + std::string(longest + 3 - charCount(label), '.') + ": " + c->Value + "\r";
    }
    return out;
}

// The amount's text read with the run's decimal separator; 0 when it is not a number.
double amountOf(const std::string& text) {
    std::string t = trimmed(text);
    char dec = os::gFormatSettings.decimalSeparator;
    if (dec != '.') {
        // With a decimal comma, "1,50" reads as 1.5, but "1.50" and "1.234,50" give 0. Without
        // this test a point used for grouping would pass for the decimal point once the comma is
        // replaced.
        if (t.find('.') != std::string::npos) return 0;
        for (auto& c : t) if (c == dec) c = '.';
    }
    double v = 0;
    return parseNumber(t, v) ? v : 0;
}

std::string rep_AmtWords(const std::string& text) {
    // Text that is not a number arrives here as 0 and so prints as "ZERO RANDS ONLY ", without a
    // note in the log.
    double v = amountOf(text);
    // Amounts the words cannot carry print as nothing and are noted in the run
    // log, rather than ending the run from inside a report.
    double whole = std::trunc(v);
    if (whole > 2147483647.0 || whole < -2147483648.0) {
        syss_WriteMemo("AmtInWords: amount " + trimmed(text) + " is out of range", lmtError);
        return "";
    }
    // Must come before ntw_NumToWords, which looks at the last two characters only: 1.2345 becomes
    // 123.45 there and would be spelled as 45 cents. A point or an exponent in the hundredfold
    // text shows that the amount is no whole number of cents.
    std::string cents = report::generalNumber(v * 100);
    if (cents.find_first_of(".eE") != std::string::npos) {
        syss_WriteMemo("AmtInWords: amount " + trimmed(text) + " has more than two decimals", lmtError);
        return "";
    }
    try {
        return ntw_NumToWords(v);
    } catch (const std::exception& e) {
        syss_WriteMemo("AmtInWords: amount " + trimmed(text) + ": " + e.what(), lmtError);
        return "";
    }
}

// One table entry: what is published about a function, and the code that runs it. The callables
// index their arguments without a bounds check, so info.paramCount must equal the number of
// arguments fn reads.
struct Def {
    TSysReps info;
    std::function<Value(const std::vector<Value>&)> fn;
};

Value S(const std::string& s) { return Value::str(s); }

std::vector<Def> definitions() {
    // Wraps a function without arguments that returns text. The count is fixed at 0 while
    // hasParams stays true unless an entry says otherwise, so hasParams does not tell whether
    // arguments are expected; paramCount does. f is captured by value because the entry outlives
    // this call.
    auto str0 = [](const char* script, const char* cls, const char* sig, std::function<std::string()> f,
                   bool hasParams = true) {
        return Def{TSysReps{script, cls, sig, hasParams, 0}, [f](const std::vector<Value>&) { return S(f()); }};
    };
    std::vector<Def> d;
    d.push_back(str0("CompanyName", "rep_GetCompanyName", "function CompanyName :String;", [] { return gCO + " - " + gCOName; }));
    d.push_back(str0("CompanyNameOnly", "rep_GetCompanyNameOnly", "function CompanyNameOnly :String;", [] { return gCOName; }));
    // The four lines are joined whether filled or not, so an empty address line leaves a blank
    // line in the output and the block keeps its height.
    d.push_back(str0("CompanyAddress", "rep_GetCompanyAddress", "function CompanyAddress :String;",
                     [] { return gCOBusAdd1 + CRLF + gCOBusAdd2 + CRLF + gCOBusAdd3 + CRLF + gCOBusAdd4; }));
    d.push_back(str0("CompanyAddress01", "rep_GetCompanyAddress01", "function CompanyAddress01 :String;", [] { return gCOBusAdd1; }));
    d.push_back(str0("CompanyAddress02", "rep_GetCompanyAddress02", "function CompanyAddress02 :String;", [] { return gCOBusAdd2; }));
    d.push_back(str0("CompanyAddress03", "rep_GetCompanyAddress03", "function CompanyAddress03 :String;", [] { return gCOBusAdd3; }));
    d.push_back(str0("CompanyAddress04", "rep_GetCompanyAddress04", "function CompanyAddress04 :String;", [] { return gCOBusAdd4; }));
    d.push_back(str0("CompanyPhone", "rep_GetCOPhone", "function CompanyPhone :String;", [] { return gCOPhone; }));
    d.push_back(str0("CompanyFax", "rep_GetCOFax", "function CompanyFax :String;", [] { return gCOFax; }));
    d.push_back(str0("CompanyEMail", "rep_GetCOEMail", "function CompanyEMail :String;", [] { return gCOEMail; }));
    d.push_back(str0("CompanyVATNo", "rep_GetCOVATNo", "function CompanyVATNo :String;", [] { return gCOVatNo; }));
    d.push_back(str0("CompanyRegNo", "rep_GetCORegNo", "function CompanyRegNo :String;", [] { return gCORegNo; }));
    d.push_back(str0("CompanyWebSite", "rep_GetCOWebSite", "function CompanyWebSite :String;", [] { return gCOWebSite; }));
    d.push_back(str0("CompanyBankDetails", "rep_GetCOBankDetails", "function CompanyBankDetails:String;", [] {
        return "Bank Name   : " + gCOBankName + CRLF + "Branch Code : " + gCOBranchCode + CRLF + "Account No. : " + gCOAccNo;
    }));
    d.push_back(str0("CompanyBankName", "rep_GetCOBankName", "function CompanyBankName:String;", [] { return gCOBankName; }));
    d.push_back(str0("CompanyBankBranchName", "rep_GetCOBranchName", "function CompanyBankBranchName:String;", [] { return gCOBranchName; }));
    d.push_back(str0("CompanyBankBranchCode", "rep_GetCOBranchCode", "function CompanyBankBranchCode:String;", [] { return gCOBranchCode; }));
    d.push_back(str0("CompanyBankAccNo", "rep_GetCOAccNo", "function CompanyBankAccNo:String;", [] { return gCOAccNo; }));
    d.push_back(str0("CompanyBankAccName", "rep_GetCOAccName", "function CompanyBankAccName:String;", [] { return gCOAccName; }));
    d.push_back(str0("BranchName", "rep_GetBranchName", "function BranchName :String;", [] { return gBranch + "-" + gBRName; }));
    d.push_back(str0("BranchNameOnly", "rep_GetBranchNameOnly", "function BranchNameOnly :String;", [] { return gBRName; }));
    d.push_back(str0("BranchShortName", "rep_GetBranchShortName", "function BranchShortName :String;", [] { return gBRShortName; }));
    d.push_back(str0("BranchSpecificAddress", "rep_GetBranchSpecificAddress", "function BranchSpecificAddress :String;",
                     [] { return gBRBusAdd1 + CRLF + gBRBusAdd2 + CRLF + gBRBusAdd3 + CRLF + gBRBusAdd4; }));
    d.push_back(str0("BranchAddress01", "rep_GetBranchAddress01", "function BranchAddress01 :String;", [] { return gBRBusAdd1; }));
    d.push_back(str0("BranchAddress02", "rep_GetBranchAddress02", "function BranchAddress02 :String;", [] { return gBRBusAdd2; }));
    d.push_back(str0("BranchAddress03", "rep_GetBranchAddress03", "function BranchAddress03 :String;", [] { return gBRBusAdd3; }));
    d.push_back(str0("BranchAddress04", "rep_GetBranchAddress04", "function BranchAddress04 :String;", [] { return gBRBusAdd4; }));
    d.push_back(str0("BranchTelephone", "rep_GetBranchTelephone", "function BranchTelephone :String;", [] { return gBRPhone; }));
    d.push_back(str0("BranchFax", "rep_GetBranchFax", "function BranchFax:String;", [] { return gBRFax; }));
    d.push_back(str0("BranchEMail", "rep_GetBranchEMail", "function BranchEMail :String;", [] { return gBREMail; }));
    d.push_back(str0("BranchWebSite", "rep_GetBranchWebSite", "function BranchWebSite :String;", [] { return gBRWebSite; }));
    d.push_back(str0("BranchBankName", "rep_GetBRBankName", "function BranchBankName:String;", [] { return gBRBankName; }));
    d.push_back(str0("BranchBankBranchName", "rep_GetBRBranchName", "function BranchBankBranchName:String;", [] { return gBRBranchName; }));
    d.push_back(str0("BranchBankBranchCode", "rep_GetBRBranchCode", "function BranchBankBranchCode:String;", [] { return gBRBranchCode; }));
    d.push_back(str0("BranchBankAccNo", "rep_GetBRAccNo", "function BranchBankAccNo:String;", [] { return gBRAccNo; }));
    d.push_back(str0("BranchBankAccName", "rep_GetBRAccName", "function BranchBankAccName:String;", [] { return gBRAccName; }));
    d.push_back(str0("BranchVATNo", "rep_GetBranchVATNo", "function BranchVATNo :String;", [] { return gBRVATNo; }));
    d.push_back(str0("BranchRegNo", "rep_GetBranchRegNo", "function BranchRegNo :String;", [] { return gBRRegNo; }));
    // The callable reads a[0] to a[2], which is what the 3 stands for; change the declaration
    // text, the count and the callable together.
    d.push_back(Def{TSysReps{"WHName", "rep_GetWHName",
                             "function WHName(aCompany: String; aBranch: String; aWH: String): string;", true, 3},
                    [](const std::vector<Value>& a) { return S(rep_WHName(a[0].asText(), a[1].asText(), a[2].asText())); }});
    d.push_back(str0("UserName", "rep_GetUserName", "function UserName :String;",
                     [] { return "[" + gUserCode + "] - " + gUserName; }, false));
    d.push_back(str0("Version", "rep_GetVersion", "function Version :String;", [] { return gVersion; }, false));
    d.push_back(str0("ReportName", "rep_GetReportName", "function ReportName : String;",
                     [] { return "(" + gRepName + ") - " + gRepDesc; }, false));
    // Only composes a file name and does not look whether the file exists. The small logo is kept
    // per company and branch, the large one per company alone.
    d.push_back(str0("GetSmallImage", "rep_GetSmallImage", "function GetSmallImage : String;",
                     [] { return gImagePath + gCO + gBranch + "-LOGO-SMALL-1.jpg"; }, false));
    d.push_back(str0("GetLargeImage", "rep_GetLargeImage", "function GetLargeImage : String;",
                     [] { return gImagePath + "LOGO-FULL-" + gCO + ".jpg"; }, false));
    // Takes the amount as text, because rep_AmtWords reads it with the run's decimal separator.
    d.push_back(Def{TSysReps{"AmtInWords", "rep_GetAmtWords", "function AmtInWords(aAmount :String) :String;", true, 1},
                    [](const std::vector<Value>& a) { return S(rep_AmtWords(a[0].asText())); }});
    d.push_back(str0("GetLblType", "rep_GetLblType", "function GetLblType :String;", [] { return std::string("NORMAL"); }));
    d.push_back(Def{TSysReps{"GetDebtorBalance", "rep_GetDebBalance",
                             "function GetDebtorBalance(aDebAcc: String; aAP: Integer): Double;", true, 2},
                    [](const std::vector<Value>& a) {
                        // Script numbers are floating point, so the period is cut towards zero:
                        // 3.9 asks for period 3.
                        return Value::number(rep_DebBalance(a[0].asText(), static_cast<int>(std::trunc(a[1].asNumber()))));
                    }});
    d.push_back(Def{TSysReps{"RePrint", "rep_RePrint", "function RePrint : Boolean;", true, 0},
                    [](const std::vector<Value>&) { return Value::boolean(false); }});
    d.push_back(str0("SelectionCriteria", "rep_SelectionCriteria", "function SelectionCriteria : String;",
                     [] { return rep_SelectionCriteriaText(); }));
    d.push_back(Def{TSysReps{"SelectionCriteriaLines", "rep_SelectionCriteriaLines",
                             "function SelectionCriteriaLines : Integer;", true, 0},
                    [](const std::vector<Value>&) { return Value::number(static_cast<double>(gReportCriteria.size())); }});
    d.push_back(Def{TSysReps{"GetMessage", "rep_GetMessage",
                             "function GetMessage(aModCode: String; aMsgCode: String): String;", true, 2},
                    [](const std::vector<Value>& a) { return S(rep_Message(a[0].asText(), a[1].asText())); }});
    d.push_back(Def{TSysReps{"GetDBBranchName", "rep_GetDBBranchName",
                             "function GetDBBranchName(aCompany: String; aBranch: String): String;", true, 2},
                    [](const std::vector<Value>& a) { return S(rep_DBBranchName(a[0].asText(), a[1].asText())); }});
    // These four serve the session's branch only and look up branch parameters 10 to 13 on each
    // call; GetBranchTenderType below takes the branch as an argument.
    d.push_back(str0("GetTenderType1", "rep_GetTenderType1", "function GetTenderType1 :String;", [] { return rep_TenderType(10); }, false));
    d.push_back(str0("GetTenderType2", "rep_GetTenderType2", "function GetTenderType2 :String;", [] { return rep_TenderType(11); }, false));
    d.push_back(str0("GetTenderType3", "rep_GetTenderType3", "function GetTenderType3 :String;", [] { return rep_TenderType(12); }, false));
    d.push_back(str0("GetTenderType4", "rep_GetTenderType4", "function GetTenderType4 :String;", [] { return rep_TenderType(13); }, false));
    d.push_back(str0("DefaultCashAccount", "rep_DefaultCashAccount", "function DefaultCashAccount :String;", [] { return gDefAccount; }));
    // The program's own, after the suite's: a section of a head-office report
    // names its branch's tenders, and a template can tell what was selected.
    d.push_back(Def{TSysReps{"GetBranchTenderType", "rep_GetBranchTenderType",
                             "function GetBranchTenderType(aBranch: String; aTender: Integer): String;", true, 2},
                    [](const std::vector<Value>& a) {
                        // The range is tested on the floating-point value, before the cast, so a
                        // number too large for an int is not converted. 4.7 counts as tender 4; 0
                        // and 5 give an empty text.
                        const double n = std::trunc(a[1].asNumber());
                        return S(n >= 1 && n <= 4 ? rep_BranchTenderType(a[0].asText(), static_cast<int>(n)) : "");
                    }});
    d.push_back(Def{TSysReps{"SelectionIsAll", "rep_SelectionIsAll", "function SelectionIsAll(aLabel: String): Boolean;",
                             true, 1},
                    [](const std::vector<Value>& a) { return Value::boolean(rep_SelectionIsAll(a[0].asText())); }});
    return d;
}

// Registration order: "CompanyAddress" once more after "GetLargeImage".
std::vector<Def> registrations() {
    std::vector<Def> d = definitions();
    std::vector<Def> out;
    Def address;
    // Copied in a pass of its own, before the list is built. The name must match an entry,
    // otherwise an empty definition without a callable would be inserted below.
    for (auto& x : d) if (x.info.scriptName == "CompanyAddress") address = x;
    for (auto& x : d) {
        out.push_back(x);
        if (x.info.scriptName == "GetLargeImage") out.push_back(address);
    }
    return out;
}

// Built on first use and kept for the rest of the run. The class list and the engine registration
// both read this one table, so they agree in order and content.
std::vector<Def>& table() {
    static std::vector<Def> t = registrations();
    return t;
}

} // namespace

const std::vector<TSysReps>& rep_FunctionClasses() {
    // Copies the descriptions once and leaves the callables out; the reference handed out stays
    // valid until the program ends.
    static std::vector<TSysReps> v = [] {
        std::vector<TSysReps> r;
        for (auto& d : table()) r.push_back(d.info);
        return r;
    }();
    return v;
}

void rep_RegisterFunctions() {
    static bool done = false;
    if (done) return;
    // Set before the loop, so the entries are not added again by a later call, even if adding one
    // of them raised. The second "CompanyAddress" carries the same callable as the first, so it
    // makes no difference which of the two a look-up finds.
    done = true;
    for (auto& d : table())
        report::reportFunctions().add(report::ReportFunction{d.info.scriptName, d.info.paramCount, d.fn});
}

Value rep_CallFunction(const std::string& xScriptName, const std::vector<Value>& xArgs) {
    // Lets a caller use this without registering first; after the first time it costs only a flag
    // test.
    rep_RegisterFunctions();
    const report::ReportFunction* f = report::reportFunctions().find(xScriptName);
    if (!f) throw report::ReportError("Unknown report function " + xScriptName);
    // Protects the callables, which index their arguments unchecked: WHName called with two values
    // would read past the end of the vector. A negative count in the engine's table switches the
    // check off; the entries defined here all have 0 or more.
    if (f->paramCount >= 0 && static_cast<int>(xArgs.size()) != f->paramCount)
        throw report::ReportError(xScriptName + " takes " + std::to_string(f->paramCount) + " argument(s)");
    return f->call(xArgs);
}

} // namespace qnl
