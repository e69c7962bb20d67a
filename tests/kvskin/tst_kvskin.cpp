/*
 * Checks how camera sensor records become time series and how those series answer queries, from
 * raw bytes up to overlay statistics. Most tests write a list of records, encode it into a sensor
 * buffer or an MP4 movie, let ActionDataManager read it back, and compare the answers with numbers
 * worked out by hand. One test compares a whole generated ride with PlainReader, a second, slower
 * implementation of the same rules kept here. The remaining tests cover the display data, the
 * merging of statistics and the equality of overlays, which need no buffer. Movies go through the
 * shared VideoFilesManager, so tests that open one release it by path, and the manager itself is
 * released after the last test.
 */
#include "ActionData.h"
#include "CamData.h"
#include "CameraMp4Fixture.h"
#include "KVMp4IndexManager.h"
#include "LogCapture.h"
#include "SensorBufferEntry.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <random>
#include <sys/resource.h>

using KVSkinLib::CamData;
using KVSkinLib::CamDataStats;
using KVSkinLib::PositionedOverlay;
using KVSkinLib::RenderData;
using Varnesk::ActionDataManager;
using Varnesk::ActionDataParserAccess;
using Varnesk::SensorData;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::SensorFix;
using VarneskTest::SensorRecord;

using Records = QList<SensorRecord>;
using Table = QList<QPair<qint32, qint32>>;
using Manager = std::unique_ptr<ActionDataManager>;

// Lets a record list be a column of a data-driven test, since addColumn and QFETCH carry their
// values in a QVariant. The macro has to stay outside any namespace and ahead of the first use of
// the type.
Q_DECLARE_METATYPE(Records)

namespace {

SensorRecord Accel(qint32 x, qint32 y, qint32 z)
{
    return SensorRecord::Vector(SensorRecord::Accelerometer, x, y, z);
}

SensorRecord Gyro(qint32 x, qint32 y, qint32 z)
{
    return SensorRecord::Vector(SensorRecord::Gyroscope, x, y, z);
}

SensorRecord Magnet(qint32 x, qint32 y, qint32 z)
{
    return SensorRecord::Vector(SensorRecord::Magnetometer, x, y, z);
}

// Time is in seconds since 1970, so 1.0e9 is 2001-09-09 01:46:40 UTC. The longitude is the same in
// all fixes built here; tests that look at position vary the latitude.
SensorRecord Fix(double time, qint32 mode, double speed, double track, double latitude = 46.5, double altitude = 1200)
{
    SensorFix fix;
    fix.time = time;
    fix.fixMode = mode;
    fix.speed = speed;
    fix.track = track;
    fix.latitude = latitude;
    fix.longitude = 7.9;
    fix.altitude = altitude;
    return SensorRecord::Fix(fix);
}

// The table pairs a record type with its payload length in bytes, so {9, 3} tells the parser to
// step over three bytes after a type 9 record.
QByteArray Buffer(int version, const Table& table, const Records& records)
{
    return CameraMp4Fixture::SensorBuffer(version, table, CameraMp4Fixture::SensorRecordBytes(records));
}

// Gives a null manager when the buffer is refused, so callers test the result before using it.
// Several callers pass a temporary buffer that is gone by the time the manager is queried, so the
// manager must not depend on those bytes afterwards.
Manager Parse(const QByteArray& buffer)
{
    return Manager(ActionDataParserAccess::Parse(reinterpret_cast<const uint8_t*>(buffer.constData()),
                                                 size_t(buffer.size())));
}

// The time stamps of each series as AllData lists them, then the last time stamp:
// "G:1000 H:0,1000 L:1000" (G GNSS, H heart rate, A accelerometer, Y gyroscope,
// P pressure, M magnetometer).
QString Summary(const ActionDataManager& manager)
{
    // The order of this list fixes the order of the parts in the text, so the expected strings of
    // the test rows must follow it.
    const QList<QPair<Varnesk::SensorType, QString>> kinds = {
        {Varnesk::STGnss, "G"},        {Varnesk::STHeartRate, "H"}, {Varnesk::STAccelerometer, "A"},
        {Varnesk::STGyroscope, "Y"},   {Varnesk::STPressure, "P"},  {Varnesk::STMagnetometer, "M"}};
    QStringList parts;
    for (const auto& kind : kinds) {
        QStringList times;
        for (const SensorData* sample : manager.AllData()) {
            if (sample->Type == kind.first)
                times << QString::number(sample->TimeStamp);
        }
        // A kind without samples leaves no part at all, so a ride without samples reads as just
        // "L:0".
        if (!times.isEmpty())
            parts << kind.second + ":" + times.join(',');
    }
    parts << "L:" + QString::number(manager.GetLastTimeStamp());
    return parts.join(' ');
}

// Looks a value up by name so that a test row can list just the fields it cares about. The
// overload for CamDataStats does the same for statistics, and CompareFields picks between them by
// the type of the record.
QVariant Field(const CamData& data, const QString& name)
{
    if (name == "Time")
        return double(data.Time);
    if (name == "GpsValid")
        return data.GpsValid;
    // A null date has no useful millisecond value, so whether the time is null gets a name of its
    // own.
    if (name == "GpsTimeNull")
        return data.GpsTime.isNull();
    if (name == "GpsTimeMs")
        return double(data.GpsTime.toMSecsSinceEpoch());
    const QHash<QString, double> numbers = {
        {"Latitude", data.Latitude},   {"Longitude", data.Longitude}, {"Altitude", data.Altitude},
        {"Speed", data.Speed},         {"Track", data.Track},         {"HeartRate", data.HeartRate},
        {"GyroX", data.GyroX},         {"GyroY", data.GyroY},         {"GyroZ", data.GyroZ},
        {"AccelerationX", data.AccelerationX}, {"AccelerationY", data.AccelerationY},
        {"AccelerationZ", data.AccelerationZ}, {"GForce", data.GForce}, {"Pressure", data.Pressure},
        {"Temperature", data.Temperature}};
    // An unknown name gives NaN. Any difference with NaN is NaN and never below the tolerance, so
    // a misspelt name in a numeric expectation fails the test instead of passing unnoticed.
    return numbers.value(name, std::nan(""));
}

QVariant Field(const CamDataStats& stats, const QString& name)
{
    const QHash<QString, double> numbers = {
        {"MinSpeed", stats.MinSpeed},   {"MaxSpeed", stats.MaxSpeed},     {"MinAltitude", stats.MinAltitude},
        {"MaxAltitude", stats.MaxAltitude}, {"MaxGForce", stats.MaxGForce}, {"MaxHeartRate", stats.MaxHeartRate},
        {"MaxAccelerationX", stats.MaxAccelerationX}, {"MaxAccelerationY", stats.MaxAccelerationY},
        {"MaxAccelerationZ", stats.MaxAccelerationZ}};
    // NaN for an unknown name, for the same reason as in the CamData overload.
    return numbers.value(name, std::nan(""));
}

// Checks the fields named in the map and ignores the others. A failing QVERIFY2 returns from this
// helper but not from the test that called it, so calls belong at the end of a test, where nothing
// depends on the outcome.
template <typename Record>
void CompareFields(const Record& record, const QVariantMap& expected)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant actual = Field(record, it.key());
        // The type of the expected value selects the comparison: booleans must match exactly,
        // while integers and doubles are both compared as doubles within 1e-9.
        if (it.value().type() == QVariant::Bool)
            QVERIFY2(actual.toBool() == it.value().toBool(), qPrintable(it.key()));
        else
            QVERIFY2(qAbs(actual.toDouble() - it.value().toDouble()) < 1e-9,
                     qPrintable(QString("%1: %2 instead of %3").arg(it.key()).arg(actual.toDouble(), 0, 'g', 12)
                                    .arg(it.value().toDouble(), 0, 'g', 12)));
    }
}

