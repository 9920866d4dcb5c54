// DDL of the tables the writers own, derived from their column tables so that
// the statements and the schema cannot drift apart. The committed files
// schema/company/30_writers.sql and schema/till/30_writers.sql are this text.
#include "writers/debwriters.h"
#include "writers/docwriters.h"
#include "writers/glgposting.h"
#include "writers/stkwriters.h"
#include "writers/svrtrig.h"
#include "writers/sysaudit.h"
#include "writers/writer.h"

namespace qnl {

namespace {

using C = ColKind;

// Tables the writers and the posting only read: the columns they use, and
// those the steps and reports use, so that each table has one definition.
std::vector<TableSpec> readTables() {
    return {
        {"GLGAccMaster",
         {{"CO", C::Text}, {"GLAccNo", C::Int}, {"Description", C::Text}},
         {{"CO", "GLAccNo"}},
         {}},
        {"GLGTxTpLinks",
         {{"CO", C::Text}, {"TxTp", C::Text}, {"GLAccNo", C::Int}, {"AmountType", C::Text}, {"DrCr", C::Text}},
         {},
         {{"CO", "TxTp", "GLAccNo"}}},
        {"STKMaster",
         {{"CO", C::Text}, {"Branch", C::Text}, {"StockCode", C::Text}, {"LinkCode", C::Text},
          {"Description1", C::Text}, {"LastCostExcl", C::Float}, {"LastCostIncl", C::Float},
          {"AvgCostExcl", C::Float}, {"AvgCostIncl", C::Float}, {"Units", C::Int},
          {"StockType", C::Text}, {"Status", C::Text}, {"BuyCostExcl", C::Float}, {"RebateAvgExcl", C::Float},
          {"RebateLastExcl", C::Float}, {"AvgSalesQty", C::Float},
          // what an invoice line copies
          {"SaleGroup", C::Text}, {"VATCode", C::Text}, {"PackSize", C::Text}, {"Weight", C::Float},
          {"TileSize", C::Text}, {"TileGrade", C::Text}, {"BinLocation", C::Text}, {"SQMBox", C::Float},
          {"Variant", C::Text}, {"SerialTrack", C::Text}, {"CostDecimal", C::Int, "2"}, {"SellDecimal", C::Int, "2"},
          // what the price changes write
          {"BuyCostIncl", C::Float}, {"DTODate", C::Text}, {"DTOTime", C::Text}, {"DTOUser", C::Text},
          {"DTOMacID", C::Text},
          // what the supplier figures and the minimum and maximum levels read and write
          {"Supplier", C::Text}, {"MinQty", C::Float}, {"MaxQty", C::Float},
          // what the catalogue reports read
          {"Category1", C::Text}, {"Category2", C::Text}, {"Category3", C::Text}, {"Category4", C::Text},
          {"Barcode", C::Text}, {"SuppCode", C::Text}, {"DeptCode", C::Text}, {"SubDept", C::Text},
          {"Food", C::Text}},
         {{"CO", "Branch", "StockCode", "LinkCode"}},
         {}},
        {"GSMMaster",
         {{"StockCode", C::Text}, {"LinkCode", C::Text}, {"StockType", C::Text}, {"Description1", C::Text},
          {"VATCode", C::Text}, {"LastCostExcl", C::Float}, {"LastCostIncl", C::Float}, {"AvgCostExcl", C::Float},
          {"AvgCostIncl", C::Float}, {"RebateLastExcl", C::Float}, {"RebateAvgExcl", C::Float},
          {"KitCostDesc1", C::Text}, {"KitCostDesc2", C::Text}, {"KitCostDesc3", C::Text}, {"KitCost1", C::Float},
          {"KitCost2", C::Float}, {"KitCost3", C::Float}, {"KitCostFactor", C::Float}, {"KitWastePerc", C::Float},
          {"KitFunction", C::Text}, {"Status", C::Text}, {"Units", C::Int}},
         {{"StockCode", "LinkCode"}},
         {{"StockType"}}},
        {"GSMKitMaster",
         {{"StockCode", C::Text}, {"KitStockCode", C::Text}, {"KitLinkCode", C::Text}, {"KitQty", C::Float},
          {"KitProdItem", C::Text}},
         {},
         {{"StockCode"}}},
    };
}

std::vector<TableSpec> companyTables() {
    std::vector<TableSpec> t = {TSvrTrig::tableSpec(),       TStkBalance::tableSpec(), TStkDailyStats::tableSpec(),
                                TStkTxan::tableSpec(),       TDebBalance::tableSpec(), TDebTxan::tableSpec(),
                                TDebTxanDetails::tableSpec()};
    for (auto& s : TDocHeader::tableSpecs()) t.push_back(std::move(s));
    for (auto& s : TDocDetails::tableSpecs()) t.push_back(std::move(s));
    t.push_back(glg_TableSpec());
    t.push_back(TSysAudit::tableSpec());
    for (auto& s : readTables()) t.push_back(std::move(s));
    return t;
}

} // namespace

std::string wr_SchemaText(const std::string& kind) {
    std::vector<TableSpec> tables;
    if (kind == "company") tables = companyTables();
    else if (kind == "till") tables = {glg_SplitsTableSpec()};
    std::string s = "-- Tables of the record writers, the ledger posting and the kit costs.\n"
                    "-- Generated from the writers' column tables (src/writers); do not edit by hand:\n"
                    "-- QNL_WRITE_SCHEMA=1 test_writers --gtest_filter='WriterSchema.*' rewrites it.\n";
    for (const auto& t : tables) {
        s += "\n";
        s += wr_TableDDL(t);
    }
    return s;
}

} // namespace qnl
