#pragma once
// Parameters, VAT rates and access rules of the logged-in company and branch.
// Definitions and defaults come from the common database, overrides from the
// company database; all of it is reloaded at each log-in.
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qnl {

struct TParameter {
    std::string ParamCode;   // "CO", "BRANCH", "USER" or a module code
    int ParamNo = 0;
    std::string ParamName;
    std::string ParamValue;
};

struct TVatRate {
    std::string VATCode;
    std::string Description;
    double VATRate = 0;
    std::string FromDate;    // "yyyy/mm/dd"
    std::string ToDate;
};

struct TAccessRule {
    std::string ModCode;
    int AccessNo = 0;
    std::string AccessValue;
    std::string AccessName;
};

struct TRepAccessRule {
    int AccessLevel = 0;
    std::string Description;
    bool Allowed = false;
};

// Owning ordered lists.
inline std::vector<std::unique_ptr<TParameter>> gParameters;
inline std::vector<std::unique_ptr<TVatRate>> gVatRates;
inline std::vector<std::unique_ptr<TAccessRule>> gAccessRules;
inline std::vector<std::unique_ptr<TRepAccessRule>> gRepAccessRules;

// One array per parameter code; element n holds parameter n (1..300), element 0 is unused.
using TParamArray = std::array<std::string, 301>;
inline TParamArray gParam_CO, gParam_Branch, gParam_CRD, gParam_STK, gParam_DEB, gParam_POS,
    gParam_PUR, gParam_REP, gParam_GSM, gParam_UTL, gParam_GLG, gParam_COF, gParam_SYS,
    gParam_TIL, gParam_VIP;

// The company and branch being loaded.
inline std::string par_CO, par_Branch;

// Loads definitions, overrides and VAT rates; false with the reason in gErrorMsg.
bool par_LoadParameters(const std::string& xCO, const std::string& xBranch);
// Loads access definitions, overrides and report access levels; false with the reason in gErrorMsg.
bool acc_LoadAccess(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode);

// Value of parameter xParamNo of code xParamCode (any case); blank when absent.
std::string sfqnl_GetParam(const std::string& xParamCode, int xParamNo);
// Rate of tax code xVATCode on xDate (today's server date when blank); 0 when none applies.
double sfqnl_GetVATRate(const std::string& xVATCode, const std::string& xDate);

// Inner steps, exposed for the log-in and tests.
bool par_Load_ParamControl();
bool par_LoadAllParam_Overrides();
void par_UpdateOrAddParamInDict(const std::string& xParamCode, int xParamNo, const std::string& xParamValue);
void par_PopulateLegacyArrays();
bool par_LoadVATRates();
bool acc_Load_AccessControl();
bool acc_LoadAllAccess_Overrides(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode);
void acc_UpdateOrAddAccessInDict(const std::string& xModCode, int xAccessNo, const std::string& xOptions);
bool acc_Load_RepAccess(const std::string& xCO, const std::string& xBranch, const std::string& xUserCode);

// The array of a parameter code (any case), nullptr for codes without one ("USER").
TParamArray* par_ArrayFor(const std::string& xParamCode);
// Blanks every element of the 15 arrays.
void par_ClearArrays();
// Empties the lists and arrays (tests).
void resetParamState();

} // namespace qnl
