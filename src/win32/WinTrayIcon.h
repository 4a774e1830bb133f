// The notification area icon of the hidden application window and its popup
// menu. GUI thread only.
#pragma once

#include <string>

#include "ports/Toolkit.h"
#include "win32/WinApi.h"

namespace zest::win {

// Sent to the owner window for the icon's events (NOTIFYICON_VERSION_4: the
// event in the low word of lParam, the pointer's screen position in wParam).
constexpr UINT WM_TRAY = WM_APP + 1;

class TWinTrayIcon : public ITrayIcon {
public:
    HWND Owner = nullptr;
    HICON Icon = nullptr;  // shared, not destroyed here
    HMENU Menu = nullptr;  // owned: destroyed with its submenus
    bool Added = false;

    ~TWinTrayIcon() override;
    // The tip, kept for an icon added later (after a taskbar restart).
    std::string Hint() const override { return FHint; }
    void SetHint(const std::string& hint) override;
    // Adds the icon; one left from before a taskbar restart is replaced.
    void Add();
    // Removes the icon, if it was added.
    void Remove();
    // Shows the menu at a screen point and waits for the choice: the chosen
    // command, 0 for none.
    UINT TrackMenu(POINT at);

private:
    std::string FHint = "Zestwatch";
};

}  // namespace zest::win
