// Camera cards in the main window, offscreen, over a device manager on the folder disk
// service and a private home: the card's page and side button, removal and rename, the
// in-use test, the import from the card, deletion from the card, eject and format.
#include "Accordion.h"
#include "CameraMediaListView.h"
#include "CameraView.h"
#include "ContentPageTitle.h"
#include "DeviceManager.h"
#include "DiskDescription.h"
#include "FolderDiskService.h"
#include "LibraryMediaListView.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MediaFilesModel.h"
#include "MyLibraryVideosView.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelContextMenu.h"
#include "OstrelMorvelSettings.h"
#include "PhotoView.h"
#include "PopUpDialog.h"
#include "RegisteredUser.h"
#include "SDCardSideMenuButton.h"
#include "OpenFiles.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Varnesk;

using VarneskTest::Sql;

namespace {

// Appends "1" to the disk's device to name its volume: Disk("sdb", ...) gives wholeDisk "sdb" and
// volumeDevice "sdb1". The tests remove, move and rename a volume by that second name, so the
// suffix here and their literals must stay in step.
DiskDescription Disk(const QString& device, const QString& path, const QString& name)
{
    DiskDescription disk;
    disk.volumeDevice = device + "1";
    disk.wholeDisk = device;
    disk.volumePath = path;
    disk.volumeName = name;
    disk.vendor = "Generic";
    disk.fileSystem = "ExFAT";
    return disk;
}

// Writes a card with the card fixture tool; false when it fails. Unsupported videos carry
// the camera's header and previews, but no decoder takes their movie.
bool WriteCard(const QString& folder, int videos, int photos, int bursts, int continuous, int unsupported = 0)
{
    QByteArray out;
    // The four kinds of media go to the tool as decimal text, in pairs of option and value.
    // RunProcess waits for the exit status, so the folder is complete once this function returns.
    const int status = VarneskTest::RunProcess(
        VarneskTest::TestEnvironment::BinPath("card-fixture"),
        {folder, "--videos", QString::number(videos), "--photos", QString::number(photos), "--burst",
         QString::number(bursts), "--continuous", QString::number(continuous), "--unsupported",
         QString::number(unsupported)},
        &out);
    // The tool's output is shown just on failure, since the caller's QVERIFY would otherwise
    // report no more than false.
    if (status != 0)
        qWarning() << out;
    return status == 0;
}

// Returns full paths that begin with root, searched through the subfolders. A missing folder gives
// an empty list, so a size of 0 can also mean that the folder itself is gone.
QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The directory iterator gives no fixed order. Sorting lets two listings be compared with each
    // other and makes first() pick the same file on each run.
    files.sort();
    return files;
}

// Keeps every worker of the global pool busy until released, so that work handed to the
// pool meanwhile waits.
class PoolHold
{
public:
    // Starts as many blocking tasks as the pool has threads, for instance 8 tasks for 8 threads,
    // and each waits for one permit. Work started later has to queue behind them.
    PoolHold()
        : m_gate(std::make_shared<QSemaphore>())
        , m_workers(QThreadPool::globalInstance()->maxThreadCount())
    {
        // The workers share the gate: it outlives this hold until the last one is through.
        for (int i = 0; i < m_workers; ++i)
            QThreadPool::globalInstance()->start([gate = m_gate]() { gate->acquire(); });
    }
    // Gives one permit per blocked task, so the pool is free again. It does not wait for the tasks
    // to end, which is why they hold the semaphore through their own shared pointer.
    ~PoolHold() { m_gate->release(m_workers); }

private:
    std::shared_ptr<QSemaphore> m_gate;
    // Read once at construction, so the number of permits released equals the number of tasks
    // started even if the pool's maximum changes in between.
    int m_workers;
};

} // namespace

// Qt Test calls init() and cleanup() around each test and each data row, so a row starts with its
// own card folder, device manager and window. The log capture, the answer timer and the library in
// the private home last for the whole run, so tests that look at the library compare it with what
// was there before.
class TestCameraCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cardPageAndButton();
    void twoCardsAndRemoval();
    void renameRebuildsPageAndButton();
    void cameraInUseComparesWholeFolders();
    void deleteQuestionTitles_data();
    void deleteQuestionTitles();
    void importFromTheCard();
    void duplicateQuestions_data();
    void duplicateQuestions();
    void ejectAndFormat();
    void busyUserGetsTheButtonOnly_data();
    void busyUserGetsTheButtonOnly();
    void removalEndsTheDeleteQuestion();
    void removalDuringTheButtonsQuestionAndMenu();
    void stopImport_data();
    void stopImport();
    void interruptedImport_data();
    void interruptedImport();
    void deleteAfterImportTakesWholeSeries();
    void formatEmptiesThePage();
    void showInFileManager_data();
    void showInFileManager();
    void cardDuringRegistrationShowsAfterwards();
    void removalWhilePhotoPageShown_data();
    void removalWhilePhotoPageShown();
    void successfulEject();
    void refusedWhileInUse_data();
    void refusedWhileInUse();
    void importActionWaitsForEveryCount();
    void removalDuringImportQuestions_data();
    void removalDuringImportQuestions();

private:
    // Makes the device manager over the folder disk service, runs beforeWindow (connections
    // made there come ahead of the window's), then opens the window.
    void OpenWindow(const std::function<void()>& beforeWindow = {});
    // Attaches the card folder as a volume and waits for its page to finish its search.
    CameraView* Attach(const QString& device, const QString& path, const QString& name = "KV_CAM");
    // Sorts on each call and returns plain pointers, which dangle once a card is removed. Tests
    // that outlive a removal keep the button in a QPointer.
    QList<SDCardSideMenuButton*> CardButtons() const;
    // The tests ask for two grids by object name: "newFilesView" for media not yet imported and
    // "importedFilesView" for the rest. An unknown name gives null.
    CameraMediaListView* Grid(CameraView* page, const char* name) const
    {
        return page->findChild<CameraMediaListView*>(name);
    }
    // Queues an answer for the next modal question: the button with that text ("<Escape>":
    // the key). Questions are answered in order and their titles noted in m_questions.
    void AnswerNextQuestion(const QString& button);
    // Slot of m_answerer. It handles at most one question per tick and leaves a dialog open when
    // no answer is queued, which the removal tests depend on.
    void AnswerQuestionOnScreen();
    // Queues the answers, runs what asks, waits until every answer was given and returns the
    // titles of the questions asked meanwhile.
    QStringList Answer(const QStringList& answers, const std::function<void()>& ask);
    // Presses the page's Import with the answers queued and waits for the import's end when
    // one started; returns the titles of the questions asked.
    QStringList ImportSelected(CameraView* page, const QStringList& answers);
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }

    // Made once in initTestCase() and shared by the tests, so a test clears it before the step
    // whose messages it wants to check.
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QTemporaryDir> m_cards;
    // Valid only as long as m_manager, which is built over it. cleanup() clears it together with
    // the manager and does not delete it itself.
    FolderDiskService* m_service = nullptr;
    QSharedPointer<DeviceManager> m_manager;
    std::unique_ptr<MainWindow> m_window;
    // Titles in upper case, in the order in which the questions were answered. The helpers also
    // add "no button ..." and "not asked: ..." entries here, so a missing button or question shows
    // up as a plain difference in the comparison of lists.
    QStringList m_questions;
    // Answers not yet used, first in, first out. An entry is a button's exact text or "<Escape>".
    QStringList m_answers;
    // Called with each question on screen, before it is answered.
    std::function<void(PopUpDialog*)> m_onQuestion;
    // Polls for a modal question. Its ticks also arrive inside the nested event loop of a dialog,
    // where the test function itself is blocked and could not press a button.
    QTimer m_answerer;
};

