// The Qt adapters against real Qt widgets (offscreen platform): the contracts
// that the core relies on and that Qt does not give by itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "core/About.h"
#include "linux/QtApplication.h"
#include "linux/QtComponents.h"
#include "linux/QtDialogs.h"
#include "linux/QtFrontend.h"
#include "support/TestWorld.h"

namespace zest::test {

// Takes the addresses that the desktop's default handler would be given.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Every scheme that a test activates belongs here. One left out would go to the desktop's real
    // handler and would be missing from Opened.
    static constexpr const char* Schemes[] = {"http",   "https", "file",
                                              "mailto", "ftp",   "javascript"};
    UrlRecorder() {
        for (const char* scheme : Schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // The handlers are registered for the whole process, so they are taken back before the object
    // they point to is gone.
    ~UrlRecorder() override {
        for (const char* scheme : Schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> Opened;

public slots:
    // Qt calls this by the name given in the constructor, so a rename on one side alone still
    // compiles and fails only when a link is opened.
    void Open(const QUrl& url) { Opened.push_back(url); }
};

namespace {

using ::testing::ElementsAre;

// Runs handlers directly, recording escaping errors as the dispatch would.
TDispatch DirectDispatch() {
    // The handler runs at once on the caller's stack, and whatever it throws passes on to the
    // caller.
    return [](const std::function<void()>& handler) { handler(); };
}

// The open message boxes (top-level and shown).
std::vector<QMessageBox*> OpenBoxes() {
    std::vector<QMessageBox*> boxes;
    // The list also holds hidden widgets and windows of other kinds, hence both the cast and the
    // test for visibility.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

// Calls `act` on the first box that opens; polls from the event loop.
class BoxHandler {
public:
    // Has to be built before the call that opens the box: that call returns only when the box is
    // closed, and this timer fires in the event loop that runs meanwhile.
    explicit BoxHandler(std::function<void(QMessageBox&)> act) : FAct(std::move(act)) {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const auto boxes = OpenBoxes();
            if (boxes.empty() || FDone) return;
            // Set before the act, so that it happens at most once even when the act runs an event
            // loop itself, as the test with ticks during the box does.
            FDone = true;
            FAct(*boxes.front());
        });
        FTimer.start();
    }
    bool Done() const { return FDone; }

private:
    std::function<void(QMessageBox&)> FAct;
    QTimer FTimer;
    bool FDone = false;
};

// Ends a loop that would otherwise hang a failing test.
class Watchdog {
public:
    // Gives the loop ten seconds. Fired is set before the stop, so a test can tell a forced end
    // from a regular one; when the loop ends in time, the timer goes away with this object and
    // does nothing.
    explicit Watchdog(std::function<void()> stop) {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [this, stop = std::move(stop)] {
            Fired = true;
            stop();
        });
        FTimer.start(10000);
    }
    bool Fired = false;

private:
    QTimer FTimer;
};

// Sees the paint events of a widget, with the region each repaints.
class PaintRecorder : public QObject {
public:
    // Sees nothing until it is installed on a widget with installEventFilter.
    explicit PaintRecorder(std::function<void(const QRegion&)> onPaint)
        : FOnPaint(std::move(onPaint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) FOnPaint(static_cast<QPaintEvent*>(event)->region());
        // The base class lets the event through, so the widget still paints as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QRegion&)> FOnPaint;
};

// Calls 1, 2 and 3 wait before the loop starts. Call 4 is queued while 2 runs, when 3 is already
// waiting, so the order is 1, 2, 3, 4.
TEST(QtApplication, QueuedCallsRunLaterInOrderWithTheirIntegers) {
    QtDialogs dialogs;
    QtApplication application(dialogs);
    std::vector<intptr_t> seen;
    auto record = [&](intptr_t data) { seen.push_back(data); };
    application.QueueAsyncCall(record, 1);
    application.QueueAsyncCall(
        [&](intptr_t data) {
            seen.push_back(data);
            // Queued from inside a queued call: runs after the ones waiting.
            application.QueueAsyncCall(record, 4);
            // The end is queued as well, behind call 4. Ending directly from here would not show
            // that 4 gets its turn.
            application.QueueAsyncCall([&](intptr_t) { application.Terminate(); }, 0);
        },
        2);
    application.QueueAsyncCall(record, 3);
    EXPECT_TRUE(seen.empty()) << "nothing runs before the loop serves its queue";
    Watchdog watchdog([&] { application.Terminate(); });
    application.Run();
    EXPECT_FALSE(watchdog.Fired);
    EXPECT_THAT(seen, ElementsAre(1, 2, 3, 4));
    EXPECT_TRUE(application.Terminated());
}

TEST(QtApplication, TerminateBeforeTheLoopServesWhatWaitsAndEndsAtOnce) {
    QtDialogs dialogs;
    QtApplication application(dialogs);
    std::vector<intptr_t> seen;
    application.QueueAsyncCall([&](intptr_t data) { seen.push_back(data); }, 7);
    application.Terminate();
    // Termination has already been asked for, so the way out of a hanging loop is through Qt
    // itself.
    Watchdog watchdog([&] { QCoreApplication::exit(1); });
    const auto started = std::chrono::steady_clock::now();
    application.Run();
    // Five seconds is below the watchdog's ten, so a loop that only the watchdog ended fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_THAT(seen, ElementsAre(7));
}

TEST(QtTimer, AWakeBringsTheNextTickForwardAndThePeriodFollowsIt) {
    int ticks = 0;
    // Period of 100 ms. The first tick comes from the wake, and the next two, for which nobody
    // asks, must come from the period.
    QtTimer timer(100, DirectDispatch(), [&] { ++ticks; });
    timer.WakeIn(0);  // off: nothing
    timer.SetEnabled(true);
    timer.WakeIn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 5000));
    // After the wake, the period again, without being asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));

    // A wake far off holds the ticks back; one asked later replaces it.
    timer.WakeIn(60'000);
    const int held = ticks;
    int marks = 0;
    // A second timer serves as the clock. Its own period of 10 s is longer than the 5 s waits, so
    // its ticks there come from WakeIn.
    QtTimer marker(10'000, DirectDispatch(), [&] { ++marks; });
    marker.SetEnabled(true);
    // 400 ms is four periods of the timer under test, which would have ticked several times had it
    // not kept to the wake 60 s away.
    marker.WakeIn(400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks >= 1; }, 5000));
    EXPECT_EQ(ticks, held) << "no tick before the wake asked for";
    // Replaces the wake still due in 60 s; if the earlier request stayed in force, the 5 s wait
    // would run out.
    timer.WakeIn(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > held; }, 5000));

