// The system services of the ports, on Win32. Text crosses the ports as UTF-8
// and paths as std::filesystem::path; every system call here takes the wide
// (UTF-16) form, so folder and file names outside the system code page work.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "ports/System.h"

namespace zest::win {

// What the hook's watchdog looks at: the last event the hook procedure was
// given, and the system's last input with the pointer's place now. Ticks are
// GetTickCount values (they wrap after 49.7 days; only differences count).
struct THookActivity {
    uint32_t LastEventTick = 0;  // when the procedure last ran (or the hook was installed)
    TPoint LastEventPoint;       // the pointer as that event gave it
    uint32_t LastInputTick = 0;  // GetLastInputInfo
    TPoint Cursor;               // GetCursorPos now
    uint32_t Now = 0;
};

// The watchdog's rule: the system has removed the hook (or no longer calls
// it) when the hook has seen no event for `quiet` milliseconds although input
// arrived since its last event and the pointer is no longer where that event
// left it. Keyboard input alone, or a pointer that did not move, is no sign:
// a live hook sees nothing then either. (An event still on its way to a live
// hook at the moment of the look can make the rule answer yes; installing
// the hook afresh then costs nothing.)
bool HookLooksDead(const THookActivity& activity, uint32_t quiet);

struct THookThread;

// The desktop-wide low-level mouse hook (WH_MOUSE_LL), served by a thread of
// its own (the hook thread) at above-normal priority with its own message
// loop, so that a busy or blocked GUI thread never delays a mouse event or
// makes the system drop the hook (it removes, without telling, a low-level
// hook whose procedure does not return within LowLevelHooksTimeout). The
// sink runs on the hook thread only, one call at a time.
//
// A watchdog on the hook thread looks every second at the hook's activity and
// installs the hook afresh when HookLooksDead says so.
//
// SetHook, Unhook and the destructor are called on one thread (the GUI
// thread). One hook at a time: SetHook replaces a previous one.
class TWinMouseHook : public IMouseHook {
public:
    TWinMouseHook();
    ~TWinMouseHook() override;
    // Starts the hook thread and returns once it has installed the hook (a
    // handle of its own, not the system's, which the watchdog may replace), or
    // 0 when the system refused the hook or no thread could be started.
    THookHandle SetHook(IMouseHookSink& sink) override;
    // Ends the hook thread and waits for it: no call of the sink is running
    // or will begin once this returns.
    void Unhook(THookHandle hook) override;
    // Only inside the sink's call (where the event is handed over): passes on
    // the event record the system gave the hook, so the point is not used.
    // Elsewhere there is no event to pass on: returns 0.
    intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                          const TPoint& point) override;
    // How often the watchdog looks (1000 ms); set before SetHook.
    void SetWatchdogInterval(uint32_t milliseconds) { FWatchdogInterval = milliseconds; }
    // How often the watchdog has installed the hook afresh, for diagnostics.
    int Reinstalls() const { return FReinstalls.load(); }

private:
    void Stop();

    THookThread* FThread = nullptr;
    THookHandle FHandle = 0;  // of the installed hook, 0 when none
    std::atomic<int> FReinstalls{0};
    THookHandle FNextHandle = 1;
    uint32_t FWatchdogInterval = 1000;
};

// SendInput, one keyboard event per call. Thread-safe.
class TWinKeyInput : public IKeyInput {
public:
    void Press(uint8_t virtualKey) override;
    void Release(uint8_t virtualKey) override;
    // Always true: an event injected by virtual-key code reaches the focused
    // window and the shell as that key whatever the keyboard layout, and no
    // layout takes the Windows, Alt, Control or Tab key away (layouts map
    // scan codes to the keys that type characters).
    bool CanType(uint8_t /*virtualKey*/) override { return true; }
};

// Thread-safe. The hot corner asks from its worker thread, which has no input
// queue of its own: the per-thread GetKeyState/GetKeyboardState would report
// that thread's empty state there, so the physical state is read instead.
class TWinInputState : public IInputState {
public:
    bool ButtonHeld(uint8_t virtualKey) override;
    bool GetKeyboardState(uint8_t table[256]) override;
    bool GetCursorPos(TPoint& point) override;
    // False while the input desktop is not this process's desktop (the secure
    // desktop of a locked workstation, a UAC prompt or the log-on screen
    // takes the input; the program's desktop can no longer be opened as the
    // input desktop then, or its name differs).
    bool MaySendKeys() override;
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
    // WriteFileAtomic that reads the file again right before the move; no
    // file is expected with a move that does not replace.
    bool WriteFileIfUnchanged(const std::filesystem::path& path, const std::string& data,
                              const std::optional<std::string>& expected) override;
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING.
    bool RenameIfFree(const std::filesystem::path& path,
                      const std::filesystem::path& newPath) override;
    void DeleteFile(const std::filesystem::path& path) override;

private:
    bool Replace(const std::filesystem::path& path, const std::string& data,
                 const std::optional<std::string>* expected);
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

// The control channel between starts of one session: the running instance
// offers a hidden window of its own (class "ZestwatchControl"), made on the
// thread that calls Offer and served by that thread's message loop; a later
// start sends it WM_COPYDATA (SendMessageTimeout) and lets it take the
// foreground. A request from a process of another session is refused.
class TWinControlChannel : public IControlChannel {
public:
    TWinControlChannel() = default;
    ~TWinControlChannel() override;
    TWinControlChannel(const TWinControlChannel&) = delete;
    TWinControlChannel& operator=(const TWinControlChannel&) = delete;

    void Offer(IControlRequests& requests) override;
    TControlAnswer AskToShow(int timeoutMs) override;

    // What the window does with one WM_COPYDATA: true when served.
    bool Receive(void* sender, unsigned long long command);

private:
    IControlRequests* FRequests = nullptr;
    void* FWindow = nullptr;
};

// The running executable's VERSIONINFO, first translation.
class TWinVersionResource : public IVersionResource {
public:
    std::string ReadString(const std::string& name) override;
    // The same for any file (tests read a built executable).
    static std::string ReadFileString(const std::filesystem::path& file, const std::string& name);
};

}  // namespace zest::win
