/*
 * Runs the story editor: it keeps the video player, the strip and the side pages in step with the
 * story manager. Edits mostly go to the manager, whose signals come back here and either patch the
 * player or reload it through ReloadStory. The player does not hold offline items, so
 * _playerOffline keeps one flag per story item, in story order, to translate between the two
 * numberings. _storyStreamer is the player last reported as loaded, and _musicChangePending marks
 * the time between a music change and OnMusicSeekDone, when the controls are locked.
 */
#include "MyMovieView.h"

#include "FontUtils.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OstrelMorvelSettings.h"
#include "OverlayChooser.h"
#include "PopUpDialog.h"
#include "SoundtrackFileBrowser.h"
#include "StoryHighlight.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "StoryView.h"
#include "Utils.h"
#include "VideoSurface.h"
#include "WindowServices.h"
#include "private/StoryExport.h"
#include "ui_MyMovieView.h"

#include <algorithm>
#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QScrollBar>
#include <cmath>

namespace Varnesk {

namespace {
const QRgb KPlayerBackground = 0x333333;
const int KNamePoints = 18;
const int KUnitsPoints = 14;
const int KCounterPoints = 12;
// Playback scrolls the strip so that the indicator stands this far from the left edge.
const int KIndicatorLeftMargin = 20;
// While items are dragged this close to an edge, the strip scrolls by a step per tick.
const int KDragScrollEdge = 40;
const int KDragScrollStep = 10;
// Has to match the text in the delete question exactly, and translations of that question must
// keep it, or the story's name is not filled in.
const char* const KNamePlaceholder = "$NAME_OF_STORY#";
} // namespace

MyMovieView::MyMovieView(MainWindow* window, StoryView* storyView)
    : QWidget(storyView)
    , ui(new Ui_MyMoviePresenter)
    , mainWindow(window)
    , storyView(storyView)
{
    SetupUi();
    SetupExport();
    ui->videoWidget->setBackgroundColor(KPlayerBackground);

    struct Key
    {
        QKeySequence sequence;
        // Points to a slot of this class; null marks the entry whose action goes to the strip
        // instead, which this pointer type cannot express.
        void (MyMovieView::*slot)();
    };
    // Ctrl stands for the Command key of other desktops.
    const Key keys[] = {{QKeySequence(Qt::Key_Tab), &MyMovieView::OnGotoNextPlayableItem},
                        {QKeySequence(Qt::SHIFT + Qt::Key_Backtab), &MyMovieView::OnGotoPrevPlayableItem},
                        {QKeySequence(Qt::Key_M), &MyMovieView::OnAddSoundtrackClicked},
                        {QKeySequence(Qt::CTRL + Qt::Key_Backspace), &MyMovieView::on_buttonActionBarDelete_clicked},
                        {QKeySequence(Qt::CTRL + Qt::Key_A), nullptr}};
    for (const Key& key : keys) {
        QAction* action = new QAction(this);
        action->setShortcut(key.sequence);
        if (key.slot)
            connect(action, &QAction::triggered, this, key.slot);
        else
            connect(action, &QAction::triggered, ui->storyStrip, &StoryStrip::OnSelectAllPlayableElements);
        // A QAction's shortcut does not work until the action belongs to a widget.
        addAction(action);
    }
}

MyMovieView::~MyMovieView()
{
    // Every job of the export ends before the editor goes.
    delete _storyExport;
    delete ui;
}

// Null without a window, and looked up anew on each call, so callers test the result before using
// it.
StoryManager* MyMovieView::Story() const
{
    return mainWindow ? WindowServices::Of(mainWindow)->GetStoryManager() : nullptr;
}

// Builds the page and makes the connections. The widgets must exist before anything else here
// touches them, and setupUi also connects the on_... slots by name. Without a story manager the
// page is still built, but the connections to the manager are left out.
void MyMovieView::SetupUi()
{
    ui->setupUi(this);
    ui->headerWidget->setStyleSheet("QWidget#headerWidget{background-color: rgb(68, 68, 68);}");
    ui->storyNameLineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->storyNameLineEdit->setFont(FontUtils::GetDefaultFont(Font::Regular, KNamePoints));
    ui->storyNameLineEdit->setContentsMargins(0, 0, 0, 1);

    ui->labelStoryDuration->setFont(FontUtils::GetDefaultFont(Font::Light, Font::Size18));
    ui->labelStoryDurationUnits->setFont(FontUtils::GetDefaultFont(Font::Light, KUnitsPoints));
    StoryManager* story = Story();
    if (story)
        ui->storyStrip->SetStoryManager(story);
    ui->labelSelectedPlayableElemCnt->setFont(FontUtils::GetDefaultFont(Font::Regular, KCounterPoints));

    ui->buttonStartOver->setProperty("darkToolTip", true);
    // A new editor has nothing to clear, create or edit yet. UpdateButtons and EnableActionBar
    // enable the buttons once there are items or a selection.
    ui->buttonStartOver->setEnabled(false);
    ui->buttonShareStory->setEnabled(false);
    ui->buttonShareStory->setType(OstrelMorvelButton::BT_Primary);
    ui->buttonActionBarSoundOff->setCheckState(Qt::Unchecked);
    ui->buttonActionBarDelete->setEnabled(false);
    ui->buttonActionBarSoundOff->setEnabled(false);
    ui->buttonActionBarOverlay->setEnabled(false);

    ui->videoWidget->hide();
    // Sends the video widget's events through eventFilter first, which turns a click on the
    // picture into play or pause.
    ui->videoWidget->installEventFilter(this);
    ui->videoWidget->InitVideoWidget(VideoSurface::SPStory, VideoSurface::STGraphics);
    ui->videoWidget->setFont(FontUtils::GetDefaultFont(Font::Bold, Font::Size12));

    ui->buttonActionBarDelete->setProperty("darkToolTip", true);
    ui->buttonActionBarOverlay->setProperty("darkToolTip", true);
    ui->buttonActionBarSoundOff->setProperty("darkToolTip", true);

    ui->storyStrip->SetHorizontalScrollBar(ui->scrollArea->horizontalScrollBar());

    VideoSurface* player = ui->videoWidget;
    StoryStrip* strip = ui->storyStrip;
    connect(player, &VideoSurface::VolumeChanged, this, &MyMovieView::OnVolumeChanged);
    connect(player, &VideoSurface::StoryLoaded, this, &MyMovieView::OnStoryLoaded);
    connect(player, &VideoSurface::OverlayPositionSelected, this, &MyMovieView::OnOverlayPositionSelected);
    connect(player, &VideoSurface::SkippedBackward, this, &MyMovieView::OnUpdateSideStackMenuFocus);
    connect(player, &VideoSurface::SkippedForward, this, &MyMovieView::OnUpdateSideStackMenuFocus);
    if (story) {
        connect(story, &StoryManager::StoryNameChanged, this, &MyMovieView::OnStoryNameChanged);
        connect(story, &StoryManager::HighlightsAddedToStory, this, &MyMovieView::OnHighlightsAddedToStory);
        connect(story, &StoryManager::StoryStartedOver, this, &MyMovieView::OnStoryStartedOver);
        connect(story, &StoryManager::PlayableItemsDeletedFromStory, this,
                &MyMovieView::OnPlayableItemsDeletedFromStory);
        connect(story, &StoryManager::HighlightChanged, this, &MyMovieView::OnHighlightChanged);
        connect(story, &StoryManager::OfflineItemsRevived, this, &MyMovieView::OnOfflineItemsRevived);
        connect(story, &StoryManager::HighlightsReordered, this, &MyMovieView::OnHighlightsReordered);
        // The outro's data can arrive after the story is shown, so the displayed length is worked
        // out again.
        connect(story, &StoryManager::OutroMovieInfoLoaded, this, &MyMovieView::UpdateStoryDurationView);
    }
    connect(strip, &StoryStrip::SeekToPlayableItem, this, &MyMovieView::OnSeekToPlayableItem);
    connect(strip, &StoryStrip::SelectionChanged, this, &MyMovieView::OnStoryItemsSelectionChanged);
    connect(strip, &StoryStrip::UpdateSideStackMenuFocus, this, &MyMovieView::OnUpdateSideStackMenuFocus);
    setFont(FontUtils::GetDefaultFont(Font::Bold, Font::Size12));

    // Stands for a closed side menu: ToggleSideMenu returns to it, and the focus methods compare
    // the current page with it to tell whether a real page is open.
    _blankSidePage = new QWidget(ui->sideStackMenu);
    _blankSidePage->setStyleSheet("background-color: #444444;");
    ui->sideStackMenu->addWidget(_blankSidePage);
    _soundtrackBrowser = new SoundtrackFileBrowser(ui->sideStackMenu);
    ui->sideStackMenu->addWidget(_soundtrackBrowser);
    _overlayChooser = new OverlayChooser(ui->sideStackMenu);
    ui->sideStackMenu->addWidget(_overlayChooser);

    if (story) {
        connect(story, &StoryManager::StorySoundtrackChanged, this, &MyMovieView::OnStoryMusicChanged);
        // Made before the connection below: Qt runs direct connections of one signal in the order
        // they were made, so the manager has had the pick by the time the lambda looks at
        // _musicChangePending.
        connect(_soundtrackBrowser, &SoundtrackFileBrowser::MusicFileSelected, story,
                &StoryManager::OnMusicFileSelected);
        // A pick the model did not take as a change (the current file again) starts no lock
        // that would enable the browser again.
        connect(_soundtrackBrowser, &SoundtrackFileBrowser::MusicFileSelected, this, [this](const QString&) {
            if (!_musicChangePending)
                _soundtrackBrowser->setEnabled(true);
        });
    }
    connect(strip, &StoryStrip::AddSoundTrackClicked, this, &MyMovieView::OnAddSoundtrackClicked);
    connect(strip, &StoryStrip::RemoveStoryMusicClicked, _soundtrackBrowser, &SoundtrackFileBrowser::UnSelect);
    connect(strip, &StoryStrip::HighlightDragged, this, &MyMovieView::OnHighlightDragged);
    connect(strip, &StoryStrip::PlayIndicatorPositionChanged, this, &MyMovieView::OnPlayIndicatorPositionChanged);
    connect(strip, &StoryStrip::ShowHighlightsForAddToStoryClicked, this,
            &MyMovieView::OnShowHighlightsForAddToStoryClicked);
    connect(strip, &StoryStrip::MusicSeekDone, this, &MyMovieView::OnMusicSeekDone);
    connect(strip, &StoryStrip::ScrubbingStarted, player, &VideoSurface::ScrubbingStarted);
    connect(strip, &StoryStrip::ScrubbingFinished, player, &VideoSurface::ScrubbingFinished);
    connect(_overlayChooser, &OverlayChooser::AddOverlay, this, &MyMovieView::OnAddOverlay);
    connect(_overlayChooser, &OverlayChooser::RemoveOverlay, this, &MyMovieView::OnRemoveOverlay);
    connect(_overlayChooser, &OverlayChooser::AddGroupOverlay, this, &MyMovieView::OnAddGroupOverlay);

    ui->sideStackMenu->setCurrentWidget(_blankSidePage);
}

// ---- The story player ----

StoryStreamer* MyMovieView::GetStoryStreamer() const
{
    return _storyStreamer.data();
}

// True while the video widget still holds the very player that OnStoryLoaded recorded. After an
// unload, or once the widget holds another movie, the comparison fails, and the code that patches
// or steps through the player must not run.
bool MyMovieView::HoldsPlayer() const
{
    return _storyStreamer && ui->videoWidget->GetMovieStreamer() == _storyStreamer.data();
}

// The caller owns the new element until the player accepts it. The callers that hand over lists
// delete the elements when the player refuses them; OnHighlightChanged keeps its element and frees
// it itself.
StoryHighlight* MyMovieView::MakeElement(const StoryHighlightInfo& item) const
{
    const KVTag tag = item.highlight.GetTag();
    return new StoryHighlight(item.highlight.GetFilepath(), double(tag.start), double(tag.end), item.muted,
                              item.overlays, HighlightType(tag.type));
}

// Builds the player anew from the manager's list and moves it to the first item. It ends in
// UnloadStoryPlayer when the story is empty or holds nothing but offline items. This is also the
// fallback of the change handlers whenever the player cannot simply be patched, because it
// rebuilds _playerOffline from scratch.
void MyMovieView::ReloadStory()
{
    LOG_TRACE("MyMovieView:ReloadStory");
    StoryManager* story = Story();
    if (!story || story->GetHighlightCount() == 0) {
        // Comes before the unload, so that if dropping the selection starts a music change,
        // UnloadStoryPlayer can still end its lock.
        _soundtrackBrowser->UnSelect();
        UnloadStoryPlayer();
        return;
    }
    ui->videoWidget->show();
    // The spacer fills the player's place while that is hidden, so it shrinks to nothing here and
    // grows again in UnloadStoryPlayer. Qt needs the layout invalidated after changeSize for the
    // new size to take effect.
    ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->verticalLayout->invalidate();
    ui->sideStackMenu->setCurrentWidget(_blankSidePage);

    // Offline items are not played: the player holds the others.
    QVector<StoryHighlight*> elements;
    _playerOffline.clear();
    // Each item adds a flag, but offline ones add no element. With three items of which the second
    // is offline, the flags are false, true, false and there are two elements: story position 2 is
    // player position 1.
    for (const StoryHighlightInfo& item : story->GetHighlights()) {
        _playerOffline.append(item.offline);
        if (!item.offline)
            elements.append(MakeElement(item));
    }
    if (elements.isEmpty()) {
        UnloadStoryPlayer();
        UpdateStoryDurationView();
        return;
    }
    const QString musicPath = story->GetMusicFilePath();
    QString outroPath;
    // A missing outro does not stop the story: the error is logged and the player is loaded with
    // the empty path.
    if (story->IsOutroOn() && !StoryManager::GetOutroFilePath(outroPath)) {
        LOG_ERROR(" MyMovieView::ReloadStory : could not retrieve outro movie path.");
        LOG_ASSERT(outroPath.isEmpty());
    }
    // On success the elements belong to the player; on failure they are still ours and are deleted
    // in the else branch.
    if (ui->videoWidget->LoadStory(elements, musicPath, outroPath)) {
        ui->videoWidget->SeekToPlayableItem(0);
        // The story's files open on the player's worker: the player shows it is loading.
        ui->videoWidget->unsetCursor();
        StoryStreamer* player = qobject_cast<StoryStreamer*>(ui->videoWidget->GetMovieStreamer());
        if (player && player->IsOpeningFiles()) {
            ui->videoWidget->setCursor(Qt::BusyCursor);
            // The video widget is the connection's context, so Qt drops the lambda when that
            // widget is destroyed.
            connect(player, &StoryStreamer::FilesOpened, ui->videoWidget, [this] { ui->videoWidget->unsetCursor(); });
        }
    } else {
        qDeleteAll(elements);
    }
    UpdateStoryDurationView();
}

// Takes the player off the page and lets the spacer fill its place. _playerOffline is left alone,
// so that after a deletion it still mirrors a story of which only offline items remain.
void MyMovieView::UnloadStoryPlayer()
{
    LOG_TRACE("MyMovieView:UnloadStoryPlayer");
    ui->videoWidget->UnloadMovie();
    ui->videoWidget->unsetCursor();
    ui->videoWidget->hide();
    ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    ui->verticalLayout->invalidate();
    // Nothing is left to report the music in place.
    if (_musicChangePending)
        OnMusicSeekDone();
    if (storyView)
        storyView->UpdateStoryView();
}

// The new items go to the end of both the flags and the player, so the positions already in use
// stay valid. Without a loaded player there is nothing to append to, and the whole story is read
// from the manager instead.
void MyMovieView::OnHighlightsAddedToStory(const QVector<StoryHighlightInfo>& items)
{
    LOG_TRACE("MyMovieView:OnHighlightsAddedToStory");
    if (!HoldsPlayer()) {
        ReloadStory();
    } else {
        QVector<StoryHighlight*> elements;
        for (const StoryHighlightInfo& item : items) {
            _playerOffline.append(item.offline);
            if (!item.offline)
                elements.append(MakeElement(item));
        }
        // If the added items are all offline, the player is not touched. Refused elements are
        // still ours to delete.
        if (!elements.isEmpty() && !ui->videoWidget->AddStoryHighlights(elements))
            qDeleteAll(elements);
        UpdateStoryDurationView();
    }
    UpdateButtons();
}

// Translates the deleted story positions into player positions, then brings the flags and the
// player in line. What happens to the player depends on what is left: playable items keep it,
// offline items alone unload it, and an empty story also drops the music.
void MyMovieView::OnPlayableItemsDeletedFromStory(const QVector<int>& positions)
{
    QList<int> numbers = positions.toList();
    LOG_TRACE(QString("MyMovieView:OnPlayableItemsDeletedFromStory Deleted items indices:%1")
                  .arg(Utils::IntListToString(numbers)));
    // The player's positions of the deleted items it holds (offline ones it does not), counted
    // before the deletion as the story's are; the outro's follows the items the player holds.
    QVector<int> playerPositions;
    const int held = int(_playerOffline.count(false));
    // With the flags false, true, false the player holds two items. Story position 2 has one
    // playable item before it and becomes player position 1; position 1 is offline and adds
    // nothing; position 3, past the last item, is the outro and becomes 2.
    for (int position : positions) {
        if (position >= _playerOffline.size())
            playerPositions.append(held);
        else if (!_playerOffline.at(position))
            playerPositions.append(int(std::count(_playerOffline.cbegin(), _playerOffline.cbegin() + position, false)));
    }
    // Must follow the counting above, which needs the flags as they were. Each removal moves the
    // later flags down by one, so the result relies on the positions coming highest first: 3 and
    // then 1, for example.
    for (int position : positions) {
        if (position >= 0 && position < _playerOffline.size())
            _playerOffline.remove(position);
    }
    StoryManager* story = Story();
    // True when at least one playable item is left.
    if (story && story->GetHighlightCount() > story->GetOfflineItemCount()) {
        // The list is empty when just offline items were deleted; the player never held those and
        // goes on as it is.
        if (!playerPositions.isEmpty())
            ui->videoWidget->DeleteStoryPlayableElems(playerPositions);
        UpdateButtons();
        UpdateStoryDurationView();
        return;
    }
    // Only offline items left: nothing to play, the story stays.
    if (story && story->GetHighlightCount() > 0) {
        UnloadStoryPlayer();
        UpdateButtons();
        UpdateStoryDurationView();
        return;
    }
    _soundtrackBrowser->UnSelect();
    UnloadStoryPlayer();
}

// Replaces one item in the player if it was playable and still is. A changed offline state would
// shift the player's numbering, so that case loads the story again, as does an index beyond the
// known flags.
void MyMovieView::OnHighlightChanged(int index, StoryHighlightInfo item)
{
    LOG_TRACE(QString("MyMovieView:OnHighlightChanged: %1").arg(index));
    StoryManager* story = Story();
    // An offline item that came back (or one that went) changes what the player holds.
    if (!story || index >= _playerOffline.size() || _playerOffline.at(index) != item.offline) {
        ReloadStory();
        UpdateButtons();
        return;
    }
    // Offline before and after the change: the player does not hold it.
    if (item.offline)
        return;
    // The player gets a reference and this copy is freed when the method ends, unlike the elements
    // handed over in lists.
    QScopedPointer<StoryHighlight> element(MakeElement(item));
    ui->videoWidget->UpdateStoryHighlight(story->PlayerPosition(index), *element);
    UpdateStoryDurationView();
}

// Puts returned items into the running player instead of reloading it, which would jump back to
// the first item. That works while the flags match the story item for item, hence the size test.
void MyMovieView::OnOfflineItemsRevived(const QVector<int>& positions)
{
    LOG_TRACE(QString("MyMovieView:OnOfflineItemsRevived: %1 item(s)").arg(positions.size()));
    StoryManager* story = Story();
    // Without a player (or with one that does not mirror the story) the story is loaded;
    // otherwise the items that came back join the player at their places, and what it shows
    // stays.
    if (!story || !HoldsPlayer() || _playerOffline.size() != story->GetHighlightCount()) {
        ReloadStory();
        UpdateButtons();
        return;
    }
    QVector<int> ascending = positions;
    // The counting below moves forward through the flags and never back, so the positions have to
    // come in ascending order.
    std::sort(ascending.begin(), ascending.end());
    QVector<QPair<int, StoryHighlight*>> elements;
    int held = 0;     // items the player holds before `counted`
    int counted = 0;
    // Passes over positions outside the list, items the manager still calls offline, and items the
    // player already holds. The last test also catches a position given twice, as its flag is
    // cleared the first time.
    for (int position : qAsConst(ascending)) {
        if (position < 0 || position >= _playerOffline.size() || !_playerOffline.at(position)
            || story->GetHighlightAt(position).offline)
            continue;
        // With the flags false, true, false, true and positions 1 and 3, item 1 gets player
        // position 1. Its flag is then cleared, so it counts for the next one, and item 3 gets
        // position 3. Each position thus assumes that the earlier ones are already inserted.
        for (; counted < position; ++counted)
            held += _playerOffline.at(counted) ? 0 : 1;
        _playerOffline[position] = false;
        elements.append({held, MakeElement(story->GetHighlightAt(position))});
    }
    if (!elements.isEmpty() && !ui->videoWidget->InsertStoryHighlights(elements)) {
        for (const QPair<int, StoryHighlight*>& element : qAsConst(elements))
            delete element.second;
    }
    UpdateStoryDurationView();
    UpdateButtons();
}

void MyMovieView::OnHighlightsReordered(const QVector<int>& sources, int destination)
{
    // The player's positions differ from the story's once offline items are in it.
    if (_playerOffline.contains(true)) {
        ReloadStory();
        return;
    }
    // Without offline items both numberings are the same, so the story's positions are passed on
    // unchanged.
    ui->videoWidget->ReorderHighlights(sources, destination);
}

void MyMovieView::OnStoryStartedOver()
{
    LOG_TRACE("MyMovieView:OnStoryStartedOver");
    // With the story emptied, this drops the music selection and unloads the player; UpdateButtons
    // then disables the two header buttons.
    ReloadStory();
    UpdateButtons();
}

// From here on HoldsPlayer can be true. The strip receives the same player, so both work with one
// object.
void MyMovieView::OnStoryLoaded(StoryStreamer* player)
{
    LOG_TRACE("MyMovieView:OnStoryLoaded");
    _storyStreamer = player;
    ui->storyStrip->SetStoryStreamer(player);
}

// Rounds to the nearest whole second, halves upwards: 59.4 gives 59 and 59.5 gives 60. Zero and
// negative lengths give 0, which also keeps a negative value out of the unsigned conversion.
void MyMovieView::FormatStoryLength(float seconds, QString& value, QString& unit)
{
    const quint64 whole = seconds > 0.0f ? quint64(std::floor(double(seconds) + 0.5)) : 0;
    MorvelUtils::FormatDurationTime(whole, value, unit);
}

// The length comes from the manager and not from the player, so it can be shown after the player
// was unloaded; without a manager it is zero.
void MyMovieView::UpdateStoryDurationView()
{
    StoryManager* story = Story();
    QString value;
    QString unit;
    FormatStoryLength(story ? story->GetActiveStoryLength() : 0.0f, value, unit);
    ui->labelStoryDuration->setText(value);
    ui->labelStoryDurationUnits->setText(unit);
}

// ---- Navigation, focus, clicks, scrolling ----

void MyMovieView::OnSeekToPlayableItem(int index)
{
    LOG_TRACE(QString("MyMovieView:OnSeekToPlayableItem: %1").arg(index));
    StoryManager* story = Story();
    // The strip counts offline items and the player does not, so the index is translated first.
    // Without a manager it is used as it is.
    ui->videoWidget->SeekToPlayableItem(story ? story->PlayerPosition(index) : index);
}

void MyMovieView::OnGotoNextPlayableItem()
{
    LOG_TRACE("MyMovieView:OnGotoNextPlayableItem");
    if (!HoldsPlayer())
        return;
    const int current = _storyStreamer->GetCurrentPlayableItemIndex();
    const int count = _storyStreamer->GetPlayableItemsCount();
    // Nothing follows the last item: with 3 items, index 2 stops here. An empty player, with count
    // 0 and index -1, stops here as well. These are the player's own indices, so offline items are
    // passed over without a test.
    if (current >= count - 1)
        return;
    // A negative index means that no item is current, and the step goes to the first one.
    ui->videoWidget->SeekToPlayableItem(current < 0 ? 0 : current + 1);
    FocusSidePage();
}

void MyMovieView::OnGotoPrevPlayableItem()
{
    LOG_TRACE("MyMovieView:OnGotoPrevPlayableItem");
    if (!HoldsPlayer())
        return;
    const int current = _storyStreamer->GetCurrentPlayableItemIndex();
    // Covers both the first item and the case that no item is current.
    if (current <= 0)
        return;
    ui->videoWidget->SeekToPlayableItem(current - 1);
    FocusSidePage();
}

// Gives the keyboard to the open side page. With the blank page showing, the focus stays where it
// is.
void MyMovieView::FocusSidePage()
{
    QWidget* page = ui->sideStackMenu->currentWidget();
    if (page && page != _blankSidePage)
        page->setFocus(Qt::OtherFocusReason);
}

void MyMovieView::OnUpdateSideStackMenuFocus()
{
    FocusSidePage();
}

void MyMovieView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* page = ui->sideStackMenu->currentWidget();
    if (page && page != _blankSidePage) {
        setFocus(Qt::OtherFocusReason);
        page->setFocus(Qt::OtherFocusReason);
    }
}

