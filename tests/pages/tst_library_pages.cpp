// The library's VIDEOS and PHOTOS pages inside a main window with a real library in a
// private home: filling from imports, the empty pages, selection and deletion, files that
// vanish behind the program's back. Set VARNESK_LOOK_DIR to a folder to get their pictures.
#include "CameraCardFixture.h"
#include "CardReadPool.h"
#include "FolderDiskWindow.h"
#include "GridGeometry.h"
#include "ImportTestSupport.h"
#include "LibraryMediaListView.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MyLibraryPhotosView.h"
#include "MyLibraryVideosView.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "RegisteredUser.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace Varnesk;
using ImportTest::ImportRecorder;
using ImportTest::ReadOnlyFolder;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ExifJpegFixture;

namespace {

const char KFolder[] = "100KVCAM";
// Seconds since the start of 1904, the epoch of MP4 creation times: 1704067200 in Unix time plus
// 2082844800 gives this value. It is past the signed 32-bit maximum of 2147483647, so the type has
// to stay unsigned.
constexpr quint32 KJanuary2024 = 3786912000u;
const int KTimeoutMs = VarneskTest::ScaledMs(30000);

OstrelMorvelSettings* Settings()
{
    return OstrelMorvelApp::Instance()->GetSettings();
}

// Queries the database file by its path instead of asking the window's model, so a test can tell
// whether a change reached the stored library as well as the grid.
QString Sql(const QString& statement)
{
    return VarneskTest::Sql(QDir(Settings()->AppDataPath()).filePath("KorvaneOstrelMorvel.db"), statement);
}

// Takes the first match in allWidgets(), whose order is not defined, so the result is certain as
// long as one page of the type exists. Null when there is none; initTestCase checks that for both
// pages.
template<class Page> Page* FindPage()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* page = qobject_cast<Page*>(widget))
            return page;
    }
    return nullptr;
}

LibraryMediaListView* GridOf(MyLibraryView* page)
{
    return page->findChild<LibraryMediaListView*>();
}

// Tells the empty page from the filled one by the object name of the stack's current widget,
// "emptyLibraryWidget" or "myLibraryWidget" in these tests. The page must own a "stackWidget", as
// the lookup is not checked for null.
QString ShownPage(MyLibraryView* page)
{
    return page->findChild<QStackedWidget*>("stackWidget")->currentWidget()->objectName();
}

QString ButtonText(MyLibraryView* page, const char* name)
{
    return page->findChild<QPushButton*>(name)->text();
}

// The first path of each row, by file name.
QStringList RowNames(MyLibraryView* page)
{
    QStringList names;
    // A series fills one row and appears here under its first photo, so six photos add one name.
    // Each row's media must have at least one file, or first() has nothing to return.
    MediaFilesModel* model = GridOf(page)->GetModel();
    for (int row = 0; row < model->rowCount(); ++row)
        names << QFileInfo(model->data(model->index(row, 0)).value<MediaFileModelItem>().GetMediaFile().GetFiles().first())
                     .fileName();
    return names;
}

// Sends a button-less mouse move to the centre of each row, straight to the viewport, so the real
// pointer plays no part. Going from the last row to the first keeps the numbers of the rows still
// to visit valid should one be removed on the way.
void HoverEveryRow(MyLibraryView* page)
{
    LibraryMediaListView* grid = GridOf(page);
    for (int row = grid->ItemCount() - 1; row >= 0; --row) {
        const QPoint position = grid->visualRect(grid->GetModel()->index(row, 0)).center();
        QMouseEvent move(QEvent::MouseMove, position, grid->viewport()->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
    }
}

// Does nothing unless VARNESK_LOOK_DIR is set. The picture is of the whole window that holds the
// widget, so the caller must have switched to the wanted page first. Under xcb the root window is
// dumped too, which shows the screen as the X server has it.
void SaveLook(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNESK_LOOK_DIR");
    if (folder.isEmpty() || !QTest::qWaitForWindowExposed(widget->window()))
        return;
    QCoreApplication::processEvents();
    widget->window()->grab().save(QDir(folder).filePath(name + ".png"));
    const QString display = qEnvironmentVariable("DISPLAY");
    if (QGuiApplication::platformName() == "xcb" && !display.isEmpty())
        VarneskTest::RunProcess("xwd", {"-root", "-display", display, "-out", QDir(folder).filePath(name + ".xwd")});
}

} // namespace

