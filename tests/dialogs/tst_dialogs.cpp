/*
 * Drives the pop-up, progress and About dialogs through their widgets and signals, and checks
 * answers, looks, dragging, thumbnails, links and translations. Calls that block in their own
 * event loop are answered by timers set up beforehand, which find the open dialog and click or
 * type in it. A private D-Bus session with a fake file manager receives the requests to reveal a
 * file, so initTestCase has to succeed before the tests run. The executable also plays two helper
 * roles, chosen in main by its arguments: a child that may crash in the About dialog, and the
 * process the crash handler starts afterwards.
 */
#include "AboutDialog.h"
#include "CameraMp4Fixture.h"
#include "FontUtils.h"
#include "Logger.h"
#include "MorvelCrashHandler.h"
#include "MorvelUtils.h"
#include "PopUpDialog.h"
#include "PopupHeader.h"
#include "ProgressDialog.h"
#include "ProgressPicture.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "WindowManagerClose.h"

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <functional>
#include <limits>

using namespace Varnesk;
using VarneskTest::CameraMp4Fixture;

namespace {

// Stands in for the desktop's file manager; notes whether the dialog was still up.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> calls;
    QList<bool> dialogVisible;
    // A QPointer, because the watched dialog lives on a test's stack while this object lasts for
    // the whole run; it turns null when the dialog is destroyed.
    QPointer<QWidget> watched;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        calls << uris;
        // Noted at the moment the call arrives, which lets a test prove the order: false means the
        // dialog had already gone when the file manager was asked.
        dialogVisible << (watched && watched->isVisible());
    }
};

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, given as a string in aboutLinks, so it has to stay
    // a slot with a single QUrl parameter.
    void Open(const QUrl& url) { opened << url; }
};

