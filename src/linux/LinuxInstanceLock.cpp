#include "linux/LinuxInstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

std::optional<uint32_t> HolderOf(int file) {
    char text[24] = {};
    const ssize_t read = pread(file, text, sizeof text - 1, 0);
    if (read <= 0) return std::nullopt;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(text, &end, 10);
    if (end == text || pid == 0 || pid > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(pid);
}

// Taken: the file's descriptor in `heldFile`. Held by another: the id that
// the holder wrote, if any, in `holder`.
TOutcome TryFolder(const TCandidate& candidate, const std::string& fileName, int& heldFile,
                   std::optional<uint32_t>& holder) {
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
        if (errno == EWOULDBLOCK) {
            holder = HolderOf(file.Get());
            return {false, {}};
        }
        return {std::nullopt, "cannot lock " + Quoted(fileName) + ": " + std::strerror(errno)};
    }
    // Written whole by one call, so a reader sees the old id or the new one.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(file.Get(), 0) == 0) {
        [[maybe_unused]] const ssize_t written = pwrite(file.Get(), pid.data(), pid.size(), 0);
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

std::optional<std::filesystem::path> AccountHome() {
    // Not getpwuid's static buffer: another thread may look a user up too.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !entry.pw_dir || entry.pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(entry.pw_dir);
}

}  // namespace

LinuxInstanceLock::LinuxInstanceLock() : FAccountHome(AccountHome()) {}

LinuxInstanceLock::LinuxInstanceLock(std::optional<std::filesystem::path> accountHome)
    : FAccountHome(std::move(accountHome)) {}

LinuxInstanceLock::~LinuxInstanceLock() { Release(); }

void LinuxInstanceLock::Release() {
    for (int file : FFiles) close(file);
    FFiles.clear();
    FFolders.clear();
    FFolder.clear();
}

bool LinuxInstanceLock::TryAcquire(const std::string& name) {
    if (!FFiles.empty()) return true;
    FHolder.reset();
    struct TPlace {
        TCandidate Candidate;
        std::string FileName;
        std::string Description;  // for the message
    };
    std::vector<TPlace> places;
    std::vector<std::string> problems;
    // The same order in every start: a start that finds one file held stops
    // there, so two starts can never each hold a file the other needs.
    if (const auto runtime = AbsoluteEnv("XDG_RUNTIME_DIR"))
        places.push_back({{*runtime, false},
                          name,
                          "the runtime folder " + Quoted(*runtime) + " (XDG_RUNTIME_DIR)"});
    else
        problems.push_back("XDG_RUNTIME_DIR names no folder");
    if (FAccountHome) {
        const std::filesystem::path folder = *FAccountHome / ".cache" / "zestwatch";
        LinuxFileSystem().CreateDirectory(folder);
        places.push_back({{folder, true}, name + "@" + HostName(), "the folder " + Quoted(folder)});
    } else {
        problems.push_back("the password database names no home folder for this user");
    }

    for (const TPlace& place : places) {
        int file = -1;
        const TOutcome outcome = TryFolder(place.Candidate, place.FileName, file, FHolder);
        if (!outcome.Taken) {
            problems.push_back(place.Description + " " + outcome.Problem);
            continue;
        }
        if (!*outcome.Taken) {
            Release();
            return false;
        }
        FFiles.push_back(file);
        FFolders.push_back(place.Candidate.Folder);
    }
    if (!FFiles.empty()) {
        FFolder = FFolders.front();
        return true;
    }

    std::string message =
        "Cannot check whether Zestwatch is already running: there is no private folder for its "
        "lock (";
    for (size_t i = 0; i < problems.size(); ++i) message += (i ? "; " : "") + problems[i];
    throw std::runtime_error(message + ").");
}

}  // namespace zest
