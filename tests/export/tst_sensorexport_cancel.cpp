// The GPS export stopped before its end: Cancel, Escape and the progress window's close stop
// the running media at their next step and leave none of their documents, the exporter's end
// runs nothing on the window's thread and waits at most its stop time, a card that stopped
// answering holds neither, and the window's close asks while an export runs, ends it and ends
// the program (run in a program of its own).
#include "CameraMp4Fixture.h"
#include "ClosingCopy.h"
#include "ClosingWindow.h"
#include "CommitHold.h"
#include "FolderDiskWindow.h"
#include "FuseFolder.h"
#include "JobGuard.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MediaFile.h"
#include "MyLibraryVideosView.h"
#include "OstrelMorvelApp.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "SensorDataExporter.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "WindowManagerClose.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstdio>
#include <future>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::SensorFix;
using VarneskTest::SensorRecord;

namespace {

const int KTimeoutMs = VarneskTest::ScaledMs(30000);
// GNSS fixes of a long ride: its export takes a while on any machine.
constexpr int KLongRideFixes = 100000;

SensorRecord Fix(double time, double latitude, double longitude)
{
    SensorFix fix;
    fix.time = time;
    fix.fixMode = 3;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.altitude = 10;
    return SensorRecord::Fix(fix);
}

bool WriteVideo(const QString& path, int fixes)
{
    QList<SensorRecord> records;
    for (int i = 0; i < fixes; ++i)
        records << SensorRecord::Time(quint32(i) * 10) << Fix(1700000000 + i * 0.01, 52 + i * 1e-6, 4.5);
    CameraMp4Fixture::Options options;
    options.seconds = 1;
    options.previewCount = 2;
    options.sensorRecords = records;
    QString error;
    if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

MediaFileList Media(const QStringList& paths)
{
    MediaFileList media;
    for (const QString& path : paths)
        media << MediaFile(QStringList{path}, false, false);
    return media;
}

// Every entry of the folder, hidden ones (a document's unfinished copy) too.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// Why the folder does not hold only whole documents, all three of each video exported; empty
// when it does.
QString DocumentFault(const QString& folder)
{
    const QStringList names = Entries(folder);
    for (const QString& name : names) {
        if (name.startsWith('.'))
            return "an unfinished document: " + name;
        const QString base = name.section('.', 0, 0).remove("_path").remove("_points");
        for (const QString& sibling : {base + ".gpx", base + "_path.kml", base + "_points.kml"}) {
            if (!names.contains(sibling))
                return name + " without " + sibling;
        }
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return "cannot read " + name;
        QXmlStreamReader reader(&file);
        while (!reader.atEnd())
            reader.readNext();
        if (reader.hasError())
            return name + ": " + reader.errorString();
    }
    return QString();
}

// The byte range of the sensor data in a camera video: the payload of its KVAD atom.
QPair<qint64, qint64> SensorDataBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray bytes = file.readAll();
    const int type = bytes.indexOf("KVAD");
    if (type < 4)
        return {0, 0};
    const qint64 start = type - 4;
    const auto* size = reinterpret_cast<const uchar*>(bytes.constData() + start);
    const qint64 length = (qint64(size[0]) << 24) | (qint64(size[1]) << 16) | (qint64(size[2]) << 8) | size[3];
    return {start + 8, start + length};
}

} // namespace

class TestSensorExportCancel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void backingOutStopsTheRunningMedia_data();
    void backingOutStopsTheRunningMedia();
    void endOfTheExporterRunsNothingOnTheWindowsThread();
    void cardThatStopsAnsweringHoldsNeitherCancelNorEnd();
    void closeDuringTheExportAsksAndEndsTheProgram_data();
    void closeDuringTheExportAsksAndEndsTheProgram();