void TestCameraCards::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    m_answerer.setInterval(20);
    connect(&m_answerer, &QTimer::timeout, this, &TestCameraCards::AnswerQuestionOnScreen);
}

void TestCameraCards::init()
{
    m_cards = std::make_unique<QTemporaryDir>();
    m_questions.clear();
    m_answers.clear();
    m_answerer.start();
}

// Runs after a failed test as well, so it cannot count on how far the test came. The order
// matters: answers stop first, then the window goes before the manager it was given, and the card
// folder goes last.
void TestCameraCards::cleanup()
{
    // Answers queued for questions that never came go with the test.
    m_answerer.stop();
    m_answers.clear();
    // The callback may hold references to locals of the test that has just returned, as in
    // importFromTheCard(), so it must not be called again.
    m_onQuestion = nullptr;
    m_window.reset();
    m_manager.reset();
    m_service = nullptr;
    // Pool tasks can still be reading or writing card files. They have to end before the temporary
    // folder is deleted on the next line.
    QThreadPool::globalInstance()->waitForDone();
    m_cards.reset();
}

// Builds the three objects from the bottom up: disk service, device manager, window. It returns
// once a content page is shown and the manager is monitoring, and the tests attach their cards
// after that.
void TestCameraCards::OpenWindow(const std::function<void()>& beforeWindow)
{
    m_service = new FolderDiskService;
    m_manager = QSharedPointer<DeviceManager>(new DeviceManager(m_service, false));
    // An empty std::function is the default and counts as false; calling it would throw.
    if (beforeWindow)
        beforeWindow();
    m_window = std::make_unique<MainWindow>(m_manager, nullptr);
    VarneskTest::ShowAsRegisteredUser(*m_window);
    QTRY_VERIFY(m_window->getCurrentContentView() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsMonitoring(), VarneskTest::ScaledMs(20000));
}

// Returns null when the button does not come, the search does not end or no page belongs to the
// button. Callers check the result before using it, since a null page would crash the next line.
CameraView* TestCameraCards::Attach(const QString& device, const QString& path, const QString& name)
{
    // The count taken before the volume is added is also the index of the new button, because a
    // new card's button comes after the others: with one card attached, before is 1 and the new
    // button is at position 1.
    const int before = CardButtons().size();
    m_service->AddVolume(Disk(device, path, name));
    if (!QTest::qWaitFor([&] { return CardButtons().size() == before + 1; }, 10000))
        return nullptr;
    SDCardSideMenuButton* button = CardButtons().value(before);
    // The eject action becomes enabled when the page's first search is done, so it serves as the
    // sign that the grids can be examined.
    if (!QTest::qWaitFor([&] { return button->GetEjectAction()->isEnabled(); }, 20000))
        return nullptr;
    for (CameraView* page : m_window->findChildren<CameraView*>()) {
        // With several cards attached, the page is found through its link to the button and not by
        // title, as two cards may have the same name.
        if (page->GetSideMenuButton() == button)
            return page;
    }
    return nullptr;
}

QList<SDCardSideMenuButton*> TestCameraCards::CardButtons() const
{
    // In side-bar order.
    QList<SDCardSideMenuButton*> buttons = m_window->findChildren<SDCardSideMenuButton*>();
    QLayout* layout = m_window->findChild<QWidget*>("sideBarWidget")->layout();
    // findChildren() follows the object tree, which need not match the order on screen. The
    // position in the layout decides here, so index 0 is the uppermost card.
    std::sort(buttons.begin(), buttons.end(),
              [layout](QWidget* a, QWidget* b) { return layout->indexOf(a) < layout->indexOf(b); });
    return buttons;
}

// Unlike Answer(), this neither waits for the question nor complains when it does not come. It
// suits questions whose appearance depends on timing, and cleanup() drops what is left.
void TestCameraCards::AnswerNextQuestion(const QString& buttonText)
{
    m_answers << buttonText;
}

void TestCameraCards::AnswerQuestionOnScreen()
{
    auto* box = qobject_cast<PopUpDialog*>(QApplication::activeModalWidget());
    // A modal widget of another class is left alone, and so is a dialog that is not yet visible;
    // the next tick looks again.
    if (m_answers.isEmpty() || !box || !box->isVisible())
        return;
    // The answer is removed from the queue before it is used, so a later tick cannot give it a
    // second time. An empty queue is also what Answer() waits for.
    const QString buttonText = m_answers.takeFirst();
    if (m_onQuestion)
        m_onQuestion(box);
    // The dialog shows its title in upper case.
    m_questions << box->GetDialogTitle().toUpper();
    if (buttonText == "<Escape>") {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    }
    // The text must match exactly, and hidden buttons are passed over, since a dialog may contain
    // buttons that it does not offer for this question.
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->text() == buttonText) {
            button->click();
            return;
        }
    }
    // Without a matching button the dialog would stay open and block the test. The note makes the
    // comparison of titles fail, and the rejection lets the test go on to that point.
    m_questions << "no button " + buttonText;
    box->reject();
}

// ask() may block in a modal dialog until m_answerer has answered it, or may return first and have
// its question come later; the wait afterwards covers the second case. Checks inside ask() end
// just the lambda, and Qt Test still records the failure.
QStringList TestCameraCards::Answer(const QStringList& answers, const std::function<void()>& ask)
{
    // Earlier titles stay in m_questions. With one title noted before and two questions asked now,
    // mid(1) returns those two.
    const int before = m_questions.size();
    m_answers << answers;
    ask();
    if (!QTest::qWaitFor([this] { return m_answers.isEmpty(); }, 20000))
        m_questions << "not asked: " + m_answers.join(", ");
    // An answer left over here would otherwise be given to some later, unrelated question.
    m_answers.clear();
    return m_questions.mid(before);
}

QStringList TestCameraCards::ImportSelected(CameraView* page, const QStringList& answers)
{
    return Answer(answers, [page]() {
        // Both spies exist before the click, because questions asked during the click run an event
        // loop in which the import can start and even end.
        QSignalSpy started(page, &CameraView::ImportStarted);
        QSignalSpy finished(page, &CameraView::ImportFinished);
        page->findChild<QPushButton*>("buttonImportSelected")->click();
        // A cancelled question starts no import, so there is nothing to wait for. An import that
        // already ended must not be waited for either, as its signal will not come again.
        if (!started.isEmpty() && finished.isEmpty())
            QVERIFY(finished.wait(VarneskTest::ScaledMs(60000)));
    });
}

void TestCameraCards::cardPageAndButton()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 3, 2, 1, 0));
    OpenWindow();

    // Eject and format wait for the page's first search.
    bool ejectEnabledAtConnection = true;
    // Connected after OpenWindow(), so this runs after the window's own handler and sees the
    // button that handler made. A missing button counts as enabled, and the flag starts as true,
    // so the test also fails if the signal does not arrive.
    connect(m_manager.data(), &DeviceManager::CameraConnected, this, [&]() {
        const QList<SDCardSideMenuButton*> buttons = CardButtons();
        ejectEnabledAtConnection = buttons.isEmpty() || buttons.first()->GetEjectAction()->isEnabled() ||
                                   buttons.first()->GetFormatAction()->isEnabled();
    });
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    QVERIFY(!ejectEnabledAtConnection);
    QCOMPARE(m_window->getCurrentContentView(), page);
    QVERIFY(CardButtons().first()->isChecked());
    QCOMPARE(CardButtons().first()->GetTitle(), QString("KV_CAM"));
    QCOMPARE(page->findChild<QLabel*>("labelTitle")->text(), QString("KV_CAM"));
    // 3 videos, 2 photos and one burst series.
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 6);
    QCOMPARE(Grid(page, "importedFilesView")->ItemCount(), 0);
    QVERIFY(CardButtons().first()->GetFormatAction()->isEnabled());
    QVERIFY(!page->findChild<QWidget*>("serachingForFilesLabel")->isVisible());
    // For a look by eye: the window with the card page as a picture.
    const QString shot = qEnvironmentVariable("VARNESK_CARD_PAGE_SHOT");
    if (!shot.isEmpty()) {
        m_window->resize(1280, 800);
        QTest::qWait(1500);
        m_window->grab().save(shot);
    }
}

