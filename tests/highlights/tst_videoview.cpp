// The video page inside the main window, under X with a null audio sink, over generated camera
// files in the library: Tab and Shift+Tab between highlights, card videos, highlight mode and
// its way back, a manual highlight created once per press, a failed one, a trim before Share,
// what each write leaves in the file, the plain-text title, the way back from full screen, and
// the highlight lists of a video on a card that stopped answering.
#include "FolderDialogAnswerer.h"
#include "FolderDiskWindow.h"
#include "FuseFolder.h"
#include "GuiStallProbe.h"
#include "HighlightEditor.h"
#include "HighlightExporter.h"
#include "HighlightPreparer.h"
#include "HighlightTestMedia.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "ScrubPreviewWidget.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "ReadOnlyFolder.h"
#include "PulseNullSink.h"
#include "QtMessageWatch.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"
#include "VideoGraphicsView.h"
#include "VideoNativeWidget.h"
#include "VideoSurface.h"
#include "VideoView.h"
#include "X11Keys.h"
#include "private/HighlightEndpoint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

namespace {

const quint32 KDec2024 = 3815856000u; // 2024-12-01T00:00:00Z in seconds since 1904

bool Near(double a, double b)
{
    return std::abs(a - b) < 0.2;
}


// With VARNESK_GRAB_DIR set, saves a picture of the main window there to look at by eye.
void Grab(const char* name)
{
    const QString folder = qEnvironmentVariable("VARNESK_GRAB_DIR");
    if (folder.isEmpty())
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->inherits("Varnesk::MainWindow"))
            window->grab().save(QDir(folder).filePath(QString(name) + ".png"));
    }
}

} // namespace

class TestVideoView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void tabKeysJumpBetweenHighlights_data();
    void tabKeysJumpBetweenHighlights();
    void shiftTabFromTheXServerGoesBack();
    void tabKeysDoNothingInHighlightMode();
    void cardVideoOffersNoHighlights();
    void pressBeforeTheFirstPictureIsSwallowed();
    void highlightModeSharesItsRangeAndGoesBack();
    // Early: the later cases open highlights and play in the widget that came back.
    void exitFullScreenPutsTheWidgetBack();
    void shareAfterATrimHandsTheTrimmedRange();
    void oneHighlightPerPressAndThePanelFollows();
    void failedCreationWritesNothingAndEnablesTheButton();
    void failedCreationOnAReadOnlyFile();
    void readErrorStopsWithAPopUp();
    void backAfterLeavingThroughTheSideMenu();
    void deletingTheShownHighlight();
    void cardHighlightListsAreReadBesideTheWindow();
    void cardMovieAndPlayBarPreviewsAreReadBesideTheWindow();

private:
    VideoView* Page() const { return m_window->GetVideoView(); }
    VideoSurface* Surface() const { return Page()->findChild<VideoSurface*>("videoWidget"); }
    MovieStreamer* Streamer() const { return qobject_cast<MovieStreamer*>(Surface()->GetMovieStreamer()); }
    template <class T> T* Child(const char* name) const { return Page()->findChild<T*>(name); }
    // Pauses the page's movie on that time.
    bool PauseAt(double seconds);
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }

    // Short: the sound server's socket path has a length limit.
    QTemporaryDir m_dir{"/tmp/kvv-XXXXXX"};
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    VarneskTest::HighlightTestMedia m_media;
};

bool TestVideoView::PauseAt(double seconds)
{
    VideoSurface* surface = Surface();
    if (!QTest::qWaitFor([&] { return surface->IsFirstFrameRefreshed(); }, 20000))
        return false;
    surface->PauseMovie();
    surface->Seek(seconds);
    // The seek is done once its picture is shown: until then the player refuses the next one.
    return QTest::qWaitFor([&] { return Near(surface->CurrentTime(), seconds) && !Streamer()->SeekPending(); },
                           20000);
}

void TestVideoView::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(m_dir.filePath("pulse"));
    QVERIFY(m_sink->Start(48000));
    m_log = std::make_unique<LogCapture>();
    KVTag::RegisterMetaType();
    qRegisterMetaType<QList<KVTag>>("QList<KVTag>");
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-12-02 10-00-00")));
    // Two preview pictures a second.
    m_media.Write("KV_0301.MP4", KDec2024,
                  {CameraHighlight::Make(0, 2, 20.0f, 23.0f), CameraHighlight::Make(1, 2, 10.0f, 13.0f)}, 26, 52);
    m_media.Write("KV_0302.MP4", KDec2024, {}, 8, 16);
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    QSignalSpy highlightsLoaded(m_window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    QVERIFY(highlightsLoaded.wait(VarneskTest::ScaledMs(60000)));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window.get());
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
}

void TestVideoView::cleanup()
{
    // What the program logged around a failure tells more than the failed comparison.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "The program's log, last lines:\n" << m_log->Text().right(6000);
    m_log->Clear();
}

