// The whole window over a card that stops answering while its pages are up: the card page
// with the pointer over a video, VIDEOS, PHOTOS, HIGHLIGHTS, the video page of a card video
// (its play bar and highlight list hovered), MY STORY and SETTINGS, then Quit. The window's
// thread never asks the card anything, the window keeps turning on every page, and Quit ends
// the process in time. The card is a FUSE folder of the test's own whose reads all wait from a
// given moment on, as long as the folder is mounted.
//
// The window runs in a child process of this program (the same test function, told so by
// the environment): Quit is measured to the end of that process, and the folder stays mounted
// by this process until then, so that nothing the end of the program does lets the card go.
#include "CameraCardFixture.h"
#include "CameraView.h"
#include "DeviceManager.h"
#include "DiskDescription.h"
#include "FolderDiskService.h"
#include "FuseFolder.h"
#include "GuiStallProbe.h"
#include "HighlightListView.h"
#include "ImportTestSupport.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MediaFileModelItem.h"
#include "MediaListView.h"
#include "MyLibraryVideosView.h"
#include "OstrelMorvelApp.h"
#include "RegisteredUser.h"
#include "SDCardSideMenuButton.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"
#include "VideoGraphicsView.h"
#include "VideoNativeWidget.h"
#include "VideoSurface.h"
#include "VideoView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <ctime>

#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ExifJpegFixture;

namespace {

const char KFolder[] = "100KVCAM";
constexpr quint32 KJanuary2024 = 3786912000u;
// What the window must keep to: its longest stall, and the time from Quit to the end of the
// process (both scaled).
constexpr int KStallMs = 100;
constexpr int KQuitMs = 3000;
// How long each page is watched after the pointer went over it.
constexpr int KWatchMs = 1500;
// How long the child may go without finishing a page before it counts as hung.
const int KPageDeadlineMs = VarneskTest::ScaledMs(20000);

// Set in the child: the card's mount point, its hang switch, its operations log and the
// report the child writes line by line ("page NAME STALL ACCESSES", "quit MS", "done").
const char KMountVariable[] = "VARNESK_HANGING_CARD_MOUNT";
const char KSwitchVariable[] = "VARNESK_HANGING_CARD_SWITCH";
const char KLogVariable[] = "VARNESK_HANGING_CARD_LOG";
const char KReportVariable[] = "VARNESK_HANGING_CARD_REPORT";

// The system's monotonic clock, the same in every process.
qint64 MonotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the process's main thread has ended: the process is a zombie or gone. A thread of it
// that still waits inside the kernel for a card read asked before the end keeps it from being
// reaped until the card answers or goes; nothing of the program runs any more.
bool MainThreadEnded(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 'X';
    return state == 'Z' || state == 'X';
}

DiskDescription Disk(const QString& path)
{
    DiskDescription disk;
    disk.volumeDevice = "sdb1";
    disk.wholeDisk = "sdb";
    disk.volumePath = path;
    disk.volumeName = "KV_CAM";
    disk.vendor = "Generic";
    disk.fileSystem = "ExFAT";
    return disk;
}

// The camera's card: two videos (with the camera's highlights) and a photo.
bool WriteCard(const QString& volume, int day)
{
    CameraCardFixture card(volume);
    QFile camInfo(QDir(volume).filePath("MISC/caminfo.conf"));
    if (!QDir(volume).mkpath("MISC") || !camInfo.open(QIODevice::WriteOnly) ||
        camInfo.write(CameraCardFixture::CamInfo()) < 0)
        return false;
    camInfo.close();
    for (int i = 1; i <= 2; ++i) {
        CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions("normal", QUuid::createUuid());
        options.creationTime = KJanuary2024 + quint32(day) * 86400 + quint32(i) * 600;
        if (!card.AddVideo(KFolder, QString("M%1%2.MP4").arg(day, 3, 10, QChar('0')).arg(i, 4, 10, QChar('0')),
                           options))
            return false;
    }
    ExifJpegFixture photo = CameraCardFixture::CameraPhoto(day);
    photo.dateTimeOriginal = QString("2024:01:%1 12:00:00").arg(day + 1, 2, 10, QChar('0')).toLatin1();
    return card.AddPhoto(KFolder, QString("IMG_%1.JPG").arg(day, 4, 10, QChar('0')), photo);
}

void MoveMouse(QWidget* widget, const QPoint& position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The pointer crosses the first rows of the list from left to right and leaves it.
void HoverRows(QAbstractItemView* view, int rows = 3)
{
    if (!view || !view->model() || !view->isVisible())
        return;
    for (int row = 0; row < qMin(rows, view->model()->rowCount()); ++row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        for (int x = rect.left(); x <= rect.right(); x += 8)
            MoveMouse(view->viewport(), QPoint(x, rect.center().y()));
    }
    MoveMouse(view->viewport(), QPoint(view->viewport()->width() - 2, view->viewport()->height() - 2));
}

// What the window system delivers for a double click.
void DoubleClick(QAbstractItemView* view, const QPoint& position)
{
    const QPoint global = view->viewport()->mapToGlobal(position);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
}

// The operations the window's thread asked of the card, read from the folder's log.
QStringList WindowThreadOperations()
{
    return VarneskTest::FuseFolder::OperationsIn(qEnvironmentVariable(KLogVariable), ::getpid());
}

} // namespace

class TestHangingCard : public QObject
{
    Q_OBJECT

private slots:
    void everyPageOverAHangingCard();

private:
    // The parent: makes the card and its folder, runs the child, checks what it reports.
    void RunChild();
    // The child: the window, its pages and Quit.
    void VisitPages();
    // Watches the window while `visit` runs and for KWatchMs after; reports the page.
    void Watch(const QString& page, const std::function<void()>& visit);
    void Report(const QString& line);
    QPushButton* SideButton(const char* name) const { return m_window->findChild<QPushButton*>(name); }

