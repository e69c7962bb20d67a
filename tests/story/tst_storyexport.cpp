#include "CameraMp4Fixture.h"
#include "ClosingCopy.h"
#include "ClosingWindow.h"
#include "CommitHold.h"
#include "FolderDialogAnswerer.h"
#include "FolderDiskWindow.h"
#include "FuseFolder.h"
#include "GuiStallProbe.h"
#include "HighlightExporter.h"
#include "HighlightTestMedia.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "DbManager.h"
#include "MainWindow.h"
#include "MovieFixture.h"
#include "MyMovieView.h"
#include "OstrelMorvelApp.h"
#include "MovieInfo.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "CrashTrace.h"
#include "QuitSignalWatcher.h"
#include "SkinRides.h"
#include "StoryManager.h"
#include "StoryState.h"
#include "StoryView.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "TmpfsVolume.h"
#include "VideoFilesManager.h"
#include "WindowManagerClose.h"
#include "X11Windows.h"
#include "private/StoryExport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

using Varnesk::HighlightExporter;
using Varnesk::HlTranscodeAnalysisData;
using Varnesk::LibraryHighlight;
using Varnesk::MainWindow;
using Varnesk::OstrelMorvelSettings;
using Varnesk::PopUpDialog;
using Varnesk::ProgressDialog;
using Varnesk::StoryExport;
using Varnesk::StoryManager;
using VarneskTest::CameraHighlight;
using VarneskTest::RmsLevel;
using VarneskTest::ScaledMs;

namespace {

const quint32 KJan2024 = 3786912000u;
const char KRideVideo[] = "KV_0001.MP4"; // 10 s: a highlight from 1 s to 4 s
const char KMutedVideo[] = "KV_0002.MP4"; // 10 s with sensor data: a highlight from 2 s to 4 s
const char KLongVideo[] = "KV_0003.MP4"; // 60 s time lapse: a highlight over all of it

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// What a destination held before an export that must keep it or replace it whole.
const QByteArray KMadeBefore("the movie made before");

// The file `name` in a new folder, holding KMadeBefore; empty when it cannot be written.
QString WriteMadeBefore(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(KMadeBefore) != KMadeBefore.size())
        return {};
    return path;
}

// The picture at this time as 8-bit grey values, width x height of them.
QByteArray GreyPicture(const QString& path, double at)
{
    QByteArray output;
    VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-ss", QString::number(at), "-i", path,
                                       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                            &output, 60000);
    return output;
}

// The mean difference of two grey pictures of 160 x 90 in one quarter (0 top left, 1 top
// right, 2 bottom left, 3 bottom right).
double QuarterDifference(const QByteArray& a, const QByteArray& b, int quarter)
{
    const int width = 160, height = 90;
    if (a.size() != width * height || b.size() != width * height)
        return -1;
    double sum = 0;
    int count = 0;
    for (int y = (quarter / 2) * height / 2; y < (quarter / 2 + 1) * height / 2; ++y) {
        for (int x = (quarter % 2) * width / 2; x < (quarter % 2 + 1) * width / 2; ++x) {
            sum += std::abs(int(uchar(a[y * width + x])) - int(uchar(b[y * width + x])));
            ++count;
        }
    }
    return sum / count;
}

} // namespace

class TestStoryExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void exportWritesOneMovie();
    void cancelDuringTheCutsKeepsTheDestination();
    void createAnswersAtOnce();
    void createAsksAboutMissingClips();
    void failureKeepsTheDestination();
    void cancelDuringTheJoinKeepsTheDestination();
    void cancelAtTheRenameIsDecidedOnce_data();
    void cancelAtTheRenameIsDecidedOnce();
    void escapeAndWindowCloseCancel_data();
    void escapeAndWindowCloseCancel();
    void readErrorKeepsTheDestination();
    void failurePopUpSaysWhy_data();
    void failurePopUpSaysWhy();
    void highlightExportBesideACancelledStory();
    void closeDuringTheExportEndsAtOnce_data();
    void closeDuringTheExportEndsAtOnce();
    void textsAreTranslated_data();
    void textsAreTranslated();
    // Last: the editor goes while its export runs, so Import stays taken.
    void editorDestroyedWhileTranscoding();

private:
    LibraryHighlight H(const QString& name) const;
    // An export held by this editor widget, with the window's import switch as the editor
    // lends it.
    StoryExport* MakeExport(QWidget* editor);
    // Waits until the export's work has begun: the sources are read off the window's thread,
    // then the progress dialog shows and File > Import is taken.
    bool WaitForProgress() const;
    // Answers the next save dialog with this file name in the folder (an empty name
    // rejects it) and writes down the file name and folder it proposed.
    void AnswerSaveDialog(const QString& folder, const QString& name);
    // Clicks Cancel on the running export's progress dialog and gives that dialog; notes
    // whether the export was running.
    ProgressDialog* CancelExport(bool* wasRunning);
    // Clicks the button with this text on the next pop-up that shows; records its title, its
    // message and its visible buttons (with VARNESK_GRAB_DIR set, also saves a picture of it
    // there, named after its title). The watch stops once it clicked; deleting it stops it
    // before.
    QTimer* AnswerNextPopUp(const QString& buttonText);
    // Starts the test's own X server; its display (":N"), empty when it cannot be started.
    QString StartXServer();
    bool ImportEnabled() const { return m_window->findChild<QAction*>("actionImport")->isEnabled(); }
    // The library's folder served by a file system of the test's own whose reads of the ride's
    // movie fail from 2 s to 3 s of its pictures (inside its highlight); null when the test
    // was skipped or failed.
    std::unique_ptr<VarneskTest::FuseFolder> MountFailingRide();
    // What an export left in the test's temporary folder (the window's own services keep
    // folders there as well).
    QStringList ExportTemporaries() const
    {
        return Entries(m_tmp).filter(QRegularExpression("^story-export|^trhl"));
    }

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    // The export as the story editor holds it: a child of the editor's widget.
    std::unique_ptr<QWidget> m_editor;
    StoryExport* m_export = nullptr;
    VarneskTest::HighlightTestMedia m_media;
    QTemporaryDir m_dir;
    QString m_tmp;
    QString m_music;
    QString m_proposedName;
    QString m_proposedFolder;
    QStringList m_popUps;
    QStringList m_popUpMessages;
    QStringList m_popUpButtons;
    bool m_bigStorySaved = false;
    // An X server of the test's own for the programs it closes as a window manager does.
    QProcess m_xServer;
    QString m_display;
};

QString TestStoryExport::StartXServer()
{
    m_xServer.setProcessChannelMode(QProcess::SeparateChannels);
    m_xServer.setStandardErrorFile(QProcess::nullDevice());
    // Without a reset when its last client goes: the copies the test starts connect one after
    // the other, and one that connects while the server resets waits for the reset (tens of
    // seconds on a busy machine) or is refused.
    m_xServer.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"});
    if (!m_xServer.waitForStarted(ScaledMs(10000)))
        return {};
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && m_xServer.state() == QProcess::Running && clock.elapsed() < ScaledMs(30000)) {
        m_xServer.waitForReadyRead(VarneskTest::ScaledMs(100));
        number += m_xServer.readAllStandardOutput();
    }
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        // A server that did not say its display in time is not the next row's.
        m_xServer.kill();
        m_xServer.waitForFinished(ScaledMs(10000));
        return {};
    }
    return QString(":%1").arg(display);
}

LibraryHighlight TestStoryExport::H(const QString& name) const
{
    return m_media.Highlights(m_window->GetLocalLibrary(), name).value(0);
}

