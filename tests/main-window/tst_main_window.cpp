// The main window on the offscreen platform with a real library in a private home: its form
// and side bar, the page stack, the page keys, File > Import, the help and forum addresses,
// the side button's look, the close with its question, and the translations of its texts.
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "ContentView.h"
#include "DbManager.h"
#include "FolderDiskWindow.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "QuitSignalWatcher.h"
#include "RegisteredUser.h"
#include "SideMenuButton.h"
#include "StoryManager.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "VideoView.h"

#include <QAction>
#include <QKeySequence>
#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTranslator>
#include <QTextDocumentFragment>
#include <QtTest>

#include <memory>

#include <csignal>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;

using VarneskTest::Sql;

namespace {

// RunAlone puts this variable into the child's environment, and it is its presence that counts,
// not its value. The child sees it and runs the test body instead of starting a further process.
const char kAloneVariable[] = "VARNESK_MAIN_WINDOW_ALONE";

// A page that records what the window and the keys ask of it.
class TestPage : public ContentView
{
    Q_OBJECT
public:
    // With `busy` set, the page reports work in progress. The close tests push such a page to
    // bring up the closing question, or to show that a close gets by without it.
    TestPage(const QString& name, bool deleteAfterPop, bool busy = false)
        : ContentView(true, nullptr)
        , m_name(name)
        , m_deleteAfterPop(deleteAfterPop)
        , m_busy(busy)
    {
    }

    QString GetViewName() override { return m_name; }
    bool IsWorkInProgress() const override { return m_busy; }
    bool DeleteAfterPop() const override { return m_deleteAfterPop; }
    // The count lets a test tell that a page taken off the stack heard of it exactly once.
    void OnPopContentView() override { ++pops; }
    // Unlike the recorders below, this one also calls the base class: pageKeys expects the Back
    // signal to follow, and the "back A" steps of pageStack need the page to really leave the
    // stack.
    void GoBack() override
    {
        calls << "GoBack";
        ContentView::GoBack();
    }
    void SelectAll() override { calls << "SelectAll"; }
    void DeselectAll() override { calls << "DeselectAll"; }
    void DeleteSelected() override { calls << "DeleteSelected"; }

    QStringList calls;
    int pops = 0;

private:
    QString m_name;
    bool m_deleteAfterPop;
    bool m_busy;
};

// Receives the addresses the window hands to the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls the handler by name with one QUrl, so this has to stay a slot with
    // this signature.
    void OnUrl(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// The result is sorted because QDirIterator promises no order. A root that does not exist gives an
// empty list.
QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// A new UUID goes into the options at each call, so two videos written in one test do not share
// it. The caller gets just a bool; the reason for a failure goes to the log as a warning.
bool WriteCameraVideo(const QString& path)
{
    QString error;
    const bool written =
        CameraMp4Fixture::Write(path, CameraCardFixture::VideoOptions("normal", QUuid::createUuid()), nullptr, &error);
    if (!written)
        qWarning() << error;
    return written;
}

} // namespace

// The window tests share one object: OpenWindow or MakeMainWindowOverFolderDisks fills m_window,
// and cleanup destroys it after each function or data row. The log capture lasts for the whole
// run, so a test clears it before looking for a message that an earlier step may have left there.
// The answered questions are not reset either; the tests that check them run in their own process
// through RunAlone and so begin with empty lists.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void formSizesAndSideBar();
    void sideButtonsReplaceTheStack_data();
    void sideButtonsReplaceTheStack();
    void pageStack_data();
    void pageStack();
    void pageKeys_data();
    void pageKeys();
    void importCounter();
    void videoPageShowsItsFileAndGoesBack();
    void helpAndForumAddresses_data();
    void helpAndForumAddresses();
    void sideButtonLook();
    void textsAreTranslated_data();
    void textsAreTranslated();
    void closeAsksWhileWorkRuns();
    void quitClosesLikeTheCloseButton();
    void quitSignalSavesTheChangedStory();
    void storyAtRestClosesWithoutAQuestion();
    void closeWithoutPromptCancelsALoadingLibrary();
    void closeAsTheLibraryLoadEndsTakesNoMoreOfIt();
    void importPickedFilesThenClose();

private:
    void OpenWindow();
    // Runs the current test function alone in a fresh process of this program: a close is
    // accepted once per process, and a cancelled library load stays cancelled for good.
    bool RunAlone();
    // 300 library videos load; the window is closed without a prompt as the first comes in,
    // the others still on their way or (`loadsDone`) all read by then.
    void CloseWhileTheLibraryLoads(bool loadsDone);
    // Answers the next modal question by the button with that text.
    void AnswerNextQuestion(const QString& button);
    // The stacked widget is looked up by its object name in the form, so renaming it there gives a
    // null pointer here.
    QStackedWidget* ContentStack() const
    {
        return m_window->findChild<QStackedWidget*>("contentStackedWidget");
    }
    QStringList CheckedSideButtons() const;
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }

    // Declared before m_window and so destroyed after it: the capture is still there if a window
    // is left to the destructor.
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_questions;  // titles of the modal questions answered
    QStringList m_questionTexts; // and their messages
};

void TestMainWindow::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
}

void TestMainWindow::cleanup()
{
    m_window.reset();
}

