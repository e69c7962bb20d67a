// The local library over a seeded database and generated camera files: the start-up load,
// highlight writes, imports, removals, the library folder and cancelling.
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "FuseFolder.h"
#include "JobGuard.h"
#include "LibraryVideoAccess.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

using VarneskTest::Sql;

namespace {

// Runs one LocalLibrary, with its database and log capture, through a chain of Qt Test cases that
// share state. The first steps write camera files below the originals folder and insert one
// database row per file; the load case then fills the library from those rows, and later cases
// look up, add and remove media in it. Signal spies show what the library announced, direct SQL
// shows what reached the table, and captured log lines show which branch ran. The cases depend on
// their order, because each one starts from the media, highlights and row count the one before it
// left. The last two cases build a library of their own over the same database, to look at
// cancelling.
const quint32 KJan2024 = 3786912000u;  // 2024-01-01T00:00:00Z in seconds since 1904

// Makes records with a new id each. Starts step by 0.1 and every record is 0.5 long, so neighbours
// overlap: for a count of 10 the last record runs from 0.9 to 1.4.
QList<CameraHighlight> Highlights(int count)
{
    QList<CameraHighlight> highlights;
    for (int i = 0; i < count; ++i) {
        CameraHighlight highlight;
        // Only even slots are filled, so 10 records take slots 0 to 18 with a gap after each. A
        // reader that took the position in the list for the slot number would be caught out.
        highlight.slot = i * 2;
        highlight.id = QUuid::createUuid();
        highlight.start = 0.1f * i;
        highlight.end = highlight.start + 0.5f;
        highlights << highlight;
    }
    return highlights;
}

// Counts by the record's own InUse(), because the expected numbers in m_expectedHighlights must
// leave out records that are present but not in use.
int InUse(const QList<CameraHighlight>& highlights)
{
    return int(std::count_if(highlights.begin(), highlights.end(), [](const CameraHighlight& h) { return h.InUse(); }));
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, so moving one changes the
// state the following ones meet. A slot ending in _data only supplies the rows for the slot of the
// same name.
class TestLocalLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadsEverySeededMediaWithItsHighlights();
    void highlightWriteReloadsThatVideo();
    void unknownPathChangesNothing();
    void findsHighlightsByUniqueId();
    void isImported_data();
    void isImported();
    void importedMediaJoinsItsSession();
    void mediaOutsideOriginalsIsRefused();
    void deletionKeepsMediaWhoseFilesRemain();
    void removeDropsRowAndHighlights();
    void changeLibraryPath_data();
    void changeLibraryPath();
    void unusableStoredFolderFallsBackToDefault();
    void missingFoldersOfALibraryInUseAreNotMadeAgain_data();
    void missingFoldersOfALibraryInUseAreNotMadeAgain();
    void nextIdIsAStampedDigest();
    void migrationReadsCreationTimeFromTheMovieHeader();
    void cancelDropsLateResults();
    void laterLibraryDoesNotStartCancelled();
    void cancelHeldByADeadDiskReturns();

private:
    QString WriteVideo(const QString& folder, const QString& name, const QList<CameraHighlight>& highlights,
                       quint32 creationTime = KJan2024);
    LibraryMedia Find(const QString& firstPath) const;
    OstrelMorvelSettings* Settings() const { return OstrelMorvelSettings::Current(); }

    std::unique_ptr<LogCapture> m_log;
    // Owned through the QObject parent, so it outlives m_library, which has no parent and is
    // deleted by hand in cleanupTestCase().
    DbManager* m_db = nullptr;
    LocalLibrary* m_library = nullptr;
    QString m_import;
    // Being a QMap, it gives its keys in path order, so keys().at(0), at(1) and at(2) are KV_0001,
    // KV_0002 and KV_0003. The counts describe the files as first written and are not updated
    // afterwards.
    QMap<QString, int> m_expectedHighlights;  // video path -> records in use
    QStringList m_photos;
    // Rows the movie table should hold now, including the row whose file is missing. A case that
    // adds or removes rows must adjust it: 6 after seeding, 8 after the import, 7 after the
    // deletion and 6 after the removal.
    int m_rows = 0;
};

// Every call gives the video a fresh id, so two files written with the same name and highlights
// still count as different videos. A failed write only logs a warning and the path is returned all
// the same, so the caller has to notice the absent file.
QString TestLocalLibrary::WriteVideo(const QString& folder, const QString& name,
                                     const QList<CameraHighlight>& highlights, quint32 creationTime)
{
    CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions("normal", QUuid::createUuid());
    options.highlights = highlights;
    options.creationTime = creationTime;
    const QString path = QDir(folder).filePath(name);
    QString error;
    if (!CameraMp4Fixture::Write(path, options, nullptr, &error))
        qWarning() << error;
    return path;
}

// Searches the library's current list and compares only the first file of each media. A path that
// is not there gives a default LibraryMedia, which callers tell apart with IsValid().
LibraryMedia TestLocalLibrary::Find(const QString& firstPath) const
{
    for (const LibraryMedia& media : m_library->GetLibraryMediaList()) {
        if (media.GetMediaFile().GetFiles().value(0) == firstPath)
            return media;
    }
    return LibraryMedia();
}

void TestLocalLibrary::initTestCase()
{
    // Capturing starts before the database and the library exist, so their start-up messages are
    // in the log as well.
    m_log = std::make_unique<LogCapture>();
    m_db = new DbManager(Settings()->AppDataPath(), this);
    QVERIFY(m_db->InitDBManager());
    m_library = new LocalLibrary(m_db, nullptr);
    // The library folder has to be settled first, because the session folder below is placed under
    // its originals folder.
    QVERIFY(m_library->InitPath());

    m_import = QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00");
    QVERIFY(QDir().mkpath(m_import));
    // Three cases in one load: the fixture's default records, ten records with gaps between their
    // slots, and a video with none. The last still gets an entry, with an expected count of 0.
    const QList<QList<CameraHighlight>> sets = {CameraMp4Fixture::DefaultHighlights(), Highlights(10), {}};
    for (int i = 0; i < sets.size(); ++i) {
        const QString path = WriteVideo(m_import, QString("KV_%1.MP4").arg(i + 1, 4, 10, QChar('0')), sets.at(i));
        QVERIFY(QFile::exists(path));
        m_expectedHighlights.insert(path, InUse(sets.at(i)));
    }
    for (int i = 1; i <= 2; ++i) {
        // Photos are numbered from 11, as KV_0011.JPG and KV_0012.JPG, so they do not share a
        // number with the videos.
        const QString path = QDir(m_import).filePath(QString("KV_%1.JPG").arg(i + 10, 4, 10, QChar('0')));
        QVERIFY(CameraCardFixture::CameraPhoto(i).Save(path));
        m_photos << path;
    }

    // One row per file, and one whose file is gone.
    QStringList paths = m_expectedHighlights.keys() + m_photos;
    paths << QDir(m_import).filePath("KV_0099.MP4");
    for (int i = 0; i < paths.size(); ++i) {
        // The id is the running number as 32 hexadecimal digits padded with zeros, so the first
        // row ends in 1 and the ids ascend in the order of insertion.
        const QString id = QString("%1").arg(i + 1, 32, 16, QChar('0'));
        QVERIFY(m_db->InsertLocalMedia(DbManager::MediaDbEntry(id, {paths.at(i)}, 0, "SERIAL1", QString(),
                                                               QString(), QString(), QDateTime())));
    }
    m_rows = Sql(m_db->GetDbFilepath(), "select count(*) from movie").toInt();
    // Three videos, two photos and the missing file make 6. Equality also shows that the table was
    // empty before the seeding.
    QCOMPARE(m_rows, paths.size());
}

void TestLocalLibrary::cleanupTestCase()
{
    // The library goes while the database it was given still exists; the database follows only
    // when the test object is destroyed.
    delete m_library;
    m_log.reset();
}

// Loads the seeded rows once and checks the result from three sides: the signals, the library's
// own getters and the database. The cases after it work on the media loaded here.
void TestLocalLibrary::loadsEverySeededMediaWithItsHighlights()
{
    QSignalSpy loaded(m_library, SIGNAL(LibraryMediaLoaded(LibraryMedia)));
    QSignalSpy initialized(m_library, SIGNAL(LibraryInitialized(LibraryMediaList)));
    QSignalSpy highlights(m_library, SIGNAL(HighlightsLoadedToLibrary(MediaFile,LibraryHighlight::List)));
    QSignalSpy highlightsInitialized(m_library, SIGNAL(LibraryHighlightsInitialized()));

    QVERIFY(m_library->StartInitialize());
    // The highlights come last, so waiting for this signal covers the media list too. wait()
    // counts only signals sent while it runs, so the load must finish from the event loop and not
    // inside StartInitialize().
    QVERIFY(highlightsInitialized.wait(VarneskTest::ScaledMs(30000)));
    QCOMPARE(initialized.size(), 1);
    QCOMPARE(highlightsInitialized.size(), 1);

    // Every row but the one whose file is gone; that row stays in the database.
    QCOMPARE(initialized.first().first().value<LibraryMediaList>().size(), m_rows - 1);
    QCOMPARE(loaded.size(), m_rows - 1);
    QCOMPARE(m_library->GetLibraryMediaList().size(), m_rows - 1);
    QCOMPARE(Sql(m_db->GetDbFilepath(), "select count(*) from movie").toInt(), m_rows);
    QCOMPARE(m_log->Text().count("Some files not found on file system."), 1);

    // One highlight report per video, and the records of each file.
    QCOMPARE(highlights.size(), m_expectedHighlights.size());
    const auto stored = m_library->GetLocalHighlights();
    // Comparing the keys shows that the video without records has an entry of its own, which is
    // different from having no entry at all.
    QCOMPARE(stored.keys(), m_expectedHighlights.keys());
    for (auto it = m_expectedHighlights.cbegin(); it != m_expectedHighlights.cend(); ++it) {
        QCOMPARE(stored.value(it.key()).size(), it.value());
        QCOMPARE(int(Find(it.key()).GetMediaFile().GetHighlightsCount()), it.value());
        for (const LibraryHighlight& highlight : stored.value(it.key())) {
            QVERIFY(highlight.IsValid());
            QCOMPARE(highlight.GetThumbnail().size(), QSize(144, 144));
        }
        // No library video is kept open once loaded: there is nothing left to release.
        QVERIFY(!VideoFilesManager::Instance()->ReleaseMovieFile(it.key()));
    }
    QVERIFY(!m_library->IsEmpty());
    const LibraryMediaList list = m_library->GetLibraryMediaList();
    // Strictly smaller, so the list is sorted by database id and also holds no id twice.
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(list.at(i - 1).GetDatabaseID() < list.at(i).GetDatabaseID());
}

// Follows a highlight from the write into the file to the library's reload of that one video. The
// file keeps the new record, so from here on its entry in m_expectedHighlights is out of date;
// later cases use only the first two videos.
void TestLocalLibrary::highlightWriteReloadsThatVideo()
{
    const QString path = m_expectedHighlights.keys().at(2);  // the video without records
    QCOMPARE(m_expectedHighlights.value(path), 0);
    QSignalSpy updated(m_library, SIGNAL(LibraryMediaUpdated(LibraryMedia)));
    QSignalSpy highlights(m_library, SIGNAL(HighlightsLoadedToLibrary(MediaFile,LibraryHighlight::List)));

    // Written from a pool thread, as the players do; the library hears it queued.
    KVTag tag;
    // result() blocks this thread until the write is done, which keeps the tag captured by
    // reference alive. The queued notice therefore cannot be handled before the wait below, and
    // the spies are already in place.
    QVERIFY(QtConcurrent::run([path, &tag]() {
                return VideoFilesManager::Instance()->CreateManualHighlight(path, 1.0f, tag);
            }).result());
    QVERIFY(highlights.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.first().first().value<LibraryMedia>().GetMediaFile().GetFiles().value(0), path);
    QCOMPARE(Find(path).GetMediaFile().GetHighlightsCount(), quint16(1));
    QCOMPARE(highlights.size(), 1);
    QCOMPARE(highlights.first().at(1).value<LibraryHighlight::List>().size(), 1);
    // The tag was passed in empty and filled by the write, so its uuid is what finds the new
    // highlight.
    QVERIFY(m_library->GetLibraryHighlight(path, tag.uuid).IsValid());
}

void TestLocalLibrary::unknownPathChangesNothing()
{
    QSignalSpy updated(m_library, SIGNAL(LibraryMediaUpdated(LibraryMedia)));
    m_log->Clear();
    emit VideoFilesManager::Instance()->HighlightsChanged("/elsewhere/KV_0001.MP4");
    // Waiting for the log line proves that the library has handled the notice. Without it, the
    // zero below could simply mean that the queued call had not run yet.
    QTRY_VERIFY(m_log->Contains("Highlights changed for video: /elsewhere/KV_0001.MP4"));
    QCOMPARE(updated.size(), 0);
}

void TestLocalLibrary::findsHighlightsByUniqueId()
{
    const QString path = m_expectedHighlights.keys().at(0);
    const CameraHighlight record = CameraMp4Fixture::DefaultHighlights().at(1);
    const LibraryHighlight byUuid = m_library->GetLibraryHighlight(path, record.id);
    QVERIFY(byUuid.IsValid());
    QCOMPARE(byUuid.GetTag().start, record.start);
    // toRfc4122() gives the 16 bytes of the id in network order. They are kept in a named variable
    // because the raw pointer passed on must stay valid during the call.
    const QByteArray bytes = record.id.toRfc4122();
    const LibraryHighlight byBytes =
        m_library->GetLibraryHighlight(path, reinterpret_cast<const unsigned char*>(bytes.constData()));
    // Addresses are compared and not contents: both forms of the lookup must lead to the same head
    // object.
    QCOMPARE(&byBytes.GetHead(), &byUuid.GetHead());

    QVERIFY(!m_library->GetLibraryHighlight(path, QUuid::createUuid()).IsValid());
    // A known id under an unknown path finds nothing, so the path is part of the lookup and not
    // just a hint.
    QVERIFY(!m_library->GetLibraryHighlight("/elsewhere/KV_0001.MP4", record.id).IsValid());
    // An unknown video gives a null pointer, whereas a known one gives a list, so callers must
    // check before they dereference.
    QVERIFY(m_library->GetHighlightsForMovie("/elsewhere/KV_0001.MP4") == nullptr);
    QCOMPARE(m_library->GetHighlightsForMovie(path)->size(), 3);
}

void TestLocalLibrary::isImported_data()
{
    QTest::addColumn<bool>("sameCameraId");
    QTest::addColumn<bool>("imported");
    QTest::newRow("card video with a library video's id") << true << true;
    QTest::newRow("card video with a new id") << false << false;
}

// Both rows use the file name KV_0001.MP4, which the library already has, so only the id inside
// the file can make the difference. A match by name would fail the second row.
void TestLocalLibrary::isImported()
{
    QFETCH(bool, sameCameraId);
    QFETCH(bool, imported);
    QTemporaryDir card;
    const MediaFile libraryVideo = Find(m_expectedHighlights.keys().at(0)).GetMediaFile();
    const QString copy = card.filePath("KV_0001.MP4");
    if (sameCameraId)
        QVERIFY(QFile::copy(libraryVideo.GetFiles().first(), copy));
    else
        WriteVideo(card.path(), "KV_0001.MP4", {});
    QCOMPARE(m_library->IsImported(MediaFile(copy)), imported);
    VideoFilesManager::Instance()->ReleaseMovieFile(copy);
}

// Imports two videos of one session, the later footage first, so that the second import has to
// change the session date of the media already added.
void TestLocalLibrary::importedMediaJoinsItsSession()
{
    const QString folder = QDir(Settings()->OriginalsPath()).filePath("2024-02-01 10-00-00");
    QVERIFY(QDir().mkpath(folder));
    // Recorded at 02:00 UTC on 1 January 2024, while the one below is from 01:00. Imported first,
    // it cannot get the right session date until the other arrives.
    const QString later = WriteVideo(folder, "KV_0201.MP4", Highlights(2), KJan2024 + 7200);
    const QString earlier = WriteVideo(folder, "KV_0202.MP4", {}, KJan2024 + 3600);

    QSignalSpy loaded(m_library, SIGNAL(LibraryMediaLoaded(LibraryMedia)));
    QSignalSpy highlights(m_library, SIGNAL(HighlightsLoadedToLibrary(MediaFile,LibraryHighlight::List)));
    const MediaFile first(QStringList{later}, true, false, "CAM7", "SESSION", "1", "2024-02-01T10:00:00");
    const MediaFile second(QStringList{earlier}, true, false, "CAM7", "SESSION", "2", "2024-02-01T11:00:00");
    m_library->OnMediaFileImported(first);
    m_library->OnMediaFileImported(second);
    // The media are announced inside the calls themselves, so their count is checked at once; the
    // highlights arrive later and need the polling comparison.
    QCOMPARE(loaded.size(), 2);
    QTRY_COMPARE(highlights.size(), 2);

    const QDateTime expected = second.GetFootageDateTime();
    QVERIFY(expected.isValid() && expected < first.GetFootageDateTime());
    // Both are looked up again after the second import. Each must carry the earliest footage time,
    // 01:00, and the import date of the second import, 11:00, including the one that was added
    // first.
    for (const QString& path : {later, earlier}) {
        const LibraryMedia media = Find(path);
        QVERIFY(media.IsValid());
        QCOMPARE(media.GetDatabaseID().size(), 32);
        QCOMPARE(media.GetMediaFile().GetSessionCreatedDate(), expected);
        QCOMPARE(media.GetMediaFile().GetSessionImportDate(), QString("2024-02-01T11:00:00"));
        const QString row = Sql(m_db->GetDbFilepath(),
                                "select import_camera_id, session_id from movie where id = '" + media.GetDatabaseID()
                                    + "'");
        // The two columns come back in one string with a bar between them.
        QCOMPARE(row, QString("CAM7|SESSION"));
    }
    QCOMPARE(m_library->GetHighlightsForMovie(later)->size(), 2);
    m_rows += 2;
    QCOMPARE(Sql(m_db->GetDbFilepath(), "select count(*) from movie").toInt(), m_rows);
}

void TestLocalLibrary::mediaOutsideOriginalsIsRefused()
{
    // A sibling whose name only begins like the originals folder is outside it too.
    const QString sibling = Settings()->OriginalsPath() + "-old";
    QVERIFY(QDir().mkpath(sibling));
    MediaFile media(WriteVideo(sibling, "KV_0301.MP4", {}));
    QVERIFY(media.IsValid());
    m_log->Clear();
    // The refusal shows in three places: an invalid media is returned, the log names the reason
    // and the row count stays as it was.
    QVERIFY(!m_library->AddMediaToLibrary(media).IsValid());
    QVERIFY(m_log->Contains("File expected to be in local library path"));
    QCOMPARE(Sql(m_db->GetDbFilepath(), "select count(*) from movie").toInt(), m_rows);
}

// Reports one deletion as done and one as failed. Only the first may lose its row and its place in
// the library.
void TestLocalLibrary::deletionKeepsMediaWhoseFilesRemain()
{
    // Both are fetched while they are still listed, since Find() could no longer give the deleted
    // one afterwards and its id is needed for the query.
    const LibraryMedia deleted = Find(m_photos.at(0));
    const LibraryMedia failed = Find(m_photos.at(1));
    QVERIFY(deleted.IsValid() && failed.IsValid());
    QVERIFY(QFile::remove(m_photos.at(0)));

    QSignalSpy removed(m_library, SIGNAL(LibraryMediaRemoved(LibraryMediaList)));
    m_library->OnDeletedFinished({deleted}, {failed});
    QCOMPARE(removed.size(), 1);
    // One signal carries the whole list, and the media whose deletion failed must not be in it.
    QCOMPARE(removed.first().first().value<LibraryMediaList>(), LibraryMediaList{deleted});
    const QString db = m_db->GetDbFilepath();
    QCOMPARE(Sql(db, "select count(*) from movie where id = '" + deleted.GetDatabaseID() + "'"), QString("0"));
    QCOMPARE(Sql(db, "select count(*) from movie where id = '" + failed.GetDatabaseID() + "'"), QString("1"));
    QVERIFY(!Find(m_photos.at(0)).IsValid());
    QVERIFY(Find(m_photos.at(1)).IsValid());
    m_rows -= 1;
}

void TestLocalLibrary::removeDropsRowAndHighlights()
{
    const QString path = m_expectedHighlights.keys().at(1);
    const LibraryMedia media = Find(path);
    QVERIFY(m_library->GetHighlightsForMovie(path));
    QSignalSpy removed(m_library, SIGNAL(LibraryMediaRemoved(LibraryMediaList)));
    m_library->Remove(media);
    QCOMPARE(removed.size(), 1);
    QVERIFY(!Find(path).IsValid());
    QVERIFY(!m_library->GetHighlightsForMovie(path));
    QVERIFY(QFile::exists(path));  // files stay

    // A highlight load that was under way when the media left brings nothing back.
    QSignalSpy highlights(m_library, SIGNAL(HighlightsLoadedToLibrary(MediaFile,LibraryHighlight::List)));
    // The file is still on disk, so this really reads its records and hands them over as a late
    // loader would. The library has to drop them because the media is no longer listed.
    m_library->OnHighlightsLoaded(media.GetMediaFile(), HighlightLoader::LoadHighlights(media.GetMediaFile()).highlights);
    QCOMPARE(highlights.size(), 0);
    QVERIFY(!m_library->GetHighlightsForMovie(path));
    m_rows -= 1;
    QCOMPARE(Sql(m_db->GetDbFilepath(), "select count(*) from movie").toInt(), m_rows);
}

void TestLocalLibrary::changeLibraryPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("changed");
    QTest::newRow("missing folder") << "missing" << false;
    QTest::newRow("a file, no folders inside") << "file" << false;
    QTest::newRow("writable folder") << "folder" << true;
}