StoryExport* TestStoryExport::MakeExport(QWidget* editor)
{
    auto* exporter = new StoryExport(m_window.get(), m_window->GetStoryManager(), editor);
    MainWindow* window = m_window.get();
    connect(exporter, &StoryExport::ImportTaken, window, [window]() { window->EnableImport(false); });
    connect(exporter, &StoryExport::ImportGivenBack, window, [window]() { window->EnableImport(true); });
    return exporter;
}

bool TestStoryExport::WaitForProgress() const
{
    return QTest::qWaitFor(
        [this]() {
            return !ImportEnabled() && m_export->GetProgressDialog() && m_export->GetProgressDialog()->isVisible();
        },
        30000);
}

void TestStoryExport::AnswerSaveDialog(const QString& folder, const QString& name)
{
    QTimer::singleShot(0, this, [this, folder, name]() {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        m_proposedFolder = dialog->directory().absolutePath();
        m_proposedName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        // The dialog's own question about a typed name that exists is not this test's.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog->setDirectory(folder);
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

ProgressDialog* TestStoryExport::CancelExport(bool* wasRunning)
{
    ProgressDialog* dialog = m_export->GetProgressDialog();
    *wasRunning = m_export->IsExportStoryInProgress();
    dialog->findChild<QPushButton*>("btCancel")->click();
    return dialog;
}

QTimer* TestStoryExport::AnswerNextPopUp(const QString& buttonText)
{
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [this, timer, buttonText]() {
        PopUpDialog* box = PopUpDialog::ActivePopUp();
        if (!box || !box->isVisible())
            return;
        QStringList shown;
        QPushButton* answer = nullptr;
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            shown << button->text();
            if (button->text() == buttonText)
                answer = button;
        }
        if (!answer)
            return;
        m_popUps << box->GetDialogTitle();
        const auto* message = box->findChild<QLabel*>("labelMessage");
        m_popUpMessages << (message ? QTextDocumentFragment::fromHtml(message->text()).toPlainText() : QString());
        m_popUpButtons << shown.join('|');
        const QString folder = qEnvironmentVariable("VARNESK_GRAB_DIR");
        if (!folder.isEmpty())
            box->grab().save(QDir(folder).filePath(box->GetDialogTitle().toLower().replace(' ', '-') + ".png"));
        timer->deleteLater();
        answer->click();
    });
    timer->start();
    return timer;
}

void TestStoryExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A temporary folder of this test only, so that what an export leaves there can be seen.
    m_tmp = m_dir.filePath("tmp");
    QVERIFY(QDir().mkpath(m_tmp));
    qputenv("TMPDIR", QFile::encodeName(m_tmp));
    m_log = std::make_unique<LogCapture>();
    Q_INIT_RESOURCE(kvskin);
    QVERIFY(SkinRides::PinSkinFont());

    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
    QVERIFY(m_media.SetFolder(QDir(settings->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    m_media.Write(KRideVideo, KJan2024, {CameraHighlight::Make(0, 2, 1.0f, 4.0f)}, 10);
    m_media.Write(KMutedVideo, KJan2024 + 600, {CameraHighlight::Make(0, 2, 2.0f, 4.0f)}, 10, 20, 2);
    m_media.Write(KLongVideo, KJan2024 + 1200, {CameraHighlight::Make(0, 2, 0.0f, 59.0f)}, 60, 20, -1, "time_lapse");
    QVERIFY(m_media.AddToDatabase(settings->AppDataPath()));
    // A soundtrack with a 1 kHz beep at each whole second.
    m_music = m_dir.filePath("beeps.mp3");
    QVERIFY(VarneskTest::MakeMovie(
        m_music, {"-f", "lavfi", "-i",
                  "aevalsrc=exprs=if(lt(mod(t\\,1)\\,0.05)\\,0.8*sin(2*PI*1000*t)\\,0):s=44100:d=20", "-ac", "2",
                  "-c:a", "libmp3lame", "-b:a", "128k"}));

    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    QSignalSpy highlightsLoaded(m_window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    QVERIFY(highlightsLoaded.wait(VarneskTest::ScaledMs(60000)));
    for (const char* name : {KRideVideo, KMutedVideo, KLongVideo})
        QVERIFY2(H(name).GetTag().end > 0, name);
    QVERIFY(ImportEnabled());
    m_editor = std::make_unique<QWidget>();
    m_export = MakeExport(m_editor.get());
}

void TestStoryExport::cleanupTestCase()
{
    if (m_xServer.state() != QProcess::NotRunning) {
        m_xServer.terminate();
        if (!m_xServer.waitForFinished(ScaledMs(10000)))
            m_xServer.kill();
    }
    m_editor.reset();
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

void TestStoryExport::init()
{
    m_popUps.clear();
    m_popUpMessages.clear();
    m_popUpButtons.clear();
    m_window->GetStoryManager()->StartOver();
    m_window->GetStoryManager()->SetMusicFilePath(QString());
}

void TestStoryExport::exportWritesOneMovie()
{
    StoryManager* story = m_window->GetStoryManager();
    // A 3.0 s item with its sound, a muted 2.0 s item with a speed overlay, the outro.
    story->AddHighlightsToStory({H(KRideVideo), H(KMutedVideo)});
    story->MuteHighlight(1, true);
    story->SetHighlightOverlay(1, KVSkinLib::OTSpeed, {KVSkinLib::OTSpeed}, KVSkinLib::BottomLeft);
    story->SetMusicFilePath(m_music);
    story->SetOutroOn(true);
    story->SetStoryName("Sea/Sky");
    // The export reads the outro's length itself when the model has not read it yet.
    QString outroPath;
    QVERIFY(StoryManager::GetOutroFilePath(outroPath));
    Varnesk::MovieInfo outroInfo;
    QVERIFY(outroInfo.Load(outroPath, false));
    const double outro = outroInfo.DurationSeconds();
    QVERIFY(outro > 0);

    const QString folder = m_dir.filePath("Поездка вниз");
    QVERIFY(QDir().mkpath(folder));
    AnswerSaveDialog(folder, "Ride");
    m_export->CreateStory();
    QCOMPARE(m_proposedName, QString("Sea-Sky.MP4"));
    QCOMPARE(m_proposedFolder, QDir(OstrelMorvelSettings::Current()->StoriesPath()).absolutePath());
    QVERIFY(m_export->IsExportStoryInProgress());
    QVERIFY(WaitForProgress());

    ProgressDialog* progress = m_export->GetProgressDialog();
    QCOMPARE(progress->GetTitle(), QString("CREATING YOUR STORY"));
    // 100 per second: 300 for the first item; 2 s with an overlay count 400, twice for its
    // silent track; the outro's own length; 5 % on top.
    const int budget = int((300 + 800 + 100 * float(outro)) * 1.05);
    QVERIFY2(std::abs(progress->GetMaximum() - budget) <= 1, qPrintable(QString::number(progress->GetMaximum())));
    QTRY_VERIFY_WITH_TIMEOUT(progress->IsFinishedState(), VarneskTest::ScaledMs(120000));
    QVERIFY(!m_export->IsExportStoryInProgress());
    QCOMPARE(progress->Value(), progress->GetMaximum());
    QVERIFY(ImportEnabled());
    QVERIFY(m_popUps.isEmpty());
    QCOMPARE(OstrelMorvelSettings::Current()->GetStoriesExportPath(), QDir(folder).absolutePath());

    // Only the movie in the folder and nothing of the export in the temporary folder.
    const QString movie = QDir(folder).filePath("Ride.MP4");
    QCOMPARE(Entries(folder), QStringList{"Ride.MP4"});
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    const QJsonObject probe = VarneskTest::ProbeMovie(movie);
    QStringList codecs;
    for (const QJsonValue& stream : probe.value("streams").toArray())
        codecs << stream.toObject().value("codec_name").toString();
    QCOMPARE(codecs, (QStringList{"h264", "aac"}));
    const QJsonObject video = probe.value("streams").toArray().at(0).toObject();
    QCOMPARE(video.value("width").toInt(), 160);
    QCOMPARE(video.value("height").toInt(), 90);
    const double length = probe.value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - (5.0 + outro)) <= 0.15, qPrintable(QString::number(length)));
    // The soundtrack's beeps under the items; the outro keeps its own sound, about as loud as
    // the story it ends: never louder than the story's body, and still heard.
    const double body = RmsLevel(movie, 0.0, 5.0);
    const double ending = RmsLevel(movie, 5.2, 5.0 + outro - 0.2);
    QVERIFY2(body > -40, qPrintable(QString::number(body)));
    QVERIFY2(ending <= body + 3 && ending >= body - 12, qPrintable(QString("%1 %2").arg(body).arg(ending)));
    // In the muted item (story 3.0 s to 5.0 s, its video's 2.0 s to 4.0 s) the speed overlay
    // is painted into the bottom left corner; the opposite corner is the source's picture.
    const QByteArray exported = GreyPicture(movie, 4.05);
    const QByteArray source = GreyPicture(m_media.Path(KMutedVideo), 3.05);
    const double overlayCorner = QuarterDifference(exported, source, 2);
    const double otherCorner = QuarterDifference(exported, source, 1);
    QVERIFY2(otherCorner >= 0 && otherCorner < 6 && overlayCorner > otherCorner + 4,
             qPrintable(QString("%1 %2").arg(overlayCorner).arg(otherCorner)));
}

void TestStoryExport::createAnswersAtOnce()
{
    // Twenty items over two videos: from the save dialog's answer to the shown progress
    // dialog the window goes on answering.
    StoryManager* story = m_window->GetStoryManager();
    QList<LibraryHighlight> items;
    for (int i = 0; i < 20; ++i)
        items << H(i % 2 == 0 ? KRideVideo : KMutedVideo);
    story->AddHighlightsToStory(items);
    story->SetOutroOn(false);
    // The folder the save dialog proposes next stays as the other cases expect it.
    const QString exportFolder = OstrelMorvelSettings::Current()->GetStoriesExportPath();
    auto keepFolder = qScopeGuard([exportFolder] { OstrelMorvelSettings::Current()->SetStoriesExportPath(exportFolder); });
    // The GUI thread's own time (without its waits for a processor of a busy machine) between
    // two turns of its event loop.
    VarneskTest::GuiStallProbe probe;
    const QString folder = m_dir.filePath("answers");
    QVERIFY(QDir().mkpath(folder));
    QTimer::singleShot(0, this, [this, folder, &probe]() {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog->setDirectory(folder);
        dialog->selectFile("Answers.MP4");
        probe.Start();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    m_export->CreateStory();
    QVERIFY(WaitForProgress());
    probe.Stop();
    const qint64 stall = probe.LongestOwnGapMs();
    qInfo().noquote() << QString("Create on a 20-item story: longest stall %1 ms up to the progress dialog").arg(stall);
    bool wasRunning = false;
    CancelExport(&wasRunning);
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress(), VarneskTest::ScaledMs(30000));
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    QVERIFY(m_popUps.isEmpty() && !PopUpDialog::ActivePopUp());
    QVERIFY2(stall < VarneskTest::ScaledMs(300), qPrintable(QString("a stall of %1 ms").arg(stall)));
}

void TestStoryExport::createAsksAboutMissingClips()
{
    // A saved story of two items: the first item's highlight is gone from its video (as after
    // the camera rewrote its table), so a model restoring it holds that item offline. Its video
    // is still there: an export that took the saved values would be two seconds longer. The
    // window's story is written first, so that its pending save cannot replace this one.
    auto* database = m_window->findChild<Varnesk::DbManager*>();
    QVERIFY(database);
    m_window->GetStoryManager()->SaveContext();
    {
        StoryManager saved(m_window->GetLocalLibrary(), database, nullptr);
        saved.LoadSavedStoryContext();
        saved.StartOver();
        saved.AddHighlightsToStory({H(KMutedVideo), H(KRideVideo)});
        saved.SetOutroOn(false);
        saved.SetStoryName("Missing");
        saved.SaveContext();
    }
    QCOMPARE(VarneskTest::Sql(database->GetDbFilepath(),
                              "update story_highlight set highlight_id = '{00000000-0000-0000-0000-0000000000aa}' "
                              "where order_num = 0; select count(*) from story_highlight"),
             QString("2"));
    StoryManager story(m_window->GetLocalLibrary(), database, nullptr);
    // The saved story leaves with the case: the window's story (empty) is what is saved.
    auto forget = qScopeGuard([&story]() {
        story.StartOver();
        story.SaveContext();
    });
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetHighlightCount(), 2);
    QCOMPARE(story.GetOfflineItemCount(), 1);
    QVERIFY(story.GetHighlightAt(0).offline);
    QVERIFY(!story.GetHighlightAt(1).offline);
    auto editor = std::make_unique<QWidget>();
    auto* exporter = new StoryExport(m_window.get(), &story, editor.get());

    // Cancel: Create ends there, without a save dialog or an export. The save dialog is
    // watched for rather than expected: it can only follow the question.
    int saveDialogs = 0;
    QString saveAs;
    QTimer saveDialog;
    saveDialog.setInterval(20);
    connect(&saveDialog, &QTimer::timeout, this, [&saveDialogs, &saveAs]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (saveAs.isEmpty()) {
            ++saveDialogs;
            dialog->reject();
            return;
        }
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        // The dialog may still be setting up its own proposal: the name is given until the
        // dialog holds it, and only then accepted. The folder is given once: each change of
        // folder starts reading it again, and a busy machine would finish that reading after
        // the next tick gave the folder again, and so on without end.
        const QString folder = QFileInfo(saveAs).absolutePath();
        if (QDir::cleanPath(dialog->directory().absolutePath()) != QDir::cleanPath(folder))
            dialog->setDirectory(folder);
        if (QDir::cleanPath(dialog->selectedFiles().value(0)) != QDir::cleanPath(saveAs)) {
            dialog->selectFile(QFileInfo(saveAs).fileName());
            return;
        }
        ++saveDialogs;
        QMetaObject::invokeMethod(dialog, "accept");
    });
    saveDialog.start();
    // Answers that were not given end with the case.
    QList<QPointer<QTimer>> answers;
    auto stopAnswers = qScopeGuard([&answers]() {
        for (const QPointer<QTimer>& timer : answers)
            delete timer.data();
    });
    answers << AnswerNextPopUp("Cancel");
    const int starts = m_log->Text().count("StoryExportChain::Start");
    exporter->CreateStory();
    QCOMPARE(m_popUps, QStringList{"CLIPS MISSING"});
    QCOMPARE(m_popUpMessages, QStringList{"1 clips of this story are missing: export the rest?"});
    QCOMPARE(m_popUpButtons, QStringList{"Cancel|Export"});
    QCOMPARE(saveDialogs, 0);
    QVERIFY(!exporter->IsExportStoryInProgress());
    QCOMPARE(m_log->Text().count("StoryExportChain::Start"), starts);

    // Export: the save dialog follows and the movie holds the reachable item alone.
    m_popUps.clear();
    answers << AnswerNextPopUp("Export");
    const QString folder = m_dir.filePath("missing-clips-movie");
    QVERIFY(QDir().mkpath(folder));
    saveAs = QDir(folder).filePath("Rest.MP4");
    exporter->CreateStory();
    saveDialog.stop();
    QCOMPARE(m_popUps, QStringList{"CLIPS MISSING"});
    QCOMPARE(saveDialogs, 1);
    QVERIFY(exporter->IsExportStoryInProgress());
    // A failure would show its pop-up: answered, so that the case ends and tells it.
    answers << AnswerNextPopUp("OK");
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->IsExportStoryInProgress(), VarneskTest::ScaledMs(120000));
    QCOMPARE(m_popUps, QStringList{"CLIPS MISSING"});
    QVERIFY(exporter->GetProgressDialog() && exporter->GetProgressDialog()->IsFinishedState());
    QCOMPARE(Entries(folder), QStringList{"Rest.MP4"});
    const QJsonObject probe = VarneskTest::ProbeMovie(QDir(folder).filePath("Rest.MP4"));
    const double length = probe.value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - 3.0) <= 0.15, qPrintable(QString::number(length)));
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    // The offline item stays in the story as it was.
    QCOMPARE(story.GetOfflineItemCount(), 1);
}

