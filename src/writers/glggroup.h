#pragma once
// Group ledger posting: the ready-made lines of grdPostGL posted as one group
// under one trace number, queued on the shared SQL batch.
#include <string>

namespace qnl {

// Inputs, set by the caller.
inline std::string sglg_TxTp, sglg_DocNo, sglg_Account, sglg_Name, sglg_Details, sglg_VATCode, sglg_SourceBranch,
    sglg_TranDate, sglg_DTODate, sglg_DTOTime, sglg_DTOUser, sglg_DTOMacID;
inline int sglg_AP = 0;
// Declared with the unit, not used by the posting.
inline std::string sglg_ModCode, sglg_TillNo, sglg_Branch, sglg_TranTime;
// Outputs.
inline int sglg_GLTrace = 0;
inline std::string sglg_ReturnMsg;

// True when the lines were queued (or there was nothing to queue); false with
// the reason in sglg_ReturnMsg when the totals disagree or no trace number
// could be drawn.
bool sglg_Group_PostGL();

} // namespace qnl
