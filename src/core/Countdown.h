// One phase of the focus cycle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ZestGlobals.h"
#include "ports/Toolkit.h"

namespace zest {

enum TPhaseKind { pkFocus = 0, pkShortBreak = 1, pkLongBreak = 2 };

// What sets one kind of phase apart.
struct TPhaseFacts {
    int32_t TZestGlobals::*Minutes;  // the shared setting holding its length
    const char* Name;                // the window's title and the notice's title
    const char* Sentence;            // the notice's text before " N minutes."
};

const TPhaseFacts& PhaseFacts(TPhaseKind kind);

// The tray icon's hint: the program's name, and while a phase runs a second
// line with its name and the whole minutes left (rounded down: "less than a
// minute left" in the last one), followed by " (paused)" while it stands
// still.
std::string TrayHint();
std::string TrayHint(TPhaseKind kind, int32_t secondsLeft, bool paused = false);

// Created, read and destroyed on the GUI thread. Holds references to the
// tick timer and the clock, which outlive it.
class TCountdown {
public:
    // Reads the phase length from the shared settings once, switches Timer1 on
    // (an enabled timer keeps its period) and starts the clock.
    TCountdown(int32_t cycle, const TZestGlobals& globals, ITimer& timer1, const IClock& clock);

    static TPhaseKind KindOf(int32_t cycle);
    TPhaseKind Kind() const;
    std::string PhaseName() const;
    int32_t Minutes() const;
    void RestartClock();
    // The phase stands still from now: its seconds left stay what they are
    // until Resume, which moves its end later by the time it stood. A second
    // Pause, or a Resume while running, does nothing.
    void Pause();
    void Resume();
    bool Paused() const { return FPausedAtMs.has_value(); }
    int32_t SecondsLeft() const;
    // The button's text; switches Timer1 off once the phase has run out.
    std::string RemainingText();
    // Milliseconds from now to the next tick that has something to do. With
    // `everySecond`: the next change of the displayed seconds. Without: the
    // next change of the whole minutes left (the tray hint) or the phase's
    // end, whichever comes first. A phase already over: the next second.
    // Counted from the moment it paused while it stands still.
    int64_t MsToNextTick(bool everySecond) const;
    static std::string TwoDigits(int32_t value);

    // Whole seconds between two readings of the clock: 999 ms count as 0
    // seconds, 1000 ms as 1 second. A reading before the start (which the
    // clock never gives) counts as no time.
    static int64_t ElapsedSeconds(int64_t nowMs, int64_t startMs);

private:
    // The clock's reading, held at the moment of Pause while paused.
    int64_t NowMs() const;

    int32_t FCycle;
    int32_t FLengthSeconds;
    int64_t FStartMs = 0;
    std::optional<int64_t> FPausedAtMs;
    ITimer& FTimer1;
    const IClock& FClock;
};

}  // namespace zest
