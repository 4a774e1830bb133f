/*
 * Carries out file and folder operations on paths widened for the Win32 API, keeping no state
 * between calls. Both writing calls run through Replace, which fills a temporary beside the target
 * and moves it into place as the last step, so a failure before the move leaves the old file as it
 * was. Failed reads, writes and renames are thrown as runtime_error with the system's message,
 * while a target that is taken or has changed is answered with false. The queries, CreateDirectory
 * and DeleteFile do not report system errors.
 */
#include "win32/WinFileSystem.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "win32/WinApi.h"
#include "win32/WinHandles.h"

namespace zest::win {

bool TWinFileSystem::DirectoryExists(const TPath& path) const {
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit too, so it must be ruled out
    // before that bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TWinFileSystem::CreateDirectory(const TPath& path) {
    // Outermost first; a drive ("C:") or the root is there already, and is
    // its own parent.
    std::vector<TPath> levels;
    // Climbs from the full path to the root: "C:\a\b" gives the levels "C:\a\b" and "C:\a", and
    // the loop below makes them in reverse. The copy is parsed with Windows syntax whatever syntax
    // the given path has.
    for (TPath level(path.Text(), TPathSyntax::Windows); !level.Empty();) {
        TPath parent = level.Parent();
        if (parent == level) break;
        levels.push_back(std::move(level));
        level = std::move(parent);
    }
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        if (!DirectoryExists(*level)) CreateDirectoryW(WidePath(*level).c_str(), nullptr);
}

TFileInfo TWinFileSystem::Examine(const TPath& path) const {
    TFileInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A path that cannot be examined gives TFileInfo as it starts out, with no error raised.
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return info;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.Kind = TFileInfo::TKind::Other;
        info.What = "a folder";
        return info;
    }
    info.Kind = TFileInfo::TKind::Regular;
    // The size comes in two 32-bit halves; a high half of 1 and a low half of 5 make 4294967301.
    // Without the cast the shift would be done in 32 bits.
    info.Size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.OwnerWritable = !(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return info;
}

bool TWinFileSystem::FileExists(const TPath& path) const {
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string TWinFileSystem::ReadFile(const TPath& path) const {
    // Others may read and write the file meanwhile, but not delete or rename it, as
    // FILE_SHARE_DELETE is not given.
    THandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    auto fail = [&path](DWORD error) {
        return std::runtime_error("Cannot read the file " + Quoted(path) + ": " +
                                  SystemMessage(error));
    };
    if (!file.Valid()) throw fail(GetLastError());
    std::string data;
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Value, buffer, sizeof(buffer), &read, nullptr))
            throw fail(GetLastError());
        // A successful read of zero bytes is the end of the file; a read shorter than the buffer
        // is not, and the loop goes on.
        if (read == 0) break;
        data.append(buffer, read);
    }
    return data;
}

namespace {
// Writes a new file through to the disk; returns 0 or the error. The file is
// closed on return (the error taken before), so that it can be deleted.
DWORD WriteThrough(const std::wstring& path, const std::string& data) {
    // Share mode 0 keeps others from opening the half-written file. CREATE_ALWAYS empties a file
    // already there, such as a recent left-over with this same process id, which the clean-up
    // spares for 30 s.
    THandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!file.Valid()) return GetLastError();
    size_t offset = 0;
    while (offset < data.size()) {
        // At most 1 MiB goes into each call, so the size fits a DWORD: 2.5 MiB takes at least
        // three writes. Empty data skips the loop and leaves an empty file.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - offset, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file.Value, data.data() + offset, chunk, &written, nullptr) ||
            written == 0)
            return GetLastError();
        offset += written;
    }
    if (!FlushFileBuffers(file.Value)) return GetLastError();
    return ERROR_SUCCESS;
}
}  // namespace

