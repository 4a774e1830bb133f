// The command line: a thin client of the running instance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ports/System.h"

namespace zest {

enum class TSwitch : uint8_t { Off, On, Toggle };

struct TCommandLine {
    enum class TMode : uint8_t {
        Run,      // no option: the program itself
        Help,     // the usage text on standard output
        Status,   // one line (or JSON object) of the running instance's status
        Follow,   // a line at once and at every change, until the instance ends
        Request,  // one request to the running instance
        Usage,    // a bad command line: Error says why
    };
    TMode Mode = TMode::Run;
    bool Json = false;
    TControlRequest Request;
    TSwitch Switch = TSwitch::Toggle;  // for the two Set actions
    std::string Error;
};

// Reads the arguments after the program's name. Pure: no output.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What `zestwatch --help` prints; the usage errors print it after the error.
extern const char* const UsageText;

// The exit statuses of the command line.
constexpr int kExitNotRunning = 3;
constexpr int kExitUsage = 2;
constexpr int kExitNoAnswer = 1;  // it runs but did not answer in time

struct TClientOutput {
    // Each called with one whole line, without its line break; the caller
    // writes it and flushes, so that a reader of a pipe sees it at once.
    std::function<void(const std::string&)> Out;
    std::function<void(const std::string&)> Err;
    // Unix time in milliseconds: a followed phase's count changes on the
    // whole second, and is shown just after it.
    std::function<int64_t()> UnixMilliseconds;
};

// Runs a command line whose mode is not Run against the running instance
// and returns the exit status.
int RunCommandLine(const TCommandLine& line, IControlClient& client, const TClientOutput& output);

}  // namespace zest
