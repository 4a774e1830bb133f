// Zestwatch on Windows: wires the Win32 frontend and services into the core.
#include "core/Application.h"
#include "win32/WinFrontend.h"
#include "win32/WinServices.h"
// Last: the Windows headers' macros would clash with the ports' names.
#include "win32/WinApi.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Shell links are made on this thread, so COM comes before the program.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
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
        zest::TSystemServices services{mouseHook,    keyInput,        inputState, executionState,
                                       process,      folders,         fileSystem, startupEntry,
                                       instanceLock, versionResource, control,    fullscreen};
        zest::win::TWinFrontend frontend;
        status = zest::RunZestwatch(frontend, services);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
