/*
 * Shows the library's highlights in groups, one accordion with its own list view and model per
 * group, stacked in a scroll area. Library signals update the groups of the affected video, or
 * lead to ResetHighlightViews, which rebuilds everything when the grouping has gone stale. Three
 * containers share the group pointers and have to agree: groups owns them in display order,
 * groupsById finds one by identifier, and groupsByVideo finds those with rows of a video. The
 * actions collect the selection across the groups, and lookAhead decodes thumbnails around the
 * visible part before they are needed.
 */
#include "HighlightsView.h"

#include "Accordion.h"
#include "DropDownPopUp.h"
#include "FontUtils.h"
#include "HighlightExporter.h"
#include "HighlightListView.h"
#include "HighlightsModel.h"
#include "HlTranscodeAnalysisData.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "OstrelMorvelDropDownMenu.h"
#include "StoryManager.h"
#include "VideoFilesManager.h"
#include "VideoView.h"
#include "WidgetUtils.h"
#include "WindowServices.h"
#include "ui_HighlightsView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace Varnesk {

namespace {

// Thumbnails decoded ahead at most per request: about three screens of highlights at
// 144 x 144, a third of the decoded-thumbnail cache.
constexpr int KMaxPreparedPerRequest = 160;

// Rows of the group-by menu, in the order the constructor adds them.
constexpr int KGroupByDateRow = 0;
constexpr int KGroupByVideoRow = 1;

// Null when the group has no list yet or its model is of another kind.
HighlightsModel* ModelOf(const HighlightViewGroup* group)
{
    HighlightListView* view = group->GetHighlightListView();
    return view ? qobject_cast<HighlightsModel*>(view->model()) : nullptr;
}

} // namespace

HighlightsView::HighlightsView(LocalLibrary* library, MainWindow* mainWindow)
    : ContentView(true, nullptr)
    , ui(new Ui_HighlightsView)
    , library(library)
    , mainWindow(mainWindow)
{
    ui->setupUi(this);
    ui->scrollAreaHighlightsLists->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->btBack->hide();
    lookAhead.SetLanded(this, [this]() { OnThumbnailsLanded(); });

    if (library) {
        connect(library, &LocalLibrary::HighlightsLoadedToLibrary, this,
                &HighlightsView::OnHighlightsLoadedToLibrary);
        connect(library, &LocalLibrary::LibraryMediaRemoved, this,
                &HighlightsView::OnLibraryMediaRemoved);
        connect(library, &LocalLibrary::LibraryInitialized, this, &HighlightsView::OnLocalLibraryInitialized);
    }
    // PopContentView is answered by the window's services. The window's widget is the context
    // object, so the connection ends with it.
    if (mainWindow)
        connect(this, &HighlightsView::PopContentView, WindowServices::WidgetOf(mainWindow),
                [services = WindowServices::Of(mainWindow)](ContentView* view) { services->OnPopContentView(view); });
    connect(ui->scrollAreaHighlightsLists->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HighlightsView::UpdateStickyHeader);
    RefreshButtons();

    ui->contentPageTitle->SetTitle(tr("HIGHLIGHTS", "STR_FL_CR_007_02_06"));
    ui->contentPageTitle->SetDescription(tr("Select highlights to add to your story", "STR_FL_CR_007_02_07"));
    ui->noHighlightsDescription->setFont(FontUtils::GetDefaultFont(Font::Light, 14, ""));
    ui->stackedWidget->setCurrentWidget(ui->emptyHighlightsView);
    ui->stickyHeaderTitle->setStyleSheet(QString("QLabel {   color: #444444;   font-size: %1pt;   font-family: MontserratBold;}")
                                             .arg(12.0 * FontUtils::GetLogicalScalingFactor(), 0, 'g', 6));

    // The order of these two calls fixes the rows that KGroupByDateRow and KGroupByVideoRow name;
    // ShowGroupByChoice selects by them.
    QAction* byDate = ui->highlightsGroupByDropDown->AddItem(tr("Date", "a5d37576-8968-49a5-830c-a16468f55f58"),
                                                             QVariant(), true);
    QAction* byVideo = ui->highlightsGroupByDropDown->AddItem(
        tr("Videos", "7a569f1a-f22c-44c1-acc3-69e6b488f3be"), QVariant(), false);
    connect(byDate, &QAction::triggered, this, &HighlightsView::OnGroupByDateTriggered);
    connect(byVideo, &QAction::triggered, this, &HighlightsView::OnGroupByParentMovieTriggered);
}

