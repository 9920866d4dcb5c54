/*
 * Exercises the general helper routines: server dates and times, text and number conversion,
 * rounding, slot and grid clearing, JSON tags and the cursor. ServerDate tests need an open common
 * database and a clock override, usually set through at(), and a scripted window collects the
 * dialogs they assert on. The plain Routines tests mostly run tables of inputs and expected
 * results. Clock override and parameter slots are global state, so the fixture removes the first
 * and the reset test fills the second itself.
 */
#include <gtest/gtest.h>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/routines.h"
#include "platform/os/clock.h"
#include "platform/raised_error.h"
#include "platform/ui/window.h"
#include "support/fixture.h"

namespace qnl {
namespace {

// The common module connected to a fresh database; the clock fixed.
class ServerDate : public ::testing::Test {
protected:
    test::TempSuite suite;
    ui::ScopedScriptedWindow w;
    void SetUp() override { cData.QuenlarCommon.open(suite.connectionString("common")); }
    // Runs even after a failed assertion, so neither the connection nor the clock override reaches
    // the next test. cData is global and outlives suite, hence the close before the database's
    // owner is destroyed.
    void TearDown() override {
        cData.CloseDB_Common();
        os::setClockOverride(nullptr);
    }
    void at(int y, int mo, int d, int h = 10, int mi = 0, int s = 0) {
        // Computed once and captured by value, so every read gives the same instant and the
        // override stays valid after at() returns.
        auto t = os::localTimePoint(y, mo, d, h, mi, s);
        os::setClockOverride([t] { return t; });
    }
};

TEST_F(ServerDate, DateArithmeticCrossesMonthsYearsAndLeapDays) {
    // 2024 is a leap year and 2023 is not: the day before March 1 is the 29th in one and the 28th
    // in the other.
    struct Case { int y, m, d, add; const char* expected; } cases[] = {
        {2024, 2, 28, 1, "2024/02/29"}, {2023, 12, 31, 1, "2024/01/01"}, {2024, 3, 1, -1, "2024/02/29"},
        {2023, 3, 1, -1, "2023/02/28"}, {2026, 3, 15, 0, "2026/03/15"},  {2026, 3, 15, -2, "2026/03/13"},
    };
    for (const auto& c : cases) {
        at(c.y, c.m, c.d);
        EXPECT_EQ(sfg_Date(c.add), c.expected) << c.y << "/" << c.m << "/" << c.d << " + " << c.add;
    }
    at(2026, 3, 5);
    EXPECT_EQ(sfg_GetServerDate(), "2026/03/05");
    // An empty argument stands for the current server date.
    EXPECT_EQ(sfg_DTOS(""), "20260305");
}

TEST_F(ServerDate, TimesHaveTwoDigitsAndFileNamesJoinDateAndTime) {
    at(2026, 3, 5, 9, 5, 7);
    EXPECT_EQ(sfg_Time(), "09:05:07");
    EXPECT_EQ(sfg_TempFileName(), "20260305-090507");
    EXPECT_EQ(sfg_DateTime(), "2026-03-05T09:05:07Z");
    EXPECT_TRUE(w->dialogs.empty()) << "machine and server agree";
}

TEST_F(ServerDate, DateTimeReadsTheMachineClockOnceSoATickNeverWarns) {
    // Each read of the clock moves it one second on: two reads would differ.
    auto base = os::localTimePoint(2026, 3, 5, 23, 59, 58);
    int calls = 0;
    // calls counts the reads by reference: the first gives 23:59:58, the second 23:59:59, and a
    // third would already fall on March 6.
    os::setClockOverride([&] { return base + std::chrono::seconds(calls++); });
    const std::string t = sfg_DateTime();
    EXPECT_EQ(t.substr(0, 11), "2026-03-05T");
    EXPECT_TRUE(w->dialogs.empty());
}

TEST_F(ServerDate, QueryFailureShowsTheDialogAndRaises) {
    // Closing the connection makes the query fail without damaging a table. TearDown closes it
    // again, so CloseDB_Common has to accept a module that is already closed.
    cData.CloseDB_Common();
    EXPECT_THROW(sfg_GetServerDate(), RaisedError);
    ASSERT_EQ(w->dialogs.size(), 1u);
    EXPECT_EQ(w->dialogs[0].error.errorNo, "999999");
    EXPECT_EQ(w->dialogs[0].error.message.rfind("\rSQL Error on Table: XXXXX :-\r", 0), 0u);
}

TEST(Routines, TextConversionsOfTheTable) {
    EXPECT_EQ(sfg_DTOS("2024/03/05"), "20240305");
    EXPECT_EQ(sfg_STOD("20240305"), "2024/03/05");
    EXPECT_EQ(sfg_PADL("7", '0', 3), "007");
    // A text longer than the width is returned whole, never cut.
    EXPECT_EQ(sfg_PADL("12345", '0', 3), "12345");
    EXPECT_EQ(sfg_PADR("ab", '.', 4), "ab..");
    EXPECT_EQ(sfg_PADR("é", '-', 3), "é--") << "lengths count characters";
    // The text from the separator on is dropped. "N" also removes the blanks inside the code,
    // while "Y" keeps them and trims only the ends.
    EXPECT_EQ(sfg_StripCode("AB C-123", "-", "N"), "ABC");
    EXPECT_EQ(sfg_StripCode("AB C-123", "-", "Y"), "AB C");
    EXPECT_EQ(sfg_StripCode(" AB ", "-", "Y"), "AB");
    EXPECT_EQ(sfg_StripCodeSpace("AB\tC D"), "ABC");
    // Quotes inside a value are doubled as SQL literals require, and an empty list gives an empty
    // string without quotes.
    EXPECT_EQ(QuotedStrArray({"O'Brien", "X"}), "'O''Brien', 'X'");
    EXPECT_EQ(QuotedStrArray({}), "");
    EXPECT_EQ(sfg_MonthShortNames(1), "Jan.");
    EXPECT_EQ(sfg_MonthShortNames(5), "May.");
    EXPECT_EQ(sfg_MonthShortNames(12), "Dec.");
    EXPECT_EQ(sfg_MonthShortNames(0), "");
    EXPECT_EQ(sfg_MonthShortNames(13), "");
}

TEST(Routines, IsNumericNeverRaises) {
    // Only digits, one decimal point and one leading minus are accepted; a blank, a plus sign or
    // an exponent gives 0. ".5" and "5." pass because they contain a digit, "." does not. Callers
    // cannot tell a rejected text from a genuine zero.
    struct Case { const char* text; double value; } cases[] = {
        {" 12", 0}, {"-12.5", -12.5}, {"", 0}, {"1-2", 0}, {"-", 0}, {"1.2.3", 0}, {"12", 12}, {"0.25", 0.25},
        {"1e3", 0}, {"12a", 0}, {".", 0}, {"+5", 0}, {"--1", 0}, {".5", 0.5}, {"5.", 5}, {"-0.5", -0.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sfg_IsNumeric(c.text), c.value) << "'" << c.text << "'";
    // Digits beyond a double's range are no number either.
    EXPECT_DOUBLE_EQ(sfg_IsNumeric(std::string(400, '9')), 0);
}

TEST(Routines, WorkTableCellsReadAsNumbersByTheOneRule) {
    WorkTable g({"A"}, 2);
    // The rule differs from sfg_IsNumeric: surrounding blanks and exponents are allowed here, so "
    // 7 " gives 7 and "-1e2" gives -100, but the text must be a number to its end.
    const struct { const char* cell; double value; } cases[] = {
        {"12.5", 12.5}, {" 7 ", 7}, {"-1e2", -100}, {"", 0}, {"12abc", 0}, {"0x10", 0}, {"inf", 0}, {"1,000", 0},
    };
    for (const auto& c : cases) {
        g.setCell(0, 1, c.cell);
        EXPECT_DOUBLE_EQ(g.cellFloat(0, 1), c.value) << "'" << c.cell << "'";
    }
    // Column 3, row 9 lies outside this table of one column and two rows, and reads as 0 instead
    // of raising.
    EXPECT_DOUBLE_EQ(g.cellFloat(3, 9), 0);
}

TEST(Routines, FirstOfMonthAndBadDates) {
    EXPECT_TRUE(sfg_IsFirstOfMonth("2026/03/01"));
    EXPECT_FALSE(sfg_IsFirstOfMonth("2026/03/02"));
    // Well formed but not a calendar date, so it raises just as unreadable or empty text does,
    // rather than returning false.
    EXPECT_THROW(sfg_IsFirstOfMonth("2026/02/30"), RaisedError);
    EXPECT_THROW(sfg_IsFirstOfMonth("garbage"), RaisedError);
    EXPECT_THROW(sfg_IsFirstOfMonth(""), RaisedError);
}

TEST(Routines, RoundToHalvesToEvenInExtendedPrecision) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 1.005 gives 1.0 because its
    // nearest double lies just below the half. The sign of dec makes no difference: 0.375 with -2
    // gives 0.38, and 1250 with -2 is not rounded to hundreds.
    struct Case { double v; int dec; double expected; } cases[] = {
        {2.5, 0, 2}, {3.5, 0, 4}, {1.005, 2, 1.0}, {0.125, 2, 0.12}, {0.375, -2, 0.38}, {-2.5, 0, -2},
        {1234.5678, 2, 1234.57}, {1250, -2, 1250}, {15, 1, 15}, {0.0, 2, 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sfg_RoundTo(c.v, c.dec), c.expected) << c.v << " to " << c.dec;
    EXPECT_THROW(sfg_RoundTo(1.0, 21), RaisedError);
    EXPECT_NO_THROW(sfg_RoundTo(1.0, 20));
}

TEST(Routines, ResetClearsOnlyTheFamilyNamed) {
    // Sets one slot in each of the four families, partly high-numbered ones, so that a reset
    // stopping early would show.
    auto fill = [] { gSParam1 = "s"; gSParam15 = "t"; gIParam12 = 7; gDParam1 = 1.5; gBParam6 = true; };
    fill();
    sfg_ResetParamFields("s");
    EXPECT_EQ(gSParam1, "s") << "lower case clears nothing";
    sfg_ResetParamFields("S");
    EXPECT_EQ(gSParam15, "");
    EXPECT_EQ(gIParam12, 7);
    sfg_ResetParamFields("I");
    EXPECT_EQ(gIParam12, 0);
    EXPECT_EQ(gDParam1, 1.5);
    sfg_ResetParamFields("D");
    sfg_ResetParamFields("B");
    EXPECT_EQ(gDParam1, 0);
    EXPECT_FALSE(gBParam6);
    fill();
    sfg_ResetParamFields("X");
    EXPECT_EQ(gSParam1, "s");
    // An empty name clears all four families, whereas the unknown letter above clears none.
    sfg_ResetParamFields("");
    EXPECT_EQ(gSParam1, "");
    EXPECT_EQ(gIParam12, 0);
    EXPECT_EQ(gDParam1, 0);
    EXPECT_FALSE(gBParam6);
}

TEST(Routines, ClearGridKeepsTitlesAndTwoOrThreeRows) {
    WorkTable g({"A", "B"}, 5);
    g.setCell(0, 1, "x");
    g.setCell(1, 4, "total");
    // Row 0 holds the titles and survives. With both flags false one empty row remains below it,
    // with both true two remain.
    sfg_ClearGrid(g, false, false);
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.cell(0, 0), "A");
    EXPECT_EQ(g.cell(0, 1), "");
    g.setRowCount(6);
    // Row 2 is among the three rows kept by the next call, so finding it empty proves that kept
    // rows are blanked and not merely left over.
    g.setCell(1, 2, "y");
    sfg_ClearGrid(g, true, true);
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(g.cell(1, 2), "");
    EXPECT_EQ(g.cell(1, 0), "B");
}

TEST(Routines, ParseTagReadsTopLevelMembersExactly) {
    // Tags match by case and only at the top level of an object; the first of duplicate members
    // wins. Numbers keep their spelling, so 1.50 stays "1.50" and long integers lose no digits. A
    // nested object comes back as its JSON text, and the two bytes of "é" become one "?". Trailing
    // text invalidates the whole input, which then gives an empty string like a missing tag.
    struct Case { const char* json; const char* tag; const char* expected; } cases[] = {
        {R"({"CODE":"200","code":"x"})", "code", "x"},
        {R"({"CODE":"200","code":"x"})", "CODE", "200"},
        {R"({"CODE":"200","code":"x"})", "MESSAGE", ""},
        {R"([{"CODE":"1"}])", "CODE", ""},
        {R"({"ok":true,"bad":false,"n":12.5,"i":3})", "ok", "True"},
        {R"({"ok":true,"bad":false,"n":12.5,"i":3})", "bad", "False"},
        {R"({"ok":true,"bad":false,"n":12.5,"i":3})", "n", "12.5"},
        {R"({"ok":true,"bad":false,"n":12.5,"i":3})", "i", "3"},
        {R"({"inner":{"CODE":"9"}})", "CODE", ""},
        {"not json", "CODE", ""},
        {"{\"MESSAGE\":\"caf\xC3\xA9\"}", "MESSAGE", "caf?"},
        {R"({"CODE":"1","CODE":"2"})", "CODE", "1"},
        {R"({"n":1.50,"e":1E2,"big":123456789012345678901234,"neg":-7})", "n", "1.50"},
        {R"({"n":1.50,"e":1E2,"big":123456789012345678901234,"neg":-7})", "e", "1E2"},
        {R"({"n":1.50,"e":1E2,"big":123456789012345678901234,"neg":-7})", "big", "123456789012345678901234"},
        {R"({"n":1.50,"e":1E2,"big":123456789012345678901234,"neg":-7})", "neg", "-7"},
        {R"({"a":{"CODE":"9"},"a":1})", "a", R"({"CODE":"9"})"},
        {R"({"CODE":"0"} trailing)", "CODE", ""},
        {R"("CODE")", "CODE", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sj_Parse_Tag(c.json, c.tag), c.expected) << c.json << " / " << c.tag;
}

TEST(Routines, SetCursorPumpsTheWindow) {
    ui::ScopedScriptedWindow w;
    sfg_SetCursor("busy");
    EXPECT_EQ(w->cursor, ui::Cursor::Busy);
    sfg_SetCursor("Reset");
    EXPECT_EQ(w->cursor, ui::Cursor::Default);
    sfg_SetCursor("SQL");
    EXPECT_EQ(w->cursor, ui::Cursor::Sql);
    // Each of the three calls pumps the events exactly once.
    EXPECT_EQ(w->eventPumps, 3);
}

} // namespace
} // namespace qnl
