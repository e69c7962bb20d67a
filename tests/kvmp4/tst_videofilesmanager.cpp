/*
 * Runs the shared VideoFilesManager instance against generated camera MP4 files and checks what it
 * reads, writes, signals and holds open. A test makes its files with MakeCamera, calls the
 * manager, then compares its answers with evidence taken past it: a second parse of the highlight
 * table, the raw bytes, a decoder run, or this process's descriptors under /proc. The files share
 * one temporary folder for the whole run, so names must differ between tests. The instance is
 * released after each test, so open files and cached tables do not carry over. Several tests call
 * the manager from many threads at once and gather results in atomics or futures, which the test's
 * own thread then checks.
 */
#include "CameraMp4Fixture.h"
#include "FuseFolder.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>
#include <cstdio>
#include <unistd.h>

using Varnesk::MediaFileType;
using Varnesk::VideoFilesManager;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::DecodeErrors;
using VarneskTest::ReadFileBytes;

namespace {

// Number of this process's open descriptors that point at the file.
int OpenHandles(const QString& path)
{
    // A deleted file that is still open shows as "<path> (deleted)".
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int count = 0;
    const QDir fds("/proc/self/fd");
    // QDir::System is needed because a descriptor of a deleted file is a dangling link, and QDir
    // lists broken links only with that flag. Pipes and sockets are listed too, but their link
    // targets never equal an absolute file path.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFile::symLinkTarget(fds.filePath(fd));
        if (link == target || link == target + " (deleted)")
            ++count;
    }
    return count;
}

// Highlights in use read straight from the file, not through the manager.
int HighlightsInFile(const QString& path)
{
    // Opens a separate read-only index, so a change that lives only in the manager's memory is not
    // counted. The -1 on failure keeps an unreadable file apart from one with an empty table.
    KVMp4IndexManager index(path, "r");
    KVTagsManager table;
    if (!index.Initialize() || !table.Initialize(&index))
        return -1;
    return table.GetCount();
}

} // namespace

class TestVideoFilesManager : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the tests, and cleanup after each test function, or
    // after each row where a _data slot supplies rows.
    void initTestCase();
    void cleanup();
    void manualHighlightTimes_data();
    void manualHighlightTimes();
    void manualHighlightOnFullTable();
    void deleteMatchesByUniqueId();
    void highlightsAppendAndCount();
    void fileTypeFromModeName_data();
    void fileTypeFromModeName();
    void releaseVolumeComparesWholeComponents();
    void deleteMovieFile();
    void releaseWaitingForAStuckFileHoldsUpNoOtherFile();
    void readOnlyFileReadsButNeverWrites();
    void missingAndForeignFiles();
    void concurrentAccessKeepsFilesValid();
    void firstUsersOnManyThreadsShareOneInstance();
    void releaseWhileWorkersReadLeavesThemAnInstance();
    void slotsOfAWriteMayReadTheFile();
    void fileChangedOnDiskIsReadAgain_data();
    void fileChangedOnDiskIsReadAgain();
    void ownWriteThenOthersWrite();

private:
    QString MakeCamera(const QString& name, const CameraMp4Fixture::Options& options = CameraMp4Fixture::Options());

    // Created in initTestCase, where a failure can be reported. The folder and the files in it go
    // when the test object is destroyed.
    QScopedPointer<QTemporaryDir> m_dir;
    // Default fixture settings with a length of ten seconds, for tests that place highlights later
    // than the default two-second movie allows.
    CameraMp4Fixture::Options m_tenSeconds;
};

void TestVideoFilesManager::initTestCase()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_tenSeconds.seconds = 10;
}

void TestVideoFilesManager::cleanup()
{
    VideoFilesManager::Release();
}

// Creates the parent folders as well, so a name may hold a path such as "media/KV_CAM/DCIM/...". A
// failed write only logs the fixture's error, since the QVERIFY macros cannot return from a
// function with a return value. The path is returned either way.
QString TestVideoFilesManager::MakeCamera(const QString& name, const CameraMp4Fixture::Options& options)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    if (!CameraMp4Fixture::Write(path, options, nullptr, &error))
        qWarning() << "fixture:" << error;
    return path;
}

void TestVideoFilesManager::manualHighlightTimes_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end"); // negative: the movie's duration
    QTest::addColumn<QString>("message");
    // The expected window is three seconds to each side of the given time, cut to the movie. For
    // 1.5 the start would be -1.5 and becomes 0, and the end is 4.5; for 9.0 the start is 6.0 and
    // the end of 12 is cut to the duration.
    QTest::newRow("near the start") << 1.5f << true << 0.0f << 4.5f << "";
    QTest::newRow("near the end") << 9.0f << true << 6.0f << -1.0f << "";
    QTest::newRow("at zero") << 0.0f << true << 0.0f << 3.0f << "";
    // The start and end of a refused row are fillers: the test returns before it compares them.
    QTest::newRow("before zero") << -0.5f << false << 0.0f << 0.0f
                                 << "Cannot create highlight with time lower than 0.";
    QTest::newRow("past the end") << 10.5f << false << 0.0f << 0.0f
                                  << "Cannot create highlight with time greater than movie duration.";
}