// Qt Test runs the slots in the order declared here, and they build on each other: the imports
// leave 2 videos and 3 photo rows, the series deletion takes one photo row, and the last test
// takes one video. Moving a slot, or running a later one by itself, breaks the counts it expects.
class TestLibraryPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void emptyLibraryShowsBothEmptyPages();
    void importsFillThePages();
    void selectAllToggles();
    void deletingASeriesCountsItsPhotos();
    void failedDeletionKeepsTheMedia();
    void gpsExportFolder();
    void missingFilesOnHover();

private:
    // Imports the media through the library's importer, as the card page does.
    bool Import(const MediaFileList& media);
    void CheckGridColumns(MyLibraryView* page);
    // Clicks the button with this text on the next pop-up that shows; records its title.
    void AnswerNextQuestion(const QString& buttonText);

    // Created before the window, so that it also holds what the program logs while its pages
    // start; emptyLibraryShowsBothEmptyPages looks for those messages.
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_dir;
    // Both pages are found among the window's widgets and not owned here; the pointers must not be
    // used once cleanupTestCase has destroyed the window.
    MyLibraryVideosView* m_videos = nullptr;
    MyLibraryPhotosView* m_photos = nullptr;
    // Titles of the pop-ups answered so far, in the order of the answers. A test clears the list
    // before it expects new ones.
    QStringList m_questions;
};

void TestLibraryPages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = std::make_unique<LogCapture>();
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    m_videos = FindPage<MyLibraryVideosView>();
    m_photos = FindPage<MyLibraryPhotosView>();
    QVERIFY(m_videos && m_photos);
    // The spies must exist before the window is shown to the user, as a signal sent earlier would
    // not be counted. The wait below asks for exactly one Initialized() from each page.
    QSignalSpy videosReady(m_videos, SIGNAL(Initialized()));
    QSignalSpy photosReady(m_photos, SIGNAL(Initialized()));
    VarneskTest::ShowAsRegisteredUser(*m_window);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->getCurrentContentView() != nullptr, VarneskTest::ScaledMs(20000));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->resize(1280, 800);
    QTRY_VERIFY_WITH_TIMEOUT(videosReady.count() == 1 && photosReady.count() == 1, KTimeoutMs);
}

void TestLibraryPages::cleanupTestCase()
{
    m_window->close();
    m_window.reset();
    // Waits without a time limit for work still running in the global pool, so that none of it is
    // left when main releases the video manager and the application goes.
    QThreadPool::globalInstance()->waitForDone();
}

bool TestLibraryPages::Import(const MediaFileList& media)
{
    LibraryImporter* importer = m_window->GetLocalLibrary()->CreateImporter("KV0001234");
    // The recorder is attached before Import() starts, so it cannot miss the end. qWaitFor keeps
    // the event loop running meanwhile. A timeout and any result other than ImportSucceeded both
    // give false, and the importer is deleted in each case while the recorder still exists.
    ImportRecorder recorder(importer);
    importer->Import(media);
    const bool done = QTest::qWaitFor([&recorder]() { return recorder.done; }, KTimeoutMs);
    delete importer;
    return done && recorder.result == LibraryImporter::ImportSucceeded;
}

