#pragma once

#include "MovieInfo.h"
#include "MovieStreamerBase.h"

namespace Varnesk {

class MovieReader;
class MovieStreamerPrivate;

// Plays one movie file whole or one highlight's range through its own playback engine.
// After every stop or end it rests paused on the first picture of its range.
class MovieStreamer : public MovieStreamerBase
{
    Q_OBJECT
public:
    // Null when the file cannot be opened. Either bound -1 plays the whole movie; otherwise
    // the range is set (start first) and the player is a highlight player.
    static MovieStreamer* LoadMovie(const QString& path, double startSeconds, double endSeconds);
    // The same over a reader opened already (valid or not), which the player then owns; null,
    // with the reader deleted, when it is not valid.
    static MovieStreamer* FromReader(MovieReader* reader, double startSeconds, double endSeconds);

    // Takes ownership of both.
    MovieStreamer(MovieStreamerPrivate* engine, MovieReader* reader);
    ~MovieStreamer() override;

    bool IsValid() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool Paused() const override;
    bool IsRunning() const override;
    QSize VideoSize() const override;
    double Duration() const override;
    void Seek(double seconds) override;
    double CurrentTime() const override;
    double StartTime() const override;
    double EndTime() const override;
    const KVSkinLib::CamDataStats& CurrentCamDataStats() const override;
    bool RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData) override;
    bool SeekPending() override;
    double GetVideoFPS() const override;

    // Where a stopped player rests: the start of its range, or after a read error the last
    // picture shown before the file failed (until the next play, seek or stop).
    double RestingTime() const;
    // The time of the picture shown or, while a seek is under way (its picture not shown yet,
    // CurrentTime() -1), the time it goes to: where an action taken now belongs.
    double PositionTime() const;
    bool StartTime(double seconds);
    bool EndTime(double seconds);
    void IsHighlightStreamer(bool on);
    bool IsHighlightStreamer() const;
    bool HasAudioStream() const;
    bool HasVideoStream() const;
    bool HasSubtitleStream() const;
    QString Path() const;
    MovieInfo Info() const;
    double Volume();

    // The engine, for the tools and tests that look beneath the player.
    MovieStreamerPrivate* Engine() const { return _movieStreamerPvt; }

signals:
    void VolumeChanged(double volume);

public slots:
    void Volume(double volume);
    void OnMovieStopped(MovieStreamerBase::StopReason reason);

private:
    MovieStreamerPrivate* _movieStreamerPvt; // owned
    MovieReader* _reader;                     // owned
    double _readFailedAt = -1.0;              // seconds; -1 unless the last run ended by a read error
};

} // namespace Varnesk
