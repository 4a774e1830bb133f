#include "linux/QtFrontend.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/FormTables.h"

namespace zest {

namespace {

QString QtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont FontOfHeight(int designPixels) {
    QFont font;
    font.setPixelSize(DesignPx(designPixels));
    return font;
}

}  // namespace

namespace {

// The frontend whose main form saves pending edits when the process exits.
QtFrontend* ExitingFrontend = nullptr;

}  // namespace

std::string NoTrayNotice(std::string_view currentDesktop) {
    std::string text =
        "This desktop shows no tray icons, so Zestwatch's icon cannot appear. Its menu is on "
        "the timer window instead: a right-click on the window opens the same menu as the tray "
        "icon.";
    if (currentDesktop.find("GNOME") != std::string_view::npos)
        text +=
            " To see tray icons on GNOME, install the AppIndicator extension (Debian's package "
            "gnome-shell-extension-appindicator), log out and in again, and enable it with: "
            "gnome-extensions enable ubuntu-appindicators@ubuntu.com";
    return text;
}

QtFrontend::QtFrontend() : FApplication(FDialogs), FProgramIcon(LoadProgramIcon()) {
    FDialogs.SetIcon(FProgramIcon);
    // Qt's xcb plugin calls exit() from inside the event loop when the X
    // connection breaks (a crashed X server, a log-out without a session
    // manager): the orderly end never runs then. Edits still settling are
    // saved on the way out, with failures on standard error (no display
    // remains for a box). The stack, forms included, is intact inside exit().
    static const bool registered = [] {
        std::atexit([] {
            if (!ExitingFrontend || !ExitingFrontend->FMainForm) return;
            try {
                ExitingFrontend->FMainForm->SavePendingSettings();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "zestwatch: %s\n", error.what());
            }
        });
        return true;
    }();
    (void)registered;
    ExitingFrontend = this;
}

QtFrontend::~QtFrontend() {
    if (ExitingFrontend == this) ExitingFrontend = nullptr;
    UnbindForms();
    if (FTrayIcon) FTrayIcon->Hide();
}

void QtFrontend::EndUnattended() { FApplication.TerminateUnattended(); }

QIcon QtFrontend::LoadProgramIcon() {
    // Each size is decoded when first drawn; the tray and the windows share
    // copies of this one icon, so that happens once.
    QIcon icon;
    for (int size : {16, 20, 24, 32, 40, 60, 64, 72, 128, 256})
        icon.addFile(QStringLiteral(":/icons/zestwatch-%1.png").arg(size), QSize(size, size));
    return icon;
}

TDispatch QtFrontend::Dispatcher() {
    return [this](const std::function<void()>& handler) { RunReported(FDialogs, handler); };
}

QtSpinField* QtFrontend::AddField(QGridLayout& grid, int row, const TFieldEntry& entry) {
    auto* label = new QLabel(QtText(entry.Label));
    label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
    auto* field = new QtSpinField(Dispatcher());
    field->setObjectName(QtText(entry.Name));
    field->SetText(std::string(entry.StartText));
    label->setBuddy(field);
    grid.addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid.addWidget(field, row, 1, Qt::AlignRight | Qt::AlignVCenter);
    return field;
}

