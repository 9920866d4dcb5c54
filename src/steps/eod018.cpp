// EOD018: the debtors' recurring invoice templates that are due today (by the
// server's date) become account-sale invoices with their lines, stock, debtor
// and ledger rows. Each document is one unit: built in the SQL buffer, moved
// to the pending batch only when complete, and the pending batch is executed
// every 500 documents and at the end. The invoice numbers up to the next batch
// execution are drawn and committed together before the first of those
// documents is built, with as many ledger trace numbers put aside (what no
// posting took goes back), so nothing holds the number series while documents
// are built: a failed batch leaves a gap in the invoice series. A template is
// invoiced at most once per due day: a document of it (Account, BaseType
// "DEBRIN", BaseRef = the template's number) dated with that day as EODDate
// stands for it. TotalExempt is the lines of VAT code "E", TotalTaxable the
// others: a zero rate alone is not exempt and needs no "X" ledger account.
// Due: Frequency "W" on the server's weekday DayNo (1 = Monday), "M" on the
// server's day of the month DayNo (a 31 is not due in a 30-day month),
// anything else every day; the invoices are dated the day after the server's
// date. The ledger posting needs company parameter 20 "Y" (66 "Y": group
// posting from the accounts linked to "POSASL"). A document that fails (no
// debtor, no lines, a zero total, an unknown item or kit component, a refused
// posting) is dropped alone with a run-log line; its number stays used. The
// audit row is "9" when every due template was invoiced, now or before, else
// "5" with the count and the first reason. Numbers that cannot be drawn or a
// failed batch end the branch (committed documents stay). Periods: header,
// lines, debtor rows and stock transactions carry the run date's; daily
// statistics and kit sales the server's month and day; the ledger engine the
// document date's.
#include "steps/eod018.h"

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/lookups.h"
#include "common/params.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/steppattern.h"
#include "common/text.h"
#include "platform/os/formats.h"
#include "steps/eodsteps.h"
#include "writers/debwriters.h"
#include "writers/docwriters.h"
#include "writers/glggroup.h"
#include "writers/glgposting.h"
#include "writers/writer.h"

namespace qnl {

namespace {

const StepInfo kStep{"EOD018", "Process Recurring Invoices", StepAuditStyle::Dialog, "EOD Audit Error",
                     "Process_EOD"};
const char* kProgram = "EOD018";
constexpr int kDocsPerBatch = 500;

// What one branch's run came to.
struct BranchOutcome {
    int written = 0;     // documents committed
    int failed = 0;      // due templates not invoiced
    int already = 0;     // due templates invoiced before for today
    std::string firstReason;
    void fail(const std::string& why) {
        ++failed;
        if (firstReason.empty()) firstReason = why.empty() ? std::string("failed") : why;
    }
};

std::string templateLabel(const Eod018Template& t) { return "Account " + t.Account + ", template " + t.DocNo; }

void logNotInvoiced(const Eod018Template& t, const std::string& why) {
    syss_WriteMemo("[EOD018] Recurring invoice NOT created - " + templateLabel(t) + ": " + why, lmtError);
}

// Day of the week of a date, 1 = Monday to 7 = Sunday; 0 for no date.
int weekDay(const std::string& date) {
    int y = 0, m = 0, d = 0;
    if (!os::parseDate(date, y, m, d)) return 0;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{ymd}}.iso_encoding());
}

bool isDue(const Eod018Template& t, int todayWeekDay, int todayDay) {
    if (t.Frequency == "W") return t.DayNo == todayWeekDay;
    if (t.Frequency == "M") return t.DayNo == todayDay;
    return true;
}

std::string str(const Dataset& q, const char* col) { return q.hasField(col) ? q.fieldByName(col).asString() : ""; }
double num(const Dataset& q, const char* col) { return q.hasField(col) ? q.fieldByName(col).asFloat() : 0; }

