// The single-instance name as a lock file in a private folder of the user's.
#pragma once

#include <filesystem>
#include <string>

#include "ports/System.h"

namespace zest {

// Holds an flock(2) on a file named after the instance name for the life of
// the process. The kernel drops the lock when the process ends, however it
// ends, so a crashed instance never blocks the next start.
//
// The file lives only in a folder that this user owns and that no one else
// can enter (mode 0700): $XDG_RUNTIME_DIR when it is such a folder, else
// "zestwatch" under the cache folder ($XDG_CACHE_HOME or ~/.cache), made
// with mode 0700 when missing (and set to it when it is the user's own).
// In the cache folder, which a home on a network file system shares between
// machines, the file's name also carries the machine's name.
class LinuxInstanceLock : public IInstanceLock {
public:
    LinuxInstanceLock() = default;
    LinuxInstanceLock(const LinuxInstanceLock&) = delete;
    LinuxInstanceLock& operator=(const LinuxInstanceLock&) = delete;
    ~LinuxInstanceLock() override;

    // False when another process holds the name. Throws std::runtime_error,
    // naming each folder tried and what is wrong with it, when no such
    // folder can be had or the lock can be neither taken nor checked there.
    bool TryAcquire(const std::string& name) override;

    // The folder whose file is held, once TryAcquire has taken the name.
    const std::filesystem::path& Folder() const { return FFolder; }

private:
    int FFile = -1;
    std::filesystem::path FFolder;
};

}  // namespace zest