// Has to be called before the click that opens the pop-up: that click returns only after the
// answer, and the timer fires from the event loop running in between. The timer looks every 20 ms
// until it finds a visible pop-up with the wanted button, and answers once. Without a match it
// goes on looking, and could answer a later test's pop-up.
void TestLibraryPages::AnswerNextQuestion(const QString& buttonText)
{
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [this, timer, buttonText]() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<PopUpDialog*>(widget);
            if (!box || !box->isVisible())
                continue;
            for (QPushButton* button : box->findChildren<QPushButton*>()) {
                if (button->isVisible() && button->text() == buttonText) {
                    m_questions << box->GetDialogTitle();
                    // The timer is stopped before the click because the click may run an event
                    // loop of its own, in which another tick would look for a button again. It is
                    // deleted later, not here, since this code runs inside its own signal.
                    timer->deleteLater();
                    timer->stop();
                    button->click();
                    return;
                }
            }
        }
    });
    timer->start();
}

void TestLibraryPages::emptyLibraryShowsBothEmptyPages()
{
    // The casts give both pointers the same type, which the braced list needs to be looped over.
    for (MyLibraryView* page : {static_cast<MyLibraryView*>(m_videos), static_cast<MyLibraryView*>(m_photos)}) {
        QCOMPARE(ShownPage(page), QString("emptyLibraryWidget"));
        QVERIFY(!page->findChild<QWidget*>("headerWidget")->isVisible() || !page->isVisible());
        QVERIFY(page->findChild<QLabel*>("emptyOriginalsDescription")->text().contains("Take your Ostrel"));
    }
    QVERIFY(m_log->Contains("Local library (Videos) initialized."));
    QVERIFY(m_log->Contains("Local library (Photos) initialized."));
    SaveLook(m_videos, "library-videos-empty");
    // SaveLook grabs the window as it stands, so the PHOTOS page is brought up before its picture.
    // The click after it goes back to VIDEOS, where the import test takes its first picture.
    m_window->findChild<QPushButton*>("buttonOriginalPhotos")->click();
    SaveLook(m_photos, "library-photos-empty");
    m_window->findChild<QPushButton*>("buttonOriginalVideos")->click();
}

void TestLibraryPages::importsFillThePages()
{
    // Two cards: the second one's recordings are newer and imported later.
    for (int card = 1; card <= 2; ++card) {
        const QString volume = m_dir.filePath(QString("card%1").arg(card));
        CameraCardFixture fixture(volume);
        CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions(card == 1 ? "normal" : "night_lapse");
        // Card 1's video is dated 2 January and its photo 3 January; card 2's are dated 3 and 4
        // January. The series below, on 5 January, is the newest of the photos.
        options.creationTime = KJanuary2024 + quint32(card) * 86400;
        QVERIFY(fixture.AddVideo(KFolder, QString("M%1%2.MP4").arg(card, 3, 10, QChar('0')).arg(1, 4, 10, QChar('0')), options));
        ExifJpegFixture photo = CameraCardFixture::CameraPhoto(card);
        photo.dateTimeOriginal = QString("2024:01:0%1 12:00:00").arg(card + 2).toLatin1();
        QVERIFY(fixture.AddPhoto(KFolder, QString("IMG_000%1.JPG").arg(card), photo));
        if (card == 2) {
            // Six photos one second apart, I0010001.JPG to I0010006.JPG, which the library is to
            // take as one series.
            for (int i = 1; i <= 6; ++i) {
                ExifJpegFixture member = CameraCardFixture::CameraPhoto(10 + i);
                member.dateTimeOriginal = QString("2024:01:05 12:00:%1").arg(i, 2, 10, QChar('0')).toLatin1();
                QVERIFY(fixture.AddPhoto(KFolder, QString("I001%1.JPG").arg(i, 4, 10, QChar('0')), member));
            }
        }
        const MediaFileList media = ImportTest::CardMedia(volume);
        // Card 1 holds a video and a photo. Card 2 holds eight files but three media, because its
        // six series photos count as one.
        QCOMPARE(media.size(), card == 1 ? 2 : 3);
        QVERIFY(Import(media));
        QTRY_COMPARE(GridOf(m_videos)->ItemCount(), card);
    }
    QTRY_COMPARE(GridOf(m_photos)->ItemCount(), 3);
    // Rows run from the newest recording to the oldest: 3 January before 2 January for the videos,
    // and 5, 4 and 3 January for the photos.
    QCOMPARE(RowNames(m_videos), (QStringList{"M0020001.MP4", "M0010001.MP4"}));
    QCOMPARE(RowNames(m_photos), (QStringList{"I0010001.JPG", "IMG_0002.JPG", "IMG_0001.JPG"}));
    QCOMPARE(ShownPage(m_videos), QString("myLibraryWidget"));
    QCOMPARE(ShownPage(m_photos), QString("myLibraryWidget"));
    QCOMPARE(ButtonText(m_videos, "buttonSelectAll"), QString("Select All"));
    QVERIFY(!m_videos->findChild<QPushButton*>("buttonDelete")->isEnabled());
    SaveLook(m_videos, "library-videos");
    CheckGridColumns(m_videos);
    m_window->findChild<QPushButton*>("buttonOriginalPhotos")->click();
    SaveLook(m_photos, "library-photos");
    CheckGridColumns(m_photos);
}