// Runs `action` on the pop-up once ShowDialog has it up.
void WhenPopUpIsUp(QObject* context, std::function<void(PopUpDialog*)> action)
{
    // Call this before ShowDialog, which does not return until the pop-up is answered: the timer
    // then ticks inside the pop-up's own event loop. Until a visible pop-up is found, each tick
    // does nothing and the next one tries again.
    auto* timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, action]() {
        PopUpDialog* dialog = PopUpDialog::ActivePopUp();
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the action runs, so that one call handles one pop-up, even if the action
        // opens another. The deletion is deferred because the timer is still emitting its signal
        // here.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

QPushButton* Button(QWidget* dialog, const char* name)
{
    // Gives null when the dialog has no button of that object name. The callers use the result
    // unchecked, so the names here have to follow those in the dialogs.
    return dialog->findChild<QPushButton*>(name);
}

QString PlainMessage(QWidget* dialog)
{
    // The label holds HTML. Passing it through a document gives what a user reads: escaped
    // characters come back as themselves and line breaks as '\n'.
    QTextDocument document;
    document.setHtml(dialog->findChild<QLabel*>("labelMessage")->text());
    return document.toPlainText();
}

QImage Centre80(const QImage& image)
{
    // Builds the picture a thumbnail is expected to show: height 80, width in proportion, then the
    // middle 80 columns. A 160x90 image becomes 142x80, and the cut starts at column (142 - 80) /
    // 2 = 31.
    const QImage scaled =
        image.scaledToHeight(80, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return scaled.copy((scaled.width() - 80) / 2, 0, 80, 80);
}

QImage Thumbnail(ProgressDialog& dialog)
{
    // Converted to the same pixel format as the result of Centre80, so that pixels and whole
    // images of the two can be compared.
    return dialog.findChild<QLabel*>("thumbnail")
        ->pixmap(Qt::ReturnByValue)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The global position is worked out from where the widget is at this moment, so the same local
    // point gives another global one after the dialog has moved. For a move event, Qt expects
    // NoButton as the button and the held ones in buttons.
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

const char KCrashChildArgument[] = "--about-dialog-keys";
// Names the file in which a test executable restarted by the crash handler records its
// arguments.
const char KCrashRecordVariable[] = "ABOUT_CRASH_RECORD";

// The test executable restarted by the crash handler: records its arguments and ends.
int RecordRestart(int argc, char** argv)
{
    // The path comes through the environment because the arguments are the crash handler's own and
    // are what is to be recorded. If the variable is unset or the file can't be opened, nothing is
    // written and the waiting test runs into its timeout.
    QFile record(QFile::decodeName(qgetenv(KCrashRecordVariable)));
    if (!record.open(QIODevice::WriteOnly))
        return 2;
    // Starts at 1 to leave out the program's own path; each argument gets a line.
    for (int i = 1; i < argc; ++i)
        record.write(QByteArray(argv[i]) + '\n');
    return 0;
}

// Child process: the crash handler installed, an About dialog open, the given keys typed
// with Shift and Control held. Ends normally when the program did not crash.
int RunAboutChild(int argc, char** argv, const QString& keys)
{
    QApplication app(argc, argv);
    MorvelCrashHandler handler;
    // Installed before the dialog opens, so that a crash caused by any of the keys reaches the
    // handler.
    handler.InstallCrashHandler();
    AboutDialog dialog(nullptr);
    dialog.show();
    QTest::qWaitForWindowExposed(&dialog);
    // Shift and Control go down once and stay held while the letters are typed, as a user
    // does it; "-" stands for another key.
    const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier;
    // The window handle exists only once the dialog has been shown, so this can't move above
    // show().
    QWindow* window = dialog.windowHandle();
    QTest::simulateEvent(window, true, Qt::Key_Shift, Qt::ShiftModifier, QString(), false);
    QTest::simulateEvent(window, true, Qt::Key_Control, held, QString(), false);
    for (const QChar c : keys) {
        // Letters map onto Qt's consecutive key codes: 'q' is 16 after 'a', so it gives Key_A +
        // 16, which is Key_Q. Only letters and "-" have a meaning in the keys string.
        const int key = c == '-' ? int(Qt::Key_Minus) : int(Qt::Key_A) + (c.toLower().unicode() - 'a');
        QTest::simulateEvent(window, true, key, held, QString(c), false);
        QTest::simulateEvent(window, false, key, held, QString(c), false);
    }
    return 0;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. The members are shared by all the tests, so a test that reads the fake
// file manager's records has to clear them first.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void popUpAnswers_data();
    void popUpAnswers();
    void popUpTitleAndIcons_data();
    void popUpTitleAndIcons();
    void popUpShowsMessageAsText();
    void activePopUpOnlyDuringExec();
    void showInfoReturnsAndFreesItself();
    void popUpLook();
    void popUpDrags_data();
    void popUpDrags();

    void progressStates_data();
    void progressStates();
    void progressDescriptionHidesAndShrinks();
    void progressThumbnailFromCameraMovie();
    void progressThumbnailOfNarrowPicture();
    void progressIgnoresBrokenHighlightRange();
    void progressRevealClosesFirst();
    void progressEscapeAndWindowCloseAreCancel_data();
    void progressEscapeAndWindowCloseAreCancel();

    void aboutTexts();
    void aboutCloses_data();
    void aboutCloses();
    void aboutLinks();
    void legalPageNamesEveryLibrary();
    void aboutCrashSequence_data();
    void aboutCrashSequence();

    void textsAreTranslated_data();
    void textsAreTranslated();

private:
    // Declared first, so it is set up before the other members and outlives them.
    VarneskTest::TestEnvironment m_env;
    QTemporaryDir m_dir;
    QProcess m_bus;
    FakeFileManager m_fileManager;
};

void TestDialogs::initTestCase()
{
    QVERIFY(m_env.IsValid());
    QVERIFY(m_dir.isValid());
    // QT_FONT_DPI=72: one point is one pixel and the program's font sizes are unscaled.
    QCOMPARE(FontUtils::GetLogicalScalingFactor(), 1.0);
    for (const char* path : {":/resources/fonts/Montserrat-Regular.otf", ":/resources/fonts/Montserrat-Light.otf"})
        QVERIFY2(QFontDatabase::addApplicationFont(path) >= 0, path);

    // --nofork keeps the daemon a direct child of this process, so that cleanupTestCase can kill
    // it, and --print-address=1 makes it write its address to standard output, where it is read
    // below.
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted(VarneskTest::ScaledMs(5000)));
    QTRY_VERIFY(m_bus.canReadLine() || m_bus.waitForReadyRead(VarneskTest::ScaledMs(100)));
    // Has to be set before the first use of sessionBus(), since Qt opens that connection once and
    // keeps it. Set later, the dialogs would talk to the desktop's real bus, or to none.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
    // Exporting the slots makes ShowItems callable under the interface named in the class info.
    // Calls are delivered by the event loop, so a test has to let it run before it looks at the
    // records.
    QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &m_fileManager, QDBusConnection::ExportAllSlots));
}

void TestDialogs::cleanupTestCase()
{
    // Waiting after the kill lets the process be reaped before its QProcess is destroyed.
    m_bus.kill();
    m_bus.waitForFinished(VarneskTest::ScaledMs(5000));
}

// The tables store these as int, which needs no meta type declaration for the enum.
enum PopUpAction { PressReturn, PressEscape, ClickAccept, ClickReject, DeleteParent };

