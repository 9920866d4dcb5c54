/*
 * Turns one field change into a SYSAUDIT insert. Callers reset the saud_ globals with
 * saud_InitAuditFields, fill them and call saud_Write_Audit, which copies them into a TSysAudit,
 * adds the company and time stamp and leaves the text in saud_ReturnSQL.
 */
#include "writers/sysaudit.h"

#include "common/config.h"
#include "common/globals.h"
#include "common/routines.h"

namespace qnl {

const std::vector<Column<TSysAudit>>& TSysAudit::columns() {
    using Self = TSysAudit;
    using Col = Column<Self>;
    // QNL_WR_COL expands to Col(...) and &Self::..., so both aliases must exist under these names.
    static const std::vector<Col> cols = {QNL_SYSAUDIT_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

TableSpec TSysAudit::tableSpec() {
    return {"SYSAUDIT", columnSpecs(columns()), {}, {{"CO", "Branch", "ModCode", "FormCode"}}};
}

void TSysAudit::InitVars() { QNL_SYSAUDIT_COLUMNS(QNL_WR_RESET, QNL_WR_NONE) }

bool TSysAudit::Build() {
    // The checks run in order and the last failure wins: a row with all of these blank reports
    // code 7.
    if (wr_Blank(CO)) setError("1", "Company Code is Blank");
    if (wr_Blank(Branch)) setError("2", "Branch Code is Blank");
    if (wr_Blank(MODCode)) setError("3", "Module Code is Blank");
    if (wr_Blank(DTODate)) setError("4", "TimeStamp DATE is Blank");
    if (wr_Blank(DTOTime)) setError("5", "TimeStamp TIME is Blank");
    if (wr_Blank(DTOUser)) setError("6", "TimeStamp User is Blank");
    if (wr_Blank(DTOMACID)) setError("7", "TimeStamp MacID is Blank");
    if (failed()) return false;
    zReturnSQL = wr_InsertSQL("SYSAUDIT", columns(), *this);
    return true;
}

void saud_InitAuditFields() {
    saud_Branch.clear();
    saud_FormCode.clear();
    saud_Account.clear();
    saud_FieldName.clear();
    saud_FieldDesc.clear();
    saud_StockCode.clear();
    saud_LinkCode.clear();
    saud_Description1.clear();
    saud_OldText.clear();
    saud_NewText.clear();
    saud_ReturnMsg.clear();
    saud_OldValue = 0;
    saud_NewValue = 0;
    saud_ModCode = gModCode;
}

bool saud_Write_Audit() {
    if (wr_Blank(saud_Branch)) { saud_ReturnMsg = "Branch Code Blank"; return false; }
    if (wr_Blank(saud_ModCode)) { saud_ReturnMsg = "Module Code Blank"; return false; }
    if (wr_Blank(saud_FormCode)) { saud_ReturnMsg = "Form Code Blank"; return false; }

    TSysAudit w;
    w.Prepare();
    w.CO = gCO;
    w.Branch = saud_Branch;
    w.MODCode = saud_ModCode;
    w.FormCode = saud_FormCode;
    w.Account = saud_Account;
    // These cuts are tighter than the widths in the column table: FieldName is cut to 30 here
    // though its column allows 50, and OldText to 50 rather than 200.
    w.StockCode = wr_Cut(saud_StockCode, 25);
    w.LinkCode = wr_Cut(saud_LinkCode, 25);
    w.Description1 = wr_Cut(saud_Description1, 50);
    w.FieldName = wr_Cut(saud_FieldName, 30);
    w.FieldDesc = wr_Cut(saud_FieldDesc, 50);
    w.OldText = wr_Cut(saud_OldText, 50);
    w.NewText = wr_Cut(saud_NewText, 50);
    w.OldValue = saud_OldValue;
    w.NewValue = saud_NewValue;
    // The date is fetched outside GenerateSQL, whose catch would not cover it, so a throw is
    // turned into a message here.
    try {
        w.DTODate = sfg_Date(0);
    } catch (const std::exception& e) {
        saud_ReturnMsg = std::string("4 - TimeStamp DATE is Blank: ") + e.what();
        return false;
    }
    w.DTOTime = sfg_Time();
    w.DTOUser = gUserCode;
    w.DTOMACID = gPCName;
    std::string res;
    w.GenerateSQL(res);
    if (res != "0") {
        saud_ReturnMsg = res;
        return false;
    }
    // Assigned on success alone, so test the return value before using saud_ReturnSQL.
    saud_ReturnSQL = w.ReturnSQL();
    return true;
}

} // namespace qnl
