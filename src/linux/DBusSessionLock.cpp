/*
 * Merges two sources of lock state, logind's session and the screen saver, into one flag and calls
 * the subscriber when it changes. Subscribe stores the callback, hooks up the screen saver and
 * looks up the session; that reply leads through SessionFound to WatchSession, which connects the
 * signals and then asks for the present state. Each source has its own flag, and Tell compares the
 * two combined with the value last told.
 */
#include "linux/DBusSessionLock.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace zest {

namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString LockedHint = QStringLiteral("LockedHint");

}  // namespace

TDBusSessionLock::TDBusSessionLock()
    : TDBusSessionLock(QDBusConnection::sessionBus(), QDBusConnection::systemBus()) {}

TDBusSessionLock::TDBusSessionLock(QDBusConnection sessionBus, QDBusConnection systemBus)
    : FSessionBus(std::move(sessionBus)), FSystemBus(std::move(systemBus)) {}

// FTold starts as false, so a subscriber hears nothing while the session is unlocked; its first
// call reports a lock.
void TDBusSessionLock::Subscribe(std::function<void(bool locked)> changed) {
    FChanged = std::move(changed);
    // Comes before the system bus check, so the screen saver is watched even where that bus is not
    // available.
    WatchScreenSaver();
    if (!FSystemBus.isConnected()) return;
    // The session logind started this process in; a program started outside
    // any session (from a service) is found by the session variable only.
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage find = QDBusMessage::createMethodCall(
        Login1Service, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"),
        id.isEmpty() ? QStringLiteral("GetSessionByPID") : QStringLiteral("GetSession"));
    // The argument must match the method chosen above: GetSessionByPID takes an unsigned number,
    // GetSession a string.
    if (id.isEmpty())
        find << static_cast<uint>(getpid());
    else
        find << id;
    // The watcher is a child of this object, which is also the context of the connection, so a
    // reply that comes after destruction cannot reach it.
    auto* call = new QDBusPendingCallWatcher(FSystemBus.asyncCall(find), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) { SessionFound(done); });
}

void TDBusSessionLock::SessionFound(QDBusPendingCallWatcher* call) {
    // Deleted later, not at once, because this runs inside the watcher's own finished signal.
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    // Without a session object, only the screen saver decides the state.
    if (reply.isError()) return;
    WatchSession(reply.value().path());
}

void TDBusSessionLock::WatchSession(const QString& path) {
    FSystemBus.connect(Login1Service, path, SessionInterface, QStringLiteral("Lock"), this,
                       SLOT(SessionLocked()));
    FSystemBus.connect(Login1Service, path, SessionInterface, QStringLiteral("Unlock"), this,
                       SLOT(SessionUnlocked()));
    // This signal belongs to the standard properties interface, not to the session's own; the slot
    // therefore checks which interface the change is about.
    FSystemBus.connect(Login1Service, path, PropertiesInterface,
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(SessionPropertiesChanged(QString, QVariantMap, QStringList)));
    // Asked after the signals are watched, so that no change falls between.
    QDBusMessage get = QDBusMessage::createMethodCall(Login1Service, path, PropertiesInterface,
                                                      QStringLiteral("Get"));
    get << SessionInterface << LockedHint;
    auto* call = new QDBusPendingCallWatcher(FSystemBus.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *done;
        if (reply.isError()) return;
        // A false reply needs no action, since the flag starts as false and signals keep it
        // current.
        if (reply.value().variant().toBool()) SessionLocked();
    });
}

void TDBusSessionLock::WatchScreenSaver() {
    if (!FSessionBus.isConnected()) return;
    // Older desktops serve the object at /ScreenSaver only.
    for (const QString& path :
         {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
        FSessionBus.connect(ScreenSaverService, path, ScreenSaverService,
                            QStringLiteral("ActiveChanged"), this,
                            SLOT(ScreenSaverActiveChanged(bool)));
    QDBusMessage get = QDBusMessage::createMethodCall(
        ScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"), ScreenSaverService,
        QStringLiteral("GetActive"));
    auto* call = new QDBusPendingCallWatcher(FSessionBus.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<bool> reply = *done;
        if (!reply.isError() && reply.value()) ScreenSaverActiveChanged(true);
    });
}

void TDBusSessionLock::SessionLocked() {
    FSessionLocked = true;
    Tell();
}

void TDBusSessionLock::SessionUnlocked() {
    FSessionLocked = false;
    Tell();
}

void TDBusSessionLock::SessionPropertiesChanged(const QString& interface,
                                                const QVariantMap& changed,
                                                const QStringList& /*invalidated*/) {
    // The signal lists only what changed. Without the contains test, a change of some other
    // property would read as false and unlock the session.
    if (interface != SessionInterface || !changed.contains(LockedHint)) return;
    FSessionLocked = changed.value(LockedHint).toBool();
    Tell();
}

void TDBusSessionLock::ScreenSaverActiveChanged(bool active) {
    FScreenSaverActive = active;
    Tell();
}

void TDBusSessionLock::Tell() {
    // For example, with both flags set, the end of the screen saver leaves this true and nothing
    // is told; the Unlock signal then makes it false, and that is told.
    const bool locked = FSessionLocked || FScreenSaverActive;
    // Repeats stop here, such as a Lock signal followed by LockedHint turning true, or
    // ActiveChanged sent from both paths.
    if (locked == FTold) return;
    // Recorded before the call, so that a callback leading back here compares with the new state.
    FTold = locked;
    if (FChanged) FChanged(locked);
}

}  // namespace zest
