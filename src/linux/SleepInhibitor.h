// The execution state on Linux desktops: the display part is a screen-saver
// inhibition on the session bus (or the X server's own screen saver
// suspended, where no screen-saver service answers); the system part is a
// logind "idle" inhibitor lock on the system bus. Like Windows'
// ES_SYSTEM_REQUIRED it keeps the system from going to sleep by itself and
// never refuses a suspend that the user asks for.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "linux/XScreenSaverSuspend.h"
#include "ports/System.h"

namespace zest {

// GUI thread only; needs a QCoreApplication. Every D-Bus call blocks for at
// most the timeout, so a hung service cannot freeze the program for long.
// Whatever is held is released on destruction, and by the services
// themselves when the process ends (the screen saver watches the caller's
// bus name; the kernel closes the logind lock's file descriptor).
//
// A request lives only as long as the service that took it: when the
// screen-saver service or logind goes away or is restarted (its bus name
// changes owner), whatever the last request asked for is taken again from
// the new owner, or from the X server while no screen-saver service runs.
// This happens on the GUI thread, from its event loop.
class TSleepInhibitor : public IExecutionState {
public:
    static constexpr int DefaultTimeoutMs = 1500;
    static constexpr const char* Reason = "Prevent Sleep is on in Zestwatch";

    // The session and system buses named by DBUS_SESSION_BUS_ADDRESS and
    // DBUS_SYSTEM_BUS_ADDRESS, or their usual places.
    explicit TSleepInhibitor(std::unique_ptr<IDisplaySuspend> displayFallback);
    TSleepInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus,
                    std::unique_ptr<IDisplaySuspend> displayFallback,
                    int timeoutMs = DefaultTimeoutMs);
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;
    ~TSleepInhibitor() override;

    // With ES_CONTINUOUS: takes what `flags` require and releases the rest;
    // returns the flags of the last such call that was accepted
    // (ES_CONTINUOUS before the first), or 0 when `flags` required something
    // and nothing could be taken, the state then staying as it was. Without
    // ES_CONTINUOUS nothing changes and the current flags are returned.
    uint32_t SetThreadExecutionState(uint32_t flags) override;

    bool HoldsDisplay() const { return FScreenSaverCookie.has_value() || FFallbackHeld; }
    bool HoldsSystem() const { return FSleepLock.isValid(); }
    bool HoldsDisplayByFallback() const { return FFallbackHeld; }

private:
    bool HoldDisplay();
    // Asks the screen-saver service alone.
    bool InhibitScreenSaver();
    void ReleaseFallback();
    void ScreenSaverOwnerChanged(const QString& oldOwner, const QString& newOwner);
    void Login1OwnerChanged(const QString& oldOwner, const QString& newOwner);
    void ReleaseDisplay();
    bool HoldSystem();
    void ReleaseSystem();

    QDBusConnection FSessionBus;
    QDBusConnection FSystemBus;
    std::unique_ptr<IDisplaySuspend> FDisplayFallback;
    int FTimeoutMs;
    uint32_t FState = ES_CONTINUOUS;
    // What the last request with ES_CONTINUOUS asked for, taken or not.
    uint32_t FWanted = ES_CONTINUOUS;
    std::optional<uint32_t> FScreenSaverCookie;
    QString FScreenSaverPath;   // the object that gave the cookie
    QString FScreenSaverOwner;  // and the unique bus name of its process
    bool FFallbackHeld = false;
    QDBusUnixFileDescriptor FSleepLock;
    QString FSleepLockOwner;  // the unique bus name of the logind that gave it
    QDBusServiceWatcher FScreenSaverWatcher;
    QDBusServiceWatcher FLogin1Watcher;
};

}  // namespace zest
