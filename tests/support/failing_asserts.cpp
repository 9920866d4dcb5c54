// Linked into every test program: a programmer's error that an assertion
// catches fails the running test instead of passing in silence.
#include <gtest/gtest.h>

#include "platform/assert.h"

namespace {

[[maybe_unused]] const bool kInstalled = [] {
    qnl::gAssertHandler = [](const std::string& text) { ADD_FAILURE() << text; };
    return true;
}();

} // namespace
