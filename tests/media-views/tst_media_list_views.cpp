// The thumbnail grids of the card and library pages inside a main window: scrubbing through
// a video, the context menu's counts, opening media by type through the window, the two
// orders, the files that scrubbing leaves open, and a card that stops answering under the
// pointer.
#include "CameraCardFixture.h"
#include "CameraMediaListView.h"
#include "ContentView.h"
#include "FolderDiskWindow.h"
#include "FuseFolder.h"
#include "GuiStallProbe.h"
#include "LibraryMediaListView.h"
#include "LibraryVideoAccess.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MediaFilesModel.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelContextMenu.h"
#include "PhotoClusterView.h"
#include "PhotoView.h"
#include "RegisteredUser.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <future>
#include <memory>

#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;

namespace {

const char KFolder[] = "100KVCAM";
// 2024-01-01T00:00:00Z in seconds since 1904, the camera's epoch.
constexpr quint32 KJanuary2024 = 3786912000u;
// A card that stopped answering is unmounted after this long (scaled): a window that waits
// for it for good fails its test instead of hanging it.
constexpr int KHangingCardMs = 8000;
// How long the window is watched turning while the card holds a read.
constexpr int KHeldMs = 1500;
// The longest the window's thread may go without turning during the hover (its own time,
// scaled): a paint and a few mouse events, never a wait for the card.
constexpr int KHoverStallMs = 100;

bool IsMounted(const QString& mountPoint)
{
    QFile mounts("/proc/self/mounts");
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // The table writes a space inside a path as \040.
    const QByteArray path = QDir(mountPoint).absolutePath().toUtf8().replace(" ", "\\040");
    return mounts.readAll().contains(" " + path + " ");
}

int OpenFiles()
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

void MoveMouse(QAbstractItemView* view, const QPoint& position)
{
    QMouseEvent move(QEvent::MouseMove, position, view->viewport()->mapToGlobal(position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

// What the window system delivers for a double click: press, release, double click, release.
void DoubleClick(QAbstractItemView* view, Qt::MouseButton button, const QPoint& position)
{
    const QPoint global = view->viewport()->mapToGlobal(position);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, position, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
}

MediaFileModelItem ItemOf(MediaListView& view, const MediaFile& media)
{
    const QModelIndex index = view.GetModel()->GetModelIndexForItem(media);
    return view.GetModel()->data(index).value<MediaFileModelItem>();
}

QRect RectOf(MediaListView& view, const MediaFile& media)
{
    return view.visualRect(view.GetModel()->GetModelIndexForItem(media));
}

} // namespace

class TestMediaListViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void scrubFollowsTheMouse();
    void contextMenuCounts_data();
    void contextMenuCounts();
    void rightDoubleClickOpensNothing();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void windowOpensNoPageWithoutOne();
    void cardOrder_data();
    void cardOrder();
    void libraryOrder_data();
    void libraryOrder();
    void scrubbingLetsFilesGo();
    void paintShowsPlaceholdersUntilThumbnailsLand();
    void seriesTileReadsNoCardOnTheGuiThread();
    void hoverOverAHangingCardLeavesTheWindowFree();

private:
    MediaFile AddVideo(const QString& name, const QByteArray& mode = "normal", quint32 creationTime = KJanuary2024,
                       const QString& folder = KFolder);
    MediaFile AddPhoto(const QString& name, int number);
    MediaFile AddSeries(char letter, int count);
    // A grid of the kind shown as a window of its own, filled with the media.
    template<class Grid> std::unique_ptr<Grid> ShowGrid(const QList<MediaFile>& media);

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_dir;
    std::unique_ptr<CameraCardFixture> m_card;
    int m_photoNumber = 0;
    int m_series = 0;
};

void TestMediaListViews::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_card = std::make_unique<CameraCardFixture>(m_dir.filePath("card"));
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    VarneskTest::ShowAsRegisteredUser(*m_window);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->getCurrentContentView() != nullptr, VarneskTest::ScaledMs(20000));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->getCurrentContentView()->GetViewName(), QString("Videos"), VarneskTest::ScaledMs(20000));
    // After the window's start, which sets up the program's own log.
    m_log = std::make_unique<LogCapture>();
}

