#include "win32/WinFrontend.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <utility>

#include "win32/WinApi.h"
#include "win32/WinText.h"

namespace zest::win {

namespace {

constexpr UINT WM_TRAY = WM_APP + 1;
constexpr UINT WM_ASYNC_CALL = WM_APP + 2;
constexpr UINT TRAY_ID = 1;
constexpr UINT_PTR TICK_TIMER_ID = 1;
constexpr UINT TICK_INTERVAL_MS = 250;
constexpr UINT_PTR SAVE_TIMER_ID = 2;
constexpr int ICON_RESOURCE = 1;
constexpr int DESIGN_DPI = 120;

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
const TMainCommand MAIN_COMMANDS[] = {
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
const TFieldSpec FIELDS[] = {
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

const wchar_t* const APP_CLASS = L"ZestwatchApplication";
const wchar_t* const MAIN_CLASS = L"ZestwatchMain";
const wchar_t* const SETTINGS_CLASS = L"ZestwatchSettings";

int Scale(int designPixels, UINT dpi) {
    return MulDiv(designPixels, static_cast<int>(dpi), DESIGN_DPI);
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

HFONT MakeFont(int designHeight, UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font = metrics.lfMessageFont;
    else
        lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    // A negative height is the character height, without internal leading.
    font.lfHeight = -Scale(designHeight, dpi);
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    return CreateFontIndirectW(&font);
}

SIZE TextExtent(HWND window, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

UINT DpiOf(HWND window) {
    const UINT dpi = window ? GetDpiForWindow(window) : 0;
    return dpi ? dpi : 96;
}

// Shared: loaded once per size, owned by the system, never destroyed.
HICON LoadProgramIcon(int width, int height) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ICON_RESOURCE),
                                         IMAGE_ICON, width, height, LR_DEFAULTCOLOR | LR_SHARED));
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The work area (the screen without the taskbar) of the monitor a window is
// on, or of the primary monitor.
RECT WorkArea(HWND window, DWORD which) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, which), &monitor);
    return monitor.rcWork;
}