    // Switched off, a wake that was due never ticks.
    timer.WakeIn(0);
    timer.SetEnabled(false);
    // Read with no event loop between it and the switch-off, so a tick that was already due would
    // show as a difference later.
    const int off = ticks;
    marker.WakeIn(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks >= 2; }, 5000));
    EXPECT_EQ(ticks, off);
}

// Records what each caption change repaints and compares it with the size of the text that
// differs. A full repaint of the button would also look right on screen, so the painted region is
// the only evidence.
TEST(QtButton, ANewCountdownCaptionRepaintsOnlyTheDigitsThatChanged) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QtButton(QStringLiteral("Focus Time: 24:59"));
    QFont font;
    // Size and font are fixed here because the same font is measured below to work out the
    // expected widths.
    font.setPixelSize(86);
    button->setFont(font);
    button->SetPadding(QSize(26, 77));
    layout->addWidget(button);
    std::vector<QRect> painted;
    PaintRecorder recorder(
        [&](const QRegion& region) { painted.push_back(region.boundingRect()); });
    button->installEventFilter(&recorder);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The first full paint has to be over before the rows start, or it would count as part of the
    // first change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.empty(); }, 5000));

    struct Row {
        const char* Caption;
        bool WholeText;  // a text of another width is drawn elsewhere
    } rows[] = {{"Focus Time: 24:58", false},
                {"Focus Time: 24:00", false},
                {"Focus Time: 23:59", false},
                {"Short Break: 05:00", true}};
    const QRect whole = button->rect();
    for (const Row& row : rows) {
        const QString before = button->text();
        // Emptied before the caption changes, so that only the paints of this row are united
        // below.
        painted.clear();
        button->SetCaption(row.Caption);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.empty(); }, 5000)) << row.Caption;
        QRect rect;
        // One change may arrive as several paint events, so their rectangles are joined before
        // they are measured.
        for (const QRect& r : painted) rect |= r;
        const QFontMetrics metrics(font);
        if (row.WholeText) {
            // A caption of another width starts at another place, so at least its whole width has
            // to be painted.
            EXPECT_GE(rect.width(), metrics.horizontalAdvance(button->text())) << row.Caption;
        } else {
            // Counts the characters in common from the left. From 24:58 to 24:00 these are the 15
            // of "Focus Time: 24:", leaving "00" as changed; from 24:00 to 23:59 they are 13,
            // leaving "3:59". Each caption has to differ from the one before it, as the loop stops
            // only at a difference.
            qsizetype same = 0;
            while (before[same] == button->text()[same]) ++same;
            // From the first changed character to the end, and not more than
            // a little to its left.
            const int changed = metrics.horizontalAdvance(button->text().mid(same));
            EXPECT_GE(rect.width(), changed) << row.Caption;
            // One line height is the slack allowed beyond the changed characters.
            EXPECT_LT(rect.width(), changed + metrics.height()) << row.Caption;
            // The rows of the digits, not the whole line or the button.
            EXPECT_LE(rect.height(), metrics.tightBoundingRect("0123456789:").height() + 6)
                << row.Caption;
            EXPECT_LT(rect.height(), whole.height() / 2) << row.Caption;
        }
    }
}