void TestMediaListViews::cleanupTestCase()
{
    m_window->close();
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
}

void TestMediaListViews::cleanup()
{
    // Back to the library page the window started on.
    for (int i = 0; i < 5 && m_window->getCurrentContentView()
                    && m_window->getCurrentContentView()->GetViewName() != "Videos"; ++i)
        m_window->getCurrentContentView()->GoBack();
}

MediaFile TestMediaListViews::AddVideo(const QString& name, const QByteArray& mode, quint32 creationTime,
                                       const QString& folder)
{
    CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions(mode);
    options.creationTime = creationTime;
    QString error;
    if (!m_card->AddVideo(folder, name, options, &error)) {
        qWarning() << error;
        return MediaFile();
    }
    return MediaFile(QDir(m_card->Folder(folder)).filePath(name), true, true);
}

MediaFile TestMediaListViews::AddPhoto(const QString& name, int number)
{
    if (!m_card->AddPhoto(KFolder, name, CameraCardFixture::CameraPhoto(number)))
        return MediaFile();
    return MediaFile(QDir(m_card->Folder(KFolder)).filePath(name), true, true);
}

MediaFile TestMediaListViews::AddSeries(char letter, int count)
{
    ++m_series;
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString name =
            QString("%1%2%3.JPG").arg(letter).arg(m_series + 500, 3, 10, QChar('0')).arg(i, 4, 10, QChar('0'));
        if (!m_card->AddPhoto(KFolder, name, CameraCardFixture::CameraPhoto(++m_photoNumber + 100)))
            return MediaFile();
        paths << QDir(m_card->Folder(KFolder)).filePath(name);
    }
    return MediaFile(paths, true, true);
}

template<class Grid> std::unique_ptr<Grid> TestMediaListViews::ShowGrid(const QList<MediaFile>& media)
{
    auto grid = std::make_unique<Grid>(m_window.get());
    grid->setEnablePreview(true);
    for (const MediaFile& item : media)
        grid->MediaListView::Add(item);
    grid->resize(900, 600);
    grid->show();
    if (!QTest::qWaitForWindowExposed(grid.get()))
        return nullptr;
    return grid;
}

void TestMediaListViews::scrubFollowsTheMouse()
{
    const MediaFile first = AddVideo("M0110001.MP4", "normal", KJanuary2024 + 600);
    const MediaFile second = AddVideo("M0120001.MP4", "normal", KJanuary2024 + 300);
    const MediaFile photo = AddPhoto("IMG_0110.JPG", 110);
    QVERIFY(first.IsValid() && second.IsValid() && photo.IsValid());
    auto grid = ShowGrid<CameraMediaListView>({first, second, photo});
    QVERIFY(grid);

    const QRect rect = RectOf(*grid, first);
    QVERIFY(rect.width() > 10);
    const QImage own = first.GetThumbnail();
    const QImage atStart = first.GetThumbnail(0.0);
    const QImage atEnd = first.GetThumbnail(double(rect.width() - 1) / rect.width());
    QVERIFY(!atStart.isNull() && !atEnd.isNull());
    QVERIFY(atStart != atEnd);

    // The previews are read beside the window: the row shows each when it has arrived, and
    // one read before comes back at once.
    MoveMouse(grid.get(), QPoint(rect.left(), rect.center().y()));
    QTRY_COMPARE(ItemOf(*grid, first).GetThumbnail(), atStart);
    MoveMouse(grid.get(), QPoint(rect.right(), rect.center().y()));
    QTRY_COMPARE(ItemOf(*grid, first).GetThumbnail(), atEnd);
    MoveMouse(grid.get(), QPoint(rect.left(), rect.center().y()));
    QTRY_COMPARE(ItemOf(*grid, first).GetThumbnail(), atStart);
    MoveMouse(grid.get(), QPoint(rect.right(), rect.center().y()));
    QCOMPARE(ItemOf(*grid, first).GetThumbnail(), atEnd);

    // A photo leaves the scrubbed video as it is.
    MoveMouse(grid.get(), RectOf(*grid, photo).center());
    QCOMPARE(ItemOf(*grid, first).GetThumbnail(), atEnd);

    // Another video: the first gets its own thumbnail back, the second scrubs.
    const QRect secondRect = RectOf(*grid, second);
    MoveMouse(grid.get(), QPoint(secondRect.right(), secondRect.center().y()));
    QCOMPARE(ItemOf(*grid, first).GetThumbnail(), own);
    QTRY_COMPARE(ItemOf(*grid, second).GetThumbnail(),
                 second.GetThumbnail(double(secondRect.width() - 1) / secondRect.width()));

    // Empty space restores it.
    MoveMouse(grid.get(), QPoint(grid->viewport()->width() - 2, grid->viewport()->height() - 2));
    QCOMPARE(ItemOf(*grid, second).GetThumbnail(), second.GetThumbnail());
}

