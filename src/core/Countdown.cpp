#include "core/Countdown.h"

namespace zest {

// TODO(focus cycle): the countdown.
TCountdown::TCountdown(int32_t cycle, const TZestGlobals&, ITimer& timer1, const IClock& clock)
    : FCycle(cycle), FLengthSeconds(0), FTimer1(timer1), FClock(clock) {}
TPhaseKind TCountdown::KindOf(int32_t) { return pkFocus; }
TPhaseKind TCountdown::Kind() const { return KindOf(FCycle); }
std::string TCountdown::PhaseName() const { return {}; }
int32_t TCountdown::Minutes() const { return FLengthSeconds / 60; }
void TCountdown::RestartClock() { FStartTime = FClock.Now(); }
int32_t TCountdown::SecondsLeft() const { return 0; }
std::string TCountdown::RemainingText() { return {}; }
std::string TCountdown::TwoDigits(int32_t value) { return std::to_string(value); }
int64_t TCountdown::ElapsedSeconds(double, double) { return 0; }

}  // namespace zest
