#pragma once
// Field-change audit: SYSAUDIT rows recording an old and a new value, built
// from the saud_ globals or directly through TSysAudit. Nothing is executed here.
#include <string>
#include <vector>

#include "writers/writer.h"

namespace qnl {

#define QNL_SYSAUDIT_COLUMNS(P, K)                                                                    \
    P(CO, "CO", T, 0) P(Branch, "Branch", T, 0) P(MODCode, "ModCode", T, 0)                          \
    P(FormCode, "FormCode", T, 0) P(Account, "Account", T, 0) P(StockCode, "StockCode", T, 0)        \
    P(LinkCode, "LinkCode", T, 0) P(Description1, "Description1", T, 50)                             \
    P(FieldName, "FieldName", T, 50) P(FieldDesc, "Fielddesc", T, 200) P(OldText, "Oldtext", T, 200) \
    P(NewText, "Newtext", T, 200) P(OldValue, "OldValue", F, 0) P(NewValue, "NewValue", F, 0)        \
    P(DTODate, "DTODate", T, 10) P(DTOTime, "DTOTime", T, 8) P(DTOUser, "DTOUser", T, 0)             \
    P(DTOMACID, "DTOMacID", T, 0)

class TSysAudit : public TRecordWriter {
public:
    TSysAudit() { InitVars(); }
    QNL_SYSAUDIT_COLUMNS(QNL_WR_DECL, QNL_WR_NONE)

    static const std::vector<Column<TSysAudit>>& columns();
    static TableSpec tableSpec();

protected:
    void InitVars() override;
    bool Build() override;
};

// Globals of the routine pair.
inline std::string saud_Branch, saud_ModCode, saud_FormCode, saud_Account, saud_FieldName, saud_FieldDesc,
    saud_StockCode, saud_LinkCode, saud_Description1, saud_OldText, saud_NewText;
inline double saud_OldValue = 0, saud_NewValue = 0;
inline std::string saud_ReturnSQL, saud_ReturnMsg;

// Clears the globals above (saud_ModCode becomes gModCode).
void saud_InitAuditFields();
// True: saud_ReturnSQL holds one insert for the caller's batch. False: the
// reason is in saud_ReturnMsg.
bool saud_Write_Audit();

} // namespace qnl
