// The MY STORY page and its story editor inside the real main window, under X (the player
// draws with OpenGL) with sound into a null sink, over generated camera videos in the
// library: the page's states, the player in step with the story model, the length display,
// the keys, the header and action-bar commands, the soundtrack lock, the overlay tools, and
// the story with its overlays and mute flags stored at close and shown again at the next start.
#include "DbManager.h"
#include "FolderDiskWindow.h"
#include "HighlightTestMedia.h"
#include "HighlightsView.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MovieFixture.h"
#include "MyMovieView.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "OverlayChooser.h"
#include "PopUpDialog.h"
#include "PulseNullSink.h"
#include "SoundtrackFileBrowser.h"
#include "StoryHighlight.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "StoryStrip.h"
#include "StoryView.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "VideoSurface.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

namespace {

// The Unix time of that moment is 1733011200; the 2082844800 seconds between 1904 and 1970 added
// to it give 3815856000. The three test videos are written with this same time.
const quint32 KDec2024 = 3815856000u; // 2024-12-01T00:00:00Z in seconds since 1904

// Builds an overlay the way the tests expect to find it. Without members it stands for a single
// kind; a group needs its kinds in the order in which they were picked, since the comparisons look
// at that order too. Other fields keep what the constructor gives them.
KVSkinLib::PositionedOverlay Placed(KVSkinLib::OverlayType type, KVSkinLib::OriginSource origin,
                                     QVector<KVSkinLib::OverlayType> members = {})
{
    KVSkinLib::PositionedOverlay overlay;
    overlay.Overlay = type;
    overlay.Origin = origin;
    overlay.GroupOverlays = members;
    return overlay;
}

// Turns overlays into text, so that a failed comparison prints both sides readably. Kind 2 at
// origin 1 with members 3 and 4 reads "2@1[3,4]", a kind without members ends in "[]", and an
// empty list gives an empty string. The order of the overlays and of the members counts; fields
// other than kind, origin and members do not show.
QString Describe(const QVector<KVSkinLib::PositionedOverlay>& overlays)
{
    QStringList parts;
    for (const KVSkinLib::PositionedOverlay& overlay : overlays) {
        QStringList members;
        for (KVSkinLib::OverlayType member : overlay.GroupOverlays)
            members << QString::number(member);
        parts << QString("%1@%2[%3]").arg(overlay.Overlay).arg(overlay.Origin).arg(members.join(','));
    }
    return parts.join(' ');
}

// With VARNESK_GRAB_DIR set, saves a picture of the main window there to look at by eye.
void Grab(QWidget* window, const char* name)
{
    // The folder has to exist already: save() creates none, and its result is not looked at, so a
    // missing picture never fails a test.
    const QString folder = qEnvironmentVariable("VARNESK_GRAB_DIR");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(QString(name) + ".png"));
}

} // namespace

using Overlays = QVector<KVSkinLib::PositionedOverlay>;

// Drives one main window through the life of a story. QtTest runs the slots in the order declared,
// and the order matters: initTestCase leaves an empty story, which the first test needs for its "I
// Feel Lucky" click on the invitation, and the last test closes the window and opens a second one
// over the same data. The tests between them share window and story, so each begins with MakeStory
// instead of relying on what the one before it left.
class TestStoryEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void addHighlightsOpensTheHighlightsPageAndComesBackToTheEditor();
    void playerFollowsTheModel();
    void trimOnTheStripReachesThePlayer();
    void lengthDisplay_data();
    void lengthDisplay();
    void tabKeysMoveBetweenElements();
    void clickTogglesAndAnotherPagePauses();
    void stripScrolling_data();
    void stripScrolling();
    void dragScrollsNearTheEdges();
    void nameField_data();
    void nameField();
    void deleteCommand();
    void soundBox();
    void sidePages();
    void soundtrackLock();
    void overlaysInCommon_data();
    void overlaysInCommon();
    void placingAndRemovingOverlays();
    void startOver_data();
    void startOver();
    void storedAtCloseAndShownAtTheNextStart();

private:
    // These accessors look their object up anew at each call, because the last test replaces the
    // window and StartOver drops the player. A pointer kept across either would dangle.
    StoryView* Page() const { return m_window->GetStoryView(); }
    MyMovieView* Editor() const { return Page()->GetMyMovieView(); }
    StoryManager* Story() const { return m_window->GetStoryManager(); }
    StoryStrip* Strip() const { return Editor()->findChild<StoryStrip*>("storyStrip"); }
    VideoSurface* Surface() const { return Editor()->findChild<VideoSurface*>("videoWidget"); }
    // Null when no story is loaded, which the tests use as the sign that the player is gone. Check
    // it before use after anything that can empty the story.
    StoryStreamer* Player() const { return qobject_cast<StoryStreamer*>(Surface()->GetMovieStreamer()); }
    QWidget* SidePage() const { return Editor()->findChild<QStackedWidget*>("sideStackMenu")->currentWidget(); }
    // Searches below the story page only, by object name and type; a name that is not there, or
    // has another type, gives null. Buttons of the main window, such as buttonMyStory, have to be
    // looked up from m_window.
    template <class T> T* Child(const char* name) const { return Page()->findChild<T*>(name); }
    QWidget* ShownStoryPage() const { return Child<QStackedWidget>("storyViewsStack")->currentWidget(); }
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }
    LibraryHighlight Highlight(const QString& name, int i) const
    {
        // The index counts the highlights of this one video. value() gives a default-built
        // highlight when the index is out of range, so a wrong name or index does not stop here
        // but shows up later.
        return m_media.Highlights(m_window->GetLocalLibrary(), name).value(i);
    }
    // A story of these (video, highlight) pairs, shown in the editor with its player loaded.
    bool MakeStory(const QList<QPair<QString, int>>& items);
    // What differs between the player's elements and the model's items; empty when in step.
    QString PlayerDiffersFromModel() const;
    void Select(int first, int last);
    bool SeekTo(int index);
    void OpenWindow();

    // Declared first and therefore destroyed last: the sink's folder and the soundtrack file in it
    // outlive the sink and the window that use them.
    QTemporaryDir m_dir{"/tmp/kse-XXXXXX"};
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    VarneskTest::HighlightTestMedia m_media;
    QString m_music;
};

// Stands for one start of the program: initTestCase uses it for the first, the last test for the
// second. It returns once the window is shown and active, because the key tests send their keys to
// the window and Qt serves a window's shortcuts only while that window is active.
void TestStoryEditor::OpenWindow()
{
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    // activateWindow() merely asks the window system, which may not answer when no window manager
    // runs. setActiveWindow() sets what Qt itself takes for the active window, and the wait below
    // confirms it.
    QApplication::setActiveWindow(m_window.get());
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
}

