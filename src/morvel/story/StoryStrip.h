#pragma once

#include "KVTag.h"
#include "StoryHighlightInfo.h"
#include "ThumbnailLoadingThread.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QDrag;
class QScrollBar;

namespace Varnesk {

class MovieLengthReader;
class StoryManager;
class StoryStreamer;
class StoryStripTrimWriter;

// The timeline at the bottom of the story editor: one item per story highlight at 24 px per
// second filled with 72 x 72 thumbnails, then the outro; a time ruler with the play indicator
// above, the soundtrack row below and a button to add highlights after the last item. It
// keeps the selection the editor's tools act on, trims a highlight by its edge handles,
// writing the changed record into the camera file, and moves the selected highlights to
// another place in the story by drag and drop. Main thread only: it reads no file itself (the
// videos' lengths come from the library or from a reader beside the window, the thumbnails
// from its own thread, and the trimmed records are written on a writer thread).
class StoryStrip : public QWidget
{
    Q_OBJECT
public:
    enum EditHandle { EH_None = -1, EH_Left = 0, EH_Right = 1 };
    enum PlayPosChangeReason { PPCR_PlayerPaused = -1, PPCR_Playback = 0, PPCR_UserInput = 1, PPCR_FollowDrag = 2 };
    enum MouseClickObject { MCO_None = 0, MCO_AddHighlightsButton = 1, MCO_Soundtrack = 2 };
    Q_ENUM(EditHandle)
    Q_ENUM(PlayPosChangeReason)
    static const int KUndefinedItemIndex = -1;

    class BaseVideoItem
    {
    public:
        enum ItemType { IT_Highlight = 0, IT_Outro = 1 };
        virtual ~BaseVideoItem() = default;
        virtual ItemType GetType() const = 0;
        virtual bool IsMovable() const = 0;
        QRect rect;
    };

    struct HighlightItemImage
    {
        QImage image;
        QUuid thumbnailId;
    };

    class HighlightItem : public BaseVideoItem
    {
    public:
        ItemType GetType() const override { return IT_Highlight; }
        bool IsMovable() const override { return true; }
        int highlightType = 0;
        QList<HighlightItemImage> images;
        QUuid highlightId;
        float videoDuration = 0.0f;
        int thumbnailOffset = 0;
        int prependedThumbnailCount = 0;
        int animationStartX = 0;
        int animationTargetX = 0;
        bool isAnimating = false;
        float animationProgress = 0.0f;
        // An item whose video cannot be reached: a placeholder with its name and folder.
        bool offline = false;
        QString offlineName;
        QString offlineFolder;
    };

    class OutroItem : public BaseVideoItem
    {
    public:
        ItemType GetType() const override { return IT_Outro; }
        bool IsMovable() const override { return false; }
        QImage image;
    };

    explicit StoryStrip(QWidget* parent = nullptr);
    ~StoryStrip() override;

    static int GetItemWidthForDuration(double seconds);
    static QString ADD_SOUND_TRACK_TEXT;

    void SetStoryManager(StoryManager* manager);
    void SetStoryStreamer(StoryStreamer* player);
    void SetHorizontalScrollBar(QScrollBar* scrollBar);
    void UpdateAllItems();
    // The item of a story item whose left edge is at x (its thumbnails asked for).
    HighlightItem* MakeItem(const StoryHighlightInfo& info, int x);
    // Lays the items out again from position `first` on, with the outro and the add button
    // behind them; the items keep their thumbnails.
    void LayOutFrom(int first);
    // Appends the outro after the last item (at the add button) when it is on and its length
    // is known, and moves the add button behind it; false when it appends nothing.
    bool AppendOutroItem();
    void UpdateAfterHighlightEdit(int position, EditHandle handle);
    void SelectItem(int index, bool seek);
    void AddRangeToSelectionList(int index);
    QList<int> GetSelectedItemIndices() const { return _selectedIndices; }
    void SetPlayIndicatorPosition(int x, PlayPosChangeReason reason);
    void SetPlayIndicatorPositionBounded(QMouseEvent* event, PlayPosChangeReason reason);
    bool IsInPlayIndicatorArea(const QMouseEvent* event) const;
    void UpdateMouseCursor(QMouseEvent* event);
    void OnSoundtrackAreaMousePress(QMouseEvent* event);
    void OnTimelineAreaMousePress(QMouseEvent* event);
    void OnAddhighlightsBtnAreaMousePress(QMouseEvent* event);
    void ClearItems();
    void CancelLoadsForHighlight(const HighlightItem& item);
    void StopDragAnimation();
    // Moves the sliding items `percent` further to their places (an item past the end stops
    // there); the strip repaints when one moved.
    void AdvanceDragAnimation(float percent);
    QSize sizeHint() const override;

