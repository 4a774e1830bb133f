// The hot corner's X11 services against a real X server (a private Xvfb), and
// the hot corner end to end: pointer motion injected with XTest, the chord
// observed by an independent XInput 2 listener on a connection of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/HotCorner.h"
#include "core/ZestGlobals.h"
#include "linux/X11Connection.h"
#include "linux/X11InputState.h"
#include "linux/X11KeyInput.h"
#include "linux/X11MouseHook.h"
#include "support/ScopedEnv.h"

// Xlib last: its macros (None, Bool, Status, ...) clash with Qt's and
// GoogleTest's headers.
// clang-format off
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace zest::test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using TKeyEvents = std::vector<std::string>;

// Runs the GUI thread's event loop (and `poll`) until `done`; false on
// timeout.
template <typename Done, typename Poll>
bool PumpUntil(Done done, Poll poll, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = TClock::now() + timeout;
    for (;;) {
        QCoreApplication::processEvents();
        poll();
        if (done()) return true;
        if (TClock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// A client of its own that moves the pointer, presses buttons and keys the
// way a device would (XTest), so that raw events are generated.
class TInjector {
public:
    TInjector() : FDisplay(OpenX11Display()) {}
    ~TInjector() {
        if (FDisplay) XCloseDisplay(FDisplay);
    }
    Display* Get() const { return FDisplay; }
    void Move(int x, int y) {
        XTestFakeMotionEvent(FDisplay, -1, x, y, CurrentTime);
        XSync(FDisplay, False);
    }
    void Button(unsigned int button, bool down) {
        XTestFakeButtonEvent(FDisplay, button, down ? True : False, CurrentTime);
        XSync(FDisplay, False);
    }
    void Key(KeySym keysym, bool down) {
        XTestFakeKeyEvent(FDisplay, XKeysymToKeycode(FDisplay, keysym), down ? True : False,
                          CurrentTime);
        XSync(FDisplay, False);
    }

private:
    Display* FDisplay;
};

// Records every key press and release of the desktop, by keysym name, from
// XInput 2 raw key events on a connection of its own (an independent witness
// of what was injected).
class TKeyListener {
public:
    TKeyListener() : FDisplay(OpenX11Display()) {
        int event, error;
        XQueryExtension(FDisplay, "XInputExtension", &FOpcode, &event, &error);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(FDisplay, DefaultRootWindow(FDisplay), &mask, 1);
        XSync(FDisplay, False);
        // Names from the keymap as it is now: a test that changes the keymap
        // for a while must not make the witness name keys from a stale or
        // half-updated client-side copy.
        int minCode = 0, maxCode = 0;
        XDisplayKeycodes(FDisplay, &minCode, &maxCode);
        for (int code = minCode; code <= maxCode; ++code) {
            const char* name =
                XKeysymToString(XkbKeycodeToKeysym(FDisplay, static_cast<KeyCode>(code), 0, 0));
            FNames[code] = name ? name : "?";
        }
    }
    ~TKeyListener() { XCloseDisplay(FDisplay); }
    void Poll() {
        while (XPending(FDisplay) > 0) {
            XEvent event;
            XNextEvent(FDisplay, &event);
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != FOpcode ||
                !XGetEventData(FDisplay, &cookie))
                continue;
            if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
                const std::string& name = FNames[raw->detail & 0xFF];
                Events.push_back(name + (cookie.evtype == XI_RawKeyPress ? " down" : " up"));
                Times.push_back(raw->time);
            }
            XFreeEventData(FDisplay, &cookie);
        }
    }
    TKeyEvents Events;
    // The server's time of each event in Events (milliseconds), as far as
    // they were recorded; not cleared with Events.
    std::vector<Time> Times;

private:
    Display* FDisplay;
    int FOpcode = 0;
    std::array<std::string, 256> FNames{};
};

const TKeyEvents SuperTabChord = {"Super_L down", "Tab down", "Tab up", "Super_L up"};

// Records the calls of the hook thread for the test's thread to read.
struct TRecordingSink : IMouseHookSink {
    struct TCall {
        uint32_t Message;
        TPoint Point;
        std::thread::id Thread;
        pid_t ThreadId;
        TClock::time_point At;
    };
    intptr_t MouseHookProc(int, uint32_t message, const TPoint& point) override {
        std::lock_guard lock(FMutex);
        FCalls.push_back({message, point, std::this_thread::get_id(), gettid(), TClock::now()});
        return 0;
    }
    std::vector<TCall> Calls() const {
        std::lock_guard lock(FMutex);
        return FCalls;
    }
    std::optional<TCall> Last() const {
        std::lock_guard lock(FMutex);
        if (FCalls.empty()) return std::nullopt;
        return FCalls.back();
    }
    // The last call was a move to (x, y).
    bool LastAt(int x, int y) const {
        const auto last = Last();
        return last && last->Point.X == x && last->Point.Y == y;
    }
    void Clear() {
        std::lock_guard lock(FMutex);
        FCalls.clear();
    }

private:
    mutable std::mutex FMutex;
    std::vector<TCall> FCalls;
};

// The context switches of one thread of this process so far.
long ContextSwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.find("ctxt_switches:") == std::string::npos) continue;
        total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