void TestDialogs::popUpAnswers_data()
{
    QTest::addColumn<QString>("rejectText");
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("parentGone");
    QTest::addColumn<bool>("rejectClicked");
    QTest::newRow("no reject text, Return") << QString() << true << int(PressReturn) << 1 << 1 << false << false;
    QTest::newRow("no reject text, Escape") << QString() << true << int(PressEscape) << 1 << 0 << false << false;
    // Escape and the reject button both give 0; only rejectClicked tells them apart, being true
    // for the click alone. With no parent, parentGone is expected to be true even though the
    // pop-up is accepted and returns 1.
    QTest::newRow("two buttons, Escape") << "No" << true << int(PressEscape) << 2 << 0 << false << false;
    QTest::newRow("two buttons, accept") << "No" << true << int(ClickAccept) << 2 << 1 << false << false;
    QTest::newRow("two buttons, reject") << "No" << true << int(ClickReject) << 2 << 0 << false << true;
    QTest::newRow("null parent") << "No" << false << int(ClickAccept) << 2 << 1 << true << false;
    QTest::newRow("parent deleted") << "No" << true << int(DeleteParent) << 2 << 0 << true << false;
}

void TestDialogs::popUpAnswers()
{
    QFETCH(QString, rejectText);
    QFETCH(bool, withParent);
    QFETCH(int, action);
    auto* parent = withParent ? new QWidget : nullptr;
    // Turns null when the parent is deleted during the dialog, so the delete at the end does
    // nothing in that row, or when there was no parent, and frees the widget in the others.
    QPointer<QWidget> guardedParent(parent);
    int buttons = -1;
    QPointer<PopUpDialog> shown;
    WhenPopUpIsUp(this, [&](PopUpDialog* dialog) {
        shown = dialog;
        buttons = int(Button(dialog, "pushButtonAccept")->isVisible()) + int(Button(dialog, "pushButtonReject")->isVisible());
        switch (action) {
        case PressReturn:
            QTest::keyClick(dialog, Qt::Key_Return);
            break;
        case PressEscape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case ClickAccept:
            Button(dialog, "pushButtonAccept")->click();
            break;
        case ClickReject:
            Button(dialog, "pushButtonReject")->click();
            break;
        case DeleteParent:
            // Posted rather than done here: deleting the parent at once would take the pop-up down
            // while this callback, called from a timer in its event loop, is still at work.
            QTimer::singleShot(0, parent, [parent]() { delete parent; });
            break;
        }
    });
    bool parentGone = false;
    // Starts as true, the opposite of what most rows expect, so that those rows fail if ShowDialog
    // leaves the value untouched. In the same way parentGone starts as false.
    bool rejectClicked = true;
    const int result = PopUpDialog::ShowDialog(parent, "Question", "Message", "Yes", rejectText, parentGone,
                                               PopUpDialog::DI_None, &rejectClicked);
    // QTEST compares the value with the current row's column of that name.
    QTEST(buttons, "buttons");
    QTEST(result, "result");
    QTEST(parentGone, "parentGone");
    QTEST(rejectClicked, "rejectClicked");
    // By the time ShowDialog returns, the pop-up itself has to be destroyed, not just hidden.
    QVERIFY(shown.isNull());
    QVERIFY(!PopUpDialog::ActivePopUp());
    delete guardedParent.data();
}

void TestDialogs::popUpTitleAndIcons_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("iconShown");
    // Only 1 to 3 have a picture. The values on either side, -1 and 4, have to behave like 0 and
    // leave the label hidden.
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("none") << 0 << false;
    QTest::newRow("desktop") << 1 << true;
    QTest::newRow("ephemra") << 2 << true;
    QTest::newRow("card") << 3 << true;
    QTest::newRow("4") << 4 << false;
}

void TestDialogs::popUpTitleAndIcons()
{
    QFETCH(int, icon);
    QFETCH(bool, iconShown);
    PopUpDialog dialog(nullptr, "delete Files", "Message", "OK", "Cancel", PopUpDialog::DialogIcon(icon));
    // The dialog has to be shown first, because a child of a hidden window never counts as visible
    // and the icon check would fail for the rows with a picture.
    dialog.show();
    QCOMPARE(dialog.GetDialogTitle(), QString("DELETE FILES"));
    QCOMPARE(dialog.findChild<PopupHeader*>("header")->title, QString("DELETE FILES"));
    auto* label = dialog.findChild<QLabel*>("labelIcon");
    QCOMPARE(label->isVisible(), iconShown);
    if (iconShown) {
        QCOMPARE(label->size(), QSize(96, 96));
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        QCOMPARE(pixmap.size(), QSize(96, 96));
    }
}

void TestDialogs::popUpShowsMessageAsText()
{
    PopUpDialog dialog(nullptr, "Title", "<img src=x>\nsecond", "OK", QString(), PopUpDialog::DI_None);
    // The message is plain text even when it looks like markup. The tag has to be readable in the
    // rendered text but absent from the HTML, which means it was escaped, and the line break has
    // to survive.
    QCOMPARE(PlainMessage(&dialog), QString("<img src=x>\nsecond"));
    const QString html = dialog.findChild<QLabel*>("labelMessage")->text();
    QVERIFY(html.contains("line-height:125%"));
    QVERIFY2(!html.contains("<img"), qPrintable(html));
}

