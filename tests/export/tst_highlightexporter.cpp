// The highlight export inside the real main window, over generated camera videos that its
// library loaded: the folder dialog answered as a user would, the dated folder and its
// movies (checked with ffprobe and a clean ffmpeg decode), the progress dialog's count and
// its file-manager button, the Import action's count, cancelling, refusing a second export,
// failed cuts, the exporter destroyed while it cuts, the program closed while it cuts (in a
// process of its own, by the wall clock) and cuts held by a card that stopped answering.
#include "CameraMp4Fixture.h"
#include "ClosingCopy.h"
#include "ClosingWindow.h"
#include "CommitEvents.h"
#include "CommitHold.h"
#include "ExportControl.h"
#include "FileCommit.h"
#include "FolderDialogAnswerer.h"
#include "FolderDiskWindow.h"
#include "FuseFolder.h"
#include "HighlightExporter.h"
#include "HighlightTestMedia.h"
#include "LeftoverFiles.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MovieFixture.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "TmpfsVolume.h"
#include "VideoFilesManager.h"
#include "WindowManagerClose.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <functional>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <signal.h>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::FolderDialogAnswerer;

namespace {

const quint32 KDec2024 = 3815856000u; // 2024-12-01T00:00:00Z in seconds since 1904
const int KTimeoutMs = VarneskTest::ScaledMs(60000);
const char KMovie[] = "KV_0501.MP4";

// Why the exported movie is not the highlight's cut of the camera video (160 x 90 at
// 10 pictures per second); empty when it is.
QString CutFault(const QString& path, const HlTranscodeAnalysisData& highlight)
{
    const QJsonObject probe = VarneskTest::ProbeMovie(path);
    QJsonObject video;
    for (const QJsonValue& stream : probe.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == "video")
            video = stream.toObject();
    }
    if (video.isEmpty())
        return path + ": no picture";
    if (video.value("width").toInt() != 160 || video.value("height").toInt() != 90)
        return path + QString(": size %1 x %2").arg(video.value("width").toInt()).arg(video.value("height").toInt());
    if (video.value("r_frame_rate").toString() != "10/1")
        return path + ": rate " + video.value("r_frame_rate").toString();
    const double duration = video.value("duration").toString().toDouble();
    const double expected = highlight.end - highlight.start;
    if (std::abs(duration - expected) > 0.1 + 1e-6)
        return path + QString(": lasts %1 s instead of %2 s").arg(duration).arg(expected);
    const QString errors = QString::fromUtf8(VarneskTest::DecodeErrors(path));
    return errors.isEmpty() ? QString() : path + ": " + errors;
}

HlTranscodeAnalysisData Record(const QString& source, double start, double end)
{
    HlTranscodeAnalysisData record;
    record.sourcePath = source;
    record.start = record.startOriginal = start;
    record.end = record.endOriginal = end;
    return record;
}

QStringList Folders(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList Files(const QString& path)
{
    return QDir(path).entryList(QDir::Files, QDir::Name);
}

// Every entry, the hidden partial files of running cuts too.
QStringList Entries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A movie whose cuts take seconds: 1080p at 30 pictures a second, with sound.
QString WriteLongMovie(const QString& path, int seconds)
{
    VarneskTest::CameraMp4Fixture::Options options;
    options.seconds = seconds;
    options.videoWidth = 1920;
    options.videoHeight = 1080;
    options.frameRate = 30;
    options.sensorVersion = -1;
    // No preview pictures: nothing of the movie's middle is read for the progress dialog.
    options.previewTrack = false;
    QString error;
    if (!VarneskTest::CameraMp4Fixture::Write(path, options, nullptr, &error))
        return error.isEmpty() ? QString("cannot write ") + path : error;
    return QString();
}

// Receives what the program hands to the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }
};

} // namespace

class TestHighlightExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void threeHighlightsInADatedFolder_data();
    void threeHighlightsInADatedFolder();
    void cancelledFolderDialogChangesNothing();
    void firstExportStartsInTheHighlightsFolder_data();
    void firstExportStartsInTheHighlightsFolder();
    void progressShowsWhileTheNewFolderReachesTheDisk();
    void exportsWithinOneSecondOverwriteNothing();
    void secondExportIsRefusedWhileOneRuns_data();
    void secondExportIsRefusedWhileOneRuns();
    void cancelSkipsTheHighlightsNotStarted();
    void failedCutLeavesNoFile_data();
    void failedCutLeavesNoFile();
    void destroyedExporterWaitsForItsCuts();
    void cancelStopsTheRunningCuts_data();
    void cancelStopsTheRunningCuts();
    void cancelAtTheRenameIsDecidedOnce_data();
    void cancelAtTheRenameIsDecidedOnce();
    void closeDuringTheCutsEndsTheProcess();
    void killDuringTheCutsLeavesNothingAfterTheNextStart();
    void cardThatStopsAnsweringHoldsNeitherCancelNorClose();
    void cutIsFlushedBeforeItTakesItsName();

