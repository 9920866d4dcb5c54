#pragma once
// Download of a report definition, template included, from the master
// catalogue of the cloud control database into the common vcSysReports.
// The window ("Downloading Report Template from Quenlar Cloud") is a form of
// the forms library; without a display the same steps run without it.
// The cloud is the control settings row "CLOUDSVR". The copy is one
// transaction and is read again after it; a template the engine would refuse
// is not copied. The cloud connection is closed after the copy.
#include <string>

namespace qnl {

class TfrmREP999 {
public:
    std::string xRepName;   // report code to download
    std::string xModCode;   // carried, not used by the download
    bool xReturn = false;   // true only when the download succeeded

    std::string sCloudHost, sCloudConnector, sCloudUser, sCloudPswd;
    std::string sStatus, sWait;

    std::string memMessage = "\r\n\r\nDownloading...";
    bool Timer1 = false;    // the one-second timer is armed
    bool closed = false;

    ~TfrmREP999();

    // Reads the cloud settings and connects; arms Timer1 when connected,
    // otherwise shows why and closes.
    void FormShow();
    // The download itself, then close.
    void Timer1Timer();
    // Esc: no download.
    void acCloseExecute();
    bool Download_Cloud_Report();
    // Closes the form and the cloud connection.
    void Close();
};

// Shows the form for a display; installed by the forms library. Without one
// the form's steps run at once (nobody waits for a window to paint).
inline void (*gCloudDownloadWindow)(TfrmREP999& xForm) = nullptr;

// The viewer's cloud hook: runs the form for the report, true when the
// definition was copied.
bool rep_LoadCloudReport(const std::string& xRepName, const std::string& xModCode);

} // namespace qnl
