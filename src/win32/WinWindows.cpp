/*
 * Routes the messages of the hidden application window, the main window and the settings window to
 * the object behind them, and lays out the two visible ones. WindowProc finds the object through
 * the window's user data and picks the handler by window handle; the handlers pass clicks, ticks
 * and closes on to Main and Settings. Fonts, the cached button size and the page brush are shared
 * state that one step leaves for the next, so measuring and placing depend on the order of calls.
 */
#include <algorithm>

#include "win32/WinFrontendImpl.h"
#include "win32/WinLayout.h"
#include "win32/WinText.h"

namespace zest::win {

LRESULT CALLBACK TWinFrontend::TImpl::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    // CreateTopLevel passes the object as the creation parameter, and this is where it is tied to
    // the window. Messages that arrive earlier find no object and get the default handling, as do
    // those that come before the window's handle is stored in the member compared below.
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
    // The system expects a colour index plus one here, so that index 0 can be told from "no
    // brush".
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = LoadProgramIcon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    windowClass.hIconSm =
        LoadProgramIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    // The tray icon shares this handle with the window classes, which is why the tray object
    // doesn't destroy it.
    Tray.Icon = windowClass.hIconSm;
    for (const wchar_t* name : {APP_CLASS, MAIN_CLASS, SETTINGS_CLASS}) {
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
}

// The size of 100 by 100 is only a start: the layout methods set the real one once the contents
// can be measured. The last argument is the object that WindowProc picks up.
HWND TWinFrontend::TImpl::CreateTopLevel(const wchar_t* className, std::string_view caption,
                                         DWORD style) {
    // Owned by the hidden application window: no taskbar button.
    return CreateWindowExW(WS_EX_DLGMODALFRAME, className, Widen(caption).c_str(), style,
                           CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, AppWindow, nullptr, Instance,
                           this);
}

HWND TWinFrontend::TImpl::CreateChild(HWND parent, const wchar_t* className, std::string_view text,
                                      DWORD style, UINT id, DWORD exStyle) {
    // For a child window the menu argument carries the control's id, which comes back in the low
    // word of WM_COMMAND's wParam. Position and size are placeholders until the layout.
    return CreateWindowExW(exStyle, className, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                           0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           Instance, nullptr);
}

void TWinFrontend::TImpl::ShowTrayMenu(POINT at) {
    // A return of 0 means that the menu was closed without a choice.
    if (const UINT command = Tray.TrackMenu(at)) Command(command);
}

// Takes commands from both the start button and the tray menu. The lower bound is tested before
// the subtraction, because the ids are unsigned and a smaller one would wrap to a huge index. An
// entry of the table without a handler does nothing.
void TWinFrontend::TImpl::Command(UINT id) {
    if (id == cmStartButton) {
        RunMain(&TMainZestwatch::ResetCycleClick);
    } else if (id >= cmMenuFirst && id - cmMenuFirst < std::size(kTrayMenu)) {
        if (const TMainHandler handler = kTrayMenu[id - cmMenuFirst].Handler) RunMain(handler);
    }
}

LRESULT TWinFrontend::TImpl::AppMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // TaskbarCreated is 0 when no such message is registered. Without the second test WM_NULL,
    // which is also 0 and which TrackMenu posts to the tray's owner, would count as a restart.
    if (message == TaskbarCreated && TaskbarCreated) {
        // Explorer restarted: the notification area forgot the icon.
        Tray.Added = false;
        // Added is cleared first, so that it stays false if the shell refuses the icon; the new
        // icon gets the hint kept from before.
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
                case NIN_BALLOONUSERCLICK:
                case NIN_BALLOONTIMEOUT:
                case NIN_BALLOONHIDE:
                    Tray.BalloonEvent(LOWORD(lParam));
                    break;
                case WM_CONTEXTMENU:
                    // The casts keep the sign, since a screen left of or above the primary one has
                    // negative coordinates: the word 0xFF38 is -200, not 65336.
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
        // Set at the question already, before it is known whether the session ends: other programs
        // may still refuse. WM_ENDSESSION then brings the answer, and a wParam of 0 takes the flag
        // back.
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
                // Ends the process from within the message, so the return below is reached only if
                // the session goes on or there is no main object. The icon is removed before this,
                // as nothing later would do it.
                ExitProcess(0);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Asks the handler what closing means and carries it out. The handler gets the action by
// reference, preset to hiding, so a window without a handler, or one whose handler changes
// nothing, is just hidden. Only caFree ends the application.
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
            // The id alone is not enough: a button can send other notifications, and only a click
            // counts.
            if (LOWORD(wParam) == cmStartButton && HIWORD(wParam) == BN_CLICKED)
                Command(cmStartButton);
            return 0;
        case WM_TIMER:
            // A WM_TIMER already in the queue still arrives after its timer was stopped; the flag
            // drops such a late tick. Ticked comes before the handler, so that what the handler
            // sets on the timer is not undone by it.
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
            // Without a main object the handler is empty, and Close falls back to hiding.
            Close(MainWindow, Main ? std::function<void(TCloseAction&)>(
                                         [m = Main](TCloseAction& a) { m->FormClose(a); })
                                   : nullptr);
            return 0;
        case WM_DPICHANGED: {
            // Takes the new DPI from the message and clears the cached button size, so LayoutMain
            // below can't leave early. Only the suggested position is used: the size follows from
            // the caption, not from the rectangle.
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
            // Controls notify their parent while they are being created and filled, possibly
            // before there is a form to take the change.
            if (!Settings) return 0;
            // An edit control sends EN_CHANGE for text set by the program as well as for typing.
            // The field's Setting flag tells them apart, so that a value written by the program
            // doesn't come back as the user's change.
            if (id >= cmFieldFirst && id - cmFieldFirst < kFieldCount && code == EN_CHANGE) {
                if (!Fields[id - cmFieldFirst].Setting)
                    RunSettings(kSettingsFields[id - cmFieldFirst].Change);
            } else if (id >= cmRadioFirst && id - cmRadioFirst < kFirstKeyCount &&
                       code == BN_CLICKED) {
                RunSettings(&TSettingsForm::WinkeyRadioGroupClick);
            } else if (id >= cmChoiceFirst && id - cmChoiceFirst < kChoiceCount * kChoiceIdStride &&
                       code == BN_CLICKED) {
                // Each choice has a block of kChoiceIdStride ids, and the division drops the place
                // within the block. With a stride of 8, for example, the offsets 16 to 23 would
                // all belong to choice 2.
                const std::size_t choice = (id - cmChoiceFirst) / kChoiceIdStride;
                // A radio button also reports a click when it merely takes the
                // focus, still unchecked; only its check is the user's choice.
                const bool radio = kChoices[choice].Kind == TChoiceKind::Group;
                if (!radio ||
                    SendMessageW(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0, 0) == BST_CHECKED)
                    Reported([s = Settings, choice] { s->ChoiceChange(choice); });
            } else if (id == cmApply && code == BN_CLICKED) {
                RunSettings(&TSettingsForm::ApplySettingsButtonClick);
            } else if (id == IDCANCEL) {
                // Goes the way of the window's own close button, so that FormClose decides here
                // too.
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
            return 0;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // The pages' controls lie on the tab control's body, whose colour
            // a theme may make other than the window's.
            if (PageBrush && reinterpret_cast<HWND>(lParam) != ApplySettingsButton.Handle) {
                // The background colour is for the pixels behind the text, the returned brush for
                // the rest of the control. The brush stays owned by this object, and the system
                // only paints with it. "Apply" is left out because it lies below the tabs, on the
                // window's own colour.
                SetBkColor(reinterpret_cast<HDC>(wParam), PageColor);
                return reinterpret_cast<LRESULT>(PageBrush);
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_THEMECHANGED:
        case WM_SYSCOLORCHANGE:
            // Sampled before the repaint is asked for, so that the controls are already drawn with
            // the new brush.
            MatchPageColor();
            InvalidateRect(window, nullptr, TRUE);
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == Tabs && header->code == TCN_SELCHANGE)
                ShowSettingsPage(static_cast<std::size_t>(TabCtrl_GetCurSel(Tabs)));
            return 0;
        }
        case WM_PAINT:
            // The default handling must still follow: it validates the window's update region,
            // without which WM_PAINT would come again and again.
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
            // The fonts come first, because LayoutSettings measures every caption with the font
            // made here.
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
    // The larger of the design width and the caption with its margin. Were the scaled values 726
    // and 48, a caption 700 wide would give 748, and one 500 wide would stay at 726.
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

// Changes the font only; the caller has to run LayoutMain to fit the button and the window to it.
void TWinFrontend::TImpl::ApplyMainFont(UINT dpi) {
    if (MainFont) DeleteObject(MainFont);
    MainFont = MakeFont(107, dpi);
    SendMessageW(StartButton.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(MainFont), TRUE);
    MainButtonSize = {};  // the next layout measures anew
}

void TWinFrontend::TImpl::ApplySettingsFonts() {
    if (SettingsFont) DeleteObject(SettingsFont);
    SettingsFont = MakeFont(23, DpiOf(SettingsWindow.Handle));
    // Walks all direct children of the window, so a control added later gets the font without
    // being named here. They aren't redrawn one by one.
    for (HWND child = GetWindow(SettingsWindow.Handle, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(SettingsFont), FALSE);
}

// Finds the colour that the tab control really paints and keeps it as PageColor and PageBrush for
// the WM_CTLCOLOR messages. It needs a control that already has its size.
void TWinFrontend::TImpl::MatchPageColor() {
    // The tab control paints its body into a bitmap; the middle of the body
    // holds nothing but its colour.
    RECT body{};
    GetClientRect(Tabs, &body);
    TabCtrl_AdjustRect(Tabs, FALSE, &body);
    // With no room for a body there is nothing to sample; the earlier colour and brush stay in
    // use.
    if (body.right <= body.left || body.bottom <= body.top) return;
    HDC screen = GetDC(Tabs);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, not from the new memory one, which starts with a monochrome
    // bitmap and would yield one without colours. It reaches from the client area's origin to the
    // body's far corner, so the sampled point lies within it: a body from (4, 30) to (404, 330) is
    // read at (204, 180).
    HBITMAP bitmap = CreateCompatibleBitmap(screen, body.right, body.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(Tabs, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    PageColor = GetPixel(dc, (body.left + body.right) / 2, (body.top + body.bottom) / 2);
    // A bitmap can't be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(Tabs, screen);
    if (PageBrush) DeleteObject(PageBrush);
    PageBrush = CreateSolidBrush(PageColor);
}

// The width for the widest line, whether the group's caption or a button, plus a margin on both
// sides. Taking the scaled values as 24, 48 and 8, a caption of 100 and buttons of 90 and 130 need
// 124, 138 and 178, so the group gets 178 + 16 = 194.
int TWinFrontend::TImpl::RadioGroupWidth(HWND box, const TWinRadioGroup& group) {
    const UINT dpi = DpiOf(SettingsWindow.Handle);
    int itemWidth = TextExtent(box, SettingsFont, WindowText(box)).cx + Scale(24, dpi);
    for (HWND button : group.Buttons)
        itemWidth = std::max<int>(
            itemWidth, TextExtent(button, SettingsFont, WindowText(button)).cx + Scale(48, dpi));
    return itemWidth + 2 * Scale(8, dpi);
}

// Stacks the buttons inside the box, fits the box's height to them and returns its bottom edge,
// from which the caller goes on. With the numbers unscaled, three buttons give 30 + 3 * 38 + 4 =
// 148.
int TWinFrontend::TImpl::LayoutRadioGroup(HWND box, const TWinRadioGroup& group, int left, int top,
                                          int width) {
    const UINT dpi = DpiOf(SettingsWindow.Handle);
    auto s = [dpi](int pixels) { return Scale(pixels, dpi); };
    const int gap = s(8);
    const int itemHeight = s(30);
    int itemTop = top + s(30);
    for (HWND button : group.Buttons) {
        SetWindowPos(button, nullptr, left + gap + s(4), itemTop, width - 2 * gap, itemHeight,
                     SWP_NOZORDER);
        itemTop += itemHeight + gap;
    }
    const int bottom = itemTop + s(4);
    SetWindowPos(box, nullptr, left, top, width, bottom - top, SWP_NOZORDER);
    return bottom;
}

// Works from the inside out: it measures the captions, places the controls of both pages, fits the
// tabs around the larger page and then the window around the tabs and "Apply". Both pages are
// placed whichever is showing, so that changing the page needs no new layout.
void TWinFrontend::TImpl::LayoutSettings() {
    const UINT dpi = DpiOf(SettingsWindow.Handle);
    auto s = [dpi](int pixels) { return Scale(pixels, dpi); };
    const int gap = s(8);
    const int rowHeight = s(34);
    // The tab control's borders and tabs around its pages' area.
    RECT inset{0, 0, s(400), s(400)};
    // A trial rectangle shows how much the tab control takes on each side. If 0 to 400 shrank to
    // left 4 and top 30, the pages would start at 8 + 4 + 8 = 20 and 8 + 30 + 8 = 46.
    TabCtrl_AdjustRect(Tabs, FALSE, &inset);
    const int left = gap + inset.left + gap;
    const int top = gap + inset.top + gap;

    // The fields' page: the rows, and the first-key group beside them.
    int labelWidth = 0;
    for (HWND label : Labels)
        labelWidth =
            std::max<int>(labelWidth, TextExtent(label, SettingsFont, WindowText(label)).cx);
    const int fieldWidth = s(120);
    const int fieldsLeft = left + labelWidth + gap;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const int rowTop = top + static_cast<int>(i) * (rowHeight + gap);
        SetWindowPos(Labels[i], nullptr, left, rowTop + s(5), labelWidth, rowHeight - s(5),
                     SWP_NOZORDER);
        const int upDownWidth = s(24);
        SetWindowPos(Fields[i].Edit, nullptr, fieldsLeft, rowTop, fieldWidth - upDownWidth,
                     rowHeight, SWP_NOZORDER);
        SetWindowPos(Fields[i].UpDown, nullptr, fieldsLeft + fieldWidth - upDownWidth, rowTop,
                     upDownWidth, rowHeight, SWP_NOZORDER);
    }
    const int groupLeft = fieldsLeft + fieldWidth + s(16);
    const int groupWidth = RadioGroupWidth(Group, WinkeyRadioGroup);
    int right = groupLeft + groupWidth;
    // The last row has no gap after it, hence the subtraction. The second argument does more than
    // give a number: the call also places the first-key group.
    int bottom = std::max(top + static_cast<int>(kFieldCount) * (rowHeight + gap) - gap,
                          LayoutRadioGroup(Group, WinkeyRadioGroup, groupLeft, top, groupWidth));

    // The "More" page: the choices one below the other, as wide as the widest.
    int choicesWidth = 0;
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        // A choice with a box is a group of radio buttons; one without is a single check box,
        // whose mark needs room beside the text.
        HWND check = ChoiceChecks[i].Handle;
        choicesWidth = std::max<int>(
            choicesWidth, ChoiceBoxes[i]
                              ? RadioGroupWidth(ChoiceBoxes[i], ChoiceGroups[i])
                              : TextExtent(check, SettingsFont, WindowText(check)).cx + s(48));
    }
    // A second pass, because the common width is known only after every choice has been measured.
    int choiceTop = top;
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        if (ChoiceBoxes[i]) {
            choiceTop =
                LayoutRadioGroup(ChoiceBoxes[i], ChoiceGroups[i], left, choiceTop, choicesWidth) +
                gap;
        } else {
            SetWindowPos(ChoiceChecks[i].Handle, nullptr, left, choiceTop, choicesWidth, s(30),
                         SWP_NOZORDER);
            choiceTop += s(30) + gap;
        }
    }
    right = std::max(right, left + choicesWidth);
    // choiceTop already stands one gap below the last choice.
    bottom = std::max(bottom, choiceTop - gap);

    // The tabs around the larger page, beneath every control; "Apply" below
    // them on the right.
    const int tabsRight = right + gap + (s(400) - inset.right);
    // The second part is the tab control's lower border, found with the trial rectangle; its side
    // of 400 cancels out. If the inset ended at 396, a bottom of 300 would give 300 + 8 + 4 = 312.
    const int tabsBottom = bottom + gap + (s(400) - inset.bottom);
    SetWindowPos(Tabs, HWND_BOTTOM, gap, gap, tabsRight - gap, tabsBottom - gap, SWP_NOACTIVATE);
    // Has to follow the sizing, since the colour is read from the middle of the body.
    MatchPageColor();
    const SIZE applyText = TextExtent(ApplySettingsButton.Handle, SettingsFont,
                                      WindowText(ApplySettingsButton.Handle));
    const int applyWidth = std::max<int>(s(100), applyText.cx + s(32));
    const int applyHeight = rowHeight + s(4);
    const int applyTop = tabsBottom + gap;
    SetWindowPos(ApplySettingsButton.Handle, nullptr, tabsRight - applyWidth, applyTop, applyWidth,
                 applyHeight, SWP_NOZORDER);
    SetClientSize(SettingsWindow.Handle, tabsRight + gap, applyTop + applyHeight + gap);
}

}  // namespace zest::win
