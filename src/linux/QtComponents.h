// Qt 6 Widgets implementations of the toolkit ports. Every class here lives on
// the GUI thread. Events that reach the program's handlers go through a
// TDispatch, which runs them under the failure report.
#pragma once

#include <QAbstractSpinBox>
#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QIcon>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ports/Toolkit.h"

namespace zest {

enum class TCloseAction;

// Runs a handler with the failure report around it.
using TDispatch = std::function<void(const std::function<void()>&)>;

// A top-level window of the program (main window or settings window).
class QtFormWindow : public QWidget, public IWindow {
public:
    explicit QtFormWindow(TDispatch dispatch);

    void Show() override;
    void Hide() override;
    bool Visible() const override;
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    uint32_t Style() const override;
    void SetStyle(uint32_t style) override;
    void Invalidate() override;

    // Keeps the window off the taskbar and pagers; applied before every show.
    void SetSkipTaskbar(bool skip) { FSkipTaskbar = skip; }
    // The window's icon, handed to the system window when it is first shown
    // (the window manager gets every size of it, each decoded for that).
    void SetIcon(const QIcon& icon) { FIcon = icon; }
    // The form's handlers; each runs through the dispatch.
    std::function<void()> OnShow;
    std::function<void(TCloseAction&)> OnClose;
    std::function<void()> OnPaint;
    // What a close action of caFree does (the application's main form ends
    // the program).
    std::function<void()> OnFree;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PrepareNativeWindow();

    TDispatch FDispatch;
    QIcon FIcon;
    bool FSkipTaskbar = false;
    bool FCentred = false;
};

// The caption is kept as the program last set it: the timer compares it on
// every tick.
class QtButton : public QPushButton, public IButton {
public:
    explicit QtButton(const QString& caption, QWidget* parent = nullptr);
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;

    // Room around the caption beyond the style's own, in logical pixels.
    void SetPadding(const QSize& padding);
    QSize sizeHint() const override;

private:
    // Where the text drawn differs between two captions, in the button.
    QRect ChangedTextRect(const QString& before, const QString& after) const;

    QSize FPadding;
    std::string FCaption;
};

// A timer on the boot clock (a timerfd on CLOCK_BOOTTIME, watched by the
// event loop): its delays count the time the system was suspended, as the
// countdown's clock does, so a tick due during a suspend comes at the resume.
// A QTimer stands still while suspended and would come late by the suspend's
// length. Ticks missed meanwhile come as one.
class QtTimer : public ITimer {
public:
    // Throws when the system gives no timer.
    QtTimer(int intervalMs, TDispatch dispatch, std::function<void()> onTimer);
    ~QtTimer() override;
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    void WakeIn(int64_t delayMs) override;

private:
    // The first tick after `firstMs`, the next ones at the period.
    void Arm(int64_t firstMs);
    void Expired();

    int FDescriptor = -1;
    int FIntervalMs;
    bool FEnabled = false;
    TDispatch FDispatch;
    std::function<void()> FOnTimer;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

// A check item of a menu. Qt flips a checkable action itself when it is
// triggered; the item undoes that before the handler runs, so the mark shows
// only what the program sets.
class QtMenuItem : public IMenuItem {
public:
    QtMenuItem(QAction* action, bool checked, TDispatch dispatch, std::function<void()> onClick);
    bool Checked() const override;
    void SetChecked(bool checked) override;

private:
    QAction* FAction;
};

// The editor of a number field: a line edit with up and down buttons. Its
// text is the field's state; the program's rule turns the text into a value.
// The arrows and buttons step the value by one within the range and count as
// an edit.
class QtSpinBox : public QAbstractSpinBox {
public:
    QtSpinBox(std::function<void()> changed, QWidget* parent);

    QString Text() const;
    void SetText(const QString& text);
    // Range and longest typed text (0: no limit).
    void SetLimits(int64_t minValue, int64_t maxValue, int maxLength);

    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    std::function<void()> FChanged;
    int64_t FMinValue = 0;
    int64_t FMaxValue = 0;
};

// A number field of a window. The text and limits live here; the editor is
// built when the field is first measured, shown or asked for, because a line
// edit lays out its text (loading the fonts, a couple of megabytes) as soon
// as it exists, and a window that is never shown needs none of it.
class QtSpinField : public QWidget, public ITextField {
public:
    QtSpinField(TDispatch dispatch, QWidget* parent = nullptr);
    std::string Text() const override;
    void SetText(const std::string& text) override;

    void SetLimits(int64_t minValue, int64_t maxValue, int maxLength);
    std::function<void()> OnChange;

    // The editor, built on first use; keys and clicks go there.
    QtSpinBox& Editor() const;
    bool HasEditor() const { return FEditor != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Changed();

    TDispatch FDispatch;
    QString FText;
    int64_t FMinValue = 0;
    int64_t FMaxValue = 0;
    int FMaxLength = 0;
    mutable QtSpinBox* FEditor = nullptr;
};

// A titled group of radio buttons, one per line. The title is put on the
// frame when the group is first measured: a group box measures its title
// with the fonts as soon as it gets one.
class QtRadioGroup : public QGroupBox, public IRadioGroup {
public:
    QtRadioGroup(const QString& title, const QStringList& items, TDispatch dispatch,
                 QWidget* parent = nullptr);
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    std::vector<std::string> Items() const override;
    std::function<void()> OnClick;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnsureTitle() const;

    QString FTitle;
    QButtonGroup FButtons;
};

// Qt logical pixels of a size given at the design density of 120 dpi.
int DesignPx(int pixels);

}  // namespace zest