// Exact comparison of doubles is right here because the values are expected to be plain copies,
// with no arithmetic between the two records.
bool StatsEqual(const CamDataStats& a, const CamDataStats& b)
{
    return a.MinSpeed == b.MinSpeed && a.MaxSpeed == b.MaxSpeed && a.MinAltitude == b.MinAltitude
        && a.MaxAltitude == b.MaxAltitude && a.MaxGForce == b.MaxGForce && a.MaxHeartRate == b.MaxHeartRate
        && a.MaxAccelerationX == b.MaxAccelerationX && a.MaxAccelerationY == b.MaxAccelerationY
        && a.MaxAccelerationZ == b.MaxAccelerationZ;
}

// Gives the nine fields nine different values, so a field that is missed or swapped in a copy
// shows up. Stats(10) runs from MinSpeed 11 to MaxAccelerationZ 19.
CamDataStats Stats(double base)
{
    CamDataStats stats;
    stats.MinSpeed = base + 1;
    stats.MaxSpeed = base + 2;
    stats.MinAltitude = base + 3;
    stats.MaxAltitude = base + 4;
    stats.MaxGForce = base + 5;
    stats.MaxHeartRate = base + 6;
    stats.MaxAccelerationX = base + 7;
    stats.MaxAccelerationY = base + 8;
    stats.MaxAccelerationZ = base + 9;
    return stats;
}

// On Linux ru_maxrss is the highest resident size so far, in KiB. It never falls, so the
// difference of two readings shows memory that was touched in between even if it was freed again,
// but just the part above the earlier peak.
long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A plain reader of a record list, kept as simple as possible: series in record order,
// lookups by linear scan.
class PlainReader
{
public:
    // One sample of any series. Vector kinds use all three values, pressure and heart rate use
    // v[0], and the fix matters for GNSS samples alone.
    struct Sample
    {
        quint32 time = 0;
        double v[3] = {0, 0, 0};
        SensorFix fix;
    };

    // Walks the records once, carrying the current time stamp along, and appends each sample to
    // the series of its kind. The series end up sorted by time, which the lookups below rely on.
    explicit PlainReader(const Records& records)
    {
        // Starting at 0 gives samples that come before the first time stamp record the time 0.
        quint32 now = 0;
        for (const SensorRecord& record : records) {
            Sample sample;
            sample.time = now;
            QVector<Sample>* series = nullptr;
            switch (record.kind) {
            case SensorRecord::TimeStamp:
                now = record.time;
                // Inside the switch, continue goes on with the next record: a time stamp changes
                // the clock and adds no sample.
                continue;
            case SensorRecord::Accelerometer:
                series = &accel;
                break;
            case SensorRecord::Gyroscope:
                series = &gyro;
                break;
            case SensorRecord::Pressure:
                series = &pressure;
                break;
            case SensorRecord::HeartRate:
                series = &heart;
                break;
            case SensorRecord::Gnss:
                series = &gps;
                break;
            // Magnetometer records and raw types have no counterpart in the values that At fills,
            // so they are passed over.
            default:
                continue;
            }
            sample.v[0] = record.kind == SensorRecord::HeartRate ? record.heartRate : record.x;
            sample.v[1] = record.y;
            sample.v[2] = record.z;
            sample.fix = record.fix;
            // The order is checked per series. After a heart rate at 1000 ms and a step back to
            // 500 ms, another heart rate is dropped, while a gyroscope series that is still empty
            // takes the 500. Equal stamps are kept, so one stamp can hold several samples.
            if (series->isEmpty() || series->last().time <= now)
                series->append(sample);
        }
    }

    // The two samples around t (the same one twice at or past an end); false when empty.
    static bool Around(const QVector<Sample>& series, quint32 t, Sample* a, Sample* b)
    {
        if (series.isEmpty())
            return false;
        // This test comes before the one for the first sample, so in a series whose samples all
        // share one stamp a query at that stamp gets the last of them.
        if (t >= series.last().time) {
            *a = *b = series.last();
            return true;
        }
        // At or before the first stamp the very first sample counts, even if others share that
        // stamp.
        if (t <= series.first().time) {
            *a = *b = series.first();
            return true;
        }
        // The checks above leave first < t < last, so the scan stops inside the series and next is
        // at least 1. It passes over equal stamps, which makes a the last sample at or before t
        // and b the first one after it; their stamps therefore differ.
        int next = 0;
        while (series[next].time <= t)
            ++next;
        *a = series[next - 1];
        *b = series[next];
        return true;
    }

    // Linear interpolation. With 0 at 0 ms and 100 at 1000 ms, t = 250 gives 0 * 0.75 + 100 * 0.25
    // = 25.
    static double Mix(double a, double b, quint32 ta, quint32 tb, quint32 t)
    {
        // Around returns the same sample twice at the ends of a series; without this the division
        // below would be by zero.
        if (ta == tb)
            return a;
        // The stamps are unsigned, so they become doubles before they are subtracted.
        const double d = double(tb) - double(ta);
        return a * ((double(tb) - double(t)) / d) + b * ((double(t) - double(ta)) / d);
    }

    // Numbers the quadrants 1 to 4, with the upper bound belonging to the quadrant: 90 is in 1,
    // 90.5 in 2 and 360 in 4. A course of 0 or less, or above 360, gives 0, which At treats as
    // having no quadrant.
    static int Quadrant(double track)
    {
        return track <= 0 || track > 360 ? 0 : int(std::ceil(track / 90));
    }