void TestMediaListViews::contextMenuCounts_data()
{
    QTest::addColumn<bool>("withSeries");
    QTest::addColumn<QString>("deleteText");
    QTest::addColumn<QString>("exportText");
    QTest::newRow("one photo") << false << "Delete" << "Export GPS Data";
    QTest::newRow("a photo and a series of five") << true << "Delete (6)" << "Export GPS Data (6)";
}

void TestMediaListViews::contextMenuCounts()
{
    QFETCH(bool, withSeries);
    QFETCH(QString, deleteText);
    QFETCH(QString, exportText);
    const int number = ++m_photoNumber;
    const MediaFile photo = AddPhoto(QString("IMG_%1.JPG").arg(200 + number, 4, 10, QChar('0')), number);
    const MediaFile series = AddSeries('I', 5);
    QVERIFY(photo.IsValid() && series.IsValid());
    QCOMPARE(series.GetFileCount(), 5);
    auto grid = ShowGrid<LibraryMediaListView>({photo, series});
    QVERIFY(grid);
    auto* menu = grid->findChild<OstrelMorvelContextMenu*>();
    QVERIFY(menu);

    grid->selectionModel()->select(grid->GetModel()->GetModelIndexForItem(photo), QItemSelectionModel::Select);
    if (withSeries)
        grid->selectionModel()->select(grid->GetModel()->GetModelIndexForItem(series), QItemSelectionModel::Select);

    // Empty space: no menu.
    const QPoint empty(grid->viewport()->width() - 2, grid->viewport()->height() - 2);
    QContextMenuEvent onEmpty(QContextMenuEvent::Mouse, empty, grid->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(grid->viewport(), &onEmpty);
    QVERIFY(!menu->isVisible());

    const QPoint onPhoto = RectOf(*grid, photo).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, onPhoto, grid->viewport()->mapToGlobal(onPhoto));
    QApplication::sendEvent(grid->viewport(), &event);
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), deleteText);
    QCOMPARE(actions.at(2)->text(), exportText);
    // GPS export is always offered.
    QVERIFY(actions.at(2)->isEnabled());

    // The grid goes while its menu is open: nothing waits on the menu.
    QPointer<OstrelMorvelContextMenu> guard(menu);
    grid.reset();
    QVERIFY(guard.isNull());
}

void TestMediaListViews::rightDoubleClickOpensNothing()
{
    const MediaFile photo = AddPhoto("IMG_0300.JPG", 300);
    auto grid = ShowGrid<LibraryMediaListView>({photo});
    QVERIFY(grid);
    m_log->Clear();
    DoubleClick(grid.get(), Qt::RightButton, RectOf(*grid, photo).center());
    QVERIFY(!m_log->Contains("OnListDoubleClicked"));
    // The left button's double click does open (the same path that the right one never takes).
    DoubleClick(grid.get(), Qt::LeftButton, RectOf(*grid, photo).center());
    QVERIFY(m_log->Contains("OnListDoubleClicked"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PhotoView*>(m_window->getCurrentContentView()), VarneskTest::ScaledMs(20000));
}

void TestMediaListViews::doubleClickOpens_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("library");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("logged");
    QTest::newRow("night lapse from the library") << "night" << true << "Video" << "highlights shown";
    QTest::newRow("night lapse from the card") << "night" << false << "Video" << "highlights hidden";
    QTest::newRow("photo") << "photo" << true << "Photo" << "List file double clicked";
    QTest::newRow("burst series") << "series" << false << "PhotoCluster" << "List file double clicked";
    QTest::newRow("corrupt video") << "corrupt" << true << "Videos" << "cannot play corrupt video file";
}

