/*
 * Connects a movie streamer with the play bar, its buttons and time labels, the ball and the
 * preview bubble. Bar values are movie times in milliseconds, and one group of methods converts
 * between them, seconds and pixels. Ball and bubble are not children of the controls, so their
 * positions are given in the coordinates of the controls' parent. A timer calls UpdateControls
 * while the picture moves, stops itself when it stands still and is started again by a play or a
 * seek. Dragging on the bar stops the timer, pauses the movie and seeks at the release.
 */
#include "VideoControls.h"
#include "ui_VideoControls.h"

#include "CardImageReader.h"
#include "FontUtils.h"
#include "HighlightEditor.h"
#include "Logger.h"
#include "MovieStreamer.h"
#include "PlayBallWidget.h"
#include "ScrubPreviewWidget.h"
#include "Utils.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QIcon>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace Varnesk {

namespace {

const char KPlayIcon[] = ":/images/player-ctrls/resources/ic_player_play.png";
const char KPauseIcon[] = ":/images/player-ctrls/resources/ic_player_pause.png";
const char KSoundOnIcon[] = ":/images/player-ctrls/resources/ic_player_soundon.png";
const char KSoundOffIcon[] = ":/images/player-ctrls/resources/ic_player_soundoff.png";
const char KFullScreenIcon[] = ":/images/player-ctrls/resources/ic_player_fullscreen.png";
const char KMinimizeIcon[] = ":/images/player-ctrls/resources/ic_player_minimize.png";

// Bundled under another family name; the font utilities map it onto the bold face.
const char KTimeLabelFamily[] = "Dazuvidizi RAv";

const int KPreviewWidth = 120;
const int KPreviewHeight = 96;
const int KUpdateIntervalMs = 150;
const int KMovieBarThickness = 6;

const char KHighlightBarStyle[] =
    "QProgressBar:horizontal {border:transparent 0px;height:16px;background:rgba(80, 80, 80, 96);min-height: 30px;"
    "margin-top: 8px;margin-bottom: 8px;margin-left: 0px;margin-right: 0px;}"
    "QProgressBar::chunk {background-color: transparent;}";
const char KMovieBarStyle[] =
    "QProgressBar:horizontal {border:transparent 0px;height:6px;border-radius:3px;background:rgba(80, 80, 80, 96);"
    "min-height: 30px;margin-top: 12px;margin-bottom: 12px;margin-left:0px;margin-right: 0px;}"
    "QProgressBar::chunk {background-color: black;border-radius: 3px;}";

// Nearest integer with halves rounded upward.
int RoundHalfUp(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}

} // namespace

// Bubble and ball become siblings of the controls, not children, so they are not clipped to the
// controls' rectangle. Showing, hiding and placing them therefore has to be done separately.
VideoControls::VideoControls(QWidget* parent)
    : QWidget(parent)
    , _ui(new Ui_VideoControls)
{
    SetUp();
    _scrubPreview = new ScrubPreviewWidget(KPreviewWidth, KPreviewHeight, parent);
    _scrubPreview->hide();
    _playBall = new PlayBallWidget(parent);
}

VideoControls::VideoControls(QGraphicsScene* scene)
    : QWidget(nullptr)
    , _ui(new Ui_VideoControls)
{
    SetUp();
    _scrubPreview = new ScrubPreviewWidget(KPreviewWidth, KPreviewHeight, nullptr);
    _scrubPreview->hide();
    _playBall = new PlayBallWidget(nullptr);
    if (!scene) {
        LOG_ASSERT(scene);
        return;
    }
    QGraphicsProxyWidget* preview = scene->addWidget(_scrubPreview);
    preview->setZValue(KScrubThumbZOrder);
    QGraphicsProxyWidget* ball = scene->addWidget(_playBall);
    ball->setZValue(KPlayBallZOrder);
    // Without this the ball would take the hover events meant for items beneath it.
    ball->setAcceptHoverEvents(false);
}

