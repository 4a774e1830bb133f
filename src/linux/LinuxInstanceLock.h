// The single-instance name as a lock file in the user's private runtime folder.
#pragma once

#include <filesystem>
#include <optional>

#include "ports/System.h"

namespace zest {

// Holds an flock(2) on "<runtime folder>/<name>" for the life of the process.
// The kernel drops the lock when the process ends, however it ends, so a
// crashed instance never blocks the next start.
class LinuxInstanceLock : public IInstanceLock {
public:
    LinuxInstanceLock() = default;
    LinuxInstanceLock(const LinuxInstanceLock&) = delete;
    LinuxInstanceLock& operator=(const LinuxInstanceLock&) = delete;
    ~LinuxInstanceLock() override;

    // False only when another process holds the name. When no private folder
    // can be had, the check is skipped (the program runs) rather than using a
    // folder that another user could write.
    bool TryAcquire(const std::string& name) override;

    // $XDG_RUNTIME_DIR when it is a folder of this user that no one else can
    // write; else /tmp/zestwatch-<uid>, made 0700 and checked the same way.
    static std::optional<std::filesystem::path> RuntimeFolder();

private:
    int FFile = -1;
};

}  // namespace zest