HighlightsView::~HighlightsView()
{
    // The decoding holds copies of its highlights only; it is stopped to end with the page.
    lookAhead.Stop();
    DeleteAllGroups();
    delete ui;
}

QString HighlightsView::GetViewName()
{
    return "Highlights";
}

bool HighlightsView::IsWorkInProgress() const
{
    return false;
}

// Date groups are named relative to a referent day and can go stale while the page is hidden, so
// they are checked when it is shown again.
void HighlightsView::OnShowingContentView()
{
    if (HighlightViewGroup::IsResetGroupsNeeded(groupBy))
        ResetHighlightViews();
}

void HighlightsView::OnPopContentView()
{
    AddingHighlightsToStory(false);
}

// While highlights are picked for a story, the page offers Back and hides export and delete.
// OnPopContentView ends that mode, so the next showing starts in the normal one.
void HighlightsView::AddingHighlightsToStory(bool adding)
{
    LOG_TRACE(QString("HighlightsView: adding highlights to story: %1").arg(adding ? "true" : "false"));
    addingToStory = adding;
    ui->btBack->setVisible(adding);
    ui->btExportHL->setVisible(!adding);
    ui->buttonDeleteHighlight->setVisible(!adding);
}

bool HighlightsView::IsAddingHighlightsToStory() const
{
    return addingToStory;
}

// Each group has its own selection model, so the page's selection is the sum over the groups.
int HighlightsView::GetSelectedHighlightsCount() const
{
    int count = 0;
    for (const HighlightViewGroup* group : groups) {
        HighlightListView* view = group->GetHighlightListView();
        if (view && view->selectionModel())
            count += view->selectionModel()->selectedIndexes().size();
    }
    return count;
}

// Items come group by group in display order. They share their records with the model rows, and
// stay usable after their group is deleted.
QList<HighlightsModelItem> HighlightsView::GetSelectedHighlights() const
{
    QList<HighlightsModelItem> items;
    for (const HighlightViewGroup* group : groups) {
        HighlightListView* view = group->GetHighlightListView();
        if (!view || !view->selectionModel())
            continue;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
            items.append(index.data(Qt::DisplayRole).value<HighlightsModelItem>());
    }
    return items;
}

void HighlightsView::SetGroupByCriteria(HighlightViewGroup::GroupBy value)
{
    if (value == groupBy)
        return;
    groupBy = value;
    ShowGroupByChoice();
    ResetHighlightViews();
}

void HighlightsView::ShowGroupByChoice()
{
    // A pick in the menu shows itself on the button; a grouping set in code must too.
    const int row = groupBy == HighlightViewGroup::GB_Parent ? KGroupByVideoRow : KGroupByDateRow;
    ui->highlightsGroupByDropDown->SelectItem(row);
}

// The grouping state is reset before any group is created, since date groups take their referent
// day from the first computation after a reset. The groups are then built anew from what the
// library holds, and selections are lost with the old lists.
void HighlightsView::ResetHighlightViews()
{
    HighlightViewGroup::ResetState(groupBy);
    DeleteAllGroups();
    if (library) {
        const QMap<QString, LibraryHighlight::List> all = library->GetLocalHighlights();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it)
            AddHighlightsToGroups(it.value());
    }
    UpdateCurrentStackView();
}

