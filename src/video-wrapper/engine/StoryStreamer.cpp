#include "StoryStreamer.h"

#include "ActionData.h"
#include "Logger.h"
#include "MovieReader.h"
#include "StoryHighlight.h"
#include "StoryOutroVideoElem.h"
#include "StoryPlayableElem.h"
#include "private/MovieStreamerPrivate.h"
#include "private/PreparedDecoders.h"
#include "private/StoryCodecPreparer.h"
#include "private/StoryReaderOpener.h"
#include "private/SoundtrackMixer.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

namespace Varnesk {

namespace {

// A seek past the end of the story by less than this is taken as its end: the player
// controls hold the bar in whole milliseconds.
constexpr double KEndTolerance = 0.001;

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
    _codecs = new StoryCodecPreparer([this](const QString& path) { OnDecodersPrepared(path); });
    _opener = new StoryReaderOpener(
        [this](const QString& path, MovieReader* reader) { OnReaderOpened(path, reader); },
        [this](const QString& path, ActionDataManager* data) { OnSensorDataRead(path, data); },
        [this](const QString& path, PreparedDecoders decoders) { OnDecodersOpened(path, std::move(decoders)); });

    // The first element's file is opened first, then the outro's (the story's length waits
    // for it), then the others in story order.
    for (StoryHighlight* highlight : qAsConst(highlights)) {
        _playableItems.append(highlight);
        highlight->SetStartOffsetSeconds(_storyDuration);
        _storyDuration += highlight->GetDurationSeconds();
        // Filled in when the file is open.
        KVSkinLib::CamDataStats stats;
        stats.Reset();
        _itemsCamDataStats.append(stats);
        if (_playableItems.count() == 1)
            EnsureReader(highlight->GetMoviePath(), true);
    }
    if (!outroPath.isEmpty()) {
        _outroPath = outroPath;
        _opener->Open(outroPath, false);
    }
    for (StoryHighlight* highlight : qAsConst(highlights))
        EnsureReader(highlight->GetMoviePath());

    _soundtrack = std::make_unique<SoundtrackMixer>();
    // A story without elements has nothing to load.
    if (!_playableItems.isEmpty() && !DeferLoad(0, Deferred::Load))
        LoadPlayableItem(0);
}

StoryStreamer::~StoryStreamer()
{
    if (_musicSyncInProgress) {
        _musicSyncInProgress = false;
        emit MusicSyncBusy(false);
    }
    // Files still being opened are closed by the worker, without waiting here.
    delete _opener;
    _opener = nullptr;
    UnloadStory();
    delete _codecs;
    _codecs = nullptr;
}

bool StoryStreamer::IsOpeningFiles() const
{
    return _opener && !_opener->IsIdle();
}

bool StoryStreamer::IsReadingSensorData() const
{
    return _opener && _opener->IsSensorDataPending();
}

int StoryStreamer::GetCurrentPlayableItemIndex() const
{
    if (_currentPlayingIndex >= 0 || !_pendingLoad.elem || !_pendingLoad.awaitsDecoders)
        return _currentPlayingIndex;
    return _playableItems.indexOf(const_cast<StoryPlayableElem*>(_pendingLoad.elem));
}

void StoryStreamer::EnsureReader(const QString& path, bool prepareDecoders)
{
    if (!_movieReaders.contains(path) && _opener)
        _opener->Open(path, true, prepareDecoders);
}

void StoryStreamer::PrepareNext(int idx)
{
    if (!IsValidIndex(idx + 1))
        return;
    const QString& path = _playableItems[idx + 1]->GetMoviePath();
    if (const MovieReader* reader = _movieReaders.value(path))
        _codecs->Prepare(path, reader);
}

void StoryStreamer::OnReaderOpened(const QString& path, MovieReader* reader)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    const bool outroWaits = !_outroPath.isEmpty() && path == _outroPath;
    const bool used = std::any_of(_playableItems.cbegin(), _playableItems.cend(),
                                  [&path](const StoryPlayableElem* elem) { return elem->GetMoviePath() == path; });
    if (outroWaits) {
        _outroPath.clear();
        AddOutro(path, reader);
    } else if (used && !_movieReaders.contains(path)) {
        // Kept whether or not it opened: loading its elements then fails with a message.
        _movieReaders.insert(path, reader);
    } else {
        // Its elements were deleted meanwhile.
        delete reader;
    }

    UpdateStatsOf(path);

    // An element waiting for the file waits for the decoders that follow it.
    if (!_opener || !_opener->AreDecodersPending(path))
        DecodersSettled(path);
    if (_opener && _opener->IsIdle())
        emit FilesOpened();
}

