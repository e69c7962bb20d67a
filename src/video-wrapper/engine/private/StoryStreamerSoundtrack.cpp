#include "StoryStreamer.h"

#include "Logger.h"
#include "StoryPlayableElem.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundOutput.h"
#include "private/StoryReaderOpener.h"
#include "private/StoryStreamerCommon.h"

#include <QLibrary>
#include <QMediaPlayer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

// The story player's soundtrack: a media player on the story's timeline, balanced against
// the elements' own sound.

namespace Varnesk {

using StoryStreamerCommon::MusicPosition;

namespace {

// The soundtrack's synchronisation: first probe, later probes, highest retried probe count,
// the wait after positioning it.
constexpr int KFirstMusicProbeMs = 300;
constexpr int KMusicProbeIntervalMs = 200;
constexpr int KMaxMusicSeekRetries = 5;
constexpr int KMusicSettleMs = 1000;
// The drift between soundtrack and story left alone at a cut or a resume: a jump in the sound
// is worse than a small lag.
constexpr qint64 KMusicDriftToleranceMs = 250;
// How often a playing soundtrack is looked at to see that it moves, the looks in a row that
// find it standing while the story moved on before it is restarted, and the looks a restarted
// one is given to start.
constexpr int KMusicWatchMs = 1000;
constexpr int KMusicStillLooks = 2;
constexpr int KMusicRestartLooks = 4;
// Less movement than this counts as standing.
constexpr qint64 KMusicStillMs = 50;
// Media player volumes while the soundtrack plays and just before it pauses.
constexpr int KMusicVolume = 100;
constexpr int KMusicPausedVolume = 0;
// The current element's own volume without soundtrack, under one, muted.
constexpr double KElementVolume = 1.0;
constexpr double KElementVolumeUnderMusic = 0.3;
constexpr double KElementVolumeMuted = 0.0;

// The media back end's first use: Qt Multimedia's helper library for its framework (which
// brings the framework's libraries), the framework's start-up with its registry, and the
// plugins of the elements the first media player makes. The framework's C entry points are
// looked up at run time: it is Qt Multimedia's dependency, not this program's.
const char* const KBackEndHelper = "Qt5MultimediaGstTools";
const char* const KFramework = "gstreamer-1.0";
const char* const KFirstElements[] = {"playbin", "autoaudiosink", "volume", "identity"};

std::atomic<bool> gMultimediaWarm{false};

void WarmUpBackEnd()
{
    QLibrary helper(KBackEndHelper, 5);
    helper.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!helper.load())
        LOG_WARNING(QString("Media back end not warmed up: %1").arg(helper.errorString()));
    QLibrary framework(KFramework, 0);
    using InitCheck = int (*)(int*, char***, void**);
    using FactoryFind = void* (*)(const char*);
    using FeatureLoad = void* (*)(void*);
    using ObjectUnref = void (*)(void*);
    const auto initCheck = reinterpret_cast<InitCheck>(framework.resolve("gst_init_check"));
    const auto factoryFind = reinterpret_cast<FactoryFind>(framework.resolve("gst_element_factory_find"));
    const auto featureLoad = reinterpret_cast<FeatureLoad>(framework.resolve("gst_plugin_feature_load"));
    const auto objectUnref = reinterpret_cast<ObjectUnref>(framework.resolve("gst_object_unref"));
    // Initialising twice is harmless (the framework guards it with a lock of its own).
    if (!initCheck || !factoryFind || !featureLoad || !objectUnref || !initCheck(nullptr, nullptr, nullptr))
        return;
    for (const char* name : KFirstElements) {
        void* factory = factoryFind(name);
        if (!factory)
            continue;
        if (void* loaded = featureLoad(factory))
            objectUnref(loaded);
        objectUnref(factory);
    }
}

} // namespace

void StoryStreamer::WarmUpMultimedia()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StoryReaderOpener::Pool()->start([] {
            WarmUpBackEnd();
            gMultimediaWarm = true;
            // The sound server connection is made now, so that the first movie the window
            // opens plays with its sound from the start.
            SoundOutput::Start();
        });
    });
}

