// Loading the highlights of library videos on the pool: order, thumbnails, flags, stopping
// and the files it leaves open.
#include "CameraMp4Fixture.h"
#include "HighlightLoader.h"
#include "PictureDistance.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

namespace {

// The camera's own time mark is placed halfway between the ends: 1.6 and 2.0 give 1.8. Equal ends
// give a record that has an id but no length.
CameraHighlight Highlight(int slot, const char* id, float start, float end)
{
    CameraHighlight highlight;
    highlight.slot = slot;
    highlight.id = QUuid(id);
    highlight.start = start;
    highlight.end = end;
    highlight.time = (start + end) / 2;
    return highlight;
}

// Counts this process's descriptors through the proc file system, so it works on Linux only. The
// System filter is needed because sockets and pipes show up there as links without a target, which
// QDir otherwise leaves out. Listing the directory opens a descriptor of its own, so compare two
// counts with each other and do not read one as an exact number.
int OpenFileCount()
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

// The square the loader must cut from the file's preview at a fraction of the file.
QImage ExpectedThumbnail(const QString& path, double fraction)
{
    const QImage scaled = VideoFilesManager::Instance()->GetVideoThumbnail(path, fraction)
                              .scaledToHeight(HighlightLoader::KThumbnailSize, Qt::SmoothTransformation);
    // With a 128 x 72 preview the scaled picture is 256 wide, so the cut starts at (256 - 144) / 2
    // = 56 and drops 56 columns on each side. The literal 144 has to agree with KThumbnailSize.
    return scaled.copy((scaled.width() - 144) / 2, 0, 144, 144);
}

} // namespace

// Qt Test runs initTestCase first, then the other slots in declaration order; a slot ending in
// _data fills the table for the slot of the same name. The tests share one recorded video and do
// not change it: those that need other content or more files write to paths of their own in the
// same directory.
class TestHighlightLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyLoadFinishesWithItsFlag_data();
    void emptyLoadFinishesWithItsFlag();
    void loadsInUseRecordsInSlotOrderWithMiddleThumbnails();
    void unreadableVideoGivesNoHighlightsAndGreyThumbnail();
    void highlightsWithoutPreviewShareTheDefaultThumbnail();
    void overlappingLoadsEndWithTheirOwnFlags();
    void stopWaitsAndStillReportsEveryLoad();
    void loadLeavesNoFileOpen();
    void editOfLoadedHighlightWritesBackTheWholeRecord_data();
    void editOfLoadedHighlightWritesBackTheWholeRecord();

private:
    QList<MediaFile> ManyVideos(int count);

    QTemporaryDir m_dir;
    // Set by initTestCase; the file goes away with m_dir.
    QString m_video;
};

void TestHighlightLoader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    CameraMp4Fixture::Options options;
    // The list below is out of slot order, 7, 0, 3, 5, while the load test expects 0, 5, 7, so
    // list order cannot pass for slot order. The middles of the used slots are 0.2, 1.0 and 1.8,
    // which is 0.1, 0.5 and 0.9 of the two seconds.
    options.seconds = 2;
    // Slots 0, 5 and 7 in use, slot 2 free, slot 3 has an id but no length. Each middle lies
    // in a different preview of the six.
    options.highlights = {Highlight(7, "{77777777-0000-4000-8000-000000000007}", 1.6f, 2.0f),
                          Highlight(0, "{00000000-0000-4000-8000-000000000001}", 0.0f, 0.4f),
                          Highlight(3, "{33333333-0000-4000-8000-000000000003}", 1.0f, 1.0f),
                          Highlight(5, "{55555555-0000-4000-8000-000000000005}", 0.8f, 1.2f)};
    m_video = m_dir.filePath("KV_0001.MP4");
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(m_video, options, nullptr, &error), qPrintable(error));
    // The default picture is static and is looked at once a loader has been constructed. Since
    // initTestCase runs even when a single test is selected, the tests that call only static
    // functions also come after a constructed loader.
    const HighlightLoader first;
    QCOMPARE(HighlightLoader::sDefaultThumbnail.size(), QSize(144, 144));
}

