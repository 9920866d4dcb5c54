#include "common/config.h"

#include "common/globals.h"

namespace qnl {
std::string SysRegValues::value(const std::string&, const std::string&) const { return ""; }
void sfg_InitGlobalVars() {}
void sfqnl_InitSystem() {}
bool sfg_ReadSysReg() { gErrorMsg = "not built yet"; return false; }
std::string sfg_BuildUNIConnectionStr(const std::string&, const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&) { return ""; }
bool slic_CheckDBVersions() { return true; }
void resetConfigGlobals() {}
} // namespace qnl
