/*
 * Carries the toolkit ports' calls over to Win32 controls. What the user can change, such as a
 * field's text or a check mark, is read from the control on each call, while captions are answered
 * from a kept copy. The methods use their handles unchecked, so these must be set first.
 */
#include "win32/WinComponents.h"

#include <algorithm>

#include "win32/WinLayout.h"
#include "win32/WinText.h"

namespace zest::win {

void TWinButton::Attach(HWND handle) {
    Handle = handle;
    FCaption = Narrow(WindowText(handle));
}

void TWinButton::SetCaption(const std::string& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    SetWindowTextW(Handle, Widen(caption).c_str());
    // Runs after the control has its new text, and not at all when the caption stayed the same.
    if (OnCaptionChanged) OnCaptionChanged();
}

bool TWinButton::Enabled() const { return IsWindowEnabled(Handle) != FALSE; }

void TWinButton::SetEnabled(bool enabled) {
    if (enabled != Enabled()) EnableWindow(Handle, enabled);
}

void TWinTimer::SetEnabled(bool enabled) {
    // Enabling a running timer again does not restart its period.
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    // Either way a pending WakeIn is forgotten.
    FWaking = false;
    if (enabled)
        SetTimer(Owner, Id, IntervalMs, nullptr);
    else
        KillTimer(Owner, Id);
}

void TWinTimer::WakeIn(int64_t delayMs) {
    // SetTimer would start a disabled timer.
    if (!FEnabled) return;
    const int64_t delay = std::clamp<int64_t>(delayMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // The same window and id replace the running timer, so there is still just one.
    SetTimer(Owner, Id, static_cast<UINT>(delay), nullptr);
    FWaking = true;
}

// A Win32 timer repeats, so a WakeIn's delay would go on as the period. With an interval of 1000,
// WakeIn(200) ticks once after 200 ms, then every 1000 ms.
void TWinTimer::Ticked() {
    if (!FWaking) return;
    FWaking = false;
    SetTimer(Owner, Id, IntervalMs, nullptr);
}

bool TWinMenuItem::Checked() const {
    return (GetMenuState(Menu, Id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void TWinMenuItem::SetChecked(bool checked) {
    CheckMenuItem(Menu, Id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

std::string TWinTextField::Text() const { return Narrow(WindowText(Edit)); }

void TWinTextField::SetText(const std::string& text) {
    // The edit sends its change notification before SetWindowTextW returns, so the flag is needed
    // only around that call.
    Setting = true;
    SetWindowTextW(Edit, Widen(text).c_str());
    Setting = false;
}

void TWinRadioGroup::Add(HWND button) {
    Buttons.push_back(button);
    Captions.push_back(Narrow(WindowText(button)));
}

int TWinRadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < Buttons.size(); ++i)
        if (SendMessageW(Buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
    // No button is checked.
    return -1;
}

// BM_SETCHECK does not clear the other buttons, so each one is set; an index outside the group,
// such as -1, clears them all.
void TWinRadioGroup::SetItemIndex(int index) {
    for (std::size_t i = 0; i < Buttons.size(); ++i)
        SendMessageW(Buttons[i], BM_SETCHECK,
                     static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TWinCheckBox::Checked() const {
    return SendMessageW(Handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWinCheckBox::SetChecked(bool checked) {
    SendMessageW(Handle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TWinWindow::Attach(HWND handle) {
    Handle = handle;
    FCaption = Narrow(WindowText(handle));
}

void TWinWindow::Show() {
    if (!IsWindowVisible(Handle)) {
        // Runs while the window is still hidden, so what the handler changes is in place when it
        // appears.
        if (OnShow) OnShow();
        ShowWindow(Handle, SW_SHOWNORMAL);
    }
    SetForegroundWindow(Handle);
    BringWindowToTop(Handle);
}

void TWinWindow::Hide() { ShowWindow(Handle, SW_HIDE); }

bool TWinWindow::Visible() const { return IsWindowVisible(Handle) != FALSE; }

void TWinWindow::SetCaption(const std::string& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    SetWindowTextW(Handle, Widen(caption).c_str());
}

uint32_t TWinWindow::Style() const {
    return static_cast<uint32_t>(GetWindowLongW(Handle, GWL_STYLE));
}

void TWinWindow::SetStyle(uint32_t style) {
    SetWindowLongW(Handle, GWL_STYLE, static_cast<LONG>(style));
    // Windows caches the frame: SWP_FRAMECHANGED makes the new style take effect, and the other
    // flags keep place, size, order and activation.
    SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinWindow::Invalidate() { InvalidateRect(Handle, nullptr, TRUE); }

}  // namespace zest::win
