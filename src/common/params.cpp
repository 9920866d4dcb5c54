/*
 * Loads parameters, VAT rates and access rules into global lists and answers look-ups on the
 * parameters and rates. Parameters and access rules take the same path: default rows come from the
 * common database, then company rows overwrite them by key or add new ones. The lists own the
 * records and the two dictionaries hold plain pointers to them, so a list and its dictionary must
 * be cleared together. par_LoadParameters and acc_LoadAccess run the steps in the order they need,
 * and both rely on gUserGroup being set beforehand. A loader that fails returns false with the
 * reason in gErrorMsg.
 */
#include "common/params.h"

#include <cctype>
#include <cstdio>
#include <unordered_map>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/installation.h"
#include "common/login.h"
#include "common/routines.h"
#include "common/text.h"

namespace qnl {

namespace {

const char* kParamsUnit = "SysLoadParams";
const char* kAccessUnit = "SysLoadAccess";

// Key -> record, first record of a key wins; keys compare case-sensitively.
std::unordered_map<std::string, TParameter*> gParamDict;
// Points into gAccessRules, with keys such as CRD_12 made of module code and access number.
std::unordered_map<std::string, TAccessRule*> gAccessDict;

// Inserted text is not scanned again, so a percent sign inside a database message comes out as it
// is.
std::string fmt(const char* format, const std::string& a, const std::string& b) {
    // The formats have exactly two %s.
    std::string out;
    const std::string* args[] = {&a, &b};
    int n = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && n < 2) {
            out += *args[n++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string paramKey(const std::string& code, int no) { return code + "_" + std::to_string(no); }

struct ArraySlot {
    const char* code;
    TParamArray* array;
};
// Clearing, finding and filling the arrays go by this table, so a new array needs just an entry
// here. USER has none; its parameters are reached through gParameters.
const ArraySlot kArrays[] = {
    {"CO", &gParam_CO},   {"BRANCH", &gParam_Branch}, {"CRD", &gParam_CRD}, {"STK", &gParam_STK},
    {"DEB", &gParam_DEB}, {"POS", &gParam_POS},       {"PUR", &gParam_PUR}, {"REP", &gParam_REP},
    {"GSM", &gParam_GSM}, {"UTL", &gParam_UTL},       {"GLG", &gParam_GLG}, {"COF", &gParam_COF},
    {"SYS", &gParam_SYS}, {"TIL", &gParam_TIL},       {"VIP", &gParam_VIP},
};

} // namespace

// Null means that the code has no array, which the caller must test for.
TParamArray* par_ArrayFor(const std::string& xParamCode) {
    for (const auto& s : kArrays)
        if (asciiEqualNoCase(xParamCode, s.code)) return s.array;
    return nullptr;
}

// Blanks the elements in place, so the arrays keep their size and stay valid to index.
void par_ClearArrays() {
    for (const auto& s : kArrays)
        for (auto& v : *s.array) v.clear();
}

// The dictionaries are emptied along with the lists because their pointers refer to records that
// the lists destroy here.
void resetParamState() {
    gParameters.clear();
    gVatRates.clear();
    gAccessRules.clear();
    gRepAccessRules.clear();
    gParamDict.clear();
    gAccessDict.clear();
    par_ClearArrays();
    par_CO.clear();
    par_Branch.clear();
}

// Builds the list of default values that the overrides are then laid over.
bool par_Load_ParamControl() {
    gParameters.clear();
    gParamDict.clear();
    try {
        Dataset q = cData.query("SELECT * FROM vcSysParmControl WITH (NOLOCK) WHERE [Suite] = " + sqlQuoted(gSuite) +
                                " ORDER BY [ParmType], [ModCode], [ParmNo]");
        for (q.first(); !q.eof(); q.next()) {
            const std::string type = q.fieldByName("ParmType").asString();
            auto p = std::make_unique<TParameter>();
            // A blank type has no first letter to choose by, so a single such row fails the load,
            // with its module and number in the message.
            if (type.empty())
                throw DbError("Parameter type is blank for module \"" + q.fieldByName("ModCode").asString() +
                              "\" number " + q.fieldByName("ParmNo").asString());
            // B, C and U file the parameter under a fixed code whatever its module; other letters
            // use the trimmed module code. A row of type C and number 5 thus gets the key CO_5.
            // These codes must match the ones the override query returns, or an override would add
            // a second record instead of replacing the default.
            switch (type[0]) {
            case 'B': p->ParamCode = "BRANCH"; break;
            case 'C': p->ParamCode = "CO"; break;
            case 'U': p->ParamCode = "USER"; break;
            default: p->ParamCode = trimmed(q.fieldByName("ModCode").asString()); break;
            }
            p->ParamNo = static_cast<int>(q.fieldByName("ParmNo").asInteger());
            p->ParamName = q.fieldByName("ParmName").asString();
            p->ParamValue = q.fieldByName("DefaultValue").asString();
            gParameters.push_back(std::move(p));
        }
    } catch (const std::exception& e) {
        gErrorMsg = fmt("[%s.par_Load_ParamControl] SQL Error reading \"vcSysParmControl\".\r\"%s\".", kParamsUnit,
                        e.what());
        return false;
    }
    // emplace leaves an existing key alone, so of two rows with the same key the overrides reach
    // the one that sorted first.
    for (auto& p : gParameters) gParamDict.emplace(paramKey(p->ParamCode, p->ParamNo), p.get());
    return true;
}

// Changes the record that list and dictionary share, so the last call for a key wins. A key
// without a default gets a new record, whose ParamName is not set.
void par_UpdateOrAddParamInDict(const std::string& xParamCode, int xParamNo, const std::string& xParamValue) {
    const std::string key = paramKey(xParamCode, xParamNo);
    auto it = gParamDict.find(key);
    if (it != gParamDict.end()) {
        it->second->ParamValue = xParamValue;
        return;
    }
    auto p = std::make_unique<TParameter>();
    p->ParamCode = xParamCode;
    p->ParamNo = xParamNo;
    p->ParamValue = xParamValue;
    // The pointer is taken before the move; the record stays where it is when its ownership passes
    // to the list.
    gParamDict.emplace(key, p.get());
    gParameters.push_back(std::move(p));
}

// Applies the rows in rising Priority, so when two arrive at the same code and number the higher
// one stands. CRD, GSM and GLG are read from the company's rows with a blank branch, other modules
// from the rows of the branch itself. Rows of the user group come last, under the code USER.
bool par_LoadAllParam_Overrides() {
    static const char* kSQL =
        "SELECT 'CO' AS [ParamCode], [ParamNo], [ParamValue], 1 AS [Priority]   FROM SYSParameter WITH (NOLOCK)  "
        "WHERE [CO] = :CO AND [Branch] = '' AND [ModCode] = '' AND UserCode = ''  UNION ALL "
        "SELECT 'BRANCH' AS [ParamCode], [ParamNo], [ParamValue], 2 AS [Priority]   FROM SYSParameter WITH (NOLOCK)  "
        "WHERE [CO] = :CO AND [Branch] = :Branch AND [ModCode] = '' AND [UserCode] = ''  UNION ALL "
        "SELECT [ModCode], [ParamNo], [ParamValue], 3 AS [Priority]   FROM SYSParameter WITH (NOLOCK)  "
        "WHERE [CO] = :CO AND [Branch] = '' AND [ModCode] IN ( 'CRD','GSM','GLG') AND [UserCode] = ''  UNION ALL "
        "SELECT [ModCode], [ParamNo], [ParamValue], 4 AS [Priority]   FROM SYSParameter WITH (NOLOCK)  "
        "WHERE [CO] = :CO AND [Branch] = :Branch AND [ModCode] NOT IN ( 'CRD','GSM','GLG')  AND [UserCode] = ''  "
        "UNION ALL SELECT 'USER' AS [ParamCode], [ParamNo], [ParamValue], 5 AS [Priority]   "
        "FROM SYSGrpParam WITH (NOLOCK)  WHERE [CO] = :CO AND [UserGroup] = :UserGroup  ORDER BY [Priority]";
    try {
        Dataset q = gData.Quenlar.query(kSQL, Params{{"CO", par_CO}, {"Branch", par_Branch}, {"UserGroup", gUserGroup}});
        // The first column has no stable name across the union; read it by position.
        for (q.first(); !q.eof(); q.next())
            par_UpdateOrAddParamInDict(q.field(0).asString(), static_cast<int>(q.fieldByName("ParamNo").asInteger()),
                                       q.fieldByName("ParamValue").asString());
    } catch (const std::exception& e) {
        gErrorMsg = fmt("[%s.par_LoadAllParam_Overrides] SQL Error loading parameter overrides. \"%s\".", kParamsUnit,
                        e.what());
        return false;
    }
    return true;
}

// Copies values, so it must run after the overrides; a later change to a record does not reach the
// arrays. The parameter number is the index: STK number 12 lands in gParam_STK[12]. Numbers
// outside 1 to 300 and codes without an array are passed over but remain in gParameters.
void par_PopulateLegacyArrays() {
    for (const auto& p : gParameters) {
        if (p->ParamNo < 1 || p->ParamNo > 300) continue;
        if (TParamArray* a = par_ArrayFor(p->ParamCode)) (*a)[static_cast<size_t>(p->ParamNo)] = p->ParamValue;
    }
}

// The SeqNo order matters to sfqnl_GetVATRate, which takes the first match: where two rates of a
// code overlap, the lower SeqNo wins. An empty table counts as a failure.
bool par_LoadVATRates() {
    gVatRates.clear();
    try {
        Dataset q = gData.Quenlar.query("SELECT * FROM SysTax WITH (NOLOCK) ORDER BY [SeqNo]");
        for (q.first(); !q.eof(); q.next()) {
            auto v = std::make_unique<TVatRate>();
            v->VATCode = q.fieldByName("TaxCode").asString();
            v->Description = q.fieldByName("TaxDesc").asString();
            v->VATRate = q.fieldByName("TaxRate").asFloat();
            v->FromDate = q.fieldByName("FromDate").asString();
            v->ToDate = q.fieldByName("ToDate").asString();
            gVatRates.push_back(std::move(v));
        }
    } catch (const std::exception& e) {
        // Drops the rows read before the error, so that a failed load leaves no partial rate
        // table.
        gVatRates.clear();
        gErrorMsg = fmt("[%s.par_LoadVATRates] SQL Error reading \"SysTax\".\r\"%s\".", kParamsUnit, e.what());
        return false;
    }
    if (gVatRates.empty()) {
        gErrorMsg = "NO VAT Rates Found.";
        return false;
    }
    return true;
}

// par_CO and par_Branch are set first because the override query takes its values from them. The
// first step to fail ends the load, and its message stays in gErrorMsg.
bool par_LoadParameters(const std::string& xCO, const std::string& xBranch) {
    par_CO = xCO;
    par_Branch = xBranch;
    // Nothing of the previous company may survive into this one, also when the load fails.
    par_ClearArrays();
    if (!par_Load_ParamControl()) return false;
    if (!par_LoadAllParam_Overrides()) return false;
    par_PopulateLegacyArrays();
    return par_LoadVATRates();
}

// Ignores the case of the code, unlike the dictionary keys. An unknown parameter and one with a
// blank value both give an empty string.
std::string sfqnl_GetParam(const std::string& xParamCode, int xParamNo) {
    for (const auto& p : gParameters)
        if (p->ParamNo == xParamNo && asciiEqualNoCase(p->ParamCode, xParamCode)) return p->ParamValue;
    return "";
}

// Compares dates as text, which matches calendar order as long as both sides are written year
// first at fixed width, like 2023/05/10. The first and last day of a rate are included.
double sfqnl_GetVATRate(const std::string& xVATCode, const std::string& xDate) {
    const std::string d = trimmed(xDate).empty() ? sfg_Date(0) : xDate;
    for (auto& v : gVatRates) {
        // A blank limit means open-ended and is filled into the cached record itself. With both
        // limits blank, 2023/05/10 falls between 2000/01/01 and 2100/01/01 and matches.
        if (v->FromDate.empty()) v->FromDate = "2000/01/01";
        if (v->ToDate.empty()) v->ToDate = "2100/01/01";
        if (asciiEqualNoCase(v->VATCode, xVATCode) && v->FromDate <= d && d <= v->ToDate) return v->VATRate;
    }
    // A caller cannot tell this from a rate that is really zero.
    return 0;
}

// Gives the rules their starting value: N, except that UTL rules start at Y for SYSTEM and for the
// installation's privileged user. The user is taken from gUserCode, so that must be set before the
// call.
bool acc_Load_AccessControl() {
    gAccessRules.clear();
    gAccessDict.clear();
    const std::string privileged = inst_PrivilegedUserCode();
    // The empty test keeps a blank gUserCode from matching an installation that has no privileged
    // code.
    const bool allUtl = gUserCode == "SYSTEM" || (!privileged.empty() && gUserCode == privileged);
    try {
        Dataset q = cData.QuenlarCommon.query(
            "SELECT * FROM vcSysAccess WITH (NOLOCK) WHERE [Suite] = :Suite ORDER BY [ModCode], [AccessNo]",
            Params{{"Suite", gSuite}});
        for (q.first(); !q.eof(); q.next()) {
            auto r = std::make_unique<TAccessRule>();
            r->ModCode = q.fieldByName("ModCode").asString();
            r->AccessNo = static_cast<int>(q.fieldByName("AccessNo").asInteger());
            r->AccessName = q.fieldByName("AccessName").asString();
            r->AccessValue = (r->ModCode == "UTL" && allUtl) ? "Y" : "N";
            gAccessRules.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        gErrorMsg = fmt("[%s.acc_Load_AccessControl] SQL Error reading \"vcSysAccess\".\r\"%s\".", kAccessUnit,
                        e.what());
        return false;
    }
    for (auto& r : gAccessRules) gAccessDict.emplace(r->ModCode + "_" + std::to_string(r->AccessNo), r.get());
    return true;
}

// Works as par_UpdateOrAddParamInDict does: the last call for a key wins, and an added rule has no
// AccessName set.
void acc_UpdateOrAddAccessInDict(const std::string& xModCode, int xAccessNo, const std::string& xOptions) {
    const std::string key = xModCode + "_" + std::to_string(xAccessNo);
    auto it = gAccessDict.find(key);
    if (it != gAccessDict.end()) {
        it->second->AccessValue = xOptions;
        return;
    }
    auto r = std::make_unique<TAccessRule>();
    r->ModCode = xModCode;
    r->AccessNo = xAccessNo;
    r->AccessValue = xOptions;
    gAccessDict.emplace(key, r.get());
    gAccessRules.push_back(std::move(r));
}

// Group rows come first and the user's own rows second, so the user's setting has the last word:
// group Y and user N for one rule end as N. Group rows are chosen by company alone, user rows by
// branch as well. Either kind can also replace the Y that a UTL rule started with.
bool acc_LoadAllAccess_Overrides(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode) {
    static const char* kSQL =
        "SELECT [ModCode], [AccessNo], [Options], 1 AS [Priority] FROM SYSGrpAccess WITH (NOLOCK)  "
        "WHERE [CO] = :CO AND [UserGroup] = :UserGroup  UNION ALL "
        "SELECT [ModCode], [AccessNo], [Options], 2 AS [Priority] FROM SYSUserAccess WITH (NOLOCK)  "
        "WHERE [CO] = :CO AND [Branch] = :Branch AND [UserCode] = :UserCode  ORDER BY [Priority]";
    try {
        Dataset q = gData.Quenlar.query(kSQL, Params{{"CO", xCO},
                                                     {"UserGroup", gUserGroup},
                                                     {"Branch", xBranch},
                                                     {"UserCode", xUserCode}});
        for (q.first(); !q.eof(); q.next())
            acc_UpdateOrAddAccessInDict(q.fieldByName("ModCode").asString(),
                                        static_cast<int>(q.fieldByName("AccessNo").asInteger()),
                                        q.fieldByName("Options").asString());
    } catch (const std::exception& e) {
        gErrorMsg = fmt("[%s.acc_LoadAllAccess_Overrides] SQL Error loading access overrides. \"%s\".", kAccessUnit,
                        e.what());
        return false;
    }
    return true;
}

// Takes the known levels from SysRepAccessLevel, then lays group rights and finally user rights
// over them.
bool acc_Load_RepAccess(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode) {
    gRepAccessRules.clear();
    // Null for a level that SysRepAccessLevel does not list; group and user rows for such a level
    // are skipped.
    auto find = [](int level) -> TRepAccessRule* {
        for (auto& r : gRepAccessRules)
            if (r->AccessLevel == level) return r.get();
        return nullptr;
    };
    // Switched before the second and third query so that the single catch block can name the table
    // being read.
    const char* stage = "[%s.acc_Load_RepAccess] SQL Error on SysRepAccessLevel: %s";
    try {
        Dataset q = gData.Quenlar.query("SELECT * FROM SysRepAccessLevel WITH (NOLOCK) ORDER BY [AccessLevel]");
        for (q.first(); !q.eof(); q.next()) {
            auto r = std::make_unique<TRepAccessRule>();
            r->AccessLevel = static_cast<int>(q.fieldByName("AccessLevel").asInteger());
            r->Description = q.fieldByName("Description").asString();
            gRepAccessRules.push_back(std::move(r));
        }
        stage = "[%s.acc_Load_RepAccess] SQL Error on SYSGrpRepAccess: %s";
        q = gData.Quenlar.query("SELECT [AccessLevel] FROM SYSGrpRepAccess WITH (NOLOCK) WHERE [UserGroup] = :UserGroup",
                                Params{{"UserGroup", gUserGroup}});
        // A group row can grant a level but not withdraw one.
        for (q.first(); !q.eof(); q.next())
            if (auto* r = find(static_cast<int>(q.fieldByName("AccessLevel").asInteger()))) r->Allowed = true;
        stage = "[%s.acc_Load_RepAccess] SQL Error on SYSUserRepAccess: %s";
        q = gData.Quenlar.query("SELECT [AccessLevel], [AllowAccess] FROM SYSUserRepAccess WITH (NOLOCK) "
                                "WHERE [CO] = :CO AND [Branch] = :Branch AND [UserCode] = :UserCode",
                                Params{{"CO", xCO}, {"Branch", xBranch}, {"UserCode", xUserCode}});
        // A user row settles its level either way: AllowAccess 1 grants it, another value
        // withdraws what the group gave. This is why the user query has to follow the group query.
        for (q.first(); !q.eof(); q.next())
            if (auto* r = find(static_cast<int>(q.fieldByName("AccessLevel").asInteger())))
                r->Allowed = q.fieldByName("AllowAccess").asInteger() == 1;
    } catch (const std::exception& e) {
        gErrorMsg = fmt(stage, kAccessUnit, e.what());
        return false;
    }
    return true;
}

// acc_Load_AccessControl has to come first, as it empties the rules and would wipe out overrides
// applied earlier. A failure skips the remaining steps.
bool acc_LoadAccess(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode) {
    if (!acc_Load_AccessControl()) return false;
    if (!acc_LoadAllAccess_Overrides(xCO, xBranch, xUserCode)) return false;
    return acc_Load_RepAccess(xCO, xBranch, xUserCode);
}

} // namespace qnl
