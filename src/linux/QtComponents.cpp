#include "linux/QtComponents.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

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
    const QString before = text();
    const QString after = QString::fromStdString(caption);
    FCaption = caption;
    if (!isVisible()) {
        setText(after);
        return;
    }
    // A new text repaints the whole button, and Qt's raster engine hands a
    // fill that tall to its pooled threads: a countdown would wake them every
    // second. Only the strip of the text that changed is repainted instead.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(after);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(ChangedTextRect(before, after));
}

QRect QtButton::ChangedTextRect(const QString& before, const QString& after) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QFontMetrics metrics = fontMetrics();
    const int widthBefore = metrics.horizontalAdvance(before);
    const int widthAfter = metrics.horizontalAdvance(after);
    // The style centres the text in the contents.
    const auto textRect = [&](int width) {
        return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                   QSize(width, metrics.height()), contents);
    };
    // Glyphs may reach past their advance by a little.
    const int overhang = metrics.height() / 4;
    if (widthBefore != widthAfter || layoutDirection() == Qt::RightToLeft)
        return (textRect(widthBefore) | textRect(widthAfter)).adjusted(-overhang, 0, overhang, 0);
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
    // Of the line, only the rows that the changed glyphs cover (digits: about
    // two thirds of it), with a row to spare for rounding.
    const QRect ink =
        metrics.tightBoundingRect(before.mid(same)) | metrics.tightBoundingRect(after.mid(same));
    const QRect line = textRect(widthAfter);
    const int baseline = line.top() + metrics.ascent();
    QRect rect(line.left() + metrics.horizontalAdvance(after.left(same)), baseline + ink.top(),
               metrics.horizontalAdvance(after.mid(same)), ink.height());
    return (rect.adjusted(-overhang, -2, overhang, 2)) & line.adjusted(-overhang, 0, overhang, 0);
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

QtTimer::QtTimer(int intervalMs, TDispatch dispatch, std::function<void()> onTimer)
    : FIntervalMs(intervalMs), FDispatch(std::move(dispatch)), FOnTimer(std::move(onTimer)) {
    FDescriptor = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FDescriptor < 0)
        throw std::runtime_error(std::string("Zestwatch could not make a timer: ") +
                                 std::strerror(errno));
    FNotifier = std::make_unique<QSocketNotifier>(FDescriptor, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Expired(); });
}

QtTimer::~QtTimer() {
    FNotifier.reset();
    close(FDescriptor);
}

bool QtTimer::Enabled() const { return FEnabled; }

void QtTimer::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    Arm(enabled ? FIntervalMs : -1);
}

void QtTimer::WakeIn(int64_t delayMs) {
    if (FEnabled) Arm(std::max<int64_t>(delayMs, 0));
}

void QtTimer::Arm(int64_t firstMs) {
    const auto toTimespec = [](int64_t ms) {
        return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000 * 1000000)};
    };
    itimerspec times{};
    if (firstMs >= 0) {
        times.it_interval = toTimespec(FIntervalMs);
        // A zero value would disarm the timer: "at once" is the next nanosecond.
        times.it_value = firstMs > 0 ? toTimespec(firstMs) : timespec{0, 1};
    }
    // Setting the timer also forgets expiries nobody has read yet.
    timerfd_settime(FDescriptor, 0, &times, nullptr);
}

void QtTimer::Expired() {
    uint64_t expirations = 0;
    // Nothing to read: the timer was set anew after this expiry was seen.
    if (read(FDescriptor, &expirations, sizeof expirations) != sizeof expirations) return;
    if (FEnabled) FDispatch(FOnTimer);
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

QtCheckBox::QtCheckBox(const QString& caption, TDispatch dispatch, QWidget* parent)
    : QCheckBox(caption, parent) {
    // clicked is raised by the user only, not by setChecked.
    connect(this, &QCheckBox::clicked, this, [this, dispatch = std::move(dispatch)](bool) {
        if (OnClick) dispatch(OnClick);
    });
}

bool QtCheckBox::Checked() const { return isChecked(); }

void QtCheckBox::SetChecked(bool checked) { setChecked(checked); }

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

}  // namespace zest
