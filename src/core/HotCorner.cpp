#include "core/HotCorner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ChordKeys.h"
#include "core/MainUnit.h"

namespace zest {

bool PtInRect(const TRect& rect, const TPoint& point) {
    return rect.Left <= point.X && point.X < rect.Right && rect.Top <= point.Y &&
           point.Y < rect.Bottom;
}

TRect CornerMonitorRect(const std::vector<TRect>& monitors) {
    const TRect* chosen = nullptr;
    for (const TRect& monitor : monitors) {
        if (PtInRect(monitor, {0, 0})) return monitor;
        if (!chosen || monitor.Left < chosen->Left ||
            (monitor.Left == chosen->Left && monitor.Top < chosen->Top))
            chosen = &monitor;
    }
    return chosen ? *chosen : TRect{};
}

TPoint CornerFramePoint(TCorner corner, const TRect& monitor, const TPoint& point) {
    const bool right = corner == TCorner::TopRight || corner == TCorner::BottomRight;
    const bool bottom = corner == TCorner::BottomLeft || corner == TCorner::BottomRight;
    return {right ? monitor.Right - 1 - point.X : point.X - monitor.Left,
            bottom ? monitor.Bottom - 1 - point.Y : point.Y - monitor.Top};
}

TRect CornerRect(TCorner corner, int32_t size, const TRect& monitor) {
    const bool right = corner == TCorner::TopRight || corner == TCorner::BottomRight;
    const bool bottom = corner == TCorner::BottomLeft || corner == TCorner::BottomRight;
    const TPoint point{right ? monitor.Right : monitor.Left, bottom ? monitor.Bottom : monitor.Top};
    return {point.X - size, point.Y - size, point.X + size, point.Y + size};
}

// The trigger's life: Waiting until its worker begins the chord (Chord) or
// the hook cancels it (Cancelled). The worker may begin the chord only from
// Waiting, so a cancelled trigger never sends; a cancel during the chord only
// marks the trigger, and the chord runs to its end.
class THotCorner::TTrigger {
public:
    enum TState : uint8_t { tsWaiting, tsChord, tsCancelled };
    std::atomic<uint8_t> State{tsWaiting};

