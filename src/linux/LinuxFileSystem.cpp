#include "linux/LinuxFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zest {
namespace {

std::runtime_error FileError(const char* what, const std::filesystem::path& path, int error) {
    return std::runtime_error(std::string(what) + " \"" + path.string() +
                              "\": " + std::strerror(error) + ".");
}

bool StatIs(const std::filesystem::path& path, mode_t type) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

// Closes a descriptor once; keeps errno of the failure being reported.
void CloseQuietly(int& fd) {
    if (fd < 0) return;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = -1;
}

bool WriteAll(int fd, const std::string& data) {
    const char* next = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The file that writing `path` should replace: the target of a symbolic
// link, so that a link (say, into a repository of dotfiles) is kept.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

}  // namespace

bool LinuxFileSystem::DirectoryExists(const std::filesystem::path& path) const {
    return StatIs(path, S_IFDIR);
}

void LinuxFileSystem::CreateDirectory(const std::filesystem::path& path) {
    ::mkdir(path.c_str(), 0700);
}

bool LinuxFileSystem::FileExists(const std::filesystem::path& path) const {
    return StatIs(path, S_IFREG);
}

std::string LinuxFileSystem::ReadFile(const std::filesystem::path& path) const {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError("Cannot read", path, errno);
    // read() on a folder fails with EISDIR.
    std::string data;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            CloseQuietly(fd);
            throw FileError("Cannot read", path, error);
        }
        if (got == 0) break;
        data.append(buffer.data(), static_cast<size_t>(got));
    }
    CloseQuietly(fd);
    return data;
}

void ReplaceFileAtomically(const std::filesystem::path& path, const std::string& data,
                           std::optional<mode_t> forcedMode, TSymbolicLink link) {
    const std::filesystem::path target = link == TSymbolicLink::Follow ? WriteTarget(path) : path;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // In the same folder, so that the rename stays on one file system.
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string temporary = (folder / name).string();

    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw FileError("Cannot write", path, errno);
    const auto fail = [&](int error) {
        CloseQuietly(fd);
        ::unlink(temporary.c_str());
        return FileError("Cannot write", path, error);
    };

    mode_t mode = 0600;
    struct stat old {};
    if (forcedMode)
        mode = *forcedMode;
    else if (::stat(target.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    if (::fchmod(fd, mode) != 0) throw fail(errno);
    if (!WriteAll(fd, data)) throw fail(errno);
    // The content must be on disk before the rename makes it the file's.
    if (::fsync(fd) != 0) throw fail(errno);
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) throw fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw fail(errno);

    // Make the rename itself durable. The new content is in place whatever
    // happens here, so a failure is not reported: reporting it would claim
    // that the old file was kept.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void LinuxFileSystem::WriteFileAtomic(const std::filesystem::path& path, const std::string& data) {
    ReplaceFileAtomically(path, data, std::nullopt, TSymbolicLink::Follow);
}

void LinuxFileSystem::DeleteFile(const std::filesystem::path& path) { ::unlink(path.c_str()); }

}  // namespace zest
