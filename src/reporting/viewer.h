#pragma once
// The report viewer ("Report Viewer"): finds the report's stored definition,
// opens its data, loads its template into the report engine and produces the
// output the request asks for. The preview window itself is a form of the
// forms library, reached through gReportPreview.
#include <QImage>
#include <array>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "reporting/engine/engine.h"

namespace qnl {

class TfrmREP000 {
public:
    // Request, copied in by sr_PrintReport (index 0 is 01).
    std::string xModCode, xRepName, xRepTitle, xShortTitle, xDocNo, xDirectPrint, xGridOutPut, xOutPutType, xAccount;
    std::array<std::string, 5> xWhere, xOrderBy, xGroupBy;
    std::array<bool, 5> xUseCDS{};

    // Working values.
    std::string sFoundLocalReport = "NO";
    std::string sTemplate;
    std::array<std::string, 5> sSQL, sOrderBy, sGroupBy, sRunSQL;
    std::string sPDFLocation;
    std::string xPDFLocation;  // result

    // The definition rows read, and the report queries.
    Dataset qryLocalReport, qryCommonReport;
    std::array<Dataset, 5> rQuery;

    bool Timer_FormClose = false;  // the close timer (50 ms) is running
    bool closed = false;

    // The laid-out report of a preview, and its pages as images.
    report::PageList pages;
    std::vector<QImage> previewPages;

    void FormShow();
    bool Read_Local_Report();
    bool Read_Common_Report();
    bool Load_Cloud_Report(const std::string& xRepName, const std::string& xModCode);
    bool BuildSQL();
    void OpenReportQueries();
    void OpenDataSets();
    void PrintReport(const std::string& xUnused = "");
    // Loads the template and lays the report out into `pages` (also after a
    // grid filter changed the data); false with the reason logged.
    bool LayoutReport();
    void Timer_FormCloseTimer();
    void FormClose();

private:
    void copyDefinition(const Dataset& row);
    // Template bytes of the definition read, from its blob or its file.
    bool templateBytes(std::string& bytes);
    void fail(const std::string& why);
};

// Shows the preview window for a viewer holding its pages; installed by the
// forms library. Without one the pages stay in the viewer (headless).
inline void (*gReportPreview)(TfrmREP000& xForm) = nullptr;

// Copies a report definition from the cloud control database into
// vcSysReports; installed by the cloud download. Without one nothing is found.
inline bool (*gLoadCloudReport)(const std::string& xRepName, const std::string& xModCode) = nullptr;

// Shows the data grid of a grid-only request; installed by the forms library.
inline void (*gReportGrid)(TfrmREP000& xForm) = nullptr;

// The data set that pipeline n (0-based) of the form reads.
Dataset& rep_PipelineDataset(TfrmREP000& xForm, int xIndex);

// Preview pages of the last request without a preview window.
inline std::vector<QImage> gLastPreviewPages;

// Wraps "##" and "#" in stored SQL so that every work-table name addresses a
// global temporary table ("#t" and "##t" become "##t").
std::string rep_GlobalTempNames(const std::string& xSQL);

} // namespace qnl
