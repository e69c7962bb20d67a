#include "StoryStreamer.h"

#include "ActionData.h"
#include "Logger.h"
#include "MovieReader.h"
#include "StoryHighlight.h"
#include "StoryOutroVideoElem.h"
#include "StoryPlayableElem.h"
#include "private/MovieStreamerPrivate.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace Varnesk {

namespace {

// The soundtrack's synchronisation: first probe, later probes, highest retried probe count,
// the wait after positioning it.
constexpr int KFirstMusicProbeMs = 300;
constexpr int KMusicProbeIntervalMs = 200;
constexpr int KMaxMusicSeekRetries = 5;
constexpr int KMusicSettleMs = 1000;
// Media player volumes while the soundtrack plays and just before it pauses.
constexpr int KMusicVolume = 100;
constexpr int KMusicPausedVolume = 0;
// The current element's own volume without soundtrack, under one, muted.
constexpr double KElementVolume = 1.0;
constexpr double KElementVolumeUnderMusic = 0.3;
constexpr double KElementVolumeMuted = 0.0;
// A seek past the end of the story by less than this is taken as its end: the player
// controls hold the bar in whole milliseconds.
constexpr double KEndTolerance = 0.001;

// The soundtrack position of a story time: milliseconds, truncated toward zero.
qint64 MusicPosition(double storySeconds)
{
    return qint64(std::trunc(storySeconds * 1000.0));
}

bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

StoryStreamer* StoryStreamer::LoadStory(QVector<StoryHighlight*> highlights, const QString& musicPath,
                                        const QString& outroPath)
{
    StoryStreamer* streamer = new StoryStreamer(std::move(highlights), outroPath);
    streamer->SetBackgroundMusic(musicPath);
    return streamer;
}

StoryStreamer::StoryStreamer(QVector<StoryHighlight*> highlights, const QString& outroPath)
{
    setObjectName("StoryStreamer");
    MovieStreamerBase::RegisterMetaTypes();
    _camDataStats.Reset();
    highlights.removeAll(nullptr);
    _playableItems.reserve(highlights.count() + (outroPath.isEmpty() ? 0 : 1));
    _itemsCamDataStats.reserve(highlights.count());

    for (StoryHighlight* highlight : qAsConst(highlights)) {
        _playableItems.append(highlight);
        EnsureReader(highlight->GetMoviePath());
        highlight->SetStartOffsetSeconds(_storyDuration);
        _storyDuration += highlight->GetDurationSeconds();
        _itemsCamDataStats.append(HighlightStats(highlight));
    }

    if (!outroPath.isEmpty()) {
        MovieReader* reader = _movieReaders.value(outroPath);
        const bool shared = reader != nullptr;
        if (!reader)
            reader = new MovieReader(outroPath, false);
        if (reader->IsValid()) {
            _movieReaders.insert(outroPath, reader);
            StoryOutroVideoElem* outro = new StoryOutroVideoElem(outroPath, reader->Duration() / 1000000.0);
            outro->SetStartOffsetSeconds(_storyDuration);
            _storyDuration += outro->GetDurationSeconds();
            _playableItems.append(outro);
        } else {
            LOG_ERROR(QString("Invalid outro movie reader created for file %1. Continue without outro.").arg(outroPath));
            if (!shared)
                delete reader;
        }
    }

    UpdateCamStats();
    _mediaPlayer = new QMediaPlayer();
    // A story without elements has nothing to load.
    if (!_playableItems.isEmpty())
        LoadPlayableItem(0);
}

StoryStreamer::~StoryStreamer()
{
    if (_musicSyncInProgress) {
        if (HasGuiApplication())
            QGuiApplication::restoreOverrideCursor();
        _musicSyncInProgress = false;
    }
    UnloadStory();
    delete _mediaPlayer;
    _mediaPlayer = nullptr;
}

MovieReader* StoryStreamer::EnsureReader(const QString& path)
{
    MovieReader* reader = _movieReaders.value(path);
    if (!reader) {
        // Kept whether or not it opened: loading its elements then fails with a message.
        reader = new MovieReader(path, true);
        _movieReaders.insert(path, reader);
    }
    return reader;
}

KVSkinLib::CamDataStats StoryStreamer::HighlightStats(const StoryPlayableElem* elem) const
{
    KVSkinLib::CamDataStats stats;
    stats.Reset();
    const MovieReader* reader = _movieReaders.value(elem->GetMoviePath());
    if (reader && reader->ActionData()
        && !reader->ActionData()->GetActionDataStats(elem->GetStartTimeSeconds(), elem->GetEndTimeSeconds(), stats))
        stats.Reset();
    return stats;
}

bool StoryStreamer::IsOutro(int index) const
{
    return IsValidIndex(index) && _playableItems[index]->GetType() == StoryPlayableElem::PETOutro;
}

bool StoryStreamer::LoadPlayableItem(int idx)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    LOG_ASSERT(NULL == _movieStreamerPvt);
    LOG_ASSERT(-1 == _currentPlayingIndex);
    LOG_ASSERT(_playableItems.size() > idx);
    if (!IsValidIndex(idx))
        return false;
    const StoryPlayableElem* playableItem = _playableItems[idx];
    LOG_ASSERT(NULL != playableItem);
    if (!playableItem)
        return false;