    // Computes the expected answer for one time. A series without samples leaves its fields as
    // CamData initialises them.
    CamData At(double seconds) const
    {
        CamData data;
        // The time is cut to whole milliseconds, not rounded: 3.9999 s becomes 3999. The
        // conversion needs a time that is not negative and fits in 32 bits; the calls here stay
        // between 0 and 25 s.
        const quint32 t = quint32(seconds * 1000);
        Sample a, b;
        if (Around(gps, t, &a, &b)) {
            // Both neighbours need a fix, so the lower mode decides: 3 and 2 give a valid
            // position, 3 and 1 do not.
            const qint32 mode = std::min(a.fix.fixMode, b.fix.fixMode);
            data.GpsValid = mode == 2 || mode == 3;
            if (data.GpsValid) {
                data.Latitude = Mix(a.fix.latitude, b.fix.latitude, a.time, b.time, t);
                data.Longitude = Mix(a.fix.longitude, b.fix.longitude, a.time, b.time, t);
                data.Altitude = Mix(a.fix.altitude, b.fix.altitude, a.time, b.time, t);
                data.Speed = Mix(a.fix.speed, b.fix.speed, a.time, b.time, t);
                // Averaging courses across north would point the wrong way: halfway between 350
                // and 10 the plain mean is 180. So courses are mixed within one quadrant, and
                // otherwise the earlier one is held.
                const bool sameQuadrant = Quadrant(a.fix.track) != 0 && Quadrant(a.fix.track) == Quadrant(b.fix.track);
                data.Track = sameQuadrant ? Mix(a.fix.track, b.fix.track, a.time, b.time, t) : a.fix.track;
            }
            // The clock time is interpolated even when the position is not valid, which is why
            // this stands outside the check above.
            const double time = Mix(a.fix.time, b.fix.time, a.time, b.time, t);
            data.GpsTime = QDateTime::fromMSecsSinceEpoch(qint64(time * 1000), Qt::LocalTime);
        }
        if (!heart.isEmpty()) {
            // At or before the first stamp the first sample, else the last one at or before t.
            data.HeartRate = int(heart.first().v[0]);
            // The heart rate is held, not interpolated. The series is sorted, so the last
            // assignment that takes place comes from the latest sample at or before t.
            for (const Sample& sample : heart) {
                if (sample.time <= t && t > heart.first().time)
                    data.HeartRate = int(sample.v[0]);
            }
        }
        if (Around(gyro, t, &a, &b)) {
            // The cast drops the fraction toward zero, so -99.9 becomes -99 and not -100.
            data.GyroX = qint64(Mix(a.v[0], b.v[0], a.time, b.time, t));
            data.GyroY = qint64(Mix(a.v[1], b.v[1], a.time, b.time, t));
            data.GyroZ = qint64(Mix(a.v[2], b.v[2], a.time, b.time, t));
        }
        if (Around(accel, t, &a, &b)) {
            // The raw value is cut to a whole number before it is divided by 1000. Dividing first
            // would keep a fraction of a thousandth and no longer match.
            data.AccelerationX = qint64(Mix(a.v[0], b.v[0], a.time, b.time, t)) / 1000.0;
            data.AccelerationY = qint64(Mix(a.v[1], b.v[1], a.time, b.time, t)) / 1000.0;
            data.AccelerationZ = qint64(Mix(a.v[2], b.v[2], a.time, b.time, t)) / 1000.0;
            // Uses the components as already cut and scaled, so (3, 0, -4) gives 5.
            data.GForce = std::sqrt(data.AccelerationX * data.AccelerationX + data.AccelerationY * data.AccelerationY
                                    + data.AccelerationZ * data.AccelerationZ);
        }
        if (Around(pressure, t, &a, &b))
            data.Pressure = qint64(Mix(a.v[0], b.v[0], a.time, b.time, t));
        // The time is filled in even when there are no samples, and it is the time asked for, not
        // that of a sample.
        data.Time = t;
        return data;
    }

    // Each is in ascending time order, possibly with equal stamps; the constructor is the one
    // place that fills them.
    QVector<Sample> gps, heart, accel, gyro, pressure;
};

} // namespace

// Qt Test finds the tests through the private slots and pairs them by name: a slot ending in _data
// supplies the rows for the slot without that ending. Renaming one of a pair means renaming the
// other.
class TestKVSkin : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();

    void parseCases_data();
    void parseCases();
    void filesOfEveryVersion_data();
    void filesOfEveryVersion();
    void producerRefusesBufferPastLengthWord();
    void inspectToolPrintsWhatTheModelReads();

    void values_data();
    void values();
    void statistics_data();
    void statistics();
    void allDataKeepsLastOfEqualTimeStamps();
    void seededRideMatchesPlainReader();

    void renderDataUpdate_data();
    void renderDataUpdate();
    void statsMerge_data();
    void statsMerge();
    void positionedOverlayEquality();
};

// Qt Test calls this once after the last test, when no test needs the shared file manager any
// more.
void TestKVSkin::cleanupTestCase()
{
    Varnesk::VideoFilesManager::Release();
}

void TestKVSkin::parseCases_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QString>("summary"); // empty: refused
    QTest::addColumn<QString>("message");

    // The first heart rate stands ahead of any time stamp and so belongs to 0 ms. The last record
    // but one moves the clock to 2000 ms, where just the accelerometer has a sample.
    const Records ride = {SensorRecord::Heart(70), SensorRecord::Time(1000), Fix(1.0e9, 3, 4, 42), Accel(1, 2, 3),
                          Gyro(4, 5, 6), SensorRecord::PressurePa(101000), Magnet(7, 8, 9), SensorRecord::Heart(80),
                          SensorRecord::Time(2000), Accel(3, 2, 1)};
    const QString rideSummary = "G:1000 H:0,1000 A:1000,2000 Y:1000 P:1000 M:1000 L:2000";
    const QString sizeWarning = "Action data buffer size appears to be invalid.";
    const QByteArray v2 = Buffer(2, CameraMp4Fixture::DefaultSensorTable(), ride);
    // The same ride is expected to give the same summary in all three buffer versions, whether or
    // not a type table is present.
    QTest::newRow("version 0") << Buffer(0, {}, ride) << rideSummary << "";
    QTest::newRow("version 1") << Buffer(1, {}, ride) << rideSummary << "";
    QTest::newRow("version 2 with a type table") << v2 << rideSummary << "";
    // The size must match exactly what the header words add up to, so one spare byte refuses the
    // buffer just as one missing byte does.
    QTest::newRow("length one byte more") << v2 + QByteArray(1, '\0') << "" << sizeWarning;
    QTest::newRow("length one byte less") << v2.left(v2.size() - 1) << "" << sizeWarning;
    QTest::newRow("empty record area") << Buffer(2, {}, {}) << "L:0" << "";

    // The heart rate after the unknown record is the probe: it is read at 10 ms only if the parser
    // stepped over exactly the type and its three bytes.
    const Records withType4 = {SensorRecord::Time(10), SensorRecord::Raw(4, "abc"), SensorRecord::Heart(60)};
    const Records withType9 = {SensorRecord::Time(10), SensorRecord::Raw(9, "abc"), SensorRecord::Heart(60)};
    QTest::newRow("type 4 skipped with a 3-byte entry") << Buffer(2, {{4, 3}}, withType4) << "H:10 L:10" << "";
    QTest::newRow("type 9 skipped with a 3-byte entry") << Buffer(2, {{9, 3}}, withType9) << "H:10 L:10" << "";
    // A type that is missing from the table has no known length, so the parser cannot find the
    // next record and refuses the whole buffer.
    QTest::newRow("type 4 without an entry")
        << Buffer(2, {{9, 3}}, withType4) << ""
        << "Erroro parsing action data: type 4 not found in type description table. ";
    // A version 0 buffer is built without a table, so it has no means to describe a type 9 record.
    QTest::newRow("type 9 in a version 0 buffer")
        << Buffer(0, {}, withType9) << "" << "Erroro parsing action data: type 9 not found in type description table. ";
    // The type byte is signed: 0xFE reads as -2 and has to match the table key -2, not 254.
    QTest::newRow("type 0xFE is -2") << Buffer(2, {{-2, 1}}, {SensorRecord::Raw(-2, "z"), SensorRecord::Heart(1)})
                                    << "H:0 L:0" << "";
    // Were the first entry used, skipping 100 bytes would run past the end and the heart rate
    // would be lost.
    QTest::newRow("a later table entry replaces an earlier one")
        << Buffer(2, {{9, 100}, {9, 2}}, {SensorRecord::Raw(9, "ab"), SensorRecord::Heart(5)}) << "H:0 L:0" << "";

    QTest::newRow("records before the first time stamp at 0")
        << Buffer(0, {}, {Accel(1, 1, 1), SensorRecord::Time(500), Accel(2, 2, 2)}) << "A:0,500 L:500" << "";
    // The heart-rate and accelerometer series already hold 1000; the empty gyroscope
    // series takes 500.
    QTest::newRow("backwards time stamps dropped per series")
        << Buffer(0, {},
                  {SensorRecord::Time(1000), SensorRecord::Heart(80), Accel(1, 1, 1), SensorRecord::Time(500),
                   SensorRecord::Heart(81), Gyro(1, 1, 1), Accel(2, 2, 2), SensorRecord::Time(1500),
                   SensorRecord::Heart(82)})
        << "H:1000,1500 A:1000 Y:500 L:1500" << "";

    // Raw buffers that only a crafted file or a fault could hand over.
    QByteArray wrap = Buffer(1, {}, {SensorRecord::Heart(1), SensorRecord::Heart(2)});
    const quint32 wrappingCount = 0x20000000u; // 12 + 8N + S wraps to the length in 32 bits
    // Bytes 4 to 7 hold the number of table entries. 0x20000000 entries of 8 bytes are 2^32 bytes,
    // which is 0 in 32 bits, so a 32-bit sum would still equal the real length; the check has to
    // be made in a wider type.
    wrap.replace(4, 4, QByteArray(reinterpret_cast<const char*>(&wrappingCount), 4));
    QTest::newRow("table count that wraps the size sum") << wrap << "" << sizeWarning;
    // Two table entries need 12 + 2 * 8 = 28 bytes, and just 16 are handed over.
    QTest::newRow("table past the buffer") << Buffer(2, {{9, 3}, {7, 4}}, {}).left(16) << "" << sizeWarning;
    // The fixed header words take 12 bytes, so 6 bytes must be turned down before any of the words
    // is relied on.
    QTest::newRow("header shorter than its words") << QByteArray(6, '\0') << "" << sizeWarning;
    QTest::newRow("no bytes") << QByteArray() << "" << sizeWarning;
    // Skipping by a negative length would move the reader backwards over records it has already
    // read. Such an entry is expected to count as no entry at all.
    QTest::newRow("negative table length")
        << Buffer(2, {{9, -6}}, {SensorRecord::Time(5), SensorRecord::Raw(9, {}), SensorRecord::Heart(1)}) << ""
        << "Erroro parsing action data: type 9 not found in type description table. ";
    const QByteArray area = CameraMp4Fixture::SensorRecordBytes(
        {SensorRecord::Time(100), SensorRecord::Heart(90), SensorRecord::Time(200), Accel(5, 5, 5)});
    // Five bytes are cut from the closing accelerometer record. That sample is lost, but the heart
    // rate and the time stamp of 200 read before it stay, so a recording that broke off can still
    // be used.
    QTest::newRow("last record cut short keeps the ride")
        << CameraMp4Fixture::SensorBuffer(0, {}, area.left(area.size() - 5)) << "H:100 L:200"
        << "runs past the end of the record area";
    // The table promises 50 bytes and 5 are there. Reading stops at that record with a message and
    // keeps the heart rate before it.
    QTest::newRow("described record cut short")
        << Buffer(2, {{9, 50}}, {SensorRecord::Heart(3), SensorRecord::Raw(9, "short")}) << "H:0 L:0"
        << "runs past the end of the record area";
}