TSettingsComponents QtFrontend::CreateSettingsWindow() {
    FSettingsWindow = std::make_unique<QtFormWindow>(Dispatcher());
    QtFormWindow& window = *FSettingsWindow;
    window.setObjectName(QStringLiteral("SettingsForm"));
    window.setWindowTitle(QtText(kSettingsWindowCaption));
    window.SetIcon(FProgramIcon);
    window.setFont(FontOfHeight(23));

    const int gap = DesignPx(8);
    // The settings fields on the first page, the choices on the second;
    // Apply below both, in the window's bottom right-hand corner.
    auto* column = new QVBoxLayout(&window);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(gap);
    FSettingsPages = new QTabWidget;
    FSettingsPages->setObjectName(QStringLiteral("SettingsPages"));
    // The first page's focus chain stays as the window had it alone: the
    // tab bar takes no focus (Ctrl+Tab still turns the pages).
    FSettingsPages->tabBar()->setFocusPolicy(Qt::NoFocus);
    column->addWidget(FSettingsPages);
    auto* fieldsPage = new QWidget;
    fieldsPage->setObjectName(QStringLiteral("FieldsPage"));
    FSettingsPages->addTab(fieldsPage, QtText(kMainPageCaption));
    FSettingsPages->addTab(CreateChoicesPage(), QtText(kChoicesPageCaption));
    auto* grid = new QGridLayout(fieldsPage);
    grid->setContentsMargins(gap, gap, gap, gap);
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(gap);
    // The labels and the fields: each label on the line of its field.
    for (std::size_t row = 0; row < kFieldCount; ++row)
        FFields[row] = AddField(*grid, static_cast<int>(row), kSettingsFields[row]);
    // The group stands further off the fields than the controls from each
    // other. The grid puts no spacing around a column that holds only a
    // spacer, so the spacer and one spacing make the distance.
    grid->addItem(new QSpacerItem(std::max(0, DesignPx(16) - gap), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Minimum),
                  0, 2);

    QStringList firstKeys;
    for (const TFirstKeyEntry& key : kFirstKeys) firstKeys.append(QtText(key.Caption));
    FWinkeyRadioGroup = new QtRadioGroup(QtText(kFirstKeyGroupCaption), firstKeys, Dispatcher());
    FWinkeyRadioGroup->setObjectName(QStringLiteral("WinkeyRadioGroup"));
    FWinkeyRadioGroup->SetItemIndex(0);
    grid->addWidget(FWinkeyRadioGroup, 0, 3, 4, 1);

    FApplySettingsButton = new QtButton(QtText(kApplyButtonCaption));
    FApplySettingsButton->setObjectName(QStringLiteral("ApplySettingsButton"));
    column->addWidget(FApplySettingsButton, 0, Qt::AlignRight | Qt::AlignBottom);

    // Handlers; they reach the form once it is bound.
    auto field = [this](void (TSettingsForm::*handler)()) { return Bound(FSettingsForm, handler); };
    for (std::size_t row = 0; row < kFieldCount; ++row)
        FFields[row]->OnChange = field(kSettingsFields[row].Change);
    FWinkeyRadioGroup->OnClick = field(&TSettingsForm::WinkeyRadioGroupClick);
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        std::function<void()> change = [this, i] {
            if (FSettingsForm) FSettingsForm->ChoiceChange(i);
        };
        if (FChoiceChecks[i]) FChoiceChecks[i]->OnClick = change;
        if (FChoiceGroups[i]) FChoiceGroups[i]->OnClick = change;
    }
    window.OnPaint = field(&TSettingsForm::FormPaint);
    window.OnShow = field(&TSettingsForm::FormShow);
    window.OnClose = [this](TCloseAction& action) {
        if (FSettingsForm) FSettingsForm->FormClose(action);
    };
    // The settings window is the application's main form: freeing it ends
    // the program.
    window.OnFree = [this] { FApplication.Terminate(); };
    ConnectClick(FApplySettingsButton, &QPushButton::clicked,
                 field(&TSettingsForm::ApplySettingsButtonClick));

    FDialogs.AddBlockedWindow(&window);
    window.winId();  // the system window exists from creation on, hidden
    std::array<ITextField*, kFieldCount> fields{};
    std::copy(FFields.begin(), FFields.end(), fields.begin());
    TSettingsComponents components =
        SettingsComponents(window, *FApplySettingsButton, fields, *FWinkeyRadioGroup);
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        components.Choices.Checks[i] = FChoiceChecks[i];
        components.Choices.Groups[i] = FChoiceGroups[i];
    }
    return components;
}

QWidget* QtFrontend::CreateChoicesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ChoicesPage"));
    const int gap = DesignPx(8);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(gap);
    for (std::size_t i = 0; i < kChoiceCount; ++i) {
        const TChoiceEntry& choice = kChoices[i];
        QWidget* control = nullptr;
        if (choice.Kind == TChoiceKind::Check) {
            FChoiceChecks[i] = new QtCheckBox(QtText(choice.Caption), Dispatcher());
            FChoiceChecks[i]->SetChecked(choice.Default != 0);
            control = FChoiceChecks[i];
        } else {
            QStringList items;
            for (int item = 0; item < choice.Count; ++item)
                items.append(QtText(choice.Items[static_cast<std::size_t>(item)]));
            FChoiceGroups[i] = new QtRadioGroup(QtText(choice.Caption), items, Dispatcher());
            FChoiceGroups[i]->SetItemIndex(choice.Default);
            control = FChoiceGroups[i];
        }
        control->setObjectName(QtText(choice.Name));
        column->addWidget(control);
    }
    column->addStretch(1);
    return page;
}

void QtFrontend::BindSettingsForm(TSettingsForm& form) {
    FSettingsForm = &form;
    for (std::size_t row = 0; row < kFieldCount; ++row) {
        const TSpinEditEx& spin = form.*kSettingsFields[row].Spin;
        FFields[row]->SetLimits(spin.MinValue(), spin.MaxValue(), spin.MaxLength());
    }
}

