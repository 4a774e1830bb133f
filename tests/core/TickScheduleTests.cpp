// The time left in the tray hint, and the ticks the countdown asks for: every
// second while the window shows it, only for the hint's minute and the phase's
// end while hidden. Driven on the fake clock, with the fake timer ticking when
// the core asked it to.
#include <gtest/gtest.h>

#include "support/CycleTest.h"
#include "support/TickDriver.h"

namespace zest::test {
namespace {

TEST(TrayHint, NamesThePhaseAndTheWholeMinutesLeft) {
    struct Row {
        TPhaseKind Kind;
        int32_t SecondsLeft;
        const char* Hint;
    } rows[] = {
        {pkFocus, 25 * 60, "Zestwatch\nFocus Time: 25 minutes left"},
        {pkFocus, 25 * 60 - 1, "Zestwatch\nFocus Time: 24 minutes left"},
        {pkFocus, 12 * 60 + 30, "Zestwatch\nFocus Time: 12 minutes left"},
        {pkShortBreak, 120, "Zestwatch\nShort Break: 2 minutes left"},
        {pkShortBreak, 119, "Zestwatch\nShort Break: 1 minute left"},
        {pkLongBreak, 60, "Zestwatch\nLong Break: 1 minute left"},
        {pkLongBreak, 59, "Zestwatch\nLong Break: less than a minute left"},
        {pkFocus, 1, "Zestwatch\nFocus Time: less than a minute left"},
        {pkFocus, 0, "Zestwatch\nFocus Time: less than a minute left"},
        {pkFocus, 1000 * 60, "Zestwatch\nFocus Time: 1000 minutes left"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TrayHint(row.Kind, row.SecondsLeft), row.Hint) << row.SecondsLeft << " s";
    EXPECT_EQ(TrayHint(), "Zestwatch");
}

TEST(CountdownNextTick, FromTheTimeIntoThePhase) {
    struct Row {
        int32_t Cycle;  // 1: focus of 25 minutes, 2: short break of 5
        int64_t IntoPhaseMs;
        bool EverySecond;
        int64_t NextTickMs;
    } rows[] = {
        // Shown: the next change of the displayed seconds.
        {1, 0, true, 1000},
        {1, 1, true, 999},
        {1, 999, true, 1},
        {1, 1000, true, 1000},
        {1, 90'250, true, 750},
        {1, 1'499'999, true, 1},
        // Hidden: the hint drops a minute when the seconds left fall below a
        // multiple of 60 (24:59 is 24 minutes), or the phase ends.
        {1, 0, false, 1000},
        {1, 999, false, 1},
        {1, 1000, false, 60'000},
        {1, 30'400, false, 30'600},
        {1, 60'999, false, 1},
        {1, 61'000, false, 60'000},
        {1, 1'441'000, false, 59'000},  // 00:59 left: the end comes first
        {2, 270'000, false, 30'000},
        {2, 299'500, false, 500},
        // A phase already over waits a second at most.
        {2, 300'000, false, 1000},
        {2, 312'300, false, 700},
    };
    TZestGlobals globals;
    globals.FocusTime = 25;
    globals.ShortBreak = 5;
    for (const Row& row : rows) {
        FakeTimer timer;
        FakeClock clock;
        TCountdown countdown(row.Cycle, globals, timer, clock);
        clock.AdvanceMs(row.IntoPhaseMs);
        EXPECT_EQ(countdown.MsToNextTick(row.EverySecond), row.NextTickMs)
            << "cycle " << row.Cycle << ", " << row.IntoPhaseMs << " ms in, "
            << (row.EverySecond ? "shown" : "hidden");
    }
}

struct TickSchedule : TCycleTest {
    TTickDriver Ticks{W};
    std::vector<int64_t>& TickTimes = Ticks.TickTimes;
    std::vector<std::string>& Captions = Ticks.Captions;

    void NextTick() { Ticks.NextTick(); }
    void RunFor(int64_t ms) { Ticks.RunFor(ms); }
    void RunToThePhasesEnd() { Ticks.RunToThePhasesEnd(); }
};

TEST_F(TickSchedule, HiddenFocusPhaseTicksForEachMinuteOfTheHintAndAtItsEnd) {
    Start();
    const int64_t start = Ui.Clock.Ms;
    EXPECT_EQ(Ui.TrayIcon1.Hint(), "Zestwatch\nFocus Time: 25 minutes left");
    RunToThePhasesEnd();

    // 24:59, 23:59, ... 00:59 left, then the end: 26 ticks in 25 minutes.
    std::vector<int64_t> expectedTimes;
    for (int64_t s = 1; s < 25 * 60; s += 60) expectedTimes.push_back(start + s * 1000);
    expectedTimes.push_back(start + 25 * 60 * 1000);
    EXPECT_EQ(TickTimes, expectedTimes);

    std::vector<std::string> expectedHints;
    for (int m = 24; m >= 2; --m)
        expectedHints.push_back("Zestwatch\nFocus Time: " + std::to_string(m) + " minutes left");
    expectedHints.push_back("Zestwatch\nFocus Time: 1 minute left");
    expectedHints.push_back("Zestwatch\nFocus Time: less than a minute left");
    expectedHints.push_back("Zestwatch\nShort Break: 5 minutes left");
    std::vector<std::string> hints(Ui.TrayIcon1.Hints.begin() + 1, Ui.TrayIcon1.Hints.end());
    EXPECT_EQ(hints, expectedHints);

    // The break starts at the focus phase's end, exactly, as at 250 ms ticks.
    EXPECT_EQ(Main.Countdown()->Kind(), pkShortBreak);
    EXPECT_EQ(Ui.StartButton.Caption(), "Short Break: 05:00");
    EXPECT_EQ(Ui.Window.Caption(), "Short Break");
    ASSERT_EQ(Ui.Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Ui.Dialogs.Boxes[1].Title, "Short Break");
}

TEST_F(TickSchedule, ShownPhaseTicksAtEverySecondBoundaryWithTheSameCaptions) {
    Ui.Window.Show();
    Start();
    const int64_t start = Ui.Clock.Ms;
    RunToThePhasesEnd();
    ASSERT_EQ(TickTimes.size(), 25u * 60u);
    for (std::size_t i = 0; i < TickTimes.size(); ++i) {
        const int64_t s = static_cast<int64_t>(i) + 1;
        ASSERT_EQ(TickTimes[i], start + s * 1000) << "tick " << i;
        const int64_t left = 25 * 60 - s;
        const std::string expected = left == 0 ? "Short Break: 05:00"
                                               : "Focus Time: " + TCountdown::TwoDigits(left / 60) +
                                                     ":" + TCountdown::TwoDigits(left % 60);
        ASSERT_EQ(Captions[i], expected) << "tick " << i;
    }
    // The hint still changes only with the minutes.
    EXPECT_EQ(Ui.TrayIcon1.Hints.size(), 1u + 25u + 1u);
}

TEST_F(TickSchedule, HiddenBreakEndsAtItsEndWithTheQuestionAndAPlainHint) {
    W.Globals.CycleNumber = 1;  // the next phase is the short break of cycle 2
    Start();
    const int64_t start = Ui.Clock.Ms;
    std::string hintWhileAsking;
    Ui.Dialogs.Answers = {mrCancel};
    Ui.Dialogs.WhileOpen = [&](const TShownBox& box) {
        if (box.Title == "Break Over") hintWhileAsking = Ui.TrayIcon1.Hint();
    };
    RunToThePhasesEnd();
    EXPECT_EQ(TickTimes.back(), start + 5 * 60 * 1000);
    EXPECT_EQ(TickTimes.size(), 6u);
    EXPECT_EQ(hintWhileAsking, "Zestwatch");
    EXPECT_EQ(Ui.TrayIcon1.Hint(), "Zestwatch");
    EXPECT_FALSE(Ui.Timer1.Enabled());
}

// Reset Timer takes effect within a second, shown or hidden, wherever in the
// second or the minute it comes.
struct ResetRow {
    bool Shown;
    int64_t IntoPhaseMs;
};

struct ResetWithinASecond : TickSchedule, ::testing::WithParamInterface<ResetRow> {};

TEST_P(ResetWithinASecond, WhileAPhaseRuns) {
    if (GetParam().Shown) Ui.Window.Show();
    Start();
    RunFor(GetParam().IntoPhaseMs);
    const int64_t asked = Ui.Clock.Ms;
    Main.ResetTimerButtonClick();
    while (Main.CycleStarted()) NextTick();
    EXPECT_LE(Ui.Clock.Ms - asked, 1000);
    EXPECT_EQ(W.Globals.CycleNumber, 0);
    EXPECT_EQ(Ui.StartButton.Caption(), "Click to start");
    EXPECT_EQ(Ui.TrayIcon1.Hint(), "Zestwatch");
}

INSTANTIATE_TEST_SUITE_P(IntoThePhase, ResetWithinASecond,
                         ::testing::Values(ResetRow{false, 0}, ResetRow{false, 400},
                                           ResetRow{false, 61'000}, ResetRow{false, 95'999},
                                           ResetRow{true, 0}, ResetRow{true, 95'500}));

TEST_F(TickSchedule, ShowingTheWindowTicksAtOnceThenEverySecond) {
    Start();
    RunFor(90'500);
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 23:59") << "left behind while hidden";
    Ui.Window.Show();
    EXPECT_EQ(Ui.Timer1.NextTickMs, 0);
    NextTick();
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 23:30");
    EXPECT_EQ(Ui.Timer1.NextTickMs, 500);
    NextTick();
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 23:29");
    EXPECT_EQ(Ui.Timer1.NextTickMs, 1000);

    // Hidden again: the tick after that asks for the hint's minute.
    Ui.Window.Hide();
    NextTick();
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 23:28");
    EXPECT_EQ(Ui.Timer1.NextTickMs, 29'000);
}

TEST_F(TickSchedule, ATickThatComesEarlyAsksAgainForTheRest) {
    Start();
    Ui.Clock.AdvanceMs(400);  // the toolkit woke before the second was over
    Main.OnTickHandler();
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 25:00");
    EXPECT_EQ(Ui.Timer1.NextTickMs, 600);
    Ui.Clock.AdvanceMs(600 + 30'000);  // and one that comes late
    Main.OnTickHandler();
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 24:29");
    EXPECT_EQ(Ui.Timer1.NextTickMs, 30'000);
}

}  // namespace
}  // namespace zest::test