// Returns true in the parent, where the child has already done the test and the caller has to
// return at once, and false in the child, where the caller goes on with the test body. Hence the
// call stands first in a test, before any window or file is made.
bool TestMainWindow::RunAlone()
{
    if (qEnvironmentVariableIsSet(kAloneVariable))
        return false;
    QProcess child;
    // The child gets a copy of the whole environment plus the marker. An environment holding the
    // marker alone would take away everything else the process was started with, such as its
    // search path.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kAloneVariable, "1");
    child.setProcessEnvironment(environment);
    // The child's output goes straight into this program's output, so the details of a failed
    // check in the child can be read there.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The function name is the child's one argument; options given to the parent's command line
    // are not passed on.
    child.start(QCoreApplication::applicationFilePath(), {QTest::currentTestFunction()});
    // The checks sit in a lambda because the QtTest macros leave with a plain `return`, which a
    // function returning bool does not accept. A failure is still booked on the current test, and
    // RunAlone returns true all the same, so the body is not run a second time in the parent.
    [&]() {
        QVERIFY(child.waitForFinished(VarneskTest::ScaledMs(180000)));
        // This comes before the exit code, which has a meaning only after a normal exit. The code
        // is the number of failed tests that main returns, so 0 is a pass.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }();
    return true;
}

// Leaves a window that shows the Videos page and is exposed, which is the starting point the page
// and button tests count on. The first page may come up a little after the window is shown, hence
// the waiting check.
void TestMainWindow::OpenWindow()
{
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    VarneskTest::ShowAsRegisteredUser(*m_window);
    QTRY_VERIFY(m_window->getCurrentContentView() != nullptr);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Names come back in the order of the list below. Comparing the result with a one-name list
// therefore checks two things at once: that button is marked, and the other four are not.
QStringList TestMainWindow::CheckedSideButtons() const
{
    QStringList checked;
    for (const char* name :
         {"buttonOriginalVideos", "buttonOriginalPhotos", "buttonHighlights", "buttonMyStory", "buttonSettings"}) {
        auto* button = m_window->findChild<QPushButton*>(name);
        if (button && button->isChecked())
            checked << name;
    }
    return checked;
}

// Has to be called before the step that opens the question, because a modal dialog holds its
// caller until it is answered. The timer keeps ticking inside the dialog's own event loop and
// clicks from there. If no question comes, the timer goes on polling and the recorded lists stay
// as they were, which is how a test sees that nothing was asked.
void TestMainWindow::AnswerNextQuestion(const QString& buttonText)
{
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [this, timer, buttonText]() {
        // With no modal widget, or with one of another type, the tick does nothing and the next
        // one looks again.
        auto* box = qobject_cast<PopUpDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == buttonText) {
                m_questions << box->GetDialogTitle();
                const auto* message = box->findChild<QLabel*>("labelMessage");
                // The markup is taken off so that tests can compare the bare message. A dialog
                // without the label adds an empty string, which keeps both lists at the same
                // length.
                m_questionTexts << (message ? QTextDocumentFragment::fromHtml(message->text()).toPlainText() : QString());
                // The timer is stopped before the click, so events handled while the dialog closes
                // cannot bring a second answer. It is deleted later and not here, since this code
                // runs inside its own timeout signal.
                timer->deleteLater();
                timer->stop();
                button->click();
                return;
            }
        }
    });
    timer->start();
}

void TestMainWindow::formSizesAndSideBar()
{
    OpenWindow();
    QCOMPARE(m_window->size(), QSize(1068, 651));
    QCOMPARE(m_window->minimumSize(), QSize(984, 610));
    QCOMPARE(m_window->windowTitle(), QString("Korvane Ostrel Morvel (Beta)"));
    // 600 x 400 is below the minimum in both directions, so the window has to settle at 984 x 610.
    m_window->resize(600, 400);
    QTRY_COMPARE(m_window->size(), QSize(984, 610));

    m_window->resize(1600, 1000);
    QTRY_COMPARE(m_window->size(), QSize(1600, 1000));
    auto* sideBar = m_window->findChild<QWidget*>("sideBarWidget");
    auto* settings = m_window->findChild<QPushButton*>("buttonSettings");
    QVERIFY(sideBar && settings);
    // The layout follows the resize with a delay, so this check waits. The geometry read after it
    // relies on the layout being done.
    QTRY_COMPARE(sideBar->height(), m_window->centralWidget()->height());
    QCOMPARE(sideBar->width(), 148);
    QCOMPARE(settings->size(), QSize(64, 64));
    // QRect::bottom() is the last row inside the button, one less than top plus height, hence the
    // extra 1. In a bar 1000 high, a button from row 912 to 975 leaves 1000 - 975 - 1 = 24 rows
    // below it.
    QCOMPARE(sideBar->height() - settings->geometry().bottom() - 1, 24);
    // The placeholder spacer took the extra height: the page buttons stay at the top.
    auto* myStory = m_window->findChild<QPushButton*>("buttonMyStory");
    QVERIFY(myStory->geometry().bottom() < 400);
    QVERIFY(m_window->findChild<QAction*>("actionAboutMorvel")->isEnabled());
}

// The action column is searched for in the log letter by letter and the view column is compared
// with GetViewName, so both have to follow the program's own spelling, whatever it is.
void TestMainWindow::sideButtonsReplaceTheStack_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("view");
    QTest::newRow("videos") << "buttonOriginalVideos" << "Videos button clicked." << "Videos";
    QTest::newRow("photos") << "buttonOriginalPhotos" << "Photos button clicked." << "Photos";
    QTest::newRow("highlights") << "buttonHighlights" << "Highilights button clicked." << "Highlights";
    QTest::newRow("my story") << "buttonMyStory" << "My story button clicked." << "MyStory";
    QTest::newRow("settings") << "buttonSettings" << "Settings button clicked." << "Settings";
}

