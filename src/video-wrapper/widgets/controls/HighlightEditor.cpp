/*
 * Turns drags of a highlight's bar and handles into new start and end times, tries them in the
 * player and writes them to the video file on commit. Init puts four widgets into a scene through
 * proxies, and RemoveWidgets takes them out again. A drag ends up in UpdateEndpoints, which limits
 * the x values, has VideoControls convert them to times and hands those to the MovieStreamer. The
 * shared KVTag keeps the last written times until a commit, so it serves both as the base for the
 * limits and as the state that RestoreLastWritten returns to.
 */
#include "HighlightEditor.h"

#include "Logger.h"
#include "MovieStreamer.h"
#include "VideoFilesManager.h"
#include "private/HighlightBar.h"
#include "private/HighlightEndpoint.h"
#include "private/HighlightIcon.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace Varnesk {

namespace {

QColor HighlightColour(quint16 type, bool pressed)
{
    // A type without a valid colour falls back to white, so the widgets still have something
    // visible to paint with.
    const QColor colour = KVTag::GetHighlightColour(HighlightType(type), pressed);
    return colour.isValid() ? colour : QColor(Qt::white);
}

// What the file may hold: finite times, a start not below 0 and an end after it.
bool IsWritableRange(float start, float end)
{
    // The finite check is needed as well as the comparisons, because an infinite end would pass
    // both of them. Equal times such as 12 and 12 are refused.
    return std::isfinite(start) && std::isfinite(end) && start >= 0.0f && end > start;
}

QString Number(float value)
{
    // Keeps six significant digits, so 123.4567 becomes 123.457. That is enough for the log lines,
    // and the stored times do not pass through here.
    return QString::number(double(value), 'g');
}

} // namespace

// The record is kept by reference, so a committed edit changes the caller's KVTag directly.
HighlightEditor::HighlightEditor(QObject* parent, VideoControls* videoControls, MovieStreamer* movieStreamer,
                                 KVTag& tag)
    : QObject(parent)
    , _tag(tag)
    , _color(HighlightColour(tag.type, false))
    , _videoControls(videoControls)
    , _movieStreamer(movieStreamer)
{
    // The limits are fixed here and do not follow later edits. A highlight from 12 to 20 s in a 22
    // s movie may range from 7 to 22 s, because 25 is cut to the movie's duration.
    _minStartTime = std::max(0.0f, tag.start - KHighlightResizeBuffer);
    _maxEndTime = tag.end + KHighlightResizeBuffer;
    if (movieStreamer)
        _maxEndTime = std::min(_maxEndTime, static_cast<float>(movieStreamer->Duration()));
    // A record that reaches beyond the movie still gets a range, however narrow.
    _maxEndTime = std::max(_maxEndTime, _minStartTime);
}

HighlightEditor::~HighlightEditor()
{
    RemoveWidgets(nullptr);
}

void HighlightEditor::Init(const QString& videoPath, QGraphicsScene* scene)
{
    LOG_ASSERT(scene);
    if (!scene)
        return;
    // A second Init replaces the first set of widgets instead of adding another one to the scene.
    RemoveWidgets(nullptr);
    _videoFilePath = videoPath;

    // The widgets are created without a parent because a scene embeds only top-level widgets.
    // addWidget then wraps each in a proxy that owns it.
    _highlightBar = new HighlightBar(nullptr, this);
    _highlightEndpointLeft = new HighlightEndpoint(nullptr, this, HighlightEndpoint::EDLeft);
    _highlightEndpointRight = new HighlightEndpoint(nullptr, this, HighlightEndpoint::EDRight);
    _highlightIcon = new HighlightIcon(nullptr, this);

    QGraphicsProxyWidget* proxy = scene->addWidget(_highlightBar);
    _highlightBar->SetGraphicsProxyWidget(proxy);
    proxy->setZValue(VideoControls::KHlEditorBarZOrder);
    for (HighlightEndpoint* endpoint : {_highlightEndpointLeft.data(), _highlightEndpointRight.data()}) {
        proxy = scene->addWidget(endpoint);
        endpoint->SetGraphicsProxyWidget(proxy);
        proxy->setZValue(VideoControls::KHlEditorEndpointZOrder);
    }
    proxy = scene->addWidget(_highlightIcon);
    _highlightIcon->SetGraphicsProxyWidget(proxy);
    proxy->setZValue(VideoControls::KHlEditorIconZOrder);
}

void HighlightEditor::Deinit(QGraphicsScene* scene)
{
    RemoveWidgets(scene);
}

