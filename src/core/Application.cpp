#include "core/Application.h"

#include <stdexcept>

namespace zest {

std::string DescribeFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

int RunZestwatch(IFrontend& frontend, TSystemServices& system) {
    TZestGlobals globals;
    IDialogs& dialogs = frontend.Dialogs();

    // The settings window comes first: its fields must exist when the main
    // window's creation restores the settings into them.
    TSettingsForm settingsForm(frontend.CreateSettingsWindow(), globals);
    RunReported(dialogs, [&] { settingsForm.FormCreate(); });
    frontend.BindSettingsForm(settingsForm);

    TMainZestwatch mainForm(frontend.CreateMainWindow(), settingsForm, globals, system);
    settingsForm.SetMainWindow(&mainForm);
    frontend.BindMainForm(mainForm);
    mainForm.UniqueInstanceCheck();
    if (mainForm.StartFailed()) {
        // Nothing of the start may touch the desktop: no hook, no sleep
        // request, no startup entry and no settings write.
        frontend.UnbindForms();
        settingsForm.SetMainWindow(nullptr);
        return 1;
    }
    RunReported(dialogs, [&] { mainForm.FormCreate(); });

    frontend.RunMessageLoop();

    ShutdownZestwatch(frontend, mainForm);
    settingsForm.SetMainWindow(nullptr);
    return 0;
}

void ShutdownZestwatch(IFrontend& frontend, TMainZestwatch& mainForm) {
    // Module shutdown: the key input goes first, so no chord can be sent once
    // the loop has ended; then the windows are destroyed.
    mainForm.ShutdownKeyInput();
    frontend.UnbindForms();
    RunReported(frontend.Dialogs(), [&] { mainForm.FormDestroy(); });
}

}  // namespace zest
