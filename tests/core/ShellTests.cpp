// Start-up, window handling and shutdown of the main window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestWorld.h"

namespace zest::test {
namespace {

using ::testing::ElementsAre;

// Keeps the order of the remaining calls. rfind with position 0 matches only at the start of an
// entry, so a prefix found further inside does not drop it.
std::vector<std::string> Without(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) != 0) kept.push_back(c);
    return kept;
}

// Only the first two calls have fixed places here. That the hook comes after them and before the
// message loop is checked by the RunZestwatch test.
TEST(Shell, FormCreateRunsItsStepsInOrderAndLeavesTheTimerIdle) {
    TTestWorld w;
    // Both values are set wrong on purpose, so the checks below show that FormCreate resets them
    // and does not merely find them at their defaults.
    w.Globals.CycleNumber = 7;
    w.Globals.ResetRequested = true;
    w.Main.FormCreate();

    const auto& calls = w.Log.Calls;
    // ASSERT ends the test here if the log is too short, before the entries are indexed.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetBelowNormalPriority");
    EXPECT_EQ(calls[1], "CreateDirectory /home/u/.config/zestwatch");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetHook"), calls.end());
    EXPECT_EQ(w.Main.ZestSettings.JSONFileName, w.SettingsFile());
    EXPECT_FALSE(w.MainUi.Timer1.Enabled());
    EXPECT_EQ(w.Globals.CycleNumber, 0);
    EXPECT_FALSE(w.Globals.ResetRequested);
    EXPECT_FALSE(w.Main.CycleStarted());
    EXPECT_EQ(w.Globals.PrevExecutionState, ES_CONTINUOUS);
    // The captions are the form's own; nothing is shown.
    EXPECT_EQ(w.MainUi.StartButton.Caption(), "Click to start");
    EXPECT_EQ(w.MainUi.Window.Caption(), "Zestwatch");
    EXPECT_FALSE(w.MainUi.Window.Visible());
    EXPECT_FALSE(w.SettingsUi.Window.Visible());
    // Writing only happens at exit or on Apply.
    EXPECT_TRUE(w.Sys.FileSystem.Files.empty());
}

TEST(Shell, ExistingConfigDirectoryIsNotCreatedAgain) {
    TTestWorld w;
    w.Sys.FileSystem.Directories.insert("/home/u/.config/zestwatch");
    w.Main.FormCreate();
    // Filtering leaves the log unchanged only if no entry starts with "CreateDirectory".
    EXPECT_TRUE(Without(w.Log.Calls, "CreateDirectory") == w.Log.Calls);
}

TEST(Shell, WithoutAConfigFolderTheSettingsLieBesideTheExecutable) {
    TTestWorld w;
    // With no value for this folder, the path is built from the executable's own folder. That
    // folder is entered as existing on the next line.
    w.Sys.Folders.LocalAppData.reset();
    w.Sys.FileSystem.Directories.insert("/opt/zestwatch");
    w.Main.FormCreate();
    EXPECT_EQ(w.Main.ZestSettings.JSONFileName, TPath("/opt/zestwatch/settings.json"));
}

// Terminated is only a request. A caller that goes on to FormCreate and FormDestroy must still get
// a working pair, including the settings file written at the end.
TEST(Shell, SecondInstanceStillCreatesAndDestroysButAsksToTerminate) {
    TTestWorld w;
    w.Sys.InstanceLock.Taken = true;
    EXPECT_TRUE(w.Main.UniqueInstanceCheck());
    EXPECT_THAT(w.Sys.InstanceLock.Names, ElementsAre("tuniqueinstance_zestwatch"));
    EXPECT_TRUE(w.MainUi.Application.Terminated());
    w.Main.FormCreate();
    EXPECT_EQ(w.Sys.Process.PriorityLowered, 1);
    w.Main.FormDestroy();
    EXPECT_TRUE(w.Sys.FileSystem.FileExists(w.SettingsFile()));
    EXPECT_FALSE(w.MainUi.Window.Visible());
}

// A lock that cannot be checked is treated like a taken one: AnotherInstanceRuns is true although
// no other instance was found. This way two copies never run because of a doubtful answer.
TEST(Shell, AStartThatCannotCheckForAnotherInstanceSaysSoAndEnds) {
    TTestWorld w;
    w.Sys.InstanceLock.Unusable = true;
    EXPECT_TRUE(w.Main.UniqueInstanceCheck());
    EXPECT_THAT(w.MainUi.Dialogs.Failures,
                ElementsAre("Cannot check whether Zestwatch is already running."));
    EXPECT_TRUE(w.MainUi.Application.Terminated());
    EXPECT_TRUE(w.Main.AnotherInstanceRuns());
}