// Shared by Init, Deinit and the destructor. Each proxy is removed from the scene it is actually
// in, so a null scene works too and merely skips the assertion.
void HighlightEditor::RemoveWidgets(QGraphicsScene* scene)
{
    // Must be read before the pointers are cleared below. On a first Init it is false, which
    // leaves the cursor alone.
    const bool hadWidgets = _highlightBar || _highlightEndpointLeft || _highlightEndpointRight || _highlightIcon;
    auto remove = [scene](QGraphicsProxyWidget* proxy) {
        if (!proxy)
            return;
        LOG_ASSERT(!scene || proxy->scene() == scene);
        if (proxy->scene())
            proxy->scene()->removeItem(proxy);
        // Later: this may run inside one of the widgets' own mouse handlers.
        proxy->deleteLater();
    };
    if (_highlightBar) {
        _highlightBar->Detach();
        remove(_highlightBar->GetGraphicsProxyWidget());
    }
    for (HighlightEndpoint* endpoint : {_highlightEndpointLeft.data(), _highlightEndpointRight.data()}) {
        if (endpoint) {
            endpoint->Detach();
            remove(endpoint->GetGraphicsProxyWidget());
        }
    }
    if (_highlightIcon) {
        _highlightIcon->Detach();
        remove(_highlightIcon->GetGraphicsProxyWidget());
    }
    // Cleared by hand because deleteLater keeps the widgets alive for now, and until then the
    // QPointers would still lead to them.
    _highlightBar = nullptr;
    _highlightEndpointLeft = nullptr;
    _highlightEndpointRight = nullptr;
    _highlightIcon = nullptr;
    // An open or closed hand asked for by the bar must not outlive it.
    if (hadWidgets && _videoControls)
        _videoControls->OnOverrideCursor(VideoControls::CO_None);
}

void HighlightEditor::Show()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{_highlightBar, _highlightEndpointLeft,
                                                           _highlightEndpointRight, _highlightIcon}) {
        if (widget)
            widget->show();
    }
}

void HighlightEditor::Hide()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{_highlightBar, _highlightEndpointLeft,
                                                           _highlightEndpointRight, _highlightIcon}) {
        if (widget)
            widget->hide();
    }
}

HighlightBar* HighlightEditor::GetBar() const
{
    return _highlightBar;
}

HighlightEndpoint* HighlightEditor::GetLeftEndpoint() const
{
    return _highlightEndpointLeft;
}

HighlightEndpoint* HighlightEditor::GetRightEndpoint() const
{
    return _highlightEndpointRight;
}

HighlightIcon* HighlightEditor::GetIcon() const
{
    return _highlightIcon;
}

// Only the stored colour changes here. The update calls make the widgets repaint, and the record
// is not touched.
void HighlightEditor::UpdateColor(bool pressed)
{
    _color = HighlightColour(_tag.type, pressed);
    for (QWidget* widget : std::initializer_list<QWidget*>{_highlightBar, _highlightEndpointLeft,
                                                           _highlightEndpointRight, _highlightIcon}) {
        if (widget)
            widget->update();
    }
}

float HighlightEditor::Clamped(float seconds) const
{
    // With limits of 5 and 19 s, a time of 3 gives 5 and 25 gives 19. The constructor keeps the
    // upper limit from falling below the lower one.
    return std::max(_minStartTime, std::min(seconds, _maxEndTime));
}

// Places the widgets from the record's times rather than from a drag in progress. Clamping affects
// the drawing only, and the record keeps its own times.
void HighlightEditor::OnRecalculateLayout()
{
    if (!_videoControls || !_highlightBar)
        return;
    UpdatePositions(_videoControls->GetPositionForTime(Clamped(_tag.start)),
                    _videoControls->GetPositionForTime(Clamped(_tag.end)));
}

void HighlightEditor::UpdatePositions(QPoint left, QPoint right)
{
    if (!_highlightBar || !_highlightEndpointLeft || !_highlightEndpointRight || !_highlightIcon)
        return;
    // The middle is taken before the handles are spread, so the ball stays at the true centre.
    // With x values of 100 and 120 the middle is 110 and the handles go to 82 and 138.
    const QPoint middle((left.x() + right.x()) / 2, (left.y() + right.y()) / 2);
    // A highlight shorter than the ball still shows both handles beside it.
    if (right.x() - left.x() < KMinimalEndpointDistance) {
        left.setX(middle.x() - KMinimalEndpointDistance / 2);
        right.setX(middle.x() + KMinimalEndpointDistance / 2);
    }
    _highlightBar->SetSideRight(right);
    _highlightBar->SetSideLeft(left);
    _highlightEndpointRight->SetPosition(right);
    _highlightEndpointLeft->SetPosition(left);
    _highlightIcon->SetPosition(middle);
}

