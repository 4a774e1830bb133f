/*
 * Keeps one notification area icon and runs its popup menu. The owner window, icon and menu are
 * set from outside before use; Added records whether the shell has the icon, and decides whether
 * SetHint and Remove call the shell at all.
 */
#include "win32/WinTrayIcon.h"

#include "win32/WinText.h"

namespace zest::win {

namespace {

constexpr UINT TRAY_ID = 1;

}  // namespace

TWinTrayIcon::~TWinTrayIcon() {
    if (Menu) DestroyMenu(Menu);
}

void TWinTrayIcon::Add() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = Owner;
    data.uID = TRAY_ID;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = WM_TRAY;
    data.hIcon = Icon;
    // Cuts a long hint to what the field holds, its terminating null included.
    lstrcpynW(data.szTip, Widen(FHint).c_str(), ARRAYSIZE(data.szTip));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
        // The icon may still be there from before a taskbar restart.
        Shell_NotifyIconW(NIM_DELETE, &data);
        if (!Shell_NotifyIconW(NIM_ADD, &data)) return;
    }
    // The version belongs to the added icon, so it is set again after every successful add;
    // WM_TRAY's parameters depend on it.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    Added = true;
}

void TWinTrayIcon::SetHint(const std::string& hint) {
    if (hint == FHint) return;
    FHint = hint;
    if (!Added) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = Owner;
    data.uID = TRAY_ID;
    data.uFlags = NIF_TIP | NIF_SHOWTIP;
    lstrcpynW(data.szTip, Widen(FHint).c_str(), ARRAYSIZE(data.szTip));
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TWinTrayIcon::Remove() {
    if (!Added) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = Owner;
    data.uID = TRAY_ID;
    Shell_NotifyIconW(NIM_DELETE, &data);
    Added = false;
}

UINT TWinTrayIcon::TrackMenu(POINT at) {
    // The foreground window takes the menu's focus, so that it closes when
    // the user clicks elsewhere.
    SetForegroundWindow(Owner);
    // TPM_RETURNCMD makes the call return the chosen command instead of posting WM_COMMAND to the
    // owner.
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                       (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const UINT command =
        static_cast<UINT>(TrackPopupMenuEx(Menu, flags, at.x, at.y, Owner, nullptr));
    // The empty message makes the owner's queue turn once more, without which the menu may not
    // close properly the next time.
    PostMessageW(Owner, WM_NULL, 0, 0);
    return command;
}

}  // namespace zest::win