private:
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }
    HighlightExporter* Exporter() const { return m_window->GetHighlightExporter(); }
    // The movie's highlights as the highlight pages hand them over.
    QList<HlTranscodeAnalysisData> Records() const;
    // Import is on and one step away from off: the count is back to one.
    bool ImportCountIsOne();
    // Runs an export into the folder with the folder dialog answered; false when no dialog
    // showed.
    bool Share(HighlightExporter* exporter, QList<HlTranscodeAnalysisData>& items, const QString& folder);
    bool WaitForEnd(HighlightExporter* exporter);

    // The long movie of the cases that stop cuts under way.
    QString LongMovie();

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    QString m_longMovie;
    VarneskTest::HighlightTestMedia m_media;
    QTemporaryDir m_dir;
};

void TestHighlightExporter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = std::make_unique<LogCapture>();
    KVTag::RegisterMetaType();
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-12-02 10-00-00")));
    m_media.Write(KMovie, KDec2024,
                  {CameraHighlight::Make(0, 2, 1.0f, 3.0f), CameraHighlight::Make(1, 4, 3.5f, 5.0f),
                   CameraHighlight::Make(2, 5, 6.0f, 8.5f)});
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    QSignalSpy highlightsLoaded(m_window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    QVERIFY(highlightsLoaded.wait(KTimeoutMs));
    QCOMPARE(Records().size(), 3);
    m_window->resize(1000, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestHighlightExporter::cleanupTestCase()
{
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

void TestHighlightExporter::cleanup()
{
    QVERIFY(WaitForEnd(Exporter()));
}

QList<HlTranscodeAnalysisData> TestHighlightExporter::Records() const
{
    QList<HlTranscodeAnalysisData> records;
    for (const LibraryHighlight& highlight : m_media.Highlights(m_window->GetLocalLibrary(), KMovie))
        records << Record(highlight.GetFilepath(), highlight.GetTag().start, highlight.GetTag().end);
    return records;
}

bool TestHighlightExporter::ImportCountIsOne()
{
    auto* import = m_window->findChild<QAction*>("actionImport");
    if (!import->isEnabled())
        return false;
    m_window->EnableImport(false);
    const bool one = !import->isEnabled();
    m_window->EnableImport(true);
    return one && import->isEnabled();
}

bool TestHighlightExporter::Share(HighlightExporter* exporter, QList<HlTranscodeAnalysisData>& items,
                                  const QString& folder)
{
    FolderDialogAnswerer answerer(folder);
    exporter->ShareHighlights(items);
    return answerer.Answered();
}

bool TestHighlightExporter::WaitForEnd(HighlightExporter* exporter)
{
    // The end of an export gives the Import step back.
    QAction* import = m_window->findChild<QAction*>("actionImport");
    return QTest::qWaitFor([exporter, import]() { return !exporter->IsWorkInProgress() && import->isEnabled(); },
                           KTimeoutMs);
}

void TestHighlightExporter::threeHighlightsInADatedFolder_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::newRow("plain folder") << "exports";
    QTest::newRow("folder named in Cyrillic") << QString::fromUtf8("Экспорт клипов");
}

void TestHighlightExporter::threeHighlightsInADatedFolder()
{
    QFETCH(QString, folderName);
    const QString chosen = m_dir.filePath(folderName);
    const QList<HlTranscodeAnalysisData> records = Records();
    QList<HlTranscodeAnalysisData> items = records;

    const QString before = QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
    FolderDialogAnswerer answerer(chosen);
    Exporter()->ShareHighlights(items);
    const QString after = QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
    QVERIFY(answerer.Answered());
    QCOMPARE(answerer.Title(), QString("Export highlights"));
    QVERIFY(answerer.FoldersOnly());
    QVERIFY(Exporter()->IsWorkInProgress());
    QVERIFY(m_window->IsLenghtyOperationInProgress());
    QVERIFY(!m_window->findChild<QAction*>("actionImport")->isEnabled());

    ProgressDialog* dialog = Exporter()->GetProgressDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->GetTitle(), QString("EXPORT HIGHLIGHTS"));
    QCOMPARE(dialog->GetStatusText(), QString("Exporting 0/3"));
    QVERIFY(!dialog->IsFinishedState());
    // The first highlight's picture is read from its video beside the window: it comes later.
    QVERIFY(!dialog->HasThumbnail());
    QStringList statuses;
    connect(dialog->findChild<QProgressBar*>("progressBar"), &QProgressBar::valueChanged, this,
            [&statuses, dialog]() { statuses << dialog->GetStatusText(); });
    QVERIFY(WaitForEnd(Exporter()));
    QCOMPARE(statuses, (QStringList{"Exporting 1/3", "Exporting 2/3", "Exporting 3/3"}));
    QCOMPARE(dialog->Percent(), 100);
    QTRY_VERIFY(dialog->HasThumbnail());

    // One new folder, named by the time the export began.
    const QStringList folders = Folders(chosen);
    QCOMPARE(folders.size(), 1);
    const QString dated = folders.first();
    QVERIFY2(QRegularExpression("^\\d{8}_\\d{6}$").match(dated).hasMatch(), qPrintable(dated));
    QVERIFY2(dated >= before && dated <= after, qPrintable(dated));
    const QString destination = QDir(chosen).filePath(dated);
    QCOMPARE(Exporter()->GetDestination(), destination);
    const QStringList names{"KV_0501_HL1.mp4", "KV_0501_HL2.mp4", "KV_0501_HL3.mp4"};
    QCOMPARE(Files(destination), names);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(items.at(i).outputPath, QDir(destination).filePath(names.at(i)));
        QCOMPARE(items.at(i).sourcePath, records.at(i).sourcePath);
        QCOMPARE(CutFault(items.at(i).outputPath, records.at(i)), QString());
    }
    QVERIFY(ImportCountIsOne());
    QCOMPARE(Settings()->HighlightsExportPath(), chosen);
    QCOMPARE(Settings()->value("hl-export-path").toString(), chosen);

    // The finished dialog opens the dated folder.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    auto* reveal = dialog->findChild<QPushButton*>("btOpenInFinder");
    QVERIFY(reveal->isVisible());
    QCOMPARE(reveal->text(), QString("Show in File Manager"));
    reveal->click();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(destination)});
    QVERIFY(!dialog->isVisible());
}