void TestMainWindow::sideButtonsReplaceTheStack()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(QString, view);
    OpenWindow();
    // A page above VIDEOS that the replace has to take off.
    auto* detail = new TestPage("Detail", true);
    // The guard turns null when the page is destroyed. The raw pointer may be used only up to the
    // waiting check at the end.
    QPointer<TestPage> guard(detail);
    m_window->PushContentView(detail);
    QCOMPARE(m_window->getCurrentContentView(), detail);

    // Opening the window has already logged the showing of the Videos page; without the clearing,
    // the "videos" row could pass on that old message.
    m_log->Clear();
    QTest::mouseClick(m_window->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), view);
    QVERIFY2(m_log->Contains(action), qPrintable(m_log->Text()));
    QCOMPARE(CheckedSideButtons(), QStringList{button});
    // The HIGHLIGHTS page answers its showing itself (it rebuilds its groups on a new day).
    if (view != "Highlights")
        QVERIFY2(m_log->Contains(QString("OnShowingContentView : %1 view").arg(view)), qPrintable(m_log->Text()));
    // The page can still be read here because a popped page is deleted on a later turn of the
    // event loop, and no loop has run since the click.
    QCOMPARE(detail->pops, 1);
    // The page is the only one: a pop leaves it.
    m_window->OnPopContentView(m_window->getCurrentContentView());
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), view);
    // The waiting check runs the event loop, which is what lets the deferred deletion happen.
    QTRY_VERIFY(guard.isNull());
}

// Steps, separated by ";": "videos"/"photos"/"highlights" click that side button;
// "add to story" shows the highlights page for adding to the story; "push X" hands page X
// (A stays alive after its pop, B is deleted after it) to PushContentView; "pop X" and
// "pop null" reach OnPopContentView; "back X" is X going back by itself.
void TestMainWindow::pageStack_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("deletedB");

    QTest::newRow("pop with one page") << "videos; pop videos" << "Videos" << "buttonOriginalVideos" << "" << false;
    // The pop names A while B is on top, so it must change nothing: B stays, alive, and the mark
    // stays on the Videos button because neither test page has a side button.
    QTest::newRow("pop naming a page not on top")
        << "videos; push A; push B; pop A" << "B" << "buttonOriginalVideos" << "" << false;
    QTest::newRow("pop with null pops the top") << "videos; push A; push B; pop null" << "A"
                                                << "buttonOriginalVideos" << "" << true;
    // The click on Highlights finds that page already on top. Had it replaced the stack,
    // Highlights would be the sole page and the pop would leave it there; ending on Videos shows
    // that the page below was kept.
    QTest::newRow("replace with the top page keeps the pages below")
        << "videos; add to story; highlights; pop null" << "Videos" << "buttonOriginalVideos"
        << "No content view change neccessary." << false;
    QTest::newRow("pushed highlights page marks its button")
        << "videos; add to story" << "Highlights" << "buttonHighlights" << "" << false;
    QTest::newRow("popped deletable page goes on the next turn")
        << "videos; push B; pop B" << "Videos" << "buttonOriginalVideos" << "" << true;
    QTest::newRow("replace removes a deletable page")
        << "videos; push B; photos" << "Photos" << "buttonOriginalPhotos" << "" << true;
    // A is pushed twice, which gives its Back signal two chances to be connected. Ending on
    // Highlights shows that each GoBack took off A and nothing below it.
    QTest::newRow("back connected twice pops once")
        << "videos; add to story; push A; back A; push A; back A" << "Highlights" << "buttonHighlights" << ""
        << false;
}

void TestMainWindow::pageStack()
{
    QFETCH(QString, steps);
    QFETCH(QString, top);
    QFETCH(QString, checked);
    QFETCH(QString, message);
    QFETCH(bool, deletedB);
    OpenWindow();

    // A lives in the content area like a standing page; B is added by its push.
    auto* a = new TestPage("A", false);
    // addWidget makes the stacked widget the owner of A, so A goes with the window. B has no such
    // owner until a step pushes it.
    ContentStack()->addWidget(a);
    auto* b = new TestPage("B", true);
    QPointer<TestPage> guardB(b);
    const QMap<QString, TestPage*> pages = {{"A", a}, {"B", b}};
    const QMap<QString, QString> buttons = {{"videos", "buttonOriginalVideos"},
                                            {"photos", "buttonOriginalPhotos"},
                                            {"highlights", "buttonHighlights"}};

    m_log->Clear();
    // The order of the branches matters. Whole steps such as "videos" and "add to story" are
    // matched before the verbs, since splitting them at the first space gives no known verb. "push
    // A" falls through to the verb "push" with the object "A".
    for (QString step : steps.split(";")) {
        step = step.trimmed();
        const QString verb = step.section(' ', 0, 0);
        const QString object = step.section(' ', 1);
        if (buttons.contains(step)) {
            QTest::mouseClick(m_window->findChild<QPushButton*>(buttons.value(step)), Qt::LeftButton);
        } else if (step == "add to story") {
            m_window->ShowHighlightsForAddToStory();
        } else if (verb == "push") {
            m_window->PushContentView(pages.value(object));
        } else if (verb == "back") {
            pages.value(object)->GoBack();
        } else if (verb == "pop") {
            // An unknown letter gives a null pointer from the map, which OnPopContentView would
            // take as "pop the top", so the steps may name only A and B here. "pop videos" is the
            // exception below: it hands over the current page, which fits as long as the Videos
            // page is on top at that step.
            ContentView* view = object == "null" ? nullptr : pages.value(object);
            if (object == "videos")
                view = m_window->getCurrentContentView();
            m_window->OnPopContentView(view);
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }

    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), top);
    // The window's own idea of the current page and the widget actually shown must agree.
    QCOMPARE(ContentStack()->currentWidget(), m_window->getCurrentContentView());
    QCOMPARE(CheckedSideButtons(), QStringList{checked});
    if (!message.isEmpty())
        QVERIFY2(m_log->Contains(message), qPrintable(m_log->Text()));
    if (deletedB) {
        // Deleted later, never inside the stack operation.
        QVERIFY(!guardB.isNull());
        // B leaves the stacked widget at once, while the object itself lives on until the event
        // loop runs.
        QCOMPARE(ContentStack()->indexOf(b), -1);
        QTRY_VERIFY(guardB.isNull());
    } else {
        // One pass of the event loop gives a wrongly scheduled deletion the chance to happen
        // before B is checked.
        QTest::qWait(0);
        QVERIFY(!guardB.isNull());
        // In the rows that never push B, nobody has taken it over and the test has to delete it.
        // Once pushed it has a parent and goes with the window.
        if (!b->parent())
            delete b;
    }
}