void TestVideoFilesManager::manualHighlightTimes()
{
    QFETCH(float, seconds);
    QFETCH(bool, ok);
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(QString, message);
    LogCapture log;
    const QString path = MakeCamera(QString("times-%1.mp4").arg(QTest::currentDataTag()), m_tenSeconds);
    VideoFilesManager* manager = VideoFilesManager::Instance();
    KVMoviHeader header;
    QVERIFY(manager->GetMovieHeader(path, header));
    // The header gives milliseconds. The real length may run slightly over ten seconds, so the
    // "near the end" row is compared with this measured value, and 10.5 still lies past the end
    // for any length accepted here.
    const float duration = header.GetDuration() / 1000.0f;
    QVERIFY(duration >= 10.0f && duration < 10.2f);
    const QByteArray before = ReadFileBytes(path);

    // Both signals write to one list, which shows their order; two separate spies would only show
    // that each was sent.
    QStringList order;
    connect(manager, &VideoFilesManager::HighlightsChanged, this, [&order]() { order << "changed"; });
    connect(manager, &VideoFilesManager::HighlightAdded, this, [&order]() { order << "added"; });
    KVTag tag;
    QCOMPARE(manager->CreateManualHighlight(path, seconds, tag), ok);
    // The lambdas refer to a local list while their context object, the test itself, lives on
    // after this function, so the connections are cut as soon as the call is over.
    disconnect(manager, nullptr, this, nullptr);
    if (!ok) {
        QVERIFY(log.Contains(message));
        QVERIFY(order.isEmpty());
        // A refused time must leave the file untouched to the byte, not merely with the same
        // number of highlights.
        QCOMPARE(ReadFileBytes(path), before);
        return;
    }
    QCOMPARE(order, QStringList({"changed", "added"}));
    QCOMPARE(quint16(tag.type), quint16(2));
    QCOMPARE(float(tag.time), seconds);
    QCOMPARE(float(tag.start), start);
    QCOMPARE(float(tag.end), end < 0 ? duration : end);
    QVERIFY(log.Contains("Manual highlight created (uuid:{"));
    // The fixture's three default highlights plus the new one. The count comes from the file, so
    // it also shows that the write reached the disk before the call returned.
    QCOMPARE(HighlightsInFile(path), 4);
    QCOMPARE(DecodeErrors(path), QByteArray());
}

void TestVideoFilesManager::manualHighlightOnFullTable()
{
    LogCapture log;
    CameraMp4Fixture::Options options;
    options.highlights.clear();
    // Fills slots 0 to 255, each under its own id, so the next highlight finds no free record.
    for (int slot = 0; slot < 256; ++slot) {
        CameraHighlight highlight;
        highlight.slot = slot;
        highlight.id = QUuid::createUuid();
        highlight.start = 0.1f;
        highlight.end = 0.9f;
        options.highlights << highlight;
    }
    const QString path = MakeCamera("full.mp4", options);
    const QByteArray before = ReadFileBytes(path);
    QSignalSpy changed(VideoFilesManager::Instance(), SIGNAL(HighlightsChanged(QString)));
    KVTag tag;
    QVERIFY(!VideoFilesManager::Instance()->CreateManualHighlight(path, 1.0f, tag));
    QVERIFY(log.Contains("Max highlight count exceeded."));
    // The refusal comes before any effect that others could see: no signal is sent and the bytes
    // stay the same.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(ReadFileBytes(path), before);
}

