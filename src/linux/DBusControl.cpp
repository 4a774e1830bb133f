/*
 * Puts the running instance on the session bus and lets other processes talk to it. TDBusControl
 * exports a TDBusControlObject, which hands incoming calls to IControlRequests and signals the
 * properties that changed; its AskToShow is the request of a later start. TDBusControlClient reads
 * the status, sends requests and waits for changes. PropertiesOf and StatusOf are the two
 * directions of one property map, so their names and types must agree. A change signal only wakes
 * the client, which has to call ReadStatus again for the new values.
 */
#include "linux/DBusControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>

#include "core/ControlStatus.h"

namespace zest {

const char* const TDBusControl::Service = "org.zestwatch.Zestwatch";
const char* const TDBusControl::Path = "/org/zestwatch/Zestwatch";
const char* const TDBusControl::Interface = "org.zestwatch.Zestwatch1";

namespace {

// How long the command line waits for the running instance's answer.
constexpr int kClientAnswerMs = 2000;

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Waits at most about `timeoutMs` for the answer to `message`, and never less.
// Qt arms a call's time-out on a coarse timer, which may end it up to 5 %
// early (a 2 s wait ended after 1.9 s), so the call is given that much more.
QDBusMessage CallWaiting(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs) {
    // Adds a nineteenth, rounded up, so that 95 % of the sum is still the full wait: 2000 ms
    // becomes 2106, and 5 % less than that is just over 2000.
    return bus.call(message, QDBus::Block, timeoutMs + (timeoutMs + 18) / 19);
}

QVariantMap PropertiesOf(const TStatus& status) {
    // The explicit types fix what goes over the bus: uint is sent as u and qlonglong as x, the
    // same as for the object's declared properties. The keys must equal the Q_PROPERTY names,
    // since clients look up both under one name.
    return {
        {QStringLiteral("State"), QString::fromLatin1(StateWord(status.State))},
        {QStringLiteral("RemainingSeconds"), QVariant::fromValue<uint>(status.RemainingSeconds)},
        {QStringLiteral("PhaseEnds"), QVariant::fromValue<qlonglong>(status.PhaseEnds)},
        {QStringLiteral("Paused"), status.Paused},
        {QStringLiteral("Cycle"), QVariant::fromValue<uint>(status.Cycle)},
        {QStringLiteral("HotCornerActive"), status.HotCornerActive},
        {QStringLiteral("PreventSleep"), status.PreventSleep},
        {QStringLiteral("RunOnStartup"), status.RunOnStartup},
    };
}

std::optional<TStatus> StatusOf(const QVariantMap& properties) {
    // Only these are required. Paused and RunOnStartup are not in the list: a map without them is
    // accepted, and both then read as false.
    const QStringList names = {
        QStringLiteral("State"),           QStringLiteral("RemainingSeconds"),
        QStringLiteral("PhaseEnds"),       QStringLiteral("Cycle"),
        QStringLiteral("HotCornerActive"), QStringLiteral("PreventSleep")};
    for (const QString& name : names)
        if (!properties.contains(name)) return std::nullopt;
    const auto state =
        StateFromWord(properties.value(QStringLiteral("State")).toString().toStdString());
    // A state word this program does not know makes the whole answer unusable, rather than being
    // shown as some other state.
    if (!state) return std::nullopt;
    TStatus status;
    status.State = *state;
    status.RemainingSeconds = properties.value(QStringLiteral("RemainingSeconds")).toUInt();
    status.PhaseEnds = properties.value(QStringLiteral("PhaseEnds")).toLongLong();
    // Absent from an instance that cannot stand still.
    status.Paused = properties.value(QStringLiteral("Paused")).toBool();
    status.Cycle = properties.value(QStringLiteral("Cycle")).toUInt();
    status.HotCornerActive = properties.value(QStringLiteral("HotCornerActive")).toBool();
    status.PreventSleep = properties.value(QStringLiteral("PreventSleep")).toBool();
    status.RunOnStartup = properties.value(QStringLiteral("RunOnStartup")).toBool();
    return status;
}

// The process that owns the channel's name: nullopt when nobody does, 0
// when the bus does not say which.
std::optional<uint32_t> NameHolder(const QDBusConnection& bus) {
    // Without a connection the answer is the same as for a name that nobody owns.
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) return std::nullopt;
    const QDBusReply<uint> pid = daemon->servicePid(QString::fromLatin1(TDBusControl::Service));
    if (pid.isValid()) return pid.value();
    // Only this error proves that the name is free. After another failure somebody may still hold
    // it, which the 0 below expresses.
    if (pid.error().name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return std::nullopt;
    return 0u;
}

QDBusMessage MethodCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(TDBusControl::Service),
                                          QString::fromLatin1(TDBusControl::Path), interface,
                                          method);
}

}  // namespace

