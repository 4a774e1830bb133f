// The hot corner: the hook procedure, the delayed trigger on its worker, the
// chord, cancellation and the end of the message loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/FormTables.h"
#include "support/FakeWaitClock.h"
#include "support/TestWorld.h"

namespace zest::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using TEvents = std::vector<std::pair<uint8_t, bool>>;

// Long enough that a test never sees it end: reaching the end of a wait this
// long means a cancellation failed to wake the worker. (On the simulated clock
// no wait ends unless the test advances the time.)
constexpr int32_t EndlessDelay = 600000;

TEvents Chord(uint8_t key) { return {{key, true}, {VK_TAB, true}, {VK_TAB, false}, {key, false}}; }

template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A hot corner of size 20 wired to fakes, on simulated time. Move() moves the
// pointer: it puts the cursor there and runs the hook as the system would.
// The delay is 0, so that a visit's worker goes straight to its chord; the
// tests of the dwell set a delay and move the clock on themselves.
class HotCornerTest : public ::testing::Test {
protected:
    TZestGlobals Globals;
    // Holds a worker where a test needs it; opened at the end of every test
    // so that a failed test cannot leave a worker held.
    TGate Gate;
    FakeMouseHook Hook;
    FakeKeyInput Keys;
    FakeInputState Input;
    FakeWaitClock Clock;
    THotCorner Corner{Globals, Hook, Keys, Input, Clock};
    std::atomic<int> Starts{0};
    // The chord's pauses, as slept on the clock: how many key events had
    // been sent when each began, and its length.
    std::mutex PausesMutex;
    std::vector<std::pair<std::size_t, std::chrono::milliseconds>> Pauses;
    // The notices of missing keys: text and whether it was the run's first.
    std::vector<std::pair<std::string, bool>> Notices;

    HotCornerTest() {
        Globals.HotCornerDelay = 0;
        Globals.WinKey = VK_LWIN;
        Corner.SetUp(20);
        Corner.SetThreadStarter([this](std::function<void()> body) {
            ++Starts;
            StartDetachedThread(std::move(body));
        });
        Clock.OnSleep = [this](std::chrono::milliseconds gap) {
            std::lock_guard lock(PausesMutex);
            Pauses.emplace_back(Keys.Snapshot().size(), gap);
        };
        Corner.SetMissingKeyNotice([this](const std::string& text, bool firstTime) {
            std::lock_guard lock(PausesMutex);
            Notices.emplace_back(text, firstTime);
        });
        Corner.InstallHook();
    }
    ~HotCornerTest() override {
        Gate.Open();
        Corner.Shutdown();
        Corner.RemoveHook();
    }

    // The pointer moves there: the cursor is put there and the hook thread
    // runs the hook procedure, as the system would.
    intptr_t Move(int32_t x, int32_t y) {
        Input.Set([&](FakeInputState& s) { s.Cursor = {x, y}; });
        return Hook.Move({x, y});
    }
    // Every worker started so far has ended.
    bool WorkersDone() {
        return WaitUntil([&] { return Corner.RunningWorkers() == 0; });
    }
    // After a visit that sent nothing: leaving the corner and coming back
    // sends the chord.
    void ExpectTheChordAfterLeavingAndReturning() {
        Move(300, 300);
        Move(4, 4);
        ASSERT_TRUE(Keys.WaitForEvents(4));
        EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
    }
    // The worker of the visit waits its delay: nothing is sent until the
    // whole of it has passed, and the chord then.
    void ExpectTheChordWhenTheDelayEnds(std::chrono::milliseconds delay) {
        ASSERT_TRUE(Clock.WaitForWaiters(1));
        Clock.Advance(delay - 1ms);
        // It has looked at the time and waits on.
        ASSERT_TRUE(Clock.WaitForWaiters(1));
        EXPECT_THAT(Keys.Snapshot(), IsEmpty());
        Clock.Advance(1ms);
        ASSERT_TRUE(Keys.WaitForEvents(4));
    }
    void Hold(uint8_t key, bool held) {
        Input.Set([&](FakeInputState& s) {
            if (held)
                s.Held.insert(key);
            else
                s.Held.erase(key);
        });
    }
};

// A hook that sees only where it is told to look (Wayland's corner surface)
// learns the corner's side from the set-up, before it is installed.
TEST_F(HotCornerTest, SetUpTellsTheHookTheCornersSize) {
    EXPECT_EQ(Hook.CornerSize, 20);
    Corner.SetUp(0);
    EXPECT_EQ(Hook.CornerSize, 0);
}

struct TCornerCase {
    int32_t Size;
    TPoint Point;
    bool Fires;
};

class HotCornerEdges : public HotCornerTest, public ::testing::WithParamInterface<TCornerCase> {};

TEST_P(HotCornerEdges, OnlyPointsInsideTheRectangleFire) {
    const TCornerCase c = GetParam();
    Corner.SetUp(c.Size);
    Move(c.Point.X, c.Point.Y);
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), c.Fires ? Chord(VK_LWIN) : TEvents{});
    EXPECT_EQ(Starts, c.Fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotCornerEdges,
    ::testing::Values(TCornerCase{20, {19, 19}, true}, TCornerCase{20, {0, 0}, true},
                      TCornerCase{20, {20, 0}, false}, TCornerCase{20, {0, 20}, false},
                      TCornerCase{20, {-5, -5}, true}, TCornerCase{20, {-20, -20}, true},
                      TCornerCase{20, {-21, 0}, false}, TCornerCase{20, {500, 300}, false},
                      TCornerCase{0, {0, 0}, false}, TCornerCase{0, {-1, -1}, false}));