std::string markKey(const std::string& account, const std::string& templateNo) {
    return sfg_StripCodeSpace(account) + "\x1f" + trimmed(templateNo);
}

// The templates already invoiced for this due day.
bool readMarks(const std::string& serverDate, std::set<std::string>& marks, std::string& why) {
    marks.clear();
    try {
        Dataset q = gData.Quenlar.query(
            "SELECT Account, BaseRef FROM DOCHeader WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) +
            " AND Branch = " + sqlQuoted(gDebBranch) + " AND TxTp = " + sqlQuoted("POSASL") +
            " AND BaseType = " + sqlQuoted("DEBRIN") + " AND EODDate = " + sqlQuoted(serverDate));
        for (q.first(); !q.eof(); q.next())
            marks.insert(markKey(q.fieldByName("Account").asString(), q.fieldByName("BaseRef").asString()));
        return true;
    } catch (const std::exception& e) {
        step_SQLErrorDlg(kProgram, "Process_Documents", "DOCHeader", e.what());
        why = std::string("SQL Error on Table: DOCHeader :- ") + e.what();
        return false;
    }
}

// The description of "POSASL", read once per branch.
std::string gTxDesc;

} // namespace

bool seod_EOD018_IsExempt(const std::string& xVATCode) { return trimmed(xVATCode) == "E"; }

bool seod_EOD018_Fail(const std::string& reason) {
    if (gEOD018.reason.empty()) gEOD018.reason = reason.empty() ? std::string("failed") : reason;
    return false;
}