class X11Test : public ::testing::Test {
protected:
    TInjector Injector;
    TKeyListener Listener;

    void SetUp() override {
        ASSERT_NE(Injector.Get(), nullptr) << "no X server at DISPLAY";
        Injector.Move(600, 400);
    }
    bool Pump(std::function<bool()> done, std::chrono::milliseconds timeout = 10s) {
        return PumpUntil(
            done, [this] { Listener.Poll(); }, timeout);
    }
    bool WaitForKeyEvents(std::size_t count) {
        return Pump([&] { return Listener.Events.size() >= count; });
    }
    // The keys seen so far, which are then forgotten: a marker key typed
    // after them, once seen, shows that they have all arrived.
    TKeyEvents KeysSoFar() {
        Injector.Key(XK_F12, true);
        Injector.Key(XK_F12, false);
        const bool marked =
            Pump([&] { return !Listener.Events.empty() && Listener.Events.back() == "F12 up"; });
        EXPECT_TRUE(marked) << "the marker key was not seen";
        TKeyEvents events = Listener.Events;
        Listener.Events.clear();
        if (marked) events.resize(events.size() - 2);
        return events;
    }
    // Another client's grab of the whole keyboard.
    int GrabKeyboard() {
        const int result = XGrabKeyboard(Injector.Get(), DefaultRootWindow(Injector.Get()), False,
                                         GrabModeAsync, GrabModeAsync, CurrentTime);
        XSync(Injector.Get(), False);
        return result;
    }
    void UngrabKeyboard() {
        XUngrabKeyboard(Injector.Get(), CurrentTime);
        XSync(Injector.Get(), False);
    }
    // What `xset s activate` and `xset s reset` do.
    void SetScreenSaver(bool on) {
        if (on)
            XActivateScreenSaver(Injector.Get());
        else
            XResetScreenSaver(Injector.Get());
        XSync(Injector.Get(), False);
    }
    // Moves the pointer to (x, y) and waits until a fresh hook has seen it
    // there: every move injected before has then been delivered.
    bool SeenByAFreshHook(int x, int y) {
        TRecordingSink witness;
        X11MouseHook hook;
        if (hook.SetHook(witness) == 0) return false;
        Injector.Move(x, y);
        return Pump([&] { return witness.LastAt(x, y); });
    }
};

// The mouse hook.

