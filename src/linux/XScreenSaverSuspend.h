// The display part of sleep prevention on a plain X session without a
// screen-saver service: the X server's own screen saver and display power
// management, suspended through the MIT-SCREEN-SAVER extension.
#pragma once

#include <string>

struct _XDisplay;

namespace zest {

// Keeps the screen saver and display power management from starting. GUI
// thread.
class IDisplaySuspend {
public:
    virtual ~IDisplaySuspend() = default;
    // Suspends (true) or resumes (false). Returns false when suspending is
    // not possible here; resuming what is not suspended does nothing.
    virtual bool SetSuspended(bool suspended) = 0;
};

// Suspends on an X connection of its own, held while suspended: the server
// ends the suspension when that connection closes, so a killed process
// releases it too. Refuses on a Wayland session, whose compositor ignores
// what X clients ask.
class TXScreenSaverSuspend : public IDisplaySuspend {
public:
    // `displayName` empty: the display that DISPLAY names.
    explicit TXScreenSaverSuspend(std::string displayName = {});
    TXScreenSaverSuspend(const TXScreenSaverSuspend&) = delete;
    TXScreenSaverSuspend& operator=(const TXScreenSaverSuspend&) = delete;
    ~TXScreenSaverSuspend() override;
    bool SetSuspended(bool suspended) override;

private:
    std::string FDisplayName;
    _XDisplay* FDisplay = nullptr;
};

}  // namespace zest
