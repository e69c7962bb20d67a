/*
 * Puts one public player over a playback engine and the open file reader that feeds it. Control
 * goes down as thin forwarding calls, while the engine's signals come back up unchanged, except
 * the stop signal, which first passes through a slot that decides where the player rests. The one
 * piece of playback state kept here is the place of a read error: a stop caused by a failed read
 * sets it, and play, stop and seek clear it before they reach the engine.
 */
#include "MovieStreamer.h"

#include "Logger.h"
#include "MovieReader.h"
#include "private/MovieStreamerPrivate.h"

#include <algorithm>

namespace Varnesk {

MovieStreamer* MovieStreamer::LoadMovie(const QString& path, double startSeconds, double endSeconds)
{
    // A failed open shows as an invalid reader, which FromReader deletes and turns into null, so
    // there is nothing to check here.
    return FromReader(new MovieReader(path, true), startSeconds, endSeconds);
}

MovieStreamer* MovieStreamer::FromReader(MovieReader* reader, double startSeconds, double endSeconds)
{
    if (!reader->IsValid()) {
        delete reader;
        return nullptr;
    }
    MovieStreamerPrivate* engine = new MovieStreamerPrivate(reader);
    MovieStreamer* player = new MovieStreamer(engine, reader);
    // One missing bound discards the other: a start of 5 with an end of -1 leaves the range
    // untouched and the highlight flag unset.
    if (startSeconds == -1 || endSeconds == -1)
        return player;
    // The start first, while the end is still the whole duration.
    bool ok = engine->StartTime(startSeconds);
    LOG_ASSERT(ok);
    ok = engine->EndTime(endSeconds);
    LOG_ASSERT(ok);
    engine->IsHighlightStreamer(true);
    return player;
}

MovieStreamer::MovieStreamer(MovieStreamerPrivate* engine, MovieReader* reader)
    : _movieStreamerPvt(engine)
    , _reader(reader)
{
    setObjectName("MovieStreamer");
    LOG_ASSERT(_movieStreamerPvt);
    LOG_ASSERT(_reader);
    if (_movieStreamerPvt) {
        connect(_movieStreamerPvt, &MovieStreamerPrivate::MoviePlayed, this, &MovieStreamer::MoviePlayed);
        connect(_movieStreamerPvt, &MovieStreamerPrivate::MoviePaused, this, &MovieStreamer::MoviePaused);
        connect(_movieStreamerPvt, &MovieStreamerPrivate::SeekRequested, this, &MovieStreamer::SeekRequested);
        // Goes through the slot rather than straight to the signal, so that listeners of
        // MovieStopped hear of it after the rewind has been requested or the failure place stored.
        connect(_movieStreamerPvt, &MovieStreamerPrivate::MovieStopped, this, &MovieStreamer::OnMovieStopped);
    }
}

MovieStreamer::~MovieStreamer()
{
    // The engine was built on the reader, so it goes first, while the reader is still alive.
    delete _movieStreamerPvt;
    _movieStreamerPvt = nullptr;
    delete _reader;
    _reader = nullptr;
}

bool MovieStreamer::IsValid() const
{
    return _reader && _reader->IsValid() && _movieStreamerPvt && _movieStreamerPvt->GetVideoDecoder();
}

void MovieStreamer::Play()
{
    // Cleared before the engine starts, or RestingTime would go on reporting the place of an
    // earlier failure.
    _readFailedAt = -1.0;
    _movieStreamerPvt->Start(true);
}

void MovieStreamer::Pause()
{
    _movieStreamerPvt->Pause();
}

void MovieStreamer::Stop()
{
    _readFailedAt = -1.0;
    _movieStreamerPvt->Stop(true);
}

bool MovieStreamer::Paused() const
{
    return _movieStreamerPvt->IsPaused();
}

bool MovieStreamer::IsRunning() const
{
    return _movieStreamerPvt->IsRunning();
}

QSize MovieStreamer::VideoSize() const
{
    return _movieStreamerPvt->VideoSize();
}

double MovieStreamer::Duration() const
{
    return _movieStreamerPvt->Duration();
}

void MovieStreamer::Seek(double seconds)
{
    _readFailedAt = -1.0;
    _movieStreamerPvt->Seek(seconds, true, true);
}

double MovieStreamer::RestingTime() const
{
    // Zero counts as a failure place too, since a file can fail at its very first picture; only a
    // negative value means none.
    return _readFailedAt >= 0 ? _readFailedAt : StartTime();
}

double MovieStreamer::CurrentTime() const
{
    return _movieStreamerPvt->CurrentTime();
}

double MovieStreamer::StartTime() const
{
    return _movieStreamerPvt->StartTime();
}

double MovieStreamer::EndTime() const
{
    return _movieStreamerPvt->EndTime();
}

const KVSkinLib::CamDataStats& MovieStreamer::CurrentCamDataStats() const
{
    return _movieStreamerPvt->Statistics();
}

bool MovieStreamer::RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData)
{
    return _movieStreamerPvt->RefreshVideo(renderer, camData);
}