    MovieReader* reader = _movieReaders.value(playableItem->GetMoviePath());
    if (!reader || !reader->IsValid()) {
        LOG_ERROR(QString("StoryStreamer::LoadPlayableItem: invalid movie reader for %1").arg(playableItem->GetMoviePath()));
        return false;
    }

    LOG_TRACE("StoryStreamer::LoadPlayableItem: creating private streamer");
    MovieStreamerPrivate* engine = new MovieStreamerPrivate(reader);
    _movieStreamerPvt = engine;
    connect(engine, &MovieStreamerPrivate::MoviePlayed, this, &StoryStreamer::MoviePlayed);
    connect(engine, &MovieStreamerPrivate::MoviePaused, this, &StoryStreamer::MoviePaused);
    // Always queued: an end is handled outside the engine's own calls (Stop emits it from
    // inside), and an end still on its way when its engine has been replaced is dropped.
    const quint64 generation = ++_engineGeneration;
    connect(engine, &MovieStreamerPrivate::MovieStopped, this,
            [this, generation](MovieStreamerBase::StopReason reason) {
                if (generation == _engineGeneration && _movieStreamerPvt)
                    OnMovieStopped(reason);
            },
            Qt::QueuedConnection);

    bool ok = engine->StartTime(playableItem->GetStartTimeSeconds());
    LOG_ASSERT(ok);
    ok = engine->EndTime(playableItem->GetEndTimeSeconds());
    LOG_ASSERT(ok);

    _currentPlayingIndex = idx;
    if (playableItem->GetType() == StoryPlayableElem::PETOutro)
        StopMusic();
    AdjustAudioVolume();
    emit HighlightLoaded(_currentPlayingIndex);
    return true;
}

void StoryStreamer::DeleteCurrentItemStreamer()
{
    _currentPlayingIndex = -1;
    // The generation moves first: the SRAborted of a running engine is not an end.
    ++_engineGeneration;
    delete _movieStreamerPvt;
    _movieStreamerPvt = nullptr;
}

void StoryStreamer::SeekToPlayableItem(int hlIndex, double movieSeconds)
{
    LOG_ASSERT(hlIndex >= 0);
    if (!IsValidIndex(hlIndex))
        return;
    bool stayPaused = true;
    if (_movieStreamerPvt)
        stayPaused = _movieStreamerPvt->IsPaused() || !_movieStreamerPvt->IsRunning();
    if (hlIndex != _currentPlayingIndex || !_movieStreamerPvt) {
        if (_movieStreamerPvt || _currentPlayingIndex >= 0)
            DeleteCurrentItemStreamer();
        LoadPlayableItem(hlIndex);
    }
    if (IsValid())
        _movieStreamerPvt->Seek(movieSeconds, true, stayPaused);
}

void StoryStreamer::UnloadStory()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    StopMusic();
    // The engine goes before the readers: it uses its reader without owning it.
    DeleteCurrentItemStreamer();
    while (!_playableItems.isEmpty())
        delete _playableItems.takeLast();
    _itemsCamDataStats.clear();
    for (const QString& path : _movieReaders.keys())
        delete _movieReaders.take(path);
}