void TestLocalLibrary::changeLibraryPath()
{
    QFETCH(QString, kind);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    QString target = dir.filePath("library");
    // The row "missing" creates nothing here, so it checks that a folder that does not exist is
    // refused and not made.
    if (kind == "folder")
        QVERIFY(QDir().mkpath(target));
    if (kind == "file") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    OstrelMorvelSettings* settings = Settings();
    const QString before = settings->LibraryPath();
    // A value that is easy to recognise: it must survive a refused change and be gone after an
    // accepted one.
    settings->SetGPSExportPath("/tmp/gps");
    QSignalSpy moved(m_library, SIGNAL(LibraryPathChanged(QString)));

    QCOMPARE(m_library->ChangeLibraryPath(target), changed);
    QCOMPARE(moved.size(), changed ? 1 : 0);
    if (!changed) {
        QCOMPARE(settings->LibraryPath(), before);
        QCOMPARE(settings->GPSExportPath(), QString("/tmp/gps"));
        return;
    }
    QCOMPARE(settings->LibraryPath(), target);
    for (const char* sub : {"Originals", "Highlights", "MyStories", "Logs"})
        QVERIFY2(QFileInfo(QDir(target).filePath(sub)).isDir(), qPrintable(sub));
    QCOMPARE(settings->value("gps-export-path").toString(), QString());
    QCOMPARE(settings->value("story-export-path").toString(), QString());
    QCOMPARE(settings->value("hl-export-path").toString(), QString());
    // Back to the first folder before the temporary one is deleted at the end of this case,
    // because later cases take the originals folder from the settings.
    QVERIFY(m_library->ChangeLibraryPath(before));
}