void TestCameraCards::twoCardsAndRemoval()
{
    const QString first = m_cards->filePath("KV_CAM");
    const QString second = m_cards->filePath("KV_CAM2");
    QVERIFY(WriteCard(first, 1, 0, 0, 0));
    QVERIFY(WriteCard(second, 1, 0, 0, 0));
    OpenWindow();
    CameraView* one = Attach("sdb", first);
    CameraView* two = Attach("sdc", second, "KV_CAM2");
    // Both pointers are checked before the counts, so a card that failed to attach is reported
    // here and not as a wrong number of buttons.
    QVERIFY(one && two);
    QCOMPARE(CardButtons().size(), 2);
    QCOMPARE(CardButtons().at(0)->GetTitle(), QString("KV_CAM"));
    QCOMPARE(CardButtons().at(1)->GetTitle(), QString("KV_CAM2"));
    // Both above the settings button, below the line.
    auto* settings = m_window->findChild<QPushButton*>("buttonSettings");
    auto* line = m_window->findChild<QWidget*>("line");
    QLayout* layout = m_window->findChild<QWidget*>("sideBarWidget")->layout();
    // indexOf() gives the position in the side bar, so the two checks place each card button
    // strictly between the line and the settings button.
    for (SDCardSideMenuButton* button : CardButtons()) {
        QVERIFY(layout->indexOf(button) > layout->indexOf(line));
        QVERIFY(layout->indexOf(button) < layout->indexOf(settings));
    }
    // The newest card is in front; the first card's button shows its page.
    QCOMPARE(m_window->getCurrentContentView(), two);
    CardButtons().at(0)->click();
    QCOMPARE(m_window->getCurrentContentView(), one);

    // The QPointer turns null when the page is destroyed. The plain pointer one must not be used
    // after the removal.
    QPointer<CameraView> gone(one);
    m_service->RemoveVolume("sdb1");
    QTRY_VERIFY(!gone);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    QCOMPARE(CardButtons().size(), 1);
    // Removal of a card whose page is not shown leaves the stack alone.
    m_service->RemoveVolume("sdc1");
    QTRY_COMPARE(CardButtons().size(), 0);
    // VIDEOS was already in front after the first removal, so the second one must change nothing
    // but the number of buttons.
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
}

void TestCameraCards::renameRebuildsPageAndButton()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    // Held in a QPointer, since the rename destroys this page and builds another; the test waits
    // for exactly that.
    QPointer<CameraView> old(Attach("sdb", volume));
    QVERIFY(old);
    // A scrub across the video's thumbnail opens the video; the mouse stays on it.
    CameraMediaListView* grid = Grid(old, "newFilesView");
    QTRY_COMPARE(grid->ItemCount(), 1);
    const QRect thumbnail = grid->visualRect(grid->model()->index(0, 0));
    QVERIFY(thumbnail.isValid());
    // Moves in quarters of the width. A thumbnail 200 pixels wide gets moves at 2, 52, 102 and 152
    // from its left edge; the next step, 202, is past the right edge and ends the loop.
    for (int x = thumbnail.left() + 2; x < thumbnail.right(); x += thumbnail.width() / 4) {
        const QPoint at(x, thumbnail.center().y());
        QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // The event goes straight to the viewport, because the offscreen run has no real pointer
        // to move. No later move leaves the thumbnail, so the page gets no hint to let the video
        // go.
        QApplication::sendEvent(grid->viewport(), &move);
    }
    // Makes sure that the scrub really opened a file of the card. Without this, the check at the
    // end that nothing is held would pass without proving anything.
    QVERIFY(!VarneskTest::HeldFilesUnder(volume).isEmpty());

    const QString renamed = m_cards->filePath("KV_RENAMED");
    // The folder on disk moves first, so that the new path exists when the service reports it.
    // Path and name then change in two separate steps, as two notices about the same volume.
    QVERIFY(QDir().rename(volume, renamed));
    m_service->ChangeVolumePath("sdb1", renamed);
    m_service->ChangeVolumeName("sdb1", "<b>x</b>");
    QTRY_VERIFY(!old);
    QTRY_COMPARE(CardButtons().size(), 1);
    SDCardSideMenuButton* button = CardButtons().first();
    QTRY_COMPARE(button->GetTitle(), QString("<b>x</b>"));
    // Shown as those characters, never as markup.
    for (QLabel* label : button->findChildren<QLabel*>()) {
        // The button may have other labels, so the format is checked just on the one that shows
        // the name.
        if (label->text() == "<b>x</b>")
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    // The old page is gone by now and one card is attached, so the window's CameraView is the
    // rebuilt one.
    CameraView* page = m_window->findChild<CameraView*>();
    QVERIFY(page);
    QCOMPARE(page->findChild<QLabel*>("labelTitle")->text(), QString("<b>x</b>"));
    QCOMPARE(page->findChild<QLabel*>("labelTitle")->textFormat(), Qt::PlainText);
    // The rebuilt page is not brought to the front.
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 1);
    // Once the rebuilt page's search is done, the page at rest holds no file of the card,
    // under the old path or the new one.
    QTRY_VERIFY_WITH_TIMEOUT(button->GetEjectAction()->isEnabled(), VarneskTest::ScaledMs(20000));
    // Files are closed some time after their last use, so the check allows five times the idle
    // time KIdleCloseMs. Both paths are searched because a file opened before the rename may be
    // listed under either.
    QTRY_VERIFY2_WITH_TIMEOUT((VarneskTest::HeldFilesUnder(volume) + VarneskTest::HeldFilesUnder(renamed)).isEmpty(),
                              qPrintable((VarneskTest::HeldFilesUnder(volume) + VarneskTest::HeldFilesUnder(renamed)).join(", ")),
                              VarneskTest::ScaledMs(VideoFilesManager::KIdleCloseMs * 5));
}

void TestCameraCards::cameraInUseComparesWholeFolders()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    // A copy of the button's camera, used as the question to the window in each case below.
    const Camera camera = CardButtons().first()->GetCamera();
    QCOMPARE(m_window->getCurrentContentView(), page);

    struct Case
    {
        QString file;
        bool inUse;
    };
    // The first path lies in a neighbour folder whose name begins like the card's: "KV_CAM2"
    // starts with "KV_CAM". A comparison of bare text prefixes would wrongly call the card in use.
    // The last case stands for a page that uses no file.
    const Case cases[] = {
        {volume + "2/DCIM/100KVCAM/M0010001.MP4", false},
        {volume + "/DCIM/100KVCAM/M0010001.MP4", true},
        {QString(), false},
    };
    for (const Case& c : cases) {
        page->SetFileInUse(c.file);
        QVERIFY2(m_window->IsCameraInUse(camera) == c.inUse, qPrintable(c.file));
    }
    // Eject is refused while a page uses a file of the card.
    page->SetFileInUse(volume + "/DCIM/100KVCAM/M0010001.MP4");
    QCOMPARE(Answer({"OK"}, [this] { CardButtons().first()->OnEjectRequested(); }),
             QStringList{"CAN'T EJECT SD CARD"});
    // The refusal must leave the card attached, not just show its message.
    QVERIFY(m_manager->NumberOfConnectedCameras() == 1);
    page->SetFileInUse(QString());
}

