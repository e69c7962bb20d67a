#pragma once

#include <QtGlobal>

// The decoded track header (tkhd, version-0 layout) of one trak.
class KVTrackHeader
{
public:
    // Bytes that follow the tkhd size word of a 92-byte tkhd box.
    static constexpr uint KDataLength = 88;

    KVTrackHeader() = default;

    // Decodes the KDataLength bytes that start with the box type.
    bool SetData(const uchar* data, uint length);
    bool IsValid() const { return _valid; }

    qint64 GetCreationTime() const;
    qint64 GetModificationTime() const;
    uint GetTrackId() const;
    // Duration in movie time-scale units.
    uint GetDuration() const;
    uint GetWidth() const;
    uint GetHeight() const;

private:
    bool CheckValid() const;

    bool _valid = false;
    qint64 _creationTime = 0;     // Unix seconds
    qint64 _modificationTime = 0; // Unix seconds
    quint32 _trackId = 0;
    quint32 _duration = 0;        // movie time-scale units
    quint32 _width = 0;           // integer part of 16.16
    quint32 _height = 0;          // integer part of 16.16
};