void TestHighlightExporter::cancelledFolderDialogChangesNothing()
{
    const QString remembered = m_dir.filePath("remembered");
    QVERIFY(QDir().mkpath(remembered));
    Settings()->SetHighlightsExportPath(remembered);
    ProgressDialog* previous = Exporter()->GetProgressDialog();
    const int requests = Exporter()->GetShareRequests().size();
    QList<HlTranscodeAnalysisData> items = Records();

    FolderDialogAnswerer answerer;
    Exporter()->ShareHighlights(items);
    QVERIFY(answerer.Answered());
    QCOMPARE(answerer.StartFolder(), remembered);
    QVERIFY(!Exporter()->IsWorkInProgress());
    QCOMPARE(Exporter()->GetShareRequests().size(), requests + 1);
    for (const HlTranscodeAnalysisData& item : items)
        QCOMPARE(item.outputPath, QString());
    QCOMPARE(Settings()->HighlightsExportPath(), remembered);
    QCOMPARE(Folders(remembered), QStringList());
    QCOMPARE(Exporter()->GetProgressDialog(), previous);
    QVERIFY(!previous || !previous->isVisible());
    QVERIFY(ImportCountIsOne());
}

void TestHighlightExporter::firstExportStartsInTheHighlightsFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("cleared, as at every start") << QString();
    QTest::newRow("stored folder gone") << m_dir.filePath("gone");
}

void TestHighlightExporter::firstExportStartsInTheHighlightsFolder()
{
    QFETCH(QString, stored);
    // The story's save dialog was the last folder dialog used, in the stories folder.
    {
        QFileDialog other(m_window.get(), "Save story", Settings()->StoriesPath());
        other.setFileMode(QFileDialog::Directory);
        other.setOption(QFileDialog::ShowDirsOnly, true);
        FolderDialogAnswerer answerer(Settings()->StoriesPath());
        other.exec();
        QVERIFY(answerer.Answered());
    }
    Settings()->SetHighlightsExportPath(stored);
    QList<HlTranscodeAnalysisData> items = Records();
    FolderDialogAnswerer answerer;
    Exporter()->ShareHighlights(items);
    QVERIFY(answerer.Answered());
    QCOMPARE(answerer.StartFolder(), Settings()->HighlightsPath());
    QVERIFY(QFileInfo(Settings()->HighlightsPath()).isDir());
}

void TestHighlightExporter::progressShowsWhileTheNewFolderReachesTheDisk()
{
    const QString chosen = m_dir.filePath("slow-disk");
    QVERIFY(QDir().mkpath(chosen));
    QList<HlTranscodeAnalysisData> items = Records();
    // The flush that puts the new dated folder's name on the disk waits, as on a busy disk,
    // until the test lets it go. A watchdog lets it go in any case after a while, so that a
    // window's thread that waits for the flush comes back, too late.
    VarneskTest::CommitHold hold("flush-folder", chosen);
    std::atomic<bool> windowBack{false};
    std::atomic<bool> freedByWatchdog{false};
    std::thread watchdog([&]() {
        QElapsedTimer waited;
        waited.start();
        while (!windowBack && waited.elapsed() < VarneskTest::ScaledMs(10000))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!windowBack) {
            freedByWatchdog = true;
            hold.Release();
        }
    });
    FolderDialogAnswerer answerer(chosen);
    Exporter()->ShareHighlights(items);
    windowBack = true;
    watchdog.join();
    QVERIFY(answerer.Answered());
    QVERIFY2(!freedByWatchdog, "the window's thread waited for the folder's flush");

    // The export shows at once; no cut writes before the folder is on the disk.
    ProgressDialog* dialog = Exporter()->GetProgressDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->GetStatusText(), QString("Exporting 0/3"));
    QVERIFY(Exporter()->IsWorkInProgress());
    QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), VarneskTest::ScaledMs(KTimeoutMs));
    const QString destination = Exporter()->GetDestination();
    QCOMPARE(QFileInfo(destination).absolutePath(), chosen);
    QCOMPARE(Files(destination), QStringList());
    hold.Release();
    QVERIFY(WaitForEnd(Exporter()));
    QCOMPARE(Files(destination), (QStringList{"KV_0501_HL1.mp4", "KV_0501_HL2.mp4", "KV_0501_HL3.mp4"}));
    // Remembered while the export ran, forgotten at its end.
    QSettings store;
    QVERIFY(store.value("made-folders").toStringList().filter(chosen).isEmpty());
}