void TestCameraCards::deleteQuestionTitles_data()
{
    QTest::addColumn<int>("videos");
    QTest::addColumn<int>("continuous");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("filesLeft");
    // The last column counts files below DCIM. For these rows it also tells what the grid holds:
    // one file left means one item, none left means an empty grid.
    QTest::newRow("one video, no") << 1 << 0 << "DELETE FILE" << "No" << 1;
    QTest::newRow("one video, yes") << 1 << 0 << "DELETE FILE" << "Yes" << 0;
    QTest::newRow("twelve-photo series, yes") << 0 << 1 << "DELETE FILES (12)" << "Yes" << 0;
}

void TestCameraCards::deleteQuestionTitles()
{
    QFETCH(int, videos);
    QFETCH(int, continuous);
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(int, filesLeft);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, videos, 0, 0, continuous));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    // Each row puts one item on the card, either a video or a series of twelve photos, since a
    // series is listed as a single item.
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 1);
    page->SelectAll();
    auto* deleteButton = page->findChild<QPushButton*>("buttonDelete");
    // The number on the buttons counts files and not items, so the one selected series gives
    // "Delete (12)". For a single file the number is left out.
    QCOMPARE(deleteButton->text(), continuous ? QString("Delete (12)") : QString("Delete"));
    QCOMPARE(page->findChild<QPushButton*>("buttonImportSelected")->text(),
             continuous ? QString("Import (12)") : QString("Import"));
    QCOMPARE(Answer({answer}, [deleteButton] { deleteButton->click(); }), QStringList{title});
    QTRY_COMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), filesLeft);
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), filesLeft > 0 ? 1 : 0);
    // Waits until the page accepts input again, which it must do after a refusal as well as after
    // a finished deletion.
    QTRY_VERIFY(page->findChild<QWidget*>("cameraViewWidget")->isEnabled());
}

void TestCameraCards::importFromTheCard()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 3, 0, 0, 0));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    CameraMediaListView* fresh = Grid(page, "newFilesView");
    QTRY_COMPARE(fresh->ItemCount(), 3);
    const QStringList cardFiles = FilesBelow(QDir(volume).filePath("DCIM"));
    // Three videos make three files, so the later comparisons can count files and items alike.
    QCOMPARE(cardFiles.size(), 3);

    // Every state change of every thumbnail, in order.
    QMap<QString, QList<int>> states;
    connect(fresh->model(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row) {
            const auto item = fresh->model()->index(row, 0).data().value<MediaFileModelItem>();
            QList<int>& seen = states[item.GetMediaFile().GetFiles().value(0)];
            // Notes a state only when it differs from the one before, and skips a leading
            // ISNotImported. The reports not imported, queued, queued, importing, imported thus
            // become queued, importing, imported.
            if (seen.isEmpty() ? item.GetImportState() != ISNotImported : seen.last() != item.GetImportState())
                seen << item.GetImportState();
        }
    });
    SDCardSideMenuButton* button = CardButtons().first();
    QList<int> bar;
    connect(page, &CameraView::ImportPercentProgress, this, [&](int percent) { bar << percent; });
    QSignalSpy finished(page, &CameraView::ImportFinished);
    // The library outlives the single test, so its files are listed before the import and taken
    // out of the later listing.
    const QStringList earlier = FilesBelow(Settings()->OriginalsPath());

    auto* importAction = m_window->findChild<QAction*>("actionImport");
    QVERIFY(importAction->isEnabled());
    page->SelectAll();
    // The page behind the closing question no longer offers to stop the import.
    QStringList buttonsBehind;
    // Runs while the closing question is on screen and before it is answered, the one moment when
    // the page behind it can be examined. The names are collected in the order of the loop, which
    // the expected list below follows.
    m_onQuestion = [&](PopUpDialog*) {
        for (const char* name : {"buttonStopImport", "buttonImportSelected", "buttonSelectAll", "buttonDelete"}) {
            if (page->findChild<QPushButton*>(name)->isVisible())
                buttonsBehind << name;
        }
    };
    // The click returns while the import is still running, so the checks after it see the page in
    // mid-import. Waiting for the end inside the lambda keeps the queued Escape ready for the
    // closing question.
    const QStringList asked = Answer({"<Escape>"}, [&]() {
        page->findChild<QPushButton*>("buttonImportSelected")->click();
        QVERIFY(page->findChild<QPushButton*>("buttonStopImport")->isVisible());
        QVERIFY(page->IsImportInProgress());
        QVERIFY(!importAction->isEnabled());
        QCOMPARE(button->GetTitle(), QString("Importing..."));
        // A count taken meanwhile by other work (a highlight export) overlaps the import.
        m_window->EnableImport(false);
        QVERIFY(finished.wait(VarneskTest::ScaledMs(60000)));
    });
    QCOMPARE(asked, QStringList{"IMPORT COMPLETE"});
    m_onQuestion = nullptr;
    QCOMPARE(buttonsBehind, (QStringList{"buttonImportSelected", "buttonSelectAll", "buttonDelete"}));
    QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount(), 3);
    QCOMPARE(fresh->ItemCount(), 0);
    // The import has given its count back, but the one taken by EnableImport(false) is still open.
    // The action becomes enabled with the matching call on the next line.
    QVERIFY(!importAction->isEnabled());
    m_window->EnableImport(true);
    QVERIFY(importAction->isEnabled());
    QCOMPARE(button->GetTitle(), QString("KV_CAM"));
    QVERIFY(!bar.isEmpty());
    QCOMPARE(bar.last(), 100);
    // The percentage may repeat but must not fall, and the last value is 100.
    QVERIFY(std::is_sorted(bar.begin(), bar.end()));
    QCOMPARE(states.size(), 3);
    // Each of the three videos must go through the same three states, without skipping one or
    // falling back.
    for (const QList<int>& seen : qAsConst(states))
        QCOMPARE(seen, (QList<int>{ISQueued, ISImporting, ISImported}));
    // After the import, the page at rest holds no file of the card: the card can be
    // unmounted from elsewhere (a desktop's file manager, a camera watcher).
    QTRY_VERIFY2_WITH_TIMEOUT(VarneskTest::HeldFilesUnder(volume).isEmpty(), qPrintable(VarneskTest::HeldFilesUnder(volume).join(", ")),
                              VarneskTest::ScaledMs(VideoFilesManager::KIdleCloseMs * 5));

    // Escape keeps the originals; the copies are byte-identical and in the database.
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")), cardFiles);
    QStringList copies = FilesBelow(Settings()->OriginalsPath());
    for (const QString& old : earlier)
        copies.removeAll(old);
    QCOMPARE(copies.size(), 3);
    for (const QString& copy : copies) {
        // The last folder in the path must be eight digits, an underscore and six digits, with the
        // copy directly inside, as in "/20200102_030405/M0010001.MP4".
        QVERIFY(QRegularExpression("/\\d{8}_\\d{6}/[^/]+$").match(copy).hasMatch());
        // A copy keeps the name of its original, which is how the two are paired. cmp ends with
        // status 0 only when their bytes are equal.
        const QString original = QDir(volume).filePath("DCIM/100KVCAM/" + QFileInfo(copy).fileName());
        QCOMPARE(VarneskTest::RunProcess("cmp", {original, copy}), 0);
    }
    const QString db = QDir(Settings()->AppDataPath()).filePath("KorvaneOstrelMorvel.db");
    // Counts one movie row per video. The sum takes each file that was in the library before to
    // have a row of its own, so it matters which tests run ahead of this one.
    QCOMPARE(Sql(db, "select count(*) from movie").toInt(), earlier.size() + 3);
    // The VIDEOS page shows the copies.
    auto shownVideos = [this]() {
        QStringList shown;
        // The page spreads its videos over several grids, so the files of each of them are
        // gathered into one list.
        for (auto* libraryGrid : m_window->findChild<MyLibraryVideosView*>()->findChildren<LibraryMediaListView*>()) {
            for (int row = 0; row < libraryGrid->model()->rowCount(); ++row)
                shown << libraryGrid->model()->index(row, 0).data().value<MediaFileModelItem>().GetMediaFile().GetFiles();
        }
        return shown;
    };
    for (const QString& copy : copies)
        QTRY_VERIFY2(shownVideos().contains(copy), qPrintable(copy));

    // A second import of the same media, answered Delete: the originals go.
    Grid(page, "importedFilesView")->selectAll();
    // The first answer goes to the question about duplicates and the second to the closing
    // question. Delete then removes the originals although the copies had been made by the earlier
    // import too.
    QCOMPARE(ImportSelected(page, {"Import", "Delete"}), (QStringList{"IMPORT DUPLICATES", "IMPORT COMPLETE"}));
    QTRY_COMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 0);
    QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount(), 0);
}

