/*
 * Tests how media files are deleted from a camera card and from a library, using real files in a
 * temporary folder. A deleter reports through signals once started, so spies or a FinishOrder are
 * attached before Start and the event loop is run until the finish signal arrives. The library
 * tests first import photos with ImportPhotos, then compare the signals with the rows and files
 * that remain. The library and folder are shared by the test functions, so row counts are compared
 * with one taken beforehand.
 */
#include "DeleteProgressDialog.h"
#include "LibraryMediaDeleter.h"
#include "MediaFileDeleter.h"

#include "CameraCardFixture.h"
#include "ImportTestSupport.h"
#include "OstrelMorvelApp.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QPointer>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

using namespace Varnesk;
using namespace ImportTest;
using VarneskTest::CameraCardFixture;

namespace {

const int KTimeoutMs = VarneskTest::ScaledMs(60000);

// Records whether a widget was ever shown.
class ShowWatcher : public QObject
{
public:
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is only noted; the base class returns false, so the widget still handles it.
        if (event->type() == QEvent::Show)
            shown = true;
        return QObject::eventFilter(watched, event);
    }
};

// The order of a library deleter's two Finished signals and what they carried.
class FinishOrder : public QObject
{
    Q_OBJECT
public:
    // One entry per signal in order of arrival, so a test can wait for a count and then check the
    // order.
    QStringList events;
    LibraryMediaList deleted;
    LibraryMediaList failed;

public slots:
    void OnLibraryFinished(LibraryMediaList deletedMedia, LibraryMediaList failedMedia)
    {
        events << "library";
        deleted = deletedMedia;
        failed = failedMedia;
    }
    void OnBaseFinished(MediaFileList, MediaFileList) { events << "base"; }
};

} // namespace

class TestMediaDeleters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cardMediaDeletionCountsFiles();
    void libraryDeletionRemovesFilesAndRows();
    void undeletableMediaKeepsItsRow();
    void mediaNotInLibraryIsSkipped();

private:
    LibraryMediaList ImportPhotos(const QString& name, int count);

    QTemporaryDir m_dir;
    TestLibrary m_library;
    // Runs on across ImportPhotos calls, so no two imported photos are built from the same number.
    int m_photoNumber = 0;
};

// A failed check here makes QtTest skip the test functions, which need the folder and the library.
void TestMediaDeleters::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_library.Open());
}

void TestMediaDeleters::cleanup()
{
    VideoFilesManager::Release();
}

// Writes count new photos into the folder name, imports them and returns the entries the library
// announced meanwhile. A failed or timed-out import gives an empty list, which is why callers
// check the size first.
LibraryMediaList TestMediaDeleters::ImportPhotos(const QString& name, int count)
{
    MediaFileList media;
    for (int i = 0; i < count; ++i) {
        // With i = 0 the file is IMG_0000.JPG. File names repeat from call to call, so each call
        // needs its own folder name.
        const QString path = m_dir.filePath(QString("%1/IMG_%2.JPG").arg(name).arg(i, 4, 10, QChar('0')));
        QDir().mkpath(QFileInfo(path).path());
        CameraCardFixture::CameraPhoto(++m_photoNumber).Save(path);
        media << MediaFile(path);
    }
    LibraryImporter* importer = m_library.Library()->CreateImporter("");
    ImportRecorder recorder(importer);
    // Attached before Import so that no announcement is missed.
    QSignalSpy loaded(m_library.Library(), SIGNAL(LibraryMediaLoaded(LibraryMedia)));
    importer->Import(media);
    const bool done = QTest::qWaitFor([&recorder]() { return recorder.done; }, KTimeoutMs);
    delete importer;
    LibraryMediaList result;
    if (done && recorder.result == LibraryImporter::ImportSucceeded)
        for (const QList<QVariant>& arguments : loaded)
            result << arguments.first().value<LibraryMedia>();
    return result;
}