void TestHighlightLoader::emptyLoadFinishesWithItsFlag_data()
{
    QTest::addColumn<bool>("loadOnStartup");
    QTest::newRow("start-up load") << true;
    QTest::newRow("single load") << false;
}

void TestHighlightLoader::emptyLoadFinishesWithItsFlag()
{
    QFETCH(bool, loadOnStartup);
    HighlightLoader loader;
    // SIGNAL matches the signature as text at run time, so a changed parameter type has to be
    // changed here by hand.
    QSignalSpy loaded(&loader, SIGNAL(HighlightsLoaded(MediaFile,LibraryHighlight::List)));
    QSignalSpy finished(&loader, SIGNAL(Finished(bool)));
    loader.StartLoad({}, loadOnStartup);
    // The wait counts only signals that arrive after it starts. Finished therefore has to come
    // through the event loop even for an empty list; emitted inside StartLoad, it would be missed
    // here and the wait would time out.
    QVERIFY(finished.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), loadOnStartup);
    QCOMPARE(loaded.size(), 0);
}

void TestHighlightLoader::loadsInUseRecordsInSlotOrderWithMiddleThumbnails()
{
    const MediaFile video(m_video);
    QVERIFY(video.IsVideo());
    HighlightLoader loader;
    QSignalSpy loaded(&loader, SIGNAL(HighlightsLoaded(MediaFile,LibraryHighlight::List)));
    QSignalSpy finished(&loader, SIGNAL(Finished(bool)));
    loader.StartLoad({video}, false);
    QVERIFY(finished.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().at(0).value<MediaFile>(), video);

    const auto highlights = loaded.first().at(1).value<LibraryHighlight::List>();
    const QStringList expectedIds = {"{00000000-0000-4000-8000-000000000001}",
                                     "{55555555-0000-4000-8000-000000000005}",
                                     "{77777777-0000-4000-8000-000000000007}"};
    // A failed QCOMPARE leaves the test, so the loop below can index both lists with the same i.
    QCOMPARE(highlights.size(), expectedIds.size());
    for (int i = 0; i < highlights.size(); ++i) {
        const LibraryHighlight& highlight = highlights.at(i);
        QUuid id;
        highlight.GetTag().UniqueId(id);
        QCOMPARE(id.toString(), expectedIds.at(i));
        QVERIFY(highlight.IsValid());
        QCOMPARE(highlight.GetMediaFile(), video);
        QCOMPARE(highlight.GetFilepath(), m_video);
        // 128 x 72 previews become 256 x 144, cut to the middle square.
        QCOMPARE(highlight.GetThumbnail().size(), QSize(144, 144));
        const double middle = (highlight.GetTag().start + highlight.GetTag().end) / 2.0;
        // Held compressed: the same picture within what a JPEG of good quality changes.
        const QImage expected = ExpectedThumbnail(m_video, middle / double(video.GetDuration()));
        const QImage thumbnail = highlight.GetThumbnail();
        // Distance converts both pictures to RGB32 first, so a differing format would not show in
        // its result and is compared here separately.
        QCOMPARE(thumbnail.format(), expected.format());
        const PictureDistance distance = Distance(thumbnail, expected);
        QVERIFY2(distance.IsWithinJpegTolerance(),
                 qPrintable(QString("mean %1, largest %2").arg(distance.mean).arg(distance.largest)));
    }
    // The middles lie in different previews, so the fraction did pick them.
    QVERIFY(highlights.at(0).GetThumbnail() != highlights.at(2).GetThumbnail());
}

