/*
 * Records day-end work in the SysEODAudit table from global string fields that the caller fills.
 * Each write builds one statement with its values quoted as text, puts it in the shared SQL buffer
 * 1 and runs it on the company connection. The update finds its rows through four fields of the
 * earlier insert, so these must keep their values in between.
 */
#include "common/eodaudit.h"

#include "common/datamodules.h"
#include "common/globals.h"

namespace qnl {

namespace {

// Blank after trimming blanks and control characters.
bool blankAfterTrim(const std::string& s) {
    // Read as unsigned char, so bytes above 127 count as text even where plain char is signed.
    for (unsigned char c : s)
        if (c > ' ') return false;
    return true;
}

} // namespace

void seod_InitAuditFields() {
    for (std::string* f : {&seod_CO, &seod_Branch, &seod_RunDate, &seod_FormCode, &seod_FormDesc, &seod_StartDate,
                           &seod_StartTime, &seod_EndDate, &seod_EndTime, &seod_Status, &seod_Notes,
                           &seod_ReturnMsg})
        f->clear();
}

bool seod_Write_Audit() {
    struct Check {
        const std::string* field;
        const char* reason;
    };
    // The first blank field in this order gives the reason: with CO "01" and Branch " " it is
    // "Branch Code is Blank" and nothing is written. End fields, status and notes may be blank.
    const Check checks[] = {
        {&seod_CO, "Company Code is Blank"},       {&seod_Branch, "Branch Code is Blank"},
        {&seod_RunDate, "Run Date is Blank"},      {&seod_FormCode, "Form Code is Blank"},
        {&seod_FormDesc, "Form Description is Blank"}, {&seod_StartDate, "Start Date is Blank"},
        {&seod_StartTime, "Start Time is Blank"},
    };
    for (const auto& c : checks) {
        if (blankAfterTrim(*c.field)) {
            seod_ReturnMsg = c.reason;
            return false;
        }
    }

    std::string sql = "INSERT INTO SysEODAudit ( ";
    // ReturnMsg stands before Notes here, unlike in the globals' declaration; the values below
    // must follow this list.
    sql += "[CO], [Branch], [RunDate], [FormCode], [FormDesc], [StartDate], [StartTime], ";
    sql += "[EndDate], [EndTime], [Status], [ReturnMsg], [Notes]   ";
    sql += " ) VALUES ( ";
    sql += sqlQuoted(seod_CO) + "," + sqlQuoted(seod_Branch) + "," + sqlQuoted(seod_RunDate) + "," +
           sqlQuoted(seod_FormCode) + "," + sqlQuoted(seod_FormDesc) + "," + sqlQuoted(seod_StartDate) + "," +
           sqlQuoted(seod_StartTime) + "," + sqlQuoted(seod_EndDate) + "," + sqlQuoted(seod_EndTime) + "," +
           sqlQuoted(seod_Status) + "," + sqlQuoted(seod_ReturnMsg) + "," + sqlQuoted(seod_Notes);
    sql += ")";
    // "NEW" drops whatever buffer 1 held, so statements a caller still has queued there must be
    // run first.
    sfg_AddSQL(sql, "NEW");
    if (!gData.qnl_ExecSQL(1)) {
        seod_ReturnMsg = "Audit Write SQL Error : " + gErrorMsg;
        return false;
    }
    return true;
}

bool seod_Update_EODAudit() {
    std::string sql = "UPDATE SysEODAudit SET ";
    sql += "[EndDate] = " + sqlQuoted(seod_EndDate) + ",";
    sql += "[Endtime] = " + sqlQuoted(seod_EndTime) + ",";
    sql += "[Status] = " + sqlQuoted(seod_Status) + ",";
    sql += "[Returnmsg] = " + sqlQuoted(seod_ReturnMsg) + ",";
    sql += "[Notes] = " + sqlQuoted(seod_Notes);
    sql += " WHERE CO = " + sqlQuoted(seod_CO);
    sql += " AND Branch = " + sqlQuoted(seod_Branch);
    sql += " AND RunDate = " + sqlQuoted(seod_RunDate);
    sql += " AND FormCode = " + sqlQuoted(seod_FormCode);
    sfg_AddSQL(sql, "NEW");
    if (!gData.qnl_ExecSQL(1)) {
        seod_ReturnMsg = "Audit Update SQL Error : " + gErrorMsg;
        return false;
    }
    return true;
}

} // namespace qnl