double MovieStreamer::PositionTime() const
{
    return _movieStreamerPvt->PositionTime();
}

bool MovieStreamer::SeekPending()
{
    return _movieStreamerPvt->SeekPending();
}

double MovieStreamer::GetVideoFPS() const
{
    return _movieStreamerPvt->GetVideoFPS();
}

bool MovieStreamer::StartTime(double seconds)
{
    return _movieStreamerPvt->StartTime(seconds);
}

bool MovieStreamer::EndTime(double seconds)
{
    return _movieStreamerPvt->EndTime(seconds);
}

void MovieStreamer::IsHighlightStreamer(bool on)
{
    _movieStreamerPvt->IsHighlightStreamer(on);
}

bool MovieStreamer::IsHighlightStreamer() const
{
    return _movieStreamerPvt->IsHighlightStreamer();
}

bool MovieStreamer::HasAudioStream() const
{
    // A negative index means that the reader found no such stream.
    return _reader && _reader->AudioStreamIndex() >= 0;
}

bool MovieStreamer::HasVideoStream() const
{
    return _reader && _reader->VideoStreamIndex() >= 0;
}

bool MovieStreamer::HasSubtitleStream() const
{
    return _reader && _reader->SubtitleStreamIndex() >= 0;
}

QString MovieStreamer::Path() const
{
    return _reader ? _reader->Path() : QString();
}

MovieInfo MovieStreamer::Info() const
{
    // From the open reader: the file is not opened a second time.
    MovieInfo info;
    if (_reader)
        info.Load(*_reader);
    return info;
}

double MovieStreamer::Volume()
{
    // The engine counts in steps of 1/256, so its 128 reads as 0.5 here; a movie without sound
    // reads as 0.
    return _movieStreamerPvt->GetAudioDecoder() ? _movieStreamerPvt->Volume() / 256.0 : 0.0;
}

void MovieStreamer::Volume(double volume)
{
    if (!_movieStreamerPvt->GetAudioDecoder())
        return;
    // Setting the volume it already has neither reaches the engine nor emits the signal.
    if (Volume() != volume) {
        _movieStreamerPvt->SetVolume(volume);
        emit VolumeChanged(volume);
    }
}

void MovieStreamer::OnMovieStopped(MovieStreamerBase::StopReason reason)
{
    // After a stop or the end the player rests paused on the first picture of its range.
    // The engine lets a run that ended by itself finish before it starts the new one. After a
    // read error it rests on the last picture shown: the user is told, and the place where the
    // file failed stays in sight.
    if (reason == SRStopped || reason == SREndOfStream)
        _movieStreamerPvt->Seek(_movieStreamerPvt->StartTime(), true, true);
    if (reason == SRReadFailed) {
        // CurrentTime is -1 while a seek is under way, so the range start is the lower limit: with
        // a start of 12, a failure during a seek gives 12. It is stored before the signals, so
        // their handlers already get it from RestingTime.
        _readFailedAt = std::max(StartTime(), CurrentTime());
        emit ReadFailed(Path());
    }
    emit MovieStopped();
}

} // namespace Varnesk
