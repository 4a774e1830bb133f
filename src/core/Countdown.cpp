/*
 * Runs one phase of the focus cycle by comparing a clock reading with a stored start, so a late
 * tick loses no time. The cycle number picks the kind of phase, and the kind picks the setting
 * that the constructor reads once for the length. SecondsLeft and MsToNextTick take the time from
 * NowMs, which stands still during a pause. RemainingText can also stop the tick timer, so asking
 * for the text has a side effect.
 */
#include "core/Countdown.h"

#include <algorithm>

namespace zest {

// Indexed by TPhaseKind.
constexpr TPhaseFacts PhaseFactsOfKind[] = {
    {&TZestGlobals::FocusTime, "Focus Time", "Focus on your task for"},
    {&TZestGlobals::ShortBreak, "Short Break", "Take a short break for"},
    {&TZestGlobals::LongBreak, "Long Break", "Take a longer break for"},
};

const TPhaseFacts& PhaseFacts(TPhaseKind kind) { return PhaseFactsOfKind[kind]; }

std::string TrayHint() { return "Zestwatch"; }

std::string TrayHint(TPhaseKind kind, int32_t secondsLeft, bool paused) {
    const int32_t minutes = secondsLeft / 60;
    std::string left = minutes > 1    ? std::to_string(minutes) + " minutes left"
                       : minutes == 1 ? "1 minute left"
                                      : "less than a minute left";
    return TrayHint() + "\n" + PhaseFacts(kind).Name + ": " + left + (paused ? " (paused)" : "");
}

TCountdown::TCountdown(int32_t cycle, const TZestGlobals& globals, ITimer& timer1,
                       const IClock& clock)
    : FCycle(cycle), FLengthSeconds(0), FTimer1(timer1), FClock(clock) {
    const int32_t minutes = globals.*PhaseFacts(Kind()).Minutes;
    // 32-bit arithmetic, wrapping as the stored length does.
    FLengthSeconds = static_cast<int32_t>(static_cast<uint32_t>(minutes) * 60u);
    FTimer1.SetEnabled(true);
    RestartClock();
}

TPhaseKind TCountdown::KindOf(int32_t cycle) {
    switch (cycle % 8) {  // truncating: the remainder has the sign of the cycle
        case 1:
        case 3:
        case 5:
        case 7:
            return pkFocus;
        case 2:
        case 4:
        case 6:
            return pkShortBreak;
        // Remainder 0 (cycles 0, 8, 16) and every negative one end here: cycle -3 is a long break,
        // while cycle 5 is focus.
        default:
            return pkLongBreak;
    }
}

TPhaseKind TCountdown::Kind() const { return KindOf(FCycle); }

std::string TCountdown::PhaseName() const { return PhaseFacts(Kind()).Name; }

int32_t TCountdown::Minutes() const { return FLengthSeconds / 60; }

void TCountdown::RestartClock() { FStartMs = FClock.NowMs(); }

void TCountdown::Pause() {
    if (!FPausedAtMs) FPausedAtMs = FClock.NowMs();
}

void TCountdown::Resume() {
    if (!FPausedAtMs) return;
    const int64_t nowMs = FClock.NowMs();
    // Shifting the start keeps the elapsed time: started at 0, paused at 5000 and resumed at 9000,
    // the start becomes 4000 and 5 seconds still count as run.
    if (nowMs > *FPausedAtMs) FStartMs += nowMs - *FPausedAtMs;
    FPausedAtMs.reset();
}

int64_t TCountdown::NowMs() const { return FPausedAtMs ? *FPausedAtMs : FClock.NowMs(); }

int64_t TCountdown::ElapsedSeconds(int64_t nowMs, int64_t startMs) {
    return nowMs > startMs ? (nowMs - startMs) / 1000 : 0;
}

int32_t TCountdown::SecondsLeft() const {
    const int64_t elapsed = ElapsedSeconds(NowMs(), FStartMs);
    return static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int64_t>(FLengthSeconds) - elapsed));
}

std::string TCountdown::RemainingText() {
    const int32_t s = SecondsLeft();
    std::string text = PhaseName() + ": " + TwoDigits(s / 60) + ":" + TwoDigits(s % 60);
    // At exactly 0 the text is still 00:00 and the timer stays on; the finish shows from -1, one
    // second later.
    if (s < 0) {
        text = "Countdown finished";
        FTimer1.SetEnabled(false);
    }
    return text;
}

int64_t TCountdown::MsToNextTick(bool everySecond) const {
    const int64_t nowMs = NowMs();
    const int64_t elapsedMs = nowMs > FStartMs ? nowMs - FStartMs : 0;
    // Ranges from 1 to 1000, never 0: 2300 ms elapsed gives 700, exactly 3000 gives 1000.
    const int64_t toNextSecond = 1000 - elapsedMs % 1000;
    const int32_t s = SecondsLeft();
    if (everySecond || s <= 0) return toNextSecond;
    // The hint's minutes drop when the seconds left go from a multiple of 60
    // to one below it; the phase ends when they reach 0.
    const int64_t secondsToGo = std::min<int64_t>(s, s % 60 + 1);
    // With 125 seconds left, 6 second changes lead to 119, where the hint drops from 2 minutes to
    // 1; with 30 left, the minimum picks 30, the phase's end.
    return toNextSecond + (secondsToGo - 1) * 1000;
}

std::string TCountdown::TwoDigits(int32_t value) {
    std::string digits = std::to_string(value);
    while (digits.size() < 2) digits.insert(digits.begin(), '0');
    return digits;
}

}  // namespace zest
