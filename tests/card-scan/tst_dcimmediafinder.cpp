/*
 * Checks the finder that turns the DCIM folder of a camera card into media files, using cards
 * built in a temporary directory. Search() is called directly, and its lists are compared with
 * what `find` gives for the same card. Start() works through the event loop, so those tests
 * connect a SignalLog first and then wait for its finished flag. initTestCase builds m_card once
 * and the tests sharing it add nothing to it, so each can run alone; the others take a fresh
 * volume from NewVolume().
 */
#include "DCIMMediaFinder.h"

#include "LogCapture.h"
#include "CameraCardFixture.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;

namespace {

// Records the finder's signals in the order they came, with the size of every batch.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // Connect before Start(), or early signals are missed. The connections are made by signature
    // text, so a changed signal shows up only at run time, as a log that stays empty.
    explicit SignalLog(DCIMMediaFinder* finder)
    {
        connect(finder, SIGNAL(FileSearchComplete()), this, SLOT(OnFileSearchComplete()));
        connect(finder, SIGNAL(MediaFilesFound(MediaFileList)), this, SLOT(OnMediaFilesFound(MediaFileList)));
        connect(finder, SIGNAL(Finished()), this, SLOT(OnFinished()));
    }
    QStringList events;
    QList<int> batches;
    MediaFileList media;
    bool finished = false;

public slots:
    void OnFileSearchComplete() { events << "search complete"; }
    void OnMediaFilesFound(const MediaFileList& found)
    {
        // One entry for each batch, not for each recording: batches holds the sizes and media the
        // recordings themselves, joined across batches.
        events << "found";
        batches << found.count();
        media << found;
    }
    void OnFinished()
    {
        events << "finished";
        finished = true;
    }
};

// What `find` lists of the camera's recordings under the volume: the names the camera
// writes, in its folders, without links and without counter 0, grouped into recordings.
QSet<QStringList> RecordingsByFind(const QString& volume)
{
    QByteArray output;
    // Depth 2 under DCIM means files lying directly in a camera folder. `find` does not follow
    // links it meets and -type f drops them, so a linked folder adds nothing either. -regex has to
    // match the whole path, and the negated one removes counter 0, such as M1230000.MP4.
    const int code = VarneskTest::RunProcess(
        "find", {volume + "/DCIM", "-mindepth", "2", "-maxdepth", "2", "-type", "f", "-regextype", "posix-extended",
                 "-regex", ".*/DCIM/[1-9][0-9]{2}KVCAM/(MOV_[0-9]{4}\\.MP4|M[0-9]{7}\\.MP4|IMG_[0-9]{4}\\.JPG|"
                           "[IC][0-9]{7}\\.JPG)",
                 "!", "-regex", ".*0000\\.(MP4|JPG)"},
        &output);
    // An empty set also stands for a failed `find`, so a caller has to make sure by other means
    // that recordings were expected.
    if (code != 0)
        return {};
    QMap<QString, QStringList> series; // "<folder>/I<session>" for bursts, "C<session>" card-wide
    QSet<QStringList> recordings;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        const QFileInfo file(QString::fromUtf8(line));
        const QString name = file.fileName();
        // The first four characters are the letter and the session. I1230001.JPG in 100KVCAM and
        // in 101KVCAM get different keys through the folder and stay two bursts, while
        // C4560001.JPG and C4560002.JPG share the key "C456" across those folders and become one
        // series.
        if (name.startsWith('I'))
            series[file.path() + "/" + name.left(4)] << file.absoluteFilePath();
        else if (name.startsWith('C'))
            series[name.left(4)] << file.absoluteFilePath();
        else
            recordings.insert({file.absoluteFilePath()});
    }
    for (QStringList members : series) {
        // `find` lists in directory order. The lists are compared as set members, so equal
        // recordings need equal file order.
        members.sort();
        recordings.insert(members);
    }
    return recordings;
}

