#include "linux/LinuxInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "linux/LinuxFileSystem.h"
#include "linux/LinuxFolders.h"

namespace zest {

namespace {

// An open file descriptor, closed on destruction unless released.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

struct TCandidate {
    std::filesystem::path Folder;
    bool Own;  // made by this program: its mode may be put right
};

// The result of one folder: the lock taken, held by another, or a reason
// why this folder cannot tell.
struct TOutcome {
    std::optional<bool> Taken;
    std::string Problem;
};

TOutcome TryFolder(const TCandidate& candidate, const std::string& fileName, int& heldFile) {
    // Opened without following a link, then checked through the descriptor,
    // so the folder checked is the folder used.
    TFd folder(open(candidate.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0)
        return {std::nullopt, errno == ENOTDIR || errno == ELOOP
                                  ? "is not a folder"
                                  : std::string("cannot be opened: ") + std::strerror(errno)};
    struct stat info {};
    if (fstat(folder.Get(), &info) != 0)
        return {std::nullopt, std::string("cannot be examined: ") + std::strerror(errno)};
    if (info.st_uid != geteuid())
        return {std::nullopt, "belongs to another user (uid " + std::to_string(info.st_uid) + ")"};
    if ((info.st_mode & 07777) != 0700) {
        if (!candidate.Own || fchmod(folder.Get(), 0700) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
            return {std::nullopt, std::string("has mode ") + mode + ", not 0700"};
        }
    }
    TFd file(
        openat(folder.Get(), fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0)
        return {std::nullopt,
                "cannot hold the lock file " + Quoted(fileName) + ": " + std::strerror(errno)};
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {false, {}};
        return {std::nullopt, "cannot lock " + Quoted(fileName) + ": " + std::strerror(errno)};
    }
    heldFile = file.Release();
    return {true, {}};
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    for (char* c = name; *c; ++c)
        if (*c == '/') *c = '_';
    return name;
}

}  // namespace

LinuxInstanceLock::~LinuxInstanceLock() {
    if (FFile >= 0) close(FFile);
}

bool LinuxInstanceLock::TryAcquire(const std::string& name) {
    if (FFile >= 0) return true;
    std::vector<std::string> problems;
    const auto runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (runtime) {
        const TOutcome outcome = TryFolder({*runtime, false}, name, FFile);
        if (outcome.Taken) {
            if (*outcome.Taken) FFolder = *runtime;
            return *outcome.Taken;
        }
        problems.push_back("the runtime folder " + Quoted(*runtime) + " (XDG_RUNTIME_DIR) " +
                           outcome.Problem);
    } else {
        problems.push_back("XDG_RUNTIME_DIR names no folder");
    }

    std::optional<std::filesystem::path> cache = AbsoluteEnv("XDG_CACHE_HOME");
    if (!cache)
        if (auto home = AbsoluteEnv("HOME")) cache = *home / ".cache";
    if (cache) {
        const std::filesystem::path folder = *cache / "zestwatch";
        LinuxFileSystem().CreateDirectory(folder);
        const TOutcome outcome = TryFolder({folder, true}, name + "@" + HostName(), FFile);
        if (outcome.Taken) {
            if (*outcome.Taken) FFolder = folder;
            return *outcome.Taken;
        }
        problems.push_back("the folder " + Quoted(folder) + " " + outcome.Problem);
    } else {
        problems.push_back("neither XDG_CACHE_HOME nor HOME names a cache folder");
    }

    std::string message =
        "Cannot check whether Zestwatch is already running: there is no private folder for its "
        "lock (";
    for (size_t i = 0; i < problems.size(); ++i) message += (i ? "; " : "") + problems[i];
    throw std::runtime_error(message + ").");
}

}  // namespace zest
