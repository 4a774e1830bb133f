// Desktop notifications through org.freedesktop.Notifications on the session
// bus. GUI thread only; the answers of a question come from the bus's signals,
// delivered on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "ports/Toolkit.h"

namespace zest {

class DBusNotifier : public QObject, public INotifier {
    Q_OBJECT
public:
    // How long a call waits for the notification server (the first may start
    // it through the bus's activation).
    static constexpr int kCallTimeoutMs = 3000;

    DBusNotifier() = default;
    ~DBusNotifier() override;

    bool Notify(const std::string& title, const std::string& text) override;
    // The question carries the two answers as the notification's actions and
    // stays until answered: its closing without an action (by the user, or
    // by a server that lets even such notifications expire) is Cancel, as
    // the box's close button was.
    bool Ask(const std::string& title, const std::string& text, const std::string& okCaption,
             const std::string& cancelCaption, std::function<void(bool ok)> answer) override;
    void Withdraw() override;

private slots:
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    // Sends a notification; its id, or 0 when no server took it.
    uint Send(const std::string& title, const std::string& text, const QStringList& actions,
              int expireMs);
    bool ServerShowsActions();
    // Listens to the server's signals from the first question on.
    void Listen();
    void Answer(bool ok);

    bool FListening = false;
    uint FQuestionId = 0;
    std::function<void(bool)> FAnswer;
};

}  // namespace zest