TEST(Shell, FirstInstanceTakesTheNameAndRuns) {
    TTestWorld w;
    EXPECT_FALSE(w.Main.UniqueInstanceCheck());
    EXPECT_FALSE(w.MainUi.Application.Terminated());
    EXPECT_FALSE(w.Main.StartFailed());
    EXPECT_TRUE(w.Sys.Control.Asked.empty());
    // The main form itself is what the channel gets, so a later request from another start arrives
    // at its ShowRequested.
    EXPECT_EQ(w.Sys.Control.Offered, &w.Main);
}

TEST(Shell, AShowRequestShowsTheMainWindowAndNeverHidesIt) {
    TTestWorld w;
    w.Main.UniqueInstanceCheck();
    // The second round meets a window that is already visible. A handler that toggled, as
    // TrayIconClick does, would pass the first round and hide the window in the second.
    for (int request = 0; request < 2; ++request) {
        w.Sys.Control.Offered->ShowRequested();
        EXPECT_TRUE(w.MainUi.Window.Visible()) << "request " << request;
    }
}

// The holder of the name answers here, so the second start ends without a report and StartFailed
// stays false. RefusedStart below covers a holder that stays silent.
TEST(Shell, ASecondStartAsksTheRunningInstanceToShowItsWindowAndOffersNothing) {
    TTestWorld w;
    w.Sys.InstanceLock.Taken = true;
    EXPECT_TRUE(w.Main.UniqueInstanceCheck());
    EXPECT_THAT(w.Sys.Control.Asked, ElementsAre(2000));
    EXPECT_EQ(w.Sys.Control.Offered, nullptr);
    EXPECT_FALSE(w.Main.StartFailed());
    EXPECT_TRUE(w.MainUi.Dialogs.Failures.empty());
}

TEST(Shell, ARefusedSecondStartNeverTouchesTheStartupEntry) {
    // Run on startup is on and the entry names another copy of the program:
    // the instance that holds the name would mend it; a refused one leaves it.
    TTestWorld w;
    w.StoreSettings({{"run_on_startup", "1"}});
    const auto entry = TPath("/home/u/.config/autostart/Zestwatch.desktop");
    w.Sys.FileSystem.Files[entry] = FakeStartupEntry::EntryText("/elsewhere/zestwatch");
    w.Sys.InstanceLock.Taken = true;
    // The check has to come before FormCreate, because its result decides whether the restore of
    // "run_on_startup" may touch the entry.
    w.Main.UniqueInstanceCheck();
    w.Main.FormCreate();
    w.Main.FormDestroy();
    EXPECT_TRUE(w.Sys.StartupEntry.Created.empty());
    EXPECT_EQ(w.Sys.FileSystem.Files[entry], FakeStartupEntry::EntryText("/elsewhere/zestwatch"));
    // Only the entry is off limits. The menu mark still follows the stored setting.
    EXPECT_TRUE(w.MainUi.StartupItem.Checked());
}

TEST(Shell, FormDestroyRestoresStateRemovesHookStopsTimerAndSaves) {
    TTestWorld w;
    w.Main.FormCreate();
    // Leaves only the calls made at exit in the log.
    w.Log.Calls.clear();
    // FormCreate leaves the timer idle, so it is switched on by hand. Otherwise the check that it
    // is stopped would hold without FormDestroy doing anything.
    w.MainUi.Timer1.FEnabled = true;
    w.Main.FormDestroy();
    // The order is part of the check: the execution state is given back and the hook removed
    // before the file is written, so neither waits on the save.
    EXPECT_THAT(w.Log.Calls, ElementsAre("SetThreadExecutionState", "Unhook",
                                         "WriteFile /home/u/.config/zestwatch/settings.json"));
    EXPECT_EQ(w.Sys.ExecutionState.Calls.back(), ES_CONTINUOUS);
    EXPECT_FALSE(w.MainUi.Timer1.Enabled());
}

