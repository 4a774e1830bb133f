// What the program's logic needs of the operating system.
//
// Unless a port says otherwise it is used on the GUI thread only, created and
// owned by the platform's main, and outlives the core objects that use it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ports/Path.h"

namespace zest {

// Virtual-key codes (Windows numbering; other adapters map them).
constexpr uint8_t VK_LBUTTON = 0x01;
constexpr uint8_t VK_RBUTTON = 0x02;
constexpr uint8_t VK_TAB = 0x09;
constexpr uint8_t VK_SHIFT = 0x10;
constexpr uint8_t VK_CONTROL = 0x11;
constexpr uint8_t VK_MENU = 0x12;
constexpr uint8_t VK_LWIN = 0x5B;
constexpr uint8_t VK_RWIN = 0x5C;
constexpr uint8_t VK_LCONTROL = 0xA2;
constexpr uint8_t VK_LMENU = 0xA4;

constexpr uint32_t WM_MOUSEMOVE = 0x0200;

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

// Which corner of the corner's monitor is hot.
enum class TCorner : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// Receives every mouse event of the desktop.
//
// Threads: MouseHookProc runs on a thread that the hook adapter owns (the
// "hook thread"), never on the GUI thread, and its calls are serialised
// (never two at once). It must not block: it does only the corner test and
// the start or cancellation of a worker, and calls CallNextHook of its hook
// itself, on the hook thread, before it returns.
class IMouseHookSink {
public:
    virtual ~IMouseHookSink() = default;
    virtual intptr_t MouseHookProc(int code, uint32_t message, const TPoint& point) = 0;
};

using THookHandle = intptr_t;

// The desktop-wide low-level mouse hook. SetHook and Unhook are called on the
// GUI thread only; CallNextHook on the hook thread, by the sink.
class IMouseHook {
public:
    virtual ~IMouseHook() = default;
    // The corner's side, given at start-up before the first SetHook. A hook
    // that sees the pointer only where it is asked to look (on Wayland, over
    // a surface of its own) watches the size x size square at the top-left
    // of the screen; a hook that sees the whole desktop ignores it.
    virtual void SetCornerSize(int32_t /*size*/) {}
    // Which corner is hot: given on the GUI thread before the first SetHook
    // and again whenever the user chooses another, hook installed or not.
    // The sink is told positions in that corner's frame (CornerFramePoint in
    // core/Rect.h): the corner's own pixel of the corner monitor is (0, 0)
    // and both axes point into the monitor, so that the hot square is the
    // same rectangle for every corner. Until it is called: the top-left.
    virtual void SetCorner(TCorner /*corner*/) {}
    // Installs the sink and starts delivering events to it on the hook
    // thread; returns a handle, 0 when the hook cannot be installed. A second
    // SetHook replaces the first. The sink may be called before SetHook has
    // returned (the caller has not stored the handle yet).
    virtual THookHandle SetHook(IMouseHookSink& sink) = 0;
    // Removes a hook; a handle of 0 or of a removed hook does nothing. Once
    // it returns, no call of that hook's sink is running or will begin: it
    // waits for a call in progress, which is short since the sink never
    // blocks.
    virtual void Unhook(THookHandle hook) = 0;
    // Called by the sink inside its MouseHookProc, on the hook thread: passes
    // that event on to the next hook and returns its result.
    virtual intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                                  const TPoint& point) = 0;
};

// Injects keyboard events. Thread-safe: called from the hot corner's workers.
class IKeyInput {
public:
    virtual ~IKeyInput() = default;
    virtual void Press(uint8_t virtualKey) = 0;
    virtual void Release(uint8_t virtualKey) = 0;
    // Whether the current keymap has a key that types `virtualKey` (the chord's first key or
    // VK_TAB). Called on a hot-corner worker before each chord; thread-safe.
    virtual bool CanType(uint8_t /*virtualKey*/) { return true; }
};