// Works in two passes. The first finds or creates the group of each highlight and collects the new
// items per group; the second hands each group its items at once, so that 50 highlights falling
// into two groups make two AppendVideoItems calls. Rows the video already has are not looked for
// here; OnHighlightsLoadedToLibrary removes them first.
void HighlightsView::AddHighlightsToGroups(const LibraryHighlight::List& highlights)
{
    WindowServices* window = WindowServices::Of(mainWindow);
    StoryManager* story = window ? window->GetStoryManager() : nullptr;
    // The new rows of each group, groups in the order first met.
    QList<HighlightViewGroup*> touched;
    QList<QList<HighlightsModelItem>> items;
    for (const LibraryHighlight& highlight : highlights) {
        const QString id = HighlightViewGroup::GetGroupIdentifier(groupBy, highlight);
        HighlightViewGroup* group = groupsById.value(id, nullptr);
        if (!group) {
            group = HighlightViewGroup::CreateGroup(groupBy, highlight);
            // Each group goes to its place; a recording run's group after the groups equal
            // to it in order, the others before them.
            const auto before = group->GetGroupsCompareFunction();
            const auto position = highlight.GetMediaFile().GetSessionId().isEmpty()
                ? std::lower_bound(groups.begin(), groups.end(), group, before)
                : std::upper_bound(groups.begin(), groups.end(), group, before);
            // Taken before the insertion, which makes position invalid.
            const bool first = position == groups.begin();
            groups.insert(position, group);
            groupsById.insert(id, group);
            // The group has to be in groups by now, because its index there decides where its
            // accordion goes in the layout.
            CreateHighlightsViewForGroup(*group);
            // The topmost group shows no header of its own, as the sticky header carries its
            // title. A new first group therefore gives the former first one, now at index 1, its
            // header back.
            if (first) {
                group->GetAccordion()->SetHeaderVisible(false);
                if (groups.size() >= 2)
                    groups.at(1)->GetAccordion()->SetHeaderVisible(true);
            }
        }
        int run = touched.indexOf(group);
        if (run < 0) {
            run = touched.size();
            touched.append(group);
            items.append(QList<HighlightsModelItem>());
        }
        HighlightsModelItem item(highlight);
        // The flag is set before the item enters the model, which learns from the story's signals
        // only about later changes.
        item.SetAddedToCurrentStory(story && story->IsHighlightAddedToStory(highlight));
        items[run].append(item);
    }
    for (int run = 0; run < touched.size(); ++run) {
        HighlightViewGroup* group = touched.at(run);
        if (HighlightsModel* model = ModelOf(group)) {
            // The rows of one video, as one run of rows.
            model->AppendVideoItems(items.at(run));
            // Records each group once per video, however many rows it got, so that
            // RemoveMovieHighlightsFromAllGroups can go straight to it.
            for (const HighlightsModelItem& item : items.at(run)) {
                QList<HighlightViewGroup*>& holding = groupsByVideo[item.GetMediaFile().GetFileID()];
                if (!holding.contains(group))
                    holding.append(group);
            }
        }
    }
}

// Gives the group an accordion, a list view and an empty model. The signals are connected before
// any row is added, so the first fill already resizes the accordion.
void HighlightsView::CreateHighlightsViewForGroup(HighlightViewGroup& group)
{
    auto* accordion = new Accordion(ui->scrollAreaHighlightsLists);
    // Video groups are titled after file names, which come from cards: never rich text.
    if (QLabel* title = accordion->findChild<QLabel*>("labelTitle"))
        title->setTextFormat(Qt::PlainText);
    accordion->setHeaderTitle(group.GetGroupTitle());
    ui->verticalLayoutScrollAreaHighlightsListsContents->insertWidget(groups.indexOf(&group), accordion);

    auto* listView = new HighlightListView(this);
    listView->CreateContextMenu();
    group.SetHighlightListView(listView);
    group.SetAccordion(accordion);
    auto* model = new HighlightsModel(listView, mainWindow);
    QAbstractItemModel* previous = listView->model();
    listView->setModel(model);
    if (previous && previous != model)
        delete previous;
    accordion->setContentWidget(listView);

    connect(this, &HighlightsView::BackgroundClicked, listView, &HighlightListView::clearSelection);
    // A selection cleared in one list is cleared in the other groups too, so that the page acts as
    // one list.
    connect(listView, &HighlightListView::SelectionCleared, this, &HighlightsView::DeselectAll);
    connect(listView, &HighlightListView::SelectionChanged, this, &HighlightsView::OnFilesSelectionChanged);
    connect(listView, &HighlightListView::DoubleClicked, this, &HighlightsView::OnHighlightDoubleClicked);
    connect(listView, &HighlightListView::AddHighlightsToMyStory, this, &HighlightsView::OnAddHighlightsToMyStory);
    connect(listView, &HighlightListView::DeleteHighlights, this, &HighlightsView::OnDeleteHighlights);
    connect(listView, &HighlightListView::ShareHighlights, this, &HighlightsView::OnShareHighlights);
    connect(model, &HighlightsModel::rowsInserted, accordion, &Accordion::RecalculateSize);
    connect(model, &HighlightsModel::rowsRemoved, accordion, &Accordion::RecalculateSize);
}