// Makes lists comparable whatever the order of recordings or of files within them. A set hides a
// recording listed twice, so compare the count of the original list as well.
QSet<QStringList> Sorted(const QList<QStringList>& lists)
{
    QSet<QStringList> set;
    for (QStringList list : lists) {
        list.sort();
        set.insert(list);
    }
    return set;
}

// The batch sizes the finder must report for a number of valid recordings.
QList<int> ExpectedBatches(int recordings)
{
    QList<int> batches;
    int size = 1;
    int pending = 0;
    for (int processed = 1; processed <= recordings; ++processed) {
        if (++pending >= size) {
            batches << pending;
            pending = 0;
            // The next size depends on all recordings so far and changes only when a batch is
            // full. After the 50th it is 50 / 50 + 1 = 2, after the 100th it is 3, and from 950 on
            // it stays at 20.
            size = qMin(processed / 50 + 1, 20);
        }
    }
    // The last batch may be short: with 120 recordings, 2 are left after the 118th.
    if (pending > 0)
        batches << pending;
    return batches;
}

} // namespace

class TestDCIMMediaFinder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void searchAcceptsOnlyTheCameraNames();
    void searchOrder();
    void reportsEveryValidRecording();
    void batchesGrowWithTheCount();
    void cardsWithoutUsableMedia_data();
    void cardsWithoutUsableMedia();
    void deletesItselfWhenParented();
    void deletedWhileBuilding();

private:
    QString NewVolume();
    // A card of many small camera photos in one folder.
    QString PhotoCard(int photos);

    QTemporaryDir m_root;
    int m_volumes = 0;
    QString m_card; // the card with every name case
};

QString TestDCIMMediaFinder::NewVolume()
{
    // The counter goes up before use, so no two cards of a run share a folder; m_root removes them
    // all at the end.
    const QString path = m_root.filePath(QString("volume%1").arg(++m_volumes));
    QDir().mkpath(path);
    return path;
}