private:
    QString Folder(const QString& name);

    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_dir;
    QStringList m_videos; // M0010001.MP4, M0010002.MP4, M0010003.MP4: short tracks
    QStringList m_rides;  // M0020001.MP4 ...: long rides
    int m_folders = 0;
    int m_threads = 0;
};

void TestSensorExportCancel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = std::make_unique<LogCapture>();
    m_threads = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 1; i <= 3; ++i) {
        m_videos << m_dir.filePath(QString("M001000%1.MP4").arg(i));
        QVERIFY(WriteVideo(m_videos.last(), 50));
    }
    QVERIFY(WriteVideo(m_dir.filePath("ride.MP4"), KLongRideFixes));
    for (int i = 1; i <= 4; ++i) {
        m_rides << m_dir.filePath(QString("M002000%1.MP4").arg(i));
        QVERIFY(QFile::copy(m_dir.filePath("ride.MP4"), m_rides.last()));
    }
}

void TestSensorExportCancel::cleanupTestCase()
{
    QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    QThreadPool::globalInstance()->waitForDone();
    m_log.reset();
}

void TestSensorExportCancel::init()
{
    QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    m_log->Clear();
}

QString TestSensorExportCancel::Folder(const QString& name)
{
    const QString path = m_dir.filePath(QString("%1-%2").arg(name).arg(++m_folders));
    QDir().mkpath(path);
    return path;
}

void TestSensorExportCancel::backingOutStopsTheRunningMedia_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("window manager") << "window manager";
}

void TestSensorExportCancel::backingOutStopsTheRunningMedia()
{
    QFETCH(QString, how);
    // One media at a time: the first is exported, the second is held right before its
    // documents would take their names, the third waits.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const QString folder = Folder("backed-out");
    SensorDataExporter exporter(nullptr, nullptr);
    ProgressDialog* dialog = exporter.GetProgressDialog();
    VarneskTest::CommitHold hold("flush", "M0010002_path");
    exporter.ExportKmlFiles(Media(m_videos), folder);
    QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), KTimeoutMs);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(VarneskTest::BackOutOfProgress(dialog, how));
    QTRY_VERIFY(!dialog->isVisible());
    hold.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!exporter.IsWorkInProgress(), KTimeoutMs);
    qInfo().noquote() << QString("%1: the export ended %2 ms after it").arg(how).arg(clock.elapsed());

    // The held media was stopped before its documents took their names, the third never began.
    QCOMPARE(Entries(folder), (QStringList{"M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"}));
    QCOMPARE(DocumentFault(folder), QString());
    // The export's end reaches this thread through its event loop, after the jobs' end.
    QTRY_VERIFY2(m_log->Contains("canceled: 1 of 3 media exported with all their documents, 0 could not be exported, "
                                 "1 stopped (none of their documents left), 1 not begun."),
                 qPrintable(m_log->Text().right(600)));
    QCOMPARE(JobGuard::LeftBehindCount(), 0);
}

void TestSensorExportCancel::endOfTheExporterRunsNothingOnTheWindowsThread()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const QString folder = Folder("ended");
    auto* exporter = new SensorDataExporter(nullptr, nullptr);
    VarneskTest::CommitHold hold("flush", "M0010002_path");
    exporter->ExportKmlFiles(Media(m_videos), folder);
    QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), KTimeoutMs);

    // The held media does not stop while it is held: the end waits its stop time for it,
    // then leaves it, and runs the media not begun nowhere, this thread included.
    QElapsedTimer clock;
    clock.start();
    delete exporter;
    const qint64 endedMs = clock.elapsed();
    qInfo().noquote() << QString("the exporter's end took %1 ms with a media held").arg(endedMs);
    QVERIFY2(endedMs >= SensorDataExporter::KStopWaitMs - 50, qPrintable(QString::number(endedMs)));
    QVERIFY2(endedMs < SensorDataExporter::KStopWaitMs + VarneskTest::ScaledMs(1000),
             qPrintable(QString::number(endedMs)));
    QCOMPARE(JobGuard::LeftBehindCount(), 1);
    QVERIFY(m_log->Contains("did not stop within 1000 ms; it is left to end on its own"));

    // Let go, the media left behind sees the stop and leaves nothing.
    hold.Release();
    QTRY_COMPARE_WITH_TIMEOUT(JobGuard::LeftBehindCount(), 0, KTimeoutMs);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(KTimeoutMs));
    QCOMPARE(Entries(folder), (QStringList{"M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"}));
}