void TestDialogs::activePopUpOnlyDuringExec()
{
    QVERIFY(!PopUpDialog::ActivePopUp());
    QWidget parent;
    QList<QString> seen;
    WhenPopUpIsUp(this, [&](PopUpDialog* outer) {
        seen << outer->GetDialogTitle();
        // This second timer is set up while the outer action is still running, so its first chance
        // to tick is inside the inner ShowDialog, when the inner pop-up is the active one.
        WhenPopUpIsUp(this, [&](PopUpDialog* inner) {
            seen << inner->GetDialogTitle();
            inner->reject();
        });
        bool gone = false;
        PopUpDialog::ShowDialog(&parent, "inner", "m", "OK", QString(), gone);
        // The inner dialog is over: the outer one is the running one again.
        seen << (PopUpDialog::ActivePopUp() ? PopUpDialog::ActivePopUp()->GetDialogTitle() : QString("none"));
        outer->accept();
    });
    bool gone = false;
    // The outer pop-up returns 1 although the inner one was rejected: each call gets its own
    // answer.
    QCOMPARE(PopUpDialog::ShowDialog(&parent, "outer", "m", "OK", QString(), gone), 1);
    QCOMPARE(seen, (QList<QString>{"OUTER", "INNER", "OUTER"}));
    QVERIFY(!PopUpDialog::ActivePopUp());
}

void TestDialogs::showInfoReturnsAndFreesItself()
{
    QWidget parent;
    PopUpDialog::ShowInfo(&parent, "Notice", "Message", "OK");
    // ShowInfo returns with the notice still open. Such a notice is not an active pop-up, so it
    // has to be found as a child of its parent.
    QVERIFY(!PopUpDialog::ActivePopUp());
    QPointer<PopUpDialog> info = parent.findChild<PopUpDialog*>();
    QVERIFY(info);
    QVERIFY(info->isVisible());
    QVERIFY(!Button(info, "pushButtonReject")->isVisible());
    Button(info, "pushButtonAccept")->click();
    // Nobody holds the notice after ShowInfo, so it has to delete itself once answered. The retry
    // runs the event loop, which a deferred deletion needs.
    QTRY_VERIFY(info.isNull());
}

void TestDialogs::popUpLook()
{
    // No compositing manager offscreen: the card with its plain border, no shadow margin
    // (tst_dialogcardlook shows both looks on an X server).
    PopUpDialog dialog(nullptr, "Title", "Message", "OK", "Cancel", PopUpDialog::DI_None);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(QColor(image.pixel(0, dialog.height() / 2)).name(), QString("#b4b4b4"));
    // An opaque pixel in the outermost corner shows that the card reaches the window's edge, with
    // no see-through margin around it.
    QCOMPARE(qAlpha(image.pixel(dialog.width() - 1, dialog.height() - 1)), 255);
    auto* header = dialog.findChild<QWidget*>("header");
    QCOMPARE(header->width(), 480);
    QCOMPARE(dialog.findChild<QWidget*>("body")->width(), 480);
    QCOMPARE(dialog.width(), 1 + 480 + 1);
    // geometry() is relative to the header's parent, so this point is right in the grabbed image
    // only while that parent starts at the dialog's origin.
    const QPoint inHeader = header->geometry().topLeft() + QPoint(20, 16);
    QCOMPARE(QColor(image.pixel(inHeader)).name(), QString("#eeeeee"));
}

void TestDialogs::popUpDrags_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("header, left") << "header" << int(Qt::LeftButton) << true;
    QTest::newRow("header, right") << "header" << int(Qt::RightButton) << false;
    QTest::newRow("body, left") << "body" << int(Qt::LeftButton) << true;
    QTest::newRow("body, right") << "body" << int(Qt::RightButton) << false;
}

void TestDialogs::popUpDrags()
{
    QFETCH(QString, part);
    QFETCH(int, button);
    QFETCH(bool, moves);
    PopUpDialog dialog(nullptr, "Title", "Message", "OK", QString(), PopUpDialog::DI_None);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(100, 100);
    // Read back after the move instead of assuming (100, 100), so that only the distance dragged
    // counts.
    const QPoint start = dialog.pos();
    QWidget* widget = dialog.findChild<QWidget*>(part);
    const QPoint press(5, 5);
    const auto mouseButton = Qt::MouseButton(button);
    SendMouse(widget, QEvent::MouseButtonPress, press, mouseButton, mouseButton);
    SendMouse(widget, QEvent::MouseMove, press + QPoint(30, 20), Qt::NoButton, mouseButton);
    // For a drag with the left button the window has already moved by (30, 20), so this same local
    // point now lies (60, 40) from the press on the screen. The expected distance is still (30,
    // 20): the release must not move the dialog again.
    SendMouse(widget, QEvent::MouseButtonRelease, press + QPoint(30, 20), mouseButton, Qt::NoButton);
    QCOMPARE(dialog.pos() - start, moves ? QPoint(30, 20) : QPoint(0, 0));
}

