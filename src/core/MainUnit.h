// The main window: the hub that carries the tray menu's handlers, the focus
// cycle, the settings store and the desktop features.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Countdown.h"
#include "core/HotCorner.h"
#include "core/JsonPropStorage.h"
#include "core/StartupShortcut.h"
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
    // Settles edits of the settings window before they are saved: a period of
    // about a second (kSaveDelayMs), enabled anew by every edit.
    ITimer& SaveTimer;
    ITrayIcon& TrayIcon1;
    // Where the phase notices and the break-over question go when the user
    // chose desktop notifications.
    INotifier& Notifier;
};

// How long the settings window's edits settle before they are saved.
constexpr int kSaveDelayMs = 1000;
// How long a second start waits for the running instance to answer.
constexpr int kInstanceAnswerMs = 2000;

// All handlers run on the GUI thread. Errors escape as exceptions with a
// user-facing message; the frontend's dispatch shows the failure report.
class TMainZestwatch : public IControlRequests {
public:
    // `waitClock` times the hot corner (see THotCorner) and outlives this.
    TMainZestwatch(const TMainComponents& components, TSettingsForm& settingsForm,
                   TZestGlobals& globals, TSystemServices& system,
                   IWaitClock& waitClock = SteadyWaitClock());
    ~TMainZestwatch() override;

    // The single-instance check, made once the components exist and before
    // FormCreate. The first instance offers its control channel. A later
    // start asks the running instance to show its main window. Returns true
    // when another instance runs, or when the check could not be made or the
    // running instance did not answer (reported first, see StartFailed); the
    // application has then been asked to terminate.
    bool UniqueInstanceCheck();
    // The start ends at once, with status 1, without the creation steps
    // that touch the desktop: the lock could not be checked, or the running
    // instance did not answer.
    bool StartFailed() const { return FStartFailed; }

    // A later start asked for the main window.
    void ShowRequested() override;
    // Another process's request: queued, then run by the handler of the tray
    // menu's item of the same name, so that marks and saves happen exactly as
    // for a click.
    void ControlRequested(const TControlRequest& request) override;
    // The remaining seconds are read from the countdown at each call.
    TStatus Status() const override;
    // The session was locked or unlocked (ISessionLock). With the choice to
    // pause on: a running phase stands still while locked and goes on from
    // where it stood when unlocked; a phase that starts while locked starts
    // standing still. Idle or asking "Break Over", nothing changes. An
    // unlock always lets a standing phase go on, even when the choice was
    // switched off in between.
    void SessionLockChanged(bool locked);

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

    // The settings store. The restore applies every entry it can convert; one
    // that does not convert takes its start text instead, and at the end the
    // restore throws one error that names each such entry, its text, the
    // value used instead and the file.
    void ZestSettingsRestoreProperties();
    void ZestSettingsSaveProperties();
    // A setting the user changed in the settings window (`entry` names it):
    // saved once the edits have settled (SaveTimer).
    void SettingEdited(const std::string& entry);
    // A setting the user changed from the tray menu: saved at once.
    void SettingChanged(const std::string& entry);
    // "Apply" of the settings window: what the window shows is saved, and
    // so becomes the user's (no entry it shows is held any more).
    void SettingsApplied();
    // SaveTimer's tick: the settled edits are saved.
    void SaveTimerTick();
    // The save of a change: the values gathered, then the file written. Edits
    // still settling are saved with it (SaveTimer is stopped).
    void SaveSettings();
    // Saves edits still waiting to settle; nothing when none wait. For an
    // end that cannot wait for the timer (the display connection lost).
    void SavePendingSettings();

    // About.
    void AboutItemClick();

    // The end of the message loop: no key may be sent after this.
    void ShutdownKeyInput();

    // Writes a notice that needs no answer where a start from a terminal or a
    // session log keeps it (standard error, "zestwatch: <text>"). Called on the
    // GUI thread and on the hot corner's workers; tests replace it before
    // FormCreate.
    std::function<void(const std::string&)> NoticeLog;

