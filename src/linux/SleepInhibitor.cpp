#include "linux/SleepInhibitor.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QList>
#include <QVariant>
#include <utility>

namespace zest {
namespace {

const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// Services differ in where they put the object; the first is the usual one.
const QString ScreenSaverPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"),
                                    QStringLiteral("/ScreenSaver")};
const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString AppName = QStringLiteral("Zestwatch");

QDBusMessage Call(QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QList<QVariant>& args,
                  int timeoutMs) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, timeoutMs);
}

// The object is missing at this path, but the service answered.
bool IsWrongObject(const QDBusMessage& reply) {
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::UnknownObject || type == QDBusError::UnknownMethod ||
           type == QDBusError::UnknownInterface;
}

}  // namespace

TSleepInhibitor::TSleepInhibitor(std::unique_ptr<IDisplaySuspend> displayFallback)
    : TSleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                      std::move(displayFallback)) {}

TSleepInhibitor::TSleepInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus,
                                 std::unique_ptr<IDisplaySuspend> displayFallback, int timeoutMs)
    : FSessionBus(std::move(sessionBus)),
      FSystemBus(std::move(systemBus)),
      FDisplayFallback(std::move(displayFallback)),
      FTimeoutMs(timeoutMs) {
    const auto watch = [](QDBusServiceWatcher& watcher, const QString& service,
                          const QDBusConnection& bus) {
        watcher.setConnection(bus);
        watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        watcher.addWatchedService(service);
    };
    watch(FScreenSaverWatcher, ScreenSaverService, FSessionBus);
    watch(FLogin1Watcher, Login1Service, FSystemBus);
    QObject::connect(&FScreenSaverWatcher, &QDBusServiceWatcher::serviceOwnerChanged,
                     &FScreenSaverWatcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         ScreenSaverOwnerChanged(oldOwner, newOwner);
                     });
    QObject::connect(&FLogin1Watcher, &QDBusServiceWatcher::serviceOwnerChanged, &FLogin1Watcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         Login1OwnerChanged(oldOwner, newOwner);
                     });
}

TSleepInhibitor::~TSleepInhibitor() {
    ReleaseDisplay();
    ReleaseSystem();
}

uint32_t TSleepInhibitor::SetThreadExecutionState(uint32_t flags) {
    const uint32_t previous = FState;
    if (!(flags & ES_CONTINUOUS)) return previous;
    FWanted = flags;
    const bool wantDisplay = flags & ES_DISPLAY_REQUIRED;
    const bool wantSystem = flags & ES_SYSTEM_REQUIRED;
    bool accepted = false;
    if (wantDisplay)
        accepted = HoldDisplay() || accepted;
    else
        ReleaseDisplay();
    if (wantSystem)
        accepted = HoldSystem() || accepted;
    else
        ReleaseSystem();
    if ((wantDisplay || wantSystem) && !accepted) return 0;
    FState = flags;
    return previous;
}

bool TSleepInhibitor::InhibitScreenSaver() {
    if (!FSessionBus.isConnected()) return false;
    for (const QString& path : ScreenSaverPaths) {
        const QDBusMessage reply =
            Call(FSessionBus, ScreenSaverService, path, ScreenSaverInterface,
                 QStringLiteral("Inhibit"), {AppName, QString::fromUtf8(Reason)}, FTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
            reply.arguments()[0].canConvert<uint>()) {
            FScreenSaverCookie = reply.arguments()[0].toUInt();
            FScreenSaverPath = path;
            FScreenSaverOwner = reply.service();
            return true;
        }
        if (!IsWrongObject(reply)) break;
    }
    return false;
}

bool TSleepInhibitor::HoldDisplay() {
    if (HoldsDisplay()) return true;
    if (InhibitScreenSaver()) return true;
    if (FDisplayFallback && FDisplayFallback->SetSuspended(true)) FFallbackHeld = true;
    return FFallbackHeld;
}

void TSleepInhibitor::ReleaseFallback() {
    if (FFallbackHeld) {
        FDisplayFallback->SetSuspended(false);
        FFallbackHeld = false;
    }
}

void TSleepInhibitor::ReleaseDisplay() {
    if (FScreenSaverCookie) {
        // Failure is not reported: the service also drops the inhibition
        // when this process leaves the bus.
        Call(FSessionBus, ScreenSaverService, FScreenSaverPath, ScreenSaverInterface,
             QStringLiteral("UnInhibit"), {*FScreenSaverCookie}, FTimeoutMs);
        FScreenSaverCookie.reset();
    }
    ReleaseFallback();
}

void TSleepInhibitor::ScreenSaverOwnerChanged(const QString& oldOwner, const QString& newOwner) {
    if (FScreenSaverCookie) {
        // News older than the request, which went to a later owner already.
        if (FScreenSaverOwner != oldOwner) return;
        // Should the process that gave the cookie live on, it is told
        // without waiting for an answer; gone, it kept nothing.
        QDBusMessage message = QDBusMessage::createMethodCall(
            oldOwner, FScreenSaverPath, ScreenSaverInterface, QStringLiteral("UnInhibit"));
        message.setArguments({*FScreenSaverCookie});
        message.setAutoStartService(false);
        FSessionBus.send(message);
        FScreenSaverCookie.reset();
    }
    if (!(FWanted & ES_DISPLAY_REQUIRED)) return;
    if (!newOwner.isEmpty() && InhibitScreenSaver()) {
        ReleaseFallback();
        return;
    }
    HoldDisplay();
}

void TSleepInhibitor::Login1OwnerChanged(const QString& oldOwner, const QString& newOwner) {
    if (HoldsSystem()) {
        // News older than the lock, which a later owner gave.
        if (FSleepLockOwner != oldOwner) return;
        // Kept while no one owns the name: a restarted logind may carry it
        // over.
        if (newOwner.isEmpty()) {
            FSleepLockOwner.clear();
            return;
        }
    }
    if (!(FWanted & ES_SYSTEM_REQUIRED) || newOwner.isEmpty()) return;
    // The new lock is taken before the old one is let go: a logind that
    // carried its locks over its restart sees no gap, and one that did not
    // loses nothing by the old descriptor's closing.
    const QDBusUnixFileDescriptor old = FSleepLock;
    const QString heldFrom = FSleepLockOwner;
    FSleepLock = QDBusUnixFileDescriptor();
    if (!HoldSystem()) {
        FSleepLock = old;
        FSleepLockOwner = heldFrom;
    }
}

bool TSleepInhibitor::HoldSystem() {
    if (HoldsSystem()) return true;
    if (!FSystemBus.isConnected()) return false;
    const QDBusMessage reply =
        Call(FSystemBus, Login1Service, Login1Path, Login1Manager, QStringLiteral("Inhibit"),
             {QStringLiteral("idle"), AppName, QString::fromUtf8(Reason), QStringLiteral("block")},
             FTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    const auto lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments()[0]);
    if (!lock.isValid()) return false;
    FSleepLock = lock;
    FSleepLockOwner = reply.service();
    return true;
}

void TSleepInhibitor::ReleaseSystem() {
    // The lock ends when the last copy of its descriptor is closed; this is
    // the only one left.
    FSleepLock = QDBusUnixFileDescriptor();
}

}  // namespace zest
