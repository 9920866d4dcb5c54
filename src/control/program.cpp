#include "control/program.h"

namespace qnl {
int runProgram(int, char**) { return 0; }
}