void TestHighlightExporter::exportsWithinOneSecondOverwriteNothing()
{
    // The dated folders of the next seconds exist already, each with a movie of the name
    // the export writes first.
    const QString chosen = m_dir.filePath("busy");
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    for (int second = 0; second < 5; ++second) {
        const QString folder = QDir(chosen).filePath(now.addSecs(second).toString("yyyyMMdd_hhmmss"));
        QVERIFY(QDir().mkpath(folder));
        QFile movie(QDir(folder).filePath("KV_0501_HL1.mp4"));
        QVERIFY(movie.open(QIODevice::WriteOnly));
        movie.write("an earlier export");
        earlier << folder;
    }

    QStringList destinations;
    for (int round = 0; round < 2; ++round) {
        QList<HlTranscodeAnalysisData> items = Records();
        QVERIFY(Share(Exporter(), items, chosen));
        QVERIFY(WaitForEnd(Exporter()));
        destinations << Exporter()->GetDestination();
        QCOMPARE(Files(destinations.last()), (QStringList{"KV_0501_HL1.mp4", "KV_0501_HL2.mp4", "KV_0501_HL3.mp4"}));
        QCOMPARE(Exporter()->GetProgressDialog()->GetStatusText(), QString("Exporting 3/3"));
    }
    QVERIFY(destinations.first() != destinations.last());
    for (const QString& destination : destinations)
        QVERIFY2(!earlier.contains(destination), qPrintable(destination));
    // The first began within those seconds: it took the next number of its second's name.
    QVERIFY2(QRegularExpression("/\\d{8}_\\d{6}_2$").match(destinations.first()).hasMatch(),
             qPrintable(destinations.first()));
    for (const QString& folder : earlier) {
        QCOMPARE(Files(folder), QStringList{"KV_0501_HL1.mp4"});
        QCOMPARE(VarneskTest::ReadFileBytes(QDir(folder).filePath("KV_0501_HL1.mp4")), QByteArray("an earlier export"));
    }
    QVERIFY(ImportCountIsOne());
}

void TestHighlightExporter::secondExportIsRefusedWhileOneRuns_data()
{
    QTest::addColumn<bool>("cutsEnded");
    QTest::newRow("while its cuts run") << false;
    // The cuts have ended on the pool; the window has yet to hear of it.
    QTest::newRow("before the window hears of its end") << true;
}

void TestHighlightExporter::secondExportIsRefusedWhileOneRuns()
{
    QFETCH(bool, cutsEnded);
    const QString chosen = m_dir.filePath(cutsEnded ? "twice-ended" : "twice");
    QList<HlTranscodeAnalysisData> first = Records();
    QVERIFY(Share(Exporter(), first, chosen));
    if (cutsEnded)
        QThreadPool::globalInstance()->waitForDone();
    QVERIFY(Exporter()->IsWorkInProgress());
    ProgressDialog* dialog = Exporter()->GetProgressDialog();

    m_log->Clear();
    QList<HlTranscodeAnalysisData> second = Records();
    QVERIFY(!Share(Exporter(), second, m_dir.filePath("twice-again")));
    QVERIFY(m_log->Contains("an export is still running"));
    for (const HlTranscodeAnalysisData& item : second)
        QCOMPARE(item.outputPath, QString());
    QCOMPARE(Exporter()->GetProgressDialog(), dialog);
    QVERIFY(dialog->isVisible());

    QVERIFY(WaitForEnd(Exporter()));
    QCOMPARE(dialog->GetStatusText(), QString("Exporting 3/3"));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("twice-again")));
    QVERIFY(!Exporter()->IsWorkInProgress());
    QCOMPARE(Settings()->HighlightsExportPath(), chosen);
    QVERIFY(ImportCountIsOne());
}