    std::unique_ptr<MainWindow> m_window;
    QSharedPointer<DeviceManager> m_manager;
    FolderDiskService* m_service = nullptr;
    QStringList m_problems;
    int m_operationsSeen = 0;
};

void TestHangingCard::everyPageOverAHangingCard()
{
    if (qEnvironmentVariableIsSet(KMountVariable))
        VisitPages();
    else
        RunChild();
}

void TestHangingCard::RunChild()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("card");
    QVERIFY(WriteCard(source, 1));
    VarneskTest::FuseFolder::Options options;
    options.logOperations = true;
    options.hangOnSwitch = true;
    auto card = std::make_unique<VarneskTest::FuseFolder>(source, dir.filePath("KV_CAM"), options);
    if (!card->IsMounted())
        QSKIP(qPrintable(card->Problem()));
    const QString report = dir.filePath("report");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(KMountVariable, card->MountPoint());
    environment.insert(KSwitchVariable, card->HangSwitch());
    environment.insert(KLogVariable, card->LogPath());
    environment.insert(KReportVariable, report);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QTest::currentTestFunction()});
    QVERIFY(child.waitForStarted());

    // The child goes on while it finishes page after page; once it quit, it has KQuitMs.
    auto lines = [&report]() {
        QFile file(report);
        return file.open(QIODevice::ReadOnly | QIODevice::Text)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    };
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int seen = 0;
    qint64 quitAt = -1;
    qint64 endedAt = -1;
    bool killed = false;
    while (child.state() != QProcess::NotRunning) {
        child.waitForFinished(VarneskTest::ScaledMs(20));
        const QStringList said = lines();
        if (said.size() != seen) {
            seen = said.size();
            sinceProgress.restart();
        }
        for (const QString& line : said) {
            if (line.startsWith("quit "))
                quitAt = line.section(' ', 1, 1).toLongLong();
        }
        const qint64 now = MonotonicMs();
        if (quitAt >= 0 && MainThreadEnded(child.processId())) {
            endedAt = now;
            break;
        }
        const bool quitOver = quitAt >= 0 && now - quitAt > 3 * VarneskTest::ScaledMs(KQuitMs);
        // Setting up (the library's import, the card's page) may take longer than a page.
        const int deadline = VarneskTest::ScaledMs(seen == 0 ? 4 * KPageDeadlineMs : KPageDeadlineMs);
        if (quitOver || sinceProgress.elapsed() > deadline) {
            child.kill();
            killed = true;
            break;
        }
    }
    if (endedAt < 0 && quitAt >= 0 && !killed)
        endedAt = MonotonicMs();
    const QStringList said = lines();
    // The card goes with the test: the reads still waiting in the child fail, and it is gone.
    card.reset();
    child.waitForFinished(VarneskTest::ScaledMs(10000));

    qInfo().noquote() << "the child reported:\n  " + said.join("\n  ");
    if (!said.contains("done") && !said.isEmpty())
        qInfo().noquote() << "the window stopped answering after: " + said.last();
    QVERIFY2(said.contains("done"), "the window did not get through its pages (see above)");
    QVERIFY2(quitAt >= 0, "the window did not quit");
    const qint64 quitMs = endedAt >= 0 ? endedAt - quitAt : -1;
    qInfo().noquote() << (quitMs >= 0 ? QString("Quit ended the process after %1 ms").arg(quitMs)
                                      : QString("the process did not end after Quit"));
    QVERIFY2(quitMs >= 0 && quitMs < VarneskTest::ScaledMs(KQuitMs),
             qPrintable(QString("Quit took %1 ms").arg(quitMs)));
    QCOMPARE(child.exitCode(), 0);
}