// Groups that still have rows of other videos stay; those left empty are deleted with their
// accordion and leave groups and groupsById. The video's entry in groupsByVideo is taken out at
// the start, and a group without rows is named by no other entry, which keeps deleted groups out
// of that table.
void HighlightsView::RemoveMovieHighlightsFromAllGroups(const MediaFile& media)
{
    // Only the groups that hold rows of the video: a load of many videos does not look
    // through every group for each.
    const QList<HighlightViewGroup*> holding = groupsByVideo.take(media.GetFileID());
    for (HighlightViewGroup* group : holding) {
        HighlightsModel* model = ModelOf(group);
        if (model) {
            model->RemoveMovieHighlights(media);
            if (model->rowCount() > 0)
                continue;
        }
        const int index = groups.indexOf(group);
        if (index < 0)
            continue;
        // GetId has to be read before the group is deleted, and has to match the identifier the
        // group was stored under.
        groupsById.remove(group->GetId());
        Accordion* accordion = group->GetAccordion();
        LOG_ASSERT(NULL != accordion);
        delete accordion;
        delete group;
        groups.removeAt(index);
        // The next group has become the topmost one and hides its header like any first group.
        if (index == 0 && !groups.isEmpty())
            groups.first()->GetAccordion()->SetHeaderVisible(false);
    }
}

// The two lookup tables only borrow the pointers held in groups, so they are emptied before the
// groups are deleted.
void HighlightsView::DeleteAllGroups()
{
    groupsById.clear();
    groupsByVideo.clear();
    for (HighlightViewGroup* group : qAsConst(groups)) {
        Accordion* accordion = group->GetAccordion();
        LOG_ASSERT(NULL != accordion);
        delete accordion;
        delete group;
    }
    groups.clear();
}

// Run after a change of the groups, it switches between the empty page and the lists. The empty
// page tells an empty library from one without highlights; with no library the second text is
// shown.
void HighlightsView::UpdateCurrentStackView()
{
    if (groups.isEmpty()) {
        ui->stackedWidget->setCurrentWidget(ui->emptyHighlightsView);
        const QString text = library && library->IsEmpty()
            ? tr("Highlights are the best bits of your recordings. As soon as you've imported videos, \n"
                 "we'll be able to detect your highlights automatically.\n"
                 "You can also manually tag highlights whilst recording \n"
                 "by pressing the star button on your camera.",
                 "STR_FL_CR_007_01_02")
            : tr("Highlights are the best bits of your recordings. We haven't been able to find \n"
                 "any highlights in your footage yet.\n"
                 "You can also manually tag highlights whilst recording \n"
                 "by pressing the star button on your camera.",
                 "STR_FL_CR_007_01_03");
        WidgetUtils::SetLabelText(ui->noHighlightsDescription, text, 150);
    } else {
        ui->stackedWidget->setCurrentWidget(ui->highlightsView);
        UpdateStickyHeader();
    }
    // Groups rebuilt, reloaded or removed take their selections with them, without a
    // selection change of their lists.
    RefreshButtons();
    setFocus();
}

// Shows the title of the group at the top edge of the view. The reference line y lies half a
// header above the scroll position: scrolled to 300 with a header 40 high, y is 280. With a first
// group from 0 to 249 and a second from 250 to 449, the first test fails (280 < 249) and the
// second matches.
void HighlightsView::UpdateStickyHeader()
{
    const int y = ui->scrollAreaHighlightsLists->verticalScrollBar()->value() - ui->stickyHeader->height() / 2;
    for (int i = 0; i < groups.size(); ++i) {
        const QRect area = groups.at(i)->GetAccordion()->geometry();
        const int top = area.top();
        const int bottom = area.top() + area.height() - 1;
        const bool last = i == groups.size() - 1;
        // The first group has no lower limit, as y can be negative near the top, and the last of
        // several has no upper one. Where no group matches, as in a gap between two, the title
        // stays as it was.
        bool match;
        if (i == 0)
            match = y < bottom;
        else if (last)
            match = y >= top;
        else
            match = top <= y && y < bottom;
        if (match) {
            ui->stickyHeaderTitle->setText(groups.at(i)->GetGroupTitle().toUpper());
            return;
        }
    }
}

