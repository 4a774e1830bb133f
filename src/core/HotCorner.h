// The hot corner: a chord sent when the pointer rests in the corner.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/DetachedThread.h"
#include "core/Rect.h"
#include "core/WaitClock.h"
#include "core/ZestGlobals.h"
#include "ports/System.h"

namespace zest {

// The hot rectangle for `corner` of `monitor`: the square of `size` around
// that corner's point, as the top-left one lies around the monitor's origin
// ({-size, -size, size, size} for a monitor at (0, 0)). A right or bottom
// corner's point is the monitor's Right or Bottom, so that the same `size`
// pixels of the monitor are hot in every corner.
TRect CornerRect(TCorner corner, int32_t size, const TRect& monitor);

// The hot corner: the hook procedure runs on the hook thread; one
// short-lived worker per visit waits the delay and may send the chord.
//
// Threads: SetUp, InstallHook, RemoveHook and Shutdown run on the GUI thread;
// MouseHookProc on the hook thread (see IMouseHookSink), possibly at the same
// time as any of them but SetUp, which comes before the hook is installed.
// HotCornerThread belongs to the hook thread alone. A worker reads
// HotCornerRect (fixed once the hook is installed), the delay, the first key
// and the full-screen choice (atomics) and calls the key input, the input
// state and the full-screen state, which are thread-safe. The hook procedure
// never waits for a worker: cancelling flips the trigger's state and wakes the
// worker's wait without blocking. Workers are never killed; Shutdown waits
// for them.
class THotCorner : public IMouseHookSink {
public:
    // Starts `body` on a new thread at once and returns without waiting for
    // it; throws (e.g. std::system_error) when no thread can be started.
    using TThreadStarter = std::function<void(std::function<void()> body)>;

    // One delayed trigger: the state that the hook and one worker share.
    class TTrigger;

    // `clock` times the dwell and the chord's gaps, on the workers, and
    // Shutdown's wait for them; it outlives the hot corner.
    THotCorner(TZestGlobals& globals, IMouseHook& mouseHook, IKeyInput& keyInput,
               IInputState& inputState, IWaitClock& clock = SteadyWaitClock());
    ~THotCorner() override;

    // Start-up: HotCornerRect from the size, the globals' corner, no trigger
    // pending.
    void SetUp(int32_t hotCornerSize);
    // Tells the hook and the input state which corner is hot (at start-up and
    // when the user chooses another). The input state first: a worker that
    // checks the pointer after the hook's first move in the new frame uses
    // the new frame too. A visit under way when the corner changes ends at
    // the next move, which lies outside the square in the new frame or
    // starts a visit there.
    void SetCorner(TCorner corner);
    void InstallHook();
    // Removes the hook, whether or not one is installed. Once it returns the
    // hook procedure is not running (the hook's contract).
    void RemoveHook();
    // Runs for every mouse event of the desktop. Does a rectangle test, at most
    // one worker start or cancellation, and passes the event on. Allocates
    // nothing and makes no system call unless it starts a worker.
    intptr_t MouseHookProc(int code, uint32_t message, const TPoint& point) override;
    // End of the message loop: stops every waiting worker and waits for
    // every running one, so that no key is sent after this returns (a chord
    // already begun is completed first). The hook may still be installed and
    // running: a worker it starts afterwards ends without sending.
    void Shutdown();

    // Told on a worker, once per stretch of visits in which the keymap lacks
    // a key of the chord: the text names the key; `firstTime` is true for the
    // first such notice of the run. Must not block (a box goes through the
    // call queue).
    using TMissingKeyNotice = std::function<void(const std::string& text, bool firstTime)>;

    // The gap between two events of the chord: a window manager that takes a
    // grab on the first key's press (an Alt+Tab switcher) has had it by the
    // time Tab comes, as with a person's typing. Slept on the clock.
    static constexpr std::chrono::milliseconds ChordGap{15};

    // Replaces how workers are started (tests make it fail).
    void SetThreadStarter(TThreadStarter starter) { FStartThread = std::move(starter); }
    // Set before the hook is installed.
    void SetMissingKeyNotice(TMissingKeyNotice notice) { FMissingKeyNotice = std::move(notice); }
    // Asked before a chord while the globals' CornerInFullscreen is off;
    // outlives the hot corner's workers. Until it is set the answer is
    // CannotTell. Set before the hook is installed.
    void SetFullscreenState(IFullscreenState& state) { FFullscreen = &state; }
    // The notice for a chord key that the keymap cannot type.
    static std::string MissingKeyText(uint8_t virtualKey);
    // How often a waiting worker looks at its trigger without being woken
    // (50 ms of the clock's time). Set before the hook is installed.
    void SetCancelRecheckInterval(std::chrono::milliseconds interval);
    // Workers started and not yet finished, those of them that have read
    // the delay and are waiting it out, and those that wait for the end of
    // another worker's chord before typing theirs (for tests and diagnostics).
    int RunningWorkers() const;
    int WaitingWorkers() const;
    int QueuedWorkers() const;

    TRect HotCornerRect;
    // Written on the GUI thread, read by the hook procedure for the
    // pass-on; 0 for the events that come before SetHook has returned.
    std::atomic<THookHandle> MouseHook{0};
    // The pending trigger of the current visit; null when none is pending.
    // Changed only by MouseHookProc, on the hook thread (and by SetUp before
    // the hook is installed). It stays set after its worker has finished,
    // or failed to start, until the pointer is seen outside the corner: one
    // chord at most per visit.
    std::shared_ptr<TTrigger> HotCornerThread;

private:
    struct TWorkers;

    void StartWorker();
    void CancelTrigger();
    // The worker's routine.
    void HotCornerDelayProc(TTrigger& trigger, const std::atomic<uint8_t>& winKey);
    // Sends the chord unless the trigger has been cancelled or the loop has
    // ended; once begun, all four events are sent.
    void SendHotCornerChord(TTrigger& trigger, const std::atomic<uint8_t>& winKey);

    TZestGlobals& FGlobals;
    IMouseHook& FMouseHook;
    IKeyInput& FKeyInput;
    IInputState& FInputState;
    IWaitClock& FClock;
    TThreadStarter FStartThread;
    TMissingKeyNotice FMissingKeyNotice;
    IFullscreenState* FFullscreen;
    // Shared with the workers, so that a worker's last touch of it (the
    // count going to zero) never outlives it.
    std::shared_ptr<TWorkers> FWorkers;
    // Set by Shutdown on the GUI thread, read by the hook procedure.
    std::atomic<bool> FShutDown{false};
};

}  // namespace zest
