#pragma once
// Ledger posting engine: one business transaction becomes GLGAccTxans lines on
// the accounts linked to its transaction type, after the period check and the
// debit/credit verification. Two writes commit at once: the next trace number
// (SYSNUMBERS, series GLG/GLGTRC), unless a reserve put it aside beforehand,
// and the removal of used split lines (till).
#include <cstdint>
#include <string>
#include <vector>

#include "writers/writer.h"

namespace qnl {

// One ledger line: the values of every GLGAccTxans column either statement writes.
struct TGlgLine {
    std::string CO;
    int GLAccNo = 0;
    int GLSubAccNo = 0;
    int GLTrace = 0;
    int AP = 0;
    std::string TranDate, TxTp, Details;
    double Debit = 0, Credit = 0, Amount = 0;
    std::string DrCr, SourceBranch, Remarks, Account, DocNo, DocTxTp, Ref1, Ref2, Ref3, VATCode;
    double VATAmount = 0;
    std::string CostCenter, Reversal, Recon, ReconDate;
    int ReconNo = 0;
    std::string PostingDate, DTODate, DTOTime, DTOUser, DTOMacID;
};

// GLGAccTxans columns in the engine's order (a linked line writes all 32).
#define QNL_GLGACCTXANS_COLUMNS(P, K)                                                                  \
    P(CO, "CO", T, 0) P(GLAccNo, "GLAccNo", I, 0) P(GLSubAccNo, "GLSubAccNo", I, 0)                   \
    P(GLTrace, "GLTrace", I, 0) P(AP, "AP", I, 0) P(TranDate, "TranDate", T, 0) P(TxTp, "TxTp", T, 0) \
    P(Details, "Details", T, 0) P(Debit, "Debit", F, 0) P(Credit, "Credit", F, 0)                     \
    P(Amount, "Amount", F, 0) P(DrCr, "DrCr", T, 0) P(SourceBranch, "SourceBranch", T, 0)             \
    P(Remarks, "Remarks", T, 0) P(Account, "Account", T, 0) P(DocNo, "DocNo", T, 0)                   \
    P(DocTxTp, "DocTxTp", T, 0) P(Ref1, "Ref1", T, 0) P(Ref2, "Ref2", T, 0) P(Ref3, "Ref3", T, 0)     \
    P(VATCode, "VATCode", T, 0) P(VATAmount, "VATAmount", F, 0) P(CostCenter, "CostCenter", T, 0)     \
    P(Reversal, "Reversal", T, 0) P(Recon, "Recon", T, 0) P(ReconDate, "ReconDate", T, 0)             \
    P(ReconNo, "ReconNo", I, 0) P(PostingDate, "PostingDate", T, 0) P(DTODate, "DTODate", T, 0)       \
    P(DTOTime, "DTOTime", T, 0) P(DTOUser, "DTOUser", T, 0) P(DTOMacID, "DTOMacID", T, 0)

// The group posting's 30 columns, its own order and spelling.
#define QNL_GLGGROUP_COLUMNS(P, K)                                                                     \
    P(CO, "CO", T, 0) P(GLAccNo, "GLAccNo", I, 0) P(GLSubAccNo, "GlsubAccNo", I, 0)                   \
    P(GLTrace, "Gltrace", I, 0) P(AP, "AP", I, 0) P(TranDate, "TranDate", T, 0) P(TxTp, "TxTp", T, 0) \
    P(Details, "Details", T, 0) P(Debit, "Debit", F, 0) P(Credit, "Credit", F, 0)                     \
    P(Amount, "Amount", F, 0) P(DrCr, "DrCr", T, 0) P(SourceBranch, "SourceBranch", T, 0)             \
    P(Remarks, "Remarks", T, 0) P(Account, "Account", T, 0) P(DocNo, "DocNo", T, 0)                   \
    P(Ref1, "Ref1", T, 0) P(Ref2, "Ref2", T, 0) P(Ref3, "Ref3", T, 0) P(DTODate, "DTODate", T, 0)     \
    P(DTOTime, "DTOTime", T, 0) P(DTOUser, "DTOUser", T, 0) P(DTOMacID, "DTOMacID", T, 0)             \
    P(DocTxTp, "DocTxTp", T, 0) P(CostCenter, "Costcenter", T, 0) P(Reversal, "Reversal", T, 0)       \
    P(Recon, "Recon", T, 0) P(ReconDate, "ReconDate", T, 0) P(PostingDate, "PostingDate", T, 0)       \
    P(VATCode, "VATCode", T, 0)

enum class GlgLineKind { Linked, Contra, Discount, Split };

// The columns of one kind of ledger line, in statement order.
const std::vector<Column<TGlgLine>>& glg_Columns(GlgLineKind kind);
const std::vector<Column<TGlgLine>>& glg_GroupColumns();
TableSpec glg_TableSpec();
TableSpec glg_SplitsTableSpec();   // TempGLGSplits on the till database
std::string glg_LineSQL(GlgLineKind kind, const TGlgLine& line);
// The linked accounts of a transaction type, in account order.
std::string glg_LinksSQL(const std::string& co, const std::string& txTp);

// Draws the next number of a SYSNUMBERS row at once, in a transaction of its
// own: one UPDATE that adds 1, read back under the same write lock, so two
// posters never receive the same number. False with the server's text in error.
bool glg_DrawNumber(Connection& conn, int64_t recID, int64_t& number, std::string& error);
// The same for count numbers at once: last is the highest, the block ends at it.
bool glg_DrawNumbers(Connection& conn, int64_t recID, int count, int64_t& last, std::string& error);

// Trace numbers drawn ahead for a run of postings: a block is drawn in one
// statement (inside the caller's transaction, or committed at once) and
// handed out in order by TGlgPosting and group posting while the reserve
// lives, so no posting needs a transaction of its own. What is not handed out
// goes back when no one drew after the block; otherwise it stays a gap.
class GlgTraceReserve {
public:
    GlgTraceReserve(Connection& conn, std::string co);
    ~GlgTraceReserve();
    GlgTraceReserve(const GlgTraceReserve&) = delete;
    GlgTraceReserve& operator=(const GlgTraceReserve&) = delete;

