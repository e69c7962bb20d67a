#pragma once

#include "SkinTypes.h"
#include "StoryHighlightInfo.h"
#include "StoryStrip.h"

#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

class Ui_MyMoviePresenter;

namespace Varnesk {

class MainWindow;
class OverlayChooser;
class SoundtrackFileBrowser;
class StoryExport;
class StoryHighlight;
class StoryManager;
class StoryStreamer;
class StoryView;

// The story editor of the MY STORY page: the header with the story's name, length, Start over
// and Create; the story player beside a side menu (the soundtrack browser or the overlay
// chooser); the action bar acting on the strip's selection; and the story strip. It keeps the
// player in step with the story model and places the overlays the user picks. Main thread
// only. The overlay editing is defined in private/MyMovieViewOverlays.cpp, the editor's part in
// the story export in private/MyMovieViewExport.cpp.
class MyMovieView : public QWidget
{
    Q_OBJECT
public:
    // A child of the story page; neither pointer is owned.
    MyMovieView(MainWindow* window, StoryView* storyView);
    ~MyMovieView() override;

    // The story export: "Create" asks for the destination and renders the story there; the
    // editor waits for its running jobs before it goes.
    void CreateStory();
    bool IsExportStoryInProgress() const;
    // Cancels a running export as its progress window's Cancel does.
    void CancelStoryExport();
    void SyncJoin();
    StoryExport* GetStoryExport() const { return _storyExport; }

    void UnloadStoryPlayer();
    void UpdateStoryDurationView();
    // A story length in seconds as the header shows it: rounded to whole seconds (halves up),
    // then "59" "sec", "1:00" "min" or "1:02" "hr".
    static void FormatStoryLength(float seconds, QString& value, QString& unit);
    void UpdateButtons();
    void EnableActionBar(bool enable);
    void UpdateSoundOnOffButtonState(const QList<int>& selection);
    void ToggleSideMenu(QWidget* page);

    // Overlay editing: the overlays every selected highlight item shares, corner by corner,
    // and whether they may be edited (not while the outro is selected and shown).
    void GetPositionedOverlaysInCommon(const QList<int>& selection, QVector<KVSkinLib::PositionedOverlay>& overlays,
                                       bool& editing);
    void UpdateStoryTools(const QList<int>& selection, const QVector<KVSkinLib::PositionedOverlay>& overlays,
                          bool editing);
    void UpdateOverlayControls(const QList<int>& selection, const QVector<KVSkinLib::PositionedOverlay>& overlays,
                               bool editing);
    void FinalizeAddingOverlay();

    // The story player while the player widget holds it, else null.
    StoryStreamer* GetStoryStreamer() const;
    bool IsMusicChangePending() const { return _musicChangePending; }

public slots:
    void ReloadStory();

    void OnHighlightsAddedToStory(const QVector<StoryHighlightInfo>& items);
    void OnPlayableItemsDeletedFromStory(const QVector<int>& positions);
    void OnHighlightChanged(int index, StoryHighlightInfo item);
    // A slice of offline items came back: the player is loaded again once for all of them.
    void OnOfflineItemsRevived(const QVector<int>& positions);
    void OnHighlightsReordered(const QVector<int>& sources, int destination);
    void OnStoryStartedOver();
    void OnStoryLoaded(StoryStreamer* player);

    void OnSeekToPlayableItem(int index);
    void OnGotoNextPlayableItem();
    void OnGotoPrevPlayableItem();
    void OnUpdateSideStackMenuFocus();
    void OnPlayIndicatorPositionChanged(int x, StoryStrip::PlayPosChangeReason reason);
    void OnHighlightDragged(int index);
    void OnVolumeChanged(double volume);
    void OnShowHighlightsForAddToStoryClicked();

    void OnStoryNameChanged(QString name);
    void on_storyNameLineEdit_editingFinished();
    void on_buttonStartOver_clicked();
    void on_buttonShareStory_clicked();
    void on_buttonActionBarDelete_clicked();
    void on_buttonActionBarSoundOff_clicked();
    void on_buttonActionBarOverlay_clicked();
    void OnAddSoundtrackClicked();
    void OnStoryMusicChanged(const QString& path);
    void OnMusicSeekDone();

    void OnStoryItemsSelectionChanged(const QList<int>& selection);
    void OnAddOverlay(KVSkinLib::OverlayType type);
    void OnAddGroupOverlay(const QVector<KVSkinLib::OverlayType>& members);
    void OnRemoveOverlay(KVSkinLib::OverlayType type);
    void OnOverlayPositionSelected(KVSkinLib::OriginSource corner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetupUi();
    // Makes the story export and lends it the window's import switch.
    void SetupExport();
    StoryManager* Story() const;
    StoryHighlight* MakeElement(const StoryHighlightInfo& item) const;
    bool HoldsPlayer() const;
    // Gives the keyboard focus to the side menu's page unless it is the blank one.
    void FocusSidePage();

    Ui_MyMoviePresenter* ui;
    MainWindow* mainWindow;
    StoryView* storyView;
    StoryExport* _storyExport = nullptr;
    // Guarded: the player widget deletes its player on every unload.
    QPointer<StoryStreamer> _storyStreamer;
    SoundtrackFileBrowser* _soundtrackBrowser = nullptr;
    OverlayChooser* _overlayChooser = nullptr;
    QWidget* _blankSidePage = nullptr;
    bool _musicChangePending = false;
    // Per story item as the player was last given them: offline items are not in the player.
    QVector<bool> _playerOffline;
    KVSkinLib::OverlayType _pendingOverlayType = KVSkinLib::OTNone;
    QVector<KVSkinLib::OverlayType> _pendingGroupOverlays;
};

} // namespace Varnesk