void TestHangingCard::Report(const QString& line)
{
    QFile file(qEnvironmentVariable(KReportVariable));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + '\n').toUtf8());
}

void TestHangingCard::Watch(const QString& page, const std::function<void()>& visit)
{
    VarneskTest::GuiStallProbe probe;
    probe.Start();
    visit();
    QTest::qWait(VarneskTest::ScaledMs(KWatchMs));
    probe.Stop();
    const QStringList operations = WindowThreadOperations();
    const QStringList fresh = operations.mid(m_operationsSeen);
    m_operationsSeen = operations.size();
    Report(QString("page %1 %2 %3").arg(page).arg(probe.LongestOwnGapMs()).arg(fresh.size()));
    qInfo().noquote() << QString("%1: longest stall of the window %2 ms (%3 ms with the waits for a processor), "
                                 "%4 operations of the window's thread on the card")
                             .arg(page)
                             .arg(probe.LongestOwnGapMs())
                             .arg(probe.LongestGapMs())
                             .arg(fresh.size());
    if (!fresh.isEmpty()) {
        m_problems << QString("%1: the window's thread asked the card: %2").arg(page, fresh.join("; "));
        qInfo().noquote() << QString("%1: the window's thread asked the card: %2").arg(page, fresh.mid(0, 8).join("; "));
    }
    if (probe.LongestOwnGapMs() >= VarneskTest::ScaledMs(KStallMs))
        m_problems << QString("%1: the window stalled %2 ms").arg(page).arg(probe.LongestOwnGapMs());
}