// Keys and modifiers travel as int and are turned back into Qt's types in the test. An empty call
// means the key must be left alone: Shift+Backspace and a plain A must neither go back nor select
// anything.
void TestMainWindow::pageKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("call");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "GoBack";
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << "DeleteSelected";
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << "SelectAll";
    QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << "DeselectAll";
    QTest::newRow("Shift+Backspace") << int(Qt::Key_Backspace) << int(Qt::ShiftModifier) << "";
    QTest::newRow("A") << int(Qt::Key_A) << int(Qt::NoModifier) << "";
}

void TestMainWindow::pageKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, call);
    // The page is not in any window, so the keys are shown to be handled by the page itself and
    // not by the main window.
    TestPage page("Keys", false);
    QSignalSpy back(&page, SIGNAL(Back(ContentView*)));
    QTest::keyClick(&page, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The whole list is compared, so a second call caused by the same key would fail as well as a
    // missing one.
    QCOMPARE(page.calls, call.isEmpty() ? QStringList() : QStringList{call});
    QCOMPARE(back.size(), call == "GoBack" ? 1 : 0);
}

// EnableImport counts its blocks instead of keeping an on/off state, so each `false` needs its own
// `true` before the Import action works again. The test opens the window by itself, since
// OpenWindow shows it as a registered user and the registration flow is needed here.
void TestMainWindow::importCounter()
{
    // The registration flow holds one count while it shows; Accept on its terms page ends it.
    Settings()->SetTermsAndConditionAccepted(false);
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    auto* import = m_window->findChild<QAction*>("actionImport");
    QVERIFY(import->isEnabled());
    m_window->Show();
    QVERIFY(!import->isEnabled());
    auto* flow = m_window->findChild<RegistrationFlow*>();
    QVERIFY(flow);
    flow->findChild<QPushButton*>("termsAndCondition_accept")->click();
    QTRY_VERIFY(import->isEnabled());
    QVERIFY(m_log->Contains("Registration process complete"));
    QVERIFY(Settings()->IsTermsAndConditionAccepted());

    // The count goes 1, 2, then back to 1 with the first `true`, which leaves the action disabled;
    // the second `true` brings it to 0 and enables it.
    m_window->EnableImport(false);
    m_window->EnableImport(false);
    m_window->EnableImport(true);
    QVERIFY(!import->isEnabled());
    m_window->EnableImport(true);
    QVERIFY(import->isEnabled());
}

void TestMainWindow::videoPageShowsItsFileAndGoesBack()
{
    QTemporaryDir folder;
    // A name that would turn bold as rich text.
    const QString written = QDir(folder.path()).filePath("KV_0001.MP4");
    const QString path = QDir(folder.path()).filePath("KV_<b>0001.MP4");
    QVERIFY(WriteCameraVideo(written));
    QVERIFY(QFile::rename(written, path));
    OpenWindow();
    VideoView* video = m_window->GetVideoView();
    QVERIFY(video);
    QVERIFY(!video->IsInterruptAllowed());

    video->LoadAndPlayMovie(path, true);
    m_window->PushContentView(video);
    QCOMPARE(m_window->getCurrentContentView(), video);
    QCOMPARE(video->GetFileInUse(), path);
    auto* name = video->findChild<QLabel*>("labelFileName");
    // The label shows the name without its extension and in capitals: "KV_<b>0001.MP4" becomes
    // "KV_<B>0001". The tag is still there as text, and the plain format checked next keeps it
    // from being read as markup.
    QCOMPARE(name->text(), QString("KV_<B>0001"));
    QCOMPARE(name->textFormat(), Qt::PlainText);
    // The page without a side button leaves the mark on the page below it.
    QCOMPARE(CheckedSideButtons(), QStringList{"buttonOriginalVideos"});

    QTest::mouseClick(video->findChild<QAbstractButton*>("buttonBack"), Qt::LeftButton);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
}

