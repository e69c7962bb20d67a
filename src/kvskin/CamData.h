#pragma once

#include "SkinTypes.h"

#include <QDateTime>
#include <QMetaType>
#include <QVector>

// The values that travel between the sensor data of a movie, the skins and their users:
// one moment's sensor values, the statistics of a stretch, what a skin is drawn from, and
// the overlays a frame or a story item carries. Plain values, copied whole; no locks.

namespace KVSkinLib {

// The sensor values of one moment of a movie.
struct CamData
{
    CamData() = default;
    explicit CamData(quint32 time)
        : Time(time)
    {
    }

    // Every number 0, no fix, a null GPS time.
    void Reset();

    quint32 Time = 0;       // milliseconds from the start of the movie
    bool GpsValid = false;  // the GNSS values come from a 2D or 3D fix
    double Latitude = 0;    // degrees
    double Longitude = 0;   // degrees
    double Altitude = 0;    // metres
    double Speed = 0;       // metres per second
    double Track = 0;       // degrees, course over ground
    QDateTime GpsTime;      // GPS time of the sample, local time
    int HeartRate = 0;      // beats per minute
    double GyroX = 0;       // degrees per second, as recorded
    double GyroY = 0;
    double GyroZ = 0;
    double AccelerationX = 0; // g
    double AccelerationY = 0;
    double AccelerationZ = 0;
    double GForce = 0;      // g, length of the acceleration vector
    double Pressure = 0;    // pascals
    double Temperature = 0; // no sensor record fills it
};

struct PositionedOverlay;

// Statistics over a stretch of a movie, or merged over a story or an export.
struct CamDataStats
{
    // All nine 0.
    void Reset();
    // Folds in only what the overlay shows (for a group, what its members show); an
    // overlay outside 1 to 8 is logged and changes nothing.
    void Merge(const CamDataStats& other, const PositionedOverlay& overlay);

    double MinSpeed = 0; // metres per second
    double MaxSpeed = 0;
    double MinAltitude = 0; // metres
    double MaxAltitude = 0;
    double MaxGForce = 0;    // g
    double MaxHeartRate = 0; // beats per minute
    double MaxAccelerationX = 0; // largest absolute values, g
    double MaxAccelerationY = 0;
    double MaxAccelerationZ = 0;

private:
    void MergeSpeed(const CamDataStats& other);
    void MergeAltitude(const CamDataStats& other);
    void MergeGForce(const CamDataStats& other);
    void MergeHeartRate(const CamDataStats& other);
};

// What a skin is drawn from. One per drawing owner, reused frame after frame.
struct RenderData
{
    RenderData();

    // Once per drawn frame, after Current was filled: takes the statistics and drawing
    // parameters and lets Displayed follow Current at most every 200 ms.
    void Update(const CamDataStats& stats, double rate, bool animate);

    CamData Current;   // values of the frame being drawn (needles, bars, indicators)
    CamData Displayed; // values printed as numbers
    CamDataStats Stats;
    double Rate = 0;   // frames per second the frames are drawn at
    bool Animate = false; // whether the picture is moving

    // How long printed numbers stay before they follow the current values.
    static constexpr quint32 KDisplayHoldMs = 200;
};

// An overlay and the corner it is drawn in.
struct PositionedOverlay
{
    OverlayType Overlay = OTNone;
    OriginSource Origin = BottomLeft;
    QVector<OverlayType> GroupOverlays; // members of an OTGroup overlay, in order; else empty

    bool operator==(const PositionedOverlay& other) const
    {
        return Overlay == other.Overlay && Origin == other.Origin && GroupOverlays == other.GroupOverlays;
    }
    bool operator!=(const PositionedOverlay& other) const { return !(*this == other); }
};

using PositionedOverlays = QVector<PositionedOverlay>;

} // namespace KVSkinLib

Q_DECLARE_METATYPE(KVSkinLib::CamData)
Q_DECLARE_METATYPE(KVSkinLib::CamDataStats)
Q_DECLARE_METATYPE(KVSkinLib::PositionedOverlay)
Q_DECLARE_METATYPE(KVSkinLib::PositionedOverlays)