void TestCameraCards::duplicateQuestions_data()
{
    // Every card video selected; some brought into the library first.
    QTest::addColumn<int>("videos");
    QTest::addColumn<int>("unsupported");
    QTest::addColumn<int>("alreadyImported");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<int>("copied");
    // In the rows, copied counts the files that this import adds. Three videos with one already
    // imported give 2 for new files only and 3 for all files, since a duplicate is then copied
    // again.
    QTest::newRow("mix, new files only") << 3 << 0 << 1 << QStringList{"Import New Files", "<Escape>"}
                                        << QStringList{"IMPORT DUPLICATES", "IMPORT COMPLETE"} << 2;
    QTest::newRow("mix, all files") << 3 << 0 << 1 << QStringList{"Import All Files", "<Escape>"}
                                    << QStringList{"IMPORT DUPLICATES", "IMPORT COMPLETE"} << 3;
    QTest::newRow("all imported, cancel") << 3 << 0 << 3 << QStringList{"Cancel"} << QStringList{"IMPORT DUPLICATES"}
                                          << 0;
    QTest::newRow("unsupported and new, supported ones")
        << 1 << 1 << 0 << QStringList{"Import Supported Files", "<Escape>"}
        << QStringList{"FILES NOT SUPPORTED", "IMPORT COMPLETE"} << 1;
    QTest::newRow("unsupported and new, cancel")
        << 1 << 1 << 0 << QStringList{"Cancel"} << QStringList{"FILES NOT SUPPORTED"} << 0;
    // The button that skips unsupported files leaves nothing to import here, so no import starts
    // and no closing question follows.
    QTest::newRow("only unsupported") << 0 << 1 << 0 << QStringList{"Import Supported Files"}
                                      << QStringList{"FILES NOT SUPPORTED"} << 0;
    // The two questions narrow the selection in turn: of three videos one is unsupported, which
    // leaves two, and one of those is already imported, which leaves one to copy.
    QTest::newRow("unsupported, imported and new")
        << 2 << 1 << 1 << QStringList{"Import Supported Files", "Import New Files", "<Escape>"}
        << QStringList{"FILES NOT SUPPORTED", "IMPORT DUPLICATES", "IMPORT COMPLETE"} << 1;
}

void TestCameraCards::duplicateQuestions()
{
    QFETCH(int, videos);
    QFETCH(int, unsupported);
    QFETCH(int, alreadyImported);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, questions);
    QFETCH(int, copied);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, videos, 0, 0, 0, unsupported));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    CameraMediaListView* fresh = Grid(page, "newFilesView");
    // Unsupported videos are listed with the others.
    QTRY_COMPARE(fresh->ItemCount(), videos + unsupported);

    // Serves the preparing import below. ImportSelected() has spies of its own for the import
    // under test.
    QSignalSpy finished(page, &CameraView::ImportFinished);
    if (alreadyImported > 0) {
        // Bring some of the media into the library first.
        MediaFileList some;
        for (int row = 0; row < fresh->ItemCount() && some.size() < alreadyImported; ++row) {
            const MediaFile media = fresh->model()->index(row, 0).data().value<MediaFileModelItem>().GetMediaFile();
            // Media marked as corrupt are passed over, so the preparing import asks nothing but
            // its closing question.
            if (!media.IsCorrupt())
                some << media;
        }
        QCOMPARE(Answer({"<Escape>"},
                        [&]() {
                            page->ImportFiles(some);
                            QVERIFY(finished.wait(VarneskTest::ScaledMs(60000)));
                        }),
                 QStringList{"IMPORT COMPLETE"});
        QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount(), alreadyImported);
    }
    // Counted after the preparation, so that the difference below covers the second import alone.
    const int before = FilesBelow(Settings()->OriginalsPath()).size();
    page->SelectAll();
    // Media imported before have moved to the other grid and must be selected there too, or the
    // question about duplicates would have no cause.
    Grid(page, "importedFilesView")->selectAll();
    QCOMPARE(ImportSelected(page, answers), questions);
    QCOMPARE(FilesBelow(Settings()->OriginalsPath()).size() - before, copied);
    for (const QString& copy : FilesBelow(Settings()->OriginalsPath()))
        QVERIFY2(!copy.contains("M002"), qPrintable(copy));
    // Holds for the cancelled rows too: a refused question must leave neither a running import nor
    // a disabled action behind.
    QVERIFY(!page->IsImportInProgress());
    QVERIFY(m_window->findChild<QAction*>("actionImport")->isEnabled());
}

void TestCameraCards::ejectAndFormat()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    QPointer<CameraView> page(Attach("sdb", volume));
    QVERIFY(page);
    SDCardSideMenuButton* button = CardButtons().first();

    // Format asks first; Cancel changes nothing.
    const int files = FilesBelow(volume).size();
    m_log->Clear();
    // The question carries the program's name as its title, so the title alone does not tell
    // format from eject. The log line checked next does.
    QCOMPARE(Answer({"Cancel"}, [button] { button->OnFormatRequested(); }), QStringList{"KORVANE OSTREL MORVEL"});
    QVERIFY(m_log->Contains("Dialog title: 'Format SD card', response: rejected"));
    QCOMPARE(FilesBelow(volume).size(), files);

    // A failed eject re-enables the page.
    // Unmounting refused: the card stays.
    m_service->SetUnmountFails(true);
    // The same title again, this time on the message that the eject failed. The page is disabled
    // during an eject, so the wait below checks that it comes back.
    QCOMPARE(Answer({"OK"}, [button] { button->OnEjectRequested(); }), QStringList{"KORVANE OSTREL MORVEL"});
    QVERIFY(page);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(button->GetTitle(), QString("KV_CAM"));

    // A failed format shows the problem; the page, while it exists, is enabled again.
    m_service->SetUnmountFails(false);
    m_service->SetFormatFails(true);
    // The format question is confirmed, and then the message about the failure is closed.
    // Unmounting has to succeed first, or the format itself would not be reached.
    QCOMPARE(Answer({"Format", "OK"}, [button] { button->OnFormatRequested(); }),
             (QStringList{"KORVANE OSTREL MORVEL", "PROBLEM FORMATTING SD CARD"}));
    // A failed format may take the card's page away, so its absence is accepted; a page that is
    // still there must be usable.
    QTRY_VERIFY(!page || page->isEnabled());
    // The card's settings could not be written back: their copy is kept, and the log says
    // where. It is this test's to remove.
    // (The program's name, and so the copy's, has spaces.)
    const QRegularExpressionMatch kept =
        QRegularExpression("kept at (.+?)\\s*$", QRegularExpression::MultilineOption).match(m_log->Text());
    QVERIFY2(kept.hasMatch(), qPrintable(m_log->Text()));
    // Removing the file also proves that the copy exists at the place the log names.
    QVERIFY(QFile::remove(kept.captured(1)));
}

