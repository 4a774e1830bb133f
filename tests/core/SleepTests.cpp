// Sleep prevention: the start-up switch-on, the menu item and the state that
// the exit step hands back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/SleepPrevention.h"
#include "support/TestWorld.h"

namespace zest::test {
namespace {

using ::testing::ElementsAre;

constexpr uint32_t On = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
constexpr uint32_t Off = ES_CONTINUOUS;
// A state that some other part of the GUI thread left in force before the
// program's first switch-on; distinct from both of the program's requests.
constexpr uint32_t Foreign = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;

TEST(SleepPrevention, SetPreventSleepPassesTheFlagsAndReturnsThePreviousState) {
    FakeExecutionState state;
    state.Current = Foreign;
    EXPECT_EQ(SetPreventSleep(state, true), Foreign);
    EXPECT_EQ(SetPreventSleep(state, false), On);
    state.Fail = true;
    EXPECT_EQ(SetPreventSleep(state, true), 0u);
    EXPECT_THAT(state.Calls, ElementsAre(0x80000003u, 0x80000000u, 0x80000003u));
}

struct TSleepRun {
    const char* Name;
    bool CheckedAtStart;
    bool CallsFail;  // every SetThreadExecutionState call fails
    int Clicks;      // PreventSleepItemClick after FormCreate
    // PrevExecutionState after FormCreate, then after each click.
    std::vector<uint32_t> Prev;
    // Every call made: start-up, clicks, then the exit step's.
    std::vector<uint32_t> Calls;
    bool CheckedAtEnd;
};

void PrintTo(const TSleepRun& run, std::ostream* os) { *os << run.Name; }

class SleepRun : public ::testing::TestWithParam<TSleepRun> {};

TEST_P(SleepRun, PrevExecutionStateAndTheExitCall) {
    const TSleepRun& run = GetParam();
    TTestWorld w;
    w.Sys.ExecutionState.Current = Foreign;
    w.Sys.ExecutionState.Fail = run.CallsFail;
    w.StoreSettings({{"prevent_sleep", run.CheckedAtStart ? "-1" : "0"}});

    w.Main.FormCreate();
    std::vector<uint32_t> prev{w.Globals.PrevExecutionState};
    for (int i = 0; i < run.Clicks; ++i) {
        w.Main.PreventSleepItemClick();
        prev.push_back(w.Globals.PrevExecutionState);
    }
    EXPECT_EQ(w.MainUi.PreventSleepItem.Checked(), run.CheckedAtEnd);
    w.Main.FormDestroy();

    EXPECT_EQ(prev, run.Prev);
    EXPECT_EQ(w.Sys.ExecutionState.Calls, run.Calls);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SleepRun,
    ::testing::Values(
        TSleepRun{"NeverChecked", false, false, 0, {Off}, {Off}, false},
        TSleepRun{"CheckedAtStart", true, false, 0, {Foreign}, {On, Foreign}, true},
        // A switch-off leaves the saved state alone.
        TSleepRun{"CheckedAtStartThenUnchecked",
                  true,
                  false,
                  1,
                  {Foreign, Foreign},
                  {On, Off, Foreign},
                  false},
        // The second switch-on reports the switch-off's state.
        TSleepRun{"OnOffOnFromTheMenu",
                  false,
                  false,
                  3,
                  {Off, Foreign, Foreign, Off},
                  {On, Off, On, Off},
                  true},
        TSleepRun{
            "OnAtStartOffOn", true, false, 2, {Foreign, Foreign, Off}, {On, Off, On, Off}, true},
        // A failure is not reported; the mark changes all the same.
        TSleepRun{"FailedSwitchOnFromTheMenu", false, true, 1, {Off, 0}, {On, 0}, true},
        TSleepRun{"FailedSwitchOnAtStart", true, true, 0, {0}, {On, 0}, true},
        TSleepRun{"FailedSwitchOnThenOff", false, true, 2, {Off, 0, 0}, {On, Off, 0}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A switch-on that nothing took: said on standard error at start, and in a
// box as well when the user switched it on; the mark stays as the user set it.
struct TNotHeldCase {
    const char* Name;
    bool CheckedAtStart;
    bool CallsFail;
    int Clicks;
    int Logged;
    int Boxes;
};

void PrintTo(const TNotHeldCase& c, std::ostream* os) { *os << c.Name; }

class SleepNotHeld : public ::testing::TestWithParam<TNotHeldCase> {};

TEST_P(SleepNotHeld, IsSaidOncePerSwitchOn) {
    const TNotHeldCase& c = GetParam();
    TTestWorld w;
    std::vector<std::string> log;
    w.Main.NoticeLog = [&](const std::string& text) { log.push_back(text); };
    w.Sys.ExecutionState.Fail = c.CallsFail;
    w.StoreSettings({{"prevent_sleep", c.CheckedAtStart ? "-1" : "0"}});
    w.Main.FormCreate();
    for (int i = 0; i < c.Clicks; ++i) w.Main.PreventSleepItemClick();
    EXPECT_EQ(log, std::vector<std::string>(c.Logged, SleepNotHeldText));
    ASSERT_EQ(w.MainUi.Dialogs.Boxes.size(), static_cast<std::size_t>(c.Boxes));
    for (const TShownBox& box : w.MainUi.Dialogs.Boxes) {
        EXPECT_EQ(box.Title, "Prevent Sleep");
        EXPECT_EQ(box.Text, SleepNotHeldText);
        EXPECT_EQ(box.Type, TMsgType::mtInformation);
    }
    // The mark follows the clicks, whatever was taken.
    EXPECT_EQ(w.MainUi.PreventSleepItem.Checked(), c.CheckedAtStart != (c.Clicks % 2 == 1));
    // The box comes after the mark was saved.
    if (c.Boxes > 0) {
        const auto& calls = w.Log.Calls;
        const auto box = std::find(calls.begin(), calls.end(), "MessageBox Prevent Sleep");
        ASSERT_NE(box, calls.end());
        EXPECT_NE(
            std::find_if(calls.begin(), box,
                         [](const std::string& call) { return call.rfind("WriteFile ", 0) == 0; }),
            box);
    }
    w.Main.FormDestroy();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SleepNotHeld,
    ::testing::Values(TNotHeldCase{"TakenAtStart", true, false, 0, 0, 0},
                      TNotHeldCase{"TakenFromTheMenu", false, false, 1, 0, 0},
                      TNotHeldCase{"NothingAtStartLogsOnly", true, true, 0, 1, 0},
                      TNotHeldCase{"NothingFromTheMenuAlsoShowsABox", false, true, 1, 1, 1},
                      TNotHeldCase{"SwitchingOffSaysNothing", true, true, 1, 1, 0},
                      TNotHeldCase{"EachSwitchOnSaysItAgain", false, true, 3, 2, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SleepPrevention, StartUpSwitchOnFollowsTheHotCornerSteps) {
    TTestWorld w;
    w.StoreSettings({{"prevent_sleep", "-1"}});
    w.Main.FormCreate();
    const auto& calls = w.Log.Calls;
    const auto hook = std::find(calls.begin(), calls.end(), "SetHook");
    const auto sleep = std::find(calls.begin(), calls.end(), "SetThreadExecutionState");
    ASSERT_NE(hook, calls.end());
    ASSERT_NE(sleep, calls.end());
    EXPECT_LT(hook, sleep);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetThreadExecutionState"), 1);
}

// Sleep prevented during focus phases only: the request taken at a focus
// phase's start and released at its end and at Reset, never touched while
// the Prevent Sleep mark holds it.
struct TFocusSleepCase {
    const char* Name;
    bool Choice;
    bool Mark;
    // 'S' start the cycle, 'F' the focus phase runs out, 'R' reset during a
    // phase, 'M' a click of the Prevent Sleep item, 'C' the choice switched.
    const char* Steps;
    // From the first step on; the exit's last (the state at start: the
    // program's own with the mark off, the foreign one with it on).
    std::vector<uint32_t> Calls;
};

void PrintTo(const TFocusSleepCase& c, std::ostream* os) { *os << c.Name; }

class FocusSleep : public ::testing::TestWithParam<TFocusSleepCase> {};

TEST_P(FocusSleep, FollowsTheFocusPhases) {
    const TFocusSleepCase& c = GetParam();
    TTestWorld w;
    w.Sys.ExecutionState.Current = Foreign;
    w.StoreSettings({{"prevent_sleep", c.Mark ? "-1" : "0"},
                     {"prevent_sleep_in_focus", c.Choice ? "-1" : "0"},
                     {"focus_time", "25"}});
    w.Main.FormCreate();
    w.Sys.ExecutionState.Calls.clear();
    for (const char* step = c.Steps; *step; ++step) {
        switch (*step) {
            case 'S':
                w.Main.ResetCycleClick();
                break;
            case 'F':
                w.MainUi.Clock.AdvanceSeconds(25 * 60 + 1);
                w.Main.OnTickHandler();
                break;
            case 'R':
                w.Main.ResetTimerButtonClick();
                w.MainUi.Clock.AdvanceSeconds(1);
                w.Main.OnTickHandler();
                break;
            case 'M':
                w.Main.PreventSleepItemClick();
                break;
            case 'C':
                w.SettingsUi.PreventSleepInFocusCheck.FChecked =
                    !w.SettingsUi.PreventSleepInFocusCheck.FChecked;
                w.Settings.ChoiceChange(4);
                break;
        }
    }
    w.Main.FormDestroy();
    EXPECT_EQ(w.Sys.ExecutionState.Calls, c.Calls);
}

INSTANTIATE_TEST_SUITE_P(
    SleepPrevention, FocusSleep,
    ::testing::Values(
        TFocusSleepCase{"focus_then_break", true, false, "SF", {On, Off, Off}},
        TFocusSleepCase{"reset_in_focus", true, false, "SR", {On, Off, Off}},
        TFocusSleepCase{"idle_takes_nothing", true, false, "", {Off}},
        TFocusSleepCase{"choice_off", false, false, "SF", {Off}},
        // The mark's request stays as it is through the phases.
        TFocusSleepCase{"with_the_mark", true, true, "SFR", {Foreign}},
        // The mark set during focus takes over; the exit hands back the
        // state from before the focus phase's request.
        TFocusSleepCase{"mark_set_in_focus", true, false, "SMF", {On, On, Foreign}},
        // The mark cleared during focus: the focus phase's request again.
        TFocusSleepCase{"mark_cleared_in_focus", true, true, "SMF", {Off, On, Off, Foreign}},
        // Switched on during a focus phase it counts at once; off, it lets go.
        TFocusSleepCase{"choice_set_in_focus", false, false, "SC", {On, Off}},
        TFocusSleepCase{"choice_cleared_in_focus", true, false, "SC", {On, Off, Off}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zest::test