void TestVideoView::cleanupTestCase()
{
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

void TestVideoView::tabKeysJumpBetweenHighlights_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("to");
    // X11 delivers Shift+Tab as Backtab with the Shift modifier.
    const int none = int(Qt::NoModifier);
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("Tab skips a highlight within a second") << 9.5 << int(Qt::Key_Tab) << none << 20.0;
    QTest::newRow("Tab to the next highlight") << 8.9 << int(Qt::Key_Tab) << none << 10.0;
    QTest::newRow("Tab after the last highlight") << 21.5 << int(Qt::Key_Tab) << none << 21.5;
    QTest::newRow("Shift+Tab skips the highlight just passed") << 20.5 << int(Qt::Key_Backtab) << shift << 10.0;
    QTest::newRow("Shift+Tab at the start") << 0.0 << int(Qt::Key_Backtab) << shift << 0.0;
    QTest::newRow("Shift+Tab before the first highlight") << 5.0 << int(Qt::Key_Backtab) << shift << 5.0;
}

namespace {

// Qt's warnings of a key sequence that two shortcuts claim.
bool IsAmbiguousShortcut(QtMsgType, const QString& message)
{
    return message.contains("Ambiguous shortcut");
}

} // namespace

void TestVideoView::tabKeysJumpBetweenHighlights()
{
    QFETCH(double, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, to);
    VideoView* page = Page();
    if (m_window->getCurrentContentView() != page || page->GetCurrentHighlight().end > 0) {
        page->LoadAndPlayMovie(m_media.Path("KV_0301.MP4"), true);
        m_window->PushContentView(page);
    }
    // Read beside the window: the list arrives after the load.
    QTRY_COMPARE(page->GetHighlightTags().size(), 2);
    QCOMPARE(float(page->GetHighlightTags().first().start), 10.0f);
    QVERIFY(PauseAt(from));
    {
        VarneskTest::QtMessageWatch ambiguous(IsAmbiguousShortcut);
        QTest::keyClick(m_window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY2(ambiguous.Messages().isEmpty(), qPrintable(ambiguous.Messages().join("\n")));
    }
    // A seek asked for stays pending until its picture is shown on a later turn of the loop.
    if (from == to)
        QVERIFY(!Streamer()->SeekPending());
    QTRY_VERIFY2(Near(Surface()->CurrentTime(), to), qPrintable(QString::number(Surface()->CurrentTime())));
    QVERIFY(Surface()->IsPaused());
}

// Shift+Tab as the X server delivers it: Qt sees Backtab with Shift and, from the keycode,
// also Tab with Shift; one binding must take it without an ambiguity.
void TestVideoView::shiftTabFromTheXServerGoesBack()
{
    VideoView* page = Page();
    if (m_window->getCurrentContentView() != page || page->GetCurrentHighlight().end > 0) {
        page->LoadAndPlayMovie(m_media.Path("KV_0301.MP4"), true);
        m_window->PushContentView(page);
    }
    QVERIFY(PauseAt(20.5));
    VarneskTest::QtMessageWatch ambiguous(IsAmbiguousShortcut);
    QVERIFY(SendX11ShiftTab(m_window.get()));
    QTRY_VERIFY2(Near(Surface()->CurrentTime(), 10.0), qPrintable(QString::number(Surface()->CurrentTime())));
    QVERIFY2(ambiguous.Messages().isEmpty(), qPrintable(ambiguous.Messages().join("\n")));
    QVERIFY(Surface()->IsPaused());
}

void TestVideoView::tabKeysDoNothingInHighlightMode()
{
    VideoView* page = Page();
    const QString path = m_media.Path("KV_0301.MP4");
    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    // The highlight of 10 - 13 s alone: with the movie's tags, Tab would go to 20 s and
    // Shift+Tab to 10 s.
    page->OnLoadHighlight(path, page->GetHighlightTags().first());
    QVERIFY(PauseAt(11.5));
    m_log->Clear();
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    QTest::keyClick(m_window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(m_log->Contains("VideoView::OnGotoNextHighlight"));
    QVERIFY(m_log->Contains("VideoView::OnGotoPrevHighlight"));
    QVERIFY(!Streamer()->SeekPending());
    QVERIFY(Near(Surface()->CurrentTime(), 11.5));
    page->GoBack();
    QVERIFY(page->GetCurrentHighlight().IsFree());
}

void TestVideoView::cardVideoOffersNoHighlights()
{
    VideoView* page = Page();
    const QString path = m_media.Path("KV_0301.MP4");
    page->LoadAndPlayMovie(path, false);
    QVERIFY(Child<QWidget>("buttonCreateHighlight")->isHidden());
    QVERIFY(Child<QWidget>("widgetHighlights")->isHidden());
    QVERIFY(Child<QWidget>("widgetHighlightsButtons")->isHidden());
    page->OnLoadHighlight(path, page->GetHighlightTags().first());
    QVERIFY(!page->IsReturningToMovie());
    QVERIFY(page->GetCurrentHighlight().IsFree());

    // A name that would be rich text, and everything from the first dot dropped; the file
    // does not exist, so nothing plays and the page stays.
    page->LoadAndPlayMovie(QDir(m_media.Folder()).filePath("<b>ride.part2.mp4"), false);
    auto* title = Child<QLabel>("labelFileName");
    QCOMPARE(title->text(), QString("<B>RIDE"));
    QCOMPARE(title->textFormat(), Qt::PlainText);
    Grab("video-card");
    QCOMPARE(m_window->getCurrentContentView(), page);
}

void TestVideoView::pressBeforeTheFirstPictureIsSwallowed()
{
    VideoView* page = Page();
    page->LoadAndPlayMovie(m_media.Path("KV_0301.MP4"), true);
    m_window->PushContentView(page);
    // No turn of the event loop yet: nothing has been drawn.
    QVERIFY(!Surface()->IsFirstFrameRefreshed());
    m_log->Clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(QApplication::sendEvent(Surface(), &press));
    QVERIFY(!m_log->Contains("Video surface clicked"));
    QVERIFY(!Surface()->IsPaused());

    QVERIFY(QTest::qWaitFor([&] { return Surface()->IsFirstFrameRefreshed(); }, 20000));
    QVERIFY(QApplication::sendEvent(Surface(), &press));
    QVERIFY(m_log->Contains("Video surface clicked - movie paused"));
    QTRY_VERIFY(Surface()->IsPaused());
}

void TestVideoView::highlightModeSharesItsRangeAndGoesBack()
{
    VideoView* page = Page();
    const QString path = m_media.Path("KV_0301.MP4");
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonOriginalVideos"), Qt::LeftButton);
    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    QTRY_VERIFY(!Child<QWidget>("widgetHighlights")->isHidden());
    const KVTag first = page->GetHighlightTags().first();
    page->OnLoadHighlight(path, first);
    QVERIFY(page->IsReturningToMovie());
    QVERIFY(page->GetHighlightTags().isEmpty());
    QVERIFY(Child<QWidget>("buttonCreateHighlight")->isHidden());
    QVERIFY(!Child<QWidget>("buttonExportHl")->isHidden());
    QVERIFY(QTest::qWaitFor([&] { return Surface()->IsFirstFrameRefreshed(); }, 20000));
    Grab("video-highlight-mode");
    // The page handed its list to the player, which prepares the next highlight ahead.
    QTRY_VERIFY_WITH_TIMEOUT(Surface()->GetHighlightPreparer()->IsReady(path, {20.0, 23.0}),
                             VarneskTest::ScaledMs(20000));

    VarneskTest::FolderDialogAnswerer cancel;
    page->on_buttonExportHl_clicked();
    QVERIFY(cancel.Answered());
    const QList<HlTranscodeAnalysisData> shared = m_window->GetHighlightExporter()->GetShareRequests().last();
    QCOMPARE(shared.size(), 1);
    QCOMPARE(shared.first().sourcePath, path);
    QCOMPARE(shared.first().start, 10.0);
    QCOMPARE(shared.first().endOriginal, 13.0);

    // Back plays the whole movie again; a second Back leaves the page.
    QTest::mouseClick(Child<QPushButton>("buttonBack"), Qt::LeftButton);
    QVERIFY(!page->IsReturningToMovie());
    QVERIFY(page->GetCurrentHighlight().IsFree());
    QTRY_COMPARE(page->GetHighlightTags().size(), 2);
    QCOMPARE(m_window->getCurrentContentView(), page);
    QTest::mouseClick(Child<QPushButton>("buttonBack"), Qt::LeftButton);
    QVERIFY(m_window->getCurrentContentView() != page);
}

void TestVideoView::oneHighlightPerPressAndThePanelFollows()
{
    VideoView* page = Page();
    const QString path = m_media.Path("KV_0302.MP4");
    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    QVERIFY(Child<QWidget>("widgetHighlights")->isHidden());
    QVERIFY(PauseAt(4.0));

    QSignalSpy added(VideoFilesManager::Instance(), SIGNAL(HighlightAdded(QString, KVTag)));
    auto* create = Child<QPushButton>("buttonCreateHighlight");
    QTest::mouseClick(create, Qt::LeftButton);
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    const KVTag tag = added.first().at(1).value<KVTag>();
    QVERIFY2(Near(tag.time, 4.0), qPrintable(QString::number(tag.time)));
    QVERIFY(!create->isEnabled());
    // The markers' and the library's reloads enable the button and show the panel.
    QTRY_VERIFY_WITH_TIMEOUT(create->isEnabled(), VarneskTest::ScaledMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!Child<QWidget>("widgetHighlights")->isHidden(), VarneskTest::ScaledMs(20000));
    QTRY_COMPARE_WITH_TIMEOUT(page->GetHighlightTags().size(), 1, VarneskTest::ScaledMs(20000));
    Grab("video-after-create");

    // After the end the player waits on the start: a highlight made then lies at the start.
    Surface()->Seek(7.0);
    Surface()->PlayMovie();
    QTRY_VERIFY_WITH_TIMEOUT(Surface()->IsPaused() && Near(Surface()->CurrentTime(), 0.0), VarneskTest::ScaledMs(20000));
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(added.size(), 2);
    const KVTag atStart = added.last().at(1).value<KVTag>();
    QVERIFY2(Near(atStart.time, 0.0), qPrintable(QString::number(atStart.time)));
    QCOMPARE(float(atStart.start), 0.0f);
    QTRY_VERIFY_WITH_TIMEOUT(create->isEnabled(), VarneskTest::ScaledMs(20000));

    // Pressed while a seek has not shown its picture yet: the highlight lies at the seek's
    // target (no picture time is known then).
    QTRY_VERIFY_WITH_TIMEOUT(!Streamer()->SeekPending(), VarneskTest::ScaledMs(20000));
    Surface()->Seek(6.0);
    QVERIFY(Streamer()->SeekPending());
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(added.size(), 3);
    QCOMPARE(float(added.last().at(1).value<KVTag>().time), 6.0f);
    QTRY_VERIFY_WITH_TIMEOUT(create->isEnabled(), VarneskTest::ScaledMs(20000));

    page->OnPopContentView();
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QCOMPARE(m_media.DamageOutsideTable("KV_0302.MP4"), QString());
}

void TestVideoView::failedCreationWritesNothingAndEnablesTheButton()
{
    // A movie without a highlight table: the write is refused.
    const QString path = m_dir.filePath("plain.mp4");
    QVERIFY(VarneskTest::MakeMovie(path, {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-t", "4", "-c:v",
                                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    const QByteArray before = VarneskTest::ReadFileBytes(path);
    VideoView* page = Page();
    page->LoadAndPlayMovie(path, true);
    QVERIFY(PauseAt(2.0));
    auto* create = Child<QPushButton>("buttonCreateHighlight");
    QVERIFY(create->isEnabled());
    m_log->Clear();
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(m_log->Contains("Creating highlight failed."));
    QVERIFY(create->isEnabled());
    page->OnPopContentView();
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QCOMPARE(VarneskTest::ReadFileBytes(path), before);
}

void TestVideoView::failedCreationOnAReadOnlyFile()
{
    if (::geteuid() != 0)
        QSKIP("needs a read-only bind mount, which only the superuser makes");
    // A camera video outside the library, seen through a read-only mount: root writes
    // through permission bits.
    VarneskTest::HighlightTestMedia outside;
    QVERIFY(outside.SetFolder(m_dir.filePath("ro-source")));
    outside.Write("KV_0303.MP4", KDec2024, {CameraHighlight::Make(0, 2, 1.0f, 3.0f)}, 6, 12);
    const QString folder = m_dir.filePath("ro-view");
    QVERIFY(QDir().mkpath(folder));
    VarneskTest::ReadOnlyFolder readOnly(folder, outside.Folder());
    const QString path = folder + "/KV_0303.MP4";
    VideoView* page = Page();
    // Whatever happens below, the file is let go before the mount goes.
    auto release = qScopeGuard([&] {
        page->OnPopContentView();
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
    });
    if (!readOnly.IsReadOnly())
        QSKIP("a read-only bind mount is not available here");

    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    QVERIFY(PauseAt(4.0));
    QSignalSpy changed(VideoFilesManager::Instance(), SIGNAL(HighlightsChanged(QString)));
    auto* create = Child<QPushButton>("buttonCreateHighlight");
    QVERIFY(create->isEnabled());
    m_log->Clear();
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(m_log->Contains("Creating highlight failed."));
    QVERIFY(create->isEnabled());
    QCOMPARE(changed.size(), 0);
    QVector<KVTag> tags;
    VideoFilesManager::Instance()->GetHighlights(path, tags);
    QCOMPARE(tags.size(), 1);
    page->OnPopContentView();
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QCOMPARE(VarneskTest::ReadFileBytes(path), outside.Written("KV_0303.MP4"));
    release.dismiss();
    QVERIFY(readOnly.Release());
}

void TestVideoView::readErrorStopsWithAPopUp()
{
    // A camera video outside the library whose middle fails to read, as on a failing card.
    VarneskTest::HighlightTestMedia outside;
    QVERIFY(outside.SetFolder(m_dir.filePath("eio-source")));
    outside.Write("KV_0304.MP4", KDec2024, {}, 12, 24);
    const QPair<qint64, qint64> failing = VarneskTest::PacketBytes(outside.Path("KV_0304.MP4"), 5.0, 6.0);
    QVERIFY(failing.second > failing.first);
    const QString folder = m_dir.filePath("eio-view");
    QVERIFY(QDir().mkpath(folder));
    VarneskTest::FuseFolder::Options options;
    options.failingFile = "KV_0304.MP4";
    options.failingRanges << failing;
    VarneskTest::FuseFolder fuse(outside.Folder(), folder, options);
    if (!fuse.IsMounted())
        QSKIP(qPrintable(fuse.Problem()));
    const QString path = folder + "/KV_0304.MP4";
    VideoView* page = Page();
    // Whatever happens below, the file is let go before the mount goes.
    auto release = qScopeGuard([&] {
        if (PopUpDialog* box = PopUpDialog::ActivePopUp())
            box->reject();
        page->OnPopContentView();
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
    });

    // The pop-up runs modally: what it shows, and the player meanwhile, are read by a watch
    // that then clicks its button.
    QString title, text;
    QStringList buttons;
    bool runningMeanwhile = true;
    QString timeShown;
    MovieStreamer* streamer = nullptr;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&]() {
        PopUpDialog* box = PopUpDialog::ActivePopUp();
        if (!box || !box->isVisible())
            return;
        watch.stop();
        title = box->GetDialogTitle();
        if (const auto* message = box->findChild<QLabel*>("labelMessage"))
            text = QTextDocumentFragment::fromHtml(message->text()).toPlainText();
        QPushButton* ok = nullptr;
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            buttons << button->text();
            ok = button;
        }
        runningMeanwhile = streamer && streamer->IsRunning();
        // The play bar lives in the video scene, outside the page's widget tree.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() == "labelCurrentTime")
                timeShown = qobject_cast<QLabel*>(widget)->text().trimmed();
        }
        const QString grabs = qEnvironmentVariable("VARNESK_GRAB_DIR");
        if (!grabs.isEmpty())
            box->grab().save(QDir(grabs).filePath("cannot-read-video.png"));
        Grab("cannot-read-video-window");
        if (ok)
            ok->click();
    });
    watch.start();
    page->LoadAndPlayMovie(path, false);
    m_window->PushContentView(page);
    // Opened beside the window: the player comes when the file is open.
    QTRY_VERIFY_WITH_TIMEOUT((streamer = Streamer()) != nullptr, VarneskTest::ScaledMs(20000));
    QSignalSpy seeks(streamer, &MovieStreamerBase::SeekRequested);
    QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty() && !PopUpDialog::ActivePopUp(), VarneskTest::ScaledMs(30000));
    QCOMPARE(title, QString("CANNOT READ VIDEO"));
    QCOMPARE(text, QString("The video file \"%1\" could not be read. Its disk or card may have failed, or the file "
                           "is damaged.")
                       .arg(path));
    QCOMPARE(buttons, QStringList{"OK"});
    // The read error is no end: the run stopped where it failed and did not go back to the
    // start, neither before the pop-up nor after it.
    QVERIFY(!runningMeanwhile);
    QVERIFY(m_log->Contains("reading " + path + " failed"));
    // The pictures before the failing bytes (5 s on) were shown; the page rests on the last.
    QVERIFY2(streamer->CurrentTime() > 4.0 && streamer->CurrentTime() < 5.0,
             qPrintable(QString::number(streamer->CurrentTime())));
    QCOMPARE(streamer->RestingTime(), streamer->CurrentTime());
    QCOMPARE(timeShown, QString("00:04"));
    QVERIFY(m_log->Contains("Dialog title: 'CANNOT READ VIDEO', response: accepted"));
    QTest::qWait(200);
    QCOMPARE(seeks.size(), 0);
    QVERIFY(!streamer->IsRunning());
    QVERIFY(!PopUpDialog::ActivePopUp());
}