TEST_F(X11Test, HookReportsXTestMotionWithTheRootPositionOnItsOwnThread) {
    X11MouseHook hook;
    TRecordingSink sink;
    const THookHandle handle = hook.SetHook(sink);
    ASSERT_NE(handle, 0);

    // Latency from the injection (acknowledged by the server) to the sink.
    std::vector<double> latenciesMs;
    std::optional<std::thread::id> hookThread;
    for (int i = 0; i < 40; ++i) {
        const int x = 100 + i * 7, y = 50 + (i % 2) * 30;
        sink.Clear();
        const auto injected = TClock::now();
        Injector.Move(x, y);
        ASSERT_TRUE(Pump([&] { return sink.LastAt(x, y); }))
            << "motion to " << x << "," << y << " not reported";
        const auto call = *sink.Last();
        EXPECT_EQ(call.Message, WM_MOUSEMOVE);
        // Never the GUI thread; always the same hook thread.
        EXPECT_NE(call.Thread, std::this_thread::get_id());
        if (!hookThread) hookThread = call.Thread;
        EXPECT_EQ(call.Thread, *hookThread);
        latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(call.At - injected).count());
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::cout << "motion to hook: median " << latenciesMs[latenciesMs.size() / 2] << " ms, max "
              << latenciesMs.back() << " ms (includes this test's own polling)\n";

    hook.Unhook(handle);
    sink.Clear();
    Injector.Move(10, 10);
    Injector.Move(500, 300);
    ASSERT_TRUE(SeenByAFreshHook(501, 301));
    // The removed hook saw none of it.
    EXPECT_TRUE(sink.Calls().empty());
    // Removing again, or removing nothing, does nothing.
    hook.Unhook(handle);
    hook.Unhook(0);
}

TEST_F(X11Test, ASecondSetHookReplacesTheFirst) {
    X11MouseHook hook;
    TRecordingSink first, second;
    const THookHandle firstHandle = hook.SetHook(first);
    const THookHandle secondHandle = hook.SetHook(second);
    ASSERT_NE(secondHandle, 0);
    EXPECT_NE(secondHandle, firstHandle);
    hook.Unhook(firstHandle);  // already replaced: does nothing
    Injector.Move(77, 88);
    ASSERT_TRUE(Pump([&] { return second.LastAt(77, 88); }));
    EXPECT_TRUE(first.Calls().empty());
}

// Unhook waits for the sink's call in progress; no call begins afterwards.
TEST_F(X11Test, UnhookReturnsOnlyOnceTheSinkIsDone) {
    struct TSlowSink : IMouseHookSink {
        std::atomic<bool> InCall{false};
        std::atomic<int> Calls{0};
        intptr_t MouseHookProc(int, uint32_t, const TPoint&) override {
            InCall = true;
            ++Calls;
            // A call long enough that an Unhook that did not wait for it
            // would return inside it; the test waits on InCall, not on this.
            std::this_thread::sleep_for(100ms);
            InCall = false;
            return 0;
        }
    } sink;
    X11MouseHook hook;
    const THookHandle handle = hook.SetHook(sink);
    ASSERT_NE(handle, 0);
    Injector.Move(40, 40);
    ASSERT_TRUE(Pump([&] { return sink.InCall.load(); }));
    hook.Unhook(handle);
    EXPECT_FALSE(sink.InCall.load());
    const int calls = sink.Calls.load();
    Injector.Move(41, 41);
    Injector.Move(42, 42);
    ASSERT_TRUE(SeenByAFreshHook(43, 43));
    EXPECT_EQ(sink.Calls.load(), calls);
}

// The hook thread sleeps while the pointer rests: not one wake-up.
TEST_F(X11Test, TheHookThreadDoesNotWakeWhileThePointerRests) {
    X11MouseHook hook;
    TRecordingSink sink;
    ASSERT_NE(hook.SetHook(sink), 0);
    Injector.Move(60, 60);
    ASSERT_TRUE(Pump([&] { return sink.LastAt(60, 60); }));
    const pid_t thread = sink.Last()->ThreadId;
    // Once back in poll() its count stands still.
    long before = ContextSwitches(thread);
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(20ms);
        const long now = ContextSwitches(thread);
        if (now == before) break;
        before = now;
    }
    // No event tells that a thread will not wake: half a second at rest
    // without a switch is its absence.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ContextSwitches(thread), before);
}

