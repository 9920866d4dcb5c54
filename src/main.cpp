/*
 * Tunes the allocator, then hands both arguments to runProgram, whose result becomes the exit
 * code.
 */
#include "control/program.h"
#include "platform/os/allocator.h"

int main(int argc, char** argv) {
    qnl::os::tuneAllocator();
    return qnl::runProgram(argc, argv);
}