// The trigger is the object name of an action or of a button, and the ending is compared with the
// encoded address. The forum address depends on the locale: German and French share one ending,
// while Dutch falls back to the other.
void TestMainWindow::helpAndForumAddresses_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("ending");
    QTest::newRow("German forum") << "de_DE" << "btBetaLabel" << "/korvane-ostrel-morvel-480";
    QTest::newRow("French forum") << "fr_FR" << "btBetaLabel" << "/korvane-ostrel-morvel-480";
    QTest::newRow("Dutch gets the English forum") << "nl_NL" << "btBetaLabel" << "/korvane-ostrel-morvel-478";
    // %3B is an encoded semicolon. The address has to reach the browser in this form, not decoded.
    QTest::newRow("help keeps %3B") << "en_GB" << "actionHelp"
                                    << "/app/answers/list/st/5/p/3981/c/2890%3B2897%3B2903%3B2716%3B2485/page/1";
}

void TestMainWindow::helpAndForumAddresses()
{
    QFETCH(QString, locale);
    QFETCH(QString, trigger);
    QFETCH(QString, ending);
    OpenWindow();
    UrlCatcher catcher;
    // The handler covers the https scheme and calls the slot on the local catcher, so it has to be
    // taken off before the catcher goes out of scope.
    QDesktopServices::setUrlHandler("https", &catcher, "OnUrl");
    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // the default is changed.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    // Actions are tried first; a name that belongs to no action is taken as that of a button.
    if (auto* action = m_window->findChild<QAction*>(trigger))
        action->trigger();
    else
        QTest::mouseClick(m_window->findChild<QPushButton*>(trigger), Qt::LeftButton);
    // The locale and the handler are put back before the checks, because a failing check leaves
    // the function and would carry both over into the next row.
    QLocale::setDefault(previous);
    QDesktopServices::unsetUrlHandler("https");

    QCOMPARE(catcher.urls.size(), 1);
    // toEncoded keeps the percent encoding; a decoded form of the address could hide the
    // difference the help row is about.
    const QString encoded = QString::fromLatin1(catcher.urls.first().toEncoded());
    QVERIFY2(encoded.startsWith("https://") && encoded.endsWith(ending), qPrintable(encoded));
}

void TestMainWindow::sideButtonLook()
{
    QWidget holder;
    holder.setStyleSheet(qApp->styleSheet());
    auto* button = new SideMenuButton(&holder);
    button->SetTitle("VIDEOS");
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));

    auto* title = button->findChild<QLabel*>("textLabel");
    auto* bar = button->findChild<QProgressBar*>("progressBar");
    QVERIFY(title && bar);
    QCOMPARE(title->palette().color(title->foregroundRole()), QColor("#999999"));
    QVERIFY(bar->isHidden());

    button->ShowProgressBar(true);
    button->SetProgressBarValue(50);
    QTRY_VERIFY(bar->isVisible());
    const QImage picture = button->grab().toImage();
    QCOMPARE(picture.size(), QSize(80, 80));
    // The bar is the bottom 4 pixel rows: the left half filled, the right half its track.
    for (int y : {76, 79}) {
        // At 50 percent the fill covers the first 40 of 80 columns. The samples stop at 38 and
        // start again at 42, clear of the edge between the two colours, and rows 76 and 79 are the
        // first and last of the bar.
        for (int x : {2, 30, 38}) {
            QCOMPARE(QColor(picture.pixel(x, y)), QColor("#BDD731"));
        }
        for (int x : {42, 60, 77})
            QCOMPARE(QColor(picture.pixel(x, y)), QColor("#e5e5e5"));
    }
    // Row 74 lies above the bar, so this shows that the fill is not higher than its 4 rows.
    QVERIFY(QColor(picture.pixel(40, 74)) != QColor("#BDD731"));

    // A press leaves the pressed look until the pointer leaves the button.
    auto* content = title->parentWidget();
    // The mouse events go to the title's parent widget, not to the button, because that is where
    // the pressed look is handled.
    QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QCOMPARE(title->property("pressed"), QVariant(true));
    QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QCOMPARE(title->property("pressed"), QVariant(true));
    // The simulated press moves no real pointer, so the leave event has to be sent by hand.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(content, &leave);
    // The property is taken away altogether, not set to false, so the check is for an invalid
    // value.
    QVERIFY(!title->property("pressed").isValid());

    // Checked, the title darkens.
    button->setChecked(true);
    QCOMPARE(title->palette().color(title->foregroundRole()), QColor("#444444"));
}

// Context, source and id are the three arguments of the lookup. The texts are spread over two
// contexts, "MainWindow" and "Varnesk::MainWindow", and a text looked up under the wrong one is
// not found, even with the right wording.
void TestMainWindow::textsAreTranslated_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("id");
    const QList<QStringList> texts = {
        {"MainWindow", "&File", "STR_FL_CR_004_03_01"},
        {"MainWindow", "&Import...", "STR_FL_CR_004_03_01b"},
        {"MainWindow", "Quit", "STR_FL_CR_004_03_10"},
        {"MainWindow", "&Help", "STR_FL_CR_004_03_07"},
        {"MainWindow", "Help", "STR_FL_CR_004_03_08"},
        {"MainWindow", "About Morvel", "STR_FL_CR_004_03_09"},
        {"MainWindow", "Settings", "STR_G_DT_004_11"},
        {"Varnesk::MainWindow", "VIDEOS", "STR_FL_CR_006_01_03"},
        {"Varnesk::MainWindow", "PHOTOS", "STR_FL_CR_006_01_05"},
        {"Varnesk::MainWindow", "HIGHLIGHTS", "STR_FL_CR_007_01_01"},
        {"Varnesk::MainWindow", "MY STORY", "FL_CR_009_04"},
        {"Varnesk::MainWindow", "KORVANE OSTREL MORVEL", "STR_FL_CR_004_02_01"},
        {"Varnesk::MainWindow", "Are you sure you want to close Korvane Ostrel Morvel?", "STR_FL_CR_004_02_02"},
        {"Varnesk::MainWindow", "Yes", "STR_FL_CR_004_02_04"},
        {"Varnesk::MainWindow", "No", "STR_FL_CR_004_02_03"},
        {"Varnesk::MainWindow", "Import", "1E1BEE79-B13F-4B34-9628-FFB6CF146F66"},
        {"Varnesk::MainWindow", "Media files", "81D2DE4A-4C0E-423B-BC81-C0B49D76B73E"},
    };
    for (const QStringList& text : texts)
        QTest::newRow(qPrintable(text.at(0) + " " + text.at(1))) << text.at(0) << text.at(1) << text.at(2);
}