void TestHighlightLoader::unreadableVideoGivesNoHighlightsAndGreyThumbnail()
{
    // The directory "gone" is never created, so the path cannot be opened.
    const MediaFile missing(m_dir.filePath("gone/KV_0009.MP4"));
    QCOMPARE(HighlightLoader::LoadHighlights(missing).highlights.size(), 0);

    // No duration: the dark grey default square.
    const QImage thumbnail = HighlightLoader::GetHighlightThumbnail(missing, 0, 1, 0.5);
    QCOMPARE(thumbnail.size(), QSize(144, 144));
    QCOMPARE(thumbnail.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(thumbnail.pixelColor(70, 70), QColor(128, 128, 128));
}

void TestHighlightLoader::highlightsWithoutPreviewShareTheDefaultThumbnail()
{
    // A video without previews: every highlight shows the one grey default picture, not a
    // copy of its own.
    CameraMp4Fixture::Options options;
    options.seconds = 2;
    options.previewTrack = false;
    options.highlights = {Highlight(0, "{00000000-0000-4000-8000-0000000000a1}", 0.0f, 0.4f),
                          Highlight(1, "{00000000-0000-4000-8000-0000000000a2}", 1.0f, 1.5f)};
    const QString path = m_dir.filePath("KV_0002.MP4");
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, options, nullptr, &error), qPrintable(error));

    const HighlightLoader::MovieHighlights result = HighlightLoader::LoadHighlights(MediaFile(path));
    QCOMPARE(result.highlights.size(), 2);
    for (const LibraryHighlight& highlight : result.highlights) {
        const QImage thumbnail = highlight.GetThumbnail();
        // Copies of a QImage keep one cache key as long as they share their pixels. Equal keys
        // thus prove sharing, which equal pixels would not.
        QCOMPARE(thumbnail.cacheKey(), HighlightLoader::sDefaultThumbnail.cacheKey());
        QCOMPARE(thumbnail.pixelColor(70, 70), QColor(128, 128, 128));
    }
}

void TestHighlightLoader::editOfLoadedHighlightWritesBackTheWholeRecord_data()
{
    // The record's bytes after its fields, as the camera left them; the loader keeps them
    // apart from the fields it reads.
    QTest::addColumn<QByteArray>("reserved");
    // The tail is 994 bytes long, indexes 0 to 993. This row sets only the last one, behind 993
    // zeros; the gaps row ends in a zero instead. A copy that stopped at the first zero byte, or
    // trimmed zeros from the end, would differ in one of them.
    QByteArray lastByte(994, '\0');
    lastByte[993] = '\x7f';
    QByteArray gaps(994, '\0');
    gaps[0] = 'a';
    gaps[500] = 'b';
    gaps[992] = 'c';
    QTest::newRow("none") << QByteArray();
    QTest::newRow("text at the start") << QByteArray("camera-reserved-bytes");
    QTest::newRow("only the record's last byte") << lastByte;
    QTest::newRow("zeros between") << gaps;
    QTest::newRow("every byte set") << QByteArray(994, '\xff');
}

void TestHighlightLoader::editOfLoadedHighlightWritesBackTheWholeRecord()
{
    QFETCH(QByteArray, reserved);
    CameraMp4Fixture::Options options;
    options.seconds = 2;
    CameraHighlight record = Highlight(2, "{22222222-0000-4000-8000-0000000000e1}", 0.2f, 0.9f);
    record.reserved = reserved;
    options.highlights = {record};
    // Each data row gets its own directory, named by a hash of its tag, so no row reads a file
    // edited by an earlier one and the tag's spaces stay out of the path.
    const QString path =
        m_dir.filePath(QString("edited-%1/KV_0003.MP4").arg(qHash(QByteArray(QTest::currentDataTag()))));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    CameraMp4Fixture::Layout layout;
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, options, &layout, &error), qPrintable(error));

    // A trim of the loaded highlight, written as the story's trim writes it: its record with
    // a new end.
    const HighlightLoader::MovieHighlights loaded = HighlightLoader::LoadHighlights(MediaFile(path));
    QVERIFY(loaded.read);
    QCOMPARE(loaded.highlights.size(), 1);
    KVTag trimmed = loaded.highlights.first().GetTag();
    trimmed.end = 1.5f;
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, trimmed));
    // The manager lets go of the movie before the file is read back through a separate QFile.
    VideoFilesManager::Instance()->ReleaseMovieFile(path);

    // Only the end changes in the expected record. Its time stays at the middle of the first ends,
    // (0.2 + 0.9) / 2 = 0.55, so the trim must not move the time mark to the new middle.
    record.end = 1.5f;
    const QByteArray expected = CameraMp4Fixture::HighlightRecord(record);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Records lie in the table by slot, all of one size, so slot 2 starts two record sizes after
    // the table's offset.
    QVERIFY(file.seek(layout.highlightTableOffset + 2 * expected.size()));
    QCOMPARE(file.read(expected.size()).toHex(), expected.toHex());
}

