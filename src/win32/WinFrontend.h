// The Win32 frontend: both windows with their controls, the tray icon's menu
// and the message loop, over the rooms of the application object
// (WinApplication), the controls (WinComponents), the boxes (WinDialogs) and
// the tray icon (WinTrayIcon). It builds and lays out the controls and
// forwards their events to the forms' handlers; an error escaping a handler
// gets the failure report and the message loop goes on. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "core/Application.h"

namespace zest::win {

class TWinFrontend : public IFrontend {
public:
    // COM and the common controls are initialised by the caller.
    TWinFrontend();
    // Removes the tray icon and destroys the windows.
    ~TWinFrontend() override;

    TSettingsComponents CreateSettingsWindow() override;
    void BindSettingsForm(TSettingsForm& form) override;
    TMainComponents CreateMainWindow() override;
    void BindMainForm(TMainZestwatch& form) override;
    void RunMessageLoop() override;
    void UnbindForms() override;
    IDialogs& Dialogs() override;

    // For tests: the windows' handles (HWND), null before they are created.
    void* MainWindowHandle() const;
    void* SettingsWindowHandle() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> F;
};

}  // namespace zest::win