void MyMovieView::hideEvent(QHideEvent* event)
{
    // Qt also sends a hide event when the window is minimised, and the widget still counts as
    // visible then, so playback goes on. It pauses when the page itself is hidden and a movie is
    // loaded.
    if (!isVisible() && ui->videoWidget->GetMovieStreamer())
        ui->videoWidget->PauseMovie();
    QWidget::hideEvent(event);
}

// A click on the picture toggles between play and pause. Returning true keeps the event from the
// video widget, returning false lets it through.
bool MyMovieView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->videoWidget)
        return QWidget::eventFilter(watched, event);
    // While a music change is pending, a press passes through without starting or pausing
    // playback.
    if (event->type() != QEvent::MouseButtonPress || _musicChangePending)
        return false;
    // The video widget is asked first; if it reports the press as handled, playback is not
    // toggled.
    if (ui->videoWidget->ParentWidgetMousePress())
        return true;
    if (!ui->videoWidget->IsRunning() || ui->videoWidget->IsPaused()) {
        LOG_ACTION("Video surface clicked - movie is going to play");
        ui->videoWidget->PlayMovie();
    } else {
        LOG_ACTION("Video surface clicked - movie paused");
        ui->videoWidget->PauseMovie();
    }
    return true;
}

// Scrolls the strip to keep the indicator in view, using 80 percent of the visible width as the
// limit. With a width of 1000 and the bar at 200, playback at x 1001 is 801 along, past 800, so
// the bar moves to 981 and the indicator stands 20 from the left. Dragging to x 1050 moves the bar
// to 250 instead, which keeps the indicator on the limit. Other reasons do not scroll.
void MyMovieView::OnPlayIndicatorPositionChanged(int x, StoryStrip::PlayPosChangeReason reason)
{
    QScrollBar* bar = ui->scrollArea->horizontalScrollBar();
    const int value = bar->value();
    const int width = qRound(0.8 * ui->scrollArea->width());
    if (reason == StoryStrip::PPCR_Playback) {
        if (x < value || x - value > width)
            bar->setValue(qMax(0, x - KIndicatorLeftMargin));
    } else if (reason == StoryStrip::PPCR_FollowDrag) {
        if (x - value - width > 0)
            bar->setValue(x - width);
        else if (x < value)
            bar->setValue(qMax(0, x - KIndicatorLeftMargin));
    }
}

