// The focus timer while the session is locked: with the choice on, a running
// phase stands still and goes on from where it stood at the unlock; with it
// off, or with no phase running, a lock changes nothing. Driven on the fake
// clock, the fake timer ticking when the core asked it to, and the fake
// session lock telling the core as the desktop's adapter would.
#include <gtest/gtest.h>

#include "core/ControlStatus.h"
#include "support/CycleTest.h"
#include "support/TickDriver.h"

namespace zest::test {
namespace {

TEST(CountdownPause, SecondsLeftAndNextTickStandStillWhilePaused) {
    // Steps: 'a' moves the clock on by Ms, 'p' pauses, 'r' resumes.
    struct Step {
        char Op;
        // Stays 0 for a pause or a resume, which take no time on the fake clock.
        int64_t Ms = 0;
    };
    struct Row {
        const char* Name;
        std::vector<Step> Steps;
        int32_t SecondsLeft;   // of a 25-minute focus phase
        // The wait runs until the whole minutes left drop or the phase ends. After 10,250 ms there
        // are 1,489,750 ms left; 50,750 ms later it is 1,439,000, which is 23:59.
        int64_t HiddenTickMs;  // MsToNextTick(false) after the steps
    } rows[] = {
        {"no pause", {{'a', 10'250}}, 1490, 50'750},
        {"paused at once", {{'p'}, {'a', 600'000}}, 1500, 1000},
        {"paused mid-second", {{'a', 10'250}, {'p'}, {'a', 3'600'000}}, 1490, 50'750},
        {"resumed", {{'a', 10'250}, {'p'}, {'a', 60'000}, {'r'}, {'a', 500}}, 1490, 50'250},
        {"resumed, then past the second",
         {{'a', 10'250}, {'p'}, {'a', 60'000}, {'r'}, {'a', 750}},
         1489,
         50'000},
        {"two pauses add up",
         {{'a', 1000}, {'p'}, {'a', 5000}, {'r'}, {'a', 1000}, {'p'}, {'a', 7000}, {'r'}},
         1498,
         59'000},
        {"a second pause keeps the first moment",
         {{'a', 2000}, {'p'}, {'a', 3000}, {'p'}, {'a', 4000}, {'r'}},
         1498,
         59'000},
        {"a resume while running does nothing", {{'a', 2000}, {'r'}, {'a', 1000}}, 1497, 58'000},
        {"paused past its end stays over", {{'a', 1'500'500}, {'p'}, {'a', 60'000}}, 0, 500},
        {"paused a moment before its end ends after the resume",
         {{'a', 1'499'500}, {'p'}, {'a', 60'000}, {'r'}},
         1,
         500},
    };
    TZestGlobals globals;
    globals.FocusTime = 25;
    for (const Row& row : rows) {
        // Each row gets a new timer and clock, so no time carries over. They are declared before
        // the countdown that is given them and so outlive it.
        FakeTimer timer;
        FakeClock clock;
        TCountdown countdown(1, globals, timer, clock);
        for (const Step& step : row.Steps) {
            if (step.Op == 'a') clock.AdvanceMs(step.Ms);
            if (step.Op == 'p') countdown.Pause();
            if (step.Op == 'r') countdown.Resume();
        }
        // A begun second counts as whole: with 1,489,750 ms left the answer is 1490. In the row
        // with two pauses in a row only the first 2,000 ms count, giving 1498; had the second
        // pause moved the moment, it would be 1495.
        EXPECT_EQ(countdown.SecondsLeft(), row.SecondsLeft) << row.Name;
        EXPECT_EQ(countdown.MsToNextTick(false), row.HiddenTickMs) << row.Name;
    }
}

// Minutes are rounded down, so 725 seconds read as 12 minutes, and anything below 60 seconds gets
// words instead of a 0. The pause only adds its suffix.
TEST(TrayHint, SaysPausedWhileThePhaseStandsStill) {
    EXPECT_EQ(TrayHint(pkFocus, 12 * 60 + 5, true),
              "Zestwatch\nFocus Time: 12 minutes left (paused)");
    EXPECT_EQ(TrayHint(pkLongBreak, 30, true),
              "Zestwatch\nLong Break: less than a minute left (paused)");
    EXPECT_EQ(TrayHint(pkShortBreak, 120, false), "Zestwatch\nShort Break: 2 minutes left");
}

TEST(StatusText, APausedPhaseSaysSoAndKeepsItsSeconds) {
    TStatus status;
    status.State = TTimerState::Focus;
    status.RemainingSeconds = 754;
    status.Cycle = 3;
    status.Paused = true;
    status.HotCornerActive = true;
    EXPECT_EQ(StatusLine(status), "focus 12:34 paused cycle 3 hot-corner on prevent-sleep off");
    EXPECT_EQ(StatusJson(status),
              R"({"state":"focus","remaining_seconds":754,"paused":true,"cycle":3,)"
              R"("hot_corner_active":true,"prevent_sleep":false,"run_on_startup":false})");
    // A running phase is counted down to the time passed in; a paused one must come back unchanged
    // however late that time is.
    EXPECT_EQ(StatusAt(status, 1790000500), status) << "a client does not count it down";
    const std::string encoded = EncodeStatus(status);
    EXPECT_EQ(encoded, "focus 754 0 3 1 0 0 paused");
    EXPECT_EQ(DecodeStatus(encoded), status);
    // The last word must be exactly "paused". Another case, a further word or a digit in its place
    // makes the whole text unreadable, rather than a status without the pause.
    for (const char* text :
         {"focus 754 0 3 1 0 0 Paused", "focus 754 0 3 1 0 0 paused x", "focus 754 0 3 1 0 0 1"})
        EXPECT_EQ(DecodeStatus(text), std::nullopt) << text;
}

// 1,500,000 ms, the base from which the expected ends below are reckoned.
constexpr int64_t kFocusMs = 25 * 60 * 1000;

// Turns the choice on for every test built on it, so a test that wants it off has to say so
// itself.
struct SessionLockCycle : TCycleTest {
    // An alias and not a copy, so Set acts on the same lock whose subscriptions the last test
    // counts.
    FakeSessionLock& Lock = W.Sys.SessionLock;
    TTickDriver Ticks{W};

    SessionLockCycle() : TCycleTest(true) { W.Globals.PauseWhenLocked = true; }

    void RunFor(int64_t ms) { Ticks.RunFor(ms); }

    // Ticks until the phase's end; the clock's reading then.
    int64_t RunToThePhasesEnd() {
        // Read before the run, because the end of the phase is recognised by this number changing.
        // If it is still the same afterwards, the ticks stopped too early and the time returned
        // would mean nothing.
        const int32_t cycle = W.Globals.CycleNumber;
        Ticks.RunToThePhasesEnd();
        EXPECT_NE(W.Globals.CycleNumber, cycle) << "the timer went off in the phase";
        return Ui.Clock.Ms;
    }
};

// Locks of the given lengths at the given times into a 25-minute focus
// phase, shown or hidden: the phase ends later by the time it stood still,
// or on time with the choice off.
struct LockRow {
    const char* Name;
    bool Choice;
    bool Shown;
    std::vector<std::pair<int64_t, int64_t>> Locks;  // {ms after the last unlock, ms locked}
    // With the choice on this is 25 minutes plus the sum of the locked times; with it off, 25
    // minutes however long the locks were.
    int64_t EndsAfterMs;                             // from the phase's start
};

struct LockedPhases : SessionLockCycle, ::testing::WithParamInterface<LockRow> {};

TEST_P(LockedPhases, EndLaterByTheLockedTime) {
    const LockRow& row = GetParam();
    // Overrides what the fixture's constructor set, and does so before the start, so the whole
    // phase runs under the row's choice.
    W.Globals.PauseWhenLocked = row.Choice;
    if (row.Shown) Ui.Window.Show();
    Start();
    const int64_t start = Ui.Clock.Ms;
    for (const auto& [before, locked] : row.Locks) {
        RunFor(before);
        // Taken before the lock and compared after the unlock. In the mid-second row 1,409,750 ms
        // are left, so both readings must be 1410.
        const int32_t left = Main.Countdown()->SecondsLeft();
        Lock.Set(true);
        const std::string caption = Ui.StartButton.Caption();
        EXPECT_EQ(Main.Status().Paused, row.Choice) << row.Name;
        if (row.Choice) {
            // A paused phase needs no ticks, so the timer is off instead of firing for nothing.
            EXPECT_FALSE(Ui.Timer1.Enabled()) << row.Name << ": no wake-ups";
        }
        RunFor(locked);
        Lock.Set(false);
        EXPECT_FALSE(Main.Status().Paused) << row.Name;
        // With the choice off the countdown ran on through the lock, so the seconds and the
        // caption are not expected to match.
        if (!row.Choice) continue;
        EXPECT_EQ(Main.Countdown()->SecondsLeft(), left) << row.Name;
        EXPECT_EQ(Ui.StartButton.Caption(), caption) << row.Name;
        // Still the focus phase: the row locked for 300,000 ms with only 500 ms left would fail
        // here if the end could pass meanwhile.
        EXPECT_EQ(W.Globals.CycleNumber, 1) << row.Name;
    }
    EXPECT_EQ(RunToThePhasesEnd() - start, row.EndsAfterMs) << row.Name;
    EXPECT_EQ(Main.Countdown()->Kind(), pkShortBreak) << row.Name;
    EXPECT_EQ(Ui.StartButton.Caption(), "Short Break: 05:00") << row.Name;
}

// In "several locks" the locked times 2,000, 30,000 and 5,000 add up to 37,000; its last lock
// comes 0 ms after an unlock. "mid-second lock" checks that fractions of a second are not rounded
// away at the pause or the resume.
const LockRow LockRows[] = {
    {"one lock, hidden", true, false, {{10'000, 600'000}}, kFocusMs + 600'000},
    {"one lock, shown", true, true, {{10'000, 600'000}}, kFocusMs + 600'000},
    {"mid-second lock", true, true, {{90'250, 1'234}}, kFocusMs + 1'234},
    {"lock at the start", true, false, {{0, 3'000}}, kFocusMs + 3'000},
    {"several locks",
     true,
     false,
     {{1'000, 2'000}, {60'000, 30'000}, {0, 5'000}},
     kFocusMs + 37'000},
    // The end cannot pass while locked: the last half second runs after.
    {"across the end", true, false, {{kFocusMs - 500, 300'000}}, kFocusMs + 300'000},
    {"across the end, shown", true, true, {{kFocusMs - 500, 300'000}}, kFocusMs + 300'000},
    {"choice off", false, false, {{10'000, 600'000}}, kFocusMs},
    {"choice off, shown", false, true, {{10'000, 60'000}}, kFocusMs},
};

// Each row runs as a test of its own with a new fixture, so one row's locks cannot affect the
// next.
INSTANTIATE_TEST_SUITE_P(Rows, LockedPhases, ::testing::ValuesIn(LockRows));

TEST_F(SessionLockCycle, StatusAndHintTellThePauseAndTheChannelHearsIt) {
    Start();
    RunFor(12'000);
    Lock.Set(true);
    TStatus status = Main.Status();
    EXPECT_TRUE(status.Paused);
    EXPECT_EQ(status.State, TTimerState::Focus);
    EXPECT_EQ(status.RemainingSeconds, 25u * 60u - 12u);
    // A standing phase has no known end, so the field is 0 until the unlock.
    EXPECT_EQ(status.PhaseEnds, 0);
    EXPECT_EQ(Ui.TrayIcon1.Hint(), "Zestwatch\nFocus Time: 24 minutes left (paused)");
    // An assertion that ends the test, because back() on an empty list is undefined.
    ASSERT_FALSE(W.Sys.Control.Announced.empty());
    EXPECT_TRUE(W.Sys.Control.Announced.back().Paused);

    RunFor(100'000);
    EXPECT_EQ(Main.Status().RemainingSeconds, 25u * 60u - 12u);
    Lock.Set(false);
    status = Main.Status();
    EXPECT_FALSE(status.Paused);
    // The end is worked out anew from the clock at the unlock: 1,488 seconds from now, with the
    // 100 locked seconds pushed into the future.
    EXPECT_EQ(status.PhaseEnds, Ui.Clock.UnixSeconds() + 25 * 60 - 12);
    EXPECT_EQ(Ui.TrayIcon1.Hint(), "Zestwatch\nFocus Time: 24 minutes left");
    EXPECT_FALSE(W.Sys.Control.Announced.back().Paused);
    EXPECT_EQ(W.Sys.Control.Announced.back().PhaseEnds, status.PhaseEnds);
}

TEST_F(SessionLockCycle, ResetWhileLockedIsDoneAtOnceAndTheUnlockLeavesItIdle) {
    Start();
    RunFor(5'000);
    Lock.Set(true);
    Main.ResetTimerButtonClick();
    EXPECT_FALSE(Main.CycleStarted());
    EXPECT_EQ(Main.Status().State, TTimerState::Idle);
    EXPECT_EQ(Ui.StartButton.Caption(), "Click to start");
    // The unlock must find nothing to resume. If the reset left the pause behind, this would set
    // the timer going again.
    Lock.Set(false);
    EXPECT_FALSE(Main.CycleStarted());
    EXPECT_FALSE(Ui.Timer1.Enabled());
    EXPECT_EQ(Ui.TrayIcon1.Hint(), "Zestwatch");
}

TEST_F(SessionLockCycle, LockingWhileIdleChangesNothingAndAStartWhileLockedStandsStill) {
    Lock.Set(true);
    EXPECT_FALSE(Ui.Timer1.Enabled());
    EXPECT_EQ(Main.Status().State, TTimerState::Idle);
    EXPECT_FALSE(Main.Status().Paused);
    // Started from outside (the command line) while locked.
    Start();
    // The lock came before there was a phase to pause, so the start itself has to take the locked
    // state into account.
    EXPECT_TRUE(Main.Status().Paused);
    EXPECT_EQ(Ui.StartButton.Caption(), "Focus Time: 25:00");
    RunFor(60'000);
    EXPECT_EQ(Main.Countdown()->SecondsLeft(), 25 * 60);
    Lock.Set(false);
    // The start of the measured time, since none of the minute spent locked may count towards the
    // phase.
    const int64_t unlocked = Ui.Clock.Ms;
    EXPECT_EQ(RunToThePhasesEnd() - unlocked, kFocusMs);
}

TEST_F(SessionLockCycle, LockingWhileBreakOverIsAskedChangesNothing) {
    W.Globals.CycleNumber = 1;  // the next phase is the short break of cycle 2
    Start();
    TStatus whileAsked;
    Ui.Dialogs.Answers = {mrCancel};
    // Called while a box is open, which is the only way to lock between the end of the break and
    // the answer. The status is copied out here because it has moved on by the time of the checks.
    Ui.Dialogs.WhileOpen = [&](const TShownBox& box) {
        if (box.Title != "Break Over") return;
        Lock.Set(true);
        whileAsked = Main.Status();
    };
    Ticks.RunToThePhasesEnd();
    EXPECT_EQ(whileAsked.State, TTimerState::BreakOver);
    EXPECT_FALSE(whileAsked.Paused);
    Lock.Set(false);
    EXPECT_FALSE(Main.CycleStarted());
    EXPECT_FALSE(Ui.Timer1.Enabled());
}

// The choice decides whether a lock pauses, not whether an unlock resumes. If the unlock asked for
// it too, a phase paused earlier would stand still for good once the choice went off.
TEST_F(SessionLockCycle, AnUnlockLetsTheStandingPhaseGoOnWhenTheChoiceWentOffMeanwhile) {
    Start();
    Lock.Set(true);
    W.Globals.PauseWhenLocked = false;
    RunFor(30'000);
    Lock.Set(false);
    EXPECT_FALSE(Main.Status().Paused);
    EXPECT_TRUE(Ui.Timer1.Enabled());
    EXPECT_EQ(Main.Countdown()->SecondsLeft(), 25 * 60);
}

// The subscription is there before any phase starts, and there is only one.
TEST_F(SessionLockCycle, TheLockIsWatchedFromTheStart) {
    EXPECT_EQ(W.Sys.SessionLock.Subscriptions, 1);
    EXPECT_TRUE(static_cast<bool>(W.Sys.SessionLock.Changed));
}

}  // namespace
}  // namespace zest::test
