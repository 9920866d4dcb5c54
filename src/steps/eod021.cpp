// Global item costs: the last and average costs of GSMMaster from the
// company's stock values at every branch (weighted by the quantities on hand),
// the case rows from their parent item, then every kit from its components.
// Items that the branches hold only under other link codes, and kits without
// components, keep their costs and are told in one run-log line each (count
// and first codes); they do not fail the step.
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "steps/costs_monthend.h"
#include "writers/kitcost.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD021", "Calculate GSMMaster Average Costs", StepAuditStyle::Bracketed, "", "seod_EOD021"};
constexpr int kItemsPerBatch = 200;

// The item being processed and its four new costs.
std::string seod021_StockCode, seod021_LinkCode;
int64_t seod021_MainRecID = 0;
double seod021_VATRate = 0;
double seod021_Onhand = 0, seod021_LCValue = 0, seod021_ACValue = 0;
double seod021_LCExcl = 0, seod021_LCIncl = 0, seod021_ACExcl = 0, seod021_ACIncl = 0;

// Codes passed over for a state of the data, told once per date in one line.
struct Skipped {
    std::vector<std::string> codes;
    void log(const std::string& what) const {
        if (codes.empty()) return;
        constexpr size_t kShown = 5;
        std::string first;
        for (size_t i = 0; i < codes.size() && i < kShown; ++i) first += (i ? ", " : "") + codes[i];
        if (codes.size() > kShown) first += ", ...";
        syss_WriteMemo("[EOD021] " + std::to_string(codes.size()) + " " + what + ", costs left as they are: " + first,
                       lmtWarning);
    }
};

// The branch values of the item: false after a read error (reason in `why`);
// `found` false when no branch holds it.
bool seod_EOD021_Read_STKMaster(bool& found, std::string& why) {
    seod021_Onhand = seod021_LCValue = seod021_ACValue = 0;
    found = false;
    Dataset& q = gData.vQuery2;
    // Only the three values change from item to item.
    static const std::string head =
        "SELECT T0.StockCode, T0.Branch, T0.AvgCostExcl, T0.LastCostExcl, "
        " SUM(T0.LastCostExcl * T1.Onhand) AS LCValue , "
        " SUM(T0.AvgCostExcl * T1.Onhand) AS ACValue, "
        " SUM(T1.Onhand) AS Onhand "
        " FROM STKMaster T0 WITH (NOLOCK) "
        " INNER JOIN STKBalance T1 WITH (NOLOCK) "
        " ON T1.CO = T0.CO "
        " AND T1.Branch = T0.Branch "
        " AND T1.StockCode = T0.StockCode "
        " WHERE T0.CO = ";
    static const std::string tail = " AND T0.StockType <> " + wr_Quote("C") +
                                    " GROUP BY T0.StockCode, T0.Branch, T0.AvgCostExcl, T0.LastCostExcl ";
    const std::string co = wr_Quote(gCO), code = wr_Quote(seod021_StockCode), link = wr_Quote(seod021_LinkCode);
    std::string sql;
    sql.reserve(head.size() + co.size() + code.size() + link.size() + tail.size() + 40);
    sql.append(head).append(co).append(" AND T0.StockCode = ").append(code);
    // The item's own rows: its packs carry the costs of several units.
    sql.append(" AND T0.LinkCode = ").append(link).append(tail);
    try {
        q = gData.Quenlar.query(sql);
    } catch (const DbError& e) {
        q.clear();
        step_SQLErrorDlg(kStep.code, "seod_EOD021_Read_STKMaster", "STKMaster", e.what());
        why = "SQL Error on Table: STKMaster (" + seod021_StockCode + ") :- " + e.what();
        return false;
    }
    if (!q.isEmpty()) {
        const int onhand = q.fieldIndex("Onhand"), lcValue = q.fieldIndex("LCValue"), acValue = q.fieldIndex("ACValue");
        for (q.first(); !q.eof(); q.next()) {
            seod021_Onhand += q.field(onhand).asFloat();
            seod021_LCValue += q.field(lcValue).asFloat();
            seod021_ACValue += q.field(acValue).asFloat();
            found = true;
        }
    }
    q.clear();
    return true;
}

// True when the branches hold the item only under other link codes (which
// the cost read leaves out); false after a read error (reason in `why`).
bool seod_EOD021_OtherLinkCodes(bool& other, std::string& why) {
    other = false;
    try {
        Dataset q = gData.Quenlar.query(
            "SELECT COUNT(*) AS AllRows, SUM(CASE WHEN LinkCode = " + wr_Quote(seod021_LinkCode) +
            " THEN 1 ELSE 0 END) AS OwnRows FROM STKMaster WITH (NOLOCK) WHERE CO = " + wr_Quote(gCO) +
            " AND StockCode = " + wr_Quote(seod021_StockCode) + " AND StockType <> " + wr_Quote("C"));
        other = !q.isEmpty() && q.fieldByName("AllRows").asInteger() > 0 && q.fieldByName("OwnRows").asInteger() == 0;
        return true;
    } catch (const DbError& e) {
        step_SQLErrorDlg(kStep.code, "seod_EOD021_OtherLinkCodes", "STKMaster", e.what());
        why = "SQL Error on Table: STKMaster (link codes of " + seod021_StockCode + ") :- " + e.what();
        return false;
    }
}