// Prepares sound, videos, database rows and soundtrack before the window opens, so that the
// library finds them at its start. It then follows the page through its first states: the turning
// row while the saved story is being restored, and the invitation once the restore has brought
// nothing.
void TestStoryEditor::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(m_dir.filePath("pulse"));
    QVERIFY(m_sink->Start(48000));
    m_log = std::make_unique<LogCapture>();
    KVTag::RegisterMetaType();
    // Queued signals look their argument types up by name, so the list is registered under the
    // name used in the signatures.
    qRegisterMetaType<QList<KVTag>>("QList<KVTag>");
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-12-02 10-00-00")));
    // The highlights last 2 s, 2 s, 2 s and 3.5 s. The trim test depends on the first one ending
    // at 3 s with free video behind it, since it pulls that end to 5 s; change these times
    // together with the numbers there.
    m_media.Write("KV_0501.MP4", KDec2024,
                  {CameraHighlight::Make(0, 2, 1.0f, 3.0f), CameraHighlight::Make(1, 2, 5.0f, 7.0f)}, 10, 20);
    m_media.Write("KV_0502.MP4", KDec2024, {CameraHighlight::Make(0, 2, 2.0f, 4.0f)}, 6, 12);
    m_media.Write("KV_0503.MP4", KDec2024, {CameraHighlight::Make(0, 3, 1.0f, 4.5f)}, 6, 12);
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));
    m_music = m_dir.filePath("music.mp3");
    // ffmpeg generates the soundtrack, a 20 s sine tone, so the MP3 file needs no recording.
    QVERIFY(VarneskTest::MakeMovie(m_music, {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100", "-t", "20",
                                             "-c:a", "libmp3lame", "-b:a", "96k"}));

    OpenWindow();
    QSignalSpy highlightsLoaded(m_window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonMyStory"), Qt::LeftButton);
    QCOMPARE(m_window->getCurrentContentView(), Page());
    // Before the saved story is restored: the turning row, no invitation.
    if (!Story()->IsSavedStoryLoaded()) {
        // Looked at only while the restore is still running; on a quick machine it may have ended
        // before the click, and then the turning row can no longer be seen.
        QVERIFY(Child<QWidget>("loadingStoryWidget")->isVisible());
        QVERIFY(!Child<QWidget>("createStoryWidget")->isVisible());
    }
    // wait() counts only signals that arrive while it waits, so one that the spy has already
    // caught is looked for first.
    QVERIFY(highlightsLoaded.count() > 0 || highlightsLoaded.wait(VarneskTest::ScaledMs(60000)));
    QTRY_VERIFY(Story()->IsSavedStoryLoaded());
    // An empty restore: the invitation, the editor's player hidden and unloaded.
    QVERIFY(Child<QWidget>("createStoryWidget")->isVisible());
    QVERIFY(!Child<QWidget>("loadingStoryWidget")->isVisible());
    QCOMPARE(ShownStoryPage()->objectName(), QString("EmptyStoryView"));
    QVERIFY(!Surface()->isVisible());
    QVERIFY(!Page()->IsWorkInProgress());
    QCOMPARE(Child<QLabel>("createStoryTitleLabel")->text(), QString("CREATE A STORY"));
    Grab(m_window.get(), "story-invitation");
}

// Runs after each test and after each data row. Clearing the log keeps the Contains() checks
// honest: a line written by an earlier row, such as a button click, must not satisfy a later one.
void TestStoryEditor::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "The program's log, last lines:\n" << m_log->Text().right(6000);
    m_log->Clear();
}