void TestSensorExportCancel::cardThatStopsAnsweringHoldsNeitherCancelNorEnd()
{
    // A video on a card of the test's own whose reads of the sensor data (inside the movie's
    // header, which an open reads) never come back until the card is gone.
    const QString source = Folder("dead-card-source");
    QVERIFY(QFile::copy(m_videos.first(), QDir(source).filePath("M0010001.MP4")));
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = "M0010001.MP4";
    options.blockingRanges << SensorDataBytes(m_videos.first());
    QVERIFY(options.blockingRanges.first().second > options.blockingRanges.first().first);

    for (const QString& how : {QString("Cancel"), QString("end")}) {
        const QString card = Folder("dead-card");
        const QString path = QDir(card).filePath("M0010001.MP4");
        // The media is found while the card still answers (off this thread, as the card
        // search finds it), and its file is let go.
        MediaFileList media;
        {
            VarneskTest::FuseFolder answering(source, card, VarneskTest::FuseFolder::Options());
            if (!answering.IsMounted())
                QSKIP(qPrintable(answering.Problem()));
            media = std::async(std::launch::async, [path]() { return Media({path}); }).get();
            VideoFilesManager::Instance()->ReleaseMovieFile(path);
        }
        QVERIFY(IsVideoType(media.first().GetType()));
        auto fuse = std::make_unique<VarneskTest::FuseFolder>(source, card, options);
        QVERIFY(fuse->IsMounted());
        // A program that waits for the card for good fails here instead of hanging.
        fuse->UnmountAfter(VarneskTest::ScaledMs(20000));
        const QString folder = Folder("from-dead-card");
        auto* exporter = new SensorDataExporter(nullptr, nullptr);
        exporter->ExportKmlFiles(media, folder);
        QTRY_VERIFY_WITH_TIMEOUT(fuse->ReadIsBlocked(), KTimeoutMs);

        QElapsedTimer clock;
        clock.start();
        if (how == "Cancel") {
            exporter->GetProgressDialog()->findChild<QPushButton*>("btCancel")->click();
            QVERIFY(!exporter->GetProgressDialog()->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!exporter->IsWorkInProgress(), VarneskTest::ScaledMs(5000));
            delete exporter;
        } else {
            delete exporter;
        }
        const qint64 endedMs = clock.elapsed();
        qInfo().noquote() << QString("%1 while a read of the card does not come back: done after %2 ms")
                                 .arg(how)
                                 .arg(endedMs);
        QVERIFY2(endedMs < SensorDataExporter::KStopWaitMs + VarneskTest::ScaledMs(1000),
                 qPrintable(QString::number(endedMs)));
        QCOMPARE(JobGuard::LeftBehindCount(), 1);

        // The card goes: the media left behind ends without a document.
        fuse.reset();
        QTRY_COMPARE_WITH_TIMEOUT(JobGuard::LeftBehindCount(), 0, KTimeoutMs);
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        QCOMPARE(Entries(folder), QStringList());
    }
}

void TestSensorExportCancel::closeDuringTheExportAsksAndEndsTheProgram_data()
{
    QTest::addColumn<QString>("when");
    // Long rides under way: the close asks, and Yes stops them.
    QTest::newRow("running") << "running";
    // A media held right before its documents take their names, with the window closed: the
    // program ends without it.
    QTest::newRow("held") << "held";
    // The export's finished dialog open: nothing asks, and the dialog goes with the window.
    QTest::newRow("finished") << "finished";
}

