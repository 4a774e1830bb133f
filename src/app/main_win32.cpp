// Zestwatch on Windows: wires the Win32 frontend and services into the core.
#include <string>
#include <vector>

#include "core/Application.h"
#include "core/CommandLine.h"
#include "ports/Toolkit.h"
#include "win32/WinFrontend.h"
#include "win32/WinServices.h"
#include "win32/WinSessionLock.h"
#include "win32/WinText.h"
// Last: the Windows headers' macros would clash with the ports' names.
#include "win32/WinApi.h"

namespace {

std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.push_back(zest::win::Narrow(words[i]));
        LocalFree(words);
    }
    return arguments;
}

// Where a line of the command line goes: the standard handle the starting
// process gave (a pipe, a file), else the console of the process that
// started this one. A GUI program gets no console of its own.
HANDLE OutputHandle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle && handle != INVALID_HANDLE_VALUE) return handle;
    static HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
        return CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return console;
}

std::function<void(const std::string&)> LineWriter(DWORD which) {
    return [which](const std::string& text) {
        HANDLE handle = OutputHandle(which);
        if (handle == INVALID_HANDLE_VALUE) return;
        const std::string line = text + "\r\n";
        DWORD written = 0;
        WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    };
}

int RunClient(const zest::TCommandLine& line) {
    zest::win::TWinControlClient client;
    return zest::RunCommandLine(
        line, client,
        {LineWriter(STD_OUTPUT_HANDLE), LineWriter(STD_ERROR_HANDLE), zest::IClock::UnixNowMs});
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const zest::TCommandLine line = zest::ParseCommandLine(Arguments());
    if (line.Mode != zest::TCommandLine::TMode::Run) return RunClient(line);

    // Shell links are made on this thread, so COM comes before the program.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);

    int status = 0;
    {
        zest::win::TWinMouseHook mouseHook;
        zest::win::TWinKeyInput keyInput;
        zest::win::TWinInputState inputState;
        zest::win::TWinExecutionState executionState;
        zest::win::TWinProcess process;
        zest::win::TWinFolders folders;
        zest::win::TWinFileSystem fileSystem;
        zest::win::TWinStartupEntry startupEntry;
        zest::win::TWinInstanceLock instanceLock;
        zest::win::TWinVersionResource versionResource;
        zest::win::TWinControlChannel control;
        zest::win::TWinFullscreenState fullscreen;
        zest::win::TWinSessionLock sessionLock;
        zest::TSystemServices services{mouseHook,    keyInput,        inputState, executionState,
                                       process,      folders,         fileSystem, startupEntry,
                                       instanceLock, versionResource, control,    fullscreen,
                                       sessionLock};
        zest::win::TWinFrontend frontend;
        status = zest::RunZestwatch(frontend, services);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