// The state of the input devices. Thread-safe: called from the hook thread
// (LeftOrRightButtonHeld, when the pointer enters the corner) and from the
// hot corner's workers, at the same time.
class IInputState {
public:
    virtual ~IInputState() = default;
    // GetKeyState(vk) < 0: the mouse button (VK_LBUTTON, VK_RBUTTON) is held.
    virtual bool ButtonHeld(uint8_t virtualKey) = 0;
    // The left or the right button is held. A service that reads all buttons
    // at once answers with one question.
    virtual bool LeftOrRightButtonHeld() {
        return ButtonHeld(VK_LBUTTON) || ButtonHeld(VK_RBUTTON);
    }
    // Fills a 256-entry table indexed by virtual key, bit 7 set while held.
    // Returns false when the table cannot be read.
    virtual bool GetKeyboardState(uint8_t table[256]) = 0;
    // The pointer's position in the frame of the corner last given to
    // SetCorner, as the hook reports it.
    virtual bool GetCursorPos(TPoint& point) = 0;
    // As IMouseHook::SetCorner, on the GUI thread, at any time.
    virtual void SetCorner(TCorner /*corner*/) {}
    // False while keys must not be sent: the screen is locked or the screen
    // saver runs, or another client holds the keyboard (X11: a grab attempt
    // answers AlreadyGrabbed; a grab of our own is released at once), or (on
    // Windows) the workstation is locked or the input desktop is not the
    // user's. Asked by a worker right before the chord, which is not sent
    // when it answers false. May make a round trip to the display server.
    virtual bool MaySendKeys() { return true; }
};

// Whether the window that has the keyboard focus covers its whole monitor
// (a game, a video, a presentation), for the hot corner's choice to keep
// quiet over it.
enum class TFullscreen : uint8_t { No, Yes, CannotTell };

// Thread-safe: asked on a hot-corner worker right before the chord (never on
// the hook thread), at the same time as the GUI thread runs. May make round
// trips to the display server, as MaySendKeys does. A desktop that gives
// programs no way to know answers CannotTell, and the chord is then sent as
// without the choice.
class IFullscreenState {
public:
    virtual ~IFullscreenState() = default;
    virtual TFullscreen FocusedWindowFullscreen() = 0;
};

// For desktops that cannot tell.
class TUnknownFullscreenState : public IFullscreenState {
public:
    TFullscreen FocusedWindowFullscreen() override { return TFullscreen::CannotTell; }
};

// Execution-state flags.
constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001;
constexpr uint32_t ES_DISPLAY_REQUIRED = 0x00000002;
constexpr uint32_t ES_CONTINUOUS = 0x80000000;

class IExecutionState {
public:
    virtual ~IExecutionState() = default;
    // Replaces the GUI thread's request; returns the previous state, 0 on failure.
    virtual uint32_t SetThreadExecutionState(uint32_t flags) = 0;
};

class IProcess {
public:
    virtual ~IProcess() = default;
    // Lowers the whole process (every thread) to below-normal priority.
    // Failures are not reported.
    virtual void SetBelowNormalPriority() = 0;
    // The running executable's full path; empty when it cannot be determined.
    virtual TPath ExecutablePath() const = 0;
};

class IFolders {
public:
    virtual ~IFolders() = default;
    // The per-user folder under which the program's configuration folder is
    // made (the local application-data folder on Windows, the XDG config
    // folder elsewhere); nullopt when the system names none.
    virtual std::optional<TPath> LocalAppDataFolder() const = 0;
    // The folder whose entries the session starts at log-on (the Startup
    // folder on Windows, XDG autostart elsewhere); nullopt when unknown.
    virtual std::optional<TPath> StartupFolder() const = 0;
};

// What lies at a path, symbolic links followed.
struct TFileInfo {
    enum class TKind {
        Missing,       // nothing there
        Regular,       // a regular file (directly or through links)
        DanglingLink,  // a symbolic link whose target does not exist yet
        Other,         // a folder, device, FIFO or socket (directly or through links)
    };
    TKind Kind = TKind::Missing;
    // Regular files only: the size in bytes, and whether the owner may write
    // it (a file the owner made read-only is kept as it is).
    uint64_t Size = 0;
    bool OwnerWritable = true;
    // Other only: what it is, for messages ("a folder", "a FIFO", ...).
    std::string What;
};

