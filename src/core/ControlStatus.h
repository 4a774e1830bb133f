// The running instance's status as other programs read it: the state words,
// the status line, the JSON object, and the short text the Windows channel
// carries it in.
#pragma once

#include <optional>
#include <string>

#include "ports/System.h"

namespace zest {

// "idle", "focus", "short-break", "long-break", "break-over".
const char* StateWord(TTimerState state);
std::optional<TTimerState> StateFromWord(const std::string& word);

// Whether a phase is counting down in this state.
bool PhaseRuns(TTimerState state);

// One line: "focus 12:34 cycle 3 hot-corner on prevent-sleep off". The
// minutes and seconds are left out while no phase runs ("idle cycle 0 ...");
// a phase standing still has " paused" after them.
std::string StatusLine(const TStatus& status);

// One JSON object on one line, members in this order: state,
// remaining_seconds, paused (only while the phase stands still, as true),
// cycle, hot_corner_active, prevent_sleep, run_on_startup.
std::string StatusJson(const TStatus& status);

// The status with its remaining seconds counted from its PhaseEnds at Unix
// time `nowSeconds`: how a client that was told of the last change shows
// the seconds since.
TStatus StatusAt(const TStatus& status, int64_t nowSeconds);

// A compact text of every field ("focus 754 1790000000 3 1 0 0", and
// " paused" at the end while paused), and its reading; nullopt for a text
// that is not one.
std::string EncodeStatus(const TStatus& status);
std::optional<TStatus> DecodeStatus(const std::string& text);

}  // namespace zest