// The setting turns the corner off, not the hook's clean-up: exactly one removal must happen, and
// without a reported failure.
TEST(Shell, ExitWithHotCornerOffStillRemovesTheHookQuietly) {
    TTestWorld w;
    w.StoreSettings({{"hot_corner_active", "0"}});
    w.Main.FormCreate();
    w.Main.FormDestroy();
    EXPECT_EQ(w.Sys.MouseHook.Removed.size(), 1u);
    EXPECT_TRUE(w.MainUi.Dialogs.Failures.empty());
}

// The window starts hidden after FormCreate, so three clicks go through show, hide and show again.
TEST(Shell, TrayIconClickTogglesByTheWindowsOwnVisibleState) {
    TTestWorld w;
    w.Main.FormCreate();
    w.Main.TrayIconClick();
    EXPECT_TRUE(w.MainUi.Window.Visible());
    // Covered by other windows is still visible: the click hides it.
    w.Main.TrayIconClick();
    EXPECT_FALSE(w.MainUi.Window.Visible());
    w.Main.TrayIconClick();
    EXPECT_TRUE(w.MainUi.Window.Visible());
}

TEST(Shell, ShowingTheMainWindowNeverOffersMinimizeOrMaximize) {
    TTestWorld w;
    for (int i = 0; i < 3; ++i) {
        // Each round puts both style bits back and hides the window, so the click has to show it
        // and clear them afresh. Clearing them once at creation would fail here.
        w.MainUi.Window.FStyle |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        w.MainUi.Window.FVisible = false;
        w.Main.TrayIconClick();
        EXPECT_EQ(w.MainUi.Window.Style() & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
        // Clearing must take out just the two bits. Without WS_SYSMENU the title bar would lose
        // its close button too.
        EXPECT_NE(w.MainUi.Window.Style() & WS_SYSMENU, 0u);
    }
}

TEST(Shell, CloseHandlersOfBothWindowsHide) {
    TTestWorld w;
    // Both start as caFree, so the handlers must really write their reference parameter. With
    // caFree the form would be destroyed on closing and could not be shown again.
    TCloseAction main = TCloseAction::caFree, settings = TCloseAction::caFree;
    w.Main.FormClose(main);
    w.Settings.FormClose(settings);
    EXPECT_EQ(main, TCloseAction::caHide);
    EXPECT_EQ(settings, TCloseAction::caHide);
}

TEST(Shell, SettingsItemShowsTheSettingsWindowAndEnablesApply) {
    TTestWorld w;
    w.SettingsUi.ApplySettingsButton.FEnabled = false;
    w.Main.SettingsItemClick();
    EXPECT_TRUE(w.SettingsUi.Window.Visible());
    EXPECT_TRUE(w.SettingsUi.ApplySettingsButton.Enabled());
}

// Quitting goes straight to the request to terminate, and no message box may be opened on the way.
TEST(Shell, QuitAsksToTerminateWithoutAQuestion) {
    TTestWorld w;
    w.Main.QuitItemClick();
    EXPECT_TRUE(w.MainUi.Application.Terminated());
    EXPECT_TRUE(w.MainUi.Dialogs.Boxes.empty());
}

TEST(Shell, FailedCreationStepIsReportedOnceAndTheProgramComesUpIdle) {
    TTestWorld w;
    // The stored "-1" counts as on, which makes the restore try to create the entry. "short_break"
    // is left out on purpose, to see what a missing value becomes.
    w.Sys.FileSystem.Files[w.SettingsFile()] =
        R"({"TApplication": {"MainZestwatch": {"run_on_startup": "-1", "hot_corner_size": "30",
            "focus_time": "40"}}})";
    w.Sys.StartupEntry.FailCreate = true;
    w.Main.FormCreate();
    // The restore brings the entry in line and fails; the mark is cleared,
    // so the creation step that ensures the entry does not fail again.
    const auto entry = TPath("/home/u/.config/autostart") / "Zestwatch.desktop";
    // ElementsAre with one element also proves that the failure is not reported a second time by
    // the later step.
    EXPECT_THAT(w.MainUi.Dialogs.Failures, ElementsAre("Cannot write \"" + entry.Text() + "\"."));
    EXPECT_FALSE(w.MainUi.StartupItem.Checked());
    EXPECT_FALSE(w.MainUi.Timer1.Enabled());
    EXPECT_EQ(w.Globals.CycleNumber, 0);
    // The restore goes on past the entry; what the file does not hold takes
    // the store's defaults.
    EXPECT_EQ(w.Globals.HotCornerSize, 30);
    EXPECT_EQ(w.Main.HotCorner.HotCornerRect.Right, 30);
    EXPECT_EQ(w.Globals.FocusTime, 40);
    // This is the store's default for a missing value, not the "5" the settings window shows
    // before the restore.
    EXPECT_EQ(w.Globals.ShortBreak, 1);
    EXPECT_EQ(w.Globals.WinKey.load(), VK_LWIN);
    EXPECT_NE(w.Sys.MouseHook.Sink, nullptr) << "the later steps still ran";
}

