// The Qt message boxes and the information box with its links. GUI thread
// only.
#pragma once

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "ports/Toolkit.h"

namespace zest {

class QtDialogs : public IDialogs {
public:
    int MessageBox(const std::string& title, const std::string& text, TMsgType type,
                   unsigned buttons) override;
    void ShowHtmlMessage(const std::string& title, const std::string& html) override;
    void ReportFailure(const std::string& message) override;

    // The light HTML of the information box as Qt rich text.
    static QString RichTextOf(const std::string& html);
    // Opens an http or https address with the desktop's default handler;
    // anything else is left alone. True when the address was handed on.
    static bool OpenWebLink(const QString& link);

    // While the application ends, open boxes are cancelled and new ones
    // return at once as cancelled, so that nothing holds up the end of the
    // message loop. Once the loop has ended boxes work again (the failure
    // report of the destruction handler must be seen).
    void SetEnding(bool ending);
    // From now on nobody is there to read a box (a signal or the session's
    // end asked the program to end): failure reports go to standard error,
    // and every other box returns at once as cancelled.
    void SetUnattended() {
        FUnattended = true;
        SetEnding(true);
    }

    // The program's windows, which take no input while a box is open (the
    // tray icon and its menu stay usable).
    void AddBlockedWindow(QWidget* window) { FBlocked.push_back(window); }
    // The icon of every box.
    void SetIcon(const QIcon& icon) { FIcon = icon; }

private:
    int Exec(QMessageBox& box);

    bool FEnding = false;
    bool FUnattended = false;
    std::vector<QMessageBox*> FOpen;
    std::vector<QPointer<QWidget>> FBlocked;
    QIcon FIcon;
};

}  // namespace zest
