#include "ActionData.h"

#include "Logger.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Varnesk {

namespace {

// Record type bytes of the record area.
constexpr qint8 KRecordTimeStamp = -1;
// Payload lengths of the records this model reads.
constexpr quint64 KTimeStampPayload = 4;
constexpr quint64 KScalarPayload = 4;
constexpr quint64 KVectorPayload = 12;
constexpr quint64 KGnssPayload = sizeof(GpsData);
constexpr quint64 KHeartRatePayload = 1;

// The furthest a time in milliseconds can lie from the epoch and still be a date.
constexpr double KMaxDateMs = 8.64e15;

// A double truncated toward zero into T; values past T's range take its nearest end.
template <typename T>
T TruncateTo(double value)
{
    if (!(value == value))
        return T();
    if (value <= double(std::numeric_limits<T>::lowest()))
        return std::numeric_limits<T>::lowest();
    if (value >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Seconds to whole milliseconds on the 32-bit clock of the sensor data, for a time that
// is neither negative nor NaN; a time beyond the clock's range is its end.
quint32 TruncatedMilliseconds(double seconds)
{
    return TruncateTo<quint32>(seconds * 1000.0);
}

quint32 RoundedMilliseconds(double seconds)
{
    const double ms = std::round(seconds * 1000.0);
    return TruncateTo<quint32>(ms);
}

quint32 HostWord(const uchar* bytes)
{
    quint32 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

qint32 LittleInt(const uchar* bytes)
{
    return qFromLittleEndian<qint32>(bytes);
}

double LittleDouble(const uchar* bytes)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double Weighted(double a, double b, double weightA, double weightB)
{
    return a * weightA + b * weightB;
}

// The quadrant of a course: (0, 90] is 1 ... (270, 360] is 4; 0 (and anything outside)
// has none.
int TrackQuadrant(double track)
{
    if (track > 0 && track <= 90)
        return 1;
    if (track > 90 && track <= 180)
        return 2;
    if (track > 180 && track <= 270)
        return 3;
    if (track > 270 && track <= 360)
        return 4;
    return 0;
}

bool HasFix(const GpsData& data)
{
    return data.FixMode == GpsFix2D || data.FixMode == GpsFix3D;
}

// Fills an empty series whose samples were counted beforehand straight into its storage:
// sized once for the count, each sample written in place unless the series already holds a
// later one (within a series time stamps never decrease), cut back to the samples written
// when the filler goes, on every way out of the parse.
template <typename T>
class SeriesFiller
{
public:
    SeriesFiller(QVector<T>& series, int count)
        : _series(series)
    {
        series.resize(count);
        _begin = _next = series.data();
        _end = _begin + count;
    }
    ~SeriesFiller() { _series.resize(int(_next - _begin)); }
    SeriesFiller(const SeriesFiller&) = delete;
    SeriesFiller& operator=(const SeriesFiller&) = delete;

    void Append(const T& sample)
    {
        // The count bounds the samples; the check only guards the storage.
        if (_next == _end || (_next != _begin && (_next - 1)->TimeStamp > sample.TimeStamp))
            return;
        *_next++ = sample;
    }

private:
    QVector<T>& _series;
    T* _begin = nullptr;
    T* _next = nullptr;
    T* _end = nullptr;
};

// The first sample of a sorted series whose time stamp is at or after timeMs.
template <typename T>
typename QVector<T>::const_iterator LowerBound(const QVector<T>& series, quint32 timeMs)
{
    return std::lower_bound(series.cbegin(), series.cend(), timeMs,
                            [](const T& sample, quint32 time) { return sample.TimeStamp < time; });
}

template <typename T>
typename QVector<T>::const_iterator UpperBound(const QVector<T>& series, quint32 timeMs)
{
    return std::upper_bound(series.cbegin(), series.cend(), timeMs,
                            [](quint32 time, const T& sample) { return time < sample.TimeStamp; });
}

// Pointers into one series for the time-sorted list: of a run of equal time stamps only
// the last sample is kept.
template <typename T>
void AppendPointers(const QVector<T>& series, QVector<const SensorData*>& list)
{
    bool first = true;
    for (const T& sample : series) {
        if (!first && list.constLast()->TimeStamp == sample.TimeStamp)
            list.last() = &sample;
        else
            list.append(&sample);
        first = false;
    }
}

// Starts `into` as the sample of a moment between two samples of one series and gives the
// weight of each sample at that moment: true, with `into` at the moment's time stamp, when
// there is something to weigh; false when `into` is done already: left as it was (logged)
// when the second sample is older than the first, the first sample whole when both share one
// time stamp.
template <typename T>
bool StartInterpolation(T& into, const T& a, const T& b, quint32 timeMs, double& weightA, double& weightB)
{
    const quint32 aMs = a.TimeStamp;
    const quint32 bMs = b.TimeStamp;
    if (bMs < aMs) {
        LOG_ERROR("SensorData timestamps not valid!");
        return false;
    }
    if (bMs == aMs) {
        into = a;
        return false;
    }
    const double d = double(bMs) - double(aMs);
    weightA = (double(bMs) - double(timeMs)) / d;
    weightB = (double(timeMs) - double(aMs)) / d;
    into.TimeStamp = timeMs;
    return true;
}

} // namespace

template <typename T, SensorType Kind>
void ScalarSensorData<T, Kind>::CreateInterpolated(const ScalarSensorData& a, const ScalarSensorData& b,
                                                   quint32 timeMs)
{
    double weightA = 0, weightB = 0;
    if (!StartInterpolation(*this, a, b, timeMs, weightA, weightB))
        return;
    Value = TruncateTo<T>(double(a.Value) * weightA + double(b.Value) * weightB);
}

template <typename T, SensorType Kind>
void VectorSensorData<T, Kind>::CreateInterpolated(const VectorSensorData& a, const VectorSensorData& b,
                                                   quint32 timeMs)
{
    double weightA = 0, weightB = 0;
    if (!StartInterpolation(*this, a, b, timeMs, weightA, weightB))
        return;
    X = TruncateTo<T>(double(a.X) * weightA + double(b.X) * weightB);
    Y = TruncateTo<T>(double(a.Y) * weightA + double(b.Y) * weightB);
    Z = TruncateTo<T>(double(a.Z) * weightA + double(b.Z) * weightB);
}

template struct ScalarSensorData<int, STPressure>;
template struct ScalarSensorData<quint8, STHeartRate>;
template struct VectorSensorData<int, STGyroscope>;
template struct VectorSensorData<int, STMagnetometer>;
template struct VectorSensorData<int, STAccelerometer>;

GpsSensorData::GpsSensorData(quint32 time)
{
    TimeStamp = time;
    Type = STGnss;
}

GpsSensorData::GpsSensorData(quint32 time, const GpsData& data)
    : Data(data)
{
    TimeStamp = time;
    Type = STGnss;
}

GpsSensorData::GpsSensorData(quint32 time, const uchar* raw)
{
    TimeStamp = time;
    Type = STGnss;
    std::memcpy(&Data, raw, sizeof(Data));
    // The record is little-endian; a big-endian host turns the fields it reads.
    if (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        Data.Time = LittleDouble(raw + 0);
        Data.FixMode = LittleInt(raw + 8);
        Data.Speed = LittleDouble(raw + 12);
        Data.Altitude = LittleDouble(raw + 20);
        Data.Latitude = LittleDouble(raw + 28);
        Data.Longitude = LittleDouble(raw + 36);
        Data.Track = LittleDouble(raw + 48);
    }
}

void GpsSensorData::CreateInterpolated(const GpsSensorData& a, const GpsSensorData& b, quint32 timeMs)
{
    double weightA = 0, weightB = 0;
    if (!StartInterpolation(*this, a, b, timeMs, weightA, weightB))
        return;
    Data.Time = Weighted(a.Data.Time, b.Data.Time, weightA, weightB);
    // The record is packed: its fields are copied out, never bound to references.
    const qint32 modeA = a.Data.FixMode;
    const qint32 modeB = b.Data.FixMode;
    Data.FixMode = std::min(modeA, modeB);
    if (modeA >= GpsFix2D && modeB >= GpsFix2D) {
        Data.Speed = Weighted(a.Data.Speed, b.Data.Speed, weightA, weightB);
        Data.Altitude = Weighted(a.Data.Altitude, b.Data.Altitude, weightA, weightB);
        Data.Latitude = Weighted(a.Data.Latitude, b.Data.Latitude, weightA, weightB);
        Data.Longitude = Weighted(a.Data.Longitude, b.Data.Longitude, weightA, weightB);
    }
    // Across a quadrant the average of two courses points the wrong way (350 and 10 would
    // give 180): keep the earlier course instead.
    const int quadrant = TrackQuadrant(a.Data.Track);
    if (quadrant != 0 && quadrant == TrackQuadrant(b.Data.Track))
        Data.Track = Weighted(a.Data.Track, b.Data.Track, weightA, weightB);
    else
        Data.Track = a.Data.Track;
}

ActionDataManager::~ActionDataManager() = default;

int ActionDataManager::GetTypePayloadLength(int type) const
{
    const auto found = _typeTable.constFind(type);
    if (found == _typeTable.constEnd()) {
        LOG_ASSERT(false);
        return -1;
    }
    return found.value();
}

bool ActionDataManager::ParseActionData(uchar* buffer, uint size)
{
    if (_initialized) {
        LOG_WARNING("ActionDataManager is already initialized!");
        return false;
    }
    _typeTable.clear();

    // Every offset is computed in 64 bits and checked against the handed-over length
    // before it is read: a crafted table count must not wrap the sum back into range.
    const quint64 length = size;
    if (!buffer || length < 8) {
        LOG_WARNING("Action data buffer size appears to be invalid.");
        return false;
    }
    const quint64 entryCount = HostWord(buffer + 4);
    const quint64 sizeWordOffset = 8 + 8 * entryCount;
    if (sizeWordOffset + 4 > length) {
        LOG_WARNING("Action data buffer size appears to be invalid.");
        return false;
    }
    for (quint64 i = 0; i < entryCount; ++i) {
        const uchar* entry = buffer + 8 + 8 * i;
        _typeTable.insert(qint32(HostWord(entry)), qint32(HostWord(entry + 4)));
    }
    const quint64 recordAreaSize = HostWord(buffer + sizeWordOffset);
    const quint64 begin = sizeWordOffset + 4;
    const quint64 end = begin + recordAreaSize;
    if (end != length) {
        LOG_WARNING("Action data buffer size appears to be invalid.");
        return false;
    }

    // The length of a record's payload after its type byte; negative for a type the table does
    // not describe (a negative length would step the walk backwards for ever).
    const auto payloadOf = [this](qint8 type) -> qint64 {
        switch (type) {
        case KRecordTimeStamp:
            return KTimeStampPayload;
        case STGyroscope:
        case STMagnetometer:
        case STAccelerometer:
            return KVectorPayload;
        case STPressure:
            return KScalarPayload;
        case STGnss:
            return KGnssPayload;
        case STHeartRate:
            return KHeartRatePayload;
        default:
            return GetTypePayloadLength(type);
        }
    };

    // The samples of each series are counted first, so that every series is allocated once at
    // its size and filled in place instead of growing (and being copied) sample by sample. The count stops where
    // the reading below stops; only the reading reports why.
    int counts[STHeartRate + 1] = {};
    for (quint64 position = begin; position < end;) {
        const qint8 type = qint8(buffer[position]);
        const qint64 payload = payloadOf(type);
        if (payload < 0 || end - position - 1 < quint64(payload))
            break;
        if (type >= 0 && type <= STHeartRate)
            ++counts[type];
        position += 1 + quint64(payload);
    }
    SeriesFiller<GyroscopeSensorData> gyroscope(_gyroscopeData, counts[STGyroscope]);
    SeriesFiller<MagnetometerSensorData> magnetometer(_magnetometerData, counts[STMagnetometer]);
    SeriesFiller<AccelerometerSensorData> accelerometer(_accelerometerData, counts[STAccelerometer]);
    SeriesFiller<PressureSensorData> pressure(_pressureData, counts[STPressure]);
    SeriesFiller<GpsSensorData> gps(_gpsData, counts[STGnss]);
    SeriesFiller<HeartRateSensorData> heartRate(_heartRateData, counts[STHeartRate]);

    quint32 currentTime = 0;
    quint64 position = begin;
    while (position < end) {
        const qint8 type = qint8(buffer[position]);
        const qint64 described = payloadOf(type);
        if (described < 0) {
            LOG_ERROR("Erroro parsing action data: type " + QString::number(type)
                      + " not found in type description table. ");
            return false;
        }
        const quint64 payload = quint64(described);
        if (end - position - 1 < payload) {
            // A recording cut short in the middle of a record keeps what came before.
            LOG_WARNING(QString("Action data record of type %1 at offset %2 runs past the end of the record area; "
                                "the remaining %3 bytes are ignored.")
                            .arg(int(type))
                            .arg(position)
                            .arg(end - position));
            break;
        }
        const uchar* data = buffer + position + 1;
        switch (type) {
        case KRecordTimeStamp:
            currentTime = qFromLittleEndian<quint32>(data);
            break;
        case STGyroscope:
            gyroscope.Append(
                GyroscopeSensorData(currentTime, LittleInt(data), LittleInt(data + 4), LittleInt(data + 8)));
            break;
        case STMagnetometer:
            magnetometer.Append(
                MagnetometerSensorData(currentTime, LittleInt(data), LittleInt(data + 4), LittleInt(data + 8)));
            break;
        case STAccelerometer:
            accelerometer.Append(
                AccelerometerSensorData(currentTime, LittleInt(data), LittleInt(data + 4), LittleInt(data + 8)));
            break;
        case STPressure:
            pressure.Append(PressureSensorData(currentTime, LittleInt(data)));
            break;
        case STGnss:
            gps.Append(GpsSensorData(currentTime, data));
            break;
        case STHeartRate:
            heartRate.Append(HeartRateSensorData(currentTime, data[0]));
            break;
        default:
            break;
        }
        position += 1 + payload;
    }

    _lastTimeStamp = currentTime;
    _initialized = true;
    return true;
}

template <typename T>
T ActionDataManager::CreateInterpolatedSensorData(quint32 timeMs, const QVector<T>& series) const
{
    if (series.isEmpty())
        return T();
    if (timeMs >= series.constLast().TimeStamp)
        return series.constLast();
    if (timeMs <= series.constFirst().TimeStamp)
        return series.constFirst();
    const auto upper = UpperBound(series, timeMs);
    T sample;
    if (upper == series.cend() || upper == series.cbegin()) {
        LOG_ERROR("No upper bound found!");
        return sample;
    }
    sample.CreateInterpolated(*(upper - 1), *upper, timeMs);
    return sample;
}

quint8 ActionDataManager::HeartRateAt(quint32 timeMs) const
{
    // No interpolation: the last value at or before the time; the first sample's value at or
    // before the first time stamp, even where several samples share that stamp.
    if (timeMs <= _heartRateData.constFirst().TimeStamp)
        return _heartRateData.constFirst().Value;
    const auto upper = UpperBound(_heartRateData, timeMs);
    return (upper - 1)->Value;
}

bool ActionDataManager::GetActionData(double seconds, KVSkinLib::CamData& data) const
{
    data.Reset();
    if (seconds < 0 || std::isnan(seconds))
        return false;
    const quint32 t = TruncatedMilliseconds(seconds);

    if (!_gpsData.isEmpty()) {
        const GpsSensorData gps = CreateInterpolatedSensorData(t, _gpsData);
        if (HasFix(gps.Data)) {
            data.GpsValid = true;
            data.Latitude = gps.Data.Latitude;
            data.Longitude = gps.Data.Longitude;
            data.Altitude = gps.Data.Altitude;
            data.Speed = gps.Data.Speed;
            data.Track = gps.Data.Track;
        }
        // A time that is no date (not finite, or beyond what a date can hold) leaves the
        // GPS time null.
        const double ms = std::trunc(gps.Data.Time * 1000.0);
        if (std::isfinite(ms) && std::fabs(ms) <= KMaxDateMs) {
            const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime);
            if (time.isValid())
                data.GpsTime = time;
        }
    }
    if (!_heartRateData.isEmpty())
        data.HeartRate = HeartRateAt(t);
    if (!_gyroscopeData.isEmpty()) {
        const GyroscopeSensorData gyro = CreateInterpolatedSensorData(t, _gyroscopeData);
        data.GyroX = gyro.X;
        data.GyroY = gyro.Y;
        data.GyroZ = gyro.Z;
    }
    if (!_accelerometerData.isEmpty()) {
        const AccelerometerSensorData acceleration = CreateInterpolatedSensorData(t, _accelerometerData);
        data.AccelerationX = acceleration.X / 1000.0;
        data.AccelerationY = acceleration.Y / 1000.0;
        data.AccelerationZ = acceleration.Z / 1000.0;
        data.GForce = std::sqrt(data.AccelerationX * data.AccelerationX + data.AccelerationY * data.AccelerationY
                                + data.AccelerationZ * data.AccelerationZ);
    }
    if (!_pressureData.isEmpty())
        data.Pressure = CreateInterpolatedSensorData(t, _pressureData).Value;
    data.Time = t;
    return true;
}

bool ActionDataManager::GetActionDataStats(double startSeconds, double endSeconds,
                                           KVSkinLib::CamDataStats& stats) const
{
    // A NaN bound is no range either.
    if (startSeconds > endSeconds || std::isnan(startSeconds) || std::isnan(endSeconds)) {
        LOG_ERROR(QString("Start time (%1) and end time (%2) do not create a valid time range! ")
                      .arg(startSeconds)
                      .arg(endSeconds));
        return false;
    }
    if (startSeconds < 0) {
        LOG_WARNING(QString("Start time (%1) is negative and will be truncated to 0.0! ").arg(startSeconds));
        startSeconds = 0;
    }
    if (endSeconds < 0) {
        LOG_WARNING(QString("End time (%1) is negative and will be truncated to 0.0! ").arg(endSeconds));
        endSeconds = 0;
    }
    stats.Reset();
    const quint32 lo = RoundedMilliseconds(startSeconds);
    const quint32 hi = RoundedMilliseconds(endSeconds);

    bool first = true;
    for (auto it = LowerBound(_gpsData, lo); it != _gpsData.cend() && it->TimeStamp <= hi; ++it) {
        if (!HasFix(it->Data))
            continue;
        // Copied out of the packed record before std::min and std::max take references.
        const double speed = it->Data.Speed;
        const double altitude = it->Data.Altitude;
        if (first) {
            stats.MinSpeed = stats.MaxSpeed = speed;
            stats.MinAltitude = stats.MaxAltitude = altitude;
            first = false;
            continue;
        }
        stats.MinSpeed = std::min(stats.MinSpeed, speed);
        stats.MaxSpeed = std::max(stats.MaxSpeed, speed);
        stats.MinAltitude = std::min(stats.MinAltitude, altitude);
        stats.MaxAltitude = std::max(stats.MaxAltitude, altitude);
    }

    first = true;
    for (auto it = LowerBound(_accelerometerData, lo); it != _accelerometerData.cend() && it->TimeStamp <= hi;
         ++it) {
        const double x = std::fabs(double(it->X)) / 1000.0;
        const double y = std::fabs(double(it->Y)) / 1000.0;
        const double z = std::fabs(double(it->Z)) / 1000.0;
        const double g = std::sqrt(x * x + y * y + z * z);
        if (first) {
            stats.MaxGForce = g;
            stats.MaxAccelerationX = x;
            stats.MaxAccelerationY = y;
            stats.MaxAccelerationZ = z;
            first = false;
            continue;
        }
        stats.MaxGForce = std::max(stats.MaxGForce, g);
        stats.MaxAccelerationX = std::max(stats.MaxAccelerationX, x);
        stats.MaxAccelerationY = std::max(stats.MaxAccelerationY, y);
        stats.MaxAccelerationZ = std::max(stats.MaxAccelerationZ, z);
    }

    first = true;
    for (auto it = LowerBound(_heartRateData, lo); it != _heartRateData.cend() && it->TimeStamp <= hi; ++it) {
        if (first || it->Value > stats.MaxHeartRate)
            stats.MaxHeartRate = it->Value;
        first = false;
    }
    return true;
}

const QVector<const SensorData*>& ActionDataManager::AllData() const
{
    if (!_allData.isEmpty())
        return _allData;
    _allData.reserve(_gpsData.size() + _heartRateData.size() + _accelerometerData.size() + _gyroscopeData.size()
                     + _pressureData.size() + _magnetometerData.size());
    AppendPointers(_gpsData, _allData);
    AppendPointers(_heartRateData, _allData);
    AppendPointers(_accelerometerData, _allData);
    AppendPointers(_gyroscopeData, _allData);
    AppendPointers(_pressureData, _allData);
    AppendPointers(_magnetometerData, _allData);
    std::stable_sort(_allData.begin(), _allData.end(), SensorData::ComparePointers);
    return _allData;
}

} // namespace Varnesk
