// Prints, as JSON, what the sensor data model reads from a camera file: the series, the
// last time stamp, the values at the given times and the statistics over a range.
//
//   sensor-inspect FILE [--at S...] [--stats A B]

#include "ActionData.h"
#include "VideoFilesManager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace {

// Flattens one sample for the output. The fields are written whatever GpsValid says, so gpsValid
// has to be read along with the position values.
QJsonObject Values(const KVSkinLib::CamData& data)
{
    // A default QJsonValue is JSON null, so a missing GPS time shows as null and not as an empty
    // string; one that is set is converted to UTC and keeps its milliseconds.
    return QJsonObject{{"time", double(data.Time)},
                       {"gpsValid", data.GpsValid},
                       {"latitude", data.Latitude},
                       {"longitude", data.Longitude},
                       {"altitude", data.Altitude},
                       {"speed", data.Speed},
                       {"track", data.Track},
                       {"gpsTime", data.GpsTime.isNull() ? QJsonValue() : QJsonValue(data.GpsTime.toUTC().toString(Qt::ISODateWithMs))},
                       {"heartRate", data.HeartRate},
                       {"gyro", QJsonArray{data.GyroX, data.GyroY, data.GyroZ}},
                       {"acceleration", QJsonArray{data.AccelerationX, data.AccelerationY, data.AccelerationZ}},
                       {"gForce", data.GForce},
                       {"pressure", data.Pressure}};
}

// Called only once GetActionDataStats has succeeded; a failed range gets an empty object instead.
QJsonObject Statistics(const KVSkinLib::CamDataStats& stats)
{
    return QJsonObject{{"minSpeed", stats.MinSpeed},
                       {"maxSpeed", stats.MaxSpeed},
                       {"minAltitude", stats.MinAltitude},
                       {"maxAltitude", stats.MaxAltitude},
                       {"maxGForce", stats.MaxGForce},
                       {"maxHeartRate", stats.MaxHeartRate},
                       {"maxAcceleration",
                        QJsonArray{stats.MaxAccelerationX, stats.MaxAccelerationY, stats.MaxAccelerationZ}}};
}

// Its result becomes the exit status: 2 for a bad command line, apart from the 1 that main returns
// when no manager comes of the file.
int Usage(const char* program)
{
    fprintf(stderr, "usage: %s FILE [--at S...] [--stats A B]\n", program);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args[1].startsWith("--"))
        return Usage(argv[0]);
    const QString path = args[1];
    QList<double> times;
    bool withStats = false;
    double start = 0;
    double end = 0;
    // The branches move i past the words they use. With FILE --at 1 2.5 --stats 0 10, --at at
    // index 2 takes 3 and 4, the loop steps to --stats at 5, and that takes 6 and 7.
    for (int i = 2; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == "--at") {
            // Only a word beginning with two dashes ends the list, so -1 is read as a number. A
            // repeated --at adds to the same list.
            while (i + 1 < args.size() && !args[i + 1].startsWith("--")) {
                times << args[++i].toDouble(&ok);
                if (!ok)
                    return Usage(argv[0]);
            }
        } else if (args[i] == "--stats" && i + 2 < args.size()) {
            // The second conversion needs its own flag, or a good end would hide a bad start. With
            // fewer than two words behind it, --stats falls through to the usage message.
            bool endOk = false;
            start = args[++i].toDouble(&ok);
            end = args[++i].toDouble(&endOk);
            if (!ok || !endOk)
                return Usage(argv[0]);
            withStats = true;
        } else {
            return Usage(argv[0]);
        }
    }

    QJsonObject result{{"path", path}};
    // A null result is no early exit: the JSON is still printed, with created false and without
    // the sensor entries.
    std::unique_ptr<Varnesk::ActionDataManager> manager(Varnesk::ActionDataManager::CreateInstance(path));
    result["created"] = bool(manager);
    if (manager) {
        result["lastTimeStamp"] = double(manager->GetLastTimeStamp());
        QJsonObject series{{"gnss", manager->GetGpsSensorData().size()}};
        const QList<QPair<Varnesk::SensorType, QString>> kinds = {
            {Varnesk::STGyroscope, "gyroscope"}, {Varnesk::STPressure, "pressure"},
            {Varnesk::STMagnetometer, "magnetometer"}, {Varnesk::STAccelerometer, "accelerometer"},
            {Varnesk::STHeartRate, "heartRate"}};
        for (const auto& kind : kinds) {
            // The whole list is walked once for each kind, and a kind without samples still gets
            // its entry, as 0.
            int count = 0;
            for (const Varnesk::SensorData* sample : manager->AllData())
                count += sample->Type == kind.first ? 1 : 0;
            series[kind.second] = count;
        }
        result["allData"] = manager->AllData().size();
        result["series"] = series; // GNSS as stored; the others as the time-sorted list holds them
        QJsonArray at;
        for (double seconds : qAsConst(times)) {
            // A new object for each time keeps values of one lookup out of the next. The entry is
            // added even when the lookup fails, so ok must be checked before its values are used.
            KVSkinLib::CamData data;
            const bool ok = manager->GetActionData(seconds, data);
            QJsonObject entry = Values(data);
            entry["seconds"] = seconds;
            entry["ok"] = ok;
            at.append(entry);
        }
        if (!times.isEmpty())
            result["at"] = at;
        if (withStats) {
            KVSkinLib::CamDataStats stats;
            const bool ok = manager->GetActionDataStats(start, end, stats);
            // The asked range and ok are written in either case, so a failed range can still be
            // recognised.
            QJsonObject entry = ok ? Statistics(stats) : QJsonObject();
            entry["start"] = start;
            entry["end"] = end;
            entry["ok"] = ok;
            result["stats"] = entry;
        }
    }
    Varnesk::VideoFilesManager::Release();
    printf("%s", QJsonDocument(result).toJson(QJsonDocument::Indented).constData());
    // The status tells only whether a manager was created; a failed lookup or range shows in its
    // ok field alone.
    return manager ? 0 : 1;
}
