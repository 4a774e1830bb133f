#include "linux/QtDialogs.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "core/Application.h"
#include "core/LightHtml.h"
#include "linux/QtComponents.h"

namespace zest {

void QtDialogs::SetEnding(bool ending) {
    FEnding = ending;
    if (ending)
        for (QMessageBox* box : FOpen) box->reject();
}

int QtDialogs::Exec(QMessageBox& box) {
    if (FEnding || FUnattended) return QMessageBox::Cancel;
    // Modal in its own nested loop. Qt's application modality would block the
    // tray icon's window too; instead the program's own windows are disabled
    // while the box is open, and the tray icon, its menu and the timer go on.
    box.setWindowModality(Qt::WindowModal);
    if (!FIcon.isNull()) box.setWindowIcon(FIcon);
    std::vector<QPointer<QWidget>> disabled;
    for (const QPointer<QWidget>& window : FBlocked)
        if (window && window->isEnabled()) {
            window->setEnabled(false);
            disabled.push_back(window);
        }
    FOpen.push_back(&box);
    const int result = box.exec();
    FOpen.erase(std::remove(FOpen.begin(), FOpen.end(), &box), FOpen.end());
    for (const QPointer<QWidget>& window : disabled)
        if (window) window->setEnabled(true);
    return result;
}

namespace {

// Records a close by the window's close box (Qt reports it as a click on the
// escape button otherwise).
class CloseWatcher : public QObject {
public:
    bool Closed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) Closed = true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int QtDialogs::MessageBox(const std::string& title, const std::string& text, TMsgType type,
                          unsigned buttons) {
    QMessageBox box(type == TMsgType::mtError ? QMessageBox::Critical : QMessageBox::Information,
                    QString::fromStdString(title), QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    QAbstractButton* ok = nullptr;
    if ((buttons & mbOK) || !(buttons & mbCancel)) ok = box.addButton(QMessageBox::Ok);
    if (buttons & mbCancel) box.addButton(QMessageBox::Cancel);
    CloseWatcher watcher;
    box.installEventFilter(&watcher);
    Exec(box);
    if (watcher.Closed || FEnding) return mrCancel;
    return box.clickedButton() == ok && ok ? mrOK : mrCancel;
}

QString QtDialogs::RichTextOf(const std::string& html) {
    // Qt's rich text takes the tags and entities as they are; line breaks
    // become "<br>", and a bare "<a>address</a>", no link to Qt, is made one
    // to its own text, as the Windows build shows it.
    std::string text;
    for (const THtmlPiece& piece : ReadLightHtml(html)) {
        switch (piece.Kind) {
            case THtmlPiece::TKind::Text:
                text += piece.Text;
                break;
            case THtmlPiece::TKind::LineBreak:
                text += "<br>";
                break;
            case THtmlPiece::TKind::Tag:
                text += "<" + piece.Text + ">";
                break;
            case THtmlPiece::TKind::Link: {
                std::string target;
                for (char c : piece.Text)
                    target += c == '"' ? std::string("&quot;") : std::string(1, c);
                text += "<a href=\"" + target + "\">" + piece.Text + "</a>";
                break;
            }
        }
    }
    return QString::fromStdString(text);
}

bool QtDialogs::OpenWebLink(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web addresses are opened; a link is never a program or file to run.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

void QtDialogs::ShowHtmlMessage(const std::string& title, const std::string& html) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title), RichTextOf(html),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::RichText);
    QFont font;
    if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI")))
        font.setFamily(QStringLiteral("Segoe UI"));
    else
        font.setFamilies({QStringLiteral("sans-serif")});
    font.setPixelSize(DesignPx(17));
    box.setFont(font);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(false);
        QObject::connect(label, &QLabel::linkActivated,
                         [](const QString& link) { OpenWebLink(link); });
    }
    Exec(box);
}

void QtDialogs::ReportFailure(const std::string& message) {
    // Also where a start from a terminal, a session log or a journal keeps
    // it; an unattended end shows no box that nobody would answer.
    std::fprintf(stderr, "zestwatch: %s\n", message.c_str());
    if (FUnattended) return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // The text names files and settings: it can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Exec(box);
}

}  // namespace zest
