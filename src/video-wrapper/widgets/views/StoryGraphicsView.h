#pragma once

#include "CamData.h"
#include "SkinTypes.h"
#include "VideoGraphicsViewBase.h"

class QGraphicsPixmapItem;
class QTimer;

namespace Varnesk {

class OverlayPositionPlaceholder;
class StoryStreamer;

// The player of the story page: the video scene with the story's overlays, a play or pause
// button in the middle of the view and four corner placeholders for choosing where a new
// overlay goes. Prefers a width of 16/9 of its height.
class StoryGraphicsView : public VideoGraphicsViewBase
{
    Q_OBJECT
public:
    static constexpr int KHideButtonMs = 1000;
    // Placeholder margins and size, as parts of the picture's width and height.
    static constexpr double KPlaceholderMarginX = 0.074;
    static constexpr double KPlaceholderMarginY = 0.068;
    static constexpr double KPlaceholderWidth = 0.248;
    static constexpr double KPlaceholderHeight = 0.242;

    explicit StoryGraphicsView(QWidget* parent = nullptr);
    ~StoryGraphicsView() override;

    QSize sizeHint() const override;

    // Null for a value outside the four corners.
    OverlayPositionPlaceholder* GetOverlayPlaceholder(KVSkinLib::OriginSource corner) const;
    // Places the button and the placeholders for a view of that size (a negative dimension
    // means the current size).
    void UpdateControls(QSize size);

    QGraphicsPixmapItem* GetButtonItem() const { return _buttonItem; }
    QTimer* GetControlsTimer() const { return _controlsTimer; }

signals:
    void OverlayPositionSelected(KVSkinLib::OriginSource corner);

public slots:
    void OnStoryLoaded(StoryStreamer* storyStreamer);
    // The element now current has been loaded.
    void OnStoryHighlightLoaded(int index);
    void OnUpdateControlsTimer();
    void OnMoviePlayed();
    void OnMoviePaused();
    void OnMovieStopped();
    void OnScrubbingStarted();
    void OnScrubbingFinished();
    void OnOverlaysChanged(const KVSkinLib::PositionedOverlays& overlays);
    void OnShowOverlayPlaceholders(bool group);
    void OnHideOverlayPlaceholders();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QGraphicsPixmapItem* _buttonItem;                  // item of the scene
    OverlayPositionPlaceholder* _placeholders[4] = {}; // items of the scene, by corner
    QTimer* _controlsTimer;                            // child of the view
    bool _paused = false;    // the story is paused or stopped: the play button is offered
    bool _pressed = false;   // a mouse button is held on the view
    bool _hovered = false;   // the pointer is over the view
    bool _scrubbing = false; // the story page scrubs: no button
    mutable int _hintHeight = 0; // the height of the last preferred width
};

} // namespace Varnesk
