/*
 * Builds SvrTrig insert text and never runs it. The caller fills the properties, then the base
 * class's GenerateSQL calls Build, which validates first and then either writes one row for Branch
 * or looks up the company's trading branches and writes one row for each. Both paths go through
 * Build_Insert_SQL, which passes the branch to the column table through zWriteBranch.
 * wr_DayEndTrigger wraps the single-branch path.
 */
#include "writers/svrtrig.h"

#include "common/config.h"
#include "common/globals.h"
#include "common/routines.h"
#include "common/steppattern.h"

namespace qnl {

const std::vector<Column<TSvrTrig>>& TSvrTrig::columns() {
    using T = TSvrTrig;
    // The list must stay one static object: wr_InsertHead caches the insert head under this
    // vector's address. "Branch" reads zWriteBranch, not the caller's Branch, so one writer can
    // emit rows for many branches.
    static const std::vector<Column<T>> cols = {
        {"Status", &T::zStatus},
        {"CO", &T::CO},
        {"Branch", &T::zWriteBranch},
        {"TxTp", &T::TxTp},
        {"StockCode", &T::StockCode},
        {"LinkCode", &T::LinkCode},
        {"Description1", &T::Description1},
        {"PriceCode", &T::PriceCode},
        {"Account", &T::Account},
        {"SubAccount", &T::SubAccount},
        {"DocNo", &T::DocNo},
        {"TillNo", &T::TillNo},
        {"Text1", &T::Text1},
        {"Text2", &T::Text2},
        {"Text3", &T::Text3},
        {"CreateDate", &T::CreateDate},
        {"CreateTime", &T::CreateTime},
        {"CreateUser", &T::CreateUser},
        {"CreateMacID", &T::CreateMacID},
        {"ProcessDate", &T::ProcessDate},
        {"ProcessTime", &T::ProcessTime},
        {"ProcessUser", &T::ProcessUser},
        {"ProcessMacID", &T::ProcessMacID},
        {"ReturnMSG", &T::ReturnMsg},
        {"RetryCnt", &T::RetryCnt},
        {"APIRequest", &T::APIRequest},
        {"APIResponse", &T::APIResponse},
    };
    return cols;
}

TableSpec TSvrTrig::tableSpec() {
    return {"SvrTrig", columnSpecs(columns()), {}, {{"CO", "Branch", "TxTp", "Status"}}};
}

void TSvrTrig::InitVars() {
    zStatus = "0";
    AllBranches = "N";
    ExcludeBranch.clear();
    CO.clear();
    Branch.clear();
    Priority = 9;
    TxTp.clear();
    StockCode.clear(); LinkCode.clear(); Description1.clear(); PriceCode.clear();
    Account.clear(); SubAccount.clear(); DocNo.clear(); TillNo.clear();
    Text1.clear(); Text2.clear(); Text3.clear();
    CreateDate.clear(); CreateTime.clear(); CreateUser.clear(); CreateMacID.clear();
    ProcessDate.clear(); ProcessTime.clear(); ProcessUser.clear(); ProcessMacID.clear();
    ReturnMsg.clear();
    RetryCnt = 0;
    APIRequest.clear(); APIResponse.clear();
    zWriteBranch.clear();
}

// Each setError replaces the one before, so the last failing check is reported: with CO and TxTp
// both blank the result is "3 - Transaction Type is Blank".
void TSvrTrig::ValidateData() {
    if (wr_Blank(CO)) setError("1", "Company Code is Blank");
    if (AllBranches == "N" && wr_Blank(Branch)) {
        setError("2", "Branch Code is Blank");
        ExcludeBranch.clear();
    }
    if (wr_Blank(TxTp)) setError("3", "Transaction Type is Blank");
    if (wr_Blank(CreateDate)) CreateDate = wr_MachineDate();
    if (wr_Blank(CreateTime)) CreateTime = wr_MachineTime();
    if (wr_Blank(CreateUser)) CreateUser = "GSMUSER";
    if (wr_Blank(CreateMacID)) CreateMacID = "00-00-00-00";
}

std::string TSvrTrig::Build_Insert_SQL(const std::string& branch) {
    // Must be set before wr_InsertSQL, which reads the branch from the writer itself.
    zWriteBranch = branch;
    return wr_InsertSQL("SvrTrig", columns(), *this);
}

bool TSvrTrig::Build() {
    ValidateData();
    if (failed()) return false;
    if (AllBranches == "N") {
        zReturnSQL = Build_Insert_SQL(Branch);
        return true;
    }
    Dataset ds;
    std::string err;
    // The all-branches path needs an open connection; the single-branch path never touches it.
    if (!lookup(step_TradingBranchSQL(CO), ds, err)) {
        setError("9", "SQL Error on Table: SYSBranch:-\r" + err);
        return false;
    }
    std::string out;
    for (ds.first(); !ds.eof(); ds.next()) {
        const std::string br = ds.fieldByName("Branch").asString();
        // A blank ExcludeBranch excludes nothing.
        if (!wr_Blank(ExcludeBranch) && br == ExcludeBranch) continue;
        out += Build_Insert_SQL(br);
        // Statements are joined here, so each gets a terminator; the single-branch insert has
        // none.
        out += " ;";
    }
    zReturnSQL = std::move(out);
    return true;
}

std::string wr_DayEndTrigger(TSvrTrig& t, const std::string& branch, const std::string& txTp,
                             const std::string& stockCode, const std::string& linkCode, std::string& sql) {
    sql.clear();
    // Prepare resets all properties, so it must come before the assignments. It also puts
    // AllBranches back to "N", which keeps this to one branch.
    t.Prepare();
    t.CO = gCO;
    t.Branch = branch;
    t.TxTp = txTp;
    t.StockCode = stockCode;
    t.LinkCode = linkCode;
    t.CreateDate = sfg_Date(0);
    t.CreateTime = sfg_Time();
    t.CreateUser = gUserCode;
    t.CreateMacID = gPCName;
    std::string result;
    t.GenerateSQL(result);
    if (result == "0") sql = t.ReturnSQL();
    return result;
}

} // namespace qnl