// Gives the highlights around the visible part whose thumbnails are not decoded yet, most urgent
// first and at most KMaxPreparedPerRequest of them. The result is empty while the page is hidden
// or has no height.
LibraryHighlight::List HighlightsView::ThumbnailsToPrepare() const
{
    LibraryHighlight::List highlights;
    QWidget* screen = ui->scrollAreaHighlightsLists->viewport();
    QWidget* contents = ui->scrollAreaHighlightsLists->widget();
    const int height = screen->height();
    if (!isVisible() || !contents || height <= 0)
        return highlights;
    // The groups lie one below the other in display order: only those reaching into the
    // band from a screen above to two below are looked at.
    const QRect shown(contents->mapFrom(screen, QPoint(0, 0)), screen->size());
    // With a screen 600 high showing 1200 to 1799 of the contents, the band runs from 600 to 2999.
    const int top = shown.top() - height;
    const int bottom = shown.bottom() + 2 * height;
    // The rows on the screen first (their cells wait with placeholders), then below it
    // nearest first; above it each group's rows nearest first, the groups from the nearest up.
    LibraryHighlight::List below;
    QList<LibraryHighlight::List> aboveByGroup;
    // Highlights already decoded are left out here, so they take no place under the limit.
    auto add = [](const QAbstractItemModel* model, int row, LibraryHighlight::List* to) {
        const LibraryHighlight highlight =
            model->data(model->index(row, 0), Qt::DisplayRole).value<HighlightsModelItem>().GetLibraryHighlight();
        if (!highlight.IsThumbnailDecoded())
            to->append(highlight);
    };
    // A binary search finds the first group that reaches into the band, which needs the accordions
    // laid out from top to bottom in the order of groups. The loop ends at the first group below
    // the band.
    for (auto it = std::partition_point(groups.cbegin(), groups.cend(), [top](const HighlightViewGroup* group) {
             return group->GetAccordion() && group->GetAccordion()->geometry().bottom() < top;
         });
         it != groups.cend() && (*it)->GetAccordion() && (*it)->GetAccordion()->geometry().top() <= bottom; ++it) {
        const HighlightListView* view = (*it)->GetHighlightListView();
        if (!view || !view->model() || !view->isVisible())
            continue;
        const OstrelMorvelListView::NearRows near =
            view->RowsNear(QRect(view->viewport()->mapFrom(screen, QPoint(0, 0)), screen->size()), 2 * height, height);
        for (int i = 0; i < near.shown.size() && highlights.size() < KMaxPreparedPerRequest; ++i)
            add(view->model(), near.shown.at(i), &highlights);
        for (int i = 0; i < near.below.size() && below.size() < KMaxPreparedPerRequest; ++i)
            add(view->model(), near.below.at(i), &below);
        // Groups are visited from the top down, so prepending puts the nearest one first: visited
        // A, B, C, they are taken C, B, A.
        aboveByGroup.prepend(LibraryHighlight::List());
        for (int row : near.above)
            add(view->model(), row, &aboveByGroup.first());
    }
    // Rows below fill the places left by the rows on screen, and rows above get what remains: with
    // 40 on screen and 150 below, 120 of those below are taken and none above.
    for (const LibraryHighlight& highlight : qAsConst(below)) {
        if (highlights.size() >= KMaxPreparedPerRequest)
            return highlights;
        highlights.append(highlight);
    }
    for (const LibraryHighlight::List& above : qAsConst(aboveByGroup)) {
        for (const LibraryHighlight& highlight : above) {
            if (highlights.size() >= KMaxPreparedPerRequest)
                return highlights;
            highlights.append(highlight);
        }
    }
    return highlights;
}