void HighlightEditor::OnPlayBallPositionChanged(const QPoint& point)
{
    if (_highlightIcon)
        _highlightIcon->SetPlayBallPositionPosition(point);
}

// Translates one handle's x into a one-sided call. The invalid value on the other side tells
// UpdateEndpoints to leave that time alone, which also selects trimming rather than moving.
void HighlightEditor::UpdateEndpoint(HighlightEndpoint* endpoint, int x, bool commit)
{
    LOG_ASSERT((endpoint == _highlightEndpointRight) || (endpoint == _highlightEndpointLeft));
    if (!endpoint)
        return;
    if (endpoint == _highlightEndpointRight)
        UpdateEndpoints(KInvalidXPosition, x, commit);
    else if (endpoint == _highlightEndpointLeft)
        UpdateEndpoints(x, KInvalidXPosition, commit);
}

void HighlightEditor::UpdateEndpoints(int xLeft, int xRight, bool commit)
{
    // -1 is the mark for a side that stays put, so smaller values are not accepted, and at least
    // one side has to move.
    LOG_ASSERT(xLeft >= KInvalidXPosition);
    LOG_ASSERT(xRight >= KInvalidXPosition);
    LOG_ASSERT((xLeft != KInvalidXPosition) || (xRight != KInvalidXPosition));
    if (!_videoControls || !_highlightEndpointLeft || !_highlightEndpointRight)
        return;
    VideoControls* controls = _videoControls;
    MovieStreamer* streamer = _movieStreamer;
    const QPoint leftPoint = _highlightEndpointLeft->GetPosition();
    const QPoint rightPoint = _highlightEndpointRight->GetPosition();
    // Pause works as a toggle, so it is called only while the movie is really playing. Without the
    // Paused check, the next step of the same drag would start playback again.
    if (streamer && streamer->IsRunning() && !streamer->Paused())
        streamer->Pause();

    auto X = [controls](float seconds) { return controls->GetPositionForTime(seconds).x(); };
    const bool leftMoves = xLeft != KInvalidXPosition;
    const bool rightMoves = xRight != KInvalidXPosition;
    const bool barDrag = leftMoves && rightMoves;
    // These are the last written times, since the record does not change before a commit. They fix
    // the length during a move and are the values put back if writing fails.
    const float start = _tag.start;
    const float end = _tag.end;
    const float length = end - start;

    float newStart = start;
    int lx = leftPoint.x();
    if (leftMoves) {
        // When moving, the start also stops where the end would pass the upper limit. For a
        // highlight from 10 to 14 s with limits of 5 and 19 s, the start stays between 5 and 15 s.
        // When trimming, it must stay 56 px left of the other handle and 1 s before the end,
        // whichever is stricter.
        const int m = std::max(xLeft, X(_minStartTime));
        if (barDrag)
            lx = std::min(m, X(_maxEndTime - length));
        else
            lx = std::min(std::min(m, rightPoint.x() - KMinimalEndpointDistance), X(end - KMinimalHighlightLength));
        newStart = controls->GetTimeForPosition(QPoint(lx, leftPoint.y()));
    }
    float newEnd = end;
    int rx = rightPoint.x();
    if (rightMoves) {
        // Mirrors the left side. In the same example a moved end stays between 9 and 19 s, so both
        // sides stop together and the length is kept. When trimming, lx is still the left handle's
        // current x.
        const int m = std::min(xRight, X(_maxEndTime));
        if (barDrag)
            rx = std::max(m, X(_minStartTime + length));
        else
            rx = std::max(std::max(m, lx + KMinimalEndpointDistance), X(start + KMinimalHighlightLength));
        newEnd = controls->GetTimeForPosition(QPoint(rx, rightPoint.y()));
    }
    // A bar without width maps every x to 0 s: its times never reach the player or the file.
    const bool barUsable = X(_maxEndTime) > X(_minStartTime);
    const bool writable = barUsable && IsWritableRange(newStart, newEnd);
    // The player gets the new range on each drag step, before anything is written, so a later
    // failure has to undo it there as well.
    if (writable)
        SetPlaybackRange(leftMoves, newStart, rightMoves, newEnd);
    controls->UpdateControls();
    // Uses the dragged x values directly, because OnRecalculateLayout would draw the record's
    // times, which are still the old ones.
    UpdatePositions(QPoint(lx, leftPoint.y()), QPoint(rx, rightPoint.y()));

    if (!commit)
        return;
    // The log text starts with the old times and gains the new ones below, so one entry shows the
    // whole change.
    QUuid id;
    _tag.UniqueId(id);
    QString text = QString("Highlight (uuid:%1 time:%2 start:%3 end:%4):")
                       .arg(id.toString(), Number(_tag.time), Number(start), Number(end));
    if (!writable) {
        if (!barUsable)
            LOG_ERROR(text + " not updated: the play bar has no width to take times from.");
        else
            LOG_ERROR(text + QString(" not updated: start %1 and end %2 are no valid highlight times.")
                                 .arg(Number(newStart), Number(newEnd)));
        // The record has not been changed at this point, so restoring from it undoes the drag in
        // the player and on screen.
        RestoreLastWritten();
        return;
    }
    if (leftMoves) {
        _tag.start = newStart;
        text += QString(" start time updated to %1").arg(Number(newStart));
    }
    if (rightMoves) {
        _tag.end = newEnd;
        text += QString(" end time updated to %1").arg(Number(newEnd));
    }
    LOG_MESSAGE(text);
    // The record must already hold the new times here, since it is what gets passed on for
    // writing.
    if (!VideoFilesManager::Instance()->UpdateHighlight(_videoFilePath, _tag)) {
        LOG_ERROR("Highlight update failed.");
        // The file keeps the old times, so everything on screen goes back to them.
        _tag.start = start;
        _tag.end = end;
        RestoreLastWritten();
        return;
    }
    LOG_MESSAGE("Highlight updated successfully.");
    if (!streamer)
        return;
    // After a trim at the start or a move, playback goes to the new start. After a trim at the end
    // it jumps only if the current time now lies beyond that end.
    if (leftMoves)
        streamer->Seek(newStart);
    else if (rightMoves && streamer->CurrentTime() > newEnd)
        streamer->Seek(newEnd);
}