struct TMonitorsCase {
    const char* Name;
    std::vector<TRect> Monitors;
    TPoint Origin;
};

void PrintTo(const TMonitorsCase& c, std::ostream* os) { *os << c.Name; }

class CornerMonitor : public ::testing::TestWithParam<TMonitorsCase> {};

TEST_P(CornerMonitor, TheCornerIsOnAMonitorThePointerCanReach) {
    const TRect monitor = CornerMonitorRect(GetParam().Monitors);
    EXPECT_EQ(monitor.Left, GetParam().Origin.X);
    EXPECT_EQ(monitor.Top, GetParam().Origin.Y);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CornerMonitor,
    ::testing::Values(
        TMonitorsCase{"None", {}, {0, 0}},
        TMonitorsCase{"OneAtTheOrigin", {{0, 0, 1920, 1080}}, {0, 0}},
        // Bottom-aligned, of different heights: (0, 0) lies on none.
        TMonitorsCase{
            "BottomAlignedLeftIsShorter", {{1280, 0, 3200, 1200}, {0, 400, 1280, 1200}}, {0, 400}},
        // The one that contains the origin wins over one further left.
        TMonitorsCase{
            "OriginInsideASecondMonitor", {{-1920, 300, 0, 1380}, {0, 0, 2560, 1440}}, {0, 0}},
        TMonitorsCase{"OriginInsideAMonitorThatBeginsAboveIt",
                      {{0, -200, 1280, 824}, {1280, 0, 3200, 1080}},
                      {0, -200}},
        // Left-most, then top-most on a tie.
        TMonitorsCase{"LeftMostTopMostOnATie",
                      {{100, 500, 1000, 1000}, {100, 50, 1000, 450}, {1000, 0, 2000, 40}},
                      {100, 50}},
        // The origin on a right or bottom edge belongs to no monitor.
        TMonitorsCase{"EdgesExcluded", {{-800, -600, 0, 0}, {0, 10, 800, 610}}, {-800, -600}}),
    [](const auto& info) { return std::string(info.param.Name); });

class HotCornerButtons : public HotCornerTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(HotCornerButtons, DraggingInStartsNothingUntilTheButtonIsReleased) {
    Hold(GetParam(), true);
    Move(5, 5);
    EXPECT_EQ(Corner.HotCornerThread, nullptr);
    EXPECT_EQ(Starts, 0);
    Hold(GetParam(), false);
    Move(6, 6);
    ASSERT_TRUE(Keys.WaitForEvents(4));
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
}

TEST_P(HotCornerButtons, AButtonHeldWhenTheDelayEndsSendsNothingThisVisit) {
    // The button goes down after the hook's test, before the worker's.
    Corner.SetThreadStarter([this](std::function<void()> body) {
        ++Starts;
        Hold(GetParam(), true);
        StartDetachedThread(std::move(body));
    });
    Move(5, 5);
    ASSERT_TRUE(WorkersDone());
    EXPECT_THAT(Keys.Snapshot(), IsEmpty());
    // Released, still in the corner: the visit is spent.
    Hold(GetParam(), false);
    Move(6, 6);
    EXPECT_EQ(Starts, 1);
}

INSTANTIATE_TEST_SUITE_P(LeftAndRight, HotCornerButtons, ::testing::Values(VK_LBUTTON, VK_RBUTTON));

struct TKeyCase {
    uint8_t Key;
    bool Suppresses;
};

class HotCornerModifiers : public HotCornerTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(HotCornerModifiers, AModifierHeldWhenTheDelayEndsSuppressesTheVisit) {
    const TKeyCase c = GetParam();
    Hold(c.Key, true);
    Move(5, 5);
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), c.Suppresses ? TEvents{} : Chord(VK_LWIN));
    if (!c.Suppresses) return;
    // Releasing it in the corner does not bring the chord: leave and return.
    Hold(c.Key, false);
    Move(7, 7);
    EXPECT_EQ(Starts, 1);
    ExpectTheChordAfterLeavingAndReturning();
}

INSTANTIATE_TEST_SUITE_P(Keys, HotCornerModifiers,
                         ::testing::Values(TKeyCase{VK_SHIFT, true}, TKeyCase{VK_CONTROL, true},
                                           TKeyCase{VK_MENU, true}, TKeyCase{VK_LWIN, true},
                                           TKeyCase{VK_RWIN, true},
                                           // Other keys do not count.
                                           TKeyCase{'A', false}, TKeyCase{VK_TAB, false}));

struct TStateCase {
    const char* Name;
    bool KeyboardReadable;
    bool CursorReadable;
    TPoint CursorAtEnd;
    bool Fires;
};

class HotCornerReadings : public HotCornerTest, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(HotCornerReadings, TheWorkerTestsWhatItCanReadAtTheEndOfTheWait) {
    const TStateCase c = GetParam();
    Input.Set([&](FakeInputState& s) {
        // Shift in an unreadable table is never seen.
        if (!c.KeyboardReadable) s.Held.insert(VK_SHIFT);
        s.KeyboardReadable = c.KeyboardReadable;
        s.CursorReadable = c.CursorReadable;
        // Where the pointer is when the wait ends, the hook not having seen
        // it move there.
        s.Cursor = c.CursorAtEnd;
    });
    Hook.Move({5, 5});
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), c.Fires ? Chord(VK_LWIN) : TEvents{}) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotCornerReadings,
    ::testing::Values(TStateCase{"all readable, inside", true, true, {1, 1}, true},
                      TStateCase{"keyboard unreadable: test skipped", false, true, {1, 1}, true},
                      TStateCase{"cursor unreadable", true, false, {1, 1}, false},
                      TStateCase{"cursor outside at the end", true, true, {20, 1}, false}));

