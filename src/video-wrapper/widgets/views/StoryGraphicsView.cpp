/*
 * Shows a story player's video with a play or pause button and four corner placeholders, and keeps
 * them in step with the player and the mouse. Handlers for player signals, mouse events and
 * scrubbing set flags, and UpdateControls turns these flags and the view's size into the button
 * picture and the placeholder positions. OnStoryLoaded connects a streamer, hands it to the scene
 * and has the overlays laid out again when new sensor data comes. The corners on offer are worked
 * out from the overlays the scene holds, and a click on one leaves the view as
 * OverlayPositionSelected.
 */
#include "StoryGraphicsView.h"

#include "Logger.h"
#include "OverlayPositionPlaceholder.h"
#include "StoryPlayableElem.h"
#include "StoryStreamer.h"
#include "VideoGraphicsScene.h"

#include <QGraphicsPixmapItem>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

namespace Varnesk {

namespace {

// The button's pictures, each read once per process when first needed.
const QPixmap& ButtonPicture(bool play, bool pressed)
{
    static const QString base(":/story/resources/story/bt_mystory_%1_%2.png");
    // The two-argument arg() fills both places at once: "play" and "pressed" give
    // bt_mystory_play_pressed.png.
    if (play) {
        if (pressed) {
            static const QPixmap picture(base.arg("play", "pressed"));
            return picture;
        }
        static const QPixmap picture(base.arg("play", "normal"));
        return picture;
    }
    if (pressed) {
        static const QPixmap picture(base.arg("pause", "pressed"));
        return picture;
    }
    static const QPixmap picture(base.arg("pause", "normal"));
    return picture;
}

} // namespace

StoryGraphicsView::StoryGraphicsView(QWidget* parent)
    : VideoGraphicsViewBase(parent)
    , _controlsTimer(new QTimer(this))
{
    _buttonItem = _scene->addPixmap(QPixmap());

    // Added after the button, so they lie above it.
    for (KVSkinLib::OriginSource corner :
         {KVSkinLib::TopLeft, KVSkinLib::TopRight, KVSkinLib::BottomLeft, KVSkinLib::BottomRight}) {
        OverlayPositionPlaceholder* placeholder = new OverlayPositionPlaceholder(corner, nullptr);
        _placeholders[corner] = placeholder;
        // The scene owns the item from here on, so the view must not delete it.
        _scene->addItem(placeholder);
        connect(placeholder, &OverlayPositionPlaceholder::PositionSelected, this,
                &StoryGraphicsView::OverlayPositionSelected);
        placeholder->hide();
    }

    _controlsTimer->setInterval(KHideButtonMs);
    // One shot per leave: enterEvent stops a pending run, so a pointer that returns within
    // KHideButtonMs keeps the button without a flicker.
    _controlsTimer->setSingleShot(true);
    connect(_controlsTimer, &QTimer::timeout, this, &StoryGraphicsView::OnUpdateControlsTimer);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

StoryGraphicsView::~StoryGraphicsView()
{
    // The scene, deleted by the base, takes the button and the placeholders with it.
    delete _controlsTimer;
    // Deleting the child takes it off the view's list of children, so the QObject destructor does
    // not delete it again.
    _controlsTimer = nullptr;
}

QSize StoryGraphicsView::sizeHint() const
{
    // The height behind this hint is kept so that resizeEvent can tell when the hint is out of
    // date. A height of 360 gives a width of 640.
    _hintHeight = height();
    return QSize(_hintHeight * 16 / 9, QGraphicsView::sizeHint().height());
}

void StoryGraphicsView::resizeEvent(QResizeEvent* event)
{
    UpdateControls(event->size());
    // The preferred width depends on the height alone, so a change of width only does not ask the
    // layout for a new hint.
    if (_hintHeight != event->size().height())
        updateGeometry();
    VideoGraphicsViewBase::resizeEvent(event);
}

void StoryGraphicsView::enterEvent(QEvent* event)
{
    _controlsTimer->stop();
    _hovered = true;
    UpdateControls(size());
    VideoGraphicsViewBase::enterEvent(event);
}

void StoryGraphicsView::leaveEvent(QEvent* event)
{
    _hovered = false;
    // The button changes when the timer expires.
    _controlsTimer->start();
    // Until the timer fires, the pause button stays unless another event calls UpdateControls,
    // which already sees the pointer as gone.
    VideoGraphicsViewBase::leaveEvent(event);
}

void StoryGraphicsView::mousePressEvent(QMouseEvent* event)
{
    _pressed = true;
    UpdateControls(size());
    VideoGraphicsViewBase::mousePressEvent(event);
}

void StoryGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    _pressed = false;
    UpdateControls(size());
    VideoGraphicsViewBase::mouseReleaseEvent(event);
}

void StoryGraphicsView::OnUpdateControlsTimer()
{
    UpdateControls(size());
}

void StoryGraphicsView::OnStoryLoaded(StoryStreamer* storyStreamer)
{
    LOG_ASSERT(storyStreamer);
    if (!storyStreamer)
        return;
    // Read here because the signals connected below report only later changes.
    _paused = storyStreamer->Paused();
    _streamer = storyStreamer;
    StartRefresh();
    connect(storyStreamer, &MovieStreamerBase::MovieStopped, this, &StoryGraphicsView::OnMovieStopped);
    connect(storyStreamer, &MovieStreamerBase::MoviePlayed, this, &StoryGraphicsView::OnMoviePlayed);
    connect(storyStreamer, &MovieStreamerBase::MoviePaused, this, &StoryGraphicsView::OnMoviePaused);
    // Each element brings its own file's sensor data: the gauges take it at every cut, also
    // while an overlay preview holds back the element's own overlays.
    connect(storyStreamer, &StoryStreamer::HighlightLoaded, this, &StoryGraphicsView::OnStoryHighlightLoaded);
    // The sensor data of a file is read after the file has opened: when the element shown is
    // cut from it, the gauges take it as it comes.
    connect(storyStreamer, &StoryStreamer::SensorDataRead, this, [this, storyStreamer](const QString& path) {
        // The index may have no element, hence the null check. Data read for a file that is not on
        // screen is ignored here, as its element announces itself with HighlightLoaded when its
        // turn comes.
        const StoryPlayableElem* shown = storyStreamer->GetPlayableItem(storyStreamer->GetCurrentPlayableItemIndex());
        if (shown && shown->GetMoviePath() == path)
            OnStoryHighlightLoaded(storyStreamer->GetCurrentPlayableItemIndex());
    });
    // Must come before SetOverlays: the scene lays out no skin while it has no streamer.
    _scene->setMovieStreamer(storyStreamer);
    // The story's first overlays were announced before the view had the story: lay them
    // out now, not at the next resize.
    const KVSkinLib::PositionedOverlays overlays = _scene->GetPositionedOverlays();
    if (!overlays.isEmpty())
        _scene->SetOverlays(overlays);
}

void StoryGraphicsView::OnStoryHighlightLoaded(int)
{
    // Setting the same overlays again is what makes the scene run Init on their skins with the
    // streamer's present data. The list is a copy, since SetOverlays assigns to the one the scene
    // holds.
    const KVSkinLib::PositionedOverlays overlays = _scene->GetPositionedOverlays();
    if (!overlays.isEmpty())
        _scene->SetOverlays(overlays);
}

void StoryGraphicsView::OnMoviePlayed()
{
    _paused = false;
    UpdateControls(size());
}

void StoryGraphicsView::OnMoviePaused()
{
    _paused = true;
    UpdateControls(size());
}

void StoryGraphicsView::OnMovieStopped()
{
    // A stopped story counts as paused, so that the play button is offered.
    _paused = true;
    UpdateControls(size());
    VideoGraphicsViewBase::OnMovieStopped();
}

void StoryGraphicsView::OnScrubbingStarted()
{
    _scrubbing = true;
    UpdateControls(size());
}

void StoryGraphicsView::OnScrubbingFinished()
{
    _scrubbing = false;
    UpdateControls(size());
}

void StoryGraphicsView::OnOverlaysChanged(const KVSkinLib::PositionedOverlays& overlays)
{
    _scene->SetOverlays(overlays);
}

void StoryGraphicsView::OnShowOverlayPlaceholders(bool group)
{
    // A group takes a whole row and is anchored at the row's left corner.
    bool occupied[4] = {false, false, false, false};
    for (const KVSkinLib::PositionedOverlay& overlay : _scene->GetPositionedOverlays()) {
        // The corner values index the array, with TopLeft as the lowest and BottomLeft as the
        // highest; an overlay with any other origin blocks nothing.
        if (overlay.Origin < KVSkinLib::TopLeft || overlay.Origin > KVSkinLib::BottomLeft)
            continue;
        occupied[overlay.Origin] = true;
        // A new group would cover its whole row, so an overlay at the right also rules out the
        // left corner. With one overlay at TopRight, only BottomLeft is offered for a group.
        if (group) {
            if (overlay.Origin == KVSkinLib::TopRight)
                occupied[KVSkinLib::TopLeft] = true;
            if (overlay.Origin == KVSkinLib::BottomRight)
                occupied[KVSkinLib::BottomLeft] = true;
        }
        // A group already placed blocks the other half of its row: with a group at BottomLeft, a
        // single overlay can go to the two top corners only.
        if (overlay.Overlay == KVSkinLib::OTGroup) {
            if (overlay.Origin == KVSkinLib::TopLeft)
                occupied[KVSkinLib::TopRight] = true;
            if (overlay.Origin == KVSkinLib::BottomLeft)
                occupied[KVSkinLib::BottomRight] = true;
        }
    }
    // A group is never anchored at the right, whatever is free there.
    if (group) {
        occupied[KVSkinLib::TopRight] = true;
        occupied[KVSkinLib::BottomRight] = true;
    }
    for (int corner = 0; corner < 4; ++corner) {
        if (occupied[corner])
            _placeholders[corner]->hide();
        else
            _placeholders[corner]->setVisible(true);
    }
}

void StoryGraphicsView::OnHideOverlayPlaceholders()
{
    for (OverlayPositionPlaceholder* placeholder : _placeholders)
        placeholder->hide();
}

OverlayPositionPlaceholder* StoryGraphicsView::GetOverlayPlaceholder(KVSkinLib::OriginSource corner) const
{
    if (corner < KVSkinLib::TopLeft || corner > KVSkinLib::BottomLeft)
        return nullptr;
    return _placeholders[corner];
}

void StoryGraphicsView::UpdateControls(QSize size)
{
    // Scrubbing outranks the paused state, which outranks hovering; a playing story without the
    // pointer gets an empty picture, which hides the button. The pressed flag changes only the
    // look of a button that is shown.
    if (size.width() < 0 || size.height() < 0)
        size = this->size();
    const int w = size.width();
    const int h = size.height();

    QPixmap picture;
    if (_scrubbing)
        picture = QPixmap();
    else if (_paused)
        picture = ButtonPicture(true, _pressed);
    else if (_hovered)
        picture = ButtonPicture(false, _pressed);
    // Centred in the view, not in the picture.
    _buttonItem->setPixmap(picture);
    _buttonItem->setOffset(w / 2 - picture.width() / 2, h / 2 - picture.height() / 2);

    if (!_streamer)
        return;
    // A story whose element is not loaded yet has no picture size: the placeholders stay
    // where they are until it has one.
    const QSize videoSize = _streamer->VideoSize();
    if (videoSize.width() <= 0 || videoSize.height() <= 0)
        return;

    // Fits the picture into the view at its own aspect ratio. A 1920 by 1080 video in an 800 by
    // 600 view fills the width and becomes 450 high, with y0 = 75.
    const double aspect = double(videoSize.width()) / double(videoSize.height());
    double pictureWidth = w;
    double pictureHeight = w / aspect;
    // The view is wider than the picture, so the height limits it: the same video in a 1000 by 450
    // view is 800 wide, with x0 = 100.
    if (double(w) / double(h) > aspect) {
        pictureWidth = aspect * h;
        pictureHeight = h;
    }
    const double x0 = (w - pictureWidth) / 2;
    const double y0 = (h - pictureHeight) / 2;
    const int W = int(pictureWidth);
    const int H = int(pictureHeight);

    // Margins and sizes scale with the picture, not the view. For an 800 by 450 picture the
    // margins are 59.2 and 30.6 and a placeholder is 198.4 by 108.9; with y0 = 75, left is 59.2,
    // right 542.4, top 105.6 and bottom 385.5.
    const float marginX = float(KPlaceholderMarginX * W);
    const float marginY = float(KPlaceholderMarginY * H);
    const float width = float(KPlaceholderWidth * W);
    const float height = float(KPlaceholderHeight * H);
    const double left = x0 + marginX;
    const double right = x0 + W - marginX - width;
    const double top = y0 + marginY;
    const double bottom = y0 + H - marginY - height;
    // Hidden placeholders are placed too, because OnShowOverlayPlaceholders only makes them
    // visible and relies on the geometry set here.
    _placeholders[KVSkinLib::TopLeft]->setGeometry(QRectF(left, top, width, height));
    _placeholders[KVSkinLib::TopRight]->setGeometry(QRectF(right, top, width, height));
    _placeholders[KVSkinLib::BottomLeft]->setGeometry(QRectF(left, bottom, width, height));
    _placeholders[KVSkinLib::BottomRight]->setGeometry(QRectF(right, bottom, width, height));
}

} // namespace Varnesk