void StoryStreamer::OnDecodersOpened(const QString& path, PreparedDecoders decoders)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    // The preparer holds one set: decoders that came with a file must not replace those a jump
    // to another file waits for (its load would never come).
    const bool jumpAwaitsOther = _pendingLoad.elem && _pendingLoad.awaitsDecoders
                                 && _pendingLoad.elem->GetMoviePath() != path;
    if (!decoders.IsEmpty() && _movieReaders.contains(path) && !jumpAwaitsOther)
        _codecs->Put(path, std::move(decoders));
    decoders = {};
    if (_pendingLoad.elem && _pendingLoad.awaitsDecoders && _pendingLoad.elem->GetMoviePath() == path) {
        // A jump meanwhile has them prepared again: these come first. (Without them, the
        // preparation it started lands.)
        if (_codecs->IsReady(path))
            LoadPending();
    } else {
        DecodersSettled(path);
    }
    if (_opener && _opener->IsIdle())
        emit FilesOpened();
}

void StoryStreamer::DecodersSettled(const QString& path)
{
    // The element after the current one is cut from this file.
    if (IsValidIndex(_currentPlayingIndex + 1) && _currentPlayingIndex >= 0
        && _playableItems[_currentPlayingIndex + 1]->GetMoviePath() == path)
        PrepareNext(_currentPlayingIndex);

    if (_pendingLoad.elem && !_pendingLoad.awaitsDecoders && _pendingLoad.elem->GetMoviePath() == path) {
        // Its decoders normally came with it; when the file was being opened already at the
        // jump they are prepared now.
        const int index = _playableItems.indexOf(const_cast<StoryPlayableElem*>(_pendingLoad.elem));
        LOG_ASSERT(index >= 0);
        const PendingLoad pending = _pendingLoad;
        if (index < 0 || _movieStreamerPvt)
            _pendingLoad = PendingLoad();
        else if (DeferForDecoders(index, pending.action, pending.movieSeconds, pending.stayPaused))
            _pendingLoad.pausedRun = pending.pausedRun;
        else
            LoadPending();
    }
}

void StoryStreamer::OnSensorDataRead(const QString& path, ActionDataManager* data)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    MovieReader* reader = _movieReaders.value(path);
    // Dropped when its reader has gone (its elements were deleted) or when it has none.
    if (reader && reader->AttachSensorData(data)) {
        UpdateStatsOf(path);
        if (_movieStreamerPvt && _movieStreamerPvt->Reader() == reader)
            _movieStreamerPvt->SensorDataAttached();
    } else if (!reader) {
        delete data;
    }
    emit SensorDataRead(path);
}

void StoryStreamer::UpdateStatsOf(const QString& path)
{
    bool statsChanged = false;
    for (int i = 0; i < _itemsCamDataStats.count() && i < _playableItems.count(); ++i) {
        if (_playableItems[i]->GetMoviePath() == path) {
            _itemsCamDataStats[i] = HighlightStats(_playableItems[i]);
            statsChanged = true;
        }
    }
    if (statsChanged)
        UpdateCamStats();
}

void StoryStreamer::OnDecodersPrepared(const QString& path)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (_pendingLoad.elem && _pendingLoad.awaitsDecoders && _pendingLoad.elem->GetMoviePath() == path
        && _codecs->IsReady(path))
        LoadPending();
}

void StoryStreamer::LoadPending()
{
    const PendingLoad pending = _pendingLoad;
    _pendingLoad = PendingLoad();
    const int index = _playableItems.indexOf(const_cast<StoryPlayableElem*>(pending.elem));
    LOG_ASSERT(index >= 0);
    if (index < 0 || _movieStreamerPvt)
        return;
    if (!LoadPlayableItem(index)) {
        // An element that cannot be played ends a running story as its last would.
        if (pending.action == Deferred::Start || pending.pausedRun)
            EndStory();
        return;
    }
    if (pending.action == Deferred::Seek && IsValid()) {
        _movieStreamerPvt->Seek(pending.movieSeconds, true, pending.stayPaused);
    } else if (pending.action == Deferred::Start && IsValid()) {
        StartDeferred();
    }
}

void StoryStreamer::StartDeferred()
{
    _movieStreamerPvt->Start(true);
}