QString TDBusControlObject::State() const {
    return QString::fromLatin1(StateWord(FRequests.Status().State));
}

void TDBusControlObject::AnnounceChanges() {
    // One snapshot serves both the comparison and the next call's baseline, so a change that comes
    // later is found next time.
    const TStatus status = FRequests.Status();
    const QVariantMap now = PropertiesOf(status);
    QVariantMap changed;
    if (FAnnounced) {
        const QVariantMap before = PropertiesOf(*FAnnounced);
        // Walking one map is enough, as PropertiesOf gives the same keys each time.
        // RemainingSeconds is compared like the rest, so it is up to the callers of StatusChanged
        // not to call for the seconds alone.
        for (auto it = now.begin(); it != now.end(); ++it)
            if (before.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    } else {
        changed = now;
    }
    FAnnounced = status;
    if (changed.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(TDBusControl::Path), PropertiesInterface,
                                   QStringLiteral("PropertiesChanged"));
    // The standard signal carries the interface, the changed values and the names of properties
    // invalidated without a value. The last list is empty because each changed value is sent
    // along.
    signal << QString::fromLatin1(TDBusControl::Interface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void TDBusControlObject::Show() { FRequests.ShowRequested(); }

void TDBusControlObject::Start() { FRequests.ControlRequested({TControlAction::Start}); }

void TDBusControlObject::Reset() { FRequests.ControlRequested({TControlAction::Reset}); }

void TDBusControlObject::Quit() { FRequests.ControlRequested({TControlAction::Quit}); }

void TDBusControlObject::SetHotCornerActive(bool active) {
    FRequests.ControlRequested({TControlAction::SetHotCorner, active});
}

void TDBusControlObject::SetPreventSleep(bool prevent) {
    FRequests.ControlRequested({TControlAction::SetPreventSleep, prevent});
}

TDBusControl::TDBusControl() = default;

TDBusControl::~TDBusControl() {
    // No object means that Offer was not called or found no bus, so there is nothing to take back.
    // Otherwise the name goes first, the reverse of Offer, while FObject is still alive.
    if (!FObject) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(Service));
    bus.unregisterObject(QString::fromLatin1(Path));
}

void TDBusControl::Offer(IControlRequests& requests) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus FObject stays null, which turns StatusChanged and the destructor into
    // no-ops.
    if (!bus.isConnected()) return;
    FObject = std::make_unique<TDBusControlObject>(requests);
    // The object first: a call may come as soon as the name is owned.
    bus.registerObject(
        QString::fromLatin1(Path), FObject.get(),
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties);
    bus.registerService(QString::fromLatin1(Service));
}

void TDBusControl::StatusChanged() {
    if (FObject) FObject->AnnounceChanges();
}

TControlAnswer TDBusControl::AskToShow(int timeoutMs) {
    TControlAnswer answer;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return answer;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Counted from the start of the whole request, so that repeated tries share one time
        // limit. With 120 ms and nobody on the bus, the tries come at about 0, 50 and 100 ms, and
        // the last pause shrinks to about 20.
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0) break;
        const QDBusMessage reply = CallWaiting(
            bus, MethodCall(QString::fromLatin1(Interface), QStringLiteral("Show")), left);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            answer.Answered = true;
            break;
        }
        // ServiceUnknown means that nobody owns the name yet and is the one error worth another
        // try. A time-out ends the loop, since the owner exists but does not answer.
        if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")) break;
        QThread::msleep(static_cast<unsigned long>(std::min(left, 50)));
    }
    // Asked even when no answer came, so that the caller can learn which process holds the name
    // without responding. An unknown process, 0, is left out of the answer.
    if (const std::optional<uint32_t> holder = NameHolder(bus); holder && *holder != 0)
        answer.ProcessId = holder;
    return answer;
}