void MoveWindowTo(HWND window, LONG left, LONG top) {
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Resizes a window so that its client area has the given size, keeping its
// top-left corner; says whether its size changed.
bool SetClientSize(HWND window, int width, int height) {
    RECT rect{0, 0, width, height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    AdjustWindowRectExForDpi(&rect, style, FALSE, exStyle, DpiOf(window));
    const RECT before = WindowRect(window);
    const LONG newWidth = rect.right - rect.left, newHeight = rect.bottom - rect.top;
    if (before.right - before.left == newWidth && before.bottom - before.top == newHeight)
        return false;
    SetWindowPos(window, nullptr, 0, 0, newWidth, newHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void CenterOnScreen(HWND window) {
    const RECT rect = WindowRect(window);
    const RECT area = WorkArea(window, MONITOR_DEFAULTTOPRIMARY);
    MoveWindowTo(window, area.left + (area.right - area.left - (rect.right - rect.left)) / 2,
                 area.top + (area.bottom - area.top - (rect.bottom - rect.top)) / 2);
}

// Moves a window that sticks out of its monitor's work area back in (its
// top-left corner first where it is larger). A window that grows with its
// content keeps its top-left corner, so a long caption would otherwise push
// its right part, with the close button, off the screen.
void KeepInWorkArea(HWND window) {
    const RECT rect = WindowRect(window);
    const RECT area = WorkArea(window, MONITOR_DEFAULTTONEAREST);
    const LONG left =
        std::max(area.left, std::min(rect.left, area.right - (rect.right - rect.left)));
    const LONG top = std::max(area.top, std::min(rect.top, area.bottom - (rect.bottom - rect.top)));
    if (left != rect.left || top != rect.top) MoveWindowTo(window, left, top);
}

// ---------------------------------------------------------------- components

// A button's and a window's caption is set by the program alone, so the last
// one set is kept and read back from here: the timer sets the button's caption
// on each tick, and most ticks leave it as it was.
class TWinButton : public IButton {
public:
    HWND Handle = nullptr;
    std::string FCaption;
    std::function<void()> OnCaptionChanged;
    // Takes a new control with the caption it was made with.
    void Attach(HWND handle) {
        Handle = handle;
        FCaption = Narrow(WindowText(handle));
    }
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override {
        if (caption == FCaption) return;
        FCaption = caption;
        SetWindowTextW(Handle, Widen(caption).c_str());
        if (OnCaptionChanged) OnCaptionChanged();
    }
    bool Enabled() const override { return IsWindowEnabled(Handle) != FALSE; }
    void SetEnabled(bool enabled) override {
        if (enabled != Enabled()) EnableWindow(Handle, enabled);
    }
};

class TWinTimer : public ITimer {
public:
    TWinTimer(UINT_PTR id, UINT intervalMs) : Id(id), IntervalMs(intervalMs) {}
    HWND Owner = nullptr;
    const UINT_PTR Id;
    const UINT IntervalMs;
    bool FEnabled = false;
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool enabled) override {
        if (enabled == FEnabled) return;
        FEnabled = enabled;
        if (enabled)
            SetTimer(Owner, Id, IntervalMs, nullptr);
        else
            KillTimer(Owner, Id);
    }
};

class TWinMenuItem : public IMenuItem {
public:
    HMENU Menu = nullptr;
    UINT Id = 0;
    bool Checked() const override {
        return (GetMenuState(Menu, Id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    void SetChecked(bool checked) override {
        CheckMenuItem(Menu, Id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
};

class TWinTextField : public ITextField {
public:
    HWND Edit = nullptr;
    HWND UpDown = nullptr;
    // True while the program sets the text, so that the change event is not raised.
    bool Setting = false;
    std::string Text() const override { return Narrow(WindowText(Edit)); }
    void SetText(const std::string& text) override {
        Setting = true;
        SetWindowTextW(Edit, Widen(text).c_str());
        Setting = false;
    }
};

class TWinRadioGroup : public IRadioGroup {
public:
    HWND Buttons[3] = {};
    std::vector<std::string> Captions{"Default", "Left Alt", "Left Control"};
    int ItemIndex() const override {
        for (int i = 0; i < 3; ++i)
            if (SendMessageW(Buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
        return -1;
    }
    void SetItemIndex(int index) override {
        for (int i = 0; i < 3; ++i)
            SendMessageW(Buttons[i], BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    std::vector<std::string> Items() const override { return Captions; }
};

class TWinWindow : public IWindow {
public:
    HWND Handle = nullptr;
    std::string FCaption;
    std::function<void()> OnShow;  // the show handler, run when a hidden window is shown
    // Takes a new window with the caption it was made with.
    void Attach(HWND handle) {
        Handle = handle;
        FCaption = Narrow(WindowText(handle));
    }
    void Show() override {
        if (!IsWindowVisible(Handle)) {
            if (OnShow) OnShow();
            ShowWindow(Handle, SW_SHOWNORMAL);
        }
        SetForegroundWindow(Handle);
        BringWindowToTop(Handle);
    }
    void Hide() override { ShowWindow(Handle, SW_HIDE); }
    bool Visible() const override { return IsWindowVisible(Handle) != FALSE; }
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override {
        if (caption == FCaption) return;
        FCaption = caption;
        SetWindowTextW(Handle, Widen(caption).c_str());
    }
    uint32_t Style() const override {
        return static_cast<uint32_t>(GetWindowLongW(Handle, GWL_STYLE));
    }
    void SetStyle(uint32_t style) override {
        SetWindowLongW(Handle, GWL_STYLE, static_cast<LONG>(style));
        SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void Invalidate() override { InvalidateRect(Handle, nullptr, TRUE); }
};

// Message boxes and task dialogs are shown without an owner window.
class TWinDialogs : public IDialogs {
public:
    int MessageBox(const std::string& title, const std::string& text, TMsgType type,
                   unsigned buttons) override {
        UINT flags = MB_SETFOREGROUND;
        flags |= (buttons & mbCancel) ? MB_OKCANCEL : MB_OK;
        flags |= type == TMsgType::mtError ? MB_ICONERROR : MB_ICONINFORMATION;
        const int answer = MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), flags);
        return answer == IDOK ? mrOK : mrCancel;
    }
    void ShowHtmlMessage(const std::string& title, const std::string& html) override;
    void ReportFailure(const std::string& message) override {
        if (Unattended) {
            // The program has no console: a debugger or DebugView reads it.
            OutputDebugStringW(Widen("Zestwatch: " + message + "\n").c_str());
            return;
        }
        MessageBoxW(nullptr, Widen(message).c_str(), L"Zestwatch",
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    // The session is ending: nobody may be there to read a box, and the
    // system ends the process soon after WM_ENDSESSION returns.
    bool Unattended = false;
};

HRESULT CALLBACK TaskDialogEvents(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED && lParam) {
        const auto* target = reinterpret_cast<const wchar_t*>(lParam);
        // Only web addresses are opened; a link is never a program to run.
        if (_wcsnicmp(target, L"https://", 8) == 0 || _wcsnicmp(target, L"http://", 7) == 0)
            ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);
    }
    return S_OK;
}

void TWinDialogs::ShowHtmlMessage(const std::string& title, const std::string& html) {
    // TaskDialogIndirect needs the common controls 6; found at run time so
    // that a process without that manifest still loads (and falls back).
    using TTaskDialogIndirect = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    auto taskDialog = comctl ? reinterpret_cast<TTaskDialogIndirect>(reinterpret_cast<void*>(
                                   GetProcAddress(comctl, "TaskDialogIndirect")))
                             : nullptr;
    const std::wstring content = TaskDialogContent(html);
    const std::wstring caption = Widen(title);
    if (taskDialog) {
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof(config);
        config.hInstance = GetModuleHandleW(nullptr);
        config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = caption.c_str();
        config.pszMainIcon = TD_INFORMATION_ICON;
        config.pszContent = content.c_str();
        config.pfCallback = TaskDialogEvents;
        if (SUCCEEDED(taskDialog(&config, nullptr, nullptr, nullptr))) return;
    }
    MessageBoxW(nullptr, content.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

class TWinApplication : public IApplication {
public:
    HWND Window = nullptr;
    IDialogs* Dialogs = nullptr;
    // Filled from any thread (the hot corner's workers queue notices), served
    // on the GUI thread.
    std::mutex QueueMutex;
    std::deque<std::pair<std::function<void(intptr_t)>, intptr_t>> Queue;
    bool FTerminated = false;

    void QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) override {
        {
            std::lock_guard lock(QueueMutex);
            Queue.emplace_back(std::move(call), data);
        }
        // One posted message per call: the loop (or a modal box's nested
        // loop) serves them in the order they were queued.
        PostMessageW(Window, WM_ASYNC_CALL, 0, 0);
    }
    void Terminate() override {
        FTerminated = true;
        // Wakes a loop that is waiting for a message.
        PostMessageW(Window, WM_NULL, 0, 0);
    }
    bool Terminated() const override { return FTerminated; }
    void RunOneQueued() {
        std::unique_lock lock(QueueMutex);
        if (Queue.empty()) return;
        auto [call, data] = std::move(Queue.front());
        Queue.pop_front();
        lock.unlock();
        RunReported(*Dialogs, [&] { call(data); });
    }
};

// Counts on through sleep and hibernation; steps of 10 to 16 ms.
class TWinClock : public IClock {
public:
    int64_t NowMs() const override { return static_cast<int64_t>(GetTickCount64()); }
};

}  // namespace

// ------------------------------------------------------------------ frontend

struct TWinFrontend::TImpl {
    explicit TImpl(TWinFrontend& frontend) : Frontend(&frontend) {}
    TWinFrontend* Frontend;
    HINSTANCE Instance = GetModuleHandleW(nullptr);
    UINT TaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

    TWinApplication Application;
    TWinDialogs DialogsPort;
    TWinClock Clock;

    HWND AppWindow = nullptr;  // hidden owner of both windows and the tray icon
    bool TrayAdded = false;
    HICON TrayIcon = nullptr;  // the windows' small icon
    HMENU TrayMenu = nullptr;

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
    void AddTrayIcon();
    void RemoveTrayIcon();
    void ShowTrayMenu(POINT at);
    void Command(UINT id);
    void LayoutMain();
    void LayoutSettings();
    void ApplyMainFont(UINT dpi);
    void ApplySettingsFonts();
    void Close(TWinWindow& window, const std::function<void(TCloseAction&)>& handler);
};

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
    TrayIcon = windowClass.hIconSm;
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

void TWinFrontend::TImpl::AddTrayIcon() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = AppWindow;
    data.uID = TRAY_ID;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = WM_TRAY;
    data.hIcon = TrayIcon;
    lstrcpynW(data.szTip, L"Zestwatch", ARRAYSIZE(data.szTip));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
        // The icon may still be there from before a taskbar restart.
        Shell_NotifyIconW(NIM_DELETE, &data);
        if (!Shell_NotifyIconW(NIM_ADD, &data)) return;
    }
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    TrayAdded = true;
}

void TWinFrontend::TImpl::RemoveTrayIcon() {
    if (!TrayAdded) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = AppWindow;
    data.uID = TRAY_ID;
    Shell_NotifyIconW(NIM_DELETE, &data);
    TrayAdded = false;
}

void TWinFrontend::TImpl::ShowTrayMenu(POINT at) {
    // The foreground window takes the menu's focus, so that it closes when
    // the user clicks elsewhere.
    SetForegroundWindow(AppWindow);
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                       (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const UINT command =
        static_cast<UINT>(TrackPopupMenuEx(TrayMenu, flags, at.x, at.y, AppWindow, nullptr));
    PostMessageW(AppWindow, WM_NULL, 0, 0);
    if (command) Command(command);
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
        TrayAdded = false;
        AddTrayIcon();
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
                RemoveTrayIcon();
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
            if (wParam == TICK_TIMER_ID && Timer1.FEnabled) RunMain(&TMainZestwatch::OnTickHandler);
            if (wParam == SAVE_TIMER_ID && SaveTimer.FEnabled)
                RunMain(&TMainZestwatch::SaveTimerTick);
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

TWinFrontend::TWinFrontend() : F(std::make_unique<TImpl>(*this)) {
    F->RegisterClasses();
    F->AppWindow = CreateWindowExW(WS_EX_TOOLWINDOW, APP_CLASS, L"Zestwatch", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, F->Instance, F.get());
    F->Application.Window = F->AppWindow;
    F->Application.Dialogs = &F->DialogsPort;
}

TWinFrontend::~TWinFrontend() {
    F->RemoveTrayIcon();
    if (F->MainWindow.Handle) {
        KillTimer(F->MainWindow.Handle, TICK_TIMER_ID);
        KillTimer(F->MainWindow.Handle, SAVE_TIMER_ID);
    }
    for (HWND window : {F->MainWindow.Handle, F->SettingsWindow.Handle, F->AppWindow})
        if (window) DestroyWindow(window);
    if (F->TrayMenu) DestroyMenu(F->TrayMenu);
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
    f.TrayMenu = CreatePopupMenu();
    HMENU timerMenu = CreatePopupMenu();
    for (const TMainCommand& command : MAIN_COMMANDS) {
        if (command.Place == TMenuPlace::None) continue;
        HMENU menu = command.Place == TMenuPlace::Tray ? f.TrayMenu : timerMenu;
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
        item->Menu = f.TrayMenu;
        item->Id = id;
    }
    f.HotCornerItem.SetChecked(true);  // on in the form

    return {f.MainWindow,  f.StartButton, f.Timer1,      f.HotCornerItem, f.PreventSleepItem,
            f.StartupItem, f.Application, f.DialogsPort, f.Clock,         f.SaveTimer};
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
    f.AddTrayIcon();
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

std::wstring TaskDialogContent(const std::string& html) {
    std::string out;
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '\r') {
            ++i;
            continue;
        }
        if (c == '<') {
            const size_t close = html.find('>', i);
            if (close == std::string::npos) break;
            std::string tag = html.substr(i + 1, close - i - 1);
            std::transform(tag.begin(), tag.end(), tag.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (tag == "a") {
                // The link's text is its target.
                const size_t end = html.find("</a>", close + 1);
                const std::string target = html.substr(
                    close + 1, end == std::string::npos ? std::string::npos : end - close - 1);
                out += "<a href=\"" + target + "\">" + target + "</a>";
                i = end == std::string::npos ? html.size() : end + 4;
                continue;
            }
            if (tag == "br" || tag == "br/" || tag == "br /") out += '\n';
            i = close + 1;
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, char> entities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
            bool decoded = false;
            for (const auto& [name, value] : entities)
                if (html.compare(i, std::char_traits<char>::length(name), name) == 0) {
                    out += value;
                    i += std::char_traits<char>::length(name);
                    decoded = true;
                    break;
                }
            if (decoded) continue;
        }
        out += c;
        ++i;
    }
    return Widen(out);
}

}  // namespace zest::win