void TestMainWindow::textsAreTranslated()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, id);
    for (const char* locale : {"de_DE", "es_ES", "fr_FR", "it_IT", "nl_NL"}) {
        QTranslator translator;
        QVERIFY(translator.load(QString(":/language/translations/morvel_%1.qm").arg(locale)));
        // The translator is asked directly and is not installed in the application, so the other
        // tests keep their English texts. It returns an empty string when it finds no entry, and
        // that is what the check below looks for.
        const QString translated = translator.translate(qPrintable(context), qPrintable(source), qPrintable(id));
        QVERIFY2(!translated.isEmpty(), qPrintable(QString(locale) + ": " + source));
    }
}

void TestMainWindow::closeAsksWhileWorkRuns()
{
    if (RunAlone())
        return;
    OpenWindow();
    // The page name comes back in the question, which ends its message with "on the Busy page".
    m_window->PushContentView(new TestPage("Busy", true, true));

    // "No": the window stays as it was.
    AnswerNextQuestion("No");
    // close() returns false when the window refuses the close event, which is what "No" has to
    // bring about.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Busy"));
    QCOMPARE(m_questions, QStringList{"KORVANE OSTREL MORVEL"});
    // It says what runs.
    QCOMPARE(m_questionTexts,
             QStringList{"An export, import or update is running on the Busy page: quit and cancel it?"});
    QVERIFY(m_log->Contains("Dialog title: 'KORVANE OSTREL MORVEL', response: rejected"));

    // "Yes": it closes.
    AnswerNextQuestion("Yes");
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_questions.size(), 2);
    QVERIFY(m_log->Contains("Dialog title: 'KORVANE OSTREL MORVEL', response: accepted"));

    // Once accepted, a further close returns at once: no question, nothing cancelled again.
    m_window->show();
    // The log has to be empty here, since the accepted close may already have written the message
    // whose absence is checked below.
    m_log->Clear();
    QVERIFY(m_window->close());
    QTest::qWait(VarneskTest::ScaledMs(100));
    QCOMPARE(m_questions.size(), 2);
    QVERIFY(m_log->Contains("MainWindow::Close event."));
    QVERIFY(!m_log->Contains("LocalLibrary::CancelInitialize"));
}

void TestMainWindow::quitClosesLikeTheCloseButton()
{
    if (RunAlone())
        return;
    OpenWindow();
    auto* quit = m_window->findChild<QAction*>("actionQuit");
    QVERIFY(quit);
    QCOMPARE(quit->text(), QString("Quit"));
    QCOMPARE(quit->shortcut(), QKeySequence("Ctrl+Q"));
    // Qt binds a shortcut through the widgets its action belongs to. With the action on the window
    // itself, Ctrl+Q does not hang on the menu alone.
    QVERIFY(m_window->actions().contains(quit));
    m_window->PushContentView(new TestPage("Busy", true, true));

    // The same question as the close button, and "No" keeps the window.
    AnswerNextQuestion("No");
    quit->trigger();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_questions, QStringList{"KORVANE OSTREL MORVEL"});
    AnswerNextQuestion("Yes");
    quit->trigger();
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_log->Contains("MainWindow::Close event."));
}

// The video file and its database row are put in place before the window opens, so the library
// finds them while loading. Its highlights then go into the story, the first one muted, and after
// the signal the database is read to see that both changes were saved.
void TestMainWindow::quitSignalSavesTheChangedStory()
{
    if (RunAlone())
        return;
    const QString folder = QDir(Settings()->OriginalsPath()).filePath("20240101_100000");
    QVERIFY(QDir().mkpath(folder));
    const QString video = QDir(folder).filePath("KV_0001.MP4");
    QVERIFY(WriteCameraVideo(video));
    {
        // The block ends this database object before the window is made and works on the same data
        // folder.
        DbManager db(Settings()->AppDataPath(), nullptr);
        QVERIFY(db.InitDBManager());
        QVERIFY(db.InsertLocalMedia(DbManager::MediaDbEntry(QString(32, QChar('1')), {video}, 0, "SERIAL1",
                                                            QString(), QString(), QString(), QDateTime())));
    }
    OpenWindow();
    StoryManager* story = m_window->GetStoryManager();
    // The story is changed only after the saved one has been loaded, so the two do not mix.
    QTRY_VERIFY_WITH_TIMEOUT(story->IsSavedStoryLoaded(), VarneskTest::ScaledMs(30000));
    // value() gives an empty list for a path the library does not know, so the next check also
    // shows that the video was loaded.
    const LibraryHighlight::List highlights = m_window->GetLocalLibrary()->GetLocalHighlights().value(video);
    QVERIFY(!highlights.isEmpty());
    story->AddHighlightsToStory(highlights);
    story->MuteHighlight(0, true);

    // As the program wires it: a termination request closes the window without a question,
    // and the close saves the changed story.
    QuitSignalWatcher watcher;
    // Without an active watcher the SIGTERM raised below would have its default effect and end the
    // test process.
    QVERIFY(watcher.IsActive());
    connect(&watcher, SIGNAL(QuitRequested(int)), m_window.get(), SLOT(CloseWithoutPrompt()));
    m_window->PushContentView(new TestPage("Busy", true, true));
    QCOMPARE(::raise(SIGTERM), 0);
    // The signal is turned into a close with the help of the event loop, which this waiting check
    // keeps running.
    QTRY_VERIFY(!m_window->isVisible());
    QVERIFY(m_questions.isEmpty());
    QVERIFY(m_log->Contains("Quit requested by signal 15."));
    const QString db = QDir(Settings()->AppDataPath()).filePath("KorvaneOstrelMorvel.db");
    QCOMPARE(VarneskTest::Sql(db, "select count(*) from story_highlight"), QString::number(highlights.size()));
    // The muted highlight was the first, so it is the row with order number 0, and muting is
    // stored as a volume of 0.
    QCOMPARE(VarneskTest::Sql(db, "select audio_volume from story_highlight where order_num = 0"), QString("0.0"));
}

