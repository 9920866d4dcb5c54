#include "common/temptables.h"

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/runlog.h"
#include "platform/os/folders.h"
#include "platform/ui/window.h"

namespace qnl {

namespace {
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
// Columns declared without a type in the statement under construction.
std::string gUntypedColumn;
std::string gTableName;
} // namespace

std::string sfg_TempTable(const std::string& xPrefix) { return "##tmp_" + trim(xPrefix) + "_" + gDBSPID; }

void stt_TempTable(const std::string& xTable) {
    stt_DropTempTable(xTable);
    gTableName = trim(xTable);
    gUntypedColumn.clear();
    stt_SQL = "CREATE TABLE [dbo].[" + gTableName + "] (" + "[RecID]                  int IDENTITY(1, 1) NOT NULL, ";
}

void stt_AddField(const std::string& xFieldName, const std::string& xFieldType, int xFieldLength) {
    std::string def;
    if (xFieldType == "C") def = "nvarchar(" + std::to_string(xFieldLength) + ") NOT NULL ,";
    else if (xFieldType == "X") def = "nvarchar(max) NOT NULL ,";
    else if (xFieldType == "F") def = "float DEFAULT 0 NOT NULL, ";
    else if (xFieldType == "M") def = "money DEFAULT 0 NOT NULL, ";
    else if (xFieldType == "I") def = "int DEFAULT 0 NOT NULL, ";
    else if (xFieldType == "P") def = "Image, ";
    else if (gUntypedColumn.empty()) gUntypedColumn = xFieldName;
    stt_SQL += "[" + xFieldName + "]  " + def;
}

bool stt_CreateTempTable() {
    std::string sql = stt_SQL;
    while (!sql.empty() && sql.back() == ' ') sql.pop_back();
    if (!sql.empty()) sql.pop_back();
    sql += ")";
    if (!gUntypedColumn.empty() && gData.Quenlar.backendKind() == "sqlite") {
        // The server refuses a column without a data type; the embedded
        // database would take it, so it is refused here in the same place and
        // reported as a failed batch is: failure file, reason, modal box.
        sfg_ClearSQL();
        gErrorMsg = "Cannot find data type for column [" + gUntypedColumn + "] of table " + gTableName;
        syss_WriteMemo("SQL Error: " + gErrorMsg, lmtError);
        os::writeTextFile(gEXEPath + "SQL/SQLError-Quenlar.TXT", sql);
        ui::window().messageBox("SQL Error\r" + gErrorMsg, "Error");
        return false;
    }
    sfg_AddSQL(sql, "NEW");
    return gData.qnl_ExecSQL(1);
}

std::string stt_DropSQL(const std::string& xTableName) {
    const std::string name = trim(xTableName);
    return "IF OBJECT_ID('tempdb.." + name + "') IS NOT NULL " + " DROP TABLE " + name;
}

bool stt_DropTempTable(const std::string& xTableName) {
    sfg_AddSQL(stt_DropSQL(xTableName), "NEW");
    return gData.qnl_ExecSQL(1);
}

} // namespace qnl
