/*
 * Declares three writers whose fields, resets, table descriptions and inserts grow from one macro
 * list per table. A caller creates a writer, fills its public fields and runs it through
 * TRecordWriter, since InitVars and Build are protected here. Build then leaves the SQL in
 * zReturnSQL.
 */
#pragma once
// Debtor writers: period balance upsert, debtor transaction insert, allocation
// rows with the target's balance updates.
#include <string>
#include <vector>

#include "writers/writer.h"

namespace qnl {

// An entry gives the member, the SQL column, a type letter and a text length, 0 where none is set.
// P is applied to each entry, so one entry adds the field, its reset and its place in the insert.
// An amount that must also add up on existing rows needs a term in TDebBalance::Build, which
// spells out its UPDATE by hand.
#define QNL_DEBBALANCE_COLUMNS(P, K)                                                                \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(DebtorType, "DebtorType", T, 0)                  \
    P(Account, "Account", T, 0) P(AP, "AP", I, 0) P(DCurr, "DCurr", F, 0) P(D030, "D030", F, 0)    \
    P(D060, "D060", F, 0) P(D090, "D090", F, 0) P(D120, "D120", F, 0) P(D150, "D150", F, 0)        \
    P(D180, "D180", F, 0) P(DOver, "DOver", F, 0) P(BCurr, "BCurr", F, 0) P(B030, "B030", F, 0)    \
    P(B060, "B060", F, 0) P(B090, "B090", F, 0) P(B120, "B120", F, 0) P(B150, "B150", F, 0)        \
    P(B180, "B180", F, 0) P(BOver, "BOver", F, 0) P(PDC, "PDC", F, 0) P(DTODate, "DTODate", T, 10) \
    P(DTOTime, "DTOTime", T, 8) P(DTOUser, "DTOUser", T, 0) P(DTOMacID, "DTOMacID", T, 0)

// Takes no connection, because the choice between update and insert is left to the SQL itself.
class TDebBalance : public TRecordWriter {
public:
    // Inside a constructor the virtual call reaches this class's own InitVars, so the fields hold
    // their defaults before the caller sets any.
    TDebBalance() { InitVars(); }
    QNL_DEBBALANCE_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static const std::vector<Column<TDebBalance>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;
};

// Member and column spellings differ in places, such as DCURR for DCurr, PreviousPost for
// Previouspost and NotePad for Notepad. C++ code uses the first, the SQL the second.
#define QNL_DEBTXAN_COLUMNS(P, K)                                                                     \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(DebtorType, "DebtorType", T, 0)                    \
    P(Account, "Account", T, 0) P(SubAccount, "SubAccount", T, 0) P(SourceBranch, "SourceBranch", T, 0) \
    P(TxNo, "TxNo", I, 0) P(TranDate, "TranDate", T, 0) P(AP, "AP", I, 0) P(DocType, "DocType", T, 0) \
    P(DocNo, "DocNo", T, 0) P(Reference, "Reference", T, 0) P(TxTp, "TxTp", T, 0)                    \
    P(Details, "Details", T, 0) P(Amount, "Amount", F, 0) P(DrCr, "DrCr", T, 0)                      \
    P(VATAmount, "VATAmount", F, 0) P(VATRate, "VATRate", F, 0) P(VATCode, "VATCode", T, 0)          \
    P(Balance, "Balance", F, 0) P(DCURR, "DCurr", F, 0) P(D030, "D030", F, 0) P(D060, "D060", F, 0)  \
    P(D090, "D090", F, 0) P(D120, "D120", F, 0) P(D150, "D150", F, 0) P(D180, "D180", F, 0)          \
    P(DOver, "DOver", F, 0) P(DTODate, "DTODate", T, 0) P(DTOTime, "DTOTime", T, 0)                  \
    P(DTOUser, "DTOUser", T, 0) P(DTOMacID, "DTOMacID", T, 0) P(BaseDocType, "BaseDocType", T, 0)    \
    P(BaseDocNo, "BaseDocNo", T, 0) P(BaseDocDate, "BaseDocDate", T, 0) P(Discount, "Discount", F, 0) \
    P(DiscVATRate, "DiscVATRate", F, 0) P(DiscVATAmount, "DiscVATAmount", F, 0)                      \
    P(TermCode, "TermCode", T, 0) P(PaymentDue, "PaymentDue", T, 0)                                  \
    P(PaymentMethod, "PaymentMethod", T, 0) P(PaymentRef, "PaymentRef", T, 0)                        \
    P(PaidAmount, "PaidAmount", F, 0) P(PaymentStatus, "PaymentStatus", T, 0)                        \
    P(PreviousPost, "Previouspost", T, 0) P(GLTrace, "Gltrace", I, 0)                                \
    P(TargetDocType, "TargetdocType", T, 0) P(TargetDocNo, "TargetDocNo", T, 0)                      \
    P(PaymentDate, "PaymentDate", T, 0) P(NotePad, "Notepad", T, 0) P(PaymentBank, "PaymentBank", T, 0) \
    P(GLAccNo, "GLAccNo", I, 0) P(PostingDate, "PostingDate", T, 0)                                  \
    P(ProductionDate, "ProductionDate", T, 0) P(ReasonCode, "ReasonCode", T, 0)                      \
    P(DealRangeDays, "DealRangeDays", I, 0) P(GLSubAccNo, "GLSubAccNo", I, 0)

// Build just formats what the fields hold and reads nothing, so the connection is optional.
class TDebTxan : public TRecordWriter {
public:
    explicit TDebTxan(Connection* companyConn = nullptr) : TRecordWriter(companyConn) { InitVars(); }
    // A switch for Build, not a column: it does not appear in the insert, and InitVars sets it
    // back to "N".
    std::string ForceZeroPost = "N";
    QNL_DEBTXAN_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static const std::vector<Column<TDebTxan>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;
};

// Source and target fields come in pairs: SourceDocNo with DocNo, SourceTxTp with TxTp, SourceTxNo
// with TxNo, and TranDate with DocDate. WriteReverseDetails swaps these pairs, so a new paired
// field has to be added there too.
#define QNL_DEBTXANDETAILS_COLUMNS(P, K)                                                              \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(DebtorType, "DebtorType", T, 0)                    \
    P(Account, "Account", T, 0) P(SourceDocNo, "SourceDocNo", T, 0) P(SourceTxTp, "SourceTxTp", T, 0) \
    P(SourceTxNo, "SourceTxNo", I, 0) P(AP, "AP", I, 0) P(TranDate, "TranDate", T, 0)                \
    P(TxTp, "TxTp", T, 0) P(TxNo, "TxNo", I, 0) P(DocNo, "DocNo", T, 0) P(DocDate, "DocDate", T, 0)  \
    P(DocAmount, "DocAmount", F, 0) P(DocVATAmount, "DocVATAmount", F, 0) P(DrCr, "DrCr", T, 0)      \
    P(Reference, "Reference", T, 0) P(Details, "Details", T, 0) P(AllocAmount, "AllocAmount", F, 0)  \
    P(Balance, "Balance", F, 0) P(DCurr, "DCurr", F, 0) P(D030, "D030", F, 0) P(D060, "D060", F, 0)  \
    P(D090, "D090", F, 0) P(D120, "D120", F, 0) P(D150, "D150", F, 0) P(D180, "D180", F, 0)          \
    P(DOver, "DOver", F, 0) P(DTODate, "DTODate", T, 10) P(DTOTime, "DTOTime", T, 8)                 \
    P(DTOUser, "DTOUser", T, 0) P(DTOMacID, "DTOMacID", T, 0) P(PostingDate, "PostingDate", T, 0)

// The SQL depends on what the database holds when Build runs. A target whose own insert has not
// been executed by then is not found, and its balance gets no update from this record.
class TDebTxanDetails : public TRecordWriter {
public:
    explicit TDebTxanDetails(Connection* companyConn = nullptr) : TRecordWriter(companyConn) { InitVars(); }
    QNL_DEBTXANDETAILS_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static const std::vector<Column<TDebTxanDetails>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;

private:
    void ValidateData();
    bool FindTargetTxan();
    bool FindTargetDoc();
    std::string Build_Insert_SQL() const;
    // Not const, unlike Build_Insert_SQL, because it exchanges the fields for a moment; they are
    // back in place when it returns.
    std::string WriteReverseDetails();
    std::string targetKeys() const;

    // Target found in DEBTxan and in DOCHeader (id 0: none).
    int64_t zTxanRecID = 0;
    double zTxanBalance = 0, zTxanPaid = 0;
    int zTxanTxNo = 0;
    int64_t zDocRecID = 0;
    double zDocBalance = 0, zDocPaid = 0;
    // Statements in the order they are sent: the row, its mirror, then the balance updates. Build
    // joins them one to a line.
    std::vector<std::string> zList;
};

} // namespace qnl