void TestCameraCards::formatEmptiesThePage()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 2, 0, 0, 0));
    OpenWindow();
    QPointer<CameraView> page(Attach("sdb", volume));
    QVERIFY(page);
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 2);
    // Describes the volume after the format with the same device, folder and name, so the card can
    // come back as KV_CAM on the same page.
    m_service->SetFormattedVolume(Disk("sdb", volume, "KV_CAM"));
    // Made after Attach(), so the page's first search is not counted and the one expected signal
    // belongs to the search after the format.
    QSignalSpy initialized(page.data(), &CameraView::Initialized);
    QCOMPARE(Answer({"Format"}, [this] { CardButtons().first()->OnFormatRequested(); }),
             QStringList{"KORVANE OSTREL MORVEL"});
    QTRY_COMPARE_WITH_TIMEOUT(initialized.count(), 1, VarneskTest::ScaledMs(20000));
    // The page must be the same object as before, emptied and usable again, and not a rebuilt one.
    QVERIFY(page);
    QVERIFY(page->isEnabled());
    QCOMPARE(Grid(page, "newFilesView")->ItemCount(), 0);
    QCOMPARE(page->findChild<QStackedWidget*>("stackedWidget")->currentWidget()->objectName(),
             QString("emptyCameraViewWidget"));
    // A search after a format runs without the spinner.
    QVERIFY(page->findChild<QWidget*>("serachingForFilesLabel")->isHidden());
    QCOMPARE(CardButtons().first()->GetTitle(), QString("KV_CAM"));
    const QString shot = qEnvironmentVariable("VARNESK_CARD_PAGE_SHOT");
    if (!shot.isEmpty()) {
        m_window->resize(1280, 800);
        QTest::qWait(1500);
        // Goes beside the picture of the full card: "card.png" becomes "card-empty.png".
        m_window->grab().save(QString(shot).replace(".png", "-empty.png"));
    }
}

// Receives the addresses handed to the system's file manager.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name as text, so it has to stay a slot with one QUrl
    // argument, and a new name must also be given to setUrlHandler().
    void OnUrl(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

void TestCameraCards::showInFileManager_data()
{
    QTest::addColumn<bool>("withDcim");
    QTest::newRow("card folder") << true;
    QTest::newRow("root without DCIM") << false;
}

void TestCameraCards::showInFileManager()
{
    QFETCH(bool, withDcim);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    QVERIFY(Attach("sdb", volume));
    // Done after the card was attached, because the page and its button have to exist first; the
    // request must cope with a folder that disappeared since.
    if (!withDcim)
        QVERIFY(QDir(QDir(volume).filePath("DCIM")).removeRecursively());
    UrlCatcher catcher;
    // The handler applies to the whole process. It is taken back before the first check, since a
    // failed check returns at once and would leave a handler pointing to a destroyed catcher.
    QDesktopServices::setUrlHandler("file", &catcher, "OnUrl");
    CardButtons().first()->OnShowInFileSystemRequested();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first(), QUrl::fromLocalFile(withDcim ? volume + "/DCIM" : volume));
}

void TestCameraCards::busyUserGetsTheButtonOnly_data()
{
    QTest::addColumn<QString>("busy");
    QTest::newRow("video page on top") << "video page";
    QTest::newRow("photo page on top") << "photo page";
    QTest::newRow("modal dialog open") << "modal dialog";
}

// An idle user is taken to the new card's page, as cardPageAndButton() shows. Here something is in
// front already, and the card must not push it aside.
void TestCameraCards::busyUserGetsTheButtonOnly()
{
    QFETCH(QString, busy);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    ContentView* before = nullptr;
    std::unique_ptr<PopUpDialog> dialog;
    if (busy == "video page") {
        m_window->PushContentView(m_window->GetVideoView());
        before = m_window->GetVideoView();
    } else if (busy == "photo page") {
        // A photo from elsewhere (another card's folder).
        const QString other = m_cards->filePath("OTHER");
        QVERIFY(WriteCard(other, 0, 1, 0, 0));
        before = new PhotoView(FilesBelow(QDir(other).filePath("DCIM")).first());
        m_window->PushContentView(before);
    } else {
        dialog = std::make_unique<PopUpDialog>(m_window.get());
        // Shown with show() and not exec(), which would block the test. With no answer queued,
        // m_answerer leaves the dialog open.
        dialog->setModal(true);
        dialog->show();
        QTRY_VERIFY(QApplication::activeModalWidget() == dialog.get());
        before = m_window->getCurrentContentView();
    }
    // Makes sure the busy state is really there before the card arrives; otherwise the same
    // comparison after Attach() would mean little.
    QCOMPARE(m_window->getCurrentContentView(), before);
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    QCOMPARE(m_window->getCurrentContentView(), before);
    dialog.reset();
    // The button shows the card's page.
    CardButtons().first()->click();
    QCOMPARE(m_window->getCurrentContentView(), page);
}

void TestCameraCards::removalEndsTheDeleteQuestion()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    QPointer<CameraView> page(Attach("sdb", volume));
    QVERIFY(page);
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 1);
    page->SelectAll();
    // The card goes while the question is open.
    QTimer::singleShot(200, this, [this]() {
        QVERIFY(qobject_cast<PopUpDialog*>(QApplication::activeModalWidget()));
        m_service->RemoveVolume("sdb1");
    });
    // No answer is queued, so this returns only because the removal closes the question. If the
    // removal did not close it, the test would hang here.
    page->DeleteSelected();
    QTRY_VERIFY(!page);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    QCOMPARE(CardButtons().size(), 0);
    // A question ended by the removal must not count as consent: the file is still in the folder.
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 1);
}

void TestCameraCards::removalDuringTheButtonsQuestionAndMenu()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    QVERIFY(Attach("sdb", volume));
    QPointer<SDCardSideMenuButton> button(CardButtons().first());

    // The menu is open when the card goes.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(button, &event);
    QTRY_VERIFY(button->GetContextMenu()->isVisible());
    m_service->RemoveVolume("sdb1");
    QTRY_VERIFY(!button);

    // The format question is open when the card goes; its answer then does nothing.
    QVERIFY(Attach("sdb", volume));
    button = CardButtons().first();
    QTimer::singleShot(200, this, [this]() {
        m_service->RemoveVolume("sdb1");
        // Queued after the removal, so that Format is pressed when the card is already gone.
        // Queued earlier, it could be given before the removal.
        AnswerNextQuestion("Format");
    });
    m_log->Clear();
    button->OnFormatRequested();
    // The button is destroyed while its own method still waits for the answer. No event loop runs
    // between the call and this check, so the QPointer shows that it went during the call.
    QVERIFY(!button);
    QVERIFY(m_log->Contains("Dialog title: 'Format SD card', response: accepted"));
    // The confirmed format must not reach the disk service, neither for the card that left nor for
    // another volume.
    QVERIFY(m_service->GetDiskRequests().isEmpty());
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 1);
}

void TestCameraCards::stopImport_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("no: every file once") << "No";
    QTest::newRow("yes: the copied ones") << "Yes";
}