// The order counts: the window goes first, then the thread pool gets time to finish the tasks
// still running, and the log capture ends last so that it still receives what both of them write.
void TestStoryEditor::cleanupTestCase()
{
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

// Returns false instead of failing by itself, so that the caller's QVERIFY stops the test at the
// caller's line. On success the editor is on show with n highlights at indices 0 to n-1, and the
// tests that go on to select or seek to the outro expect it at index n.
bool TestStoryEditor::MakeStory(const QList<QPair<QString, int>>& items)
{
    // Clears what the previous test left. It also has to bring the outro back:
    // playerFollowsTheModel turns it off, and later tests such as soundBox count on it again.
    Story()->StartOver();
    QList<LibraryHighlight> highlights;
    for (const auto& item : items)
        highlights << Highlight(item.first, item.second);
    Story()->AddHighlightsToStory(highlights);
    Page()->UpdateStoryView();
    if (m_window->getCurrentContentView() != Page())
        QTest::mouseClick(m_window->findChild<QPushButton*>("buttonMyStory"), Qt::LeftButton);
    // The missing player has to be ruled out here, because the wait below uses Player() without
    // asking again.
    if (ShownStoryPage() != Editor() || !Player() || Story()->GetHighlightCount() != items.size())
        return false;
    // The player opens the story's files on its own thread: the strip selects the first item
    // (and shows its trim handles) once its element is loaded.
    return QTest::qWaitFor([this]() { return !Player()->IsOpeningFiles() && Player()->GetCurrentPlayableItemIndex() >= 0; },
                           20000);
}

// Compares element by element in story order and returns the first difference as text. The player
// catches up with the model on its own time, so the tests poll this with QTRY_COMPARE against an
// empty string, and a timeout prints what still differed.
QString TestStoryEditor::PlayerDiffersFromModel() const
{
    StoryStreamer* player = Player();
    if (!player)
        return "no player";
    // The editor keeps a pointer of its own to the player; it has to be the one the surface shows,
    // or commands would go to a player nobody sees.
    if (Editor()->GetStoryStreamer() != player)
        return "the editor holds another player";
    const QVector<StoryHighlightInfo>& items = Story()->GetHighlights();
    // The outro is an element of the player but no item of the model: two highlights with the
    // outro on make three elements.
    const int expected = items.size() + (Story()->IsOutroOn() ? 1 : 0);
    if (player->GetPlayableItemsCount() != expected)
        return QString("%1 elements for %2").arg(player->GetPlayableItemsCount()).arg(expected);
    // Sums the durations to find where each element has to begin. With highlights of 1-3 s and 2-4
    // s the first begins at 0 and the second at 2, so a gap or an overlap left by an edit shows up
    // here.
    double offset = 0.0;
    for (int i = 0; i < items.size(); ++i) {
        const StoryPlayableElem* element = player->GetPlayableItem(i);
        const KVTag tag = items[i].highlight.GetTag();
        if (!element || element->GetType() != StoryPlayableElem::PETHighlight)
            return QString("element %1 missing").arg(i);
        // The tag's times are floats widened to double, and qFuzzyCompare allows about one part in
        // 10^12. The element therefore has to carry the same value as the model; a time rounded to
        // milliseconds or frames would in general count as different.
        if (element->GetMoviePath() != items[i].highlight.GetFilepath()
            || !qFuzzyCompare(element->GetStartTimeSeconds(), double(tag.start))
            || !qFuzzyCompare(element->GetEndTimeSeconds(), double(tag.end)))
            return QString("element %1: %2 %3-%4").arg(i).arg(element->GetMoviePath())
                .arg(element->GetStartTimeSeconds()).arg(element->GetEndTimeSeconds());
        // A millisecond of tolerance, because the offset is a running sum of doubles.
        if (std::abs(element->GetStartOffsetSeconds() - offset) > 0.001)
            return QString("element %1 starts at %2, not %3").arg(i).arg(element->GetStartOffsetSeconds()).arg(offset);
        offset += element->GetDurationSeconds();
        if (element->IsMuted() != items[i].muted)
            return QString("element %1 mute flag").arg(i);
        if (!(player->GetHighlightOverlays(i) == items[i].overlays))
            return QString("element %1 overlays %2, model %3").arg(i).arg(Describe(player->GetHighlightOverlays(i)))
                .arg(Describe(items[i].overlays));
    }
    // The count was checked above, so the element at index items.size() exists whenever the outro
    // is on.
    if (Story()->IsOutroOn() && player->GetPlayableItem(items.size())->GetType() != StoryPlayableElem::PETOutro)
        return "no outro at the end";
    return QString();
}

// Replaces the selection by the entries from first to last, both included: Select(0, 2) takes
// three, Select(1, 1) one. A negative first leaves nothing selected. In a story of n highlights,
// index n is the outro while it is on.
void TestStoryEditor::Select(int first, int last)
{
    // Selecting the undefined index empties the selection, so entries chosen earlier do not join
    // the new range.
    Strip()->SelectItem(StoryStrip::KUndefinedItemIndex, false);
    if (first < 0)
        return;
    Strip()->SelectItem(first, false);
    if (last != first)
        Strip()->AddRangeToSelectionList(last);
}

// The seek ends some time after the call, so this waits up to 20 s until the player reports the
// element as its current one. The player is asked for again at each turn and may be null
// meanwhile.
bool TestStoryEditor::SeekTo(int index)
{
    Surface()->SeekToPlayableItem(index);
    return QTest::qWaitFor([&] { return Player() && Player()->GetCurrentPlayableItemIndex() == index; }, 20000);
}

void TestStoryEditor::addHighlightsOpensTheHighlightsPageAndComesBackToTheEditor()
{
    // "I Feel Lucky" first: it fills the story from the library and shows the editor.
    QTest::mouseClick(Child<QPushButton>("buttonIFeelLucky"), Qt::LeftButton);
    QVERIFY(m_log->Contains("I Feel Lucky button (empty story page) clicked."));
    QVERIFY(Story()->GetHighlightCount() > 0);
    QCOMPARE(ShownStoryPage(), Editor());
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // Emptied by the editor: the invitation again, not the loading row.
    Select(0, Story()->GetHighlightCount());
    // The selection ran to index GetHighlightCount(), one past the last highlight, so that it
    // takes in the outro as well.
    QTest::mouseClick(Child<QPushButton>("buttonActionBarDelete"), Qt::LeftButton);
    QCOMPARE(Story()->GetHighlightCount(), 0);
    QCOMPARE(ShownStoryPage()->objectName(), QString("EmptyStoryView"));
    QVERIFY(Child<QWidget>("createStoryWidget")->isVisible());
    QVERIFY(!Child<QWidget>("loadingStoryWidget")->isVisible());
    QVERIFY(!Surface()->isVisible());
    QVERIFY(!Player());

    QTest::mouseClick(Child<QPushButton>("buttonAddHighlights"), Qt::LeftButton);
    QVERIFY(m_log->Contains("Add Highlights button (empty story page) clicked."));
    auto* highlights = qobject_cast<HighlightsView*>(m_window->getCurrentContentView());
    QVERIFY(highlights);
    QVERIFY(highlights->IsAddingHighlightsToStory());
    // What the highlights page does for two picks; the hidden editor loads its player once.
    QSignalSpy loads(Surface(), SIGNAL(StoryLoaded(StoryStreamer*)));
    // The load is counted straight after the call, with no wait between: it has to be signalled
    // within AddHighlightsToStory, and once for the two highlights together, not once for each.
    Story()->AddHighlightsToStory({Highlight("KV_0501.MP4", 0), Highlight("KV_0502.MP4", 0)});
    QCOMPARE(loads.count(), 1);
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonMyStory"), Qt::LeftButton);
    QCOMPARE(ShownStoryPage(), Editor());
    QVERIFY(Surface()->isVisible());
    QCOMPARE(Story()->GetHighlightCount(), 2);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // Items are no work that a close would cut short: the close saves them.
    QVERIFY(!Page()->IsWorkInProgress());
    QVERIFY(Child<QPushButton>("buttonStartOver")->isEnabled());
    QVERIFY(Child<QPushButton>("buttonShareStory")->isEnabled());
    QCOMPARE(Child<QLineEdit>("storyNameLineEdit")->text(), Story()->GetStoryName());
    // Create asks for the destination (the export's own test goes on from there); closed
    // unanswered, nothing is exported.
    QString proposed;
    // The file dialog is modal and runs its own event loop inside the click below, which returns
    // only when the dialog closes. The timer therefore has to be set before the click; it fires
    // within that loop, notes the proposed name and closes the dialog.
    QTimer::singleShot(0, this, [&proposed]() {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->reject();
    });
    QTest::mouseClick(Child<QPushButton>("buttonShareStory"), Qt::LeftButton);
    QVERIFY(m_log->Contains("MyMovieView: Create button clicked"));
    // A slash would split the proposed name into folder and file, so it becomes a hyphen: a story
    // called "A/B" is offered as "A-B.MP4".
    QCOMPARE(proposed, QString(Story()->GetStoryName()).replace('/', '-') + ".MP4");
    QVERIFY(!Editor()->IsExportStoryInProgress());
    QCOMPARE(Story()->GetHighlightCount(), 2);
}

void TestStoryEditor::playerFollowsTheModel()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    // Made after MakeStory, so the load of the starting story is not counted. The count has to
    // stay 0 through the edits below, until the check just before StartOver: they change the
    // loaded player in place.
    QSignalSpy loads(Surface(), SIGNAL(StoryLoaded(StoryStreamer*)));
    // Appended to the loaded player, not loaded anew.
    Story()->AddHighlightsToStory({Highlight("KV_0503.MP4", 0), Highlight("KV_0501.MP4", 1)});
    QCOMPARE(loads.count(), 0);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // Deleting an item that does not play, then the one that does.
    QVERIFY(SeekTo(0));
    // Call the four items A, B, C, D. Deleting index 2 leaves A, B, D while A is the current
    // element; deleting index 0 then takes A itself away and leaves B, D. The move further down
    // puts D before B.
    Story()->DeleteItemsFromStory({2});
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    Story()->DeleteItemsFromStory({0});
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // The strip's drop.
    Story()->MoveHighlights({1}, 0);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    Story()->MuteHighlight(0, true);
    // The mute flag is given to the model and to the player by separate calls, whereas the
    // additions, deletions and moves above go to the model alone and the player has to follow.
    Surface()->MuteHighlight(0, true);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // Deleting the outro turns it off in both.
    Story()->DeleteItemsFromStory({Story()->GetHighlightCount()});
    // With two highlights left, the index just deleted was 2, the place of the outro.
    QVERIFY(!Story()->IsOutroOn());
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    QCOMPARE(loads.count(), 0);
    // Start over: the player goes, the invitation comes back.
    Story()->StartOver();
    QVERIFY(!Player());
    QVERIFY(!Surface()->isVisible());
    QCOMPARE(ShownStoryPage()->objectName(), QString("EmptyStoryView"));
    QVERIFY(!Child<QPushButton>("buttonStartOver")->isEnabled());
    QVERIFY(!Child<QPushButton>("buttonShareStory")->isEnabled());
    QVERIFY(!Page()->IsWorkInProgress());
    // Navigation and the sound box without a player do nothing and hold no dead pointer.
    QVERIFY(!Editor()->GetStoryStreamer());
    Editor()->OnGotoNextPlayableItem();
    Editor()->UpdateSoundOnOffButtonState({0});
    QVERIFY(!Child<QCheckBox>("buttonActionBarSoundOff")->isEnabled());
}

