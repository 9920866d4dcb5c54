/*
 * Checks the facts about the machine that the program reports: host name, adapter address,
 * version, folders and short dates. The host name and adapter tests put made-up values in place of
 * the real ones through an override, and go back to the machine's own with a null pointer before
 * their last check. The folder test steers the results through environment variables, and the date
 * test sets the process format before it parses.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/folders.h"
#include "platform/os/formats.h"
#include "platform/os/machine.h"

namespace qnl {
namespace {

TEST(Machine, ComputerNameIsCutToTwentyCharacters) {
    struct Case { std::string host, expected; } cases[] = {
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst"}, // 25
        {"till01", "till01"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"kass\xC3\xA9-\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "kass\xC3\xA9-\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}, // 21 characters: a whole one is cut
    };
    // The limit counts characters, not bytes: the accented name keeps 20 characters, which take 35
    // bytes in UTF-8.
    for (const auto& c : cases) {
        os::setHostNameOverride(&c.host);
        EXPECT_EQ(sm_GetPCName(), c.expected) << c.host;
    }
    os::setHostNameOverride(nullptr);
    EXPECT_LE(sm_GetPCName().size(), 20u);
}

TEST(Machine, AdapterAddressTextsAndFailures) {
    const std::vector<os::Adapter> none;
    os::setAdaptersOverride(&none);
    EXPECT_EQ(sm_GetMACAddress(), "MACAddress Not Found");
    const std::vector<os::Adapter> loopOnly = {{"lo", std::string(6, '\0'), true}};
    os::setAdaptersOverride(&loopOnly);
    EXPECT_EQ(sm_GetMACAddress(), "MACAddress Not Found");
    // The loopback entry is passed over and the first other adapter supplies the address. The
    // length 6 is given because eth0's address begins with a zero byte, at which a plain C string
    // would end.
    const std::vector<os::Adapter> some = {{"lo", std::string(6, '\0'), true},
                                           {"eth0", std::string("\x00\x1a\x2b\xcd\xef\x09", 6), false},
                                           {"eth1", std::string("\x11\x11\x11\x11\x11\x11", 6), false}};
    os::setAdaptersOverride(&some);
    EXPECT_EQ(sm_GetMACAddress(), "00-1A-2B-CD-EF-09");
    EXPECT_EQ(sm_GetMACAddress().size(), 17u);
    EXPECT_EQ(sm_GetAdapterInfo("eth1"), "11-11-11-11-11-11");
    EXPECT_EQ(sm_GetAdapterInfo("nope"), "Mac NOT Found");
    // An adapter that is there but has no address bytes gives a different text from having no
    // usable adapter.
    const std::vector<os::Adapter> unreadable = {{"tun0", "", false}};
    os::setAdaptersOverride(&unreadable);
    EXPECT_EQ(sm_GetMACAddress(), "Mac NOT Found");
    os::setAdaptersOverride(nullptr);
    EXPECT_FALSE(sm_GetMACAddress().empty());
}

TEST(Machine, VersionPadsMinorAndReleaseToTwoDigits) {
    EXPECT_EQ(os::formatVersion(3, 7, 14), "3.07.14");
    EXPECT_EQ(os::formatVersion(1, 12, 5), "1.12.05");
    EXPECT_EQ(sm_Version(), os::formatVersion(QNL_VERSION_MAJOR, QNL_VERSION_MINOR, QNL_VERSION_PATCH));
}

TEST(Folders, ProgramHomeAndSystemRootFollowTheEnvironment) {
    setenv("QNL_HOME", "/opt/qnl", 1);
    EXPECT_EQ(os::programHome(), "/opt/qnl/");
    unsetenv("QNL_HOME");
    const std::string home = os::programHome();
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(home.back(), '/');
    EXPECT_TRUE(os::dirExists(home));
    unsetenv("QNL_SYSTEM_ROOT");
    EXPECT_EQ(os::systemRoot(), "/");
    setenv("QNL_SYSTEM_ROOT", "/tmp/x", 1);
    EXPECT_EQ(os::systemRoot(), "/tmp/x/");
    unsetenv("QNL_SYSTEM_ROOT");
    EXPECT_EQ(os::joinPath("/a/", "/b"), "/a/b");
}

TEST(Formats, ShortDatesFollowTheProcessFormat) {
    os::setDayEndFormats();
    int y = 0, m = 0, d = 0;
    EXPECT_TRUE(os::parseDate("2024/02/29", y, m, d));
    EXPECT_EQ(os::formatDate(y, m, d), "2024/02/29");
    EXPECT_TRUE(os::parseDate("2024/3/5", y, m, d));
    EXPECT_EQ(os::formatDate(y, m, d), "2024/03/05");
    // Refused are a leap day in a common year, another separator, a month past 12 and text left
    // after the day.
    for (const char* bad : {"2023/02/29", "2024-03-05", "", "Not Found", "2024/13/01", "2024/01/01x"})
        EXPECT_FALSE(os::parseDate(bad, y, m, d)) << bad;
    y = 2023, m = 12, d = 31;
    os::addDays(y, m, d, 1);
    EXPECT_EQ(os::formatDate(y, m, d), "2024/01/01");
    // 2023 has 365 days, so 366 back from 2024/01/01 passes 2023/01/01 and ends a day earlier.
    os::addDays(y, m, d, -366);
    EXPECT_EQ(os::formatDate(y, m, d), "2022/12/31");
}

} // namespace
} // namespace qnl
