// Whether the user's session is locked, from the desktop's D-Bus services:
// logind's session object of this process on the system bus (its Lock and
// Unlock signals and its LockedHint property) and the screen saver on the
// session bus (org.freedesktop.ScreenSaver's ActiveChanged, at
// /org/freedesktop/ScreenSaver or /ScreenSaver). The session counts as
// locked while either says so.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "ports/System.h"

class QDBusPendingCallWatcher;

namespace zest {

// GUI thread only; needs a QCoreApplication. Subscribe returns at once: the
// session object is looked up and the first states read by asynchronous
// calls, answered from the message loop. A service that is missing or does
// not answer only leaves its part unlocked.
class TDBusSessionLock : public QObject, public ISessionLock {
    Q_OBJECT

public:
    // The buses named by DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS,
    // or their usual places.
    TDBusSessionLock();
    TDBusSessionLock(QDBusConnection sessionBus, QDBusConnection systemBus);

    void Subscribe(std::function<void(bool locked)> changed) override;

private slots:
    void SessionLocked();
    void SessionUnlocked();
    void SessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);
    void ScreenSaverActiveChanged(bool active);

private:
    void SessionFound(QDBusPendingCallWatcher* call);
    void WatchSession(const QString& path);
    void WatchScreenSaver();
    // Tells the subscriber when the combined state differs from what it was
    // last told.
    void Tell();

    QDBusConnection FSessionBus;
    QDBusConnection FSystemBus;
    std::function<void(bool)> FChanged;
    bool FSessionLocked = false;
    bool FScreenSaverActive = false;
    bool FTold = false;
};

}  // namespace zest