void TestHighlightExporter::cancelSkipsTheHighlightsNotStarted()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    const QString source = m_media.Path(KMovie);
    QList<HlTranscodeAnalysisData> records;
    for (int i = 0; i < 8; ++i)
        records << Record(source, 0.5 * i, 0.5 * i + 5.0);
    QList<HlTranscodeAnalysisData> items = records;
    const bool shared = Share(Exporter(), items, m_dir.filePath("cancelled"));
    const QString destination = Exporter()->GetDestination();
    ProgressDialog* dialog = Exporter()->GetProgressDialog();
    // A cut has begun once its file has been claimed.
    const bool begun = QTest::qWaitFor([&destination]() { return !Files(destination).isEmpty(); }, KTimeoutMs);
    if (begun)
        dialog->findChild<QPushButton*>("btCancel")->click();
    const bool ended = WaitForEnd(Exporter());
    pool->setMaxThreadCount(threads);
    QVERIFY(shared && begun && ended);

    QVERIFY(!dialog->isVisible());
    const QStringList written = Files(destination);
    QVERIFY2(!written.isEmpty() && written.size() < records.size(), qPrintable(written.join(' ')));
    for (int i = 0; i < records.size(); ++i) {
        if (written.contains(QFileInfo(items.at(i).outputPath).fileName()))
            QCOMPARE(CutFault(items.at(i).outputPath, records.at(i)), QString());
    }
    QVERIFY(m_log->Contains("HighlightExporter::OnExportCanceled"));
    QVERIFY(ImportCountIsOne());
}

void TestHighlightExporter::failedCutLeavesNoFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a movie gone before its cut") << "gone";
    QTest::newRow("a movie whose middle fails to read") << "read";
    QTest::newRow("the destination's disk is full") << "full";
}

void TestHighlightExporter::failedCutLeavesNoFile()
{
    QFETCH(QString, fault);
    QList<HlTranscodeAnalysisData> records = Records();
    QString chosen = m_dir.filePath("failed-" + fault);
    QVERIFY(QDir().mkpath(chosen));
    std::unique_ptr<VarneskTest::FuseFolder> fuse;
    std::unique_ptr<VarneskTest::TmpfsVolume> volume;
    QStringList made = {"KV_0501_HL1.mp4", "KV_0501_HL3.mp4"};
    // Filled with the destination once it is known.
    std::function<QString(const QString&)> cause;
    const QString second = m_dir.filePath("KV_0599.MP4");
    if (fault == "gone") {
        // The second highlight's movie is gone by the time it is cut.
        QVERIFY(QFile::copy(m_media.Path(KMovie), second));
        records[1].sourcePath = second;
        QVERIFY(QFile::remove(second));
        cause = [second](const QString&) { return QString("The file \"%1\" could not be read.").arg(second); };
    } else if (fault == "read") {
        // The second highlight's movie on a card whose reads fail inside the highlight.
        const QString source = m_dir.filePath("failing-source");
        const QString card = m_dir.filePath("failing-card");
        QVERIFY(QDir().mkpath(source) && QDir().mkpath(card));
        const QString copy = QDir(source).filePath("KV_0599.MP4");
        QVERIFY(QFile::exists(copy) || QFile::copy(m_media.Path(KMovie), copy));
        const HlTranscodeAnalysisData& middle = records[1];
        VarneskTest::FuseFolder::Options options;
        options.failingFile = "KV_0599.MP4";
        options.failingRanges << VarneskTest::PacketBytes(copy, middle.start + 0.3, middle.end - 0.3);
        QVERIFY(options.failingRanges.first().second > options.failingRanges.first().first);
        fuse = std::make_unique<VarneskTest::FuseFolder>(source, card, options);
        if (!fuse->IsMounted())
            QSKIP(qPrintable(fuse->Problem()));
        const QString movie = QDir(card).filePath("KV_0599.MP4");
        records[1].sourcePath = movie;
        cause = [movie](const QString&) { return QString("The file \"%1\" could not be read.").arg(movie); };
    } else {
        // Too small for any of the cuts.
        volume = std::make_unique<VarneskTest::TmpfsVolume>(chosen, "8k");
        if (!volume->IsMounted())
            QSKIP("mounting a tmpfs needs root");
        made.clear();
        cause = [](const QString& destination) { return QString("The disk is full at %1.").arg(destination); };
    }
    QList<HlTranscodeAnalysisData> items = records;
    m_log->Clear();
    QVERIFY(Share(Exporter(), items, chosen));
    QVERIFY(WaitForEnd(Exporter()));

    // How many failed and why, and beside the full bar how many were made.
    ProgressDialog* dialog = Exporter()->GetProgressDialog();
    QVERIFY(dialog->isVisible());
    const int failed = 3 - made.size();
    QCOMPARE(dialog->GetStatusText(), QString("%1 of 3 highlights could not be exported.").arg(failed));
    const auto* description = dialog->findChild<QLabel*>("descriptionLabel");
    QVERIFY(description && description->isVisible());
    QCOMPARE(description->text(), cause(Exporter()->GetDestination()));
    QCOMPARE(dialog->GetPercentText(), QString("%1 of 3 exported").arg(made.size()));
    QCOMPARE(dialog->findChild<QProgressBar*>()->value(), 3);
    const QString grab = qEnvironmentVariable("VARNESK_GRAB_DIR");
    if (!grab.isEmpty())
        dialog->grab().save(QDir(grab).filePath("highlight-export-" + fault + ".png"));
    QCOMPARE(Files(Exporter()->GetDestination()), made);
    QCOMPARE(Entries(Exporter()->GetDestination()), made);
    // An export that made nothing leaves no empty dated folder behind.
    QCOMPARE(QFileInfo::exists(Exporter()->GetDestination()), !made.isEmpty());
    QCOMPARE(Entries(chosen).size(), made.isEmpty() ? 0 : 1);
    if (fault != "full")
        QVERIFY(m_log->Contains("HighlightExporter::CutHighlight: failed to cut highlight from video: "
                                + records[1].sourcePath));
    QVERIFY(ImportCountIsOne());
    dialog->findChild<QPushButton*>("btOK")->click();
    QVERIFY(!dialog->isVisible());
    volume.reset();
    fuse.reset();
}

