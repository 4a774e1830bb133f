// The whole core wired to fakes: both forms with their components, the
// process-wide values and every system service.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/FakeWaitClock.h"
#include "support/Fakes.h"

namespace zest::test {

// A settings document whose entries are `members` (JSON member text, e.g.
// R"("focus_time": "90")") at their place under TApplication/MainZestwatch.
inline std::string NestedSettings(const std::string& members) {
    return R"({"TApplication": {"MainZestwatch": {)" + members + "}}}";
}

struct TSettingsFakes {
    FakeWindow Window;
    FakeButton ApplySettingsButton;
    FakeTextField FocusTimeLength, HotCornerDelayEdit, HotCornerSizeEdit, LongBreakLength,
        ShortBreakLength;
    FakeRadioGroup WinkeyRadioGroup;
    // The "More" page, laid out from kChoices.
    FakeRadioGroup NoticesRadioGroup, CornerRadioGroup;
    FakeCheckBox PauseWhenLockedCheck, CornerInFullscreenCheck, PreventSleepInFocusCheck;
    TSettingsFakes() {
        NoticesRadioGroup.FItems = {"Boxes", "Desktop notifications"};
        CornerRadioGroup.FItems = {"Top left", "Top right", "Bottom left", "Bottom right"};
        Window.Name = "SettingsForm";
        Window.FCaption = "Settings";
        // The fields' values before the restore.
        FocusTimeLength.FText = "25";
        ShortBreakLength.FText = "5";
        LongBreakLength.FText = "15";
        HotCornerSizeEdit.FText = "1";
        HotCornerDelayEdit.FText = "100";
    }
    TSettingsComponents Components() {
        return {Window,
                ApplySettingsButton,
                FocusTimeLength,
                HotCornerDelayEdit,
                HotCornerSizeEdit,
                LongBreakLength,
                ShortBreakLength,
                WinkeyRadioGroup,
                {{nullptr, &PauseWhenLockedCheck, &CornerInFullscreenCheck, nullptr,
                  &PreventSleepInFocusCheck},
                 {&NoticesRadioGroup, nullptr, nullptr, &CornerRadioGroup, nullptr}}};
    }
};

struct TMainFakes {
    FakeWindow Window;
    FakeButton StartButton;
    FakeTimer Timer1, SaveTimer;
    FakeMenuItem HotCornerItem, PreventSleepItem, StartupItem;
    FakeApplication Application;
    FakeDialogs Dialogs;
    FakeNotifier Notifier;
    FakeClock Clock;
    FakeTrayIcon TrayIcon1;
    TMainFakes() {
        Window.Name = "MainZestwatch";
        Window.FCaption = "Zestwatch";
        StartButton.FCaption = "Click to start";
        Timer1.FEnabled = true;  // on in the form; FormCreate switches it off
        HotCornerItem.FChecked = true;
    }
    TMainComponents Components() {
        return {Window,      StartButton, Timer1, HotCornerItem, PreventSleepItem, StartupItem,
                Application, Dialogs,     Clock,  SaveTimer,     TrayIcon1,        Notifier};
    }
};

struct TSystemFakes {
    FakeMouseHook MouseHook;
    FakeKeyInput KeyInput;
    FakeInputState InputState;
    FakeExecutionState ExecutionState;
    FakeProcess Process;
    FakeFolders Folders;
    FakeFileSystem FileSystem;
    FakeStartupEntry StartupEntry;
    FakeInstanceLock InstanceLock;
    FakeVersionResource VersionResource;
    FakeControlChannel Control;
    FakeSessionLock SessionLock;
    // The hot corner's time: it stands still unless a test moves it on.
    FakeWaitClock WaitClock;
    FakeFullscreenState Fullscreen;
    TSystemFakes() { StartupEntry.FileSystem = &FileSystem; }
    TSystemServices Services() {
        return {MouseHook, KeyInput,   InputState,   ExecutionState, Process,
                Folders,   FileSystem, StartupEntry, InstanceLock,   VersionResource,
                Control,   Fullscreen, SessionLock};
    }
    void SetLog(TCallLog& log) {
        MouseHook.Log = &log;
        ExecutionState.Log = &log;
        Process.Log = &log;
        FileSystem.Log = &log;
        InstanceLock.Log = &log;
        StartupEntry.Log = &log;
        Control.Log = &log;
    }
};

// Both forms made as at start-up, before FormCreate runs.
struct TTestWorld {
    TCallLog Log;
    TSystemFakes Sys;
    TSystemServices Services = Sys.Services();
    TZestGlobals Globals;
    TSettingsFakes SettingsUi;
    TMainFakes MainUi;
    TSettingsForm Settings{SettingsUi.Components(), Globals};
    TMainZestwatch Main{MainUi.Components(), Settings, Globals, Services, Sys.WaitClock};

    TTestWorld() {
        Sys.SetLog(Log);
        MainUi.Window.Log = &Log;
        MainUi.Dialogs.Log = &Log;
        MainUi.Notifier.Log = &Log;
        MainUi.Application.Log = &Log;
        SettingsUi.Window.Log = &Log;
        Settings.SetMainWindow(&Main);
        MainUi.Window.OnShow = [this] { Main.FormShow(); };
        SettingsUi.Window.OnShow = [this] { Settings.FormShow(); };
    }
    // A settings file holding the given entries, as the next restore reads it.
    void StoreSettings(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string members;
        for (const auto& [name, text] : entries)
            members += (members.empty() ? "\"" : ", \"") + name + "\": \"" + text + "\"";
        StoreSettingsMembers(members);
    }
    // A settings file holding `members` as NestedSettings places them.
    void StoreSettingsMembers(const std::string& members) {
        Sys.FileSystem.Files[SettingsFile()] = NestedSettings(members);
    }
    // The settings file's path for the fake folders, built the way the core
    // builds it, so that its text (with the platform's separators) is the one
    // the core's messages quote.
    TPath SettingsFile() const { return TPath("/home/u/.config") / "zestwatch" / "settings.json"; }
};

}  // namespace zest::test
