#pragma once
// The scheduled reports of the day end: the day's, week's and month's
// schedule rows of the branch, each produced through its catalogue entry as a
// PDF and mailed to its recipients. seod_EOD026 itself is declared with the
// other steps in steps/eodsteps.h.
//
// A catch-up of several run dates makes and mails the schedule once, on the
// last date of the branch's list, after that date's steps wrote what the
// reports read; the earlier dates close the audit row "9" with the note "Auto
// Reports wait for the last run date ..." and write no report or mail log
// rows. A run that stops before its last date leaves the schedule to the next.
//
// Due rows (SysAutoRepCriteria, RunAtTime "E"): every daily row, the weekly
// rows whose DayOfWeek (1 Sunday to 7 Saturday) is the server date's weekday,
// and on a month's last day the monthly rows; FieldValue01..10 are the
// criteria. The PDF is PDF/ZQR_<code>-<yyyymmdd>.PDF in the program home,
// mailed to each SysAutoRepMail recipient in RecID order (an Email may list
// several, split by ";" or ","), subject the report's description, from the
// branch's name and company parameter 60 (else the company's address). Every
// report run is a SysAutoRepLogs row: "0" at its start, "9" when the PDF was
// made, "5" when it was not or reached no recipient, LogData saying why and
// how many got it. Each mail is a SysAutoRepEMailLogs row per report,
// recipient and server date, blank from the moment it is due (also when its
// server is not tried) and "9" once sent; a recipient who has the report of
// this server date is not mailed again, and a later run mails the blank rows
// (seod_EOD026_SendPending). A failure is logged and the next report or
// recipient goes on; the step then fails, listing what failed (a mail row
// that cannot be written is a failed mail). A member that found nothing to
// print (rep_NothingToPrint) leaves its report unmade without failing the
// step. A code that is no catalogue report is named and skipped.
//
// One server date per run of the step, the one its audit row opened with:
// PDF names (sr_PDFDate), mail rows, the already-sent check, report log rows
// and date tokens follow it past midnight. A stop between two mails gives
// every recipient of that report not yet mailed its blank row and makes no
// further report; the next run mails those rows from the kept PDFs.
#include <string>

namespace qnl {

// Unit state while one report is handled.
inline std::string seod_EOD026_RepName, seod_EOD026_PDFLocation, seod_EOD026_FromEMailAddy, seod_EOD026_SendAddress,
    seod_EOD026_LessDays;

// Time-outs of each mail: connecting up to the log-in, each server reply, the
// whole message. A server that failed as a whole (net::MailFault::Server) is
// not tried again in the same run, nor are credentials it refused.
inline long seod_EOD026_ConnectTimeoutMs = 15000;
inline long seod_EOD026_ReplyTimeoutMs = 30000;
inline long seod_EOD026_TimeoutMs = 120000;

// Mails what earlier runs could not, before the branch's new dates and also
// on a run with none open: each blank SysAutoRepEMailLogs row of the branch
// whose server date lies within the last seod_EOD026_PendingDays days, and
// not before this program's first mail on the company (its report log rows
// carry the mail's tally), gets the PDF of its report and date from PDF/ and
// becomes "9". A row whose PDF is gone is named once in the run log and
// marked "5", so it is not named again. A report that was never made is not
// made on a later date. A stop between two mails leaves the rest blank. A
// mail refused again is named with its row's RecID, whose Status set to "5"
// by hand ends its retries. Afterwards an EOD026 audit row "5" whose night
// failed only in mail ("... mail left for a later run") becomes "9" once every
// mail row of its server date is "9". False when a row was not delivered
// (run log says why).
bool seod_EOD026_SendPending();
inline int seod_EOD026_PendingDays = 31;

// The date of a schedule token, from the server date: "C" yesterday, "P" the
// day before, "BOM"/"EOM" the month's first/last day, "C<n"/"P<n" n more days
// back. Anything else is returned unchanged. A "C<"/"P<" token whose third
// character is not a digit sets xBad and returns the token unchanged.
std::string seod_EOD026_GetDate(const std::string& xToken, bool* xBad = nullptr);

// Runs one report of the schedule: criteria, log rows, catalogue routine,
// mail. An unknown code does nothing and succeeds. False when the report was
// not produced or a recipient did not get it (reason in gErrorMsg).
bool seod_EOD026_GenerateReport(const std::string& xRepName);

} // namespace qnl