// Fresh has no branch in progressStates; it checks the state that the common set-up leaves.
enum ProgressCase { Fresh, FinishedNoTarget, FinishedWithTarget, AboveMaximum, OneOfThree, ZeroMaximum, Reopened };

void TestDialogs::progressStates_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("percent");
    const QStringList cancel{"btCancel"};
    QTest::newRow("fresh: Cancel only") << int(Fresh) << cancel << "0% completed";
    // Finishing changes the buttons but not the progress: the value stays 0, and so does the
    // percentage.
    QTest::newRow("finished: OK only") << int(FinishedNoTarget) << QStringList{"btOK"} << "0% completed";
    QTest::newRow("finished with target") << int(FinishedWithTarget) << QStringList{"btOK", "btOpenInFinder"}
                                          << "0% completed";
    // A value above the maximum is cut to it, 1 of 3 gives 33, and a maximum of 0 counts as
    // complete, so no division by zero may come of it.
    QTest::newRow("101 of 100") << int(AboveMaximum) << cancel << "100% completed";
    QTest::newRow("1 of 3") << int(OneOfThree) << cancel << "33% completed";
    QTest::newRow("maximum 0") << int(ZeroMaximum) << cancel << "100% completed";
    QTest::newRow("reopened") << int(Reopened) << cancel << "0% completed";
}

void TestDialogs::progressStates()
{
    QFETCH(int, steps);
    QWidget parent;
    ProgressDialog dialog(&parent);
    dialog.ResetState();
    dialog.SetRange(0, 100);
    dialog.SetValue(0);
    dialog.ShowCenteredTo(&parent);
    switch (steps) {
    case FinishedWithTarget:
        dialog.SetShowInFileManager(m_dir.path());
        dialog.SetFinishedState();
        break;
    case FinishedNoTarget:
        dialog.SetFinishedState();
        break;
    case AboveMaximum:
        dialog.SetValue(101);
        QCOMPARE(dialog.Value(), 100);
        break;
    case OneOfThree:
        dialog.SetRange(0, 3);
        dialog.SetValue(1);
        QCOMPARE(dialog.Percent(), 33);
        break;
    case ZeroMaximum:
        dialog.SetRange(0, 0);
        dialog.SetValue(0);
        break;
    // OK hides a finished dialog. Shown again, it has to be back in the running state with Cancel
    // alone, even though a target for the file manager was set before.
    case Reopened:
        dialog.SetShowInFileManager(m_dir.path());
        dialog.SetFinishedState();
        Button(&dialog, "btOK")->click();
        QVERIFY(!dialog.isVisible());
        dialog.show();
        break;
    }
    QStringList shown;
    // The names are gathered in this fixed order, and the rows have to list their buttons in the
    // same order.
    for (const char* name : {"btCancel", "btOK", "btOpenInFinder"}) {
        if (Button(&dialog, name)->isVisible())
            shown << name;
    }
    QTEST(shown, "buttons");
    QTEST(dialog.GetPercentText(), "percent");
    QCOMPARE(Button(&dialog, "btOpenInFinder")->text(), QString("Show in File Manager"));
}

void TestDialogs::progressDescriptionHidesAndShrinks()
{
    ProgressDialog dialog(nullptr);
    dialog.SetDescriptionText("Copying your files");
    dialog.show();
    auto* description = dialog.findChild<QWidget*>("descriptionWidget");
    QVERIFY(description->isVisible());
    // Kept to show that hiding the description gives its height back and that setting a text again
    // restores exactly the old height, so repeated changes don't make the dialog creep.
    const int tall = dialog.height();
    dialog.SetDescriptionText(QString());
    QVERIFY(!description->isVisible());
    QVERIFY2(dialog.height() < tall, qPrintable(QString("%1 -> %2").arg(tall).arg(dialog.height())));
    dialog.SetDescriptionText("Again");
    QVERIFY(description->isVisible());
    QCOMPARE(dialog.height(), tall);
}