void StoryStreamer::UpdateCamStats()
{
    if (_itemsCamDataStats.isEmpty())
        return;
    _camDataStats.Reset();
    for (int i = 0; i < _itemsCamDataStats.count() && i < _playableItems.count(); ++i) {
        const StoryHighlight* hl = dynamic_cast<const StoryHighlight*>(_playableItems[i]);
        LOG_ASSERT(NULL != hl);
        if (!hl)
            continue;
        for (const KVSkinLib::PositionedOverlay& positionedOverlay : hl->GetOverlays()) {
            LOG_ASSERT(KVSkinLib::OTNone != positionedOverlay.Overlay);
            _camDataStats.Merge(_itemsCamDataStats[i], positionedOverlay);
        }
    }
}

void StoryStreamer::UpdateHlStartOffsets()
{
    _storyDuration = 0.0;
    for (StoryPlayableElem* playableElem : qAsConst(_playableItems)) {
        LOG_ASSERT(NULL != playableElem);
        if (!playableElem)
            continue;
        playableElem->SetStartOffsetSeconds(_storyDuration);
        _storyDuration += playableElem->GetDurationSeconds();
    }
}

// The player interface.

bool StoryStreamer::IsValid() const
{
    return _movieStreamerPvt && _movieStreamerPvt->Reader() && _movieStreamerPvt->Reader()->IsValid()
           && _movieStreamerPvt->GetVideoDecoder();
}

void StoryStreamer::Play()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (_playableItems.isEmpty() || (_movieStreamerPvt && _movieStreamerPvt->IsRunning()))
        return;
    // A stopped story always starts at its first element.
    if (_currentPlayingIndex > 0)
        DeleteCurrentItemStreamer();
    if (!_movieStreamerPvt) {
        LOG_ASSERT(NULL == _movieStreamerPvt);
        _currentPlayingIndex = -1;
        if (!LoadPlayableItem(0)) {
            LOG_WARNING("StoryStreamer::Play: the story's first element cannot be played.");
            return;
        }
    }
    _movieStreamerPvt->Start(true);
    if (HasMusic()) {
        PlayMusic();
        AdjustAudioVolume();
    }
}

void StoryStreamer::Pause()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (!_movieStreamerPvt)
        return;
    const bool wasPaused = _movieStreamerPvt->IsPaused();
    _movieStreamerPvt->Pause();
    if (!HasMusic())
        return;
    if (wasPaused && !_movieStreamerPvt->IsPaused()) {
        PlayMusic();
        AdjustAudioVolume();
    } else if (!wasPaused && _movieStreamerPvt->IsPaused()) {
        PauseMusic();
    }
}

void StoryStreamer::Stop()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (!_movieStreamerPvt)
        return;
    // The SRStopped it emits reaches OnMovieStopped after this call has returned.
    _movieStreamerPvt->Stop(true);
    StopMusic();
}

bool StoryStreamer::Paused() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return _movieStreamerPvt && _movieStreamerPvt->IsPaused();
}

bool StoryStreamer::IsRunning() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return _movieStreamerPvt && _movieStreamerPvt->IsRunning();
}

QSize StoryStreamer::VideoSize() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return _movieStreamerPvt ? _movieStreamerPvt->VideoSize() : QSize(-1, -1);
}

double StoryStreamer::Duration() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return _storyDuration;
}

void StoryStreamer::Seek(double seconds)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (seconds > _storyDuration && seconds - _storyDuration < KEndTolerance)
        seconds = _storyDuration;
    if (seconds > _storyDuration || seconds < 0) {
        LOG_WARNING(QString("Cannot seek out of story bounds. Seek requested %1s, duration %2s.")
                        .arg(seconds, 0, 'g', 6)
                        .arg(_storyDuration, 0, 'g', 6));
        return;
    }
    for (int i = _playableItems.count() - 1; i >= 0; --i) {
        LOG_ASSERT(NULL != _playableItems[i]);
        const StoryPlayableElem* elem = _playableItems[i];
        if (!elem || elem->GetStartOffsetSeconds() > seconds)
            continue;
        SeekToPlayableItem(i, seconds - elem->GetStartOffsetSeconds() + elem->GetStartTimeSeconds());
        break;
    }
    if (HasMusic())
        _mediaPlayer->setPosition(MusicPosition(seconds));
}

