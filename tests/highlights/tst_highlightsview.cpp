// The HIGHLIGHTS page over two generated camera videos that the main window's library loaded:
// the groups by date and by video with their headers, rebuilds, the sticky header, removals,
// the selection's share and delete commands, add-to-story mode and opening a highlight.
#include "Accordion.h"
#include "FolderDialogAnswerer.h"
#include "FolderDiskWindow.h"
#include "GridGeometry.h"
#include "HighlightExporter.h"
#include "HighlightListView.h"
#include "HighlightTestMedia.h"
#include "HighlightViewGroup.h"
#include "HighlightViewGroupByDate.h"
#include "HighlightsModel.h"
#include "HighlightsView.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelDropDownMenu.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "VideoView.h"

#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

namespace {

// Drives one shared main window through a fixed sequence of page states and checks what the page
// shows after each step. The fixture writes two videos of twelve highlights, puts them in the
// database, and only then builds the window, so the library finds them when it loads. Tests call
// the page's slots directly or send mouse and key events, then read widgets, models and group
// pointers back. They depend on their order: grouping, current page and selection carry over from
// one test to the next, and the last test deletes the highlights the others need. Layout,
// thumbnail decoding and library updates finish on later event loop turns, hence the retrying
// checks.
const quint32 KDec2024 = 3815856000u; // 2024-12-01T00:00:00Z in seconds since 1904

// Turns a tag into text that can serve as a hash key and reads well in a failed comparison;
// UniqueId fills the id through its argument.
QString Id(const KVTag& tag)
{
    QUuid id;
    tag.UniqueId(id);
    return id.toString();
}

// Adds the row to the selection and keeps rows already selected. It goes through the selection
// model, without a mouse event, so tests call RefreshButtons themselves before looking at the
// buttons.
void Select(HighlightListView* view, int row)
{
    view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
}

bool HeaderShown(const HighlightViewGroup* group)
{
    // isHidden tells whether the header itself was hidden, whereas isVisible would also be false
    // whenever a parent is not on screen.
    return !group->GetAccordion()->findChild<QWidget*>("header")->isHidden();
}


// With VARNESK_GRAB_DIR set, saves a picture of the main window there to look at by eye.
void Grab(const char* name)
{
    const QString folder = qEnvironmentVariable("VARNESK_GRAB_DIR");
    if (folder.isEmpty())
        return;
    // Finds the window by its class name among the top-level widgets, so the helper needs no
    // access to the fixture.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->inherits("Varnesk::MainWindow"))
            window->grab().save(QDir(folder).filePath(QString(name) + ".png"));
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. Moving a slot changes the state the following ones start from:
// groupByButtonShowsTheActiveGrouping, for instance, expects the video grouping that the slot
// before it sets.
class TestHighlightsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dateGroupsRebuildOnlyOnANewDay();
    void videoGroupsHeadersAndStickyTitle();
    void groupByButtonShowsTheActiveGrouping();
    void gridColumnsWrapWithinTheVisibleWidth_data();
    void gridColumnsWrapWithinTheVisibleWidth();
    void pageKeysScrollAfterAClickInAGrid();
    void thumbnailsDecodedAheadAreThePaintedOnes();
    void removedVideoTouchesOnlyItsGroups();
    void addToStoryModeAndOpeningAHighlight();
    void selectionInTwoGroupsSharesAndDeletes();

private:
    // Asks the library anew on every call, so it can stand inside a retrying check that waits for
    // a deletion to arrive.
    LibraryHighlight::List Highlights(const QString& name) const
    {
        return m_media.Highlights(m_window->GetLocalLibrary(), name);
    }
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }
    HighlightsView* Page() const { return m_window->findChild<HighlightsView*>(); }

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    VarneskTest::HighlightTestMedia m_media;
};