namespace {
// Left-over temporaries of earlier writes of `path` ("<name>.<process id>.tmp",
// as WriteFileAtomic names them) that nobody has written for 30 s (another
// process may be writing a fresh one).
void RemoveLeftOverTemporaries(const TPath& path) {
    const std::wstring wide = WidePath(path);
    // For "C:\cfg\a.ini" the prefix is "a.ini." with 6 characters. Cutting 5 of them from the
    // path's end leaves "C:\cfg\", together with whatever WidePath puts in front.
    const std::wstring prefix = Widen(TPath(path.Text(), TPathSyntax::Windows).FileName()) + L".";
    // The folder's part of the path, its last separator included.
    const std::wstring folder = wide.substr(0, wide.size() - (prefix.size() - 1));
    const std::wstring pattern = wide + L".*.tmp";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    constexpr uint64_t kQuietTicks = 30ull * 10000000ull;  // 100 ns units
    do {
        const std::wstring name = found.cFileName;
        const size_t digitsEnd = name.size() - 4;  // before ".tmp"
        // The pattern also finds names that are not ours, so the middle must be digits only. With
        // the prefix "a.ini.", "a.ini.4120.tmp" passes, while "a.ini.bak.tmp" and "a.ini..tmp" are
        // kept. The length is tested first, since the digit range would be invalid for a shorter
        // name.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                         name.begin() + static_cast<std::ptrdiff_t>(digitsEnd),
                         [](wchar_t c) { return c >= L'0' && c <= L'9'; }) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            ticks(found.ftLastWriteTime) + kQuietTicks > ticks(now))
            continue;
        DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
}  // namespace

namespace {
bool Taken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }
}  // namespace

// `expected` has three states: null replaces whatever is there, a pointer to an empty optional
// demands that no file exists, and a pointer to a text demands that the file still holds it. False
// means the demand was not met; the temporary is deleted then and the target left alone.
bool TWinFileSystem::Replace(const TPath& path, const std::string& data,
                             const std::optional<std::string>* expected) {
    if (DirectoryExists(path))
        throw std::runtime_error("Cannot write the file " + Quoted(path) +
                                 ": it is a folder, not a file.");
    RemoveLeftOverTemporaries(path);
    const std::wstring target = WidePath(path);
    // The temporary lies in the target's own folder, so the move stays on one volume and is a
    // rename, not a copy. The process id keeps two processes from writing the same temporary.
    const std::wstring temporary =
        target + Widen("." + std::to_string(GetCurrentProcessId()) + ".tmp");
    // The error code is passed in as a value because the DeleteFileW here may overwrite
    // GetLastError.
    auto fail = [&](DWORD error) {
        DeleteFileW(temporary.c_str());
        return std::runtime_error("Cannot write the file " + Quoted(path) + ": " +
                                  SystemMessage(error));
    };
    if (const DWORD error = WriteThrough(temporary, data)) throw fail(error);
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (expected && expected->has_value()) {
        // What the file holds now; a file that cannot be read has changed.
        std::optional<std::string> current;
        try {
            current = ReadFile(path);
        } catch (const std::runtime_error&) {
        }
        // An unreadable file leaves `current` empty, which never equals an expected text. The
        // comparison comes after the slow write, to keep the time between it and the move short.
        if (current != *expected) {
            DeleteFileW(temporary.c_str());
            return false;
        }
    } else if (expected) {
        // No file is expected: one made meanwhile must not be replaced.
        flags = MOVEFILE_WRITE_THROUGH;
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
        const DWORD error = GetLastError();
        // Only a conditional write treats a taken name as an answer; for WriteFileAtomic it is a
        // failure like others.
        if (expected && Taken(error)) {
            DeleteFileW(temporary.c_str());
            return false;
        }
        throw fail(error);
    }
    return true;
}

void TWinFileSystem::WriteFileAtomic(const TPath& path, const std::string& data) {
    Replace(path, data, nullptr);
}

bool TWinFileSystem::WriteFileIfUnchanged(const TPath& path, const std::string& data,
                                          const std::optional<std::string>& expected) {
    return Replace(path, data, &expected);
}

bool TWinFileSystem::RenameIfFree(const TPath& path, const TPath& newPath) {
    if (MoveFileExW(WidePath(path).c_str(), WidePath(newPath).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    // Only a taken new name gives false; other errors, a missing source among them, are thrown.
    const DWORD error = GetLastError();
    if (Taken(error)) return false;
    throw std::runtime_error("Cannot rename the file " + Quoted(path) + ": " +
                             SystemMessage(error));
}

void TWinFileSystem::DeleteFile(const TPath& path) { DeleteFileW(WidePath(path).c_str()); }

}  // namespace zest::win
