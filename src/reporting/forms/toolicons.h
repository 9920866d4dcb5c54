#pragma once
// Icons of the viewer's tools, drawn here so that they look the same on every
// desktop, with or without an icon theme.
#include <QIcon>

namespace qnl {

enum class ToolIcon {
    Print, PageWidth, WholePage, FullView, First, Previous, Next, Last,
    Pdf, Folder, Mail, Message, Grid, Close,
    Columns, GroupBox, FilterRow, Excel, SavedFilters
};

QIcon rep_ToolIcon(ToolIcon xIcon);

} // namespace qnl