    // Read-only views for the editor page and the tests.
    const QList<BaseVideoItem*>& Items() const { return _items; }
    QRect AddHighlightsButtonRect() const { return _addHighlightsBtnRect; }
    int PlayIndicatorPos() const { return _playIndicatorPos; }
    // The strip's x of a time of the player, and back: offline items take room in the strip
    // but no time in the player.
    int XForPlayTime(double seconds) const;
    double PlayTimeForX(int x) const;
    QString SoundtrackText() const { return _soundtrackText; }
    ThumbnailLoadingThread& ThumbnailThread() { return _thumbnailThread; }
    // An editing interaction (trim, press on the row, drag of items) is under way.
    bool IsEditingInProgress() const
    {
        return _isDraggingHighlights || _isLeftButtonPressed || _draggedEditHandle != EH_None;
    }
    bool IsDraggingHighlights() const { return _isDraggingHighlights; }
    // The slot the dragged highlights would land in (-1 before the first drop zone).
    int DragTargetIndex() const { return _dragTargetIndex; }

    // Reordering: the selection holds a highlight, which highlights of it move, running one
    // whole drag of them (returns after the drop or the cancel), and dropping the highlights
    // from the selection so that only the outro may stay.
    bool IsMovableItemSetSelected() const;
    QList<int> GetSelectedMovableItemIndices() const;
    void StartDragHighlightItems();
    void DeleteAllMovableItems();

    // Drawing parts, also used by the tests on an image of their own.
    void DrawTimeline(QPainter& painter, const QRect& exposed);
    void DrawPlayableItems(QPainter& painter, const QRect& exposed);
    void DrawHighlightItem(QPainter& painter, bool edited, const HighlightItem& item, bool selected);
    void DrawAddSoundtrackBtn(const QRect& exposed, QPainter& painter);
    void DrawAddHighlightsBtn(const QRect& exposed, QPainter& painter);
    void DrawPlayerPositionPointer(QPainter& painter);
    void DrawButtons(QPainter& painter, const QRect& exposed);

public slots:
    void OnHighlightsAddedToStory(const QVector<StoryHighlightInfo>& items);
    void OnPlayableItemsDeletedFromStory();
    void OnHighlightChanged(int position, StoryHighlightInfo item);
    // Offline items that came back (at these positions) are made anew, and the items after
    // them move; the others keep what they show.
    void OnOfflineItemsRevived(const QVector<int>& positions);
    void OnStoryStartedOver();
    void OnOutroMovieInfoLoaded();
    void OnStoryMusicSelected(QString path);
    void OnSelectAllPlayableElements();
    void OnThumbnailLoaded(QUuid highlightId, QUuid thumbnailId, QImage image);
    void OnTimerTick();
    void OnAnimationTimerTick();
    void OnStreamerHighlightLoaded(int index);

signals:
    void SeekToPlayableItem(int index);
    void AddSoundTrackClicked();
    void RemoveStoryMusicClicked();
    void SelectionChanged(QList<int> indices);
    void HighlightDragged(int index);
    void PlayIndicatorPositionChanged(int x, StoryStrip::PlayPosChangeReason reason);
    void ShowHighlightsForAddToStoryClicked();
    void UpdateSideStackMenuFocus();
    void MusicSeekDone();
    void ScrubbingStarted();
    void ScrubbingFinished();
    // The record of a trimmed highlight has been written into its camera file, or not.
    void TrimWriteEnded(bool written);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Runs the drag of highlights to its end and returns the drop action: the toolkit's
    // blocking drag, which takes the drag object over. A test replaces it to end a drag with
    // a drop, a cancel or a drop outside without a window system's mouse.
    virtual Qt::DropAction ExecDrag(QDrag* drag);

private:
    void DragHighlightHandle(int dx);
    void EditHandleAndIndexFromPoint(int x, int y, EditHandle* handle, int* index);
    int ItemIndexFromPoint(int x, int y) const;
    bool IsInAddSoundtrackArea(const QPoint& pos) const;
    bool IsInTimelineArea(const QPoint& pos) const;
    bool IsInAddHighlightsBtnArea(const QPoint& pos) const;
    // A change of the story while a drag of highlights runs: the drag ends as not performed.
    bool EndDragOnStoryChange(bool clearSelection);
    void MovePlayIndicator(int x, PlayPosChangeReason reason);
    void RequestThumbnail(HighlightItem& item, HighlightItemImage& slot, const QString& path, float seconds);
    // Seconds the end of a highlight may reach: the header's length, else the container's;
    // 0 while neither is known.
    float EdgeLimit(const HighlightItem& item, const QString& path) const;
    // The length of a highlight's video when it is known now; otherwise 0, and it is asked
    // for (OnMovieLengthsRead follows).
    float KnownVideoDuration(const LibraryHighlight& highlight);
    // The lengths of a video arrived: its items that waited for them ask for their thumbnails.
    void OnMovieLengthsRead(const QString& path);
    // Writes the trimmed record of the item at index on the trim writer; TrimWriteEnded follows.
    void WriteTrim(int index, const LibraryHighlight& highlight, const KVTag& tag);
    bool IsPlayerAlive() const { return !_storyStreamer.isNull(); }

