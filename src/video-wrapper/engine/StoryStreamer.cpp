#include "StoryStreamer.h"

#include "ActionData.h"
#include "Logger.h"
#include "MovieReader.h"
#include "StoryHighlight.h"
#include "private/MovieStreamerPrivate.h"

#include <QThread>

#include <algorithm>

namespace Varnesk {

StoryStreamer* StoryStreamer::LoadStory(QVector<StoryHighlight*> highlights, const QString& musicPath,
                                        const QString& outroPath)
{
    return new StoryStreamer(std::move(highlights), musicPath, outroPath);
}

StoryStreamer::StoryStreamer(QVector<StoryHighlight*> highlights, const QString& musicPath,
                             const QString& outroPath)
    : _musicPath(musicPath)
    , _outroPath(outroPath)
{
    setObjectName("StoryStreamer");
    MovieStreamerBase::RegisterMetaTypes();
    _statistics.Reset();
    highlights.removeAll(nullptr);
    _playableItems = highlights;
    RecomputeOffsets();
    RecomputeStatistics();
    if (!_playableItems.isEmpty())
        LoadPlayableItem(0, true);
}

StoryStreamer::~StoryStreamer()
{
    UnloadPlayableItem();
    qDeleteAll(_playableItems);
    _playableItems.clear();
    qDeleteAll(_sensorData);
    _sensorData.clear();
}

bool StoryStreamer::LoadPlayableItem(int index, bool skipForward)
{
    UnloadPlayableItem();
    for (; IsValidIndex(index); ++index) {
        const StoryHighlight* item = _playableItems[index];
        MovieReader* reader = new MovieReader(item->GetMoviePath(), true);
        if (reader->IsValid()) {
            MovieStreamerPrivate* engine = new MovieStreamerPrivate(reader);
            // The start first, while the end is still the whole duration.
            if (item->GetStartTime() > 0 && !engine->StartTime(item->GetStartTime()))
                LOG_WARNING(QString("Story element %1 keeps the movie's start.").arg(index));
            if (!engine->EndTime(item->GetEndTime()))
                LOG_WARNING(QString("Story element %1 keeps the movie's end.").arg(index));
            engine->IsHighlightStreamer(true);
            _reader = reader;
            _engine = engine;
            _currentPlayingIndex = index;
            connect(engine, &MovieStreamerPrivate::MoviePlayed, this, &StoryStreamer::MoviePlayed);
            connect(engine, &MovieStreamerPrivate::MoviePaused, this, &StoryStreamer::MoviePaused);
            // Always queued, so that an end is handled outside the engine's own code; an end
            // still on its way when its engine has been replaced is dropped.
            const quint64 generation = ++_engineGeneration;
            connect(engine, &MovieStreamerPrivate::MovieStopped, this,
                    [this, generation](MovieStreamerBase::StopReason reason) {
                        if (generation == _engineGeneration && _engine)
                            OnEngineStopped(reason);
                    },
                    Qt::QueuedConnection);
            ApplyVolume();
            emit HighlightLoaded(index);
            return true;
        }
        LOG_ERROR(QString("Story element %1 cannot be played: %2").arg(index).arg(item->GetMoviePath()));
        delete reader;
        if (!skipForward)
            break;
    }
    return false;
}

void StoryStreamer::UnloadPlayableItem()
{
    // The engine stops its run and joins its threads; then its reader goes.
    delete _engine;
    _engine = nullptr;
    ++_engineGeneration;
    delete _reader;
    _reader = nullptr;
    _currentPlayingIndex = -1;
}

void StoryStreamer::OnEngineStopped(MovieStreamerBase::StopReason reason)
{
    if (reason == SREndOfStream && IsValidIndex(_currentPlayingIndex + 1)) {
        // The element played to its end: the story goes on with the next one.
        if (LoadPlayableItem(_currentPlayingIndex + 1, true)) {
            _engine->Start(true);
            return;
        }
    }
    if (reason == SRStopped || reason == SREndOfStream)
        RestOnStoryStart();
    emit MovieStopped();
}

void StoryStreamer::RestOnStoryStart()
{
    // Like a movie, a story that ended or was stopped waits paused on its first picture.
    if (_currentPlayingIndex != 0 || !_engine) {
        if (!LoadPlayableItem(0, true))
            return;
    }
    _engine->Seek(_playableItems[_currentPlayingIndex]->GetStartTime(), true, true);
}

void StoryStreamer::ApplyVolume()
{
    if (!_engine || !_engine->GetAudioDecoder() || !IsValidIndex(_currentPlayingIndex))
        return;
    _engine->SetVolume(_playableItems[_currentPlayingIndex]->IsMuted() ? 0.0 : 1.0);
}

void StoryStreamer::RecomputeOffsets()
{
    _startOffsets.resize(_playableItems.count());
    double offset = 0.0;
    for (int i = 0; i < _playableItems.count(); ++i) {
        _startOffsets[i] = offset;
        offset += _playableItems[i]->GetDuration();
    }
}

void StoryStreamer::RecomputeStatistics()
{
    _statistics.Reset();
    for (const StoryHighlight* item : qAsConst(_playableItems)) {
        const QString path = item->GetMoviePath();
        if (!_sensorData.contains(path))
            _sensorData.insert(path, ActionDataManager::CreateInstance(path));
        const ActionDataManager* data = _sensorData.value(path);
        KVSkinLib::CamDataStats stats;
        stats.Reset();
        if (!data || !data->GetActionDataStats(item->GetStartTime(), item->GetEndTime(), stats))
            continue;
        for (const KVSkinLib::PositionedOverlay& overlay : item->GetOverlays())
            _statistics.Merge(stats, overlay);
    }
}

int StoryStreamer::ItemAt(double storySeconds) const
{
    for (int i = _playableItems.count() - 1; i >= 0; --i) {
        if (storySeconds >= _startOffsets[i])
            return i;
    }
    return _playableItems.isEmpty() ? -1 : 0;
}

bool StoryStreamer::IsValid() const
{
    return _engine && _engine->GetVideoDecoder();
}

void StoryStreamer::Play()
{
    if (_engine && _engine->IsRunning())
        return;
    if (_currentPlayingIndex != 0 && !LoadPlayableItem(0, true))
        return;
    if (_engine)
        _engine->Start(true);
}

void StoryStreamer::Pause()
{
    if (_engine)
        _engine->Pause();
}

void StoryStreamer::Stop()
{
    if (_engine)
        _engine->Stop(true);
}

bool StoryStreamer::Paused() const
{
    return _engine && _engine->IsPaused();
}

bool StoryStreamer::IsRunning() const
{
    return _engine && _engine->IsRunning();
}

QSize StoryStreamer::VideoSize() const
{
    return _engine ? _engine->VideoSize() : QSize();
}

double StoryStreamer::Duration() const
{
    return _playableItems.isEmpty() ? 0.0 : _startOffsets.last() + _playableItems.last()->GetDuration();
}

void StoryStreamer::Seek(double seconds)
{
    const int index = ItemAt(qBound(0.0, seconds, Duration()));
    if (index < 0)
        return;
    const StoryHighlight* item = _playableItems[index];
    const double target = qMin(item->GetEndTime(), item->GetStartTime() + qMax(0.0, seconds - _startOffsets[index]));
    if (index != _currentPlayingIndex || !_engine) {
        // Another element: a new engine, which plays on when the story was playing.
        const bool playing = IsRunning() && !Paused();
        if (!LoadPlayableItem(index))
            return;
        _engine->Seek(target, true, !playing);
        return;
    }
    _engine->Seek(target, true, true);
}

double StoryStreamer::CurrentTime() const
{
    if (!_engine)
        return -1.0;
    const double movieSeconds = _engine->CurrentTime();
    if (movieSeconds < 0)
        return -1.0;
    const StoryHighlight* item = _playableItems[_currentPlayingIndex];
    return _startOffsets[_currentPlayingIndex] + qMax(0.0, movieSeconds - item->GetStartTime());
}

double StoryStreamer::StartTime() const
{
    return 0.0;
}

double StoryStreamer::EndTime() const
{
    return Duration();
}

const KVSkinLib::CamDataStats& StoryStreamer::CurrentCamDataStats() const
{
    return _statistics;
}

bool StoryStreamer::RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return _engine && _engine->RefreshVideo(renderer, camData);
}