void HighlightEditor::SetPlaybackRange(bool setStart, double start, bool setEnd, double end)
{
    if (!_movieStreamer)
        return;
    // The player refuses a start at or after its current end: a range moved past its own
    // end gets its new end first.
    if (setStart && setEnd && start >= _movieStreamer->EndTime()) {
        // Going from 10-14 s to 15-19 s, a start of 15 would be refused while the end is 14, so
        // the end becomes 19 first. Going to 5-9 s, the normal order below works, as 5 is under
        // 14.
        _movieStreamer->EndTime(end);
        _movieStreamer->StartTime(start);
        return;
    }
    if (setStart)
        _movieStreamer->StartTime(start);
    if (setEnd)
        _movieStreamer->EndTime(end);
}

void HighlightEditor::RestoreLastWritten()
{
    // Both sides are set even if only one was dragged, so the player matches the record again
    // whatever the drag had changed.
    SetPlaybackRange(true, _tag.start, true, _tag.end);
    if (_videoControls)
        _videoControls->UpdateControls();
    OnRecalculateLayout();
}

void HighlightEditor::ShowScrubPreviewAtX(int sceneX)
{
    // Converts from scene to control coordinates. With the controls at x 30, a scene x of 130
    // becomes 100.
    if (_videoControls)
        _videoControls->ShowScrubPreviewAtX(sceneX - _videoControls->x());
}

void HighlightEditor::HideScrubPreview()
{
    // The preview stays while the bar or either handle is being dragged, so a request to hide it
    // in the middle of a drag has no effect.
    if ((_highlightBar && _highlightBar->IsEditingBothSidesActive())
        || (_highlightEndpointLeft && _highlightEndpointLeft->IsEditingActive())
        || (_highlightEndpointRight && _highlightEndpointRight->IsEditingActive()))
        return;
    if (_videoControls)
        _videoControls->HideScrubPreviewWidget();
}

void HighlightEditor::OverrideCursor(VideoControls::CursorOverride cursor)
{
    if (_videoControls)
        _videoControls->OnOverrideCursor(cursor);
}

void HighlightEditor::GoBackToMovie()
{
    // Only announces the movie's path; the switch is left to whoever is connected to the signal.
    if (_movieStreamer)
        emit BackToMovie(_movieStreamer->Path());
}

void HighlightEditor::PlayFromStart()
{
    if (!_movieStreamer)
        return;
    MovieStreamer* streamer = _movieStreamer;
    // Seeks first, so that both a resumed and a newly started player continue from the start of
    // the range. A player that is already playing needs nothing more.
    streamer->Seek(streamer->StartTime());
    if (streamer->IsRunning()) {
        // Pausing a paused player resumes it.
        if (streamer->Paused())
            streamer->Pause();
    } else {
        streamer->Play();
    }
}

} // namespace Varnesk
