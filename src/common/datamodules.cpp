#include "common/datamodules.h"

#include "common/globals.h"

namespace qnl {
bool TcData::ConnectDB_Common() { gErrorMsg = "not built yet"; return false; }
void TcData::Close_Query_Common() {}
void TcData::CloseDB_Common() {}
bool TcData::cmn_ExecSQL() { gErrorMsg = "not built yet"; return false; }
Dataset TcData::query(const std::string&) { return {}; }
bool TgData::ConnectDB_QNL(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&) { gErrorMsg = "not built yet"; return false; }
bool TgData::ConnectDB_Remote(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&) { gErrorMsg = "not built yet"; return false; }
void TgData::Close_Query_QNL() {}
void TgData::CloseDB_QNL() {}
void TgData::CloseDB_Remote() {}
std::string TgData::QNL_GetSPID() { return ""; }
bool TgData::qnl_ExecSQL(int) { gErrorMsg = "not built yet"; return false; }
bool TgData::qnl_ExecSQL_NoTrans(int) { gErrorMsg = "not built yet"; return false; }
bool TgData::rem_ExecSQL(int) { gErrorMsg = "not built yet"; return false; }
Dataset TgData::remQuery(const std::string&) { return {}; }
bool TtData::ConnectDB_TIL() { gErrorMsg = "not built yet"; return false; }
void TtData::CloseDB_TIL() {}
Dataset TtData::query(const std::string&) { return {}; }
bool sfg_AddSQL(const std::string&, const std::string&) { return true; }
void sfg_ClearSQL() {}
std::string sfg_UpdateDTO() { return ""; }
std::string sfg_AddDTO() { return ""; }
std::string sqlQuoted(const std::string& v) {
    std::string out = "'";
    for (char c : v) { out += c; if (c == '\'') out += '\''; }
    return out + "'";
}
} // namespace qnl