void StoryStreamer::AddOutro(const QString& path, MovieReader* reader)
{
    if (!reader->IsValid()) {
        LOG_ERROR(QString("Invalid outro movie reader created for file %1. Continue without outro.").arg(path));
        delete reader;
        return;
    }
    // A highlight of the same file shares the reader.
    if (MovieReader* shared = _movieReaders.value(path)) {
        delete reader;
        reader = shared;
    }
    _movieReaders.insert(path, reader);
    StoryOutroVideoElem* outro = new StoryOutroVideoElem(path, reader->Duration() / 1000000.0);
    outro->SetStartOffsetSeconds(_storyDuration);
    _storyDuration += outro->GetDurationSeconds();
    _playableItems.append(outro);
    // A story of the outro alone loads it as its first element.
    if (_playableItems.count() == 1 && !_movieStreamerPvt && !_pendingLoad.elem)
        LoadPlayableItem(0);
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

bool StoryStreamer::DeferLoad(int idx, Deferred action, double movieSeconds, bool stayPaused)
{
    if (!IsValidIndex(idx) || !_opener)
        return false;
    const StoryPlayableElem* elem = _playableItems[idx];
    if (_movieReaders.contains(elem->GetMoviePath()) || !_opener->IsPending(elem->GetMoviePath()))
        return false;
    LOG_ASSERT(NULL == _movieStreamerPvt);
    // The element waits for its file.
    _pendingLoad = PendingLoad{elem, action, movieSeconds, stayPaused, /*awaitsDecoders*/ false};
    _opener->Prefer(elem->GetMoviePath());
    return true;
}

bool StoryStreamer::DeferForDecoders(int idx, Deferred action, double movieSeconds, bool stayPaused)
{
    if (!IsValidIndex(idx) || !_codecs)
        return false;
    const StoryPlayableElem* elem = _playableItems[idx];
    const QString& path = elem->GetMoviePath();
    const MovieReader* reader = _movieReaders.value(path);
    if (!reader || !reader->IsValid())
        return false;
    _codecs->Prepare(path, reader);
    // Ready already, or nothing to prepare on a worker.
    if (_codecs->IsReady(path) || !_codecs->Holds(path))
        return false;
    LOG_ASSERT(NULL == _movieStreamerPvt);
    // The element waits for its decoders.
    _pendingLoad = PendingLoad{elem, action, movieSeconds, stayPaused, /*awaitsDecoders*/ true};
    return true;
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
    // Whatever waited for another file is replaced by this load.
    _pendingLoad = PendingLoad();

    MovieReader* reader = _movieReaders.value(playableItem->GetMoviePath());
    if (!reader || !reader->IsValid()) {
        LOG_ERROR(QString("StoryStreamer::LoadPlayableItem: invalid movie reader for %1").arg(playableItem->GetMoviePath()));
        return false;
    }

    // The element shows its sensor data as soon as it is read: it goes before the other files'.
    if (!reader->ActionData() && _opener)
        _opener->PreferSensorData(playableItem->GetMoviePath());

    LOG_TRACE("StoryStreamer::LoadPlayableItem: creating private streamer");
    MovieStreamerPrivate* engine = new MovieStreamerPrivate(reader, _codecs->Take(playableItem->GetMoviePath()));
    _movieStreamerPvt = engine;
    engine->SetSoundtrackMixer(_soundtrack.get());
    // A clip without sound plays silence at its pictures' times: the soundtrack is heard under
    // it as under the others, and the sound's clock leads its pictures.
    engine->CarrySilenceWithoutSound();
    connect(engine, &MovieStreamerPrivate::MoviePlayed, this, &StoryStreamer::MoviePlayed);
    connect(engine, &MovieStreamerPrivate::MoviePaused, this, &StoryStreamer::MoviePaused);
    connect(engine, &MovieStreamerPrivate::SeekRequested, this, &StoryStreamer::SeekRequested);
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
    AdjustAudioVolume();
    // The cut to the next element finds its decoders prepared.
    PrepareNext(idx);
    emit HighlightLoaded(_currentPlayingIndex);
    return true;
}

void StoryStreamer::DeleteCurrentItemStreamer()
{
    _currentPlayingIndex = -1;
    // Nor is an element waiting for its file loaded any more.
    _pendingLoad = PendingLoad();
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
        if (DeferLoad(hlIndex, Deferred::Seek, movieSeconds, stayPaused)
            || DeferForDecoders(hlIndex, Deferred::Seek, movieSeconds, stayPaused))
            return;
        LoadPlayableItem(hlIndex);
    }
    if (IsValid())
        _movieStreamerPvt->Seek(movieSeconds, true, stayPaused);
}

void StoryStreamer::UnloadStory()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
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
    // The soundtrack under the current element moves with the element's new place.
    if (_movieStreamerPvt && IsValidIndex(_currentPlayingIndex))
        AdjustAudioVolume();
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
    if (_playableItems.isEmpty() || IsRunning())
        return;
    // An element jumped to runs once its decoders are prepared, as it would run at once.
    if (_pendingLoad.elem && _pendingLoad.awaitsDecoders && _pendingLoad.action != Deferred::Load)
        return;
    // A stopped story always starts at its first element.
    if (_currentPlayingIndex > 0)
        DeleteCurrentItemStreamer();
    if (!_movieStreamerPvt) {
        LOG_ASSERT(NULL == _movieStreamerPvt);
        _currentPlayingIndex = -1;
        // The first element's file is still being opened: it starts once it is.
        if (DeferLoad(0, Deferred::Start))
            return;
        if (!LoadPlayableItem(0)) {
            LOG_WARNING("StoryStreamer::Play: the story's first element cannot be played.");
            return;
        }
    }
    _movieStreamerPvt->Start(true);
}