    IWindow& Window;
    IButton& StartButton;
    ITimer& Timer1;
    ITimer& SaveTimer;
    ITrayIcon& TrayIcon1;
    IMenuItem& HotCornerItem;
    IMenuItem& PreventSleepItem;
    IMenuItem& StartupItem;
    TJSONPropStorage ZestSettings;
    THotCorner HotCorner;
    TStartupShortcut Startup;

    // The entries' names and start texts, in table order.
    static const std::vector<std::pair<std::string, std::string>>& StartTexts();

    // Read-only views for the frontend and tests.
    const TCountdown* Countdown() const { return FCountdown.get(); }
    bool CycleStarted() const { return FCycleStarted; }
    bool SkipFocusNotice() const { return FSkipFocusNotice; }
    bool AnotherInstanceRuns() const { return FAnotherInstance; }
    // Entries whose text in the file could not be applied, with that text:
    // saves keep it until the user sets the value.
    const std::map<std::string, std::string>& HeldEntries() const { return FHeldEntries; }
    // The optional entries that saves write.
    const std::set<std::string>& ChosenEntries() const { return FChosenEntries; }

private:
    // Tells the control channel when the status differs from what it last
    // told, in anything but the remaining seconds. Called after every step
    // that may change the state, the phase, the cycle or a mark.
    void AnnounceStatus();
    void StartPhase();
    // A new countdown for `cycle`, and the Unix time at which it ends; made
    // standing still when the session is locked and the choice says so.
    void StartCountdown(int32_t cycle);
    // FPhaseEnds from the countdown's seconds left, counted from now.
    void SetPhaseEnds();
    // Back to the start of the cycle, idle, with no reset left pending.
    void ResetCycle();
    // Asks Timer1 for the next tick that has something to do: every second
    // while the window shows the countdown or a reset waits, otherwise only
    // for the tray hint's minute and the phase's end.
    void ScheduleTick();
    // Sleep prevented during focus phases only: takes the request while a
    // focus phase runs and the choice is on without the Prevent Sleep mark
    // (the mark's request stands on its own), releases it otherwise.
    void FollowFocusSleep();
    // The notice at the start of a phase of the given kind and length.
    void ShowNotice(TPhaseKind kind, intptr_t minutes);
    // The break is over: the question whether the next focus phase starts.
    void AskBreakOver();
    void BreakOverAnswered(bool ok);
    // Takes an open break-over notification off the desktop: the user has
    // acted (start, reset, quit) before answering it, and its answer no
    // longer applies.
    void WithdrawQuestion();
    // After a failed restore: the shared values take the settings window's
    // field values, which are also what the next save writes.
    void AdoptFieldValues();
    // The configuration folder, with the executable's folder as fallback.
    TPath ConfigDirectory() const;

    IApplication& FApplication;
    IDialogs& FDialogs;
    INotifier& FNotifier;
    const IClock& FClock;
    TSettingsForm& FSettingsForm;
    TZestGlobals& FGlobals;
    TSystemServices& FSystem;

    std::unique_ptr<TCountdown> FCountdown;
    bool FCycleStarted = false;
    bool FSkipFocusNotice = false;
    bool FAnotherInstance = false;
    // A change of the user's that no save has written yet.
    bool FUnsavedChange = false;
    bool FStartFailed = false;
    // The control channel is offered: status changes are announced.
    bool FOffered = false;
    // The "Break Over" question is open.
    bool FBreakOverAsked = false;
    int64_t FPhaseEnds = 0;
    // As ISessionLock last told.
    bool FSessionLocked = false;
    std::optional<TStatus> FAnnounced;
    // The break-over notification waiting for its answer; the serial tells
    // its answer from a withdrawn question's.
    bool FQuestionOpen = false;
    uint32_t FQuestionSerial = 0;
    std::map<std::string, std::string> FHeldEntries;
    // The optional entries the user has: found in the file, or set in the
    // settings window. Only these are saved.
    std::set<std::string> FChosenEntries;
    // The request FollowFocusSleep took, and the state before it.
    bool FFocusSleepHeld = false;
    uint32_t FFocusSleepPrevious = ES_CONTINUOUS;
};

}  // namespace zest
