#include "linux/QtComponents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/Application.h"
#include "core/ZestGlobals.h"
#include "linux/X11Window.h"

namespace zest {

int DesignPx(int pixels) { return qRound(pixels * 96.0 / 120.0); }

// --- QtFormWindow ---------------------------------------------------------

QtFormWindow::QtFormWindow(TDispatch dispatch) : FDispatch(std::move(dispatch)) {}

void QtFormWindow::Show() {
    const bool wasHidden = !isVisible();
    if (wasHidden) {
        if (!FCentred) {
            // Sized to the content first, so that the centre is the centre.
            if (layout()) layout()->activate();
            adjustSize();
            const QScreen* screen = QGuiApplication::primaryScreen();
            if (screen) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
            FCentred = true;
        }
        show();
    }
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    if (wasHidden && OnShow) FDispatch(OnShow);
}

void QtFormWindow::Hide() { hide(); }

bool QtFormWindow::Visible() const { return isVisible(); }

std::string QtFormWindow::Caption() const { return windowTitle().toStdString(); }

void QtFormWindow::SetCaption(const std::string& caption) {
    const QString title = QString::fromStdString(caption);
    if (title != windowTitle()) setWindowTitle(title);
}

uint32_t QtFormWindow::Style() const {
    const Qt::WindowFlags flags = windowFlags();
    uint32_t style = WS_SYSMENU;
    // Without CustomizeWindowHint Qt asks the window manager for every button.
    const bool custom = flags.testFlag(Qt::CustomizeWindowHint);
    if (!custom || flags.testFlag(Qt::WindowMinimizeButtonHint)) style |= WS_MINIMIZEBOX;
    if (!custom || flags.testFlag(Qt::WindowMaximizeButtonHint)) style |= WS_MAXIMIZEBOX;
    return style;
}

void QtFormWindow::SetStyle(uint32_t style) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    if (flags == windowFlags()) return;
    // Changing the flags of a shown window hides it; show it again.
    const bool shown = isVisible();
    setWindowFlags(flags);
    if (shown) show();
}

void QtFormWindow::Invalidate() { update(); }

void QtFormWindow::PrepareNativeWindow() {
    if (!FIcon.isNull() && windowIcon().cacheKey() != FIcon.cacheKey()) setWindowIcon(FIcon);
    if (!FSkipTaskbar) return;
    // The window manager drops _NET_WM_STATE when a window is withdrawn, and
    // Qt merges its own states into what is there when it maps the window, so
    // the state is set on the unmapped window before every show.
    winId();
    X11SetSkipTaskbar(*this);
}

void QtFormWindow::showEvent(QShowEvent* event) {
    // Every show from hidden, by Show() or any other path: Qt maps the
    // system window only after this event.
    if (!event->spontaneous()) PrepareNativeWindow();
    QWidget::showEvent(event);
}

void QtFormWindow::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) FDispatch([&] { OnClose(action); });
    switch (action) {
        case TCloseAction::caNone:
            event->ignore();
            break;
        case TCloseAction::caHide:
            event->accept();
            break;
        case TCloseAction::caMinimize:
            event->ignore();
            showMinimized();
            break;
        case TCloseAction::caFree:
            event->accept();
            if (OnFree) OnFree();
            break;
    }
}

void QtFormWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (OnPaint) FDispatch(OnPaint);
}

// --- QtButton -------------------------------------------------------------

QtButton::QtButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), FCaption(caption.toStdString()) {}

std::string QtButton::Caption() const { return FCaption; }

void QtButton::SetCaption(const std::string& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    setText(QString::fromStdString(caption));
}

// The button's own state: a window that is blocked while a box is open
// disables its children without changing their own state.
bool QtButton::Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }

void QtButton::SetEnabled(bool enabled) {
    if (enabled != Enabled()) setEnabled(enabled);
}

void QtButton::SetPadding(const QSize& padding) {
    FPadding = padding;
    updateGeometry();
}

QSize QtButton::sizeHint() const { return QPushButton::sizeHint() + FPadding; }

// --- QtTimer --------------------------------------------------------------

QtTimer::QtTimer(int intervalMs, TDispatch dispatch, std::function<void()> onTimer) {
    FTimer.setInterval(intervalMs);
    QObject::connect(
        &FTimer, &QTimer::timeout,
        [dispatch = std::move(dispatch), onTimer = std::move(onTimer)] { dispatch(onTimer); });
}

bool QtTimer::Enabled() const { return FTimer.isActive(); }

