// The main window's start-up, show, close and destruction handlers and the
// tray handlers.
#include "core/MainUnit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Application.h"
#include "core/FormTables.h"
#include "core/SleepPrevention.h"
#include "ports/Path.h"

namespace zest {

TMainZestwatch::TMainZestwatch(const TMainComponents& components, TSettingsForm& settingsForm,
                               TZestGlobals& globals, TSystemServices& system,
                               IWaitClock& waitClock)
    : Window(components.Window),
      StartButton(components.StartButton),
      Timer1(components.Timer1),
      SaveTimer(components.SaveTimer),
      TrayIcon1(components.TrayIcon1),
      HotCornerItem(components.HotCornerItem),
      PreventSleepItem(components.PreventSleepItem),
      StartupItem(components.StartupItem),
      ZestSettings(system.FileSystem, components.Clock),
      HotCorner(globals, system.MouseHook, system.KeyInput, system.InputState, waitClock),
      Startup(system.Folders, system.FileSystem, system.StartupEntry, system.Process),
      FApplication(components.Application),
      FDialogs(components.Dialogs),
      FNotifier(components.Notifier),
      FClock(components.Clock),
      FSettingsForm(settingsForm),
      FGlobals(globals),
      FSystem(system) {
    HotCorner.SetFullscreenState(system.Fullscreen);
    ZestSettings.JSONFileName = TPath("config.json");
    ZestSettings.Formatted = true;
    ZestSettings.StoredValues = StartTexts();
    for (const TChoiceEntry& choice : kChoices)
        ZestSettings.OptionalNames.emplace_back(choice.Entry);
    ZestSettings.OnRestoreProperties = [this] { ZestSettingsRestoreProperties(); };
    ZestSettings.OnSaveProperties = [this] { ZestSettingsSaveProperties(); };
    NoticeLog = [](const std::string& text) {
        std::fprintf(stderr, "zestwatch: %s\n", text.c_str());
    };
    // On a worker: the box waits for the GUI thread's queue.
    HotCorner.SetMissingKeyNotice([this](const std::string& text, bool firstTime) {
        NoticeLog(text);
        if (!firstTime) return;
        FApplication.QueueAsyncCall(
            [this, text](intptr_t) {
                FDialogs.MessageBox("Hot Corner", text, TMsgType::mtInformation, mbOK);
            },
            0);
    });
}

TMainZestwatch::~TMainZestwatch() = default;

bool TMainZestwatch::UniqueInstanceCheck() {
    const std::string name = "tuniqueinstance_" + FSystem.Process.ExecutablePath().FileName();
    try {
        FAnotherInstance = !FSystem.InstanceLock.TryAcquire(name);
    } catch (...) {
        // Unchecked, a second instance would run beside the first (two hot
        // corners, two sleep requests): this one ends, and says why before
        // the end makes every box return at once.
        FDialogs.ReportFailure(DescribeFailure(std::current_exception()));
        FAnotherInstance = true;
        FStartFailed = true;
    }
    if (!FAnotherInstance) {
        FSystem.Control.Offer(*this);
        FOffered = true;
        return false;
    }
    if (!FStartFailed) {
        // A user whose tray icon is hidden, or who starts the program again
        // from the launcher, gets the running instance's window.
        const TControlAnswer answer = FSystem.Control.AskToShow(kInstanceAnswerMs);
        if (!answer.Answered) {
            const auto process =
                answer.ProcessId ? answer.ProcessId : FSystem.InstanceLock.HolderProcessId();
            FDialogs.ReportFailure(
                "Zestwatch is already running" +
                (process ? " (process " + std::to_string(*process) + ")" : std::string()) +
                " but does not answer");
            FStartFailed = true;
        }
    }
    FApplication.Terminate();
    return true;
}

void TMainZestwatch::ShowRequested() { Window.Show(); }

TPath TMainZestwatch::ConfigDirectory() const {
    const TPath executable = FSystem.Process.ExecutablePath();
    if (auto base = FSystem.Folders.LocalAppDataFolder()) return *base / executable.Stem();
    return executable.Parent();
}

void TMainZestwatch::FormCreate() {
    // A restore that fails is reported and the remaining steps still run, so
    // the program comes up with whatever was restored before the failure, the
    // shared values consistent with the settings window's fields, and the
    // focus timer idle.
    FSystem.Process.SetBelowNormalPriority();
    const TPath directory = ConfigDirectory();
    if (!FSystem.FileSystem.DirectoryExists(directory))
        FSystem.FileSystem.CreateDirectory(directory);
    ZestSettings.JSONFileName = directory / "settings.json";
    try {
        ZestSettings.Restore();
    } catch (...) {
        FDialogs.ReportFailure(DescribeFailure(std::current_exception()));
        AdoptFieldValues();
    }
    HotCorner.SetUp(FGlobals.HotCornerSize);
    FGlobals.PrevExecutionState = ES_CONTINUOUS;
    if (HotCornerItem.Checked()) HotCorner.InstallHook();
    if (PreventSleepItem.Checked()) {
        FGlobals.PrevExecutionState = SetPreventSleep(FSystem.ExecutionState, true);
        // No box at start: a start at log-on may come before the session's
        // services, which take the request when they come.
        if (FGlobals.PrevExecutionState == 0) NoticeLog(SleepNotHeldText);
    }
    if (StartupItem.Checked()) ApplyRunOnStartup();
    Timer1.SetEnabled(false);
    FGlobals.CycleNumber = 0;
    FCycleStarted = false;
    FSkipFocusNotice = false;
    FGlobals.ResetRequested = false;
    FSystem.SessionLock.Subscribe([this](bool locked) { SessionLockChanged(locked); });
    AnnounceStatus();
}

void TMainZestwatch::AdoptFieldValues() {
    FGlobals.FocusTime = static_cast<int32_t>(FSettingsForm.FocusTimeLength.Value());
    FGlobals.ShortBreak = static_cast<int32_t>(FSettingsForm.ShortBreakLength.Value());
    FGlobals.LongBreak = static_cast<int32_t>(FSettingsForm.LongBreakLength.Value());
    FGlobals.HotCornerSize = static_cast<int32_t>(FSettingsForm.HotCornerSizeEdit.Value());
    FGlobals.HotCornerDelay.store(static_cast<int32_t>(FSettingsForm.HotCornerDelayEdit.Value()));
    FSettingsForm.FormPaint();
}

void TMainZestwatch::FormShow() {
    Window.SetStyle(Window.Style() & 0xFFFCFFFFu);
    // While hidden, the button's seconds were left behind; a tick at once
    // brings them up to date, and the ticks go on every second.
    if (FCountdown) Timer1.WakeIn(0);
}

void TMainZestwatch::FormClose(TCloseAction& closeAction) { closeAction = TCloseAction::caHide; }

void TMainZestwatch::FormDestroy() {
    WithdrawQuestion();
    FSystem.ExecutionState.SetThreadExecutionState(FGlobals.PrevExecutionState);
    HotCorner.RemoveHook();
    Timer1.SetEnabled(false);
    if (FAnotherInstance) {
        // What this start read goes back only over the file as it read it:
        // the running instance may have saved a change since.
        SaveTimer.SetEnabled(false);
        ZestSettingsSaveProperties();
        ZestSettings.WriteBack();
        return;
    }
    // A file found not valid at start stays where it is, for the user to
    // mend, until the user changes a setting.
    if (ZestSettings.Trouble() == TJSONPropStorage::TTrouble::NotValid && !FUnsavedChange &&
        !SaveTimer.Enabled())
        return;
    SaveSettings();
}

void TMainZestwatch::SaveSettings() {
    SaveTimer.SetEnabled(false);
    ZestSettingsSaveProperties();
    ZestSettings.Save();
    FUnsavedChange = false;
}

void TMainZestwatch::SettingsApplied() {
    for (const char* entry : {"winkey", "focus_time", "short_break", "long_break",
                              "hot_corner_size", "hot_corner_delay"})
        FHeldEntries.erase(entry);
    // A choice the window shows becomes the user's too; an absent one stays
    // absent until the user sets it.
    for (std::size_t i = 0; i < kChoiceCount; ++i)
        if (FSettingsForm.Choices.Checks[i] || FSettingsForm.Choices.Groups[i])
            FHeldEntries.erase(std::string(kChoices[i].Entry));
    FUnsavedChange = true;
    SaveSettings();
}

void TMainZestwatch::SettingEdited(const std::string& entry) {
    FHeldEntries.erase(entry);
    const auto& optional = ZestSettings.OptionalNames;
    if (std::find(optional.begin(), optional.end(), entry) != optional.end())
        FChosenEntries.insert(entry);
    // The choice counts from the moment it is set, within a running phase too.
    if (entry == "prevent_sleep_in_focus") FollowFocusSleep();
    if (entry == "corner") HotCorner.SetCorner(FGlobals.Corner.load());
    FUnsavedChange = true;
    // Enabled anew, so that the period starts again from this edit.
    SaveTimer.SetEnabled(false);
    SaveTimer.SetEnabled(true);
}

void TMainZestwatch::SettingChanged(const std::string& entry) {
    // The tray menu's marks: announced before the save, which may fail.
    AnnounceStatus();
    FHeldEntries.erase(entry);
    FUnsavedChange = true;
    SaveSettings();
}

void TMainZestwatch::SaveTimerTick() { SaveSettings(); }

void TMainZestwatch::SavePendingSettings() {
    if (SaveTimer.Enabled()) SaveTimerTick();
}

void TMainZestwatch::TrayIconClick() {
    if (Window.Visible())
        Window.Hide();
    else
        Window.Show();
}

void TMainZestwatch::SettingsItemClick() { FSettingsForm.Window.Show(); }

void TMainZestwatch::QuitItemClick() { FApplication.Terminate(); }

void TMainZestwatch::ShutdownKeyInput() { HotCorner.Shutdown(); }

}  // namespace zest