double StoryStreamer::CurrentTime() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (!_movieStreamerPvt || !IsValidIndex(_currentPlayingIndex))
        return -1.0;
    const double t = _movieStreamerPvt->CurrentTime();
    if (t == -1.0)
        return -1.0;
    const StoryPlayableElem* elem = _playableItems[_currentPlayingIndex];
    if (t > elem->GetStartTimeSeconds())
        return t - elem->GetStartTimeSeconds() + elem->GetStartOffsetSeconds();
    return elem->GetStartOffsetSeconds();
}

double StoryStreamer::StartTime() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return 0.0;
}

double StoryStreamer::EndTime() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return _storyDuration;
}

const KVSkinLib::CamDataStats& StoryStreamer::CurrentCamDataStats() const
{
    return _camDataStats;
}

bool StoryStreamer::RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return _movieStreamerPvt && _movieStreamerPvt->RefreshVideo(renderer, camData);
}

bool StoryStreamer::SeekPending()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    return !_movieStreamerPvt || _movieStreamerPvt->SeekPending();
}

double StoryStreamer::GetVideoFPS() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    LOG_ASSERT(NULL != _movieStreamerPvt);
    return _movieStreamerPvt ? _movieStreamerPvt->GetVideoFPS() : 60.0;
}

const ActionDataManager* StoryStreamer::GetActionDataManager() const
{
    return _movieStreamerPvt ? _movieStreamerPvt->ActionData() : nullptr;
}

HighlightType StoryStreamer::GetHighlightType() const
{
    LOG_ASSERT(_currentPlayingIndex >= 0 && _currentPlayingIndex < _playableItems.count());
    if (!IsValidIndex(_currentPlayingIndex))
        return HighlightType(0);
    if (const StoryHighlight* hl = dynamic_cast<const StoryHighlight*>(_playableItems[_currentPlayingIndex]))
        return hl->GetHighlightType();
    return HighlightType(0);
}

void StoryStreamer::OnMovieStopped(MovieStreamerBase::StopReason reason)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (reason != SREndOfStream && reason != SRStopped)
        return;
    if (reason == SREndOfStream && _currentPlayingIndex >= _playableItems.count())
        return;
    if (reason == SREndOfStream && _currentPlayingIndex < _playableItems.count() - 1) {
        LOG_MESSAGE("OnMovieStopped next");
        LOG_ASSERT(NULL != _movieStreamerPvt);
        LOG_ASSERT(_currentPlayingIndex >= 0);
        const int index = _currentPlayingIndex;
        DeleteCurrentItemStreamer();
        if (LoadPlayableItem(index + 1)) {
            if (IsValid())
                _movieStreamerPvt->Start(true);
            return;
        }
        // The next element cannot be played: the story ends here as at its last element.
    }

    LOG_MESSAGE("OnMovieStopped emit");
    emit MovieStopped();
    if (_movieStreamerPvt && !_movieStreamerPvt->IsPaused())
        _movieStreamerPvt->Pause();
    if (!_playableItems.isEmpty())
        SeekToPlayableItem(0, _playableItems[0]->GetStartTimeSeconds());
    StopMusic();
}

// The soundtrack.

bool StoryStreamer::HasMusic() const
{
    return _mediaPlayer && !_mediaPlayer->media().isNull();
}

void StoryStreamer::SetBackgroundMusic(const QString& path)
{
    if (!path.isEmpty()) {
        _mediaPlayer->setMedia(QMediaContent(QUrl::fromLocalFile(path)));
        if (_movieStreamerPvt && IsValidIndex(_currentPlayingIndex))
            AdjustAudioVolume();
        SyncMusicToVideo();
        return;
    }
    _mediaPlayer->setMedia(QMediaContent());
    OnMusicSeekDone();
}

void StoryStreamer::SyncMusicToVideo()
{
    if (!_movieStreamerPvt || !_mediaPlayer) {
        LOG_ERROR("StoryStreamer::SyncMusicToVideo not proceeded");
        // Whoever waits for the end of the synchronisation is released all the same.
        OnMusicSeekDone();
        return;
    }
    if (_movieStreamerPvt->IsRunning()) {
        if (!_movieStreamerPvt->IsPaused()) {
            _resumeAfterMusicSeek = true;
            Pause();
        } else if (!_musicSyncInProgress) {
            _resumeAfterMusicSeek = false;
        }
    } else if (!_musicSyncInProgress) {
        _resumeAfterMusicSeek = false;
    }
    // A synchronisation already under way starts over; its cursor stays the only one.
    if (!_musicSyncInProgress && HasGuiApplication())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    _musicSyncInProgress = true;
    _musicSeekRetries = 0;
    const quint64 generation = ++_musicSyncGeneration;
    QTimer::singleShot(KFirstMusicProbeMs, this, [this, generation] {
        if (generation == _musicSyncGeneration)
            OnStartMusicSeek();
    });
}

