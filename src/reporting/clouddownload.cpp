/*
 * Copies one report definition from the cloud catalogue into the local vcSysReports table.
 * rep_LoadCloudReport drives a form object: FormShow reads the settings and connects, an armed
 * Timer1 signals that the connection stands, and Timer1Timer runs the download and closes. The
 * download fetches the row, tries its template on the report engine and then writes row and
 * template as one batch. Failures leave their reason in gErrorMsg and xReturn false, and Close may
 * be reached several times on one run.
 */
#include "reporting/clouddownload.h"

#include <array>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/errordlg.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/routines.h"
#include "common/runlog.h"
#include "common/text.h"
#include "platform/os/folders.h"
#include "platform/ui/window.h"
#include "reporting/engine/engine.h"
#include "reporting/repfunctions.h"

namespace qnl {

namespace {

const char* const kUnit = "REP999";
const char* const kQueryUnit = "DataUQNL";

// The catalogue columns copied, in the order of the statement.
std::vector<std::string> copiedColumns() {
    // Five descriptive columns and six groups of five numbered ones, such as SQL01 to SQL05, 35 in
    // all. ReportTemplate is left out because it is written by a statement of its own.
    std::vector<std::string> c = {"Suite", "ModCode", "RepName", "Template", "Description"};
    for (const char* g : {"SQL", "GroupBy", "OrderBy", "DesignSQL", "DesignGroupBy", "DesignOrderBy"})
        for (int n = 1; n <= 5; ++n) c.push_back(std::string(g) + "0" + std::to_string(n));
    return c;
}
const std::array<const char*, 4> kTail = {"SysVersion", "DTODate", "DTOTime", "DTOUser"};

// A column that the cloud table lacks reads as blank instead of raising an error, so catalogues of
// different layouts can still be copied.
std::string val(const Dataset& d, const std::string& name) {
    return d.hasField(name) ? d.fieldByName(name).asString() : std::string();
}

} // namespace

TfrmREP999::~TfrmREP999() { Close(); }

// Disarms the timer even when already closed. The flag lets Timer1Timer, rep_LoadCloudReport and
// the destructor each call this while the connection is closed just once.
void TfrmREP999::Close() {
    Timer1 = false;
    if (closed) return;
    closed = true;
    gData.remQuery1.clear();
    gData.CloseDB_Remote();
}

void TfrmREP999::FormShow() {
    sStatus.clear();
    sWait.clear();
    if (!slc_GetControlSettings("CLOUDSVR")) {
        sfg_ErrorDlg("999-01", "Cloud Server Settings NOT Defined", kUnit, "FormShow");
        gErrorMsg = "Cloud Server Settings NOT Defined";
        Close();
        return;
    }
    // The look-up hands its values over in shared gSParam fields, so they are copied into the form
    // before those fields are reset.
    sCloudHost = gSParam1;
    sCloudConnector = gSParam2;
    sCloudUser = gSParam3;
    sCloudPswd = gSParam4;
    sfg_ResetParamFields("S");
    // A connection can fail by returning false or by raising. Only the second gives a reason, and
    // the message leaves that part out when it is empty.
    bool connected = false;
    std::string reason;
    try {
        connected = gData.ConnectDB_Remote(sCloudConnector, sCloudHost, "QuenlarControl", sCloudUser, sCloudPswd, "N");
    } catch (const std::exception& e) {
        // The connect error names the database and the reason, never the password.
        reason = e.what();
    }
    if (connected) {
        Timer1 = true;
        return;
    }
    sfg_ErrorDlg("999-02", "Error Connecting to Cloud" + (reason.empty() ? "" : "\r" + reason), kUnit, "FormShow");
    gErrorMsg = "Error Connecting to Cloud" + (reason.empty() ? "" : ": " + reason);
    Close();
}

void TfrmREP999::Timer1Timer() {
    // Disarmed before processEvents runs, so that a timer event handled there does not find the
    // timer still armed.
    Timer1 = false;
    memMessage = "\r\r" + std::string("Downloading Report Template : ") + xRepName + "\r\r" + "Please Wait.....";
    ui::window().processEvents();
    xReturn = true;
    try {
        if (!Download_Cloud_Report()) xReturn = false;
    } catch (const std::exception& e) {
        xReturn = false;
        gErrorMsg = e.what();
    }
    Close();
}

// Leaves xReturn as it is, which is false as long as no download has run.
void TfrmREP999::acCloseExecute() {
    Timer1 = false;
    Close();
}

bool TfrmREP999::Download_Cloud_Report() {
    Dataset& q = gData.remQuery1;
    try {
        q = gData.RemoteDB.query("SELECT * FROM vcSysReports WITH (NOLOCK) \r\n WHERE Suite = " + sqlQuoted(gSuite) +
                                 "\r\n AND RepName = " + sqlQuoted(xRepName));
    } catch (const std::exception& e) {
        q.clear();
        ui::window().messageBox(std::string("SQL Error on Target Table: vcSysReports ") + "\r" + e.what(), "Error", ui::MessageIcon::Error);
        gErrorMsg = std::string("SQL Error on Target Table: vcSysReports: ") + e.what();
        return false;
    }
    if (q.isEmpty()) {
        sfg_ErrorDlg("999-02", "Report Template: " + xRepName + " NOT ON Cloud", kQueryUnit, "Download_Cloud_Report");
        gErrorMsg = "Report Template: " + xRepName + " NOT ON Cloud";
        return false;
    }
    q.first();
    // The key is taken from the fetched row, not from the request, so the WHERE clause uses the
    // same spelling as the values being stored.
    const std::string suite = val(q, "Suite"), repName = val(q, "RepName");
    const std::string blob = val(q, "ReportTemplate");
    // The engine reads only its own format: a template it would refuse is not copied.
    if (!blob.empty()) {
        try {
            // The functions must be registered first: a template expression that calls an unknown
            // function is refused by the parser. The loaded template itself is discarded, as only
            // the check matters.
            rep_RegisterFunctions();
            report::loadTemplate(blob, report::reportFunctions());
        } catch (const std::exception& e) {
            const std::string why = "Report Template: " + xRepName + " on the Cloud is not a report template of this program" +
                                    "\r" + e.what();
            sfg_ErrorDlg("999-03", why, kUnit, "Download_Cloud_Report");
            gErrorMsg = why;
            return false;
        }
    }

    // One key throughout, the one of the existence test: Suite and RepName.
    const std::string where = " WHERE Suite = " + sqlQuoted(suite) + " AND RepName = " + sqlQuoted(repName);
    std::string set, cols, vals;
    // Extends the UPDATE list, the INSERT columns and the INSERT values together, so names and
    // values cannot get out of step.
    auto add = [&](const std::string& c) {
        const std::string v = sqlQuoted(val(q, c));
        set += (set.empty() ? "" : ",") + ("[" + c + "] = " + v);
        cols += (cols.empty() ? "" : ", ") + ("[" + c + "]");
        vals += (vals.empty() ? "" : ",") + v;
    };
    for (const auto& c : copiedColumns()) add(c);
    cols += ", [ReportTemplate]";
    vals += "," + sqlQuoted("");
    for (const char* c : kTail) add(c);
    sfg_AddSQL("IF EXISTS ( SELECT RECID FROM vcSysReports" + where + " ) " + "UPDATE vcSysReports SET " + set + where +
                   " ELSE " + "INSERT INTO vcSysReports ( " + cols + " ) VALUES ( " + vals + ")",
               "NEW");
    // Runs after either the UPDATE or the INSERT, so the row exists by then and the template is
    // written the same way in both cases.
    sfg_AddSQL("UPDATE vcSysReports SET  ReportTemplate = " + sqlQuoted(blob) + where);
    // The text is taken out and the shared batch emptied because it runs on the common database's
    // own connection; nothing stays behind for the next user of gSQL.
    const std::string batch = gSQL.text();
    gSQL.clear();
    // The row and its template in one transaction: nothing half written stays.
    try {
        cData.QuenlarCommon.execute(batch);
    } catch (const std::exception& e) {
        // The complete failed batch is kept on disk, since the error message alone does not show
        // the statement.
        os::writeTextFile(gEXEPath + "CMNSQLError.TXT", batch);
        gErrorMsg = "Report Template: " + xRepName + " could not be stored in vcSysReports: " + e.what();
        syss_WriteMemo("[REP999] " + gErrorMsg, lmtError);
        return false;
    }
    return true;
}

// Without an installed window the steps run directly, and the download starts only if FormShow
// armed the timer. The result is true only after a completed copy.
bool rep_LoadCloudReport(const std::string& xRepName, const std::string& xModCode) {
    TfrmREP999 form;
    form.xRepName = xRepName;
    form.xModCode = xModCode;
    if (gCloudDownloadWindow) {
        gCloudDownloadWindow(form);
    } else {
        form.FormShow();
        if (form.Timer1) form.Timer1Timer();
    }
    form.Close();
    return form.xReturn;
}

} // namespace qnl