void TestMainWindow::storyAtRestClosesWithoutAQuestion()
{
    if (RunAlone())
        return;
    const QString folder = QDir(Settings()->OriginalsPath()).filePath("20240101_100000");
    QVERIFY(QDir().mkpath(folder));
    const QString video = QDir(folder).filePath("KV_0001.MP4");
    QVERIFY(WriteCameraVideo(video));
    {
        DbManager db(Settings()->AppDataPath(), nullptr);
        QVERIFY(db.InitDBManager());
        QVERIFY(db.InsertLocalMedia(DbManager::MediaDbEntry(QString(32, QChar('1')), {video}, 0, "SERIAL1",
                                                            QString(), QString(), QString(), QDateTime())));
    }
    OpenWindow();
    StoryManager* story = m_window->GetStoryManager();
    QTRY_VERIFY_WITH_TIMEOUT(story->IsSavedStoryLoaded(), VarneskTest::ScaledMs(30000));
    const LibraryHighlight::List highlights = m_window->GetLocalLibrary()->GetLocalHighlights().value(video);
    QVERIFY(!highlights.isEmpty());
    story->AddHighlightsToStory(highlights);

    // Nothing runs: a story with items is saved by the close, not asked about.
    QVERIFY(!m_window->IsLenghtyOperationInProgress());
    // A "No" stands ready on purpose: if a question did come, the close would be refused and the
    // title recorded, and the checks below would fail instead of the test hanging in the dialog.
    AnswerNextQuestion("No");
    QVERIFY(m_window->close());
    QTest::qWait(VarneskTest::ScaledMs(100));
    QVERIFY(m_questions.isEmpty());
    const QString db = QDir(Settings()->AppDataPath()).filePath("KorvaneOstrelMorvel.db");
    QCOMPARE(VarneskTest::Sql(db, "select count(*) from story_highlight"), QString::number(highlights.size()));
}

void TestMainWindow::closeWithoutPromptCancelsALoadingLibrary()
{
    if (RunAlone())
        return;
    CloseWhileTheLibraryLoads(false);
}

void TestMainWindow::closeAsTheLibraryLoadEndsTakesNoMoreOfIt()
{
    // On a busy machine the whole load may be read before the window hears of its first
    // video: what was read and the end of the load still come in after the close.
    if (RunAlone())
        return;
    CloseWhileTheLibraryLoads(true);
}

// Both variants close from inside the signal for the first loaded video. With `loadsDone` the
// workers have finished reading but their results still wait for the main thread; without it the
// reading itself may still be going on. In both cases the library must end up incomplete and never
// report itself as initialized.
void TestMainWindow::CloseWhileTheLibraryLoads(bool loadsDone)
{
    // 300 library videos: copies of one camera video in an import folder, one row each.
    const QString folder = QDir(Settings()->OriginalsPath()).filePath("20240101_100000");
    QVERIFY(QDir().mkpath(folder));
    const QString first = QDir(folder).filePath("KV_0001.MP4");
    QVERIFY(WriteCameraVideo(first));
    constexpr int KVideos = 300;
    {
        DbManager db(Settings()->AppDataPath(), nullptr);
        QVERIFY(db.InitDBManager());
        for (int i = 1; i <= KVideos; ++i) {
            const QString path = QDir(folder).filePath(QString("KV_%1.MP4").arg(i, 4, 10, QChar('0')));
            // The first file is the one written above; the other 299 are copies of it.
            if (i > 1)
                QVERIFY(QFile::copy(first, path));
            // The id is the number in hexadecimal, padded to 32 digits, so each row has its own:
            // 300 ends in 12c, while its file is KV_0300.MP4.
            const QString id = QString("%1").arg(i, 32, 16, QChar('0'));
            QVERIFY(db.InsertLocalMedia(
                DbManager::MediaDbEntry(id, {path}, 0, "SERIAL1", QString(), QString(), QString(), QDateTime())));
        }
    }

    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    LocalLibrary* library = m_window->GetLocalLibrary();
    // The spies and the connection below are set before Show, so the first video cannot slip past
    // them.
    QSignalSpy loaded(library, SIGNAL(LibraryMediaLoaded(LibraryMedia)));
    QSignalSpy initialized(library, SIGNAL(LibraryInitialized(LibraryMediaList)));
    // The window closes as soon as the first video has come in, from the signal itself: the
    // others are then still on their way, however quickly this machine reads them.
    bool closed = false;
    connect(library, &LocalLibrary::LibraryMediaLoaded, this, [&] {
        if (closed)
            return;
        // Set before the work below, so a further video signal that arrives while the window
        // closes does not start a second close.
        closed = true;
        // This blocks the main thread, so what the workers deliver through the event loop stays
        // queued until the close is done.
        if (loadsDone)
            QVERIFY(QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(30000)));
        // Work on the stack that would bring the question, were it asked.
        m_window->PushContentView(new TestPage("Busy", true, true));
        AnswerNextQuestion("No");
        // Cleared right before the close, so the cancel message looked for later can only come
        // from this close or after it.
        m_log->Clear();
        m_window->CloseWithoutPrompt();
    });
    m_window->Show();
    QVERIFY(loaded.wait(VarneskTest::ScaledMs(30000)));
    QVERIFY(closed);
    QVERIFY(initialized.isEmpty());
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_questions.isEmpty());
    QVERIFY(m_log->Contains("LocalLibrary::CancelInitialize"));
    // The load stopped before its end: once every job has ended and its results were
    // delivered, not every video made it into the library.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(30000)));
    // The pool being done does not mean its results have arrived. This wait runs the event loop to
    // let them in, and only then does the size of the library say anything.
    QTest::qWait(VarneskTest::ScaledMs(100));
    QVERIFY2(library->GetLibraryMediaList().size() < KVideos,
             qPrintable(QString::number(library->GetLibraryMediaList().size())));
    QVERIFY(initialized.isEmpty());
    QVERIFY(!m_log->Contains("Library highlights initialized."));
}