void StoryStreamer::OnStartMusicSeek()
{
    if (!_musicSyncInProgress)
        return;
    const quint64 generation = _musicSyncGeneration;
    if (_mediaPlayer->isSeekable()) {
        const qint64 position = MusicPosition(CurrentTime());
        if (position <= 0) {
            OnMusicSeekDone();
            return;
        }
        _mediaPlayer->setPosition(position);
        QTimer::singleShot(KMusicSettleMs, this, [this, generation] {
            if (generation == _musicSyncGeneration)
                OnMusicSeekDone();
        });
        return;
    }
    if (++_musicSeekRetries <= KMaxMusicSeekRetries) {
        QTimer::singleShot(KMusicProbeIntervalMs, this, [this, generation] {
            if (generation == _musicSyncGeneration)
                OnStartMusicSeek();
        });
        return;
    }
    LOG_ERROR(QString("StoryStreamer::OnStartMusicSeek could not load soundtrack: %1").arg(_mediaPlayer->errorString()));
    OnMusicSeekDone();
}

void StoryStreamer::OnMusicSeekDone()
{
    _musicSeekRetries = 0;
    // Timers of this synchronisation still on their way are dropped.
    ++_musicSyncGeneration;
    if (_musicSyncInProgress) {
        if (HasGuiApplication())
            QGuiApplication::restoreOverrideCursor();
        _musicSyncInProgress = false;
        if (_resumeAfterMusicSeek) {
            _resumeAfterMusicSeek = false;
            LOG_ASSERT(NULL != _movieStreamerPvt);
            if (_movieStreamerPvt) {
                if (_movieStreamerPvt->IsRunning() && !_movieStreamerPvt->IsPaused())
                    PlayMusic();
                else
                    Pause();
            }
        }
    }
    emit MusicSeekDone();
}

void StoryStreamer::PlayMusic()
{
    LOG_ASSERT(_currentPlayingIndex >= 0 && _currentPlayingIndex < _playableItems.count());
    if (!IsValidIndex(_currentPlayingIndex) || IsOutro(_currentPlayingIndex) || !HasMusic())
        return;
    _mediaPlayer->play();
    _mediaPlayer->setVolume(KMusicVolume);
}

void StoryStreamer::PauseMusic()
{
    LOG_ASSERT(!_mediaPlayer->media().isNull());
    _mediaPlayer->setVolume(KMusicPausedVolume);
    _mediaPlayer->pause();
}

void StoryStreamer::StopMusic()
{
    if (!HasMusic())
        return;
    _mediaPlayer->stop();
    _mediaPlayer->setPosition(0);
}

void StoryStreamer::AdjustAudioVolume()
{
    LOG_ASSERT(_currentPlayingIndex >= 0 && _currentPlayingIndex < _playableItems.count());
    if (!IsValidIndex(_currentPlayingIndex) || !_movieStreamerPvt)
        return;
    double volume = KElementVolumeUnderMusic;
    if (_playableItems[_currentPlayingIndex]->IsMuted())
        volume = KElementVolumeMuted;
    else if (!HasMusic())
        volume = KElementVolume;
    // A movie without sound has nothing to turn.
    if (_movieStreamerPvt->GetAudioDecoder())
        _movieStreamerPvt->SetVolume(volume);
}

// Editing.

void StoryStreamer::SeekToPlayableItem(int itemIndex)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    LOG_ASSERT(itemIndex < _playableItems.size());
    if (!IsValidIndex(itemIndex))
        return;
    const StoryPlayableElem* elem = _playableItems[itemIndex];
    SeekToPlayableItem(itemIndex, elem->GetStartTimeSeconds());
    if (!HasMusic())
        return;
    _mediaPlayer->setPosition(MusicPosition(elem->GetStartOffsetSeconds()));
    if (IsValid()) {
        if (_movieStreamerPvt->IsPaused())
            PauseMusic();
        else
            PlayMusic();
    }
}