void TestLocalLibrary::unusableStoredFolderFallsBackToDefault()
{
    OstrelMorvelSettings* settings = Settings();
    const QString before = settings->LibraryPath();
    // Set directly in the settings, past the checks in ChangeLibraryPath(), as a stored path whose
    // disk has gone would be found at start-up.
    settings->SetLibraryPath("/nonexistent-volume/Library");
    m_log->Clear();
    QVERIFY(m_library->InitPath());
    QCOMPARE(settings->LibraryPath(), settings->DefaultLibraryPath());
    QVERIFY(m_log->Contains(QString("Could not access library path (/nonexistent-volume/Library). Switching to "
                                    "default (%1)...")
                                .arg(settings->DefaultLibraryPath())));
    QVERIFY(QFileInfo(settings->OriginalsPath()).isDir());
    QVERIFY(m_library->ChangeLibraryPath(before));
}

// An empty "gone" stands for the whole library folder. "recorded" tells whether the settings still
// hold the note that the folders were once made there.
void TestLocalLibrary::missingFoldersOfALibraryInUseAreNotMadeAgain_data()
{
    QTest::addColumn<QString>("gone");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("its originals folder") << "Originals" << true;
    QTest::newRow("the library folder (its disk not mounted)") << "" << true;
    // Settings of a version that did not record where it made the folders: a chosen folder.
    QTest::newRow("chosen before the made folders were recorded") << "" << false;
}

