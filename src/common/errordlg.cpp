#include "common/errordlg.h"

namespace qnl {
ui::ErrorDialogAnswer TfrmCMN001::ShowModal() { return ui::ErrorDialogAnswer::Close; }
bool TfrmCMN004::ShowModal() { return false; }
void sfg_ErrorDlg(const std::string&, const std::string&, const std::string&, const std::string&) {}
bool sfg_GetErrorMessage(int) { return false; }
bool sfg_QuestionDlg(const std::string&, const std::string&) { return false; }
} // namespace qnl