VideoControls::~VideoControls()
{
    // An override set for a drag would otherwise outlive the controls (a view closed while
    // the button is still down keeps the closed hand for good).
    if (_appliedCursorOverride != CO_None)
        QApplication::restoreOverrideCursor();
    delete _ui;
}

void VideoControls::SetUp()
{
    // setupUi also connects the on_..._clicked slots by matching their names to the buttons, so
    // renaming a button or a slot cuts the connection without a compile error.
    _ui->setupUi(this);
    _previewReader = new CardImageReader(this);
    connect(_previewReader, &CardImageReader::ImageRead, this, &VideoControls::OnPreviewRead);
    connect(&_updateTimer, &QTimer::timeout, this, &VideoControls::OnTimerTick);
    _updateTimer.setInterval(KUpdateIntervalMs);
    _updateTimer.setSingleShot(false);
    _ui->labelTotalTime->installEventFilter(this);
    _ui->videoProgressBar->installEventFilter(this);
    // Without tracking, moves arrive only with a button held down, and the hover preview would not
    // follow the mouse.
    _ui->videoProgressBar->setMouseTracking(true);
    const QFont timeFont = FontUtils::GetDefaultFont(Font::Bold, 12, KTimeLabelFamily);
    _ui->labelCurrentTime->setFont(timeFont);
    _ui->labelTotalTime->setFont(timeFont);
}

void VideoControls::setMovieStreamer(MovieStreamer* streamer)
{
    // The earlier streamer is cut off first, or its signals would go on changing the icon and the
    // timer for a movie no longer shown.
    if (_movieStreamer)
        disconnect(_movieStreamer, nullptr, this, nullptr);
    _movieStreamer = streamer;
    if (streamer) {
        connect(streamer, &MovieStreamer::MoviePlayed, this, &VideoControls::OnMoviePlayed);
        connect(streamer, &MovieStreamer::MoviePaused, this, &VideoControls::OnMoviePaused);
        connect(streamer, &MovieStreamer::MovieStopped, this, &VideoControls::OnMovieStopped);
        // A seek moves the bar of a paused movie too: the ticks follow it until its picture is shown.
        connect(streamer, &MovieStreamerBase::SeekRequested, this, [this]() { _updateTimer.start(); });
        const bool hasAudio = streamer->HasAudioStream();
        _ui->buttonVolume->setEnabled(hasAudio);
        // A movie without sound shows the muted icon on a disabled button.
        _muted = !hasAudio || streamer->Volume() == 0.0;
        _playBall->show();
        // A highlight shows only the ring.
        _playBall->innerDot = !streamer->IsHighlightStreamer();
        _playBall->update();
        UpdateVolumeButton();
        _updateTimer.start();
        // Fills the bar and labels now instead of at the first tick.
        UpdateControls();
    } else {
        _requestedCursorOverride = CO_None;
        // Cleared before UpdateMouseCursor, because a drag forces the closed hand whatever was
        // requested.
        _dragging = false;
        _updateTimer.stop();
        UpdateMouseCursor();
        _playBall->hide();
    }
}

MovieStreamer* VideoControls::GetMovieStreamer() const
{
    return _movieStreamer;
}

void VideoControls::UpdatePlaybackSlider(bool highlight, float start, float end)
{
    QProgressBar* bar = _ui->videoProgressBar;
    // The bar's range is in whole milliseconds, so 2.5 s becomes 2500. For a highlight, the range
    // given here may be wider than the part the streamer plays.
    bar->setMinimum(RoundHalfUp(start * 1000.0));
    bar->setMaximum(RoundHalfUp(end * 1000.0));
    if (highlight) {
        // Kept for HandleBarEvent, which tests whether the mouse is over the visible strip; the
        // progress bar widget itself is taller.
        _barThickness = HighlightEditor::KBarHeight;
        bar->setStyleSheet(KHighlightBarStyle);
    } else {
        _barThickness = KMovieBarThickness;
        bar->setStyleSheet(KMovieBarStyle);
    }
    // With the bar at mid-height this is the distance from the ball's top to the upper edge of the
    // controls, so the bubble's body ends at that edge: controls 60 high give 30 - 10 = 20.
    _scrubPreview->SetPreviewPointerSize(height() / 2 - PlayBallWidget::KPlayBallRadius);
}