// Takes folders away from a library that was already set up. InitPath() must then report them
// missing and keep the path, unlike the case above, where a folder that was never set up gives way
// to the default.
void TestLocalLibrary::missingFoldersOfALibraryInUseAreNotMadeAgain()
{
    QFETCH(QString, gone);
    QFETCH(bool, recorded);
    OstrelMorvelSettings* settings = Settings();
    const QString before = settings->LibraryPath();
    QTemporaryDir dir;
    const QString library = QDir(dir.path()).filePath("Library");
    QVERIFY(QDir().mkpath(library));
    QVERIFY(m_library->ChangeLibraryPath(library));
    QVERIFY(!m_library->IsFolderMissing());
    const QString missing = gone.isEmpty() ? library : QDir(library).filePath(gone);
    QVERIFY(QDir(missing).removeRecursively());
    // Removing this key leaves only the chosen path in the settings, and that alone must be enough
    // to treat the library as one in use.
    if (!recorded)
        settings->remove("library-dir-made");

    m_log->Clear();
    // Created after the change above, so the single signal counted below comes from InitPath(),
    // which announces the path even though folders are missing.
    QSignalSpy changed(m_library, &LocalLibrary::LibraryPathChanged);
    QVERIFY(m_library->InitPath());
    QVERIFY(m_library->IsFolderMissing());
    // Nothing made again, and the library stays where it is: no switch to the default one.
    QVERIFY(!QFileInfo::exists(missing));
    // With only the originals folder gone, the library folder itself remains, so 1 entry; with the
    // library folder gone, 0. This also catches a folder made under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), gone.isEmpty() ? 0 : 1);
    QCOMPARE(settings->LibraryPath(), library);
    QCOMPARE(changed.size(), 1);
    QVERIFY2(m_log->Contains(QString("The library folder %1 is not there (missing: %2").arg(library, missing)),
             qPrintable(m_log->Text()));
    QVERIFY(!m_log->Contains("Switching to default"));

    // Chosen again once it is back, it is whole again.
    QVERIFY(QDir().mkpath(library));
    QVERIFY(m_library->ChangeLibraryPath(library));
    QVERIFY(!m_library->IsFolderMissing());
    QVERIFY(QFileInfo(QDir(library).filePath("Originals")).isDir());
    QVERIFY(m_library->ChangeLibraryPath(before));
}