// Works from the cursor and ignores the dragged position. With the scroll area at x 0 and 600
// wide, the strip steps left below 40 and right from 560 on. The scroll bar limits the value to
// its range, so the ends need no test.
void MyMovieView::OnHighlightDragged(int)
{
    const int x = mapFromGlobal(QCursor::pos()).x();
    QScrollBar* bar = ui->scrollArea->horizontalScrollBar();
    if (x < ui->scrollArea->x() + KDragScrollEdge)
        bar->setValue(bar->value() - KDragScrollStep);
    else if (x > ui->scrollArea->width() - (KDragScrollEdge + 1))
        bar->setValue(bar->value() + KDragScrollStep);
}

void MyMovieView::OnVolumeChanged(double volume)
{
    LOG_TRACE(QString("MyMovieView:OnVolumeChanged: %1").arg(volume));
    if (OstrelMorvelSettings* settings = OstrelMorvelSettings::Current())
        settings->SetVideoPlayerAudioVolume(volume);
}

void MyMovieView::OnShowHighlightsForAddToStoryClicked()
{
    LOG_TRACE("MyMovieView:OnShowHighlightsForAddToStoryClicked");
    if (mainWindow)
        WindowServices::Of(mainWindow)->ShowHighlightsForAddToStory();
}

// ---- Commands ----