// Drags the end handle of the first item with mouse events and follows the change from the strip
// to the model, the player and the length in the header. MakeStory has waited until the first item
// is selected, so its trim handles are on show.
void TestStoryEditor::trimOnTheStripReachesThePlayer()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    StoryStrip* strip = Strip();
    QSignalSpy changed(Story(), &StoryManager::HighlightChanged);
    const QRect rect = strip->Items().at(0)->rect;
    // right() is the item's last column of pixels, where the end handle is taken hold of.
    const QPoint at(rect.right(), rect.top() + 36);
    // The events are built by hand so that the moves carry the held left button. By Qt's
    // convention a move names no button of its own but lists those held down, and a release no
    // longer lists the one let go.
    auto send = [strip](QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, strip->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    };
    // The end handle 48 px (2 s) to the right, step by step: 1-3 s becomes 1-5 s.
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Four moves of 12 px make 48 px. At 24 px for a second that is 2 s, which takes the end from
    // 3 s to 5 s.
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, at + QPoint(12 * step, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(48, 0), Qt::NoButton);
    // wait() counts only signals from here on, so the model has to report the trim through the
    // event loop after the release.
    QVERIFY(changed.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(float(Story()->GetHighlightAt(0).highlight.GetTag().end), 5.0f);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // The first element now runs from 1 s to 5 s, so the second begins at 4 s instead of 2 s.
    QCOMPARE(Player()->GetPlayableItem(1)->GetStartOffsetSeconds(), 4.0);
    QString value;
    QString unit;
    MyMovieView::FormatStoryLength(Story()->GetActiveStoryLength(), value, unit);
    QCOMPARE(Child<QLabel>("labelStoryDuration")->text(), value);
}

void TestStoryEditor::lengthDisplay_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    QTest::newRow("59.4 s") << 59.4f << "59" << "sec";
    QTest::newRow("59.5 s") << 59.5f << "1:00" << "min";
    QTest::newRow("3725 s") << 3725.0f << "1:02" << "hr";
    QTest::newRow("none") << 0.0f << "0" << "sec";
}

void TestStoryEditor::lengthDisplay()
{
    QFETCH(float, seconds);
    QFETCH(QString, value);
    QFETCH(QString, unit);
    QString shownValue;
    QString shownUnit;
    MyMovieView::FormatStoryLength(seconds, shownValue, shownUnit);
    QCOMPARE(shownValue, value);
    QCOMPARE(shownUnit, unit);
    // The header shows the model's length in that form.
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0503.MP4", 0}}));
    MyMovieView::FormatStoryLength(Story()->GetActiveStoryLength(), shownValue, shownUnit);
    QCOMPARE(Child<QLabel>("labelStoryDuration")->text(), shownValue);
    QCOMPARE(Child<QLabel>("labelStoryDurationUnits")->text(), shownUnit);
}

// Two highlights and the outro make the elements 0, 1 and 2. The keys stop at both ends instead of
// wrapping round.
void TestStoryEditor::tabKeysMoveBetweenElements()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    QVERIFY(SeekTo(0));
    // Shift+Tab reaches a Qt program as the key Backtab with Shift held, so it is sent in that
    // form.
    QTest::keyClick(m_window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(Player()->GetCurrentPlayableItemIndex(), 0);
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    QTRY_COMPARE(Player()->GetCurrentPlayableItemIndex(), 1);
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    QTRY_COMPARE(Player()->GetCurrentPlayableItemIndex(), 2);
    // The outro is the last element.
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    // No change is expected, so there is nothing to wait for; the pause gives a wrong jump time to
    // show itself.
    QTest::qWait(200);
    QCOMPARE(Player()->GetCurrentPlayableItemIndex(), 2);
    QTest::keyClick(m_window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(Player()->GetCurrentPlayableItemIndex(), 1);
}

void TestStoryEditor::clickTogglesAndAnotherPagePauses()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    VideoSurface* surface = Surface();
    QVERIFY(QTest::qWaitFor([&] { return surface->IsFirstFrameRefreshed(); }, 20000));
    // A paused player may still count as running, so both questions are needed.
    auto playing = [surface] { return surface->IsRunning() && !surface->IsPaused(); };
    QTest::mouseClick(surface, Qt::LeftButton);
    QTRY_VERIFY(playing());
    QVERIFY(m_log->Contains("Video surface clicked - movie is going to play"));
    QTest::mouseClick(surface, Qt::LeftButton);
    QTRY_VERIFY(!playing());
    QVERIFY(m_log->Contains("Video surface clicked - movie paused"));
    QTest::mouseClick(surface, Qt::LeftButton);
    QTRY_VERIFY(playing());
    // Leaving for another page has to pause the story. Coming back shows the editor again; whether
    // playback goes on there is not checked.
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonOriginalVideos"), Qt::LeftButton);
    QTRY_VERIFY(!playing());
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonMyStory"), Qt::LeftButton);
    QCOMPARE(ShownStoryPage(), Editor());
}

