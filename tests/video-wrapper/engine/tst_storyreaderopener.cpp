// The story's files are opened on workers and handed to the GUI thread, those ready together
// in one call. A file on a card that stopped answering holds neither the opener's end nor the
// program's: the open under way is left behind, owning what it uses, and ends once the card goes.
#include "ActionData.h"
#include "CameraMp4Fixture.h"
#include "FuseFolder.h"
#include "JobGuard.h"
#include "MovieFixture.h"
#include "MovieReader.h"
#include "TestTime.h"
#include "private/StoryReaderOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <unistd.h>

using namespace Varnesk;

namespace {

// Set in the environment of a child run of this program: the movie it asks the opener for.
const char* const KChildMovie = "VARNESK_TEST_OPENER_MOVIE";

// The child: asks for the movie, says so, and at a line on its input deletes the opener and
// ends as the program does, through the application's end.
int OpenerChild(int argc, char** argv, const QString& movie)
{
    QCoreApplication app(argc, argv);
    auto* opener = new StoryReaderOpener([](const QString&, MovieReader* reader) {
        delete reader;
        std::printf("delivered\n");
        std::fflush(stdout);
    });
    opener->Open(movie, true, true);
    std::printf("asked\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        input.setEnabled(false);
        delete opener;

        opener = nullptr;
        app.quit();
    });
    return app.exec();
}

// The state letter of a process's first thread: 'Z' once that thread has ended while another
// thread of the process is still in a read that does not come back (such a read holds the
// process itself until the read fails); '?' when there is no such process.
QChar FirstThreadState(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? QChar(line.at(end + 2)) : QChar('?');
}

// Counts the queued calls an object receives.
class QueuedCallCounter : public QObject
{
public:
    int calls = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestStoryReaderOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readersReadyTogetherComeInOneCall();
    void sensorDataFollowsEachReader();
    void decodersOfAWaitedFileFollowItsReader();
    void hangingCardHoldsNeitherOpenerNorProgramEnd_data();
    void hangingCardHoldsNeitherOpenerNorProgramEnd();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Copies of the source movie in a folder of their own, named KV_<first>.MP4 onwards;
    // empty when one cannot be made.
    QStringList SourceCopies(const QString& folder, int count, int first) const;

    QTemporaryDir m_dir;
};

