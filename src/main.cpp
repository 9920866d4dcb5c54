#include "control/program.h"

int main(int argc, char** argv) { return qnl::runProgram(argc, argv); }