bool StoryStreamer::SeekPending()
{
    return _engine && _engine->SeekPending();
}

double StoryStreamer::GetVideoFPS() const
{
    return _engine ? _engine->GetVideoFPS() : 0.0;
}

const ActionDataManager* StoryStreamer::GetActionDataManager() const
{
    return _engine ? _engine->ActionData() : nullptr;
}

HighlightType StoryStreamer::GetHighlightType() const
{
    LOG_ASSERT(_currentPlayingIndex >= 0 && _currentPlayingIndex < _playableItems.count());
    if (!IsValidIndex(_currentPlayingIndex))
        return HighlightType(0);
    return _playableItems[_currentPlayingIndex]->GetHighlightType();
}

const StoryHighlight* StoryStreamer::GetPlayableItem(int index) const
{
    return IsValidIndex(index) ? _playableItems[index] : nullptr;
}

double StoryStreamer::GetPlayableItemOffset(int index) const
{
    return IsValidIndex(index) ? _startOffsets[index] : -1.0;
}

KVSkinLib::PositionedOverlays StoryStreamer::GetHighlightOverlays(int index) const
{
    LOG_ASSERT(index >= 0 && index < _playableItems.count());
    if (!IsValidIndex(index))
        return {};
    return _playableItems[index]->GetOverlays();
}

