#pragma once
// The data modules: one object per database, each with its connection and its
// shared query objects, the connect and close routines and the batch executors.
#include <functional>
#include <string>
#include <vector>

#include "common/config.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace qnl {

// Set once the run log has said that a failure file could not be written.
inline bool gFailureFileReported = false;

// False runs the embedded engine as a server is run: shaped statements go as
// their text, and what a step reads once on the embedded engine is asked call
// by call, as a server is asked (tests run both ways).
inline bool gBindShapes = true;

// Common database.
class TcData {
public:
    Connection QuenlarCommon{"QuenlarCommon"};
    Dataset vcLoadQuery1, qryServices;
    // Kept because the suite's data modules name them; nothing here reads them.
    Dataset vcUpdSQL, vcQuery1, vcQuery2, vcQuery3, vcImages, vcUpdTemplate;

    // Connects from the [Common] values of the configuration file. Raises
    // RaisedError "DataUCMN.CommonConnect - Failed to connect ..." on failure.
    bool ConnectDB_Common();
    void Close_Query_Common();
    void CloseDB_Common();
    // Buffer 1 on the common connection; failure file CMNSQLError.TXT, no box.
    [[nodiscard]] bool cmn_ExecSQL();
    // Runs a query on the common connection; a lost connection is reconnected
    // and the error still reported (the caller's operation fails).
    Dataset query(const std::string& sql);
    // Called after the common connection was opened again: what the run held
    // on the old one (the day-end lock on SQL Server) is taken again. False
    // ends the run with the reason in gErrorMsg.
    std::function<bool()> onReconnected;

private:
    bool reconnectCommon();
    std::string connStr_;
};

// Company database and cloud control database.
class TgData {
public:
    Connection Quenlar{"Quenlar"};
    Connection RemoteDB{"RemoteDB"};

    Dataset vLoadQuery1, vQuery1, vQuery2, vQuery3, vQuery4, vQuery10, vQuery11;
    Dataset vMstQuery1, vMstQuery2, vDebMstQuery, vDebBalQuery, cds01, cds02, cds03, cds04, cds05;
    Dataset remLoadQuery1, remQuery1;
    // Kept because the suite's data modules name them; nothing here reads them.
    Dataset vUpdSQL, vLoadQuery2, vQuery5, vQuery6, vQuery7, vQuery8, vQuery9, vQuery12, vQuery13, vQuery14, vQuery15;
    Dataset vUpdTemplate, vQryTrig, qryCO, qryBranch, qryPostGL, qryBulk, qryPreAudit, qryPostAudit, qryImages,
        qryInfinity;
    Dataset remUpdSQL, remQuery2, remQuery3, remQuery4, remQuery5, remQuery6, remQuery7, remQuery8, remQuery9,
        remQuery10, remQuery11, remQuery12, remQryTrig;

    bool ConnectDB_QNL(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                       const std::string& xUser, const std::string& xPswd, const std::string& xAzure);
    bool ConnectDB_Remote(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                          const std::string& xUser, const std::string& xPswd, const std::string& xAzure);
    void Close_Query_QNL();
    void CloseDB_QNL();
    void CloseDB_Remote();
    std::string QNL_GetSPID();

    // Buffer xMemoNo (1: gSQL, else gSQL2) on the company connection in one transaction.
    [[nodiscard]] bool qnl_ExecSQL(int xMemoNo);
    // The same inside the caller's transaction.
    [[nodiscard]] bool qnl_ExecSQL_NoTrans(int xMemoNo);
    // The same on the cloud connection.
    [[nodiscard]] bool rem_ExecSQL(int xMemoNo);
    // One statement of the shape per row of values, as one batch of their texts
    // in buffer 1 (emptied first) would run through qnl_ExecSQL (the text a server receives,
    // the failure file and gErrorMsg alike); the embedded engine binds the values.
    [[nodiscard]] bool qnl_ExecShaped(const StatementShape& xShape, const std::vector<std::vector<std::string>>& xRows);
    // True when the company database is the embedded engine and its own ways are on (gBindShapes).
    bool embedded() const { return gBindShapes && Quenlar.backendKind() == "sqlite"; }
};

// Till database.
class TtData {
public:
    Connection QuenlarTILL{"QuenlarTILL"};
    // Kept because the suite's data modules name them; nothing here reads them.
    Dataset tUpdSQL, tLoadQuery1, tLoadQuery2;
    Dataset tQuery1, tQuery2, tQuery3, tQuery4, tQuery5, tQuery6, tQuery7, tQuery8, tQuery9, tQuery10, tQuery11,
        tQuery12;

    bool ConnectDB_TIL();
    void CloseDB_TIL();
    // Runs a query on the till connection; a lost connection is reconnected and
    // the error still reported.
    Dataset query(const std::string& sql);
    // Executes a batch; after a lost connection it reconnects and runs it once more.
    void execute(const std::string& batch);

private:
    std::string connStr_;
};

// Control and configuration databases. Kept because the suite's data modules
// name them; this program never connects them.
class TcfgData {
public:
    Connection ControlDB{"ControlDB"};
    Connection ConfigDB{"ConfigDB"};
};

// Images and styles. Kept, empty, because the suite's data modules name it;
// this program holds nothing in it.
class TsData {
public:
};

inline TsData sData;
inline TcfgData cfgData;
inline TcData cData;
inline TgData gData;
inline TtData tData;

// SQL batch buffer 1. "NEW" (any case) empties it first; xSQL + " ;" is one line.
bool sfg_AddSQL(const std::string& xSQL, const std::string& xFunction = "");
void sfg_ClearSQL();

// Record stamps.
std::string sfg_UpdateDTO();
std::string sfg_AddDTO();

// SQL string literal: single quotes, embedded quotes doubled.
std::string sqlQuoted(const std::string& value);

} // namespace qnl
