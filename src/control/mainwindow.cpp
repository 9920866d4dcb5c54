#include "control/mainwindow.h"

namespace qnl {
void TfrmMAIN000::FormCreate() {}
void TfrmMAIN000::FormShow() {}
void TfrmMAIN000::MainTimerTimer() {}
void TfrmMAIN000::FormClose() {}
void TfrmMAIN000::btnCloseClick() {}
void TfrmMAIN000::ReadCommandLine() {}
void resetMainWindowFields() {}
} // namespace qnl
