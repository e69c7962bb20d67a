// The story editor's overlay editing: the overlays the selected items share, the chooser's
// state, and placing or removing an overlay on every selected item.

#include "MyMovieView.h"

#include "Logger.h"
#include "OverlayChooser.h"
#include "SoundtrackFileBrowser.h"
#include "StoryHighlight.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "VideoSurface.h"
#include "ui_MyMovieView.h"

namespace Varnesk {

namespace {
// The corners are tried in this order, so the common overlays are listed in it as well.
const KVSkinLib::OriginSource KCorners[] = {KVSkinLib::TopLeft, KVSkinLib::TopRight, KVSkinLib::BottomRight,
                                            KVSkinLib::BottomLeft};
} // namespace

// Finds, corner by corner, the overlay that the selected highlights agree on. The first highlight
// sets the candidate; a highlight with none there, or with a different one, drops that corner. If
// items 0 and 1 have the same overlay top left, differ top right and have nothing at the bottom,
// the result holds the top left entry alone. Without a story the result is empty and editing stays
// true.
void MyMovieView::GetPositionedOverlaysInCommon(const QList<int>& selection,
                                                QVector<KVSkinLib::PositionedOverlay>& overlays, bool& editing)
{
    editing = true;
    overlays.clear();
    StoryManager* story = Story();
    if (!story)
        return;
    const int count = story->GetHighlightCount();
    const bool outroShown = HoldsPlayer() && _storyStreamer->GetCurrentPlayableItemIndex() == count;
    for (KVSkinLib::OriginSource corner : KCorners) {
        bool found = false;
        KVSkinLib::PositionedOverlay common;
        for (int index : selection) {
            // The index just past the last highlight stands for the outro: it has no say in the
            // common overlays, and turns editing off while the player shows it.
            if (index == count) {
                if (outroShown)
                    editing = false;
                continue;
            }
            if (index < 0 || index > count)
                continue;
            const QVector<KVSkinLib::PositionedOverlay>& own = story->GetHighlightAt(index).overlays;
            const KVSkinLib::PositionedOverlay* atCorner = nullptr;
            for (const KVSkinLib::PositionedOverlay& overlay : own) {
                if (overlay.Origin == corner) {
                    atCorner = &overlay;
                    break;
                }
            }
            if (!atCorner) {
                found = false;
                break;
            }
            if (!found) {
                common = *atCorner;
                found = true;
            } else if (!(common == *atCorner)) {
                found = false;
                break;
            }
        }
        if (!found)
            continue;
        LOG_ASSERT(common.Overlay < KVSkinLib::OTCount);
        KVSkinLib::PositionedOverlay entry;
        entry.Overlay = common.Overlay;
        entry.Origin = corner;
        entry.GroupOverlays = common.GroupOverlays;
        overlays.append(entry);
    }
}

// With two or more items selected, the player shows the shared overlays in place of an item's own;
// for one item or none the override is ended.
void MyMovieView::OnStoryItemsSelectionChanged(const QList<int>& selection)
{
    QVector<KVSkinLib::PositionedOverlay> common;
    bool editing = true;
    GetPositionedOverlaysInCommon(selection, common, editing);
    if (selection.size() >= 2 && editing)
        ui->videoWidget->OverrideOverlays(common);
    else
        ui->videoWidget->StopOverridingOverlays();
    UpdateStoryTools(selection, common, editing);
}

void MyMovieView::UpdateStoryTools(const QList<int>& selection, const QVector<KVSkinLib::PositionedOverlay>& overlays,
                                   bool editing)
{
    // A placement begun for the former selection is given up, so a later choice of a corner cannot
    // apply it to the new one.
    FinalizeAddingOverlay();
    if (selection.size() < 2)
        ui->labelSelectedPlayableElemCnt->setText(QString());
    else
        ui->labelSelectedPlayableElemCnt->setText(
            QString("%1 (%2)").arg(tr("Highlights selected", "STR_FL_CR_009_04_15")).arg(selection.size()));
    if (!selection.isEmpty()) {
        EnableActionBar(true);
        UpdateSoundOnOffButtonState(selection);
        UpdateOverlayControls(selection, overlays, editing);
        return;
    }
    EnableActionBar(false);
    // The soundtrack browser stays open when the selection becomes empty; another side page gives
    // way to the blank one.
    if (ui->sideStackMenu->currentWidget() != _soundtrackBrowser)
        ui->sideStackMenu->setCurrentWidget(_blankSidePage);
}

// Opens the chooser for a selection with at least one real highlight. With 3 highlights, {1, 3}
// qualifies through item 1, while {3}, the outro alone, does not. The chooser replaces the blank
// page but not another page that is open.
void MyMovieView::UpdateOverlayControls(const QList<int>& selection,
                                        const QVector<KVSkinLib::PositionedOverlay>& overlays, bool editing)
{
    StoryManager* story = Story();
    const int count = story ? story->GetHighlightCount() : 0;
    bool anyHighlight = false;
    for (int index : selection)
        anyHighlight = anyHighlight || (index >= 0 && index < count);
    if (anyHighlight) {
        _overlayChooser->UpdateItemsState(overlays, editing);
        if (ui->sideStackMenu->currentWidget() == _blankSidePage)
            ui->sideStackMenu->setCurrentWidget(_overlayChooser);
        return;
    }
    if (ui->sideStackMenu->currentWidget() == _overlayChooser)
        ui->sideStackMenu->setCurrentWidget(_blankSidePage);
    // UpdateStoryTools has enabled the action bar before this call, so the button must be switched
    // off after it.
    ui->buttonActionBarOverlay->setEnabled(false);
}

void MyMovieView::FinalizeAddingOverlay()
{
    if (_pendingOverlayType == KVSkinLib::OTNone)
        return;
    _pendingOverlayType = KVSkinLib::OTNone;
    _pendingGroupOverlays.clear();
    ui->videoWidget->HideOverlayPositionPlaceholders();
}

// First half of adding an overlay: the type is remembered and the corners are offered.
// OnOverlayPositionSelected does the rest once a corner is chosen. Members left from an unfinished
// group are cleared, or they would be passed on with this single overlay.
void MyMovieView::OnAddOverlay(KVSkinLib::OverlayType type)
{
    ui->videoWidget->PauseMovie();
    _pendingOverlayType = type;
    _pendingGroupOverlays.clear();
    ui->videoWidget->ShowOverlayPositionPlaceholders(false);
}

void MyMovieView::OnAddGroupOverlay(const QVector<KVSkinLib::OverlayType>& members)
{
    ui->videoWidget->PauseMovie();
    _pendingOverlayType = KVSkinLib::OTGroup;
    _pendingGroupOverlays = members;
    ui->videoWidget->ShowOverlayPositionPlaceholders(true);
}

// Second half of adding an overlay: puts the pending one at the chosen corner of the selected
// highlights, in the story first and then in the player. With nothing pending, just the override
// and the controls are refreshed.
void MyMovieView::OnOverlayPositionSelected(KVSkinLib::OriginSource corner)
{
    const QList<int> selection = ui->storyStrip->GetSelectedItemIndices();
    StoryManager* story = Story();
    if (!story)
        return;
    if (_pendingOverlayType != KVSkinLib::OTNone) {
        const int count = story->GetHighlightCount();
        for (int index : selection) {
            LOG_ASSERT(index >= 0);
            if (index < 0 || index >= count)
                continue;
            LOG_TRACE(QString("MyMovieView::OnOverlayPositionSelected item: %1, overlay added: %2 to position: %3")
                          .arg(index)
                          .arg(StoryHighlight::GetOverlayName(_pendingOverlayType))
                          .arg(int(corner)));
            story->SetHighlightOverlay(index, _pendingOverlayType, _pendingGroupOverlays, corner);
            // An offline item is changed in the story but not passed to the player, whose
            // positions can differ from story indices; PlayerPosition converts.
            if (!story->GetHighlightAt(index).offline)
            ui->videoWidget->SetHighlightOverlays(story->PlayerPosition(index), story->GetHighlightAt(index).overlays);
        }
        // Comes after the loop, which still needs the pending type and members.
        FinalizeAddingOverlay();
    }
    QVector<KVSkinLib::PositionedOverlay> common;
    bool editing = true;
    GetPositionedOverlaysInCommon(selection, common, editing);
    if (editing)
        ui->videoWidget->OverrideOverlays(common);
    UpdateOverlayControls(selection, common, editing);
}

void MyMovieView::OnRemoveOverlay(KVSkinLib::OverlayType type)
{
    ui->videoWidget->PauseMovie();
    FinalizeAddingOverlay();
    StoryManager* story = Story();
    if (!story)
        return;
    const int count = story->GetHighlightCount();
    const QList<int> selection = ui->storyStrip->GetSelectedItemIndices();
    for (int index : selection) {
        LOG_ASSERT(index >= 0);
        // The outro's index equals the count, so it is skipped here.
        if (index < 0 || index >= count)
            continue;
        LOG_TRACE(QString("MyMovieView::OnRemoveOverlay item: %1, overlay removed: %2")
                      .arg(index)
                      .arg(StoryHighlight::GetOverlayName(type)));
        story->RemoveHighlightOverlay(index, type);
        if (!story->GetHighlightAt(index).offline)
            ui->videoWidget->SetHighlightOverlays(story->PlayerPosition(index), story->GetHighlightAt(index).overlays);
    }
    // Worked out again, since the removal may have changed what the items share.
    QVector<KVSkinLib::PositionedOverlay> common;
    bool editing = true;
    GetPositionedOverlaysInCommon(selection, common, editing);
    ui->videoWidget->OverrideOverlays(common);
    UpdateOverlayControls(selection, common, editing);
}

} // namespace Varnesk