// Returns the volume's path, or an empty string when a file could not be added, which callers
// check before they start. The same JPEG bytes serve for all files; only the names differ.
QString TestDCIMMediaFinder::PhotoCard(int photos)
{
    CameraCardFixture card(NewVolume());
    const QDir folder(card.Folder("100KVCAM"));
    const QByteArray jpeg = CameraCardFixture::CameraPhoto(1).Jpeg();
    // Counting starts at 1 because counter 0 is not accepted as a recording. The padding gives
    // IMG_0001.JPG, and four digits hold up to 9999 photos.
    for (int i = 1; i <= photos; ++i) {
        if (!card.AddFile("100KVCAM", QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0')), jpeg))
            return QString();
    }
    return card.VolumePath();
}

void TestDCIMMediaFinder::initTestCase()
{
    QVERIFY(m_root.isValid());
    CameraCardFixture card(NewVolume());
    m_card = card.VolumePath();
    const auto photo = [&](const QString& folder, const QString& name, int number) {
        return card.AddPhoto(folder, name, CameraCardFixture::CameraPhoto(number));
    };
    QString error;
    // Only the first two names are valid. The others have counter 0, lower case, a prefix or too
    // few digits. m1230001.mp4 beside M1230001.MP4 needs a file system that tells case apart.
    for (const QString name : {"M1230001.MP4", "MOV_0001.MP4", "M1230000.MP4", "MOV_0000.MP4", "m1230001.mp4",
                               "XMOV_0003.MP4", "MOV_003.MP4"})
        QVERIFY2(card.AddVideo("100KVCAM", name, CameraCardFixture::VideoOptions(), &error), qPrintable(error));
    QVERIFY(card.AddVideo("101KVCAM", "M1240001.MP4"));
    int number = 0;
    for (const QString name : {"IMG_0007.JPG", "IMG_0000.JPG", "img_0008.jpg", "IMG_0009.JPEG", "IMG_12.JPG",
                               "I1230001.JPG", "I1230002.JPG", "I1230003.JPG", "I1230004.JPG", "I1230005.JPG",
                               "I1230000.JPG", "i1230006.JPG", "C4560001.JPG"})
        QVERIFY(photo("100KVCAM", name, ++number));
    for (const QString name : {"I1230001.JPG", "I1230002.JPG", "C4560002.JPG", "C7890003.JPG"})
        QVERIFY(photo("101KVCAM", name, ++number));
    QVERIFY(photo("999KVCAM", "IMG_0001.JPG", ++number));
    // Folders the camera never writes.
    for (const QString folder : {"099KVCAM", "100kvcam", "1000KVCAM", "10KVCAM", "100KVCAMX"})
        QVERIFY(photo(folder, "IMG_0002.JPG", ++number));
    // Links, to a folder and to a recording.
    const QDir dcim(m_card + "/DCIM");
    // The link names follow the camera's pattern, so only the check for links can keep these out,
    // not the check of names.
    QVERIFY(QFile::link(dcim.filePath("100KVCAM"), dcim.filePath("103KVCAM")));
    QVERIFY(QFile::link(dcim.filePath("100KVCAM/IMG_0007.JPG"), dcim.filePath("100KVCAM/IMG_0010.JPG")));
    QVERIFY(QFile::link(dcim.filePath("100KVCAM/M1230001.MP4"), dcim.filePath("999KVCAM/MOV_0002.MP4")));
    // A file with a folder's name.
    QVERIFY(card.AddFile(QString(), "102KVCAM", "not a folder"));
}

void TestDCIMMediaFinder::searchAcceptsOnlyTheCameraNames()
{
    const QSet<QStringList> expected = RecordingsByFind(m_card);
    // 3 videos, 2 photos, 2 bursts (one per folder) and 2 continuous series.
    QCOMPARE(expected.count(), 9);
    // The raw count is compared before the sets, since a recording found twice would vanish in
    // Sorted(). The fixed 9 above also stops two empty results from passing as equal.
    const QList<QStringList> found = DCIMMediaFinder::Search(m_card);
    QCOMPARE(found.count(), expected.count());
    QCOMPARE(Sorted(found), expected);

    const QDir dcim(m_card + "/DCIM");
    // Written out by hand, so that the grouping does not rest on RecordingsByFind() alone: a
    // continuous series crosses folders, a burst stays in its own.
    const QStringList continuous{dcim.absoluteFilePath("100KVCAM/C4560001.JPG"),
                                 dcim.absoluteFilePath("101KVCAM/C4560002.JPG")};
    QVERIFY(Sorted(found).contains(continuous));
    QVERIFY(Sorted(found).contains({dcim.absoluteFilePath("100KVCAM/I1230001.JPG"),
                                    dcim.absoluteFilePath("100KVCAM/I1230002.JPG"),
                                    dcim.absoluteFilePath("100KVCAM/I1230003.JPG"),
                                    dcim.absoluteFilePath("100KVCAM/I1230004.JPG"),
                                    dcim.absoluteFilePath("100KVCAM/I1230005.JPG")}));
}

void TestDCIMMediaFinder::searchOrder()
{
    const QList<QStringList> found = DCIMMediaFinder::Search(m_card);
    // Guards the access to the last but one entry below.
    QVERIFY(found.count() >= 2);
    // The card-wide continuous series come last, in ascending session order.
    QCOMPARE(QFileInfo(found.at(found.count() - 2).first()).fileName(), QString("C4560001.JPG"));
    QCOMPARE(QFileInfo(found.last().first()).fileName(), QString("C7890003.JPG"));
    // Within a folder: videos, then photos, then bursts.
    QStringList kinds100;
    for (const QStringList& recording : found) {
        const QFileInfo first(recording.first());
        // The series of C4560001.JPG starts in this folder but is listed at the end of the card,
        // so it has no place in the folder's own order.
        if (first.dir().dirName() != "100KVCAM" || first.fileName().startsWith('C'))
            continue;
        kinds100 << (IsVideoFile(first.fileName()) ? "video" : first.fileName().startsWith("IMG_") ? "photo" : "burst");
    }
    QCOMPARE(kinds100, (QStringList{"video", "video", "photo", "burst"}));

    // A "DCIM" that leads off the card is not scanned.
    CameraCardFixture elsewhere(NewVolume());
    QVERIFY(elsewhere.AddPhoto("100KVCAM", "IMG_0001.JPG", CameraCardFixture::CameraPhoto(1)));
    const QString volume = NewVolume();
    QVERIFY(QFile::link(elsewhere.VolumePath() + "/DCIM", volume + "/DCIM"));
    LogCapture log;
    QVERIFY(DCIMMediaFinder::Search(volume).isEmpty());
    QVERIFY(log.Contains("DCIM folder lies outside the card"));
    // The same folder is found when reached on its own volume, so the empty result above comes
    // from the link and not from the photo.
    QCOMPARE(DCIMMediaFinder::Search(elsewhere.VolumePath()).count(), 1);
}

void TestDCIMMediaFinder::reportsEveryValidRecording()
{
    // A finder with a parent deletes itself after its work, so one on the stack must have none.
    DCIMMediaFinder finder(nullptr);
    SignalLog signalLog(&finder);
    finder.Start(m_card);
    QTRY_VERIFY_WITH_TIMEOUT(signalLog.finished, VarneskTest::ScaledMs(30000));

    QCOMPARE(signalLog.events.first(), QString("search complete"));
    QCOMPARE(signalLog.events.last(), QString("finished"));
    QCOMPARE(signalLog.events.count("finished"), 1);
    // Nine recordings stay below the first growth step at 50, so this expects nine batches of one.
    // It also catches a recording reported twice, which the set below would hide.
    QCOMPARE(signalLog.batches, ExpectedBatches(9));
    QSet<QStringList> reported;
    for (const MediaFile& media : signalLog.media) {
        QVERIFY(media.IsValid());
        QVERIFY(!media.IsCorrupt());
        QStringList files = media.GetFiles();
        files.sort();
        reported.insert(files);
        // Thumbnail height is checked for videos and single photos only; bursts and continuous
        // series skip it.
        if (media.IsVideo() || media.GetType() == MFTPhoto)
            QCOMPARE(media.GetThumbnail().height(), 144);
        QVERIFY(media.GetImportCameraSerialNumber().isEmpty());
    }
    QCOMPARE(reported, RecordingsByFind(m_card));
}

void TestDCIMMediaFinder::batchesGrowWithTheCount()
{
    const QString volume = PhotoCard(120);
    QVERIFY(!volume.isEmpty());
    DCIMMediaFinder finder(nullptr);
    SignalLog signalLog(&finder);
    finder.Start(volume);
    QTRY_VERIFY_WITH_TIMEOUT(signalLog.finished, VarneskTest::ScaledMs(30000));
    // 50 single media, 25 pairs (to the 100th), 6 triples (to the 118th), the last 2.
    QList<int> expected = QVector<int>(50, 1).toList() + QVector<int>(25, 2).toList() + QVector<int>(6, 3).toList();
    expected << 2;
    QCOMPARE(signalLog.batches, expected);
    QCOMPARE(signalLog.media.count(), 120);
}

void TestDCIMMediaFinder::cardsWithoutUsableMedia_data()
{
    QTest::addColumn<bool>("withDcim");
    QTest::addColumn<int>("warnings");
    QTest::newRow("no DCIM folder") << false << 1;
    QTest::newRow("only invalid recordings") << true << 3;
}

void TestDCIMMediaFinder::cardsWithoutUsableMedia()
{
    QFETCH(bool, withDcim);
    QFETCH(int, warnings);
    CameraCardFixture card(NewVolume());
    if (withDcim) {
        // A readable JPEG, but not one made by the fixture's CameraPhoto. All three files have
        // valid names, so they pass the search and are turned down only when the media are built.
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(card.Folder("100KVCAM") + "/IMG_0001.JPG", "JPG"));
        QVERIFY(card.AddFile("100KVCAM", "M1230001.MP4", "not a movie"));
        QVERIFY(card.AddFile("101KVCAM", "C1230001.JPG", "not a photo"));
    }
    LogCapture log;
    DCIMMediaFinder finder(nullptr);
    SignalLog signalLog(&finder);
    finder.Start(card.VolumePath());
    QTRY_VERIFY_WITH_TIMEOUT(signalLog.finished, VarneskTest::ScaledMs(30000));
    // With nothing valid there is no empty batch, yet both other signals still come, so a listener
    // waiting for the end is not left hanging.
    QCOMPARE(signalLog.events, (QStringList{"search complete", "finished"}));
    const QString text = log.Text();
    QCOMPARE(text.count("(WARN)"), warnings);
    QCOMPARE(text.contains("No DCIM folder."), !withDcim);
    QCOMPARE(text.count("Invalid media file found: "), withDcim ? 3 : 0);
}

void TestDCIMMediaFinder::deletesItselfWhenParented()
{
    QObject page;
    // The QPointer turns null when the finder is destroyed. The page outlives the wait, so the
    // deletion cannot come from its parent.
    QPointer<DCIMMediaFinder> finder = new DCIMMediaFinder(&page);
    SignalLog signalLog(finder);
    finder->Start(m_card);
    QTRY_VERIFY_WITH_TIMEOUT(finder.isNull(), VarneskTest::ScaledMs(30000));
    QVERIFY(signalLog.finished);

    // Without a parent its creator deletes it.
    DCIMMediaFinder orphan(nullptr);
    SignalLog orphanLog(&orphan);
    QSignalSpy destroyed(&orphan, SIGNAL(destroyed(QObject*)));
    orphan.Start(m_card);
    QTRY_VERIFY_WITH_TIMEOUT(orphanLog.finished, VarneskTest::ScaledMs(30000));
    // Delivers the pending deferred deletions of all objects now. Without it, a deleteLater() on
    // the orphan could still be waiting and the count of 0 would prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed.count(), 0);
}

void TestDCIMMediaFinder::deletedWhileBuilding()
{
    const QString volume = PhotoCard(400);
    QVERIFY(!volume.isEmpty());
    LogCapture log;
    DCIMMediaFinder* finder = new DCIMMediaFinder(nullptr);
    SignalLog signalLog(finder);
    // The page closes as soon as the first media arrive, while the rest are being built.
    QObject page;
    // Queued, so the finder is deleted from the event loop and not inside its own signal. Further
    // batches may already be queued by then; their calls find a null pointer, and deleting that
    // does nothing.
    connect(finder, &DCIMMediaFinder::MediaFilesFound, &page, [&finder] {
        delete finder;
        finder = nullptr;
    }, Qt::QueuedConnection);
    finder->Start(volume);
    QTRY_VERIFY_WITH_TIMEOUT(finder == nullptr, VarneskTest::ScaledMs(30000));
    // Whatever was still posted at the deletion is delivered before the second count, so a late
    // signal from the deleted finder would show.
    const int events = signalLog.events.count();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(signalLog.events.count(), events);
    QVERIFY(!signalLog.finished);
    // Fewer than 400 shows that the deletion did fall in the middle of the work.
    QVERIFY(signalLog.media.count() < 400);
}

// The environment is made before the application and outlives it. The manager exists before the
// first test and is released after the last, while the application is still there; hence the
// result is kept and returned afterwards.
int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VideoFilesManager::Instance();
    TestDCIMMediaFinder test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_dcimmediafinder.moc"