void TestLibraryPages::CheckGridColumns(MyLibraryView* page)
{
    // The grid's first column lines up with the page and every column lies within the
    // part the user sees, at any width.
    const QSize size = m_window->size();
    for (int width : {1100, 1400, 1920}) {
        m_window->resize(width, size.height());
        // The layout follows a resize with a delay, so the check is repeated until no fault is
        // reported. An empty string means none; otherwise its text appears in the failure.
        QTRY_COMPARE(VarneskTest::GridColumnsFault(GridOf(page)), QString());
    }
    // Later tests hover over rows by their position, so they get the width they started with.
    m_window->resize(size);
}

void TestLibraryPages::selectAllToggles()
{
    QPushButton* button = m_photos->findChild<QPushButton*>("buttonSelectAll");
    button->click();
    // The selection counts rows while the delete button counts files: two single photos and a
    // series of six make 3 selected and "Delete (8)".
    QCOMPARE(m_photos->SelectedFilesCount(), 3);
    QCOMPARE(button->text(), QString("Deselect All"));
    QCOMPARE(ButtonText(m_photos, "buttonDelete"), QString("Delete (8)"));
    button->click();
    QCOMPARE(m_photos->SelectedFilesCount(), 0);
    QCOMPARE(button->text(), QString("Select All"));
    QVERIFY(!m_photos->findChild<QPushButton*>("buttonDelete")->isEnabled());
}

void TestLibraryPages::deletingASeriesCountsItsPhotos()
{
    LibraryMediaListView* grid = GridOf(m_photos);
    // Row 0 is the series, being the newest. The media is copied out now because its paths are
    // checked after the row has gone.
    const QModelIndex seriesIndex = grid->GetModel()->index(0, 0);
    const MediaFile series = grid->GetModel()->data(seriesIndex).value<MediaFileModelItem>().GetMediaFile();
    QCOMPARE(series.GetFileCount(), 6);
    // Two videos and three photo media give 5: a series has one row in the table, whatever its
    // number of photos. Deleting it therefore takes the count to 4, not to -1.
    const QString rowsBefore = Sql("select count(*) from movie");
    QCOMPARE(rowsBefore, QString("5"));

    grid->selectionModel()->select(seriesIndex, QItemSelectionModel::Select);
    QCOMPARE(ButtonText(m_photos, "buttonDelete"), QString("Delete (6)"));
    // No first: the dialog's title is the count, and nothing changes.
    m_questions.clear();
    AnswerNextQuestion("No");
    m_photos->findChild<QPushButton*>("buttonDelete")->click();
    QCOMPARE(m_questions, QStringList{"DELETE FILES (6)"});
    QCOMPARE(grid->ItemCount(), 3);
    QVERIFY(m_log->Contains("Dialog title: 'Delete Files', response: rejected"));

    AnswerNextQuestion("Yes");
    m_photos->findChild<QPushButton*>("buttonDelete")->click();
    // The deletion goes on after the click has returned, so the row, the table and the enabled
    // state of the page are each waited for.
    QTRY_COMPARE_WITH_TIMEOUT(grid->ItemCount(), 2, KTimeoutMs);
    for (const QString& path : series.GetFiles())
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QTRY_COMPARE(Sql("select count(*) from movie"), QString("4"));
    QTRY_VERIFY(m_photos->findChild<QWidget*>("myLibraryWidget")->isEnabled());
    QCOMPARE(ButtonText(m_photos, "buttonDelete"), QString("Delete"));
}

