#pragma once
// The catalogue's report templates as files (src/reporting/templates/CODE.json)
// and their loading into the suite's report definitions.
#include <string>

namespace qnl {

class Connection;

// The templates folder of the source tree.
std::string rep_TemplateFolder();

// Stores every template of the folder as the suite's definition of its report
// in vcSysReports on the common connection: RepName is the file name without
// ".json", Description the template's name, ModCode "COF" or "GLG" for those
// families and "RPT" otherwise. A file that is not a valid template is not
// stored; false then, with the reason in gErrorMsg.
bool rep_LoadTemplates(Connection& xCommon, const std::string& xFolder, const std::string& xSuite);

} // namespace qnl