// The width of the scroll area is known only at run time, so the rows hold expressions: v is the
// scroll value at the start, x the indicator's position, w 80 % of the width. In an area 1000 px
// wide, scrolled to 100, v+w+5 is 905, just past the 80 % mark at 900. Playback then scrolls to
// 885, leaving the indicator 20 px from the left edge, while a drag scrolls to 105 and keeps it at
// the mark. Near the start x-20 would be 5-20, so the value stops at 0.
void TestStoryEditor::stripScrolling_data()
{
    // w: 80 % of the scroll area's width.
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("indicator"); // "v+w+5": the scroll value plus w plus 5
    QTest::addColumn<QString>("to");
    const int playback = StoryStrip::PPCR_Playback;
    const int follow = StoryStrip::PPCR_FollowDrag;
    QTest::newRow("playback past 80 %") << playback << 100 << "v+w+5" << "x-20";
    QTest::newRow("playback within") << playback << 100 << "v+10" << "v";
    QTest::newRow("playback left of the view") << playback << 300 << "v-50" << "x-20";
    QTest::newRow("playback near the start") << playback << 30 << "v-25" << "0";
    QTest::newRow("drag past 80 %") << follow << 100 << "v+w+5" << "x-w";
    QTest::newRow("drag left of the view") << follow << 300 << "v-50" << "x-20";
    QTest::newRow("user input") << int(StoryStrip::PPCR_UserInput) << 100 << "v+w+5" << "v";
    QTest::newRow("paused") << int(StoryStrip::PPCR_PlayerPaused) << 100 << "v-50" << "v";
}

void TestStoryEditor::stripScrolling()
{
    QFETCH(int, reason);
    QFETCH(int, from);
    QFETCH(QString, indicator);
    QFETCH(QString, to);
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}}));
    auto* area = Editor()->findChild<QScrollArea*>("scrollArea");
    QScrollBar* bar = area->horizontalScrollBar();
    // Room to scroll.
    Strip()->setMinimumWidth(area->width() * 4);
    // The range grows only once the layout has run. Without this room setValue() would cut the
    // larger positions down to the maximum, and the rows would fail for want of space.
    QTRY_VERIFY(bar->maximum() > area->width() * 2);
    bar->setValue(from);
    const int w = qRound(0.8 * area->width());
    // A table from the strings used in the rows to their numbers. An expected value that is not in
    // it becomes -1, which the scroll bar cannot reach, so a mistyped row fails instead of passing
    // by chance.
    auto value = [&](const QString& expression, int x) {
        QHash<QString, int> known{{"v+w+5", from + w + 5}, {"v+10", from + 10}, {"v-50", from - 50},
                                  {"v-25", from - 25}, {"x-20", x - 20}, {"v", from}, {"x-w", x - w}, {"0", 0}};
        return known.value(expression, -1);
    };
    // The indicator's expressions do not contain x, so 0 is passed for it.
    const int x = value(indicator, 0);
    Editor()->OnPlayIndicatorPositionChanged(x, StoryStrip::PlayPosChangeReason(reason));
    QCOMPARE(bar->value(), value(to, x));
    // Gives the strip its own width back; the window is shared, and the next row or test must not
    // start with the stretched one.
    Strip()->setMinimumWidth(0);
}

// While an item is dragged, each call scrolls the strip by 10 px when the pointer is near an edge
// of the view, and not at all when it is in the middle.
void TestStoryEditor::dragScrollsNearTheEdges()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}}));
    auto* area = Editor()->findChild<QScrollArea*>("scrollArea");
    QScrollBar* bar = area->horizontalScrollBar();
    Strip()->setMinimumWidth(area->width() * 4);
    QTRY_VERIFY(bar->maximum() > area->width() * 2);
    const int y = area->y() + area->height() / 2;
    const struct
    {
        int x;
        int step;
    } cases[] = {{area->x() + 10, -10}, {area->x() + area->width() / 2, 0}, {area->width() - 20, 10}};
    for (const auto& entry : cases) {
        // Away from the start of the range, so a step to the left has room too.
        bar->setValue(200);
        const QPoint global = Editor()->mapToGlobal(QPoint(entry.x, y));
        // The cases differ only in where the pointer is, so the real pointer has to be moved. The
        // window system carries that out in its own time, hence the wait before the slot is
        // called.
        QCursor::setPos(global);
        QTRY_COMPARE(QCursor::pos(), global);
        Editor()->OnHighlightDragged(0);
        QCOMPARE(bar->value(), 200 + entry.step);
    }
    Strip()->setMinimumWidth(0);
}

// Blanks are a name like another and are not trimmed, an empty field falls back to the stored
// name, and a name ends at 45 characters.
void TestStoryEditor::nameField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("blanks kept") << "   " << "   ";
    QTest::newRow("emptied field restored") << "" << "Before";
    QTest::newRow("46 characters typed, 45 kept") << QString(46, 'x') << QString(45, 'x');
}

// The field is emptied, typed into and confirmed with Return. Typing goes key by key, so the limit
// on the length acts as it would for a user, and the 46th character is dropped.
void TestStoryEditor::nameField()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}}));
    Story()->SetStoryName("Before");
    auto* field = Child<QLineEdit>("storyNameLineEdit");
    // A name set in the model has to show in the field at once; the row with nothing typed then
    // expects this same text back.
    QCOMPARE(field->text(), QString("Before"));
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(Story()->GetStoryName(), stored);
    QCOMPARE(field->text(), stored);
}

