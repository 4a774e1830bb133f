// The program's start and end, in order, over a frontend and the system.
#pragma once

#include "core/MainUnit.h"
#include "core/ZestGlobals.h"
#include "ports/System.h"

namespace zest {

// What the start and end need of a frontend besides the component ports.
// Before RunZestwatch is called the frontend has initialised the toolkit, set
// windows to scale from 120 dpi to the monitor, and switched off showing a
// window when the loop starts.
class IFrontend {
public:
    virtual ~IFrontend() = default;
    // Makes the settings window's system window, hidden, and its components.
    virtual TSettingsComponents CreateSettingsWindow() = 0;
    // From here on the frontend forwards the window's events to the form.
    virtual void BindSettingsForm(TSettingsForm& form) = 0;
    // Makes the main window (hidden), its components, the tray icon and menu.
    virtual TMainComponents CreateMainWindow() = 0;
    virtual void BindMainForm(TMainZestwatch& form) = 0;
    // Runs the message loop until the application is asked to terminate.
    virtual void RunMessageLoop() = 0;
    // Stops forwarding events; called before the forms are destroyed.
    virtual void UnbindForms() = 0;
    // The failure report for errors of the creation and destruction handlers.
    virtual IDialogs& Dialogs() = 0;
};

// Runs the program from the creation of the settings window to the end of the
// main window's destruction handler. Returns the process's exit status.
int RunZestwatch(IFrontend& frontend, TSystemServices& system);

// The orderly end of the main form, after the loop or when the session ends:
// switches the key input off, stops the frontend's event forwarding, then runs
// the main window's destruction handler (its error gets the failure report).
void ShutdownZestwatch(IFrontend& frontend, TMainZestwatch& mainForm);

// Runs a handler; an error escaping it gets the failure report.
template <typename Handler>
void RunReported(IDialogs& dialogs, Handler&& handler);

}  // namespace zest

#include <exception>
#include <string>

namespace zest {

std::string DescribeFailure(std::exception_ptr failure);

template <typename Handler>
void RunReported(IDialogs& dialogs, Handler&& handler) {
    try {
        handler();
    } catch (...) {
        dialogs.ReportFailure(DescribeFailure(std::current_exception()));
    }
}

}  // namespace zest
