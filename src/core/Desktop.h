// The desktop features: hot corner, sleep prevention, start at log-on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/ZestGlobals.h"
#include "ports/System.h"

namespace zest {

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// Left <= x < Right and Top <= y < Bottom.
bool PtInRect(const TRect& rect, const TPoint& point);

// The hot corner: the hook procedure runs on the GUI thread; one short-lived
// worker per visit waits the delay and may send the chord.
class THotCorner : public IMouseHookSink {
public:
    THotCorner(TZestGlobals& globals, IMouseHook& mouseHook, IKeyInput& keyInput,
               IInputState& inputState);
    ~THotCorner() override;

    // Start-up: HotCornerRect from the size, no trigger pending.
    void SetUp(int32_t hotCornerSize);
    void InstallHook();
    // Removes the hook, whether or not one is installed.
    void RemoveHook();
    intptr_t MouseHookProc(int code, uint32_t message, const TPoint& point) override;
    // End of the message loop: cancels a pending trigger and waits for every
    // worker, so that no key is sent after this returns.
    void Shutdown();

    TRect HotCornerRect;
    THookHandle MouseHook = 0;

private:
    TZestGlobals& FGlobals;
    IMouseHook& FMouseHook;
    IKeyInput& FKeyInput;
    IInputState& FInputState;
};

// Switches the request to keep the display and the system awake; returns the
// previous execution state (0 on failure).
uint32_t SetPreventSleep(IExecutionState& executionState, bool on);

// The start-at-log-on entry, named after the program, pointing to the running
// executable.
class TStartupShortcut {
public:
    TStartupShortcut(IFolders& folders, IFileSystem& fileSystem, IStartupEntry& entry,
                     IProcess& process);
    // nullopt when the startup folder cannot be determined; then nothing is
    // created or deleted.
    std::optional<std::filesystem::path> StartupShortcutPath() const;
    bool StartupShortcutExists() const;
    void CreateStartupShortcut();
    void DeleteStartupShortcut();
    void SetRunOnStartup(bool on);

private:
    IFolders& FFolders;
    IFileSystem& FFileSystem;
    IStartupEntry& FEntry;
    IProcess& FProcess;
};

}  // namespace zest
