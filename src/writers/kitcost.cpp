/*
 * Prices a kit from its components: it reads the kit's GSMMaster row, sums the costs and rebates
 * of its GSMKitMaster lines, applies cost factor, additional costs, rebates and VAT, and can store
 * the outcome. Inputs and results travel in the shared gskc_ globals, and each component's costs
 * come back in gSParam1 and gDParam1..6, so one calculation must end before another starts.
 * gskc_CalcKitCost runs the steps and updateMaster relies on the globals it has filled. After a
 * false return the result globals may still hold an earlier kit's costs.
 */
#include "writers/kitcost.h"

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/routines.h"
#include "writers/sysaudit.h"
#include "writers/writer.h"

namespace qnl {

namespace {

constexpr const char* kUnit = "SysGSMCalcKitCost";

// Two decimals serve the waste surcharge, five the costs and rebates. Rounded values feed the next
// step, so moving a rounding can shift the final cost.
double round2(double v) { return sfg_RoundTo(v, 2); }
double round5(double v) { return sfg_RoundTo(v, 5); }

// Returns false in every case, so a check can set code and message and leave in one statement.
bool refuse(const std::string& msg) {
    gskc_ReturnCode = "1";
    gskc_ReturnMsg = msg;
    return false;
}

// Runs a read on the company connection into q; a database error shows the
// numbered error dialog and returns false.
bool readInto(Dataset& q, const std::string& sql, const std::string& table, const std::string& routine) {
    // The catch covers the query and the positioning. gskc_ReturnCode is not touched here, so the
    // caller has to set it.
    try {
        q = gData.Quenlar.query(sql);
        q.first();
        return true;
    } catch (const std::exception& e) {
        q.clear();
        sqlErrorDlg("999999", table, e.what(), kUnit, routine);
        return false;
    }
}

// The component's costs into gSParam1 and gDParam1..6 (cleared first: a
// component without a row contributes 0).
bool gsm_GetGSMCosts(const std::string& stockCode, const std::string& linkCode) {
    // Each call overwrites the same parameters, so the caller must use them before asking for the
    // next component.
    sfg_ResetParamFields("S");
    sfg_ResetParamFields("D");
    Dataset& q = gData.vLoadQuery1;
    const std::string sql = "SELECT VATCode, LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl, \n"
                            " RebateLastExcl, RebateAvgExcl \n FROM GSMMaster \n WHERE StockCode = " +
                            wr_Quote(stockCode) + "\n AND LinkCode = " + wr_Quote(linkCode);
    if (!readInto(q, sql, "GSMMaster", "gsm_GetGSMCosts")) return false;
    if (!q.isEmpty()) {
        gSParam1 = q.fieldByName("VATCode").asString();
        gDParam1 = q.fieldByName("LastCostExcl").asFloat();
        gDParam2 = q.fieldByName("LastCostIncl").asFloat();
        gDParam3 = q.fieldByName("AvgCostExcl").asFloat();
        gDParam4 = q.fieldByName("AvgCostIncl").asFloat();
        gDParam5 = q.fieldByName("RebateLastExcl").asFloat();
        gDParam6 = q.fieldByName("RebateAvgExcl").asFloat();
    }
    q.clear();
    return true;
}

// Stores the costs under the RecID kept from the kit read, so the globals must be filled first.
// The UPDATE is added first, and an audit statement joins it before the single qnl_ExecSQL call.
bool updateMaster() {
    const std::string sql = "UPDATE GSMMaster SET  LastCostExcl = " + wr_Quote(gskc_LastCostExcl) +
                            ", LastCostIncl = " + wr_Quote(gskc_LastCostIncl) + ", AvgCostExcl = " +
                            wr_Quote(gskc_AvgCostExcl) + ", AvgCostIncl = " + wr_Quote(gskc_AvgCostIncl) +
                            ", RebateLastExcl = " + wr_Quote(gskc_RebateLastExcl) + ", RebateAvgExcl = " +
                            wr_Quote(gskc_RebateAvgIncl) + " WHERE RecID = " + wr_Quote(gskc_MstRecID);
    sfg_AddSQL(sql, "NEW");
    saud_InitAuditFields();
    saud_Branch = gStkBranch;
    saud_ModCode = "GSM";
    saud_FormCode = "GSMMSA";
    saud_Account.clear();
    saud_FieldName = "AvgCostExcl";
    saud_FieldDesc = "EOD Cost Update KITS Revaluation (" + gskc_StockCode + ")";
    saud_StockCode = gskc_StockCode;
    saud_LinkCode.clear();
    saud_Description1 = gskc_Description1;
    // Both amounts pass through the same formatter because the test below compares the texts:
    // costs that print alike count as unchanged.
    saud_OldText = wr_FloatToStr(gskc_OldLastCostExcl);
    saud_OldValue = gskc_OldLastCostExcl;
    saud_NewText = wr_FloatToStr(gskc_LastCostExcl);
    saud_NewValue = gskc_LastCostExcl;
    // Only a change is recorded: a date run again revalues to the same cost and
    // must not add a second record of it.
    if (saud_OldText != saud_NewText && saud_Write_Audit()) sfg_AddSQL(saud_ReturnSQL);
    return gData.qnl_ExecSQL(1);
}

} // namespace

// Stops at the first failure with gskc_ReturnCode "1". The message can stay empty after a database
// error, so callers must test the result or the code, not the message.
bool gskc_CalcKitCost(const std::string& xStockCode, const std::string& xAutoUpdateMst) {
    gskc_ReturnCode = "0";
    gskc_ReturnMsg.clear();
    gskc_StockCode = xStockCode;
    // Accumulates over the lines below, so it has to start at zero for each kit.
    gskc_WeightedQty = 0;
    if (wr_Blank(xStockCode)) return refuse("Stock Code is Blank");

    Dataset& kit = gData.vQuery10;
    const std::string kitSql =
        "SELECT RecID, Description1, LastCostExcl, VATCode, KitCostDesc1, KitCostDesc2, KitCostDesc3, \n"
        " KitCost1, KitCost2, KitCost3, KitCostFactor, KitWastePerc, KitFunction \n FROM GSMMaster \n"
        " WHERE StockCode = " + wr_Quote(xStockCode) + "\n AND StockType = " + wr_Quote("K");
    if (!readInto(kit, kitSql, "GSMMaster", "gskc_GetGSMMaster")) {
        gskc_ReturnCode = "1";
        return false;
    }
    // The query asks for stock type K, so an ordinary item and an unknown code both end here.
    if (kit.isEmpty()) return refuse("Stock Code is NOT A Kit Item");
    gskc_MstRecID = static_cast<int>(kit.fieldByName("RecID").asInteger());
    gskc_Description1 = kit.fieldByName("Description1").asString();
    // Kept for the audit record, which needs the cost as it was before the UPDATE.
    gskc_OldLastCostExcl = kit.fieldByName("LastCostExcl").asFloat();
    gskc_VATCode = kit.fieldByName("VATCode").asString();
    gskc_KITFunction = kit.fieldByName("KitFunction").asString();
    gskc_CostFactor = kit.fieldByName("KitCostFactor").asFloat();
    double additional = kit.fieldByName("KitCost1").asFloat() + kit.fieldByName("KitCost2").asFloat() +
                        kit.fieldByName("KitCost3").asFloat();
    const double waste = kit.fieldByName("KitWastePerc").asFloat();
    kit.clear();

    // The loop below reads each component through vLoadQuery1, so the lines need a dataset of
    // their own to keep their position.
    Dataset& lines = gData.vQuery11;
    // RecID order: the cost factor compounds over the lines read so far, so the
    // order must not depend on the database's choice.
    const std::string linesSql = "SELECT * FROM GSMKitMaster\n WHERE StockCode = " + wr_Quote(xStockCode) +
                                 "\n ORDER BY RecID";
    if (!readInto(lines, linesSql, "GSMKitMaster", "gskc_GetGSMKitMaster")) {
        gskc_ReturnCode = "1";
        return false;
    }
    // Without this stop the kit would be priced from its additional costs alone.
    if (lines.isEmpty()) return refuse("NO KIT Details Found for : " + xStockCode);

    // Waste raises the additional costs, not the components: 50 with 10 percent waste becomes 50 +
    // 5 = 55.
    if (waste > 0) additional = additional + round2(waste / 100 * additional);
    gskc_KitAdditionalCosts = additional;

    double L = 0, V = 0, RL = 0, RV = 0;
    const double F = gskc_CostFactor;
    for (lines.first(); !lines.eof(); lines.next()) {
        const double qty = lines.fieldByName("KitQty").asFloat();
        // A component whose costs cannot be read would price the kit too low:
        // the kit keeps its old cost.
        if (!gsm_GetGSMCosts(lines.fieldByName("KitStockCode").asString(), lines.fieldByName("KitLinkCode").asString())) {
            lines.clear();
            gskc_ReturnCode = "1";
            gskc_ReturnMsg = "SQL Error on Table: GSMMaster reading the costs of a component of " + xStockCode;
            return false;
        }
        // Only figures excluding VAT are summed; the inclusive ones are derived afterwards with
        // the kit's own VAT rate, not the components'.
        L += qty * gDParam1;
        V += qty * gDParam3;
        RL += qty * gDParam5;
        RV += qty * gDParam6;
        // A line marked Y scales the whole running totals, its own cost included. With a factor of
        // 110, two Y lines costing 10 and 20 give 10, then 11, then 31, then 34.1. A factor of 0
        // means no scaling; applied, it would wipe out the totals.
        if (lines.fieldByName("KitProdItem").asString() == "Y") {
            gskc_WeightedQty += qty;
            if (F != 0) {
                L = round5(F / 100 * L);
                V = round5(F / 100 * V);
                RL = round5(F / 100 * RL);
                RV = round5(F / 100 * RV);
            }
        }
    }
    lines.clear();

    // Rebates come off after the additional costs go on: components of 100, additional costs of 55
    // and rebates of 5 give 150.
    L = round5(L + additional - RL);
    V = round5(V + additional - RV);
    const double R = sfqnl_GetVATRate(gskc_VATCode, "");
    // With a rate of 15, 150 excluding VAT becomes 172.5.
    double LI = round5((1 + R / 100) * L);
    double VI = round5((1 + R / 100) * V);

    gskc_LastCostExcl = L;
    gskc_LastCostIncl = LI;
    gskc_AvgCostExcl = V;
    gskc_AvgCostIncl = VI;
    gskc_RebateLastExcl = RL;
    gskc_RebateAvgIncl = RV;
    // Turns the kit's totals into figures per unit of the Y quantities: 150 over a weighted
    // quantity of 4 gives 37.5. Without a Y quantity there is nothing to divide by and the totals
    // stand.
    if (gskc_KITFunction == "3" && gskc_WeightedQty > 0) {
        gskc_LastCostExcl = round5(gskc_LastCostExcl / gskc_WeightedQty);
        gskc_LastCostIncl = round5(gskc_LastCostIncl / gskc_WeightedQty);
        gskc_AvgCostExcl = round5(gskc_AvgCostExcl / gskc_WeightedQty);
        gskc_AvgCostIncl = round5(gskc_AvgCostIncl / gskc_WeightedQty);
        gskc_RebateLastExcl = round5(gskc_RebateLastExcl / gskc_WeightedQty);
        gskc_RebateAvgIncl = round5(gskc_RebateAvgIncl / gskc_WeightedQty);
    }

    // The results are already in the globals, so a failed store returns false but leaves the
    // calculated costs there.
    if (xAutoUpdateMst == "Y" && !updateMaster()) {
        gskc_ReturnCode = "1";
        return false;
    }
    return true;
}

} // namespace qnl