void TestMediaDeleters::cardMediaDeletionCountsFiles()
{
    // One photo series of five and one video on a card.
    const QString volume = m_dir.filePath("card");
    CameraCardFixture card(volume);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(card.AddPhoto("100KVCAM", QString("I001%1.JPG").arg(i, 4, 10, QChar('0')),
                              CameraCardFixture::CameraPhoto(i)));
    QString error;
    QVERIFY2(card.AddVideo("100KVCAM", "M0020001.MP4", CameraCardFixture::VideoOptions(), &error), qPrintable(error));
    QVERIFY(card.AddFile("100KVCAM", "notes.txt", "kept"));
    // The five photos count as one item and the video as another, while notes.txt is not media:
    // two items in all.
    const MediaFileList media = CardMedia(volume);
    QCOMPARE(media.size(), 2);

    QPointer<MediaFileDeleter> deleter = new MediaFileDeleter(media, nullptr);
    QPointer<DeleteProgressDialog> dialog = new DeleteProgressDialog(deleter, nullptr);
    ShowWatcher watcher;
    dialog->installEventFilter(&watcher);
    // The maximum counts physical files, not items: five photos plus one video.
    QCOMPARE(dialog->GetMaximum(), 6);
    QCOMPARE(dialog->GetTitle(), QString("DELETING FILES"));
    QSignalSpy progress(deleter, SIGNAL(DeleteProgress(int,int)));
    QSignalSpy finished(deleter, SIGNAL(Finished(MediaFileList,MediaFileList)));
    deleter->Start();
    // The deletion is done before the window hears of its start: its start and end then come
    // in one turn of the loop, well within the window's delay however crowded the processors
    // are (a loaded machine may hold the deleter's end back for longer than the delay).
    QVERIFY(QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(KTimeoutMs)));
    // waitForDone blocks without running the event loop, so signals sent from the worker are still
    // waiting for this thread.
    QVERIFY(progress.isEmpty() && finished.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, VarneskTest::ScaledMs(KTimeoutMs));

    // One signal arrives per item, carrying the running file count and the total. The series adds
    // 5 and the video 1, and either may go first, so only the last pair is fixed at 6 of 6.
    QCOMPARE(progress.count(), 2);
    const int first = progress.first().at(0).toInt();
    QVERIFY2(first == 5 || first == 1, qPrintable(QString::number(first)));
    QCOMPARE(progress.last(), QVariantList({6, 6}));
    QCOMPARE(finished.first().at(0).value<MediaFileList>().size(), 2);
    QVERIFY(finished.first().at(1).value<MediaFileList>().isEmpty());
    QCOMPARE(FilesBelow(volume), QStringList({"DCIM/100KVCAM/notes.txt"}));

    // Both delete themselves; a deletion over before the delay never shows its window.
    QTRY_VERIFY_WITH_TIMEOUT(deleter.isNull() && dialog.isNull(), VarneskTest::ScaledMs(5000));
    QVERIFY(!watcher.shown);
}

void TestMediaDeleters::libraryDeletionRemovesFilesAndRows()
{
    const LibraryMediaList media = ImportPhotos("delete-all", 2);
    QCOMPARE(media.size(), 2);
    // Earlier tests may have left rows in the shared library, so only the difference counts.
    const int rowsBefore = m_library.Rows().size();
    QSignalSpy removed(m_library.Library(), SIGNAL(LibraryMediaRemoved(LibraryMediaList)));

    FinishOrder order;
    QPointer<LibraryMediaDeleter> deleter = m_library.Library()->CreateDeleter(media);
    // Finished is overloaded; the signature in the string picks the list type and must match the
    // slot's.
    connect(deleter, SIGNAL(Finished(LibraryMediaList,LibraryMediaList)), &order,
            SLOT(OnLibraryFinished(LibraryMediaList,LibraryMediaList)));
    connect(deleter, SIGNAL(Finished(MediaFileList,MediaFileList)), &order,
            SLOT(OnBaseFinished(MediaFileList,MediaFileList)));
    new DeleteProgressDialog(deleter, nullptr);
    deleter->Start();
    QTRY_COMPARE_WITH_TIMEOUT(order.events.size(), 2, KTimeoutMs);

    // The library signal has to come before the base one.
    QCOMPARE(order.events, QStringList({"library", "base"}));
    QCOMPARE(order.deleted.size(), 2);
    QVERIFY(order.failed.isEmpty());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().value<LibraryMediaList>().size(), 2);
    QCOMPARE(m_library.Rows().size(), rowsBefore - 2);
    for (const LibraryMedia& item : media) {
        QVERIFY(!item.GetMediaFile().Exist());
        QVERIFY(!m_library.Library()->GetLibraryMediaList().contains(item));
    }
    QTRY_VERIFY(deleter.isNull());
}

