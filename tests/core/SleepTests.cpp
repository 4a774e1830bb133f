// Sleep prevention: the start-up switch-on, the menu item and the state that
// the exit step hands back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

}  // namespace
}  // namespace zest::test
