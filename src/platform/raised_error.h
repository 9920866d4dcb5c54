#pragma once
#include <stdexcept>
#include <string>

namespace qnl {

// An error that the program raises rather than returns. Only the company loop's
// top level (and the routines that the original also guards) catch it.
struct RaisedError : std::runtime_error {
    explicit RaisedError(const std::string& text) : std::runtime_error(text) {}
};

// A database error: raised by Connection when the server refuses a statement.
// It is a RaisedError so that an unguarded one reaches the top level.
struct DbError : RaisedError {
    explicit DbError(const std::string& text) : RaisedError(text) {}
};

} // namespace qnl
