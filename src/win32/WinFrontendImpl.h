// The Win32 frontend's inside, shared by its two parts: WinFrontend.cpp
// (creating and binding the windows, the message loop) and WinWindows.cpp
// (the window procedures and the layout). GUI thread only.
#pragma once

#include <functional>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Application.h"
#include "core/FormTables.h"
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

// Control and command ids. A tray menu entry's id is its place in the tray
// menu's table, a field's its row, a radio button's its first-key item, and
// a choice's control's cmChoiceFirst + the choice's place * kChoiceIdStride +
// the item (0 for a check box).
enum TCommand : UINT {
    cmStartButton = 90,
    cmApply,
    cmTabs,
    cmMenuFirst = 100,
    cmFieldFirst = 200,
    cmRadioFirst = 300,
    cmChoiceFirst = 400,
};
constexpr UINT kChoiceIdStride = std::tuple_size_v<decltype(TChoiceEntry::Items)>;
static_assert(cmMenuFirst + std::size(kTrayMenu) <= cmFieldFirst);
static_assert(cmFieldFirst + kFieldCount <= cmRadioFirst);
static_assert(cmRadioFirst + kFirstKeyCount <= cmChoiceFirst);

// The settings window's pages, in the order of their tabs.
enum TSettingsPage : std::size_t { pgFields, pgChoices, kSettingsPageCount };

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
    TWinMenuItem CheckItems[kCheckItemCount];  // by CheckSlot()
    HFONT MainFont = nullptr;
    SIZE MainButtonSize{};  // the start button's last laid out size; none after a dpi change

    // The settings window.
    TWinWindow SettingsWindow;
    TWinButton ApplySettingsButton;
    TWinTextField Fields[kFieldCount];  // in the order of their rows
    HWND Labels[kFieldCount] = {};
    HWND Group = nullptr;
    TWinRadioGroup WinkeyRadioGroup;
    // The tab control; each page's controls are the window's own children,
    // shown while their page is chosen.
    HWND Tabs = nullptr;
    std::vector<HWND> PageControls[kSettingsPageCount];
    // A choice's check box, or its group box with its radio group, by the
    // choice's place.
    TWinCheckBox ChoiceChecks[kChoiceCount];
    HWND ChoiceBoxes[kChoiceCount] = {};
    TWinRadioGroup ChoiceGroups[kChoiceCount];
    HFONT SettingsFont = nullptr;
    // The tab control's body colour, which the pages' controls paint on.
    COLORREF PageColor = 0;
    HBRUSH PageBrush = nullptr;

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
    HWND CreateTopLevel(const wchar_t* className, std::string_view caption, DWORD style);
    // A visible child control; its id is its command id.
    HWND CreateChild(HWND parent, const wchar_t* className, std::string_view text, DWORD style,
                     UINT id, DWORD exStyle = 0);
    // The "More" page's controls, walked from kChoices; the components get them.
    void CreateChoicesPage(TChoiceControls& controls);
    void ShowSettingsPage(std::size_t page);
    void MatchPageColor();
    // Ctrl+Tab or Ctrl+Page Down and Ctrl+Shift+Tab or Ctrl+Page Up in the
    // settings window turn its pages, as in a property sheet; says whether
    // the message was such a key.
    bool TurnSettingsPage(const MSG& message);
    void ShowTrayMenu(POINT at);
    void Command(UINT id);
    void LayoutMain();
    void LayoutSettings();
    // Lays out a group box around its radio buttons, one below the other, at
    // a place and width; returns the box's bottom.
    int LayoutRadioGroup(HWND box, const TWinRadioGroup& group, int left, int top, int width);
    // The width a group box needs around its captions.
    int RadioGroupWidth(HWND box, const TWinRadioGroup& group);
    void ApplyMainFont(UINT dpi);
    void ApplySettingsFonts();
    void Close(TWinWindow& window, const std::function<void(TCloseAction&)>& handler);
};

}  // namespace zest::win
