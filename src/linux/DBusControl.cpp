#include "linux/DBusControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace zest {

const char* const TDBusControl::Service = "org.zestwatch.Zestwatch";
const char* const TDBusControl::Path = "/org/zestwatch/Zestwatch";
const char* const TDBusControl::Interface = "org.zestwatch.Zestwatch1";

void TDBusControlObject::Show() { FRequests.ShowRequested(); }

TDBusControl::TDBusControl() = default;

TDBusControl::~TDBusControl() {
    if (!FObject) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(Service));
    bus.unregisterObject(QString::fromLatin1(Path));
}

void TDBusControl::Offer(IControlRequests& requests) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    FObject = std::make_unique<TDBusControlObject>(requests);
    // The object first: a call may come as soon as the name is owned.
    bus.registerObject(QString::fromLatin1(Path), FObject.get(),
                       QDBusConnection::ExportScriptableSlots);
    bus.registerService(QString::fromLatin1(Service));
}

TControlAnswer TDBusControl::AskToShow(int timeoutMs) {
    TControlAnswer answer;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return answer;
    const QString service = QString::fromLatin1(Service);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0) break;
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(service, QString::fromLatin1(Path),
                                           QString::fromLatin1(Interface), QStringLiteral("Show")),
            QDBus::Block, left);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            answer.Answered = true;
            break;
        }
        if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")) break;
        QThread::msleep(static_cast<unsigned long>(std::min(left, 50)));
    }
    if (QDBusConnectionInterface* daemon = bus.interface()) {
        const QDBusReply<uint> pid = daemon->servicePid(service);
        if (pid.isValid()) answer.ProcessId = pid.value();
    }
    return answer;
}

}  // namespace zest
