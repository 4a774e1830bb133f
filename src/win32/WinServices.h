// The system services of the ports, on Win32. Text crosses the ports as UTF-8
// and paths as std::filesystem::path; every system call here takes the wide
// (UTF-16) form, so folder and file names outside the system code page work.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ports/System.h"

namespace zest::win {

// The desktop-wide low-level mouse hook (WH_MOUSE_LL). Its procedure runs on
// the thread that installed it, inside that thread's message loop. One sink at
// a time: the hook procedure is a static trampoline to it.
class TWinMouseHook : public IMouseHook {
public:
    ~TWinMouseHook() override;
    THookHandle SetHook(IMouseHookSink& sink) override;
    void Unhook(THookHandle hook) override;
    // Only inside the sink's call (where the event is handed over): passes on
    // the event record the system gave the hook, so the point is not used.
    // Elsewhere there is no event to pass on: returns 0.
    intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                          const TPoint& point) override;
};

// SendInput, one keyboard event per call. Thread-safe.
class TWinKeyInput : public IKeyInput {
public:
    void Press(uint8_t virtualKey) override;
    void Release(uint8_t virtualKey) override;
};

// Thread-safe. The hot corner asks from its worker thread, which has no input
// queue of its own: the per-thread GetKeyState/GetKeyboardState would report
// that thread's empty state there, so the physical state is read instead.
class TWinInputState : public IInputState {
public:
    bool ButtonHeld(uint8_t virtualKey) override;
    bool GetKeyboardState(uint8_t table[256]) override;
    bool GetCursorPos(TPoint& point) override;
};

class TWinExecutionState : public IExecutionState {
public:
    uint32_t SetThreadExecutionState(uint32_t flags) override;
};

class TWinProcess : public IProcess {
public:
    void SetBelowNormalPriority() override;
    std::filesystem::path ExecutablePath() const override;
};

// FOLDERID_LocalAppData and FOLDERID_Startup (SHGetKnownFolderPath).
class TWinFolders : public IFolders {
public:
    std::optional<std::filesystem::path> LocalAppDataFolder() const override;
    std::optional<std::filesystem::path> StartupFolder() const override;
};

class TWinFileSystem : public IFileSystem {
public:
    bool DirectoryExists(const std::filesystem::path& path) const override;
    void CreateDirectory(const std::filesystem::path& path) override;
    bool FileExists(const std::filesystem::path& path) const override;
    // A folder is not a file; a file with the read-only attribute is kept
    // as its owner made it.
    TFileInfo Examine(const std::filesystem::path& path) const override;
    std::string ReadFile(const std::filesystem::path& path) const override;
    // Temporary file beside the target ("<name>.<process id>.tmp"), written
    // through and flushed, then moved over the target with MoveFileExW
    // (replace, write-through). Left-overs of that name, untouched for 30 s,
    // are removed first.
    void WriteFileAtomic(const std::filesystem::path& path, const std::string& data) override;
    void DeleteFile(const std::filesystem::path& path) override;
};

// A shell link (IShellLinkW + IPersistFile) "Zestwatch.lnk". COM must be
// initialised on the calling thread.
class TWinStartupEntry : public IStartupEntry {
public:
    std::string FileName() const override;
    // Throws naming the shortcut when it cannot be written.
    void Create(const std::filesystem::path& entry, const std::filesystem::path& target,
                const std::string& workingDirectory) override;
    // The shortcut's target path as stored (IShellLinkW::GetPath, raw).
    std::optional<std::filesystem::path> ReadTarget(
        const std::filesystem::path& entry) const override;
};

// A named mutex in the session's namespace ("Local\" + name), held until the
// process ends.
class TWinInstanceLock : public IInstanceLock {
public:
    ~TWinInstanceLock() override;
    bool TryAcquire(const std::string& name) override;

private:
    void* FMutex = nullptr;
};

// The running executable's VERSIONINFO, first translation.
class TWinVersionResource : public IVersionResource {
public:
    std::string ReadString(const std::string& name) override;
    // The same for any file (tests read a built executable).
    static std::string ReadFileString(const std::filesystem::path& file, const std::string& name);
};

}  // namespace zest::win