void QtTimer::SetEnabled(bool enabled) {
    if (enabled == FTimer.isActive()) return;
    if (enabled)
        FTimer.start();
    else
        FTimer.stop();
}

// --- QtMenuItem -----------------------------------------------------------

QtMenuItem::QtMenuItem(QAction* action, bool checked, TDispatch dispatch,
                       std::function<void()> onClick)
    : FAction(action) {
    FAction->setCheckable(true);
    FAction->setChecked(checked);
    QObject::connect(
        FAction, &QAction::triggered,
        [action, dispatch = std::move(dispatch), onClick = std::move(onClick)](bool nowChecked) {
            // Undo Qt's own toggle: the handler alone decides.
            action->setChecked(!nowChecked);
            dispatch(onClick);
        });
}

bool QtMenuItem::Checked() const { return FAction->isChecked(); }

void QtMenuItem::SetChecked(bool checked) { FAction->setChecked(checked); }

// --- QtSpinField ----------------------------------------------------------

QtSpinBox::QtSpinBox(std::function<void()> changed, QWidget* parent)
    : QAbstractSpinBox(parent), FChanged(std::move(changed)) {
    setKeyboardTracking(true);
    setAccelerated(false);
    lineEdit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // textEdited is raised by the user's typing only, never by setText.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FChanged(); });
}

QString QtSpinBox::Text() const { return lineEdit()->text(); }

void QtSpinBox::SetText(const QString& text) {
    if (text != lineEdit()->text()) lineEdit()->setText(text);
    update();  // the step buttons' enabled state follows the text
}

void QtSpinBox::SetLimits(int64_t minValue, int64_t maxValue, int maxLength) {
    FMinValue = minValue;
    FMaxValue = maxValue;
    lineEdit()->setMaxLength(maxLength > 0 ? maxLength : 32767);
    updateGeometry();
}

void QtSpinBox::stepBy(int steps) {
    const int64_t value =
        TSpinEditEx::ValueOfText(lineEdit()->text().toStdString(), FMinValue, FMaxValue);
    const int64_t next = std::clamp<int64_t>(value + steps, FMinValue, FMaxValue);
    const QString text = QString::number(next);
    if (text == lineEdit()->text()) return;
    lineEdit()->setText(text);
    update();
    FChanged();
}

QAbstractSpinBox::StepEnabled QtSpinBox::stepEnabled() const {
    const int64_t value =
        TSpinEditEx::ValueOfText(lineEdit()->text().toStdString(), FMinValue, FMaxValue);
    StepEnabled enabled = StepNone;
    if (value < FMaxValue) enabled |= StepUpEnabled;
    if (value > FMinValue) enabled |= StepDownEnabled;
    // Text out of range or not a number: a step brings it back into range.
    if (QString::number(value) != lineEdit()->text().trimmed())
        enabled |= StepUpEnabled | StepDownEnabled;
    return enabled;
}

QSize QtSpinBox::sizeHint() const {
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    // Room for five digits, the widest value of any field plus a margin.
    const int width = metrics.horizontalAdvance(QStringLiteral("00000")) + 4;
    const int height = lineEdit()->sizeHint().height();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, height), this);
}

QSize QtSpinBox::minimumSizeHint() const { return sizeHint(); }

QtSpinField::QtSpinField(TDispatch dispatch, QWidget* parent)
    : QWidget(parent), FDispatch(std::move(dispatch)) {
    setFocusPolicy(Qt::WheelFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

QtSpinBox& QtSpinField::Editor() const {
    if (!FEditor) {
        // Built from a const measurement too: the editor is a cache of the
        // field's state, which it takes over from here on.
        auto* self = const_cast<QtSpinField*>(this);
        FEditor = new QtSpinBox([self] { self->Changed(); }, self);
        FEditor->SetLimits(FMinValue, FMaxValue, FMaxLength);
        FEditor->SetText(FText);
        FEditor->setGeometry(rect());
        // A new widget joins the end of its window's tab order; the editor
        // takes the field's place there, and the field hands it the focus.
        QWidget::setTabOrder(self, FEditor);
        self->setFocusProxy(FEditor);
        if (isVisible()) FEditor->show();
    }
    return *FEditor;
}

std::string QtSpinField::Text() const { return (FEditor ? FEditor->Text() : FText).toStdString(); }

void QtSpinField::SetText(const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (FEditor)
        FEditor->SetText(value);
    else
        FText = value;
}

void QtSpinField::SetLimits(int64_t minValue, int64_t maxValue, int maxLength) {
    FMinValue = minValue;
    FMaxValue = maxValue;
    FMaxLength = maxLength;
    if (FEditor) FEditor->SetLimits(minValue, maxValue, maxLength);
    updateGeometry();
}

QSize QtSpinField::sizeHint() const { return Editor().sizeHint(); }

QSize QtSpinField::minimumSizeHint() const { return Editor().minimumSizeHint(); }

void QtSpinField::showEvent(QShowEvent* event) {
    Editor();
    QWidget::showEvent(event);
}

void QtSpinField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (FEditor) FEditor->setGeometry(rect());
}

void QtSpinField::Changed() {
    if (OnChange) FDispatch(OnChange);
}

// --- QtRadioGroup ---------------------------------------------------------

QtRadioGroup::QtRadioGroup(const QString& title, const QStringList& items, TDispatch dispatch,
                           QWidget* parent)
    : QGroupBox(parent), FTitle(title) {
    auto* column = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        FButtons.addButton(button, i);
        column->addWidget(button);
    }
    column->addStretch(1);
    // idClicked is raised by the user only, not by SetItemIndex.
    connect(&FButtons, &QButtonGroup::idClicked, this, [this, dispatch = std::move(dispatch)](int) {
        if (OnClick) dispatch(OnClick);
    });
}