// Runs one row: the log must hold the expected message, and the buffer is either refused or gives
// the expected summary.
void TestKVSkin::parseCases()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QString, summary);
    QFETCH(QString, message);
    // The capture has to exist before the parser runs, or its messages would be missed.
    LogCapture log;
    Manager manager = Parse(buffer);
    QVERIFY2(log.Contains(message), qPrintable(log.Text()));
    // For a refused buffer the test ends here, since there is no manager to query.
    if (summary.isEmpty()) {
        QVERIFY(!manager);
        return;
    }
    QVERIFY2(manager, qPrintable(log.Text()));
    QCOMPARE(Summary(*manager), summary);
    // The whole query surface runs on what was parsed.
    QVERIFY(FuzzSensorBuffer(reinterpret_cast<const uint8_t*>(buffer.constData()), size_t(buffer.size())));
}

void TestKVSkin::filesOfEveryVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("camera");
    QTest::newRow("version 0") << 0 << true;
    QTest::newRow("version 1") << 1 << true;
    QTest::newRow("version 2") << 2 << true;
    // Version -1 asks for a movie without a sensor atom.
    QTest::newRow("no sensor atom") << -1 << true;
    QTest::newRow("not a camera file") << 2 << false;
}

// Writes a real movie, reads it through the path that opens files, and compares it with a buffer
// of the same seed and length parsed directly. A reading error in either layer shows as a
// difference between the two.
void TestKVSkin::filesOfEveryVersion()
{
    QFETCH(int, version);
    QFETCH(bool, camera);
    QTemporaryDir folder;
    CameraMp4Fixture::Options options;
    options.sensorVersion = version;
    options.seconds = 1;
    options.sensorSeconds = 3; // the ride outlasts the movie
    options.previewCount = 2;
    if (!camera)
        options.fileId = QUuid();
    CameraMp4Fixture::Layout layout;
    QString error;
    const QString path = folder.filePath("movie.mp4");
    QVERIFY2(CameraMp4Fixture::Write(path, options, &layout, &error), qPrintable(error));

    // Created after the movie is written, so that it holds messages from reading and not from the
    // fixture.
    LogCapture log;
    Manager manager(ActionDataManager::CreateInstance(path));
    // The file is released before the queries below, so they have to be answered from what was
    // read when the manager was created.
    Varnesk::VideoFilesManager::Instance()->ReleaseMovieFile(path);
    if (!camera) {
        QVERIFY(!manager);
        QVERIFY2(log.Contains("ActionDataManager::CreateInstance: not a KV file, path: " + path), qPrintable(log.Text()));
        return;
    }
    // A movie without sensor data gives no manager, but it is an ordinary case and must not be
    // logged as a parse failure.
    if (version < 0) {
        QVERIFY(!manager);
        QVERIFY(!log.Contains("ParseActionData failed"));
        return;
    }
    QVERIFY2(manager, qPrintable(log.Text()));
    // Every version reads to the same series: the table only describes records to skip.
    Manager reference = Parse(CameraMp4Fixture::SensorBuffer(0, {}, CameraMp4Fixture::SensorPayload(options.seed, 3, false)));
    QVERIFY(reference);
    QCOMPARE(Summary(*manager), Summary(*reference));
    // The movie lasts 1 s and the ride 3 s, so the series must not be cut at the end of the movie.
    QCOMPARE(manager->GetLastTimeStamp(), 3000u);
    // The times cover the start, points inside the ride, the last millisecond before its end and a
    // time past it.
    for (double seconds : {0.0, 0.75, 1.5, 2.999, 3.5}) {
        CamData fromFile, fromReference;
        QVERIFY(manager->GetActionData(seconds, fromFile));
        QVERIFY(reference->GetActionData(seconds, fromReference));
        QCOMPARE(fromFile.Speed, fromReference.Speed);
        QCOMPARE(fromFile.GForce, fromReference.GForce);
        QCOMPARE(fromFile.Pressure, fromReference.Pressure);
        QCOMPARE(fromFile.HeartRate, fromReference.HeartRate);
    }
}