void MyMovieView::on_storyNameLineEdit_editingFinished()
{
    StoryManager* story = Story();
    if (!story)
        return;
    const QString text = ui->storyNameLineEdit->text();
    // An empty field is not taken as a name: the code below puts the manager's current name back
    // into it.
    if (!text.isEmpty()) {
        LOG_ACTION(QString("MyMovieView: on_storyNameLineEdit_editingFinished, story name: %1").arg(text));
        story->SetStoryName(text);
        return;
    }
    const QString name = story->GetStoryName();
    LOG_ACTION(QString("MyMovieView: on_storyNameLineEdit_editingFinished, story name: %1").arg(name));
    ui->storyNameLineEdit->setText(name);
}

void MyMovieView::OnStoryNameChanged(QString name)
{
    LOG_TRACE("MyMovieView:OnStoryNameChanged");
    // Typing a name can bring the same text back here. Setting it again would move the cursor to
    // the end and clear the undo history of the field.
    if (ui->storyNameLineEdit->text() != name)
        ui->storyNameLineEdit->setText(name);
}

// Start over needs some item, creating the story needs a playable one: with three items, all
// offline, just the first button is enabled. Without a manager hasItems is false, which also keeps
// the second condition from using a null pointer.
void MyMovieView::UpdateButtons()
{
    StoryManager* story = Story();
    const bool hasItems = story && story->GetHighlightCount() > 0;
    ui->buttonStartOver->setEnabled(hasItems);
    // A story of offline items only has nothing to create.
    ui->buttonShareStory->setEnabled(hasItems && story->GetHighlightCount() > story->GetOfflineItemCount());
}

