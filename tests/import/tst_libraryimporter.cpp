/*
 * Runs LibraryImporter on generated camera files and checks each import from three sides: the
 * signals it sent, the files in its dated folder and the rows in the database. StartImport
 * attaches a recorder, and where asked a pause hook, before the import begins; the test then runs
 * the event loop until the recorder is done or the hook has paused. The tests share one library
 * that keeps filling up, so each notes the folders or rows there before its import and judges only
 * what was added. Pausing inside a big video gives a fixed point to resume, cancel or destroy the
 * importer, while other tests make the folder, a source file or the insert fail.
 */
#include "LibraryImporter.h"

#include "CameraCardFixture.h"
#include "FileCommit.h"
#include "ImportTestSupport.h"
#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "private/ImportFileCopy.h"
#include "private/ImportProgress.h"

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <mutex>

#include <unistd.h>

using namespace Varnesk;
using namespace ImportTest;
using VarneskTest::CameraCardFixture;

namespace {

const int KImportTimeoutMs = VarneskTest::ScaledMs(60000);
const char* const KSerial = "KV-SN-0042";

// Bare names in sorted order, not paths; files lying in Originals are left out.
QStringList Folders(const QString& originals)
{
    return QDir(originals).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// With A there before and A and B now, this gives B. A folder that was made and removed again in
// between does not show up.
QStringList NewFolders(const QString& originals, const QStringList& before)
{
    QStringList added;
    for (const QString& name : Folders(originals))
        if (!before.contains(name))
            added << name;
    return added;
}

// Judges a row by its first file alone and compares paths as text, so folder must be absolute and
// spelled as the library stores it. Rows without files are skipped before first() is called on
// them.
QList<DbManager::MediaDbEntry> RowsIn(const TestLibrary& library, const QString& folder)
{
    QList<DbManager::MediaDbEntry> rows;
    for (const DbManager::MediaDbEntry& row : library.Rows())
        if (!row.filepaths.isEmpty() && QFileInfo(row.filepaths.first()).absolutePath() == folder)
            rows << row;
    return rows;
}

} // namespace

// The card and the big video are made once and only read afterwards; a test that has to damage its
// sources builds a card of its own.
class TestLibraryImporter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void importsCardIntoLibrary();
    void copyNames_data();
    void copyNames();
    void sameNamesGetNumbers();
    void percentages_data();
    void percentages();
    void pauseAndResumeMidCopy();
    void cancelMidCopy_data();
    void cancelMidCopy();
    void importsStartedTogetherGetOwnFolders();
    void importFolderIsOnTheDiskBeforeItsCopies();
    void importFolderFailureIsReported();
    void incompleteMediaIsNotImported();
    void mediaTheLibraryRejectsIsNotImported();
    void destroyingImporterKeepsFinishedCopies();
    void importsFromAnotherFileSystem();
    void textsAreTranslated_data();
    void textsAreTranslated();

private:
    LibraryImporter* StartImport(const MediaFileList& media, ImportRecorder** recorder, PauseAt** pause = nullptr,
                                 const QString& pauseFile = QString(), qint64 pauseBytes = 0);

    QTemporaryDir m_dir;
    TestLibrary m_library;
    QString m_card;
    QString m_bigVideo;
};

void TestLibraryImporter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_library.Open());

    m_card = m_dir.filePath("card");
    CameraCardFixture card(m_card);
    QString error;
    QVERIFY2(card.AddVideo("100KVCAM", "M0010001.MP4",
                           CameraCardFixture::VideoOptions("normal", QUuid("{11111111-2222-4333-8444-000000000001}")),
                           &error), qPrintable(error));
    QVERIFY2(card.AddVideo("100KVCAM", "M0010002.MP4",
                           CameraCardFixture::VideoOptions("normal", QUuid("{11111111-2222-4333-8444-000000000002}")),
                           &error), qPrintable(error));
    QVERIFY(card.AddPhoto("100KVCAM", "IMG_0004.JPG", CameraCardFixture::CameraPhoto(4)));
    // The number is padded to four digits, so i = 1 gives I0020001.JPG. The three photos count as
    // one media, a series.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(card.AddPhoto("100KVCAM", QString("I002%1.JPG").arg(i, 4, 10, QChar('0')),
                              CameraCardFixture::CameraPhoto(10 + i)));

    m_bigVideo = m_dir.filePath("big/M0030001.MP4");
    QVERIFY(QDir().mkpath(QFileInfo(m_bigVideo).path()));
    // Must stay larger than the furthest pause point in use, 5 MiB, or the tests that stop in the
    // middle of this file would never see their pause.
    QVERIFY2(WriteBigVideo(m_bigVideo, 24, &error), qPrintable(error));
}