void TestHangingCard::VisitPages()
{
    const QString mountPoint = qEnvironmentVariable(KMountVariable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    m_service = new FolderDiskService;
    m_manager = QSharedPointer<DeviceManager>(new DeviceManager(m_service, false));
    m_window = std::make_unique<MainWindow>(m_manager, nullptr);
    auto* videos = m_window->findChild<MyLibraryVideosView*>();
    QVERIFY(videos);
    QSignalSpy videosReady(videos, SIGNAL(Initialized()));
    VarneskTest::ShowAsRegisteredUser(*m_window);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->getCurrentContentView() != nullptr, VarneskTest::ScaledMs(20000));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->resize(1280, 800);
    QTRY_VERIFY_WITH_TIMEOUT(videosReady.count() == 1, VarneskTest::ScaledMs(30000));
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsMonitoring(), VarneskTest::ScaledMs(20000));

    // The library: the media of another card, with their highlights.
    const QString other = dir.filePath("other-card");
    QVERIFY(WriteCard(other, 2));
    LibraryImporter* importer = m_window->GetLocalLibrary()->CreateImporter("KV0001234");
    ImportTest::ImportRecorder recorder(importer);
    importer->Import(ImportTest::CardMedia(other));
    QVERIFY(QTest::qWaitFor([&recorder]() { return recorder.done; }, VarneskTest::ScaledMs(30000)));
    delete importer;
    QCOMPARE(recorder.result, LibraryImporter::ImportSucceeded);
    QTRY_COMPARE_WITH_TIMEOUT(videos->findChild<MediaListView*>()->ItemCount(), 2, VarneskTest::ScaledMs(30000));

    // The card, its page up with every tile drawn.
    m_service->AddVolume(Disk(mountPoint));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<SDCardSideMenuButton*>(), VarneskTest::ScaledMs(20000));
    auto* cardButton = m_window->findChild<SDCardSideMenuButton*>();
    QTRY_VERIFY_WITH_TIMEOUT(cardButton->GetEjectAction()->isEnabled(), VarneskTest::ScaledMs(20000));
    auto* cardPage = m_window->findChild<CameraView*>();
    QVERIFY(cardPage);
    auto* cardGrid = cardPage->findChild<MediaListView*>("newFilesView");
    QTRY_COMPARE_WITH_TIMEOUT(cardGrid->ItemCount(), 3, VarneskTest::ScaledMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!cardGrid->HasPlaceholders(), VarneskTest::ScaledMs(20000));

    // Every page up once (their first showing is the window's own work), then the card page.
    for (const char* button :
         {"buttonOriginalVideos", "buttonOriginalPhotos", "buttonHighlights", "buttonMyStory", "buttonSettings"}) {
        QWidget* before = m_window->getCurrentContentView();
        QTest::mouseClick(SideButton(button), Qt::LeftButton);
        QTRY_VERIFY(m_window->getCurrentContentView() != before);
    }
    QTest::mouseClick(cardButton, Qt::LeftButton);
    QTRY_COMPARE(m_window->getCurrentContentView(), cardPage);

    Report("ready");
    // From now on the card answers no read.
    QFile hangSwitch(qEnvironmentVariable(KSwitchVariable));
    QVERIFY(hangSwitch.open(QIODevice::WriteOnly));
    hangSwitch.close();
    m_operationsSeen = WindowThreadOperations().size();

    Watch("card", [&]() {
        QTest::mouseClick(cardButton, Qt::LeftButton);
        HoverRows(cardGrid);
        // A media leaves the library: the page sorts the card's files into its grids again.
        LocalLibrary* library = m_window->GetLocalLibrary();
        library->Remove(library->GetLibraryMediaList().last());
    });
    for (const auto& [name, button] : {std::make_pair("videos", "buttonOriginalVideos"),
                                       std::make_pair("photos", "buttonOriginalPhotos"),
                                       std::make_pair("highlights", "buttonHighlights")}) {
        Watch(name, [&, button = button]() {
            QTest::mouseClick(SideButton(button), Qt::LeftButton);
            QWidget* page = m_window->getCurrentContentView();
            for (QAbstractItemView* view : page->findChildren<QAbstractItemView*>())
                HoverRows(view);
        });
    }
    Watch("video", [&]() {
        QTest::mouseClick(cardButton, Qt::LeftButton);
        QModelIndex video;
        for (int row = 0; row < cardGrid->model()->rowCount() && !video.isValid(); ++row) {
            const QModelIndex index = cardGrid->model()->index(row, 0);
            if (index.data().value<MediaFileModelItem>().GetMediaFile().IsVideo())
                video = cardGrid->model()->index(row, 0);
        }
        QVERIFY(video.isValid());
        DoubleClick(cardGrid, cardGrid->visualRect(video).center());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<VideoView*>(m_window->getCurrentContentView()),
                                 VarneskTest::ScaledMs(5000));
        auto* page = qobject_cast<VideoView*>(m_window->getCurrentContentView());
        // The play bar is there as soon as the page shows; the list of highlights too.
        QTest::qWait(VarneskTest::ScaledMs(300));
        VideoSurface* surface = page->findChild<VideoSurface*>();
        QVERIFY(surface);
        VideoControls* controls = nullptr;
        if (auto* view = qobject_cast<VideoGraphicsView*>(surface->GetVideoWidget()))
            controls = view->GetVideoControls();
        else if (auto* native = qobject_cast<VideoNativeWidget*>(surface->GetVideoWidget()))
            controls = native->GetVideoControls();
        QVERIFY(controls);
        QProgressBar* bar = controls->findChild<QProgressBar*>("videoProgressBar");
        QVERIFY(bar);
        for (int x = 0; x < bar->width(); x += 8) {
            MoveMouse(bar, QPoint(x, bar->height() / 2));
            QCoreApplication::processEvents();
        }
        for (HighlightListView* list : page->findChildren<HighlightListView*>())
            HoverRows(list);
    });
    Watch("my story", [&]() { QTest::mouseClick(SideButton("buttonMyStory"), Qt::LeftButton); });
    Watch("settings", [&]() { QTest::mouseClick(SideButton("buttonSettings"), Qt::LeftButton); });
    Report("done");

    // Quit as the menu does it; the process then ends as the program's does (the window goes,
    // the camera files are let go, the application ends).
    auto* quit = m_window->findChild<QAction*>("actionQuit");
    QVERIFY(quit);
    Report(QString("quit %1").arg(MonotonicMs()));
    quit->trigger();
    const bool closed = !m_window->isVisible();
    m_window.reset();
    m_manager.reset();
    QVERIFY(closed);
    QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join("\n")));
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    int result = 0;
    {
        OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "KORVANE OSTREL MORVEL");
        VideoFilesManager::Instance();
        LogCapture log;
        TestHangingCard test;
        result = QTest::qExec(&test, argc, argv);
        VideoFilesManager::Release();
    }
    return result;
}

#include "tst_hanging_card.moc"
