// The program's tray icon, made once a tray can show it.
//
// Qt 6.4 chooses between the StatusNotifierItem tray (D-Bus) and the XEmbed
// tray (X11) when the first QSystemTrayIcon is made, and keeps that answer for
// the whole process. An icon made while no StatusNotifierItem host is
// registered (a program started at log-in before its panel) becomes an XEmbed
// icon, which no Wayland panel shows, and stays one. So the icon is made only
// when a tray is there: at once when a StatusNotifierItem host is registered
// or an XEmbed tray manager runs, otherwise as soon as the
// StatusNotifierWatcher reports a host or an XEmbed manager announces itself.
// Qt follows an XEmbed tray that restarts; a StatusNotifierItem that a new
// watcher does not list (Qt registers again when the watcher's name appears,
// which can come before the watcher answers) is registered with it again.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ports/Toolkit.h"

namespace zest {

// Lives on the GUI thread. The menu is the caller's and outlives the icon.
class QtTrayIcon : public QObject, public ITrayIcon, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    QtTrayIcon(const QIcon& icon, const QString& toolTip, QMenu& menu);
    ~QtTrayIcon() override;

    // Shows the icon now, or as soon as a tray appears.
    void Show();
    // Hides the icon and stops waiting for a tray.
    void Hide();

    // Runs on a left click (an XEmbed click, a StatusNotifierItem Activate).
    std::function<void()> OnClick;

    // Whether the icon has been made: a tray was found for it.
    bool Made() const { return FIcon != nullptr; }

    const QIcon& Image() const { return FImage; }
    const QString& ToolTip() const { return FToolTip; }
    // The tooltip, kept for an icon made later. A StatusNotifierItem's
    // changes reach the panel as its NewToolTip signal.
    std::string Hint() const override;
    void SetHint(const std::string& hint) override;
    QMenu& Menu() const { return FMenu; }

private slots:
    // A watcher appeared or reported a new host (its
    // StatusNotifierHostRegistered signal).
    void PanelChanged();

private:
    void Watch();
    void StopWatchingX11();
    void StopWatching();
    void AskWatcher();
    void EnsureItemListed();
    // The bus name the icon's StatusNotifierItem is registered under; empty
    // when it cannot be told.
    static QString ItemService();
    bool XEmbedTrayRuns() const;
    // `hostRegistered`: the watcher's answer when it has just been given;
    // asked otherwise.
    void MakeIcon(std::optional<bool> hostRegistered = std::nullopt);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QIcon FImage;
    QString FToolTip;
    QMenu& FMenu;
    bool FWanted = false;
    bool FWatching = false;
    bool FWatchingX11 = false;
    // The icon is a StatusNotifierItem (Qt's choice, made with the same
    // question to the watcher).
    bool FIconIsItem = false;
    std::unique_ptr<QDBusServiceWatcher> FWatcherName;
    // The X11 tray selection (_NET_SYSTEM_TRAY_Sn) and the MANAGER message
    // type; 0 when Qt does not run on X11.
    uint32_t FTraySelection = 0;
    uint32_t FManagerAtom = 0;
    std::unique_ptr<QSystemTrayIcon> FIcon;
};

}  // namespace zest