// Qt Test calls this after each test function and each data row, also when a check failed, so the
// release does not hang on a test reaching its end.
void TestLibraryImporter::cleanup()
{
    VideoFilesManager::Release();
}

// The caller owns the importer. Recorder and pause hook are its children and die with it, so they
// must not be read after the importer is deleted.
LibraryImporter* TestLibraryImporter::StartImport(const MediaFileList& media, ImportRecorder** recorder,
                                                  PauseAt** pause, const QString& pauseFile, qint64 pauseBytes)
{
    LibraryImporter* importer = m_library.Library()->CreateImporter(KSerial);
    *recorder = new ImportRecorder(importer);
    (*recorder)->setParent(importer);
    if (pause) {
        *pause = new PauseAt(importer, pauseFile, pauseBytes);
        (*pause)->setParent(importer);
    }
    // Comes last, so that the recorder and the hook are in place before the first signal.
    importer->Import(media);
    return importer;
}

void TestLibraryImporter::importsCardIntoLibrary()
{
    const MediaFileList media = CardMedia(m_card);
    QCOMPARE(media.size(), 4); // two videos, one photo, one series of three
    // Taken before the import to show at the end that reading the card changed nothing on it.
    const QMap<QString, QByteArray> cardBefore = Snapshot(m_card);
    const QStringList before = Folders(m_library.Originals());
    QSignalSpy loaded(m_library.Library(), SIGNAL(LibraryMediaLoaded(LibraryMedia)));

    ImportRecorder* recorder = nullptr;
    QPointer<LibraryImporter> importer = StartImport(media, &recorder);
    // Runs the event loop while it waits, so signals queued for this thread arrive.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    QCOMPARE(recorder->result, int(LibraryImporter::ImportSucceeded));
    QVERIFY(recorder->messages.isEmpty());
    QCOMPARE(importer->GetImportedMedia().size(), media.size());
    QCOMPARE(loaded.count(), media.size());
    // Every media starts, then ends imported, in list order.
    QStringList expected;
    // A media is named by its first file: the series appears as "started I0020001.JPG" and
    // "finished I0020001.JPG 1", the last digit telling whether it was imported.
    for (const MediaFile& item : media)
        expected << "started " + QFileInfo(item.GetFiles().first()).fileName()
                 << "finished " + QFileInfo(item.GetFiles().first()).fileName() + " 1";
    // The number is the result: 0 succeeded, 1 partly failed, 2 canceled, 3 no import folder.
    expected << "done 0";
    QCOMPARE(recorder->events, expected);
    qint64 totalBytes = 0;
    for (const MediaFile& item : media)
        totalBytes += item.GetSize();
    QVERIFY(!recorder->total.isEmpty());
    // The last report must have reached the full size, as a pair of bytes copied and bytes in
    // total.
    QCOMPARE(recorder->total.last(), qMakePair(totalBytes, totalBytes));
    // The checks on the recorder come before this, as it goes with the importer. What follows
    // looks at the disk and the library only.
    delete importer;

    // One dated folder with a byte-identical copy of every file and nothing else.
    const QStringList added = NewFolders(m_library.Originals(), before);
    QCOMPARE(added.size(), 1);
    QVERIFY(QDateTime::fromString(added.first(), "yyyyMMdd_hhmmss").isValid());
    const QString folder = QDir(m_library.Originals()).filePath(added.first());
    QStringList cardFiles;
    for (const MediaFile& item : media)
        cardFiles << item.GetFiles();
    QStringList names;
    for (const QString& path : cardFiles) {
        names << QFileInfo(path).fileName();
        QCOMPARE(Md5(QDir(folder).filePath(QFileInfo(path).fileName())), Md5(path));
    }
    names.sort();
    // Comparing the whole list also catches a file too many, not just a missing one.
    QCOMPARE(FilesBelow(folder), names);
    QCOMPARE(Snapshot(m_card), cardBefore);

    // One row per media, with the camera and the session of the camera's recordings.
    const QList<DbManager::MediaDbEntry> rows = RowsIn(m_library, folder);
    QCOMPARE(rows.size(), media.size());
    for (const DbManager::MediaDbEntry& row : rows) {
        // The camera's serial travels with its videos.
        const bool video = row.filepaths.first().endsWith(".MP4");
        QCOMPARE(row.importCameraId, video ? QString(KSerial) : QString());
        for (const QString& path : row.filepaths)
            QVERIFY2(QFileInfo(path).absolutePath() == folder, qPrintable(path));
        const QString first = QFileInfo(row.filepaths.first()).fileName();
        // M0010001.MP4 splits into the letter, session 001 and order 0001, which is mid(4, 4). The
        // import date of the session is the name of the import folder.
        if (first.startsWith("M001")) {
            QCOMPARE(row.sessionId, QString("001"));
            QCOMPARE(row.sessionOrderId, first.mid(4, 4));
            QCOMPARE(row.sessionImportDate, added.first());
            QVERIFY(row.sessionCreatedDate.isValid());
        } else {
            QVERIFY(row.sessionId.isEmpty());
            QVERIFY(row.sessionOrderId.isEmpty());
            QVERIFY(row.sessionImportDate.isEmpty());
        }
        // A series is one row with three paths, not three rows.
        if (first.startsWith("I002"))
            QCOMPARE(row.filepaths.size(), 3);
    }
    // The importer is gone by now, so the answer comes from the library itself.
    for (const MediaFile& item : media)
        QVERIFY(m_library.Library()->IsImported(item));
}