void TestVideoView::exitFullScreenPutsTheWidgetBack()
{
    VideoView* page = Page();
    VideoSurface* surface = Surface();
    QWidget* holder = Child<QWidget>("widget");
    QSignalSpy toggled(page, SIGNAL(ToggledFullScreen(bool)));
    auto* layout = holder->findChild<QVBoxLayout*>("layoutVideo");
    const int index = layout->indexOf(surface);
    QVERIFY(index >= 0);
    // Escape while not in full screen.
    page->OnExitFullScreen();
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.first().at(0).toBool(), false);
    QCOMPARE(layout->indexOf(surface), index);
    QVERIFY(m_window->isVisible());

    page->OnEnterFullScreen();
    QVERIFY(surface->parent() == nullptr);
    QVERIFY(surface->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Left out on purpose: with it the OpenGL viewport's driver corrupted the heap.
    QVERIFY(!surface->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!m_window->isVisible());
    QCOMPARE(toggled.last().at(0).toBool(), true);
    page->OnToggleFullScreen();
    QCOMPARE(surface->parentWidget(), holder);
    QCOMPARE(layout->indexOf(surface), index);
    QVERIFY(m_window->isVisible());
    QCOMPARE(toggled.last().at(0).toBool(), false);
}

void TestVideoView::backAfterLeavingThroughTheSideMenu()
{
    VideoView* page = Page();
    const QString path = m_media.Path("KV_0301.MP4");
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonOriginalVideos"), Qt::LeftButton);
    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    QTRY_COMPARE(page->GetHighlightTags().size(), 2);
    const KVTag first = page->GetHighlightTags().first();
    const KVTag second = page->GetHighlightTags().last();
    page->OnLoadHighlight(path, first);
    QVERIFY(page->IsReturningToMovie());
    // Left without Back; then a highlight opened from the HIGHLIGHTS page keeps the flag.
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonHighlights"), Qt::LeftButton);
    QVERIFY(m_window->getCurrentContentView() != page);
    page->LoadAndPlayHighlight(second, path, true);
    m_window->PushContentView(page);
    QVERIFY(page->IsReturningToMovie());
    QVERIFY(QTest::qWaitFor([&] { return Surface()->GetMovieStreamer() != nullptr; }, 20000));
    page->GoBack();
    QCOMPARE(m_window->getCurrentContentView(), page);
    QVERIFY(page->GetCurrentHighlight().IsFree());
    page->GoBack();
    QVERIFY(m_window->getCurrentContentView() != page);
}