void TestLibraryPages::failedDeletionKeepsTheMedia()
{
    LibraryMediaListView* grid = GridOf(m_photos);
    // With the series deleted, row 0 is now IMG_0002.JPG, a single photo.
    const QModelIndex index = grid->GetModel()->index(0, 0);
    const MediaFile photo = grid->GetModel()->data(index).value<MediaFileModelItem>().GetMediaFile();
    const QString path = photo.GetFiles().first();
    // Removing a file needs write permission on its folder, not on the file, so it is the folder
    // that is made read-only.
    ReadOnlyFolder readOnly(QFileInfo(path).path());
    if (!readOnly.IsReadOnly())
        QSKIP("no way to make a folder read-only here (a read-only bind mount needs root)");
    grid->clearSelection();
    grid->selectionModel()->select(index, QItemSelectionModel::Select);
    m_questions.clear();
    // Both answers are set up at once, as the second pop-up follows from the first. Each timer
    // passes over a pop-up without its button, so "Yes" goes to the question and "OK" to the
    // failure message.
    AnswerNextQuestion("Yes");
    AnswerNextQuestion("OK");
    m_photos->findChild<QPushButton*>("buttonDelete")->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_questions, (QStringList{"DELETE FILE", "CANNOT DELETE ALL FILES"}), KTimeoutMs);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(grid->ItemCount(), 2);
    QVERIFY(grid->Contains(photo));
    QCOMPARE(Sql("select count(*) from movie"), QString("4"));
    QVERIFY(m_photos->findChild<QWidget*>("myLibraryWidget")->isEnabled());
    // The export test selects one row and expects "1/1", so nothing may stay selected here.
    grid->clearSelection();
}