// Three cases in turn: the command with nothing selected, the command during a gesture on the
// strip, and the command on a selected item. Only the last one deletes.
void TestStoryEditor::deleteCommand()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}, {"KV_0503.MP4", 0}}));
    Select(-1, -1);
    QTest::keyClick(m_window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    QVERIFY(m_log->Contains("MyMovieView: button Delete on Action Bar clicked, story strip item indices: "));
    QCOMPARE(Story()->GetHighlightCount(), 3);
    // The button held on an item of the strip: a gesture, nothing deleted.
    Select(0, 0);
    StoryStrip* strip = Strip();
    const QPoint onItem = strip->Items().at(1)->rect.center();
    // A press without its release keeps the strip in the middle of a gesture while the shortcut
    // arrives.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, onItem);
    // The findings go into variables and are checked after the release below. A failing QVERIFY
    // leaves the test at once, and the button would stay pressed for the tests that follow.
    const bool gesture = strip->IsEditingInProgress();
    QTest::keyClick(m_window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    const int count = Story()->GetHighlightCount();
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, onItem);
    QVERIFY(gesture);
    QCOMPARE(count, 3);
    QVERIFY(m_log->Contains("operation canceled because there is story editing operation in progress."));
    QVERIFY(!strip->IsEditingInProgress());
    // Released: the selected item goes.
    Select(1, 1);
    QTest::keyClick(m_window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(Story()->GetHighlightCount(), 2);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
}

// The box shows the mute flags of the selected highlights together: checked when they are muted,
// unchecked when they are not, partial when they differ. A click gives them one common state.
void TestStoryEditor::soundBox()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}, {"KV_0503.MP4", 0}}));
    auto* box = Child<QCheckBox>("buttonActionBarSoundOff");
    Story()->MuteHighlight(1, true);
    Surface()->MuteHighlight(1, true);
    Select(0, 2);
    QVERIFY(box->isEnabled());
    // One of the three highlights is muted, hence the partial state. The first click mutes the two
    // others as well, and the second one unmutes all three.
    QCOMPARE(box->checkState(), Qt::PartiallyChecked);
    QCOMPARE(Child<QLabel>("labelSelectedPlayableElemCnt")->text(), QString("Highlights selected (3)"));
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Checked);
    for (int i = 0; i < 3; ++i)
        QVERIFY(Story()->GetHighlightAt(i).muted);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!Story()->GetHighlightAt(i).muted);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // The key A clicks the box (an animated click).
    QTest::keyClick(m_window.get(), Qt::Key_A);
    // An animated click releases the button a moment later, so the state is polled here; the mouse
    // clicks above take effect before they return.
    QTRY_COMPARE(box->checkState(), Qt::Checked);
    QVERIFY(Story()->GetHighlightAt(2).muted);
    // Only the outro: nothing to count, the box unchecked and disabled, no overlays for it.
    Select(3, 3);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    QVERIFY(!box->isEnabled());
    QVERIFY(Child<QPushButton>("buttonActionBarDelete")->isEnabled());
    QVERIFY(!Child<QPushButton>("buttonActionBarOverlay")->isEnabled());
    // The QByteArray makes this a comparison of the text; two plain char pointers would compare
    // addresses.
    QVERIFY(SidePage()->metaObject()->className() != QByteArray("Varnesk::OverlayChooser"));
    // Nothing selected: the counter empty, the three buttons disabled.
    Select(-1, -1);
    QCOMPARE(Child<QLabel>("labelSelectedPlayableElemCnt")->text(), QString());
    QVERIFY(!Child<QPushButton>("buttonActionBarDelete")->isEnabled());
    QVERIFY(!box->isEnabled());
}

// The side area shows one of three pages: the overlay chooser, the soundtrack browser, or a plain
// page that is neither. A selected highlight brings up the chooser, O switches it off and on, and
// M lays the browser over either of the others.
void TestStoryEditor::sidePages()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    auto* browser = Editor()->findChild<SoundtrackFileBrowser*>();
    auto* chooser = Editor()->findChild<OverlayChooser*>();
    Select(0, 1);
    QCOMPARE(SidePage(), chooser);
    QTest::keyClick(m_window.get(), Qt::Key_M);
    QCOMPARE(SidePage(), browser);
    QTest::keyClick(m_window.get(), Qt::Key_M);
    // Closing the browser leads back to what the selection calls for, here the chooser; at the end
    // of the test, with nothing selected, the same key leads to the plain page.
    QCOMPARE(SidePage(), chooser);
    // O clicks the overlay button (an animated click).
    QTest::keyClick(m_window.get(), Qt::Key_O);
    QTRY_VERIFY(SidePage() != chooser && SidePage() != browser);
    QTest::keyClick(m_window.get(), Qt::Key_O);
    QTRY_COMPARE(SidePage(), chooser);
    Select(-1, -1);
    QVERIFY(SidePage() != chooser && SidePage() != browser);
    QTest::keyClick(m_window.get(), Qt::Key_M);
    QCOMPARE(SidePage(), browser);
    Select(-1, -1);
    // An open browser does not depend on the selection, so emptying the selection leaves it in
    // place.
    QCOMPARE(SidePage(), browser);
    QTest::keyClick(m_window.get(), Qt::Key_M);
    QVERIFY(SidePage() != chooser && SidePage() != browser);
}

