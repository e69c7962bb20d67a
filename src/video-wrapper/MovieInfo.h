#pragma once

#include <QDateTime>
#include <QMap>
#include <QSharedDataPointer>
#include <QString>

#include <cstdint>

namespace Varnesk {

class MovieInfoData;
class MovieReader;

// What the container says about one movie file: its streams, start, length, bit rate,
// codec names, creation time and metadata. Filled once by Load; copies share the data.
class MovieInfo
{
public:
    MovieInfo();
    explicit MovieInfo(const QString& path);
    MovieInfo(const MovieInfo& other);
    MovieInfo& operator=(const MovieInfo& other);
    ~MovieInfo();

    // Opens the file through a movie reader (with its sensor data when asked) and copies
    // what the container reports; fields are kept as they were when the file cannot be opened.
    bool Load(const QString& path, bool withActionData);
    // Copies what an open reader's container reports, without opening the file again.
    bool Load(const MovieReader& reader);

    bool IsValid() const;
    bool HasVideoStream() const;
    bool HasAudioStream() const;
    bool HasSubtitleStream() const;
    QString FilePath() const;
    int64_t StartTime() const;  // microseconds
    int64_t Duration() const;   // microseconds
    double DurationSeconds() const;
    int Bitrate() const;
    QString VideoCodecName() const;
    QString AudioCodecName() const;
    QDateTime CreationTime() const;
    QMap<QString, QString> Metadata() const;

private:
    QSharedDataPointer<MovieInfoData> d;
};

} // namespace Varnesk
