/*
 * Keeps a list of markers in step with a movie's highlight records and runs the fanning out of
 * crowded pins. Records come in through OnHighlightsRead: the first answer after Init builds the
 * list, later ones are merged into it by ApplyHighlights. Presses go through
 * HighlightMarkerPressed, which opens a cluster, closes it or seeks. _clusterExpanded and
 * _animating together hold the cluster state, and AnimationStateChanged completes each transition.
 * A refresh that meets an open or moving cluster is parked in _updatePending and taken up there,
 * because the cluster lists hold bare pointers to markers a refresh may delete.
 */
#include "HighlightsHandler.h"

#include "HighlightMarker.h"
#include "HighlightPin.h"
#include "HighlightPoint.h"
#include "HighlightsReader.h"
#include "Logger.h"
#include "MovieStreamer.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"

#include <QEasingCurve>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHash>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Varnesk {

namespace {

// Bound of the bar's times without a movie: whole milliseconds of it still fit an int.
constexpr double KNoMovieEndSeconds = 24.0 * 3600.0;

// A total order on record times: a NaN (a card may write one) sorts after every number.
// Plain < is no order once a NaN is in the vector, and std::sort may then run past its end.
bool TimeBefore(float a, float b)
{
    // A NaN is before nothing, not even another NaN, so two of them count as equal, as std::sort
    // requires. TimeBefore(5, NaN) is true and TimeBefore(NaN, 5) is false.
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

// Tests the starts in both directions before the tagged times are looked at, so the times decide
// between equal starts only: start 5, time 9 goes before start 5, time 12. Two NaN starts count as
// equal too and are settled by time.
bool MarkerBefore(const HighlightMarker* a, const HighlightMarker* b)
{
    const KVTag& left = a->GetTag();
    const KVTag& right = b->GetTag();
    if (TimeBefore(left.start, right.start))
        return true;
    if (TimeBefore(right.start, left.start))
        return false;
    return TimeBefore(left.time, right.time);
}

QUuid TagId(const KVTag& tag)
{
    QUuid id;
    tag.UniqueId(id);
    return id;
}

// The property is named by text, so a name the target does not have shows up only at run time. The
// group is the animation's parent and takes it along when it is deleted. A null target is skipped,
// which lets callers pass a missing pin or dot.
void AddAnimation(QParallelAnimationGroup* group, QObject* target, const char* property, int endValue)
{
    if (!target)
        return;
    // No start value is given: Qt then starts from the value the property has when the group
    // starts, so a pin moves from where it stands.
    auto* animation = new QPropertyAnimation(target, property, group);
    animation->setDuration(HighlightsHandler::KAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(endValue);
    group->addAnimation(animation);
}

// The change is relative, so the same amount added at opening and taken off at closing restores
// the sorted stacking: 3 becomes 50003, then 3 again.
void RaiseProxy(HighlightPin* pin, qreal by)
{
    if (pin && pin->GetGraphicsProxyWidget())
        pin->GetGraphicsProxyWidget()->setZValue(pin->GetGraphicsProxyWidget()->zValue() + by);
}

} // namespace

HighlightsHandler::HighlightsHandler(VideoControls* controls, MovieStreamer* streamer, QGraphicsScene* scene,
                                     QObject* parent)
    : QObject(parent)
    , _reader(new HighlightsReader(this))
    , _controls(controls)
    , _streamer(streamer)
    , _scene(scene)
{
    // Queued: the manager announces a write with the file's lock held, possibly from another
    // thread; the refresh reads the records again once that write has returned.
    connect(VideoFilesManager::Instance(), &VideoFilesManager::HighlightsChanged, this,
            &HighlightsHandler::OnHighlightsChanged, Qt::QueuedConnection);
    connect(_reader, &HighlightsReader::Read, this, &HighlightsHandler::OnHighlightsRead);
}

HighlightsHandler::~HighlightsHandler()
{
    // The reader is a child object and is deleted by the QObject base after this body, so Deinit
    // can still reach it.
    Deinit();
}

// Markers already in the list are left alone: removing them is Deinit's work, and the first answer
// appends to whatever the list holds.
void HighlightsHandler::Init(const QString& videoPath)
{
    _videoFilePath = videoPath;
    // While this is false the next good answer takes the loading branch of OnHighlightsRead
    // instead of being merged.
    _loaded = false;
    _reloadAsked = false;
    _updatePending = false;
    _reader->Request(_videoFilePath);
}

void HighlightsHandler::OnHighlightsRead(const QString& path, const QVector<KVTag>& tags, bool read)
{
    if (path != _videoFilePath)
        return;
    if (!read) {
        // A file that cannot be read now keeps the markers it showed.
        LOG_WARNING(QString("HighlightsHandler: could not read the highlights of %1; markers kept").arg(path));
        // The flags stay as they are: after a failed first read the next good answer still loads
        // from scratch, and a HighlightsReloaded that is owed is sent once a read succeeds.
        return;
    }
    if (!_loaded) {
        _loaded = true;
        // LoadHighlights takes a reference that is not const, hence the copy.
        QVector<KVTag> records = tags;
        LoadHighlights(records);
        OnRecalculateLayout();
        emit HighlightsLoaded();
    } else if (_animating || _clusterExpanded) {
        // A cluster opened while the records were read: they are asked for again once it is
        // closed.
        _updatePending = true;
        // Does nothing while an animation runs; the pending flag set before it is then picked up
        // in AnimationStateChanged. Returning here leaves _reloadAsked set, so HighlightsReloaded
        // waits for the answer that is really applied.
        ColapseCluster();
        return;
    } else {
        ApplyHighlights(tags);
    }
    if (_reloadAsked) {
        // Cleared before the signal, so that a slot calling UpdateHighlights can set it again
        // without losing its request.
        _reloadAsked = false;
        emit HighlightsReloaded();
    }
}

void HighlightsHandler::LoadHighlights(QVector<KVTag>& tags)
{
    for (const KVTag& tag : qAsConst(tags))
        AppendHighlightMarker(tag);
    SortHighlights();
}

void HighlightsHandler::SortHighlights()
{
    // The stacking values below are written as plain list indexes. With a cluster open they would
    // wipe out its raise, and closing would then push the pins far below the rest: 50003 becomes
    // 3, then -49997.
    LOG_ASSERT(!_clusterExpanded);
    std::sort(_markers.begin(), _markers.end(), MarkerBefore);
    for (int i = 0; i < _markers.size(); ++i) {
        HighlightPin* pin = _markers[i]->GetPin();
        HighlightPoint* point = _markers[i]->GetPoint();
        if (pin && pin->GetGraphicsProxyWidget())
            pin->GetGraphicsProxyWidget()->setZValue(i);
        if (point && point->GetGraphicsProxyWidget())
            point->GetGraphicsProxyWidget()->setZValue(i);
    }
}

// When the scene or the controls are gone the list keeps its length, which is how ApplyHighlights
// notices that nothing was added.
void HighlightsHandler::AppendHighlightMarker(const KVTag& tag)
{
    // A scene that went first took the controls and every marker's widgets with it.
    if (!_scene || !_controls)
        return;
    const QPoint position = GetBarPoint(tag.start);
    auto* marker = new HighlightMarker(tag, this);
    // Pin and dot are made without a parent because a scene accepts only top-level widgets. Each
    // then shares its life with its proxy: deleting the proxy deletes the widget.
    auto* pin = new HighlightPin(nullptr, marker, position);
    auto* point = new HighlightPoint(nullptr, marker, position);
    marker->SetPin(pin);
    marker->SetPoint(point);
    pin->SetGraphicsProxyWidget(_scene->addWidget(pin));
    QGraphicsProxyWidget* pointProxy = _scene->addWidget(point);
    // With hover refused, the scene offers hover events to an accepting item beneath the dot.
    pointProxy->setAcceptHoverEvents(false);
    point->SetGraphicsProxyWidget(pointProxy);
    _markers.append(marker);
}

void HighlightsHandler::DeleteHlMarker(HighlightMarker* marker)
{
    if (!marker)
        return;
    QGraphicsProxyWidget* pinProxy = marker->GetPin() ? marker->GetPin()->GetGraphicsProxyWidget() : nullptr;
    QGraphicsProxyWidget* pointProxy = marker->GetPoint() ? marker->GetPoint()->GetGraphicsProxyWidget() : nullptr;
    // removeItem hands the proxy back to the caller, so the deletions below are needed. The
    // markers vanish from the scene at once, while deleteLater keeps the objects alive until
    // control is back in the event loop and code still using them has finished.
    if (_scene) {
        if (pinProxy)
            _scene->removeItem(pinProxy);
        if (pointProxy)
            _scene->removeItem(pointProxy);
    }
    if (pinProxy)
        pinProxy->deleteLater();
    if (pointProxy)
        pointProxy->deleteLater();
    marker->deleteLater();
}

// Nothing changes here yet; the work is done in OnHighlightsRead when the answer arrives.
void HighlightsHandler::UpdateHighlights()
{
    LOG_ASSERT(!_clusterExpanded);
    _reloadAsked = true;
    _reader->Request(_videoFilePath);
}

// Merges in three steps: drop the markers whose record is gone or changed, append markers for
// records without one, then sort and lay out. Must run with the cluster closed and nothing
// animating, since the lists of an open cluster would be left pointing at deleted markers.
void HighlightsHandler::ApplyHighlights(const QVector<KVTag>& tags)
{
    // Keyed by id, so of two records with the same id the later one in the vector wins.
    QHash<QUuid, KVTag> records;
    for (const KVTag& tag : qAsConst(tags))
        records.insert(TagId(tag), tag);

    // A marker stays while the file holds its record unchanged; one whose record changed
    // under the same id is replaced, so that it shows the new start, kind and colour. The
    // replacement keeps the pin's drawn state, which follows the page's selection. A marker
    // whose widgets went with their scene goes as well.
    QHash<QUuid, bool> drawnOfReplaced;
    QVector<HighlightMarker*> kept;
    for (HighlightMarker* marker : qAsConst(_markers)) {
        const QUuid id = TagId(marker->GetTag());
        const auto record = records.constFind(id);
        const bool whole = marker->GetPin() && marker->GetPoint();
        // The whole record is compared byte by byte. A NaN start equals itself this way; a
        // comparison with == would call the record changed at each refresh and replace its marker
        // every time.
        if (whole && record != records.constEnd()
            && std::memcmp(&*record, &marker->GetTag(), sizeof(KVTag)) == 0) {
            kept.append(marker);
            continue;
        }
        if (record != records.constEnd() && marker->GetPin())
            drawnOfReplaced.insert(id, marker->GetPin()->GetDrawPin());
        DeleteHlMarker(marker);
    }
    _markers = kept;

    bool appended = false;
    for (auto record = records.constBegin(); record != records.constEnd(); ++record) {
        // Searching the kept markers is enough: the keys of the hash are unique, so no marker
        // appended in this loop can have the same id.
        const bool hasMarker = std::any_of(kept.cbegin(), kept.cend(), [&record](const HighlightMarker* marker) {
            return TagId(marker->GetTag()) == record.key();
        });
        if (hasMarker)
            continue;
        const int count = _markers.size();
        AppendHighlightMarker(record.value());
        // Nothing was appended, so last() would be a different marker, or the list would be empty.
        if (_markers.size() == count)
            continue;
        appended = true;
        const auto drawn = drawnOfReplaced.constFind(record.key());
        if (drawn != drawnOfReplaced.constEnd() && _markers.last()->GetPin())
            _markers.last()->GetPin()->SetDrawPin(drawn.value());
    }
    // Removing markers leaves the rest in order, so only additions call for a sort; they arrive in
    // the hash's arbitrary order.
    if (appended)
        SortHighlights();

    OnRecalculateLayout();
}

// Positions are worked out anew from each record's start rather than from where the marker stands,
// so repeated calls do not add up rounding errors.
void HighlightsHandler::OnRecalculateLayout()
{
    const auto reset = [this]() {
        for (HighlightMarker* marker : qAsConst(_markers))
            marker->ClearExpansion();
        _clusterExpanded = false;
    };
    if (_animating && _animation) {
        // Stopping reports the state change at once, so its end runs before the reset.
        _animation->stop();
        reset();
    } else if (_clusterExpanded) {
        reset();
    }

    // GetBarPoint calls through _controls without a check of its own.
    if (!_controls)
        return;
    for (HighlightMarker* marker : qAsConst(_markers)) {
        const QPoint position = GetBarPoint(marker->GetTag().start);
        if (HighlightPin* pin = marker->GetPin()) {
            pin->SetPositionX(position.x());
            pin->SetPositionY(position.y());
        }
        if (HighlightPoint* point = marker->GetPoint())
            point->SetPosition(position);
    }
}

void HighlightsHandler::HighlightsSelectionChanged(const QList<KVTag>& selected)
{
    // Folds the fan first, since its members were chosen by the drawn state that is about to
    // change.
    ColapseCluster();
    for (HighlightMarker* marker : qAsConst(_markers)) {
        HighlightPin* pin = marker->GetPin();
        if (!pin)
            continue;
        const KVTag& tag = marker->GetTag();
        // Only the id is compared, so a selected tag still finds its marker when other fields
        // differ. An empty selection leaves no pin drawn.
        const bool drawn = std::any_of(selected.cbegin(), selected.cend(), [&tag](const KVTag& other) {
            return std::memcmp(other.uuid, tag.uuid, UUID_SIZE) == 0;
        });
        pin->SetDrawPin(drawn);
    }
}

// Walks from the starting marker to the left, then to the right, and relies on _markers being
// sorted by start so that x does not fall along the list. With pins 30 wide the threshold is 24:
// for pins at 100, 120, 140 and 170, starting at 120 takes the first three, and the gap of 30
// leaves out the fourth. The starting marker must be in _markers with its pin drawn.
void HighlightsHandler::ExtractClusteredMarkers(HighlightMarker* startingMarker, QList<HighlightMarker*>& clustered,
                                                QList<HighlightMarker*>& others)
{
    if (!startingMarker || !startingMarker->GetPin())
        return;
    const int n = _markers.indexOf(startingMarker);
    LOG_ASSERT((*startingMarker).GetPin()->GetDrawPin());
    clustered.append(startingMarker);

    const double threshold = KClusterFactor * startingMarker->GetPin()->width();
    const auto x = [](const HighlightMarker* marker) {
        return marker->GetPin() ? marker->GetPin()->GetPositionX() : 0;
    };
    const auto drawn = [](const HighlightMarker* marker) {
        return marker->GetPin() && marker->GetPin()->GetDrawPin();
    };

    int last = x(startingMarker);
    bool linked = true;
    for (int i = n - 1; i >= 0; --i) {
        HighlightMarker* marker = _markers[i];
        // Once a gap breaks the chain, linked stays false and all markers further out go to the
        // others, however close together they are.
        if (linked) {
            const int distance = last - x(marker);
            last = x(marker);
            linked = threshold > distance;
        }
        if (linked && drawn(marker))
            clustered.prepend(marker);
        else
            others.prepend(marker);
    }

    last = x(startingMarker);
    linked = true;
    for (int i = n + 1; i < _markers.size(); ++i) {
        HighlightMarker* marker = _markers[i];
        if (linked) {
            const int distance = x(marker) - last;
            last = x(marker);
            linked = threshold > distance;
        }
        if (linked && drawn(marker))
            clustered.append(marker);
        else
            others.append(marker);
    }
}

bool HighlightsHandler::ExpandCluster(HighlightMarker* marker)
{
    if (_animating || _clusterExpanded)
        return false;
    _clusteredMarkers.clear();
    _otherMarkers.clear();
    ExtractClusteredMarkers(marker, _clusteredMarkers, _otherMarkers);
    // A lone pin is no cluster; the false makes HighlightMarkerPressed seek instead.
    if (_clusteredMarkers.size() < 2)
        return false;

    const int step = 2 * HighlightPin::KPinRadius + KClusterPinGap;
    const int count = _clusteredMarkers.size();
    const auto dotX = [](const HighlightMarker* m) { return m->GetPoint() ? m->GetPoint()->GetPosition().x() : 0; };
    const int first = dotX(_clusteredMarkers.first());
    const int last = dotX(_clusteredMarkers.last());
    // Centres the fan on the midpoint between the first and last dot. With a pin radius of 12, for
    // example, the step is 32; three pins over dots from 100 to 140 get x0 = 120 - 32 = 88 and
    // stand at 88, 120 and 152.
    const int x0 = (first + last) / 2 - (step * (count - 1)) / 2;

    QParallelAnimationGroup* group = NewAnimationGroup();
    for (int i = 0; i < count; ++i) {
        HighlightPin* pin = _clusteredMarkers[i]->GetPin();
        RaiseProxy(pin, KClusterZRaise);
        AddAnimation(group, pin, "positionX", x0 + i * step);
        AddAnimation(group, pin, "pinOffset", HighlightPin::KPinRadius);
    }
    for (HighlightMarker* other : qAsConst(_otherMarkers)) {
        AddAnimation(group, other->GetPin(), "alpha", KVeilAlpha);
        AddAnimation(group, other->GetPoint(), "alpha", KVeilAlpha);
    }
    StartAnimationGroup();
    // The running state reported by the start is ignored by AnimationStateChanged, so setting this
    // afterwards is early enough. When the group stops, the flag tells an opening from a closing.
    _clusterExpanded = true;
    return true;
}

void HighlightsHandler::ColapseCluster()
{
    if (_animating || !_clusterExpanded)
        return;
    QParallelAnimationGroup* group = NewAnimationGroup();
    for (HighlightMarker* marker : qAsConst(_clusteredMarkers)) {
        // The dot was not moved by the fanning, so its x is the place the pin returns to.
        if (marker->GetPoint())
            AddAnimation(group, marker->GetPin(), "positionX", marker->GetPoint()->GetPosition().x());
        AddAnimation(group, marker->GetPin(), "pinOffset", HighlightPin::KMaxPinOffset);
    }
    for (HighlightMarker* other : qAsConst(_otherMarkers)) {
        AddAnimation(group, other->GetPin(), "alpha", 0);
        AddAnimation(group, other->GetPoint(), "alpha", 0);
    }
    StartAnimationGroup();
    // Cleared as the closing starts, not when it ends. The lists stay filled until then, because
    // AnimationStateChanged needs them to lower the raised pins.
    _clusterExpanded = false;
}

// Overwrites _animation, so no group may be running; ExpandCluster and ColapseCluster both check
// _animating first.
QParallelAnimationGroup* HighlightsHandler::NewAnimationGroup()
{
    _animation = new QParallelAnimationGroup(this);
    return _animation;
}

void HighlightsHandler::StartAnimationGroup()
{
    _animating = true;
    connect(_animation, &QParallelAnimationGroup::stateChanged, this,
            &HighlightsHandler::AnimationStateChanged);
    // The group is kept when it stops, since AnimationStateChanged deletes it and clears the
    // pointer itself.
    _animation->start(QAbstractAnimation::KeepWhenStopped);
}

// Called from within the group's own signal, which is why the group is deleted later and not on
// the spot.
void HighlightsHandler::AnimationStateChanged(QAbstractAnimation::State newState, QAbstractAnimation::State oldState)
{
    Q_UNUSED(oldState);
    if (newState != QAbstractAnimation::Stopped)
        return;
    if (!_clusterExpanded) {
        for (HighlightMarker* marker : qAsConst(_clusteredMarkers))
            RaiseProxy(marker->GetPin(), -KClusterZRaise);
        _clusteredMarkers.clear();
        _otherMarkers.clear();
    }
    if (_animation)
        _animation->deleteLater();
    // Both are reset before the pending refresh is looked at, because ColapseCluster returns at
    // once while _animating is set.
    _animation = nullptr;
    _animating = false;

    if (_updatePending) {
        // The change came while the cluster was opening. It is folded first with the flag still
        // set, and the end of that closing comes back here and asks for the records.
        if (_clusterExpanded) {
            ColapseCluster();
        } else {
            _updatePending = false;
            UpdateHighlights();
        }
    }
}

void HighlightsHandler::HighlightMarkerPressed(HighlightMarker* marker)
{
    if (_animating)
        return;
    if (_clusterExpanded) {
        if (!_clusteredMarkers.contains(marker)) {
            ColapseCluster();
            return;
        }
    } else if (ExpandCluster(marker)) {
        return;
    }
    // Reached by a pin of the open fan, or by one that has no neighbours to fan out with.
    SeekToHighlight(marker);
}

void HighlightsHandler::SeekToHighlight(HighlightMarker* marker)
{
    if (!_streamer || !marker)
        return;
    // A start below the movie or not a number at all goes to the movie's start; one beyond
    // its end is refused by the streamer.
    const float start = marker->GetTag().start;
    const double low = _streamer->StartTime();
    _streamer->Seek(std::isnan(start) ? low : std::max(double(start), low));
    if (_streamer->IsRunning()) {
        // Pause works as a toggle: called on a paused movie it lets it run on, so a movie already
        // playing must not get the call.
        if (_streamer->Paused())
            _streamer->Pause();
    } else {
        _streamer->Play();
    }
}

void HighlightsHandler::OpenHighlight(const KVTag& tag)
{
    // Needs an Init before it, since the signal carries the path set there.
    LOG_ASSERT(!_videoFilePath.isNull());
    emit LoadHighlight(_videoFilePath, tag);
}

void HighlightsHandler::OnHighlightsChanged(const QString& path)
{
    if (path != _videoFilePath)
        return;
    if (_animating) {
        // However many changes arrive while the cluster is busy, the single flag turns them into
        // one refresh.
        _updatePending = true;
    } else if (_clusterExpanded) {
        _updatePending = true;
        ColapseCluster();
    } else {
        UpdateHighlights();
    }
}

// Shows the widgets only; a pin that is not selected stays undrawn, as the drawn state is kept
// apart from visibility.
void HighlightsHandler::Show()
{
    for (HighlightMarker* marker : qAsConst(_markers)) {
        if (marker->GetPin())
            marker->GetPin()->show();
        if (marker->GetPoint())
            marker->GetPoint()->show();
    }
}

void HighlightsHandler::Hide()
{
    for (HighlightMarker* marker : qAsConst(_markers)) {
        if (marker->GetPin())
            marker->GetPin()->hide();
        if (marker->GetPoint())
            marker->GetPoint()->hide();
    }
}

bool HighlightsHandler::IsClusterExpanded() const
{
    return _clusterExpanded;
}

void HighlightsHandler::Deinit()
{
    // An answer still on its way is for markers that are gone.
    _reader->Cancel();
    // The state is reset directly instead of through ColapseCluster, whose animation would need
    // the markers to live on.
    _clusterExpanded = false;
    _animating = false;
    _clusteredMarkers.clear();
    _otherMarkers.clear();
    // A running group would go on driving the widgets that are about to go; it is dropped
    // without reporting its end, which would otherwise run a pending refresh here.
    if (_animation) {
        _animation->disconnect(this);
        _animation->stop();
        _animation->deleteLater();
        _animation = nullptr;
    }
    while (!_markers.isEmpty())
        DeleteHlMarker(_markers.takeLast());
}

// Dereferences _controls, so callers must have checked it. With a movie from 0 to 60 s, a start of
// 75 gives the point for 60.
QPoint HighlightsHandler::GetBarPoint(float seconds) const
{
    double low = 0.0;
    double high = KNoMovieEndSeconds;
    // Falls back on the controls' streamer when this handler has none or it has been deleted.
    MovieStreamer* streamer = _streamer ? _streamer.data() : _controls->GetMovieStreamer();
    if (streamer) {
        low = streamer->StartTime();
        high = streamer->EndTime();
    }
    if (!std::isfinite(low))
        low = 0.0;
    // std::clamp needs low <= high. Without a usable end the range shrinks to its start, and all
    // times land there.
    if (!std::isfinite(high) || high < low)
        high = low;
    // Not a number has no nearer end: it goes to the start.
    const double clamped = std::isnan(seconds) ? low : std::clamp(double(seconds), low, high);
    return _controls->GetPositionForTime(float(clamped));
}

QVector<KVTag> HighlightsHandler::GetHighlights() const
{
    QVector<KVTag> tags;
    for (const HighlightMarker* marker : _markers)
        tags.append(marker->GetTag());
    return tags;
}

bool HighlightsHandler::IsPinShown(int index) const
{
    if (index < 0 || index >= _markers.size())
        return false;
    const HighlightPin* pin = _markers[index]->GetPin();
    return pin && pin->GetDrawPin() && pin->isVisible();
}

QPoint HighlightsHandler::GetPointCentre(int index) const
{
    // An index out of range gives the null point (0, 0), which cannot be told from a dot that
    // really stands there.
    if (index < 0 || index >= _markers.size() || !_markers[index]->GetPoint())
        return QPoint();
    return _markers[index]->GetPoint()->GetPosition();
}

} // namespace Varnesk