void TestMediaListViews::doubleClickOpens()
{
    QFETCH(QString, kind);
    QFETCH(bool, library);
    QFETCH(QString, page);
    QFETCH(QString, logged);
    static int counter = 0;
    ++counter;
    MediaFile media;
    if (kind == "night") {
        media = AddVideo(QString("M4%1%2.MP4").arg(counter, 2, 10, QChar('0')).arg(1, 4, 10, QChar('0')), "night_lapse");
        QCOMPARE(int(media.GetType()), int(MFTNightLapse));
    } else if (kind == "photo") {
        media = AddPhoto(QString("IMG_04%1.JPG").arg(counter, 2, 10, QChar('0')), 400 + counter);
    } else if (kind == "series") {
        media = AddSeries('I', 3);
    } else {
        const QString name = QString("M5%1%2.MP4").arg(counter, 2, 10, QChar('0')).arg(1, 4, 10, QChar('0'));
        QVERIFY(m_card->AddVideo(KFolder, name));
        const QString path = QDir(m_card->Folder(KFolder)).filePath(name);
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        QVERIFY(CameraMp4Fixture::HideCodecs(path));
        media = MediaFile(path, true, true);
        QVERIFY(media.IsCorrupt());
    }
    QVERIFY(media.IsValid());
    std::unique_ptr<MediaListView> grid;
    if (library)
        grid = ShowGrid<LibraryMediaListView>({media});
    else
        grid = ShowGrid<CameraMediaListView>({media});
    QVERIFY(grid);
    m_log->Clear();
    DoubleClick(grid.get(), Qt::LeftButton, RectOf(*grid, media).center());
    QTRY_VERIFY_WITH_TIMEOUT(m_log->Contains(logged), VarneskTest::ScaledMs(20000));
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), page);

    if (kind == "series") {
        // The window made the series page; the grid still hears what the page changes: a
        // series whose photos are all gone leaves the grid.
        for (const QString& file : media.GetFiles())
            QVERIFY(QFile::remove(file));
        QVERIFY(QMetaObject::invokeMethod(m_window->getCurrentContentView(), "PhotoClusterMediaChanged",
                                          Q_ARG(MediaFile, media)));
        QCOMPARE(grid->ItemCount(), 0);
    }
}

void TestMediaListViews::windowOpensNoPageWithoutOne()
{
    // A media of no known type has no page: nothing is pushed.
    ContentView* before = m_window->getCurrentContentView();
    QCOMPARE(m_window->OpenMediaPage(MediaFile(), true), static_cast<ContentView*>(nullptr));
    QCOMPARE(m_window->getCurrentContentView(), before);
}

void TestMediaListViews::cardOrder_data()
{
    QTest::addColumn<QStringList>("names");  // folder/name, in the order written
    QTest::addColumn<QList<int>>("minutes"); // footage time of each, minutes after the start
    QTest::addColumn<QStringList>("order");  // names as the card grid shows them
    QTest::newRow("one session: recording order, whatever the dates")
        << QStringList{"100KVCAM/M0610003.MP4", "100KVCAM/M0610002.MP4"} << QList<int>{0, 10}
        << QStringList{"M0610002.MP4", "M0610003.MP4"};
    QTest::newRow("two sessions: the newer first")
        << QStringList{"100KVCAM/M0620001.MP4", "100KVCAM/M0630001.MP4"} << QList<int>{20, 10}
        << QStringList{"M0620001.MP4", "M0630001.MP4"};
    QTest::newRow("same time: the higher folder first")
        << QStringList{"100KVCAM/M0640001.MP4", "101KVCAM/M0650001.MP4"} << QList<int>{30, 30}
        << QStringList{"M0650001.MP4", "M0640001.MP4"};
}