TDBusControlClient::TDBusControlClient(bool watch) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without `watch` nothing sets the flags, and WaitForChange can only time out.
    if (!watch || !bus.isConnected()) return;
    // Before the first read, so that no change after it is missed.
    FWatcher =
        std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(TDBusControl::Service), bus,
                                              QDBusServiceWatcher::WatchForUnregistration);
    // The bus drops the name when its owner quits or dies, so this also reports an instance that
    // ended without a word.
    connect(FWatcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            &TDBusControlClient::Gone);
    // The slot takes no arguments: the values in the signal are ignored, and only the fact of a
    // change is kept.
    bus.connect(QString::fromLatin1(TDBusControl::Service), QString::fromLatin1(TDBusControl::Path),
                PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(PropertiesChanged()));
}

TDBusControlClient::~TDBusControlClient() = default;

std::optional<TStatus> TDBusControlClient::ReadStatus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    // One GetAll rather than a call for each property, so that the status arrives in a single
    // answer.
    QDBusMessage call = MethodCall(PropertiesInterface, QStringLiteral("GetAll"));
    call << QString::fromLatin1(TDBusControl::Interface);
    const QDBusMessage reply = CallWaiting(bus, call, kClientAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariantMap properties;
    // The map arrives still packed in a QDBusArgument; the operator unpacks it into `properties`.
    reply.arguments().constFirst().value<QDBusArgument>() >> properties;
    return StatusOf(properties);
}

bool TDBusControlClient::Send(const TControlRequest& request) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString interface = QString::fromLatin1(TDBusControl::Interface);
    // Indexed by TControlAction.
    static const char* const methods[] = {
        "", "Show", "Start", "Reset", "Quit", "SetHotCornerActive", "SetPreventSleep"};
    // A new TControlAction needs its method name at the same position in the table, or the request
    // would call another method.
    QDBusMessage call =
        MethodCall(interface, QString::fromLatin1(methods[static_cast<int>(request.Action)]));
    // Only these two methods take an argument; the call's signature has to match the slot.
    if (request.Action == TControlAction::SetHotCorner ||
        request.Action == TControlAction::SetPreventSleep)
        call << request.On;
    // True means that the instance took the call, not that the work is done: it is carried out
    // later from the instance's own queue.
    return CallWaiting(bus, call, kClientAnswerMs).type() == QDBusMessage::ReplyMessage;
}

IControlClient::TWait TDBusControlClient::WaitForChange(int timeoutMs) {
    // A change noted since the last call is reported at once, without entering the loop. The slots
    // run on this same thread, so none can slip in between this test and exec().
    if (!FChanged && !FGone) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        // A followed phase waits for the next whole second: a coarse timer
        // would show it up to 5 % late or wake early for nothing.
        timeout.setTimerType(Qt::PreciseTimer);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        // Lets the slots end the wait early. It is cleared right after, because the loop is a
        // local object and a later signal must not reach it.
        FLoop = &loop;
        loop.exec();
        FLoop = nullptr;
    }
    // Comes before a pending change and is never reset: once the instance has gone, each later
    // call returns Gone at once.
    if (FGone) return TWait::Gone;
    const bool changed = FChanged;
    // Clearing the flag merges the signals that came before into one Changed.
    FChanged = false;
    return changed ? TWait::Changed : TWait::TimedOut;
}

std::optional<uint32_t> TDBusControlClient::HoldingProcess() {
    // Passes on the 0 of an unknown process, which AskToShow leaves out.
    return NameHolder(QDBusConnection::sessionBus());
}

void TDBusControlClient::PropertiesChanged() {
    // Set even when no wait is running, so that the next WaitForChange still finds the change.
    FChanged = true;
    if (FLoop) FLoop->quit();
}

void TDBusControlClient::Gone() {
    FGone = true;
    if (FLoop) FLoop->quit();
}

}  // namespace zest