void TestKVSkin::producerRefusesBufferPastLengthWord()
{
    // A sensor atom of nearly 4 GiB, left as a hole, whose table alone would pass the
    // 32-bit length word the buffer travels with.
    struct Case
    {
        quint32 entries;
        quint32 recordArea;
    };
    // With 8 bytes per entry the first table takes exactly 2^32 bytes. The second takes 2^32 -
    // 128, which still fits in 32 bits by itself and passes the limit when the 4096 bytes of
    // records are added.
    const Case cases[] = {{0x20000000u, 16}, {0x1FFFFFF0u, 0x1000}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath("sparse.mp4");
        QString error;
        QVERIFY2(CameraMp4Fixture::WriteSparseSensorFile(path, c.entries, c.recordArea, 0xFFFFFFD0u, &error),
                 qPrintable(error));
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        LogCapture log;
        // Taken after the index is loaded, so that its memory does not count. The limit below is
        // 64 MiB, far under the nearly 4 GiB that the table would need.
        const long peakBefore = PeakResidentKiB();
        uchar* buffer = nullptr;
        // Starts at a value other than 0 so that the check below can tell that a refused call
        // resets it.
        uint size = 7;
        QVERIFY(!index.GetActionData(&buffer, &size));
        QVERIFY(!buffer);
        QCOMPARE(size, 0u);
        QVERIFY2(log.Contains("Failed to read action data size"), qPrintable(log.Text()));
        // Refused before the table was allocated or read.
        QVERIFY2(PeakResidentKiB() - peakBefore < 64 * 1024, qPrintable(QString::number(PeakResidentKiB() - peakBefore)));
    }
}

// Runs the sensor-inspect program as a separate process and checks both its JSON output and its
// exit code.
void TestKVSkin::inspectToolPrintsWhatTheModelReads()
{
    QTemporaryDir folder;
    CameraMp4Fixture::Options options;
    options.seconds = 1;
    options.previewCount = 2;
    // Between the two stamps pressure goes from 0 to 100 and speed from 2 to 6, so at 0.25 s the
    // tool has to print 25 and 2 + 4 * 0.25 = 3, with the clock a quarter of a second on.
    options.sensorRecords = {SensorRecord::Time(0), SensorRecord::PressurePa(0), Fix(1.0e9, 3, 2, 10),
                             SensorRecord::Time(1000), SensorRecord::PressurePa(100), Fix(1.0e9 + 1, 3, 6, 20)};
    const QString path = folder.filePath("movie.mp4");
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, options, nullptr, &error), qPrintable(error));
    QByteArray output;
    QCOMPARE(VarneskTest::RunProcess(VarneskTest::TestEnvironment::BinPath("sensor-inspect"),
                                     {path, "--at", "0.25", "-1", "--stats", "-1", "2"}, &output),
             0);
    const QJsonObject json = QJsonDocument::fromJson(output).object();
    QCOMPARE(json["created"].toBool(), true);
    QCOMPARE(json["lastTimeStamp"].toInt(), 1000);
    QCOMPARE(json["series"].toObject()["gnss"].toInt(), 2);
    const QJsonArray at = json["at"].toArray();
    QCOMPARE(at.size(), 2);
    QCOMPARE(at[0].toObject()["pressure"].toDouble(), 25.0);
    QCOMPARE(at[0].toObject()["speed"].toDouble(), 3.0);
    QCOMPARE(at[0].toObject()["gpsTime"].toString(), QString("2001-09-09T01:46:40.250Z"));
    // A negative time fails for that one entry; the other entry is still answered and the exit
    // code stays 0.
    QCOMPARE(at[1].toObject()["ok"].toBool(), false);
    const QJsonObject stats = json["stats"].toObject();
    // Statistics treat a negative start differently from a single query: it is moved to 0, so the
    // range from -1 to 2 succeeds and covers both fixes.
    QCOMPARE(stats["ok"].toBool(), true);
    QCOMPARE(stats["maxSpeed"].toDouble(), 6.0);

    // With no movie to read, the exit code is 1, yet the output is still JSON, so a caller can
    // parse it either way.
    QCOMPARE(VarneskTest::RunProcess(VarneskTest::TestEnvironment::BinPath("sensor-inspect"),
                                     {folder.filePath("missing.mp4")}, &output),
             1);
    QCOMPARE(QJsonDocument::fromJson(output).object()["created"].toBool(), false);
}

void TestKVSkin::values_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariantMap>("expected");

    const Records pressure = {SensorRecord::Time(0), SensorRecord::PressurePa(0), SensorRecord::Time(1000),
                              SensorRecord::PressurePa(100)};
    QTest::newRow("25 at 250 ms") << pressure << 0.25 << true << QVariantMap{{"Pressure", 25}, {"Time", 250}};
    // The mix is 99.9, and cutting gives 99 where rounding would give 100.
    QTest::newRow("99 at 999 ms") << pressure << 0.999 << true << QVariantMap{{"Pressure", 99}};
    const Records later = {SensorRecord::Time(500), SensorRecord::PressurePa(7), SensorRecord::Time(900),
                           SensorRecord::PressurePa(9)};
    // Outside the samples the nearest one is held and nothing is extrapolated. Time still reports
    // the moment asked for, so 5.0 s gives 5000 although the last sample is at 900 ms.
    QTest::newRow("before the first sample") << later << 0.1 << true << QVariantMap{{"Pressure", 7}};
    QTest::newRow("after the last sample") << later << 5.0 << true << QVariantMap{{"Pressure", 9}, {"Time", 5000}};
    // -99.9 becomes -99; rounding down would give -100.
    QTest::newRow("negative values truncate toward zero")
        << Records{SensorRecord::Time(0), Gyro(0, 0, 0), SensorRecord::Time(1000), Gyro(-100, 100, 0)} << 0.999 << true
        << QVariantMap{{"GyroX", -99}, {"GyroY", 99}};

    // Unlike pressure, the heart rate keeps its value until the next sample, so one millisecond
    // before the change it is still 80.
    const Records heart = {SensorRecord::Time(0), SensorRecord::Heart(80), SensorRecord::Time(1000),
                           SensorRecord::Heart(90)};
    QTest::newRow("heart rate 80 at 999 ms") << heart << 0.999 << true << QVariantMap{{"HeartRate", 80}};
    QTest::newRow("heart rate 90 at 1000 ms") << heart << 1.0 << true << QVariantMap{{"HeartRate", 90}};
    // Two samples share the first time stamp: at or before it the first one counts, after it
    // the last one at or before the time.
    const Records sharedFirst = {SensorRecord::Time(500), SensorRecord::Heart(70), SensorRecord::Heart(75),
                                 SensorRecord::Time(1000), SensorRecord::Heart(90)};
    QTest::newRow("shared first stamp, before it") << sharedFirst << 0.2 << true << QVariantMap{{"HeartRate", 70}};
    QTest::newRow("shared first stamp, at it") << sharedFirst << 0.5 << true << QVariantMap{{"HeartRate", 70}};
    QTest::newRow("shared first stamp, after it") << sharedFirst << 0.501 << true << QVariantMap{{"HeartRate", 75}};
    QTest::newRow("shared first stamp, at the next") << sharedFirst << 1.0 << true << QVariantMap{{"HeartRate", 90}};

    const Records crossing = {SensorRecord::Time(0), Fix(1.0e9, 3, 2, 350), SensorRecord::Time(1000),
                              Fix(1.0e9 + 1, 3, 4, 10)};
    QTest::newRow("tracks 350 and 10 keep the earlier")
        << crossing << 0.5 << true << QVariantMap{{"Track", 350}, {"Speed", 3}, {"GpsValid", true}};
    // Modes 3 and 2 both count as a fix, and 10 and 80 lie in the same quadrant, so the course is
    // mixed to 45. Half a second after 1.0e9 s is 1.0e12 + 500 ms.
    const Records turning = {SensorRecord::Time(0), Fix(1.0e9, 3, 2, 10), SensorRecord::Time(1000),
                             Fix(1.0e9 + 1, 2, 4, 80)};
    QTest::newRow("tracks 10 and 80 interpolate")
        << turning << 0.5 << true << QVariantMap{{"Track", 45}, {"GpsTimeMs", 1.0e12 + 500}};
    // One side has no fix, so position, speed and course stay at 0, while the GNSS clock is still
    // mixed from both sides.
    const Records noFix = {SensorRecord::Time(0), Fix(1.0e9, 1, 2, 10, 46.0), SensorRecord::Time(1000),
                           Fix(1.0e9 + 1, 3, 4, 20, 47.0)};
    QTest::newRow("fix mode 1 on one side")
        << noFix << 0.5 << true
        << QVariantMap{{"GpsValid", false}, {"Latitude", 0}, {"Speed", 0}, {"Altitude", 0}, {"Track", 0},
                       {"GpsTimeNull", false}, {"GpsTimeMs", 1.0e12 + 500}};
    // The position stays valid when just the time is unusable; the time then has to be null and
    // not some arbitrary date.
    QTest::newRow("GNSS time that is no number")
        << Records{Fix(std::nan(""), 3, 2, 10)} << 0.0 << true << QVariantMap{{"GpsValid", true}, {"GpsTimeNull", true}};
    QTest::newRow("GNSS time beyond any date")
        << Records{Fix(1e300, 3, 2, 10)} << 0.0 << true << QVariantMap{{"GpsTimeNull", true}};

    // Raw values are thousandths of g: 3000 and -4000 give 3 and -4, with length sqrt(9 + 16) = 5.
    QTest::newRow("acceleration in g and its length")
        << Records{Accel(3000, 0, -4000)} << 1.0 << true
        << QVariantMap{{"AccelerationX", 3}, {"AccelerationZ", -4}, {"GForce", 5}, {"Temperature", 0}};
    // A refused query still clears the record, so the 42 that values() puts in beforehand must not
    // survive.
    QTest::newRow("negative time") << pressure << -0.001 << false << QVariantMap{{"Pressure", 0}, {"Time", 0}};
    QTest::newRow("time that is no number") << pressure << std::nan("") << false << QVariantMap{{"Pressure", 0}};
    // A ride without samples still answers successfully, with just the time filled in.
    QTest::newRow("no samples") << Records{} << 1.5 << true << QVariantMap{{"Time", 1500}, {"GpsTimeNull", true}};
    // 1e10 s is 1e13 ms, more than 32 bits hold. The time must stop at 4294967295 and not wrap
    // round, since a wrapped value could land in the middle of the ride.
    QTest::newRow("time beyond the millisecond clock")
        << pressure << 1e10 << true << QVariantMap{{"Time", 4294967295.0}, {"Pressure", 100}};
}