// Repeats one file: the loader has to report each entry, duplicates included.
QList<MediaFile> TestHighlightLoader::ManyVideos(int count)
{
    QList<MediaFile> videos;
    const MediaFile video(m_video);
    for (int i = 0; i < count; ++i)
        videos.append(video);
    return videos;
}

void TestHighlightLoader::overlappingLoadsEndWithTheirOwnFlags()
{
    HighlightLoader loader;
    QSignalSpy loaded(&loader, SIGNAL(HighlightsLoaded(MediaFile,LibraryHighlight::List)));
    QSignalSpy finished(&loader, SIGNAL(Finished(bool)));
    loader.StartLoad(ManyVideos(20), true);
    loader.StartLoad(ManyVideos(1), false);
    // The wait of a spy would return at the first Finished; this polls until both loads have
    // ended.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, VarneskTest::ScaledMs(20000));
    QCOMPARE(loaded.size(), 21);
    QList<bool> flags = {finished.at(0).first().toBool(), finished.at(1).first().toBool()};
    // Either load may end first, so the flags are sorted, false before true, and compared without
    // regard to order.
    std::sort(flags.begin(), flags.end());
    QCOMPARE(flags, (QList<bool>{false, true}));
}

void TestHighlightLoader::stopWaitsAndStillReportsEveryLoad()
{
    HighlightLoader loader;
    QSignalSpy finished(&loader, SIGNAL(Finished(bool)));
    loader.StartLoad(ManyVideos(200), true);
    loader.StartLoad(ManyVideos(200), false);
    // Attached after both starts, so it counts the reports emitted from here on. The bound of 400
    // below is the two loads of 200 videos.
    QSignalSpy loaded(&loader, SIGNAL(HighlightsLoaded(MediaFile,LibraryHighlight::List)));
    loader.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, VarneskTest::ScaledMs(1000));
    // A stopped load still owes its Finished, one for each StartLoad. The macro runs the event
    // loop while it polls, so signals queued to this thread can arrive.
    QTRY_COMPARE(finished.size(), 2);
    QVERIFY(loaded.size() < 400);  // cancelled before the end
}

void TestHighlightLoader::loadLeavesNoFileOpen()
{
    // Twenty distinct library videos: none stays open after its load.
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        // Padding to four digits gives KV_0100 to KV_0119. The names must differ, since
        // QFile::copy fails when the target exists.
        const QString path = m_dir.filePath(QString("copies/KV_%1.MP4").arg(i + 100, 4, 10, QChar('0')));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(m_video, path));
        paths << path;
    }
    QList<MediaFile> videos;
    for (const QString& path : paths)
        videos.append(MediaFile(path));
    // Released before the first count, so that a copy the manager might still hold does not raise
    // the baseline and hide a file left open by the load.
    for (const QString& path : paths)
        VideoFilesManager::Instance()->ReleaseMovieFile(path);

    const int before = OpenFileCount();
    HighlightLoader loader;
    QSignalSpy loaded(&loader, SIGNAL(HighlightsLoaded(MediaFile,LibraryHighlight::List)));
    QSignalSpy finished(&loader, SIGNAL(Finished(bool)));
    loader.StartLoad(videos, true);
    QVERIFY(finished.wait(VarneskTest::ScaledMs(20000)));
    QCOMPARE(loaded.size(), 20);
    QCOMPARE(loaded.last().at(1).value<LibraryHighlight::List>().size(), 3);
    QCOMPARE(OpenFileCount(), before);
}

// The manager is created before the tests and released after them, while the application object
// still exists. The test object, and with it the temporary directory, is destroyed only when main
// returns, after that release. The exit code is Qt Test's result, zero when every test passed.
int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VideoFilesManager::Instance();
    TestHighlightLoader test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_highlightloader.moc"
