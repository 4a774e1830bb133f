// One phase of the focus cycle: kinds, lengths, texts, the clock.
#include <gtest/gtest.h>

#include "core/Countdown.h"
#include "support/Fakes.h"

namespace zest::test {
namespace {

// Checks one phase on its own, with no tick handler involved: each test builds a countdown from a
// cycle number, the settings, a timer and a clock, moves the fake clock by hand and reads the
// texts or seconds back. The fixture's settings are in minutes, so cycle 1 lasts 1500 seconds.
// Time left is worked out from the clock at each reading, while the timer is only switched on at
// creation and off once the phase is past its end. The plain tests at both ends check the static
// helpers, which need no fixture.
struct CountdownFixture : ::testing::Test {
    TZestGlobals Globals;
    FakeTimer Timer;
    FakeClock Clock;
    CountdownFixture() {
        Globals.FocusTime = 25;
        Globals.ShortBreak = 5;
        Globals.LongBreak = 15;
    }
};

TEST(CountdownKind, FollowsTheCycleNumberModuloEightWithTruncation) {
    const TPhaseKind F = pkFocus, S = pkShortBreak, L = pkLongBreak;
    const TPhaseKind expected[] = {L, F, S, F, S, F, S, F, L, F, S, F, S, F, S, F, L};  // 0..16
    for (int n = 0; n <= 16; ++n) EXPECT_EQ(TCountdown::KindOf(n), expected[n]) << "cycle " << n;
    // C++ division truncates, so -7 % 8 is -7 and not 1. An odd negative number is therefore a
    // long break; a floored modulo would make it a focus phase.
    for (int n = -8; n < 0; ++n) EXPECT_EQ(TCountdown::KindOf(n), L) << "cycle " << n;
    EXPECT_EQ(TCountdown::KindOf(INT32_MIN), L);
    EXPECT_EQ(TCountdown::KindOf(INT32_MAX), F);  // 2147483647 mod 8 = 7
}

TEST_F(CountdownFixture, NamesLengthsAndFirstTextByKind) {
    struct Case {
        int Cycle;
        const char* Name;
        int Minutes;
        const char* Text;
    } cases[] = {
        {1, "Focus Time", 25, "Focus Time: 25:00"},
        {2, "Short Break", 5, "Short Break: 05:00"},
        {8, "Long Break", 15, "Long Break: 15:00"},
    };
    for (const auto& c : cases) {
        TCountdown countdown(c.Cycle, Globals, Timer, Clock);
        EXPECT_EQ(countdown.PhaseName(), c.Name);
        EXPECT_EQ(countdown.Minutes(), c.Minutes);
        EXPECT_EQ(countdown.SecondsLeft(), c.Minutes * 60);
        EXPECT_EQ(countdown.RemainingText(), c.Text);
    }
}

TEST_F(CountdownFixture, TextAroundTheEndOfAShortBreak) {
    TCountdown countdown(2, Globals, Timer, Clock);
    Clock.AdvanceSeconds(53);
    EXPECT_EQ(countdown.RemainingText(), "Short Break: 04:07");
    // Totals count from creation: 53 of 300 seconds leave 247, which is 4:07, and 299 leave one.
    Clock.AdvanceSeconds(299 - 53);
    EXPECT_EQ(countdown.RemainingText(), "Short Break: 00:01");
    Clock.AdvanceSeconds(1);
    EXPECT_EQ(countdown.RemainingText(), "Short Break: 00:00");
    // Zero seconds left is still a running phase. Only at 301 seconds, with -1 left, does the text
    // change and the timer stop. The text is read before each timer check because that reading is
    // the only call made on the countdown in between.
    EXPECT_TRUE(Timer.Enabled());
    Clock.AdvanceSeconds(1);
    EXPECT_EQ(countdown.RemainingText(), "Countdown finished");
    EXPECT_FALSE(Timer.Enabled());
}

TEST_F(CountdownFixture, WholeSecondsOnlyCount) {
    TCountdown countdown(1, Globals, Timer, Clock);
    // Elapsed time is cut down to whole seconds, so the first second goes at 1000 ms and not at
    // 999.
    Clock.AdvanceMs(999);
    EXPECT_EQ(countdown.SecondsLeft(), 1500);
    Clock.AdvanceMs(1);
    EXPECT_EQ(countdown.SecondsLeft(), 1499);
}

TEST_F(CountdownFixture, HundredMinutesShowThreeDigits) {
    Globals.LongBreak = 100;
    TCountdown countdown(8, Globals, Timer, Clock);
    EXPECT_EQ(countdown.RemainingText(), "Long Break: 100:00");
}

TEST_F(CountdownFixture, CreationSwitchesTheTimerOnWithoutRestartingIt) {
    TCountdown first(1, Globals, Timer, Clock);
    EXPECT_TRUE(Timer.Enabled());
    EXPECT_EQ(Timer.Starts, 1);
    // The timer is already on here, so a second start would show as 2 in Starts.
    TCountdown second(2, Globals, Timer, Clock);
    EXPECT_EQ(Timer.Starts, 1);
}

TEST_F(CountdownFixture, LaterSettingChangesDoNotTouchARunningPhase) {
    TCountdown countdown(1, Globals, Timer, Clock);
    // The length is taken at creation; 25 minutes stay although the setting now says 50.
    Globals.FocusTime = 50;
    EXPECT_EQ(countdown.Minutes(), 25);
    EXPECT_EQ(countdown.RemainingText(), "Focus Time: 25:00");
}

TEST_F(CountdownFixture, TimeSpentAsleepCountsAndEndsThePhaseAtWake) {
    TCountdown countdown(1, Globals, Timer, Clock);
    Clock.AdvanceSeconds(600);
    EXPECT_EQ(countdown.RemainingText(), "Focus Time: 15:00");
    // The clock counts on through a suspend of an hour.
    Clock.AdvanceSeconds(3600);
    // The seconds left are not held at zero: 600 + 3600 seconds gone leave -2700.
    EXPECT_EQ(countdown.SecondsLeft(), 1500 - 4200);
    EXPECT_EQ(countdown.RemainingText(), "Countdown finished");
}

TEST_F(CountdownFixture, ZeroOrNegativeLengthIsOverFromTheStart) {
    Globals.FocusTime = 0;
    TCountdown zero(1, Globals, Timer, Clock);
    EXPECT_EQ(zero.RemainingText(), "Focus Time: 00:00");
    // Minus one minute gives -60 seconds, already past the end, whereas a length of zero still
    // shows 00:00 first.
    Globals.FocusTime = -1;
    TCountdown negative(1, Globals, Timer, Clock);
    EXPECT_EQ(negative.RemainingText(), "Countdown finished");
}

TEST(CountdownText, TwoDigits) {
    // Padding applies to 0 to 9 only; longer numbers keep their digits and negative ones get no
    // zero.
    const std::pair<int32_t, const char*> cases[] = {{7, "07"},    {0, "00"},  {59, "59"},
                                                     {100, "100"}, {-5, "-5"}, {-12, "-12"}};
    for (auto [value, text] : cases) EXPECT_EQ(TCountdown::TwoDigits(value), text) << value;
}

TEST(CountdownClock, ElapsedSecondsTable) {
    const int64_t start = 123456789;
    struct Case {
        int64_t Now, Start;
        int64_t Expected;
    } cases[] = {
        {start, start, 0},
        {start + 999, start, 0},
        {start + 1000, start, 1},
        {start + 1999, start, 1},
        {start + 86400000, start, 86400},
        // Far from the clock's origin, and across zero.
        {INT64_C(9000000000000000) + 61000, INT64_C(9000000000000000), 61},
        {1500, -1500, 3},
        // A reading before the start, which the clock never gives, is no time.
        {start - 5000, start, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCountdown::ElapsedSeconds(c.Now, c.Start), c.Expected)
            << c.Now << " - " << c.Start;
}

}  // namespace
}  // namespace zest::test