void TestSensorExportCancel::closeDuringTheExportAsksAndEndsTheProgram()
{
    QFETCH(QString, when);
    const QString folder = Folder("closed-" + when);
    QStringList arguments{"--close-during-export", when, folder, m_videos.first()};
    arguments << m_rides;
    VarneskTest::ClosingCopy program;
    QVERIFY(program.Start(arguments));
    QVERIFY2(program.WaitForLine(), program.Output().constData());
    QVERIFY2(program.WaitForEnd(), program.Output().constData());
    const qint64 closingMs = program.ClosingMs();
    const QByteArray output = program.Output();
    qInfo().noquote() << QString("close with the export %1: the program ended %2 ms after the request")
                             .arg(when)
                             .arg(closingMs);
    QVERIFY2(program.EndedWell(), output.constData());
    QCOMPARE(output.contains("ASKED KORVANE OSTREL MORVEL"), when != "finished");
    // Whole documents only, all three of a video or none; the rides never all made it.
    QCOMPARE(DocumentFault(folder), QString());
    const QStringList documents = Entries(folder);
    if (when == "finished")
        QCOMPARE(documents.size(), 3 * (1 + m_rides.size()));
    else
        QVERIFY2(documents.size() < 3 * (1 + m_rides.size()), qPrintable(documents.join(' ')));
    if (when == "held")
        QVERIFY2(documents.filter("M0020001").isEmpty(), qPrintable(documents.join(' ')));
    QVERIFY2(closingMs < SensorDataExporter::KStopWaitMs + VarneskTest::ScaledMs(3000),
             qPrintable(QString::number(closingMs)));
}

namespace {

// The program's part of closeDuringTheExportAsksAndEndsTheProgram: the window's VIDEOS page
// exports the videos into the folder, and the window is closed (a question answered Yes) once
// the first is done (`when` "running"), once the first ride is held right before its documents
// take their names ("held"), or once the export is over with its dialog open ("finished").
int CloseDuringExport(const QString& when, const QString& folder, const QStringList& videos)
{
    int result = 1;
    std::unique_ptr<VarneskTest::CommitHold> hold;
    if (when == "held")
        hold = std::make_unique<VarneskTest::CommitHold>("flush", "M0020001_path");
    {
        auto window = VarneskTest::MakeMainWindowOverFolderDisks();
        window->show();
        auto* page = window->findChild<MyLibraryVideosView*>();
        auto* exporter = page ? page->findChild<SensorDataExporter*>() : nullptr;
        if (!exporter)
            return 2;
        exporter->ExportKmlFiles(Media(videos), folder);
        if (!page->IsWorkInProgress() || !window->IsLenghtyOperationInProgress())
            return 3;
        QStringList questions;
        const auto ready = [&]() {
            ProgressDialog* dialog = exporter->GetProgressDialog();
            return when == "held"      ? hold->Held()
                   : when == "running" ? dialog->Value() >= 1
                                       : dialog->IsFinishedState() && dialog->isVisible();
        };
        VarneskTest::WhenReached(window.get(), ready, "CLOSING", [&]() {
            VarneskTest::AnswerPopUp(window.get(), "Yes", &questions);
            window->close();
        });
        result = QApplication::exec();
        for (const QString& title : qAsConst(questions))
            std::printf("ASKED %s\n", qPrintable(title));
        std::fflush(stdout);
    }
    JobGuard::SetExitCode(result);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 4 && QByteArray(argv[1]) == "--close-during-export") {
        // In the environment of the test that started it.
        OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
        VideoFilesManager::Instance();
        QStringList videos;
        for (int i = 4; i < argc; ++i)
            videos << QString::fromLocal8Bit(argv[i]);
        const int result =
            CloseDuringExport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), videos);
        VideoFilesManager::Release();
        return result;
    }
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestSensorExportCancel test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_sensorexport_cancel.moc"