void TestStoryReaderOpener::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No sound server: the workers' question for the output device is answered at once.
    qputenv("PULSE_SERVER", QByteArray("unix:" + Path("no-server").toUtf8()));
    qputenv("PULSE_RUNTIME_PATH", Path("no-runtime").toUtf8());
    QVERIFY(QDir().mkpath(Path("source")));
    QVERIFY(VarneskTest::MakeMovie(Path("source/KV_0001.MP4"),
                                   {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-c:v",
                                    "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}));
}

QStringList TestStoryReaderOpener::SourceCopies(const QString& folder, int count, int first) const
{
    if (!QDir().mkpath(Path(folder)))
        return {};
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << Path(QString("%1/KV_%2.MP4").arg(folder).arg(first + i, 4, 10, QChar('0')));
        if (!QFile::copy(Path("source/KV_0001.MP4"), paths.last()))
            return {};
    }
    return paths;
}

// A GUI thread busy while the files open takes them all in one turn, each once, none lost.
void TestStoryReaderOpener::readersReadyTogetherComeInOneCall()
{
    const QStringList paths = SourceCopies("batch", 6, 10);
    QVERIFY(!paths.isEmpty());
    QStringList delivered;
    int valid = 0;
    StoryReaderOpener opener([&](const QString& path, MovieReader* reader) {
        delivered << path;
        valid += reader && reader->IsValid() ? 1 : 0;
        delete reader;
    });
    QueuedCallCounter counter;
    opener.installEventFilter(&counter);
    for (const QString& path : qAsConst(paths))
        opener.Open(path, false);
    QVERIFY(StoryReaderOpener::Pool()->waitForDone(VarneskTest::ScaledMs(20000)));
    QVERIFY(delivered.isEmpty());
    QVERIFY(!opener.IsIdle());

    QCoreApplication::sendPostedEvents(&opener);
    QCOMPARE(counter.calls, 1);
    QCOMPARE(delivered.size(), paths.size());
    QCOMPARE(QSet<QString>(delivered.cbegin(), delivered.cend()), QSet<QString>(paths.cbegin(), paths.cend()));
    QCOMPARE(valid, paths.size());
    QVERIFY(opener.IsIdle());
}

// Each file's sensor data comes once, after its reader: that of a camera file, and a null
// answer for a file without any and for one that does not open, so that nothing waits on.
void TestStoryReaderOpener::sensorDataFollowsEachReader()
{
    QVERIFY(QDir().mkpath(Path("sensor")));
    QStringList cameraFiles;
    for (int i = 0; i < 4; ++i) {
        VarneskTest::CameraMp4Fixture::Options options;
        options.seed = quint32(40 + i);
        options.previewTrack = false;
        cameraFiles << Path(QString("sensor/KV_%1.MP4").arg(i + 20, 4, 10, QChar('0')));
        QString error;
        QVERIFY2(VarneskTest::CameraMp4Fixture::Write(cameraFiles.last(), options, nullptr, &error), qPrintable(error));
    }
    const QString plain = Path("source/KV_0001.MP4");
    const QString missing = Path("sensor/missing.MP4");
    QStringList events;
    QHash<QString, quint32> lastStamps;
    StoryReaderOpener opener(
        [&](const QString& path, MovieReader* reader) {
            events << "reader " + path;
            delete reader;
        },
        [&](const QString& path, ActionDataManager* data) {
            events << "sensor " + path;
            lastStamps.insert(path, data ? data->GetLastTimeStamp() : 0);
            delete data;
        });
    // The first as an element that waits for its file.
    opener.Open(cameraFiles[0], true, true);
    for (const QString& path : cameraFiles.mid(1) + QStringList{plain, missing})
        opener.Open(path, true);
    QVERIFY(opener.IsSensorDataPending());
    QVERIFY(opener.IsSensorDataPending(missing));
    QTRY_VERIFY_WITH_TIMEOUT(!opener.IsSensorDataPending(), VarneskTest::ScaledMs(20000));
    QVERIFY(opener.IsIdle());
    QCOMPARE(events.size(), 12);
    for (const QString& path : cameraFiles + QStringList{plain, missing}) {
        QCOMPARE(events.count("reader " + path), 1);
        QCOMPARE(events.count("sensor " + path), 1);
        QVERIFY2(events.indexOf("reader " + path) < events.indexOf("sensor " + path), qPrintable(path));
        QCOMPARE(lastStamps.value(path), cameraFiles.contains(path) ? 2000u : 0u);
    }
}

// The decoders of a file whose element waits are made beside the other files' opens: its
// reader is handed over without waiting for them, and they follow it, once. The opener is
// busy until they have come. A file that does not open has none to wait for.
void TestStoryReaderOpener::decodersOfAWaitedFileFollowItsReader()
{
    const QStringList paths = SourceCopies("decoders", 5, 30);
    QVERIFY(!paths.isEmpty());
    const QString waited = paths.first();
    const QString missing = Path("decoders/missing.MP4");
    QStringList events;
    bool pendingAtItsReader = false;
    bool idleAtItsReader = true;
    bool decodersMade = false;
    StoryReaderOpener* opener = nullptr;
    StoryReaderOpener owned(
        [&](const QString& path, MovieReader* reader) {
            events << "reader " + path;
            if (path == waited) {
                pendingAtItsReader = opener->AreDecodersPending(path);
                idleAtItsReader = opener->IsIdle();
            }
            QVERIFY(!opener->AreDecodersPending(path) || path == waited);
            delete reader;
        },
        {},
        [&](const QString& path, PreparedDecoders decoders) {
            events << "decoders " + path;
            decodersMade = decoders.video != nullptr;
        });
    opener = &owned;
    opener->Open(waited, false, true);
    opener->Open(missing, false, true);
    for (const QString& path : paths.mid(1))
        opener->Open(path, false);
    QTRY_VERIFY_WITH_TIMEOUT(opener->IsIdle(), VarneskTest::ScaledMs(20000));

    QCOMPARE(events.size(), paths.size() + 2);
    for (const QString& path : paths + QStringList{missing})
        QCOMPARE(events.count("reader " + path), 1);
    QCOMPARE(events.filter("decoders ").size(), 1);
    QVERIFY2(events.indexOf("reader " + waited) < events.indexOf("decoders " + waited), qPrintable(events.join(", ")));
    QVERIFY(pendingAtItsReader);
    QVERIFY(!idleAtItsReader);
    QVERIFY(decodersMade);
    QVERIFY(!opener->AreDecodersPending(waited));
}

void TestStoryReaderOpener::hangingCardHoldsNeitherOpenerNorProgramEnd_data()
{
    QTest::addColumn<bool>("programEnds");
    // The story goes (another story is loaded, the editor closes): the opener is deleted.
    QTest::newRow("opener deleted") << false;
    // The program quits meanwhile: it ends without waiting for the card.
    QTest::newRow("program ends") << true;
}

// Every read of the file waits for good, as on a card that stopped answering, until the card
// goes (the folder is unmounted).
void TestStoryReaderOpener::hangingCardHoldsNeitherOpenerNorProgramEnd()
{
    QFETCH(bool, programEnds);
    const QString view = Path(programEnds ? "view-program" : "view-opener");
    QVERIFY(QDir().mkpath(view));
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = "KV_0001.MP4";
    options.blockingRanges << qMakePair(qint64(0), QFileInfo(Path("source/KV_0001.MP4")).size());
    auto card = std::make_unique<VarneskTest::FuseFolder>(Path("source"), view, options);
    if (!card->IsMounted())
        QSKIP(qPrintable(card->Problem()));
    // An end that waits for the card for good fails here instead of hanging the test: the
    // card goes long after the deadline below.
    card->UnmountAfter(VarneskTest::ScaledMs(90000));
    const QString movie = view + "/KV_0001.MP4";

    if (!programEnds) {
        const int leftBefore = JobGuard::LeftBehindCount();
        int delivered = 0;
        auto* opener = new StoryReaderOpener([&delivered](const QString&, MovieReader* reader) {
            delete reader;
            ++delivered;
        });
        opener->Open(movie, true, true);
        QTRY_VERIFY_WITH_TIMEOUT(card->ReadIsBlocked(), VarneskTest::ScaledMs(20000));
        delete opener;
        // The open under way is work left behind: the application's end does not wait for it.
        QCOMPARE(JobGuard::LeftBehindCount(), leftBefore + 1);
        // The card goes: the read fails, and the open ends with all it held, unreported.
        card.reset();
        QTRY_COMPARE_WITH_TIMEOUT(JobGuard::LeftBehindCount(), leftBefore, VarneskTest::ScaledMs(20000));
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
        return;
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(KChildMovie, movie);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    auto killChild = qScopeGuard([&child] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(VarneskTest::ScaledMs(5000));
        }
    });
    QVERIFY(child.waitForStarted(VarneskTest::ScaledMs(20000)));
    QTRY_VERIFY_WITH_TIMEOUT(card->ReadIsBlocked(), VarneskTest::ScaledMs(20000));
    const qint64 pid = child.processId();
    QElapsedTimer clock;
    clock.start();
    child.write("quit\n");
    // Well before the card goes the program is through its end: only the read that does not
    // come back is left, in the system, and it holds nothing of the program's.
    const bool ended = QTest::qWaitFor(
        [&] { return child.state() == QProcess::NotRunning || FirstThreadState(pid) == 'Z'; },
        VarneskTest::ScaledMs(30000));
    qInfo().noquote() << QString("the program ended %1 ms after its quit while an open hung").arg(clock.elapsed());
    QVERIFY2(ended, "the program's end waits for the card");
    // The card goes: the read fails, and the process is gone with the code of its end.
    card.reset();
    QVERIFY(child.waitForFinished(VarneskTest::ScaledMs(20000)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(output.contains("asked") && !output.contains("delivered"), output.constData());
}

int main(int argc, char** argv)
{
    const QString movie = qEnvironmentVariable(KChildMovie);
    if (!movie.isEmpty())
        return OpenerChild(argc, argv, movie);
    QCoreApplication app(argc, argv);
    TestStoryReaderOpener test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storyreaderopener.moc"