void TestMainWindow::importPickedFilesThenClose()
{
    if (RunAlone())
        return;
    QTemporaryDir picked;
    QStringList paths;
    for (const char* name : {"KV_0101.MP4", "KV_0102.MP4"}) {
        paths << QDir(picked.path()).filePath(name);
        QVERIFY(WriteCameraVideo(paths.last()));
    }
    OpenWindow();
    // The import starts after the library has finished loading, so the loading is not what the
    // close has to stop at the end.
    QTRY_VERIFY_WITH_TIMEOUT(m_log->Contains("Library initialized."), VarneskTest::ScaledMs(10000));

    m_window->findChild<QAction*>("actionImport")->trigger();
    auto* dialog = m_window->findChild<QFileDialog*>("selectFilesDialog");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The dialog is not modal, so the trigger returned at once and the test can work the dialog
    // from here.
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QVERIFY2(dialog->nameFilters().join(" ").contains("*.MP4") && dialog->nameFilters().join(" ").contains("*.mp4"),
             qPrintable(dialog->nameFilters().join(" | ")));
    QVERIFY(m_log->Contains("Import From Folder action clicked"));

    dialog->setDirectory(picked.path());
    // Several names go in as quoted strings separated by a space, the form in which the file
    // dialog itself writes a multiple selection. The count below confirms that both were
    // understood.
    dialog->selectFile("\"KV_0101.MP4\" \"KV_0102.MP4\"");
    QCOMPARE(dialog->selectedFiles().size(), 2);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object
    // system.
    QMetaObject::invokeMethod(dialog, "accept");

    const QString db = QDir(Settings()->AppDataPath()).filePath("KorvaneOstrelMorvel.db");
    QTRY_COMPARE_WITH_TIMEOUT(Sql(db, "select count(*) from movie"), QString("2"), VarneskTest::ScaledMs(30000));
    QStringList copies = FilesBelow(Settings()->OriginalsPath());
    // The folder is listed anew at each try, and the assignment keeps the last list, so the loop
    // below goes over exactly the two files that ended the wait.
    QTRY_COMPARE_WITH_TIMEOUT((copies = FilesBelow(Settings()->OriginalsPath())).size(), 2, VarneskTest::ScaledMs(10000));
    for (const QString& copy : copies) {
        // The import puts the copies into a folder of its own choice but keeps the file names, so
        // the name is what leads back to the original.
        const QString original = QDir(picked.path()).filePath(QFileInfo(copy).fileName());
        QCOMPARE(VarneskTest::RunProcess("cmp", {original, copy}), 0);
    }

    // Right after the import the library's highlight loader runs for the new videos; the
    // close stops it, so nothing reads camera files once the file manager goes.
    m_log->Clear();
    QVERIFY(m_window->close());
    const QString log = m_log->Text();
    QVERIFY(log.indexOf("MainWindow::Close event.") >= 0);
    // indexOf gives -1 for a missing text, so this one comparison fails both when the cancel is
    // absent and when it comes before the close event.
    QVERIFY2(log.indexOf("LocalLibrary::CancelInitialize") > log.indexOf("MainWindow::Close event."), qPrintable(log));
    // The very short limit is the point: the close must already have stopped the background work,
    // not merely left it to finish.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20)));
    // The file manager is released while the closed window still exists, with no job left that
    // could use it. A new one is made at once because cleanup has yet to destroy the window and
    // main releases the manager again at the end.
    VideoFilesManager::Release();
    VideoFilesManager::Instance();
}

// The order of construction matters: the test environment comes before the application and
// outlives it, and the file manager is made before the first test and released while the
// application still exists. The result is returned as the exit code, which RunAlone reads in the
// parent process.
int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestMainWindow test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_main_window.moc"
