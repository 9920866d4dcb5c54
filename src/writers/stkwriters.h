/*
 * Each class holds one stock record as public properties and turns it into a statement. One macro
 * per table is the single source of its columns: expanded with different P and K arguments it
 * declares the members, resets them and builds the list behind columns() and tableSpec(). Callers
 * fill the properties, then the Build override checks them and composes the SQL from the same
 * list. A column added to a macro therefore reaches members, INSERT and schema together, but the
 * balance UPDATE names its columns by hand in Build.
 */
#pragma once
// Stock writers: balance upsert, daily statistics upsert, stock transaction insert.
#include <string>
#include <vector>

#include "writers/writer.h"

namespace qnl {

// STKBalance: LinkCode, the 31 day columns and Damaged have no property.
#define QNL_STKBALANCE_COLUMNS(P, K)                                                                   \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(StockCode, "StockCode", T, 0) K("LinkCode", T)     \
    P(WH, "WH", T, 0) P(Onhand, "Onhand", F, 0) P(SalesOrder, "SalesOrder", F, 0)                     \
    P(PurOrder, "PurOrder", F, 0) P(Laybye, "Laybye", F, 0) P(DispatchQty, "Dispatch", F, 0)          \
    P(Consignment, "Consignment", F, 0) P(UnPacked, "Unpacked", F, 0) P(InTransit, "Intransit", F, 0) \
    P(LastSupplier, "LastSupplier", T, 0) P(LastQuantity, "LastQuantity", F, 0)                       \
    P(LastCostExcl, "LastCostExcl", F, 0) P(LastInvoiceNo, "LastInvoiceNo", T, 0)                     \
    P(LastGRVNo, "LastGRVNo", I, 0) P(BinLoc1, "BinLoc1", T, 0) P(BinLoc2, "BinLoc2", T, 0)           \
    P(BinLoc3, "BinLoc3", T, 0) P(BinLoc4, "BinLoc4", T, 0) P(BinLoc5, "BinLoc5", T, 0)               \
    P(DTODate, "DTODate", T, 0) P(DTOTime, "DTOTime", T, 0) P(DTOUser, "DTOUser", T, 0)               \
    P(DTOMacID, "DTOMacID", T, 0)                                                                     \
    K("Onhand01", F) K("Onhand02", F) K("Onhand03", F) K("Onhand04", F) K("Onhand05", F)              \
    K("Onhand06", F) K("Onhand07", F) K("Onhand08", F) K("Onhand09", F) K("Onhand10", F)              \
    K("Onhand11", F) K("Onhand12", F) K("Onhand13", F) K("Onhand14", F) K("Onhand15", F)              \
    K("Onhand16", F) K("Onhand17", F) K("Onhand18", F) K("Onhand19", F) K("Onhand20", F)              \
    K("Onhand21", F) K("Onhand22", F) K("Onhand23", F) K("Onhand24", F) K("Onhand25", F)              \
    K("Onhand26", F) K("Onhand27", F) K("Onhand28", F) K("Onhand29", F) K("Onhand30", F)              \
    K("Onhand31", F) K("Damaged", F) P(Cases, "Cases", I, 0) P(Weight, "Weight", F, 0)                \
    P(SplitQty, "SplitQty", I, 0)

// Takes no connection: the choice between update and insert is made inside the SQL text, so Build
// reads nothing itself.
class TStkBalance : public TRecordWriter {
public:
    // InitVars is called here because a virtual call from the base constructor would not reach
    // this override.
    TStkBalance() { InitVars(); }
    QNL_STKBALANCE_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static const std::vector<Column<TStkBalance>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;

private:
    // False when a key code or stamp is blank; Build then ends before composing a statement.
    bool ValidateData();
    // Must name the same columns as the unique key in tableSpec.
    std::string keyConditions() const;
};

// The kind letter decides behaviour: Build adds every F column to the stored row, so a value that
// should be replaced must not be declared F. The property DayNo maps to the column Dayno.
#define QNL_STKDAILYSTATS_COLUMNS(P, K)                                                                \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(StockCode, "StockCode", T, 0)                       \
    P(LinkCode, "LinkCode", T, 0) P(Period, "Period", I, 0) P(DayNo, "Dayno", I, 0)                   \
    P(SaleQty, "SaleQty", F, 0) P(SaleCostEx, "SaleCostEx", F, 0) P(SaleExcl, "SaleExcl", F, 0)       \
    P(RebateExcl, "RebateExcl", F, 0) P(LinkQty, "LinkQty", F, 0) P(Onhand, "Onhand", F, 0)           \
    P(GRVQty, "GRVQty", F, 0) P(GRVLinkQty, "GRVLinkQty", F, 0) P(GRVTotalExcl, "GRVTotalExcl", F, 0) \
    P(GRVRebAmnt, "GRVRebAmnt", F, 0) P(ReturnQty, "ReturnQty", F, 0)                                 \
    P(ReturnCostEx, "ReturnCostEx", F, 0) P(ReturnExcl, "ReturnExcl", F, 0)                           \
    P(PromoQty, "PromoQty", F, 0) P(PromoLinkQty, "PromoLinkQty", F, 0) P(PromoCost, "PromoCost", F, 0) \
    P(PromoSale, "PromoSale", F, 0) P(InterQty, "InterQty", F, 0) P(InterLinkQty, "InterLinkQty", F, 0) \
    P(InterCost, "InterCost", F, 0) P(InterSale, "InterSale", F, 0) P(Units, "Units", I, 0)

// Holds additions to a day, not its totals: a SaleQty of 2 posted to a row with 5 leaves 7.
class TStkDailyStats : public TRecordWriter {
public:
    // The connection may be left out, since Build does no lookups.
    explicit TStkDailyStats(Connection* companyConn = nullptr) : TRecordWriter(companyConn) { InitVars(); }
    QNL_STKDAILYSTATS_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static const std::vector<Column<TStkDailyStats>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;

private:
    std::string keyConditions() const;
};

// P gives the property first, then its column. There are no K entries here, so every column can be
// set by the caller.
#define QNL_STKTXAN_COLUMNS(P, K)                                                                      \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(StockCode, "StockCode", T, 25)                      \
    P(LinkCode, "LinkCode", T, 25) P(TxTp, "TxTp", T, 6) P(TranDate, "TranDate", T, 10)               \
    P(AP, "AP", I, 0) P(DocNo, "DocNo", T, 20) P(RefNo, "RefNo", T, 30) P(Qty, "Qty", F, 0)           \
    P(LinkQty, "LinkQty", F, 0) P(Price, "Price", F, 0) P(Amount, "Amount", F, 0) P(DrCr, "DrCr", T, 1) \
    P(TaxAmount, "TaxAmount", F, 0) P(TaxRate, "TaxRate", F, 0) P(TaxIndicator, "TaxIndicator", T, 1) \
    P(LastCostExcl, "LastCostExcl", F, 0) P(LastCostIncl, "LastCostIncl", F, 0)                       \
    P(AvgCostExcl, "AvgCostExcl", F, 0) P(AvgCostIncl, "AvgCostIncl", F, 0)                           \
    P(Adjustment, "Adjustment", T, 1) P(Details, "Details", T, 50) P(Onhand, "Onhand", F, 0)          \
    P(WH, "WH", T, 10) P(RebateAmnt, "RebateAmnt", F, 0) P(Supervisor, "Supervisor", T, 10)           \
    P(BatchNo, "BatchNo", T, 10) P(DTODate, "DTODate", T, 10) P(DTOTime, "DTOTime", T, 8)             \
    P(DTOUser, "DTOUser", T, 10) P(DTOMacID, "DTOMacID", T, 20) P(KitQty, "KitQty", F, 0)             \
    P(Version, "Version", T, 0) P(Units, "Units", I, 0) P(RebateAvgExcl, "RebateAvgExcl", F, 0)       \
    P(LineNo, "LineNo", I, 0) P(Cases, "Cases", I, 0)

// Appends only: the table has no unique key, so running the same statement twice leaves two rows.
class TStkTxan : public TRecordWriter {
public:
    // The connection has no default here because Build may need to read STKMaster and STKBalance.
    explicit TStkTxan(Connection* companyConn) : TRecordWriter(companyConn) { InitVars(); }
    QNL_STKTXAN_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static const std::vector<Column<TStkTxan>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;

private:
    // Reports through setError, so Build must ask failed() afterwards. It also changes the record
    // by filling in Units and LinkQty.
    void ValidateData();
    // False when the read fails or the item does not exist, with the reason set as error 99.
    bool GetStockMaster();
    // False only when the read fails; an item without balance rows is not an error.
    bool GetOnhand();
};

} // namespace qnl
