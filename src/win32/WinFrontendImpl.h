// The Win32 frontend's inside, shared by its two parts: WinFrontend.cpp
// (creating and binding the windows, the message loop) and WinWindows.cpp
// (the window procedures and the layout). GUI thread only.
#pragma once

#include <functional>
#include <iterator>
#include <utility>

#include "core/Application.h"
#include "win32/WinApi.h"
#include "win32/WinApplication.h"
#include "win32/WinComponents.h"
#include "win32/WinDialogs.h"
#include "win32/WinFrontend.h"
#include "win32/WinTrayIcon.h"

namespace zest::win {

constexpr UINT_PTR TICK_TIMER_ID = 1;
constexpr UINT TICK_INTERVAL_MS = 250;
constexpr UINT_PTR SAVE_TIMER_ID = 2;

enum TCommand : UINT {
    cmAbout = 100,
    cmOpen,
    cmStartContinue,
    cmResetTimer,
    cmHotCorner,
    cmPreventSleep,
    cmStartup,
    cmSettings,
    cmQuit,
    cmStartButton,
    cmApply,
    cmFieldFirst = 200,  // the fields, in the order of their rows
    cmRadioFirst = 300,  // three radio buttons
};

using TMainHandler = void (TMainZestwatch::*)();
using TSettingsHandler = void (TSettingsForm::*)();

enum class TMenuPlace { Tray, Timer, None };

// The main window's commands: the tray menu, top to bottom, with its "Timer"
// submenu, then the start button. In a menu an entry without a caption is a
// separator, and one without a handler the place of the submenu.
struct TMainCommand {
    UINT Id;
    TMenuPlace Place;
    const wchar_t* Caption;
    TMainHandler Handler;
};
inline const TMainCommand MAIN_COMMANDS[] = {
    {cmAbout, TMenuPlace::Tray, L"About", &TMainZestwatch::AboutItemClick},
    {cmOpen, TMenuPlace::Tray, L"Open", &TMainZestwatch::TrayIconClick},
    {0, TMenuPlace::Tray, nullptr, nullptr},
    {0, TMenuPlace::Tray, L"Timer", nullptr},
    {cmStartContinue, TMenuPlace::Timer, L"Start/Continue", &TMainZestwatch::ResetCycleClick},
    {0, TMenuPlace::Timer, nullptr, nullptr},
    {cmResetTimer, TMenuPlace::Timer, L"Reset Timer", &TMainZestwatch::ResetTimerButtonClick},
    {0, TMenuPlace::Tray, nullptr, nullptr},
    {cmHotCorner, TMenuPlace::Tray, L"Hot Corner Active", &TMainZestwatch::HotCornerItemClick},
    {cmPreventSleep, TMenuPlace::Tray, L"Prevent Sleep", &TMainZestwatch::PreventSleepItemClick},
    {cmStartup, TMenuPlace::Tray, L"Run on startup", &TMainZestwatch::StartupItemClick},
    {0, TMenuPlace::Tray, nullptr, nullptr},
    {cmSettings, TMenuPlace::Tray, L"Settings", &TMainZestwatch::SettingsItemClick},
    {cmQuit, TMenuPlace::Tray, L"Quit", &TMainZestwatch::QuitItemClick},
    {cmStartButton, TMenuPlace::None, nullptr, &TMainZestwatch::ResetCycleClick},
};

// The settings window's fields in the order of its rows: the three phase
// lengths, then the hot corner's size and delay. Their limits come with the
// form's spin edits.
struct TFieldSpec {
    const wchar_t* Label;
    const wchar_t* Initial;
    TSpinEditEx TSettingsForm::*Spin;
    TSettingsHandler Change;
};
inline const TFieldSpec FIELDS[] = {
    {L"Focus time (min):", L"25", &TSettingsForm::FocusTimeLength,
     &TSettingsForm::FocusTimeLengthChange},
    {L"Short break (min):", L"5", &TSettingsForm::ShortBreakLength,
     &TSettingsForm::ShortBreakLengthChange},
    {L"Long break (min):", L"15", &TSettingsForm::LongBreakLength,
     &TSettingsForm::LongBreakLengthChange},
    {L"Hot corner size (px):", L"1", &TSettingsForm::HotCornerSizeEdit,
     &TSettingsForm::HotCornerSizeEditChange},
    {L"Hot corner delay (ms):", L"100", &TSettingsForm::HotCornerDelayEdit,
     &TSettingsForm::HotCornerDelayEditChange},
};
constexpr int FIELD_COUNT = static_cast<int>(std::size(FIELDS));

inline const wchar_t* const APP_CLASS = L"ZestwatchApplication";
inline const wchar_t* const MAIN_CLASS = L"ZestwatchMain";
inline const wchar_t* const SETTINGS_CLASS = L"ZestwatchSettings";

struct TWinFrontend::TImpl {
    explicit TImpl(TWinFrontend& frontend) : Frontend(&frontend) {}
    TWinFrontend* Frontend;
    HINSTANCE Instance = GetModuleHandleW(nullptr);
    UINT TaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

    TWinApplication Application;
    TWinDialogs DialogsPort;
    TWinClock Clock;

    HWND AppWindow = nullptr;  // hidden owner of both windows and the tray icon
    TWinTrayIcon Tray;         // with the windows' small icon

    // The main window.
    TWinWindow MainWindow;
    TWinButton StartButton;
    TWinTimer Timer1{TICK_TIMER_ID, TICK_INTERVAL_MS};
    TWinTimer SaveTimer{SAVE_TIMER_ID, static_cast<UINT>(kSaveDelayMs)};
    TWinMenuItem HotCornerItem, PreventSleepItem, StartupItem;
    HFONT MainFont = nullptr;
    SIZE MainButtonSize{};  // the start button's last laid out size; none after a dpi change

    // The settings window.
    TWinWindow SettingsWindow;
    TWinButton ApplySettingsButton;
    TWinTextField Fields[FIELD_COUNT];  // as FIELDS
    HWND Labels[FIELD_COUNT] = {};
    HWND Group = nullptr;
    TWinRadioGroup WinkeyRadioGroup;
    HFONT SettingsFont = nullptr;

    TMainZestwatch* Main = nullptr;
    TSettingsForm* Settings = nullptr;

    template <typename Handler>
    void Reported(Handler&& handler) {
        RunReported(DialogsPort, std::forward<Handler>(handler));
    }
    // Runs a handler of the bound form, if one is bound.
    void RunMain(TMainHandler handler) {
        if (TMainZestwatch* main = Main) Reported([=] { (main->*handler)(); });
    }
    void RunSettings(TSettingsHandler handler) {
        if (TSettingsForm* settings = Settings) Reported([=] { (settings->*handler)(); });
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT AppMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT MainMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT SettingsMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void RegisterClasses();
    HWND CreateTopLevel(const wchar_t* className, const wchar_t* caption, DWORD style);
    void ShowTrayMenu(POINT at);
    void Command(UINT id);
    void LayoutMain();
    void LayoutSettings();
    void ApplyMainFont(UINT dpi);
    void ApplySettingsFonts();
    void Close(TWinWindow& window, const std::function<void(TCloseAction&)>& handler);
};

}  // namespace zest::win
