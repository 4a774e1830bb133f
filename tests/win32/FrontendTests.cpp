// The Win32 frontend: its windows and controls, event forwarding, the
// asynchronous queue and the failure report, under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "WinTestSupport.h"
#include "core/FormTables.h"
#include "core/ZestGlobals.h"
#include "win32/WinDialogs.h"
#include "win32/WinFrontend.h"
#include "win32/WinText.h"
#include "win32/WinTrayIcon.h"
// Last: the Windows headers' macros would clash with the ports' names.
#include "win32/WinApi.h"

namespace zest::win::test {
namespace {

TEST(WinDialogs, AboutHtmlBecomesTaskDialogContentWithLinks) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"Zestwatch version 1.0.0 build 7.\r\nLine two\r\n",
         L"Zestwatch version 1.0.0 build 7.\nLine two\n"},
        {"Web:\r\n<a>https://zestwatch.org/</a>\r\n",
         L"Web:\n<a href=\"https://zestwatch.org/\">https://zestwatch.org/</a>\n"},
        {"A &amp; B &lt;c&gt;<b>bold</b>", L"A & B <c>bold"},
        {"\xc3\xa4", L"\u00e4"},
    };
    for (const auto& [html, content] : cases) EXPECT_EQ(TaskDialogContent(html), content) << html;
}

// Both windows made as at start-up.
struct TFrontendWorld {
    TWinFrontend Frontend;
    TZestGlobals Globals;
    TSettingsComponents SettingsParts = Frontend.CreateSettingsWindow();
    TSettingsForm Settings{SettingsParts, Globals};
    TMainComponents MainParts = Frontend.CreateMainWindow();
    HWND Main() const { return static_cast<HWND>(Frontend.MainWindowHandle()); }
    HWND SettingsWindow() const { return static_cast<HWND>(Frontend.SettingsWindowHandle()); }
    HWND Tabs() const { return FindWindowExW(SettingsWindow(), nullptr, WC_TABCONTROLW, nullptr); }
};

TEST(WinFrontend, WindowsStartHiddenWithTheirCaptionsAndNoTaskbarButton) {
    TFrontendWorld w;
    for (HWND window : {w.Main(), w.SettingsWindow()}) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(IsWindowVisible(window));
        // An owned window without WS_EX_APPWINDOW has no taskbar button.
        EXPECT_NE(GetWindow(window, GW_OWNER), nullptr);
        EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    }
    EXPECT_EQ(w.MainParts.Window.Caption(), "Zestwatch");
    EXPECT_EQ(w.SettingsParts.Window.Caption(), "Settings");
    EXPECT_EQ(w.MainParts.StartButton.Caption(), "Click to start");
    EXPECT_TRUE(w.MainParts.Timer1.Enabled()) << "on in the form until FormCreate";
    EXPECT_TRUE(w.MainParts.HotCornerItem.Checked());
    EXPECT_FALSE(w.MainParts.PreventSleepItem.Checked());
    EXPECT_FALSE(w.MainParts.StartupItem.Checked());
    // The fields' values before the restore.
    EXPECT_EQ(w.Settings.FocusTimeLength.Value(), 25);
    EXPECT_EQ(w.Settings.ShortBreakLength.Value(), 5);
    EXPECT_EQ(w.Settings.LongBreakLength.Value(), 15);
    EXPECT_EQ(w.Settings.HotCornerSizeEdit.Value(), 1);
    EXPECT_EQ(w.Settings.HotCornerDelayEdit.Value(), 100);
    EXPECT_EQ(w.SettingsParts.WinkeyRadioGroup.ItemIndex(), 0);
    EXPECT_EQ(w.SettingsParts.WinkeyRadioGroup.Items(),
              (std::vector<std::string>{"Default", "Left Alt", "Left Control"}));
}

