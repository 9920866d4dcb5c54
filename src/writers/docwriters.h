/*
 * Declares the header and line writers and the column lists they are made from. Each list is
 * expanded with different macros to declare the fields, to reset them and to describe the columns,
 * and that description feeds both the table definitions and the insert. A caller sets DocTable and
 * the fields, and Build, reached through TRecordWriter, picks the table and leaves the SQL in
 * zReturnSQL. Header and lines are built separately, so the caller must give them the same
 * company, branch, type and number.
 */
#pragma once
// Document writers: one header and one line insert of a document family,
// chosen by DocTable ("DOC", "ORD", "TMP", "PRK"; lines also "PLB").
#include <string>
#include <vector>

#include "writers/writer.h"

namespace qnl {

#define QNL_DOCHEADER_COLUMNS(P, K) \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(TxTp, "TxTp", T, 0) \
    P(TillNo, "TillNo", T, 0) P(DocNo, "DocNo", T, 0) P(Account, "Account", T, 0) \
    P(TranDate, "TranDate", T, 0) P(TranTime, "TranTime", T, 0) P(Name, "Name", T, 50) \
    P(Address1, "Address1", T, 40) P(Address2, "Address2", T, 40) P(Address3, "Address3", T, 40) \
    P(Address4, "Address4", T, 40) P(Contact, "Contact", T, 20) P(Telephone, "Telephone", T, 40) \
    P(Fax, "Fax", T, 20) P(VATNumber, "VATNumber", T, 20) P(SalesRep, "SalesRep", T, 10) \
    P(Reference, "Reference", T, 20) P(BaseType, "BaseType", T, 6) P(BaseRef, "BaseRef", T, 20) \
    P(VATIndicator, "VATIndicator", T, 0) P(DocDiscount, "DocDiscount", F, 0) P(TotalVAT, "TotalVAT", F, 0) \
    P(TotalExcl, "TotalExcl", F, 0) P(TotalIncl, "TotalIncl", F, 0) P(TotalTaxable, "TotalTaxable", F, 0) \
    P(TotalExempt, "TotalExempt", F, 0) P(TotalCostExcl, "TotalCostExcl", F, 0) P(TotalCostIncl, "TotalCostIncl", F, 0) \
    P(Profit, "Profit", F, 0) P(AP, "AP", I, 0) P(WH, "WH", T, 5) \
    P(PaymentDate, "PaymentDate", T, 0) P(Details, "Details", T, 250) P(Notes, "Notes", T, 250) \
    P(DeliveryMethod, "DeliveryMethod", T, 10) P(DeliveryDate, "DeliveryDate", T, 0) P(Dispatch, "Dispatch", T, 0) \
    P(Cash, "Cash", F, 0) P(Cheques, "Cheques", F, 0) P(CreditCards, "CreditCards", F, 0) \
    P(Vouchers, "Vouchers", F, 0) P(Transfers, "Transfers", F, 0) P(TenderAmount1, "TenderAmount1", F, 0) \
    P(TenderAmount2, "TenderAmount2", F, 0) P(TenderAmount3, "TenderAmount3", F, 0) P(TenderAmount4, "TenderAmount4", F, 0) \
    P(Tendered, "Tendered", F, 0) P(TenderChange, "TenderChange", F, 0) P(RoundingDown, "RoundingDown", F, 0) \
    P(RoundingUp, "RoundingUp", F, 0) P(DTODate, "DTODate", T, 0) P(DTOTime, "DTOTime", T, 0) \
    P(DTOUser, "DTOUser", T, 0) P(DTOMacID, "DTOMacID", T, 0) P(CashUpnumber, "CashUpnumber", I, 0) \
    P(CashUpdate, "CashUpdate", T, 0) P(CashUptime, "CashUptime", T, 0) P(UField1, "UField1", T, 250) \
    P(UField2, "UField2", T, 250) P(UField3, "UField3", T, 250) P(UField4, "UField4", T, 250) \
    P(UnAllocated, "UnAllocated", T, 0) P(ReturnInvoice, "ReturnInvoice", T, 0) P(Deposit, "Deposit", F, 0) \
    P(Paid, "Paid", F, 0) P(Balance, "Balance", F, 0) P(RefInv, "RefInv", T, 0) \
    P(OrderBy, "OrderBy", T, 0) P(PurchaseOrder, "PurchaseOrder", T, 0) P(TermDays, "TermDays", I, 0) \
    P(Status, "Status", T, 0) P(PrintCount, "PrintCount", I, 0) P(SBO_TimeStamp, "SBO_TimeStamp", T, 30) \
    P(DeliveryAddress1, "DeliveryAddress1", T, 40) P(DeliveryAddress2, "DeliveryAddress2", T, 40) P(DeliveryAddress3, "DeliveryAddress3", T, 40) \
    P(DeliveryAddress4, "DeliveryAddress4", T, 40) P(EODDate, "EODDate", T, 0) P(Supervisor, "Supervisor", T, 0) \
    P(SAPDocNo, "SAPDocNo", T, 20) P(ServerStatus, "ServerStatus", T, 0) P(ServerDate, "ServerDate", T, 0) \
    P(ServerTime, "ServerTime", T, 0) P(DCurr, "DCurr", F, 0) P(D030, "D030", F, 0) \
    P(D060, "D060", F, 0) P(D090, "D090", F, 0) P(D120, "D120", F, 0) \
    P(D150, "D150", F, 0) P(D180, "D180", F, 0) P(DOver, "DOver", F, 0) \
    P(TotalLineDisc, "TotalLineDisc", F, 0) P(TotalRebAmnt, "TotalRebAmnt", F, 0) P(Weight, "Weight", F, 0) \
    P(Cases, "Cases", F, 0) P(Pallets, "Pallets", F, 0) P(Dimensions, "Dimensions", F, 0) \
    P(DrCr, "DrCr", T, 0) P(DetailLines, "DetailLines", I, 0) P(TotalDiscount, "TotalDiscount", F, 0) \
    P(FinalTotal, "FinalTotal", F, 0) P(ManProfit, "ManProfit", F, 0) P(ManDiscount, "ManDiscount", F, 0) \
    P(ManVAT, "ManVAT", F, 0) P(ManTotal, "ManTotal", F, 0) P(Version, "Version", T, 0) \
    P(ScanUser, "ScanUser", T, 0) P(ScanDate, "ScanDate", T, 0) P(ScanTime, "ScanTime", T, 0) \
    P(SourceBranch, "SourceBranch", T, 0) P(InUse, "InUse", T, 0) P(CellPhone, "CellPhone", T, 0) \
    P(DocDiscVAT, "DocDiscVAT", F, 0) P(DropSafe, "DropSafe", F, 0) P(DispatchBranch, "DispatchBranch", T, 0) \
    P(OnlineAccount, "OnlineAccount", T, 0) P(Wallets, "Wallets", F, 0) P(LoyaltyPnts, "LoyaltyPnts", I, 0) \
    P(LicenseNo, "LicenseNo", T, 0) P(LicenseExpDate, "LicenseExpDate", T, 0) P(CashierID, "CashierID", T, 0) \
    P(CCYSale, "CCYSale", T, 1) P(ExportDoc, "ExportDoc", T, 0) P(Transport, "Transport", F, 0) \
    P(RegNo, "RegNo", T, 20) P(DorviDiscExcl, "DorviDiscExcl", F, 0) P(DorviDiscIncl, "DorviDiscIncl", F, 0) \
    P(DorviDiscVAT, "DorviDiscVAT", F, 0) P(InUsePick, "InUsePick", T, 25) P(DocOrigin, "DocOrigin", T, 10) \
    P(DocOriginRef, "DocOriginRef", T, 255) P(EMail, "EMail", T, 100)

// Shared by the five line tables, so a new column must exist in POSLBDetail as well. Lengths are
// set per list: TxTp has 6 here and 0 in the header list, Account 20 here and 0 there. Spelling
// differs too, with Wh and SapDocNo here but WH and SAPDocNo there. C++ names are case sensitive,
// so code that copies header values to a line needs both forms.
#define QNL_DOCDETAILS_COLUMNS(P, K) \
    P(CO, "CO", T, 10) P(Branch, "Branch", T, 10) P(TxTp, "TxTp", T, 6) \
    P(TillNo, "TillNo", T, 5) P(DocNo, "DocNo", T, 15) P(Account, "Account", T, 20) \
    P(TranDate, "TranDate", T, 10) P(LineNo, "LineNo", I, 0) P(StockCode, "StockCode", T, 25) \
    P(LinkCode, "LinkCode", T, 25) P(Description1, "Description1", T, 50) P(Description2, "Description2", T, 50) \
    P(Quantity, "Quantity", F, 0) P(Price, "Price", F, 0) P(PriceExcl, "PriceExcl", F, 0) \
    P(PriceIncl, "PriceIncl", F, 0) P(DiscountType, "DiscountType", T, 1) P(DiscountValue, "DiscountValue", F, 0) \
    P(LineDiscount, "LineDiscount", F, 0) P(LineVAT, "LineVAT", F, 0) P(LineTotal, "LineTotal", F, 0) \
    P(LineTotalExcl, "LineTotalExcl", F, 0) P(LineTotalIncl, "LineTotalIncl", F, 0) P(LinkQty, "LinkQty", F, 0) \
    P(VATCode, "VATCode", T, 2) P(VATRate, "VATRate", F, 0) P(VATIndicator, "VATIndicator", T, 1) \
    P(CostExcl, "CostExcl", F, 0) P(CostIncl, "CostIncl", F, 0) P(TotalCostExcl, "TotalCostExcl", F, 0) \
    P(TotalCostIncl, "TotalCostIncl", F, 0) P(Profit, "Profit", F, 0) P(Wh, "Wh", T, 5) \
    P(SalesRep, "SalesRep", T, 10) P(Dept, "Dept", T, 10) P(SubDept, "SubDept", T, 10) \
    P(Units, "Units", I, 0) P(Weight, "Weight", F, 0) P(StockType, "StockType", T, 1) \
    P(AP, "AP", I, 0) P(Text1, "Text1", T, 40) P(Text2, "Text2", T, 40) \
    P(PriceCode, "PriceCode", T, 5) P(Promotion, "Promotion", T, 1) P(PromotionType, "PromotionType", T, 1) \
    P(PromotionCode, "PromotionCode", T, 5) P(AuthoriseCode, "AuthoriseCode", T, 10) P(PackSize, "PackSize", T, 10) \
    P(SerialTrack, "SerialTrack", T, 1) P(SerialCount, "SerialCount", I, 0) P(OldPrice, "OldPrice", F, 0) \
    P(SqmBox, "SqmBox", F, 0) P(TileSize, "TileSize", T, 20) P(TileGrade, "TileGrade", T, 20) \
    P(NoOfBox, "NoOfBox", I, 0) P(Cases, "Cases", F, 0) P(Palettes, "Palettes", F, 0) \
    P(DispatchQty, "DispatchQty", F, 0) P(DispatchReturns, "DispatchReturns", F, 0) P(DispatchBalance, "DispatchBalance", F, 0) \
    P(Status, "Status", T, 1) P(BaseType, "BaseType", T, 6) P(BaseRef, "BaseRef", T, 20) \
    P(BaseLine, "BaseLine", I, 0) P(RebAmnt, "RebAmnt", F, 0) P(FreeLineInd, "FreeLineInd", T, 1) \
    P(CreditNoteReason, "CreditNoteReason", T, 50) P(BarCode, "BarCode", T, 25) P(EODDate, "EODDate", T, 10) \
    P(Supervisor, "Supervisor", T, 10) P(SapDocNo, "SapDocNo", T, 20) P(QtyInvoice, "QtyInvoice", F, 0) \
    P(QtyReturned, "QtyReturned", F, 0) P(QtyBalance, "QtyBalance", F, 0) P(BaseDocAmnt, "BaseDocAmnt", F, 0) \
    P(BaseDocBal, "BaseDocBal", F, 0) P(BasePayamnt, "BasePayamnt", F, 0) P(BasePayDisc, "BasePayDisc", F, 0) \
    P(Dimensions, "Dimensions", F, 0) P(DrCr, "DrCr", T, 1) P(TotalDiscount, "TotalDiscount", F, 0) \
    P(FinalTotal, "FinalTotal", F, 0) P(ManProfit, "ManProfit", F, 0) P(ManDiscount, "ManDiscount", F, 0) \
    P(ManVAT, "ManVAT", F, 0) P(ManTotal, "ManTotal", F, 0) P(Onhand, "Onhand", F, 0) \
    P(AvgWeekSale, "AvgWeekSale", F, 0) P(AvgCostExcl, "AvgCostExcl", F, 0) P(AvgCostIncl, "AvgCostIncl", F, 0) \
    P(Supervisor2, "Supervisor2", T, 10) P(RebAvgAmnt, "RebAvgAmnt", F, 0) P(Variant, "Variant", T, 10) \
    P(SourceBranch, "SourceBranch", T, 10) P(BasePrice, "BasePrice", F, 0) P(BasePriceCode, "BasePriceCode", T, 5) \
    P(PriceChange, "PriceChange", T, 1) P(SaleGroup, "SaleGroup", T, 1) P(ManQty, "ManQty", F, 0) \
    P(ManPrice, "ManPrice", F, 0) P(DispatchBranch, "DispatchBranch", T, 10) P(DispatchBox, "DispatchBox", I, 0) \
    P(SplitCode, "SplitCode", I, 0) P(SplitQty, "SplitQty", I, 0) P(SplitUnits, "SplitUnits", I, 0) \
    P(SplitPriceExcl, "SplitPriceExcl", F, 0) P(SplitPriceIncl, "SplitPriceIncl", F, 0) P(LoyaltyPnts, "LoyaltyPnts", I, 0) \
    P(PickQty, "PickQty", F, 0) P(PickBox, "PickBox", I, 0) P(SizeItem, "SizeItem", T, 1) \
    P(SizeCode, "SizeCode", T, 20) P(FabricItem, "FabricItem", T, 1) P(DelMthd, "DelMthd", T, 10) \
    P(CCYCode, "CCYCode", T, 5) P(CCYRateDate, "CCYRateDate", T, 10) P(CCYRate, "CCYRate", F, 0) \
    P(CCYPriceExcl, "CCYPriceExcl", F, 0) P(CCYPriceIncl, "CCYPriceIncl", F, 0) P(CCYTotalExcl, "CCYTotalExcl", F, 0) \
    P(CCYTotalIncl, "CCYTotalIncl", F, 0) P(CCYTax, "CCYTax", F, 0) P(Text3, "Text3", T, 100) \
    P(Text4, "Text4", T, 100) P(ImportTxTp, "ImportTxTp", T, 6) P(ImportDocNo, "ImportDocNo", T, 20) \
    P(ImportRecID, "ImportRecID", I, 0) P(DispatchID, "DispatchID", I, 0) P(DorviDiscExcl, "DorviDiscExcl", F, 0) \
    P(DorviDiscIncl, "DorviDiscIncl", F, 0) P(LineNotes, "LineNotes", T, 0) P(DispatchItem, "DispatchItem", T, 0) \
    P(PORequest, "PORequest", T, 0) P(POReqNo, "POReqNo", I, 0) P(POReqQty, "POReqQty", F, 0)

// The family changes the table name and nothing about the columns. A header filled for "ORD" can
// be written to DOCHeader by changing DocTable alone, but the duplicate check then applies to it.
class TDocHeader : public TRecordWriter {
public:
    // The connection has no default because a DOC header may look up its own number before its
    // insert is built. The body runs after the member initializers, so the values in InitVars are
    // the ones a new writer starts with.
    explicit TDocHeader(Connection* xDatabase) : TRecordWriter(xDatabase) { InitVars(); }
    // Not a column, so it does not appear in the insert. Build refuses a blank code with error 3
    // and an unknown one with error 4.
    std::string DocTable = "DOC";
    // The lookup it controls compares CO, Branch, TxTp and DocNo, so the same number under another
    // type is no duplicate.
    std::string CheckDuplicate = "Y";
    // Declares one public field per entry of the list, to be filled before Build runs.
    QNL_DOCHEADER_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    // Header table of a family; blank for a family without headers.
    static std::string tableFor(const std::string& docTable);
    // One list for the whole class, whatever DocTable holds, which is why the family tables must
    // keep the same columns.
    static const std::vector<Column<TDocHeader>>& columns();
    // Returns several specs, where a debtor writer returns one, because this class covers four
    // tables.
    static std::vector<TableSpec> tableSpecs();

protected:
    // Also puts DocTable back to "DOC" and CheckDuplicate back to "Y", so a writer that is reset
    // between documents needs its family set again.
    void InitVars() override;
    // False when a required field is blank, the family is unknown, the lookup fails or the number
    // is already stored; zReturnSQL is set on success alone.
    bool Build() override;
};

// Asks for more than the header writer does: type, document number and account must be filled as
// well as company and branch.
class TDocDetails : public TRecordWriter {
public:
    // Passes no connection to the base, since Build makes no lookup for a line.
    TDocDetails() { InitVars(); }
    // Has to match the header's DocTable for the line to land in the same family; nothing in the
    // two classes compares them.
    std::string DocTable = "DOC";
    QNL_DOCDETAILS_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static std::string tableFor(const std::string& docTable);
    static const std::vector<Column<TDocDetails>>& columns();
    // The tables are indexed by CO, Branch, TxTp and DocNo, the columns that lead from a header to
    // its lines.
    static std::vector<TableSpec> tableSpecs();

protected:
    // Sets DispatchItem to "N" on top of the column reset, so a line that leaves it alone is
    // stored with "N".
    void InitVars() override;
    // Its messages start with [vtDocDetails], which tells a line's refusal from a header's where
    // both use the same code, such as 1 for a blank company.
    bool Build() override;
};

} // namespace qnl
