#include "StoryStreamer.h"

#include "Logger.h"
#include "SoundtrackMix.h"
#include "StoryPlayableElem.h"
#include "private/MovieStreamerPrivate.h"
#include "private/SoundOutput.h"
#include "private/SoundtrackMixer.h"
#include "private/StoryReaderOpener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

// The story player's soundtrack: read on a worker, mixed into the current element's sound by
// its decoder (SoundtrackMixer), balanced against the element's own sound as the export does.

namespace Varnesk {

void StoryStreamer::WarmUpSound()
{
    static std::once_flag once;
    // The sound server connection is made aside now, so that the first movie the window opens
    // plays with its sound from the start.
    std::call_once(once, [] { StoryReaderOpener::Pool()->start([] { SoundOutput::Start(); }); });
}

bool StoryStreamer::HasMusic() const
{
    return !_musicPath.isEmpty();
}

void StoryStreamer::SetBackgroundMusic(const QString& path)
{
    _musicPath = path;
    // Until the new file has been read nothing is mixed: neither the old soundtrack nor a part.
    _soundtrack->SetPcm(nullptr);
    ++_musicRequest;
    if (_movieStreamerPvt && IsValidIndex(_currentPlayingIndex))
        AdjustAudioVolume();
    if (!path.isEmpty()) {
        SyncMusicToVideo();
        return;
    }
    OnMusicSeekDone();
}

void StoryStreamer::SyncMusicToVideo()
{
    const quint64 request = _musicRequest;
    const QString path = _musicPath;
    // The reply comes back through the application object: the player may be gone by then.
    const QPointer<StoryStreamer> self(this);
    StoryReaderOpener::Pool()->start([self, request, path] {
        QString error;
        std::shared_ptr<const SoundtrackPcm> pcm = SoundtrackMixer::Decode(path, &error);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, pcm, error] {
                if (self)
                    self->OnMusicRead(request, pcm, error);
            },
            Qt::QueuedConnection);
    });
    // While the story's files are being opened no element may be loaded yet: the soundtrack
    // is read all the same, and nothing is held.
    if (!_movieStreamerPvt && !_pendingLoad.elem && !IsOpeningFiles()) {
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
    // A synchronisation already under way goes on for the new request; the views are told once.
    if (!_musicSyncInProgress) {
        _musicSyncInProgress = true;
        emit MusicSyncBusy(true);
    }
}

void StoryStreamer::OnMusicRead(quint64 request, std::shared_ptr<const SoundtrackPcm> pcm, const QString& error)
{
    if (request != _musicRequest)
        return;
    if (pcm)
        _soundtrack->SetPcm(std::move(pcm));
    else
        LOG_ERROR(QString("StoryStreamer: could not load soundtrack: %1").arg(error));
    OnMusicSeekDone();
}

void StoryStreamer::OnMusicSeekDone()
{
    if (_musicSyncInProgress) {
        emit MusicSyncBusy(false);
        // The story resumes while the synchronisation still counts as running.
        if (_resumeAfterMusicSeek) {
            _resumeAfterMusicSeek = false;
            if (_movieStreamerPvt && _movieStreamerPvt->IsRunning() && _movieStreamerPvt->IsPaused())
                Pause();
        }
        _musicSyncInProgress = false;
    }
    emit MusicSeekDone();
}

void StoryStreamer::AdjustAudioVolume()
{
    LOG_ASSERT(_currentPlayingIndex >= 0 && _currentPlayingIndex < _playableItems.count());
    if (!IsValidIndex(_currentPlayingIndex) || !_movieStreamerPvt)
        return;
    const StoryPlayableElem* elem = _playableItems[_currentPlayingIndex];
    // Under the outro the soundtrack is silent, and the outro plays muted.
    const bool outro = IsOutro(_currentPlayingIndex);
    const SoundtrackMix::Gains gains = SoundtrackMix::StoryGains(HasMusic() && !outro, elem->IsMuted());
    _soundtrack->Place(elem->GetStartOffsetSeconds() - elem->GetStartTimeSeconds(), gains.soundtrack);
    // A movie whose sound could not be opened has nothing to turn (one without sound of its
    // own carries silence, turned alike).
    if (_movieStreamerPvt->GetAudioDecoder())
        _movieStreamerPvt->SetVolume(gains.clip);
}

} // namespace Varnesk