// The cost updates of the items since the last batch: one statement shape,
// sent to a server as its text, its values bound on the embedded engine.
const StatementShape& costUpdateShape() {
    static const StatementShape shape = [] {
        StatementShape s;
        s.text("UPDATE GSMMaster SET  LastCostExcl = ").value(0).text(", LastCostIncl = ").value(1);
        s.text(", AvgCostExcl = ").value(2).text(", AvgCostIncl = ").value(3).text(" WHERE RecID = ").value(4);
        return s;
    }();
    return shape;
}
std::vector<std::vector<std::string>> seod021_Batch;

void seod_EOD021_UpdateGSMCosts(int64_t recID, double lcExcl, double lcIncl, double acExcl, double acIncl) {
    seod021_Batch.push_back({wr_Quote(lcExcl), wr_Quote(lcIncl), wr_Quote(acExcl), wr_Quote(acIncl), wr_Quote(recID)});
}

bool seod_EOD021_ExecBatch() {
    const bool ok = gData.qnl_ExecShaped(costUpdateShape(), seod021_Batch);
    seod021_Batch.clear();
    return ok;
}

// The item's four costs from the sums; false (reason in `why`) when a value
// cannot be rounded.
bool seod_EOD021_Costs(std::string& why) {
    seod021_LCExcl = seod021_LCIncl = seod021_ACExcl = seod021_ACIncl = 0;
    bool ok = true;
    if (seod021_LCValue != 0 && seod021_Onhand != 0)
        ok = step_RoundFinite(seod021_LCValue / seod021_Onhand, 2, seod021_LCExcl) && ok;
    if (seod021_ACValue != 0 && seod021_Onhand != 0)
        ok = step_RoundFinite(seod021_ACValue / seod021_Onhand, 2, seod021_ACExcl) && ok;
    const double factor = 1 + seod021_VATRate / 100;
    ok = ok && step_RoundFinite(factor * seod021_LCExcl, 2, seod021_LCIncl) &&
         step_RoundFinite(factor * seod021_ACExcl, 2, seod021_ACIncl);
    if (!ok) why = "Costs of " + seod021_StockCode + " out of range";
    return ok;
}

void seod_EOD021_Normal_Items() {
    seod_EOD021_UpdateGSMCosts(seod021_MainRecID, seod021_LCExcl, seod021_LCIncl, seod021_ACExcl, seod021_ACIncl);
}

// The parent's own row, then its case rows at the parent's costs times their units.
bool seod_EOD021_Parent_Items(std::string& why) {
    seod_EOD021_Normal_Items();
    Dataset& q = gData.vQuery3;
    try {
        q = gData.Quenlar.query("SELECT RecID, Units  FROM GSMMaster WITH (NOLOCK)  WHERE StockCode = " +
                                wr_Quote(seod021_StockCode) + " AND StockType = " + wr_Quote("C"));
    } catch (const DbError& e) {
        q.clear();
        step_SQLErrorDlg(kStep.code, "seod_EOD021_Parent_Items", "GSMMaster", e.what());
        why = "SQL Error on Table: GSMMaster (cases of " + seod021_StockCode + ") :- " + e.what();
        return false;
    }
    for (q.first(); !q.eof(); q.next()) {
        const double units = static_cast<double>(q.fieldByName("Units").asInteger());
        seod_EOD021_UpdateGSMCosts(q.fieldByName("RecID").asInteger(), seod021_LCExcl * units,
                                   seod021_LCIncl * units, seod021_ACExcl * units, seod021_ACIncl * units);
    }
    q.clear();
    return true;
}

// The reads of the items between two batches, as one transaction of the
// embedded engine: outside one it opens and ends a read, locks and all, for
// every statement, and a pass reads some thirty thousand times. Nothing is
// written in it; a unit that cannot start leaves the reads as they were.
class ReadUnit {
public:
    ReadUnit() { open(); }
    ~ReadUnit() { close(); }
    ReadUnit(const ReadUnit&) = delete;
    ReadUnit& operator=(const ReadUnit&) = delete;
    void open() {
        if (own_ || gData.Quenlar.backendKind() != "sqlite" || gData.Quenlar.inTransaction()) return;
        try {
            gData.Quenlar.startTransaction();
            own_ = true;
        } catch (const std::exception&) {
        }
    }
    void close() {
        if (!own_) return;
        own_ = false;
        try {
            gData.Quenlar.commit();
        } catch (const std::exception&) {
            try {
                gData.Quenlar.rollback();
            } catch (const std::exception&) {
            }
        }
    }

private:
    bool own_ = false;
};