void TestMediaListViews::cardOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, minutes);
    QFETCH(QStringList, order);
    CameraMediaListView grid(m_window.get());
    for (int i = 0; i < names.size(); ++i) {
        const QStringList parts = names.at(i).split('/');
        const MediaFile media = AddVideo(parts.at(1), "normal", KJanuary2024 + quint32(minutes.at(i) * 60), parts.at(0));
        QVERIFY(media.IsValid());
        grid.Add(media);
    }
    QStringList shown;
    for (int row = 0; row < grid.ItemCount(); ++row)
        shown << QFileInfo(grid.GetModel()->data(grid.GetModel()->index(row, 0))
                               .value<MediaFileModelItem>().GetMediaFile().GetFiles().first()).fileName();
    QCOMPARE(shown, order);
}

void TestMediaListViews::libraryOrder_data()
{
    QTest::addColumn<int>("firstCreated");  // session-created day in January 2024, 0: none
    QTest::addColumn<int>("secondCreated");
    QTest::addColumn<bool>("firstBefore");
    QTest::newRow("newer session first") << 20 << 10 << true;
    QTest::newRow("older session after") << 5 << 10 << false;
    // Without a session date the footage date (1 January) counts.
    QTest::newRow("footage date stands in") << 0 << 10 << false;
}

void TestMediaListViews::libraryOrder()
{
    QFETCH(int, firstCreated);
    QFETCH(int, secondCreated);
    QFETCH(bool, firstBefore);
    static int counter = 0;
    ++counter;
    const auto make = [this](const QString& name, int day) {
        const MediaFile plain = AddVideo(name);
        const QDateTime created =
            day > 0 ? QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC) : QDateTime();
        return MediaFile(plain.GetFiles(), true, false, QString(), day > 0 ? "s" + name : QString(), QString(),
                         QString(), created);
    };
    const MediaFile first = make(QString("M7%1%2.MP4").arg(counter, 2, 10, QChar('0')).arg(1, 4, 10, QChar('0')), firstCreated);
    const MediaFile second = make(QString("M8%1%2.MP4").arg(counter, 2, 10, QChar('0')).arg(1, 4, 10, QChar('0')), secondCreated);
    QCOMPARE(LibraryMediaListView::GreaterThanByFootageDate(first, second), firstBefore);
    QCOMPARE(LibraryMediaListView::GreaterThanByFootageDate(second, first), !firstBefore);
    QVERIFY(!LibraryMediaListView::GreaterThanByFootageDate(MediaFile(), MediaFile()));
    QVERIFY(LibraryMediaListView::GreaterThanByFootageDate(first, MediaFile()));
}