void TestHighlightExporter::destroyedExporterWaitsForItsCuts()
{
    auto* exporter = new HighlightExporter(m_window.get());
    QList<HlTranscodeAnalysisData> items = Records();
    QVERIFY(Share(exporter, items, m_dir.filePath("destroyed")));
    const QString destination = exporter->GetDestination();
    QVERIFY(exporter->IsWorkInProgress());
    delete exporter;
    // The export took its Import step and, gone, never gives it back.
    m_window->EnableImport(true);
    QVERIFY(ImportCountIsOne());

    // Whatever had begun was written whole before the exporter went.
    for (const HlTranscodeAnalysisData& item : items) {
        if (QFileInfo::exists(item.outputPath))
            QCOMPARE(CutFault(item.outputPath, item), QString());
    }
    QVERIFY(Files(destination).size() <= items.size());
}

QString TestHighlightExporter::LongMovie()
{
    if (m_longMovie.isEmpty()) {
        const QString path = m_dir.filePath("long/KV_0700.MP4");
        QDir().mkpath(QFileInfo(path).path());
        const QString error = WriteLongMovie(path, 12);
        if (!error.isEmpty()) {
            qWarning().noquote() << error;
            return QString();
        }
        m_longMovie = path;
    }
    return m_longMovie;
}

void TestHighlightExporter::cancelStopsTheRunningCuts_data()
{
    // Escape and the window manager's close of the progress window act as its Cancel.
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("window manager") << "window manager";
}

void TestHighlightExporter::cancelStopsTheRunningCuts()
{
    QFETCH(QString, how);
    const QString source = LongMovie();
    QVERIFY(!source.isEmpty());
    QList<HlTranscodeAnalysisData> items{Record(source, 0.0, 10.0), Record(source, 1.0, 11.0)};
    QVERIFY(Share(Exporter(), items, m_dir.filePath("stopped-" + how)));
    const QString destination = Exporter()->GetDestination();
    ProgressDialog* dialog = Exporter()->GetProgressDialog();
    // A cut runs once its hidden file is there.
    QVERIFY(QTest::qWaitFor([&destination]() { return !Entries(destination).isEmpty(); }, KTimeoutMs));
    const int cancels = m_log->Text().count("HighlightExporter::OnExportCanceled");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(VarneskTest::BackOutOfProgress(dialog, how));
    QTRY_COMPARE(m_log->Text().count("HighlightExporter::OnExportCanceled"), cancels + 1);
    QVERIFY(!dialog->isVisible());
    QVERIFY(WaitForEnd(Exporter()));
    const qint64 endedMs = clock.elapsed();
    qInfo().noquote() << QString("cancel of two 10 s cuts of a 1080p movie: the export ended after %1 ms").arg(endedMs);
    // The cuts stopped at their next packet: no movie and no partial file is left, nor the
    // dated folder they were to go into.
    QVERIFY(!QFileInfo::exists(destination));
    QCOMPARE(Entries(m_dir.filePath("stopped-" + how)), QStringList());
    QVERIFY2(endedMs < VarneskTest::ScaledMs(2000), qPrintable(QString::number(endedMs)));
    QVERIFY(!dialog->isVisible());
    QVERIFY(ImportCountIsOne());
}

void TestHighlightExporter::cancelAtTheRenameIsDecidedOnce_data()
{
    QTest::addColumn<QString>("holdAt");
    QTest::addColumn<bool>("cancelWins");
    // The cut is whole on the disk beside its name and has looked for a stop a last time.
    QTest::newRow("before the rename") << "flush" << true;
    // The cut has taken its name.
    QTest::newRow("after the rename") << "rename" << false;
}

