#pragma once
// The report script functions that templates call by name: letterhead of the
// company and branch, the request's selection lines, amounts in words and a
// few look-ups on the company database.
#include <string>
#include <vector>

#include "reporting/engine/expr.h"

namespace qnl {

inline constexpr const char* kRepFunctionCategory = "Quenlar Functions";

// One function class: its script name, class name, declaration and whether
// it declares parameters.
struct TSysReps {
    std::string scriptName;
    std::string className;
    std::string signature;   // GetSignature
    bool hasParams = true;   // HasParams
    int paramCount = 0;
    std::string Category() const { return kRepFunctionCategory; }
};

// The registrations in their order: the suite's 58 names ("CompanyAddress"
// twice), then the program's own.
const std::vector<TSysReps>& rep_FunctionClasses();

// Registers every function into the engine's function table (once; a second
// call changes nothing).
void rep_RegisterFunctions();

// Calls a registered function by script name (tests and the viewer).
report::Value rep_CallFunction(const std::string& xScriptName, const std::vector<report::Value>& xArgs);

} // namespace qnl
