// What the program's logic needs of a windowing toolkit.
//
// Contract for every port in this file: it is created by the frontend, owned by
// the frontend, outlives the core objects that hold a reference to it, and is
// used on the GUI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace zest {

// A push button.
class IButton {
public:
    virtual ~IButton() = default;
    virtual std::string Caption() const = 0;
    // Setting the caption the button already shows does nothing (no relayout).
    virtual void SetCaption(const std::string& caption) = 0;
    virtual bool Enabled() const = 0;
    // Setting the state the button already has does nothing.
    virtual void SetEnabled(bool enabled) = 0;
};

// The tick timer. Its period is fixed by the frontend (Timer1: 250 ms); each
// tick is delivered on the GUI thread while it is enabled.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual bool Enabled() const = 0;
    // Enabling an enabled timer does nothing: its period is not restarted.
    virtual void SetEnabled(bool enabled) = 0;
    // While enabled: the next tick comes `delayMs` from now (0: as soon as
    // the message loop is free) instead of when the period says; the ticks
    // after it keep the period again unless this is asked anew. A later call
    // replaces an earlier one. A suspend counts towards the delay, as it
    // does on IClock: a tick that fell due meanwhile comes at the resume.
    // Does nothing while the timer is off.
    virtual void WakeIn(int64_t delayMs) = 0;
};

// The notification-area icon. Its hint is the text that appears when the
// pointer rests on it; lines are separated by "\n".
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    virtual std::string Hint() const = 0;
    // Setting the hint the icon already has does nothing.
    virtual void SetHint(const std::string& hint) = 0;
};

// A check item of the tray menu. The mark shows Checked().
class IMenuItem {
public:
    virtual ~IMenuItem() = default;
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;
};

// Window style bits, as the main window's show handler manipulates them.
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_SYSMENU = 0x00080000;

// A top-level window.
class IWindow {
public:
    virtual ~IWindow() = default;
    // Makes the window visible and brings it to the front. The frontend runs
    // the window's show handler only when the window was hidden.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The window's own visible state (a covered window is still visible).
    virtual bool Visible() const = 0;
    virtual std::string Caption() const = 0;
    // Setting the caption the window already has does nothing.
    virtual void SetCaption(const std::string& caption) = 0;
    // The frame's style bits (GWL_STYLE on Windows; on other systems the
    // adapter maps the minimize and maximize boxes to its own window hints).
    virtual uint32_t Style() const = 0;
    virtual void SetStyle(uint32_t style) = 0;
    // Asks for the window to be repainted; the paint handler runs later.
    virtual void Invalidate() = 0;
};

// The text of an editable field. The core's spin-edit rule works on this text.
class ITextField {
public:
    virtual ~ITextField() = default;
    virtual std::string Text() const = 0;
    // Changing the text from the program does not raise the change event.
    virtual void SetText(const std::string& text) = 0;
};

// A group of radio buttons, one of which is selected.
class IRadioGroup {
public:
    virtual ~IRadioGroup() = default;
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int index) = 0;
    virtual std::vector<std::string> Items() const = 0;
};

// A check box of a window. Setting it from the program raises no event.
class ICheckBox {
public:
    virtual ~ICheckBox() = default;
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;
};

enum class TMsgType { mtInformation, mtError };
enum TMsgButton : unsigned { mbOK = 1, mbCancel = 2 };
constexpr int mrOK = 1;
constexpr int mrCancel = 2;

// Modal boxes. Each runs a nested message loop: timer ticks, queued calls and
// menu events keep being delivered while the box is open.
class IDialogs {
public:
    virtual ~IDialogs() = default;
    // Returns mrOK for OK, mrCancel for Cancel or a box closed otherwise.
    virtual int MessageBox(const std::string& title, const std::string& text, TMsgType type,
                           unsigned buttons) = 0;
    // The information box of the About item: title, information icon, the
    // text as light HTML (CR LF line breaks, <a>..</a> links), one OK button.
    virtual void ShowHtmlMessage(const std::string& title, const std::string& html) = 0;
    // The standard report of an unhandled failure. Returns when the user has
    // dismissed it.
    virtual void ReportFailure(const std::string& message) = 0;
};

// Desktop notifications: shown beside the user's work without taking the
// keyboard focus, answered (if at all) later.
class INotifier {
public:
    virtual ~INotifier() = default;
    // Shows a notice that needs no answer. False when the desktop cannot show
    // one now (nothing serves notifications); the caller shows a box instead.
    virtual bool Notify(const std::string& title, const std::string& text) = 0;
    // Shows a question with an OK and a Cancel answer, captioned as given,
    // and returns at once. `answer` runs later, once, on the GUI thread: true
    // for OK, false for Cancel, where the notification's closing or running
    // out unanswered counts as Cancel. Returns false, and never calls
    // `answer`, when the desktop cannot ask (nothing serves notifications, or
    // what serves them shows no answers). One question at a time: asking
    // again withdraws the open one.
    virtual bool Ask(const std::string& title, const std::string& text,
                     const std::string& okCaption, const std::string& cancelCaption,
                     std::function<void(bool ok)> answer) = 0;
    // Takes the open question, if any, off the desktop; its answer never runs.
    virtual void Withdraw() = 0;
};

// The application object.
class IApplication {
public:
    virtual ~IApplication() = default;
    // Places a call on the asynchronous queue. Queued calls run later on the
    // GUI thread, when the message loop next serves its queue, first in first
    // out, each with its integer. An error escaping one gets the failure report.
    // Thread-safe: the hot corner's workers queue their notices from their own
    // threads.
    virtual void QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) = 0;
    // Asks the message loop to end after the current message. Asked before the
    // loop runs, the loop serves what is already waiting and ends at once.
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;
};

// The clock that times the phases: milliseconds since a fixed moment of the
// system's choosing. It only moves forward, whatever becomes of the wall clock
// (a daylight-saving or time-zone change, a step by NTP or by hand), and it
// counts on while the system is suspended (Linux CLOCK_BOOTTIME, Windows
// GetTickCount64).
class IClock {
public:
    virtual ~IClock() = default;
    virtual int64_t NowMs() const = 0;

    // The local wall-clock time to the second, for names that say when
    // something happened; never for timing.
    struct TLocalTime {
        int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
    };
    virtual TLocalTime LocalTime() const {
        // GUI thread only: std::localtime's result is shared by its callers.
        const std::time_t now = std::time(nullptr);
        const std::tm* local = std::localtime(&now);
        if (!local) return {};
        return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                local->tm_hour,        local->tm_min,     local->tm_sec};
    }
    // The wall clock as Unix time in seconds, for telling other programs when
    // something will happen; never for timing.
    virtual int64_t UnixSeconds() const { return UnixNow(); }
    static int64_t UnixNow() { return UnixNowMs() / 1000; }
    static int64_t UnixNowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace zest
