#include "linux/LinuxFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// rename(2) that never replaces: false with errno EEXIST when `to` is taken.
// A file system without RENAME_NOREPLACE gets a hard link and an unlink,
// which refuses a taken name just as well.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The file that writing `path` should replace: the final target of a chain
// of symbolic links, whether or not it exists yet, so that a link (say, into
// a repository of dotfiles) is kept and a dangling one gets its target made.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // The system's own limit on links followed in one path (MAXSYMLINKS).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<size_t>(length) >= text.size()) return current;
        const std::filesystem::path next(std::string(text.data(), static_cast<size_t>(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

// What a file that is not regular is, for messages.
std::string KindText(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a FIFO";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        default:
            return "not a regular file";
    }
}

// Left-over temporaries of earlier writes of `target`: its folder's entries
// named as ReplaceFileAtomically names them (".<name>." and the six letters
// or digits that mkostemp puts in place of XXXXXX), regular files of this
// user that nobody has written for a while (a write of another process may
// be under way in a fresh one).
void RemoveLeftOverTemporaries(const std::filesystem::path& folder, const std::string& name) {
    constexpr time_t kQuietSeconds = 30;
    const std::string prefix = "." + name + ".";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || info.st_mtime > ::time(nullptr) - kQuietSeconds)
            continue;
        ::unlink(it->path().c_str());
    }
}

}  // namespace

bool LinuxFileSystem::DirectoryExists(const TPath& path) const {
    return StatIs(FsPath(path), S_IFDIR);
}

void LinuxFileSystem::CreateDirectory(const TPath& path) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : FsPath(path)) {
        level /= part;
        if (!StatIs(level, S_IFDIR)) ::mkdir(level.c_str(), 0700);
    }
}

TFileInfo LinuxFileSystem::Examine(const TPath& portPath) const {
    const std::filesystem::path path = FsPath(portPath);
    TFileInfo info;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return info;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        if (errno == ENOENT && S_ISLNK(link.st_mode)) {
            info.Kind = TFileInfo::TKind::DanglingLink;
        } else if (errno == ELOOP) {
            info.Kind = TFileInfo::TKind::Other;
            info.What = "a loop of symbolic links";
        } else {
            // Unreachable for another reason (a folder without search
            // permission): reading it reports why.
            info.Kind = TFileInfo::TKind::Regular;
        }
        return info;
    }
    if (S_ISREG(file.st_mode)) {
        info.Kind = TFileInfo::TKind::Regular;
        info.Size = static_cast<uint64_t>(file.st_size);
        info.OwnerWritable = (file.st_mode & S_IWUSR) != 0;
        return info;
    }
    info.Kind = TFileInfo::TKind::Other;
    info.What = (S_ISLNK(link.st_mode) ? "a symbolic link to " : "") + KindText(file.st_mode);
    return info;
}

bool LinuxFileSystem::FileExists(const TPath& path) const { return StatIs(FsPath(path), S_IFREG); }

namespace {

std::string ReadRegularFile(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO put in the file's place cannot hold the
    // program up; only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw FileError("Cannot read", path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        CloseQuietly(fd);
        throw FileError("Cannot read", path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        CloseQuietly(fd);
        throw std::runtime_error("Cannot read \"" + path.string() + "\": it is " +
                                 KindText(info.st_mode) + ", not a file.");
    }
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

}  // namespace

std::string LinuxFileSystem::ReadFile(const TPath& path) const {
    return ReadRegularFile(FsPath(path));
}

bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& data,
                           std::optional<mode_t> forcedMode, TSymbolicLink link,
                           const std::optional<std::string>* expected) {
    const std::filesystem::path target = link == TSymbolicLink::Follow ? WriteTarget(path) : path;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // In the same folder, so that the rename stays on one file system.
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string temporary = (folder / name).string();

    // Only a regular file is ever replaced: never a device, FIFO, socket or
    // folder (run as root, a rename would replace a device node).
    struct stat present {};
    if (::lstat(target.c_str(), &present) == 0 && !S_ISREG(present.st_mode) &&
        !(link == TSymbolicLink::Replace && S_ISLNK(present.st_mode)))
        throw std::runtime_error("Cannot write \"" + path.string() + "\": it is " +
                                 (S_ISLNK(present.st_mode) ? std::string("a loop of symbolic links")
                                                           : KindText(present.st_mode)) +
                                 ", not a file.");
    RemoveLeftOverTemporaries(folder, target.filename().string());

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
    if (expected && expected->has_value()) {
        // What the file holds now; a file that cannot be read has changed.
        std::optional<std::string> current;
        try {
            current = ReadRegularFile(target);
        } catch (const std::runtime_error&) {
        }
        if (current != *expected) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (expected && !expected->has_value()) {
        // No file is expected: one made meanwhile must not be replaced.
        if (!RenameNoReplace(temporary, target)) {
            const int error = errno;
            ::unlink(temporary.c_str());
            if (error == EEXIST) return false;
            throw FileError("Cannot write", path, error);
        }
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
        throw fail(errno);
    }

    // Make the rename itself durable. The new content is in place whatever
    // happens here, so a failure is not reported: reporting it would claim
    // that the old file was kept.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void LinuxFileSystem::WriteFileAtomic(const TPath& path, const std::string& data) {
    ReplaceFileAtomically(FsPath(path), data, std::nullopt, TSymbolicLink::Follow);
}

bool LinuxFileSystem::WriteFileIfUnchanged(const TPath& path, const std::string& data,
                                           const std::optional<std::string>& expected) {
    return ReplaceFileAtomically(FsPath(path), data, std::nullopt, TSymbolicLink::Follow,
                                 &expected);
}

bool LinuxFileSystem::RenameIfFree(const TPath& path, const TPath& newPath) {
    if (RenameNoReplace(FsPath(path), FsPath(newPath))) return true;
    if (errno == EEXIST) return false;
    throw FileError("Cannot rename", FsPath(path), errno);
}

void LinuxFileSystem::DeleteFile(const TPath& path) { ::unlink(path.Text().c_str()); }

}  // namespace zest