// The program comes up with the store's start values, not with what the
// settings window held before the restore.
TEST(Shell, ASettingsFileThatIsNotJsonIsReportedAndTheStartValuesApply) {
    TTestWorld w;
    const std::string broken = "{ this is not json";
    w.Sys.FileSystem.Files[w.SettingsFile()] = broken;
    w.Main.FormCreate();
    // Stops here if there is no report, since the next line indexes the first one. The report must
    // name the file, so that the user can find it.
    ASSERT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
    EXPECT_NE(w.MainUi.Dialogs.Failures[0].find(w.SettingsFile().Text()), std::string::npos);
    // The window held "25" for this field and "100" for the corner delay before the restore. The
    // expected 1 and 200 show that the store's values replaced them.
    EXPECT_EQ(w.Globals.FocusTime, 1);
    EXPECT_EQ(w.Globals.HotCornerSize, 20);
    EXPECT_EQ(w.Globals.HotCornerDelay.load(), 200);
    EXPECT_EQ(w.Main.HotCorner.HotCornerRect.Right, 20);
    EXPECT_NE(w.Sys.MouseHook.Sink, nullptr) << "the later steps still ran";
    // An end without a change leaves it for the user to mend, and says
    // nothing more.
    EXPECT_NO_THROW(w.Main.FormDestroy());
    EXPECT_EQ(w.MainUi.Dialogs.Failures.size(), 1u);
    // Saving at exit would replace the broken text with defaults and lose whatever the user could
    // still repair.
    EXPECT_EQ(w.Sys.FileSystem.Files[w.SettingsFile()], broken);
}

// A frontend whose loop just serves the queue; records the order.
class FakeFrontend : public IFrontend {
public:
    // Belongs to the test and is shared with the system fakes, so calls from both sides stand in
    // one sequence. It must outlive the frontend.
    TCallLog& Log;
    TSettingsFakes SettingsUi;
    TMainFakes MainUi;
    // Null until BindMainForm. RunMessageLoop uses it without a check, so the form has to be bound
    // before the loop starts.
    TMainZestwatch* Main = nullptr;
    explicit FakeFrontend(TCallLog& log) : Log(log) { MainUi.Dialogs.Log = &log; }
    TSettingsComponents CreateSettingsWindow() override {
        Log.Add("CreateSettingsWindow");
        return SettingsUi.Components();
    }
    void BindSettingsForm(TSettingsForm&) override { Log.Add("BindSettingsForm"); }
    TMainComponents CreateMainWindow() override {
        Log.Add("CreateMainWindow");
        return MainUi.Components();
    }
    void BindMainForm(TMainZestwatch& form) override {
        Log.Add("BindMainForm");
        Main = &form;
    }
    // Does not wait for events. It serves what is queued and then quits through the form, unless a
    // queued call has already asked to terminate, so RunZestwatch can return.
    void RunMessageLoop() override {
        Log.Add("RunMessageLoop");
        MainUi.Application.RunQueued();
        if (!MainUi.Application.Terminated()) Main->QuitItemClick();
    }
    void UnbindForms() override { Log.Add("UnbindForms"); }
    // The same object the main window uses, so failures reported by RunZestwatch and by the form
    // are collected in one list.
    IDialogs& Dialogs() override { return MainUi.Dialogs; }
};

