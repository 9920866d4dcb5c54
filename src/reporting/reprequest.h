#pragma once
// Report requests: the request globals that a catalogue routine fills, the
// printed selection lines, and sr_PrintReport, which runs the report viewer.
#include <memory>
#include <string>
#include <vector>

namespace qnl {

// One printed selection line of the current request.
struct TReportCriterion {
    std::string Criterion;
    std::string Value;
};
inline std::vector<std::unique_ptr<TReportCriterion>> gReportCriteria;

// Request globals.
inline std::string sr_RepTitle;
inline std::string sr_ShortTitle;
inline std::string sr_GridOutPut = "N";
inline std::string sr_ReportType = "N";
inline std::string sr_DirectPrint;
inline std::string sr_Account;
inline std::string sr_DocNo;
inline std::string sr_PDFLocation;
inline bool sr_UseDS1 = false, sr_UseDS2 = false, sr_UseDS3 = false, sr_UseDS4 = false, sr_UseDS5 = false;
inline std::string sr_Where01, sr_Where02, sr_Where03, sr_Where04, sr_Where05;
inline std::string sr_OrderBy01, sr_OrderBy02, sr_OrderBy03, sr_OrderBy04, sr_OrderBy05;
inline std::string sr_GroupBy01, sr_GroupBy02, sr_GroupBy03, sr_GroupBy04, sr_GroupBy05;
inline std::string gRepEmail;

// Code and description of the last report definition read.
inline std::string gRepName, gRepDesc;

// SQL text of the shared data sets cds01..cds05 of gData (index 0..4): a
// catalogue routine sets it, the viewer opens it when sr_UseDSn asks for it.
inline std::string gCdsSQL[5];

// Starts a request: empties the selection lines and resets the request globals.
void sr_InitRepCriteria();
// Appends one selection line.
void sr_AddRepCriteria(const std::string& xCriteria, const std::string& xValue);
// Runs the request through the report viewer; sr_PDFLocation holds the PDF made (blank when none).
void sr_PrintReport(const std::string& xModCode, const std::string& xRepName);

// The server date ("yyyy/mm/dd") that names the scheduled reports' PDFs
// while a run of them holds it, so that a run that crosses midnight names its
// PDFs, mail rows and log rows by one date; blank: the server's date when the
// PDF is written. Not a request global: sr_InitRepCriteria keeps it.
inline std::string sr_PDFDate;
// The PDF of a scheduled report (title "ZQR") of a server date "yyyy/mm/dd":
// PDF/ZQR_<code>-<yyyymmdd>.PDF in the program home. The viewer writes it
// under this name and the later re-send of its mail looks for it so.
std::string sr_ScheduledPDFPath(const std::string& xDocNo, const std::string& xDate);

// Clears everything above (tests).
void resetReportRequest();

} // namespace qnl