bool StoryStreamer::IsMultimediaWarm()
{
    return gMultimediaWarm;
}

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
    // While the story's files are being opened no element may be loaded yet and nothing has
    // been shown: the soundtrack is synchronised all the same (to the story's start).
    if ((!_movieStreamerPvt && !_pendingLoad.elem && !IsOpeningFiles()) || !_mediaPlayer) {
        LOG_ERROR("StoryStreamer::SyncMusicToVideo not proceeded");
        // Whoever waits for the end of the synchronisation is released all the same.
        OnMusicSeekDone();
        return;
    }
    if (_movieStreamerPvt && _movieStreamerPvt->IsRunning()) {
        if (!_movieStreamerPvt->IsPaused()) {
            _resumeAfterMusicSeek = true;
            Pause();
        } else if (!_musicSyncInProgress) {
            _resumeAfterMusicSeek = false;
        }
    } else if (!_musicSyncInProgress) {
        _resumeAfterMusicSeek = false;
    }
    // A synchronisation already under way starts over; the views are told of it once.
    const bool starting = !_musicSyncInProgress;
    _musicSyncInProgress = true;
    if (starting)
        emit MusicSyncBusy(true);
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
        emit MusicSyncBusy(false);
        // The story resumes while the synchronisation still counts as running: the soundtrack
        // it placed is not realigned again.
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
        _musicSyncInProgress = false;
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
    _musicStalls = 0;
    _watchedMusicMs = -1;
    _musicWatch->start(KMusicWatchMs);
}

void StoryStreamer::PauseMusic()
{
    LOG_ASSERT(!_mediaPlayer->media().isNull());
    _mediaPlayer->setVolume(KMusicPausedVolume);
    _mediaPlayer->pause();
    _musicWatch->stop();
}

void StoryStreamer::RealignMusic(double storySeconds)
{
    // The soundtrack runs on while the pictures wait (for a cut's first picture, for a busy
    // processor): over a long story it runs ahead by seconds unless it is put back.
    // Under the outro the soundtrack rests at its start.
    if (!HasMusic() || _musicSyncInProgress || storySeconds < 0 || IsOutro(_currentPlayingIndex)
        || !_mediaPlayer->isSeekable())
        return;
    const qint64 position = MusicPosition(storySeconds);
    if (std::abs(_mediaPlayer->position() - position) > KMusicDriftToleranceMs)
        _mediaPlayer->setPosition(position);
}

void StoryStreamer::MusicFollowsElement()
{
    if (!IsValid() || !HasMusic())
        return;
    if (_movieStreamerPvt->IsPaused())
        PauseMusic();
    else
        PlayMusic();
}

void StoryStreamer::StopMusic()
{
    if (!HasMusic())
        return;
    _mediaPlayer->stop();
    _mediaPlayer->setPosition(0);
    _musicWatch->stop();
}

void StoryStreamer::WatchMusic()
{
    // Only a soundtrack that should be playing is looked at: not while it is being placed,
    // under the outro, past its end, or with the story paused.
    const double storySeconds = CurrentTime();
    const bool shouldPlay = HasMusic() && !_musicSyncInProgress && _movieStreamerPvt && _movieStreamerPvt->IsRunning()
                            && !_movieStreamerPvt->IsPaused() && !IsOutro(_currentPlayingIndex)
                            && _mediaPlayer->mediaStatus() != QMediaPlayer::EndOfMedia
                            && (_mediaPlayer->duration() <= 0 || MusicPosition(storySeconds) < _mediaPlayer->duration());
    if (!shouldPlay) {
        // Nothing to watch until the soundtrack is started again (the story at rest wakes
        // nothing).
        _musicWatch->stop();
        _musicStalls = 0;
        _watchedMusicMs = -1;
        return;
    }
    const qint64 musicMs = _mediaPlayer->position();
    if (_watchedMusicMs < 0 || storySeconds < 0) {
        _musicStalls = 0;
    } else if (storySeconds - _watchedStorySeconds >= KMusicWatchMs / 2000.0
               && std::abs(musicMs - _watchedMusicMs) < KMusicStillMs) {
        // The media back end can stay in a seek that never completes on a loaded machine (its
        // state says playing, its position stands): started afresh at the story's time, it runs.
        if (++_musicStalls >= KMusicStillLooks) {
            LOG_WARNING(QString("StoryStreamer: the soundtrack stood at %1 ms while the story played on to %2 s; "
                                "restarted")
                            .arg(musicMs)
                            .arg(storySeconds, 0, 'f', 2));
            _mediaPlayer->stop();
            _mediaPlayer->setPosition(MusicPosition(storySeconds));
            PlayMusic();
            _musicStalls = KMusicStillLooks - KMusicRestartLooks;
        }
    } else {
        // Movement ends a count of still looks; a restart's grace lasts until the next start.
        _musicStalls = std::min(_musicStalls, 0);
    }
    _watchedMusicMs = musicMs;
    _watchedStorySeconds = storySeconds;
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


} // namespace Varnesk