void TestVideoView::shareAfterATrimHandsTheTrimmedRange()
{
    VideoView* page = Page();
    const QString path = m_media.Path("KV_0301.MP4");
    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    QTRY_COMPARE(page->GetHighlightTags().size(), 2);
    const KVTag first = page->GetHighlightTags().first();
    QCOMPARE(float(first.start), 10.0f);
    page->OnLoadHighlight(path, first);
    HighlightEditor* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = Surface()->findChild<HighlightEditor*>()) && editor->GetLeftEndpoint(), VarneskTest::ScaledMs(20000));
    QVERIFY(QTest::qWaitFor([&] { return Surface()->IsFirstFrameRefreshed(); }, 20000));

    // The left handle let go 40 px further left: the editor writes the earlier start.
    QSignalSpy updated(VideoFilesManager::Instance(), SIGNAL(HighlightUpdated(QString, KVTag)));
    const int left = editor->GetLeftEndpoint()->GetPosition().x();
    editor->UpdateEndpoint(editor->GetLeftEndpoint(), left - 40, true);
    QCOMPARE(updated.size(), 1);
    const KVTag trimmed = updated.first().at(1).value<KVTag>();
    QVERIFY2(trimmed.start < 9.9f, qPrintable(QString::number(trimmed.start)));
    QCOMPARE(float(trimmed.end), 13.0f);

    VarneskTest::FolderDialogAnswerer cancel;
    page->on_buttonExportHl_clicked();
    QVERIFY(cancel.Answered());
    const QList<HlTranscodeAnalysisData> shared = m_window->GetHighlightExporter()->GetShareRequests().last();
    QCOMPARE(shared.size(), 1);
    QCOMPARE(shared.first().sourcePath, path);
    QCOMPARE(shared.first().start, double(trimmed.start));
    QCOMPARE(shared.first().startOriginal, double(trimmed.start));
    QCOMPARE(shared.first().end, 13.0);
    QCOMPARE(shared.first().endOriginal, 13.0);

    page->GoBack();
    QTRY_VERIFY_WITH_TIMEOUT(page->GetHighlightTags().first().start == trimmed.start, VarneskTest::ScaledMs(20000));
    page->OnPopContentView();
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QCOMPARE(m_media.DamageOutsideTable("KV_0301.MP4"), QString());
}