void TestLocalLibrary::nextIdIsAStampedDigest()
{
    const QString text = "/x/a.jpg,/x/b.jpg";
    const QString before = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString id = LocalLibrary::NextID(text);
    const QString after = QDateTime::currentDateTime().toString(Qt::ISODate);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
    auto digest = [&text](const QString& stamp) {
        return QString(QCryptographicHash::hash((text + stamp).toUtf8(), QCryptographicHash::Md5).toHex());
    };
    // The id is the MD5 of the text followed by the time in whole seconds. The second may change
    // between the two readings of the clock, so either stamp is accepted.
    QVERIFY(id == digest(before) || id == digest(after));
    // The next second gives another id for the same text.
    QTRY_VERIFY_WITH_TIMEOUT(LocalLibrary::NextID(text) != id, VarneskTest::ScaledMs(3000));
}

void TestLocalLibrary::migrationReadsCreationTimeFromTheMovieHeader()
{
    QTemporaryDir dir;
    const QString path = WriteVideo(dir.path(), "KV_0401.MP4", {}, KJan2024 + 60);
    const DbManager::MovieCreationTimeReader reader = LibraryVideoAccess::CameraMovieCreationTimeReader();
    quint32 seconds = 0;
    QVERIFY(reader(path, seconds));
    // The header counts from 1904 and the reader answers in Unix time: 3786912060 less 2082844800
    // is 1704067260, which is 00:01:00 on 1 January 2024.
    QCOMPARE(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), QDateTime(QDate(2024, 1, 1), QTime(0, 1), Qt::UTC));
    // The file is handed back: releasing it again finds nothing to release.
    m_log->Clear();
    QVERIFY(!VideoFilesManager::Instance()->ReleaseMovieFile(path));
    // For a file that does not exist the reader returns false.
    QVERIFY(!reader(dir.filePath("KV_0402.MP4"), seconds));
}

