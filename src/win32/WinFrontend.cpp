#include "win32/WinFrontend.h"

#include "win32/WinFrontendImpl.h"
#include "win32/WinLayout.h"
#include "win32/WinText.h"

namespace zest::win {

TWinFrontend::TWinFrontend() : F(std::make_unique<TImpl>(*this)) {
    F->RegisterClasses();
    F->AppWindow = CreateWindowExW(WS_EX_TOOLWINDOW, APP_CLASS, L"Zestwatch", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, F->Instance, F.get());
    F->Tray.Owner = F->AppWindow;
    F->Application.Window = F->AppWindow;
    F->Application.Dialogs = &F->DialogsPort;
}

TWinFrontend::~TWinFrontend() {
    F->Tray.Remove();
    if (F->MainWindow.Handle) {
        KillTimer(F->MainWindow.Handle, TICK_TIMER_ID);
        KillTimer(F->MainWindow.Handle, SAVE_TIMER_ID);
    }
    for (HWND window : {F->MainWindow.Handle, F->SettingsWindow.Handle, F->AppWindow})
        if (window) DestroyWindow(window);
    for (HGDIOBJ font : {static_cast<HGDIOBJ>(F->MainFont), static_cast<HGDIOBJ>(F->SettingsFont)})
        if (font) DeleteObject(font);
}

TSettingsComponents TWinFrontend::CreateSettingsWindow() {
    TImpl& f = *F;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    HWND window = f.CreateTopLevel(SETTINGS_CLASS, L"Settings", style);
    f.SettingsWindow.Attach(window);

    auto child = [&](const wchar_t* className, const wchar_t* text, DWORD childStyle, UINT id,
                     DWORD exStyle = 0) {
        return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | childStyle, 0, 0,
                               10, 10, window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                               f.Instance, nullptr);
    };
    for (int i = 0; i < FIELD_COUNT; ++i) {
        f.Labels[i] = child(WC_STATICW, FIELDS[i].Label, SS_RIGHT | SS_NOPREFIX, 0xFFFF);
        TWinTextField& field = f.Fields[i];
        field.Edit = child(WC_EDITW, FIELDS[i].Initial,
                           WS_TABSTOP | WS_GROUP | ES_NUMBER | ES_AUTOHSCROLL | ES_RIGHT,
                           cmFieldFirst + i, WS_EX_CLIENTEDGE);
        field.UpDown =
            child(UPDOWN_CLASSW, L"",
                  UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_HOTTRACK, 0xFFFF);
        SendMessageW(field.UpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(field.Edit), 0);
        SendMessageW(field.UpDown, UDM_SETPOS32, 0, _wtoi(FIELDS[i].Initial));
    }
    f.Group = child(WC_BUTTONW, L"Windows Key Position", BS_GROUPBOX, 0xFFFF);
    for (int i = 0; i < 3; ++i)
        f.WinkeyRadioGroup.Buttons[i] =
            child(WC_BUTTONW, Widen(f.WinkeyRadioGroup.Captions[i]).c_str(),
                  BS_AUTORADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), cmRadioFirst + i);
    f.WinkeyRadioGroup.SetItemIndex(0);
    f.ApplySettingsButton.Attach(
        child(WC_BUTTONW, L"Apply", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, cmApply));
    f.ApplySettingsFonts();
    f.LayoutSettings();
    CenterOnScreen(window);

    return {f.SettingsWindow, f.ApplySettingsButton, f.Fields[0], f.Fields[4],
            f.Fields[3],      f.Fields[2],           f.Fields[1], f.WinkeyRadioGroup};
}

void TWinFrontend::BindSettingsForm(TSettingsForm& form) {
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const TSpinEditEx& spin = form.*FIELDS[i].Spin;
        const TWinTextField& field = F->Fields[i];
        if (spin.MaxLength() > 0)
            SendMessageW(field.Edit, EM_SETLIMITTEXT, static_cast<WPARAM>(spin.MaxLength()), 0);
        SendMessageW(field.UpDown, UDM_SETRANGE32, static_cast<WPARAM>(spin.MinValue()),
                     static_cast<LPARAM>(spin.MaxValue()));
    }
    F->Settings = &form;
    F->SettingsWindow.OnShow = [this] { F->RunSettings(&TSettingsForm::FormShow); };
}

TMainComponents TWinFrontend::CreateMainWindow() {
    TImpl& f = *F;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    HWND window = f.CreateTopLevel(MAIN_CLASS, L"Zestwatch", style);
    f.MainWindow.Attach(window);
    f.Timer1.Owner = window;
    f.SaveTimer.Owner = window;
    f.StartButton.Attach(CreateWindowExW(
        0, WC_BUTTONW, L"Click to start", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
        10, 10, window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(cmStartButton)), f.Instance,
        nullptr));
    f.ApplyMainFont(DpiOf(window));
    f.StartButton.OnCaptionChanged = [&f] { f.LayoutMain(); };
    f.LayoutMain();
    CenterOnScreen(window);
    // The timer is on in the form; the creation handler switches it off.
    f.Timer1.SetEnabled(true);

    // The tray menu, which destroys its submenu with itself.
    f.Tray.Menu = CreatePopupMenu();
    HMENU timerMenu = CreatePopupMenu();
    for (const TMainCommand& command : MAIN_COMMANDS) {
        if (command.Place == TMenuPlace::None) continue;
        HMENU menu = command.Place == TMenuPlace::Tray ? f.Tray.Menu : timerMenu;
        if (!command.Caption)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else if (!command.Handler)
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(timerMenu), command.Caption);
        else
            AppendMenuW(menu, MF_STRING, command.Id, command.Caption);
    }
    for (auto [item, id] :
         {std::pair{&f.HotCornerItem, cmHotCorner}, std::pair{&f.PreventSleepItem, cmPreventSleep},
          std::pair{&f.StartupItem, cmStartup}}) {
        item->Menu = f.Tray.Menu;
        item->Id = id;
    }
    f.HotCornerItem.SetChecked(true);  // on in the form

    return {f.MainWindow,  f.StartButton, f.Timer1,      f.HotCornerItem, f.PreventSleepItem,
            f.StartupItem, f.Application, f.DialogsPort, f.Clock,         f.SaveTimer,
            f.Tray};
}

void TWinFrontend::BindMainForm(TMainZestwatch& form) {
    F->Main = &form;
    F->MainWindow.OnShow = [this] { F->RunMain(&TMainZestwatch::FormShow); };
}

void TWinFrontend::RunMessageLoop() {
    TImpl& f = *F;
    MSG message{};
    auto dispatch = [&f](MSG& m) {
        if (f.SettingsWindow.Handle && IsDialogMessageW(f.SettingsWindow.Handle, &m)) return;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    };
    if (f.Application.Terminated()) {
        // Ended before it began (another instance runs): serve what is
        // waiting, show nothing.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT)
            dispatch(message);
        return;
    }
    f.Tray.Add();
    while (!f.Application.Terminated()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        dispatch(message);
    }
}

void TWinFrontend::UnbindForms() {
    F->Main = nullptr;
    F->Settings = nullptr;
}

IDialogs& TWinFrontend::Dialogs() { return F->DialogsPort; }

void* TWinFrontend::MainWindowHandle() const { return F->MainWindow.Handle; }
void* TWinFrontend::SettingsWindowHandle() const { return F->SettingsWindow.Handle; }

}  // namespace zest::win
