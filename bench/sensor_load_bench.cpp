// Loads the sensor data of a camera file holding one hour of samples (10 Hz accelerometer
// and gyroscope, 2 Hz pressure, 1 Hz GNSS and heart rate) and prints:
//  - CreateInstance (open, index, read and parse) beside the same work done plainly in this
//    process: open the file, read the sensor atom's bytes at their known place in one read,
//    walk its records in a loop and copy every sample into an array of its series (the
//    reference is told where the atom lies, ours finds it through the file's atoms); the
//    tool-started column is `ffprobe -v error -show_format` of the file, which parses no
//    sensor data, with its start-up, run after the in-process rounds;
//  - one GetActionData beside the 33 ms budget of a frame at 30 frames per second.
//
//   bench_sensor_load [FOLDER]   (default: a temporary folder; needs ~3 MiB of disk)

#include "BenchResult.h"
#include "BenchTools.h"
#include "ActionData.h"
#include "CameraMp4Fixture.h"
#include "VideoFilesManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

using Varnesk::ActionDataManager;
using Varnesk::VideoFilesManager;
using VarneskTest::CameraMp4Fixture;

namespace {

using VarneskBench::Median;

constexpr int KRounds = 15;
constexpr int KQueries = 200000;
constexpr double KFrameBudgetMs = 33.0;
constexpr int KRideSeconds = 3600;
// Ours also finds the atom through the file's index and hands the buffer over through the
// camera-file layer: at most this much dearer than the plain read and walk.
constexpr double KTarget = 1.5;

// Where the sensor buffer's record area lies in the file and what its type table says.
struct SensorArea
{
    qint64 offset = -1;
    qint64 size = 0;
    QHash<qint32, qint32> table; // type, payload length
};

quint32 HostWord(const char* data)
{
    quint32 word;
    std::memcpy(&word, data, 4);
    return word;
}

SensorArea FindSensorArea(const QString& path, const QByteArray& buffer)
{
    SensorArea area;
    if (buffer.size() < 12)
        return area;
    const quint32 entries = HostWord(buffer.constData() + 4);
    const int sizeWord = 8 + 8 * int(entries);
    for (quint32 i = 0; i < entries; ++i)
        area.table.insert(qint32(HostWord(buffer.constData() + 8 + 8 * i)),
                          qint32(HostWord(buffer.constData() + 12 + 8 * i)));
    const QByteArray records = buffer.mid(sizeWord + 4);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return area;
    area.offset = file.readAll().indexOf(records);
    area.size = records.size();
    return area;
}

struct Sample3
{
    quint32 time;
    qint32 x, y, z;
};
struct Sample1
{
    quint32 time;
    qint32 value;
};
struct Fix
{
    quint32 time;
    char bytes[92];
};

// The reference: one read of the record area at its place, one walk over its records
// (counted first, so that every series is allocated once, as ours does), every sample copied
// out. Returns the number of samples.
qint64 ReadSensorArea(const QString& path, const SensorArea& area)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<uchar> bytes(size_t(area.size));
    const bool read = ::pread(fd, bytes.data(), bytes.size(), area.offset) == ssize_t(bytes.size());
    ::close(fd);
    if (!read)
        return -1;
    const auto payloadOf = [&area](qint8 type) -> qint64 {
        switch (type) {
        case -1: return 4; // time stamp
        case 0: case 2: case 3: return 12; // gyroscope, magnetometer, accelerometer
        case 1: return 4; // pressure
        case 5: return 92; // GNSS
        case 6: return 1; // heart rate
        default: return area.table.value(type, -1);
        }
    };
    const uchar* data = bytes.data();
    const size_t end = bytes.size();
    size_t counts[7] = {};
    for (size_t at = 0; at < end;) {
        const qint8 type = qint8(data[at]);
        const qint64 payload = payloadOf(type);
        if (payload < 0 || end - at - 1 < size_t(payload))
            break;
        if (type >= 0 && type <= 6)
            ++counts[type];
        at += 1 + size_t(payload);
    }
    std::vector<Sample3> vectors[4];
    std::vector<Sample1> pressure, heart;
    std::vector<Fix> fixes;
    for (int type : {0, 2, 3})
        vectors[type].reserve(counts[type]);
    pressure.reserve(counts[1]);
    fixes.reserve(counts[5]);
    heart.reserve(counts[6]);
    quint32 time = 0;
    for (size_t at = 0; at < end;) {
        const qint8 type = qint8(data[at]);
        const qint64 payload = payloadOf(type);
        if (payload < 0 || end - at - 1 < size_t(payload))
            break;
        const uchar* p = data + at + 1;
        switch (type) {
        case -1: time = qFromLittleEndian<quint32>(p); break;
        case 0: case 2: case 3:
            vectors[type].push_back({time, qFromLittleEndian<qint32>(p), qFromLittleEndian<qint32>(p + 4),
                                     qFromLittleEndian<qint32>(p + 8)});
            break;
        case 1: pressure.push_back({time, qFromLittleEndian<qint32>(p)}); break;
        case 5: {
            Fix fix;
            fix.time = time;
            std::memcpy(fix.bytes, p, sizeof fix.bytes);
            fixes.push_back(fix);
            break;
        }
        case 6: heart.push_back({time, qint32(p[0])}); break;
        default: break;
        }
        at += 1 + size_t(payload);
    }
    return qint64(vectors[0].size() + vectors[2].size() + vectors[3].size() + pressure.size() + fixes.size()
                  + heart.size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = app.arguments().size() > 1 ? app.arguments()[1] : temporary.path();
    const QString path = folder + "/bench-sensor-hour.mp4";

    CameraMp4Fixture::Options options;
    options.seconds = 2;
    options.sensorSeconds = KRideSeconds; // the samples of an hour; the movie itself stays small
    CameraMp4Fixture::Layout layout;
    QString error;
    if (!CameraMp4Fixture::Write(path, options, &layout, &error)) {
        printf("cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }

    const SensorArea area = FindSensorArea(path, layout.actionBuffer);
    if (area.offset < 0) {
        printf("cannot find the sensor records in %s\n", qPrintable(path));
        return 1;
    }
    QList<double> ours;
    QList<double> plain;
    QList<double> probe;
    qint64 plainSamples = 0;
    std::unique_ptr<ActionDataManager> manager;
    // Ours and the reference take turns going first: the first to run after a file was
    // released, or after the process started a tool, pays for memory pages the kernel hands
    // back anew (copy-on-write after the tool's fork) that the second then finds ready.
    for (int round = 0; round < KRounds; ++round) {
        const auto runOurs = [&]() {
            // Each round opens the file anew, as a player opening a movie does.
            VideoFilesManager::Instance()->ReleaseMovieFile(path);
            QElapsedTimer timer;
            timer.start();
            manager.reset(ActionDataManager::CreateInstance(path));
            ours << timer.nsecsElapsed() / 1e6;
            return manager != nullptr;
        };
        const auto runPlain = [&]() {
            QElapsedTimer timer;
            timer.start();
            plainSamples = ReadSensorArea(path, area);
            plain << timer.nsecsElapsed() / 1e6;
            return plainSamples >= 0;
        };
        const bool oursFirst = round % 2 == 0;
        if (oursFirst && !runOurs()) {
            printf("CreateInstance failed\n");
            return 1;
        }
        if (!runPlain()) {
            printf("the plain read failed\n");
            return 1;
        }
        if (!oursFirst && !runOurs()) {
            printf("CreateInstance failed\n");
            return 1;
        }
    }
    // The tool-started column apart, after the in-process rounds (see above).
    for (int round = 0; round < KRounds; ++round) {
        const VarneskBench::ToolRun run = VarneskBench::RunTool("ffprobe", {"-v", "error", "-show_format", path});
        if (!run.ok)
            return 1;
        probe << run.wallSeconds * 1e3;
    }
    const double oursMs = Median(ours);
    const double plainMs = Median(plain);
    const double probeMs = Median(probe);
    printf("file %lld B, sensor buffer %d B, %d GNSS samples, %d samples in all, last time stamp %u ms\n",
           QFile(path).size(), layout.actionBuffer.size(), manager->GetGpsSensorData().size(),
           manager->AllData().size(), manager->GetLastTimeStamp());
    printf("CreateInstance %8.3f ms | plain read and walk of the records %8.3f ms (%lld samples) | ffprobe "
           "-show_format %8.3f ms with its start-up\n",
           oursMs, plainMs, plainSamples, probeMs);
    VarneskBench::Result result;
    result.name = "sensor_load";
    result.ours = oursMs;
    result.reference = plainMs;
    result.tool = probeMs;
    result.unit = "ms";
    result.target = KTarget;
    VarneskBench::Print(result);

    std::mt19937 random(3);
    std::uniform_real_distribution<double> anyTime(0, KRideSeconds);
    QVector<double> times(KQueries);
    for (double& t : times)
        t = anyTime(random);
    KVSkinLib::CamData data;
    double checksum = 0;
    QElapsedTimer timer;
    timer.start();
    for (double t : qAsConst(times)) {
        manager->GetActionData(t, data);
        checksum += data.Speed;
    }
    const double perQueryMs = timer.nsecsElapsed() / 1e6 / KQueries;
    printf("GetActionData %8.5f ms per call (%d calls) | frame budget %.0f ms | share %.5f%% (checksum %.1f)\n",
           perQueryMs, KQueries, KFrameBudgetMs, 100.0 * perQueryMs / KFrameBudgetMs, checksum);

    manager.reset();
    VideoFilesManager::Release();
    QFile::remove(path);
    return 0;
}
