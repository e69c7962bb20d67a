#pragma once

#include <QDateTime>
#include <QMap>
#include <QSharedData>
#include <QString>

#include <cstdint>

namespace Varnesk {

// The shared record behind MovieInfo; copies share it until one of them is loaded.
class MovieInfoData : public QSharedData
{
public:
    bool valid = false;
    bool hasVideoStream = false;
    bool hasAudioStream = false;
    bool hasSubtitleStream = false;
    QString filePath;
    int64_t startTimeUs = 0;  // container start time, AV_NOPTS_VALUE when it gives none
    int64_t durationUs = 0;   // container duration
    int bitrate = 0;          // container bit rate in bits per second
    QString videoCodecName;
    QString audioCodecName;
    QDateTime creationTime;   // from the "creation_time" metadata entry
    QMap<QString, QString> metadata;
};

} // namespace Varnesk