void MyMovieView::on_buttonStartOver_clicked()
{
    LOG_ACTION("MyMovieView: button StartOver clicked.");
    StoryManager* story = Story();
    if (!story || story->GetHighlightCount() == 0)
        return;
    const QString name = ui->storyNameLineEdit->text();
    QString message = tr("Are you sure you want to delete $NAME_OF_STORY#?", "FL_CR_009_06_2");
    // Filled in after the translation, so that the lookup uses the fixed text and each language
    // can place the name where it needs to.
    message.replace(KNamePlaceholder, name);
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(this, tr("DELETE ", "FL_CR_009_06_1") + name, message,
                                               tr("Delete", "FL_CR_009_06_4"), tr("Cancel", "FL_CR_009_06_3"),
                                               parentGone);
    LOG_ACTION(QString("Dialog title: 'DELETE', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
    // The view can be destroyed while the dialog is open. This test therefore comes before
    // anything of the view or the manager is used again; the log line above reads just a local
    // value.
    if (parentGone)
        return;
    if (answer == 1)
        story->StartOver();
}

// Switching off also clears the sound mark. Switching on enables the sound button whatever is
// selected, so UpdateSoundOnOffButtonState has to run afterwards, as in OnMusicSeekDone: it sets
// the mark and disables the button if nothing selected has sound.
void MyMovieView::EnableActionBar(bool enable)
{
    if (!enable)
        ui->buttonActionBarSoundOff->setCheckState(Qt::Unchecked);
    ui->buttonActionBarDelete->setEnabled(enable);
    ui->buttonActionBarSoundOff->setEnabled(enable);
    ui->buttonActionBarOverlay->setEnabled(enable);
}

// Also reached through the keyboard shortcut, which does not depend on the button being enabled,
// so the selection and the strip's state are tested here.
void MyMovieView::on_buttonActionBarDelete_clicked()
{
    QList<int> selection = ui->storyStrip->GetSelectedItemIndices();
    LOG_ACTION(QString("MyMovieView: button Delete on Action Bar clicked, story strip item indices: %1")
                   .arg(Utils::IntListToString(selection)));
    if (selection.isEmpty())
        return;
    if (ui->storyStrip->IsEditingInProgress()) {
        LOG_TRACE("MyMovieView::on_buttonActionBarDelete_clicked: delete story highlights operation canceled "
                  "because there is story editing operation in progress.");
        return;
    }
    StoryManager* story = Story();
    if (!story)
        return;
    // The player is not touched here. The manager's signal about deleted items leads to
    // OnPlayableItemsDeletedFromStory, which updates it.
    story->DeleteItemsFromStory(selection);
    if (story->GetHighlightCount() > 0)
        FocusSidePage();
}

// A checked button means muted. Two sounding items and one muted give the partial mark, sounding
// items alone leave it unchecked, muted ones alone check it. Items without an audio track do not
// count; if nothing remains, or no player is loaded, the button is cleared and disabled.
void MyMovieView::UpdateSoundOnOffButtonState(const QList<int>& selection)
{
    LOG_ASSERT(NULL != _storyStreamer);
    int soundOn = 0;
    int muted = 0;
    StoryManager* story = Story();
    if (HoldsPlayer() && story)
        story->GetSoundOnOffCountsForHighlights(_storyStreamer->FilterElementsWithAudio(selection), soundOn, muted);
    if (soundOn > 0 && muted > 0) {
        ui->buttonActionBarSoundOff->setCheckState(Qt::PartiallyChecked);
    } else if (soundOn > 0) {
        ui->buttonActionBarSoundOff->setCheckState(Qt::Unchecked);
    } else if (muted > 0) {
        ui->buttonActionBarSoundOff->setCheckState(Qt::Checked);
    } else {
        ui->buttonActionBarSoundOff->setCheckState(Qt::Unchecked);
        ui->buttonActionBarSoundOff->setEnabled(false);
    }
}

void MyMovieView::on_buttonActionBarSoundOff_clicked()
{
    LOG_ACTION("MyMovieView::on_buttonActionBarSoundOff_clicked");
    const QList<int> selection = ui->storyStrip->GetSelectedItemIndices();
    if (ui->storyStrip->IsEditingInProgress()) {
        LOG_TRACE("MyMovieView::on_buttonActionBarSoundOff_clicked: mute/unmute story highlights operation "
                  "canceled because there is story editing operation in progress.");
        // Sets the mark from the selection again, since the click may have changed it although
        // nothing was muted or unmuted.
        UpdateSoundOnOffButtonState(selection);
        return;
    }
    LOG_ASSERT(NULL != _storyStreamer);
    StoryManager* story = Story();
    if (!HoldsPlayer() || !story) {
        UpdateSoundOnOffButtonState(selection);
        return;
    }
    const QList<int> withSound = _storyStreamer->FilterElementsWithAudio(selection);
    int soundOn = 0;
    int muted = 0;
    story->GetSoundOnOffCountsForHighlights(withSound, soundOn, muted);
    if (withSound.isEmpty() || (soundOn == 0 && muted == 0))
        return;
    // One sounding item is enough to mute the whole selection: two sounding and one muted become
    // three muted, and the next click gives all three their sound back.
    const bool mute = soundOn > 0;
    ui->buttonActionBarSoundOff->setCheckState(mute ? Qt::Checked : Qt::Unchecked);
    const int count = story->GetHighlightCount();
    for (int position : withSound) {
        LOG_ASSERT(position >= 0);
        LOG_ASSERT(position <= count);
        // A position equal to the count lies one past the last highlight; the manager has nothing
        // to mute there.
        if (position < 0 || position >= count)
            continue;
        LOG_TRACE(QString("Setting story highlight with index:%1 audio to: %2").arg(position).arg(mute ? 0 : 1));
        story->MuteHighlight(position, mute);
        // An offline item is muted in the manager alone, as the player does not hold it.
        // MakeElement passes the mark on when the item returns.
        if (!story->GetHighlightAt(position).offline)
            ui->videoWidget->MuteHighlight(story->PlayerPosition(position), mute);
    }
}

// A page that is not showing is opened. Asking for the page already showing closes it to the blank
// one, except that the soundtrack page gives way to the overlay page while strip items are
// selected, since overlays can then be applied to them.
void MyMovieView::ToggleSideMenu(QWidget* page)
{
    if (ui->sideStackMenu->currentWidget() != page) {
        ui->sideStackMenu->setCurrentWidget(page);
    } else if (page == _overlayChooser || ui->storyStrip->GetSelectedItemIndices().isEmpty()) {
        ui->sideStackMenu->setCurrentWidget(_blankSidePage);
    } else {
        ui->sideStackMenu->setCurrentWidget(_overlayChooser);
    }
    FocusSidePage();
}

void MyMovieView::OnAddSoundtrackClicked()
{
    LOG_TRACE("MyMovieView::OnAddSoundtrackClicked");
    ToggleSideMenu(_soundtrackBrowser);
}

void MyMovieView::on_buttonActionBarOverlay_clicked()
{
    LOG_ACTION("MyMovieView: button Overlay on Action Bar clicked.");
    ToggleSideMenu(_overlayChooser);
}

// Locks the editor while the new music is put in place: the buttons and the strip are disabled,
// and eventFilter ignores clicks on the picture. OnMusicSeekDone is the counterpart that releases
// it all.
void MyMovieView::OnStoryMusicChanged(const QString& path)
{
    LOG_TRACE(QString("MyMovieView::OnStoryMusicChanged: %1").arg(path));
    // Set before the strip is told, so that a finish reported from within that call clears the
    // flag instead of being overwritten by it.
    _musicChangePending = true;
    ui->buttonStartOver->setEnabled(false);
    ui->buttonShareStory->setEnabled(false);
    EnableActionBar(false);
    ui->storyStrip->setEnabled(false);
    ui->storyStrip->OnStoryMusicSelected(path);
    // Without a story player nothing will ever report the music in place.
    if (!HoldsPlayer())
        OnMusicSeekDone();
}

// Ends the lock of OnStoryMusicChanged. It is called when the strip reports the music in place, at
// once if no player is loaded, and from UnloadStoryPlayer when the player goes away during the
// change, so that the controls cannot stay locked.
void MyMovieView::OnMusicSeekDone()
{
    LOG_TRACE("MyMovieView::OnMusicSeekDone");
    const bool hasItems = Story() && Story()->GetHighlightCount() > 0;
    ui->buttonStartOver->setEnabled(hasItems);
    ui->buttonShareStory->setEnabled(hasItems);
    _soundtrackBrowser->setEnabled(true);
    ui->storyStrip->setEnabled(true);
    const QList<int> selection = ui->storyStrip->GetSelectedItemIndices();
    // The action bar works on selected items, so without a selection it stays disabled.
    if (!selection.isEmpty()) {
        EnableActionBar(true);
        UpdateSoundOnOffButtonState(selection);
    }
    _musicChangePending = false;
    // Comes after the soundtrack browser is enabled again, because Qt gives no focus to a disabled
    // widget.
    FocusSidePage();
}

} // namespace Varnesk
