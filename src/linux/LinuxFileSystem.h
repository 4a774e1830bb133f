// The file operations of the core on POSIX calls.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ports/System.h"

namespace zest {

// The ports' paths in std::filesystem's form and back: on this system both
// are the same bytes.
inline std::filesystem::path FsPath(const TPath& path) { return path.Text(); }
inline TPath PortPath(const std::filesystem::path& path) { return path.native(); }

enum class TSymbolicLink { Follow, Replace };

// Replaces `path` with a file holding `data`, atomically: the data goes to a
// temporary file in the same folder, is flushed to disk and renamed over
// `path`. The temporary name is hidden (".<name>.XXXXXX"), so a file left
// over after a crash is neither read as settings nor started as an entry;
// such left-overs (this user's, untouched for 30 s) are removed by the next
// write. A symbolic link at `path` is either followed (the file at the end
// of the chain is replaced, or made when the link dangles, and the link
// stays) or replaced itself. Anything else that is not a regular file (a
// folder, device, FIFO or socket) is never replaced: that throws. The new
// file gets
// `forcedMode` when given, else the old file's permissions, else 0600.
// Throws std::runtime_error naming `path` and the system's reason; a failure
// leaves the old file as it was and no temporary file. With `expected`, the
// file is replaced only while it holds that text (nullopt: while there is no
// file), compared right before the rename; returns false, leaving everything
// as it was, when it does not.
bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& data,
                           std::optional<mode_t> forcedMode, TSymbolicLink link,
                           const std::optional<std::string>* expected = nullptr);

// Paths are taken as the bytes of their native form (UTF-8 on the desktops
// we run on). Every message names the file and the system's reason.
class LinuxFileSystem : public IFileSystem {
public:
    bool DirectoryExists(const TPath& path) const override;
    // Makes every missing level with mode 0700: the configuration folders
    // hold only this user's files.
    void CreateDirectory(const TPath& path) override;
    // lstat and stat only: nothing is opened.
    TFileInfo Examine(const TPath& path) const override;
    // Follows symbolic links; true only for a regular file.
    bool FileExists(const TPath& path) const override;
    std::string ReadFile(const TPath& path) const override;
    // A symbolic link at `path` is followed, so the file it points to is
    // replaced (or made, for a dangling link) and the link stays. The new file keeps the old file's
    // permissions; a new file is made with mode 0600.
    void WriteFileAtomic(const TPath& path, const std::string& data) override;
    // Compares what the target holds with `expected` right before the
    // rename; a missing file is expected with a rename that never replaces.
    bool WriteFileIfUnchanged(const TPath& path, const std::string& data,
                              const std::optional<std::string>& expected) override;
    // renameat2 with RENAME_NOREPLACE (a hard link where the file system
    // lacks it): a symbolic link is renamed itself.
    bool RenameIfFree(const TPath& path, const TPath& newPath) override;
    void DeleteFile(const TPath& path) override;
};

}  // namespace zest
