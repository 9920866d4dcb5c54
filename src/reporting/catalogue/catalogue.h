#pragma once
// The catalogue of scheduled reports: the entry table that the scheduled-report
// step dispatches on, and the pieces every member routine is built from.
//
// A member is one file, src/reporting/catalogue/<code>.cpp (rps004.cpp), that
// defines its routine `bool rep_<CODE>_Process()` (declared, with the member's
// criteria globals, in catalogue/criteria.h). The step fills the criteria
// globals from the schedule row, then calls the routine. True: a PDF was made
// (sr_PDFLocation names it). False: no report; gErrorMsg says why, and the
// step marks the report failed and mails nothing.
//
// Direct variant (the viewer runs the member's SELECT):
//
//   bool rep_RPS004_Process() {
//       sr_InitRepCriteria();
//       if (!rep_RPS004_Validation()) return false;
//       std::string sql = "SELECT ... FROM DOCDetails T0 WITH (NOLOCK) WHERE T0.CO = " + rep_Q(gCO);
//       if (!rep_IsAll(rep_RPS004_Sourcebranch)) {
//           sql += " AND T0.Branch = " + rep_Q(rep_RPS004_Sourcebranch);
//           sr_AddRepCriteria("Branch", rep_BranchCriterion(rep_RPS004_Sourcebranch));
//       }
//       ...
//       return rep_PrintRequest("RPT", "RPS004", rep_RPS004_RepName, sql);
//   }
//
// Temporary-table variant (the member fills a work table; the viewer reads it):
//
//   const TempColumns kColumns = {{"DeptCode", 'C', 10}, {"Qty", 'F'}, {"Lines", 'I'}};
//   bool rep_RPS008_Process() {
//       sr_InitRepCriteria();
//       RepTempTable work("RST008");               // dropped on every exit
//       if (!work.create(kColumns)) return false;
//       Dataset q;
//       if (!rep_OpenQuery(q, sql, "DOCDetails", "rep_RPS008_PrintReport")) return false;
//       for (q.first(); !q.eof(); q.next())
//           sfg_AddSQL(rep_InsertSQL(work.name(), kColumns, {q.fieldByName("DeptCode").asString(),
//                                                            rep_Num(q.fieldByName("Qty").asFloat()), ...}));
//       if (!rep_ExecBatch()) return false;        // one batch, one transaction
//       return rep_PrintRequest("RPT", "RPS008", rep_RPS008_RepName, "SELECT * FROM " + work.name() + " ORDER BY RecID");
//   }
//
// Conventions: every value goes through rep_Q (numbers too, written by
// rep_Num / rep_Money); every table is read WITH (NOLOCK) and filtered on gCO
// first; a criterion that is "*ALL*" after trimming adds no filter; point-of-
// sale returns (POSCSR, POSART) count negated. A read that fails goes through
// rep_OpenQuery, which shows the numbered dialog and leaves the reason in
// gErrorMsg. Nothing here throws on bad data; what a look-up raises is caught
// by the step, which fails that report only.
#include <string>
#include <vector>

#include "platform/db/dataset.h"