// A new soundtrack locks the editor's commands, the strip and clicks on the player until the strip
// reports MusicSeekDone. Picking the same file again, or removing the soundtrack, has to leave no
// lock behind.
void TestStoryEditor::soundtrackLock()
{
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    auto* browser = Editor()->findChild<SoundtrackFileBrowser*>();
    Select(0, 0);
    QSignalSpy seekDone(Strip(), SIGNAL(MusicSeekDone()));
    // A pick in the browser: it disables itself and names the file once the file is checked.
    browser->setEnabled(false);
    // Emitted on the browser's behalf, in place of a pick by hand. The browser was disabled just
    // before, as it would have done itself, so the check further down shows that the editor
    // enables it again.
    emit browser->MusicFileSelected(m_music);
    QTRY_COMPARE(Story()->GetMusicFilePath(), m_music);
    // The seek may have ended while the line above was polling; then the lock is gone already and
    // only the unlocked state can be checked.
    if (seekDone.isEmpty()) {
        QVERIFY(Editor()->IsMusicChangePending());
        QVERIFY(!Child<QPushButton>("buttonStartOver")->isEnabled());
        QVERIFY(!Child<QPushButton>("buttonShareStory")->isEnabled());
        QVERIFY(!Child<QPushButton>("buttonActionBarDelete")->isEnabled());
        QVERIFY(!Strip()->isEnabled());
        // A click on the player neither plays nor pauses.
        const bool running = Surface()->IsRunning() && !Surface()->IsPaused();
        QTest::mouseClick(Surface(), Qt::LeftButton);
        QCOMPARE(Surface()->IsRunning() && !Surface()->IsPaused(), running);
        QVERIFY(seekDone.wait(VarneskTest::ScaledMs(20000)));
    }
    QVERIFY(!Editor()->IsMusicChangePending());
    QVERIFY(browser->isEnabled());
    QVERIFY(Strip()->isEnabled());
    QVERIFY(Child<QPushButton>("buttonStartOver")->isEnabled());
    QVERIFY(Child<QPushButton>("buttonActionBarDelete")->isEnabled());
    QCOMPARE(Strip()->SoundtrackText(), QString("music.mp3"));
    if (!qEnvironmentVariableIsEmpty("VARNESK_GRAB_DIR")) {
        // A picture of the story playing, taken a moment into the playback.
        Surface()->PlayMovie();
        QTest::qWait(1500);
        Grab(m_window.get(), "story-playing-with-soundtrack");
        Surface()->PauseMovie();
    }
    // The same file again: no change, no lock, the browser usable at once.
    browser->setEnabled(false);
    emit browser->MusicFileSelected(m_music);
    // No waiting here: the answer has to be there when the signal returns, since no seek follows
    // that could end a lock.
    QVERIFY(!Editor()->IsMusicChangePending());
    QVERIFY(browser->isEnabled());
    // Removing it locks and unlocks at once.
    browser->UnSelect();
    QVERIFY(Story()->GetMusicFilePath().isEmpty());
    QVERIFY(!Editor()->IsMusicChangePending());
    QVERIFY(Strip()->isEnabled());
    QVERIFY(Child<QPushButton>("buttonShareStory")->isEnabled());
}

// An overlay counts as shared only when kind, corner and the order of its members agree on the
// selected highlights. Each row gives the overlays of two items, the first and last selected
// index, and what has to come out; index 2 is the outro.
void TestStoryEditor::overlaysInCommon_data()
{
    using namespace KVSkinLib;
    QTest::addColumn<Overlays>("first");
    QTest::addColumn<Overlays>("second");
    QTest::addColumn<int>("selectFirst");
    QTest::addColumn<int>("selectLast");
    QTest::addColumn<Overlays>("common");
    const KVSkinLib::PositionedOverlay speedBL = Placed(OTSpeed, BottomLeft);
    QTest::newRow("nothing selected") << Overlays{speedBL} << Overlays{speedBL} << -1 << -1 << Overlays{};
    // The speed is placed first but comes out second: the result follows the corners, here top
    // right before bottom left, and not the order of placing.
    QTest::newRow("one item: its own in corner order")
        << Overlays{speedBL, Placed(OTAltitude, TopRight)} << Overlays{} << 0 << 0
        << Overlays{Placed(OTAltitude, TopRight), speedBL};
    QTest::newRow("shared speed, different top left")
        << Overlays{Placed(OTGForce, TopLeft), speedBL} << Overlays{Placed(OTAltitude, TopLeft), speedBL} << 0
        << 1 << Overlays{speedBL};
    QTest::newRow("groups of the same kinds in another order")
        << Overlays{Placed(OTGroup, TopLeft, {OTSpeed, OTAltitude})}
        << Overlays{Placed(OTGroup, TopLeft, {OTAltitude, OTSpeed})} << 0 << 1 << Overlays{};
    QTest::newRow("the same group") << Overlays{Placed(OTGroup, BottomLeft, {OTSpeed, OTAltitude})}
                                    << Overlays{Placed(OTGroup, BottomLeft, {OTSpeed, OTAltitude})} << 0 << 1
                                    << Overlays{Placed(OTGroup, BottomLeft, {OTSpeed, OTAltitude})};
    QTest::newRow("one item without overlays") << Overlays{speedBL} << Overlays{} << 0 << 1 << Overlays{};
    // The selection is the second item and the outro. The outro has no overlays, and if it took
    // part the shared set would be empty.
    QTest::newRow("the outro takes no part") << Overlays{} << Overlays{speedBL} << 1 << 2 << Overlays{speedBL};
}

void TestStoryEditor::overlaysInCommon()
{
    QFETCH(Overlays, first);
    QFETCH(Overlays, second);
    QFETCH(int, selectFirst);
    QFETCH(int, selectLast);
    QFETCH(Overlays, common);
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    for (int item = 0; item < 2; ++item) {
        for (const KVSkinLib::PositionedOverlay& overlay : (item == 0 ? first : second))
            Story()->SetHighlightOverlay(item, overlay.Overlay, overlay.GroupOverlays, overlay.Origin);
    }
    // A highlight has to be on show, not the outro: with the outro selected and on show editing is
    // refused, as the end of placingAndRemovingOverlays checks.
    QVERIFY(SeekTo(0));
    Select(selectFirst, selectLast);
    Overlays shared;
    // Starts as false, so the true expected below can only come from the call. It is expected even
    // for the row with nothing selected.
    bool editing = false;
    Editor()->GetPositionedOverlaysInCommon(Strip()->GetSelectedItemIndices(), shared, editing);
    QCOMPARE(Describe(shared), Describe(common));
    QVERIFY(editing);
    // Two or more entries preview what they share on every element.
    QCOMPARE(Surface()->IsOverridingOverlays(), Strip()->GetSelectedItemIndices().size() >= 2);
}