TEST(WinFrontend, ShowAndHideFollowTheWindowsOwnStateAndStylesStick) {
    TFrontendWorld w;
    IWindow& main = w.MainParts.Window;
    w.Frontend.BindSettingsForm(w.Settings);
    main.Show();
    EXPECT_TRUE(main.Visible());
    main.Show();
    EXPECT_TRUE(main.Visible());
    main.SetStyle(main.Style() & 0xFFFCFFFFu);
    EXPECT_FALSE(GetWindowLongW(w.Main(), GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(GetWindowLongW(w.Main(), GWL_STYLE) & WS_SYSMENU);
    main.Hide();
    EXPECT_FALSE(main.Visible());

    w.SettingsParts.ApplySettingsButton.SetEnabled(false);
    // Showing a hidden window runs its show handler, which enables "Apply".
    w.SettingsParts.Window.Show();
    EXPECT_TRUE(w.SettingsParts.ApplySettingsButton.Enabled());
    // Closing hides it: the close handler asks for caHide.
    SendMessageW(w.SettingsWindow(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(w.SettingsWindow()));
    EXPECT_TRUE(IsWindow(w.SettingsWindow()));
    w.Frontend.UnbindForms();
}

TEST(WinFrontend, UserEditsRaiseChangeEventsButTheProgramsOwnDoNot) {
    TFrontendWorld w;
    w.Frontend.BindSettingsForm(w.Settings);
    w.Globals.FocusTime = 0;
    w.Settings.FocusTimeLength.SetValue(45);
    EXPECT_EQ(w.Globals.FocusTime, 0) << "setting a value from the program raises no event";
    EXPECT_EQ(w.SettingsParts.FocusTimeLength.Text(), "45");

    // The user types: the edit control itself changes its text.
    HWND focusEdit = GetDlgItem(w.SettingsWindow(), 200);
    ASSERT_NE(focusEdit, nullptr);
    SetWindowTextW(focusEdit, L"33");
    EXPECT_EQ(w.Globals.FocusTime, 33);
    SetWindowTextW(focusEdit, L"");
    EXPECT_EQ(w.Globals.FocusTime, 1) << "an empty field reads as the minimum";
    HWND delayEdit = GetDlgItem(w.SettingsWindow(), 204);
    SetWindowTextW(delayEdit, L"5000");
    EXPECT_EQ(w.Globals.HotCornerDelay.load(), 3000);

    // A click on "Left Alt" asks for a repaint, and painting (of the shown
    // window) sets WinKey.
    w.SettingsParts.Window.Show();
    HWND leftAlt = GetDlgItem(w.SettingsWindow(), 301);
    SendMessageW(leftAlt, BM_CLICK, 0, 0);
    UpdateWindow(w.SettingsWindow());
    EXPECT_EQ(w.SettingsParts.WinkeyRadioGroup.ItemIndex(), 1);
    EXPECT_EQ(w.Globals.WinKey.load(), 0xA4);
    w.Frontend.UnbindForms();
}

// A control's text in the control's own font.
SIZE TextSize(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring text = TextOf(control);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool IsClass(HWND window, const wchar_t* className) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return lstrcmpiW(name, className) == 0;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST(WinFrontend, WindowsSizeToTheirTextAndTheTimerWindowGrowsInsideTheWorkArea) {
    TFrontendWorld w;
    // Every control of the settings window lies inside its client area, each
    // as wide as its text at least (a radio button also holds its circle).
    HWND settings = w.SettingsWindow();
    RECT client{};
    GetClientRect(settings, &client);
    HWND tabs = w.Tabs();
    ASSERT_NE(tabs, nullptr);
    HWND apply = FindWindowExW(settings, nullptr, WC_BUTTONW, L"Apply");
    RECT pageArea = ChildRect(tabs);
    TabCtrl_AdjustRect(tabs, FALSE, &pageArea);
    int controls = 0;
    for (HWND child = GetWindow(settings, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ++controls;
        const RECT rect = ChildRect(child);
        const std::string text = Narrow(TextOf(child));
        EXPECT_TRUE(Inside(rect, client)) << "control \"" << text << "\"";
        const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
        const bool mark =
            IsClass(child, WC_BUTTONW) && (type == BS_AUTORADIOBUTTON || type == BS_AUTOCHECKBOX);
        const LONG needed = TextSize(child).cx + (mark ? GetSystemMetrics(SM_CXMENUCHECK) : 0);
        EXPECT_GE(rect.right - rect.left, needed) << "control \"" << text << "\"";
        // The pages' controls lie in the tabs' page area, "Apply" below it.
        if (child == tabs) continue;
        if (child == apply)
            EXPECT_GE(rect.top, ChildRect(tabs).bottom);
        else
            EXPECT_TRUE(Inside(rect, pageArea)) << "control \"" << text << "\"";
    }
    EXPECT_EQ(controls, 32) << "5 labels, 5 fields with their up-down buttons, the group, "
                               "3 radio buttons; the \"More\" page's 3 check boxes, 2 groups "
                               "with 6 radio buttons; the tabs and Apply";

    // The timer window is its button, which is as large as its caption.
    HWND main = w.Main();
    HWND button = FindWindowExW(main, nullptr, WC_BUTTONW, nullptr);
    ASSERT_NE(button, nullptr);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT area = monitor.rcWork;
    const RECT before = WindowRect(main);
    const LONG width = before.right - before.left, height = before.bottom - before.top;
    // Flush with the work area's bottom right corner, it grows with a longer
    // caption and moves back in.
    SetWindowPos(main, nullptr, area.right - width, area.bottom - height, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    w.MainParts.StartButton.SetCaption("Focus Time: 24:56");
    const RECT grown = WindowRect(main);
    EXPECT_GT(grown.right - grown.left, width);
    EXPECT_TRUE(Inside(grown, area)) << "the window sticks out of the work area";
    GetClientRect(main, &client);
    const RECT buttonRect = ChildRect(button);
    EXPECT_TRUE(EqualRect(&buttonRect, &client)) << "the button fills the window";
    EXPECT_GE(buttonRect.right - buttonRect.left, TextSize(button).cx);
    EXPECT_GE(buttonRect.bottom - buttonRect.top, TextSize(button).cy);
    // Put partly off the screen by the user, it stays there while the count
    // down does not change its size.
    SetWindowPos(main, nullptr, area.right - 100, grown.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    w.MainParts.StartButton.SetCaption("Focus Time: 24:55");
    EXPECT_EQ(WindowRect(main).left, area.right - 100);
}

TEST(WinFrontend, SettingsRowsShowTheirLabelsBesideTheirFieldsWithTheirLimitsAndTheKeyGroup) {
    TFrontendWorld w;
    w.Frontend.BindSettingsForm(w.Settings);
    HWND settings = w.SettingsWindow();
    for (std::size_t row = 0; row < kFieldCount; ++row) {
        const TFieldEntry& entry = kSettingsFields[row];
        SCOPED_TRACE(std::string(entry.Name));
        HWND edit = GetDlgItem(settings, 200 + static_cast<int>(row));
        ASSERT_NE(edit, nullptr);
        const RECT editRect = ChildRect(edit);
        // Its label is the static text left of it on its line; its up-down
        // button is the one whose buddy it is.
        HWND label = nullptr, upDown = nullptr;
        for (HWND child = GetWindow(settings, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            const RECT rect = ChildRect(child);
            if (IsClass(child, WC_STATICW) && rect.right <= editRect.left &&
                rect.top < editRect.bottom && rect.bottom > editRect.top)
                label = child;
            if (IsClass(child, UPDOWN_CLASSW) &&
                reinterpret_cast<HWND>(SendMessageW(child, UDM_GETBUDDY, 0, 0)) == edit)
                upDown = child;
        }
        ASSERT_NE(label, nullptr);
        ASSERT_NE(upDown, nullptr);
        EXPECT_EQ(Narrow(TextOf(label)), entry.Label);
        EXPECT_EQ(Narrow(TextOf(edit)), entry.StartText);
        INT low = 0, high = 0;
        SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                     reinterpret_cast<LPARAM>(&high));
        EXPECT_EQ(low, entry.MinValue);
        EXPECT_EQ(high, entry.MaxValue);
        if (entry.MaxLength > 0) {
            EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), entry.MaxLength);
        }
        // What is typed into the row's field is the value of the form's own
        // edit of that row.
        const std::string typed = std::to_string(entry.MaxValue);
        SetWindowTextW(edit, Widen(typed).c_str());
        EXPECT_EQ((w.Settings.*entry.Spin).Value(), entry.MaxValue);
    }
    // The first group box: the fields' page's, before the "More" page's.
    HWND group = nullptr;
    for (HWND child = GetWindow(settings, GW_CHILD); child && !group;
         child = GetWindow(child, GW_HWNDNEXT))
        if (IsClass(child, WC_BUTTONW) &&
            (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
            group = child;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Narrow(TextOf(group)), kFirstKeyGroupCaption);
    for (std::size_t item = 0; item < kFirstKeyCount; ++item) {
        HWND button = GetDlgItem(settings, 300 + static_cast<int>(item));
        ASSERT_NE(button, nullptr) << item;
        EXPECT_EQ(Narrow(TextOf(button)), kFirstKeys[item].Caption);
    }
    w.Frontend.UnbindForms();
}

// The tabs' captions, in order.
std::vector<std::string> TabCaptions(HWND tabs) {
    std::vector<std::string> captions;
    for (int i = 0; i < TabCtrl_GetItemCount(tabs); ++i) {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        captions.push_back(Narrow(text));
    }
    return captions;
}

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The "More" page, behind the second tab: a control per choice, walked from
// the table, showing the shared values; a click sets the choice's value at
// once and leaves the other groups' items alone.
TEST(WinFrontend, TheMorePageHoldsTheChoicesAndTheirClicksReachTheSharedValues) {
    TFrontendWorld w;
    w.Frontend.BindSettingsForm(w.Settings);
    HWND settings = w.SettingsWindow();
    HWND tabs = w.Tabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(TabCaptions(tabs), (std::vector<std::string>{"Settings", "More"}));
    HWND focusEdit = GetDlgItem(settings, 200);
    HWND firstChoice = GetDlgItem(settings, 400);
    ASSERT_TRUE(focusEdit && firstChoice);
    w.SettingsParts.Window.Show();
    EXPECT_TRUE(IsWindowVisible(focusEdit));
    EXPECT_FALSE(IsWindowVisible(firstChoice));
    // A click on the "More" tab turns the page.
    RECT more{};
    TabCtrl_GetItemRect(tabs, 1, &more);
    const LPARAM at = MAKELPARAM((more.left + more.right) / 2, (more.top + more.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(TabCtrl_GetCurSel(tabs), 1);
    EXPECT_FALSE(IsWindowVisible(focusEdit));
    EXPECT_TRUE(IsWindowVisible(firstChoice));

    // A choice's controls have the ids 400 + 4 * its place + the item.
    auto control = [&](std::size_t choice, int item) {
        return GetDlgItem(settings, 400 + 4 * static_cast<int>(choice) + item);
    };
    auto expectShown = [&](std::size_t i, int value) {
        const TChoiceEntry& choice = kChoices[i];
        if (choice.Kind == TChoiceKind::Check) {
            EXPECT_EQ(Checked(control(i, 0)), value != 0) << choice.Entry;
        } else {
            for (int item = 0; item < choice.Count; ++item)
                EXPECT_EQ(Checked(control(i, item)), item == value) << choice.Entry << item;
        }
    };
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        const TChoiceEntry& choice = kChoices[i];
        SCOPED_TRACE(std::string(choice.Entry));
        if (choice.Kind == TChoiceKind::Check) {
            ASSERT_NE(control(i, 0), nullptr);
            EXPECT_EQ(GetWindowLongW(control(i, 0), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
            EXPECT_EQ(Narrow(TextOf(control(i, 0))), choice.Caption);
        } else {
            // The group box comes right before its first item.
            HWND box = GetWindow(control(i, 0), GW_HWNDPREV);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(GetWindowLongW(box, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
            EXPECT_EQ(Narrow(TextOf(box)), choice.Caption);
            for (int item = 0; item < choice.Count; ++item) {
                ASSERT_NE(control(i, item), nullptr) << item;
                EXPECT_EQ(Narrow(TextOf(control(i, item))),
                          choice.Items[static_cast<std::size_t>(item)]);
            }
            // The group ends with its last item.
            HWND next = GetWindow(control(i, choice.Count - 1), GW_HWNDNEXT);
            EXPECT_TRUE(next && (GetWindowLongW(next, GWL_STYLE) & WS_GROUP));
        }
        expectShown(i, choice.Default);
        // A click on the value furthest from the default.
        const int value = choice.Default == 0 ? choice.Count - 1 : 0;
        SendMessageW(control(i, choice.Kind == TChoiceKind::Check ? 0 : value), BM_CLICK, 0, 0);
        EXPECT_EQ(choice.Get(w.Globals), value);
        expectShown(i, value);
    }
    EXPECT_EQ(w.SettingsParts.WinkeyRadioGroup.ItemIndex(), 0) << "the first-key group's item";
    EXPECT_EQ(w.Globals.Notices, TNotices::Notifications) << "clicks in one group only";

    // The shared values shown back in the controls, as the restore does.
    for (const TChoiceEntry& choice : kChoices) choice.Set(w.Globals, choice.Default);
    w.Settings.ShowChoices();
    for (std::size_t i = 0; i < kChoiceCount; ++i) expectShown(i, kChoices[i].Default);
    w.Frontend.UnbindForms();
}

// A pixel of the screen, at a point of a window's client area.
COLORREF ScreenPixel(HWND window, POINT at) {
    ClientToScreen(window, &at);
    HDC screen = GetDC(nullptr);
    const COLORREF color = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return color;
}

// A theme may paint the tab control's body in another colour than the
// window's: the pages' controls, and the inside of their group boxes, take
// the body's colour, on either page.
TEST(WinFrontend, ThePagesControlsPaintOnTheColourOfTheTabsBody) {
    TFrontendWorld w;
    w.Frontend.BindSettingsForm(w.Settings);
    w.SettingsParts.Window.Show();
    HWND settings = w.SettingsWindow();
    HWND tabs = w.Tabs();
    ASSERT_NE(tabs, nullptr);
    RECT body = ChildRect(tabs);
    TabCtrl_AdjustRect(tabs, FALSE, &body);
    // The body's bottom left corner holds no control on either page.
    const POINT bare{body.left + 3, body.bottom - 3};
    // Points of the background of a control, or between a group's items:
    // the left end of a right-aligned label, the gap below a radio button,
    // the right end of a check box.
    auto leftEnd = [&](HWND control) {
        const RECT rect = ChildRect(control);
        return POINT{rect.left + 2, (rect.top + rect.bottom) / 2};
    };
    auto below = [&](HWND control) {
        const RECT rect = ChildRect(control);
        return POINT{rect.left + 2, rect.bottom + 2};
    };
    auto rightEnd = [&](HWND control) {
        const RECT rect = ChildRect(control);
        return POINT{rect.right - 2, (rect.top + rect.bottom) / 2};
    };
    const struct {
        int Page;
        const char* What;
        POINT At;
    } rows[] = {
        {0, "label", leftEnd(FindWindowExW(settings, nullptr, WC_STATICW, nullptr))},
        {0, "first-key group", below(GetDlgItem(settings, 300))},
        {1, "notices group", below(GetDlgItem(settings, 400))},
        {1, "check box", rightEnd(GetDlgItem(settings, 404))},
    };
    for (const auto& row : rows) {
        TabCtrl_SetCurSel(tabs, row.Page);
        NMHDR change{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), TCN_SELCHANGE};
        SendMessageW(settings, WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
        EXPECT_TRUE(WaitFor([&] {
            UpdateWindow(settings);
            return ScreenPixel(settings, row.At) == ScreenPixel(settings, bare);
        })) << row.What;
    }
    w.Frontend.UnbindForms();
}

// The open popup menu of this thread, described as "caption [x] | - |
// submenu {item, -, item}": "-" a separator, " [x]" a check mark.
std::wstring DescribeMenu(HMENU menu, const wchar_t* separator) {
    std::wstring text;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t caption[128] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = caption;
        info.cch = 128;
        if (!GetMenuItemInfoW(menu, i, TRUE, &info)) return L"(unreadable)";
        if (i > 0) text += separator;
        text += (info.fType & MFT_SEPARATOR) ? L"-" : caption;
        if (info.fState & MFS_CHECKED) text += L" [x]";
        if (info.hSubMenu) text += L" {" + DescribeMenu(info.hSubMenu, L", ") + L"}";
    }
    return text;
}

// What the tray menu test saw, filled in by its timer on the GUI thread while
// the menu's own loop runs.
struct TTrayMenuProbe {
    IApplication* Application = nullptr;
    std::wstring Menu;
    int Ticks = 0;
} gTrayMenuProbe;

TEST(WinFrontend, ARightClickOnTheTrayIconOpensTheMenuWithItsItemsAndStartingMarks) {
    TFrontendWorld w;
    gTrayMenuProbe = {&w.MainParts.Application, L"", 0};
    // Every 50 ms: once the menu is open, read and close it and end the loop;
    // until then click the icon now and then (the notification area may
    // still be starting); give up after 15 s.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        TTrayMenuProbe& probe = gTrayMenuProbe;
        HWND popup = FindWindowW(L"#32768", nullptr);
        if (popup && IsWindowVisible(popup)) {
            const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
            probe.Menu = menu ? DescribeMenu(menu, L" | ") : L"(no menu)";
            EndMenu();
            probe.Application->Terminate();
            return;
        }
        if (probe.Ticks % 40 == 0) {
            long x = 0, y = 0;
            TrayIconPosition(x, y);
            ClickAt(x, y, true);
        }
        if (++probe.Ticks > 300) probe.Application->Terminate();
    });
    ASSERT_NE(timer, 0u);
    w.Frontend.RunMessageLoop();
    KillTimer(nullptr, timer);
    EXPECT_EQ(Narrow(gTrayMenuProbe.Menu),
              "About | Open | - | Timer {Start/Continue, -, Reset Timer} | - | "
              "Hot Corner Active [x] | Prevent Sleep | Run on startup | - | Settings | Quit");
}

// What the balloon test saw, filled in by its timer on the GUI thread.
struct TBalloonProbe {
    IApplication* Application = nullptr;
    INotifier* Notifier = nullptr;
    UINT Event = 0;
    bool Asked = false;
    int Answers = 0;
    bool Answer = false;
    int Ticks = 0;
} gBalloonProbe;

// The question's balloon is answered through the icon's messages: a click on
// it is OK, its timing out or going away is Cancel, and only the first such
// event answers. Wine 8 shows the balloon but sends none of these, so the
// test sends them as the shell would.
TEST(WinFrontend, TheQuestionsBalloonIsAnsweredByItsClickTimeoutOrHiding) {
    const std::pair<UINT, bool> rows[] = {
        {NIN_BALLOONUSERCLICK, true}, {NIN_BALLOONTIMEOUT, false}, {NIN_BALLOONHIDE, false}};
    for (const auto& [event, ok] : rows) {
        SCOPED_TRACE(event);
        TFrontendWorld w;
        gBalloonProbe = {&w.MainParts.Application, &w.MainParts.Notifier, event};
        // Every 50 ms until the icon is in the notification area and takes
        // the balloon; then the shell's event, twice, and the end of the loop
        // after them; give up after 15 s.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            TBalloonProbe& probe = gBalloonProbe;
            if (++probe.Ticks > 300) probe.Application->Terminate();
            if (probe.Asked) return;
            probe.Asked = probe.Notifier->Ask("Break Over", "Your break is over.", "Start focus",
                                              "Stop", [](bool answer) {
                                                  ++gBalloonProbe.Answers;
                                                  gBalloonProbe.Answer = answer;
                                              });
            if (!probe.Asked) return;
            HWND owner = FindWindowW(L"ZestwatchApplication", nullptr);
            for (int i = 0; i < 2; ++i) PostMessageW(owner, WM_TRAY, 0, MAKELPARAM(probe.Event, 1));
            probe.Application->QueueAsyncCall(
                [](intptr_t) { gBalloonProbe.Application->Terminate(); }, 0);
        });
        ASSERT_NE(timer, 0u);
        w.Frontend.RunMessageLoop();
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gBalloonProbe.Asked) << "the icon took the balloon";
        EXPECT_EQ(gBalloonProbe.Answers, 1);
        EXPECT_EQ(gBalloonProbe.Answer, ok);
    }
}

// Answers the first error box titled "Zestwatch" from another thread.
class TBoxAnswerer {
public:
    TBoxAnswerer()
        : FThread([this] {
              for (int i = 0; i < 500 && !FStop; ++i) {
                  if (HWND box = FindWindowW(L"#32770", L"Zestwatch")) {
                      wchar_t text[256] = {};
                      GetDlgItemTextW(box, 0xFFFF, text, 256);
                      FText = Narrow(text);
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      FAnswered = true;
                      return;
                  }
                  Sleep(20);
              }
          }) {}
    ~TBoxAnswerer() {
        FStop = true;
        FThread.join();
    }
    bool Answered() const { return FAnswered; }
    std::string Text() const { return FText; }

private:
    std::atomic<bool> FStop{false};
    std::atomic<bool> FAnswered{false};
    std::string FText;
    std::thread FThread;
};

TEST(WinFrontend, QueuedCallsRunInOrderAFailureIsReportedAndTheLoopGoesOn) {
    TFrontendWorld w;
    IApplication& app = w.MainParts.Application;
    std::vector<intptr_t> ran;
    auto record = [&](intptr_t data) { ran.push_back(data); };
    app.QueueAsyncCall(record, 1);
    app.QueueAsyncCall(
        [&](intptr_t data) {
            ran.push_back(data);
            // Queued while the queue is being served: runs after the rest.
            app.QueueAsyncCall(
                [&](intptr_t last) {
                    ran.push_back(last);
                    app.Terminate();
                },
                5);
        },
        2);
    app.QueueAsyncCall([](intptr_t) { throw std::runtime_error("Cannot read \"x.json\"."); }, 3);
    app.QueueAsyncCall(record, 4);
    EXPECT_TRUE(ran.empty()) << "nothing runs before the loop serves the queue";
    TBoxAnswerer answerer;
    w.Frontend.RunMessageLoop();
    EXPECT_EQ(ran, (std::vector<intptr_t>{1, 2, 4, 5}));
    EXPECT_TRUE(answerer.Answered());
    EXPECT_TRUE(app.Terminated());
}

TEST(WinFrontend, ALoopAskedToEndBeforeItStartsServesWhatWaitsAndEnds) {
    TFrontendWorld w;
    IApplication& app = w.MainParts.Application;
    std::vector<intptr_t> ran;
    app.QueueAsyncCall([&](intptr_t data) { ran.push_back(data); }, 7);
    app.Terminate();
    w.Frontend.RunMessageLoop();
    EXPECT_EQ(ran, (std::vector<intptr_t>{7}));
}

}  // namespace
}  // namespace zest::win::test
