// Start at log-on: the entry that starts the program when the user logs on.
#pragma once

#include <optional>

#include "ports/Path.h"
#include "ports/System.h"

namespace zest {

// The start-at-log-on entry, named after the program, pointing to the running
// executable.
class TStartupShortcut {
public:
    TStartupShortcut(IFolders& folders, IFileSystem& fileSystem, IStartupEntry& entry,
                     IProcess& process);
    // nullopt when the startup folder cannot be determined; then nothing is
    // created or deleted.
    std::optional<TPath> StartupShortcutPath() const;
    bool StartupShortcutExists() const;
    // The path that the entry must start: the running executable's. A
    // program replaced while it runs reads as "<path> (deleted)"; the path
    // without that ending is taken when a file is there (the new copy), and
    // an empty path (nothing to start) when not.
    TPath EntryTarget() const;
    // The entry exists and starts EntryTarget().
    bool StartupShortcutCurrent() const;
    // Writes the entry unless it is current. Throws std::runtime_error when
    // it cannot be written (no startup folder, the file cannot be written).
    // Without a path to start, nothing is written.
    void CreateStartupShortcut();
    void DeleteStartupShortcut();
    // Brings the entry in line with `on`; throws as CreateStartupShortcut.
    void SetRunOnStartup(bool on);

private:
    // The entry at `path` exists and starts `target`.
    bool EntryStarts(const TPath& path, const TPath& target) const;

    IFolders& FFolders;
    IFileSystem& FFileSystem;
    IStartupEntry& FEntry;
    IProcess& FProcess;
};

}  // namespace zest