TEST(Shell, RunZestwatchStartsAndEndsInOrder) {
    TCallLog log;
    TSystemFakes sys;
    // Must come before the run, or the calls of the system fakes would be missing from the log.
    sys.SetLog(log);
    TSystemServices services = sys.Services();
    FakeFrontend frontend(log);
    EXPECT_EQ(RunZestwatch(frontend, services), 0);

    // The whole sequence is compared, so an added, missing or moved step fails. Both windows are
    // bound before the instance check, the offer precedes the creation steps, and the forms are
    // unbound before the exit steps, with the save last.
    std::vector<std::string> expected = {"CreateSettingsWindow",
                                         "BindSettingsForm",
                                         "CreateMainWindow",
                                         "BindMainForm",
                                         "TryAcquire tuniqueinstance_zestwatch",
                                         "Offer",
                                         "SetBelowNormalPriority",
                                         "CreateDirectory /home/u/.config/zestwatch",
                                         "SetHook",
                                         "RunMessageLoop",
                                         "UnbindForms",
                                         "SetThreadExecutionState",
                                         "Unhook",
                                         "WriteFile /home/u/.config/zestwatch/settings.json"};
    EXPECT_EQ(log.Calls, expected);
}

// A start that must not run on: what it reports, and that nothing of the
// start touches the desktop or the files.
struct TRefusedStart {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores only.
    const char* Name;
    bool Unusable;                      // the lock can be neither taken nor checked
    std::optional<uint32_t> AnswerPid;  // the channel's idea of the holder
    std::optional<uint32_t> LockPid;    // the lock's record of the holder
    // The complete text of the one expected message.
    const char* Report;
};

class RefusedStart : public ::testing::TestWithParam<TRefusedStart> {};

// Here RunZestwatch itself ends the start: it returns 1 and neither creation nor exit steps run,
// unlike a second start whose request is answered.
TEST_P(RefusedStart, EndsWithStatusOneBeforeAnyStepThatTouchesTheDesktop) {
    const TRefusedStart& c = GetParam();
    TCallLog log;
    TSystemFakes sys;
    sys.SetLog(log);
    // Set in all rows, also where the lock is unusable. In that row the failed check must win over
    // the taken name.
    sys.InstanceLock.Taken = true;
    sys.InstanceLock.Unusable = c.Unusable;
    sys.InstanceLock.HolderPid = c.LockPid;
    // The false stands for a holder that does not answer. The process number may be present even
    // then.
    sys.Control.Answer = {false, c.AnswerPid};
    // Everything on: a start that ran on would hook, inhibit and write.
    sys.FileSystem.Files[TPath("/home/u/.config/zestwatch/settings.json")] =
        NestedSettings(R"("hot_corner_active": "1", "prevent_sleep": "1", "run_on_startup": "1")");
    TSystemServices services = sys.Services();
    FakeFrontend frontend(log);
    EXPECT_EQ(RunZestwatch(frontend, services), 1);
    EXPECT_THAT(frontend.MainUi.Dialogs.Failures, ElementsAre(c.Report));
    // Compares the start of each logged call, because entries such as "WriteFile" carry a path
    // after the name. Creating and binding the windows and trying the lock are not in the list and
    // may appear.
    for (const std::string& call : log.Calls)
        for (const char* touch : {"SetHook", "SetThreadExecutionState", "CreateStartupEntry",
                                  "WriteFile", "CreateDirectory", "RunMessageLoop", "Offer"})
            EXPECT_EQ(call.rfind(touch, 0), std::string::npos) << call;
    // If the lock cannot be checked, no holder is known and nobody is asked. Otherwise the holder
    // is asked exactly once, with no retry.
    EXPECT_EQ(sys.Control.Asked.size(), c.Unusable ? 0u : 1u);
    EXPECT_EQ(sys.Process.PriorityLowered, 0);
}

// The rows fix which process number is named. With 4321 from the channel and 99 from the lock the
// message says 4321; with only the lock's record it says 99; with neither it leaves the brackets
// out.
INSTANTIATE_TEST_SUITE_P(
    Shell, RefusedStart,
    ::testing::Values(
        TRefusedStart{"LockCannotBeChecked", true, std::nullopt, std::nullopt,
                      "Cannot check whether Zestwatch is already running."},
        TRefusedStart{"SilentInstanceNamedByTheChannel", false, 4321u, 99u,
                      "Zestwatch is already running (process 4321) but does not answer"},
        TRefusedStart{"SilentInstanceNamedByTheLock", false, std::nullopt, 99u,
                      "Zestwatch is already running (process 99) but does not answer"},
        TRefusedStart{"SilentInstanceOfUnknownProcess", false, std::nullopt, std::nullopt,
                      "Zestwatch is already running but does not answer"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zest::test
