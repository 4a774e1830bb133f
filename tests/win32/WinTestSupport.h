// Helpers of the Windows tests: temporary folders, files, waiting for
// conditions while serving this thread's messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ports/Path.h"

namespace zest::win::test {

// The ports' paths and std::filesystem's (the tests build paths with the
// library; the adapters take the ports' UTF-8 paths).
TPath PortPath(const std::filesystem::path& path);
std::filesystem::path FsPath(const TPath& path);

// A fresh folder under the user's temporary folder, removed with its contents
// at the end of the test.
class TTempFolder {
public:
    explicit TTempFolder(const std::wstring& name);
    ~TTempFolder();
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// The folder of the running test executable (the build's bin folder).
std::filesystem::path BinFolder();

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& data);

// Serves this thread's messages until the condition holds or the time is up;
// returns the condition's last value.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A shell link read back through IShellLinkW::Load.
struct TLinkContents {
    std::wstring Target, WorkingDirectory;
    std::wstring ItemTarget;  // the target as the link's item list names it
};
TLinkContents ReadLink(const std::filesystem::path& link);

// A window's text, also of another process's window (which gets two seconds
// to answer).
std::wstring TextOf(void* window);

// A process started by CreateProcessW; the caller closes both handles.
struct TStartedProcess {
    bool Started = false;
    void* Process = nullptr;
    void* Thread = nullptr;
    uint32_t Id = 0;
};
// Starts a program given by its path with the arguments, in the program's
// folder; given no path, the arguments are the whole command line, whose
// first word names the program, and it starts in this process's folder.
TStartedProcess StartProcess(const std::filesystem::path& program, const std::wstring& arguments);

// Moves the pointer to a screen position by an absolute SendInput move, as a
// user's mouse would (low-level hooks see it).
void MovePointer(int x, int y);

// Clicks at a screen position with the left or the right button (SendInput).
void ClickAt(int x, int y, bool right = false);

// The notification area of the virtual desktop's taskbar draws its icons
// itself, right-aligned, one small icon plus a border each; the program's
// icon is the only one, so it is the rightmost: its centre.
void TrayIconPosition(long& x, long& y);

// Moves the X server's pointer over the virtual desktop with xdotool, which
// Wine starts as a Unix program, and waits until this process sees it there.
// Under Wine a SendInput move from another process reaches the program's
// hook, but GetCursorPos in the program can still report the X pointer's old
// place; a user's mouse moves the X pointer itself.
bool MoveXPointer(int x, int y);

// Records the keys typed anywhere on the desktop, in order, through a
// low-level keyboard hook of this thread (served by WaitFor). One at a time.
class TKeyRecorder {
public:
    TKeyRecorder();
    ~TKeyRecorder();
    TKeyRecorder(const TKeyRecorder&) = delete;
    TKeyRecorder& operator=(const TKeyRecorder&) = delete;
    bool Installed() const { return FHook != nullptr; }
    // Virtual key and whether it went down.
    std::vector<std::pair<uint32_t, bool>> Keys;

private:
    void* FHook = nullptr;
};

// Another program's low-level mouse hook, installed after the program's (so
// called first), that passes nothing on: the program's hook is then never
// called again, as when the system has dropped it. Served by this thread's
// message loop (WaitFor).
class TSwallowingMouseHook {
public:
    TSwallowingMouseHook();
    ~TSwallowingMouseHook();
    TSwallowingMouseHook(const TSwallowingMouseHook&) = delete;
    TSwallowingMouseHook& operator=(const TSwallowingMouseHook&) = delete;
    bool Installed() const { return FHook != nullptr; }

private:
    void* FHook = nullptr;
};

}  // namespace zest::win::test