void StoryStreamer::AddStoryHighlights(QVector<StoryHighlight*> highlights)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    highlights.removeAll(nullptr);
    if (highlights.isEmpty())
        return;
    const double t = CurrentTime();
    const StoryPlayableElem* loaded = IsValidIndex(_currentPlayingIndex) ? _playableItems[_currentPlayingIndex] : nullptr;

    // The new highlights come after the old ones and before the outro.
    int place = _playableItems.count();
    if (IsOutro(place - 1))
        --place;
    for (StoryHighlight* highlight : qAsConst(highlights)) {
        _playableItems.insert(place++, highlight);
        EnsureReader(highlight->GetMoviePath());
        _itemsCamDataStats.append(HighlightStats(highlight));
    }
    UpdateHlStartOffsets();
    UpdateCamStats();

    LOG_ASSERT(NULL != _movieStreamerPvt);
    if (t >= 0) {
        // The same story time again, now in the new order.
        DeleteCurrentItemStreamer();
        Seek(t);
        return;
    }
    // No picture shown yet: the loaded element stays loaded, at its new place.
    const int newIndex = loaded ? _playableItems.indexOf(const_cast<StoryPlayableElem*>(loaded)) : -1;
    if (loaded && newIndex != _currentPlayingIndex) {
        DeleteCurrentItemStreamer();
        SeekToPlayableItem(newIndex, loaded->GetStartTimeSeconds());
    }
}

void StoryStreamer::DeleteStoryPlayableElems(const QVector<int>& positions)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (positions.isEmpty())
        return;
    bool statsChanged = false;
    bool currentDeleted = false;
    int lastDeletedPosition = positions.first();
    int newCurrentPosition = -1;
    for (int position : positions) {
        LOG_ASSERT(lastDeletedPosition >= position);
        lastDeletedPosition = position;
        LOG_ASSERT(_playableItems.size() > position);
        if (!IsValidIndex(position))
            continue;
        newCurrentPosition = position;
        StoryPlayableElem* elem = _playableItems[position];
        const QString path = elem->GetMoviePath();
        if (elem->GetType() == StoryPlayableElem::PETHighlight && position < _itemsCamDataStats.count()) {
            _itemsCamDataStats.removeAt(position);
            statsChanged = true;
        }
        if (position == _currentPlayingIndex) {
            DeleteCurrentItemStreamer();
            currentDeleted = true;
        } else if (position < _currentPlayingIndex) {
            --_currentPlayingIndex;
        }
        _playableItems.removeAt(position);
        delete elem;
        UpdateHlStartOffsets();
        const bool pathInUse = std::any_of(_playableItems.cbegin(), _playableItems.cend(),
                                           [&path](const StoryPlayableElem* other) { return other->GetMoviePath() == path; });
        if (!pathInUse)
            delete _movieReaders.take(path);
    }
    if (statsChanged)
        UpdateCamStats();
    if (currentDeleted && !_playableItems.isEmpty()) {
        if (newCurrentPosition >= _playableItems.count())
            newCurrentPosition = _playableItems.count() - 1;
        LOG_ASSERT(newCurrentPosition >= 0);
        if (newCurrentPosition >= 0)
            SeekToPlayableItem(newCurrentPosition);
    }
}

void StoryStreamer::ReorderHighlights(const QVector<int>& positions, int destination)
{
    // Only highlights move; the outro stays last.
    int taken = 0;
    int lastIdx = -1;
    for (int idx : positions) {
        LOG_ASSERT(lastIdx == -1 || lastIdx > idx);
        lastIdx = idx;
        LOG_ASSERT(_playableItems.size() > idx);
        if (idx >= 0 && idx < _itemsCamDataStats.count())
            ++taken;
    }
    LOG_ASSERT(destination >= 0 && destination <= _itemsCamDataStats.count() - taken);
    if (taken == 0 || destination < 0 || destination > _itemsCamDataStats.count() - taken)
        return;

    QVector<StoryPlayableElem*> takenElems;
    QVector<KVSkinLib::CamDataStats> takenStats;
    QVector<int> takenPositions;
    for (int idx : positions) {
        if (idx < 0 || idx >= _itemsCamDataStats.count() || takenPositions.contains(idx))
            continue;
        // Positions in the given order: one below an earlier one shifts nothing taken yet.
        int shift = 0;
        for (int earlier : qAsConst(takenPositions))
            shift += earlier < idx ? 1 : 0;
        takenPositions.append(idx);
        takenElems.append(_playableItems.takeAt(idx - shift));
        takenStats.append(_itemsCamDataStats.takeAt(idx - shift));
    }
    // The first taken (the highest former position) goes last: the order among them stays.
    for (int i = 0; i < takenElems.count(); ++i) {
        _playableItems.insert(destination, takenElems[i]);
        _itemsCamDataStats.insert(destination, takenStats[i]);
    }
    UpdateHlStartOffsets();
    // Another element may stand at the current index now.
    if (destination == _currentPlayingIndex)
        DeleteCurrentItemStreamer();
    SeekToPlayableItem(destination);
}