void QtRadioGroup::EnsureTitle() const {
    if (title() != FTitle) const_cast<QtRadioGroup*>(this)->setTitle(FTitle);
}

QSize QtRadioGroup::sizeHint() const {
    EnsureTitle();
    return QGroupBox::sizeHint();
}

QSize QtRadioGroup::minimumSizeHint() const {
    EnsureTitle();
    return QGroupBox::minimumSizeHint();
}

void QtRadioGroup::showEvent(QShowEvent* event) {
    EnsureTitle();
    QGroupBox::showEvent(event);
}

int QtRadioGroup::ItemIndex() const { return FButtons.checkedId(); }

void QtRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = FButtons.button(index)) {
        button->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = FButtons.checkedButton()) {
        FButtons.setExclusive(false);
        checked->setChecked(false);
        FButtons.setExclusive(true);
    }
}

std::vector<std::string> QtRadioGroup::Items() const {
    std::vector<std::string> items;
    for (QAbstractButton* button : FButtons.buttons())
        items.push_back(button->text().toStdString());
    return items;
}

// --- QtApplication --------------------------------------------------------

QtApplication::QtApplication(QtDialogs& dialogs) : FDialogs(dialogs) {
    // A quit request of the platform (Qt's own quit, the session's end)
    // becomes an orderly Terminate.
    qApp->installEventFilter(this);
}

void QtApplication::QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) {
    // Queued invocations are posted events of one receiver and one priority,
    // which Qt delivers in the order they were posted.
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call), data] {
            RunReported(static_cast<IDialogs&>(FDialogs), [&] { call(data); });
        },
        Qt::QueuedConnection);
}

void QtApplication::Terminate() {
    FTerminated = true;
    FDialogs.SetEnding(true);
    // QCoreApplication::exit() would stop every later nested loop as well
    // (no failure report after the loop could be shown); the main loop is an
    // event loop of our own.
    FLoop.exit(0);
}

bool QtApplication::Terminated() const { return FTerminated; }

void QtApplication::Run() {
    if (!FTerminated) {
        FLoop.exec();
    } else {
        // Asked to end before the loop ran: serve what is waiting, then end.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    FDialogs.SetEnding(false);
}

void QtApplication::TerminateUnattended() {
    FDialogs.SetUnattended();
    Terminate();
}

bool QtApplication::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) {
        // Not the program's own "Quit": nobody need be there to read a box.
        TerminateUnattended();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- QtDialogs ------------------------------------------------------------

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
    QString text = QString::fromStdString(html);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // A bare "<a>address</a>" is no link to Qt's rich text: it is made one to
    // its own text, as the Windows build shows it.
    static const QRegularExpression bareLink(QStringLiteral("<a>([^<]*)</a>"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString linked;
    qsizetype done = 0;
    for (auto it = bareLink.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString target = match.captured(1);
        target.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
        linked += text.mid(done, match.capturedStart() - done);
        linked += QStringLiteral("<a href=\"%1\">%2</a>").arg(target, match.captured(1));
        done = match.capturedEnd();
    }
    return linked + text.mid(done);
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

// --- QtClock --------------------------------------------------------------

int64_t QtClock::NowMs() const {
    timespec now{};
    // Cannot fail for a clock that the kernel has (Linux 2.6.39 and later).
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace zest
