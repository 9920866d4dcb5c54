/*
 * Runs one report request from lookup to output. FormShow drives it: a stored definition is found,
 * its queries or the shared data sets are opened, then the data goes to a grid handler or through
 * the layout engine to a PDF, a printer or a preview. Each step relies on members the step before
 * left behind, so the order is fixed. FormClose ends every finished run by emptying the data and
 * publishing the PDF path. Output failures are not returned to the caller but left in gErrorMsg
 * and the run log.
 */
#include "reporting/viewer.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/login.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "platform/os/folders.h"
#include "platform/os/formats.h"
#include "platform/raised_error.h"
#include "platform/ui/window.h"
#include "reporting/repfunctions.h"
#include "reporting/reprequest.h"
#include "common/text.h"
#include "platform/text.h"

namespace qnl {

namespace {
const char* const kUnit = "REP000";

// A part of a file name: a path separator from a stored value must not lead
// the file out of the PDF folder.
std::string fileNamePart(const std::string& s) {
    // Works on the whole name, before the folder is put in front: account "A/1", title "INV" and
    // document "7" give "A_1_INV_7-" plus the date.
    std::string r = s;
    for (auto& c : r) if (c == '/' || c == '\\' || c == '\0') c = '_';
    return r;
}
// Hands out the global data set itself, not a copy, so clearing or filling it is seen by
// everything else that uses it. Index 4 and any other value fall to cds05.
Dataset& sharedDataset(int n) {
    switch (n) {
    case 0: return gData.cds01;
    case 1: return gData.cds02;
    case 2: return gData.cds03;
    case 3: return gData.cds04;
    default: return gData.cds05;
    }
}
// A column the row does not have reads as blank, so the callers' checks for blank values cover
// both cases.
std::string col(const Dataset& d, const std::string& name) {
    return d.hasField(name) ? d.fieldByName(name).asString() : std::string();
}
} // namespace

// Pairs are first reduced to a single sign, then every sign is doubled. Without the first step
// "##t" would become "####t". The replacement is purely textual, so a "#" inside a quoted literal
// is doubled too.
std::string rep_GlobalTempNames(const std::string& xSQL) {
    return replaceAll(replaceAll(xSQL, "##", "#"), "#", "##");
}

void TfrmREP000::FormShow() {
    gErrorMsg.clear();
    sPDFLocation.clear();
    // The branch's own definition wins. The common one is read only when there is no local row or
    // reading it failed, and the cloud is asked only after both.
    if (!Read_Local_Report() && !Read_Common_Report()) {
        if (!Load_Cloud_Report(xRepName, xModCode)) {
            ui::window().messageBox("Load Cloud Report Failed: " + xRepName, "Warning", ui::MessageIcon::Warning);
            FormClose();
            return;
        }
        // A definition still incomplete after the copy meets the checks below.
        Read_Common_Report();
    }
    if (!BuildSQL()) {
        FormClose();
        return;
    }
    // The grid needs only the data, so no template is loaded. FormClose empties that data as soon
    // as the handler returns.
    if (xGridOutPut == "Y") {
        if (gReportGrid) gReportGrid(*this);
        else fail("The data grid of the report needs a display: nothing was shown");
        FormClose();
        return;
    }
    PrintReport("");
    // PrintReport sets this flag for PDF and printer output, whether or not they succeeded. After
    // a preview or a failed layout it is still false, and the form is closed here unless the
    // preview handler already did so.
    if (Timer_FormClose) {
        ui::window().pause(50);
        Timer_FormCloseTimer();
    } else if (!closed) {
        FormClose();
    }
}

void TfrmREP000::copyDefinition(const Dataset& row) {
    gRepName = col(row, "RepName");
    gRepDesc = col(row, "Description");
    sTemplate = col(row, "Template");
    for (int n = 0; n < 5; ++n) {
        std::string k = "0" + std::to_string(n + 1);
        sSQL[n] = col(row, "SQL" + k);
        // A sort order in the request replaces the stored one for that query; grouping comes from
        // the stored row.
        sOrderBy[n] = !trimmed(xOrderBy[n]).empty() ? xOrderBy[n] : col(row, "OrderBy" + k);
        sGroupBy[n] = col(row, "GroupBy" + k);
    }
}

bool TfrmREP000::Read_Local_Report() {
    // Reset first, because templateBytes uses this value to choose the row the template comes
    // from.
    sFoundLocalReport = "NO";
    try {
        qryLocalReport = gData.Quenlar.query(std::string("SELECT * FROM SysReports WITH (NOLOCK)") + " WHERE [CO] = " +
                                             sqlQuoted(gCO) + "   AND [RepName] = " + sqlQuoted(xRepName));
    } catch (const std::exception& e) {
        qryLocalReport.clear();
        sfg_ErrorDlg("REP000-02", std::string("SQL Error on Table: SysReports") + "\r" + e.what(), kUnit, "Get_Local_Report");
        return false;
    }
    if (qryLocalReport.isEmpty()) return false;
    qryLocalReport.first();
    sFoundLocalReport = "YES";
    copyDefinition(qryLocalReport);
    return true;
}

bool TfrmREP000::Read_Common_Report() {
    try {
        qryCommonReport = cData.QuenlarCommon.query(std::string("SELECT * FROM vcSysReports WITH (NOLOCK)") +
                                                    " WHERE [RepName] = " + sqlQuoted(xRepName));
    } catch (const std::exception& e) {
        qryCommonReport.clear();
        sfg_ErrorDlg("REP000-03", std::string("SQL Error on Table: ") + "vcSysReports" + "\r" + e.what(), kUnit,
                     "Read_Common_Report");
        return false;
    }
    if (qryCommonReport.isEmpty()) {
        gErrorMsg = "Report NOT FOUND on Common DB: " + xRepName;
        return false;
    }
    qryCommonReport.first();
    // A common row without a template counts as not found, which sends FormShow on to the cloud
    // copy. A local row is accepted without this check, since templateBytes can fall back to a
    // file.
    if (col(qryCommonReport, "ReportTemplate").empty()) {
        gErrorMsg = "Common Report Template is BLANK: " + xRepName;
        return false;
    }
    copyDefinition(qryCommonReport);
    return true;
}

bool TfrmREP000::Load_Cloud_Report(const std::string& xName, const std::string& xMod) {
    if (!gLoadCloudReport) return false;
    return gLoadCloudReport(xName, xMod);
}

bool TfrmREP000::BuildSQL() {
    bool shared = false;
    // One shared data set is enough to switch the whole request over: no stored SQL is then built,
    // and sRunSQL stays blank for all five queries.
    for (bool b : xUseCDS) shared = shared || b;
    if (shared) {
        sfg_SetCursor("SQL");
        OpenDataSets();
        sfg_SetCursor("RESET");
        return true;
    }
    for (int n = 0; n < 5; ++n) {
        sRunSQL[n].clear();
        if (trimmed(sSQL[n]).empty()) continue;
        sRunSQL[n] = rep_GlobalTempNames(sSQL[n]);
        // The condition is appended exactly as given, so it must bring its own leading space and
        // keyword. "SELECT * FROM #t" with " WHERE A=1" and order "A" becomes "SELECT * FROM ##t
        // WHERE A=1 ORDER BY A". Only the stored SQL has its work-table names rewritten.
        if (!trimmed(xWhere[n]).empty()) sRunSQL[n] += xWhere[n];
        if (!trimmed(sGroupBy[n]).empty()) sRunSQL[n] += " GROUP BY " + sGroupBy[n];
        if (!trimmed(sOrderBy[n]).empty()) sRunSQL[n] += " ORDER BY " + sOrderBy[n];
    }
    if (trimmed(sRunSQL[0]).empty()) {
        sfg_ErrorDlg("REP000-01", "NO Master SQL Statement found for Report", kUnit, "BuildSQL");
        return false;
    }
    OpenReportQueries();
    return true;
}

void TfrmREP000::OpenReportQueries() {
    // Needs no blank check: BuildSQL has already refused a request without a first statement.
    rQuery[0] = gData.Quenlar.query(sRunSQL[0]);
    for (int n = 1; n < 5; ++n)
        if (!trimmed(sRunSQL[n]).empty()) rQuery[n] = gData.Quenlar.query(sRunSQL[n]);
}

void TfrmREP000::OpenDataSets() {
    for (int n = 0; n < 5; ++n) {
        if (!xUseCDS[n]) continue;
        // A routine that filled the data set itself leaves its SQL blank.
        if (!trimmed(gCdsSQL[n]).empty()) sharedDataset(n) = gData.Quenlar.query(gCdsSQL[n]);
    }
}

bool TfrmREP000::templateBytes(std::string& bytes) {
    const Dataset& row = sFoundLocalReport == "YES" ? qryLocalReport : qryCommonReport;
    bytes = col(row, "ReportTemplate");
    // A blob of 50 bytes or fewer is not taken as a template; the file named by the definition is
    // read instead.
    if (bytes.size() > 50) return true;
    std::string file = gReportPath + sTemplate;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fail("Report template file not found: " + file);
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
    return true;
}

// Keeps only the latest reason in gErrorMsg, while the log collects them all under the report's
// name.
void TfrmREP000::fail(const std::string& why) {
    gErrorMsg = why;
    syss_WriteMemo("[" + xRepName + "] " + why, lmtError);
}

Dataset& rep_PipelineDataset(TfrmREP000& xForm, int xIndex) {
    return xForm.xUseCDS[xIndex] ? sharedDataset(xIndex) : xForm.rQuery[xIndex];
}

// Must run before FormClose, which empties the definition rows and data sets read here. It can be
// repeated while the form is open, as each call builds a new engine over the current data.
bool TfrmREP000::LayoutReport() {
    std::string bytes;
    if (!templateBytes(bytes)) return false;
    rep_RegisterFunctions();
    report::ReportSettings settings;
    settings.thousandSeparator = std::string(1, os::gFormatSettings.thousandSeparator);
    settings.decimalPoint = std::string(1, os::gFormatSettings.decimalSeparator);
    settings.imageFolder = gEXEPath + "Images/";
    try {
        report::TemplatePtr tpl = report::loadTemplate(bytes, report::reportFunctions());
        report::ReportEngine engine(tpl, settings);
        for (int n = 0; n < 5; ++n) {
            // The engine gets a null pointer for a pipeline without data. With only xUseCDS[0]
            // set, SQL01 reads cds01 and SQL02 to SQL05 are null, because BuildSQL returned before
            // filling sRunSQL.
            const Dataset* ds = xUseCDS[n] ? &sharedDataset(n) : (trimmed(sRunSQL[n]).empty() ? nullptr : &rQuery[n]);
            engine.setDataset("SQL0" + std::to_string(n + 1), ds);
        }
        pages = engine.layout();
        for (auto& w : engine.warnings()) syss_WriteMemo("[" + xRepName + "] " + w, lmtWarning);
    } catch (const report::ReportError& e) {
        fail(e.what());
        return false;
    } catch (const RaisedError&) {
        throw;   // raised by a function the template called: the caller's to handle
    } catch (const std::exception& e) {
        fail(std::string("Report engine error: ") + e.what());
        return false;
    }
    return true;
}

void TfrmREP000::PrintReport(const std::string&) {
    if (!LayoutReport()) return;

    std::string type = upper(xOutPutType);
    std::string error;
    if (type == "P") {
        os::makeDir(gEXEPath + "PDF");
        if (trimmed(xRepTitle) == "ZQR") {
            // The path follows the date the schedule fixed in sr_PDFDate, so a run that passes
            // midnight keeps one date in its file names; today's date serves only when none is
            // set.
            sPDFLocation = sr_ScheduledPDFPath(xDocNo, trimmed(sr_PDFDate).empty() ? sfg_Date(0) : sr_PDFDate);
        } else {
            const std::string date = trimmed(sfg_DTOS(sfg_Date(0)));
            sPDFLocation = gEXEPath + "PDF/" + fileNamePart(trimmed(xAccount) + "_" + xRepTitle + "_" + xDocNo + "-" + date) + ".PDF";
        }
        if (!pages.writePdf(sPDFLocation, error)) {
            // No file means no path: a caller must not mail what is not there.
            sPDFLocation.clear();
            fail(error);
        }
        Timer_FormClose = true;
    } else if (type == "D" || type == "Y") {
        if (!pages.print(gDefaultPrinter, "", error)) fail(error);
        Timer_FormClose = true;
    } else {
        previewPages.clear();
        for (int i = 0; i < pages.pageCount(); ++i) previewPages.push_back(pages.renderPage(i, 96));
        if (gReportPreview) gReportPreview(*this);
        else gLastPreviewPages = previewPages;
    }
}

void TfrmREP000::Timer_FormCloseTimer() {
    Timer_FormClose = false;
    FormClose();
}

void TfrmREP000::FormClose() {
    // A second call must do nothing: by then the shared data sets may hold another report's rows.
    if (closed) return;
    closed = true;
    qryCommonReport.clear();
    qryLocalReport.clear();
    for (auto& q : rQuery) q.clear();
    for (int n = 0; n < 5; ++n) sharedDataset(n).clear();
    // The result is set only here, so a caller reads it after the form has closed. It is blank
    // when no PDF was written.
    xPDFLocation = sPDFLocation;
}

} // namespace qnl