void TestStoryExport::cancelDuringTheCutsKeepsTheDestination()
{
    StoryManager* story = m_window->GetStoryManager();
    // A long time-lapse item: it is cut and given a silent track before its transcode.
    story->AddHighlightsToStory({H(KLongVideo)});
    story->SetOutroOn(false);
    const QString folder = m_dir.filePath("cancel");
    const QString destination = WriteMadeBefore(folder, "Keep.MP4");
    QVERIFY(!destination.isEmpty());

    // Cancelled as soon as the time lapse's cut has begun: it goes through a cut and a silent
    // track before its transcode.
    ProgressDialog* cancelled = nullptr;
    bool wasRunning = false;
    const QRegularExpression transcodesEnded("StoryExportChain::OnJoinTranscodeFinished (ok|fail)");
    const int finished = m_log->Text().count(transcodesEnded);
    const int cuts = m_log->Text().count("trhl1_1.mp4");
    auto* watch = new QTimer(this);
    watch->setInterval(0);
    connect(watch, &QTimer::timeout, this, [&]() {
        if (m_log->Text().count("trhl1_1.mp4") == cuts)
            return;
        watch->deleteLater();
        cancelled = CancelExport(&wasRunning);
    });
    watch->start();
    AnswerSaveDialog(folder, "Keep.MP4");
    m_export->CreateStory();
    QTRY_VERIFY_WITH_TIMEOUT(cancelled, VarneskTest::ScaledMs(30000));
    QVERIFY(wasRunning);
    QVERIFY(!cancelled->isVisible());
    QVERIFY(ImportEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress(), VarneskTest::ScaledMs(30000));
    // The temporary folder goes once the last clip's worker has ended: whatever it reported
    // came before.
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    QCOMPARE(m_log->Text().count(transcodesEnded), finished);
    QVERIFY(m_popUps.isEmpty() && !PopUpDialog::ActivePopUp());
    QCOMPARE(Contents(destination), KMadeBefore);
    QCOMPARE(Entries(folder), QStringList{"Keep.MP4"});
    QVERIFY(ImportEnabled());
}

