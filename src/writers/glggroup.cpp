/*
 * Posts the rows of the grid grdPostGL as the ledger lines of one document, working from the sglg_
 * variables that the caller fills beforehand. The totals are compared first and a small difference
 * is pushed into one row; then one trace number is drawn, and an INSERT for each row with an
 * amount goes to the shared batch through sfg_AddSQL. The comparison and the draw both come before
 * the first sfg_AddSQL call, so a false result has queued nothing.
 */
#include "writers/glggroup.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "writers/glgposting.h"

namespace qnl {

namespace {
constexpr int kColAccNo = 0, kColDrCr = 4, kColDebit = 6, kColCredit = 7;

std::string orNow(const std::string& given, const std::string& fallback) {
    return wr_Blank(given) ? fallback : given;
}
} // namespace

bool sglg_Group_PostGL() {
    sglg_ReturnMsg.clear();
    WorkTable& grid = grdPostGL;
    // Row 0 is left out of each loop below. A grid holding only that row totals zero on both
    // sides, still draws a trace number, and returns true with nothing queued.
    const int lastRow = grid.rowCount() - 1;

    const std::string postingDate = wr_Blank(sglg_TranDate) ? sfg_Date(0) : sglg_TranDate;
    const std::string dtoDate = wr_Blank(sglg_DTODate) ? sfg_Date(0) : sglg_DTODate;
    const std::string dtoTime = orNow(sglg_DTOTime, sfg_Time());
    const std::string dtoUser = orNow(sglg_DTOUser, gUserCode);
    const std::string dtoMacID = orNow(sglg_DTOMacID, gPCName);

    double d = 0, c = 0;
    for (int r = 1; r <= lastRow; ++r) {
        d += grid.cellFloat(kColDebit, r);
        c += grid.cellFloat(kColCredit, r);
    }
    const double diff = std::fabs(d - c);
    // 0.1 held more precisely than a Double: a difference of the Double 0.1 is above it.
    if (static_cast<long double>(diff) > 0.1L) {
        sglg_ReturnMsg = "Debit vs Credit Totals DO NOT MATCH\rCheck Ledger Setup for Stock Items\rDebit : " +
                         wr_FloatToStr(d, 12) + "\r" + "Credit : " + wr_FloatToStr(c, 12);
        return false;
    }
    // Totals of 100.00 debit and 99.95 credit give a diff of 0.05 and pick the credit column,
    // where the first non-zero row not on the excluded account is raised by 0.05. The smaller side
    // is raised; the larger one is not lowered. The change is made in the grid itself, so the loop
    // that queues the lines reads the adjusted amount.
    if (diff > 0) {
        const bool toCredit = d > c;
        const int col = toCredit ? kColCredit : kColDebit;
        const std::string& excluded = gParam_GLG[4];
        for (int r = 1; r <= lastRow; ++r) {
            if (wr_Trim(grid.cell(kColAccNo, r)) == excluded) continue;
            const double v = grid.cellFloat(col, r);
            if (v == 0) continue;
            grid.setCell(col, r, wr_FloatToStr(v + diff));
            break;
        }
    }

    std::string traceText;
    int64_t reserved = 0;
    try {
        // A number from a block already reserved on this connection for this company is taken
        // first, without a database call. The general number generator is asked only when there is
        // none.
        traceText = GlgTraceReserve::take(gData.Quenlar, gCO, reserved) ? std::to_string(reserved)
                                                                         : sld_GenerateDocNo(gCO, gBranch, "GLG", "GLGTRC");
    } catch (const RaisedError& e) {
        // No number is no posting: the reason goes back to the caller.
        sglg_GLTrace = 0;
        sglg_ReturnMsg = std::string("NO Trace Number could be drawn for Company : ") + gCO + "\r" + e.what();
        return false;
    }
    char* end = nullptr;
    const long long trace = std::strtoll(traceText.c_str(), &end, 10);
    // Text such as "12A" stops strtoll before its end, and a value above INT32_MAX does not fit
    // sglg_GLTrace. Both become 0 and are refused just below.
    sglg_GLTrace = (end && *end == '\0' && trace > 0 && trace <= INT32_MAX) ? static_cast<int>(trace) : 0;
    // A failed number generator answers "0": lines under trace 0 could never
    // be told apart, so the posting is refused.
    if (sglg_GLTrace == 0) {
        sglg_ReturnMsg = "NO Trace Number could be drawn for Company : " + gCO + " (GLG/GLGTRC returned \"" + traceText +
                         "\")";
        return false;
    }

    std::string details = sglg_Details;
    // For these three types the text is composed from account and name, and the caller's
    // sglg_Details is ignored.
    if (sglg_TxTp == "POSASL")
        details = wr_Cut("ACCOUNT SALE: [" + sglg_Account + "] " + wr_Trim(sglg_Name), 50);
    else if (sglg_TxTp == "POSART")
        details = wr_Cut("ACCOUNT RETURN: [" + sglg_Account + "] " + wr_Trim(sglg_Name), 50);
    else if (sglg_TxTp == "POSVRI")
        details = wr_Cut("LOYALTY POINTS REDEEM : [" + sglg_Account + "] " + wr_Trim(sglg_Name), 50);

    for (int r = 1; r <= lastRow; ++r) {
        const double debit = grid.cellFloat(kColDebit, r);
        const double credit = grid.cellFloat(kColCredit, r);
        if (debit == 0 && credit == 0) continue;
        TGlgLine l;
        l.CO = gCO;
        l.GLAccNo = static_cast<int>(grid.cellInt(kColAccNo, r));
        l.GLSubAccNo = 0;
        l.GLTrace = sglg_GLTrace;
        l.AP = sglg_AP;
        l.TranDate = sglg_TranDate;
        l.TxTp = sglg_TxTp;
        l.Details = details;
        l.Debit = debit;
        l.Credit = credit;
        l.Amount = debit > 0 ? debit : credit;
        l.DrCr = grid.cell(kColDrCr, r);
        l.SourceBranch = sglg_SourceBranch;
        l.Account = sglg_Account;
        l.DocNo = sglg_DocNo;
        l.DTODate = dtoDate;
        l.DTOTime = dtoTime;
        l.DTOUser = dtoUser;
        l.DTOMacID = dtoMacID;
        l.DocTxTp = sglg_TxTp;
        l.Reversal = "N";
        l.Recon = "N";
        l.PostingDate = postingDate;
        l.VATCode = sglg_VATCode;
        sfg_AddSQL(wr_InsertSQL("GLGAccTxans", glg_GroupColumns(), l));
    }
    return true;
}

} // namespace qnl
