#pragma once
// Assertions for programmer errors (a wrong name or number in the code, never
// bad input): a debug build stops at once, a test fails through the handler
// that the test support installs, and a release build says so on stderr and
// goes on with the caller's fallback.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace qnl {

inline std::function<void(const std::string& text)> gAssertHandler;

inline void assertFailed(const char* file, int line, const char* cond, const std::string& what) {
    const std::string text =
        std::string(file) + ":" + std::to_string(line) + ": assertion failed: " + cond + " (" + what + ")";
    if (gAssertHandler) {
        gAssertHandler(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
#ifndef NDEBUG
    std::abort();
#endif
}

} // namespace qnl

#define QNL_ASSERT(cond, what)                                                  \
    do {                                                                        \
        if (!(cond)) ::qnl::assertFailed(__FILE__, __LINE__, #cond, (what));    \
    } while (0)