// Placing takes two steps: OnAddOverlay or OnAddGroupOverlay notes what is to be placed, and
// OnOverlayPositionSelected puts it at a corner of each selected highlight and uses the note up.
// The three highlights start out different, so the test also shows that placing makes their
// overlays alike and leaves the mute flags in step.
void TestStoryEditor::placingAndRemovingOverlays()
{
    using namespace KVSkinLib;
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}, {"KV_0503.MP4", 0}}));
    Story()->SetHighlightOverlay(1, OTSpeed, {}, BottomRight);
    Surface()->SetHighlightOverlays(1, Story()->GetHighlightAt(1).overlays);
    Story()->MuteHighlight(2, true);
    Surface()->MuteHighlight(2, true);
    Select(0, 2);
    // A group picked, then a single kind: the one placed carries no members.
    Editor()->OnAddGroupOverlay({OTAltitude, OTHeartRate});
    // The single kind replaces the group picked just before. Item 1 already has the speed at the
    // bottom right; afterwards it has it at the top left alone, so a kind moves and is not
    // doubled.
    Editor()->OnAddOverlay(OTSpeed);
    Editor()->OnOverlayPositionSelected(TopLeft);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Describe(Story()->GetHighlightAt(i).overlays), Describe({Placed(OTSpeed, TopLeft)}));
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    QVERIFY(Surface()->IsOverridingOverlays());
    QVERIFY(m_log->Contains("MyMovieView::OnOverlayPositionSelected item: 2, overlay added:"));
    Grab(m_window.get(), "story-overlay-placed");
    // A group at the bottom left clears both bottom corners.
    Editor()->OnAddOverlay(OTAltitude);
    Editor()->OnOverlayPositionSelected(BottomRight);
    Editor()->OnAddGroupOverlay({OTGForce, OTHeartRate});
    Editor()->OnOverlayPositionSelected(BottomLeft);
    // The altitude set at the bottom right has gone, though the group was placed at the bottom
    // left.
    QCOMPARE(Describe(Story()->GetHighlightAt(0).overlays),
             Describe({Placed(OTSpeed, TopLeft), Placed(OTGroup, BottomLeft, {OTGForce, OTHeartRate})}));
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // A corner while nothing is pending changes nothing.
    Editor()->OnOverlayPositionSelected(TopRight);
    // The group used up what was pending, so the count stays at two: the speed and the group.
    QCOMPARE(Story()->GetHighlightAt(1).overlays.size(), 2);
    // Removing a kind from every selected item.
    Editor()->OnRemoveOverlay(OTGroup);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Describe(Story()->GetHighlightAt(i).overlays), Describe({Placed(OTSpeed, TopLeft)}));
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    // The outro selected after a shared item while it is shown: no editing.
    QVERIFY(SeekTo(3));
    Select(2, 3);
    Overlays shared;
    // Starts as true, so the false expected below has to come from the call.
    bool editing = true;
    Editor()->GetPositionedOverlaysInCommon(Strip()->GetSelectedItemIndices(), shared, editing);
    QVERIFY(!editing);
    QVERIFY(!Surface()->IsOverridingOverlays());
}

void TestStoryEditor::startOver_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("Cancel keeps the story") << false;
    QTest::newRow("Delete empties it") << true;
}

// The name contains markup on purpose: the title has to show it as plain characters, and the
// message has to have the name in place of its placeholder.
void TestStoryEditor::startOver()
{
    QFETCH(bool, accept);
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}}));
    Story()->SetStoryName("<b>Ride</b>");
    QString title;
    QString message;
    // As with the file dialog, the pop-up blocks the click below, so its answer is arranged
    // beforehand. The captured variables stay valid, since the click returns only after the pop-up
    // has closed.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(PopUpDialog::ActivePopUp());
        PopUpDialog* dialog = PopUpDialog::ActivePopUp();
        title = dialog->GetDialogTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().contains("Are you sure"))
                message = label->text();
        }
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    QTest::mouseClick(Child<QPushButton>("buttonStartOver"), Qt::LeftButton);
    // The pop-up paints its title in capitals.
    QCOMPARE(title, QString("DELETE <b>Ride</b>").toUpper());
    QVERIFY2(message.contains("Ride") && !message.contains("$NAME_OF_STORY#"), qPrintable(message));
    QVERIFY(m_log->Contains(QString("Dialog title: 'DELETE', response: %1").arg(accept ? "accepted" : "rejected")));
    QCOMPARE(Story()->GetHighlightCount(), accept ? 0 : 1);
    QCOMPARE(ShownStoryPage() == Editor(), !accept);
}

// Gives the second item an overlay and the mute flag, closes the window, reads the stored rows
// with the sqlite3 program and opens a new window over the same database. The story has to come
// back complete in the model and in the player.
void TestStoryEditor::storedAtCloseAndShownAtTheNextStart()
{
    using namespace KVSkinLib;
    QVERIFY(MakeStory({{"KV_0501.MP4", 0}, {"KV_0502.MP4", 0}}));
    Select(1, 1);
    Editor()->OnAddOverlay(OTAltitude);
    Editor()->OnOverlayPositionSelected(BottomLeft);
    QTest::mouseClick(Child<QCheckBox>("buttonActionBarSoundOff"), Qt::LeftButton);
    QVERIFY(Story()->GetHighlightAt(1).muted);
    // Items alone are no running work: the close asks nothing and saves them.
    QVERIFY(!Page()->IsWorkInProgress());
    m_window->CloseWithoutPrompt();
    QTRY_VERIFY(!m_window->isVisible());
    // The window is destroyed before the database is read from outside, so the rows found are what
    // the close stored.
    m_window.reset();
    const QString db = QDir(Settings()->AppDataPath()).filePath(DbManager::KDatabaseFileName);
    QByteArray output;
    QCOMPARE(VarneskTest::RunProcess("sqlite3", {db, "SELECT order_num, audio_volume FROM story_highlight "
                                                     "ORDER BY order_num; SELECT overlay_type, overlay_origin "
                                                     "FROM story_highlight_overlay;"},
                                     &output),
             0);
    const QString rows = QString::fromUtf8(output);
    // sqlite3 separates columns with a bar by default. "1|0" is the second item with volume 0,
    // which is how the mute flag is stored; the other text is the overlay's kind and its corner as
    // numbers.
    QVERIFY2(rows.contains(QString("1|0")) && rows.contains(QString("%1|%2").arg(int(OTAltitude)).arg(int(BottomLeft))),
             qPrintable(rows));

    OpenWindow();
    // The new window loads the library from the start again, so it gets the same long limit as the
    // first start.
    QTRY_VERIFY_WITH_TIMEOUT(Story()->IsSavedStoryLoaded(), VarneskTest::ScaledMs(60000));
    QCOMPARE(Story()->GetHighlightCount(), 2);
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonMyStory"), Qt::LeftButton);
    QCOMPARE(ShownStoryPage(), Editor());
    QVERIFY(Story()->GetHighlightAt(1).muted);
    QTRY_COMPARE(PlayerDiffersFromModel(), QString());
    QCOMPARE(Describe(Player()->GetHighlightOverlays(1)), Describe({Placed(OTAltitude, BottomLeft)}));
    Story()->StartOver();
}

// The environment is built before the application and outlives it. When Release() runs,
// cleanupTestCase has already destroyed the window. qExec returns the number of failed tests, so
// the exit code is 0 only when none failed.
int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestStoryEditor test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_storyeditor.moc"
