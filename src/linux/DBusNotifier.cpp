/*
 * Shows desktop notifications by calling the notification server over the session bus, and can
 * turn one at a time into a two-button question. Ask withdraws the earlier question, makes sure
 * that answers can arrive, and only then sends; the id that comes back ties later signals to the
 * question. The two signal slots ignore ids other than the pending one and pass the outcome to
 * Answer. FQuestionId is nonzero only while a question is pending.
 */
#include "linux/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <utility>

namespace zest {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString OkKey = QStringLiteral("ok");
const QString CancelKey = QStringLiteral("cancel");

QDBusMessage Method(const QString& name, const QList<QVariant>& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, name);
    message.setArguments(args);
    return message;
}

}  // namespace

DBusNotifier::~DBusNotifier() { Withdraw(); }

uint DBusNotifier::Send(const std::string& title, const std::string& text,
                        const QStringList& actions, int expireMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;
    // The arguments follow the order and D-Bus types of Notify, hence uint(0): a plain int would
    // be sent as a signed type. That 0 asks for a new notification instead of replacing one.
    const QDBusMessage reply = bus.call(
        Method(QStringLiteral("Notify"),
               {QStringLiteral("Zestwatch"), uint(0), QStringLiteral("zestwatch"),
                QString::fromStdString(title), QString::fromStdString(text), actions,
                QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("zestwatch")}},
                expireMs}),
        QDBus::Block, kCallTimeoutMs);
    // An error or a timeout arrives as another message type and becomes 0, which the server never
    // uses as an id.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return 0;
    return reply.arguments()[0].toUInt();
}

bool DBusNotifier::Notify(const std::string& title, const std::string& text) {
    return Send(title, text, {}, -1) != 0;
}

bool DBusNotifier::ServerShowsActions() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QDBusMessage reply =
        bus.call(Method(QStringLiteral("GetCapabilities")), QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments()[0].toStringList().contains(QStringLiteral("actions"));
}

void DBusNotifier::Listen() {
    if (FListening) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    FListening = bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                             SLOT(ActionInvoked(uint, QString))) &&
                 bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                             SLOT(NotificationClosed(uint, uint)));
}

bool DBusNotifier::Ask(const std::string& title, const std::string& text,
                       const std::string& okCaption, const std::string& cancelCaption,
                       std::function<void(bool ok)> answer) {
    // Only one id and one callback are held, so the earlier question goes first; its callback is
    // dropped without being called, even if this Ask then fails.
    Withdraw();
    Listen();
    // Without the signals an answer could never come: the box asks instead.
    if (!FListening || !ServerShowsActions()) return false;
    // Actions are pairs of key and caption; the key is what ActionInvoked gets back. The final 0
    // asks for no expiry, where Notify's -1 leaves it to the server.
    const uint id = Send(title, text,
                         {OkKey, QString::fromStdString(okCaption), CancelKey,
                          QString::fromStdString(cancelCaption)},
                         0);
    if (!id) return false;
    FQuestionId = id;
    FAnswer = std::move(answer);
    return true;
}

void DBusNotifier::Withdraw() {
    if (!FQuestionId) return;
    // Not waited for: a server gone meanwhile took the notification with it.
    QDBusConnection::sessionBus().asyncCall(
        Method(QStringLiteral("CloseNotification"), {FQuestionId}));
    // With the id cleared, the NotificationClosed signal that this close causes is no longer taken
    // for an answer.
    FQuestionId = 0;
    FAnswer = nullptr;
}

void DBusNotifier::Answer(bool ok) {
    // The state is cleared before the call, so that a callback may Ask again without its new
    // question being wiped afterwards.
    std::function<void(bool)> answer = std::move(FAnswer);
    FQuestionId = 0;
    FAnswer = nullptr;
    if (answer) answer(ok);
}

void DBusNotifier::ActionInvoked(uint id, const QString& key) {
    if (!id || id != FQuestionId) return;
    // An unknown key leaves the question pending.
    if (key != OkKey && key != CancelKey) return;
    // A server may keep a notification after its action (a resident one).
    QDBusConnection::sessionBus().asyncCall(Method(QStringLiteral("CloseNotification"), {id}));
    Answer(key == OkKey);
}

void DBusNotifier::NotificationClosed(uint id, uint /*reason*/) {
    if (!id || id != FQuestionId) return;
    Answer(false);
}

}  // namespace zest
