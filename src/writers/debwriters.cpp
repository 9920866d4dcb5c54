/*
 * Turns filled debtor records into SQL text for period balances, transactions and allocations. The
 * Build methods follow one path: check the required fields, stop when failed() reports an error,
 * fill blank stamps, then leave the finished SQL in zReturnSQL. The balance and transaction
 * writers work from their fields alone, while the allocation writer first reads the database to
 * find the rows whose balances it must change. The column lists of the header drive the resets,
 * the table descriptions and the inserts, so these stay in step.
 */
#include "writers/debwriters.h"

#include <utility>

namespace qnl {

namespace {
// Blank stamps become the machine's date and time and the given user and machine.
template <class W>
void fillStamps(W& w, const char* macID) {
    // Each stamp is tested on its own, so a caller may set just the user and still get the
    // machine's date and time. The writers come here after their checks, so a refused record keeps
    // its stamps as they were.
    if (wr_Blank(w.DTODate)) w.DTODate = wr_MachineDate();
    if (wr_Blank(w.DTOTime)) w.DTOTime = wr_MachineTime();
    if (wr_Blank(w.DTOUser)) w.DTOUser = "SYSTEM";
    if (wr_Blank(w.DTOMacID)) w.DTOMacID = macID;
}
} // namespace

// ---- TDebBalance ---------------------------------------------------------------

const std::vector<Column<TDebBalance>>& TDebBalance::columns() {
    using Self = TDebBalance;
    using Col = Column<Self>;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Col> cols = {QNL_DEBBALANCE_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

TableSpec TDebBalance::tableSpec() {
    // These four columns are the ones Build puts in its WHERE, so one row stands for one account
    // in one accounting period.
    return {"DEBBalance", columnSpecs(columns()), {{"CO", "Branch", "Account", "AP"}}, {}};
}

void TDebBalance::InitVars() { QNL_DEBBALANCE_COLUMNS(QNL_WR_RESET, QNL_WR_NONE) }

// Writes one statement that adds to the period row if it exists and inserts it otherwise. The
// server decides this when the statement runs, not when it is built, so two records for the same
// new key in one batch both count: the first inserts, the second adds.
bool TDebBalance::Build() {
    if (wr_Blank(CO)) setError("1", "Company Code is Blank");
    if (wr_Blank(Branch)) setError("2", "Branch Code is Blank");
    if (wr_Blank(Account)) setError("3", "Debtors Account Number is Blank");
    if (AP == 0) setError("4", "Accounting Period is Blank");
    if (failed()) return false;
    if (wr_Blank(DebtorType)) DebtorType = "D";
    fillStamps(*this, "0000000000");

    // Used in the EXISTS test and again in the UPDATE, so both address the same row.
    const std::string keys = " WHERE CO = " + wr_Quote(CO) + " AND Branch = " + wr_Quote(Branch) +
                             " AND Account = " + wr_Quote(Account) + " AND AP = " + wr_Quote(AP);
    std::string s = "IF EXISTS ( SELECT RECID FROM DEBBalance" + keys + " ) UPDATE DEBBalance SET ";
    // Amounts are added to the stored value: with 100 stored in DCURR and a DCurr of 25, the row
    // ends at 125. On the insert path the same 25 becomes the opening value, so callers pass the
    // movement, not the new balance.
    const std::pair<const char*, double> terms[] = {
        {"DCURR = DCURR + ", DCurr}, {"D030  = D030  + ", D030}, {"D060  = D060  + ", D060},
        {"D090  = D090  + ", D090},  {"D120  = D120  + ", D120}, {"D150  = D150  + ", D150},
        {"D180  = D180  + ", D180},  {"DOver = DOver + ", DOver}, {"BCurr = BCurr + ", BCurr},
        {"B030  = B030  + ", B030},  {"B060  = B060  + ", B060}, {"B090  = B090  + ", B090},
        {"B120  = B120  + ", B120},  {"B150  = B150  + ", B150}, {"B180  = B180  + ", B180},
        {"BOver = BOver + ", BOver},
    };
    for (const auto& [text, v] : terms) s += std::string(text) + wr_Quote(v) + ",";
    // The UPDATE is put together by hand, so date and time are cut here to the 10 and 8 that the
    // column list gives them.
    s += "DTODate = " + wr_Quote(wr_Cut(DTODate, 10)) + ",";
    s += "DTOTime = " + wr_Quote(wr_Cut(DTOTime, 8)) + ",";
    s += "DTOUser = " + wr_Quote(DTOUser) + ",";
    s += "DTOMacID = " + wr_Quote(DTOMacID);
    s += keys;
    s += " ELSE ";
    s += wr_InsertSQL("DEBBalance", columns(), *this);
    zReturnSQL = std::move(s);
    return true;
}

// ---- TDebTxan ------------------------------------------------------------------

const std::vector<Column<TDebTxan>>& TDebTxan::columns() {
    using Self = TDebTxan;
    using Col = Column<Self>;
    static const std::vector<Col> cols = {QNL_DEBTXAN_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

TableSpec TDebTxan::tableSpec() {
    // The columns by which FindTargetTxan looks up a transaction, in the same order.
    return {"DEBTxan", columnSpecs(columns()), {}, {{"CO", "Branch", "Account", "TxTp", "DocNo"}}};
}

void TDebTxan::InitVars() {
    // The column reset has to come first: PreviousPost is itself a column, and a later reset would
    // wipe the "N" it gets below.
    QNL_DEBTXAN_COLUMNS(QNL_WR_RESET, QNL_WR_NONE)
    ForceZeroPost = "N";
    PreviousPost = "N";
}

bool TDebTxan::Build() {
    if (wr_Blank(CO)) setError("1", "Company Code is Blank");
    if (wr_Blank(Branch)) setError("2", "Branch Code is Blank");
    if (wr_Blank(Account)) setError("3", "Debtor Account Code is Blank");
    if (wr_Blank(TranDate)) setError("4", "Transaction Date is Blank");
    if (AP == 0) setError("5", "Accounting Period is Blank");
    if (wr_Blank(TxTp)) setError("6", "Transaction Type is Blank");
    // Just the exact value "N" refuses a zero amount; with "Y" a record whose Amount is 0 goes on
    // to the insert.
    if (Amount == 0 && ForceZeroPost == "N") setError("7", "The Transaction Amount is Zero");
    if (wr_Blank(DrCr)) setError("8", "Debit/Credit Indicator is Blank");
    if (failed()) return false;
    if (wr_Blank(PostingDate)) PostingDate = TranDate;
    fillStamps(*this, "0000000000");
    zReturnSQL = wr_InsertSQL("DEBTxan", columns(), *this);
    return true;
}

// ---- TDebTxanDetails -------------------------------------------------------------

const std::vector<Column<TDebTxanDetails>>& TDebTxanDetails::columns() {
    using Self = TDebTxanDetails;
    using Col = Column<Self>;
    static const std::vector<Col> cols = {QNL_DEBTXANDETAILS_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

TableSpec TDebTxanDetails::tableSpec() {
    return {"DEBTxanDetails", columnSpecs(columns()), {}, {{"CO", "Branch", "Account", "DocNo"}}};
}

void TDebTxanDetails::InitVars() {
    // The z fields below are not in the column list, so the reset macro does not reach them.
    QNL_DEBTXANDETAILS_COLUMNS(QNL_WR_RESET, QNL_WR_NONE)
    zTxanRecID = 0; zTxanBalance = 0; zTxanPaid = 0; zTxanTxNo = 0;
    zDocRecID = 0; zDocBalance = 0; zDocPaid = 0;
    zList.clear();
}

void TDebTxanDetails::ValidateData() {
    if (wr_Blank(CO)) setError("1", "Company Code is Blank");
    if (wr_Blank(Branch)) setError("2", "Branch Code is Blank");
    if (wr_Blank(Account)) setError("3", "Debtor Account Code is Blank");
    if (wr_Blank(SourceDocNo)) setError("4", "Source Document Number is Blank");
    if (wr_Blank(SourceTxTp)) setError("5", "Source Txan Type is Blank");
    if (wr_Blank(DocNo)) setError("6", "Document Number is Blank");
    if (wr_Blank(TxTp)) setError("7", "Transaction Type is Blank");
    if (AllocAmount == 0) setError("8", "Allocation Amount is Zero");
    if (failed()) return;
    fillStamps(*this, "00000000");
}

std::string TDebTxanDetails::targetKeys() const {
    // Starts with a blank so it can follow a table name directly; the two lookups add the type and
    // number of the target.
    return " WHERE CO = " + wr_Quote(CO) + " AND Branch = " + wr_Quote(Branch) + " AND Account = " + wr_Quote(Account);
}

// False means that the read failed. With no matching row it returns true and leaves zTxanRecID at
// 0, and Build then writes no DEBTxan update. NOLOCK reads without waiting for other sessions, so
// uncommitted rows can be seen.
bool TDebTxanDetails::FindTargetTxan() {
    const std::string sql = "SELECT * FROM DEBTxan WITH (NOLOCK)" + targetKeys() + " AND TxTp = " + wr_Quote(TxTp) +
                            " AND DocNo = " + wr_Quote(DocNo);
    Dataset ds;
    std::string err;
    if (!lookup(sql, ds, err)) {
        setError("9", "SQL Error Reading DEBTxan " + err);
        return false;
    }
    if (!ds.isEmpty()) {
        zTxanRecID = ds.fieldByName("RecID").asInteger();
        zTxanBalance = ds.fieldByName("Balance").asFloat();
        zTxanPaid = ds.fieldByName("PaidAmount").asFloat();
        zTxanTxNo = static_cast<int>(ds.fieldByName("TxNo").asInteger());
    }
    return true;
}

bool TDebTxanDetails::FindTargetDoc() {
    const std::string sql = "SELECT * FROM DOCHeader WITH (NOLOCK) " + targetKeys() + " AND TXTP = " + wr_Quote(TxTp) +
                            " AND DocNo = " + wr_Quote(DocNo);
    Dataset ds;
    std::string err;
    if (!lookup(sql, ds, err)) {
        setError("9", "SQL Error Reading DOCHeader " + err);
        return false;
    }
    if (!ds.isEmpty()) {
        zDocRecID = ds.fieldByName("RecID").asInteger();
        zDocBalance = ds.fieldByName("Balance").asFloat();
        zDocPaid = ds.fieldByName("Paid").asFloat();
    }
    return true;
}

std::string TDebTxanDetails::Build_Insert_SQL() const {
    return wr_InsertSQL("DEBTxanDetails", columns(), *this) + ";";
}

// Build_Insert_SQL reads the members, so the fields are exchanged in place, the row is written,
// and a second exchange undoes the first. With source R1, target I7 and side "C", the mirror row
// has source I7, target R1 and side "D"; the amount is unchanged.
std::string TDebTxanDetails::WriteReverseDetails() {
    // The mirror row: source and target exchanged, the other side.
    auto exchange = [this] {
        std::swap(SourceDocNo, DocNo);
        std::swap(SourceTxTp, TxTp);
        std::swap(SourceTxNo, TxNo);
        std::swap(TranDate, DocDate);
    };
    const std::string side = DrCr;
    exchange();
    DrCr = side == "C" ? "D" : "C";
    std::string sql = Build_Insert_SQL();
    exchange();
    DrCr = side;
    return sql;
}

// Both lookups come before the first statement is listed, so a failed read produces no SQL. A
// target with balance 100 that receives allocations of 30 and 20 ends at 50, with 50 more paid.
bool TDebTxanDetails::Build() {
    // Drops what an earlier Build on this object found; a leftover RecID would send the update to
    // the previous target.
    zList.clear();
    zTxanRecID = 0; zTxanBalance = 0; zTxanPaid = 0; zTxanTxNo = 0;
    zDocRecID = 0; zDocBalance = 0; zDocPaid = 0;
    ValidateData();
    if (failed()) return false;
    if (!FindTargetTxan()) return false;
    // For DEBTKO the test stops before the lookup, so zDocRecID stays 0 and no DOCHeader update
    // follows.
    if (TxTp != "DEBTKO" && !FindTargetDoc()) return false;
    zList.push_back(Build_Insert_SQL());
    zList.push_back(WriteReverseDetails());
    // Relative updates: several allocations against one target queued in the
    // same batch must all count, so each subtracts from what is stored then.
    if (zTxanRecID != 0)
        zList.push_back("UPDATE DEBTxan SET  Balance = Balance - " + wr_Quote(AllocAmount) +
                        ", PaidAmount = PaidAmount + " + wr_Quote(AllocAmount) +
                        " WHERE RecID = " + wr_Quote(zTxanRecID) + ";");
    if (zDocRecID != 0)
        zList.push_back("UPDATE DOCHeader SET  Balance = Balance - " + wr_Quote(AllocAmount) +
                        ", Paid = Paid + " + wr_Quote(AllocAmount) + " WHERE RecID = " + wr_Quote(zDocRecID) + ";");
    std::string out;
    for (const auto& l : zList) {
        out += l;
        out += "\n";
    }
    zReturnSQL = std::move(out);
    return true;
}

} // namespace qnl