void TestMediaListViews::scrubbingLetsFilesGo()
{
    const QString folder = "102KVCAM";
    QList<MediaFile> media;
    for (int i = 1; i <= 600; ++i) {
        const MediaFile video =
            AddVideo(QString("M9%1%2.MP4").arg(i / 100, 2, 10, QChar('0')).arg(i % 100 + 1, 4, 10, QChar('0')), "normal",
                     KJanuary2024 + quint32(i), folder);
        QVERIFY(video.IsValid());
        // Building a media reads its file; the library lets each go after its load.
        LibraryVideoAccess::Release(video.GetFiles().first());
        media << video;
    }
    auto grid = ShowGrid<LibraryMediaListView>(media);
    QVERIFY(grid);
    const int before = OpenFiles();
    for (const MediaFile& video : qAsConst(media)) {
        const QModelIndex index = grid->GetModel()->GetModelIndexForItem(video);
        grid->scrollTo(index);
        const QRect rect = grid->visualRect(index);
        MoveMouse(grid.get(), rect.center());
        QVERIFY(!ItemOf(*grid, video).GetThumbnail().isNull());
    }
    const int after = OpenFiles();
    QVERIFY2(after - before < 50, qPrintable(QString("%1 files open before, %2 after").arg(before).arg(after)));
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestMediaListViews test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

// A paint never decodes a thumbnail: one not decoded yet is painted grey and the cell is
// repainted when the grid's threads have decoded it.
void TestMediaListViews::paintShowsPlaceholdersUntilThumbnailsLand()
{
    QList<MediaFile> videos;
    for (int i = 0; i < 3; ++i) {
        videos << AddVideo(QString("M014%1001.MP4").arg(i), "normal", KJanuary2024 + 1200 + 60 * i);
        QVERIFY(videos.last().IsValid());
        QVERIFY(!videos.last().IsThumbnailDecoded());
    }
    CameraMediaListView grid(m_window.get());
    for (const MediaFile& video : videos)
        grid.MediaListView::Add(video);
    grid.resize(900, 600);
    grid.doItemsLayout();

    // Painted before it is shown (no work ahead starts for a hidden grid): placeholders only.
    const QRect cell = RectOf(grid, videos.first());
    QVERIFY(!cell.isEmpty());
    const QImage placeholder = grid.viewport()->grab(cell).toImage();
    for (const MediaFile& video : videos)
        QVERIFY(!video.IsThumbnailDecoded());
    QCOMPARE(QColor(placeholder.pixel(cell.width() / 2, 10)), QColor(Qt::darkGray));
    QVERIFY(grid.HasPlaceholders());

    // Shown: the grid's threads decode them, and the cells waiting are repainted.
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTRY_VERIFY(!grid.HasPlaceholders());
    for (const MediaFile& video : videos) {
        QVERIFY(video.IsThumbnailDecoded());
        const QImage thumbnail = video.GetThumbnail();
        const QRect band(0, 10, thumbnail.width(), 60); // above the overlay along the bottom
        QCOMPARE(grid.viewport()->grab(RectOf(grid, video)).toImage().copy(band).convertToFormat(QImage::Format_RGB32),
                 thumbnail.copy(band).convertToFormat(QImage::Format_RGB32));
    }
}

void TestMediaListViews::seriesTileReadsNoCardOnTheGuiThread()
{
    // A series on a card that answers late: its cell waits with a placeholder while the
    // grid's threads read its photos' thumbnails, and then shows its picture. The card's file
    // system tells which thread asked for what.
    CameraCardFixture slowCard(m_dir.filePath("slow-card"));
    QStringList names;
    for (int i = 1; i <= 6; ++i) {
        names << QString("I6010%1.JPG").arg(i, 3, 10, QChar('0'));
        QVERIFY(slowCard.AddPhoto(KFolder, names.last(), CameraCardFixture::CameraPhoto(600 + i)));
    }
    VarneskTest::FuseFolder::Options options;
    options.delayMs = 20;
    options.logOperations = true;
    VarneskTest::FuseFolder card(slowCard.Folder(KFolder), m_dir.filePath("slow-card-mounted"), options);
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));
    QStringList paths;
    for (const QString& name : qAsConst(names))
        paths << QDir(card.MountPoint()).filePath(name);
    // Made as the card search makes it, off the GUI thread (a thread of its own: a pool task
    // waited for may run on the waiting thread).
    const MediaFile series = std::async(std::launch::async, [paths]() { return MediaFile(paths, true, true); }).get();
    QVERIFY(series.IsPhotoCluster());
    QCOMPARE(series.GetSubMediaFileList().size(), 6);

    auto grid = ShowGrid<CameraMediaListView>({series});
    QVERIFY(grid);
    const QModelIndex index = grid->GetModel()->GetModelIndexForItem(series);
    QTRY_VERIFY_WITH_TIMEOUT(!index.data().value<MediaFileModelItem>().GetItemThumbnail().isNull(), VarneskTest::ScaledMs(30000));
    QTRY_VERIFY(!grid->HasPlaceholders());
    const QStringList onGuiThread = card.Operations(::getpid(), VarneskTest::FuseFolder::FileAccesses());
    QVERIFY2(onGuiThread.isEmpty(), qPrintable(onGuiThread.join("; ")));
    // Four tiles of the series' photos on the frame, not the grey of the placeholder.
    const QImage shown = grid->viewport()->grab(grid->visualRect(index)).toImage();
    QVERIFY(QColor(shown.pixel(50, 30)) != QColor(Qt::darkGray));
    QVERIFY(QColor(shown.pixel(140, 80)) != QColor(Qt::darkGray));
    grid.reset();
}

