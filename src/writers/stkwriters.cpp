/*
 * Turns the properties of three stock records into SQL text. Each Build checks its properties and
 * leaves the finished statement in zReturnSQL; the statement itself is not run here. Balances and
 * daily statistics become one text that updates the row if it exists and inserts it otherwise,
 * while a stock transaction is a plain INSERT, preceded by lookups for a missing cost or on-hand
 * quantity. The column lists serve both the table specs and the INSERTs, so a change to a list
 * affects schema and statements together.
 */
#include "writers/stkwriters.h"

namespace qnl {

// ---- TStkBalance -------------------------------------------------------------

const std::vector<Column<TStkBalance>>& TStkBalance::columns() {
    using Self = TStkBalance;
    using Col = Column<Self>;
    // Built once, on the first call, and shared by every instance afterwards.
    static const std::vector<Col> cols = {QNL_STKBALANCE_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

// The on-hand sums of an item at a branch (the global costs, for every item and
// branch) read the quantities from the index alone. Its leading columns are the
// unique key, so any range of it comes in the key's order, as before.
TableSpec TStkBalance::tableSpec() {
    return {"STKBalance", columnSpecs(columns()), {{"CO", "Branch", "StockCode", "WH"}},
            {{"CO", "Branch", "StockCode", "WH", "Onhand"}}};
}

// Resets the columns that have a property; the K entries have no member to reset.
void TStkBalance::InitVars() { QNL_STKBALANCE_COLUMNS(QNL_WR_RESET, QNL_WR_NONE) }

bool TStkBalance::ValidateData() {
    // Key fields: the first failure ends the checks.
    if (wr_Blank(CO)) { setError("1", "Company Code is Blank"); return false; }
    if (wr_Blank(Branch)) { setError("2", "Branch Code is Blank"); return false; }
    if (wr_Blank(StockCode)) { setError("3", "Stock Code is Blank"); return false; }
    if (wr_Blank(WH)) { setError("4", "Warehouse Code is Blank"); return false; }
    // Stamps: every check runs, the last failing one is reported.
    if (wr_Blank(DTODate)) setError("6", "Timestamp : DTODate is Blank");
    if (wr_Blank(DTOTime)) setError("7", "Timestamp : DTOTime is Blank");
    if (wr_Blank(DTOUser)) setError("8", "Timestamp : DTOUser is Blank");
    if (wr_Blank(DTOMacID)) setError("9", "Timestamp : DTOMacID is Blank");
    return !failed();
}

// Names the whole unique key, so the EXISTS test and the UPDATE concern at most one row. The
// leading space matters, because the text is appended directly after the last SET value.
std::string TStkBalance::keyConditions() const {
    return " WHERE [CO] = " + wr_Quote(CO) + " AND [Branch] = " + wr_Quote(Branch) +
           " AND [StockCode] = " + wr_Quote(StockCode) + " AND [WH] = " + wr_Quote(WH);
}

// Quantities are movements, not new balances: an Onhand of -3 on a row holding 10 leaves 7. If
// there is no row yet, the INSERT branch makes the same values the starting balance.
bool TStkBalance::Build() {
    if (!ValidateData()) return false;
    const std::string keys = keyConditions();
    std::string s;
    s.reserve(2048);
    s += "IF EXISTS ( SELECT RECID FROM STKBalance WITH (NOLOCK) ";
    s += keys;
    s += " ) UPDATE STKBalance SET ";
    // A zero movement is left out, so the column is not mentioned in the UPDATE at all.
    auto add = [&](const char* col, double v) {
        if (v != 0) s += std::string("[") + col + "] = [" + col + "] + " + wr_Quote(v) + ",";
    };
    auto addInt = [&](const char* col, int v) {
        if (v != 0) s += std::string("[") + col + "] = [" + col + "] + " + wr_Quote(v) + ",";
    };
    // A blank text keeps what is stored, so an update cannot clear a bin location.
    auto setText = [&](const char* col, const std::string& v) {
        if (!wr_Blank(v)) s += std::string("[") + col + "] = " + wr_Quote(v) + ",";
    };
    add("Onhand", Onhand);
    add("SalesOrder", SalesOrder);
    add("PurOrder", PurOrder);
    add("Laybye", Laybye);
    add("Dispatch", DispatchQty);
    add("Consignment", Consignment);
    add("Unpacked", UnPacked);
    add("Intransit", InTransit);
    addInt("Cases", Cases);
    add("Weight", Weight);
    addInt("SplitQty", SplitQty);
    setText("BinLoc1", BinLoc1);
    setText("BinLoc2", BinLoc2);
    setText("BinLoc3", BinLoc3);
    setText("BinLoc4", BinLoc4);
    setText("BinLoc5", BinLoc5);
    setText("LastInvoiceNo", LastInvoiceNo);
    // Replaced rather than added, since a unit cost is not a movement; zero leaves the stored cost
    // alone.
    if (LastCostExcl != 0) s += "[LastCostExcl] = " + wr_Quote(LastCostExcl) + ",";
    // The stamps are written unconditionally, so the SET list is never empty. The last one has no
    // comma and closes the comma-ended parts before it.
    s += "[DTODate] = " + wr_Quote(DTODate) + ",";
    s += "[DTOTime] = " + wr_Quote(DTOTime) + ",";
    s += "[DTOUser] = " + wr_Quote(DTOUser) + ",";
    s += "[DTOMacID] = " + wr_Quote(DTOMacID);
    s += keys;
    s += " ELSE ";
    s += wr_InsertSQL("STKBalance", columns(), *this);
    zReturnSQL = std::move(s);
    return true;
}

// ---- TStkDailyStats ------------------------------------------------------------

const std::vector<Column<TStkDailyStats>>& TStkDailyStats::columns() {
    using Self = TStkDailyStats;
    using Col = Column<Self>;
    static const std::vector<Col> cols = {QNL_STKDAILYSTATS_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

TableSpec TStkDailyStats::tableSpec() {
    // One row per item, link code and day of a period at a branch; later postings of that day add
    // to it.
    return {"STKDailyStats", columnSpecs(columns()), {{"CO", "Branch", "StockCode", "LinkCode", "Period", "Dayno"}}, {}};
}

// The macro resets Units along with the rest, so its default of 1 has to follow.
void TStkDailyStats::InitVars() {
    QNL_STKDAILYSTATS_COLUMNS(QNL_WR_RESET, QNL_WR_NONE)
    Units = 1;
}

// These are the columns of the unique key in tableSpec and must change with it; a shorter list
// could update several rows at once.
std::string TStkDailyStats::keyConditions() const {
    return " WHERE CO = " + wr_Quote(CO) + " AND Branch = " + wr_Quote(Branch) + " AND StockCode = " +
           wr_Quote(StockCode) + " AND LinkCode = " + wr_Quote(LinkCode) + " AND Period = " + wr_Quote(Period) +
           " AND DayNo = " + wr_Quote(DayNo);
}

// Every check runs and the last failing one is reported: a blank Branch together with a DayNo of 0
// gives error 5.
bool TStkDailyStats::Build() {
    if (wr_Blank(CO)) setError("1", "Company Code is Blank");
    if (wr_Blank(Branch)) setError("2", "Branch Code is Blank");
    if (wr_Blank(StockCode)) setError("3", "Stock Code is Blank");
    if (Period == 0) setError("4", "Period Number is Zero");
    if (DayNo == 0) setError("5", "Day Number is Zero");
    if (failed()) return false;

    const std::string keys = keyConditions();
    std::string s = "IF EXISTS ( SELECT RECID FROM STKDailyStats" + keys + " ) UPDATE STKDailyStats SET ";
    // The 21 figures, in column order, each added (zeros included).
    for (const auto& c : columns()) {
        // The column kind picks the figures: codes are Text, and Period, Dayno and Units are Int,
        // so they stay out of the sums. A new Float column would be accumulated without further
        // change here.
        if (c.kind != ColKind::Float) continue;
        s += std::string("[") + c.name + "] = [" + c.name + "] + " + c.quoted(*this) + ",";
    }
    // Units takes the latest value instead of a sum, and ends the comma-separated list.
    s += "[Units] = " + wr_Quote(Units);
    s += keys;
    s += " ELSE ";
    s += wr_InsertSQL("STKDailyStats", columns(), *this);
    zReturnSQL = std::move(s);
    return true;
}

// ---- TStkTxan ------------------------------------------------------------------

const std::vector<Column<TStkTxan>>& TStkTxan::columns() {
    using Self = TStkTxan;
    using Col = Column<Self>;
    static const std::vector<Col> cols = {QNL_STKTXAN_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

TableSpec TStkTxan::tableSpec() {
    // No unique key, since an item may appear in many transactions, even within one document. The
    // indexes serve searches by item and date and by document.
    return {"STKTxan", columnSpecs(columns()), {}, {{"CO", "Branch", "StockCode", "TranDate"}, {"CO", "Branch", "TxTp", "DocNo"}}};
}

// The version set here is one ValidateData refuses, so the caller must assign its own before
// building.
void TStkTxan::InitVars() {
    QNL_STKTXAN_COLUMNS(QNL_WR_RESET, QNL_WR_NONE)
    Version = "0.0.0.0";
}

// The last failure wins, so the version error, checked first, is reported only when the checks
// after it pass.
void TStkTxan::ValidateData() {
    const std::string v = wr_Trim(Version);
    if (v.empty() || v == "0.0.0.0") setError("99", "Version Code is Blank");
    if (wr_Blank(CO)) setError("1", "Company Code is Blank");
    if (wr_Blank(Branch)) setError("2", "Branch Code is Blank");
    if (wr_Blank(StockCode)) setError("3", "Stock Code is Blank");
    if (wr_Blank(TxTp)) setError("4", "Transaction Type is Blank");
    if (AP == 0) setError("5", "Accounting Period is Blank");
    if (wr_Blank(DTODate)) setError("6", "TimeStamp : Date is Blank");
    if (wr_Blank(DTOTime)) setError("7", "TimeStamp : Time is Blank");
    if (wr_Blank(DTOUser)) setError("8", "TimeStamp : User Code is Blank");
    if (wr_Blank(DTOMacID)) setError("9", "TimeStamp : MacAddress is Blank");
    if (wr_Blank(WH)) setError("10", "Warehouse Code is Blank");
    // Defaults rather than errors: Units below 1 becomes 1, and a LinkQty of 0 takes Qty, so a Qty
    // of 6 alone records 6 in both.
    if (Units <= 0) Units = 1;
    if (LinkQty == 0) LinkQty = Qty;
}

// Fills only the costs left at zero or below, so a positive cost from the caller survives. An item
// missing at this branch stops the build.
bool TStkTxan::GetStockMaster() {
    const std::string sql = "SELECT [LastCostExcl], [LastCostIncl], [AvgCostExcl], [AvgCostIncl], [Units] "
                            " FROM STKMaster WITH (NOLOCK) "
                            " WHERE [CO] = " + wr_Quote(CO) + " AND [Branch] = " + wr_Quote(Branch) +
                            " AND [StockCode] = " + wr_Quote(StockCode) + " AND [LinkCode] = " + wr_Quote(LinkCode);
    Dataset ds;
    std::string err;
    if (!lookup(sql, ds, err)) {
        setError("99", "SQL Error Reading STKMaster - " + err);
        return false;
    }
    if (ds.isEmpty()) {
        setError("99", "Stock Item : " + StockCode + "/" + LinkCode + " NOT FOUND ");
        return false;
    }
    if (LastCostExcl <= 0) LastCostExcl = ds.fieldByName("LastCostExcl").asFloat();
    if (LastCostIncl <= 0) LastCostIncl = ds.fieldByName("LastCostIncl").asFloat();
    if (AvgCostExcl <= 0) AvgCostExcl = ds.fieldByName("AvgCostExcl").asFloat();
    if (AvgCostIncl <= 0) AvgCostIncl = ds.fieldByName("AvgCostIncl").asFloat();
    return true;
}

// The quantity is the one at build time, so whether it includes this movement depends on whether
// the balance was updated before.
bool TStkTxan::GetOnhand() {
    std::string sql = "SELECT SUM([Onhand]) AS Onhand   FROM STKBalance WITH (NOLOCK) WHERE [CO] = " + wr_Quote(CO) +
                      "   AND [Branch] = " + wr_Quote(Branch) + "   AND [StockCode] = " + wr_Quote(StockCode);
    // Build has already refused a blank WH, so on that path the sum covers one warehouse.
    if (!wr_Blank(WH)) sql += " AND [WH] = " + wr_Quote(WH);
    Dataset ds;
    std::string err;
    if (!lookup(sql, ds, err)) {
        setError("99", "SQL Error Reading STKBalance - " + err);
        return false;
    }
    Onhand = ds.isEmpty() ? 0 : ds.fieldByName("Onhand").asFloat();
    return true;
}

// Validation comes first because the lookups filter by the codes it checks. A LastCostExcl of 0
// triggers the master read; if it is given, the other costs are stored as set. An Onhand of 0
// likewise counts as not supplied.
bool TStkTxan::Build() {
    ValidateData();
    if (failed()) return false;
    if (LastCostExcl == 0 && !GetStockMaster()) return false;
    if (Onhand == 0 && !GetOnhand()) return false;
    zReturnSQL = wr_InsertSQL("STKTxan", columns(), *this);
    return true;
}

} // namespace qnl