// The throw happens inside a queued call, the application turns it into a box, and the handler
// inspects that box from the event loop running under it. Both the ticks during the box and the
// call queued afterwards show that nothing stopped.
TEST(QtApplication, AFailingCallIsReportedAndTheLoopGoesOnWithTicksDuringTheBox) {
    QtDialogs dialogs;
    QtApplication application(dialogs);
    int ticks = 0;
    QtTimer timer(20, DirectDispatch(), [&] { ++ticks; });
    timer.SetEnabled(true);
    int ticksWhileOpen = 0;
    std::string reported;
    bool after = false;
    BoxHandler handler([&](QMessageBox& box) {
        reported = box.text().toStdString();
        // Let the timer tick while the report is open, then dismiss it.
        const int before = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 3; }, 5000));
        ticksWhileOpen = ticks - before;
        // Only this closes the box. The call queued next ends the program, so Run returns only if
        // the loop goes on after the error.
        box.button(QMessageBox::Ok)->click();
        // The loop goes on after the report.
        application.QueueAsyncCall(
            [&](intptr_t) {
                after = true;
                application.Terminate();
            },
            0);
    });
    application.QueueAsyncCall([](intptr_t) { throw std::runtime_error("Cannot read \"x\"."); }, 0);
    Watchdog watchdog([&] { application.Terminate(); });
    application.Run();
    EXPECT_FALSE(watchdog.Fired);
    EXPECT_EQ(reported, "Cannot read \"x\".");
    EXPECT_GE(ticksWhileOpen, 3);
    EXPECT_TRUE(after);
}