void TestDialogs::progressThumbnailFromCameraMovie()
{
    const QString path = m_dir.filePath("camera.mp4");
    CameraMp4Fixture::Layout layout;
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, CameraMp4Fixture::Options(), &layout, &error), qPrintable(error));
    QCOMPARE(layout.previewJpegs.size(), 6);
    ProgressDialog dialog(nullptr);
    QVERIFY(!dialog.HasThumbnail());
    // The owner has the picture made off the GUI thread and hands it over.
    ProgressPicture picture;
    connect(&picture, &ProgressPicture::Ready, &dialog, &ProgressDialog::SetPicture);
    QSignalSpy ready(&picture, &ProgressPicture::Ready);
    picture.RequestVideo(path, 0.5);
    QVERIFY(ready.wait(VarneskTest::ScaledMs(20000)));
    QVERIFY(dialog.HasThumbnail());
    // The middle of six previews is the fourth.
    const QImage expected = Centre80(QImage::fromData(layout.previewJpegs.at(3)));
    const QImage actual = Thumbnail(dialog);
    QCOMPARE(actual.size(), QSize(80, 80));
    // Adds up the differences of 80 * 80 * 3 = 19200 colour values. An average of up to 4 is
    // allowed, as the two pictures need not be scaled in the same way; whole-number division lets
    // a sum of up to 95999 pass.
    qint64 difference = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(e)) + qAbs(qGreen(a) - qGreen(e)) + qAbs(qBlue(a) - qBlue(e));
        }
    }
    QVERIFY2(difference / (80 * 80 * 3) <= 4, qPrintable(QString::number(difference / (80 * 80 * 3))));
    // A neighbouring preview differs clearly, so the comparison does tell them apart.
    const QImage other = Centre80(QImage::fromData(layout.previewJpegs.at(1)));
    QVERIFY(other != expected);
}

void TestDialogs::progressThumbnailOfNarrowPicture()
{
    QImage narrow(20, 160, QImage::Format_RGB32);
    narrow.fill(Qt::red);
    const QString path = m_dir.filePath("narrow.png");
    QVERIFY(narrow.save(path));
    ProgressDialog dialog(nullptr);
    // The 20x160 picture shrinks to 10x80 and is centred, so it fills columns 35 to 44. Columns 5
    // and 74 lie outside it and column 40 inside.
    dialog.SetPicture(ProgressPicture::MakePhoto(path, ProgressDialog::KThumbnailSize));
    const QImage thumbnail = Thumbnail(dialog);
    QCOMPARE(thumbnail.size(), QSize(80, 80));
    // 10 pixels of picture in the middle, transparent on both sides.
    QCOMPARE(qAlpha(thumbnail.pixel(5, 40)), 0);
    QCOMPARE(qAlpha(thumbnail.pixel(74, 40)), 0);
    QCOMPARE(QColor(thumbnail.pixel(40, 40)), QColor(Qt::red));
    // An unreadable file keeps the picture.
    dialog.SetPicture(ProgressPicture::MakePhoto(m_dir.filePath("missing.png"), ProgressDialog::KThumbnailSize));
    QCOMPARE(Thumbnail(dialog), thumbnail);
}

void TestDialogs::progressIgnoresBrokenHighlightRange()
{
    const QString path = m_dir.filePath("highlight.mp4");
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, CameraMp4Fixture::Options(), nullptr, &error), qPrintable(error));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers a start that is not a number, an infinite end, a negative start and an end before the
    // start. Each has to give a null picture.
    for (const auto& range : QList<QPair<double, double>>{{nan, 1}, {0, inf}, {-1, 1}, {0, -inf}}) {
        QVERIFY2(ProgressPicture::MakeHighlight(path, range.first, range.second).isNull(),
                 qPrintable(QString("%1 %2").arg(range.first).arg(range.second)));
        // Such a stretch is not even asked for.
        ProgressPicture picture;
        picture.RequestHighlight(path, range.first, range.second);
        QVERIFY(!picture.IsBusy());
    }
    ProgressDialog dialog(nullptr);
    // A valid stretch of the same file gives a picture, so the null results above come from the
    // ranges and not from the file.
    dialog.SetPicture(ProgressPicture::MakeHighlight(path, 0.5, 1.5));
    QVERIFY(dialog.HasThumbnail());
}

void TestDialogs::progressRevealClosesFirst()
{
    const QString file = m_dir.filePath("result.txt");
    // Creates an empty file, closed at the end of the statement when the temporary goes, so that
    // there is something to reveal.
    QFile(file).open(QIODevice::WriteOnly);
    ProgressDialog dialog(nullptr);
    m_fileManager.calls.clear();
    m_fileManager.dialogVisible.clear();
    m_fileManager.watched = &dialog;
    dialog.SetShowInFileManager(file);
    dialog.SetFinishedState();
    dialog.show();
    Button(&dialog, "btOpenInFinder")->click();
    // The request travels over D-Bus to an object in this same process, so it is only seen while
    // the event loop runs.
    QTRY_COMPARE(m_fileManager.calls.size(), 1);
    QCOMPARE(m_fileManager.calls.first(), QStringList{QUrl::fromLocalFile(file).toString()});
    QCOMPARE(m_fileManager.dialogVisible, QList<bool>{false});
    // isVisible() would be false for any button of a hidden dialog and prove nothing.
    // isVisibleTo() tells whether the button would appear if the dialog were shown, so this checks
    // that closing has already ended the finished state.
    QVERIFY(!Button(&dialog, "btOK")->isVisibleTo(&dialog));
}