void StoryStreamer::UpdateStoryHighlight(int position, const StoryHighlight& highlight)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    LOG_ASSERT(_playableItems.size() > position);
    if (!IsValidIndex(position))
        return;
    LOG_ASSERT(_playableItems[position]->GetType() == StoryPlayableElem::PETHighlight);
    if (_playableItems[position]->GetType() != StoryPlayableElem::PETHighlight)
        return;
    StoryPlayableElem* elem = _playableItems[position];
    // The base part only: the stored element keeps its overlays and highlight type.
    *elem = static_cast<const StoryPlayableElem&>(highlight);
    UpdateHlStartOffsets();
    if (position < _itemsCamDataStats.count())
        _itemsCamDataStats[position] = HighlightStats(elem);
    UpdateCamStats();
    if (position == _currentPlayingIndex) {
        DeleteCurrentItemStreamer();
        SeekToPlayableItem(position);
    }
}

void StoryStreamer::MuteHighlight(int itemIndex, bool muted)
{
    LOG_ASSERT(itemIndex >=0 && itemIndex < _playableItems.size());
    if (!IsValidIndex(itemIndex))
        return;
    LOG_ASSERT(_playableItems[itemIndex]->GetType() == StoryPlayableElem::PETHighlight);
    if (_playableItems[itemIndex]->GetType() != StoryPlayableElem::PETHighlight)
        return;
    _playableItems[itemIndex]->SetMuted(muted);
    if (itemIndex == _currentPlayingIndex)
        AdjustAudioVolume();
}

bool StoryStreamer::SetHighlightOverlays(int index, const KVSkinLib::PositionedOverlays& overlays)
{
    LOG_ASSERT(index >= 0 && index < _playableItems.count());
    if (!IsValidIndex(index))
        return false;
    LOG_ASSERT((StoryPlayableElem::PETHighlight == _playableItems[index]->GetType()) || (overlays.isEmpty()));
    StoryHighlight* hl = dynamic_cast<StoryHighlight*>(_playableItems[index]);
    if (!hl)
        return false;
    hl->SetOverlays(overlays);
    UpdateCamStats();
    return index == _currentPlayingIndex;
}

KVSkinLib::PositionedOverlays StoryStreamer::GetHighlightOverlays(int index) const
{
    if (!IsValidIndex(index)) {
        LOG_ASSERT(false);
        return {};
    }
    if (const StoryHighlight* hl = dynamic_cast<const StoryHighlight*>(_playableItems[index]))
        return hl->GetOverlays();
    return {};
}

QList<int> StoryStreamer::FilterElementsWithAudio(const QList<int>& positions) const
{
    QList<int> withAudio;
    for (int position : positions) {
        const StoryPlayableElem* playableItem = IsValidIndex(position) ? _playableItems[position] : nullptr;
        LOG_ASSERT(NULL != playableItem);
        if (!playableItem)
            continue;
        const MovieReader* reader = _movieReaders.value(playableItem->GetMoviePath());
        if (reader && reader->AudioStreamIndex() != -1)
            withAudio.append(position);
    }
    return withAudio;
}

const StoryPlayableElem* StoryStreamer::GetPlayableItem(int index) const
{
    return IsValidIndex(index) ? _playableItems[index] : nullptr;
}

double StoryStreamer::GetPlayableItemOffset(int index) const
{
    return IsValidIndex(index) ? _playableItems[index]->GetStartOffsetSeconds() : -1.0;
}

} // namespace Varnesk