// Deletes two photos in one run, one of them in a read-only folder, and checks that the failure
// stays confined to that photo. They are imported into separate folders because removing a file
// depends on write access to its folder, not to the file.
void TestMediaDeleters::undeletableMediaKeepsItsRow()
{
    const LibraryMediaList kept = ImportPhotos("cannot-delete", 1);
    const LibraryMediaList gone = ImportPhotos("can-delete", 1);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(gone.size(), 1);
    const QString keptPath = kept.first().GetMediaFile().GetFiles().first();
    const int rowsBefore = m_library.Rows().size();

    ReadOnlyFolder readOnly(QFileInfo(keptPath).path());
    if (!readOnly.IsReadOnly())
        QSKIP("no way to make a folder read-only here (a read-only bind mount needs root)");
    QSignalSpy removed(m_library.Library(), SIGNAL(LibraryMediaRemoved(LibraryMediaList)));
    FinishOrder order;
    LibraryMediaDeleter* deleter = m_library.Library()->CreateDeleter(kept + gone);
    connect(deleter, SIGNAL(Finished(LibraryMediaList,LibraryMediaList)), &order,
            SLOT(OnLibraryFinished(LibraryMediaList,LibraryMediaList)));
    deleter->Start();
    // Only the library signal is connected here, so a single event marks the end of the run.
    QTRY_COMPARE_WITH_TIMEOUT(order.events.size(), 1, KTimeoutMs);

    QCOMPARE(order.deleted, gone);
    QCOMPARE(order.failed, kept);
    // The file that could not be deleted keeps its row and its place in the library.
    QVERIFY(QFileInfo::exists(keptPath));
    QCOMPARE(m_library.Rows().size(), rowsBefore - 1);
    QVERIFY(m_library.Library()->GetLibraryMediaList().contains(kept.first()));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().value<LibraryMediaList>(), gone);
}

// Hands the deleter an entry the library never imported, ahead of one it did. The run must still
// delete the second and leave the first one's file on disk.
void TestMediaDeleters::mediaNotInLibraryIsSkipped()
{
    const LibraryMediaList media = ImportPhotos("skip", 1);
    QCOMPARE(media.size(), 1);
    const QString stranger = m_dir.filePath("stranger/IMG_0001.JPG");
    QVERIFY(QDir().mkpath(QFileInfo(stranger).path()));
    QVERIFY(CameraCardFixture::CameraPhoto(99).Save(stranger));
    const LibraryMedia outsider(MediaFile(stranger), "0123456789abcdef0123456789abcdef");

    FinishOrder order;
    LibraryMediaDeleter* deleter = m_library.Library()->CreateDeleter({outsider, media.first()});
    // The outsider is already left out before Start, so the count is 1 and not 2.
    QCOMPARE(deleter->GetTotalPhysicalFileCount(), 1);
    connect(deleter, SIGNAL(Finished(LibraryMediaList,LibraryMediaList)), &order,
            SLOT(OnLibraryFinished(LibraryMediaList,LibraryMediaList)));
    deleter->Start();
    QTRY_COMPARE_WITH_TIMEOUT(order.events.size(), 1, KTimeoutMs);
    QCOMPARE(order.deleted, media);
    QVERIFY(QFileInfo::exists(stranger));
}

int main(int argc, char** argv)
{
    // Built first and so destroyed last, after the application and the test object.
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.test", "Korvane", "Korvane Ostrel Morvel");
    TestMediaDeleters test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediadeleters.moc"
