// What the stock reports of the catalogue read in the demo shop: the creditor
// and status of its goods-received documents, transfers between its trading
// branches, its stock counts as credit and debit adjustments, a buyer per
// supplier, departments of its items, and dispatches of its account sales.
// Everything is derived from the trade the demo already made, so two suites of
// the same options are alike.
#include <string>
#include <tuple>
#include <vector>

#include "common/text.h"
#include "demo.h"

namespace qnl::demo {

namespace {


void transfers(Connection& c, const std::vector<std::string>& trading) {
    // Every third goods received at a branch sends a quarter of it on to the
    // next branch: an IBT out at the sender and its IBT in at the receiver,
    // authorised ("9") but for every second one.
    for (size_t i = 0; i < trading.size() && trading.size() > 1; ++i) {
        const std::string from = trading[i], to = trading[(i + 1) % trading.size()];
        for (const char* tp : {"STKIBO", "STKIBI"}) {
            const std::string branch = std::string(tp) == "STKIBO" ? from : to;
            c.executeNative(
                "INSERT INTO STKDocHdr (CO, Branch, TxTp, DocNo, TranDate, AP, Reference, Details, TotalExcl, TotalVAT, "
                "TotalIncl, FromBranch, ToBranch, Status, DTODate, DTOTime, DTOUser, DTOMacID) "
                "SELECT CO, " + q(branch) + ", " + q(tp) + ", 'IBT' || GRVNo, GRVDate, AP, 'Stock for ' || " + q(to) +
                ", 'Transfer', ROUND(GRVTotalExcl / 4, 2), ROUND(GRVTotalVAT / 4, 2), ROUND(GRVTotalIncl / 4, 2), " +
                q(from) + ", " + q(to) + ", CASE WHEN RecID % 2 = 0 THEN '1' ELSE '9' END, DTODate, DTOTime, DTOUser, "
                "DTOMacID FROM STKGRVHead WHERE CO = " + q(kCompany) + " AND Branch = " + q(from) +
                " AND TxTp = 'STKGRV' AND RecID % 3 = 0");
        }
    }
}

void dispatches(Connection& c) {
    // Every second account sale leaves in a dispatch of its day: all of it
    // for a closed invoice, half of each line for an open or partial one.
    c.executeNative("INSERT INTO DEBDispInv (CO, Branch, TxTp, DocNo, Account, Name, TranDate, Status, DTODate, DTOTime, "
                    "DTOUser, DTOMacID) SELECT CO, Branch, TxTp, DocNo, Account, Name, TranDate, "
                    "CASE RecID % 3 WHEN 0 THEN 'O' WHEN 1 THEN 'P' ELSE 'C' END, DTODate, DTOTime, DTOUser, DTOMacID "
                    "FROM DOCHeader WHERE CO = " + q(kCompany) + " AND TxTp = 'POSASL' AND RecID % 2 = 0");
    c.executeNative("INSERT INTO DEBDispHdr (CO, Branch, TxTp, DocNo, DispatchNo, DispDate, SourceTxTp, DTODate, DTOTime, "
                    "DTOUser, DTOMacID) SELECT CO, Branch, TxTp, DocNo, 'D' || DocNo, TranDate, TxTp, DTODate, DTOTime, "
                    "DTOUser, DTOMacID FROM DEBDispInv WHERE CO = " + q(kCompany));
    c.executeNative(
        "INSERT INTO DEBDispDet (CO, Branch, TxTp, DocNo, DispatchNo, LineNo, StockCode, LinkCode, Description1, "
        "Description2, WH, InvQty, DispatchQty, DispatchBalance, DTODate, DTOTime, DTOUser, DTOMacID) "
        "SELECT d.CO, d.Branch, d.TxTp, d.DocNo, 'D' || d.DocNo, d.LineNo, d.StockCode, d.LinkCode, d.Description1, "
        "d.Description2, d.Wh, d.Quantity, CASE i.Status WHEN 'C' THEN d.Quantity ELSE CAST(d.Quantity / 2 AS INTEGER) END, "
        "CASE i.Status WHEN 'C' THEN 0 ELSE d.Quantity - CAST(d.Quantity / 2 AS INTEGER) END, i.DTODate, i.DTOTime, "
        "i.DTOUser, i.DTOMacID FROM DEBDispInv i JOIN DOCDetails d ON d.CO = i.CO AND d.Branch = i.Branch "
        "AND d.TxTp = i.TxTp AND d.DocNo = i.DocNo WHERE i.CO = " + q(kCompany));
}

} // namespace

void seedCatalogueStock(Context& x) {
    Connection& c = *x.company;
    const std::vector<std::string> branches = branchCodes(x.options.branches);
    const std::vector<std::string> trading(branches.begin() + 1, branches.end());

    c.executeNative("UPDATE STKGRVHead SET Account = Supplier, GRVStatus = CASE WHEN RecID % 5 = 0 THEN 'O' "
                    "WHEN RecID % 7 = 0 THEN 'X' ELSE 'C' END WHERE CO = " + q(kCompany));
    transfers(c, trading);
    // A stock count's corrections are debit (more found) and credit (less
    // found) adjustments; a credit keeps its quantity and value positive.
    c.executeNative("UPDATE STKTxan SET TxTp = CASE WHEN DrCr = 'C' THEN 'STKADC' ELSE 'STKADD' END, "
                    "Qty = ABS(Qty), LinkQty = ABS(LinkQty), Amount = ABS(Amount), Price = ABS(Price) "
                    "WHERE CO = " + q(kCompany) + " AND TxTp = 'STKADJ'");

    for (const auto& br : branches) {
        for (const auto& [code, name] : std::vector<std::pair<const char*, const char*>>{
                 {"BY1", "Nomsa Dlamini"}, {"BY2", "Pieter Botha"}})
            c.executeNative("INSERT INTO CRDBuyers (CO, Branch, BuyerCode, BuyerType, BuyerName) VALUES (" + q(kCompany) +
                            ", " + q(br) + ", " + q(code) + ", 'H', " + q(name) + ")");
        // Departments may already come from another part of the demo.
        for (const auto& [dept, sub, name, subName] : std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
                 {"FD", "FR", "Food", "Fresh"}, {"FD", "DR", "Food", "Dry goods"}, {"HH", "CL", "Household", "Cleaning"}}) {
            c.executeNative("INSERT INTO STKDept (CO, Branch, DeptCode, Description) SELECT " + q(kCompany) + ", " + q(br) +
                            ", " + q(dept) + ", " + q(name) + " WHERE NOT EXISTS (SELECT 1 FROM STKDept WHERE CO = " +
                            q(kCompany) + " AND Branch = " + q(br) + " AND DeptCode = " + q(dept) + ")");
            c.executeNative("INSERT INTO STKSubDept (CO, Branch, DeptCode, SubDept, Description) SELECT " + q(kCompany) +
                            ", " + q(br) + ", " + q(dept) + ", " + q(sub) + ", " + q(subName) +
                            " WHERE NOT EXISTS (SELECT 1 FROM STKSubDept WHERE CO = " + q(kCompany) + " AND Branch = " +
                            q(br) + " AND DeptCode = " + q(dept) + " AND SubDept = " + q(sub) + ")");
        }
    }
    c.executeNative("UPDATE CRDBranchInfo SET Buyer = CASE WHEN Account = 'SUP002' THEN 'BY2' ELSE 'BY1' END "
                    "WHERE CO = " + q(kCompany));
    // An item is in the same department at every branch.
    c.executeNative("UPDATE STKMaster SET DeptCode = CASE CAST(SUBSTR(StockCode, 4) AS INTEGER) % 3 WHEN 0 THEN 'HH' "
                    "ELSE 'FD' END, SubDept = CASE CAST(SUBSTR(StockCode, 4) AS INTEGER) % 3 WHEN 0 THEN 'CL' "
                    "WHEN 1 THEN 'FR' ELSE 'DR' END "
                    "WHERE CO = " + q(kCompany) + " AND DeptCode = ''");
    // A sale's line carries its item's department, as the tills write it.
    for (const char* col : {"Dept", "SubDept"})
        c.executeNative(std::string("UPDATE DOCDetails SET ") + col + " = COALESCE((SELECT M." +
                        (std::string(col) == "Dept" ? "DeptCode" : "SubDept") +
                        " FROM STKMaster M WHERE M.CO = DOCDetails.CO AND M.Branch = DOCDetails.SourceBranch AND "
                        "M.StockCode = DOCDetails.StockCode AND M.LinkCode = DOCDetails.LinkCode), '') WHERE CO = " +
                        q(kCompany) + " AND " + col + " = ''");
    c.executeNative("UPDATE STKMaster SET Barcode = '600' || SUBSTR('0000000000' || CAST(SUBSTR(StockCode, 4) AS INTEGER), -10), "
                    "SuppCode = Supplier || '-' || StockCode WHERE CO = " + q(kCompany) + " AND Barcode = ''");
    dispatches(c);
}

} // namespace qnl::demo
