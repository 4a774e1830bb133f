#include "core/ControlStatus.h"

#include <sstream>

#include "core/Countdown.h"
#include "core/JsonDocument.h"
#include "core/JsonWriter.h"

namespace zest {

namespace {

// Indexed by TTimerState.
constexpr const char* StateWords[] = {"idle", "focus", "short-break", "long-break", "break-over"};

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

const char* StateWord(TTimerState state) { return StateWords[static_cast<int>(state)]; }

std::optional<TTimerState> StateFromWord(const std::string& word) {
    for (int i = 0; i < static_cast<int>(std::size(StateWords)); ++i)
        if (word == StateWords[i]) return static_cast<TTimerState>(i);
    return std::nullopt;
}

bool PhaseRuns(TTimerState state) {
    return state == TTimerState::Focus || state == TTimerState::ShortBreak ||
           state == TTimerState::LongBreak;
}

std::string StatusLine(const TStatus& status) {
    std::string line = StateWord(status.State);
    if (PhaseRuns(status.State)) {
        const uint32_t seconds = status.RemainingSeconds;
        line += " " + TCountdown::TwoDigits(static_cast<int32_t>(seconds / 60)) + ":" +
                TCountdown::TwoDigits(static_cast<int32_t>(seconds % 60));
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
    object["cycle"] = status.Cycle;
    object["hot_corner_active"] = status.HotCornerActive;
    object["prevent_sleep"] = status.PreventSleep;
    object["run_on_startup"] = status.RunOnStartup;
    return FormatJson(object, false);
}

TStatus StatusAt(const TStatus& status, int64_t nowSeconds) {
    TStatus at = status;
    if (PhaseRuns(status.State) && status.PhaseEnds > 0) {
        const int64_t left = status.PhaseEnds - nowSeconds;
        at.RemainingSeconds = left > 0 ? static_cast<uint32_t>(left) : 0;
    }
    return at;
}

std::string EncodeStatus(const TStatus& status) {
    return std::string(StateWord(status.State)) + " " + std::to_string(status.RemainingSeconds) +
           " " + std::to_string(status.PhaseEnds) + " " + std::to_string(status.Cycle) + " " +
           (status.HotCornerActive ? "1" : "0") + " " + (status.PreventSleep ? "1" : "0") + " " +
           (status.RunOnStartup ? "1" : "0");
}

std::optional<TStatus> DecodeStatus(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    TStatus status;
    int marks[3] = {};
    if (!(in >> word >> status.RemainingSeconds >> status.PhaseEnds >> status.Cycle >> marks[0] >>
          marks[1] >> marks[2]))
        return std::nullopt;
    in >> std::ws;
    if (!in.eof()) return std::nullopt;
    const auto state = StateFromWord(word);
    if (!state) return std::nullopt;
    for (int mark : marks)
        if (mark != 0 && mark != 1) return std::nullopt;
    status.State = *state;
    status.HotCornerActive = marks[0] == 1;
    status.PreventSleep = marks[1] == 1;
    status.RunOnStartup = marks[2] == 1;
    return status;
}

}  // namespace zest
