#pragma once
// Server-trigger writer: SvrTrig rows that ask the replication services to
// upload or refresh a branch's data, for one branch or for every trading
// branch that is not a head office.
#include <string>
#include <vector>

#include "writers/writer.h"

namespace qnl {

class TSvrTrig : public TRecordWriter {
public:
    explicit TSvrTrig(Connection* companyConn) : TRecordWriter(companyConn) { InitVars(); }

    std::string AllBranches = "N";
    std::string ExcludeBranch;
    std::string CO;
    std::string Branch;
    int Priority = 9;                 // held, never written
    std::string TxTp;
    std::string StockCode, LinkCode, Description1, PriceCode;
    std::string Account, SubAccount, DocNo, TillNo;
    std::string Text1, Text2, Text3;
    std::string CreateDate, CreateTime, CreateUser, CreateMacID;
    std::string ProcessDate, ProcessTime, ProcessUser, ProcessMacID;
    std::string ReturnMsg;
    int RetryCnt = 0;
    std::string APIRequest, APIResponse;

    // The insert for one branch (no terminator).
    std::string Build_Insert_SQL(const std::string& branch);

    static const std::vector<Column<TSvrTrig>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;

private:
    void ValidateData();
    std::string zStatus = "0";
    std::string zWriteBranch;   // the branch being written
};

// A trigger of gCO for the branch, stamped now by the run's user and machine:
// "0" with its insert in `sql`, or the writer's refusal (`sql` blank).
std::string wr_DayEndTrigger(TSvrTrig& t, const std::string& branch, const std::string& txTp,
                             const std::string& stockCode, const std::string& linkCode, std::string& sql);

} // namespace qnl