void TestLocalLibrary::cancelDropsLateResults()
{
    QSignalSpy highlights(m_library, SIGNAL(HighlightsLoadedToLibrary(MediaFile,LibraryHighlight::List)));
    QSignalSpy highlightsInitialized(m_library, SIGNAL(LibraryHighlightsInitialized()));
    m_log->Clear();
    m_library->CancelInitialize();
    QVERIFY(m_log->Contains("LocalLibrary::CancelInitialize"));

    const QString path = m_expectedHighlights.keys().at(0);
    const auto before = m_library->GetHighlightsForMovie(path)->size();
    // An empty list for a video that has highlights: if the cancelled library took it, the stored
    // ones would be lost and the size comparison below would fail.
    m_library->OnHighlightsLoaded(Find(path).GetMediaFile(), {});
    m_library->OnHighlightLoaderFinished(true);
    QCOMPARE(highlights.size(), 0);
    QCOMPARE(highlightsInitialized.size(), 0);
    QCOMPARE(m_library->GetHighlightsForMovie(path)->size(), before);
}

void TestLocalLibrary::laterLibraryDoesNotStartCancelled()
{
    // A library made after another one's load was cancelled (a folder change) loads in full.
    m_library->CancelInitialize();
    LocalLibrary later(m_db, nullptr);
    QSignalSpy initialized(&later, SIGNAL(LibraryInitialized(LibraryMediaList)));
    QSignalSpy highlightsInitialized(&later, SIGNAL(LibraryHighlightsInitialized()));
    QVERIFY(later.StartInitialize());
    QVERIFY(highlightsInitialized.wait(VarneskTest::ScaledMs(30000)));
    QCOMPARE(initialized.size(), 1);
    // The first library reached its list by loading, importing and removing, the second by reading
    // the rows alone. Equal sizes show that the table kept up with those changes.
    QCOMPARE(later.GetLibraryMediaList().size(), m_library->GetLibraryMediaList().size());
    QVERIFY(!later.IsEmpty());
}