void TestVideoFilesManager::deleteMatchesByUniqueId()
{
    LogCapture log;
    const QString path = MakeCamera("delete.mp4");
    VideoFilesManager* manager = VideoFilesManager::Instance();
    QVector<KVTag> tags;
    QVERIFY(manager->GetHighlights(path, tags));
    QCOMPARE(tags.size(), 3);

    // A tag whose id is in no record of the file.
    KVTag unknown(true);
    QSignalSpy removed(manager, SIGNAL(HighlightsRemoved(QString, QList<KVTag>)));
    // One match is enough for success: tags[1] goes, while the unknown tag is only logged, once,
    // together with a failed assertion.
    QVERIFY(manager->DeleteHighlights(path, {unknown, tags[1]}));
    QCOMPARE(log.Text().count("Could not delete highlight."), 1);
    QVERIFY(log.Contains("Assertion 'false' failed"));
    QCOMPARE(removed.count(), 1);
    // The signal carries the list as requested, with the unmatched tag in it, so its size of 2 is
    // not the number of records removed. The file goes from three highlights to two.
    QCOMPARE(removed.at(0).at(1).value<QList<KVTag>>().size(), 2);
    QCOMPARE(HighlightsInFile(path), 2);

    // Nothing matches: nothing is written and the caller learns it.
    const QByteArray before = ReadFileBytes(path);
    QVERIFY(!manager->DeleteHighlights(path, {unknown}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(ReadFileBytes(path), before);

    // An update must keep the unique id of a record in use.
    KVTag changedTag = tags[0];
    changedTag.end = 1.9f;
    QVERIFY(manager->UpdateHighlight(path, changedTag));
    // An update does not create a record: an id that is not in the table is refused and logged.
    QVERIFY(!manager->UpdateHighlight(path, unknown));
    QVERIFY(log.Contains("Could not update highlight."));
    QVector<KVTag> after;
    manager->GetHighlights(path, after);
    QCOMPARE(float(after[0].end), 1.9f);
}

void TestVideoFilesManager::highlightsAppendAndCount()
{
    const QString path = MakeCamera("append.mp4");
    VideoFilesManager* manager = VideoFilesManager::Instance();
    QVector<KVTag> tags;
    manager->GetHighlights(path, tags);
    // GetHighlights appends to the vector it is given, so two calls give 3 + 3 = 6 entries. A
    // caller that reuses a vector must clear it first.
    manager->GetHighlights(path, tags);
    QCOMPARE(tags.size(), 6);
    // Starts at a value the file cannot give by chance, so the comparison shows that the call
    // really wrote the count.
    quint16 count = 99;
    QVERIFY(manager->GetHighlightsCount(path, count));
    QCOMPARE(count, quint16(3));
    // Another spelling of the same file shares its access point.
    QVERIFY(manager->GetHighlightsCount(m_dir->path() + "//./append.mp4", count));
    QCOMPARE(OpenHandles(path), 2); // the index's read-write handle and the preview reader's

    QCOMPARE(manager->GetVideoThumbnail(path).height(), 144);
    QImage frame;
    QVERIFY(manager->ReadJpegFrame(path, 0.9, frame));
    QUuid id;
    QVERIFY(manager->GetFileId(path, id));
    QCOMPARE(id, CameraMp4Fixture::Options().fileId);
    QVERIFY(manager->IsKVFile(path));
    uchar* buffer = nullptr;
    uint size = 0;
    // The buffer becomes the caller's, who must free it with delete[].
    QVERIFY(manager->GetActionData(path, buffer, size));
    QVERIFY(buffer && size > 12);
    delete[] buffer;
}

void TestVideoFilesManager::fileTypeFromModeName_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("type");
    // The numbers are the expected values of MediaFileType, compared as integers, so reordering
    // the enum would fail here.
    QTest::newRow("normal") << QByteArray("normal") << true << 0;
    QTest::newRow("slow motion") << QByteArray("slow_motion") << true << 1;
    QTest::newRow("time lapse") << QByteArray("time_lapse") << true << 2;
    QTest::newRow("cinematic") << QByteArray("cinematic") << true << 3;
    QTest::newRow("night lapse") << QByteArray("night_lapse") << true << 8;
    // Mode names are compared with case. A name that is not recognised makes the call return false
    // and still sets the type to 9.
    QTest::newRow("capital N") << QByteArray("Normal") << false << 9;
    QTest::newRow("unknown") << QByteArray("loop") << false << 9;
}

void TestVideoFilesManager::fileTypeFromModeName()
{
    QFETCH(QByteArray, mode);
    QFETCH(bool, ok);
    QFETCH(int, type);
    CameraMp4Fixture::Options options;
    options.videoMode = mode;
    const QString path = MakeCamera(QString("mode-%1.mp4").arg(QString::fromLatin1(mode)), options);
    // A starting value that the call must replace in each row, the failing ones included.
    MediaFileType found = Varnesk::MFTPhoto;
    QCOMPARE(VideoFilesManager::Instance()->GetFileType(path, found), ok);
    QCOMPARE(int(found), type);
}

void TestVideoFilesManager::releaseVolumeComparesWholeComponents()
{
    // "KV_CAM" is a leading part of "KV_CAM2", so a plain comparison of string beginnings would
    // release the second card's file together with the first's.
    const QString first = MakeCamera("media/KV_CAM/DCIM/100KVCAM/M0010001.MP4");
    const QString second = MakeCamera("media/KV_CAM2/DCIM/100KVCAM/M0010001.MP4");
    VideoFilesManager* manager = VideoFilesManager::Instance();
    quint16 count = 0;
    QVERIFY(manager->GetHighlightsCount(first, count));
    QVERIFY(manager->GetHighlightsCount(second, count));
    // Both files must be held open here, or the zero expected after the release would prove
    // nothing.
    QVERIFY(OpenHandles(first) > 0 && OpenHandles(second) > 0);

    manager->ReleaseMoviesFromVolume(m_dir->filePath("media/KV_CAM"));
    QCOMPARE(OpenHandles(first), 0);
    QVERIFY(OpenHandles(second) > 0);
    QVERIFY(manager->ReleaseMovieFile(second));
    QCOMPARE(OpenHandles(second), 0);
    // The result tells whether there was something to release: the first call closed the file, so
    // the second returns false.
    QVERIFY(!manager->ReleaseMovieFile(second));
}

void TestVideoFilesManager::deleteMovieFile()
{
    VideoFilesManager* manager = VideoFilesManager::Instance();
    const QString held = MakeCamera("held.mp4");
    quint16 count = 0;
    QVERIFY(manager->GetHighlightsCount(held, count));
    QVERIFY(manager->DeleteMovieFile(held));
    QVERIFY(!QFile::exists(held));
    // OpenHandles also counts descriptors of a deleted file, so zero means the manager closed its
    // handles and did not just unlink the name.
    QCOMPARE(OpenHandles(held), 0);

    // A video the manager never opened is deleted as well.
    const QString never = MakeCamera("never-opened.mp4");
    QVERIFY(manager->DeleteMovieFile(never));
    QVERIFY(!QFile::exists(never));

    LogCapture log;
    QVERIFY(!manager->DeleteMovieFile(m_dir->filePath("missing.mp4")));
    QVERIFY(log.Contains("could not delete file"));
}

void TestVideoFilesManager::releaseWaitingForAStuckFileHoldsUpNoOtherFile()
{
    // A video on a card that stops answering at its last preview: a read of it holds the file,
    // and a release of it waits for that read. Meanwhile another video is used as ever.
    const QString source = m_dir->filePath("stuck-card");
    QVERIFY(QDir().mkpath(source));
    // The layout tells which preview images the fixture wrote; the last one is then searched for
    // in the file to get its byte range.
    CameraMp4Fixture::Layout layout;
    QString error;
    const QString written = QDir(source).filePath("M0010001.MP4");
    QVERIFY2(CameraMp4Fixture::Write(written, CameraMp4Fixture::Options(), &layout, &error), qPrintable(error));
    // With two or more previews, blocking the last one leaves the earlier ones readable.
    QVERIFY(layout.previewJpegs.size() >= 2);
    const QByteArray last = layout.previewJpegs.last();
    const qint64 at = ReadFileBytes(written).lastIndexOf(last);
    QVERIFY(at > 0);
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = "M0010001.MP4";
    // The range starts at the image's first byte and ends just after its last. Only reads that
    // touch it stall, so opening the file and reading its highlight table still work.
    options.blockingRanges << qMakePair(at, at + last.size());
    auto card = std::make_unique<VarneskTest::FuseFolder>(source, m_dir->filePath("stuck-card-mounted"), options);
    if (!card->IsMounted())
        QSKIP(qPrintable(card->Problem()));
    // Should the manager wait for the card for good, the card goes and the test fails.
    card->UnmountAfter(VarneskTest::ScaledMs(20000));
    const QString stuck = QDir(card->MountPoint()).filePath("M0010001.MP4");
    const QString other = MakeCamera("beside-the-stuck-card.mp4");
    VideoFilesManager* manager = VideoFilesManager::Instance();
    quint16 count = 0;
    // Opens the file while the card still answers, so the read below stalls in the preview and not
    // in the opening.
    QVERIFY(manager->GetHighlightsCount(stuck, count));

    std::future<QImage> read = std::async(std::launch::async, [&]() { return manager->GetVideoThumbnail(stuck, 1.0); });
    // Goes on only once the folder reports a blocked read; until then the release could run first
    // and would have nothing to wait for.
    QVERIFY(QTest::qWaitFor([&card]() { return card->ReadIsBlocked(); }, VarneskTest::ScaledMs(10000)));
    std::future<bool> release = std::async(std::launch::async, [&]() { return manager->ReleaseMovieFile(stuck); });
    // Time for the release to reach its wait: nothing tells when it has.
    QTest::qWait(VarneskTest::ScaledMs(300));
    // The release must still be pending. Had it already ended, the check on the other file would
    // not run against a waiting release.
    QCOMPARE(release.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Runs on its own thread, so a manager that blocks shows up as a timeout here and does not
    // hang the test's thread. It both opens and releases the other file, which covers adding and
    // removing an entry.
    std::future<bool> beside = std::async(std::launch::async, [&]() {
        quint16 highlights = 0;
        return manager->GetHighlightsCount(other, highlights) && manager->ReleaseMovieFile(other);
    });
    const bool answered =
        beside.wait_for(std::chrono::milliseconds(VarneskTest::ScaledMs(5000))) == std::future_status::ready;
    // A failure returns from here, and the destructors of the std::async futures then wait for
    // their threads while the card, declared earlier, still exists. The timed unmount set above is
    // what lets them end.
    QVERIFY2(answered, "another file waited for the release of the stuck one");
    QVERIFY(beside.get());

    // The card goes: the read fails, and the release that waited for it ends.
    card.reset();
    // The failed read gives a null image. Once it has let go of the file, the pending release
    // completes and reports success.
    QVERIFY(read.get().isNull());
    QVERIFY(release.get());
}

void TestVideoFilesManager::readOnlyFileReadsButNeverWrites()
{
    const QString source = MakeCamera("ro-source/camera.mp4");
    const QString folder = m_dir->filePath("ro-view");
    QVERIFY(QDir().mkpath(folder));
    // Root writes through permission bits: a read-only bind mount stands in for a
    // write-protected card.
    std::unique_ptr<VarneskTest::ReadOnlyFolder> readOnly;
    // As root the folder shows the source folder through the mount; for another user it holds a
    // copy with only the owner's read permission.
    if (::geteuid() == 0) {
        readOnly = std::make_unique<VarneskTest::ReadOnlyFolder>(folder, QFileInfo(source).path());
        if (!readOnly->IsReadOnly())
            QSKIP("a read-only bind mount is not available here");
    } else {
        QVERIFY(QFile::copy(source, folder + "/camera.mp4"));
        QVERIFY(QFile::setPermissions(folder + "/camera.mp4", QFile::ReadOwner));
    }
    const QString path = folder + "/camera.mp4";
    const QByteArray before = ReadFileBytes(path);
    {
        LogCapture log;
        VideoFilesManager* manager = VideoFilesManager::Instance();
        QVector<KVTag> tags;
        manager->GetHighlights(path, tags);
        QCOMPARE(tags.size(), 3);
        QVERIFY(!manager->GetVideoThumbnail(path, 0.5).isNull());

        // Each kind of write is tried in turn: update, create and delete. Each must return false,
        // and the reads before them must have worked on the same file.
        KVTag changed = tags[0];
        changed.end = 1.9f;
        QVERIFY(!manager->UpdateHighlight(path, changed));
        KVTag created;
        QVERIFY(!manager->CreateManualHighlight(path, 1.0f, created));
        QVERIFY(!manager->DeleteHighlight(path, tags[1]));
        QVERIFY(log.Contains("Manager not in edit mode!"));

        // The table in memory still matches the file.
        QVector<KVTag> after;
        manager->GetHighlights(path, after);
        QCOMPARE(after.size(), 3);
        QCOMPARE(float(after[0].end), float(tags[0].end));
        // Closes the manager's handles before the mount is released below, since open files would
        // keep it busy.
        VideoFilesManager::Release();
    }
    QCOMPARE(ReadFileBytes(path), before);
    if (readOnly)
        QVERIFY(readOnly->Release());
}

void TestVideoFilesManager::missingAndForeignFiles()
{
    LogCapture log;
    VideoFilesManager* manager = VideoFilesManager::Instance();
    const QString missing = m_dir->filePath("nothing-here.mp4");
    // Starts away from zero to show that a failed call resets the count.
    quint16 count = 7;
    QVERIFY(!manager->GetHighlightsCount(missing, count));
    QCOMPARE(count, quint16(0));
    QVERIFY(log.Contains("File does not exist: " + missing));

    const QString text = m_dir->filePath("text.mp4");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a movie at all");
    file.close();
    // A file that cannot be read is no answer, unlike a video without highlights.
    QVector<KVTag> tags;
    QVERIFY(!manager->GetHighlights(missing, tags));
    QVERIFY(!manager->GetHighlights(text, tags));
    QVERIFY(tags.isEmpty());
    QVERIFY(log.Contains("KVMp4IndexManager init failed, file: " + text));
    MediaFileType type = Varnesk::MFTPhoto;
    QVERIFY(!manager->GetFileType(text, type));
    // A file that cannot be opened leaves the type as the caller set it, unlike a readable video
    // with an unknown mode name, which sets it to 9.
    QCOMPARE(type, Varnesk::MFTPhoto);
    QVERIFY(manager->GetVideoThumbnail(text).isNull());
    // A failed initialisation must close what it had opened, or each attempt on a foreign file
    // would leave a descriptor behind.
    QCOMPARE(OpenHandles(text), 0);
}

void TestVideoFilesManager::firstUsersOnManyThreadsShareOneInstance()
{
    // The story's file openers are often the manager's first users, several at once: each
    // round starts without an instance and lets eight threads ask for it together.
    constexpr int KThreads = 8;
    for (int round = 0; round < 50; ++round) {
        VideoFilesManager::Release();
        // A starting gate: each thread reports ready and spins until go is set, so the eight calls
        // to Instance come as close together as possible. Without it the first thread could finish
        // before the last one starts.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::future<VideoFilesManager*>> asked;
        for (int i = 0; i < KThreads; ++i) {
            asked.push_back(std::async(std::launch::async, [&ready, &go] {
                ++ready;
                while (!go)
                    std::this_thread::yield();
                return VideoFilesManager::Instance();
            }));
        }
        while (ready < KThreads)
            std::this_thread::yield();
        go = true;
        // A set keeps each distinct pointer once, so a size of 1 means that all the threads got
        // the same object.
        QSet<VideoFilesManager*> instances;
        for (std::future<VideoFilesManager*>& answer : asked)
            instances.insert(answer.get());
        QCOMPARE(instances.size(), 1);
        VideoFilesManager* manager = *instances.begin();
        QCOMPARE(manager, VideoFilesManager::Instance());
        // It lives on the application's thread, not on the thread that made it.
        QCOMPARE(manager->thread(), QCoreApplication::instance()->thread());
    }
}

void TestVideoFilesManager::concurrentAccessKeepsFilesValid()
{
    constexpr int KFiles = 3;
    constexpr int KThreads = 8;
    constexpr int KRounds = 24;
    QStringList paths;
    for (int i = 0; i < KFiles; ++i)
        paths << MakeCamera(QString("busy-%1.mp4").arg(i), m_tenSeconds);
    const QString released = MakeCamera("released.mp4");

    VideoFilesManager* manager = VideoFilesManager::Instance();
    // Highlights left in each file on purpose. When all calls succeed, each of the 8 threads
    // visits a file in 8 of its 24 rounds, 4 of them odd and so kept. That makes 32 per file, or
    // 35 with the three from the fixture, well below the 256 slots.
    std::atomic<int> kept[KFiles] = {};
    // Workers count failures because a Qt Test macro would only return from the lambda, not from
    // the test.
    std::atomic<int> failures{0};
    std::atomic<bool> running{true};
    // Standard threads: a thread checker sees their start and join.
    std::vector<std::thread> threads;
    for (int t = 0; t < KThreads; ++t) {
        threads.emplace_back([&, t]() {
            for (int round = 0; round < KRounds; ++round) {
                // Spreads the threads over the files and moves each on every round, so a file is
                // always shared: in round 0 threads 0, 3 and 6 all use file 0.
                const int f = (t + round) % KFiles;
                const QString& path = paths[f];
                KVTag tag;
                // The times run from 0.5 to 8.5 seconds, inside the ten-second movie, so a refusal
                // here counts as a failure of the manager.
                if (!manager->CreateManualHighlight(path, float((t + round) % 9) + 0.5f, tag)) {
                    ++failures;
                    continue;
                }
                QVector<KVTag> tags;
                manager->GetHighlights(path, tags);
                // Changes a value but not the id, so the update and the delete below still find
                // the record other threads may have moved around.
                tag.end -= 0.25f;
                if (!manager->UpdateHighlight(path, tag))
                    ++failures;
                if (round % 2 == 0) {
                    if (!manager->DeleteHighlight(path, tag))
                        ++failures;
                } else {
                    ++kept[f];
                }
                if (round % 5 == 0 && manager->GetVideoThumbnail(path, 0.5).isNull())
                    ++failures;
            }
        });
    }
    // Opening and closing another file meanwhile exercises the table's own paths.
    std::thread releaser([&]() {
        while (running) {
            quint16 count = 0;
            manager->GetHighlightsCount(released, count);
            manager->ReleaseMovieFile(released);
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    // The releaser stops only after the workers have joined, so files are opened and closed for
    // the whole length of their run.
    running = false;
    releaser.join();
    QCOMPARE(failures.load(), 0);
    // Drops the manager and its handles first, so the counts below come from what is really in the
    // files.
    VideoFilesManager::Release();

    for (int f = 0; f < KFiles; ++f) {
        QCOMPARE(HighlightsInFile(paths[f]), 3 + kept[f].load());
        QCOMPARE(DecodeErrors(paths[f]), QByteArray());
    }
}

// The signals of a write go out after the file is let go: a slot connected directly may read
// the same file from another thread and wait for it (the video page does so while it plays).
void TestVideoFilesManager::releaseWhileWorkersReadLeavesThemAnInstance()
{
    // Workers that took the instance (a progress picture read on the pool) may still be inside
    // its calls when the end of the program releases it: their calls end as usual, and
    // nothing they posted reaches a deleted object.
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << MakeCamera(QString("released-%1.mp4").arg(i));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> failed{0};
    std::vector<std::future<void>> workers;
    for (int w = 0; w < 4; ++w) {
        workers.push_back(std::async(std::launch::async, [&, w] {
            // Each worker starts at a different file and then cycles through all four.
            for (int i = w; !stop; ++i) {
                // Fetched anew on each pass, so a pass that begins after a release works with the
                // next instance.
                VideoFilesManager* manager = VideoFilesManager::Instance();
                quint16 count = 0;
                if (!manager->GetHighlightsCount(files.at(i % files.size()), count))
                    ++failed;
                ++reads;
            }
        }));
    }
    for (int round = 0; round < 100; ++round) {
        // Waits until at least one more read has finished, so that each release meets workers in
        // action and not threads that have yet to start.
        const int before = reads;
        QVERIFY(QTest::qWaitFor([&] { return reads > before; }, VarneskTest::ScaledMs(10000)));
        VideoFilesManager::Release();
        QCoreApplication::processEvents();
    }
    stop = true;
    for (std::future<void>& worker : workers)
        worker.get();
    // With the workers done, delivers what they posted, so that an event aimed at a released
    // object would surface within this test.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(failed.load(), 0);
}

void TestVideoFilesManager::slotsOfAWriteMayReadTheFile()
{
    const QString path = MakeCamera("slots.mp4");
    VideoFilesManager* manager = VideoFilesManager::Instance();
    QStringList stuck;
    // Called inside a slot, it starts a read on a new thread and waits for it. If the write still
    // held the file, the read could not finish within five seconds. A read on the slot's own
    // thread would miss a lock that its owner may take again.
    auto readFromAnotherThread = [&](const char* signal) {
        std::future<int> read = std::async(std::launch::async, [&] {
            QVector<KVTag> tags;
            return manager->GetHighlights(path, tags) ? tags.size() : -1;
        });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            stuck << signal;
        read.wait();
    };
    // Being the context of the connections, it ends them when it is destroyed. It is declared
    // after the locals the lambdas use, so it goes before them.
    QObject context;
    // A direct connection runs the slot inside the emitting call, before CreateManualHighlight
    // returns, which is the moment under test.
    connect(manager, &VideoFilesManager::HighlightAdded, &context, [&] { readFromAnotherThread("added"); },
            Qt::DirectConnection);
    connect(manager, &VideoFilesManager::HighlightUpdated, &context, [&] { readFromAnotherThread("updated"); },
            Qt::DirectConnection);
    connect(manager, &VideoFilesManager::HighlightsRemoved, &context, [&] { readFromAnotherThread("removed"); },
            Qt::DirectConnection);
    KVTag tag;
    QVERIFY(manager->CreateManualHighlight(path, 1.0f, tag));
    tag.end = tag.end - 0.5f;
    QVERIFY(manager->UpdateHighlight(path, tag));
    QVERIFY(manager->DeleteHighlight(path, tag));
    QVERIFY2(stuck.isEmpty(), qPrintable("the file stayed locked in the slot of: " + stuck.join(", ")));
}

namespace {

// Reduces tags to their ids in table order, so two lists compare by identity and position and not
// by times.
QList<QUuid> Ids(const QVector<KVTag>& tags)
{
    QList<QUuid> ids;
    for (const KVTag& tag : tags) {
        QUuid id;
        tag.UniqueId(id);
        ids << id;
    }
    return ids;
}

QList<QUuid> Ids(const QList<CameraHighlight>& highlights)
{
    QList<QUuid> ids;
    for (const CameraHighlight& highlight : highlights) {
        // Skips fixture entries that are not in use, since the manager's list holds only records
        // that are.
        if (highlight.InUse())
            ids << highlight.id;
    }
    return ids;
}

} // namespace

void TestVideoFilesManager::fileChangedOnDiskIsReadAgain_data()
{
    QTest::addColumn<bool>("renamedOver");
    QTest::addColumn<int>("seconds"); // 2: the first file's length, so the same size

    // The rows cross two ways of replacing a file with two sizes. Writing in place keeps the same
    // file behind the open handles, a rename puts another one under the path, and an equal size
    // rules out noticing the change by length alone.
    QTest::newRow("written in place, same size") << false << 2;
    QTest::newRow("written in place, other size") << false << 3;
    QTest::newRow("renamed over, same size") << true << 2;
    QTest::newRow("renamed over, other size") << true << 3;
}

void TestVideoFilesManager::fileChangedOnDiskIsReadAgain()
{
    // Another camera file comes to lie under the same path while the first one's access point
    // is open: every answer after that is the new file's.
    QFETCH(bool, renamedOver);
    QFETCH(int, seconds);
    const QString path = MakeCamera(QString("changed-%1-%2.mp4").arg(renamedOver).arg(seconds));
    const qint64 firstSize = QFileInfo(path).size();
    VideoFilesManager* manager = VideoFilesManager::Instance();
    // Each kind of answer is asked for once before the change, so anything the manager remembers
    // from the first file would show up in the comparisons afterwards.
    QVector<KVTag> tags;
    QVERIFY(manager->GetHighlights(path, tags));
    QCOMPARE(Ids(tags), Ids(CameraMp4Fixture::DefaultHighlights()));
    QUuid id;
    QVERIFY(manager->GetFileId(path, id));
    KVMoviHeader header;
    QVERIFY(manager->GetMovieHeader(path, header));
    QCOMPARE(header.GetDuration(), 2000u);
    uchar* buffer = nullptr;
    uint size = 0;
    QVERIFY(manager->GetActionData(path, buffer, size));
    delete[] buffer;

    // Differs from the first file in seed, file id and highlights, so an answer from the old file
    // cannot pass for one from the new.
    CameraMp4Fixture::Options second;
    second.seconds = seconds;
    second.seed = 11;
    second.fileId = QUuid::createUuid();
    second.highlights = {CameraHighlight::Make(0, 3, 0.5f, 1.5f), CameraHighlight::Make(7, 4, 1.0f, 1.75f)};
    CameraMp4Fixture::Layout layout;
    QString error;
    const QString written = renamedOver ? path + ".next" : path;
    QVERIFY2(CameraMp4Fixture::Write(written, second, &layout, &error), qPrintable(error));
    // The C function replaces an existing target in one step, whereas QFile::rename refuses to
    // overwrite. Handles opened earlier go on pointing at the replaced file.
    if (renamedOver)
        QCOMPARE(::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()), 0);
    // Makes sure the row tests what its name says: equal length for two seconds, another length
    // for three.
    if (seconds == 2)
        QCOMPARE(QFileInfo(path).size(), firstSize);
    else
        QVERIFY(QFileInfo(path).size() != firstSize);

    tags.clear();
    QVERIFY(manager->GetHighlights(path, tags));
    QCOMPARE(Ids(tags), Ids(second.highlights));
    QVERIFY(manager->GetFileId(path, id));
    QCOMPARE(id, second.fileId);
    QVERIFY(manager->GetMovieHeader(path, header));
    QCOMPARE(header.GetDuration(), uint(seconds * 1000));
    QVERIFY(manager->GetActionData(path, buffer, size));
    // QByteArray copies the bytes, so the buffer can be freed before the comparison.
    const QByteArray action(reinterpret_cast<const char*>(buffer), int(size));
    delete[] buffer;
    QCOMPARE(action, layout.actionBuffer);
    // Two handles, as after a first opening. A handle left on the replaced file would show as
    // "(deleted)" under the same path and be counted too.
    QCOMPARE(OpenHandles(path), 2);
}

void TestVideoFilesManager::ownWriteThenOthersWrite()
{
    // The access point's own write is read back through it and is in the file; a rewrite by
    // someone else right after it (same size, same path) is still seen.
    const QString path = MakeCamera("own-write.mp4");
    VideoFilesManager* manager = VideoFilesManager::Instance();
    quint16 count = 0;
    QVERIFY(manager->GetHighlightsCount(path, count));
    QCOMPARE(count, quint16(3));
    KVTag created;
    QVERIFY(manager->CreateManualHighlight(path, 1.0f, created));
    QVector<KVTag> tags;
    QVERIFY(manager->GetHighlights(path, tags));
    QCOMPARE(tags.size(), 4);
    QUuid createdId;
    created.UniqueId(createdId);
    QVERIFY(Ids(tags).contains(createdId));
    // Checked twice: the line above reads the new highlight through the manager, this one from the
    // file itself.
    QCOMPARE(HighlightsInFile(path), 4);
    KVTag changed = tags[0];
    changed.end = 1.25f;
    QVERIFY(manager->UpdateHighlight(path, changed));
    // Cleared because GetHighlights appends; otherwise tags[0] would still be the copy read before
    // the update.
    tags.clear();
    QVERIFY(manager->GetHighlights(path, tags));
    QCOMPARE(float(tags[0].end), 1.25f);

    const qint64 size = QFileInfo(path).size();
    CameraMp4Fixture::Options other;
    other.highlights = {CameraHighlight::Make(2, 2, 0.25f, 0.75f)};
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, other, nullptr, &error), qPrintable(error));
    // The rewrite has the same length, so the size cannot be what gives it away.
    QCOMPARE(QFileInfo(path).size(), size);
    tags.clear();
    QVERIFY(manager->GetHighlights(path, tags));
    // Only the one highlight of the rewrite is left; the record created and the one updated above
    // must both be gone from the answer.
    QCOMPARE(Ids(tags), Ids(other.highlights));
}

// Supplies main with an application object, which the tests need for its thread and its event
// processing. The class is declared in a source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(TestVideoFilesManager)
#include "tst_videofilesmanager.moc"