void TestLibraryPages::gpsExportFolder()
{
    // The PHOTOS page: its photos carry positions, so every export writes a path document.
    LibraryMediaListView* grid = GridOf(m_photos);
    const QModelIndex first = grid->GetModel()->index(0, 0);
    grid->selectionModel()->select(first, QItemSelectionModel::Select);
    const MediaFile media = grid->GetModel()->data(first).value<MediaFileModelItem>().GetMediaFile();
    // The name up to its first dot, IMG_0002 here, which makes the documents IMG_0002_.kml and
    // IMG_0002_(1).kml.
    const QString base = QFileInfo(media.GetFiles().first()).fileName().section('.', 0, 0);
    const QString chosen = m_dir.filePath("gps");
    QVERIFY(QDir().mkpath(chosen));
    QStringList startFolders;
    // The first time from the library folder, then from the folder chosen; once that folder
    // is removed, from the library folder again. A second export into the same folder takes
    // the next free name.
    const QStringList documents{base + "_.kml", base + "_(1).kml", base + "_.kml"};
    for (int round = 0; round < 3; ++round) {
        // Queued before the export is requested, because that request returns only once the folder
        // dialog is closed; the dialog's own event loop runs this. The references it captures stay
        // valid for the same reason.
        QTimer::singleShot(0, this, [&]() {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            startFolders << dialog->directory().absolutePath();
            QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            QCOMPARE(dialog->windowTitle(), QString("Export GPS Data"));
            // In the third round the folder was removed just before the export, so it is made
            // again to be chosen. The dialog's start folder has already been noted by then.
            QVERIFY(QDir().mkpath(chosen));
            dialog->setDirectory(chosen);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        if (round == 2)
            QVERIFY(QDir(chosen).removeRecursively());
        emit grid->ExportSensorDataRequested();
        QCOMPARE(Settings()->GPSExportPath(), chosen);
        ProgressDialog* progress = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* candidate = qobject_cast<ProgressDialog*>(widget);
            // Visibility rules out a dialog closed in an earlier round, and the title any other
            // progress dialog.
            if (candidate && candidate->isVisible() && candidate->GetTitle() == "EXPORTING GPS DATA")
                progress = candidate;
        }
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(progress->IsFinishedState(), KTimeoutMs);
        QCOMPARE(progress->GetStatusText(), QString("Exporting 1/1"));
        QVERIFY2(QFileInfo(QDir(chosen).filePath(documents[round])).isFile(), qPrintable(documents[round]));
        progress->findChild<QPushButton*>("btOK")->click();
        QVERIFY(!progress->isVisible());
    }
    // The third round emptied the folder first, so the two documents of the earlier rounds are
    // gone and the plain name was free again.
    QCOMPARE(QDir(chosen).entryList(QDir::Files), QStringList{base + "_.kml"});
    const QString library = QDir(Settings()->LibraryPath()).absolutePath();
    QCOMPARE(startFolders, (QStringList{library, chosen, library}));
    grid->clearSelection();
}

void TestLibraryPages::missingFilesOnHover()
{
    LibraryMediaListView* grid = GridOf(m_videos);
    QCOMPARE(grid->ItemCount(), 2);
    const QString library = Settings()->LibraryPath();
    const QString away = library + ".away";

    // The whole library folder gone (its disk unmounted) while a video shows a scrub frame:
    // nothing leaves the library.
    HoverEveryRow(m_videos);
    QVERIFY(QDir().rename(library, away));
    // Drops earlier messages, so the count below covers just the two passes that follow. They make
    // four moves over two rows, yet the message is expected twice.
    m_log->Clear();
    HoverEveryRow(m_videos);
    HoverEveryRow(m_videos);
    // The files are looked at beside the window: each row's answer comes later.
    QTRY_COMPARE(m_log->Text().count("while the library folder is not available"), 2);
    QCOMPARE(grid->ItemCount(), 2);
    QCOMPARE(Sql("select count(*) from movie"), QString("4"));
    QVERIFY(QDir().rename(away, library));

    // A look made while the folder was away whose answer comes once it is back: the rows stay.
    QVERIFY(QDir().rename(library, away));
    m_log->Clear();
    HoverEveryRow(m_videos);
    // Blocks this thread without running its event loop: the workers finish, but their answers
    // stay queued. The folder is back before the first one is handled, which is the case to be
    // tested.
    QVERIFY(CardReadPool()->waitForDone(VarneskTest::ScaledMs(10000))); // answered, not yet handled
    QVERIFY(QDir().rename(away, library));
    QTRY_VERIFY(m_log->Contains("Media file found again, kept in the library"));
    QCOMPARE(grid->ItemCount(), 2);
    QCOMPARE(Sql("select count(*) from movie"), QString("4"));

    // One file removed, the folder in place: its row goes, its file stays gone.
    const MediaFile gone = grid->GetModel()->data(grid->GetModel()->index(1, 0)).value<MediaFileModelItem>().GetMediaFile();
    VideoFilesManager::Instance()->ReleaseMovieFile(gone.GetFiles().first());
    QVERIFY(QFile::remove(gone.GetFiles().first()));
    HoverEveryRow(m_videos);
    QTRY_COMPARE(grid->ItemCount(), 1);
    QVERIFY(!grid->Contains(gone));
    // Two photos and one video are left, which shows that the row went from the database as well
    // as from the grid.
    QCOMPARE(Sql("select count(*) from movie"), QString("3"));
    QVERIFY(m_log->Contains("Media file disapeared"));
}

int main(int argc, char* argv[])
{
    // Built before the application and so destroyed after it: the private home must be in place
    // when the application starts and as long as it runs.
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestLibraryPages test;
    const int result = QTest::qExec(&test, argc, argv);
    // Comes after the tests have closed the window and waited for the pool, and while the
    // application object still exists.
    VideoFilesManager::Release();
    return result;
}

#include "tst_library_pages.moc"
