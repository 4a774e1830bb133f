// The process and its surroundings: sleep prevention, priority, own path,
// known folders, the single-instance lock and the version resource.
#pragma once

#include <optional>
#include <string>

#include "ports/System.h"

namespace zest::win {

class TWinExecutionState : public IExecutionState {
public:
    uint32_t SetThreadExecutionState(uint32_t flags) override;
};

class TWinProcess : public IProcess {
public:
    void SetBelowNormalPriority() override;
    TPath ExecutablePath() const override;
};

// FOLDERID_LocalAppData and FOLDERID_Startup (SHGetKnownFolderPath).
class TWinFolders : public IFolders {
public:
    std::optional<TPath> LocalAppDataFolder() const override;
    std::optional<TPath> StartupFolder() const override;
};

// A named mutex in the session's namespace ("Local\" + name), held until the
// process ends. A name that another process holds ("already exists") is
// another instance; any other failure of CreateMutexW, the name denied to this
// user's process included, means the name can be neither taken nor checked.
class TWinInstanceLock : public IInstanceLock {
public:
    ~TWinInstanceLock() override;
    bool TryAcquire(const std::string& name) override;
    // The name given to CreateMutexW: "Local\" + `name`. Tests give odd
    // names through it.
    bool TryAcquireFullName(const std::wstring& fullName);

private:
    void* FMutex = nullptr;
};

// The running executable's VERSIONINFO, first translation.
class TWinVersionResource : public IVersionResource {
public:
    std::string ReadString(const std::string& name) override;
    // The same for any file (tests read a built executable).
    static std::string ReadFileString(const TPath& file, const std::string& name);
};

}  // namespace zest::win