void TestCameraCards::stopImport()
{
    QFETCH(QString, answer);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 3, 0, 0, 0));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 3);
    QSignalSpy finished(page, &CameraView::ImportFinished);
    const QStringList earlier = FilesBelow(Settings()->OriginalsPath());
    page->SelectAll();
    // The import may end while the question is open; then nothing more happens.
    AnswerNextQuestion(answer);
    AnswerNextQuestion("<Escape>");
    page->findChild<QPushButton*>("buttonImportSelected")->click();
    page->findChild<QPushButton*>("buttonStopImport")->click();
    // The signal may already have come while the question was open, and waiting for it again would
    // then time out. The count is looked at first.
    QVERIFY(finished.count() == 1 || finished.wait(VarneskTest::ScaledMs(60000)));
    QTRY_VERIFY(!page->IsImportInProgress());
    QVERIFY(m_window->findChild<QAction*>("actionImport")->isEnabled());
    QStringList copies = FilesBelow(Settings()->OriginalsPath());
    for (const QString& old : earlier)
        copies.removeAll(old);
    // However far the import came, a copy that is present must be complete. A file cut off by the
    // stop would fail this comparison.
    for (const QString& copy : copies) {
        const QString original = QDir(volume).filePath("DCIM/100KVCAM/" + QFileInfo(copy).fileName());
        QCOMPARE(VarneskTest::RunProcess("cmp", {original, copy}), 0);
    }
    if (answer == "No") {
        QCOMPARE(copies.size(), 3);
        QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount(), 3);
    } else {
        // How many files are copied before the stop depends on timing, so the grids are checked
        // against the copies found: with one copy, one item is imported and two are new.
        QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount(), copies.size());
        QCOMPARE(Grid(page, "newFilesView")->ItemCount(), 3 - copies.size());
    }
    // Stopping or answering with Escape takes nothing from the card.
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 3);
}

void TestCameraCards::interruptedImport_data()
{
    QTest::addColumn<bool>("folderGone"); // else a card file
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("copied");
    // Of two videos one cannot be read, so the other still arrives and the import counts as
    // interrupted. Without a folder nothing arrives, and it counts as failed.
    QTest::newRow("a card file gone") << false << "IMPORT INTERRUPTED" << 1;
    QTest::newRow("no folder for the copies") << true << "IMPORT FAILED" << 0;
}

void TestCameraCards::interruptedImport()
{
    QFETCH(bool, folderGone);
    QFETCH(QString, message);
    QFETCH(int, copied);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 2, 0, 0, 0));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    CameraMediaListView* fresh = Grid(page, "newFilesView");
    QTRY_COMPARE(fresh->ItemCount(), 2);
    page->SelectAll();
    const QString originals = Settings()->OriginalsPath();
    const int earlier = FilesBelow(originals).size();
    const QString kept = originals + ".kept";
    if (folderGone) {
        // The import's folder cannot be made: the library's Originals folder is away.
        QVERIFY(!QDir(originals).exists() || QDir().rename(originals, kept));
    } else {
        // One file can no longer be read when its copy starts.
        QVERIFY(QFile::remove(FilesBelow(QDir(volume).filePath("DCIM")).first()));
    }
    const QStringList asked = ImportSelected(page, {"OK"});
    // Put back before the first comparison. A failed check returns at once and would leave the
    // library without its folder for the tests that follow.
    if (QDir(kept).exists())
        QVERIFY(QDir().rename(kept, originals));
    QCOMPARE(asked, QStringList{message});
    QVERIFY(m_window->findChild<QAction*>("actionImport")->isEnabled());
    QCOMPARE(FilesBelow(originals).size() - earlier, copied);
    // What was not copied is new again, without an import state.
    QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount(), copied);
    if (folderGone) {
        QCOMPARE(fresh->ItemCount(), 2);
        for (int row = 0; row < fresh->ItemCount(); ++row)
            QCOMPARE(int(fresh->model()->index(row, 0).data().value<MediaFileModelItem>().GetImportState()),
                     int(ISNotImported));
    }
}

void TestCameraCards::deleteAfterImportTakesWholeSeries()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 1, 0));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    // One video and one burst series give two items but six files: the video and the five photos
    // of the series. The number on the button is therefore 6.
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 2);
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 6);
    page->SelectAll();
    QCOMPARE(page->findChild<QPushButton*>("buttonImportSelected")->text(), QString("Import (6)"));
    QCOMPARE(ImportSelected(page, {"Delete"}), QStringList{"IMPORT COMPLETE"});
    // No second question: the answer was the confirmation.
    QTRY_COMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 0);
    QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount() + Grid(page, "newFilesView")->ItemCount(), 0);
    // Counts the questions of the whole test, so a confirmation that came after the import's
    // closing question would show here.
    QCOMPARE(m_questions.size(), 1);
}

void TestCameraCards::cardDuringRegistrationShowsAfterwards()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    // The flow starts again (from the SETTINGS page's log-in) just as the card arrives.
    OpenWindow([this]() {
        connect(m_manager.data(), &DeviceManager::CameraConnected, this,
                [this]() { m_window->ShowRegistration(RegistrationFlow::SPLogIn); });
    });
    auto* mainStack = m_window->findChild<QStackedWidget*>("mainStackedWidget");
    bool flowShownAtConnection = false;
    // Connected last and records whether the registration was in front at that moment. Without it
    // the test could pass with the card simply arriving before the flow.
    connect(m_manager.data(), &DeviceManager::CameraConnected, this, [&]() {
        flowShownAtConnection = qobject_cast<RegistrationFlow*>(mainStack->currentWidget()) != nullptr;
    });
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    QVERIFY(flowShownAtConnection);
    // Cancel on the log-in page the flow started at ends it.
    auto* flow = qobject_cast<RegistrationFlow*>(mainStack->currentWidget());
    QVERIFY(flow);
    flow->findChild<QPushButton*>("logIn_cancelButton")->click();
    QTRY_COMPARE(mainStack->currentWidget()->objectName(), QString("mainPage"));
    // The card's page waited behind the flow and is in front once the flow ends, as it would have
    // been for an idle user.
    QCOMPARE(m_window->getCurrentContentView(), page);
    QVERIFY(CardButtons().first()->isChecked());
    QVERIFY(m_window->findChild<QAction*>("actionImport")->isEnabled());
}

void TestCameraCards::removalWhilePhotoPageShown_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");
    // The media type is stored as int, which Qt Test can hold in a column without registering the
    // type. The second column is the view name of the page that should open.
    QTest::newRow("photo") << int(MFTPhoto) << "Photo";
    QTest::newRow("burst series") << int(MFTPhotoBurst) << "PhotoCluster";
}

void TestCameraCards::removalWhilePhotoPageShown()
{
    QFETCH(int, type);
    QFETCH(QString, shown);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 0, 1, 1, 0));
    OpenWindow();
    QPointer<CameraView> page(Attach("sdb", volume));
    QVERIFY(page);
    CameraMediaListView* grid = Grid(page, "newFilesView");
    QTRY_COMPARE(grid->ItemCount(), 2);
    QModelIndex index;
    // Looks the item up by its type, since the order of the photo and the series in the grid is
    // not fixed here. If none matches, index stays invalid and the check below fails.
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QModelIndex candidate = grid->model()->index(row, 0);
        if (candidate.data().value<MediaFileModelItem>().GetMediaFile().GetType() == type)
            index = candidate;
    }
    QVERIFY(index.isValid());
    // Emits the grid's signal directly in place of two mouse clicks, so the test does not depend
    // on where the item lies.
    emit grid->doubleClicked(index);
    QTRY_VERIFY(m_window->getCurrentContentView() != page);
    QPointer<ContentView> pushed(m_window->getCurrentContentView());
    QCOMPARE(pushed->GetViewName(), shown);

    m_service->RemoveVolume("sdb1");
    QTRY_VERIFY(!page);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    QCOMPARE(CardButtons().size(), 0);
    // The pushed page shows files of the card, so it must be destroyed as well and not stay hidden
    // in the stack.
    QTRY_VERIFY(!pushed);
}

