// Child processes and temporary folders for the Linux adapter tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zest::test {

using namespace std::chrono_literals;

// A folder under the system's temporary folder, removed with its contents.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// A child process with its standard output (and optionally input) on pipes;
// killed and reaped on destruction if still running.
class TChildProcess {
public:
    // `environment` entries ("NAME=value") replace or add to this process's.
    TChildProcess(const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment = {}, bool withInput = false);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    // The next line of output without its newline; nullopt when none came
    // within `timeout` or the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    void WriteLine(const std::string& line);
    void Signal(int signal);
    // Waits for the end (at most `timeout`); the exit status as waitpid
    // gives it, nullopt when it did not end in time.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

private:
    pid_t FPid = -1;
    int FOutput = -1;
    int FInput = -1;
    std::string FBuffer;
    bool FEnded = false;
};

// The lines a child writes, kept for later searches.
class TLineLog {
public:
    explicit TLineLog(TChildProcess& child) : FChild(child) {}
    // The first line not returned before whose tab-separated fields satisfy
    // `match`, reading more for at most `timeout`; nullopt when none came.
    std::optional<std::vector<std::string>> WaitFor(
        const std::function<bool(const std::vector<std::string>&)>& match,
        std::chrono::milliseconds timeout = 10s);
    // Waits for a line whose first field is `kind`.
    std::optional<std::vector<std::string>> WaitFor(const std::string& kind,
                                                    std::chrono::milliseconds timeout = 10s);
    // Every line read so far, split into fields.
    const std::vector<std::vector<std::string>>& Lines() const { return FLines; }
    size_t Count(const std::string& kind) const;

private:
    TChildProcess& FChild;
    std::vector<std::vector<std::string>> FLines;
    std::vector<bool> FTaken;
};

// Polls `condition` until it holds, at most `timeout`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

}  // namespace zest::test
