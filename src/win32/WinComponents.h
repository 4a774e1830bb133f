// The Win32 controls behind the toolkit ports: a push button, a timer of a
// window, a tray menu item, a number field (edit and up-down), a radio
// group, a check box and a top-level window. Their handles are set by the frontend that
// creates the controls; GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Application.h"
#include "core/FormTables.h"
#include "win32/WinApi.h"

namespace zest::win {

// A button's and a window's caption is set by the program alone, so the last
// one set is kept and read back from here: the timer sets the button's caption
// on each tick, and most ticks leave it as it was.
class TWinButton : public IButton {
public:
    HWND Handle = nullptr;
    std::string FCaption;
    std::function<void()> OnCaptionChanged;
    // Takes a new control with the caption it was made with.
    void Attach(HWND handle);
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
};

class TWinTimer : public ITimer {
public:
    TWinTimer(UINT_PTR id, UINT intervalMs) : Id(id), IntervalMs(intervalMs) {}
    HWND Owner = nullptr;
    const UINT_PTR Id;
    const UINT IntervalMs;
    bool FEnabled = false;
    // A WakeIn's delay is set and its tick not yet come.
    bool FWaking = false;
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool enabled) override;
    void WakeIn(int64_t delayMs) override;
    // Called on each of its WM_TIMER messages before the handler runs: after
    // a WakeIn's tick, the period again.
    void Ticked();
};

class TWinMenuItem : public IMenuItem {
public:
    HMENU Menu = nullptr;
    UINT Id = 0;
    bool Checked() const override;
    void SetChecked(bool checked) override;
};

class TWinTextField : public ITextField {
public:
    HWND Edit = nullptr;
    HWND UpDown = nullptr;
    // True while the program sets the text, so that the change event is not raised.
    bool Setting = false;
    std::string Text() const override;
    void SetText(const std::string& text) override;
};

class TWinRadioGroup : public IRadioGroup {
public:
    // The buttons of the items, top to bottom, and their captions.
    std::vector<HWND> Buttons;
    std::vector<std::string> Captions;
    // Takes a new button, the group's next item, with the caption it was made with.
    void Add(HWND button);
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    std::vector<std::string> Items() const override { return Captions; }
};

class TWinCheckBox : public ICheckBox {
public:
    HWND Handle = nullptr;
    bool Checked() const override;
    void SetChecked(bool checked) override;
};

class TWinWindow : public IWindow {
public:
    HWND Handle = nullptr;
    std::string FCaption;
    std::function<void()> OnShow;  // the show handler, run when a hidden window is shown
    // Takes a new window with the caption it was made with.
    void Attach(HWND handle);
    void Show() override;
    void Hide() override;
    bool Visible() const override;
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override;
    uint32_t Style() const override;
    void SetStyle(uint32_t style) override;
    void Invalidate() override;
};

}  // namespace zest::win
