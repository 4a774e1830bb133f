#include "linux/LinuxInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "linux/LinuxFolders.h"

namespace zest {

namespace {

// A real folder (not a link), owned by this user, writable by no one else.
bool IsPrivateFolder(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

}  // namespace

LinuxInstanceLock::~LinuxInstanceLock() {
    if (FFile >= 0) close(FFile);
}

std::optional<std::filesystem::path> LinuxInstanceLock::RuntimeFolder() {
    if (auto runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(*runtime))
        return runtime;
    const std::filesystem::path fallback =
        std::filesystem::path("/tmp") / ("zestwatch-" + std::to_string(geteuid()));
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!IsPrivateFolder(fallback)) return std::nullopt;
    return fallback;
}

bool LinuxInstanceLock::TryAcquire(const std::string& name) {
    if (FFile >= 0) return true;
    const auto folder = RuntimeFolder();
    if (!folder) return true;
    const std::filesystem::path path = *folder / name;
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) return true;
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(file);
        return !held;
    }
    FFile = file;
    return true;
}

}  // namespace zest
