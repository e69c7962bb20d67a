#pragma once

#include "CamData.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace Varnesk {

// The quality of a GNSS fix. Position, speed, altitude and track count only for 2D and 3D.
enum GpsFixMode : qint32 { GpsFixNotSeen = 0, GpsFixNone = 1, GpsFix2D = 2, GpsFix3D = 3 };

#pragma pack(push, 1)
// One GNSS fix exactly as the camera records it: 92 bytes, packed, little-endian.
struct GpsData
{
    double Time = 0;        // seconds since 1970-01-01 00:00:00 UTC
    qint32 FixMode = 0;     // GpsFixMode
    double Speed = 0;       // metres per second over ground
    double Altitude = 0;    // metres
    double Latitude = 0;    // degrees
    double Longitude = 0;   // degrees
    qint32 Reserved1 = 0;   // carried, never read
    double Track = 0;       // degrees, course over ground, 0 to 360
    double Reserved2[4] = {0, 0, 0, 0};
    qint32 Reserved3 = 0;
};
#pragma pack(pop)
static_assert(sizeof(GpsData) == 92, "a GNSS record is 92 bytes in the file");

// The kinds of sample; the numbers are the record type bytes of the sensor-data buffer.
enum SensorType : qint32 {
    STGyroscope = 0,
    STPressure = 1,
    STMagnetometer = 2,
    STAccelerometer = 3,
    STGnss = 5,
    STHeartRate = 6
};

// The common head of every sample.
struct SensorData
{
    quint32 TimeStamp = 0; // milliseconds from the start of the movie
    SensorType Type = STGyroscope;

    static bool ComparePointers(const SensorData* a, const SensorData* b) { return a->TimeStamp < b->TimeStamp; }
};

// One value of type T.
template <typename T, SensorType Kind>
struct ScalarSensorData : SensorData
{
    explicit ScalarSensorData(quint32 time = 0, T value = T())
        : Value(value)
    {
        TimeStamp = time;
        Type = Kind;
    }
    // Fills this sample at timeMs from the earlier sample a and the later sample b.
    void CreateInterpolated(const ScalarSensorData& a, const ScalarSensorData& b, quint32 timeMs);

    T Value;
};

// Three values of type T.
template <typename T, SensorType Kind>
struct VectorSensorData : SensorData
{
    explicit VectorSensorData(quint32 time = 0, T x = T(), T y = T(), T z = T())
        : X(x)
        , Y(y)
        , Z(z)
    {
        TimeStamp = time;
        Type = Kind;
    }
    void CreateInterpolated(const VectorSensorData& a, const VectorSensorData& b, quint32 timeMs);

    T X;
    T Y;
    T Z;
};

// One GNSS fix.
struct GpsSensorData : SensorData
{
    explicit GpsSensorData(quint32 time = 0);
    GpsSensorData(quint32 time, const GpsData& data);
    // Copies the 92 bytes of a record's payload.
    GpsSensorData(quint32 time, const uchar* raw);
    void CreateInterpolated(const GpsSensorData& a, const GpsSensorData& b, quint32 timeMs);

    GpsData Data;
};

using PressureSensorData = ScalarSensorData<int, STPressure>;          // pascals
using HeartRateSensorData = ScalarSensorData<quint8, STHeartRate>;     // beats per minute
using GyroscopeSensorData = VectorSensorData<int, STGyroscope>;        // degrees per second
using MagnetometerSensorData = VectorSensorData<int, STMagnetometer>;  // microtesla
using AccelerometerSensorData = VectorSensorData<int, STAccelerometer>; // thousandths of g

struct ActionDataParserAccess;

// The sensor samples of one camera movie, as time-ordered series, with the values at any
// moment and the statistics over any stretch. Filled once by CreateInstance; afterwards
// only read, except that the first AllData call builds its list. No lock: one thread at a
// time uses a manager.
class ActionDataManager
{
public:
    // The sensor data of one camera file, or null (not a camera file, no sensor data, or
    // data that cannot be parsed). The caller owns the result.
    static ActionDataManager* CreateInstance(const QString& path);
    ~ActionDataManager();

    // The values at seconds from the start of the movie; false with an empty record for a
    // negative or NaN time.
    bool GetActionData(double seconds, KVSkinLib::CamData& data) const;
    // Statistics over the closed range; false, with stats untouched, for an invalid range.
    bool GetActionDataStats(double startSeconds, double endSeconds, KVSkinLib::CamDataStats& stats) const;
    // Every sample in time order; valid while the manager lives.
    const QVector<const SensorData*>& AllData() const;
    // The GNSS series in buffer order.
    const QVector<GpsSensorData>& GetGpsSensorData() const { return _gpsData; }
    // The last time stamp of the buffer in milliseconds; 0 when there was none.
    quint32 GetLastTimeStamp() const { return _lastTimeStamp; }

private:
    // The fuzzing and test harnesses parse raw buffers through this; the program creates
    // managers from files only.
    friend struct ActionDataParserAccess;

    ActionDataManager() = default;
    ActionDataManager(const ActionDataManager&) = delete;
    ActionDataManager& operator=(const ActionDataManager&) = delete;

    // Reads a sensor-data buffer of the given length; the caller keeps the buffer.
    bool ParseActionData(uchar* buffer, uint size);
    // The payload length the type table gives a record type; -1 when it has none.
    int GetTypePayloadLength(int type) const;
    // The sample of one series at timeMs, interpolated between its neighbours.
    template <typename T>
    T CreateInterpolatedSensorData(quint32 timeMs, const QVector<T>& series) const;
    quint8 HeartRateAt(quint32 timeMs) const;

    QVector<GpsSensorData> _gpsData;
    QVector<HeartRateSensorData> _heartRateData;
    QVector<AccelerometerSensorData> _accelerometerData;
    QVector<GyroscopeSensorData> _gyroscopeData;
    QVector<PressureSensorData> _pressureData;
    QVector<MagnetometerSensorData> _magnetometerData;
    // Built by the first AllData call; points into the six series above.
    mutable QVector<const SensorData*> _allData;
    quint32 _lastTimeStamp = 0;
    bool _initialized = false;
    QHash<int, int> _typeTable; // record type -> payload length in bytes
};

} // namespace Varnesk