void TestStoryExport::failureKeepsTheDestination()
{
    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({H(KRideVideo)});
    story->SetOutroOn(false);
    // A soundtrack that cannot be read: the join fails once the clip is made.
    const QString noise = m_dir.filePath("noise.mp3");
    {
        QFile file(noise);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }
    story->SetMusicFilePath(noise);
    const QString folder = m_dir.filePath("failure");
    const QString destination = WriteMadeBefore(folder, "Ride.MP4");
    QVERIFY(!destination.isEmpty());

    // "Ride" means "Ride.MP4", which exists: the user is asked first, and "No" ends here.
    AnswerNextPopUp("No");
    AnswerSaveDialog(folder, "Ride");
    m_export->CreateStory();
    QCOMPARE(m_popUps, QStringList{"FILE ALREADY EXISTS"});
    QVERIFY(!m_export->IsExportStoryInProgress());
    QCOMPARE(Contents(destination), KMadeBefore);

    // "Yes": the export runs, its join fails, one pop-up; what was there stays.
    m_popUps.clear();
    AnswerNextPopUp("Yes");
    AnswerSaveDialog(folder, "Ride");
    m_export->CreateStory();
    QVERIFY(m_export->IsExportStoryInProgress());
    QVERIFY(WaitForProgress());
    AnswerNextPopUp("OK");
    QTRY_COMPARE_WITH_TIMEOUT(m_popUps.size(), 2, VarneskTest::ScaledMs(60000));
    QCOMPARE(m_popUps.last(), QString("OOPS, SOMETHING WENT WRONG"));
    QVERIFY(!m_export->GetProgressDialog()->isVisible());
    QVERIFY(ImportEnabled());
    QVERIFY(!m_export->IsExportStoryInProgress());
    QCOMPARE(Contents(destination), KMadeBefore);
    QCOMPARE(Entries(folder), QStringList{"Ride.MP4"});
    QTRY_COMPARE(ExportTemporaries(), QStringList());

    // A story item whose video is gone: the pop-up alone, before any progress is shown.
    story->StartOver();
    story->AddHighlightsToStory({H(KMutedVideo), H(KRideVideo)});
    // The progress pictures are read on the pool through the file manager: the video is let go
    // once none is on its way, or a late one would open it again.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(30000)));
    Varnesk::VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KMutedVideo));
    QVERIFY(QFile::remove(m_media.Path(KMutedVideo)));
    ProgressDialog* before = m_export->GetProgressDialog();
    m_popUps.clear();
    AnswerNextPopUp("OK");
    AnswerSaveDialog(folder, "Ride.MP4");
    m_export->CreateStory();
    QTRY_COMPARE_WITH_TIMEOUT(m_popUps, QStringList{"OOPS, SOMETHING WENT WRONG"}, VarneskTest::ScaledMs(30000));
    QCOMPARE(m_export->GetProgressDialog(), before);
    QVERIFY(!m_export->IsExportStoryInProgress());
    QVERIFY(ImportEnabled());
    QCOMPARE(Contents(destination), KMadeBefore);
    QCOMPARE(ExportTemporaries(), QStringList());

    // A story without items asks nothing.
    story->StartOver();
    m_export->CreateStory();
    QVERIFY(!QApplication::activeModalWidget());
}

void TestStoryExport::cancelDuringTheJoinKeepsTheDestination()
{
    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({H(KRideVideo)});
    story->SetMusicFilePath(m_music);
    story->SetOutroOn(true);
    const QString folder = m_dir.filePath("join");
    const QString destination = WriteMadeBefore(folder, "Joined.mp4");
    QVERIFY(!destination.isEmpty());

    // Cancelled once the join runs; meanwhile the destination is polled: it keeps the old
    // bytes all along.
    ProgressDialog* cancelled = nullptr;
    bool wasRunning = false;
    QStringList seen;
    const int started = m_log->Text().count("StoryExportChain::OnJoinTranscodeFinished ok");
    auto* watch = new QTimer(this);
    watch->setInterval(0);
    connect(watch, &QTimer::timeout, this, [&]() {
        if (cancelled) {
            const QString state = Contents(destination) == KMadeBefore ? "old" : "new";
            if (seen.isEmpty() || seen.last() != state)
                seen << state;
            if (!m_export->IsExportStoryInProgress())
                watch->deleteLater();
            return;
        }
        // The join has begun once it reserved its file beside the destination.
        if (m_log->Text().count("StoryExportChain::OnJoinTranscodeFinished ok") == started
            || Entries(folder).filter(QRegularExpression("^\\.Joined-")).isEmpty())
            return;
        cancelled = CancelExport(&wasRunning);
    });
    watch->start();
    AnswerSaveDialog(folder, "Joined.mp4");
    m_export->CreateStory();
    QTRY_VERIFY_WITH_TIMEOUT(cancelled, VarneskTest::ScaledMs(60000));
    QVERIFY(wasRunning);
    QVERIFY(!cancelled->isVisible());
    QVERIFY(ImportEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress(), VarneskTest::ScaledMs(60000));
    QTest::qWait(100);
    QVERIFY(m_popUps.isEmpty() && !PopUpDialog::ActivePopUp());
    QVERIFY(!cancelled->IsFinishedState());
    QCOMPARE(seen, QStringList{"old"});
    QCOMPARE(Entries(folder), QStringList{"Joined.mp4"});
    QCOMPARE(Contents(destination), KMadeBefore);
    QTRY_COMPARE(ExportTemporaries(), QStringList());
}