// Fits the picture into the view with its aspect kept and lays the controls along its bottom edge.
// A 1920x1080 movie in a 1000x800 view is 562.5 high and ends at y = 681.25, so controls 60 high
// go to y = 621.
void VideoControls::RecalculateLayout(const QSize& viewSize)
{
    if (!_movieStreamer)
        return;
    const QSize video = _movieStreamer->VideoSize();
    // Nothing to lay out against before the picture's size is known.
    if (video.width() <= 0 || video.height() <= 0)
        return;
    const double aspect = double(video.width()) / double(video.height());
    const double viewWidth = viewSize.width();
    const double viewHeight = viewSize.height();
    double pictureWidth;
    double pictureHeight;
    if (viewWidth / viewHeight > aspect) {
        pictureWidth = aspect * viewHeight;
        pictureHeight = viewHeight;
    } else {
        pictureWidth = viewWidth;
        pictureHeight = viewWidth / aspect;
    }
    const int x = qRound((viewWidth - pictureWidth) * 0.5);
    const int y = qRound((pictureHeight + viewHeight) * 0.5 - height());
    setGeometry(x, y, static_cast<int>(std::ceil(pictureWidth)), height());
    // Must come between the new geometry and UpdateControls, which reads the bar's place and width
    // to position the ball.
    ApplyLayout();
    UpdateControls();
    emit LayoutChanged();
}

// Qt would otherwise lay out the children later from the event loop, and the bar would still
// report its old place until then.
void VideoControls::ApplyLayout()
{
    for (QLayout* layout : {static_cast<QLayout*>(_ui->horizontalLayout), static_cast<QLayout*>(_ui->horizontalLayout_2)}) {
        layout->invalidate();
        layout->activate();
    }
}

void VideoControls::UpdateControls()
{
    // While a seek is pending the bar stays where it was put, so the ball does not jump to a time
    // the streamer still reports from before.
    if (!_movieStreamer || _movieStreamer->SeekPending())
        return;
    MovieStreamer* streamer = _movieStreamer;
    const bool running = streamer->IsRunning();
    if (running) {
        double t = streamer->CurrentTime();
        // A time of -1 is no position; bar and labels keep what they show.
        if (t == -1.0)
            return;
        t = std::max(streamer->StartTime(), std::min(t, streamer->EndTime()));
        SetBarValue(RoundHalfUp(t * 1000.0));
        // Times are shown relative to the start: a highlight from 30 to 40 s standing at 33 shows
        // 00:03.
        _ui->labelCurrentTime->setText(FormatTime(t - streamer->StartTime(), false));
    } else {
        // Where the stopped player rests: its start, or where its file failed to read.
        const double t = streamer->RestingTime();
        SetBarValue(static_cast<int>(t * 1000.0));
        _ui->labelCurrentTime->setText(FormatTime(t - streamer->StartTime(), false));
    }
    // The remaining time counts down only while running: the same highlight at 33 shows -00:07,
    // and -00:10 when stopped.
    if (_showRemainingTime && running)
        _ui->labelTotalTime->setText(FormatTime(streamer->EndTime() - streamer->CurrentTime(), true));
    else if (_showRemainingTime)
        _ui->labelTotalTime->setText(FormatTime(streamer->EndTime() - streamer->StartTime(), true));
    else
        _ui->labelTotalTime->setText(FormatTime(streamer->EndTime() - streamer->StartTime(), false));
}

