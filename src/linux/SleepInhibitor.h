// The execution state on Linux desktops: the display part is a screen-saver
// inhibition on the session bus (or the X server's own screen saver
// suspended, where no screen-saver service answers); the system part is a
// power-management inhibition on the session bus where a power manager
// offers one (org.freedesktop.PowerManagement.Inhibit: XFCE's, KDE's) and a
// logind "idle" inhibitor lock on the system bus. Like Windows'
// ES_SYSTEM_REQUIRED it keeps the system from going to sleep by itself and
// never refuses a suspend that the user asks for.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "linux/XScreenSaverSuspend.h"
#include "ports/System.h"

namespace zest {

// One inhibition with a session-bus service that hands out cookies
// (Inhibit(application, reason) -> cookie, UnInhibit(cookie)), remembered
// with the object and the unique bus name that gave it. GUI thread.
class TCookieInhibition {
public:
    // `paths`: where the service may have its object, the usual place first.
    TCookieInhibition(QString service, QStringList paths, QString interface);
    // Asks the service unless a cookie is held; true when one is held. Every
    // call blocks for at most `timeoutMs`.
    bool Take(QDBusConnection& bus, int timeoutMs);
    // Gives the cookie back, if any; a failure is not reported.
    void Release(QDBusConnection& bus, int timeoutMs);
    // The service's name left `oldOwner`: a cookie that it gave is given up
    // (the old owner, should it live on, is told without waiting). False when
    // the news is older than the cookie held, which then stays.
    bool Forget(QDBusConnection& bus, const QString& oldOwner);
    bool Held() const { return FCookie.has_value(); }

    const QString Service;
    QDBusServiceWatcher Watcher;

private:
    QStringList FPaths;
    QString FInterface;
    std::optional<uint32_t> FCookie;
    QString FPath;   // the object that gave the cookie
    QString FOwner;  // and the unique bus name of its process
};

// GUI thread only; needs a QCoreApplication. Every D-Bus call blocks for at
// most the timeout, so a hung service cannot freeze the program for long.
// Whatever is held is released on destruction, and by the services
// themselves when the process ends (the screen saver watches the caller's
// bus name; the kernel closes the logind lock's file descriptor).
//
// A request lives only as long as the service that took it: when the
// screen-saver service, the power manager or logind goes away or is
// restarted (its bus name changes owner), whatever the last request asked
// for is taken again from the new owner, or from the X server while no
// screen-saver service runs.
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

    bool HoldsDisplay() const { return FScreenSaver.Held() || FFallbackHeld; }
    bool HoldsSystem() const { return FSleepLock.isValid() || FPowerManagement.Held(); }
    bool HoldsDisplayByFallback() const { return FFallbackHeld; }
    bool HoldsPowerManagement() const { return FPowerManagement.Held(); }

private:
    bool HoldDisplay();
    void ReleaseFallback();
    void ScreenSaverOwnerChanged(const QString& oldOwner, const QString& newOwner);
    void PowerManagementOwnerChanged(const QString& oldOwner, const QString& newOwner);
    void Login1OwnerChanged(const QString& oldOwner, const QString& newOwner);
    void ReleaseDisplay();
    // The power manager's inhibition and logind's lock, each where offered.
    bool HoldSystem();
    // Asks logind alone.
    bool TakeSleepLock();
    void ReleaseSystem();

    QDBusConnection FSessionBus;
    QDBusConnection FSystemBus;
    std::unique_ptr<IDisplaySuspend> FDisplayFallback;
    int FTimeoutMs;
    uint32_t FState = ES_CONTINUOUS;
    // What the last request with ES_CONTINUOUS asked for, taken or not.
    uint32_t FWanted = ES_CONTINUOUS;
    TCookieInhibition FScreenSaver;
    TCookieInhibition FPowerManagement;
    bool FFallbackHeld = false;
    QDBusUnixFileDescriptor FSleepLock;
    QString FSleepLockOwner;  // the unique bus name of the logind that gave it
    QDBusServiceWatcher FLogin1Watcher;
};

}  // namespace zest
