/*
 * Builds the program's native windows, controls and tray menu, hands them to the forms as
 * components and runs the message loop. The handles and control objects live in the TImpl behind
 * F, so the components refer into it and must not outlive the frontend. For each window the create
 * call comes first, then the bind call that ties a form to it, then the loop. UnbindForms drops
 * the form pointers while the windows stay until the destructor. In the loop a message is offered
 * to the page turning, then to the settings window's dialog keys, and only then dispatched as
 * usual.
 */
#include "win32/WinFrontend.h"

#include <array>
#include <charconv>

#include "win32/WinFrontendImpl.h"
#include "win32/WinLayout.h"
#include "win32/WinText.h"

namespace zest::win {

TWinFrontend::TWinFrontend() : F(std::make_unique<TImpl>(*this)) {
    // The classes must be registered before the first window of them is made. The application
    // window has no size and is not shown; it serves as the owner of the tray icon and as the
    // application's window. It gets the TImpl as its creation parameter.
    F->RegisterClasses();
    F->AppWindow = CreateWindowExW(WS_EX_TOOLWINDOW, APP_CLASS, L"Zestwatch", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, F->Instance, F.get());
    F->Tray.Owner = F->AppWindow;
    F->Application.Window = F->AppWindow;
    F->Application.Dialogs = &F->DialogsPort;
}

TWinFrontend::~TWinFrontend() {
    // The icon goes while its owner window still exists, the timers while theirs does, and the
    // fonts and brush last, when no window uses them any more. Destroying a top-level window
    // destroys its child controls too.
    F->Tray.Remove();
    if (F->MainWindow.Handle) {
        KillTimer(F->MainWindow.Handle, TICK_TIMER_ID);
        KillTimer(F->MainWindow.Handle, SAVE_TIMER_ID);
    }
    for (HWND window : {F->MainWindow.Handle, F->SettingsWindow.Handle, F->AppWindow})
        if (window) DestroyWindow(window);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(F->MainFont), static_cast<HGDIOBJ>(F->SettingsFont),
                           static_cast<HGDIOBJ>(F->PageBrush)})
        if (object) DeleteObject(object);
}

TSettingsComponents TWinFrontend::CreateSettingsWindow() {
    TImpl& f = *F;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    HWND window = f.CreateTopLevel(SETTINGS_CLASS, kSettingsWindowCaption, style);
    f.SettingsWindow.Attach(window);

    // The controls of the fields' page, then of the "More" page; the tab
    // control last, beneath them all, so that it paints around them.
    auto child = [&](const wchar_t* className, std::string_view text, DWORD childStyle, UINT id,
                     DWORD exStyle = 0) {
        HWND control = f.CreateChild(window, className, text, childStyle, id, exStyle);
        // Controls made through this helper belong to the fields' page and are hidden with it.
        // Those made with CreateChild directly, the Apply button and the tab control, stay visible
        // on both pages.
        f.PageControls[pgFields].push_back(control);
        return control;
    };
    for (std::size_t row = 0; row < kFieldCount; ++row) {
        const TFieldEntry& entry = kSettingsFields[row];
        f.Labels[row] = child(WC_STATICW, entry.Label, SS_RIGHT | SS_NOPREFIX, 0xFFFF);
        TWinTextField& field = f.Fields[row];
        field.Edit = child(WC_EDITW, entry.StartText,
                           WS_TABSTOP | WS_GROUP | ES_NUMBER | ES_AUTOHSCROLL | ES_RIGHT,
                           cmFieldFirst + static_cast<UINT>(row), WS_EX_CLIENTEDGE);
        field.UpDown =
            child(UPDOWN_CLASSW, "",
                  UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_HOTTRACK, 0xFFFF);
        // The buddy is set by hand, as the style has no UDS_AUTOBUDDY. With UDS_SETBUDDYINT the
        // up-down then writes its position into the edit, so its position must be set to the start
        // value as well.
        SendMessageW(field.UpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(field.Edit), 0);
        // Stays 0 if the start text does not begin with a number.
        int start = 0;
        std::from_chars(entry.StartText.data(), entry.StartText.data() + entry.StartText.size(),
                        start);
        SendMessageW(field.UpDown, UDM_SETPOS32, 0, start);
    }
    // A group box paints its frame alone: transparent, it leaves the tab
    // control's body inside it to be painted, beneath it.
    f.Group = child(WC_BUTTONW, kFirstKeyGroupCaption, BS_GROUPBOX, 0xFFFF, WS_EX_TRANSPARENT);
    // Only the first button opens a group; the arrow keys move among the buttons up to the next
    // control with WS_GROUP.
    for (std::size_t item = 0; item < kFirstKeyCount; ++item)
        f.WinkeyRadioGroup.Add(child(WC_BUTTONW, kFirstKeys[item].Caption,
                                     BS_AUTORADIOBUTTON | WS_TABSTOP | (item == 0 ? WS_GROUP : 0),
                                     cmRadioFirst + static_cast<UINT>(item)));
    f.WinkeyRadioGroup.SetItemIndex(0);
    TChoiceControls choices;
    f.CreateChoicesPage(choices);
    f.ApplySettingsButton.Attach(f.CreateChild(window, WC_BUTTONW, kApplyButtonCaption,
                                               BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, cmApply));
    // Not a tab stop: Tab walks the page's controls as the window had them
    // alone, and Ctrl+Tab turns the pages.
    f.Tabs = f.CreateChild(window, WC_TABCONTROLW, "", WS_CLIPSIBLINGS, cmTabs);
    // The tabs must stand in the order of the page indexes, because TurnSettingsPage uses the
    // selected tab's index as the page to show.
    for (const std::string_view caption : {kMainPageCaption, kChoicesPageCaption}) {
        // A named, writable string, since pszText is not const and must stay valid during the
        // message.
        std::wstring text = Widen(caption);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendMessageW(f.Tabs, TCM_INSERTITEMW, TabCtrl_GetItemCount(f.Tabs),
                     reinterpret_cast<LPARAM>(&item));
    }
    // Both pages' controls exist by now, so this call hides the second page.
    f.ShowSettingsPage(pgFields);
    f.ApplySettingsFonts();
    f.LayoutSettings();
    CenterOnScreen(window);

    std::array<ITextField*, kFieldCount> fields{};
    for (std::size_t row = 0; row < kFieldCount; ++row) fields[row] = &f.Fields[row];
    TSettingsComponents components =
        SettingsComponents(f.SettingsWindow, f.ApplySettingsButton, fields, f.WinkeyRadioGroup);
    components.Choices = choices;
    return components;
}