void TestHighlightExporter::cancelAtTheRenameIsDecidedOnce()
{
    QFETCH(QString, holdAt);
    QFETCH(bool, cancelWins);
    m_log->Clear();
    QList<HlTranscodeAnalysisData> items = Records().mid(0, 1);
    const QString folder = m_dir.filePath(QString("race-%1").arg(holdAt));
    // Cancel is clicked while the cut's worker waits at the step.
    VarneskTest::CommitHold hold(holdAt, "/.KV_0501_HL1-");
    QVERIFY(Share(Exporter(), items, folder));
    ProgressDialog* dialog = Exporter()->GetProgressDialog();
    QVERIFY(QTest::qWaitFor([&hold]() { return hold.Held(); }, KTimeoutMs));
    dialog->findChild<QPushButton*>("btCancel")->click();
    QVERIFY(!dialog->isVisible());
    hold.Release();
    QVERIFY(WaitForEnd(Exporter()));
    // A cancel that came first leaves no movie behind; a cut that had taken its name keeps it.
    const QString destination = Exporter()->GetDestination();
    QCOMPARE(Entries(destination), cancelWins ? QStringList() : QStringList{"KV_0501_HL1.mp4"});
    if (!cancelWins)
        QCOMPARE(CutFault(items.first().outputPath, Records().first()), QString());
    QVERIFY(!m_log->Contains("cannot create"));
    QVERIFY(ImportCountIsOne());
}

void TestHighlightExporter::closeDuringTheCutsEndsTheProcess()
{
    const QString source = LongMovie();
    QVERIFY(!source.isEmpty());
    const QString chosen = m_dir.filePath("closed");
    QVERIFY(QDir().mkpath(chosen));
    VarneskTest::ClosingCopy program;
    QVERIFY(program.Start({"--close-during-cuts", source, chosen}));
    QVERIFY2(program.WaitForLine(), program.Output().constData());
    QVERIFY2(program.WaitForEnd(), program.Output().constData());
    const qint64 closingMs = program.ClosingMs();
    qInfo().noquote() << QString("close during two 10 s cuts of a 1080p movie: the program ended %1 ms after the "
                                 "request (wall clock)")
                             .arg(closingMs);
    QVERIFY2(program.EndedWell(), program.Output().constData());
    // The dated folder holds neither a movie nor a partial file, and nothing is remembered as
    // unfinished.
    const QStringList folders = Folders(chosen);
    QCOMPARE(folders.size(), 1);
    QCOMPARE(Entries(QDir(chosen).filePath(folders.first())), QStringList());
    QSettings store;
    store.sync();
    QCOMPARE(store.value("unfinished-files").toStringList(), QStringList());
    QVERIFY2(closingMs < VarneskTest::ScaledMs(2000), qPrintable(QString::number(closingMs)));
}

void TestHighlightExporter::killDuringTheCutsLeavesNothingAfterTheNextStart()
{
    const QString source = LongMovie();
    QVERIFY(!source.isEmpty());
    const QString chosen = m_dir.filePath("killed");
    QVERIFY(QDir().mkpath(chosen));
    // Beside it, folders of the same form that the export did not make: an empty one and one
    // holding a movie, both the user's.
    const QString usersEmpty = QDir(chosen).filePath("20200101_101010");
    const QString usersFull = QDir(chosen).filePath("20200101_101011");
    QVERIFY(QDir().mkpath(usersEmpty) && QDir().mkpath(usersFull));
    QVERIFY(QFile::copy(source, QDir(usersFull).filePath("KV_0001_HL1.mp4")));
    VarneskTest::ClosingCopy program;
    QVERIFY(program.Start({"--kill-during-cuts", source, chosen}));
    QVERIFY2(program.WaitForLine("CUTTING"), program.Output().constData());
    ::kill(pid_t(program.Process().processId()), SIGKILL);
    QVERIFY(program.Process().waitForFinished(VarneskTest::ScaledMs(10000)));
    const QStringList folders = Folders(chosen);
    QCOMPARE(folders.size(), 3);
    const QString dated = QDir(chosen).filePath(folders.last());
    QVERIFY2(!Entries(dated).isEmpty(), qPrintable(dated));

    // The next start: the partial files go, and with them the folder the export made.
    const QStringList removed = LeftoverFiles::RemoveLeftovers(QDir::tempPath(), {"story-export-"});
    QVERIFY2(removed.contains(dated), qPrintable(removed.join(' ')));
    QCOMPARE(Folders(chosen), QStringList({"20200101_101010", "20200101_101011"}));
    QCOMPARE(Entries(usersFull), QStringList({"KV_0001_HL1.mp4"}));
    // Done with: remembered no longer (exports of this test process may still be).
    QSettings store;
    store.sync();
    QVERIFY(store.value("made-folders").toStringList().filter(chosen).isEmpty());
    QVERIFY(store.value("unfinished-files").toStringList().filter(chosen).isEmpty());
}

