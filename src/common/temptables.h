#pragma once
// Work tables of the catalogue reports: global temporary tables on the
// company connection, named "##tmp_" + prefix + "_" + gDBSPID and declared one
// column after another.
#include <string>

namespace qnl {

// The CREATE statement under construction.
inline std::string stt_SQL;

// Name of the work table for a prefix (creates nothing).
std::string sfg_TempTable(const std::string& xPrefix);

// Drops the table when it exists, then starts the CREATE statement.
void stt_TempTable(const std::string& xTable);
// Appends one column: C (nvarchar(n)), X (nvarchar(max)), F (float), M (money),
// I (int), P (Image). Other letters add the name without a definition.
void stt_AddField(const std::string& xFieldName, const std::string& xFieldType, int xFieldLength);
// Closes and executes the statement in its own batch; true when it was accepted.
bool stt_CreateTempTable();
// Drops the table when it exists, in its own batch; true when the statement ran.
bool stt_DropTempTable(const std::string& xTableName);
// The statement that stt_DropTempTable runs.
std::string stt_DropSQL(const std::string& xTableName);

} // namespace qnl