std::unique_ptr<VarneskTest::FuseFolder> TestStoryExport::MountFailingRide()
{
    // Over the library's folder: the ride's highlight is 1 s to 4 s of 10 s.
    const QString movie = m_media.Path(KRideVideo);
    const QString library = QFileInfo(movie).absolutePath();
    const QString copy = m_dir.filePath("library-copy");
    if (!QDir().mkpath(copy)) {
        QTest::qFail("no copy of the library", __FILE__, __LINE__);
        return nullptr;
    }
    for (const QFileInfo& file : QDir(library).entryInfoList(QDir::Files)) {
        if (!QFile::exists(QDir(copy).filePath(file.fileName()))
            && !QFile::copy(file.absoluteFilePath(), QDir(copy).filePath(file.fileName()))) {
            QTest::qFail("no copy of the library", __FILE__, __LINE__);
            return nullptr;
        }
    }
    // The bytes of its pictures from 2 s to 3 s: wherever the encoder put them, the export of
    // the highlight has to read them.
    const QPair<qint64, qint64> failing = VarneskTest::PacketBytes(movie, 2.0, 3.0);
    if (failing.second <= failing.first) {
        QTest::qFail("no packets between 2 s and 3 s", __FILE__, __LINE__);
        return nullptr;
    }
    VarneskTest::FuseFolder::Options options;
    options.failingFile = KRideVideo;
    options.failingRanges << failing;
    auto fuse = std::make_unique<VarneskTest::FuseFolder>(copy, library, options);
    if (!fuse->IsMounted()) {
        QTest::qSkip(qPrintable(fuse->Problem()), __FILE__, __LINE__);
        return nullptr;
    }
    return fuse;
}

void TestStoryExport::cancelAtTheRenameIsDecidedOnce_data()
{
    QTest::addColumn<QString>("holdAt");
    QTest::addColumn<bool>("cancelWins");
    // The movie is whole on the disk beside the destination; the join has looked for a stop a
    // last time.
    QTest::newRow("before the rename") << "flush" << true;
    // The movie has taken the destination's name; the join has not reported yet.
    QTest::newRow("after the rename") << "rename" << false;
}

void TestStoryExport::cancelAtTheRenameIsDecidedOnce()
{
    QFETCH(QString, holdAt);
    QFETCH(bool, cancelWins);
    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({H(KRideVideo)});
    story->SetOutroOn(false);
    const QString folder = m_dir.filePath("race-" + holdAt);
    const QString destination = WriteMadeBefore(folder, "Race.MP4");
    QVERIFY(!destination.isEmpty());

    // Cancel is clicked while the join's worker waits at the step.
    VarneskTest::CommitHold hold(holdAt, QDir(folder).filePath(".Race-"));
    const int tooLate = m_log->Text().count("the movie is being put in place");
    AnswerSaveDialog(folder, "Race.MP4");
    m_export->CreateStory();
    QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), ScaledMs(60000));
    bool wasRunning = false;
    ProgressDialog* dialog = CancelExport(&wasRunning);
    QVERIFY(wasRunning);
    hold.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress(), ScaledMs(60000));
    QTest::qWait(100);

    // Either the cancel won and nothing changed, or the movie is there and the user is told.
    QVERIFY(m_popUps.isEmpty() && !PopUpDialog::ActivePopUp());
    QVERIFY(ImportEnabled());
    QCOMPARE(Entries(folder), QStringList{"Race.MP4"});
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    if (cancelWins) {
        QVERIFY(!dialog->isVisible());
        QVERIFY(!dialog->IsFinishedState());
        QCOMPARE(Contents(destination), KMadeBefore);
        QCOMPARE(m_log->Text().count("the movie is being put in place"), tooLate);
    } else {
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->IsFinishedState());
        QCOMPARE(m_log->Text().count("the movie is being put in place"), tooLate + 1);
        const QJsonObject probe = VarneskTest::ProbeMovie(destination);
        const double length = probe.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(std::abs(length - 3.0) <= 0.15, qPrintable(QString::number(length)));
        dialog->findChild<QPushButton*>("btOK")->click();
        QVERIFY(!dialog->isVisible());
    }
}

void TestStoryExport::escapeAndWindowCloseCancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("window manager") << "window manager";
}

void TestStoryExport::escapeAndWindowCloseCancel()
{
    QFETCH(QString, how);
    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({H(KLongVideo)});
    story->SetOutroOn(false);
    const QString folder = m_dir.filePath("away-" + how);
    const QString destination = WriteMadeBefore(folder, "Away.MP4");
    QVERIFY(!destination.isEmpty());
    AnswerSaveDialog(folder, "Away.MP4");
    m_export->CreateStory();
    QVERIFY(WaitForProgress());
    ProgressDialog* dialog = m_export->GetProgressDialog();
    const int cancels = m_log->Text().count("StoryExport::OnJoinCanceled");

    // As the dialog's Cancel: the export stops, the dialog goes, the old movie stays.
    QVERIFY(VarneskTest::BackOutOfProgress(dialog, how));
    QTRY_COMPARE(m_log->Text().count("StoryExport::OnJoinCanceled"), cancels + 1);
    QVERIFY(!dialog->isVisible());
    QVERIFY(ImportEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress(), ScaledMs(60000));
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    QTest::qWait(100);
    QVERIFY(!dialog->isVisible() && !dialog->IsFinishedState());
    QVERIFY(m_popUps.isEmpty() && !PopUpDialog::ActivePopUp());
    QCOMPARE(Contents(destination), KMadeBefore);
    QCOMPARE(Entries(folder), QStringList{"Away.MP4"});
}