TEST_F(X11Test, HookGrabsNothing) {
    X11MouseHook hook;
    TRecordingSink sink;
    ASSERT_NE(hook.SetHook(sink), 0);
    // Another client can still take the pointer and the keyboard.
    Display* display = Injector.Get();
    const Window root = DefaultRootWindow(display);
    EXPECT_EQ(XGrabPointer(display, root, False, PointerMotionMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              GrabSuccess);
    EXPECT_EQ(XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
}

using zest::test::ScopedEnv;

TEST_F(X11Test, NoHookWithoutAnXServerOrOnAWaylandSession) {
    TRecordingSink sink;
    {
        ScopedEnv display("DISPLAY", "");
        X11MouseHook hook;
        EXPECT_EQ(hook.SetHook(sink), 0);
        hook.Unhook(0);
    }
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        X11MouseHook hook;
        EXPECT_EQ(hook.SetHook(sink), 0);
    }
    {
        ScopedEnv session("XDG_SESSION_TYPE", "wayland");
        X11MouseHook hook;
        EXPECT_EQ(hook.SetHook(sink), 0);
    }
    // And nothing is reported, up to a later move that a working hook sees.
    Injector.Move(20, 20);
    ASSERT_TRUE(SeenByAFreshHook(21, 21));
    EXPECT_TRUE(sink.Calls().empty());
}

// The key input.

struct TKeyCase {
    uint8_t VirtualKey;
    const char* Keysym;
};

class X11KeyInputTest : public X11Test, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(X11KeyInputTest, EachKeyIsSentAsItsKeysym) {
    X11KeyInput keys;
    keys.Press(GetParam().VirtualKey);
    keys.Release(GetParam().VirtualKey);
    ASSERT_TRUE(WaitForKeyEvents(2));
    const std::string name = GetParam().Keysym;
    EXPECT_EQ(Listener.Events, (TKeyEvents{name + " down", name + " up"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, X11KeyInputTest,
                         ::testing::Values(TKeyCase{VK_LWIN, "Super_L"},
                                           TKeyCase{VK_LMENU, "Alt_L"},
                                           TKeyCase{VK_LCONTROL, "Control_L"},
                                           TKeyCase{VK_TAB, "Tab"}));

// Removes every key code of a keysym from the keymap while it lives.
class ScopedUnmappedKeysym {
public:
    ScopedUnmappedKeysym(Display* display, KeySym keysym) : FDisplay(display) {
        XDisplayKeycodes(display, &FMin, &FMax);
        KeySym* map = XGetKeyboardMapping(display, FMin, FMax - FMin + 1, &FPerKeycode);
        FOriginal.assign(map, map + (FMax - FMin + 1) * FPerKeycode);
        XFree(map);
        std::vector<KeySym> changed = FOriginal;
        std::replace(changed.begin(), changed.end(), keysym, static_cast<KeySym>(NoSymbol));
        Apply(changed);
    }
    ~ScopedUnmappedKeysym() { Apply(FOriginal); }

private:
    void Apply(std::vector<KeySym>& map) {
        XChangeKeyboardMapping(FDisplay, FMin, FPerKeycode, map.data(), FMax - FMin + 1);
        XSync(FDisplay, False);
    }
    Display* FDisplay;
    int FMin = 0, FMax = 0, FPerKeycode = 0;
    std::vector<KeySym> FOriginal;
};

TEST_F(X11Test, AKeyWithoutAKeyCodeOrMappingSendsNothing) {
    X11KeyInput keys;
    keys.Press('A');  // no virtual key of the chord
    keys.Release('A');
    {
        ScopedUnmappedKeysym noSuper(Injector.Get(), XK_Super_L);
        keys.Press(VK_LWIN);
        keys.Release(VK_LWIN);
        keys.Press(VK_TAB);
        keys.Release(VK_TAB);
        // Tab, sent last, arriving alone shows that nothing came before it.
        ASSERT_TRUE(WaitForKeyEvents(2));
        EXPECT_EQ(Listener.Events, (TKeyEvents{"Tab down", "Tab up"}));
    }
    // With the keymap back, the key is found again.
    Listener.Events.clear();
    keys.Press(VK_LWIN);
    keys.Release(VK_LWIN);
    ASSERT_TRUE(WaitForKeyEvents(2));
    EXPECT_EQ(Listener.Events, (TKeyEvents{"Super_L down", "Super_L up"}));
}

// The input state.

struct TModifierCase {
    KeySym Keysym;
    std::vector<int> Entries;
};

class X11ModifierTest : public X11Test, public ::testing::WithParamInterface<TModifierCase> {};

TEST_P(X11ModifierTest, AHeldModifierSetsItsTableEntries) {
    X11InputState input;
    uint8_t table[256];
    auto held = [&] {
        std::vector<int> entries;
        EXPECT_TRUE(input.GetKeyboardState(table));
        for (int i = 0; i < 256; ++i)
            if (table[i] & 0x80) entries.push_back(i);
        return entries;
    };
    EXPECT_TRUE(held().empty());
    Injector.Key(GetParam().Keysym, true);
    EXPECT_EQ(held(), GetParam().Entries);
    Injector.Key(GetParam().Keysym, false);
    EXPECT_TRUE(held().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, X11ModifierTest,
                         ::testing::Values(TModifierCase{XK_Shift_L, {VK_SHIFT, 0xA0}},
                                           TModifierCase{XK_Shift_R, {VK_SHIFT, 0xA1}},
                                           TModifierCase{XK_Control_L, {VK_CONTROL, 0xA2}},
                                           TModifierCase{XK_Control_R, {VK_CONTROL, 0xA3}},
                                           TModifierCase{XK_Alt_L, {VK_MENU, 0xA4}},
                                           TModifierCase{XK_Super_L, {VK_LWIN}},
                                           TModifierCase{XK_Super_R, {VK_RWIN}},
                                           TModifierCase{XK_a, {}}));

TEST_F(X11Test, ButtonsAndPointerPositionAreRead) {
    X11InputState input;
    Injector.Move(33, 44);
    TPoint point;
    ASSERT_TRUE(input.GetCursorPos(point));
    EXPECT_EQ(point.X, 33);
    EXPECT_EQ(point.Y, 44);
    struct {
        unsigned int Button;
        bool Left, Right;
    } cases[] = {{1, true, false}, {3, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        Injector.Button(c.Button, true);
        EXPECT_EQ(input.ButtonHeld(VK_LBUTTON), c.Left) << "button " << c.Button;
        EXPECT_EQ(input.ButtonHeld(VK_RBUTTON), c.Right) << "button " << c.Button;
        EXPECT_EQ(input.LeftOrRightButtonHeld(), c.Left || c.Right) << "button " << c.Button;
        Injector.Button(c.Button, false);
        EXPECT_FALSE(input.ButtonHeld(VK_LBUTTON));
        EXPECT_FALSE(input.ButtonHeld(VK_RBUTTON));
        EXPECT_FALSE(input.LeftOrRightButtonHeld());
    }
}

TEST_F(X11Test, KeysMayBeSentOnlyWhileNobodyHoldsTheKeyboardAndTheSaverIsOff) {
    X11InputState input;
    EXPECT_TRUE(input.MaySendKeys());
    // Its own trial grab is gone at once: another client can grab.
    ASSERT_EQ(GrabKeyboard(), GrabSuccess);
    EXPECT_FALSE(input.MaySendKeys());
    UngrabKeyboard();
    EXPECT_TRUE(input.MaySendKeys());

    SetScreenSaver(true);
    EXPECT_FALSE(input.MaySendKeys());
    SetScreenSaver(false);
    EXPECT_TRUE(input.MaySendKeys());
}

// The hot corner end to end, with every service real.

// Passes each event to the hot corner and then notes the point, so that a
// test knows when the hook has taken a move in (and may look at the hot
// corner's state: the note is taken under a lock after the hot corner's
// procedure has returned).
struct TWatchingSink : IMouseHookSink {
    IMouseHookSink* Target = nullptr;
    intptr_t MouseHookProc(int code, uint32_t message, const TPoint& point) override {
        const intptr_t result = Target->MouseHookProc(code, message, point);
        std::lock_guard lock(FMutex);
        FLast = point;
        return result;
    }
    bool LastAt(int x, int y) const {
        std::lock_guard lock(FMutex);
        return FLast && FLast->X == x && FLast->Y == y;
    }

private:
    mutable std::mutex FMutex;
    std::optional<TPoint> FLast;
};

class X11HotCornerTest : public X11Test {
protected:
    TZestGlobals Globals;
    X11MouseHook Hook;
    // As the program wires them: the keys and the questions share a connection.
    TSharedX11Connection Connection = std::make_shared<TX11Connection>();
    X11KeyInput Keys{Connection};
    X11InputState Input{Connection};
    THotCorner Corner{Globals, Hook, Keys, Input};
    TWatchingSink Watch;

    void SetUp() override {
        X11Test::SetUp();
        Globals.HotCornerDelay = 100;
        Globals.WinKey = VK_LWIN;
        Corner.SetUp(20);
        Watch.Target = &Corner;
        Corner.MouseHook = Hook.SetHook(Watch);
        ASSERT_NE(Corner.MouseHook.load(), 0);
    }
    void TearDown() override {
        Corner.Shutdown();
        Corner.RemoveHook();
    }
    // Moves the pointer and waits until the hook has taken the move in.
    bool MoveAndSee(int x, int y) {
        Injector.Move(x, y);
        return Pump([&] { return Watch.LastAt(x, y); });
    }
    bool WorkersDone() {
        return Pump([&] { return Corner.RunningWorkers() == 0; });
    }
    // xdotool ends with a failure, having sent nothing, when its connect is
    // refused for a moment; it is then tried again.
    static bool Run(const std::string& command) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (std::system(command.c_str()) == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(X11HotCornerTest, RestingInTheCornerInjectsTheChordOnce) {
    const auto entered = TClock::now();
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WaitForKeyEvents(4));
    const auto took = TClock::now() - entered;
    EXPECT_GE(took, 100ms);
    std::cout << "motion into the corner to the whole chord seen: "
              << std::chrono::duration<double, std::milli>(took).count()
              << " ms with a delay of 100 ms\n";
    EXPECT_EQ(Listener.Events, SuperTabChord);
    // The server took the events in a person's typing pace.
    ASSERT_EQ(Listener.Times.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_GE(Listener.Times[i] - Listener.Times[i - 1], 14u) << "before event " << i;
    // Moving about in the corner sends nothing more.
    Injector.Move(3, 9);
    Injector.Move(0, 0);
    ASSERT_TRUE(WorkersDone());
    ASSERT_TRUE(MoveAndSee(700, 500));
    EXPECT_EQ(Listener.Events, SuperTabChord);
}

TEST_F(X11HotCornerTest, TheChosenFirstKeyIsSent) {
    Globals.WinKey = VK_LCONTROL;
    ASSERT_TRUE(MoveAndSee(1, 1));
    ASSERT_TRUE(WaitForKeyEvents(4));
    EXPECT_EQ(Listener.Events,
              (TKeyEvents{"Control_L down", "Tab down", "Tab up", "Control_L up"}));
}

TEST_F(X11HotCornerTest, AHeldModifierSuppressesTheVisit) {
    ASSERT_TRUE(Run("xdotool keydown shift"));
    ASSERT_TRUE(WaitForKeyEvents(1));
    ASSERT_EQ(Listener.Events, TKeyEvents{"Shift_L down"});
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WorkersDone());
    ASSERT_TRUE(Run("xdotool keyup shift"));
    ASSERT_TRUE(Pump([&] { return Listener.Events.back() == "Shift_L up"; }));
    // xdotool may release Shift more than once; nothing else was typed.
    for (const std::string& event : Listener.Events) EXPECT_EQ(event.rfind("Shift_L ", 0), 0u);

    // Leaving and coming back without the modifier sends the chord.
    Listener.Events.clear();
    ASSERT_TRUE(MoveAndSee(300, 300));
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WaitForKeyEvents(4));
    EXPECT_EQ(Listener.Events, SuperTabChord);
}

TEST_F(X11HotCornerTest, LeavingEarlySendsNothing) {
    // The longest delay, so that even a slow machine leaves in time.
    Globals.HotCornerDelay = 3000;
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(MoveAndSee(200, 5));
    ASSERT_TRUE(WorkersDone());
    // Coming back sends one chord: had the first visit sent, its chord
    // would be there too.
    Globals.HotCornerDelay = 100;
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WaitForKeyEvents(4));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(Listener.Events, SuperTabChord);
}

TEST_F(X11HotCornerTest, DraggingIntoTheCornerStartsNothingUntilTheButtonIsReleased) {
    Injector.Button(1, true);
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(MoveAndSee(6, 6));
    EXPECT_EQ(Corner.HotCornerThread, nullptr);
    Injector.Button(1, false);
    const auto released = TClock::now();
    ASSERT_TRUE(MoveAndSee(7, 7));
    EXPECT_NE(Corner.HotCornerThread, nullptr);
    ASSERT_TRUE(WaitForKeyEvents(4));
    EXPECT_GE(TClock::now() - released, 100ms);
    EXPECT_EQ(Listener.Events, SuperTabChord);
}

TEST_F(X11HotCornerTest, NothingIsTypedIntoAnotherClientsKeyboardGrab) {
    // A screen locker or a password prompt holds the keyboard.
    ASSERT_EQ(GrabKeyboard(), GrabSuccess);
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(KeysSoFar(), TKeyEvents{});
    UngrabKeyboard();
    // The visit is spent; leaving and coming back sends the chord.
    ASSERT_TRUE(MoveAndSee(300, 300));
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(KeysSoFar(), SuperTabChord);
}

// Runs xmodmap or xrandr with these arguments; false when it failed.
bool RunTool(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The key that types Super_L mapped to Hyper_L while it lives, as
// `xmodmap -e "keycode N = Hyper_L"` does. The stock keymap keeps Super_L on
// the second level of another key, which types nothing by itself.
class ScopedSuperRemapped {
public:
    explicit ScopedSuperRemapped(Display* display)
        : FKeycode(XKeysymToKeycode(display, XK_Super_L)) {
        Ok = FKeycode != 0 && Map("Hyper_L");
    }
    ~ScopedSuperRemapped() { Map("Super_L"); }
    bool Ok = false;

private:
    bool Map(const char* keysym) {
        return RunTool("xmodmap -e 'keycode " + std::to_string(FKeycode) + " = " + keysym + "'");
    }
    int FKeycode;
};

TEST_F(X11Test, AKeymapWithoutSuperCannotTypeIt) {
    X11KeyInput keys;
    for (uint8_t key : {VK_LWIN, VK_LMENU, VK_LCONTROL, VK_TAB}) EXPECT_TRUE(keys.CanType(key));
    EXPECT_FALSE(keys.CanType('A'));
    {
        ScopedSuperRemapped noSuper(Injector.Get());
        ASSERT_TRUE(noSuper.Ok);
        EXPECT_FALSE(keys.CanType(VK_LWIN));
        for (uint8_t key : {VK_LMENU, VK_LCONTROL, VK_TAB}) EXPECT_TRUE(keys.CanType(key));
        // Nothing is typed for it either, not even the shifted Super_L.
        keys.Press(VK_LWIN);
        keys.Release(VK_LWIN);
        EXPECT_EQ(KeysSoFar(), TKeyEvents{});
    }
    // The keymap back (the change seen without a new connection).
    EXPECT_TRUE(keys.CanType(VK_LWIN));
}

TEST_F(X11HotCornerTest, NoBareTabWhenTheKeymapLacksTheFirstKey) {
    std::vector<std::pair<std::string, bool>> notices;
    std::mutex noticesMutex;
    Corner.SetMissingKeyNotice([&](const std::string& text, bool firstTime) {
        std::lock_guard lock(noticesMutex);
        notices.emplace_back(text, firstTime);
    });
    {
        ScopedSuperRemapped noSuper(Injector.Get());
        ASSERT_TRUE(noSuper.Ok);
        for (int visit = 0; visit < 2; ++visit) {
            ASSERT_TRUE(MoveAndSee(300, 300));
            ASSERT_TRUE(MoveAndSee(5, 5));
            ASSERT_TRUE(WorkersDone());
            EXPECT_EQ(KeysSoFar(), TKeyEvents{}) << "visit " << visit;
        }
    }
    {
        std::lock_guard lock(noticesMutex);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::make_pair(THotCorner::MissingKeyText(VK_LWIN), true));
    }
    // Super is back: the next visit sends the chord.
    ASSERT_TRUE(MoveAndSee(300, 300));
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(KeysSoFar(), SuperTabChord);
}

// Monitors set by a client (xrandr --setmonitor) while it lives: the first
// takes the screen's output, so that the server's own monitor over the whole
// screen goes; the rest have none.
class ScopedMonitors {
public:
    struct TMonitor {
        const char* Name;
        int X, Y, Width, Height;
    };
    explicit ScopedMonitors(std::vector<TMonitor> monitors) : FMonitors(std::move(monitors)) {
        Ok = true;
        for (std::size_t i = 0; i < FMonitors.size(); ++i) Ok = Set(FMonitors[i], i == 0) && Ok;
    }
    ~ScopedMonitors() {
        for (const TMonitor& m : FMonitors) RunTool(std::string("xrandr --delmonitor ") + m.Name);
    }
    // Sets a monitor anew (the server refuses a name that it knows).
    bool Set(const TMonitor& m, bool takesTheOutput) {
        RunTool(std::string("xrandr --delmonitor ") + m.Name);
        const std::string geometry = std::to_string(m.Width) + "/300x" + std::to_string(m.Height) +
                                     "/200+" + std::to_string(m.X) + "+" + std::to_string(m.Y);
        return RunTool(std::string("xrandr --setmonitor ") + m.Name + " " + geometry + " " +
                       (takesTheOutput ? "screen" : "none"));
    }
    bool Ok = false;

private:
    std::vector<TMonitor> FMonitors;
};

// Two monitors of different heights aligned at the bottom: the root's (0, 0)
// lies on neither, and the corner is the left one's top-left corner.
TEST_F(X11HotCornerTest, TheCornerIsOnTheLeftMonitorWhenTheOriginIsOnNone) {
    // Moves the pointer to the root position (x, y) and waits until the hook
    // has reported it relative to `origin`.
    TPoint origin{0, 0};
    auto moveTo = [&](int x, int y) {
        return Pump([&] {
            Injector.Move(x, y);
            return Watch.LastAt(x - origin.X, y - origin.Y);
        });
    };
    ASSERT_TRUE(moveTo(700, 500));
    {
        ScopedMonitors monitors(
            {{"zest-left", 0, 300, 600, 500}, {"zest-right", 600, 0, 680, 800}});
        ASSERT_TRUE(monitors.Ok);
        origin = {0, 300};
        ASSERT_TRUE(moveTo(701, 501)) << "the hook did not follow the monitors";
        X11InputState input;
        TPoint point;
        ASSERT_TRUE(input.GetCursorPos(point));
        EXPECT_EQ(point.X, 701);
        EXPECT_EQ(point.Y, 201);

        // The root's corner is no corner now; the left monitor's is.
        ASSERT_TRUE(moveTo(5, 5));
        ASSERT_TRUE(WorkersDone());
        EXPECT_EQ(KeysSoFar(), TKeyEvents{});
        ASSERT_TRUE(moveTo(300, 600));
        ASSERT_TRUE(moveTo(3, 303));
        ASSERT_TRUE(WorkersDone());
        EXPECT_EQ(KeysSoFar(), SuperTabChord);

        // Moved down by 100: the corner follows.
        ASSERT_TRUE(monitors.Set({"zest-left", 0, 400, 600, 400}, true));
        origin = {0, 400};
        ASSERT_TRUE(moveTo(702, 502)) << "the hook did not follow the move";
        ASSERT_TRUE(moveTo(2, 400));
        ASSERT_TRUE(WorkersDone());
        EXPECT_EQ(KeysSoFar(), SuperTabChord);
    }
    // Removed: the screen's own monitor, at the root's origin, is back.
    origin = {0, 0};
    ASSERT_TRUE(moveTo(703, 503)) << "the hook did not follow the removal";
    ASSERT_TRUE(moveTo(4, 4));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(KeysSoFar(), SuperTabChord);
}

TEST_F(X11HotCornerTest, NothingIsTypedWhileTheScreenSaverIsOn) {
    // Motion ends the screen saver: it comes on during the wait.
    Globals.HotCornerDelay = 1000;
    ASSERT_TRUE(MoveAndSee(5, 5));
    SetScreenSaver(true);
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(KeysSoFar(), TKeyEvents{});
    SetScreenSaver(false);
    Globals.HotCornerDelay = 100;
    ASSERT_TRUE(MoveAndSee(300, 300));
    ASSERT_TRUE(MoveAndSee(5, 5));
    ASSERT_TRUE(WorkersDone());
    EXPECT_EQ(KeysSoFar(), SuperTabChord);
}

}  // namespace
}  // namespace zest::test

int main(int argc, char** argv) {
    // This thread stands for the program's GUI thread.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}