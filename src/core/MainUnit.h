// The main window: the hub that carries the tray menu's handlers, the focus
// cycle, the settings store and the desktop features.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Countdown.h"
#include "core/Desktop.h"
#include "core/JsonPropStorage.h"
#include "core/ZestGlobals.h"
#include "ports/System.h"
#include "ports/Toolkit.h"

namespace zest {

// The main window's components, made by the frontend.
struct TMainComponents {
    IWindow& Window;
    IButton& StartButton;
    ITimer& Timer1;
    IMenuItem& HotCornerItem;
    IMenuItem& PreventSleepItem;
    IMenuItem& StartupItem;
    IApplication& Application;
    IDialogs& Dialogs;
    const IClock& Clock;
};

// All handlers run on the GUI thread. Errors escape as exceptions with a
// user-facing message; the frontend's dispatch shows the failure report.
class TMainZestwatch {
public:
    TMainZestwatch(const TMainComponents& components, TSettingsForm& settingsForm,
                   TZestGlobals& globals, TSystemServices& system);
    ~TMainZestwatch();

    // The single-instance check, made once the components exist and before
    // FormCreate. Returns true when another instance runs, or when the check
    // could not be made (reported first); the application has then been
    // asked to terminate.
    bool UniqueInstanceCheck();

    // Start-up, show, close, tray.
    void FormCreate();
    void FormShow();
    void FormClose(TCloseAction& closeAction);
    void FormDestroy();
    void TrayIconClick();
    void SettingsItemClick();
    void QuitItemClick();

    // The focus cycle.
    void ResetCycleClick();
    void ResetTimerButtonClick();
    void OnTickHandler();
    void StartNextCycle();
    void SetLabelsAndTitle();
    void ShowFocusNotice(intptr_t minutes);
    void ShowShortBreakNotice(intptr_t minutes);
    void ShowLongBreakNotice(intptr_t minutes);

    // The desktop features.
    void HotCornerItemClick();
    void PreventSleepItemClick();
    void StartupItemClick();
    // Brings the startup entry in line with StartupItem's mark. A failure to
    // make the entry clears the mark and is reported, once per attempt.
    void ApplyRunOnStartup();

    // The settings store.
    void ZestSettingsRestoreProperties();
    void ZestSettingsSaveProperties();

    // About.
    void AboutItemClick();

    // The end of the message loop: no key may be sent after this.
    void ShutdownKeyInput();

    IWindow& Window;
    IButton& StartButton;
    ITimer& Timer1;
    IMenuItem& HotCornerItem;
    IMenuItem& PreventSleepItem;
    IMenuItem& StartupItem;
    TJSONPropStorage ZestSettings;
    THotCorner HotCorner;
    TStartupShortcut Startup;

    // Read-only views for the frontend and tests.
    const TCountdown* Countdown() const { return FCountdown.get(); }
    bool CycleStarted() const { return FCycleStarted; }
    bool SkipFocusNotice() const { return FSkipFocusNotice; }
    bool AnotherInstanceRuns() const { return FAnotherInstance; }

private:
    void StartPhase();
    // The notice at the start of a phase of the given kind and length.
    void ShowNotice(TPhaseKind kind, intptr_t minutes);
    // After a failed restore: the shared values take the settings window's
    // field values, which are also what the next save writes.
    void AdoptFieldValues();
    // The configuration folder, with the executable's folder as fallback.
    std::filesystem::path ConfigDirectory() const;

    IApplication& FApplication;
    IDialogs& FDialogs;
    const IClock& FClock;
    TSettingsForm& FSettingsForm;
    TZestGlobals& FGlobals;
    TSystemServices& FSystem;

    std::unique_ptr<TCountdown> FCountdown;
    bool FCycleStarted = false;
    bool FSkipFocusNotice = false;
    bool FAnotherInstance = false;
};

}  // namespace zest
