// The notification area icon of the hidden application window and its popup
// menu. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "ports/Toolkit.h"
#include "win32/WinApi.h"

namespace zest::win {

// Sent to the owner window for the icon's events (NOTIFYICON_VERSION_4: the
// event in the low word of lParam, the pointer's screen position in wParam).
constexpr UINT WM_TRAY = WM_APP + 1;

// Its balloon serves the desktop notifications: a question's balloon is
// answered OK by a click on it and Cancel by its closing or timing out.
class TWinTrayIcon : public ITrayIcon, public INotifier {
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

    // False while the icon is not in the notification area.
    bool Notify(const std::string& title, const std::string& text) override;
    // The captions are not shown: a balloon has no buttons.
    bool Ask(const std::string& title, const std::string& text, const std::string& okCaption,
             const std::string& cancelCaption, std::function<void(bool ok)> answer) override;
    void Withdraw() override;
    // A balloon event of WM_TRAY (NIN_BALLOONUSERCLICK, NIN_BALLOONTIMEOUT,
    // NIN_BALLOONHIDE); other events are not the balloon's.
    void BalloonEvent(UINT event);

private:
    bool ShowBalloon(const std::string& title, const std::string& text);
    std::function<void(bool)> FAnswer;
    std::string FHint = "Zestwatch";
};

}  // namespace zest::win
