/*
 * Holds one report request in shared globals and runs it through the viewer form. A caller resets
 * the request, sets titles, clauses and selection lines, then prints. Printing copies the globals
 * into a new TfrmREP000 on each call, so a value left from an earlier request would go into the
 * next one without the reset. The PDF path comes back through a global as well. The scheduled PDF
 * path uses none of the request globals, only its arguments and the program folder.
 */
#include "reporting/reprequest.h"

#include "reporting/viewer.h"
#include "common/config.h"
#include "common/routines.h"
#include "common/text.h"

namespace qnl {

// sr_DirectPrint and gCdsSQL are not touched here: they carry over to the next request until set
// again or cleared by resetReportRequest.
void sr_InitRepCriteria() {
    gReportCriteria.clear();
    sr_RepTitle.clear();
    sr_ShortTitle.clear();
    sr_GridOutPut = "N";
    sr_ReportType = "N";
    sr_Account.clear();
    sr_DocNo.clear();
    sr_PDFLocation.clear();
    sr_UseDS1 = sr_UseDS2 = sr_UseDS3 = sr_UseDS4 = sr_UseDS5 = false;
    for (auto* s : {&sr_Where01, &sr_Where02, &sr_Where03, &sr_Where04, &sr_Where05, &sr_OrderBy01, &sr_OrderBy02,
                    &sr_OrderBy03, &sr_OrderBy04, &sr_OrderBy05, &sr_GroupBy01, &sr_GroupBy02, &sr_GroupBy03,
                    &sr_GroupBy04, &sr_GroupBy05})
        s->clear();
    gRepEmail.clear();
}

void sr_AddRepCriteria(const std::string& xCriteria, const std::string& xValue) {
    gReportCriteria.push_back(std::make_unique<TReportCriterion>(TReportCriterion{xCriteria, xValue}));
}

void sr_PrintReport(const std::string& xModCode, const std::string& xRepName) {
    // The default is written to the globals themselves, so it stays in place after the call.
    if (trimmed(sr_GridOutPut).empty()) sr_GridOutPut = "N";
    if (trimmed(sr_DirectPrint).empty()) sr_DirectPrint = "N";
    auto form = std::make_unique<TfrmREP000>();
    form->xModCode = xModCode;
    form->xRepName = xRepName;
    form->xRepTitle = sr_RepTitle;
    form->xShortTitle = sr_ShortTitle;
    form->xDocNo = sr_DocNo;
    form->xDirectPrint = sr_DirectPrint;
    form->xGridOutPut = sr_GridOutPut;
    form->xOutPutType = sr_ReportType;
    form->xAccount = sr_Account;
    form->xWhere = {sr_Where01, sr_Where02, sr_Where03, sr_Where04, sr_Where05};
    form->xOrderBy = {sr_OrderBy01, sr_OrderBy02, sr_OrderBy03, sr_OrderBy04, sr_OrderBy05};
    form->xGroupBy = {sr_GroupBy01, sr_GroupBy02, sr_GroupBy03, sr_GroupBy04, sr_GroupBy05};
    form->xUseCDS = {sr_UseDS1, sr_UseDS2, sr_UseDS3, sr_UseDS4, sr_UseDS5};
    try {
        form->FormShow();
    } catch (...) {
        // The path goes back whatever happened; the error goes on to the caller.
        form->FormClose();
        sr_PDFLocation = form->xPDFLocation;
        throw;
    }
    form->FormClose();
    // The path must be copied before the return, which destroys the form.
    sr_PDFLocation = form->xPDFLocation;
}

// Code "A/B" with date "2031/04/09" gives ZQR_A_B-20310409.PDF. The folder is put in front after
// the replacement, so its own separators stay.
std::string sr_ScheduledPDFPath(const std::string& xDocNo, const std::string& xDate) {
    std::string name = "ZQR_" + xDocNo + "-" + trimmed(sfg_DTOS(xDate));
    // A path separator from a stored code must not lead the file out of the folder.
    for (auto& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    return gEXEPath + "PDF/" + name + ".PDF";
}

void resetReportRequest() {
    sr_InitRepCriteria();
    sr_DirectPrint.clear();
    sr_PDFDate.clear();
    gRepName.clear();
    gRepDesc.clear();
    for (auto& s : gCdsSQL) s.clear();
}

} // namespace qnl