// Makes one check box or one framed radio group for each entry of kChoices and puts its address
// into `controls`, in Checks or in Groups at the entry's own index. The settings window must be
// attached before, as it is the parent.
void TWinFrontend::TImpl::CreateChoicesPage(TChoiceControls& controls) {
    auto child = [this](const wchar_t* className, std::string_view text, DWORD style, UINT id,
                        DWORD exStyle = 0) {
        HWND control = CreateChild(SettingsWindow.Handle, className, text, style, id, exStyle);
        PageControls[pgChoices].push_back(control);
        return control;
    };
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        const TChoiceEntry& choice = kChoices[i];
        // Each choice has a block of kChoiceIdStride ids: item 2 of choice 1 gets cmChoiceFirst +
        // kChoiceIdStride + 2. A choice with more items than the stride would run into the next
        // one's ids.
        const UINT id = cmChoiceFirst + static_cast<UINT>(i) * kChoiceIdStride;
        if (choice.Kind == TChoiceKind::Check) {
            ChoiceChecks[i].Handle =
                child(WC_BUTTONW, choice.Caption, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, id);
            // Default is an on/off flag for a check box, but the index of the chosen item for a
            // radio group.
            ChoiceChecks[i].SetChecked(choice.Default != 0);
            controls.Checks[i] = &ChoiceChecks[i];
            continue;
        }
        // The box ends the group before it, so that its first item starts one
        // of its own.
        ChoiceBoxes[i] =
            child(WC_BUTTONW, choice.Caption, BS_GROUPBOX | WS_GROUP, 0xFFFF, WS_EX_TRANSPARENT);
        for (int item = 0; item < choice.Count; ++item)
            ChoiceGroups[i].Add(child(WC_BUTTONW, choice.Items[static_cast<std::size_t>(item)],
                                      BS_AUTORADIOBUTTON | WS_TABSTOP | (item == 0 ? WS_GROUP : 0),
                                      id + static_cast<UINT>(item)));
        ChoiceGroups[i].SetItemIndex(choice.Default);
        controls.Groups[i] = &ChoiceGroups[i];
    }
}

void TWinFrontend::TImpl::ShowSettingsPage(std::size_t page) {
    // Taken before anything is hidden. The focus moves only after the loop, when the new page is
    // visible, since GetNextDlgTabItem passes over hidden controls.
    HWND focus = GetFocus();
    bool focusHidden = false;
    for (std::size_t p = 0; p < kSettingsPageCount; ++p)
        for (HWND control : PageControls[p]) {
            // SW_SHOWNA shows a control without activating it.
            ShowWindow(control, p == page ? SW_SHOWNA : SW_HIDE);
            focusHidden = focusHidden || (p != page && control == focus);
        }
    // A hidden control keeps the focus: Tab would walk on from nowhere.
    if (focusHidden) SetFocus(GetNextDlgTabItem(SettingsWindow.Handle, nullptr, FALSE));
}

// Handles Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up when the key goes to the
// settings window or a control in it. True means the message is used up: the loop must not hand it
// on, or IsDialogMessageW would also take the Tab.
bool TWinFrontend::TImpl::TurnSettingsPage(const MSG& message) {
    HWND window = SettingsWindow.Handle;
    const WPARAM key = message.wParam;
    // GetKeyState is negative while a key is down, so zero or more means that Ctrl is up.
    if (message.message != WM_KEYDOWN || (key != VK_TAB && key != VK_NEXT && key != VK_PRIOR) ||
        !window || GetKeyState(VK_CONTROL) >= 0 ||
        (message.hwnd != window && !IsChild(window, message.hwnd)))
        return false;
    const int count = TabCtrl_GetItemCount(Tabs);
    const bool back = key == VK_PRIOR || (key == VK_TAB && GetKeyState(VK_SHIFT) < 0);
    // A step back is count - 1 steps forward, which keeps the sum from going negative: with two
    // tabs, back from tab 0 is (0 + 1) % 2 = 1.
    const int step = back ? count - 1 : 1;
    const int page = (TabCtrl_GetCurSel(Tabs) + step) % count;
    // Selecting a tab from code sends no TCN_SELCHANGE, so the page has to be switched by the next
    // call.
    TabCtrl_SetCurSel(Tabs, page);
    ShowSettingsPage(static_cast<std::size_t>(page));
    return true;
}