void TestStoryExport::readErrorKeepsTheDestination()
{
    const QString movie = m_media.Path(KRideVideo);
    auto fuse = MountFailingRide();
    if (!fuse)
        return;

    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({H(KRideVideo)});
    story->SetOutroOn(false);
    const QString folder = m_dir.filePath("readerror");
    const QString destination = WriteMadeBefore(folder, "Story.MP4");
    QVERIFY(!destination.isEmpty());
    const int errors = m_log->Text().count("reading " + movie + " failed");
    AnswerNextPopUp("OK");
    AnswerSaveDialog(folder, "Story.MP4");
    m_export->CreateStory();
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress() && !m_popUps.isEmpty(), VarneskTest::ScaledMs(60000));
    QCOMPARE(m_popUps, QStringList{"OOPS, SOMETHING WENT WRONG"});
    QVERIFY(m_log->Text().count("reading " + movie + " failed") > errors);
    QCOMPARE(Entries(folder), QStringList{"Story.MP4"});
    QCOMPARE(Contents(destination), KMadeBefore);
    QTRY_COMPARE(ExportTemporaries(), QStringList());

    // A highlight export of the same range: its cut fails and leaves nothing behind.
    HighlightExporter* exporter = m_window->GetHighlightExporter();
    HlTranscodeAnalysisData record;
    record.sourcePath = movie;
    record.start = record.startOriginal = 1.0;
    record.end = record.endOriginal = 4.0;
    const auto exportHighlight = [&](const QString& chosen) {
        QList<HlTranscodeAnalysisData> items{record};
        VarneskTest::FolderDialogAnswerer answerer(chosen);
        exporter->ShareHighlights(items);
        return answerer.Answered()
               && QTest::qWaitFor([&] { return !exporter->IsWorkInProgress() && ImportEnabled(); }, 60000);
    };
    QVERIFY(exportHighlight(m_dir.filePath("readerror-highlights")));
    QVERIFY(m_log->Contains("HighlightExporter::CutHighlight: failed to cut highlight from video: " + movie));
    QCOMPARE(Entries(exporter->GetDestination()), QStringList());

    // The same exports from the intact file succeed.
    fuse.reset();
    m_popUps.clear();
    AnswerSaveDialog(folder, "Story.MP4");
    m_export->CreateStory();
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress(), VarneskTest::ScaledMs(60000));
    QVERIFY(m_popUps.isEmpty());
    QCOMPARE(Entries(folder), QStringList{"Story.MP4"});
    const double length =
        VarneskTest::ProbeMovie(destination).value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - 3.0) <= 0.15, qPrintable(QString::number(length)));
    QVERIFY(exportHighlight(m_dir.filePath("readerror-highlights")));
    const QStringList cuts = Entries(exporter->GetDestination());
    QCOMPARE(cuts, QStringList{QFileInfo(movie).baseName() + "_HL1.mp4"});
    QCOMPARE(VarneskTest::DecodeErrors(QDir(exporter->GetDestination()).filePath(cuts.first())), QByteArray());
}

void TestStoryExport::failurePopUpSaysWhy_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a story video fails to read") << "read";
    QTest::newRow("the destination's disk is full") << "full";
    QTest::newRow("gauges on a video without sensor data") << "sensor";
}

void TestStoryExport::failurePopUpSaysWhy()
{
    QFETCH(QString, fault);
    const QString movie = m_media.Path(KRideVideo);
    const QString folder = m_dir.filePath("why-" + fault);
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<VarneskTest::FuseFolder> fuse;
    std::unique_ptr<VarneskTest::TmpfsVolume> volume;
    QString cause;
    if (fault == "read") {
        fuse = MountFailingRide();
        if (!fuse)
            return;
        cause = QString("The file \"%1\" could not be read.").arg(movie);
    } else if (fault == "sensor") {
        cause = QString("The sensor data of \"%1\" could not be read: the video holds none, or it is damaged.")
                    .arg(movie);
    } else {
        // Room for the old movie and the start of the new one, not for all of it.
        volume = std::make_unique<VarneskTest::TmpfsVolume>(folder, "8k");
        if (!volume->IsMounted())
            QSKIP("mounting a tmpfs needs root");
        cause = QString("The disk is full at %1.").arg(folder);
    }
    const QString destination = WriteMadeBefore(folder, "Why.MP4");
    QVERIFY(!destination.isEmpty());
    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({H(KRideVideo)});
    story->SetOutroOn(false);
    if (fault == "sensor")
        story->SetHighlightOverlay(0, KVSkinLib::OTSpeed, {KVSkinLib::OTSpeed}, KVSkinLib::BottomLeft);

    AnswerNextPopUp("OK");
    AnswerSaveDialog(folder, "Why.MP4");
    m_export->CreateStory();
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress() && !m_popUps.isEmpty(), ScaledMs(60000));
    // The usual text, then the cause.
    QCOMPARE(m_popUps, QStringList{"OOPS, SOMETHING WENT WRONG"});
    QCOMPARE(m_popUpMessages,
             QStringList{"Something went wrong while we were trying to create your movie. Please try again.\n\n"
                         + cause});
    QCOMPARE(m_popUpButtons, QStringList{"OK"});
    QCOMPARE(Contents(destination), KMadeBefore);
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    fuse.reset();
    volume.reset();
}

void TestStoryExport::highlightExportBesideACancelledStory()
{
    StoryManager* story = m_window->GetStoryManager();
    // The long time lapse: cut, given a silent track and transcoded, long enough to cancel.
    story->AddHighlightsToStory({H(KLongVideo)});
    story->SetOutroOn(false);
    const QString folder = m_dir.filePath("beside");
    const QString destination = WriteMadeBefore(folder, "Beside.MP4");
    QVERIFY(!destination.isEmpty());
    AnswerSaveDialog(folder, "Beside.MP4");
    m_export->CreateStory();
    QVERIFY(m_export->IsExportStoryInProgress());
    QVERIFY(WaitForProgress());

    // Meanwhile two highlights are exported on their own; the story is cancelled while they
    // are cut.
    HighlightExporter* exporter = m_window->GetHighlightExporter();
    QList<HlTranscodeAnalysisData> items;
    for (double start : {0.0, 4.0}) {
        HlTranscodeAnalysisData record;
        record.sourcePath = m_media.Path(KRideVideo);
        record.start = record.startOriginal = start;
        record.end = record.endOriginal = start + 4.0;
        items << record;
    }
    {
        VarneskTest::FolderDialogAnswerer answerer(m_dir.filePath("beside-highlights"));
        exporter->ShareHighlights(items);
        QVERIFY(answerer.Answered());
    }
    QVERIFY(exporter->IsWorkInProgress());
    bool wasRunning = false;
    CancelExport(&wasRunning);
    QVERIFY(wasRunning);
    QTRY_VERIFY_WITH_TIMEOUT(!m_export->IsExportStoryInProgress() && !exporter->IsWorkInProgress(), VarneskTest::ScaledMs(120000));
    QTRY_VERIFY(ImportEnabled());
    QCOMPARE(Entries(folder), QStringList{"Beside.MP4"});
    QCOMPARE(Contents(destination), KMadeBefore);
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    // The highlights are whole.
    const QStringList cuts = Entries(exporter->GetDestination());
    QCOMPARE(cuts.size(), 2);
    for (const QString& cut : cuts) {
        const QString path = QDir(exporter->GetDestination()).filePath(cut);
        const double length =
            VarneskTest::ProbeMovie(path).value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(std::abs(length - 4.0) <= 0.15, qPrintable(cut + " " + QString::number(length)));
        QCOMPARE(VarneskTest::DecodeErrors(path), QByteArray());
    }
}

void TestStoryExport::closeDuringTheExportEndsAtOnce_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("how");
    for (const char* step : {"analysis", "clips", "join"}) {
        for (const char* how : {"close", "window manager", "SIGTERM"})
            QTest::newRow(qPrintable(QString("%1 %2").arg(step, how))) << QString(step) << QString(how);
    }
}