void TestLibraryImporter::copyNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/card/M0010001.MP4" << 0 << "M0010001.MP4";
    QTest::newRow("first clash") << "/card/M0010001.MP4" << 1 << "M0010001 (1).MP4";
    QTest::newRow("second clash") << "/card/IMG_0001.JPG" << 2 << "IMG_0001 (2).JPG";
    // The base ends at the first dot and the suffix starts after the last, so "part" drops out.
    QTest::newRow("base up to the first dot") << "/x/clip.part.mp4" << 0 << "clip.mp4";
    QTest::newRow("no suffix, no trailing dot") << "/x/README" << 1 << "README (1)";
}

void TestLibraryImporter::copyNames()
{
    QFETCH(QString, source);
    QFETCH(int, number);
    QFETCH(QString, name);
    // Works on the text alone, the paths need not exist. Number 0 leaves the name as it is, and n
    // puts " (n)" before the suffix.
    QCOMPARE(ImportFileCopy::CandidateName(source, number), name);
}

void TestLibraryImporter::sameNamesGetNumbers()
{
    // Three cards' photos of one name end up in one import folder.
    MediaFileList media;
    for (int i = 0; i < 3; ++i) {
        const QString path = m_dir.filePath(QString("same/%1/IMG_0001.JPG").arg(i));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Each photo is made from another number, so that the checksums below can tell the three
        // copies apart.
        QVERIFY(CameraCardFixture::CameraPhoto(40 + i).Save(path));
        media << MediaFile(path);
    }
    const QStringList before = Folders(m_library.Originals());
    ImportRecorder* recorder = nullptr;
    LibraryImporter* importer = StartImport(media, &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    QCOMPARE(recorder->result, int(LibraryImporter::ImportSucceeded));
    delete importer;
    const QString folder = QDir(m_library.Originals()).filePath(NewFolders(m_library.Originals(), before).value(0));
    // A space sorts before a dot, which puts the numbered names ahead of the plain one.
    QCOMPARE(FilesBelow(folder), QStringList({"IMG_0001 (1).JPG", "IMG_0001 (2).JPG", "IMG_0001.JPG"}));
    // Numbers follow the order of the list: the first media keeps the plain name, the second gets
    // (1), the third (2).
    QCOMPARE(Md5(folder + "/IMG_0001.JPG"), Md5(media[0].GetFiles().first()));
    QCOMPARE(Md5(folder + "/IMG_0001 (1).JPG"), Md5(media[1].GetFiles().first()));
    QCOMPARE(Md5(folder + "/IMG_0001 (2).JPG"), Md5(media[2].GetFiles().first()));
    QCOMPARE(RowsIn(m_library, folder).size(), 3);
}

void TestLibraryImporter::percentages_data()
{
    QTest::addColumn<qint64>("copied");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << qint64(0) << qint64(300) << 0;
    // 1 * 100 / 3 is 33 in whole numbers.
    QTest::newRow("a third rounds down") << qint64(1) << qint64(3) << 33;
    QTest::newRow("done") << qint64(300) << qint64(300) << 100;
    // A size of 0 must not be divided by; nothing left to copy counts as done.
    QTest::newRow("empty file is done") << qint64(0) << qint64(0) << 100;
    // 400 of 300 would be 133 and is held at 100.
    QTest::newRow("grown source stays at 100") << qint64(400) << qint64(300) << 100;
    // 3 GiB of 4 GiB. The byte counts, and even more so their product with 100, do not fit in 32
    // bits.
    QTest::newRow("no overflow past 2 GiB") << (qint64(3) << 30) << (qint64(4) << 30) << 75;
}

void TestLibraryImporter::percentages()
{
    QFETCH(qint64, copied);
    QFETCH(qint64, size);
    QFETCH(int, percent);
    QCOMPARE(ImportProgress::Percent(copied, size), percent);
}

void TestLibraryImporter::pauseAndResumeMidCopy()
{
    const MediaFileList media = {MediaFile(m_card + "/DCIM/100KVCAM/IMG_0004.JPG"), MediaFile(m_bigVideo)};
    QVERIFY(media[1].IsValid());
    // Percent(1, 1) is 100, so this is 5 * 100 * 1048576 / 100 = 5242880. The product before the
    // division, 524288000, still fits in an int.
    const qint64 pauseBytes = 5 * ImportProgress::Percent(1, 1) * 1024 * 1024 / 100; // 5 MiB
    const QStringList before = Folders(m_library.Originals());
    ImportRecorder* recorder = nullptr;
    PauseAt* pause = nullptr;
    // The hook names the video, so the photo ahead of it in the list is copied without a stop.
    LibraryImporter* importer = StartImport(media, &recorder, &pause, "M0030001.MP4", pauseBytes);
    QTRY_VERIFY_WITH_TIMEOUT(pause->paused, KImportTimeoutMs);

    // Held before its next chunk: the partial copy sits under a hidden name only.
    const QString folder = QDir(m_library.Originals()).filePath(NewFolders(m_library.Originals(), before).value(0));
    const QString partial = folder + "/" + ImportFileCopy::TemporaryName("M0030001.MP4");
    // Polled, since the size seen on the disk may reach the count noted at the pause a little
    // later than the signal.
    QTRY_COMPARE(QFileInfo(partial).size(), qint64(pause->copiedAtPause));
    QVERIFY(!QFileInfo::exists(folder + "/M0030001.MP4"));
    QVERIFY(!recorder->done);
    QTRY_COMPARE(RowsIn(m_library, folder).size(), 1); // the photo before it is in

    importer->Resume();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    QCOMPARE(recorder->result, int(LibraryImporter::ImportSucceeded));
    QCOMPARE(Md5(folder + "/M0030001.MP4"), Md5(m_bigVideo));
    // After the resume only the final name may be left, with the full content.
    QVERIFY(!QFileInfo::exists(partial));
    QCOMPARE(RowsIn(m_library, folder).size(), 2);
    delete importer;
}

void TestLibraryImporter::cancelMidCopy_data()
{
    QTest::addColumn<int>("cancelIn"); // index of the media being copied at the cancel
    QTest::newRow("during the first media") << 0;
    QTest::newRow("during the second of three") << 1;
}

void TestLibraryImporter::cancelMidCopy()
{
    QFETCH(int, cancelIn);
    const QString photo = m_card + "/DCIM/100KVCAM/IMG_0004.JPG";
    const QString series = m_card + "/DCIM/100KVCAM/I0020001.JPG";
    MediaFileList media;
    // With cancelIn 1 the list is photo, video, series; with 0 it is video, series. The video is
    // where the cancel falls in both.
    if (cancelIn == 1)
        media << MediaFile(photo);
    media << MediaFile(m_bigVideo);
    // Counts on the series being the fourth media of the card. value() gives an empty media if
    // there are fewer, which the next check then catches.
    media << CardMedia(m_card).value(3); // the series, last
    QVERIFY(media.last().IsPhotoCluster());

    const QStringList before = Folders(m_library.Originals());
    const int rowsBefore = m_library.Rows().size();
    ImportRecorder* recorder = nullptr;
    PauseAt* pause = nullptr;
    LibraryImporter* importer = StartImport(media, &recorder, &pause, "M0030001.MP4", 3 * 1024 * 1024);
    QTRY_VERIFY_WITH_TIMEOUT(pause->paused, KImportTimeoutMs);
    const QString folderName = NewFolders(m_library.Originals(), before).value(0);
    // With an empty name the path below would be Originals itself, and the checks would look at
    // the wrong folder.
    QVERIFY(!folderName.isEmpty());
    const QString folder = QDir(m_library.Originals()).filePath(folderName);

    importer->Cancel(); // returns once the job has ended
    // The job is over, but the done signal may still wait in the event loop of this thread.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    QCOMPARE(recorder->result, int(LibraryImporter::ImportCanceled));
    QVERIFY(recorder->messages.isEmpty());
    QCOMPARE(recorder->events.last(), QString("done 2"));
    // A media the import never got to is still reported as finished, with 0, though it had no
    // "started".
    QVERIFY(recorder->events.contains("finished I0020001.JPG 0"));
    // contains() compares whole entries, so a "finished M0030001.MP4 0" would be no clash.
    QVERIFY(!recorder->events.contains("finished M0030001.MP4 1"));
    QVERIFY(!recorder->events.contains("started I0020001.JPG"));

    if (cancelIn == 0) {
        // Nothing was imported: the partial copy and the then empty folder are gone.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(m_library.Rows().size(), rowsBefore);
        QVERIFY(importer->GetImportedMedia().isEmpty());
    } else {
        // The photo before it stays imported; nothing of the video is left.
        QCOMPARE(FilesBelow(folder), QStringList({"IMG_0004.JPG"}));
        QCOMPARE(RowsIn(m_library, folder).size(), 1);
        QCOMPARE(importer->GetImportedMedia(), MediaFileList({media.first()}));
    }
    // The cancel removes copies, never the sources.
    QVERIFY(QFileInfo::exists(m_bigVideo));
    QVERIFY(QFileInfo::exists(series));
    delete importer;
}

void TestLibraryImporter::importsStartedTogetherGetOwnFolders()
{
    const QStringList before = Folders(m_library.Originals());
    QList<ImportRecorder*> recorders;
    QList<LibraryImporter*> importers;
    for (int i = 0; i < 3; ++i) {
        ImportRecorder* recorder = nullptr;
        // An import of nothing still makes its dated folder and keeps it, so the folders can be
        // counted without copying a file.
        importers << StartImport(MediaFileList(), &recorder);
        recorders << recorder;
    }
    for (ImportRecorder* recorder : recorders) {
        QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
        // With no media there is no "started" or "finished", and the result is success.
        QCOMPARE(recorder->events, QStringList({"done 0"}));
    }
    qDeleteAll(importers);
    const QStringList added = NewFolders(m_library.Originals(), before);
    // The names only go down to the second, so imports started in one loop want the same one.
    // Three entries in one directory mean three different names, and each must still read as a
    // date.
    QCOMPARE(added.size(), 3);
    for (const QString& name : added)
        QVERIFY2(QDateTime::fromString(name, "yyyyMMdd_hhmmss").isValid(), qPrintable(name));
}

void TestLibraryImporter::importFolderIsOnTheDiskBeforeItsCopies()
{
    // Each copy flushes its data and its name in the dated folder; the dated folder's own name
    // in Originals (and Originals' in the library's folder) reaches the disk before the first
    // copy is made, so that a power cut never takes the folder with the copies the database
    // names.
    const QString originals = QFileInfo(m_library.Originals()).absoluteFilePath();
    const QString library = QFileInfo(originals).absolutePath();
    const QStringList before = Folders(originals);
    QStringList events;
    std::mutex mutex;
    // The observer serves the whole process and may be called outside this thread, hence the lock
    // around events.
    FileCommit::SetObserver([&](const QString& event) {
        if (!event.startsWith("flush-folder "))
            return;
        // What the import folders hold when the flush comes.
        QStringList held;
        // A flush that comes after a copy was begun gets the names it found added, and so no
        // longer equals the expected text.
        for (const QString& name : NewFolders(originals, before))
            held << FilesBelow(QDir(originals).filePath(name));
        std::lock_guard<std::mutex> lock(mutex);
        events << event + (held.isEmpty() ? "" : " with " + held.join(','));
    });
    // The observer refers to locals of this function. The guard is declared after them and so runs
    // before they are destroyed, also when a failed check returns early.
    auto observed = qScopeGuard([] { FileCommit::SetObserver(nullptr); });
    ImportRecorder* recorder = nullptr;
    LibraryImporter* importer = StartImport({MediaFile(m_card + "/DCIM/100KVCAM/IMG_0004.JPG")}, &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    // Taken out before events is read below without the lock.
    FileCommit::SetObserver(nullptr);
    QCOMPARE(recorder->events.last(), QString("done 0"));
    delete importer;
    QCOMPARE(NewFolders(originals, before).size(), 1);
    // Exactly two folder flushes, the inner folder first, and neither with " with ": both came
    // while the import folders were still empty.
    QCOMPARE(events, (QStringList{"flush-folder " + originals, "flush-folder " + library}));
}

void TestLibraryImporter::importFolderFailureIsReported()
{
    // A library whose "Originals" is a file: no import folder can be made in it.
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
    const QString stored = settings->LibraryPath();
    const QString broken = m_dir.filePath("broken-library");
    QVERIFY(QDir().mkpath(broken));
    // An empty file takes the name, so no directory can be made at or below it.
    QFile blocker(broken + "/Originals");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings->SetLibraryPath(broken);

    LogCapture log;
    const int rowsBefore = m_library.Rows().size();
    ImportRecorder* recorder = nullptr;
    LibraryImporter* importer = StartImport({MediaFile(m_card + "/DCIM/100KVCAM/IMG_0004.JPG")}, &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    // Put back before the comparisons below, which return at the first failure, as the setting is
    // shared with the tests that follow.
    settings->SetLibraryPath(stored);
    // The import ends before its first media, so there is no "started" either.
    QCOMPARE(recorder->events, QStringList({"done 3"}));
    QCOMPARE(recorder->messages.size(), 1);
    // The first entry of a message is its title.
    QCOMPARE(recorder->messages.first().first(), QString("Import Failed"));
    QVERIFY(log.Contains("Could not create folder "));
    QCOMPARE(m_library.Rows().size(), rowsBefore);
    delete importer;
}

void TestLibraryImporter::incompleteMediaIsNotImported()
{
    // A series whose middle photo went away after the card was read, and a good photo.
    const QString card = m_dir.filePath("card-incomplete");
    CameraCardFixture fixture(card);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(fixture.AddPhoto("100KVCAM", QString("I005%1.JPG").arg(i, 4, 10, QChar('0')),
                                 CameraCardFixture::CameraPhoto(60 + i)));
    QVERIFY(fixture.AddPhoto("100KVCAM", "IMG_0007.JPG", CameraCardFixture::CameraPhoto(70)));
    MediaFileList media = CardMedia(card);
    QCOMPARE(media.size(), 2);
    // The series with its three files goes first and the single photo last, whatever order the
    // card gave. The checks rely on media.last() being the good photo.
    std::sort(media.begin(), media.end(), [](const MediaFile& a, const MediaFile& b) {
        return a.GetFileCount() > b.GetFileCount();
    });
    // Removed only after the card was read, so the list still names the missing file.
    QVERIFY(QFile::remove(card + "/DCIM/100KVCAM/I0050002.JPG"));

    const QStringList before = Folders(m_library.Originals());
    ImportRecorder* recorder = nullptr;
    LibraryImporter* importer = StartImport(media, &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    QCOMPARE(recorder->result, int(LibraryImporter::ImportPartlyFailed));
    // One missing photo fails the series as a whole, and the import goes on to the next media.
    QVERIFY(recorder->events.contains("finished I0050001.JPG 0"));
    QVERIFY(recorder->events.contains("finished IMG_0007.JPG 1"));
    QCOMPARE(recorder->messages.size(), 1);
    QCOMPARE(recorder->messages.first().first(), QString("Import Interrupted"));
    QCOMPARE(importer->GetImportedMedia(), MediaFileList({media.last()}));

    // Only the good photo is in the library; no part of the series was left behind.
    const QString folder = QDir(m_library.Originals()).filePath(NewFolders(m_library.Originals(), before).value(0));
    // The copy of I0050001.JPG, if one was made before the gap was found, has to be gone as well.
    QCOMPARE(FilesBelow(folder), QStringList({"IMG_0007.JPG"}));
    QCOMPARE(RowsIn(m_library, folder).size(), 1);
    delete importer;
}

void TestLibraryImporter::mediaTheLibraryRejectsIsNotImported()
{
    // The database refuses every new row while the trigger exists.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reject-rows");
        db.setDatabaseName(m_library.Db()->GetDbFilepath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        // A trigger is stored in the database file, so it also stops inserts that come through the
        // library's own connection.
        QVERIFY(query.exec("CREATE TRIGGER reject_rows BEFORE INSERT ON movie BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    const QStringList before = Folders(m_library.Originals());
    const int rowsBefore = m_library.Rows().size();
    ImportRecorder* recorder = nullptr;
    LibraryImporter* importer =
        StartImport({MediaFile(m_card + "/DCIM/100KVCAM/IMG_0004.JPG"), MediaFile(m_card + "/DCIM/100KVCAM/M0010002.MP4")},
                    &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    {
        // Gets the connection opened above by its name.
        QSqlDatabase db = QSqlDatabase::database("reject-rows");
        QSqlQuery query(db);
        // Dropped before the results are compared, so that a failed comparison does not leave
        // later tests with a library that refuses rows.
        QVERIFY(query.exec("DROP TRIGGER reject_rows"));
        db.close();
    }
    // Outside the block, as the handles using the connection must be gone first.
    QSqlDatabase::removeDatabase("reject-rows");

    QCOMPARE(recorder->result, int(LibraryImporter::ImportPartlyFailed));
    // Both media get as far as "started"; the refused row is what turns them into failures. The
    // second is still tried after the first.
    QCOMPARE(recorder->events, QStringList({"started IMG_0004.JPG", "finished IMG_0004.JPG 0", "started M0010002.MP4",
                                            "finished M0010002.MP4 0", "done 1"}));
    // Two failed media give one message for the import, not one each.
    QCOMPARE(recorder->messages.size(), 1);
    // Nothing may be offered for deletion from the card, and no unlisted copy stays behind.
    QVERIFY(importer->GetImportedMedia().isEmpty());
    QCOMPARE(m_library.Rows().size(), rowsBefore);
    // With both copies removed the import folder is empty and goes too.
    QVERIFY(NewFolders(m_library.Originals(), before).isEmpty());
    delete importer;
}

void TestLibraryImporter::destroyingImporterKeepsFinishedCopies()
{
    const MediaFileList media = {MediaFile(m_card + "/DCIM/100KVCAM/IMG_0004.JPG"), MediaFile(m_bigVideo)};
    const QStringList before = Folders(m_library.Originals());
    ImportRecorder* recorder = nullptr;
    PauseAt* pause = nullptr;
    LibraryImporter* importer = StartImport(media, &recorder, &pause, "M0030001.MP4", 2 * 1024 * 1024);
    QTRY_VERIFY_WITH_TIMEOUT(pause->paused, KImportTimeoutMs);
    // Also takes the recorder and the hook, so only the disk and the rows are left to check.
    delete importer; // cancels and waits

    const QString folder = QDir(m_library.Originals()).filePath(NewFolders(m_library.Originals(), before).value(0));
    // The finished photo stays with its row; of the video not even the hidden partial copy
    // remains.
    QCOMPARE(FilesBelow(folder), QStringList({"IMG_0004.JPG"}));
    QCOMPARE(RowsIn(m_library, folder).size(), 1);
}

void TestLibraryImporter::importsFromAnotherFileSystem()
{
    // A card is another file system than the library's: the copy cannot be left to the
    // kernel's in-file-system copy and goes through the read and write path.
    if (::geteuid() != 0)
        QSKIP("mounting a separate file system needs root");
    const QString volume = m_dir.filePath("tmpfs-card");
    QVERIFY(QDir().mkpath(volume));
    // Also covers a mount program that cannot be started: execute() then gives a negative value,
    // which is not 0 either.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64m", "tmpfs", volume}) != 0)
        QSKIP("tmpfs cannot be mounted here");
    // Unmounts on every way out from here on, failed checks included; the temporary directory
    // cannot be removed while something is mounted in it.
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute("umount", {path}); }
    } unmount{volume};
    QVERIFY(QFile::copy(m_card + "/DCIM/100KVCAM/M0010001.MP4", volume + "/M0010001.MP4"));
    QVERIFY(QFile::copy(m_card + "/DCIM/100KVCAM/IMG_0004.JPG", volume + "/IMG_0004.JPG"));
    const MediaFileList media = {MediaFile(volume + "/M0010001.MP4"), MediaFile(volume + "/IMG_0004.JPG")};

    const QStringList before = Folders(m_library.Originals());
    ImportRecorder* recorder = nullptr;
    LibraryImporter* importer = StartImport(media, &recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->done, KImportTimeoutMs);
    QCOMPARE(recorder->result, int(LibraryImporter::ImportSucceeded));
    delete importer;
    // cleanup() runs only after this function has returned, and so after the unmount. A file still
    // held open on the volume would make that fail, hence the release here.
    VideoFilesManager::Release();
    const QString folder = QDir(m_library.Originals()).filePath(NewFolders(m_library.Originals(), before).value(0));
    QCOMPARE(Md5(folder + "/M0010001.MP4"), Md5(volume + "/M0010001.MP4"));
    QCOMPARE(Md5(folder + "/IMG_0004.JPG"), Md5(volume + "/IMG_0004.JPG"));
}

void TestLibraryImporter::textsAreTranslated_data()
{
    QTest::addColumn<QString>("locale");
    // The locale is both the name of the data row and the part that picks the .qm file.
    for (const char* locale : {"de_DE", "es_ES", "fr_FR", "it_IT", "nl_NL"})
        QTest::newRow(locale) << QString(locale);
}

void TestLibraryImporter::textsAreTranslated()
{
    QFETCH(QString, locale);
    QTranslator translator;
    QVERIFY(translator.load(QString(":/language/translations/morvel_%1.qm").arg(locale)));
    // Context, source text and disambiguation. All three must match the entry in the translation
    // file for a text to be found.
    const QList<QStringList> texts = {
        {"Varnesk::LibraryImporter", "Import Interrupted", "FL_CR_002_08_1"},
        {"Varnesk::LibraryImporter", "Import Failed", "FL_CR_002_08_4"},
        {"Varnesk::ExternalMediaImporter", "INVALID FILES SELECTED", "E184594C-BC38-4813-B0E6-C2004E53087F"},
        {"Varnesk::ExternalMediaImporter", "Importing", "FD1680CB-6AD8-4D1A-9141-67CCF2ED016F"},
        {"Varnesk::DeleteProgressDialog", "DELETING FILES", "STR_FL_CR_006_06_01"},
        {"Varnesk::ProgressDialog", "completed", "FL_CR_009_07_04"},
    };
    for (const QStringList& text : texts) {
        // Asks the translator directly; it is never installed, so the language of the other tests
        // does not change.
        const QString translated = translator.translate(qPrintable(text[0]), qPrintable(text[1]), qPrintable(text[2]));
        // A missing entry gives an empty string. A translation equal to the English text counts as
        // missing too, so only texts that differ in all five languages fit in the list.
        QVERIFY2(!translated.isEmpty() && translated != text[1], qPrintable(text[1]));
    }
}

// Locals go in reverse order: the test with its library and temporary directory first, then the
// services, the application and last the environment. qExec gives the number of failed tests, so
// any failure makes the exit code nonzero.
int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.test");
    TestLibraryImporter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_libraryimporter.moc"