// File operations. Errors are reported by exceptions (std::runtime_error) with
// a message that names the file, where the operation says it throws.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    virtual bool DirectoryExists(const TPath& path) const = 0;
    // Creates every missing level of the folder (on POSIX with mode 0700, as
    // the XDG base-directory rules ask); failures are not reported.
    virtual void CreateDirectory(const TPath& path) = 0;
    // Looks at the path without opening it (a FIFO is never opened here).
    virtual TFileInfo Examine(const TPath& path) const = 0;
    // True only for a file, not a directory.
    virtual bool FileExists(const TPath& path) const = 0;
    // Reads the whole file; throws when it exists but cannot be read, and
    // when it is not a regular file (never blocks on a FIFO).
    virtual std::string ReadFile(const TPath& path) const = 0;
    // Writes atomically: a temporary file in the same folder, flushed to disk,
    // renamed over the old one. On failure throws, removes the temporary file
    // and leaves the old file whole. Throws, writing nothing, when the path
    // holds something other than a regular file. Temporary files that earlier
    // writes of the same path left behind (killed midway) are removed.
    virtual void WriteFileAtomic(const TPath& path, const std::string& data) = 0;
    // WriteFileAtomic, but only while the file still holds `expected`
    // (nullopt: while there is no file at all), compared again right before
    // the rename; returns false, writing nothing, when it no longer does.
    // A file that cannot be read counts as changed.
    virtual bool WriteFileIfUnchanged(const TPath& path, const std::string& data,
                                      const std::optional<std::string>& expected) = 0;
    // Renames the file at `path` (a symbolic link itself, not what it points
    // to) to `newPath` in the same folder, unless something is at `newPath`
    // already: then returns false and nothing moved. The file keeps its
    // content and permissions. Throws naming `path` on any other failure.
    virtual bool RenameIfFree(const TPath& path, const TPath& newPath) = 0;
    // Deletes a file; failures are not reported.
    virtual void DeleteFile(const TPath& path) = 0;
};

// The start-at-log-on entry (a shell link on Windows, a Desktop Entry on XDG
// desktops).
class IStartupEntry {
public:
    virtual ~IStartupEntry() = default;
    // The entry's file name in the startup folder, e.g. "Zestwatch.lnk".
    virtual std::string FileName() const = 0;
    // Writes an entry at `entry` that starts `target` in `workingDirectory`,
    // replacing what is there. Throws std::runtime_error with a message that
    // names the entry when it cannot be written; the old file then stays
    // as it was.
    virtual void Create(const TPath& entry, const TPath& target,
                        const std::string& workingDirectory) = 0;
    // The program that the entry at `entry` starts at log-on; nullopt when
    // it starts none (not an entry of this kind, unreadable, switched off).
    virtual std::optional<TPath> ReadTarget(const TPath& entry) const = 0;
};

// The single-instance name.
class IInstanceLock {
public:
    virtual ~IInstanceLock() = default;
    // Takes the name and holds it until the process ends; false when another
    // running process holds it. Throws std::runtime_error with a user-facing
    // message when the name can be neither taken nor checked.
    virtual bool TryAcquire(const std::string& name) = 0;
    // After TryAcquire has answered false: the process that holds the name,
    // when the lock records it.
    virtual std::optional<uint32_t> HolderProcessId() const { return std::nullopt; }
};

// Whether the user's session is locked, as the desktop tells it.
class ISessionLock {
public:
    virtual ~ISessionLock() = default;
    // Called once, on the GUI thread. From then on `changed` is called on the
    // GUI thread, from the message loop, with true when the session becomes
    // locked and false when it is unlocked again; never twice in a row with
    // the same value. A session found locked when watching begins is told
    // as a change to locked, where the desktop lets the adapter read it. An
    // adapter that cannot watch never calls it.
    virtual void Subscribe(std::function<void(bool locked)> changed) = 0;
};

// The focus timer's state as seen from outside. BreakOver: the question
// whether to go on to the next focus phase is open.
enum class TTimerState : uint8_t { Idle, Focus, ShortBreak, LongBreak, BreakOver };

// A snapshot of the running instance, for callers outside it.
struct TStatus {
    TTimerState State = TTimerState::Idle;
    // Of the running phase, never below 0; 0 when no phase runs.
    uint32_t RemainingSeconds = 0;
    // Unix time in seconds at which the running phase ends; 0 when none runs.
    int64_t PhaseEnds = 0;
    uint32_t Cycle = 0;
    // The running phase stands still (the session is locked and the user
    // chose so): RemainingSeconds stays, PhaseEnds is 0.
    bool Paused = false;
    bool HotCornerActive = false;
    bool PreventSleep = false;
    bool RunOnStartup = false;
    bool operator==(const TStatus&) const = default;
};