// Copies the limits of the form's spin fields to the native controls, so CreateSettingsWindow must
// have run before. The form is only borrowed; UnbindForms clears the pointer.
void TWinFrontend::BindSettingsForm(TSettingsForm& form) {
    for (std::size_t row = 0; row < kFieldCount; ++row) {
        const TSpinEditEx& spin = form.*kSettingsFields[row].Spin;
        const TWinTextField& field = F->Fields[row];
        // A MaxLength of 0 or less leaves the edit's own limit in place.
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
    HWND window = f.CreateTopLevel(MAIN_CLASS, kMainWindowCaption, style);
    f.MainWindow.Attach(window);
    // Both timers get their window before SetEnabled below starts the first one.
    f.Timer1.Owner = window;
    f.SaveTimer.Owner = window;
    f.StartButton.Attach(f.CreateChild(window, WC_BUTTONW, kStartButtonCaption,
                                       WS_TABSTOP | BS_PUSHBUTTON, cmStartButton));
    f.ApplyMainFont(DpiOf(window));
    // A new caption on the start button lays the window out again.
    f.StartButton.OnCaptionChanged = [&f] { f.LayoutMain(); };
    f.LayoutMain();
    CenterOnScreen(window);
    // The timer is on in the form; the creation handler switches it off.
    f.Timer1.SetEnabled(true);

    // The tray menu, walked from its table; it destroys its submenu with
    // itself. An entry's command id is its place in the table.
    f.Tray.Menu = CreatePopupMenu();
    HMENU timerMenu = nullptr;
    for (std::size_t index = 0; index < std::size(kTrayMenu); ++index) {
        const TMenuEntry& entry = kTrayMenu[index];
        // Entries of the Timer level go into the submenu only once it exists, so the table must
        // list the submenu's own entry before them; otherwise they land in the main menu.
        HMENU menu = entry.Level == TMenuLevel::Timer && timerMenu ? timerMenu : f.Tray.Menu;
        // Separators and the submenu use up a place too: the entry at index 3 has the id
        // cmMenuFirst + 3 whatever stands before it. Reordering the table changes the ids.
        const UINT id = cmMenuFirst + static_cast<UINT>(index);
        const std::wstring caption = Widen(entry.Caption);
        if (entry.Separator()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else if (entry.Submenu()) {
            timerMenu = CreatePopupMenu();
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(timerMenu), caption.c_str());
        } else {
            AppendMenuW(menu, MF_STRING, id, caption.c_str());
        }
        if (entry.Check != TCheckItem::None) {
            // The entry is in its menu already, and the item knows that menu and its id, before
            // the start state is set.
            TWinMenuItem& item = f.CheckItems[CheckSlot(entry.Check)];
            item.Menu = menu;
            item.Id = id;
            item.SetChecked(entry.StartChecked);
        }
    }

    const auto check = [&f](TCheckItem item) -> TWinMenuItem& {
        return f.CheckItems[CheckSlot(item)];
    };
    // The values are matched by position, so their order must follow the members of
    // TMainComponents. The tray fills the last two places.
    return {f.MainWindow,
            f.StartButton,
            f.Timer1,
            check(TCheckItem::HotCorner),
            check(TCheckItem::PreventSleep),
            check(TCheckItem::Startup),
            f.Application,
            f.DialogsPort,
            f.Clock,
            f.SaveTimer,
            f.Tray,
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
        if (f.TurnSettingsPage(m)) return;
        // A nonzero result means the message has been translated and dispatched already; passing
        // it on would handle it twice.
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
    // The icon appears only when the program really runs, so a start that ended early never shows
    // one.
    f.Tray.Add();
    // Terminated is looked at only between messages. GetMessageW blocks while the queue is empty,
    // so ending the program from elsewhere needs a message to wake the loop.
    while (!f.Application.Terminated()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error; neither leaves a message to dispatch.
        if (got == 0 || got == -1) break;
        dispatch(message);
    }
}

// To be called before the forms are destroyed, as the windows outlive them and F would keep
// dangling pointers.
void TWinFrontend::UnbindForms() {
    F->Main = nullptr;
    F->Settings = nullptr;
}

IDialogs& TWinFrontend::Dialogs() { return F->DialogsPort; }

void* TWinFrontend::MainWindowHandle() const { return F->MainWindow.Handle; }
void* TWinFrontend::SettingsWindowHandle() const { return F->SettingsWindow.Handle; }

}  // namespace zest::win
