/*
 * Loads a folder of JSON report templates into the vcSysReports table. Each file is parsed first,
 * both to reject a broken one and to get its name, and the raw text is what gets stored. The
 * statements for all valid files are gathered into one batch and executed together at the end, so
 * nothing reaches the database before every file has been parsed.
 */
#include "reporting/reptemplates.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/datamodules.h"
#include "common/globals.h"
#include "platform/db/connection.h"
#include "reporting/engine/engine.h"
#include "reporting/repfunctions.h"

namespace qnl {

std::string rep_TemplateFolder() { return std::string(QNL_SOURCE_DIR) + "/src/reporting/templates"; }

bool rep_LoadTemplates(Connection& xCommon, const std::string& xFolder, const std::string& xSuite) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(xFolder, ec)) {
        gErrorMsg = "Report template folder not found: " + xFolder;
        return false;
    }
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(xFolder, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified; sorting fixes the statement order and which file's error is
    // reported last.
    std::sort(files.begin(), files.end());
    rep_RegisterFunctions();
    bool ok = true;
    std::string batch;
    for (auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        const std::string code = f.stem().string();
        std::string name;
        try {
            name = report::loadTemplate(text, report::reportFunctions())->name;
        } catch (const report::ReportError& e) {
            // A later bad file overwrites this message. The skipped file adds no DELETE either, so
            // a definition stored earlier stays.
            gErrorMsg = "Report template " + f.filename().string() + ": " + e.what();
            ok = false;
            continue;
        }
        // rfind with position 0 matches only at the start: "GLG010" gives GLG, "RPS001" falls
        // through to RPT.
        std::string mod = code.rfind("COF", 0) == 0 ? "COF" : code.rfind("GLG", 0) == 0 ? "GLG" : "RPT";
        // Deleting first lets a repeated load replace the row instead of adding a second one.
        batch += "DELETE FROM [vcSysReports] WHERE [Suite] = " + sqlQuoted(xSuite) + " AND [RepName] = " + sqlQuoted(code) +
                 " ;\r\n";
        batch += "INSERT INTO [vcSysReports] ([Suite], [ModCode], [RepName], [Description], [Template], [ReportTemplate]) VALUES (" +
                 sqlQuoted(xSuite) + ", " + sqlQuoted(mod) + ", " + sqlQuoted(code) + ", " + sqlQuoted(name) + ", " +
                 sqlQuoted(f.filename().string()) + ", " + sqlQuoted(text) + ") ;\r\n";
    }
    if (!batch.empty()) {
        try {
            xCommon.execute(batch);
        } catch (const std::exception& e) {
            gErrorMsg = std::string("Report templates not stored: ") + e.what();
            return false;
        }
    }
    // False here can still mean that the valid templates were stored.
    return ok;
}

} // namespace qnl