// Only one request runs at a time. A call during a running one does nothing; OnThumbnailsLanded
// asks again when cells still wait.
void HighlightsView::PrepareNearbyThumbnails()
{
    if (lookAhead.IsBusy())
        return;
    const LibraryHighlight::List highlights = ThumbnailsToPrepare();
    if (highlights.isEmpty())
        return;
    const GridLookAhead::Notifier landed = lookAhead.LandedNotifier();
    // Each task captures the list, its share number, the stop flag and the notifier by value, so
    // it does not reach back into the page or its models.
    lookAhead.Start([highlights, landed](int share, const GridLookAhead::StopFlag& stop) {
        return std::function<void()>([highlights, share, stop, landed]() {
            GridLookAhead::DecodeThumbnails(highlights, share, stop, landed);
        });
    });
}

// Lets each grid with placeholders repaint the cells whose thumbnails have arrived.
// TryGetThumbnail succeeds only for a picture already at hand, so the test does not decode on the
// spot.
void HighlightsView::OnThumbnailsLanded()
{
    bool waiting = false;
    for (HighlightViewGroup* group : qAsConst(groups)) {
        HighlightListView* grid = group->GetHighlightListView();
        if (!grid || !grid->HasPlaceholders())
            continue;
        grid->RepaintLandedPlaceholders([](const QModelIndex& index) {
            QImage thumbnail;
            return index.data(Qt::DisplayRole).value<HighlightsModelItem>().TryGetThumbnail(&thumbnail);
        });
        waiting = waiting || grid->HasPlaceholders();
    }
    // Cells still waiting, and the last request done: the next one takes them first.
    if (waiting && !lookAhead.IsBusy())
        PrepareNearbyThumbnails();
}

bool HighlightsView::IsPreparingThumbnails() const
{
    return lookAhead.IsBusy();
}

void HighlightsView::resizeEvent(QResizeEvent* event)
{
    ContentView::resizeEvent(event);
    UpdateStickyHeader();
}

// The video's old rows are removed before the new ones are added, or its highlights would appear
// twice. When the grouping is stale, the whole page is rebuilt from the library instead and the
// arguments are not used.
void HighlightsView::OnHighlightsLoadedToLibrary(MediaFile media, LibraryHighlight::List highlights)
{
    if (HighlightViewGroup::IsResetGroupsNeeded(groupBy)) {
        ResetHighlightViews();
        return;
    }
    RemoveMovieHighlightsFromAllGroups(media);
    AddHighlightsToGroups(highlights);
    UpdateCurrentStackView();
}

void HighlightsView::OnLibraryMediaRemoved(LibraryMediaList medias)
{
    if (HighlightViewGroup::IsResetGroupsNeeded(groupBy)) {
        ResetHighlightViews();
        return;
    }
    for (const LibraryMedia& media : medias)
        RemoveMovieHighlightsFromAllGroups(media.GetMediaFile());
    UpdateCurrentStackView();
}

void HighlightsView::OnLocalLibraryInitialized()
{
    // No groups are built here; the empty page's text depends on whether the library is empty, so
    // it is chosen again.
    UpdateCurrentStackView();
}

void HighlightsView::OnGroupByDateTriggered()
{
    LOG_ACTION("HighlightsView::OnGroupByDateTriggered : Group highlights by date option choosen.");
    SetGroupByCriteria(HighlightViewGroup::GB_Date);
}

void HighlightsView::OnGroupByParentMovieTriggered()
{
    LOG_ACTION("HighlightsView::OnGroupByParentTriggered : Group highlights by parent movie option choosen.");
    SetGroupByCriteria(HighlightViewGroup::GB_Parent);
}

// The three actions need at least one selected highlight in some group. The scan ends at the first
// group with a selection.
void HighlightsView::RefreshButtons()
{
    bool any = false;
    for (int i = 0; !any && i < groups.size(); ++i) {
        const HighlightListView* view = groups.at(i)->GetHighlightListView();
        any = view && view->selectionModel() && view->selectionModel()->hasSelection();
    }
    ui->buttonAddHighlightToMyStory->setEnabled(any);
    ui->btExportHL->setEnabled(any);
    ui->buttonDeleteHighlight->setEnabled(any);
}

void HighlightsView::OnFilesSelectionChanged()
{
    RefreshButtons();
}

void HighlightsView::SelectAll()
{
    for (HighlightViewGroup* group : qAsConst(groups))
        group->GetHighlightListView()->selectAll();
}