void StoryStreamer::Pause()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (!_movieStreamerPvt) {
        PauseWaitingElement();
        return;
    }
    _movieStreamerPvt->Pause();
}

void StoryStreamer::Stop()
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    // An element waiting for its file to start is only shown.
    if (IsRunWaiting()) {
        _pendingLoad.action = Deferred::Load;
        _pendingLoad.pausedRun = false;
    }
    if (!_movieStreamerPvt)
        return;
    // The SRStopped it emits reaches OnMovieStopped after this call has returned.
    _movieStreamerPvt->Stop(true);
}

bool StoryStreamer::Paused() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    if (!_movieStreamerPvt)
        return _pendingLoad.elem && _pendingLoad.pausedRun;
    return _movieStreamerPvt->IsPaused();
}

bool StoryStreamer::IsRunning() const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    // Between two elements, while the next one waits for its file or decoders, the story
    // still runs: a play there must not start it over from its first element.
    if (!_movieStreamerPvt)
        return IsRunWaiting();
    return _movieStreamerPvt->IsRunning();
}

bool StoryStreamer::IsRunWaiting() const
{
    return _pendingLoad.elem && (_pendingLoad.action == Deferred::Start || _pendingLoad.pausedRun);
}

void StoryStreamer::PauseWaitingElement()
{
    if (!IsRunWaiting())
        return;
    if (_pendingLoad.pausedRun) {
        // Resumed: the element starts once it is loaded.
        _pendingLoad.action = Deferred::Start;
        _pendingLoad.pausedRun = false;
        return;
    }
    // Paused: the element comes up at its first picture, paused.
    _pendingLoad.action = Deferred::Seek;
    _pendingLoad.movieSeconds = _pendingLoad.elem->GetStartTimeSeconds();
    _pendingLoad.stayPaused = true;
    _pendingLoad.pausedRun = true;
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
    // The element a jump goes to is known before its engine: gauges laid out meanwhile take its type.
    const int current = GetCurrentPlayableItemIndex();
    if (!IsValidIndex(current)) {
        LOG_ASSERT(_currentPlayingIndex >= 0 && _currentPlayingIndex < _playableItems.count());
        return HighlightType(0);
    }
    if (const StoryHighlight* hl = dynamic_cast<const StoryHighlight*>(_playableItems[current]))
        return hl->GetHighlightType();
    return HighlightType(0);
}

void StoryStreamer::OnMovieStopped(MovieStreamerBase::StopReason reason)
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    // An element that cannot be read to its end ends there; the story goes on with the next.
    if (reason == SRReadFailed)
        reason = SREndOfStream;
    if (reason != SREndOfStream && reason != SRStopped)
        return;
    if (reason == SREndOfStream && _currentPlayingIndex >= _playableItems.count())
        return;
    if (reason == SREndOfStream && _currentPlayingIndex < _playableItems.count() - 1) {
        LOG_MESSAGE("OnMovieStopped next");
        LOG_ASSERT(NULL != _movieStreamerPvt);
        LOG_ASSERT(_currentPlayingIndex >= 0);
        const int index = _currentPlayingIndex;
        // Paused at its very end (the end was on its way when the pause came): the story
        // stays paused, showing the next element's first picture, its soundtrack held.
        if (_movieStreamerPvt && _movieStreamerPvt->IsPaused()) {
            SeekToPlayableItem(index + 1, _playableItems[index + 1]->GetStartTimeSeconds());
            return;
        }
        DeleteCurrentItemStreamer();
        // Its file is still being opened: it starts once it is, the soundtrack running on.
        if (DeferLoad(index + 1, Deferred::Start))
            return;
        if (LoadPlayableItem(index + 1)) {
            if (IsValid())
                _movieStreamerPvt->Start(true);
            return;
        }
        // The next element cannot be played: the story ends here as at its last element.
    }
    EndStory();
}

void StoryStreamer::EndStory()
{
    LOG_MESSAGE("OnMovieStopped emit");
    emit MovieStopped();
    if (_movieStreamerPvt && !_movieStreamerPvt->IsPaused())
        _movieStreamerPvt->Pause();
    if (!_playableItems.isEmpty())
        SeekToPlayableItem(0, _playableItems[0]->GetStartTimeSeconds());
}
} // namespace Varnesk