// Fractions are cut off and minutes are not folded into hours: 125.9 gives 02:05 and 3725 gives
// 62:05. The leading blank takes the place of the minus sign, so both forms have the same number
// of characters.
QString VideoControls::FormatTime(double seconds, bool negative)
{
    const int s = static_cast<int>(seconds);
    return QString(negative ? "-%1:%2" : " %1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

// Adds hours from 3600 s on, without padding them: 3725 gives 1:02:05, while 65 gives 01:05.
QString VideoControls::FormatPreviewTime(double seconds)
{
    const int s = static_cast<int>(seconds);
    if (s > 3599)
        return QString("%1:%2:%3")
            .arg(s / 3600)
            .arg((s % 3600) / 60, 2, 10, QChar('0'))
            .arg(s % 60, 2, 10, QChar('0'));
    return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

int VideoControls::GetBarX() const
{
    return _ui->videoProgressBar->mapTo(this, QPoint(0, 0)).x();
}

// The result is in the coordinates of the controls' parent. With the controls at x = 100, a bar
// 400 wide starting 50 inside them and a range of 0 to 60000, the value 15000 gives 0.25 * 400 +
// 100 + 50 = 250. A bar without width or range gives the left edge of the controls.
int VideoControls::GetSliderXPositionFromValue(int value) const
{
    const QProgressBar* bar = _ui->videoProgressBar;
    const int minimum = bar->minimum();
    const int maximum = bar->maximum();
    if (bar->width() == 0 || minimum == maximum)
        return x();
    // Keeps the ball on the bar even when the value lies outside its range.
    value = std::max(minimum, std::min(value, maximum));
    return qRound(double(value - minimum) / double(maximum - minimum) * bar->width() + x() + GetBarX());
}

QPoint VideoControls::GetBallCentreForValue(int value) const
{
    const QProgressBar* bar = _ui->videoProgressBar;
    const int barY = bar->mapTo(this, QPoint(0, 0)).y();
    return QPoint(GetSliderXPositionFromValue(value), y() + barY + bar->height() / 2);
}

QPoint VideoControls::GetPreviewTipForValue(int value) const
{
    return GetBallCentreForValue(value) - QPoint(0, PlayBallWidget::KPlayBallRadius);
}

// Expects x relative to the bar, not to the controls. The right end is limited but the left is
// not: on a bar 400 wide with a range of 0 to 60000, x = -10 gives -1500. Callers rely on their
// own checks for that side.
int VideoControls::SliderValueFromPosition(int barX) const
{
    const QProgressBar* bar = _ui->videoProgressBar;
    if (bar->width() == 0)
        return 0;
    const double fraction = std::min(double(barX) / double(bar->width()), 1.0);
    return static_cast<int>(double(bar->maximum() - bar->minimum()) * fraction + bar->minimum());
}

// Used for dragging, where the value has to stay within the playable part. On a bar from 20000 to
// 50000 with a highlight from 30 to 40 s, the place of 45000 gives 40000.
int VideoControls::SliderValueFromPositionBound(int barX) const
{
    const int value = SliderValueFromPosition(barX);
    if (!_movieStreamer)
        return value;
    const int low = static_cast<int>(_movieStreamer->StartTime() * 1000.0);
    const int high = static_cast<int>(_movieStreamer->EndTime() * 1000.0);
    return std::max(low, std::min(value, high));
}

QPoint VideoControls::GetPositionForTime(float seconds) const
{
    // The product must fit an int, so callers with times of unknown size have to limit them first,
    // as HighlightsHandler does.
    return GetBallCentreForValue(static_cast<int>(seconds * 1000.0));
}

float VideoControls::GetTimeForPosition(QPoint position) const
{
    if (_ui->videoProgressBar->width() == 0)
        return 0.0f;
    // Takes off the two offsets that GetSliderXPositionFromValue adds. A position left of the bar
    // gives a time before its start.
    return SliderValueFromPosition(position.x() - x() - GetBarX()) / 1000.0f;
}

// Moves of the bar go through here so that the ball and the listeners of PlayBallPositionChanged
// stay in step with it.
void VideoControls::SetBarValue(int value)
{
    _ui->videoProgressBar->setValue(value);
    const QPoint centre = GetBallCentreForValue(value);
    _playBall->SetPosition(centre);
    emit PlayBallPositionChanged(centre);
}

void VideoControls::ShowScrubPreviewAtX(int x)
{
    // Here x is relative to the controls, unlike in GetTimeForPosition, so only the bar's own
    // offset is taken off.
    const int value = SliderValueFromPosition(x - GetBarX());
    ShowScrubPreview();
    UpdateScrubPreview(value);
}

void VideoControls::ShowScrubPreview()
{
    _scrubPreview->show();
    // Among sibling widgets it must cover the bar; in a scene its stacking value does that.
    if (!_scrubPreview->graphicsProxyWidget())
        _scrubPreview->raise();
}

void VideoControls::HideScrubPreviewWidget()
{
    _scrubPreview->hide();
}

// Place and text change at once, while the picture is asked for and arrives later in
// OnPreviewRead.
void VideoControls::UpdateScrubPreview(int value)
{
    if (!_movieStreamer) {
        LOG_ERROR("Can't update scrub preview. Movie streamer is NULL.");
        return;
    }
    MovieStreamer* streamer = _movieStreamer;
    const QPoint tip = GetPreviewTipForValue(value);
    const double t = value / 1000.0;
    const double relative = std::max(0.0, t - streamer->StartTime());
    QString text;
    // The margin of 1 ms allows for bar values rounded to whole milliseconds: a movie ending at
    // 9.9996 s has a bar maximum of 10000, and 10.0 still gets a time. Beyond the margin the text
    // stays empty.
    if (t >= streamer->StartTime() - 0.001 && t <= streamer->EndTime() + 0.001)
        text = FormatPreviewTime(relative);
    // A movie without a known length has no fraction to ask for.
    const double duration = streamer->Duration();
    // Taken from the time on the movie's own scale, not from the time relative to the start: 15 s
    // of 60 gives 0.25.
    const double fraction = duration > 0 ? std::max(0.0, std::min(t / duration, 1.0)) : 0.0;
    // Meanwhile the bubble shows the last picture (none before the first) at the new place.
    _previewTip = tip;
    _previewText = text;
    const QImage shown = _scrubPreview->GetImage();
    if (!shown.isNull())
        _scrubPreview->DisplayPreview(tip, shown, text);
    const QString path = streamer->Path();
    // The job holds copies of path and fraction, so it does not depend on the streamer still being
    // there when it runs.
    _previewReader->Request(
        [path, fraction]() { return VideoFilesManager::Instance()->GetVideoThumbnail(path, fraction); });
    // The timer is stopped during a drag, so the label is kept current from here.
    if (_dragging)
        _ui->labelCurrentTime->setText(FormatTime(relative, false));
}

void VideoControls::OnPreviewRead(quint64 ticket, const QImage& image)
{
    // Answers come in the order asked: one older than the picture shown is never shown.
    if (ticket <= _previewShown || image.isNull())
        return;
    _previewShown = ticket;
    // Uses the latest place and text, not those of the request, so a late picture appears where
    // the mouse is now. A null picture leaves _previewShown alone and blocks nothing after it.
    _scrubPreview->DisplayPreview(_previewTip, image, _previewText);
}

bool VideoControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _ui->labelTotalTime && event->type() == QEvent::MouseButtonPress) {
        LOG_ACTION("Total time label pressed.");
        _showRemainingTime = !_showRemainingTime;
        UpdateControls();
        return true;
    }
    if (watched == _ui->videoProgressBar)
        return HandleBarEvent(event);
    return QWidget::eventFilter(watched, event);
}

// Returning true keeps the event from the progress bar; false lets it through.
bool VideoControls::HandleBarEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        LOG_ACTION("Slider scrub bar pressed");
        // A stopped movie cannot be scrubbed: no drag begins, and the later moves count as
        // hovering.
        if (!_movieStreamer || !_movieStreamer->IsRunning())
            return false;
        const int value = SliderValueFromPosition(qRound(mouse->localPos().x()));
        // Outside the playable part of a highlight's wider bar.
        if (value < _movieStreamer->StartTime() * 1000.0 || value > _movieStreamer->EndTime() * 1000.0)
            return false;
        // A tick during the drag would pull the ball back to the streamer's time.
        _updateTimer.stop();
        // Pause toggles, so it is called only on a playing movie, and the flag makes the release
        // call it once more. A movie that was already paused stays paused after the scrub.
        if (!_movieStreamer->Paused()) {
            _movieStreamer->Pause();
            _resumeAfterScrub = true;
        }
        SetBarValue(value);
        UpdateScrubPreview(value);
        ShowScrubPreview();
        _dragging = true;
        UpdateMouseCursor();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = qRound(mouse->localPos().x());
        const int y = qRound(mouse->localPos().y());
        if (_dragging) {
            const int value = SliderValueFromPositionBound(x);
            SetBarValue(value);
            UpdateScrubPreview(value);
            return true;
        }
        const int value = SliderValueFromPosition(x);
        const int middle = _ui->videoProgressBar->height() / 2;
        const int half = _barThickness / 2;
        // With a strip 6 thick in a widget 54 high, the preview shows for y from 24 to 30 only.
        if (y >= middle - half && y <= middle + half) {
            ShowScrubPreview();
            UpdateScrubPreview(value);
        } else {
            HideScrubPreviewWidget();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        LOG_ACTION("Slider scrub bar released.");
        if (!_movieStreamer)
            return false;
        // A release without a drag, such as after a refused press, is swallowed without a seek.
        if (!_dragging)
            return true;
        _updateTimer.start();
        double t = SliderValueFromPositionBound(qRound(mouse->localPos().x())) / 1000.0;
        // Limits the time again in seconds, because the bounds in milliseconds are cut off: a
        // start of 12.3456 s becomes 12345, and 12.345 would lie before it.
        t = std::max(_movieStreamer->StartTime(), std::min(t, _movieStreamer->EndTime()));
        _movieStreamer->Seek(t);
        if (_resumeAfterScrub) {
            _movieStreamer->Pause();
            _resumeAfterScrub = false;
        }
        HideScrubPreviewWidget();
        _dragging = false;
        UpdateMouseCursor();
        return true;
    }
    case QEvent::Enter:
        // During a drag the bubble neither appears nor vanishes with the pointer crossing the
        // bar's edge; the release hides it.
        if (!_dragging)
            ShowScrubPreview();
        return true;
    case QEvent::Leave:
        if (!_dragging)
            HideScrubPreviewWidget();
        return true;
    default:
        return false;
    }
}

