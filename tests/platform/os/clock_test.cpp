/*
 * Fixes the clock at a chosen local time through an override and checks the server's date text,
 * milliseconds included.
 */
#include <gtest/gtest.h>

#include "platform/os/clock.h"

using namespace qnl::os;

TEST(Clock, OverrideGivesLocalServerText) {
    setClockOverride([] { return localTimePoint(2026, 3, 31, 23, 59, 58); });
    EXPECT_EQ(serverDateTimeText(now()), "2026-03-31 23:59:58.000");
    setClockOverride(nullptr);
    EXPECT_NE(serverDateTimeText(now()).substr(0, 4), "2026-03-31 23");
}
