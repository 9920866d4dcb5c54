/*
 * Builds the INSERT statements that post one document to the ledger table GLGAccTxans, and draws
 * the trace numbers that tie its lines together. TGlgPosting::Build checks the fields, period,
 * links and totals, draws a number, and then appends the lines as SQL text to zReturnSQL, which is
 * not executed here. Numbers come from a row of SYSNumbers, either one at a time or out of a block
 * held by a living GlgTraceReserve, which postings find through a file-level pointer. The steps
 * rely on what earlier ones stored, such as zAP, zLinks, zSplits, zPostVariance and GLTrace, so
 * their order matters.
 */
#include "writers/glgposting.h"

#include <cstring>
#include <fstream>
#include <utility>

#include "common/config.h"
#include "common/routines.h"
#include "platform/os/folders.h"

namespace qnl {

namespace {

using GlgCol = Column<TGlgLine>;

// A column added to this macro list reaches the sets of glg_Columns and the table spec, but not
// glg_GroupColumns, which is built from a list of its own.
const std::vector<GlgCol>& allColumns() {
    using Self = TGlgLine;
    using Col = GlgCol;
    static const std::vector<Col> cols = {QNL_GLGACCTXANS_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

// Names are compared exactly, case included. A name that matches no column removes nothing and
// raises no error, so a renamed column must be renamed in the calls too.
std::vector<GlgCol> without(std::initializer_list<const char*> names) {
    std::vector<GlgCol> out;
    for (const auto& c : allColumns()) {
        bool skip = false;
        for (const char* n : names) skip = skip || std::strcmp(c.name, n) == 0;
        if (!skip) out.push_back(c);
    }
    return out;
}

// Amounts compared with 0.1 held more precisely than a Double, so that a
// variance of exactly 0.10 is refused.
constexpr long double kTolerance = 0.1L;

} // namespace

// The sets are statics built once, so the returned reference stays valid for the life of the
// program. Contra and Split fall out of the switch to share the set without ReconNo, and a new
// kind added without a case would get that set as well.
const std::vector<Column<TGlgLine>>& glg_Columns(GlgLineKind kind) {
    static const std::vector<GlgCol> linked = allColumns();
    static const std::vector<GlgCol> contra = without({"ReconNo"});
    static const std::vector<GlgCol> discount = without({"VATAmount", "ReconNo"});
    switch (kind) {
    case GlgLineKind::Linked: return linked;
    case GlgLineKind::Discount: return discount;
    case GlgLineKind::Contra:
    case GlgLineKind::Split: break;
    }
    return contra;
}

const std::vector<Column<TGlgLine>>& glg_GroupColumns() {
    using Self = TGlgLine;
    using Col = GlgCol;
    static const std::vector<Col> cols = {QNL_GLGGROUP_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

TableSpec glg_TableSpec() {
    return {"GLGAccTxans", columnSpecs(allColumns()), {}, {{"CO", "GLTrace"}, {"CO", "GLAccNo", "AP"}}};
}

// The pair CO and GLSplitNo at the end is what ReadSplits and DeleteSplitLines select by.
TableSpec glg_SplitsTableSpec() {
    return {"TempGLGSplits",
            {{"CO", ColKind::Text}, {"GLSplitNo", ColKind::Int}, {"GLAccNo", ColKind::Int},
             {"Amount", ColKind::Float}, {"VATAmount", ColKind::Float}, {"Details", ColKind::Text}},
            {},
            {{"CO", "GLSplitNo"}}};
}

std::string glg_LineSQL(GlgLineKind kind, const TGlgLine& line) {
    return wr_InsertSQL("GLGAccTxans", glg_Columns(kind), line);
}

// The inner join drops a link whose account is not in GLGAccMaster, so such a link is absent from
// the result rather than reported. The sort by account also decides which tax line takes the
// rounding variance in WriteLinkedLines.
std::string glg_LinksSQL(const std::string& co, const std::string& txTp) {
    return "SELECT * FROM GLGTxTpLinks T0 WITH (NOLOCK)  INNER JOIN GLGAccMaster T1 WITH (NOLOCK) "
           " ON T0.[CO] = T1.[CO]  AND T0.[GLAccNo] = T1.[GLAccNo]  WHERE T0.[CO] = " +
           wr_Quote(co) + " AND T0.[TxTp] = " + wr_Quote(txTp) + " ORDER BY T0.[GLAccNo] ";
}

bool glg_DrawNumber(Connection& conn, int64_t recID, int64_t& number, std::string& error) {
    return glg_DrawNumbers(conn, recID, 1, number, error);
}

// Number holds the last number used, so a draw raises it by count and returns the end of the new
// block: 500 with a count of 10 becomes 510, and the caller owns 501 to 510. When the draw joins a
// caller's transaction, a rollback there also undoes the draw.
bool glg_DrawNumbers(Connection& conn, int64_t recID, int count, int64_t& last, std::string& error) {
    error.clear();
    last = 0;
    const std::string id = wr_Quote(recID);
    // Inside a caller's transaction the draw joins it (it cannot commit alone).
    const bool own = !conn.inTransaction();
    try {
        if (own) conn.startTransaction();
        // The UPDATE comes before the SELECT because it locks the row until the transaction ends.
        // The SELECT then reads this draw's own result; read first, two sessions could see the
        // same number.
        conn.execute("UPDATE SYSNumbers SET Number = Number + " + wr_IntToStr(count) + " WHERE RecID = " + id);
        Dataset ds = conn.query("SELECT NUMBER FROM SYSNUMBERS WHERE RecID = " + id);
        // An UPDATE that matches no row is not an error in SQL, so a missing numbering record
        // shows up only here.
        if (ds.isEmpty()) throw DbError("Numbering record " + std::to_string(recID) + " disappeared");
        ds.first();
        last = ds.fieldByName("NUMBER").asInteger();
        if (own) conn.commit();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        // A transaction the caller started is left open on failure: rolling it back is the
        // caller's decision, and false with the error text is the signal for it.
        if (own) {
            try {
                if (conn.inTransaction()) conn.rollback();
            } catch (const std::exception&) {
            }
        }
        last = 0;
        return false;
    }
}

// ---- GlgTraceReserve ---------------------------------------------------------------

namespace {
GlgTraceReserve* gTraceReserve = nullptr;   // the innermost living reserve
} // namespace

// Living reserves form a stack linked through outer_, with the newest on top. They must be
// destroyed in reverse order of creation, as local variables are, or gTraceReserve would point to
// a dead object. The pointer has no locking, so reserves and the postings using them belong on one
// thread.
GlgTraceReserve::GlgTraceReserve(Connection& conn, std::string co)
    : conn_(conn), co_(std::move(co)), outer_(gTraceReserve) {
    gTraceReserve = this;
}

GlgTraceReserve::~GlgTraceReserve() {
    giveBack();
    gTraceReserve = outer_;
}

// With the block 501 to 510 and 501 to 503 taken, next_ is 504 and Number goes back to 503,
// provided it is still 510. If another draw has moved it to 511, the WHERE matches nothing and 504
// to 510 stay a gap. Both callers make sure a transaction is open first.
void GlgTraceReserve::returnLeft() {
    if (left() == 0) return discard();
    // Only a series that still ends at the block can take it back: a number
    // drawn after it by anyone else must never be handed out twice.
    conn_.execute("UPDATE SYSNumbers SET Number = " + wr_IntToStr(next_ - 1) + " WHERE RecID = " + wr_Quote(recID_) +
                  " AND Number = " + wr_IntToStr(last_));
    discard();
}

// Replaces whatever is left with a fresh block of count numbers; a count of 0 only gives the rest
// back. Return and draw share one transaction: with 504 to 510 left and Number at 510, it drops to
// 503 and rises by 10 to 513, so the new block is 504 to 513 without a gap.
bool GlgTraceReserve::fill(int count, std::string& error) {
    error.clear();
    const bool own = !conn_.inTransaction();
    try {
        if (own) conn_.startTransaction();
        returnLeft();
        if (count > 0) {
            // The numbering record is looked up once per reserve and its ID kept for later fills.
            if (recID_ == 0) {
                Dataset ds = conn_.query("SELECT RECID FROM SYSNUMBERS WITH (NOLOCK) WHERE CO = " + wr_Quote(co_) +
                                         " AND MODCODE = " + wr_Quote("GLG") + " AND TXTP = " + wr_Quote("GLGTRC"));
                if (ds.isEmpty()) throw DbError("NO Trace Numbering Record Found for Company : " + co_);
                ds.first();
                recID_ = ds.fieldByName("RECID").asInteger();
            }
            int64_t last = 0;
            std::string why;
            // A transaction is already open here, so the draw joins it. Its failure is thrown on
            // so that the catch below also undoes the numbers just given back.
            if (!glg_DrawNumbers(conn_, recID_, count, last, why)) throw DbError(why);
            next_ = last - count + 1;
            last_ = last;
        }
        if (own) conn_.commit();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        // The block is dropped on failure, so take cannot hand out numbers whose draw may have
        // been rolled back.
        discard();
        if (own) {
            try {
                if (conn_.inTransaction()) conn_.rollback();
            } catch (const std::exception&) {
            }
        }
        return false;
    }
}

// Does nothing while a transaction is open on the connection; the unused numbers then stay a gap.
// Called from the destructor, it reports no failure, since an exception leaving a destructor would
// end the program.
void GlgTraceReserve::giveBack() {
    if (left() == 0 || conn_.inTransaction()) return;
    try {
        conn_.startTransaction();
        returnLeft();
        conn_.commit();
    } catch (const std::exception&) {
        discard();   // the numbers left stay a gap
        try {
            if (conn_.inTransaction()) conn_.rollback();
        } catch (const std::exception&) {
        }
    }
}

// Searches from the innermost reserve outwards for the same connection object and the same
// company. The first match decides: if it is empty the answer is false, even when an outer reserve
// for that company still has numbers. On false, number is untouched and the caller must draw for
// itself.
bool GlgTraceReserve::take(Connection& conn, const std::string& co, int64_t& number) {
    for (GlgTraceReserve* r = gTraceReserve; r; r = r->outer_) {
        if (&r->conn_ != &conn || r->co_ != co) continue;
        if (r->left() == 0) return false;
        number = r->next_++;
        return true;
    }
    return false;
}

// ---- TGlgPosting -----------------------------------------------------------------

void TGlgPosting::InitVars() {
    // Clears the inputs and the working results of an earlier posting. The connections zConn and
    // zLocalDB and the text in zReturnSQL are not touched.
    CO.clear(); TxTp.clear(); TranDate.clear(); Details.clear();
    AmntIncl = AmntExcl = AmntTax = AmntCost = AmntExempt = 0;
    DocDiscount = DocDiscVAT = DocChgExcl = DocChgIncl = DocChgVAT = 0;
    SourceBranch.clear(); Remarks.clear(); Account.clear(); DocNo.clear(); DocTxTp.clear();
    Ref1.clear(); Ref2.clear(); Ref3.clear(); CostCenter.clear(); VATCode.clear();
    Reversal = "N"; Recon = "N"; ReconDate.clear(); PostingDate.clear();
    DTODate.clear(); DTOTime.clear(); DTOUser.clear(); DTOMacID.clear();
    ContraAccNo = 0; ContraAmount = 0; ContraDrCr.clear();
    AllowPrevPost = "N";
    SplitPost = false; SplitDRCR.clear(); GLSplitNo = 0; GLTrace = 0;
    zLinks.clear(); zSplits.clear();
    zPostDR = zPostCR = zPostVariance = 0;
    zAP = 0; zDiscAccNo = 0; zDiscVATAccNo = 0; zDiscSide.clear();
}

// The blank checks return at once, while the amount and contra checks only record an error and let
// the defaults be filled; failed() further down turns those into false. The defaults are written
// into the fields themselves, so a second Build without InitVars keeps the first one's date and
// time.
bool TGlgPosting::ValidateFields() {
    if (wr_Blank(CO)) { setError("1", "Company Code is Blank"); return false; }
    if (wr_Blank(TxTp)) { setError("2", "Transaction Type is Blank"); return false; }
    if (wr_Blank(TranDate)) { setError("3", "Transaction DATE is Blank"); return false; }
    if (wr_Blank(SourceBranch)) { setError("4", "Source Branch is Blank"); return false; }
    if (AmntIncl == 0 && AmntExcl == 0 && AmntTax == 0 && AmntCost == 0)
        setError("5", "Exclusive/Inclusive/Tax/Cost Amounts are both Blank");
    if (wr_Blank(DTODate)) DTODate = wr_MachineDate();
    if (wr_Blank(DTOTime)) DTOTime = wr_MachineTime();
    if (wr_Blank(DTOUser)) DTOUser = "SYSTEM";
    if (wr_Blank(DTOMacID)) DTOMacID = "00-00-00-00";
    if (ContraAccNo != 0) {
        // Written as a negation so that zero, negative amounts and NaN are all refused.
        if (!(ContraAmount > 0)) setError("99", "Contra Account has no Amount");
        if (wr_Blank(ContraDrCr)) setError("99", "Contra Account Debit/Credit Indicator Not entered");
    }
    // Must follow the DTODate default above, or a posting with both dates blank would keep a blank
    // PostingDate.
    if (wr_Blank(PostingDate)) PostingDate = DTODate;
    if (failed()) return false;
    // No ledger account is defined for document charges or a document
    // discount: posting them would leave unbalanced lines or lines on account 0.
    if (DocChgExcl != 0 || DocChgIncl != 0 || DocChgVAT != 0) {
        setError("99", "Document Charges cannot be posted: no Ledger Account is defined for them");
        return false;
    }
    if (DocDiscount != 0 || DocDiscVAT != 0) {
        setError("99", "Document Discount cannot be posted: no Ledger Account is defined for it");
        return false;
    }
    return true;
}

// Finds the period whose dates enclose TranDate, both ends included, and keeps its number in zAP
// for the lines. If several periods match, the first row returned is used.
bool TGlgPosting::CheckPeriod() {
    const std::string sql = "SELECT * FROM SYSAP WITH (NOLOCK)\n WHERE [CO] = " + wr_Quote(CO) +
                            "\n AND [FromDate] <= " + wr_Quote(TranDate) + "\n AND [ToDate] >= " + wr_Quote(TranDate);
    Dataset ds;
    std::string err;
    if (!lookup(sql, ds, err)) {
        setError("99", "SQL Error Reading SYSAP - " + err);
        return false;
    }
    if (ds.isEmpty()) {
        setError("99", "Accounting Period NOT FOUND for : " + TranDate);
        return false;
    }
    zAP = static_cast<int>(ds.fieldByName("AP").asInteger());
    const std::string active = ds.fieldByName("APACTIVE").asString();
    const std::string open = ds.fieldByName("APOPEN").asString();
    if (active == "Y" && open == "Y") return true;
    // Any value of AllowPrevPost other than "N" lets the posting into a closed or inactive period.
    // Past this point only an explicit "N" flag refuses, and a period that is both closed and
    // inactive is reported as closed.
    if (AllowPrevPost != "N") return true;
    if (open == "N") {
        setError("99", "Account Period : " + std::to_string(zAP) + " IS CLOSED");
        return false;
    }
    if (active == "N") {
        setError("99", "Account Period : " + std::to_string(zAP) + " IS INACTIVE");
        return false;
    }
    return true;
}

// Loads the accounts this transaction type posts to. A failed query and an empty result give the
// same error 80.
bool TGlgPosting::GetLinks() {
    zLinks.clear();
    const std::string sql = glg_LinksSQL(CO, TxTp);
    Dataset ds;
    std::string err;
    const bool ok = lookup(sql, ds, err);
    if (!ok || ds.isEmpty()) {
        setError("80", "Linked Transaction Types NOT FOUND for : [" + CO + "] - " + TxTp);
        return false;
    }
    // Positions are resolved once, before the loop. GLAccNo occurs in both joined tables, but the
    // join makes the two values equal, so it does not matter which one is found.
    const int cAcc = ds.columnIndex("GLAccNo"), cType = ds.columnIndex("AmountType"), cSide = ds.columnIndex("DrCr");
    if (cAcc < 0 || cType < 0 || cSide < 0) {
        setError("80", "Linked Transaction Types NOT FOUND for : [" + CO + "] - " + TxTp);
        return false;
    }
    for (ds.first(); !ds.eof(); ds.next()) {
        Link l{static_cast<int>(ds.field(cAcc).asInteger()), ds.field(cType).asString(), ds.field(cSide).asString()};
        if (l.amountType != "I" && l.amountType != "E" && l.amountType != "T" && l.amountType != "C" &&
            l.amountType != "X") {
            // A stored link of an unknown kind has no amount: refuse rather than guess.
            setError("80", "Linked Account " + std::to_string(l.accNo) + " has an unknown Amount Type '" + l.amountType +
                               "' for : [" + CO + "] - " + TxTp);
            return false;
        }
        zLinks.push_back(std::move(l));
    }
    return true;
}

// Verify and WriteLinkedLines both take their amounts from here, so what is checked is what is
// written. The final 0 is not reached for links loaded by GetLinks, which refuses other types.
double TGlgPosting::linkAmount(const Link& l) const {
    if (l.amountType == "I") return AmntIncl;
    if (l.amountType == "E") return AmntExcl;
    if (l.amountType == "T") return AmntTax;
    if (l.amountType == "C") return AmntCost;
    if (l.amountType == "X") return AmntExempt;
    return 0;
}

// Also used for split accounts, although its messages speak of a contra account; ReadSplits
// therefore rewrites the error 80 text.
bool TGlgPosting::CheckAccount(int accNo) {
    const std::string sql = "SELECT RecID FROM GLGAccMaster WITH (NOLOCK)  WHERE CO = " + wr_Quote(CO) +
                            " AND GLAccNo = " + wr_Quote(accNo);
    Dataset ds;
    std::string err;
    if (!lookup(sql, ds, err)) {
        setError("90", "SQL Error Reading Contra Account SQL : " + err);
        return false;
    }
    if (ds.isEmpty()) {
        setError("80", "Contra GL Account NOT FOUND for : [" + CO + "] - " + std::to_string(accNo));
        return false;
    }
    return true;
}

// Reads the split rows from the till database into zSplits, while their accounts are checked in
// GLGAccMaster. No rows at all is not an error here; a side left short by that shows up as a
// mismatch in Verify.
bool TGlgPosting::ReadSplits() {
    zSplits.clear();
    const std::string sql = "SELECT * FROM TempGLGSplits WITH (NOLOCK) WHERE [CO] = " + wr_Quote(CO) +
                            " AND [GLSplitNo] = " + wr_Quote(GLSplitNo);
    Dataset ds;
    std::string err;
    bool ok = false;
    if (!zLocalDB || !zLocalDB->isOpen()) {
        err = "No till database connection";
    } else {
        try {
            ds = zLocalDB->query(sql);
            ok = true;
        } catch (const std::exception& e) {
            err = e.what();
        }
    }
    if (!ok) {
        setError("91", "SQL Error Reading : TempGLGSPlits\r" + err);
        return false;
    }
    for (ds.first(); !ds.eof(); ds.next()) {
        Split s{static_cast<int>(ds.fieldByName("GLAccNo").asInteger()), ds.fieldByName("Amount").asFloat(),
                ds.fieldByName("VATAmount").asFloat(), ds.fieldByName("Details").asString()};
        if (s.accNo == 0) continue;           // account 0: neither counted nor written
        // A split line on a missing account fails the posting before anything
        // is drawn or deleted.
        if (!CheckAccount(s.accNo)) {
            if (zErrorCode == "80")
                setError("80", "Split GL Account NOT FOUND for : [" + CO + "] - " + std::to_string(s.accNo) +
                                   " (Split No " + std::to_string(GLSplitNo) + ")");
            return false;
        }
        zSplits.push_back(std::move(s));
    }
    return true;
}

// Adds up both sides exactly as the lines will be written: anything other than "D" counts as
// credit, and a contra account takes precedence over splits. A split counts net of VAT, so an
// amount of 115.00 with 15.00 VAT adds 100.00.
bool TGlgPosting::Verify() {
    zPostDR = 0;
    zPostCR = 0;
    for (const auto& l : zLinks) (l.drCr == "D" ? zPostDR : zPostCR) += linkAmount(l);
    if (ContraAccNo != 0) {
        if (!CheckAccount(ContraAccNo)) return false;
        (ContraDrCr == "D" ? zPostDR : zPostCR) += ContraAmount;
    } else if (SplitPost) {
        if (!ReadSplits()) return false;
        for (const auto& s : zSplits) (SplitDRCR == "D" ? zPostDR : zPostCR) += s.amount - s.vatAmount;
    }
    const double dr = sfg_RoundTo(zPostDR + DocChgExcl, 2);
    const double cr = sfg_RoundTo(zPostCR - (DocDiscount - DocDiscVAT), 2);
    // The difference is rounded again because subtracting two rounded values brings back binary
    // noise: 100.10 less 100.00 comes out slightly below 0.10 and would pass the limit. Rounded,
    // it is 0.10 and is refused, while 0.09 is accepted and left for a tax line to absorb.
    zPostVariance = sfg_RoundTo(dr - cr, 2);
    const long double v = zPostVariance;
    if (v >= kTolerance || v <= -kTolerance) {
        setError("999", "TxTp : " + TxTp + " - Account: " + Account + " - DocNo: " + DocNo +
                            "\rDr/Cr Posting Mismatch. DR = " + wr_FloatToStr(dr) + " - CR = " + wr_FloatToStr(cr));
        return false;
    }
    return true;
}

// Uses a reserved number when there is one and draws its own otherwise. It dereferences zConn,
// which Build checks beforehand. The range test protects the narrowing to the int GLTrace.
bool TGlgPosting::DrawTrace() {
    int64_t number = 0;
    if (!GlgTraceReserve::take(*zConn, CO, number) && !DrawOwnTrace(number)) return false;
    if (number <= 0 || number > INT32_MAX) {
        setError("99", "Trace Number " + std::to_string(number) + " is out of range for Company : " + CO);
        return false;
    }
    GLTrace = static_cast<int>(number);
    return true;
}

// Only RECID is used from this read, which takes no locks and may be out of date. The number
// handed out comes from glg_DrawNumber. Outside a transaction that draw commits on its own, so a
// posting that fails later leaves a gap.
bool TGlgPosting::DrawOwnTrace(int64_t& number) {
    const std::string sql = "SELECT RECID, NUMBER FROM SYSNUMBERS WITH (NOLOCK) WHERE CO = " + wr_Quote(CO) +
                            " AND MODCODE = " + wr_Quote("GLG") + " AND TXTP = " + wr_Quote("GLGTRC");
    Dataset ds;
    std::string err;
    if (!lookup(sql, ds, err)) {
        setError("99", "SQL Error Reading SYSNUMBERS - " + err);
        return false;
    }
    if (ds.isEmpty()) {
        setError("99", "NO Trace Numbering Record Found for Company : " + CO);
        return false;
    }
    if (!glg_DrawNumber(*zConn, ds.fieldByName("RECID").asInteger(), number, err)) {
        setError("99", "SQL Error Updating SYSNUMBERS - " + err);
        return false;
    }
    return true;
}

// Fills what the lines of a posting have in common; account, side and amounts are left to the
// caller. It copies GLTrace and zAP, so it is of use only after DrawTrace and CheckPeriod.
TGlgLine TGlgPosting::baseLine() const {
    TGlgLine l;
    l.CO = CO;
    l.GLTrace = GLTrace;
    l.AP = zAP;
    l.TranDate = TranDate;
    l.TxTp = TxTp;
    l.Details = Details;
    l.SourceBranch = SourceBranch;
    l.Remarks = Remarks;
    l.Account = Account;
    l.DocNo = DocNo;
    l.DocTxTp = DocTxTp;
    l.Ref1 = Ref1; l.Ref2 = Ref2; l.Ref3 = Ref3;
    l.VATCode = VATCode;
    l.CostCenter = CostCenter;
    l.Reversal = Reversal;
    l.Recon = Recon;
    l.ReconDate = ReconDate;
    l.PostingDate = PostingDate;
    l.DTODate = DTODate;
    l.DTOTime = DTOTime;
    l.DTOUser = DTOUser;
    l.DTOMacID = DTOMacID;
    return l;
}

void TGlgPosting::append(GlgLineKind kind, const TGlgLine& line) {
    zReturnSQL += glg_LineSQL(kind, line);
    zReturnSQL += ";";
}

// Writes one line for each link with an amount. Zero amounts are skipped before the variance is
// considered, so a tax link without tax cannot take it.
void TGlgPosting::WriteLinkedLines() {
    bool varianceTaken = false;
    for (const auto& link : zLinks) {
        double amount = linkAmount(link);
        if (amount == 0) continue;
        const bool debit = link.drCr == "D";
        // The rounding variance goes onto one tax line only (the first in
        // account order), so the posted lines balance.
        if (link.amountType == "T" && zPostVariance != 0 && !varianceTaken) {
            // The variance is debit less credit. With 115.00 debit against 100.00 and 14.97 tax on
            // credit it is 0.03, and the tax line becomes 15.00. On a debit tax line it is
            // subtracted instead.
            amount = debit ? amount - zPostVariance : amount + zPostVariance;
            varianceTaken = true;
        }
        TGlgLine l = baseLine();
        l.GLAccNo = link.accNo;
        l.Debit = debit ? amount : 0;
        l.Credit = debit ? 0 : amount;
        l.Amount = amount;
        l.DrCr = link.drCr;
        // Only the inclusive and exclusive lines carry the VAT code and the tax amount; the other
        // kinds have both cleared.
        if (link.amountType == "I" || link.amountType == "E") {
            l.VATAmount = AmntTax;
            zDiscSide = link.drCr;
        } else {
            l.VATCode.clear();
            l.VATAmount = 0;
        }
        l.DTODate = wr_Cut(DTODate, 10);
        l.DTOTime = wr_Cut(DTOTime, 8);
        append(GlgLineKind::Linked, l);
    }
}

// The account was already checked in Verify and is checked again here. A false at this point comes
// after the linked lines were appended, so zReturnSQL is then incomplete and must not be run.
bool TGlgPosting::WriteContraLine() {
    if (!CheckAccount(ContraAccNo)) return false;
    TGlgLine l = baseLine();
    l.GLAccNo = ContraAccNo;
    l.DrCr = ContraDrCr;
    l.Amount = ContraAmount;
    l.Debit = ContraDrCr == "D" ? ContraAmount : 0;
    l.Credit = ContraDrCr == "D" ? 0 : ContraAmount;
    l.VATAmount = 0;
    append(GlgLineKind::Contra, l);
    return true;
}

// Writes the same net amounts that Verify counted. The VAT part is only recorded in VATAmount and
// is not in the debit or credit.
void TGlgPosting::WriteSplitLines() {
    for (const auto& s : zSplits) {
        TGlgLine l = baseLine();
        l.GLAccNo = s.accNo;
        l.Details = wr_Blank(s.details) ? Details : s.details;
        const double net = s.amount - s.vatAmount;
        l.DrCr = SplitDRCR;
        l.Debit = SplitDRCR == "D" ? net : 0;
        l.Credit = SplitDRCR == "D" ? 0 : net;
        l.Amount = net;
        l.VATAmount = s.vatAmount;
        append(GlgLineKind::Split, l);
    }
}

// Removes the rows at once on the till connection rather than adding the statement to zReturnSQL.
// A failure does not reach Build's result.
void TGlgPosting::DeleteSplitLines() {
    const std::string sql = "DELETE FROM TempGLGSplits  WHERE [CO] = " + wr_Quote(CO) +
                            " AND GLSplitNo = " + wr_Quote(GLSplitNo);
    bool ok = false;
    if (zLocalDB && zLocalDB->isOpen()) {
        const bool own = !zLocalDB->inTransaction();
        try {
            if (own) zLocalDB->startTransaction();
            zLocalDB->execute(sql);
            if (own) zLocalDB->commit();
            ok = true;
        } catch (const std::exception&) {
            try {
                if (own && zLocalDB->inTransaction()) zLocalDB->rollback();
            } catch (const std::exception&) {
            }
        }
    }
    if (!ok) {
        // The posting stands; the statement is kept for whoever clears the till,
        // in the program home whatever the current folder is.
        os::writeTextFile(gEXEPath + kSplitDeleteFailFile, sql);
    }
}

// The checks come before the draw so that a refused posting uses up no trace number. True means
// that zReturnSQL holds the complete set of lines.
bool TGlgPosting::Build() {
    zLinks.clear();
    zSplits.clear();
    zDiscSide.clear();
    if (!ValidateFields()) return false;
    if (!CheckPeriod()) return false;
    if (!GetLinks()) return false;
    if (!Verify()) return false;
    // Cleared only now, so after a failed check zReturnSQL still holds the text of an earlier
    // Build; callers must go by the result.
    zReturnSQL.clear();
    if (!zConn) { setError("99", "SQL Error Reading SYSNUMBERS - No database connection"); return false; }
    if (!DrawTrace()) return false;
    WriteLinkedLines();
    // With a contra account set, SplitPost is ignored and the split rows stay in the till
    // database. Deleting them is the last step because nothing after it can make Build fail.
    if (ContraAccNo != 0) {
        if (!WriteContraLine()) return false;
    } else if (SplitPost) {
        WriteSplitLines();
        DeleteSplitLines();
    }
    return true;
}

} // namespace qnl