namespace qnl {

// ---- entry table ----------------------------------------------------------

// One schedule field handed to a member: FieldValue<field> goes into *text
// (through the date tokens when date), or into *integer when the member takes
// a number (a text that is not a whole number fails the report).
struct CatalogueCriterion {
    int field = 0;
    std::string* text = nullptr;
    bool date = false;
    int* integer = nullptr;
};

enum class CatalogueEntryKind {
    Report,        // criteria, log rows, member routine, mail
    CriteriaOnly,  // reads its criteria row and succeeds: no report, no log row, no mail
    Nothing,       // succeeds at once
};

struct CatalogueEntry {
    std::string code;                      // "RPS004"
    std::string title;                     // the words between "Processing " and " Report"
    std::string failTitle;                 // title of the "Unable to Generate" line when it differs
    std::string modCode;                   // module of the request and of the mail subject
    CatalogueEntryKind kind = CatalogueEntryKind::Report;
    std::vector<CatalogueCriterion> criteria;
    std::string* repName = nullptr;        // receives the report code
    bool (*process)() = nullptr;
};

// Every catalogue code, in dispatch order.
const std::vector<CatalogueEntry>& rep_Catalogue();
// The entry whose code equals the trimmed xCode (case counts); nullptr for none.
const CatalogueEntry* rep_CatalogueEntry(const std::string& xCode);

// Set by a member that returns false because its selection is empty (a quiet
// day): no report is made, yet nothing failed. The step clears it before each
// member.
inline bool rep_NothingToPrint = false;

// ---- criteria -------------------------------------------------------------

// "*ALL*" after trimming: no restriction.
bool rep_IsAll(const std::string& xValue);
// The trimmed value equals xLetter (case counts).
bool rep_Is(const std::string& xValue, const char* xLetter);
// Selection line of a branch: code + " - " + its name (blank name when the
// look-up fails).
std::string rep_BranchCriterion(const std::string& xBranch);

// ---- SQL ------------------------------------------------------------------

// Quoted literal of a text, and of a number written by rep_Num.
std::string rep_Q(const std::string& xValue);
std::string rep_Q(double xValue);
// A number in the one general form of SQL text ("." decimal point, at most 15 digits).
std::string rep_Num(double xValue);
// The number rounded to two decimals, in that form.
std::string rep_Money(double xValue);

// Point-of-sale sign rule as SQL: xValue as it is for sales (POSCSH, POSASL),
// negated for returns; xTxTp is the type column of the row.
std::string rep_SignedSQL(const std::string& xValue, const std::string& xTxTp = "T0.TxTp");

// Opens a member's SELECT on the company connection. On an SQL error: the
// numbered dialog (xErrorNo, "SQL Error on Table: " + table + " :-", CR, the
// server's message; program xProgram, routine xRoutine), the cursor reset,
// gErrorMsg = the same text on one line, false.
bool rep_OpenQuery(Dataset& xQuery, const std::string& xSQL, const std::string& xTable, const std::string& xRoutine,
                   const std::string& xErrorNo = "999999", const std::string& xProgram = "SysReport");

// Runs what is queued in SQL buffer 1 as one transaction and clears the
// buffer; an empty buffer succeeds. False when the batch was refused.
bool rep_ExecBatch();

// ---- work tables ----------------------------------------------------------

// One column of a work table: 'C' text of length chars, 'F' float, 'I' int.
struct TempColumn {
    std::string name;
    char type = 'C';
    int length = 0;
};
using TempColumns = std::vector<TempColumn>;

// A member's work table "##tmp_" + prefix + "_" + session. create() drops a
// table of the name left by an earlier run and creates it afresh; the table
// is dropped again when the object goes, whatever way the routine ends.
class RepTempTable {
public:
    explicit RepTempTable(const std::string& xPrefix);
    ~RepTempTable();
    RepTempTable(const RepTempTable&) = delete;
    RepTempTable& operator=(const RepTempTable&) = delete;

    bool create(const TempColumns& xColumns);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool created_ = false;
};

// INSERT INTO the table naming every column, values quoted; a text longer
// than its column is cut to the column's width.
std::string rep_InsertSQL(const std::string& xTable, const TempColumns& xColumns,
                          const std::vector<std::string>& xValues);

// ---- request --------------------------------------------------------------

// The request every member ends with: title "ZQR", document number xDocNo,
// PDF output, pipeline 1 on the shared data set with xSQL; printed through
// the viewer with xModCode and template xTemplate. True only when a PDF was
// made (sr_PDFLocation); otherwise gErrorMsg says why.
bool rep_PrintRequest(const std::string& xModCode, const std::string& xTemplate, const std::string& xDocNo,
                      const std::string& xSQL);

} // namespace qnl