TEST_F(HotCornerTest, StayingAfterTheChordSendsNothingMore) {
    Move(5, 5);
    ASSERT_TRUE(Keys.WaitForEvents(4));
    ASSERT_TRUE(WorkersDone());
    // Spent: the finished trigger stays until the pointer leaves.
    EXPECT_NE(Corner.HotCornerThread, nullptr);
    for (int i = 0; i < 10; ++i) Move(i, 19 - i);
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
    Move(20, 20);
    EXPECT_EQ(Corner.HotCornerThread, nullptr);
}

TEST_F(HotCornerTest, TheDelayCountsFromTheFirstMoveAndSmallMovesDoNotRestartIt) {
    Globals.HotCornerDelay = 150;
    const auto entered = Clock.Now();
    Move(10, 10);
    ASSERT_TRUE(Clock.WaitForWaiters(1));
    for (int i = 0; i < 5; ++i) Move(10 - i, 10 + i);
    ExpectTheChordWhenTheDelayEnds(150ms);
    EXPECT_GE(Clock.Now() - entered, 150ms);
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
}

TEST_F(HotCornerTest, LeavingBeforeTheDelayCancelsAndReturningWaitsTheFullDelayAgain) {
    Globals.HotCornerDelay = EndlessDelay;
    Move(5, 5);
    ASSERT_NE(Corner.HotCornerThread, nullptr);
    ASSERT_TRUE(Clock.WaitForWaiters(1));
    Move(25, 5);
    EXPECT_EQ(Corner.HotCornerThread, nullptr);
    // The cancelled worker is woken, not left to sleep its delay out.
    ASSERT_TRUE(WorkersDone());
    EXPECT_THAT(Keys.Snapshot(), IsEmpty());

    Globals.HotCornerDelay = 150;
    const auto returned = Clock.Now();
    Move(5, 5);
    ExpectTheChordWhenTheDelayEnds(150ms);
    EXPECT_GE(Clock.Now() - returned, 150ms);
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
    EXPECT_EQ(Starts, 2);
}

TEST_F(HotCornerTest, ANewDelayAppliesToTheNextWorkerOnly) {
    Globals.HotCornerDelay = EndlessDelay;
    Move(5, 5);
    ASSERT_TRUE(WaitUntil([&] { return Corner.WaitingWorkers() == 1; }));
    ASSERT_TRUE(Clock.WaitForWaiters(1));
    Globals.HotCornerDelay = 1;
    // The waiting worker keeps the delay it read.
    Clock.Advance(1s);
    ASSERT_TRUE(Clock.WaitForWaiters(1));
    EXPECT_THAT(Keys.Snapshot(), IsEmpty());
    EXPECT_EQ(Corner.RunningWorkers(), 1);
    Move(40, 40);
    ASSERT_TRUE(WorkersDone());
    Move(5, 5);
    ExpectTheChordWhenTheDelayEnds(1ms);
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
}

TEST_F(HotCornerTest, TheFirstKeyIsReadWhenTheChordIsSent) {
    // Changed after the wait has begun, before the chord.
    Input.BeforeKeyboardRead = [this] { Globals.WinKey = VK_LCONTROL; };
    Move(5, 5);
    ASSERT_TRUE(Keys.WaitForEvents(4));
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LCONTROL));
}

// A pause between every two events, none before the first or after the
// last: the first key's release comes last, after Tab's.
TEST_F(HotCornerTest, TheChordsEventsComeWithAPersonsGapsBetweenThem) {
    Move(5, 5);
    ASSERT_TRUE(Keys.WaitForEvents(4));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
    std::lock_guard lock(PausesMutex);
    using P = std::pair<std::size_t, std::chrono::milliseconds>;
    EXPECT_EQ(Pauses, (std::vector<P>{{1, THotCorner::ChordGap},
                                      {2, THotCorner::ChordGap},
                                      {3, THotCorner::ChordGap}}));
    EXPECT_GE(THotCorner::ChordGap, 10ms);
    EXPECT_LE(THotCorner::ChordGap, 20ms);
}

struct TFailureCase {
    const char* Name;
    // The chord's events that fail (0: the first key's press .. 3: its release).
    std::set<std::size_t> Failing;
    TEvents Sent;
};

void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

class HotCornerKeyFailures : public HotCornerTest,
                             public ::testing::WithParamInterface<TFailureCase> {};

// A failed event leaves no key held: every later event is attempted, the
// gaps are kept, nothing is told, and the visit is spent as after a chord.
TEST_P(HotCornerKeyFailures, EveryEventIsAttemptedAfterAFailure) {
    const TFailureCase& c = GetParam();
    Keys.Failing = c.Failing;
    Move(5, 5);
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), c.Sent);
    EXPECT_EQ(Keys.Attempts, 4u);
    {
        std::lock_guard lock(PausesMutex);
        EXPECT_EQ(Pauses.size(), 3u);
        EXPECT_THAT(Notices, IsEmpty());
    }
    Move(6, 6);
    EXPECT_EQ(Starts, 1);
    Move(300, 300);
    Move(5, 5);
    ASSERT_TRUE(Keys.WaitForEvents(c.Sent.size() + 4));
    const TEvents events = Keys.Snapshot();
    EXPECT_EQ(TEvents(events.begin() + c.Sent.size(), events.end()), Chord(VK_LWIN));
}

