/*
 * Runs helper programs for tests and collects what they print, with timeouts measured on the
 * steady clock. A child is spawned with its output on a pipe; ReadLine cuts the bytes from that
 * pipe into lines, and TLineLog splits those at tabs and keeps them, so a test can wait for events
 * in another order than they arrived. A log draws on the child's own buffer, so a line read
 * directly from the child never reaches the log. FEnded records that the child has been reaped;
 * Signal, Wait and the destructor check it before they use the process ID.
 */
#include "TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zest::test {

TTempDir::TTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zestwatch-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and the real name is known
    // only afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TTempDir::~TTempDir() {
    // Errors go into a code, because an exception must not leave a destructor.
    std::error_code error;
    // Tests may have taken write permission away from folders inside.
    for (auto it = std::filesystem::recursive_directory_iterator(FPath, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // chmod follows symbolic links, so links are skipped; otherwise a link could change the
        // mode of a folder outside. The mode is set before the iterator's next step, which is what
        // enters the folder.
        if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(FPath, error);
}

TChildProcess::TChildProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment, bool withInput) {
    // Keyed by the name before the first '=', with the whole entry as value: "A=2" from the caller
    // replaces an inherited "A=1", so the child gets one entry for each name.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        env[entry.substr(0, entry.find('='))] = entry;
    }
    for (const auto& entry : environment) env[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> envStrings;
    for (auto& [name, entry] : env) envStrings.push_back(entry);
    std::vector<char*> envp, args;
    // These pointers lead into envStrings, which must be complete by now: growing it could move
    // the strings.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = argv;
    for (auto& s : argStrings) args.push_back(s.data());
    args.push_back(nullptr);

    int out[2], in[2] = {-1, -1};
    // Close-on-exec keeps the pipe's ends out of this and other children; the copies that dup2
    // makes as descriptors 0 and 1 lack the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (withInput && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (withInput) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // The error number is the return value, not errno.
    const int error = ::posix_spawnp(&FPid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Now that the parent's copy of the write end is closed, read can report the end of output
    // once no process holds one.
    FOutput = out[0];
    if (withInput) {
        ::close(in[0]);
        FInput = in[1];
    }
    if (error != 0) {
        FPid = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

TChildProcess::~TChildProcess() {
    if (FInput >= 0) ::close(FInput);
    // A reaped ID may already belong to another process, so it must not be signalled. After
    // SIGKILL the waitpid collects the child, which would otherwise stay a zombie.
    if (FPid > 0 && !FEnded) {
        ::kill(FPid, SIGKILL);
        int status;
        ::waitpid(FPid, &status, 0);
    }
    if (FOutput >= 0) ::close(FOutput);
}

// The buffer is searched before the clock is read, so a line already received is returned even
// with a zero timeout. Bytes after the newline stay in FBuffer for the next call.
std::optional<std::string> TChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto newline = FBuffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = FBuffer.substr(0, newline);
            FBuffer.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{FOutput, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        // A signal only interrupted the wait; the time left is computed anew from the fixed
        // deadline, so interruptions do not extend it.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(FOutput, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        FBuffer.append(chunk, static_cast<size_t>(n));
    }
}

// Needs a child started with `withInput`; otherwise FInput is -1 and the write fails, which
// throws.
void TChildProcess::WriteLine(const std::string& line) {
    const std::string data = line + "\n";
    if (::write(FInput, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        throw std::runtime_error("cannot write to the child");
}

void TChildProcess::Signal(int signal) {
    if (FPid > 0 && !FEnded) ::kill(FPid, signal);
}

// The status is handed out once: after a successful call, later ones return nullopt at once.
std::optional<int> TChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (FEnded) return std::nullopt;
    std::optional<int> result;
    WaitUntil(
        [&] {
            int status;
            // With WNOHANG, waitpid returns 0 while the child still runs.
            if (::waitpid(FPid, &status, WNOHANG) != FPid) return false;
            FEnded = true;
            result = status;
            return true;
        },
        timeout);
    return result;
}

std::optional<std::vector<std::string>> TLineLog::WaitFor(
    const std::function<bool(const std::vector<std::string>&)>& match,
    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Searches from the oldest line each time, skipping those handed out; lines that do not
        // match stay available to later calls. FTaken runs parallel to FLines, so both grow
        // together below.
        for (size_t i = 0; i < FLines.size(); ++i) {
            if (!FTaken[i] && match(FLines[i])) {
                FTaken[i] = true;
                return FLines[i];
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = FChild.ReadLine(left);
        if (!line) return std::nullopt;
        std::vector<std::string> fields;
        std::stringstream stream(*line);
        for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
        FLines.push_back(std::move(fields));
        FTaken.push_back(false);
    }
}

std::optional<std::vector<std::string>> TLineLog::WaitFor(const std::string& kind,
                                                          std::chrono::milliseconds timeout) {
    return WaitFor([&](const auto& fields) { return !fields.empty() && fields[0] == kind; },
                   timeout);
}

size_t TLineLog::Count(const std::string& kind) const {
    size_t n = 0;
    for (const auto& fields : FLines)
        if (!fields.empty() && fields[0] == kind) ++n;
    return n;
}

// Tests the condition at least once, even with a zero timeout. The pauses grow 1, 2, 4, 8, 16, 32
// and then 50 ms, so quick changes are seen early and long waits cost little.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = 1ms;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace zest::test
