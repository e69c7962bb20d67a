#pragma once

#include <QtGlobal>

// The decoded movie header (mvhd, version-0 layout) of a camera MP4. Times are Unix
// seconds; durations are in time-scale units unless the getter says otherwise.
class KVMoviHeader
{
public:
    // Bytes that follow the mvhd size word of a 108-byte mvhd box.
    static constexpr uint KDataLength = 104;

    KVMoviHeader() = default;

    // Decodes the KDataLength bytes that start with the box type.
    bool SetData(const uchar* data, uint length);
    bool IsValid() const { return _valid; }

    qint64 GetCreationTime() const;
    qint64 GetModificationTime() const;
    uint GetTimeScale() const;
    uint GetDurationTimeUnits() const;
    // Duration in milliseconds.
    uint GetDuration() const;
    uint GetNextTrackId() const;
    ushort GetVolume() const;
    uint GetRate() const;

private:
    bool CheckValid() const;

    bool _valid = false;
    qint64 _creationTime = 0;     // Unix seconds
    qint64 _modificationTime = 0; // Unix seconds
    quint32 _timeScale = 0;       // units per second
    quint32 _duration = 0;        // time-scale units
    quint32 _nextTrackId = 0;
    quint16 _volume = 0;          // integer byte of the 8.8 value
    quint32 _rate = 0;            // integer half of the 16.16 value
};

// Seconds between the MP4 epoch (1904-01-01) and the Unix epoch.
constexpr qint64 KMp4EpochOffset = 2082844800;