// What another process may ask of the running instance, each as the tray
// menu's item of the same name does it.
enum class TControlAction : uint8_t {
    Show = 1,         // the main window shown and brought to the front
    Start,            // Timer > Start/Continue
    Reset,            // Timer > Reset Timer
    Quit,             // Quit
    SetHotCorner,     // Hot Corner, when its mark is not `On` already
    SetPreventSleep,  // Prevent Sleep, when its mark is not `On` already
};

struct TControlRequest {
    TControlAction Action = TControlAction::Show;
    bool On = false;  // for the two Set actions
};

// What a later start of the program, or a client of the channel, may ask of
// the running instance. Called on the GUI thread, from the message loop.
class IControlRequests {
public:
    virtual ~IControlRequests() = default;
    // Shows the main window and brings it to the front, as a click on the
    // tray icon does for a hidden window.
    virtual void ShowRequested() = 0;
    // Takes a request and returns at once; the request is acted on from the
    // application's queue, so that a box it opens never holds the answer.
    virtual void ControlRequested(const TControlRequest& request) {
        if (request.Action == TControlAction::Show) ShowRequested();
    }
    virtual TStatus Status() const { return {}; }
};

// The running instance's answer to a later start.
struct TControlAnswer {
    bool Answered = false;
    // The running instance's process, when the channel knows it.
    std::optional<uint32_t> ProcessId;
};

// The channel between the instance that holds the single-instance name and
// later starts of the same user's program (on Linux a name on the session
// bus, on Windows a message to the instance's hidden window).
class IControlChannel {
public:
    virtual ~IControlChannel() = default;
    // Offers `requests` to later starts until the process ends; `requests`
    // outlives the channel's use. Failures are not reported: a later start
    // then finds nobody to answer.
    virtual void Offer(IControlRequests& requests) = 0;
    // Asks the running instance to show its main window. Blocks the GUI
    // thread at most `timeoutMs`, which includes the wait for an instance
    // still starting to offer its channel.
    virtual TControlAnswer AskToShow(int timeoutMs) = 0;
    // After Offer: the status (the offered requests' Status()) has changed in
    // its state, phase, cycle or a mark. A channel that announces changes
    // does so here; the remaining seconds alone never call it.
    virtual void StatusChanged() {}
};

// The command line's side of the channel: a process that is not the running
// instance asks it. Used on the thread that made it; each call blocks at
// most a few seconds.
class IControlClient {
public:
    virtual ~IControlClient() = default;
    // The running instance's status; nullopt when none runs or it does not
    // answer.
    virtual std::optional<TStatus> ReadStatus() = 0;
    // False when no instance runs or it does not take the request.
    virtual bool Send(const TControlRequest& request) = 0;
    enum class TWait : uint8_t { Changed, TimedOut, Gone };
    // Waits up to `timeoutMs` for the status to change. Changed: it may have
    // (a client that cannot wait for the change itself says so after a short
    // while); Gone: the instance has ended.
    virtual TWait WaitForChange(int timeoutMs) = 0;
    // Asked after a read or a request that got no answer: the process that
    // holds the channel's name all the same (0 when the channel cannot tell
    // which), or nullopt when none holds it and so none runs.
    virtual std::optional<uint32_t> HoldingProcess() = 0;
};

// The executable's own version resource.
class IVersionResource {
public:
    virtual ~IVersionResource() = default;
    // A string of the running executable's version resource, read afresh on
    // every call; empty when the entry is absent. Throws when the resource
    // cannot be read.
    virtual std::string ReadString(const std::string& name) = 0;
};

// Every system service the core uses, wired by the platform's main.
struct TSystemServices {
    IMouseHook& MouseHook;
    IKeyInput& KeyInput;
    IInputState& InputState;
    IExecutionState& ExecutionState;
    IProcess& Process;
    IFolders& Folders;
    IFileSystem& FileSystem;
    IStartupEntry& StartupEntry;
    IInstanceLock& InstanceLock;
    IVersionResource& VersionResource;
    IControlChannel& Control;
    IFullscreenState& Fullscreen;
    ISessionLock& SessionLock;
};

}  // namespace zest
