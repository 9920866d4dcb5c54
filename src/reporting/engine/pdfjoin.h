// Joins the PDF documents that the report writer made of consecutive ranges
// of one report's pages into one document.
#pragma once

#include <string>
#include <vector>

namespace qnl::report {

// The parts in page order: their objects are renumbered one after the other
// under the first part's catalog and document information, with one page
// tree of every page. Only the plain layout that Qt's PDF writer produces is
// understood (a cross-reference table, a flat page tree); anything else is
// refused with the reason in `why`, and `out` is then left as it was.
bool joinPdfParts(const std::vector<std::string>& parts, std::string& out, std::string& why);

} // namespace qnl::report
