/*
 * Supplies the program's current time from one replaceable source and converts time points to
 * local calendar fields and text. now() looks at the stored override on each call, so localNow()
 * follows it too, while toLocal() and serverDateTimeText() work on the time they are given. The
 * override is shared and has no lock, so set it before other threads ask for the time.
 */
#include "platform/os/clock.h"

#include <cstdio>

namespace qnl::os {

namespace {
std::function<SystemTime()>& overrideFn() {
    static std::function<SystemTime()> f;
    return f;
}
} // namespace

SystemTime now() {
    auto& f = overrideFn();
    return f ? f() : std::chrono::system_clock::now();
}

std::tm toLocal(SystemTime t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

std::tm localNow() { return toLocal(now()); }

void setClockOverride(std::function<SystemTime()> f) { overrideFn() = std::move(f); }

SystemTime localTimePoint(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime find out whether summer time applies on that date; a fixed 0 would put summer
    // times an hour off.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string serverDateTimeText(SystemTime t) {
    std::tm tm = toLocal(t);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

} // namespace qnl::os
