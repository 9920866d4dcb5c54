#pragma once
// Step audit: one SysEODAudit row inserted when a piece of day-end work starts,
// updated when it ends. The caller fills the fields below before each write;
// both writes start a batch of their own and commit at once.
#include <string>

namespace qnl {

inline std::string seod_CO, seod_Branch, seod_RunDate, seod_FormCode, seod_FormDesc, seod_StartDate,
    seod_StartTime, seod_EndDate, seod_EndTime, seod_Status, seod_Notes, seod_ReturnMsg;

// Clears the twelve fields.
void seod_InitAuditFields();
// Inserts the row; false with the reason in seod_ReturnMsg.
[[nodiscard]] bool seod_Write_Audit();
// Updates the end fields of every row of CO, Branch, RunDate and FormCode;
// false with the reason in seod_ReturnMsg.
[[nodiscard]] bool seod_Update_EODAudit();

} // namespace qnl