void TestMediaListViews::hoverOverAHangingCardLeavesTheWindowFree()
{
    // A video on a card that stops answering at its second preview, which the right half of
    // its tile shows: the pointer crosses the tile and back. The previews and the looks at the
    // file are read beside the window, which goes on turning and never asks the card anything
    // itself; the card's file system tells which thread asked for what.
    CameraCardFixture source(m_dir.filePath("hanging-card"));
    const QString name = "M0910001.MP4";
    CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions();
    options.creationTime = KJanuary2024 + 1800;
    CameraMp4Fixture::Layout layout;
    QString error;
    const QString written = QDir(source.Folder(KFolder)).filePath(name);
    QVERIFY2(CameraMp4Fixture::Write(written, options, &layout, &error), qPrintable(error));
    QCOMPARE(layout.previewJpegs.size(), 2);
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 second = file.readAll().indexOf(layout.previewJpegs.at(1));
    QVERIFY(second > 0);
    VarneskTest::FuseFolder::Options fuse;
    fuse.logOperations = true;
    fuse.blockingFile = name;
    fuse.blockingRanges << qMakePair(second, second + layout.previewJpegs.at(1).size());
    VarneskTest::FuseFolder card(source.Folder(KFolder), m_dir.filePath("hanging-card-mounted"), fuse);
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));
    card.UnmountAfter(VarneskTest::ScaledMs(KHangingCardMs));
    const QString path = QDir(card.MountPoint()).filePath(name);
    // Made as the card search makes it, off the GUI thread: its thumbnail is the first preview.
    const MediaFile video = std::async(std::launch::async, [path]() { return MediaFile(path, true, false); }).get();
    QVERIFY(video.IsVideo());
    QVERIFY(!card.ReadIsBlocked());
    auto grid = ShowGrid<CameraMediaListView>({video});
    QVERIFY(grid);
    const QRect rect = RectOf(*grid, video);
    const QPoint outside(grid->viewport()->width() - 2, grid->viewport()->height() - 2);

    VarneskTest::GuiStallProbe probe;
    probe.Start();
    for (int x = rect.left(); x <= rect.right(); x += 4)
        MoveMouse(grid.get(), QPoint(x, rect.center().y()));
    const bool blocked = QTest::qWaitFor([&card]() { return card.ReadIsBlocked(); }, VarneskTest::ScaledMs(5000));
    for (int x = rect.right(); x >= rect.left(); x -= 4)
        MoveMouse(grid.get(), QPoint(x, rect.center().y()));
    MoveMouse(grid.get(), outside);
    QTest::qWait(VarneskTest::ScaledMs(KHeldMs));
    probe.Stop();
    const bool held = IsMounted(card.MountPoint());
    const QStringList onGuiThread = card.Operations(::getpid());
    qInfo().noquote() << QString("hover over a card that stops answering: longest stall of the window %1 ms (%2 ms "
                                 "with the waits for a processor), %3 operations of the window's thread on the card")
                             .arg(probe.LongestOwnGapMs())
                             .arg(probe.LongestGapMs())
                             .arg(onGuiThread.size());
    // All of it while the card held the read (the watchdog had not unmounted it yet).
    QVERIFY(blocked && held);
    QVERIFY2(onGuiThread.isEmpty(), qPrintable(onGuiThread.join("; ")));
    QVERIFY2(probe.LongestOwnGapMs() < VarneskTest::ScaledMs(KHoverStallMs),
             qPrintable(QString("the window stalled %1 ms").arg(probe.LongestOwnGapMs())));
    // The pointer has left: the row shows the video's own thumbnail again.
    QCOMPARE(ItemOf(*grid, video).GetThumbnail(), video.GetThumbnail());

    // The card goes: the read under way fails, and its answer ends unheard with the grid.
    grid.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!IsMounted(card.MountPoint()), VarneskTest::ScaledMs(2 * KHangingCardMs));
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

#include "tst_media_list_views.moc"
