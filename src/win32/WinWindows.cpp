#include <algorithm>

#include "win32/WinFrontendImpl.h"
#include "win32/WinLayout.h"
#include "win32/WinText.h"

namespace zest::win {

LRESULT CALLBACK TWinFrontend::TImpl::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (window == self->AppWindow) return self->AppMessage(window, message, wParam, lParam);
    if (window == self->MainWindow.Handle)
        return self->MainMessage(window, message, wParam, lParam);
    if (window == self->SettingsWindow.Handle)
        return self->SettingsMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

void TWinFrontend::TImpl::RegisterClasses() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = Instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = LoadProgramIcon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    windowClass.hIconSm =
        LoadProgramIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    Tray.Icon = windowClass.hIconSm;
    for (const wchar_t* name : {APP_CLASS, MAIN_CLASS, SETTINGS_CLASS}) {
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
}

HWND TWinFrontend::TImpl::CreateTopLevel(const wchar_t* className, const wchar_t* caption,
                                         DWORD style) {
    // Owned by the hidden application window: no taskbar button.
    return CreateWindowExW(WS_EX_DLGMODALFRAME, className, caption, style, CW_USEDEFAULT,
                           CW_USEDEFAULT, 100, 100, AppWindow, nullptr, Instance, this);
}

void TWinFrontend::TImpl::ShowTrayMenu(POINT at) {
    if (const UINT command = Tray.TrackMenu(at)) Command(command);
}

void TWinFrontend::TImpl::Command(UINT id) {
    for (const TMainCommand& command : MAIN_COMMANDS)
        if (command.Id == id && command.Handler) {
            RunMain(command.Handler);
            return;
        }
}

LRESULT TWinFrontend::TImpl::AppMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TaskbarCreated && TaskbarCreated) {
        // Explorer restarted: the notification area forgot the icon.
        Tray.Added = false;
        Tray.Add();
        return 0;
    }
    switch (message) {
        case WM_TRAY:
            // NOTIFYICON_VERSION_4: the event in the low word of lParam, the
            // pointer's screen position in wParam.
            switch (LOWORD(lParam)) {
                case NIN_SELECT:
                case NIN_KEYSELECT:
                    RunMain(&TMainZestwatch::TrayIconClick);
                    break;
                case WM_CONTEXTMENU:
                    ShowTrayMenu(
                        {static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam))});
                    break;
                default:
                    break;
            }
            return 0;
        case WM_ASYNC_CALL:
            Application.RunOneQueued();
            return 0;
        case WM_POWERBROADCAST:
            // A window timer may not count the time the system slept: a tick
            // due meanwhile comes at once, and asks anew for the next.
            if (wParam == PBT_APMRESUMEAUTOMATIC) Timer1.WakeIn(0);
            return TRUE;
        case WM_QUERYENDSESSION:
            DialogsPort.Unattended = true;
            return TRUE;
        case WM_ENDSESSION:
            // Ended or not, a box could wait for nobody only while it ends.
            DialogsPort.Unattended = wParam != 0;
            // The session ends: the process may be ended as soon as this
            // returns, so the orderly end runs here, as after "Quit".
            if (wParam && Main) {
                ShutdownZestwatch(*Frontend, *Main);
                Tray.Remove();
                ExitProcess(0);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void TWinFrontend::TImpl::Close(TWinWindow& window,
                                const std::function<void(TCloseAction&)>& handler) {
    TCloseAction action = TCloseAction::caHide;
    if (handler) Reported([&] { handler(action); });
    switch (action) {
        case TCloseAction::caNone:
            break;
        case TCloseAction::caFree:
            Application.Terminate();
            break;
        case TCloseAction::caHide:
        case TCloseAction::caMinimize:
            window.Hide();
            break;
    }
}

LRESULT TWinFrontend::TImpl::MainMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CONTEXTMENU: {
            // A right-click on the window (the button passes it on) opens the
            // tray menu; from the keyboard (-1, -1) at the pointer.
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (lParam == -1) GetCursorPos(&at);
            ShowTrayMenu(at);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == cmStartButton && HIWORD(wParam) == BN_CLICKED)
                Command(cmStartButton);
            return 0;
        case WM_TIMER:
            if (wParam == TICK_TIMER_ID && Timer1.FEnabled) {
                Timer1.Ticked();
                RunMain(&TMainZestwatch::OnTickHandler);
            }
            if (wParam == SAVE_TIMER_ID && SaveTimer.FEnabled) {
                SaveTimer.Ticked();
                RunMain(&TMainZestwatch::SaveTimerTick);
            }
            return 0;
        case WM_CLOSE:
            Close(MainWindow, Main ? std::function<void(TCloseAction&)>(
                                         [m = Main](TCloseAction& a) { m->FormClose(a); })
                                   : nullptr);
            return 0;
        case WM_DPICHANGED: {
            ApplyMainFont(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            LayoutMain();
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT TWinFrontend::TImpl::SettingsMessage(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam);
            const UINT code = HIWORD(wParam);
            if (!Settings) return 0;
            if (id >= cmFieldFirst && id < cmFieldFirst + FIELD_COUNT && code == EN_CHANGE) {
                if (!Fields[id - cmFieldFirst].Setting)
                    RunSettings(FIELDS[id - cmFieldFirst].Change);
            } else if (id >= cmRadioFirst && id < cmRadioFirst + 3 && code == BN_CLICKED) {
                RunSettings(&TSettingsForm::WinkeyRadioGroupClick);
            } else if (id == cmApply && code == BN_CLICKED) {
                RunSettings(&TSettingsForm::ApplySettingsButtonClick);
            } else if (id == IDCANCEL) {
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
            return 0;
        }
        case WM_PAINT:
            RunSettings(&TSettingsForm::FormPaint);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_CLOSE:
            Close(SettingsWindow, Settings
                                      ? std::function<void(TCloseAction&)>(
                                            [s = Settings](TCloseAction& a) { s->FormClose(a); })
                                      : nullptr);
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ApplySettingsFonts();
            LayoutSettings();
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void TWinFrontend::TImpl::LayoutMain() {
    // The button sizes itself to its caption, at least to its design size;
    // the window sizes itself to the button.
    const UINT dpi = DpiOf(MainWindow.Handle);
    const SIZE text = TextExtent(StartButton.Handle, MainFont, Widen(StartButton.Caption()));
    const int width = std::max(Scale(726, dpi), static_cast<int>(text.cx) + Scale(48, dpi));
    const int height = std::max(Scale(252, dpi), static_cast<int>(text.cy) + Scale(24, dpi));
    // Most new captions (a count down's digits) keep the size.
    if (width == MainButtonSize.cx && height == MainButtonSize.cy) return;
    MainButtonSize = {width, height};
    SetWindowPos(StartButton.Handle, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Only a change of size moves the window: one the user put partly off
    // the screen stays there while its caption counts down.
    if (SetClientSize(MainWindow.Handle, width, height)) KeepInWorkArea(MainWindow.Handle);
}

void TWinFrontend::TImpl::ApplyMainFont(UINT dpi) {
    if (MainFont) DeleteObject(MainFont);
    MainFont = MakeFont(107, dpi);
    SendMessageW(StartButton.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(MainFont), TRUE);
    MainButtonSize = {};  // the next layout measures anew
}

void TWinFrontend::TImpl::ApplySettingsFonts() {
    if (SettingsFont) DeleteObject(SettingsFont);
    SettingsFont = MakeFont(23, DpiOf(SettingsWindow.Handle));
    const auto font = reinterpret_cast<WPARAM>(SettingsFont);
    for (int i = 0; i < FIELD_COUNT; ++i) {
        SendMessageW(Labels[i], WM_SETFONT, font, FALSE);
        SendMessageW(Fields[i].Edit, WM_SETFONT, font, FALSE);
    }
    SendMessageW(Group, WM_SETFONT, font, FALSE);
    for (HWND button : WinkeyRadioGroup.Buttons) SendMessageW(button, WM_SETFONT, font, FALSE);
    SendMessageW(ApplySettingsButton.Handle, WM_SETFONT, font, FALSE);
}

void TWinFrontend::TImpl::LayoutSettings() {
    const UINT dpi = DpiOf(SettingsWindow.Handle);
    auto s = [dpi](int pixels) { return Scale(pixels, dpi); };
    const int gap = s(8);
    const int rowHeight = s(34);
    int labelWidth = 0;
    for (HWND label : Labels)
        labelWidth =
            std::max<int>(labelWidth, TextExtent(label, SettingsFont, WindowText(label)).cx);
    const int fieldWidth = s(120);
    const int fieldsLeft = gap + labelWidth + gap;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const int top = gap + i * (rowHeight + gap);
        SetWindowPos(Labels[i], nullptr, gap, top + s(5), labelWidth, rowHeight - s(5),
                     SWP_NOZORDER);
        const int upDownWidth = s(24);
        SetWindowPos(Fields[i].Edit, nullptr, fieldsLeft, top, fieldWidth - upDownWidth, rowHeight,
                     SWP_NOZORDER);
        SetWindowPos(Fields[i].UpDown, nullptr, fieldsLeft + fieldWidth - upDownWidth, top,
                     upDownWidth, rowHeight, SWP_NOZORDER);
    }
    const int rowsBottom = gap + FIELD_COUNT * (rowHeight + gap) - gap;

    const int groupLeft = fieldsLeft + fieldWidth + s(16);
    int itemWidth = TextExtent(Group, SettingsFont, WindowText(Group)).cx + s(24);
    for (HWND button : WinkeyRadioGroup.Buttons)
        itemWidth = std::max<int>(itemWidth,
                                  TextExtent(button, SettingsFont, WindowText(button)).cx + s(48));
    const int groupWidth = itemWidth + 2 * gap;
    const int itemHeight = s(30);
    int top = gap + s(30);
    for (HWND button : WinkeyRadioGroup.Buttons) {
        SetWindowPos(button, nullptr, groupLeft + gap + s(4), top, itemWidth, itemHeight,
                     SWP_NOZORDER);
        top += itemHeight + gap;
    }
    const int groupBottom = top + s(4);
    SetWindowPos(Group, nullptr, groupLeft, gap, groupWidth, groupBottom - gap, SWP_NOZORDER);

    const SIZE applyText = TextExtent(ApplySettingsButton.Handle, SettingsFont,
                                      WindowText(ApplySettingsButton.Handle));
    const int applyWidth = std::max<int>(s(100), applyText.cx + s(32));
    const int applyHeight = rowHeight + s(4);
    const int applyTop = std::max(groupBottom + gap, rowsBottom - applyHeight);
    const int right = groupLeft + groupWidth;
    SetWindowPos(ApplySettingsButton.Handle, nullptr, right - applyWidth, applyTop, applyWidth,
                 applyHeight, SWP_NOZORDER);
    SetClientSize(SettingsWindow.Handle, right + gap,
                  std::max(rowsBottom, applyTop + applyHeight) + gap);
}

}  // namespace zest::win