// Ordinary and parent items. False only when a batch failed (the step ends);
// read errors are remembered on the run and the other items go on.
bool seod_EOD021_Process_GSMMaster(StepRun& run) {
    Dataset& items = gData.vQuery1;
    try {
        items = gData.Quenlar.query("SELECT RecID, StockType, StockCode, LinkCode, Description1, VATCode  FROM "
                                    "GSMMaster WITH (NOLOCK)  WHERE StockType NOT IN (" + wr_Quote("C") + "," +
                                    wr_Quote("K") + ") AND Status <> " + wr_Quote("X") + " ORDER BY StockCode ");
    } catch (const DbError& e) {
        items.clear();
        sfg_ErrorDlg("999999", std::string("SQL Error on Procedure : GSMMaster :-\r") + e.what(), kStep.code,
                     "seod_EOD021_Process_GSMMaster");
        run.failed(std::string("SQL Error on Procedure : GSMMaster :- ") + e.what());
        return true;
    }
    std::string why;
    seod021_Batch.clear();
    int handled = 0;
    Skipped otherLinks;
    // The VAT rates of the server's date, read once for the pass: asking the
    // server for its date item by item cost a round trip per item.
    std::string today;
    ReadUnit reads;
    for (items.first(); !items.eof(); items.next()) {
        if (today.empty()) today = sfg_Date(0);
        seod021_MainRecID = items.fieldByName("RecID").asInteger();
        seod021_StockCode = items.fieldByName("StockCode").asString();
        seod021_LinkCode = items.fieldByName("LinkCode").asString();
        seod021_VATRate = sfqnl_GetVATRate(items.fieldByName("VATCode").asString(), today);
        bool found = false;
        if (!seod_EOD021_Read_STKMaster(found, why)) {
            run.failed(why);
            continue;
        }
        if (!found) {
            bool other = false;
            if (!seod_EOD021_OtherLinkCodes(other, why))
                run.failed(why);
            else if (other)
                otherLinks.codes.push_back(seod021_StockCode + "/" + seod021_LinkCode);
            continue;
        }
        if (!seod_EOD021_Costs(why)) {
            run.failed(why);
            continue;
        }
        if (items.fieldByName("StockType").asString() == "P") {
            if (!seod_EOD021_Parent_Items(why)) run.failed(why);
        } else {
            seod_EOD021_Normal_Items();
        }
        if (++handled % kItemsPerBatch == 0) {
            reads.close();
            if (!seod_EOD021_ExecBatch()) {
                items.clear();
                return false;
            }
            reads.open();
        }
    }
    reads.close();
    items.clear();
    otherLinks.log("item(s) held at the branches only under other link codes");
    return seod_EOD021_ExecBatch();
}

// Every kit through the kit-cost calculation, after the items' costs are
// stored. A kit without components is a state of the data, not a failure.
void seod_EOD021_ReCalc_KITItems(StepRun& run) {
    Dataset& kits = gData.vQuery3;
    try {
        kits = gData.Quenlar.query("SELECT T0.StockCode, (SELECT COUNT(*) FROM GSMKitMaster T1 WITH (NOLOCK) WHERE "
                                   "T1.StockCode = T0.StockCode) AS Components FROM GSMMaster T0 WITH (NOLOCK)  "
                                   "WHERE T0.StockType = " + wr_Quote("K") + " ORDER BY T0.StockCode ");
    } catch (const DbError& e) {
        kits.clear();
        step_SQLErrorDlg(kStep.code, "seod_EOD021_Read_KITItems", "GSMMaster", e.what());
        run.failed(std::string("SQL Error on Table: GSMMaster (kits) :- ") + e.what());
        return;
    }
    Skipped empty;
    for (kits.first(); !kits.eof(); kits.next()) {
        const std::string code = kits.fieldByName("StockCode").asString();
        if (kits.fieldByName("Components").asInteger() == 0) {
            empty.codes.push_back(code);
            continue;
        }
        gErrorMsg.clear();
        if (gskc_CalcKitCost(code, "Y")) continue;
        // A kit left at its old cost is reported, not passed over.
        const std::string why = !gskc_ReturnMsg.empty() ? gskc_ReturnMsg
                                : !gErrorMsg.empty()    ? gErrorMsg
                                                        : std::string("kit cost not calculated");
        run.failed("Kit " + code + ": " + why);
    }
    kits.clear();
    empty.log("kit(s) without components");
}

} // namespace

bool seod_EOD021() {
    StepRun run(kStep);
    if (!run.start(gBranch, kStep.desc)) return false;
    if (!seod_EOD021_Process_GSMMaster(run)) return run.fail("Cost update batch failed: " + gErrorMsg);
    seod_EOD021_ReCalc_KITItems(run);
    return run.finish(kStep.desc + " - Completed");
}

} // namespace qnl