bool StoryStreamer::SetHighlightOverlays(int index, const KVSkinLib::PositionedOverlays& overlays)
{
    LOG_ASSERT(index >= 0 && index < _playableItems.count());
    if (!IsValidIndex(index))
        return false;
    _playableItems[index]->SetOverlays(overlays);
    RecomputeStatistics();
    return index == _currentPlayingIndex;
}

void StoryStreamer::AddStoryHighlights(QVector<StoryHighlight*> highlights)
{
    highlights.removeAll(nullptr);
    if (highlights.isEmpty())
        return;
    _playableItems += highlights;
    RecomputeOffsets();
    RecomputeStatistics();
    if (_currentPlayingIndex < 0)
        LoadPlayableItem(0, true);
}

void StoryStreamer::ReorderHighlights(const QVector<int>& positions, int destination)
{
    QVector<int> moved;
    for (int position : positions) {
        if (IsValidIndex(position) && !moved.contains(position))
            moved.append(position);
    }
    if (moved.isEmpty())
        return;
    destination = qBound(0, destination, _playableItems.count());
    const StoryHighlight* current = GetPlayableItem(_currentPlayingIndex);

    QVector<StoryHighlight*> taken;
    for (int position : qAsConst(moved))
        taken.append(_playableItems[position]);
    int insertAt = destination;
    for (int position : qAsConst(moved)) {
        if (position < destination)
            --insertAt;
    }
    QVector<StoryHighlight*> rest;
    for (int i = 0; i < _playableItems.count(); ++i) {
        if (!moved.contains(i))
            rest.append(_playableItems[i]);
    }
    for (int i = 0; i < taken.count(); ++i)
        rest.insert(insertAt + i, taken[i]);
    _playableItems = rest;
    RecomputeOffsets();
    if (current)
        _currentPlayingIndex = _playableItems.indexOf(const_cast<StoryHighlight*>(current));
    SeekToPlayableItem(insertAt);
}

void StoryStreamer::UpdateStoryHighlight(int index, const StoryHighlight& highlight)
{
    LOG_ASSERT(index >= 0 && index < _playableItems.count());
    if (!IsValidIndex(index))
        return;
    StoryHighlight* item = _playableItems[index];
    item->SetStartTime(highlight.GetStartTime());
    item->SetEndTime(highlight.GetEndTime());
    item->SetMuted(highlight.IsMuted());
    item->SetOverlays(highlight.GetOverlays());
    RecomputeStatistics();
    RecomputeOffsets();
    // The loaded engine plays the old range: the element is opened again.
    if (index == _currentPlayingIndex)
        UnloadPlayableItem();
    SeekToPlayableItem(index);
}

void StoryStreamer::DeleteStoryPlayableElems(const QVector<int>& positions)
{
    QVector<int> doomed;
    for (int position : positions) {
        if (IsValidIndex(position) && !doomed.contains(position))
            doomed.append(position);
    }
    if (doomed.isEmpty())
        return;
    std::sort(doomed.begin(), doomed.end());
    const int first = doomed.first();
    if (doomed.contains(_currentPlayingIndex))
        UnloadPlayableItem();
    const StoryHighlight* current = GetPlayableItem(_currentPlayingIndex);
    for (int i = doomed.count() - 1; i >= 0; --i)
        delete _playableItems.takeAt(doomed[i]);
    RecomputeOffsets();
    RecomputeStatistics();
    if (current)
        _currentPlayingIndex = _playableItems.indexOf(const_cast<StoryHighlight*>(current));
    if (!_playableItems.isEmpty())
        SeekToPlayableItem(qMin(first, _playableItems.count() - 1));
}

void StoryStreamer::SeekToPlayableItem(int index)
{
    LOG_ASSERT(index >= 0 && index < _playableItems.count());
    if (!IsValidIndex(index))
        return;
    const double start = _playableItems[index]->GetStartTime();
    if (index == _currentPlayingIndex && _engine) {
        _engine->Seek(start, true, true);
        return;
    }
    const bool playing = IsRunning() && !Paused();
    if (LoadPlayableItem(index))
        _engine->Seek(start, true, !playing);
}

void StoryStreamer::MuteHighlight(int index, bool muted)
{
    LOG_ASSERT(index >= 0 && index < _playableItems.count());
    if (!IsValidIndex(index))
        return;
    _playableItems[index]->SetMuted(muted);
    if (index == _currentPlayingIndex)
        ApplyVolume();
}

} // namespace Varnesk