void TestStoryExport::closeDuringTheExportEndsAtOnce()
{
    QFETCH(QString, step);
    QFETCH(QString, how);
    if (how == "window manager" && m_display.isEmpty()) {
        m_display = StartXServer();
        if (m_display.isEmpty())
            QSKIP("no X server (Xvfb) can be started");
    }
    if (!m_bigStorySaved) {
        // A story of a 1080p video with sound and soundtrack, saved for the program that this
        // test starts; this test's own story is written first, so that it saves nothing later.
        QTest::qWait(1500);
        OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
        const QString video = QDir(settings->OriginalsPath()).filePath("2024-01-01 10-00-00/KV_1080.MP4");
        VarneskTest::CameraMp4Fixture::Options options;
        options.seconds = 4;
        options.videoWidth = 1920;
        options.videoHeight = 1080;
        options.frameRate = 30;
        options.sensorVersion = -1;
        options.highlights = {CameraHighlight::Make(0, 2, 0.5f, 2.5f)};
        QString error;
        QVERIFY2(VarneskTest::CameraMp4Fixture::Write(video, options, nullptr, &error), qPrintable(error));
        Varnesk::DbManager db(settings->AppDataPath(), nullptr);
        QVERIFY(db.InitDBManager());
        QVERIFY(db.InsertLocalMedia(Varnesk::DbManager::MediaDbEntry(QString(32, 'b'), {video}, 0, "SERIAL1", QString(),
                                                                     QString(), QString(), QDateTime())));
        Varnesk::DbManager::StoryDbEntry story;
        story.id = QUuid::createUuid();
        story.storyName = "Big";
        story.soundtrackPath = m_music;
        story.isOutroOn = false;
        for (int i = 0; i < 2; ++i)
            story.highlights << VarneskTest::SavedStoryItem(i, video, options.highlights.first());
        QVERIFY(db.SaveStory(story));
        m_bigStorySaved = true;
    }

    // The program asked to close at the step: how long it took to end after the request, in
    // wall time and in its main thread's own time (without the time it only waited for a
    // processor of a busy machine).
    const auto closeAt = [this, &how](const QString& step, const QString& destination, qint64& closingMs,
                                    qint64& ownMs) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (how == "window manager") {
            // On an X server: the window manager's request comes from there.
            environment.insert("DISPLAY", m_display);
            environment.insert("QT_QPA_PLATFORM", "xcb");
        }
        // A step that is short on a busy machine (the join) may be over before the copy looks:
        // the copy then says so and ends, and a new copy tries again over the file made before.
        std::unique_ptr<VarneskTest::ClosingCopy> copy;
        for (int attempt = 1;; ++attempt) {
            copy = std::make_unique<VarneskTest::ClosingCopy>(environment);
            QVERIFY(copy->Start({"--close-during", step, how, destination}));
            if (copy->WaitForLine())
                break;
            QVERIFY2(copy->Output().contains("STEP MISSED") && attempt < 3, copy->Output().constData());
            qInfo().noquote() << QString("the copy missed the %1 (attempt %2); again").arg(step).arg(attempt);
            const QFileInfo target(destination);
            QVERIFY(!WriteMadeBefore(target.path(), target.fileName()).isEmpty());
        }
        VarneskTest::ClosingCopy& program = *copy;
        QVERIFY2(program.WaitForEnd(), program.Output().constData());
        closingMs = program.ClosingMs();
        ownMs = program.OwnMs();
        // A close through the window asks its question first while the export runs.
        QCOMPARE(program.Output().contains("ANSWERED YES"), how != "SIGTERM");
        qInfo().noquote() << QString("%1 during the %2: the program ended %3 ms after the request (%4 ms of its own "
                                     "time)")
                                 .arg(how, step)
                                 .arg(closingMs)
                                 .arg(ownMs);
        QVERIFY2(program.EndedWell(), program.Output().constData());
    };
    const QString folder = m_dir.filePath("closed-" + step + "-" + how);
    const QString destination = WriteMadeBefore(folder, "Big.MP4");
    QVERIFY(!destination.isEmpty());
    qint64 closingMs = 0, ownMs = 0;
    closeAt(step, destination, closingMs, ownMs);
    if (QTest::currentTestFailed())
        return;
    // The export stops at once: the program ends within what ending over a story at rest takes
    // (100 to 300 ms of its own time on a quiet machine), far below what the rest of the export
    // would take. Its main thread's own time leaves out its waits for a processor of a busy
    // machine and keeps its waits on the export's threads.
    QVERIFY2(ownMs < VarneskTest::ScaledMs(2000),
             qPrintable(QString("%1 ms (%2 ms own) after the request").arg(closingMs).arg(ownMs)));
    // Nothing of the export is left, and nothing is remembered as unfinished.
    QCOMPARE(Entries(folder).filter(QRegularExpression("^\\.")), QStringList());
    QCOMPARE(ExportTemporaries(), QStringList());
    QSettings store;
    store.sync();
    QCOMPARE(store.value("unfinished-files").toStringList(), QStringList());
}

void TestStoryExport::textsAreTranslated_data()
{
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"de_DE", "es_ES", "fr_FR", "it_IT", "nl_NL"})
        QTest::newRow(locale) << QString(locale);
}

void TestStoryExport::textsAreTranslated()
{
    QFETCH(QString, locale);
    QTranslator translator;
    QVERIFY(translator.load(QString(":/language/translations/morvel_%1.qm").arg(locale)));
    const QList<QPair<const char*, const char*>> texts{
        {"CREATING YOUR STORY", "FL_CR_009_07_01"},
        {"OOPS, SOMETHING WENT WRONG", "FL_CR_009_07_06"},
        {"Something went wrong while we were trying to create your movie. Please try again.", "FL_CR_009_07_07"},
        {"OK", "FL_CR_009_07_08"},
        {"FILE ALREADY EXISTS", "7D0C2B1E-5A43-4F6B-9E21-3C8A6F0B9D14"},
        {"A file named \"%1\" already exists. Do you want to replace it?", "3F6E9A52-81C7-4D0B-A2E4-6B5D17C9F083"},
        {"Yes", "C4A81F27-9B3E-4E56-8D1A-0F72E5B6A349"},
        {"No", "5B92D7E0-3C18-4A6F-B1E5-97D2A40C6E8B"},
        {"CLIPS MISSING", "9E4B7C21-6D3A-4F85-B0C2-1A7E5D93F604"},
        {"%1 clips of this story are missing: export the rest?", "2C7F0A94-B5E1-4D38-9A6C-E81F43B7D250"},
        {"Export", "6A1D8E53-0F4C-4B97-A2E6-5C39B8D71F0E"},
        {"Cancel", "D85E2B1F-7A60-4C3D-9B14-0E6F92A4C7B8"}};
    for (const auto& text : texts) {
        const QString translated = translator.translate("Varnesk::StoryExport", text.first, text.second);
        QVERIFY2(!translated.isEmpty(), text.first);
        if (QString(text.first).contains("%1"))
            QVERIFY(translated.contains("%1"));
    }
    // What the strip says of items and a soundtrack that cannot be reached.
    const QList<QPair<const char*, const char*>> stripTexts{
        {"Video missing", "7B3E9D04-2F61-4A8C-B5D7-E1C08A46F293"},
        {"Soundtrack missing: %1", "1F84C6A2-93D5-4E07-8B3A-5D2E70F9C1B6"},
        {"%1 more clips are saved but not loaded", "E40A7C95-1B28-4D6F-A3C9-72F5D8E06B14"}};
    for (const auto& text : stripTexts) {
        const QString translated = translator.translate("Varnesk::StoryStrip", text.first, text.second);
        QVERIFY2(!translated.isEmpty() && translated != text.first, text.first);
        QCOMPARE(translated.contains("%1"), QString(text.first).contains("%1"));
    }
    // What the failures of the exports, the library's load and playback say of their cause.
    const QList<std::array<const char*, 3>> causeTexts{
        {"Varnesk::ExportFailureText", "The file \"%1\" could not be read.", "5A0E7C3B-16D4-4F92-B8A1-3E6D9C2F7084"},
        {"Varnesk::ExportFailureText", "The disk is full at %1.", "E3B71D26-8C04-4A5F-9D2E-71F0A6C84B93"},
        {"Varnesk::ExportFailureText", "Nothing could be written into %1.", "9D4C2A81-E67B-4035-A1F8-2B5E90D3C746"},
        {"Varnesk::ExportFailureText",
         "The clip \"%1\" cannot be joined to the others: it is not encoded as the first clip is (%2).",
         "C2E85A17-9B3F-4D60-A7E4-58F1B0D93C26"},
        {"Varnesk::HighlightExporter", "%1 of %2 exported", "7C1F5B2E-90A3-4D68-B4E7-2A6D18F0C953"},
        {"QApplication", "The library database %1 is damaged.", "A27F4C90-3B1E-4D85-96C2-E05D7B18F3A4"},
        {"QApplication", "The library database %1 is read-only.", "4E9B06D3-A81C-4F27-B3D5-92C6E0F7A148"},
        {"QApplication", "The library database %1 could not be opened.", "D61A8E25-7C3F-4B09-8E14-5F2B9A07C6D3"},
        {"Varnesk::VideoView", "CANNOT READ VIDEO", "0C7A3E51-94B2-4F6D-8A1E-5D2B7C94E036"},
        {"Varnesk::VideoView",
         "The video file \"%1\" could not be read. Its disk or card may have failed, or the file is damaged.",
         "B58E1F07-2C6A-4D93-9E47-0A3F6C81D25B"},
        {"Varnesk::VideoView", "OK", "6E2D94A8-7F15-4B3C-A0D6-C81B53E7F294"}};
    for (const auto& text : causeTexts) {
        const QString translated = translator.translate(text[0], text[1], text[2]);
        QVERIFY2(!translated.isEmpty(), text[1]);
        QCOMPARE(translated.count("%"), QString(text[1]).count("%"));
    }
}