void TestDialogs::progressEscapeAndWindowCloseAreCancel_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("cancels");
    QTest::addColumn<bool>("staysShown");
    // While the job runs, Escape and the window manager's close are Cancel: the owner decides
    // when the dialog goes; its own close() goes through without a Cancel.
    QTest::newRow("running, Escape") << false << "Escape" << 1 << true;
    QTest::newRow("running, window manager") << false << "window manager" << 1 << true;
    QTest::newRow("running, owner") << false << "owner" << 0 << false;
    // Once finished they close it as OK does.
    QTest::newRow("finished, Escape") << true << "Escape" << 0 << false;
    QTest::newRow("finished, window manager") << true << "window manager" << 0 << false;
}

void TestDialogs::progressEscapeAndWindowCloseAreCancel()
{
    QFETCH(bool, finished);
    QFETCH(QString, how);
    QFETCH(int, cancels);
    QFETCH(bool, staysShown);
    QWidget parent;
    ProgressDialog dialog(&parent);
    QSignalSpy canceled(&dialog, &ProgressDialog::Canceled);
    dialog.ResetState();
    dialog.SetRange(0, 10);
    dialog.SetValue(3);
    dialog.ShowCenteredTo(&parent);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (finished)
        dialog.SetFinishedState();
    if (how == "Escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == "window manager")
        QCOMPARE(VarneskTest::CloseAsWindowManager(&dialog), !staysShown);
    else
        QVERIFY(dialog.close());
    QTRY_COMPARE(canceled.count(), cancels);
    // Where no Canceled is expected, the check above passes at once. The short wait gives a late
    // or doubled signal time to arrive before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(canceled.count(), cancels);
    QCOMPARE(dialog.isVisible(), staysShown);
    // Shown again, a dialog that went starts running.
    dialog.show();
    QVERIFY(Button(&dialog, "btCancel")->isVisible() && !Button(&dialog, "btOK")->isVisible());
    // Closing resets the buttons but not the progress: the value set before is still there.
    QCOMPARE(dialog.Value(), 3);
}

void TestDialogs::aboutTexts()
{
    AboutDialog dialog(nullptr);
    QCOMPARE(dialog.findChild<QLabel*>("labelApplicationName")->text(), QString("KORVANE OSTREL MORVEL"));
    QCOMPARE(dialog.findChild<QLabel*>("labelVersionDetails")->text(),
             "Version: " + MorvelUtils::getMorvelVersion());
}

void TestDialogs::aboutCloses_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close button") << false;
}

void TestDialogs::aboutCloses()
{
    QFETCH(bool, escape);
    bool sawDialog = false;
    auto* timer = new QTimer(this);
    timer->setInterval(10);
    // The About dialog is not a PopUpDialog, so ActivePopUp can't find it; it is looked up as the
    // active modal widget instead. The timer has to run before ShowDialog, which blocks until the
    // dialog is closed.
    connect(timer, &QTimer::timeout, this, [&, timer]() {
        auto* dialog = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->deleteLater();
        timer->stop();
        sawDialog = true;
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            Button(dialog, "buttonClose")->click();
    });
    timer->start();
    AboutDialog::ShowDialog(nullptr);
    // Guards against ShowDialog returning before the timer ever found the dialog, in which case
    // nothing would have been tested.
    QVERIFY(sawDialog);
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            !std::any_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                         [](QWidget* w) { return qobject_cast<AboutDialog*>(w); }));
}

void TestDialogs::aboutLinks()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "Open");
    // Handled as well so that a file link, if it were passed on, would show up in the recorder.
    // Only the https link is expected there.
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    AboutDialog dialog(nullptr);
    dialog.show();
    dialog.LinkClickedWebView(QUrl("https://www.gnu.org/licenses/"));
    dialog.LinkClickedWebView(QUrl("file:///etc/passwd"));
    // Removed before the checks, because a failing check leaves the function at once and the
    // handlers would then point to a recorder that no longer exists.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl("https://www.gnu.org/licenses/")});
    QVERIFY(dialog.isVisible());
}

void TestDialogs::legalPageNamesEveryLibrary()
{
    QFile page(":/resources/legal.htm");
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The names are searched for literally, version numbers included, so moving to another Qt or
    // FFmpeg version means changing both the page and this list.
    for (const char* name : {"Qt 5.15", "QtWebKit", "FFmpeg 5.1", "libexif", "jsoncpp", "libzip", "SQLite",
                             "libblkid", "Montserrat", "SIL Open Font License", "GNU Lesser General Public License"})
        QVERIFY2(text.contains(name), name);
}

