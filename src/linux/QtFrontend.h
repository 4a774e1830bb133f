// The Qt 6 Widgets frontend: builds and lays out both windows, the tray icon
// and its menu, and forwards their events to the forms' handlers.
#pragma once

#include <QGridLayout>
#include <QMenu>
#include <QTabWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/Application.h"
#include "core/FormTables.h"
#include "linux/DBusNotifier.h"
#include "linux/QtApplication.h"
#include "linux/QtComponents.h"
#include "linux/QtDialogs.h"
#include "linux/QtTrayIcon.h"

namespace zest {

// How long after the start a desktop may take to show a tray before the main
// window comes up in its place.
constexpr int kTrayWaitMs = 5000;

// What the user is told when the desktop shows no tray icons: where the menu
// is instead, and on GNOME what to install. `currentDesktop` is
// XDG_CURRENT_DESKTOP.
std::string NoTrayNotice(std::string_view currentDesktop);

class QtFrontend : public IFrontend {
public:
    // A QApplication must exist; the frontend lives on its thread.
    QtFrontend();
    ~QtFrontend() override;

    TSettingsComponents CreateSettingsWindow() override;
    void BindSettingsForm(TSettingsForm& form) override;
    TMainComponents CreateMainWindow() override;
    void BindMainForm(TMainZestwatch& form) override;
    void RunMessageLoop() override;
    void UnbindForms() override;
    IDialogs& Dialogs() override { return FDialogs; }

    IApplication& Application() { return FApplication; }

    // An end that nobody watches (a signal, the session's end): failures go
    // to standard error instead of a box, and the loop is asked to end.
    void EndUnattended();
    // True while the message loop runs: what happens then answers the user.
    // Any thread.
    bool LoopRunning() const { return FLoopRunning.load(); }

    // The widgets, for tests and for the platform's main.
    QtFormWindow* MainWindow() const { return FMainWindow.get(); }
    QtFormWindow* SettingsWindow() const { return FSettingsWindow.get(); }
    QtButton* StartButton() const { return FStartButton; }
    QtTrayIcon* TrayIcon() const { return FTrayIcon.get(); }
    QMenu* TrayMenu() const { return FTrayMenu.get(); }
    QtSpinField* FocusTimeLength() const {
        return FFields[&FieldEntryOf(&TSettingsForm::FocusTimeLength) - kSettingsFields];
    }
    QtRadioGroup* WinkeyRadioGroup() const { return FWinkeyRadioGroup; }
    QTabWidget* SettingsPages() const { return FSettingsPages; }

    // The program's icon (tray, windows, boxes), from the executable's
    // resources.
    const QIcon& ProgramIcon() const { return FProgramIcon; }

private:
    TDispatch Dispatcher();
    // A handler of a form that runs once the form is bound (the pointer is
    // read at each call).
    template <class TForm>
    std::function<void()> Bound(TForm* const& form, void (TForm::*handler)()) {
        return [&form, handler] {
            if (form) (form->*handler)();
        };
    }
    // Runs the handler through the dispatch whenever the sender's signal comes.
    template <class TSender, class TSignal>
    void ConnectClick(TSender* sender, TSignal signal, std::function<void()> handler) {
        QObject::connect(sender, signal, [dispatch = Dispatcher(), handler = std::move(handler)] {
            dispatch(handler);
        });
    }
    // kTrayWaitMs after the start: without a tray, the main window and,
    // once, a notice.
    void TrayWaitOver();
    QtSpinField* AddField(QGridLayout& grid, int row, const TFieldEntry& entry);
    // The "More" page, laid out from kChoices.
    QWidget* CreateChoicesPage();

    static QIcon LoadProgramIcon();

    QtDialogs FDialogs;
    QtApplication FApplication;
    QIcon FProgramIcon;
    QtClock FClock;
    DBusNotifier FNotifier;
    TSettingsForm* FSettingsForm = nullptr;
    TMainZestwatch* FMainForm = nullptr;
    std::atomic<bool> FLoopRunning{false};

    // The settings window and its components (owned by the window).
    std::unique_ptr<QtFormWindow> FSettingsWindow;
    QtButton* FApplySettingsButton = nullptr;
    std::array<QtSpinField*, kFieldCount> FFields{};  // in the order of kSettingsFields
    QtRadioGroup* FWinkeyRadioGroup = nullptr;
    // The pages: the fields, then the choices (kChoices), each a check box
    // or a group.
    QTabWidget* FSettingsPages = nullptr;
    std::array<QtCheckBox*, kChoiceCount> FChoiceChecks{};
    std::array<QtRadioGroup*, kChoiceCount> FChoiceGroups{};

    // The main window, its components, the tray icon and menu.
    std::unique_ptr<QtFormWindow> FMainWindow;
    QtButton* FStartButton = nullptr;
    std::unique_ptr<QtTimer> FTimer1;
    std::unique_ptr<QtTimer> FSaveTimer;
    std::unique_ptr<QMenu> FTrayMenu;
    std::array<std::unique_ptr<QtMenuItem>, kCheckItemCount> FCheckItems;  // by CheckSlot
    std::unique_ptr<QtTrayIcon> FTrayIcon;
};

}  // namespace zest
