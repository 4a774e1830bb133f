// The single-instance name as a lock file in a private folder of the user's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ports/System.h"

namespace zest {

// Holds an flock(2) on a file named after the instance name for the life of
// the process. The kernel drops the lock when the process ends, however it
// ends, so a crashed instance never blocks the next start.
//
// A file lives only in a folder that this user owns and that no one else can
// enter (mode 0700). Two starts of one user on one machine must meet whatever
// their environment (one after "su -" or "sudo -u" has no XDG_RUNTIME_DIR), so
// the lock is always taken in "zestwatch" under the account's own cache
// folder: ".cache" in the home folder that the password database gives, not
// $HOME or $XDG_CACHE_HOME. That folder is made with mode 0700 when missing
// (and set to it when it is the user's own); as a home on a network file
// system is shared between machines, the file's name carries the machine's
// name. $XDG_RUNTIME_DIR, when it is such a folder, holds a lock as well, taken
// first: the only one when the account's folder will not do.
//
// The holder writes its process id into each file it holds, for a later
// start to name it.
class LinuxInstanceLock : public IInstanceLock {
public:
    // `accountHome`: the account's home folder (nullopt: none); the password
    // database's entry for the effective user when not given.
    LinuxInstanceLock();
    explicit LinuxInstanceLock(std::optional<std::filesystem::path> accountHome);
    LinuxInstanceLock(const LinuxInstanceLock&) = delete;
    LinuxInstanceLock& operator=(const LinuxInstanceLock&) = delete;
    ~LinuxInstanceLock() override;

    // False when another process holds the name in one of the folders.
    // Throws std::runtime_error, naming each folder tried and what is wrong
    // with it, when no such folder can be had or the lock can be neither
    // taken nor checked in any of them.
    bool TryAcquire(const std::string& name) override;
    std::optional<uint32_t> HolderProcessId() const override { return FHolder; }

    // The first folder whose file is held, once TryAcquire has taken the name.
    const std::filesystem::path& Folder() const { return FFolder; }
    // Every folder whose file is held.
    const std::vector<std::filesystem::path>& Folders() const { return FFolders; }

private:
    void Release();

    std::optional<std::filesystem::path> FAccountHome;
    std::vector<int> FFiles;
    std::filesystem::path FFolder;
    std::vector<std::filesystem::path> FFolders;
    std::optional<uint32_t> FHolder;
};

}  // namespace zest
