#pragma once

namespace qnl {
// The program body: creates the application, the main window and the data
// modules, runs the event loop. Returns the process exit code; never throws.
int runProgram(int argc, char** argv);
}