void TestStoryExport::editorDestroyedWhileTranscoding()
{
    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({H(KLongVideo), H(KRideVideo)});
    const QString folder = m_dir.filePath("closed");
    QVERIFY(QDir().mkpath(folder));
    auto editor = std::make_unique<QWidget>();
    StoryExport* exporter = MakeExport(editor.get());
    const int cuts = m_log->Text().count("trhl1_1.mp4");
    const int transcoded = m_log->Text().count("StoryExportChain::OnJoinTranscodeFinished");
    AnswerSaveDialog(folder, "Closed");
    exporter->CreateStory();
    QTRY_VERIFY_WITH_TIMEOUT(m_log->Text().count("trhl1_1.mp4") > cuts, VarneskTest::ScaledMs(30000));
    QVERIFY(exporter->IsExportStoryInProgress());
    QCOMPARE(m_log->Text().count("StoryExportChain::OnJoinTranscodeFinished"), transcoded);
    // The editor waits for the running clips; what they still report reaches no one, and no
    // join follows.
    editor.reset();
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    QCOMPARE(Entries(folder), QStringList());
    QCOMPARE(m_log->Text().count("StoryExportChain::OnJoinTranscodeFinished"), transcoded);
}

namespace {

// The program's window over the saved story, as main() runs it, exporting the story into the
// given path and asked to close during one step of the export: "close" asks as the close
// button does (answered Yes), "window manager" through the X server as a window manager's close
// button does (answered Yes), "SIGTERM" as a logout does. Prints "CLOSING" when it asks.
int CloseDuringExport(const QString& step, const QString& how, const QString& destination)
{
    int result = 1;
    {
        auto window = VarneskTest::MakeMainWindowOverFolderDisks();
        Varnesk::QuitSignalWatcher quitSignals;
        QObject::connect(&quitSignals, &Varnesk::QuitSignalWatcher::QuitRequested, window.get(), &MainWindow::CloseWithoutPrompt);
        QSignalSpy loaded(window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
        if (!loaded.wait(VarneskTest::ScaledMs(60000)))
            return 2;
        window->show();
        QElapsedTimer shown;
        shown.start();
        while (!(window->GetStoryView() && window->GetStoryView()->GetMyMovieView()) && shown.elapsed() < VarneskTest::ScaledMs(10000))
            QTest::qWait(10);
        if (!window->GetStoryView() || !window->GetStoryView()->GetMyMovieView())
            return 3;
        StoryExport* exporter = window->GetStoryView()->GetMyMovieView()->GetStoryExport();

        // Whether the export has reached the step.
        const QFileInfo target(destination);
        const auto reached = [&]() {
            // The analysis begins once the soundtrack is copied into the temporary folder and the
            // sources' types are read: the export has begun (its dialog shows).
            if (step == "analysis")
                return exporter->GetProgressDialog()
                       && !QDir(QDir::tempPath()).entryList({"story-export-*"}, QDir::Dirs).isEmpty();
            if (step == "clips") {
                for (const QString& folder : QDir(QDir::tempPath()).entryList({"story-export-*"}, QDir::Dirs)) {
                    if (!QDir(QDir::temp().filePath(folder)).entryList({"trhl*.mp4"}, QDir::Files).isEmpty())
                        return true;
                }
                return false;
            }
            return !target.dir()
                        .entryList({"." + target.completeBaseName() + "-*"}, QDir::Files | QDir::Hidden)
                        .isEmpty();
        };
        const auto close = [&]() {
            // The question the close asks while the story's export runs: Yes.
            VarneskTest::AnswerPopUp(window.get(), "Yes", nullptr, "ANSWERED YES");
            // The window manager's close button, sent through the X server as a window manager
            // sends it: the progress window blocks the window meanwhile.
            if (how == "window manager") {
                if (!VarneskTest::SendWindowManagerClose(window->winId())) {
                    VarneskTest::PrintLine("NO X SERVER");
                    QApplication::exit(6);
                }
                return;
            }
            window->close();
        };
        // The editor lends its export the window's import switch: File > Import waits.
        const auto importTaken = [&]() { return !window->findChild<QAction*>("actionImport")->isEnabled(); };
        // An export that ended before the step was seen never reaches it: said at once.
        const auto over = [&]() { return !exporter->IsExportStoryInProgress(); };
        VarneskTest::WhenReached(window.get(), [&]() { return reached() || over(); }, QByteArray(), [&, close, importTaken]() {
            if (!reached()) {
                VarneskTest::PrintLine("STEP MISSED");
                QApplication::exit(7);
                return;
            }
            if (!importTaken()) {
                VarneskTest::PrintLine("IMPORT STILL ENABLED");
                QApplication::exit(5);
                return;
            }
            VarneskTest::PrintLine("CLOSING");
            if (how == "SIGTERM") {
                ::kill(::getpid(), SIGTERM);
                return;
            }
            close();
        });
        exporter->ExportStory(destination);
        if (!exporter->IsExportStoryInProgress())
            return 4;
        result = QApplication::exec();
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 4 && QByteArray(argv[1]) == "--close-during") {
        // A crash at the end shows in the test's output with its call stack.
        VarneskTest::InstallCrashTrace();
        // In the environment of the test that started it.
        Varnesk::OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
        Varnesk::VideoFilesManager::Instance();
        const int result = CloseDuringExport(argv[2], argv[3], QString::fromLocal8Bit(argv[4]));
        Varnesk::VideoFilesManager::Release();
        return result;
    }
    VarneskTest::TestEnvironment environment;
    Varnesk::OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    Varnesk::VideoFilesManager::Instance();
    TestStoryExport test;
    const int result = QTest::qExec(&test, argc, argv);
    Varnesk::VideoFilesManager::Release();
    return result;
}
#include "tst_storyexport.moc"