TEST(QtApplication, TerminateCancelsAnOpenBoxSoTheLoopEnds) {
    QtDialogs dialogs;
    QtApplication application(dialogs);
    int answer = 0;
    // The box opens from inside the loop, so two loops are nested when Terminate comes: the box
    // has to close first for the outer one to end.
    application.QueueAsyncCall(
        [&](intptr_t) {
            answer = dialogs.MessageBox("Break Over", "Continue?", TMsgType::mtInformation,
                                        mbOK | mbCancel);
        },
        0);
    BoxHandler handler([&](QMessageBox&) { application.Terminate(); });
    Watchdog watchdog([&] { QCoreApplication::exit(1); });
    application.Run();
    EXPECT_FALSE(watchdog.Fired);
    EXPECT_TRUE(handler.Done());
    // Nobody pressed a button, and the caller of the box still gets an answer, the same one as for
    // Cancel.
    EXPECT_EQ(answer, mrCancel);
    // Once the loop has ended boxes work again (the report at exit is seen).
    BoxHandler again([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    // The cancelling must not outlast the loop: this box waits for its click and answers OK.
    EXPECT_EQ(dialogs.MessageBox("t", "x", TMsgType::mtError, mbOK), mrOK);
}

// Ended by a signal or the session: nobody may be there, so a failure goes to
// standard error and no box waits, also after the loop has ended.
TEST(QtDialogs, AnUnattendedEndReportsToStandardErrorWithoutABox) {
    QtDialogs dialogs;
    QtApplication application(dialogs);
    dialogs.SetUnattended();
    // Asked for before Run, so the loop ends at once and what follows happens after the program's
    // loop.
    application.Terminate();
    application.Run();
    // Would click away a box that opened after all, so a failure shows in Done instead of hanging
    // the test.
    BoxHandler handler([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    ::testing::internal::CaptureStderr();
    dialogs.ReportFailure("Cannot write \"/x/settings.json\": Not a directory.");
    // Answers Cancel without asking. It also writes nothing, since the captured text below holds
    // just the one line of ReportFailure.
    EXPECT_EQ(dialogs.MessageBox("t", "x", TMsgType::mtError, mbOK), mrCancel);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zestwatch: Cannot write \"/x/settings.json\": Not a directory.\n");
    EXPECT_FALSE(handler.Done()) << "no box was shown";
}

struct TBoxCase {
    const char* Name;
    // A combination of mbOK and mbCancel, as passed to MessageBox.
    unsigned Buttons;
    std::function<void(QMessageBox&)> Act;
    int Expected;
};

// Qt takes the only button of a box as its escape button, so closing a box that has just OK would
// count as OK. The table wants mrCancel there: OK is answered only when it was really pressed.
TEST(QtDialogs, MessageBoxAnswersOkOnlyForOk) {
    const TBoxCase cases[] = {
        {"OK clicked", mbOK, [](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); }, mrOK},
        {"OK of two", mbOK | mbCancel, [](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); },
         mrOK},
        {"Cancel clicked", mbOK | mbCancel,
         [](QMessageBox& b) { b.button(QMessageBox::Cancel)->click(); }, mrCancel},
        {"closed, OK only", mbOK, [](QMessageBox& b) { b.close(); }, mrCancel},
        {"closed, two buttons", mbOK | mbCancel, [](QMessageBox& b) { b.close(); }, mrCancel},
        {"Escape, two buttons", mbOK | mbCancel,
         [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QtDialogs dialogs;
        BoxHandler handler(c.Act);
        EXPECT_EQ(dialogs.MessageBox("Title", "Text", TMsgType::mtInformation, c.Buttons),
                  c.Expected);
        EXPECT_TRUE(handler.Done());
    }
}

TEST(QtDialogs, HtmlMessageHasLineBreaksClickableLinksAndOneOk) {
    // The line end becomes one break tag, and a link that already has an address is left as it is.
    EXPECT_EQ(QtDialogs::RichTextOf("a\r\nb <a href=\"https://x.org\">x</a>"),
              QStringLiteral("a<br>b <a href=\"https://x.org\">x</a>"));
    QtDialogs dialogs;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
    Qt::TextInteractionFlags flags;
    BoxHandler handler([&](QMessageBox& box) {
        title = box.windowTitle();
        icon = box.icon();
        buttons = box.buttons().size();
        // Qt's own object name for the text label. If it is not found, the flags stay empty and
        // the last check fails.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            flags = label->textInteractionFlags();
        // Everything is copied before this click, because the call that shows the box returns once
        // the box has closed.
        box.button(QMessageBox::Ok)->click();
    });
    dialogs.ShowHtmlMessage("About Zestwatch", "Line\r\n<a href=\"https://x.org\">x</a>");
    EXPECT_EQ(title, QStringLiteral("About Zestwatch"));
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(flags.testFlag(Qt::LinksAccessibleByMouse));
}

TEST(QtDialogs, AboutAddressIsAWebLinkAndOnlyWebLinksAreOpened) {
    // A link without an address gets its own text as the address. Quotes in it become &quot;
    // inside the attribute, where they would otherwise end it, but stay in the visible text; the
    // &amp; already there is not escaped again.
    EXPECT_EQ(QtDialogs::RichTextOf("x <a>https://a.org/?q=1&amp;r=\"2\"</a>\r\n"),
              QStringLiteral("x <a href=\"https://a.org/?q=1&amp;r=&quot;2&quot;\">"
                             "https://a.org/?q=1&amp;r=\"2\"</a><br>"));
    UrlRecorder recorder;
    QtDialogs dialogs;
    QString text, target;
    Qt::TextInteractionFlags flags;
    QList<QUrl> openedByWebLink, openedByOthers;
    BoxHandler handler([&](QMessageBox& box) {
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            text = label->text();
            flags = label->textInteractionFlags();
            // Captures the address and the visible text. The target is taken only when both are
            // the same, so what the user reads is what opens.
            const auto link =
                QRegularExpression(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>")).match(text);
            if (link.hasMatch() && link.captured(1) == link.captured(2)) target = link.captured(1);
            // What a click on the link emits.
            emit label->linkActivated(target);
            // Kept and then cleared, so that the addresses tried next are counted apart from the
            // web link.
            openedByWebLink = recorder.Opened;
            recorder.Opened.clear();
            // None of these may open. "http:no-host" shows that the scheme alone is not enough,
            // and the plain path has no scheme at all.
            for (const char* other :
                 {"file:///etc/passwd", "mailto:someone@example.org", "ftp://example.org/x",
                  "javascript:alert(1)", "http:no-host", "/usr/bin/xterm", ""})
                emit label->linkActivated(QString::fromLatin1(other));
            openedByOthers = recorder.Opened;
        }
        box.button(QMessageBox::Ok)->click();
    });
    // The two values fill the places for version and build, giving "Zestwatch version 1.2.3 build
    // 4." at the start of the text.
    dialogs.ShowHtmlMessage("Information", FormatDamMessage(InfoAboutMessage(), {"1.2.3", "4"}));
    EXPECT_TRUE(handler.Done());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Zestwatch version 1.2.3 build 4.<br>")))
        << text.toStdString();
    EXPECT_TRUE(target.startsWith(QStringLiteral("http://")) ||
                target.startsWith(QStringLiteral("https://")))
        << "no web link in " << text.toStdString();
    EXPECT_TRUE(flags.testFlag(Qt::LinksAccessibleByMouse));
    EXPECT_EQ(openedByWebLink, QList<QUrl>{QUrl(target)});
    // The message is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(openedByOthers.isEmpty()) << openedByOthers.front().toString().toStdString();
}

TEST(QtSpinField, OnlyTheUsersEditsRaiseTheChangeAndStepsStayInRange) {
    QtSpinField field(DirectDispatch());
    // Range 1 to 60; the last argument, 0, sets no limit on the typed length.
    field.SetLimits(1, 60, 0);
    int changes = 0;
    field.OnChange = [&] { ++changes; };
    field.SetText("25");
    EXPECT_EQ(changes, 0) << "a program's SetText is no edit";
    EXPECT_EQ(field.Text(), "25");

    // Shown and focused first, so that the key presses reach the editor as they would from a user.
    field.show();
    field.setFocus();
    QTest::keyClick(&field.Editor(), Qt::Key_Up);
    EXPECT_EQ(field.Text(), "26");
    EXPECT_EQ(changes, 1);
    QTest::keyClick(&field.Editor(), Qt::Key_Down);
    QTest::keyClick(&field.Editor(), Qt::Key_Down);
    EXPECT_EQ(field.Text(), "24");
    // One step up and two down make three changes; the SetText before them added none.
    EXPECT_EQ(changes, 3);

    field.SetText("60");
    QTest::keyClick(&field.Editor(), Qt::Key_Up);
    EXPECT_EQ(field.Text(), "60") << "no step beyond the maximum";
    // A step refused at the maximum is no edit either, so the count stands still.
    EXPECT_EQ(changes, 3);
    // Text out of range steps from the value it reads as.
    field.SetText("75");
    // 75 reads as the nearest value in range, 60, and one step down gives 59.
    QTest::keyClick(&field.Editor(), Qt::Key_Down);
    EXPECT_EQ(field.Text(), "59");
    field.SetText("");
    // The empty field reads as 1, the minimum, so one step up gives 2.
    QTest::keyClick(&field.Editor(), Qt::Key_Up);
    EXPECT_EQ(field.Text(), "2") << "an empty field reads as the minimum";

    // Typing is an edit, each key one change.
    field.SetText("");
    // The steps since the last check have raised the count, so the typing is measured from here.
    const int before = changes;
    QTest::keyClicks(&field.Editor(), "75");
    EXPECT_EQ(field.Text(), "75");
    // One change for "7" and one for "75", though 75 is out of range; typing is not held to the
    // limits as the steps are.
    EXPECT_EQ(changes, before + 2);
}

TEST(QtSpinField, TypedLengthIsLimitedWhereTheFieldSaysSo) {
    struct TCase {
        // 0 means no limit, so all 25 digits stay. With 3, the keys after "123" are dropped, and
        // 123 stays although the range ends at 100.
        int MaxLength;
        const char* Typed;
        const char* Shown;
    } cases[] = {{3, "12345", "123"},
                 {0, "1234567890123456789012345", "1234567890123456789012345"}};
    for (const auto& c : cases) {
        QtSpinField field(DirectDispatch());
        field.SetLimits(0, 100, c.MaxLength);
        field.SetText("");
        field.show();
        QTest::keyClicks(&field.Editor(), c.Typed);
        EXPECT_EQ(field.Text(), c.Shown) << c.MaxLength;
    }
}

// The editor (whose line edit loads the fonts) is built only when the field
// is first shown or measured, and takes what was set before.
TEST(QtSpinField, TheEditorIsBuiltWhenFirstShownWithWhatWasSetBefore) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QtSpinField(DirectDispatch());
    column->addWidget(field);
    // The second field and the radio button are there for the tab order at the end.
    auto* second = new QtSpinField(DirectDispatch());
    column->addWidget(second);
    auto* after = new QRadioButton(QStringLiteral("after"));
    column->addWidget(after);
    field->SetLimits(1, 60, 3);
    field->SetText("25");
    EXPECT_FALSE(field->HasEditor());
    // The text comes back although there is no editor yet, so the field has to keep it itself.
    EXPECT_EQ(field->Text(), "25");

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(field->HasEditor());
    QtSpinBox& editor = field->Editor();
    EXPECT_TRUE(editor.isVisible());
    // The editor fills the field completely, so the layout can treat the field as if it were the
    // editor.
    EXPECT_EQ(editor.geometry(), field->rect());
    EXPECT_GT(editor.width(), 0);
    EXPECT_EQ(editor.Text(), QStringLiteral("25"));
    EXPECT_EQ(field->sizeHint(), editor.sizeHint());
    window.activateWindow();
    // Keyboard focus exists only in an active window, so the focus checks have to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(editor.hasFocus()) << "the first field takes the focus in the window";
    // With room for three characters, "25" takes the 1 and drops the 9, giving "251".
    QTest::keyClicks(&editor, "19");
    EXPECT_EQ(field->Text(), "251") << "the limits set before the editor existed hold";
    // The editors keep the fields' places in the tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // A widget made late joins the end of the window's tab chain, behind the radio button. The
    // editors must take their fields' places instead: first field, second field, radio button.
    EXPECT_TRUE(second->Editor().hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

// Qt flips a checkable action by itself before it reports the click. The item has to undo that, so
// that the handler decides: the first click finds the mark off and sets it, the second changes
// nothing and it stays on.
TEST(QtMenuItem, TheMarkShowsOnlyWhatTheHandlerSets) {
    QAction action(QStringLiteral("Prevent Sleep"));
    bool toggle = true;
    bool seenInHandler = true;
    // Declared apart from its creation because the handler refers to the item; it is first used
    // when the action is triggered.
    std::unique_ptr<QtMenuItem> item;
    item = std::make_unique<QtMenuItem>(&action, false, DirectDispatch(), [&] {
        seenInHandler = item->Checked();
        if (toggle) item->SetChecked(!item->Checked());
    });
    action.trigger();
    EXPECT_FALSE(seenInHandler) << "the handler sees the mark before the click";
    EXPECT_TRUE(item->Checked());
    toggle = false;
    action.trigger();
    EXPECT_TRUE(item->Checked()) << "a handler that changes nothing leaves the mark";
}

TEST(QtFormWindow, ShowRunsTheShowHandlerOnlyWhenHiddenAndCloseAsksTheForm) {
    QtFormWindow window(DirectDispatch());
    window.resize(200, 100);
    int shows = 0;
    TCloseAction answer = TCloseAction::caHide;
    int closes = 0;
    window.OnShow = [&] { ++shows; };
    // The action arrives preset to caHide, and what the handler leaves in it decides whether the
    // window goes away.
    window.OnClose = [&](TCloseAction& action) {
        ++closes;
        EXPECT_EQ(action, TCloseAction::caHide);
        action = answer;
    };
    window.Show();
    // A second Show on a visible window must not run the handler again, so the count stays at one.
    window.Show();
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(shows, 1);
    answer = TCloseAction::caNone;
    window.close();
    EXPECT_TRUE(window.Visible()) << "caNone keeps the window";
    answer = TCloseAction::caHide;
    window.close();
    EXPECT_FALSE(window.Visible());
    // Both attempts asked the form, the refused one and the one that hid the window.
    EXPECT_EQ(closes, 2);
    window.Show();
    EXPECT_EQ(shows, 2);
}

TEST(QtFormWindow, StyleBoxesMapToWindowFlags) {
    QtFormWindow window(DirectDispatch());
    EXPECT_EQ(window.Style() & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    // A style with neither box removes both buttons, while the system menu bit keeps the close
    // button.
    window.SetStyle(WS_SYSMENU);
    EXPECT_EQ(window.Style(), WS_SYSMENU);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    window.Show();
    // The main window's show handler writes the same style back: the window
    // stays shown.
    window.SetStyle(window.Style() & 0xFFFCFFFFu);
    EXPECT_TRUE(window.Visible());
    // Here the flags do change, and Qt hides a window whose flags are set anew, so it has to be
    // shown again.
    window.SetStyle(WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(window.Style(), WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_TRUE(window.Visible()) << "a changed style keeps a shown window shown";
}

TEST(QtFrontend, TrayMenuHasTheItemsInOrderWithTheirMarks) {
    QtFrontend frontend;
    frontend.CreateSettingsWindow();
    frontend.CreateMainWindow();
    QStringList items;
    // Writes the menu as one line of text, so that order, separators, marks and the submenu are
    // compared at once: a checked item reads "Hot Corner Active [x]", a separator "-", a submenu
    // its items in braces.
    for (QAction* action : frontend.TrayMenu()->actions()) {
        QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (action->isCheckable()) text += action->isChecked() ? " [x]" : " [ ]";
        if (QMenu* sub = action->menu()) {
            QStringList inner;
            for (QAction* a : sub->actions()) inner << (a->isSeparator() ? "-" : a->text());
            text += " {" + inner.join(", ") + "}";
        }
        items << text;
    }
    EXPECT_EQ(items.join(" | ").toStdString(),
              "About | Open | - | Timer {Start/Continue, -, Reset Timer} | - | "
              "Hot Corner Active [x] | Prevent Sleep [ ] | Run on startup [ ] | - | "
              "Settings | Quit");
    EXPECT_EQ(frontend.TrayIcon()->ToolTip(), QStringLiteral("Zestwatch"));
    EXPECT_FALSE(frontend.TrayIcon()->Image().isNull());
    // Compares addresses: the tray icon shows this very menu and not a second one built alike.
    EXPECT_EQ(&frontend.TrayIcon()->Menu(), frontend.TrayMenu());
    EXPECT_EQ(frontend.MainWindow()->windowTitle(), QStringLiteral("Zestwatch"));
    EXPECT_EQ(frontend.StartButton()->text(), QStringLiteral("Click to start"));
    // Creating the windows must not show them.
    EXPECT_FALSE(frontend.MainWindow()->isVisible());
    EXPECT_FALSE(frontend.SettingsWindow()->isVisible());
}

TEST(QtFrontend, AnOpenBoxBlocksTheWindowsButNotTheTrayMenu) {
    QtFrontend frontend;
    frontend.CreateSettingsWindow();
    TMainComponents main = frontend.CreateMainWindow();
    main.Window.Show();
    bool windowsBlocked = false;
    bool menuUsable = false;
    bool buttonOwnState = false;
    BoxHandler handler([&](QMessageBox& box) {
        // Read while the box is open, since both windows are enabled again once MessageBox has
        // returned.
        windowsBlocked =
            !frontend.MainWindow()->isEnabled() && !frontend.SettingsWindow()->isEnabled();
        // Application modality would block every other window, the tray icon's too.
        menuUsable =
            frontend.TrayMenu()->isEnabled() && box.windowModality() != Qt::ApplicationModal;
        // A Qt widget counts as disabled while its window is. The component has to report its own
        // setting, or the program would take the blocking for a disabled button.
        buttonOwnState = main.StartButton.Enabled();
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(main.Dialogs.MessageBox("Focus", "Time to focus.", TMsgType::mtInformation, mbOK),
              mrOK);
    EXPECT_TRUE(windowsBlocked);
    EXPECT_TRUE(menuUsable);
    EXPECT_TRUE(buttonOwnState) << "the button keeps its own state";
    EXPECT_TRUE(frontend.MainWindow()->isEnabled());
    EXPECT_TRUE(frontend.SettingsWindow()->isEnabled());
}

TEST(QtFrontend, MainWindowFollowsTheButtonsCaption) {
    QtFrontend frontend;
    frontend.CreateSettingsWindow();
    TMainComponents main = frontend.CreateMainWindow();
    main.Window.Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frontend.MainWindow()->isVisible(); }));
    const int wide = frontend.MainWindow()->width();
    EXPECT_GE(wide, frontend.StartButton()->sizeHint().width());
    // Shorter than the caption at the start, so the window has to shrink and not merely grow when
    // needed.
    main.StartButton.SetCaption("25:00");
    // The new size may come only with a later turn of the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frontend.MainWindow()->width() < wide; }, 2000));
    EXPECT_LT(frontend.MainWindow()->width(), wide);
    EXPECT_GE(frontend.MainWindow()->width(), frontend.StartButton()->sizeHint().width());
}

// The settings window's widgets reach the form: typing changes the shared
// value at once, a choice in the group takes effect with the repaint it asks for.
TEST(QtFrontend, SettingsEditsReachTheSharedValues) {
    QtFrontend frontend;
    TZestGlobals globals;
    TSettingsForm form(frontend.CreateSettingsWindow(), globals);
    // Connects the widgets to a form that is destroyed before the frontend, as it is declared
    // later; the UnbindForms at the end has to cut this first.
    frontend.BindSettingsForm(form);
    EXPECT_FALSE(frontend.FocusTimeLength()->HasEditor()) << "built before the window is shown";
    EXPECT_TRUE(frontend.SettingsWindow()->windowIcon().isNull()) << "decoded before it is shown";
    form.Window.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frontend.SettingsWindow()));
    // Equal cache keys mean that the window shares the program's icon instead of decoding another.
    EXPECT_EQ(frontend.SettingsWindow()->windowIcon().cacheKey(),
              frontend.ProgramIcon().cacheKey());

    QtSpinField* focus = frontend.FocusTimeLength();
    focus->SetText("");
    QTest::keyClicks(&focus->Editor(), "75");
    // The shared value is clamped at each key, while the field leaves the user's text alone.
    EXPECT_EQ(globals.FocusTime, 60) << "limited to the range while the text reads 75";
    EXPECT_EQ(focus->Text(), "75");

    auto buttons = frontend.WinkeyRadioGroup()->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    struct TCase {
        int Index;
        uint8_t Key;
    } cases[] = {{2, VK_LCONTROL}, {1, VK_LMENU}, {0, VK_LWIN}};
    for (const auto& c : cases) {
        // A click as the button delivers it (QTest's synthetic mouse clicks
        // in a row on different buttons are not all taken as clicks).
        buttons[c.Index]->click();
        EXPECT_EQ(form.WinkeyRadioGroup.ItemIndex(), c.Index);
        EXPECT_TRUE(QTest::qWaitFor([&] { return globals.WinKey.load() == c.Key; }, 5000))
            << c.Index;
    }
    // Has to come before the form goes out of scope, or the widgets would keep handlers into a
    // dead object.
    frontend.UnbindForms();
}

// The whole program over the Qt frontend with fake system services: the tray
// menu's handlers reach the forms and the loop ends on Quit.
TEST(QtFrontend, RunsTheProgramUntilQuit) {
    QtFrontend frontend;
    TSystemFakes system;
    TSystemServices services = system.Services();
    bool settingsShown = false;
    // Waits in the event queue until the program's own loop runs, by which time the tray menu has
    // been built.
    QTimer::singleShot(0, [&] {
        QMenu* menu = frontend.TrayMenu();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Settings")) action->trigger();
        // Read before Quit is triggered, as the window need not stay open after that.
        settingsShown = frontend.SettingsWindow()->isVisible();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Quit")) action->trigger();
    });
    Watchdog watchdog([&] { frontend.Application().Terminate(); });
    EXPECT_EQ(RunZestwatch(frontend, services), 0);
    EXPECT_FALSE(watchdog.Fired);
    EXPECT_TRUE(settingsShown);
    // The settings window's fields got the ranges of the form.
    frontend.FocusTimeLength()->SetText("60");
    // At 60 a step up has no effect, which shows that running the program gave the field its upper
    // limit.
    frontend.FocusTimeLength()->Editor().stepBy(1);
    EXPECT_EQ(frontend.FocusTimeLength()->Text(), "60");
}

}  // namespace
}  // namespace zest::test

int main(int argc, char** argv) {
    // The adapters' contracts need no display; test discovery runs this too.
    // Without an X display no tray can reach for a session bus to autolaunch.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Done before the QApplication is built, which is when Qt chooses its platform. A platform
        // set from outside is respected.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qunsetenv("DISPLAY");
    }
    QApplication app(argc, argv);
    // Tests close and hide windows all the time; with Qt's default, the last one closed would also
    // ask the event loop to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "QtAdapterTests.moc"