void TestKVSkin::values()
{
    QFETCH(Records, records);
    QFETCH(double, seconds);
    QFETCH(bool, ok);
    QFETCH(QVariantMap, expected);
    Manager manager = Parse(Buffer(0, {}, records));
    QVERIFY(manager);
    CamData data;
    data.Pressure = 42; // a query starts from an empty record
    data.Time = 42;
    QCOMPARE(manager->GetActionData(seconds, data), ok);
    CompareFields(data, expected);
}

void TestKVSkin::statistics_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QString>("message");

    // Four moments, at 0, 1000, 2000 and 2500 ms. The last one holds the extremes in speed,
    // altitude, acceleration and heart rate, so the results show at once whether a range took it
    // in.
    const Records ride = {SensorRecord::Time(0),    Fix(1, 3, 1, 0, 0, 100),  Accel(-3000, 0, 4000),
                          SensorRecord::Heart(90),  SensorRecord::Time(1000), Fix(2, 3, 5, 0, 0, 90),
                          Accel(1000, -2000, 0),    SensorRecord::Heart(150), SensorRecord::Time(2000),
                          Fix(3, 2, 3, 0, 0, 120),  SensorRecord::Time(2500), Fix(4, 3, 50, 0, 0, 10),
                          Accel(9000, 9000, 9000),  SensorRecord::Heart(190)};
    // A refused range leaves the caller's record alone: 77 is the value that statistics() stores
    // before the call.
    QTest::newRow("start after end") << ride << 5.0 << 2.0 << false << QVariantMap{{"MaxSpeed", 77}}
                                     << "Start time (5) and end time (2) do not create a valid time range! ";
    QTest::newRow("start that is no number")
        << ride << std::nan("") << 2.0 << false << QVariantMap{{"MaxSpeed", 77}} << "do not create a valid time range";
    // Both ends belong to the range: altitude 120 comes from the fix at exactly 2000 ms. Maximum
    // accelerations go by magnitude, so -3000 counts as 3 and -2000 as 2.
    QTest::newRow("negative start is 0 to 2000 ms")
        << ride << -3.0 << 2.0 << true
        << QVariantMap{{"MinSpeed", 1},        {"MaxSpeed", 5},         {"MinAltitude", 90}, {"MaxAltitude", 120},
                       {"MaxGForce", 5},       {"MaxAccelerationX", 3}, {"MaxAccelerationY", 2},
                       {"MaxAccelerationZ", 4}, {"MaxHeartRate", 150}}
        << "Start time (-3) is negative and will be truncated to 0.0! ";
    // 0.9996 s becomes 1000 ms, which leaves out the speed of 1 at 0 ms, and 2.4996 s becomes 2500
    // ms, which takes in the speed of 50. This differs from a single query, where the time is cut.
    QTest::newRow("bounds round to the millisecond")
        << ride << 0.9996 << 2.4996 << true << QVariantMap{{"MinSpeed", 3}, {"MaxSpeed", 50}, {"MaxHeartRate", 190}}
        << "";
    // Both ends move to 0, which leaves a range of one instant that still holds the samples at 0
    // ms.
    QTest::newRow("both bounds negative") << ride << -2.0 << -1.0 << true
                                          << QVariantMap{{"MaxSpeed", 1}, {"MaxHeartRate", 90}}
                                          << "End time (-1) is negative and will be truncated to 0.0! ";
    QTest::newRow("end past the millisecond clock")
        << ride << 0.0 << 1e12 << true << QVariantMap{{"MaxSpeed", 50}, {"MinAltitude", 10}} << "";
    // A fix of mode 1 does not count toward speed or altitude, so its speed of 30 must not appear;
    // with nothing else in range those fields are 0.
    QTest::newRow("no fixes in range")
        << Records{Fix(1, 1, 30, 0), Accel(0, 0, 1000)} << 0.0 << 1.0 << true
        << QVariantMap{{"MinSpeed", 0}, {"MaxSpeed", 0}, {"MinAltitude", 0}, {"MaxAltitude", 0}, {"MaxGForce", 1}}
        << "";
}