void TestVideoView::deletingTheShownHighlight()
{
    VideoView* page = Page();
    const QString path = m_media.Path("KV_0301.MP4");
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonOriginalVideos"), Qt::LeftButton);
    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    QTRY_COMPARE(page->GetHighlightTags().size(), 2);
    const KVTag first = page->GetHighlightTags().first();
    const KVTag second = page->GetHighlightTags().last();

    // Opened from the page's own movie: the delete returns to the whole movie.
    page->OnLoadHighlight(path, first);
    QTRY_VERIFY_WITH_TIMEOUT(Surface()->GetMovieStreamer() != nullptr, VarneskTest::ScaledMs(20000));
    QSignalSpy removed(VideoFilesManager::Instance(), SIGNAL(HighlightsRemoved(QString, QList<KVTag>)));
    QTest::mouseClick(Child<QPushButton>("buttonDeleteHighlight"), Qt::LeftButton);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(m_window->getCurrentContentView(), page);
    QVERIFY(page->GetCurrentHighlight().IsFree());
    QTRY_COMPARE_WITH_TIMEOUT(page->GetHighlightTags().size(), 1, VarneskTest::ScaledMs(20000));

    // Opened from outside: the delete leaves the page.
    page->LoadAndPlayHighlight(second, path, true);
    QVERIFY(!page->IsReturningToMovie());
    QVERIFY(QTest::qWaitFor([&] { return Surface()->GetMovieStreamer() != nullptr; }, 20000));
    QTest::mouseClick(Child<QPushButton>("buttonDeleteHighlight"), Qt::LeftButton);
    QCOMPARE(removed.size(), 2);
    QVERIFY(m_window->getCurrentContentView() != page);
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QCOMPARE(m_media.DamageOutsideTable("KV_0301.MP4"), QString());
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestVideoView test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

void TestVideoView::cardHighlightListsAreReadBesideTheWindow()
{
    // A camera video on a card whose last preview never answers, on the video page. A look at
    // that preview (as the grids' hover makes one) holds the file on a worker; the play bar's
    // markers and the page's list are then asked for again, as after a write of the file. They
    // are read beside the window, which goes on turning and asks the card nothing itself.
    // Then the watchdog unmounts the card: it only ends a run whose program hangs on the card, so
    // it stays far beyond the steps before the check, which take long on crowded processors.
    const int hangingCardMs = VarneskTest::ScaledMs(60000);
    VarneskTest::HighlightTestMedia outside;
    QVERIFY(outside.SetFolder(m_dir.filePath("hanging-source")));
    outside.Write("KV_0305.MP4", KDec2024, {CameraHighlight::Make(0, 2, 4.0f, 6.0f)}, 12, 24);
    const QByteArray lastPreview = outside.Layout("KV_0305.MP4").previewJpegs.value(23);
    const qint64 last = outside.Written("KV_0305.MP4").indexOf(lastPreview);
    QVERIFY(!lastPreview.isEmpty() && last > 0);
    const QString folder = m_dir.filePath("hanging-view");
    QVERIFY(QDir().mkpath(folder));
    VarneskTest::FuseFolder::Options options;
    options.logOperations = true;
    options.blockingFile = "KV_0305.MP4";
    options.blockingRanges << qMakePair(last, last + lastPreview.size());
    VarneskTest::FuseFolder card(outside.Folder(), folder, options);
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));
    QElapsedTimer mounted;
    mounted.start();
    card.UnmountAfter(hangingCardMs);
    const QString path = folder + "/KV_0305.MP4";
    VideoView* page = Page();
    std::thread hover;
    auto release = qScopeGuard([&] {
        // Until the card goes, the look waits.
        card.UnmountNow();
        if (hover.joinable())
            hover.join();
        page->OnPopContentView();
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
    });
    page->LoadAndPlayMovie(path, true);
    m_window->PushContentView(page);
    QTRY_COMPARE(page->GetHighlightTags().size(), 1);
    QVERIFY(PauseAt(1.0));
    // The movie's open is the window's own business; what follows is not.
    const int openedOnGuiThread = card.Operations(::getpid()).size();
    hover = std::thread([path]() { VideoFilesManager::Instance()->GetVideoThumbnail(path, 0.99); });
    const bool blocked = QTest::qWaitFor([&card]() { return card.ReadIsBlocked(); }, VarneskTest::ScaledMs(20000));

    VarneskTest::GuiStallProbe probe;
    probe.Start();
    emit VideoFilesManager::Instance()->HighlightsChanged(path);
    page->OnHighlightsReloaded();
    QTest::qWait(VarneskTest::ScaledMs(1500));
    probe.Stop();
    const bool held = mounted.elapsed() < hangingCardMs;
    const QStringList onGuiThread = card.Operations(::getpid()).mid(openedOnGuiThread);
    qInfo().noquote() << QString("highlight lists of a video on a card that stops answering: longest stall of the "
                                 "window %1 ms (%2 ms with the waits for a processor), %3 operations of the "
                                 "window's thread on the card")
                             .arg(probe.LongestOwnGapMs())
                             .arg(probe.LongestGapMs())
                             .arg(onGuiThread.size());
    QVERIFY2(blocked, "the card was never asked for the preview that does not answer");
    QVERIFY2(held, "the card was let go before the check");
    QVERIFY2(onGuiThread.isEmpty(), qPrintable(onGuiThread.join("; ")));
    QVERIFY2(probe.LongestOwnGapMs() < VarneskTest::ScaledMs(VarneskTest::KCardStallBoundMs),
             qPrintable(QString("the window stalled %1 ms").arg(probe.LongestOwnGapMs())));
    // Meanwhile the page shows the list it had.
    QCOMPARE(page->GetHighlightTags().size(), 1);
}