    StoryManager* _storyManager = nullptr;
    QPointer<StoryStreamer> _storyStreamer;
    QList<BaseVideoItem*> _items;
    QRect _addHighlightsBtnRect = QRect(40, 54, 72, 72);
    int _contentWidth = 0;
    bool _isSelectionPending = false;
    int _clickItemIndex = -1;
    QList<int> _selectedIndices;
    int _selectRangePivotIndex = -1;
    KVTag _editedTag;
    bool _isHighlightEditingStarted = false;
    bool _isMultiSelectionMode = false;
    int _mouseClickObject = MCO_None;
    int _hoveredItemIndex = -1;
    QFont _timelineFont;
    QFont _soundtrackFont;
    QImage _soundtrackIcon;
    QImage _offlineIcon;
    int _editItemIndex = -1;
    EditHandle _draggedEditHandle = EH_None;
    bool _isMousePressedOverItem = false;
    bool _isMouseOverEditHandle = false;
    bool _isMouseOverSoundtrackArea = false;
    bool _isDraggingPlayIndicator = false;
    bool _resumePlaybackAfterScrub = false;
    QPoint _mousePressPos;
    QPoint _mousePressGlobalPos;
    float _editEdgeTimeAtPress = 0.0f;
    float _editEdgeLimit = 0.0f;
    int _scrollValueAtEditStart = -1;
    int _leftEditScrollOffset = 0;
    ThumbnailLoadingThread _thumbnailThread;
    // Writes trimmed records into the camera files one at a time, in the order of the trims,
    // off the GUI thread (a camera file may sit on a slow card).
    std::unique_ptr<StoryStripTrimWriter> _trimWriter;
    // The lengths of the videos the library does not know, read off the GUI thread.
    std::unique_ptr<MovieLengthReader> _movieLengths;
    QImage _emptyThumbnail;
    QString _soundtrackText;
    bool _isLeftButtonPressed = false;
    int _playIndicatorPos = 0;
    QTimer _playPositionTimer;
    QScrollBar* _horizontalScrollBar = nullptr;
    bool _isDraggingHighlights = false;
    QTimer _dragAnimationTimer;
    int _dragTargetIndex = -1;
    int _dragSourceIndex = -1;
    QList<QRect> _remainingItemRects;
    bool _isDragRunning = false;
    bool _dragEndedByStoryChange = false;
    bool _clearSelectionAfterDrag = false;
};

} // namespace Varnesk