// Fills the record with values beforehand, so that a row can tell a field that was written from
// one that was left alone.
void TestKVSkin::statistics()
{
    QFETCH(Records, records);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(bool, ok);
    QFETCH(QVariantMap, expected);
    QFETCH(QString, message);
    Manager manager = Parse(Buffer(0, {}, records));
    QVERIFY(manager);
    CamDataStats stats = Stats(70); // MaxSpeed 72 is overwritten unless refused
    stats.MaxSpeed = 77;
    LogCapture log;
    QCOMPARE(manager->GetActionDataStats(start, end, stats), ok);
    QVERIFY2(log.Contains(message), qPrintable(log.Text()));
    CompareFields(stats, expected);
}

// Five samples go in and four come out, because two heart rates share the stamp 100 and the later
// one wins. The accelerometer series is still empty when the clock steps back to 0, so it takes
// that stamp.
void TestKVSkin::allDataKeepsLastOfEqualTimeStamps()
{
    Manager manager = Parse(Buffer(0, {},
                                   {SensorRecord::Time(100), SensorRecord::Heart(80), SensorRecord::Heart(81),
                                    Gyro(1, 2, 3), SensorRecord::Time(0), Accel(1, 1, 1), SensorRecord::Time(150),
                                    SensorRecord::Heart(82)}));
    QVERIFY(manager);
    const QVector<const SensorData*>& all = manager->AllData();
    QCOMPARE(all.size(), 4);
    // The list is ordered by time across all kinds: the accelerometer sample was recorded after
    // those at 100 ms but comes first.
    QCOMPARE(all[0]->Type, Varnesk::STAccelerometer);
    QCOMPARE(all[3]->TimeStamp, 150u);
    // Found by searching, since the heart rate and the gyroscope share the stamp 100 and the test
    // does not fix their order.
    int heartAt100 = -1;
    for (const SensorData* sample : all) {
        if (sample->Type == Varnesk::STHeartRate && sample->TimeStamp == 100)
            heartAt100 = static_cast<const Varnesk::HeartRateSensorData*>(sample)->Value;
    }
    QCOMPARE(heartAt100, 81);
    // A second call has to return the same list object, so a reference kept from the first call
    // stays usable.
    QCOMPARE(&manager->AllData(), &all);
}

void TestKVSkin::seededRideMatchesPlainReader()
{
    // The fixture's ride, made rougher: fixes without a fix, courses in every quadrant,
    // magnetometer records and a time stamp going back.
    Records records = CameraMp4Fixture::SensorRide(11, 20, true);
    // Fixed seeds make the ride and the query times the same in each run, so a mismatch can be
    // repeated.
    std::mt19937 random(5);
    int fixes = 0;
    for (int i = 0; i < records.size(); ++i) {
        SensorRecord& record = records[i];
        if (record.kind == SensorRecord::Gnss) {
            // The second fix and every fourth one after it have mode 1; the others get 2 or 3 at
            // random. Queries thus meet pairs with a fix on both sides and on one side.
            record.fix.fixMode = (fixes % 4 == 1) ? 1 : int(2 + random() % 2);
            // Steps of 67 degrees give both kinds of neighbours: 201 and 268 share a quadrant and
            // are mixed, while 335 and 42 lie on either side of north and are not.
            record.fix.track = (fixes * 67) % 360;
            ++fixes;
        }
        // The index is moved on to the inserted record, so the loop goes on behind it. Inserting
        // may move the elements, so the reference above must not be used after this point.
        if (record.kind == SensorRecord::Gyroscope)
            records.insert(++i, Magnet(1, 2, 3));
    }
    // Until the next time stamp record, samples carry 4000 ms, and a series that is already past
    // that time has to drop them.
    records.insert(records.size() / 2, SensorRecord::Time(4000));

    QTemporaryDir folder;
    CameraMp4Fixture::Options options;
    options.seconds = 1;
    options.previewCount = 2;
    options.sensorRecords = records;
    CameraMp4Fixture::Layout layout;
    QString error;
    const QString path = folder.filePath("ride.mp4");
    QVERIFY2(CameraMp4Fixture::Write(path, options, &layout, &error), qPrintable(error));
    // Confirms that the movie holds the list given here and not a ride of the fixture's own.
    QCOMPARE(layout.sensorRecords.size(), records.size());
    Manager manager(ActionDataManager::CreateInstance(path));
    Varnesk::VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QVERIFY(manager);

    // Built from the records that were written and not from the manager, so the two answers share
    // no parsing or lookup code.
    const PlainReader plain(layout.sensorRecords);
    // Fixed times for the edges: the start, both sides of the 4000 ms stamp, the end of the ride
    // and well beyond it. The random times up to 21 s cover the rest.
    QList<double> times = {0, 0.05, 3.9999, 4.0, 10.0, 19.95, 20.0, 25.0};
    std::uniform_real_distribution<double> anyTime(0, 21);
    for (int i = 0; i < 400; ++i)
        times << anyTime(random);
    for (double seconds : times) {
        CamData actual;
        QVERIFY(manager->GetActionData(seconds, actual));
        const CamData expected = plain.At(seconds);
        const QString at = QString(" at %1 s").arg(seconds, 0, 'g', 10);
        QVERIFY2(actual.Time == expected.Time, qPrintable("Time" + at));
        QVERIFY2(actual.GpsValid == expected.GpsValid, qPrintable("GpsValid" + at));
        QVERIFY2(actual.GpsTime == expected.GpsTime, qPrintable("GpsTime" + at));
        QVERIFY2(actual.HeartRate == expected.HeartRate, qPrintable("HeartRate" + at));
        // These values may differ by rounding and get a tolerance of 1e-9; the fields checked
        // above must match exactly. The Y acceleration takes part through GForce.
        const QList<QPair<const char*, QPair<double, double>>> numbers = {
            {"Latitude", {actual.Latitude, expected.Latitude}},
            {"Longitude", {actual.Longitude, expected.Longitude}},
            {"Altitude", {actual.Altitude, expected.Altitude}},
            {"Speed", {actual.Speed, expected.Speed}},
            {"Track", {actual.Track, expected.Track}},
            {"GyroX", {actual.GyroX, expected.GyroX}},
            {"GyroZ", {actual.GyroZ, expected.GyroZ}},
            {"AccelerationX", {actual.AccelerationX, expected.AccelerationX}},
            {"AccelerationZ", {actual.AccelerationZ, expected.AccelerationZ}},
            {"GForce", {actual.GForce, expected.GForce}},
            {"Pressure", {actual.Pressure, expected.Pressure}}};
        for (const auto& number : numbers)
            QVERIFY2(qAbs(number.second.first - number.second.second) < 1e-9,
                     qPrintable(QString("%1%2: %3 instead of %4").arg(number.first, at).arg(number.second.first)
                                    .arg(number.second.second)));
    }
}

// The rows pin down when the displayed values follow the current ones: when they are more than 200
// ms behind, when they are ahead, or when the current time is below 200 ms. In the other rows the
// old values stay.
void TestKVSkin::renderDataUpdate_data()
{
    QTest::addColumn<uint>("current");
    QTest::addColumn<uint>("displayed");
    QTest::addColumn<bool>("copies");
    QTest::newRow("150 ms behind keeps") << 5000u << 4850u << false;
    // The limit itself still keeps the old values; one millisecond more, as in the row with 4799,
    // copies.
    QTest::newRow("exactly 200 ms behind keeps") << 5000u << 4800u << false;
    QTest::newRow("same time keeps") << 5000u << 5000u << false;
    QTest::newRow("201 ms behind copies") << 5000u << 4799u << true;
    QTest::newRow("ahead copies") << 5000u << 5100u << true;
    QTest::newRow("first 200 ms copy") << 150u << 100u << true;
    // In this row and the one for time 0 the stamps are equal, so the copy shows in the speed
    // alone.
    QTest::newRow("199 ms copies") << 199u << 199u << true;
    // At 200 ms the rule for the start no longer applies, and a gap of exactly 200 is not yet
    // enough.
    QTest::newRow("200 ms keeps") << 200u << 0u << false;
    QTest::newRow("time 0 copies") << 0u << 0u << true;
}

