#pragma once
#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace qnl::os {

// The program's clock. Everything that needs "now" (run-log lines, DTO times,
// the SQLite stand-in for the server's GETDATE) asks here, so tests can fix it.
using SystemTime = std::chrono::system_clock::time_point;

SystemTime now();
// Local broken-down time of now() (or of t).
std::tm localNow();
std::tm toLocal(SystemTime t);

// Test hook: fix the clock at a local date-time, or pass nullptr to restore the real one.
void setClockOverride(std::function<SystemTime()> f);
// Convenience for tests: a local time "yyyy/mm/dd hh:nn:ss" as a time_point.
SystemTime localTimePoint(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// "yyyy-mm-dd hh:nn:ss.zzz" in local time: the text form a server date-time takes
// when read as text (the date part ends at the first blank).
std::string serverDateTimeText(SystemTime t);

} // namespace qnl::os