void HighlightsView::DeselectAll()
{
    for (HighlightViewGroup* group : qAsConst(groups))
        group->GetHighlightListView()->clearSelection();
}

// The rows only supply the path and uuid for the lookup; what goes to the story is the record the
// library holds now. The selection is cleared at the end, also when nothing was added.
void HighlightsView::OnAddHighlightsToMyStory()
{
    LOG_ACTION("HighlightsView: Add highlights to story clicked.");
    QList<LibraryHighlight> collection;
    if (library) {
        for (const HighlightsModelItem& item : GetSelectedHighlights()) {
            const LibraryHighlight highlight = library->GetLibraryHighlight(item.GetVideoPath(), item.GetHead().uuid);
            LOG_ASSERT(highlight.IsValid());
            // A highlight the library no longer holds could be neither played nor saved in a story.
            if (highlight.IsValid())
                collection.append(highlight);
        }
    }
    WindowServices* window = WindowServices::Of(mainWindow);
    StoryManager* story = window ? window->GetStoryManager() : nullptr;
    if (!collection.isEmpty() && story)
        story->AddHighlightsToStory(collection);
    DeselectAll();
}

void HighlightsView::OnShareHighlights()
{
    LOG_ACTION("HighlightsView: Export Highlights clicked.");
    const QList<HighlightsModelItem> selected = GetSelectedHighlights();
    if (selected.isEmpty())
        return;
    QList<HlTranscodeAnalysisData> items;
    for (const HighlightsModelItem& item : selected) {
        HlTranscodeAnalysisData data;
        data.sourcePath = item.GetVideoPath();
        // No trimming is applied here, so both pairs hold the highlight's own bounds.
        data.start = data.startOriginal = item.GetStartTime();
        data.end = data.endOriginal = item.GetEndTime();
        items.append(data);
    }
    WindowServices* window = WindowServices::Of(mainWindow);
    if (HighlightExporter* exporter = window ? window->GetHighlightExporter() : nullptr)
        exporter->ShareHighlights(items);
}

void HighlightsView::OnDeleteHighlights()
{
    LOG_ACTION("HighlightsView: Delete highlights clicked.");
    DeleteSelected();
}

// The selection is copied into tagsByVideo before the first deletion, since a reload that follows
// a deletion would replace the lists being read. Each file gets one call with all its records, and
// a failure is logged without stopping the others.
void HighlightsView::DeleteSelected()
{
    QMap<QString, QList<KVTag>> tagsByVideo;
    for (const HighlightsModelItem& item : GetSelectedHighlights())
        tagsByVideo[item.GetVideoPath()].append(item.GetTag());
    if (tagsByVideo.isEmpty()) {
        LOG_TRACE("Nothing to delete. Exiting.");
        return;
    }
    for (auto it = tagsByVideo.constBegin(); it != tagsByVideo.constEnd(); ++it) {
        if (!VideoFilesManager::Instance()->DeleteHighlights(it.key(), it.value()))
            LOG_ERROR(QString("Failed to delete highlights for file '%1'. ").arg(it.key()));
    }
    DeselectAll();
}

// The highlight is loaded into the window's video page before that page is pushed on top. Without
// a window or a page the double click has no effect.
void HighlightsView::OnHighlightDoubleClicked(QString path, KVTag tag)
{
    WindowServices* window = WindowServices::Of(mainWindow);
    VideoView* page = window ? window->GetVideoView() : nullptr;
    if (!page)
        return;
    page->LoadAndPlayHighlight(tag, path, true);
    window->PushContentView(page);
}

// setupUi connects slots of this form by name, so renaming the slot or its button cuts the
// connection. The page does not close itself: the signal goes to the window's services, connected
// in the constructor.
void HighlightsView::on_btBack_clicked()
{
    LOG_ACTION("HighlightsView: button Back clicked.");
    emit PopContentView(this);
}

// The buttons and the signals of the lists end in the same three methods, so a change there
// reaches both.
void HighlightsView::on_btExportHL_clicked()
{
    OnShareHighlights();
}

void HighlightsView::on_buttonAddHighlightToMyStory_clicked()
{
    OnAddHighlightsToMyStory();
}

void HighlightsView::on_buttonDeleteHighlight_clicked()
{
    OnDeleteHighlights();
}

} // namespace Varnesk
