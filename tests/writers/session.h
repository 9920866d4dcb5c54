#pragma once
// A logged-in looking session for the writers that work through the data
// modules: fresh databases, the common and company modules connected, a fixed
// clock, a scripted window answering the dialogs, and the log-in globals set.
#include <string>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/globals.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl::test {

class WriterSession {
public:
    WriterSession() {
        os::setClockOverride([] { return os::localTimePoint(2026, 12, 16, 1, 2, 3); });
        cData.QuenlarCommon.open(suite.connectionString("common"));
        gData.Quenlar.open(suite.connectionString("company"));
        gCO = "01";
        gBranch = "B1";
        gStkBranch = "B1";
        gUserCode = "EODUSER";
        gPCName = "PC1";
        gModCode = "SYS";
        gSQL.clear();
        gErrorMsg.clear();
    }
    ~WriterSession() {
        gSQL.clear();
        gData.Quenlar.close();
        cData.QuenlarCommon.close();
        resetSharedGlobals();
        gPCName.clear();
        gModCode.clear();
        os::setClockOverride(nullptr);
    }
    WriterSession(const WriterSession&) = delete;
    WriterSession& operator=(const WriterSession&) = delete;

    Connection& company() { return suite.company(); }

    TempSuite suite;
    ui::ScopedScriptedWindow window;
};

} // namespace qnl::test