TMainComponents QtFrontend::CreateMainWindow() {
    FMainWindow = std::make_unique<QtFormWindow>(Dispatcher());
    QtFormWindow& window = *FMainWindow;
    window.setObjectName(QStringLiteral("MainZestwatch"));
    window.setWindowTitle(QtText(kMainWindowCaption));
    window.SetIcon(FProgramIcon);
    window.setFont(FontOfHeight(23));
    window.SetStyle(WS_SYSMENU);  // a close box, no minimize or maximize box
    window.SetSkipTaskbar(true);

    auto* column = new QVBoxLayout(&window);
    // The window follows the button's size, which follows its caption.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(0, 0, 0, 0);
    FStartButton = new QtButton(QtText(kStartButtonCaption));
    FStartButton->setObjectName(QStringLiteral("StartButton"));
    FStartButton->setFont(FontOfHeight(107));
    // The big button's caption sits in generous margins (726 x 252 around
    // "Click to start" at 120 dpi), which follow the font's size.
    const int fontPixels = DesignPx(107);
    FStartButton->SetPadding(QSize(fontPixels * 3 / 10, fontPixels * 9 / 10));
    column->addWidget(FStartButton, 0, Qt::AlignLeft | Qt::AlignTop);

    auto main = [this](void (TMainZestwatch::*handler)()) { return Bound(FMainForm, handler); };
    window.OnShow = main(&TMainZestwatch::FormShow);
    window.OnClose = [this](TCloseAction& action) {
        if (FMainForm) FMainForm->FormClose(action);
    };
    ConnectClick(FStartButton, &QPushButton::clicked, main(&TMainZestwatch::ResetCycleClick));
    // A right-click anywhere on the window (the button passes it on) opens
    // the tray menu, tray or not: the way in when the desktop shows no tray.
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window, &QWidget::customContextMenuRequested, &window,
                     [this](const QPoint& at) {
                         if (FTrayMenu && FMainWindow)
                             FTrayMenu->popup(FMainWindow->mapToGlobal(at));
                     });

    FTimer1 = std::make_unique<QtTimer>(250, Dispatcher(), main(&TMainZestwatch::OnTickHandler));
    FTimer1->SetEnabled(true);  // running as the form gives it; FormCreate stops it
    FSaveTimer =
        std::make_unique<QtTimer>(kSaveDelayMs, Dispatcher(), main(&TMainZestwatch::SaveTimerTick));

    // The tray menu, walked from its table.
    FTrayMenu = std::make_unique<QMenu>();
    QMenu& menu = *FTrayMenu;
    QMenu* timer = nullptr;
    for (const TMenuEntry& entry : kTrayMenu) {
        QMenu& place = entry.Level == TMenuLevel::Timer && timer ? *timer : menu;
        if (entry.Separator()) {
            place.addSeparator();
        } else if (entry.Submenu()) {
            timer = place.addMenu(QtText(entry.Caption));
        } else if (entry.Check != TCheckItem::None) {
            FCheckItems[CheckSlot(entry.Check)] =
                std::make_unique<QtMenuItem>(place.addAction(QtText(entry.Caption)),
                                             entry.StartChecked, Dispatcher(), main(entry.Handler));
        } else {
            ConnectClick(place.addAction(QtText(entry.Caption)), &QAction::triggered,
                         main(entry.Handler));
        }
    }

    // The tray icon: a left click toggles the main window, a right click
    // opens the menu (Qt does that through the context menu).
    FTrayIcon = std::make_unique<QtTrayIcon>(FProgramIcon, QStringLiteral("Zestwatch"), menu);
    FTrayIcon->OnClick = [dispatch = Dispatcher(), click = main(&TMainZestwatch::TrayIconClick)] {
        dispatch(click);
    };

    FDialogs.AddBlockedWindow(&window);
    window.winId();
    const auto check = [this](TCheckItem item) -> IMenuItem& {
        return *FCheckItems[CheckSlot(item)];
    };
    return {window,
            *FStartButton,
            *FTimer1,
            check(TCheckItem::HotCorner),
            check(TCheckItem::PreventSleep),
            check(TCheckItem::Startup),
            FApplication,
            FDialogs,
            FClock,
            *FSaveTimer,
            *FTrayIcon,
            FNotifier};
}

void QtFrontend::BindMainForm(TMainZestwatch& form) { FMainForm = &form; }

void QtFrontend::RunMessageLoop() {
    // The icon appears with the loop; a start that ends at once (a second
    // instance) shows nothing at all.
    QTimer trayWait;
    if (FTrayIcon && !FApplication.Terminated()) {
        FTrayIcon->Show();
        trayWait.setSingleShot(true);
        // A coarse timer may end up to 5 % early.
        trayWait.setTimerType(Qt::PreciseTimer);
        QObject::connect(&trayWait, &QTimer::timeout, [this] { TrayWaitOver(); });
        trayWait.start(kTrayWaitMs);
    }
    FLoopRunning = true;
    FApplication.Run();
    FLoopRunning = false;
    if (FTrayIcon) FTrayIcon->Hide();
}

void QtFrontend::TrayWaitOver() {
    if (!FTrayIcon || FTrayIcon->Made() || FApplication.Terminated()) return;
    // Never a program that the user cannot reach: the window carries the
    // menu. A tray that comes later gets the icon as usual.
    Dispatcher()([this] {
        if (FMainForm) FMainForm->ShowRequested();
    });
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string text = NoTrayNotice(desktop ? desktop : "");
    std::fprintf(stderr, "zestwatch: %s\n", text.c_str());
    FDialogs.MessageBox("Tray Icon", text, TMsgType::mtInformation, mbOK);
}

void QtFrontend::UnbindForms() {
    FMainForm = nullptr;
    FSettingsForm = nullptr;
}

}  // namespace zest
