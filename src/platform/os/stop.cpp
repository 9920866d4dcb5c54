#include "platform/os/stop.h"

#include <csignal>
#include <string>

namespace qnl::os {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void onStopSignal(int signo) {
    if (gStopSignal == 0) gStopSignal = signo;
}
} // namespace

void installStopSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    struct sigaction flag {};
    flag.sa_handler = onStopSignal;
    sigemptyset(&flag.sa_mask);
    // A read or a wait in flight goes on; the run looks at the flag when it is done.
    flag.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &flag, nullptr);
}

int stopSignal() { return static_cast<int>(gStopSignal); }

std::string stopSignalName() {
    switch (stopSignal()) {
    case 0: return "";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(stopSignal());
    }
}

std::string stopText() { return "the run was stopped by " + stopSignalName(); }

void requestStop(int signo) { gStopSignal = signo; }
void clearStopRequest() { gStopSignal = 0; }

} // namespace qnl::os