void TestHighlightExporter::cardThatStopsAnsweringHoldsNeitherCancelNorClose()
{
    // The movie on a card of the test's own whose reads of the highlight's middle never come
    // back until the card is gone.
    const QString source = LongMovie();
    QVERIFY(!source.isEmpty());
    const QString cardSource = m_dir.filePath("dead-card-source");
    const QString card = m_dir.filePath("dead-card");
    QVERIFY(QDir().mkpath(cardSource) && QDir().mkpath(card));
    QVERIFY(QFile::copy(source, QDir(cardSource).filePath("KV_0700.MP4")));
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = "KV_0700.MP4";
    options.blockingRanges << VarneskTest::PacketBytes(source, 4.0, 5.0);
    QVERIFY(options.blockingRanges.first().second > options.blockingRanges.first().first);
    const QString movie = QDir(card).filePath("KV_0700.MP4");

    for (const QString& how : {QString("cancel"), QString("close")}) {
        auto fuse = std::make_unique<VarneskTest::FuseFolder>(cardSource, card, options);
        if (!fuse->IsMounted())
            QSKIP(qPrintable(fuse->Problem()));
        // A program that waits for the card for good fails here instead of hanging.
        fuse->UnmountAfter(15000);
        auto* exporter = how == "close" ? new HighlightExporter(m_window.get()) : Exporter();
        QList<HlTranscodeAnalysisData> items{Record(movie, 3.0, 6.0)};
        QVERIFY(Share(exporter, items, m_dir.filePath("dead-card-" + how)));
        // The records handed in now hold the export's control, as the cut does.
        items.clear();
        const QString destination = exporter->GetDestination();
        QTRY_VERIFY_WITH_TIMEOUT(fuse->ReadIsBlocked(), KTimeoutMs);

        QElapsedTimer clock;
        clock.start();
        if (how == "cancel") {
            exporter->GetProgressDialog()->findChild<QPushButton*>("btCancel")->click();
            QVERIFY(WaitForEnd(exporter));
            QVERIFY(ImportCountIsOne());
        } else {
            delete exporter;
            m_window->EnableImport(true);
        }
        const qint64 endedMs = clock.elapsed();
        qInfo().noquote() << QString("%1 while a read of the card does not come back: done after %2 ms")
                                 .arg(how)
                                 .arg(endedMs);
        QVERIFY2(endedMs < VarneskTest::ScaledMs(2000), qPrintable(QString::number(endedMs)));
        QCOMPARE(ExportControl::ExportsLeftBehind(), 1);

        // The card goes: the cut left behind ends, fails and removes its partial file.
        fuse.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ExportControl::ExportsLeftBehind(), 0, KTimeoutMs);
        QCOMPARE(Entries(destination), QStringList());
    }
}

void TestHighlightExporter::cutIsFlushedBeforeItTakesItsName()
{
    QStringList events;
    std::mutex mutex;
    FileCommit::SetObserver([&](const QString& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events << event;
    });
    QList<HlTranscodeAnalysisData> items = Records().mid(0, 1);
    const bool shared = Share(Exporter(), items, m_dir.filePath("flushed"));
    const bool ended = WaitForEnd(Exporter());
    FileCommit::SetObserver(nullptr);
    QVERIFY(shared && ended);
    const QString movie = items.first().outputPath;
    QVERIFY(QFileInfo::exists(movie));
    QCOMPARE(VarneskTest::CommitFault(events, movie), QString());
}

namespace {

// The program's part of closeDuringTheCutsEndsTheProcess: the window cuts two highlights of the
// long movie into the folder and is closed (and the question answered Yes) once a cut runs.
// With `kill`, the part of killDuringTheCutsLeavesNothingAfterTheNextStart: it only says that a
// cut runs and goes on until the test kills it.
int CloseDuringCuts(const QString& source, const QString& folder, bool kill)
{
    int result = 1;
    {
        auto window = VarneskTest::MakeMainWindowOverFolderDisks();
        window->show();
        HighlightExporter* exporter = window->GetHighlightExporter();
        QList<HlTranscodeAnalysisData> items{Record(source, 0.0, 10.0), Record(source, 1.0, 11.0)};
        {
            FolderDialogAnswerer answerer(folder);
            exporter->ShareHighlights(items);
            if (!answerer.Answered() || !exporter->IsWorkInProgress())
                return 2;
        }
        const QString destination = exporter->GetDestination();
        // Once the first cut has begun to write.
        VarneskTest::WhenReached(
            window.get(), [destination]() { return !Entries(destination).isEmpty(); }, kill ? "CUTTING" : "CLOSING",
            [&]() {
                if (kill)
                    return;
                VarneskTest::AnswerPopUp(window.get(), "Yes");
                window->close();
            });
        result = QApplication::exec();
    }
    ExportControl::SetExitCode(result);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    const bool kill = argc > 3 && QByteArray(argv[1]) == "--kill-during-cuts";
    if (argc > 3 && (kill || QByteArray(argv[1]) == "--close-during-cuts")) {
        // In the environment of the test that started it.
        OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
        VideoFilesManager::Instance();
        const int result =
            CloseDuringCuts(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), kill);
        VideoFilesManager::Release();
        return result;
    }
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestHighlightExporter test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_highlightexporter.moc"