    // Gives back what is left, then puts count numbers aside. False with the
    // reason when the series cannot be read or moved: postings then draw their own.
    bool fill(int count, std::string& error);
    // Gives back what is left, in a transaction of its own; inside a caller's
    // transaction (which may yet roll back) nothing is given back.
    void giveBack();
    // Forgets what is left (the transaction that drew it was rolled back).
    void discard() { next_ = 1; last_ = 0; }
    int64_t left() const { return last_ >= next_ ? last_ - next_ + 1 : 0; }

    // The next number of the company's reserve on conn, if one lives and has any left.
    static bool take(Connection& conn, const std::string& co, int64_t& number);

private:
    void returnLeft();

    Connection& conn_;
    std::string co_;
    int64_t recID_ = 0;
    int64_t next_ = 1, last_ = 0;   // the numbers next_ .. last_ are put aside
    GlgTraceReserve* outer_ = nullptr;
};

class TGlgPosting : public TRecordWriter {
public:
    TGlgPosting(Connection* xDatabase, Connection* xLocalDB) : TRecordWriter(xDatabase), zLocalDB(xLocalDB) { InitVars(); }

    std::string CO, TxTp, TranDate, Details;
    double AmntIncl = 0, AmntExcl = 0, AmntTax = 0, AmntCost = 0, AmntExempt = 0;
    double DocDiscount = 0, DocDiscVAT = 0, DocChgExcl = 0, DocChgIncl = 0, DocChgVAT = 0;
    std::string SourceBranch, Remarks, Account, DocNo, DocTxTp, Ref1, Ref2, Ref3, CostCenter, VATCode;
    std::string Reversal = "N", Recon = "N", ReconDate, PostingDate;
    std::string DTODate, DTOTime, DTOUser, DTOMacID;
    int ContraAccNo = 0;
    double ContraAmount = 0;
    std::string ContraDrCr;
    std::string AllowPrevPost = "N";
    bool SplitPost = false;
    std::string SplitDRCR;
    int GLSplitNo = 0;
    int GLTrace = 0;

    // Verification results of the last GenerateSQL (tests and callers' messages).
    double PostDR() const { return zPostDR; }
    double PostCR() const { return zPostCR; }
    double PostVariance() const { return zPostVariance; }
    int FoundAP() const { return zAP; }

    // File of a failed split-line removal, in the current folder.
    static constexpr const char* kSplitDeleteFailFile = "SQLLocal.TXT";

protected:
    void InitVars() override;
    bool Build() override;

private:
    struct Link { int accNo; std::string amountType; std::string drCr; };
    struct Split { int accNo; double amount; double vatAmount; std::string details; };

    bool ValidateFields();
    bool CheckPeriod();
    bool GetLinks();
    bool Verify();
    bool CheckAccount(int accNo);
    bool DrawTrace();
    bool DrawOwnTrace(int64_t& number);
    void WriteLinkedLines();
    bool WriteContraLine();
    void WriteSplitLines();
    void DeleteSplitLines();
    bool ReadSplits();
    double linkAmount(const Link& l) const;
    TGlgLine baseLine() const;
    void append(GlgLineKind kind, const TGlgLine& line);

    Connection* zLocalDB = nullptr;
    std::vector<Link> zLinks;
    std::vector<Split> zSplits;   // accepted split lines, in the order read
    double zPostDR = 0, zPostCR = 0, zPostVariance = 0;
    int zAP = 0;
    int zDiscAccNo = 0, zDiscVATAccNo = 0;
    std::string zDiscSide;
};

} // namespace qnl