void TestHighlightsView::initTestCase()
{
    // Capturing starts before the window exists, and cleanupTestCase ends it last.
    m_log = std::make_unique<LogCapture>();
    KVTag::RegisterMetaType();
    // QSignalSpy can record an argument only if its type is known to the meta-object system; the
    // spy on HighlightsRemoved in the last test carries this list type.
    qRegisterMetaType<QList<KVTag>>("QList<KVTag>");
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-12-02 10-00-00")));
    // Enough rows in each group for the page to scroll past the second group's top.
    QList<CameraHighlight> many;
    // Highlight i runs from 0.5 + 0.75i to 1.0 + 0.75i seconds: 0.5 to 1.0 for the first, 1.25 to
    // 1.75 for the second, 8.75 to 9.25 for the last. These values are exact in binary, so the
    // share test can compare them without a tolerance.
    for (int i = 0; i < 12; ++i)
        many << CameraHighlight::Make(i, 2, 0.5f + 0.75f * i, 1.0f + 0.75f * i);
    m_media.Write("KV_0201.MP4", KDec2024, many);
    // The second video reuses the same times but needs ids of its own: the thumbnail test keys
    // rows of both groups by id, and equal ids would overwrite each other there.
    for (CameraHighlight& highlight : many)
        highlight.id = QUuid::createUuid();
    // One day (86400 s) later than the first video, which makes KV_0202 the newest while both stay
    // in the same month.
    m_media.Write("KV_0202.MP4", KDec2024 + 86400, many);
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    // A spy records only signals emitted after it is made, so it is set up right after the window
    // and before the event loop runs in wait().
    QSignalSpy highlightsLoaded(m_window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    QVERIFY(highlightsLoaded.wait(VarneskTest::ScaledMs(60000)));
    QCOMPARE(Highlights("KV_0201.MP4").size(), 12);
    QCOMPARE(Highlights("KV_0202.MP4").size(), 12);
    // A low window keeps the content taller than the view, which the scrolling tests need;
    // gridColumnsWrapWithinTheVisibleWidth returns to this size after each width.
    m_window->resize(1000, 420);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestHighlightsView::cleanupTestCase()
{
    // The window goes first, then the pool's remaining tasks get time to end, and the log capture
    // goes last so that it outlives both.
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

void TestHighlightsView::dateGroupsRebuildOnlyOnANewDay()
{
    HighlightsView* page = Page();
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonHighlights"), Qt::LeftButton);
    QCOMPARE(m_window->getCurrentContentView(), page);
    QCOMPARE(page->findChild<QStackedWidget*>("stackedWidget")->currentWidget(), page->findChild<QWidget*>("highlightsView"));
    // Both videos are of December 2024: one month group, its header hidden as the first.
    QCOMPARE(page->GetGroups().size(), 1);
    QVERIFY(!HeaderShown(page->GetGroups().first()));
    // Twelve highlights from each of the two videos share the one month group.
    QCOMPARE(qobject_cast<HighlightsModel*>(page->GetGroups().first()->GetHighlightListView()->model())->rowCount(), 24);

    // A QPointer turns null when its object is destroyed, so it can show both that the accordion
    // survived and, further down, that it was replaced.
    QPointer<Accordion> before = page->GetGroups().first()->GetAccordion();
    m_log->Clear();
    page->OnGroupByDateTriggered();
    QVERIFY(m_log->Contains("Group highlights by date option choosen."));
    // Choosing the grouping that is already active is logged but leaves the groups as they are.
    QCOMPARE(page->GetGroups().first()->GetAccordion(), before.data());

    // The groups were built yesterday: the next library event rebuilds them all.
    HighlightViewGroupByDate::sReferentDate = QDate::currentDate().addDays(-1);
    // Hands the page a library event by direct call, with highlights it already shows; only the
    // outdated day gives it cause to rebuild.
    page->OnHighlightsLoadedToLibrary(Highlights("KV_0201.MP4").first().GetMediaFile(), Highlights("KV_0201.MP4"));
    // Retried because the old accordion may be destroyed only on a later turn of the event loop.
    QTRY_VERIFY(before.isNull());
    QCOMPARE(HighlightViewGroupByDate::sReferentDate, QDate::currentDate());
    QCOMPARE(page->GetGroups().size(), 1);
    QVERIFY(!HeaderShown(page->GetGroups().first()));
}

void TestHighlightsView::videoGroupsHeadersAndStickyTitle()
{
    HighlightsView* page = Page();
    page->OnGroupByParentMovieTriggered();
    QCOMPARE(page->GetGroupByCriteria(), HighlightViewGroup::GB_Parent);
    // Kept as pointers so that the comparison after OnShowingContentView detects replaced groups,
    // not just a different number of them.
    const QList<HighlightViewGroup*> groups = page->GetGroups();
    QCOMPARE(groups.size(), 2);
    // The newest video first.
    QCOMPARE(groups.at(0)->GetGroupTitle().toUpper(), QString("KV_0202"));
    QVERIFY(!HeaderShown(groups.at(0)));
    QVERIFY(HeaderShown(groups.at(1)));
    QCOMPARE(page->findChild<QLabel*>("stickyHeaderTitle")->text(), QString("KV_0202"));
    Grab("highlights-by-video");

    // Showing the page again never rebuilds video groups.
    HighlightViewGroupByDate::sReferentDate = QDate::currentDate().addDays(-1);
    page->OnShowingContentView();
    QCOMPARE(page->GetGroups(), groups);
    // The date is static and outlives this test, so today is put back before later tests group by
    // date again.
    HighlightViewGroupByDate::sReferentDate = QDate::currentDate();

    QScrollBar* bar = page->findChild<QScrollArea*>("scrollAreaHighlightsLists")->verticalScrollBar();
    // The accordions are laid out on a later turn of the event loop.
    QTRY_VERIFY(groups.at(1)->GetAccordion()->geometry().top() > groups.at(0)->GetAccordion()->geometry().bottom());
    // Read only after the wait above: before the layout has run, the rectangle would not yet tell
    // where the second group starts.
    const QRect second = groups.at(1)->GetAccordion()->geometry();
    // A scroll bar clamps values to its maximum, so the range must reach the larger offset or the
    // second setValue would stop short.
    QTRY_VERIFY(bar->maximum() >= second.top() + 21);
    // The title changes between 19 and 21 pixels past the second group's top. With a top of 500,
    // scrolling to 519 still shows KV_0202 and 521 shows KV_0201.
    bar->setValue(second.top() + 19);
    QCOMPARE(page->findChild<QLabel*>("stickyHeaderTitle")->text(), QString("KV_0202"));
    bar->setValue(second.top() + 21);
    QCOMPARE(page->findChild<QLabel*>("stickyHeaderTitle")->text(), QString("KV_0201"));
    bar->setValue(0);
    QCOMPARE(page->findChild<QLabel*>("stickyHeaderTitle")->text(), QString("KV_0202"));
}

void TestHighlightsView::groupByButtonShowsTheActiveGrouping()
{
    HighlightsView* page = Page();
    auto* button = page->findChild<OstrelMorvelDropDownMenu*>("highlightsGroupByDropDown");
    // Grouped by video in code, not through the menu.
    QCOMPARE(page->GetGroupByCriteria(), HighlightViewGroup::GB_Parent);
    QCOMPARE(button->text(), QString("Videos"));
    QCOMPARE(button->GetSelectedIndex(), 1);
    // The setter is called directly to show that button text and menu index follow the page's
    // criterion: index 0 is Date, 1 is Videos.
    page->SetGroupByCriteria(HighlightViewGroup::GB_Date);
    QCOMPARE(button->text(), QString("Date"));
    QCOMPARE(button->GetSelectedIndex(), 0);
    page->SetGroupByCriteria(HighlightViewGroup::GB_Parent);
    QCOMPARE(button->text(), QString("Videos"));
    QCOMPARE(page->GetGroups().size(), 2);

    // A regrouping drops the selection with the old groups, and the buttons follow.
    Select(page->GetGroups().at(0)->GetHighlightListView(), 0);
    page->RefreshButtons();
    // Confirms the button was enabled first; otherwise the disabled checks after regrouping would
    // prove nothing.
    QVERIFY(page->findChild<QAbstractButton*>("buttonDeleteHighlight")->isEnabled());
    // Goes to dates and back, since picking the active grouping again would not replace the
    // groups. It also leaves the page grouped by video for the tests that follow.
    page->OnGroupByDateTriggered();
    page->OnGroupByParentMovieTriggered();
    QCOMPARE(page->GetSelectedHighlightsCount(), 0);
    for (const char* name : {"btExportHL", "buttonDeleteHighlight", "buttonAddHighlightToMyStory"})
        QVERIFY2(!page->findChild<QAbstractButton*>(name)->isEnabled(), name);
}

// Qt Test calls the function with the _data suffix first, then runs the test of the same name once
// per row.
void TestHighlightsView::gridColumnsWrapWithinTheVisibleWidth_data()
{
    QTest::addColumn<int>("width");
    for (int width : {1100, 1400, 1920})
        QTest::addRow("%d", width) << width;
}

void TestHighlightsView::gridColumnsWrapWithinTheVisibleWidth()
{
    QFETCH(int, width);
    HighlightsView* page = Page();
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonHighlights"), Qt::LeftButton);
    QCOMPARE(page->GetGroups().size(), 2);
    const QSize size = m_window->size();
    // Only the width varies; the height stays as the fixture set it.
    m_window->resize(width, size.height());
    // The grids lay their items out on a later turn of the event loop.
    for (HighlightViewGroup* group : page->GetGroups())
        QTRY_COMPARE(VarneskTest::GridColumnsFault(group->GetHighlightListView()), QString());
    Grab(qPrintable(QString("highlights-%1").arg(width)));
    m_window->resize(size);
}

void TestHighlightsView::pageKeysScrollAfterAClickInAGrid()
{
    HighlightsView* page = Page();
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonHighlights"), Qt::LeftButton);
    QScrollArea* area = page->findChild<QScrollArea*>("scrollAreaHighlightsLists");
    QScrollBar* bar = area->verticalScrollBar();
    // The range must exceed one page step, or Page Down would be clamped and the exact comparison
    // with pageStep below would not hold.
    QTRY_VERIFY(bar->maximum() > bar->pageStep());
    bar->setValue(0);
    HighlightListView* grid = page->GetGroups().first()->GetHighlightListView();
    const QRect cell = grid->visualRect(grid->model()->index(1, 0));
    QTRY_VERIFY(grid->viewport()->rect().contains(cell.center()));

    // A click selects as ever; the keyboard then goes to the page's scroll area.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(grid->SelectedCount(), 1);
    // The window's own focus widget is used, so the test does not depend on the desktop making
    // this window the active one.
    QWidget* focus = m_window->focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    QTest::keyClick(focus, Qt::Key_Down);
    QVERIFY(bar->value() > bar->pageStep());
    // Undoes the moves in the same order. With a page step of 300 and a line step of 20, the bar
    // goes 300, 320, 20, 0.
    QTest::keyClick(focus, Qt::Key_PageUp);
    QTest::keyClick(focus, Qt::Key_Up);
    QCOMPARE(bar->value(), 0);
    // Still one selected item: the keys scrolled the page and did not extend the grid's selection.
    QCOMPARE(grid->SelectedCount(), 1);
    // The page's own keys still reach it: Command+Shift+A deselects everything.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(page->GetSelectedHighlightsCount(), 0);

    // A click on empty space of a grid does the same.
    bar->setValue(0);
    // Two pixels from the right edge, at the height of the clicked cell's centre, beyond the last
    // column of that row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(grid->viewport()->width() - 2, cell.center().y()));
    QTest::keyClick(m_window->focusWidget(), Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    bar->setValue(0);
}

// The thumbnails of the rows below the screen, in its group and the next, are decoded on the
// page's threads after a paint: the next paints show those very pictures, and they are not
// asked for again.
void TestHighlightsView::thumbnailsDecodedAheadAreThePaintedOnes()
{
    HighlightsView* page = Page();
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonHighlights"), Qt::LeftButton);
    QCOMPARE(page->GetGroups().size(), 2);
    // Clears what earlier tests may have left selected, so that a selection cannot affect the
    // painted pictures compared below.
    page->DeselectAll();
    QScrollArea* area = page->findChild<QScrollArea*>("scrollAreaHighlightsLists");
    QWidget* screen = area->viewport();
    // Further down the page scrolls by a whole screen height, so the range has to be larger than
    // that.
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > screen->height());
    area->verticalScrollBar()->setValue(0);
    // Waits for decoding already under way, so that it cannot mix with the thumbnails reset next.
    QTRY_VERIFY(!page->IsPreparingThumbnails());

    // Every row's thumbnail made anew from its picture: none is decoded.
    QHash<QString, QPair<HighlightListView*, int>> rows;
    // Remembers for each highlight id which grid and row show it, as the page's list of wanted
    // thumbnails carries no positions.
    for (HighlightViewGroup* group : page->GetGroups()) {
        HighlightListView* grid = group->GetHighlightListView();
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            HighlightsModelItem item = grid->model()->index(row, 0).data().value<HighlightsModelItem>();
            // The item is a copy taken out of the variant; resetting it affects the page only
            // because copies share their thumbnail state with the model.
            item.SetThumbnail(item.GetThumbnail());
            rows.insert(Id(item.GetTag()), {grid, row});
        }
    }
    const LibraryHighlight::List wanted = page->ThumbnailsToPrepare();
    QVERIFY(!wanted.isEmpty());
    // At least one wanted thumbnail belongs to the second group, which shows that preparing ahead
    // crosses the group boundary.
    QVERIFY(std::any_of(wanted.begin(), wanted.end(), [&](const LibraryHighlight& highlight) {
        return rows.value(Id(highlight.GetTag())).first == page->GetGroups().at(1)->GetHighlightListView();
    }));

    // repaint() paints at once, and that paint starts the decoding; the next line then waits for
    // its end.
    page->GetGroups().first()->GetHighlightListView()->viewport()->repaint();
    QTRY_VERIFY(!page->IsPreparingThumbnails());
    QVERIFY(page->ThumbnailsToPrepare().isEmpty());
    QHash<QString, qint64> prepared;
    for (const LibraryHighlight& highlight : wanted) {
        // The list was taken before decoding, so this holds only if its copies see the result
        // produced for the page.
        QVERIFY(highlight.IsThumbnailDecoded());
        // The cache key identifies the image data itself: a second decode of the same picture
        // would give equal pixels under a different key.
        prepared.insert(Id(highlight.GetTag()), highlight.GetThumbnail().cacheKey());
    }

    // A screen further down: the rows now shown that were decoded ahead are painted with those
    // pictures (their band above the overlay's fade).
    area->verticalScrollBar()->setValue(screen->height());
    int compared = 0;
    for (auto it = prepared.constBegin(); it != prepared.constEnd(); ++it) {
        HighlightListView* grid = rows.value(it.key()).first;
        const QModelIndex index = grid->model()->index(rows.value(it.key()).second, 0);
        const QRect cell = grid->visualRect(index);
        // The cell is in grid viewport coordinates and is mapped to the scroll area's viewport.
        // Rows not wholly on screen are skipped.
        if (!screen->rect().contains(cell.translated(grid->viewport()->mapTo(screen, QPoint(0, 0)))))
            continue;
        const QImage thumbnail = index.data().value<HighlightsModelItem>().GetThumbnail();
        QCOMPARE(thumbnail.cacheKey(), it.value());
        // Pixel rows 40 to 99 of the thumbnail over its full width. Both sides are converted to
        // the same format so that only the pixels count.
        const QRect band(0, 40, thumbnail.width(), 60);
        QCOMPARE(grid->viewport()->grab(cell).toImage().copy(band).convertToFormat(QImage::Format_RGB32),
                 thumbnail.copy(band).convertToFormat(QImage::Format_RGB32));
        ++compared;
    }
    // Without this the test would pass even if the loop had skipped every row.
    QVERIFY(compared > 0);
    area->verticalScrollBar()->setValue(0);
}

void TestHighlightsView::removedVideoTouchesOnlyItsGroups()
{
    HighlightsView* page = Page();
    QCOMPARE(page->GetGroups().size(), 2);
    // The second group, whose header is shown at this point; as the only group left it must become
    // the first and hide its header.
    HighlightViewGroup* kept = page->GetGroups().at(1);
    const MediaFile newest = Highlights("KV_0202.MP4").first().GetMediaFile();
    const MediaFile oldest = Highlights("KV_0201.MP4").first().GetMediaFile();

    // The page alone is told of the removal. The library keeps both videos, which is why
    // ResetHighlightViews can bring the two groups back at the end.
    page->OnLibraryMediaRemoved({LibraryMedia(newest, "2")});
    // The same pointer must remain: the other group is neither rebuilt nor replaced.
    QCOMPARE(page->GetGroups(), QList<HighlightViewGroup*>{kept});
    QVERIFY(!HeaderShown(kept));

    page->OnLibraryMediaRemoved({LibraryMedia(oldest, "1")});
    QVERIFY(page->GetGroups().isEmpty());
    QCOMPARE(page->findChild<QStackedWidget*>("stackedWidget")->currentWidget(), page->findChild<QWidget*>("emptyHighlightsView"));
    Grab("highlights-empty");
    // The library still holds videos: the text for a library without highlights.
    QVERIFY(page->findChild<QLabel*>("noHighlightsDescription")->text().contains("find"));

    page->ResetHighlightViews();
    QCOMPARE(page->GetGroups().size(), 2);
    QCOMPARE(page->findChild<QStackedWidget*>("stackedWidget")->currentWidget(), page->findChild<QWidget*>("highlightsView"));
}

void TestHighlightsView::addToStoryModeAndOpeningAHighlight()
{
    HighlightsView* page = Page();
    // Starts from the videos page, because the back button is expected to return to the page shown
    // before.
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonOriginalVideos"), Qt::LeftButton);
    m_window->ShowHighlightsForAddToStory();
    QCOMPARE(m_window->getCurrentContentView(), page);
    QVERIFY(!page->findChild<QAbstractButton*>("btBack")->isHidden());
    QVERIFY(page->findChild<QAbstractButton*>("btExportHL")->isHidden());
    QVERIFY(page->findChild<QAbstractButton*>("buttonDeleteHighlight")->isHidden());
    QVERIFY(!page->findChild<QAbstractButton*>("buttonAddHighlightToMyStory")->isHidden());
    Grab("highlights-add-to-story");
    QTest::mouseClick(page->findChild<QAbstractButton*>("btBack"), Qt::LeftButton);
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    // Leaving the mode must also restore the usual buttons, since the same page object serves both
    // modes.
    QVERIFY(page->findChild<QAbstractButton*>("btBack")->isHidden());
    QVERIFY(!page->findChild<QAbstractButton*>("btExportHL")->isHidden());
    QVERIFY(!page->findChild<QAbstractButton*>("buttonDeleteHighlight")->isHidden());

    const LibraryHighlight highlight = Highlights("KV_0201.MP4").last();
    // Called while the videos page is current, so GoBack below leads there and not to the
    // highlights page.
    page->OnHighlightDoubleClicked(m_media.Path("KV_0201.MP4"), highlight.GetTag());
    VideoView* video = m_window->GetVideoView();
    QCOMPARE(m_window->getCurrentContentView(), video);
    QCOMPARE(Id(video->GetCurrentHighlight()), Id(highlight.GetTag()));
    QVERIFY(!video->IsReturningToMovie());
    video->GoBack();
    QCOMPARE(m_window->getCurrentContentView()->GetViewName(), QString("Videos"));
    // Returns to the highlights page, where the next test starts.
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonHighlights"), Qt::LeftButton);
    QCOMPARE(m_window->getCurrentContentView(), page);
}

void TestHighlightsView::selectionInTwoGroupsSharesAndDeletes()
{
    HighlightsView* page = Page();
    const QList<HighlightViewGroup*> groups = page->GetGroups();
    QCOMPARE(groups.size(), 2);
    QVERIFY(!page->findChild<QAbstractButton*>("btExportHL")->isEnabled());
    // Row 1 of the newest video and row 0 of the other, so the start times below also tell whether
    // the right rows were shared.
    Select(groups.at(0)->GetHighlightListView(), 1);
    Select(groups.at(1)->GetHighlightListView(), 0);
    page->RefreshButtons();
    QVERIFY(page->findChild<QAbstractButton*>("btExportHL")->isEnabled());
    QVERIFY(page->findChild<QAbstractButton*>("buttonDeleteHighlight")->isEnabled());
    QVERIFY(page->findChild<QAbstractButton*>("buttonAddHighlightToMyStory")->isEnabled());
    QCOMPARE(page->GetSelectedHighlightsCount(), 2);
    Grab("highlights-selection");

    // Has to exist before the export slot runs, as the folder dialog opens within that call.
    VarneskTest::FolderDialogAnswerer cancel;
    page->on_btExportHL_clicked();
    QVERIFY(cancel.Answered());
    const QList<HlTranscodeAnalysisData> shared = m_window->GetHighlightExporter()->GetShareRequests().last();
    QCOMPARE(shared.size(), 2);
    // Group by group: the newest video's group first.
    QCOMPARE(shared.at(0).sourcePath, m_media.Path("KV_0202.MP4"));
    // Row 1 gives 0.5 + 0.75 = 1.25 and 1.0 + 0.75 = 1.75; row 0 of the other video starts at 0.5.
    QCOMPARE(shared.at(0).start, 1.25);
    QCOMPARE(shared.at(0).end, 1.75);
    QCOMPARE(shared.at(1).sourcePath, m_media.Path("KV_0201.MP4"));
    QCOMPARE(shared.at(1).startOriginal, 0.5);

    QSignalSpy removed(VideoFilesManager::Instance(), SIGNAL(HighlightsRemoved(QString, QList<KVTag>)));
    page->on_buttonDeleteHighlight_clicked();
    // One write per video, in ascending path order.
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed.at(0).at(0).toString(), m_media.Path("KV_0201.MP4"));
    QCOMPARE(removed.at(1).at(0).toString(), m_media.Path("KV_0202.MP4"));
    QCOMPARE(page->GetSelectedHighlightsCount(), 0);
    // The library and the model catch up later, so these are retried until each video has 12 - 1 =
    // 11 highlights left.
    QTRY_VERIFY_WITH_TIMEOUT(Highlights("KV_0201.MP4").size() == 11 && Highlights("KV_0202.MP4").size() == 11, VarneskTest::ScaledMs(20000));
    QTRY_COMPARE(qobject_cast<HighlightsModel*>(page->GetGroups().at(0)->GetHighlightListView()->model())->rowCount(), 11);
    // The deleted highlights took the selection with them.
    QVERIFY(!page->findChild<QAbstractButton*>("buttonDeleteHighlight")->isEnabled());

    // The last highlights gone: the empty page.
    page->SelectAll();
    page->DeleteSelected();
    QTRY_VERIFY_WITH_TIMEOUT(page->GetGroups().isEmpty(), VarneskTest::ScaledMs(20000));
    QCOMPARE(page->findChild<QStackedWidget*>("stackedWidget")->currentWidget(), page->findChild<QWidget*>("emptyHighlightsView"));
    // The manager lets go of the movie files before their bytes are examined.
    for (const QString& path : m_media.Paths())
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
    for (const QString& name : m_media.Paths().keys())
        QCOMPARE(m_media.DamageOutsideTable(name), QString());
}

int main(int argc, char* argv[])
{
    // Built before the application, so it is in place when the application starts, and destroyed
    // after it, as locals go in reverse order.
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestHighlightsView test;
    const int result = QTest::qExec(&test, argc, argv);
    // Released while the application object still exists; by then cleanupTestCase has already
    // destroyed the window.
    VideoFilesManager::Release();
    return result;
}

#include "tst_highlightsview.moc"