void VideoControls::on_buttonPlay_clicked()
{
    LOG_ACTION("VideoControls: button Play clicked");
    if (!_movieStreamer)
        return;
    // For a running movie the one call both pauses and resumes; Play is for a stopped one.
    if (_movieStreamer->IsRunning())
        _movieStreamer->Pause();
    else
        _movieStreamer->Play();
}

void VideoControls::on_buttonVolume_clicked()
{
    LOG_ACTION("VideoControls: button Volume clicked");
    if (!_movieStreamer)
        return;
    _muted = !_muted;
    // The earlier volume is not remembered: unmuting always gives full volume.
    _movieStreamer->Volume(_muted ? 0.0 : 1.0);
    UpdateVolumeButton();
}

void VideoControls::on_buttonFullScreen_clicked()
{
    LOG_ACTION("VideoControls: button FullScreen clicked");
    // Only asks for the change; the button's look follows in OnToggledFullScreen.
    emit ToggleFullScreen();
}

// The icon shows the present state, the tooltip what a click would do.
void VideoControls::UpdateVolumeButton()
{
    if (_muted) {
        _ui->buttonVolume->setIcon(QIcon(KSoundOffIcon));
        _ui->buttonVolume->setToolTip(tr("Unmute", "STR_G_DT_004_14"));
    } else {
        _ui->buttonVolume->setIcon(QIcon(KSoundOnIcon));
        _ui->buttonVolume->setToolTip(tr("Mute", "STR_G_DT_004_13"));
    }
}

