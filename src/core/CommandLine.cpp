/*
 * Turns the program's arguments into one parsed command and carries it out against the running
 * instance. ParseCommandLine matches words against a table and returns a bad one as a Usage result
 * instead of printing it; RunCommandLine then acts on the mode, through the client for the
 * instance and the output callbacks for text and time. Follow is the one mode that loops, counting
 * a status down by itself between changes. Where a call gets no answer, NoAnswer words the error
 * and picks the exit status, except when a followed instance has ended.
 */
#include "core/CommandLine.h"

#include <optional>

#include "core/ControlStatus.h"

namespace zest {

const char* const UsageText =
    "Usage: zestwatch [OPTION]\n"
    "With no option, starts Zestwatch. With one, asks the running instance:\n"
    "  --status [--json]            print the timer's state on one line (or as JSON)\n"
    "  --follow [--json]            print it at once and at every change, until Zestwatch ends\n"
    "  --start                      Timer > Start/Continue\n"
    "  --reset                      Timer > Reset Timer\n"
    "  --show                       open the timer window\n"
    "  --quit                       Quit\n"
    "  --hot-corner on|off|toggle   set the Hot Corner mark\n"
    "  --prevent-sleep on|off|toggle  set the Prevent Sleep mark\n"
    "  --help                       print this text\n"
    "Exit status: 0 done, 1 Zestwatch runs but does not answer, 2 a bad command line,\n"
    "3 Zestwatch is not running.";

namespace {

struct TOption {
    const char* Name;
    TCommandLine::TMode Mode;
    TControlAction Action;
    bool TakesSwitch;
};

// Action counts only in Request rows: RunCommandLine reads the request in no other mode, so Show
// merely fills the field for the status, follow and help rows.
constexpr TOption Options[] = {
    {"--status", TCommandLine::TMode::Status, TControlAction::Show, false},
    {"--follow", TCommandLine::TMode::Follow, TControlAction::Show, false},
    {"--start", TCommandLine::TMode::Request, TControlAction::Start, false},
    {"--reset", TCommandLine::TMode::Request, TControlAction::Reset, false},
    {"--show", TCommandLine::TMode::Request, TControlAction::Show, false},
    {"--quit", TCommandLine::TMode::Request, TControlAction::Quit, false},
    {"--hot-corner", TCommandLine::TMode::Request, TControlAction::SetHotCorner, true},
    {"--prevent-sleep", TCommandLine::TMode::Request, TControlAction::SetPreventSleep, true},
    {"--help", TCommandLine::TMode::Help, TControlAction::Show, false},
};

TCommandLine UsageError(const std::string& error) {
    TCommandLine line;
    line.Mode = TCommandLine::TMode::Usage;
    line.Error = error;
    return line;
}

std::optional<TSwitch> SwitchFromWord(const std::string& word) {
    if (word == "on") return TSwitch::On;
    if (word == "off") return TSwitch::Off;
    if (word == "toggle") return TSwitch::Toggle;
    return std::nullopt;
}

}  // namespace

// Accepts at most one option from the table, with --json allowed before or after it. The first
// error found ends the reading. No arguments at all leave the default mode, Run.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    const TOption* chosen = nullptr;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> value;
        // "--hot-corner=on" reads as "--hot-corner on".
        if (const size_t equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            // The value is taken before the resize cuts it off. For "--hot-corner=on" the sign is
            // at 12, leaving the 12 characters of "--hot-corner" and the value "on".
            value = argument.substr(equals + 1);
            argument.resize(equals);
        }
        // "--json" with a value falls through to the table, which lacks it, and so ends as an
        // unknown option.
        if (argument == "--json" && !value) {
            line.Json = true;
            continue;
        }
        const TOption* option = nullptr;
        for (const TOption& candidate : Options)
            if (argument == candidate.Name) option = &candidate;
        if (!option) return UsageError("unknown option \"" + arguments[i] + "\"");
        // Even the same option twice is an error.
        if (chosen) return UsageError("\"" + arguments[i] + "\" after \"" + chosen->Name + "\"");
        chosen = option;
        line.Mode = option->Mode;
        line.Request.Action = option->Action;
        if (!option->TakesSwitch) {
            if (value) return UsageError("\"" + argument + "\" takes no value");
            continue;
        }
        if (!value) {
            if (i + 1 == arguments.size())
                return UsageError("\"" + argument + "\" needs on, off or toggle");
            // Stepping i here uses up the next word, so the loop does not read it as an option;
            // "--hot-corner --json" therefore fails as a bad switch word.
            value = arguments[++i];
        }
        const auto setting = SwitchFromWord(*value);
        if (!setting)
            return UsageError("\"" + argument + "\" needs on, off or toggle, not \"" + *value +
                              "\"");
        line.Switch = *setting;
    }
    // Checked after the loop since --json may come first. Alone it fails too, as the mode is still
    // Run.
    if (line.Json && line.Mode != TCommandLine::TMode::Status &&
        line.Mode != TCommandLine::TMode::Follow)
        return UsageError("\"--json\" goes with \"--status\" or \"--follow\"");
    return line;
}

