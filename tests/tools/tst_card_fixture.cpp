// The card-fixture tool writes a card that the card scan reads as it says: the printed
// numbers of videos, photos and series, each video a movie ffprobe can read.
#include "DCIMMediaFinder.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Varnesk;

// Qt Test runs the private slots as tests; the two public ones only collect what the finder
// signals, for scannedAsPrinted to check afterwards.
class TestCardFixture : public QObject
{
    Q_OBJECT

public slots:
    // Appends, so that a scan reporting in several batches adds up to one list.
    void OnMediaFilesFound(const MediaFileList& found) { m_found << found; }
    void OnFinished() { m_finished = true; }

private slots:
    void scannedAsPrinted_data();
    void scannedAsPrinted();

private:
    MediaFileList m_found;
    bool m_finished = false;
};

// The rows hold only arguments for the tool. The expected numbers are taken from what it prints,
// so a row needs no counts of its own.
void TestCardFixture::scannedAsPrinted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("defaults") << QStringList();
    QTest::newRow("every kind") << QStringList{"--videos", "3", "--photos", "2", "--burst", "2", "--continuous", "1"};
    QTest::newRow("photos only") << QStringList{"--videos", "0", "--photos", "4", "--burst", "0", "--continuous", "0"};
}

void TestCardFixture::scannedAsPrinted()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir card;
    QByteArray output;
    const QString tool = VarneskTest::TestEnvironment::BinPath("card-fixture");
    QCOMPARE(VarneskTest::RunProcess(tool, QStringList{card.path()} + arguments, &output, 120000), 0);

    // Trimming drops the final newline; without that the last element would be empty instead of
    // the summary.
    const QStringList lines = QString::fromUtf8(output).trimmed().split('\n');
    const QRegularExpressionMatch summary =
        QRegularExpression("^media: (\\d+) videos, (\\d+) photos, (\\d+) burst series, (\\d+) continuous series$")
            .match(lines.last());
    QVERIFY2(summary.hasMatch(), qPrintable(lines.last()));
    const int videos = summary.captured(1).toInt(), photos = summary.captured(2).toInt();
    const int bursts = summary.captured(3).toInt(), continuous = summary.captured(4).toInt();
    // Every line before the summary must be the path of an existing file.
    for (const QString& path : lines.mid(0, lines.size() - 1))
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(QFileInfo::exists(card.filePath("MISC/caminfo.conf")));

    // One test object serves all rows, so the results of the row before must go first, or the wait
    // below would end at once.
    m_found.clear();
    m_finished = false;
    DCIMMediaFinder finder(nullptr);
    // Both connections are made before Start, so no signal can be missed. SIGNAL and SLOT match by
    // signature text at run time, so a changed parameter type fails here and not in the build.
    connect(&finder, SIGNAL(MediaFilesFound(MediaFileList)), this, SLOT(OnMediaFilesFound(MediaFileList)));
    connect(&finder, SIGNAL(Finished()), this, SLOT(OnFinished()));
    finder.Start(card.path());
    // Waiting this way keeps the event loop running, which queued signals need to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(m_finished, VarneskTest::ScaledMs(60000));

    QMap<MediaFileType, int> counts;
    for (const MediaFile& media : qAsConst(m_found)) {
        QVERIFY(!media.IsCorrupt());
        // All videos are counted under MFTVideo, whatever type they report; other media count
        // under their own type.
        counts[media.IsVideo() ? MFTVideo : media.GetType()] += 1;
        if (media.IsVideo()) {
            QByteArray probe;
            QCOMPARE(VarneskTest::RunProcess("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of",
                                                         "csv=p=0", media.GetFiles().first()},
                                             &probe),
                     0);
            QVERIFY2(probe.contains("video"), probe.constData());
        }
    }
    // value() gives 0 for a type that was not found, which suits rows that ask for none of it.
    QCOMPARE(counts.value(MFTVideo), videos);
    QCOMPARE(counts.value(MFTPhoto), photos);
    QCOMPARE(counts.value(MFTPhotoBurst), bursts);
    QCOMPARE(counts.value(MFTPhotoContinuous), continuous);
    // Catches media of a type not compared above: for printed numbers 3, 2, 2 and 1 the scan must
    // hold exactly 8 entries.
    QCOMPARE(m_found.size(), videos + photos + bursts + continuous);
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    // Created before the tests run and released after them, while the application object still
    // exists.
    VideoFilesManager::Instance();
    TestCardFixture test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_card_fixture.moc"