// Current and Displayed start with different speeds, so a copy can be recognised even when both
// times are equal.
void TestKVSkin::renderDataUpdate()
{
    QFETCH(uint, current);
    QFETCH(uint, displayed);
    QFETCH(bool, copies);
    RenderData data;
    data.Current.Time = current;
    data.Current.Speed = 12.5;
    data.Displayed.Time = displayed;
    data.Displayed.Speed = 3;
    const CamDataStats stats = Stats(10);
    data.Update(stats, 29.97, true);
    // Statistics, rate and the animation flag are taken over in all rows, whether or not the
    // displayed values are copied.
    QVERIFY(StatsEqual(data.Stats, stats));
    QCOMPARE(data.Rate, 29.97);
    QCOMPARE(data.Animate, true);
    QCOMPARE(data.Displayed.Time, copies ? current : displayed);
    QCOMPARE(data.Displayed.Speed, copies ? 12.5 : 3.0);
}

// Each row names an overlay type, the members if it is a group, and the fields a merge may change.
// Fields that are not named must stay at 0.
void TestKVSkin::statsMerge_data()
{
    QTest::addColumn<int>("overlay");
    QTest::addColumn<QVector<int>>("members");
    QTest::addColumn<QStringList>("folded");
    const QStringList speed = {"MinSpeed", "MaxSpeed"};
    const QStringList altitude = {"MinAltitude", "MaxAltitude"};
    const QStringList gforce = {"MaxGForce", "MaxAccelerationX", "MaxAccelerationY", "MaxAccelerationZ"};
    QTest::newRow("speed") << 1 << QVector<int>() << speed;
    QTest::newRow("G-force") << 2 << QVector<int>() << gforce;
    QTest::newRow("altitude") << 3 << QVector<int>() << altitude;
    QTest::newRow("heart rate") << 4 << QVector<int>() << QStringList{"MaxHeartRate"};
    QTest::newRow("3D G-force") << 5 << QVector<int>() << gforce;
    QTest::newRow("GPS trace") << 6 << QVector<int>() << QStringList();
    QTest::newRow("group background") << 8 << QVector<int>() << QStringList();
    // Both members use the same fields, so they are folded twice in one merge, which must not
    // alter the result.
    QTest::newRow("group of 5 and 2") << 7 << QVector<int>{5, 2} << gforce;
    QTest::newRow("group of 6 and 8") << 7 << QVector<int>{6, 8} << QStringList();
    // A group folds the union of what its members use, here all nine fields.
    QTest::newRow("group of all") << 7 << QVector<int>{4, 3, 1, 2} << speed + altitude + gforce + QStringList{"MaxHeartRate"};
    // 9 and 0 are outside the known types, so nothing may be folded and the merge has to report
    // the type.
    QTest::newRow("type 9") << 9 << QVector<int>() << QStringList();
    QTest::newRow("type 0") << 0 << QVector<int>() << QStringList();
}

void TestKVSkin::statsMerge()
{
    QFETCH(int, overlay);
    QFETCH(QVector<int>, members);
    QFETCH(QStringList, folded);
    PositionedOverlay positioned;
    positioned.Overlay = static_cast<KVSkinLib::OverlayType>(overlay);
    for (int member : members)
        positioned.GroupOverlays << static_cast<KVSkinLib::OverlayType>(member);

    // Minima fold down, maxima up: the other record's values are below this one's minima
    // and above its maxima (merging twice changes nothing more).
    CamDataStats mine;
    // After the reset all fields are 0, the value expected below for a field that is not folded.
    mine.Reset();
    CamDataStats other;
    other.MinSpeed = -1;
    other.MaxSpeed = 12.5;
    other.MinAltitude = -20;
    other.MaxAltitude = 300;
    other.MaxGForce = 2;
    other.MaxHeartRate = 170;
    other.MaxAccelerationX = 1.5;
    other.MaxAccelerationY = 0.5;
    other.MaxAccelerationZ = 1;
    LogCapture log;
    mine.Merge(other, positioned);
    mine.Merge(other, positioned);
    const QStringList all = {"MinSpeed", "MaxSpeed", "MinAltitude", "MaxAltitude", "MaxGForce", "MaxHeartRate",
                             "MaxAccelerationX", "MaxAccelerationY", "MaxAccelerationZ"};
    for (const QString& name : all) {
        const double expected = folded.contains(name) ? Field(other, name).toDouble() : 0.0;
        QVERIFY2(Field(mine, name).toDouble() == expected, qPrintable(name));
    }
    // An unknown type is logged together with a failed assertion, yet the call returns and the
    // record is unchanged. The comparison works both ways: known types must log neither message.
    const bool unknown = overlay == 0 || overlay > 8;
    QCOMPARE(log.Contains("CamDataStats::Merge: unknown overlay type: " + QString::number(overlay)), unknown);
    QCOMPARE(log.Contains("Assertion 'false' failed"), unknown);

    // Positive minima merged into a reset record keep its 0: speed 3.2 and 12.5 give 0 and 12.5.
    if (overlay == 1) {
        CamDataStats reset;
        CamDataStats ride;
        ride.MinSpeed = 3.2;
        ride.MaxSpeed = 12.5;
        reset.Merge(ride, positioned);
        QCOMPARE(reset.MinSpeed, 0.0);
        QCOMPARE(reset.MaxSpeed, 12.5);
    }
}

// Two overlays are equal when kind, corner and group members agree. Each copy below changes one of
// these and must compare as different.
void TestKVSkin::positionedOverlayEquality()
{
    PositionedOverlay group;
    group.Overlay = KVSkinLib::OTGroup;
    group.Origin = KVSkinLib::TopLeft;
    group.GroupOverlays = {KVSkinLib::OTSpeed, KVSkinLib::OTAltitude};
    PositionedOverlay same = group;
    QVERIFY(same == group);
    PositionedOverlay reordered = group;
    // The same members in another order make a different group.
    reordered.GroupOverlays = {KVSkinLib::OTAltitude, KVSkinLib::OTSpeed};
    PositionedOverlay corner = group;
    corner.Origin = KVSkinLib::TopRight;
    PositionedOverlay kind = group;
    kind.Overlay = KVSkinLib::OTSpeed;
    for (const PositionedOverlay& other : {reordered, corner, kind})
        QVERIFY(other != group);

    // Overlays travel through queued signals and variants.
    const KVSkinLib::PositionedOverlays list = {group, corner};
    QCOMPARE(QVariant::fromValue(list).value<KVSkinLib::PositionedOverlays>(), list);
    // Queued connections look up argument types by name, so these names have to be known to the
    // meta-type system at run time.
    QVERIFY(QMetaType::type("KVSkinLib::PositionedOverlays") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("KVSkinLib::CamData") != QMetaType::UnknownType);
}

// Supplies main() with the application object and runs the slots of the class. The class is
// declared in a .cpp file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestKVSkin)
#include "tst_kvskin.moc"