INSTANTIATE_TEST_SUITE_P(
    Events, HotCornerKeyFailures,
    ::testing::Values(
        TFailureCase{"FirstKeysPress", {0}, {{VK_TAB, true}, {VK_TAB, false}, {VK_LWIN, false}}},
        // The first key is still released.
        TFailureCase{"TabsPress", {1}, {{VK_LWIN, true}, {VK_TAB, false}, {VK_LWIN, false}}},
        // The other release is still attempted.
        TFailureCase{"TabsRelease", {2}, {{VK_LWIN, true}, {VK_TAB, true}, {VK_LWIN, false}}},
        TFailureCase{"FirstKeysRelease", {3}, {{VK_LWIN, true}, {VK_TAB, true}, {VK_TAB, false}}},
        TFailureCase{"BothPresses", {0, 1}, {{VK_TAB, false}, {VK_LWIN, false}}},
        TFailureCase{"Every", {0, 1, 2, 3}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// One row per visit: which keys the keymap lacks then, and what follows.
struct TKeymapVisit {
    uint8_t FirstKey;
    std::set<uint8_t> Untypable;
    bool Sends;
    // The notice of this visit (empty: none) and whether it is the run's first.
    std::string NamedKey;
    bool FirstTime;
};

TEST_F(HotCornerTest, AKeyTheKeymapLacksSendsNothingAndIsToldOncePerStretch) {
    const TKeymapVisit visits[] = {
        {VK_LWIN, {VK_LWIN}, false, "Super_L", true},
        // Still missing: no second notice.
        {VK_LWIN, {VK_LWIN}, false, "", false},
        // Found again after a keymap change: the corner works.
        {VK_LWIN, {}, true, "", false},
        // Missing once more: said again, without a box this time.
        {VK_LWIN, {VK_LWIN}, false, "Super_L", false},
        // Another first key that the keymap has: sent.
        {VK_LMENU, {VK_LWIN}, true, "", false},
        {VK_LMENU, {VK_LMENU}, false, "Alt_L", false},
        {VK_LCONTROL, {VK_LCONTROL}, false, "Control_L", false},
        // Tab missing: no bare first key either.
        {VK_LCONTROL, {VK_TAB}, false, "Tab", false},
        {VK_LCONTROL, {VK_TAB}, false, "", false},
        {VK_LCONTROL, {}, true, "", false},
    };
    std::size_t sent = 0, told = 0;
    for (const TKeymapVisit& v : visits) {
        SCOPED_TRACE(::testing::Message() << "visit " << (&v - visits));
        Globals.WinKey = v.FirstKey;
        Keys.SetUntypable(v.Untypable);
        Move(300, 300);
        Move(5, 5);
        ASSERT_TRUE(WorkersDone());
        const TEvents events = Keys.Snapshot();
        ASSERT_EQ(events.size(), sent + (v.Sends ? 4 : 0));
        if (v.Sends) {
            EXPECT_EQ(TEvents(events.begin() + sent, events.end()), Chord(v.FirstKey));
        }
        sent = events.size();
        std::lock_guard lock(PausesMutex);
        ASSERT_EQ(Notices.size(), told + (v.NamedKey.empty() ? 0 : 1));
        if (!v.NamedKey.empty()) {
            EXPECT_THAT(Notices.back().first, ::testing::HasSubstr(v.NamedKey));
            EXPECT_EQ(Notices.back().second, v.FirstTime);
        }
        told = Notices.size();
    }
}

TEST_F(HotCornerTest, ACancelledTriggerNeverSendsEvenWhenANewerOneRuns) {
    // The first worker is held between its wait and its chord.
    std::atomic<int> reads{0};
    Input.BeforeKeyboardRead = [&] {
        if (reads++ == 0) Gate.Pass();
    };
    Move(5, 5);
    ASSERT_TRUE(Gate.WaitArrived(1));
    Move(50, 5);  // cancels the first trigger
    Move(5, 5);   // a newer trigger, which sends
    ASSERT_TRUE(Keys.WaitForEvents(4));
    Gate.Open();
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
    EXPECT_EQ(Starts, 2);
}

TEST_F(HotCornerTest, ACancelDuringTheChordTakesEffectAfterIt) {
    Keys.AfterEvent = [&](std::size_t index) {
        if (index == 1) Gate.Pass();
    };
    Move(5, 5);
    ASSERT_TRUE(Gate.WaitArrived(1));
    // The hook returns while the worker is held in the chord.
    auto moved = std::async(std::launch::async, [&] { return Move(60, 60); });
    ASSERT_EQ(moved.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(Corner.HotCornerThread, nullptr);
    Gate.Open();
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
}

TEST_F(HotCornerTest, AChordOfANewVisitWaitsForTheEndOfTheChordBeingTyped) {
    Keys.AfterEvent = [&](std::size_t index) {
        if (index == 1) Gate.Pass();
    };
    Move(5, 5);
    ASSERT_TRUE(Gate.WaitArrived(1));
    // Left and back while the first chord is held halfway: a second worker.
    Move(60, 60);
    Move(5, 5);
    EXPECT_EQ(Starts, 2);
    // The second worker has come to its chord and waits.
    ASSERT_TRUE(WaitUntil([&] { return Corner.QueuedWorkers() == 1; }));
    EXPECT_EQ(Keys.Snapshot().size(), 2u) << "a chord began inside another";
    Gate.Open();
    ASSERT_TRUE(WorkersDone());
    TEvents twice = Chord(VK_LWIN);
    const TEvents once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Keys.Snapshot(), twice);
}

TEST_F(HotCornerTest, ShutdownWhileWaitingSendsNothingAndReturnsPromptly) {
    // Only a wake-up can end the wait in time.
    Corner.SetCancelRecheckInterval(std::chrono::hours(1));
    Globals.HotCornerDelay = EndlessDelay;
    Move(5, 5);
    ASSERT_TRUE(WaitUntil([&] { return Corner.WaitingWorkers() == 1; }));
    auto shutdown = std::async(std::launch::async, [&] { Corner.Shutdown(); });
    ASSERT_EQ(shutdown.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(Corner.RunningWorkers(), 0);
    // Nothing starts once the loop has ended.
    Move(50, 50);
    Globals.HotCornerDelay = 1;
    Move(5, 5);
    EXPECT_EQ(Starts, 1);
    EXPECT_THAT(Keys.Snapshot(), IsEmpty());
}

TEST_F(HotCornerTest, ShutdownDuringTheChordReturnsOnlyAfterItsLastEvent) {
    Keys.AfterEvent = [&](std::size_t index) {
        if (index == 1) Gate.Pass();
    };
    Move(5, 5);
    ASSERT_TRUE(Gate.WaitArrived(1));
    auto shutdown = std::async(std::launch::async, [&] { Corner.Shutdown(); });
    // Shutdown waits, and only the chord's end can end its wait.
    ASSERT_TRUE(Clock.WaitForWaiters(1));
    EXPECT_EQ(shutdown.wait_for(0s), std::future_status::timeout);
    Gate.Open();
    ASSERT_EQ(shutdown.wait_for(10s), std::future_status::ready);
    // Every event was sent before Shutdown returned.
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
}

TEST_F(HotCornerTest, KeysThatMayNotBeSentWhenTheDelayEndsSpendTheVisit) {
    // A lock or a keyboard grab that begins during the wait counts: the
    // question comes after it, right before the chord.
    Input.BeforeKeyboardRead = [this] {
        Input.Set([](FakeInputState& s) { s.KeysAllowed = false; });
    };
    Move(5, 5);
    ASSERT_TRUE(WorkersDone());
    EXPECT_THAT(Keys.Snapshot(), IsEmpty());
    EXPECT_EQ(Input.MaySendKeysAsked, 1);
    Input.BeforeKeyboardRead = nullptr;
    Input.Set([](FakeInputState& s) { s.KeysAllowed = true; });
    Move(6, 6);
    EXPECT_EQ(Starts, 1);
    ExpectTheChordAfterLeavingAndReturning();
    // Not asked for a visit that sends nothing anyway.
    Move(300, 300);
    Hold(VK_SHIFT, true);
    Move(5, 5);
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Input.MaySendKeysAsked, 2);
}

// The choice to keep quiet over a full-screen window: only a window known to
// be full-screen, with the choice off, stops the chord; a desktop that cannot
// tell gets the chord as without the choice.
struct TFullscreenCase {
    bool CornerInFullscreen;
    TFullscreen Focused;
    bool Chord;
};

class HotCornerFullscreen : public HotCornerTest,
                            public ::testing::WithParamInterface<TFullscreenCase> {
protected:
    FakeFullscreenState Fullscreen;
    HotCornerFullscreen() { Corner.SetFullscreenState(Fullscreen); }
};

TEST_P(HotCornerFullscreen, AFullScreenWindowSpendsTheVisitOnlyWithTheChoiceOff) {
    const TFullscreenCase c = GetParam();
    Globals.CornerInFullscreen = c.CornerInFullscreen;
    Fullscreen.Answer = c.Focused;
    Move(5, 5);
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Keys.Snapshot(), c.Chord ? Chord(VK_LWIN) : TEvents{});
    // With the choice on (as by default) the desktop is not even asked.
    EXPECT_EQ(Fullscreen.Asked, c.CornerInFullscreen ? 0 : 1);
    // Asked after the other checks, right before the chord.
    EXPECT_EQ(Input.MaySendKeysAsked, 1);
    if (c.Chord) return;
    // The same visit stays spent when the window leaves full screen; the
    // next visit sends the chord.
    Fullscreen.Answer = TFullscreen::No;
    Move(6, 6);
    EXPECT_EQ(Starts, 1);
    ExpectTheChordAfterLeavingAndReturning();
}

INSTANTIATE_TEST_SUITE_P(Cases, HotCornerFullscreen,
                         ::testing::Values(TFullscreenCase{true, TFullscreen::No, true},
                                           TFullscreenCase{true, TFullscreen::Yes, true},
                                           TFullscreenCase{true, TFullscreen::CannotTell, true},
                                           TFullscreenCase{false, TFullscreen::No, true},
                                           TFullscreenCase{false, TFullscreen::Yes, false},
                                           TFullscreenCase{false, TFullscreen::CannotTell, true}));

TEST_F(HotCornerTest, ANotSetFullScreenStateCannotTell) {
    Globals.CornerInFullscreen = false;
    Move(5, 5);
    ASSERT_TRUE(Keys.WaitForEvents(4));
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
}

TEST_F(HotCornerTest, AKeyboardThatMayNotBeUsedSpendsTheVisitWithoutAskingAboutFullScreen) {
    FakeFullscreenState fullscreen;
    Corner.SetFullscreenState(fullscreen);
    Globals.CornerInFullscreen = false;
    Input.Set([](FakeInputState& s) { s.KeysAllowed = false; });
    Move(5, 5);
    ASSERT_TRUE(WorkersDone());
    EXPECT_THAT(Keys.Snapshot(), IsEmpty());
    EXPECT_EQ(fullscreen.Asked, 0);
}

// The hook thread goes on while the GUI thread switches the hook off and on
// and ends the loop: no chord is sent once Shutdown has returned, every
// chord sent is whole, and nothing waits on a worker.
TEST_F(HotCornerTest, NoChordAfterShutdownWhileTheHookThreadGoesOn) {
    Globals.HotCornerDelay = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> moves{0};
    std::thread desktop([&] {
        for (int i = 0; !stop.load(); ++i) {
            if (i % 2)
                Move(50 + i % 7, 50);
            else
                Move(i % 20, 3);
            ++moves;
        }
    });
    auto movesAfter = [&](int count) {
        const int from = moves.load();
        return WaitUntil([&] { return moves.load() >= from + count; });
    };
    ASSERT_TRUE(Keys.WaitForEvents(4));
    for (int i = 0; i < 20; ++i) {
        Corner.RemoveHook();
        Corner.InstallHook();
        ASSERT_TRUE(movesAfter(5));
    }
    Corner.Shutdown();
    const std::size_t sentBeforeTheEnd = Keys.Snapshot().size();
    ASSERT_TRUE(movesAfter(200));
    Corner.RemoveHook();
    stop = true;
    desktop.join();
    ASSERT_TRUE(WorkersDone());
    const TEvents sent = Keys.Snapshot();
    EXPECT_EQ(sent.size(), sentBeforeTheEnd);
    ASSERT_EQ(sent.size() % 4, 0u);
    for (std::size_t i = 0; i < sent.size(); i += 4)
        EXPECT_EQ(TEvents(sent.begin() + i, sent.begin() + i + 4), Chord(VK_LWIN));
}

TEST_F(HotCornerTest, AWorkerThatCannotStartCountsAsSpent) {
    Corner.SetThreadStarter([this](std::function<void()>) {
        ++Starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    Move(5, 5);
    EXPECT_NE(Corner.HotCornerThread, nullptr);
    Move(6, 6);
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Corner.RunningWorkers(), 0);
    Move(70, 0);
    EXPECT_EQ(Corner.HotCornerThread, nullptr);

    Corner.SetThreadStarter([this](std::function<void()> body) {
        ++Starts;
        StartDetachedThread(std::move(body));
    });
    Move(5, 5);
    ASSERT_TRUE(Keys.WaitForEvents(4));
    EXPECT_EQ(Keys.Snapshot(), Chord(VK_LWIN));
}

TEST_F(HotCornerTest, EveryEventIsPassedOnUnchangedWhateverTheState) {
    Hook.NextHookResult = 42;
    Globals.HotCornerDelay = EndlessDelay;
    struct TEvent {
        uint32_t Message;
        TPoint Point;
    };
    const TEvent events[] = {{WM_MOUSEMOVE, {300, 300}}, {0x0201, {5, 5}},  // idle; button down
                             {0x020A, {5, 5}},                              // wheel
                             {WM_MOUSEMOVE, {5, 5}},     {WM_MOUSEMOVE, {6, 6}},  // waiting
                             {0x0202, {6, 6}},           {WM_MOUSEMOVE, {30, 30}}};
    int count = 0;
    for (const TEvent& e : events) {
        EXPECT_EQ(Hook.Send(7, e.Message, e.Point), 42);
        EXPECT_EQ(Hook.PassedOn, ++count);
        EXPECT_EQ(Hook.PassedHook, Corner.MouseHook.load());
        // By the hook procedure, on the hook thread.
        EXPECT_EQ(Hook.PassedThread, Hook.HookThread());
        EXPECT_EQ(Hook.PassedCode, 7);
        EXPECT_EQ(Hook.PassedMessage, e.Message);
        EXPECT_EQ(Hook.PassedPoint.X, e.Point.X);
        EXPECT_EQ(Hook.PassedPoint.Y, e.Point.Y);
    }
    // Only the move into the corner started a worker; the rest were not examined.
    EXPECT_EQ(Starts, 1);
}

// Through the main window: the tray item and the end of the message loop.
TEST(HotCornerItem, SwitchingOffWhileWaitingLetsTheWorkerRunItsCourse) {
    TGate gate;  // outlives the world, whose end waits for the worker
    TTestWorld w;
    // What the restore gives without a settings file.
    w.Globals.HotCornerSize = 20;
    w.Globals.WinKey = VK_LWIN;
    w.Main.FormCreate();
    ASSERT_NE(w.Sys.MouseHook.Sink, nullptr);
    w.Globals.HotCornerDelay = 1;
    struct TOpenAtEnd {
        TGate& Gate;
        ~TOpenAtEnd() { Gate.Open(); }
    } openAtEnd{gate};
    w.Sys.InputState.BeforeKeyboardRead = [&] { gate.Pass(); };
    w.Sys.MouseHook.Move({0, 0});
    ASSERT_TRUE(w.Sys.WaitClock.WaitForWaiters(1));
    w.Sys.WaitClock.Advance(1ms);
    ASSERT_TRUE(gate.WaitArrived(1));

    w.Main.HotCornerItemClick();  // off: the hook goes, the trigger stays
    EXPECT_FALSE(w.MainUi.HotCornerItem.Checked());
    EXPECT_EQ(w.Sys.MouseHook.Sink, nullptr);
    gate.Open();
    ASSERT_TRUE(w.Sys.KeyInput.WaitForEvents(4));
    EXPECT_EQ(w.Sys.KeyInput.Snapshot(), Chord(VK_LWIN));

    // On again: still spent until the first move outside.
    w.Main.HotCornerItemClick();
    ASSERT_NE(w.Sys.MouseHook.Sink, nullptr);
    EXPECT_NE(w.Main.HotCorner.HotCornerThread, nullptr);
    w.Sys.MouseHook.Move({500, 500});
    EXPECT_EQ(w.Main.HotCorner.HotCornerThread, nullptr);
    w.Main.ShutdownKeyInput();
    w.Main.FormDestroy();
}

// The pause, through the main window: the events are apart by the gap on the
// clock the window was given.
TEST(HotCornerItem, TheChordIsTypedWithGapsAndAMissingKeyIsToldInABoxOnce) {
    TTestWorld w;
    std::mutex logMutex;
    std::vector<std::string> log;
    w.Main.NoticeLog = [&](const std::string& text) {
        std::lock_guard lock(logMutex);
        log.push_back(text);
    };
    w.Globals.HotCornerSize = 20;
    w.Globals.WinKey = VK_LWIN;
    w.Main.FormCreate();
    w.Globals.HotCornerDelay = 1;
    FakeWaitClock& clock = w.Sys.WaitClock;
    // A visit: the pointer comes from outside and rests until the delay has
    // passed, and the visit's worker ends.
    auto visit = [&] {
        w.Sys.MouseHook.Move({500, 500});
        w.Sys.MouseHook.Move({0, 0});
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.Advance(1ms);
        ASSERT_TRUE(WaitUntil([&] { return w.Main.HotCorner.RunningWorkers() == 0; }));
    };
    std::vector<IWaitClock::TTimePoint> times;
    w.Sys.KeyInput.AfterEvent = [&](std::size_t) { times.push_back(clock.Now()); };
    ASSERT_NO_FATAL_FAILURE(visit());
    ASSERT_TRUE(w.Sys.KeyInput.WaitForEvents(4));
    ASSERT_EQ(times.size(), 4u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], THotCorner::ChordGap) << "before event " << i;

    // The keymap loses Super twice: standard error both times, one box.
    for (int round = 0; round < 2; ++round) {
        w.Sys.KeyInput.SetUntypable({VK_LWIN});
        ASSERT_NO_FATAL_FAILURE(visit());
        w.MainUi.Application.RunQueued();
        w.Sys.KeyInput.SetUntypable({});
        ASSERT_NO_FATAL_FAILURE(visit());
    }
    EXPECT_EQ(w.Sys.KeyInput.Snapshot().size(), 12u);
    ASSERT_EQ(w.MainUi.Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(w.MainUi.Dialogs.Boxes[0].Title, "Hot Corner");
    EXPECT_EQ(w.MainUi.Dialogs.Boxes[0].Text, THotCorner::MissingKeyText(VK_LWIN));
    EXPECT_EQ(log, (std::vector<std::string>(2, THotCorner::MissingKeyText(VK_LWIN))));
    w.Main.ShutdownKeyInput();
    w.Main.FormDestroy();
}

// The main window hands the system's full-screen state to its hot corner.
TEST(HotCornerItem, TheSystemsFullScreenStateDecidesWithTheChoiceOff) {
    TTestWorld w;
    w.Globals.HotCornerSize = 20;
    w.Globals.WinKey = VK_LWIN;
    w.Sys.Fullscreen.Answer = TFullscreen::Yes;
    w.Main.FormCreate();
    // After the restore, which gives the default.
    w.Globals.CornerInFullscreen = false;
    w.Globals.HotCornerDelay = 1;
    FakeWaitClock& clock = w.Sys.WaitClock;
    w.Sys.MouseHook.Move({0, 0});
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(1ms);
    ASSERT_TRUE(WaitUntil([&] { return w.Main.HotCorner.RunningWorkers() == 0; }));
    EXPECT_THAT(w.Sys.KeyInput.Snapshot(), IsEmpty());
    EXPECT_EQ(w.Sys.Fullscreen.Asked, 1);
    w.Sys.Fullscreen.Answer = TFullscreen::No;
    w.Sys.MouseHook.Move({500, 500});
    w.Sys.MouseHook.Move({0, 0});
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(1ms);
    ASSERT_TRUE(w.Sys.KeyInput.WaitForEvents(4));
    EXPECT_EQ(w.Sys.KeyInput.Snapshot(), Chord(VK_LWIN));
    w.Main.ShutdownKeyInput();
    w.Main.FormDestroy();
}

TEST(HotCornerItem, TheEndOfTheLoopCancelsAWaitingTriggerBeforeTheWindowGoes) {
    TTestWorld w;
    w.Globals.HotCornerSize = 20;
    w.Main.FormCreate();
    w.Globals.HotCornerDelay = EndlessDelay;
    w.Sys.MouseHook.Move({0, 0});
    EXPECT_EQ(w.Main.HotCorner.RunningWorkers(), 1);
    w.Main.ShutdownKeyInput();
    EXPECT_EQ(w.Main.HotCorner.RunningWorkers(), 0);
    w.Main.FormDestroy();
    EXPECT_THAT(w.Sys.KeyInput.Snapshot(), IsEmpty());
}

TEST(HotCornerItem, ANewCornerSizeTakesEffectAtTheNextStartOnly) {
    TTestWorld w;
    w.Globals.HotCornerSize = 20;
    w.Main.FormCreate();
    const TRect corner = w.Main.HotCorner.HotCornerRect;
    ASSERT_GT(corner.Right, 0);
    w.SettingsUi.HotCornerSizeEdit.FText = "100";
    w.Settings.HotCornerSizeEditChange();
    ASSERT_EQ(w.Globals.HotCornerSize, 100);
    EXPECT_EQ(w.Main.HotCorner.HotCornerRect.Right, corner.Right);
    w.Sys.MouseHook.Move({corner.Right + 10, 0});
    EXPECT_EQ(w.Main.HotCorner.HotCornerThread, nullptr);
}

}  // namespace
}  // namespace zest::test

namespace zest::test {
namespace {

// The hot square of each corner: the same pixels of the monitor for every
// corner, on a monitor at the origin and on one elsewhere in the layout.
struct TCornerRectCase {
    TCorner Corner;
    TRect Monitor;
    TRect Expected;
    TPoint Inside, Outside;  // the monitor's pixel in the corner, and one past the square
};

class CornerRectOf : public ::testing::TestWithParam<TCornerRectCase> {};

TEST_P(CornerRectOf, IsTheSquareAroundTheChosenCornersPoint) {
    const TCornerRectCase& c = GetParam();
    const TRect rect = CornerRect(c.Corner, 20, c.Monitor);
    EXPECT_EQ(rect.Left, c.Expected.Left);
    EXPECT_EQ(rect.Top, c.Expected.Top);
    EXPECT_EQ(rect.Right, c.Expected.Right);
    EXPECT_EQ(rect.Bottom, c.Expected.Bottom);
    EXPECT_TRUE(PtInRect(rect, c.Inside));
    EXPECT_FALSE(PtInRect(rect, c.Outside));
}

INSTANTIATE_TEST_SUITE_P(
    HotCorner, CornerRectOf,
    ::testing::Values(
        // The top-left one is today's rectangle.
        TCornerRectCase{TCorner::TopLeft, {0, 0, 1920, 1080}, {-20, -20, 20, 20}, {0, 0}, {20, 0}},
        TCornerRectCase{
            TCorner::TopRight, {0, 0, 1920, 1080}, {1900, -20, 1940, 20}, {1919, 0}, {1899, 0}},
        TCornerRectCase{
            TCorner::BottomLeft, {0, 0, 1920, 1080}, {-20, 1060, 20, 1100}, {0, 1079}, {0, 1059}},
        TCornerRectCase{TCorner::BottomRight,
                        {0, 0, 1920, 1080},
                        {1900, 1060, 1940, 1100},
                        {1919, 1079},
                        {1919, 1059}},
        // A monitor right of and below another one.
        TCornerRectCase{TCorner::TopLeft,
                        {1920, 200, 3200, 1224},
                        {1900, 180, 1940, 220},
                        {1920, 200},
                        {1940, 200}},
        TCornerRectCase{TCorner::TopRight,
                        {1920, 200, 3200, 1224},
                        {3180, 180, 3220, 220},
                        {3199, 200},
                        {3179, 200}},
        TCornerRectCase{TCorner::BottomLeft,
                        {1920, 200, 3200, 1224},
                        {1900, 1204, 1940, 1244},
                        {1920, 1223},
                        {1941, 1223}},
        TCornerRectCase{TCorner::BottomRight,
                        {1920, 200, 3200, 1224},
                        {3180, 1204, 3220, 1244},
                        {3199, 1223},
                        {3199, 1203}},
        // A monitor left of the origin.
        TCornerRectCase{TCorner::BottomRight,
                        {-1280, 0, 0, 1024},
                        {-20, 1004, 20, 1044},
                        {-1, 1023},
                        {-21, 1023}}));

// The hook reports positions in the chosen corner's frame and the core tests
// them against the top-left square: that must make exactly the pixels of
// CornerRect hot, on and around the monitor, for every corner.
TEST(CornerFrame, MakesExactlyTheCornersSquareHot) {
    const TRect monitors[] = {{0, 0, 1920, 1080}, {1920, 200, 3200, 1224}, {-1280, -50, 0, 974}};
    constexpr int32_t size = 20;
    const TRect hot{-size, -size, size, size};
    for (const TRect& monitor : monitors) {
        for (const TCorner corner :
             {TCorner::TopLeft, TCorner::TopRight, TCorner::BottomLeft, TCorner::BottomRight}) {
            const TRect rect = CornerRect(corner, size, monitor);
            int hotPixels = 0;
            for (int32_t x = rect.Left - 3; x < rect.Right + 3; ++x)
                for (int32_t y = rect.Top - 3; y < rect.Bottom + 3; ++y) {
                    const bool inFrame = PtInRect(hot, CornerFramePoint(corner, monitor, {x, y}));
                    ASSERT_EQ(inFrame, PtInRect(rect, {x, y}))
                        << "corner " << static_cast<int>(corner) << " at (" << x << ", " << y
                        << ") of the monitor at " << monitor.Left << ", " << monitor.Top;
                    hotPixels += inFrame && PtInRect(monitor, {x, y});
                }
            EXPECT_EQ(hotPixels, size * size) << "corner " << static_cast<int>(corner);
        }
    }
}

// The corner read at start, and each one chosen later in the window, reaches
// the hook and the input state, which report positions in its frame; the hot
// square itself stays.
TEST(CornerFrame, TheChosenCornerReachesTheHookAndTheInputStateAtStartAndOnEachChange) {
    TTestWorld w;
    w.Sys.FileSystem.Files[w.SettingsFile()] =
        R"({"TApplication": {"MainZestwatch": {"corner": "bottom-left"}}})";
    w.Main.FormCreate();
    EXPECT_THAT(w.Sys.MouseHook.Corners, ElementsAre(TCorner::BottomLeft));
    EXPECT_THAT(w.Sys.InputState.Corners, ElementsAre(TCorner::BottomLeft));
    const TRect square = w.Main.HotCorner.HotCornerRect;
    std::size_t corner = 0;
    while (kChoices[corner].Entry != std::string_view("corner")) ++corner;
    w.Settings.Choices.Groups[corner]->SetItemIndex(static_cast<int>(TCorner::TopRight));
    w.Settings.ChoiceChange(corner);
    EXPECT_THAT(w.Sys.MouseHook.Corners, ElementsAre(TCorner::BottomLeft, TCorner::TopRight));
    EXPECT_THAT(w.Sys.InputState.Corners, ElementsAre(TCorner::BottomLeft, TCorner::TopRight));
    EXPECT_EQ(w.Main.HotCorner.HotCornerRect.Right, square.Right);
    EXPECT_EQ(w.Main.HotCorner.HotCornerRect.Bottom, square.Bottom);
}

}  // namespace
}  // namespace zest::test
