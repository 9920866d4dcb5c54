/*
 * Assembles a CREATE TABLE statement in the shared stt_SQL and runs it on the company connection.
 * The calls must come in order: stt_TempTable starts the text, stt_AddField appends columns,
 * stt_CreateTempTable closes and executes it. Only one table can be under construction at a time.
 */
#include "common/temptables.h"

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/text.h"

namespace qnl {

std::string sfg_TempTable(const std::string& xPrefix) { return "##tmp_" + trimmed(xPrefix) + "_" + gDBSPID; }

void stt_TempTable(const std::string& xTable) {
    stt_DropTempTable(xTable);
    stt_SQL = "CREATE TABLE [dbo].[" + trimmed(xTable) + "] (" + "[RecID]                  int IDENTITY(1, 1) NOT NULL, ";
}

void stt_AddField(const std::string& xFieldName, const std::string& xFieldType, int xFieldLength) {
    std::string def;
    if (xFieldType == "C") def = "nvarchar(" + std::to_string(xFieldLength) + ") NOT NULL ,";
    else if (xFieldType == "X") def = "nvarchar(max) NOT NULL ,";
    else if (xFieldType == "F") def = "float DEFAULT 0 NOT NULL, ";
    else if (xFieldType == "M") def = "money DEFAULT 0 NOT NULL, ";
    else if (xFieldType == "I") def = "int DEFAULT 0 NOT NULL, ";
    else if (xFieldType == "P") def = "Image, ";
    stt_SQL += "[" + xFieldName + "]  " + def;
}

bool stt_CreateTempTable() {
    std::string sql = stt_SQL;
    while (!sql.empty() && sql.back() == ' ') sql.pop_back();
    // Every column definition ends in a comma, some with blanks after it, so once the blanks are
    // gone the last character is the surplus comma: "money DEFAULT 0 NOT NULL, " ends as "money
    // DEFAULT 0 NOT NULL".
    if (!sql.empty()) sql.pop_back();
    sql += ")";
    sfg_AddSQL(sql, "NEW");
    return gData.qnl_ExecSQL(1);
}

std::string stt_DropSQL(const std::string& xTableName) {
    const std::string name = trimmed(xTableName);
    return "IF OBJECT_ID('tempdb.." + name + "') IS NOT NULL " + " DROP TABLE " + name;
}

bool stt_DropTempTable(const std::string& xTableName) {
    sfg_AddSQL(stt_DropSQL(xTableName), "NEW");
    return gData.qnl_ExecSQL(1);
}

} // namespace qnl
