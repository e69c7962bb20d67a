// Loads the sensor data of a camera file holding one hour of samples (10 Hz accelerometer
// and gyroscope, 2 Hz pressure, 1 Hz GNSS and heart rate) and prints:
//  - CreateInstance (open, index, read and parse) beside `ffprobe -v error -show_format`
//    of the same file, as a ratio (target: at most 1, no dearer than probing the file);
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
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

using Varnesk::ActionDataManager;
using Varnesk::VideoFilesManager;
using VarneskTest::CameraMp4Fixture;

namespace {

using VarneskBench::Median;

constexpr int KRounds = 15;
constexpr int KQueries = 200000;
constexpr double KFrameBudgetMs = 33.0;
constexpr int KRideSeconds = 3600;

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

    QList<double> ours;
    QList<double> probe;
    QList<double> probeOwn;
    std::unique_ptr<ActionDataManager> manager;
    for (int round = 0; round < KRounds; ++round) {
        // Each round opens the file anew, as a player opening a movie does.
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        QElapsedTimer timer;
        timer.start();
        manager.reset(ActionDataManager::CreateInstance(path));
        ours << timer.nsecsElapsed() / 1e6;
        if (!manager) {
            printf("CreateInstance failed\n");
            return 1;
        }

        // ffprobe's own work: its wall time less its start-up, measured in the same round.
        const VarneskBench::ToolRun run = VarneskBench::RunTool("ffprobe", {"-v", "error", "-show_format", path});
        if (!run.ok)
            return 1;
        const double start = VarneskBench::ToolStartSeconds("ffprobe", {"-v", "error", "-version"});
        probe << run.wallSeconds * 1e3;
        probeOwn << std::max(0.0, run.wallSeconds - start) * 1e3;
    }
    const double oursMs = Median(ours);
    const double probeMs = Median(probe);
    const double probeOwnMs = Median(probeOwn);
    printf("file %lld B, sensor buffer %d B, %d GNSS samples, %d samples in all, last time stamp %u ms\n",
           QFile(path).size(), layout.actionBuffer.size(), manager->GetGpsSensorData().size(),
           manager->AllData().size(), manager->GetLastTimeStamp());
    printf("CreateInstance %8.3f ms | ffprobe -show_format %8.3f ms of its own, %8.3f ms with its start-up\n", oursMs,
           probeOwnMs, probeMs);
    VarneskBench::Result result;
    result.name = "sensor_load";
    result.ours = oursMs;
    result.reference = probeOwnMs;
    result.tool = probeMs;
    result.unit = "ms";
    result.target = 1.0;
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