void TestLocalLibrary::cancelHeldByADeadDiskReturns()
{
    // The library's video lies on a disk that stops answering: the load's read of it waits for
    // good. The cancel (the window's close) waits KStopWaitMs at most and leaves the read
    // behind; the library's end does not wait for it again; nothing of it is taken any more.
    QTemporaryDir dir;
    const QString source = dir.filePath("disk");
    QVERIFY(QDir().mkpath(source));
    const QString written = WriteVideo(source, "KV_0500.MP4", Highlights(2));
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = "KV_0500.MP4";
    // The range starts at 0 and is as long as the file, so whichever part the load reads first, it
    // blocks.
    options.blockingRanges << qMakePair(qint64(0), QFileInfo(written).size());
    auto disk = std::make_unique<VarneskTest::FuseFolder>(source, dir.filePath("mounted"), options);
    if (!disk->IsMounted())
        QSKIP(qPrintable(disk->Problem()));
    // A library that waits for the disk for good fails here instead of hanging the test.
    disk->UnmountAfter(VarneskTest::ScaledMs(30000));
    // The row names the path on the mounted side. The same file under the source folder would be
    // read without blocking.
    const QString path = QDir(disk->MountPoint()).filePath("KV_0500.MP4");
    // The one row of the test's database on that disk, for this case only.
    const QString id(32, QChar('5'));
    QVERIFY(m_db->InsertLocalMedia(
        DbManager::MediaDbEntry(id, {path}, 0, "SERIAL1", QString(), QString(), QString(), QDateTime())));
    // Runs on every way out, a failed check included, so the extra row does not stay in the shared
    // database. The library is declared after it and so is destroyed before the row is deleted.
    auto removeRow = qScopeGuard([this, &id] { m_db->DeleteLocalMediaById(id); });
    // The count is shared by the whole process, so the checks below compare with this starting
    // value and not with zero.
    const int leftBefore = JobGuard::LeftBehindCount();

    auto library = std::make_unique<LocalLibrary>(m_db, nullptr);
    QSignalSpy loaded(library.get(), SIGNAL(LibraryMediaLoaded(LibraryMedia)));
    QSignalSpy initialized(library.get(), SIGNAL(LibraryInitialized(LibraryMediaList)));
    QVERIFY(library->StartInitialize());
    // Cancelling earlier could end the load before it touched the disk, and the case would pass
    // without testing a stuck read.
    QTRY_VERIFY_WITH_TIMEOUT(disk->ReadIsBlocked(), VarneskTest::ScaledMs(20000));

    QElapsedTimer clock;
    clock.start();
    library->CancelInitialize();
    const qint64 cancelMs = clock.elapsed();
    qInfo().noquote() << QString("cancel while a read of the disk does not come back: done after %1 ms").arg(cancelMs);
    QVERIFY2(cancelMs < VarneskTest::ScaledMs(3000), qPrintable(QString::number(cancelMs)));
    // Exactly one job is left behind. The number must still be the same after the library is
    // destroyed, which shows that the destructor neither waited for the job nor gave up a second
    // one.
    QCOMPARE(JobGuard::LeftBehindCount(), leftBefore + 1);
    clock.restart();
    library.reset();
    QVERIFY2(clock.elapsed() < VarneskTest::ScaledMs(500), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(JobGuard::LeftBehindCount(), leftBefore + 1);

    // The disk goes: the read fails, the load's step ends with all it held.
    disk.reset();
    QTRY_COMPARE_WITH_TIMEOUT(JobGuard::LeftBehindCount(), leftBefore, VarneskTest::ScaledMs(20000));
    // Whatever the ended step handed over is delivered now.
    QCoreApplication::sendPostedEvents();
    // The other rows' media were loaded before the cancel, or not at all: none of the dead disk.
    for (const QList<QVariant>& media : qAsConst(loaded))
        QVERIFY(media.first().value<LibraryMedia>().GetMediaFile().GetFiles().value(0) != path);
    QCOMPARE(initialized.size(), 0);
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

// A main of its own, because the shared video manager must exist before the library connects to it
// and may be released only after qExec(), during which cleanupTestCase() has deleted the library.
// The result is kept so that the release can happen before returning it.
int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    VideoFilesManager::Instance();
    TestLocalLibrary test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_locallibrary.moc"