    bool BeginChord() {
        uint8_t expected = tsWaiting;
        return State.compare_exchange_strong(expected, tsChord);
    }
    bool Cancelled() const { return State.load() == tsCancelled; }
};

// What every worker shares with the hot corner: the wait that can be woken
// and the count of running workers that Shutdown waits on.
struct THotCorner::TWorkers {
    std::mutex Mutex;
    std::condition_variable Changed;
    // Raised on the hook thread before a start, lowered by the worker under
    // Mutex as its very last step.
    std::atomic<int> Running{0};
    // Set under Mutex (the waits look at it there); read without it right
    // before a chord.
    std::atomic<bool> ShuttingDown{false};
    std::atomic<int> Waiting{0};  // changed under Mutex
    // Held while a chord is typed: a worker whose visit began while an
    // earlier chord was still being typed waits for its end, so that two
    // chords never interleave.
    std::mutex Chord;
    // Workers that found Chord held and wait for it.
    std::atomic<int> Queued{0};
    // Under Chord: the key last told missing from the keymap (0 once the
    // chord's keys were all found again), and whether any was told yet.
    uint8_t MissingTold = 0;
    bool MissingToldBefore = false;
    // How often a waiting worker looks at its trigger even without a
    // wake-up: bounds how long a worker whose wake-up the hook could not
    // deliver outlives its cancellation. Fixed while workers run.
    std::chrono::milliseconds RecheckInterval{50};
};

namespace {

// The keys that suppress the chord when held as the delay ends: Shift,
// Control, Alt, left and right Windows key.
constexpr uint8_t SuppressingKeys[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN};

IFullscreenState& UnknownFullscreenState() {
    // Never destroyed: a worker may still ask while statics go.
    static TUnknownFullscreenState* const state = new TUnknownFullscreenState;
    return *state;
}

}  // namespace

IWaitClock::TTimePoint TSteadyWaitClock::Now() const { return std::chrono::steady_clock::now(); }

void TSteadyWaitClock::WaitUntil(std::unique_lock<std::mutex>& lock,
                                 std::condition_variable& changed, TTimePoint deadline) {
    changed.wait_until(lock, deadline);
}

void TSteadyWaitClock::SleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

IWaitClock& SteadyWaitClock() {
    // Never destroyed: a worker may still time its wait while statics go.
    static TSteadyWaitClock* const clock = new TSteadyWaitClock;
    return *clock;
}

void StartDetachedThread(std::function<void()> body) {
    // The body waits until the starter has detached the thread. Shared: either
    // side may be the last to let go of it.
    struct TGate {
        std::mutex Mutex;
        std::condition_variable Opened;
        bool Open = false;
    };
    auto gate = std::make_shared<TGate>();
    std::thread thread([body = std::move(body), gate] {
        {
            std::unique_lock lock(gate->Mutex);
            gate->Opened.wait(lock, [&] { return gate->Open; });
        }
        body();
    });
    thread.detach();
    {
        std::lock_guard lock(gate->Mutex);
        gate->Open = true;
    }
    gate->Opened.notify_one();
}

THotCorner::THotCorner(TZestGlobals& globals, IMouseHook& mouseHook, IKeyInput& keyInput,
                       IInputState& inputState, IWaitClock& clock)
    : FGlobals(globals),
      FMouseHook(mouseHook),
      FKeyInput(keyInput),
      FInputState(inputState),
      FClock(clock),
      FStartThread(StartDetachedThread),
      FFullscreen(&UnknownFullscreenState()),
      FWorkers(std::make_shared<TWorkers>()) {}

THotCorner::~THotCorner() { Shutdown(); }

void THotCorner::SetUp(int32_t hotCornerSize) {
    HotCornerRect = {-hotCornerSize, -hotCornerSize, hotCornerSize, hotCornerSize};
    FMouseHook.SetCornerSize(hotCornerSize);
    SetCorner(FGlobals.Corner.load());
    HotCornerThread.reset();
}

void THotCorner::SetCorner(TCorner corner) {
    FInputState.SetCorner(corner);
    FMouseHook.SetCorner(corner);
}

void THotCorner::InstallHook() { MouseHook.store(FMouseHook.SetHook(*this)); }

void THotCorner::RemoveHook() { FMouseHook.Unhook(MouseHook.load()); }

intptr_t THotCorner::MouseHookProc(int code, uint32_t message, const TPoint& point) {
    if (message == WM_MOUSEMOVE) {
        if (!PtInRect(HotCornerRect, point)) {
            if (HotCornerThread) CancelTrigger();
        } else if (!HotCornerThread && !FShutDown.load() && !FInputState.LeftOrRightButtonHeld()) {
            StartWorker();
        }
    }
    return FMouseHook.CallNextHook(MouseHook.load(), code, message, point);
}

void THotCorner::StartWorker() {
    auto trigger = std::make_shared<TTrigger>();
    HotCornerThread = trigger;
    FWorkers->Running.fetch_add(1);
    try {
        FStartThread([this, workers = FWorkers, trigger] {
            try {
                HotCornerDelayProc(*trigger, FGlobals.WinKey);
            } catch (...) {
                // A failing port must not end the process from a worker;
                // failures of key injection are ignored.
            }
            std::lock_guard lock(workers->Mutex);
            workers->Running.fetch_sub(1);
            workers->Changed.notify_all();
        });
    } catch (const std::exception&) {
        // No worker: the visit counts as spent until the pointer leaves.
        trigger->State.store(TTrigger::tsCancelled);
        FWorkers->Running.fetch_sub(1);
    }
}

void THotCorner::CancelTrigger() {
    HotCornerThread->State.store(TTrigger::tsCancelled);
    HotCornerThread.reset();
    // Wake the waiting worker without blocking the hook. Taking the mutex
    // (when free) orders the cancel before the worker's next look at its
    // state. If a worker holds it just now, between that look and its wait,
    // the wake-up is lost: the worker then notices the cancel at its next
    // periodic look, and in any case sends nothing.
    if (FWorkers->Mutex.try_lock()) FWorkers->Mutex.unlock();
    FWorkers->Changed.notify_all();
}

void THotCorner::Shutdown() {
    // The pending trigger is the hook thread's: it is left alone. The hook
    // may still start a worker after the wait below; that worker takes Mutex
    // after this, sees ShuttingDown at its first look and ends without
    // sending, and the destructor's Shutdown waits for it.
    FShutDown.store(true);
    std::unique_lock lock(FWorkers->Mutex);
    FWorkers->ShuttingDown = true;
    FWorkers->Changed.notify_all();
    // On the workers' clock, so that a simulated clock sees this wait: the
    // last worker's end is notified under Mutex, the deadline only bounds a
    // round.
    while (FWorkers->Running.load() != 0)
        FClock.WaitUntil(lock, FWorkers->Changed, FClock.Now() + FWorkers->RecheckInterval);
}

void THotCorner::SetCancelRecheckInterval(std::chrono::milliseconds interval) {
    FWorkers->RecheckInterval = interval;
}

int THotCorner::RunningWorkers() const { return FWorkers->Running.load(); }

int THotCorner::WaitingWorkers() const { return FWorkers->Waiting.load(); }

int THotCorner::QueuedWorkers() const { return FWorkers->Queued.load(); }

void THotCorner::HotCornerDelayProc(TTrigger& trigger, const std::atomic<uint8_t>& winKey) {
    const auto delay = std::chrono::milliseconds(std::max(FGlobals.HotCornerDelay.load(), 0));
    const auto end = FClock.Now() + delay;
    {
        std::unique_lock lock(FWorkers->Mutex);
        FWorkers->Waiting.fetch_add(1);
        bool stopped = false;
        for (;;) {
            stopped = trigger.Cancelled() || FWorkers->ShuttingDown;
            const auto now = FClock.Now();
            if (stopped || now >= end) break;
            FClock.WaitUntil(lock, FWorkers->Changed,
                             std::min(end, now + FWorkers->RecheckInterval));
        }
        FWorkers->Waiting.fetch_sub(1);
        if (stopped) return;
    }
    if (FInputState.LeftOrRightButtonHeld()) return;
    uint8_t keys[256] = {};
    if (FInputState.GetKeyboardState(keys)) {
        for (uint8_t key : SuppressingKeys)
            if (keys[key] & 0x80) return;
    }
    TPoint cursor;
    if (!FInputState.GetCursorPos(cursor)) return;
    if (PtInRect(HotCornerRect, cursor)) SendHotCornerChord(trigger, winKey);
}

void THotCorner::SendHotCornerChord(TTrigger& trigger, const std::atomic<uint8_t>& winKey) {
    std::unique_lock chord(FWorkers->Chord, std::try_to_lock);
    if (!chord.owns_lock()) {
        FWorkers->Queued.fetch_add(1);
        chord.lock();
        FWorkers->Queued.fetch_sub(1);
    }
    if (trigger.Cancelled() || FWorkers->ShuttingDown.load()) return;
    // Asked last, so that a lock or a grab that begins during the wait counts.
    const uint8_t key = winKey.load();
    // A keymap without one of the keys would turn the chord into a bare Tab
    // (or a bare first key) in the focused window: nothing is sent then.
    TWorkers& workers = *FWorkers;
    for (uint8_t needed : {key, VK_TAB}) {
        if (FKeyInput.CanType(needed)) continue;
        if (workers.MissingTold != needed && FMissingKeyNotice)
            FMissingKeyNotice(MissingKeyText(needed), !workers.MissingToldBefore);
        workers.MissingTold = needed;
        workers.MissingToldBefore = true;
        return;
    }
    workers.MissingTold = 0;
    if (!FInputState.MaySendKeys()) return;
    // Asked only with the choice on: the desktop may need a round trip.
    if (!FGlobals.CornerInFullscreen.load() &&
        FFullscreen->FocusedWindowFullscreen() == TFullscreen::Yes)
        return;
    if (!trigger.BeginChord()) return;
    // A failed event must not leave a key held: every event is attempted.
    auto attempt = [](auto&& event) {
        try {
            event();
        } catch (...) {
        }
    };
    attempt([&] { FKeyInput.Press(key); });
    FClock.SleepFor(ChordGap);
    attempt([&] { FKeyInput.Press(VK_TAB); });
    FClock.SleepFor(ChordGap);
    attempt([&] { FKeyInput.Release(VK_TAB); });
    FClock.SleepFor(ChordGap);
    attempt([&] { FKeyInput.Release(key); });
}

std::string THotCorner::MissingKeyText(uint8_t virtualKey) {
    const TChordKey* key = FindChordKey(virtualKey);
    const std::string_view name = key ? key->Name : FindChordKey(VK_TAB)->Name;
    return std::string("The hot corner sent nothing: the keyboard layout in use has no key for ") +
           std::string(name) +
           ". Choose another first key in Settings, or give the layout that key again; the "
           "corner works again as soon as the key is there.";
}

void TMainZestwatch::HotCornerItemClick() {
    if (!HotCornerItem.Checked()) {
        HotCornerItem.SetChecked(true);
        HotCorner.InstallHook();
    } else {
        HotCornerItem.SetChecked(false);
        HotCorner.RemoveHook();
    }
    SettingChanged("hot_corner_active");
}

}  // namespace zest