namespace {

// What a call that got no answer ends with: not running, or running and
// silent (stopped, or too busy to answer in time). A request sent to a
// silent instance waits in its queue and may still be acted on.
int NoAnswer(std::optional<uint32_t> process, const TClientOutput& output,
             bool requestSent = false) {
    // No value means that no instance was found; 0 still counts as running and only leaves the
    // process number out of the text.
    if (!process) {
        output.Err("Zestwatch is not running");
        return kExitNotRunning;
    }
    std::string text = "Zestwatch is running";
    if (*process != 0) text += " (process " + std::to_string(*process) + ")";
    text += " but does not answer";
    if (requestSent) text += "; it may still act on the request when it does";
    output.Err(text);
    return kExitNoAnswer;
}

std::string Shown(const TStatus& status, bool json) {
    return json ? StatusJson(status) : StatusLine(status);
}

// How long after a whole second a followed phase is shown again: its count
// has surely changed by then, and a reader sees no lag.
constexpr int kPastTheSecondMs = 5;

int Follow(bool json, IControlClient& client, const TClientOutput& output) {
    // Without a first status this is an error, with exit status 3 or 1; once following has begun,
    // the instance's end is a normal exit with 0.
    std::optional<TStatus> status = client.ReadStatus();
    if (!status) return NoAnswer(client.HoldingProcess(), output);
    std::string last;
    for (;;) {
        const int64_t nowMs = output.UnixMilliseconds();
        // The second modulo keeps the result within 0 to 999 for a negative clock too. At
        // 1790000000300 ms it is 300, so the status is counted at second 1790000000 and the wait
        // below is 700 + 5 = 705 ms, which ends 5 ms into the next second.
        const int64_t intoSecondMs = ((nowMs % 1000) + 1000) % 1000;
        const std::string text = Shown(StatusAt(*status, (nowMs - intoSecondMs) / 1000), json);
        if (text != last) {
            output.Out(text);
            last = text;
        }
        // A running phase is shown again just after each whole second, when
        // its count changes (a wait that ends early prints nothing and waits
        // out the rest); otherwise only a change wakes the client.
        const int waitMs = PhaseRuns(status->State)
                               ? static_cast<int>(1000 - intoSecondMs) + kPastTheSecondMs
                               : 60 * 1000;
        const IControlClient::TWait wait = client.WaitForChange(waitMs);
        if (wait == IControlClient::TWait::Gone) return 0;
        // The seconds are counted here; the instance is asked only after a change.
        if (wait == IControlClient::TWait::TimedOut) continue;
        const std::optional<TStatus> next = client.ReadStatus();
        // No answer after a change: the instance has ended, which ends what
        // is followed, or it has stopped answering.
        if (!next) {
            const std::optional<uint32_t> holder = client.HoldingProcess();
            return holder ? NoAnswer(holder, output) : 0;
        }
        status = next;
    }
}

}  // namespace

// Cases that break out of the switch had no status to work with and had sent nothing, so they
// share the plain NoAnswer at the end.
int RunCommandLine(const TCommandLine& line, IControlClient& client, const TClientOutput& output) {
    switch (line.Mode) {
        case TCommandLine::TMode::Run:
            return 0;
        case TCommandLine::TMode::Usage:
            output.Err("zestwatch: " + line.Error);
            output.Err(UsageText);
            return kExitUsage;
        case TCommandLine::TMode::Help:
            output.Out(UsageText);
            return 0;
        case TCommandLine::TMode::Follow:
            return Follow(line.Json, client, output);
        case TCommandLine::TMode::Status: {
            const std::optional<TStatus> status = client.ReadStatus();
            if (!status) break;
            output.Out(Shown(*status, line.Json));
            return 0;
        }
        case TCommandLine::TMode::Request: {
            TControlRequest request = line.Request;
            const bool isSet = request.Action == TControlAction::SetHotCorner ||
                               request.Action == TControlAction::SetPreventSleep;
            // A request carries a plain on or off, so a toggle first reads the current mark and
            // sends its opposite.
            if (isSet && line.Switch == TSwitch::Toggle) {
                const std::optional<TStatus> status = client.ReadStatus();
                if (!status) break;
                request.On = request.Action == TControlAction::SetHotCorner
                                 ? !status->HotCornerActive
                                 : !status->PreventSleep;
            } else {
                // Also reached by requests without a switch, where the default Toggle makes On
                // false.
                request.On = line.Switch == TSwitch::On;
            }
            if (!client.Send(request)) return NoAnswer(client.HoldingProcess(), output, true);
            return 0;
        }
    }
    return NoAnswer(client.HoldingProcess(), output);
}

}  // namespace zest