void VideoControls::OnToggledFullScreen(bool fullScreen)
{
    if (fullScreen) {
        _ui->buttonFullScreen->setIcon(QIcon(KMinimizeIcon));
        _ui->buttonFullScreen->setToolTip(tr("Exit full screen", "STR_G_DT_004_16"));
    } else {
        _ui->buttonFullScreen->setIcon(QIcon(KFullScreenIcon));
        _ui->buttonFullScreen->setToolTip(tr("Full screen", "STR_G_DT_004_15"));
    }
}

void VideoControls::OnTimerTick()
{
    // Comes before the stop below, so the last tick still brings the bar to its final place.
    if (_movieStreamer && _movieStreamer->IsRunning())
        UpdateControls();
    // The bar of a paused or stopped movie stands still: the ticks wait for a play or a seek.
    if (!_dragging
        && (!_movieStreamer || !_movieStreamer->IsRunning()
            || (_movieStreamer->Paused() && !_movieStreamer->SeekPending())))
        _updateTimer.stop();
}

void VideoControls::OnMoviePlayed()
{
    _ui->buttonPlay->setIcon(QIcon(KPauseIcon));
    _updateTimer.start();
}

// The timer is not stopped here: its next tick updates once more and then stops it.
void VideoControls::OnMoviePaused()
{
    _ui->buttonPlay->setIcon(QIcon(KPlayIcon));
}

