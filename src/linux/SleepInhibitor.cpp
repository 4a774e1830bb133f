#include "linux/SleepInhibitor.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace zest {
namespace {

const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString PowerManagementService = QStringLiteral("org.freedesktop.PowerManagement");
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

TCookieInhibition::TCookieInhibition(QString service, QStringList paths, QString interface)
    : Service(std::move(service)), FPaths(std::move(paths)), FInterface(std::move(interface)) {}

bool TCookieInhibition::Take(QDBusConnection& bus, int timeoutMs) {
    if (FCookie) return true;
    if (!bus.isConnected()) return false;
    for (const QString& path : FPaths) {
        const QDBusMessage reply =
            Call(bus, Service, path, FInterface, QStringLiteral("Inhibit"),
                 {AppName, QString::fromUtf8(TSleepInhibitor::Reason)}, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
            reply.arguments()[0].canConvert<uint>()) {
            FCookie = reply.arguments()[0].toUInt();
            FPath = path;
            FOwner = reply.service();
            return true;
        }
        if (!IsWrongObject(reply)) break;
    }
    return false;
}

void TCookieInhibition::Release(QDBusConnection& bus, int timeoutMs) {
    if (!FCookie) return;
    // Failure is not reported: the service also drops the inhibition when
    // this process leaves the bus.
    Call(bus, Service, FPath, FInterface, QStringLiteral("UnInhibit"), {*FCookie}, timeoutMs);
    FCookie.reset();
}

bool TCookieInhibition::Forget(QDBusConnection& bus, const QString& oldOwner) {
    if (!FCookie) return true;
    // News older than the request, which went to a later owner already.
    if (FOwner != oldOwner) return false;
    // Should the process that gave the cookie live on, it is told without
    // waiting for an answer; gone, it kept nothing.
    QDBusMessage message =
        QDBusMessage::createMethodCall(oldOwner, FPath, FInterface, QStringLiteral("UnInhibit"));
    message.setArguments({*FCookie});
    message.setAutoStartService(false);
    bus.send(message);
    FCookie.reset();
    return true;
}

TSleepInhibitor::TSleepInhibitor(std::unique_ptr<IDisplaySuspend> displayFallback)
    : TSleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                      std::move(displayFallback)) {}

TSleepInhibitor::TSleepInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus,
                                 std::unique_ptr<IDisplaySuspend> displayFallback, int timeoutMs)
    : FSessionBus(std::move(sessionBus)),
      FSystemBus(std::move(systemBus)),
      FDisplayFallback(std::move(displayFallback)),
      FTimeoutMs(timeoutMs),
      // Services differ in where they put the screen saver's object; the
      // first is the usual one.
      FScreenSaver(ScreenSaverService,
                   {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")},
                   QStringLiteral("org.freedesktop.ScreenSaver")),
      FPowerManagement(PowerManagementService,
                       {QStringLiteral("/org/freedesktop/PowerManagement/Inhibit")},
                       QStringLiteral("org.freedesktop.PowerManagement.Inhibit")) {
    const auto watch = [](QDBusServiceWatcher& watcher, const QString& service,
                          const QDBusConnection& bus) {
        watcher.setConnection(bus);
        watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        watcher.addWatchedService(service);
    };
    watch(FScreenSaver.Watcher, ScreenSaverService, FSessionBus);
    watch(FPowerManagement.Watcher, PowerManagementService, FSessionBus);
    watch(FLogin1Watcher, Login1Service, FSystemBus);
    QObject::connect(&FScreenSaver.Watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                     &FScreenSaver.Watcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         ScreenSaverOwnerChanged(oldOwner, newOwner);
                     });
    QObject::connect(&FPowerManagement.Watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                     &FPowerManagement.Watcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         PowerManagementOwnerChanged(oldOwner, newOwner);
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

bool TSleepInhibitor::HoldDisplay() {
    if (HoldsDisplay()) return true;
    if (FScreenSaver.Take(FSessionBus, FTimeoutMs)) return true;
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
    FScreenSaver.Release(FSessionBus, FTimeoutMs);
    ReleaseFallback();
}

void TSleepInhibitor::ScreenSaverOwnerChanged(const QString& oldOwner, const QString& newOwner) {
    if (!FScreenSaver.Forget(FSessionBus, oldOwner)) return;
    if (!(FWanted & ES_DISPLAY_REQUIRED)) return;
    if (!newOwner.isEmpty() && FScreenSaver.Take(FSessionBus, FTimeoutMs)) {
        ReleaseFallback();
        return;
    }
    HoldDisplay();
}

void TSleepInhibitor::PowerManagementOwnerChanged(const QString& oldOwner,
                                                  const QString& newOwner) {
    if (!FPowerManagement.Forget(FSessionBus, oldOwner)) return;
    if ((FWanted & ES_SYSTEM_REQUIRED) && !newOwner.isEmpty())
        FPowerManagement.Take(FSessionBus, FTimeoutMs);
}

void TSleepInhibitor::Login1OwnerChanged(const QString& oldOwner, const QString& newOwner) {
    if (FSleepLock.isValid()) {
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
    if (!TakeSleepLock()) {
        FSleepLock = old;
        FSleepLockOwner = heldFrom;
    }
}

bool TSleepInhibitor::HoldSystem() {
    // Both where both are offered: a desktop's power manager (XFCE's, KDE's)
    // may watch its own inhibitions and not logind's, and logind's idle lock
    // holds where no power manager runs.
    const bool byPowerManagement = FPowerManagement.Take(FSessionBus, FTimeoutMs);
    const bool byLogind = FSleepLock.isValid() || TakeSleepLock();
    return byPowerManagement || byLogind;
}

bool TSleepInhibitor::TakeSleepLock() {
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
    FPowerManagement.Release(FSessionBus, FTimeoutMs);
    // The lock ends when the last copy of its descriptor is closed; this is
    // the only one left.
    FSleepLock = QDBusUnixFileDescriptor();
}

}  // namespace zest