void TestCameraCards::successfulEject()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 1, 0, 0, 0));
    OpenWindow();
    QPointer<CameraView> page(Attach("sdb", volume));
    QVERIFY(page);
    QPointer<SDCardSideMenuButton> button(CardButtons().first());
    QCOMPARE(m_window->getCurrentContentView(), page.data());
    // Returns while the eject is still under way, which makes the title and the disabled page
    // visible to the next two checks.
    button->OnEjectRequested();
    QCOMPARE(button->GetTitle(), QString("Ejecting..."));
    QVERIFY(!page->isEnabled());
    // The card goes, and its page and button with it; the user is left on VIDEOS.
    QTRY_VERIFY(!button);
    // No wait here: once the button is gone, the page must be gone too.
    QVERIFY(!page);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    QTRY_COMPARE(m_manager->NumberOfConnectedCameras(), 0);
    // A successful eject asks and reports nothing.
    QVERIFY(m_questions.isEmpty());
    // Ejecting takes the volume away and leaves the files alone.
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 1);
}

void TestCameraCards::refusedWhileInUse_data()
{
    QTest::addColumn<bool>("videoPage"); // else an import
    QTest::addColumn<bool>("eject");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("logged");
    // Compared with the log as it is written, so the two texts must keep the program's exact
    // spelling.
    const QString importing = "Video import in progres.";
    const QString shown = "One of the file on the camera is in the use currently. ";
    QTest::newRow("import, eject") << false << true << "CAN'T EJECT SD CARD" << importing;
    QTest::newRow("import, format") << false << false << "CAN'T FORMAT SD CARD" << importing;
    QTest::newRow("video page, eject") << true << true << "CAN'T EJECT SD CARD" << shown;
    QTest::newRow("video page, format") << true << false << "CAN'T FORMAT SD CARD" << shown;
}

void TestCameraCards::refusedWhileInUse()
{
    QFETCH(bool, videoPage);
    QFETCH(bool, eject);
    QFETCH(QString, title);
    QFETCH(QString, logged);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 2, 0, 0, 0));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    CameraMediaListView* fresh = Grid(page, "newFilesView");
    QTRY_COMPARE(fresh->ItemCount(), 2);
    SDCardSideMenuButton* button = CardButtons().first();
    // Shared by the rows: asks for eject or format, closes the refusal and checks that its reason
    // was logged. The title and the page must look as if the request had not been made.
    auto refusal = [&]() {
        m_log->Clear();
        QCOMPARE(Answer({"OK"}, [&]() { eject ? button->OnEjectRequested() : button->OnFormatRequested(); }),
                 QStringList{title});
        QVERIFY(m_log->Contains(logged));
        QVERIFY(button->GetTitle() != "Ejecting..." && button->GetTitle() != "Formatting...");
        QVERIFY(page->isEnabled());
    };

    if (videoPage) {
        // The card's video plays on the video page.
        emit fresh->doubleClicked(fresh->model()->index(0, 0));
        QTRY_COMPARE(m_window->getCurrentContentView(), m_window->GetVideoView());
        refusal();
        // Leaving the video page ends the use of the file, so the card counts as free again.
        m_window->GetVideoView()->GoBack();
        QTRY_COMPARE(m_window->getCurrentContentView(), page);
        QVERIFY(!m_window->IsCameraInUse(button->GetCamera()));
    } else {
        QSignalSpy finished(page, &CameraView::ImportFinished);
        page->SelectAll();
        {
            // The copy waits until the refusal was answered.
            PoolHold hold;
            page->findChild<QPushButton*>("buttonImportSelected")->click();
            QVERIFY(page->IsImportInProgress());
            refusal();
            QCOMPARE(button->GetTitle(), QString("Importing..."));
        }
        // The pool is free again by now, and the refused request must not have harmed the import:
        // it ends with its usual question.
        QCOMPARE(Answer({"<Escape>"}, [&]() { QVERIFY(finished.wait(VarneskTest::ScaledMs(60000))); }), QStringList{"IMPORT COMPLETE"});
        QTRY_COMPARE(Grid(page, "importedFilesView")->ItemCount(), 2);
    }
    // A refusal is decided before the disk service is asked, so its list of requests stays empty.
    QVERIFY(m_service->GetDiskRequests().isEmpty());
    QCOMPARE(m_manager->NumberOfConnectedCameras(), 1);
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 2);
}

void TestCameraCards::importActionWaitsForEveryCount()
{
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 2, 0, 0, 0));
    OpenWindow();
    CameraView* page = Attach("sdb", volume);
    QVERIFY(page);
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 2);
    auto* importAction = m_window->findChild<QAction*>("actionImport");
    QSignalSpy finished(page, &CameraView::ImportFinished);
    // Other work (a highlight export) holds a count from before the import until it runs.
    m_window->EnableImport(false);
    QVERIFY(!importAction->isEnabled());
    page->SelectAll();
    QCOMPARE(Answer({"<Escape>"},
                    [&]() {
                        page->findChild<QPushButton*>("buttonImportSelected")->click();
                        QVERIFY(page->IsImportInProgress());
                        m_window->EnableImport(true);
                        QVERIFY(!importAction->isEnabled());
                        QVERIFY(finished.wait(VarneskTest::ScaledMs(60000)));
                    }),
             QStringList{"IMPORT COMPLETE"});
    QVERIFY(importAction->isEnabled());
}

void TestCameraCards::removalDuringImportQuestions_data()
{
    QTest::addColumn<QString>("question");
    QTest::newRow("stop import, worker paused") << "STOP IMPORT";
    QTest::newRow("import complete") << "IMPORT COMPLETE";
}

void TestCameraCards::removalDuringImportQuestions()
{
    QFETCH(QString, question);
    const QString volume = m_cards->filePath("KV_CAM");
    QVERIFY(WriteCard(volume, 2, 0, 0, 0));
    OpenWindow();
    QPointer<CameraView> page(Attach("sdb", volume));
    QVERIFY(page);
    QTRY_COMPARE(Grid(page, "newFilesView")->ItemCount(), 2);
    page->SelectAll();
    // The copy waits until the card goes while the question is open.
    auto hold = std::make_unique<PoolHold>();
    // The closing question needs an import that can finish, so this row frees the pool at once.
    // The other row keeps the copy waiting until the question about stopping is on screen.
    if (question == "IMPORT COMPLETE")
        hold.reset();
    // Takes the place of m_answerer, which has no answer queued and leaves the dialog alone. The
    // removal has to end the question without a button being pressed.
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&]() {
        auto* box = qobject_cast<PopUpDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the removal, so that the card is taken away once even if events are
        // handled meanwhile.
        watch.stop();
        m_questions << box->GetDialogTitle().toUpper();
        // The workers are let go just before the card leaves, so the copy and the removal run into
        // each other. In the other row this does nothing, as the hold is already empty.
        hold.reset();
        m_service->RemoveVolume("sdb1");
    });
    watch.start();
    page->findChild<QPushButton*>("buttonImportSelected")->click();
    // Blocks in the question about stopping until the removal ends it. In the other row the
    // closing question comes later, from the event loop.
    if (question == "STOP IMPORT")
        page->findChild<QPushButton*>("buttonStopImport")->click();
    QTRY_VERIFY(!page);
    QCOMPARE(m_questions, QStringList{question});
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    QCOMPARE(CardButtons().size(), 0);
    // The import's count is back, and the card keeps its files.
    QTRY_VERIFY(m_window->findChild<QAction*>("actionImport")->isEnabled());
    QCOMPARE(FilesBelow(QDir(volume).filePath("DCIM")).size(), 2);
}

int main(int argc, char* argv[])
{
    // Declared first, so it is set up before the application object and outlives it; locals are
    // destroyed in reverse order.
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "KORVANE OSTREL MORVEL");
    // Made before the first window and released after the last test, while the application object
    // still exists.
    VideoFilesManager::Instance();
    TestCameraCards test;
    // Returns the number of failed tests, or another value that is not 0 on a wrong command line,
    // and this becomes the exit status.
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_camera_cards.moc"