void VideoControls::OnMovieStopped()
{
    // The streamer no longer runs, so this moves the bar to its resting time.
    UpdateControls();
    _ui->buttonPlay->setIcon(QIcon(KPlayIcon));
}

void VideoControls::OnOverrideCursor(CursorOverride cursor)
{
    _requestedCursorOverride = cursor;
    UpdateMouseCursor();
}

// Keeps at most one entry of its own on the application's stack of override cursors: the first
// override pushes, a change replaces, and going back to none pops. A drag wins over the request,
// which is remembered and applied when the drag ends.
void VideoControls::UpdateMouseCursor()
{
    const CursorOverride next = _dragging ? CO_ClosedHand : _requestedCursorOverride;
    if (next == _appliedCursorOverride)
        return;
    QCursor cursor;
    if (next == CO_OpenHand)
        cursor = Utils::GetKVCursor(Utils::OpenHand);
    else if (next == CO_ClosedHand)
        cursor = Utils::GetKVCursor(Utils::CloseHand);
    if (_appliedCursorOverride != CO_None) {
        if (next != CO_None)
            QApplication::changeOverrideCursor(cursor);
        else
            QApplication::restoreOverrideCursor();
    } else {
        QApplication::setOverrideCursor(cursor);
    }
    _appliedCursorOverride = next;
}

// The bubble is left out, as it appears on hovering.
void VideoControls::Show()
{
    show();
    _playBall->show();
}

void VideoControls::Hide()
{
    hide();
    _scrubPreview->hide();
    _playBall->hide();
}

void VideoControls::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The bar may have a new place since the controls were hidden, so those who position things by
    // it are told again.
    emit LayoutChanged();
}

void VideoControls::mousePressEvent(QMouseEvent* event)
{
    // Stays here: a press on the bar's background must not reach the view or page below.
    LOG_ACTION("Mouse pressed.");
    event->accept();
}

} // namespace Varnesk
