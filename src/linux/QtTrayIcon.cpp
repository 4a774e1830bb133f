#include "linux/QtTrayIcon.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>

#include "linux/X11Window.h"

namespace zest {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString HostRegisteredSignal = QStringLiteral("StatusNotifierHostRegistered");

QDBusMessage WatcherPropertyGet(const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << WatcherService << name;
    return get;
}

// Asks the watcher for a property without waiting; `answer` runs on the GUI
// thread with its value, not at all when the watcher does not answer.
void AskWatcherProperty(QObject* context, const QString& name,
                        std::function<void(const QVariant&)> answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(WatcherPropertyGet(name)), context);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* call) {
                         QDBusPendingReply<QDBusVariant> reply = *call;
                         call->deleteLater();
                         if (reply.isValid()) answer(reply.value().variant());
                     });
}

// Whether a bus name is held by this process (asked of the bus daemon).
bool OfThisProcess(QDBusConnectionInterface& bus, const QString& name) {
    return bus.servicePid(name).value() == QCoreApplication::applicationPid();
}

// Whether a StatusNotifierItem host is registered, asked as Qt asks it. Blocks
// the GUI thread for at most the timeout (Qt's own question, which follows,
// waits as long as the watcher takes).
bool StatusNotifierHostRegistered() {
    constexpr int TimeoutMs = 1500;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusReply<QDBusVariant> reply =
        bus.call(WatcherPropertyGet(QStringLiteral("IsStatusNotifierHostRegistered")), QDBus::Block,
                 TimeoutMs);
    return reply.isValid() && reply.value().variant().toBool();
}

}  // namespace

QtTrayIcon::QtTrayIcon(const QIcon& icon, const QString& toolTip, QMenu& menu)
    : FImage(icon), FToolTip(toolTip), FMenu(menu) {}

QtTrayIcon::~QtTrayIcon() {
    StopWatching();
    if (FIcon) FIcon->hide();
}

std::string QtTrayIcon::Hint() const { return FToolTip.toStdString(); }

void QtTrayIcon::SetHint(const std::string& hint) {
    const QString toolTip = QString::fromStdString(hint);
    if (toolTip == FToolTip) return;
    FToolTip = toolTip;
    if (FIcon) FIcon->setToolTip(FToolTip);
}

void QtTrayIcon::Show() {
    FWanted = true;
    Watch();
    if (FIcon)
        FIcon->show();
    else if (XEmbedTrayRuns())
        MakeIcon();
    else
        AskWatcher();
}

void QtTrayIcon::Hide() {
    FWanted = false;
    StopWatching();
    if (FIcon) FIcon->hide();
}

void QtTrayIcon::Watch() {
    if (FWatching) return;
    FWatching = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // A watcher that comes later (the panel starts after the program)
        // may already have a host when it appears.
        FWatcherName = std::make_unique<QDBusServiceWatcher>(
            WatcherService, bus, QDBusServiceWatcher::WatchForRegistration);
        connect(FWatcherName.get(), &QDBusServiceWatcher::serviceRegistered, this,
                &QtTrayIcon::PanelChanged);
        bus.connect(WatcherService, WatcherPath, WatcherService, HostRegisteredSignal, this,
                    SLOT(PanelChanged()));
    }
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection || FIcon) return;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(qgetenv("DISPLAY").constData(), &host, &display, &screen))
        std::free(host);
    const QByteArray traySelection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    const auto [selection, manager] = Atoms(connection, {traySelection.constData(), "MANAGER"});
    FTraySelection = selection;
    FManagerAtom = manager;
    // A new tray manager announces itself with a MANAGER message to the root
    // window, which Qt's connection listens to.
    QCoreApplication::instance()->installNativeEventFilter(this);
    FWatchingX11 = true;
}

void QtTrayIcon::StopWatchingX11() {
    if (!FWatchingX11) return;
    FWatchingX11 = false;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void QtTrayIcon::StopWatching() {
    StopWatchingX11();
    if (!FWatching) return;
    FWatching = false;
    FWatcherName.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.disconnect(WatcherService, WatcherPath, WatcherService, HostRegisteredSignal, this,
                       SLOT(PanelChanged()));
}

void QtTrayIcon::PanelChanged() {
    if (!FWanted) return;
    if (!FIcon)
        AskWatcher();
    else if (FIconIsItem)
        EnsureItemListed();
}

void QtTrayIcon::AskWatcher() {
    AskWatcherProperty(this, QStringLiteral("IsStatusNotifierHostRegistered"),
                       [this](const QVariant& hostRegistered) {
                           if (FWanted && !FIcon && hostRegistered.toBool()) MakeIcon(true);
                       });
}

void QtTrayIcon::EnsureItemListed() {
    AskWatcherProperty(
        this, QStringLiteral("RegisteredStatusNotifierItems"), [this](const QVariant& items) {
            if (!FWanted || !FIcon) return;
            // Entries are "service" or "service/path"; the service is a connection of
            // Qt's own, so it is known by its process.
            QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            if (!bus) return;
            for (const QString& entry : items.toStringList())
                if (OfThisProcess(*bus, entry.section(QLatin1Char('/'), 0, 0))) return;
            // Not listed: Qt's own registration with the new watcher is still on
            // its way, or the watcher refused it (its name came before its
            // object). The item is registered again under the name Qt gives it;
            // a watcher that has it already keeps one entry. Making the icon
            // anew instead would leave Qt's first connection, and a second entry
            // for it, behind.
            const QString service = ItemService();
            if (service.isEmpty()) {
                MakeIcon();
                return;
            }
            QDBusMessage registration =
                QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                               QStringLiteral("RegisterStatusNotifierItem"));
            registration << service;
            QDBusConnection::sessionBus().asyncCall(registration);
        });
}

QString QtTrayIcon::ItemService() {
    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusConnectionInterface* bus = session.interface();
    if (!bus) return {};
    // A Qt that names its item owns "org.kde.StatusNotifierItem-<pid>-<n>";
    // Qt 6 registers the item's own connection: the one of this process that
    // is not the program's.
    const QString named =
        QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    QStringList connections;
    for (const QString& name : bus->registeredServiceNames().value()) {
        if (name.startsWith(named)) return name;
        if (name.startsWith(QLatin1Char(':')) && name != session.baseService() &&
            OfThisProcess(*bus, name))
            connections << name;
    }
    return connections.size() == 1 ? connections.front() : QString();
}

bool QtTrayIcon::XEmbedTrayRuns() const {
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection || FTraySelection == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection,
                                      xcb_get_selection_owner(connection, FTraySelection), nullptr),
        &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool QtTrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || FManagerAtom == XCB_ATOM_NONE) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->type == FManagerAtom && client->format == 32 &&
        client->data.data32[1] == FTraySelection) {
        // Qt's own tray tracker needs the message too; the icon is made after it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FWanted && !FIcon) MakeIcon();
            },
            Qt::QueuedConnection);
    }
    return false;
}

void QtTrayIcon::MakeIcon(std::optional<bool> hostRegistered) {
    StopWatchingX11();
    // The question Qt asks when the first icon is made; its answer holds for
    // every later icon.
    if (!FIcon) FIconIsItem = hostRegistered ? *hostRegistered : StatusNotifierHostRegistered();
    FIcon.reset();
    FIcon = std::make_unique<QSystemTrayIcon>(FImage);
    FIcon->setToolTip(FToolTip);
    FIcon->setContextMenu(&FMenu);
    connect(FIcon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && OnClick) OnClick();
            });
    FIcon->show();
}

}  // namespace zest
