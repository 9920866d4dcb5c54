#pragma once
// Qt-free entry for the program body: puts the preview window in place of the
// viewer's offscreen page list.
namespace qnl {
void rep_InstallReportViewer();
}
