/*
 * Turns a TStatus into text for people and programs, and the compact form back into a TStatus. The
 * plain line and the JSON object are for output only, while EncodeStatus and DecodeStatus are a
 * pair that must agree on the order of words. All three forms share one table of state words, and
 * StatusAt recomputes the remaining seconds for a reader that holds an older status.
 */
#include "core/ControlStatus.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "core/Countdown.h"
#include "core/JsonDocument.h"
#include "core/JsonWriter.h"

namespace zest {

namespace {

// Indexed by TTimerState.
constexpr const char* StateWords[] = {"idle", "focus", "short-break", "long-break", "break-over"};

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

// The state is used as an index without a check, so the table must keep the enum's order and have
// a word for each value.
const char* StateWord(TTimerState state) { return StateWords[static_cast<int>(state)]; }

std::optional<TTimerState> StateFromWord(const std::string& word) {
    for (int i = 0; i < static_cast<int>(std::size(StateWords)); ++i)
        if (word == StateWords[i]) return static_cast<TTimerState>(i);
    return std::nullopt;
}

// A paused phase still counts as running here; StatusLine relies on that to show its time and the
// paused word.
bool PhaseRuns(TTimerState state) {
    return state == TTimerState::Focus || state == TTimerState::ShortBreak ||
           state == TTimerState::LongBreak;
}

std::string StatusLine(const TStatus& status) {
    std::string line = StateWord(status.State);
    if (PhaseRuns(status.State)) {
        // 754 seconds give 754 / 60 = 12 and 754 % 60 = 34, shown as 12:34.
        const uint32_t seconds = status.RemainingSeconds;
        line += " " + TCountdown::TwoDigits(static_cast<int32_t>(seconds / 60)) + ":" +
                TCountdown::TwoDigits(static_cast<int32_t>(seconds % 60));
        if (status.Paused) line += " paused";
    }
    line += " cycle " + std::to_string(status.Cycle);
    line += std::string(" hot-corner ") + OnOff(status.HotCornerActive);
    line += std::string(" prevent-sleep ") + OnOff(status.PreventSleep);
    return line;
}

std::string StatusJson(const TStatus& status) {
    TJsonDocument object = TJsonDocument::object();
    object["state"] = StateWord(status.State);
    object["remaining_seconds"] = status.RemainingSeconds;
    if (status.Paused) object["paused"] = true;
    object["cycle"] = status.Cycle;
    object["hot_corner_active"] = status.HotCornerActive;
    object["prevent_sleep"] = status.PreventSleep;
    object["run_on_startup"] = status.RunOnStartup;
    return FormatJson(object, false);
}

TStatus StatusAt(const TStatus& status, int64_t nowSeconds) {
    TStatus at = status;
    if (PhaseRuns(status.State) && status.PhaseEnds > 0) {
        // With an end of 1790000000 and a time of 1789999246, 754 seconds are left. A time past
        // the end gives 0, as a negative count would wrap in the unsigned field. Without a
        // positive PhaseEnds the stored seconds stand.
        const int64_t left = status.PhaseEnds - nowSeconds;
        at.RemainingSeconds = left > 0 ? static_cast<uint32_t>(left) : 0;
    }
    return at;
}

std::string EncodeStatus(const TStatus& status) {
    return std::string(StateWord(status.State)) + " " + std::to_string(status.RemainingSeconds) +
           " " + std::to_string(status.PhaseEnds) + " " + std::to_string(status.Cycle) + " " +
           (status.HotCornerActive ? "1" : "0") + " " + (status.PreventSleep ? "1" : "0") + " " +
           (status.RunOnStartup ? "1" : "0") + (status.Paused ? " paused" : "");
}

namespace {

// The words of a text split at single spaces.
std::vector<std::string_view> Words(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Two spaces in a row or an
    // empty text give an empty word, which DecodeStatus then rejects.
    std::vector<std::string_view> words;
    size_t begin = 0;
    for (;;) {
        const size_t space = text.find(' ', begin);
        words.push_back(text.substr(begin, space - begin));
        if (space == std::string_view::npos) return words;
        begin = space + 1;
    }
}

// A whole word as a number of type T (no sign for an unsigned T).
template <typename T>
bool ReadNumber(std::string_view word, T& value) {
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // Requiring stop to reach the end refuses trailing characters, as in "12x"; a number too large
    // for T fails through error.
    return error == std::errc() && stop == end && !word.empty();
}

bool ReadMark(std::string_view word, bool& mark) {
    if (word != "0" && word != "1") return false;
    mark = word == "1";
    return true;
}

}  // namespace

// Read without streams: the Windows program carries no locale machinery.
std::optional<TStatus> DecodeStatus(const std::string& text) {
    const std::vector<std::string_view> words = Words(text);
    if (words.size() != 7 && !(words.size() == 8 && words[7] == "paused")) return std::nullopt;
    const auto state = StateFromWord(std::string(words[0]));
    TStatus status;
    if (!state || !ReadNumber(words[1], status.RemainingSeconds) ||
        !ReadNumber(words[2], status.PhaseEnds) || !ReadNumber(words[3], status.Cycle) ||
        !ReadMark(words[4], status.HotCornerActive) || !ReadMark(words[5], status.PreventSleep) ||
        !ReadMark(words[6], status.RunOnStartup))
        return std::nullopt;
    status.State = *state;
    status.Paused = words.size() == 8;
    return status;
}

}  // namespace zest