void TestDialogs::aboutCrashSequence_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("crashes");
    // The letters count only when typed in one unbroken run: any other key before the last letter,
    // whether a letter or not, has to prevent the crash.
    QTest::newRow("the eight letters") << "quillfox" << true;
    QTest::newRow("seven, another key, the eighth") << "quillfo-x" << false;
    QTest::newRow("seven, a wrong letter, the eighth") << "quillfoax" << false;
}

void TestDialogs::aboutCrashSequence()
{
    QFETCH(QString, keys);
    QFETCH(bool, crashes);
    // Each row gets a file of its own, such as "restart-the-eight-letters.txt", so the check that
    // no record exists can't be misled by an earlier row.
    const QString record = m_dir.filePath(QString("restart-%1.txt").arg(QTest::currentDataTag()).replace(' ', '-'));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(KCrashRecordVariable, record);
    child.setProcessEnvironment(environment);
    // Two arguments make argc 3 in the child, which is how main recognises this role.
    child.start(QCoreApplication::applicationFilePath(), {KCrashChildArgument, keys});
    QVERIFY(child.waitForFinished(VarneskTest::ScaledMs(60000)));
    if (!crashes) {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!QFile::exists(record));
        return;
    }
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // On Unix, QProcess gives the signal number as the exit code of a crashed process. The handler
    // therefore has to let the signal end the process rather than exit by itself.
    QCOMPARE(child.exitCode(), SIGSEGV);
    // The crash handler wrote a dump and started the executable again with its path.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record) && QFileInfo(record).size() > 0, VarneskTest::ScaledMs(10000));
    const QString argument = QString::fromUtf8(VarneskTest::ReadFileBytes(record)).trimmed();
    QVERIFY2(argument.startsWith("--crash-report=") && argument.endsWith(".dmp;"), qPrintable(argument));
    // Cuts off the option name in front and the closing ";" behind, which leaves the path of the
    // dump.
    const QString dump = argument.mid(int(qstrlen("--crash-report="))).chopped(1);
    QVERIFY(QFileInfo(dump).path().endsWith("/crash-dumps"));
    QVERIFY(VarneskTest::ReadFileBytes(dump).startsWith("Signal: " + QByteArray::number(SIGSEGV) + "\n"));
    QFile::remove(dump);
}

void TestDialogs::textsAreTranslated_data()
{
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"de_DE", "es_ES", "fr_FR", "it_IT", "nl_NL"})
        QTest::newRow(locale) << QString(locale);
}

void TestDialogs::textsAreTranslated()
{
    QFETCH(QString, locale);
    QTranslator translator;
    QVERIFY(translator.load(QString(":/language/translations/morvel_%1.qm").arg(locale)));
    // Each entry holds the context, the English source text and the disambiguation. A text changed
    // in a dialog has to be changed here too, or it is no longer the one being checked.
    const QList<QStringList> texts = {
        {"AboutDialog", "Copyright © 2026 Korvane Ostrel. All rights reserved.", "STR_FL_CR_004_01_03"},
        {"Varnesk::AboutDialog", "Version:", "STR_FL_CR_004_01_02"},
        {"ProgressDialog", "Sit back and relax for a moment while we create\nyour movie...", "FL_CR_009_07_02"},
        {"ProgressDialog", "Creating Movie", "FL_CR_009_07_03"},
        {"ProgressDialog", "OK", "508135B9-C130-47CD-825E-BA74852A5660"},
        {"ProgressDialog", "Cancel", "FL_CR_009_07_05"},
        {"Varnesk::ProgressDialog", "completed", "FL_CR_009_07_04"},
    };
    for (const QStringList& text : texts) {
        // The translator is asked directly and never installed: a missing entry then gives an
        // empty string, whereas tr() would fall back to the English text and hide the gap.
        const QString translated =
            translator.translate(qPrintable(text[0]), text[1].toUtf8().constData(), qPrintable(text[2]));
        QVERIFY2(!translated.isEmpty(), qPrintable(text[0] + ": " + text[1]));
    }
}

int main(int argc, char** argv)
{
    // Both helper roles are sorted out before the QApplication below is made: the child creates
    // its own, and a program may have only one, while the recorder needs none.
    if (argc == 3 && QByteArray(argv[1]) == KCrashChildArgument)
        return RunAboutChild(argc, argv, QString::fromUtf8(argv[2]));
    if (argc == 2 && QByteArray(argv[1]).startsWith("--crash-report="))
        return RecordRestart(argc, argv);
    QApplication app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