bool seod_EOD018_DialogFail(const std::string& message, const std::string& routine) {
    sfg_ErrorDlg("999999", message, kProgram, routine);
    std::string flat = message;
    for (auto& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    return seod_EOD018_Fail(flat);
}

// ---- debtor ---------------------------------------------------------------------

bool seod_EOD018_ReadDebMaster() {
    Eod018Doc& d = gEOD018;
    Dataset& q = gData.vDebMstQuery;
    try {
        q = gData.Quenlar.query("SELECT * FROM DEBMaster WITH (NOLOCK) WHERE CO = " + sqlQuoted(gCO) +
                                " AND Branch = " + sqlQuoted(gDebBranch) + " AND Account = " +
                                sqlQuoted(d.tpl.Account));
    } catch (const std::exception& e) {
        q.clear();
        return seod_EOD018_DialogFail(std::string("SQL Error on Table: DEBMaster") + "\r" + e.what(),
                                      "seod_EOD018_ReadDebMaster");
    }
    if (q.isEmpty()) return seod_EOD018_Fail("Debtor " + d.tpl.Account + " NOT FOUND in DEBMaster");
    q.first();
    d.mainAccount = str(q, "MainAccount");
    if (wr_Blank(d.mainAccount)) d.mainAccount = d.tpl.Account;
    d.debtorType = str(q, "DebtorType");
    for (int i = 0; i < 4; ++i) {
        d.address[i] = str(q, ("PostAddress" + std::to_string(i + 1)).c_str());
        d.busAddress[i] = str(q, ("BusAddress" + std::to_string(i + 1)).c_str());
    }
    d.contact = str(q, "Contact");
    d.telephone2 = str(q, "Telephone2");
    d.cellPhone = str(q, "CellPhone");
    d.fax = str(q, "Fax");
    d.vatNumber = str(q, "VATNumber");
    d.termDays = static_cast<int>(q.hasField("TermFromValue") ? q.fieldByName("TermFromValue").asInteger() : 0);
    const std::string termType = str(q, "TermFromType");
    q.clear();
    d.payDueDate = seod_EOD018_GetPayDueDate(d.docDate, d.termDays, termType);
    return true;
}

std::string seod_EOD018_GetPayDueDate(const std::string& xDate, int termDays, const std::string& termType) {
    int y = 0, m = 0, dd = 0;
    if (!os::parseDate(xDate, y, m, dd)) return xDate;
    if (termType == "S") {
        // Counted from the end of the month.
        dd = 1;
        os::addDays(y, m, dd, 31);
        dd = 1;
        os::addDays(y, m, dd, -1);
    }
    os::addDays(y, m, dd, termDays);
    return os::formatDate(y, m, dd);
}

bool seod_EOD018_ReadDebBalance() {
    Eod018Doc& d = gEOD018;
    d.DCurr = d.D030 = d.D060 = d.D090 = d.D120 = d.D150 = d.D180 = d.DOver = 0;
    Dataset& q = gData.vDebBalQuery;
    try {
        q = gData.Quenlar.query("SELECT * FROM DEBBalance WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) +
                                " AND Branch = " + sqlQuoted(gDebBranch) + " AND Account = " +
                                sqlQuoted(d.tpl.Account) + " AND AP = " + sqlQuoted(std::to_string(gAP)));
    } catch (const std::exception& e) {
        q.clear();
        return seod_EOD018_DialogFail(std::string("SQL Error on Table: DEBBalance") + "\r" + e.what(),
                                      "seod_EOD018_ReadDebBalance");
    }
    if (!q.isEmpty()) {
        q.first();
        d.DCurr = num(q, "DCurr");
        d.D030 = num(q, "D030");
        d.D060 = num(q, "D060");
        d.D090 = num(q, "D090");
        d.D120 = num(q, "D120");
        d.D150 = num(q, "D150");
        d.D180 = num(q, "D180");
        d.DOver = num(q, "DOver");
    }
    q.clear();
    return true;
}

bool seod_EOD018_WriteDocHeader(const std::string& xBranch) {
    const Eod018Doc& d = gEOD018;
    TDocHeader h(&gData.Quenlar);
    h.Prepare();
    h.DocTable = "DOC";
    h.CO = gCO;
    h.Branch = gDebBranch;
    h.TxTp = "POSASL";
    h.TillNo = gDefTillNo;
    h.DocNo = d.docNo;
    h.Account = d.tpl.Account;
    h.TranDate = d.docDate;
    h.TranTime = d.time;
    h.Name = d.tpl.Name;
    h.Address1 = wr_Cut(d.address[0], 40);
    h.Address2 = wr_Cut(d.address[1], 40);
    h.Address3 = wr_Cut(d.address[2], 40);
    h.Address4 = wr_Cut(d.address[3], 40);
    h.Contact = wr_Cut(d.contact, 20);
    h.Telephone = wr_Cut(d.telephone2, 40);
    h.Fax = wr_Cut(d.fax, 20);
    h.VATNumber = wr_Cut(d.vatNumber, 20);
    h.SalesRep = wr_Cut(gDefSalesRep, 10);
    h.Reference = d.tpl.DocNo;
    h.BaseRef = d.tpl.DocNo;
    h.BaseType = "DEBRIN";
    h.VATIndicator = d.tpl.VATIndicator;
    h.DocDiscount = 0;
    h.TotalVAT = d.totVAT;
    h.TotalExcl = d.totExcl;
    h.TotalIncl = d.totIncl;
    h.TotalTaxable = d.taxable;
    h.TotalExempt = d.exempt;
    h.TotalCostExcl = d.totCostExcl;
    h.TotalCostIncl = d.totCostIncl;
    h.Profit = d.profit;
    h.AP = gAP;
    h.WH = d.wh;
    h.PaymentDate = d.payDueDate;
    h.DeliveryDate = d.docDate;
    seod_EOD018_Stamp(h);
    h.TermDays = d.termDays;
    h.DeliveryAddress1 = d.busAddress[0];
    h.DeliveryAddress2 = d.busAddress[1];
    h.DeliveryAddress3 = d.busAddress[2];
    h.DeliveryAddress4 = d.busAddress[3];
    h.EODDate = d.serverDate;
    h.Supervisor = gSupervisor;
    h.DCurr = d.DCurr;
    h.D030 = d.D030;
    h.D060 = d.D060;
    h.D090 = d.D090;
    h.D120 = d.D120;
    h.D150 = d.D150;
    h.D180 = d.D180;
    h.DOver = d.DOver;
    h.TotalRebAmnt = d.totRebate;
    h.Weight = d.weight;
    h.Cases = 0;
    h.Pallets = 0;
    h.ManDiscount = 0;
    h.DrCr = "D";
    h.DetailLines = d.lineCount;
    h.ManProfit = d.profit;
    h.ManVAT = d.totVAT;
    h.ManTotal = d.manTotal;
    h.Version = gVersion;
    h.SourceBranch = xBranch;
    h.CellPhone = wr_Cut(d.cellPhone, 40);
    return seod_EOD018_Queue(h, "SQL Error on table DocHeader\r", "seod_EOD018_WriteDocHeader");
}

bool seod_EOD018_Create_DocHeader(const std::string& xBranch) {
    return seod_EOD018_ReadDebMaster() && seod_EOD018_ReadDebBalance() && seod_EOD018_WriteDocHeader(xBranch);
}

// ---- ledger ---------------------------------------------------------------------

namespace {
std::string saleDetails() {
    return wr_Cut("ACCOUNT SALE: [" + gEOD018.tpl.Account + "] " + wr_Trim(gEOD018.tpl.Name), 50);
}
} // namespace

bool seod_EOD018_PostGL(const std::string& xBranch) {
    Eod018Doc& d = gEOD018;
    d.glTrace = 0;
    if (d.totIncl == 0) return true;
    TGlgPosting gl(&gData.Quenlar, &tData.QuenlarTILL);
    gl.Prepare();
    gl.CO = gCO;
    gl.TxTp = "POSASL";
    gl.TranDate = d.docDate;
    gl.Details = saleDetails();
    gl.AmntIncl = d.totIncl;
    gl.AmntExcl = d.totExcl - d.exempt;
    gl.AmntTax = d.totVAT;
    gl.AmntCost = d.totCostExcl;
    if (d.exempt != 0) gl.AmntExempt = d.exempt;
    gl.SourceBranch = xBranch;
    gl.DocNo = d.docNo;
    gl.Remarks = wr_Cut(gTxDesc, 50);
    gl.Account = d.tpl.Account;
    if (d.mainAccount != d.tpl.Account) gl.Ref3 = d.mainAccount;
    if (!seod_EOD018_Queue(gl, "Error Posting GL Txans: ", "seod_EOD018_PostGL")) return false;
    d.glTrace = gl.GLTrace;
    return true;
}

// Group posting: the lines come from the accounts linked to "POSASL", each
// with the document's amount of its kind.
bool seod_EOD018_Post_GroupGL() {
    Eod018Doc& d = gEOD018;
    d.glTrace = 0;
    if (d.totIncl == 0) return true;
    Dataset links;
    try {
        links = gData.Quenlar.query(glg_LinksSQL(gCO, "POSASL"));
    } catch (const std::exception& e) {
        return seod_EOD018_DialogFail(sqlErrorText("GLGTxTpLinks", e.what()), "seod_EOD018_Post_GroupGL");
    }
    if (links.isEmpty())
        return seod_EOD018_Fail("Group posting refused: Linked Transaction Types NOT FOUND for : [" + gCO +
                                "] - POSASL");
    grdPostGL.reset({"GL.Acc.No", "Description", "Parm.No", "Group Code", "DrCr", "AmountType", "Debit Amount",
                     "Credit Amount"},
                    1);
    int row = 0;
    for (links.first(); !links.eof(); links.next()) {
        const std::string type = links.fieldByName("AmountType").asString();
        const std::string side = links.fieldByName("DrCr").asString();
        double amount = 0;
        if (type == "I") amount = d.totIncl;
        else if (type == "E") amount = d.totExcl - d.exempt;
        else if (type == "T") amount = d.totVAT;
        else if (type == "C") amount = d.totCostExcl;
        else if (type == "X") amount = d.exempt;
        else
            return seod_EOD018_Fail("Group posting refused: Linked Account " + links.fieldByName("GLAccNo").asString() +
                                    " has an unknown Amount Type '" + type + "'");
        if (amount == 0) continue;
        ++row;
        grdPostGL.setCell(0, row, links.fieldByName("GLAccNo").asString());
        grdPostGL.setCell(4, row, side);
        grdPostGL.setCell(5, row, type);
        grdPostGL.setCell(6, row, side == "D" ? wr_FloatToStr(amount) : "0");
        grdPostGL.setCell(7, row, side == "D" ? "0" : wr_FloatToStr(amount));
    }
    if (row == 0) return seod_EOD018_Fail("Group posting refused: no ledger line to post");
    sglg_TxTp = "POSASL";
    sglg_DocNo = d.docNo;
    sglg_Account = d.tpl.Account;
    sglg_Name = d.tpl.Name;
    sglg_Details = saleDetails();
    sglg_VATCode.clear();
    sglg_SourceBranch = d.branch;
    sglg_TranDate = d.docDate;
    sglg_AP = gAP;
    sglg_DTODate.clear();
    sglg_DTOTime.clear();
    sglg_DTOUser.clear();
    sglg_DTOMacID.clear();
    const bool ok = sglg_Group_PostGL();
    grdPostGL.reset({"GL.Acc.No", "Description", "Parm.No", "Group Code", "DrCr", "AmountType", "Debit Amount",
                     "Credit Amount"},
                    2);
    if (!ok) {
        std::string why = sglg_ReturnMsg;
        for (auto& c : why)
            if (c == '\r') c = ' ';
        return seod_EOD018_Fail("Group posting refused: " + why);
    }
    d.glTrace = sglg_GLTrace;
    return true;
}

bool seod_EOD018_WriteDEBTxan(const std::string& xBranch) {
    const Eod018Doc& d = gEOD018;
    TDebTxan t(&gData.Quenlar);
    t.Prepare();
    t.CO = gCO;
    t.Branch = gDebBranch;
    t.DebtorType = d.debtorType;
    t.Account = d.mainAccount;
    t.SubAccount = d.tpl.Account;
    t.SourceBranch = xBranch;
    t.TranDate = d.docDate;
    t.AP = gAP;
    t.DocType = "I";
    t.DocNo = d.docNo;
    t.TxTp = "POSASL";
    t.Reference.clear();
    t.Details = wr_Cut(gTxDesc, 50);
    t.Amount = d.totIncl;
    t.Balance = d.totIncl;
    t.DCURR = d.totIncl;
    t.DrCr = "D";
    t.VATAmount = d.totVAT;
    t.PaidAmount = 0;
    t.PaymentDue = d.payDueDate;
    t.GLTrace = d.glTrace;
    seod_EOD018_Stamp(t);
    return seod_EOD018_Queue(t, "", "seod_EOD018_WriteDEBTxan [DEBTXAN]");
}

bool seod_EOD018_UpdateDEBBalance() {
    const Eod018Doc& d = gEOD018;
    TDebBalance b;
    b.Prepare();
    b.CO = gCO;
    b.Branch = gDebBranch;
    b.Account = d.tpl.Account;
    b.AP = gAP;
    b.DCurr = d.totIncl;
    seod_EOD018_Stamp(b);
    return seod_EOD018_Queue(b, "", "seod_EOD018_UpdateDEBBalance");
}

// ---- one document ------------------------------------------------------------------

namespace {

// Builds the document of the current template into the SQL buffer; false
// with the reason in gEOD018.reason.
bool buildDocument(const std::string& xBranch) {
    if (!seod_EOD018_Create_DocDetails(xBranch)) return false;
    if (!seod_EOD018_Create_DocHeader(xBranch)) return false;
    if (gParam_CO[20] == "Y") {
        const bool ok = gParam_CO[66] == "Y" ? seod_EOD018_Post_GroupGL() : seod_EOD018_PostGL(xBranch);
        if (!ok) return false;
    }
    return seod_EOD018_WriteDEBTxan(xBranch) && seod_EOD018_UpdateDEBBalance();
}

Eod018Template readTemplate(const Dataset& q) {
    Eod018Template t;
    t.CO = str(q, "CO");
    t.Branch = str(q, "Branch");
    t.Account = str(q, "Account");
    t.Name = str(q, "Name");
    t.DocNo = str(q, "DocNo");
    t.VATIndicator = str(q, "VATIndicator");
    t.Frequency = str(q, "Frequency");
    t.DayNo = static_cast<int>(q.fieldByName("DayNo").asInteger());
    return t;
}

} // namespace

namespace {

// Reports the due templates from `from` on as not invoiced (the branch stopped).
void abandonFrom(const std::vector<const Eod018Template*>& due, size_t from, const std::set<std::string>& marks,
                 const std::string& reason, BranchOutcome& out) {
    for (size_t i = from; i < due.size(); ++i) {
        if (marks.count(markKey(due[i]->Account, due[i]->DocNo))) continue;
        logNotInvoiced(*due[i], reason);
        out.fail(reason);
    }
}

// Complete documents waiting to be executed, kDocsPerBatch at a time. Their
// document and trace numbers were committed when drawn, so that no lock on the
// number series is held while documents are built: a batch that fails leaves
// a gap in the series.
class PendingBatch {
public:
    explicit PendingBatch(BranchOutcome& out) : out_(out) {}

    // Takes the document built in the SQL buffer; a full batch is executed.
    // False when that batch failed.
    bool add(const Eod018Template& t) {
        for (const auto& line : gSQL.lines()) sql_.add(line);
        sfg_ClearSQL();
        docs_.push_back(&t);
        return static_cast<int>(docs_.size()) < kDocsPerBatch || flush();
    }

    // Documents the batch takes before it is executed.
    size_t room() const { return static_cast<size_t>(kDocsPerBatch) - docs_.size(); }

    // Executes the pending documents; on failure they are reported as not invoiced.
    bool flush() {
        if (docs_.empty()) return true;
        gSQL = sql_;
        sql_.clear();
        const bool ok = gData.qnl_ExecSQL(1);
        if (ok) {
            out_.written += static_cast<int>(docs_.size());
        } else {
            const std::string reason =
                "the batch of " + std::to_string(docs_.size()) + " documents failed: " + gErrorMsg;
            for (const auto* t : docs_) {
                logNotInvoiced(*t, reason);
                out_.fail(reason);
            }
        }
        docs_.clear();
        return ok;
    }

private:
    BranchOutcome& out_;
    Memo sql_;
    std::vector<const Eod018Template*> docs_;
};

// The branch's open, automatic templates; false after a read error.
bool readTemplates(std::vector<Eod018Template>& templates, BranchOutcome& out) {
    try {
        Dataset q = gData.Quenlar.query("SELECT * FROM DEBRecureHdr WITH (NOLOCK)  WHERE CO = " + sqlQuoted(gCO) +
                                        " AND Branch = " + sqlQuoted(gDebBranch) + " AND AutoGenerate = " +
                                        sqlQuoted("Y") + " AND Status = " + sqlQuoted("O") + " ORDER BY Account ");
        for (q.first(); !q.eof(); q.next()) templates.push_back(readTemplate(q));
        return true;
    } catch (const std::exception& e) {
        step_SQLErrorDlg(kProgram, "Process_Documents", "DEBRecureHdr", e.what());
        out.firstReason = std::string("SQL Error on Table: DEBRecureHdr :- ") + e.what();
        out.failed = 1;
        return false;
    }
}

// The invoice numbers of the next documents, drawn together in one short
// transaction committed before any of them is built, and as many ledger trace
// numbers put aside in it (those not posted go back at the end). Nothing holds
// the series while documents are built or a dialog waits, and a batch pays one
// commit for its numbers, not two for each document.
class NumberBlock {
public:
    NumberBlock(std::string branch, bool posting)
        : branch_(std::move(branch)), posting_(posting), traces_(gData.Quenlar, gCO) {}

    bool empty() const { return next_ == nos_.size(); }

    // Draws count numbers (fewer when the series gives out part way).
    void draw(size_t count) {
        nos_.clear();
        next_ = 0;
        Connection& db = gData.Quenlar;
        const bool own = !db.inTransaction();   // never open: a caller's would be joined, not ended
        try {
            if (own) db.startTransaction();
            for (size_t k = 0; k < count; ++k) {
                std::string no;
                try {
                    no = sld_GenerateDocNo(gCO, branch_, "POS", "POSASL");
                } catch (const std::exception&) {
                    if (nos_.empty()) throw;
                    break;   // the numbers drawn so far are kept; the next draw meets the error
                }
                if (no.empty() || no == "0") break;
                nos_.push_back(no);
            }
            std::string why;
            // A reserve that cannot be filled leaves each posting to draw its own.
            if (posting_) (void)traces_.fill(static_cast<int>(nos_.size()), why);
            if (own) db.commit();
        } catch (const std::exception&) {
            nos_.clear();
            traces_.discard();
            try {
                if (own && db.inTransaction()) db.rollback();
            } catch (const std::exception&) {
            }
        }
    }

    // The next number drawn; "0" when none is left.
    std::string take() { return empty() ? std::string("0") : nos_[next_++]; }

private:
    std::string branch_;
    bool posting_;
    GlgTraceReserve traces_;
    std::vector<std::string> nos_;
    size_t next_ = 0;
};

// How many of the due templates from `from` on will draw a number before the
// batch is full: each not yet invoiced template once (a template listed twice
// draws again only when its first document failed, and then from a new block).
size_t numbersWanted(const std::vector<const Eod018Template*>& due, size_t from, const std::set<std::string>& marks,
                     size_t room) {
    std::set<std::string> seen;
    for (size_t i = from; i < due.size() && seen.size() < room; ++i) {
        const std::string key = markKey(due[i]->Account, due[i]->DocNo);
        if (!marks.count(key)) seen.insert(key);
    }
    return seen.size();
}

// The server's day the documents are made on.
struct InvoiceDay {
    std::string serverDate, docDate;
    int year = 0, month = 0, day = 0, weekDay = 0;
};

InvoiceDay invoiceDay() {
    InvoiceDay d;
    d.serverDate = sfg_Date(0);
    d.docDate = sfg_Date(1);
    os::parseDate(d.serverDate, d.year, d.month, d.day);
    d.weekDay = weekDay(d.serverDate);
    return d;
}

// Builds the template's document under docNo into the SQL buffer; false with
// the reason in gEOD018.reason.
bool buildTemplate(const Eod018Template& t, const std::string& xBranch, const std::string& docNo,
                   const InvoiceDay& day) {
    sfg_ClearSQL();
    gEOD018 = Eod018Doc();
    Eod018Doc& d = gEOD018;
    d.tpl = t;
    d.branch = xBranch;
    d.docNo = docNo;
    d.serverDate = day.serverDate;
    d.docDate = day.docDate;
    d.time = sfg_Time();
    d.statsPeriod = day.year * 100 + day.month;
    d.statsDay = day.day;
    d.wh = wr_Trim(gDefWH);
    if (d.wh.empty()) d.wh = gParam_Branch[1];
    try {
        return buildDocument(xBranch);
    } catch (const std::exception& e) {
        return seod_EOD018_Fail(e.what());
    }
}

} // namespace

// One branch: false when no template was read or the branch stopped on a
// failure. The outcome counts what was written and what was not.
bool seod_EOD018_Process_Documents(const std::string& xBranch, BranchOutcome& out);

bool seod_EOD018_Process_Documents(const std::string& xBranch) {
    BranchOutcome out;
    return seod_EOD018_Process_Documents(xBranch, out);
}

bool seod_EOD018_Process_Documents(const std::string& xBranch, BranchOutcome& out) {
    std::vector<Eod018Template> templates;
    if (!readTemplates(templates, out)) return false;
    if (templates.empty()) return true;

    sfg_ClearSQL();
    const InvoiceDay day = invoiceDay();
    std::vector<const Eod018Template*> due;
    for (const auto& t : templates)
        if (isDue(t, day.weekDay, day.day)) due.push_back(&t);
    if (due.empty()) return true;

    std::set<std::string> marks;
    std::string why;
    if (!readMarks(day.serverDate, marks, why)) {
        // Without the marks a template could be invoiced twice: nothing is made.
        abandonFrom(due, 0, marks, why, out);
        return false;
    }
    try {
        gTxDesc = sld_GetTxDesc("POSASL");
    } catch (const std::exception& e) {
        gTxDesc.clear();
        abandonFrom(due, 0, marks, e.what(), out);
        return false;
    }

    PendingBatch batch(out);
    NumberBlock numbers(xBranch, gParam_CO[20] == "Y");
    for (size_t i = 0; i < due.size(); ++i) {
        const Eod018Template& t = *due[i];
        const std::string key = markKey(t.Account, t.DocNo);
        if (marks.count(key)) {
            ++out.already;
            continue;
        }
        // A block ends where the batch is full, so a failed batch leaves no drawn number unused.
        if (numbers.empty()) numbers.draw(numbersWanted(due, i, marks, batch.room()));
        const std::string docNo = numbers.take();
        if (docNo == "0") {
            sfg_ErrorDlg("999999", "SYSTEM ERROR : Cannot Generate Documents Number", kProgram, "Process_Documents");
            batch.flush();
            abandonFrom(due, i, marks, "Cannot Generate Documents Number", out);
            return false;
        }
        if (!buildTemplate(t, xBranch, docNo, day)) {
            sfg_ClearSQL();
            logNotInvoiced(t, "Doc.No " + docNo + " dropped: " + gEOD018.reason);
            out.fail(gEOD018.reason);
            continue;
        }
        marks.insert(key);
        if (!batch.add(t)) {
            abandonFrom(due, i + 1, marks, "not processed after a failed batch", out);
            return false;
        }
    }
    return batch.flush();
}

bool seod_EOD018() {
    return step_FanOut(kStep.code, [](const std::string& branch, bool) {
        if (!step_StartAudit(kStep, branch, kStep.desc)) return BranchResult::Stop;
        BranchOutcome out;
        bool processed = false;
        try {
            processed = seod_EOD018_Process_Documents(branch, out);
        } catch (const std::exception& e) {
            out.fail(e.what());
        }
        sfg_ClearSQL();
        if (!processed && out.failed == 0) out.fail(gErrorMsg);
        // The same notes whether this run or an earlier one made the documents,
        // so a re-run after an interruption leaves what an uninterrupted run leaves.
        if (out.failed == 0)
            return step_EndAudit(kStep, "9", kStep.desc + " - Complete") ? BranchResult::Ok : BranchResult::Failed;
        const std::string reason = std::to_string(out.failed) + " recurring invoice(s) NOT created (" +
                                   std::to_string(out.written) + " created): " + out.firstReason;
        (void)step_FailAudit(kStep, reason, reason);  // gErrorMsg carries the reason
        return BranchResult::Failed;
    });
}

} // namespace qnl