void TestVideoView::cardMovieAndPlayBarPreviewsAreReadBesideTheWindow()
{
    // A camera video on a card whose last preview never answers, opened on the video page; the
    // pointer then runs along the play bar to its end, where the bubble's picture is that
    // preview. The movie is opened and the pictures are read beside the window, which goes on
    // turning and never asks the card anything itself; the bubble keeps the last picture it got.
    // Then the watchdog unmounts the card: it only ends a run whose program hangs on the card, so
    // it stays far beyond the steps before the check, which take long on crowded processors.
    const int hangingCardMs = VarneskTest::ScaledMs(60000);
    VarneskTest::HighlightTestMedia outside;
    QVERIFY(outside.SetFolder(m_dir.filePath("hanging-bar-source")));
    outside.Write("KV_0306.MP4", KDec2024, {CameraHighlight::Make(0, 2, 4.0f, 6.0f)}, 12, 24);
    const QByteArray lastPreview = outside.Layout("KV_0306.MP4").previewJpegs.value(23);
    const qint64 last = outside.Written("KV_0306.MP4").indexOf(lastPreview);
    QVERIFY(!lastPreview.isEmpty() && last > 0);
    const QString folder = m_dir.filePath("hanging-bar");
    QVERIFY(QDir().mkpath(folder));
    VarneskTest::FuseFolder::Options options;
    options.logOperations = true;
    options.blockingFile = "KV_0306.MP4";
    options.blockingRanges << qMakePair(last, last + lastPreview.size());
    VarneskTest::FuseFolder card(outside.Folder(), folder, options);
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));
    QElapsedTimer mounted;
    mounted.start();
    card.UnmountAfter(hangingCardMs);
    const QString path = folder + "/KV_0306.MP4";
    VideoView* page = Page();
    auto release = qScopeGuard([&] {
        card.UnmountNow();
        page->OnPopContentView();
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
    });

    // Its open asks the card nothing on the window's thread either: the operations are counted
    // from the mount on.
    page->LoadAndPlayMovie(path, false);
    m_window->PushContentView(page);
    QVERIFY(PauseAt(1.0));
    VideoControls* controls = nullptr;
    if (auto* view = qobject_cast<VideoGraphicsView*>(Surface()->GetVideoWidget()))
        controls = view->GetVideoControls();
    else if (auto* native = qobject_cast<VideoNativeWidget*>(Surface()->GetVideoWidget()))
        controls = native->GetVideoControls();
    QVERIFY(controls);
    QProgressBar* bar = controls->findChild<QProgressBar*>("videoProgressBar");
    QVERIFY(bar);
    // One move per turn of the event loop, as the window system delivers them.
    auto moveTo = [bar](int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, bar->height() / 2), bar->mapToGlobal(QPoint(x, 0)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QCoreApplication::processEvents();
    };
    // A picture from the start of the movie first (the bubble's first showing is watched no more
    // than the page's).
    moveTo(2);
    QTRY_VERIFY_WITH_TIMEOUT(!controls->GetScrubPreview()->GetImage().isNull(), VarneskTest::ScaledMs(5000));
    for (int x = 2; x < bar->width(); x += 4)
        moveTo(x);
    moveTo(bar->width() - 1);
    // A read of the preview on the window's thread would hold it here until the card goes.
    const bool blocked = QTest::qWaitFor([&card]() { return card.ReadIsBlocked(); }, VarneskTest::ScaledMs(20000));
    // From now on the read waits: the window goes on turning while the pointer moves on.
    VarneskTest::GuiStallProbe probe;
    probe.Start();
    moveTo(bar->width() / 2);
    QTest::qWait(VarneskTest::ScaledMs(1000));
    probe.Stop();
    const bool held = mounted.elapsed() < hangingCardMs;
    const QStringList onGuiThread = card.Operations(::getpid());
    qInfo().noquote() << QString("a video on a card that stops answering, its play bar hovered to the end: longest "
                                 "stall of the window %1 ms (%2 ms with the waits for a processor), %3 operations "
                                 "of the window's thread on the card")
                             .arg(probe.LongestOwnGapMs())
                             .arg(probe.LongestGapMs())
                             .arg(onGuiThread.size());
    QVERIFY2(blocked, "the card was never asked for the preview that does not answer");
    QVERIFY2(held, "the card was let go before the check");
    QVERIFY2(onGuiThread.isEmpty(), qPrintable(onGuiThread.mid(0, 10).join("; ")));
    QVERIFY2(probe.LongestOwnGapMs() < VarneskTest::ScaledMs(VarneskTest::KCardStallBoundMs),
             qPrintable(QString("the window stalled %1 ms").arg(probe.LongestOwnGapMs())));
    QVERIFY(!controls->GetScrubPreview()->GetImage().isNull());
}

#include "tst_videoview.moc"
