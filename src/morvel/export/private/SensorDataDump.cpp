#include "SensorDataDump.h"

#include "ActionData.h"
#include "ExportControl.h"
#include "FileCommit.h"
#include "Logger.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <json/value.h>
#include <json/writer.h>

#include <string>

namespace Varnesk {

namespace {

// How many samples go into the dump between two looks at a stop: a long ride holds some
// hundred thousand, and a look costs an atomic read.
constexpr int KDumpSamplesPerStopCheck = 4096;

Json::Value FiniteOrNull(double value)
{
    return Utils::Math::IsFinite(value) ? Json::Value(value) : Json::Value();
}

Json::Value VectorValue(int x, int y, int z)
{
    Json::Value vector(Json::arrayValue);
    vector.append(x);
    vector.append(y);
    vector.append(z);
    return vector;
}

Json::Value FixModeText(qint32 mode)
{
    switch (mode) {
    case GpsFixNotSeen:
        return "NotSeen";
    case GpsFixNone:
        return "NoFix";
    case GpsFix2D:
        return "2D";
    case GpsFix3D:
        return "3D";
    default:
        return Json::Value();
    }
}

std::string StyledJson(const Json::Value& root)
{
    // The styled writer is deprecated in favour of the builder, whose output differs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

} // namespace

bool SensorDataDump::Write(const ActionDataManager& data, const QString& videoPath, const QString& jsonPath,
                           const ExportControl* control)
{
    LOG_TRACE(QString("SensorDataExporter::ExportActionDataToJSON from video file %1 to json file %2.")
                  .arg(videoPath, jsonPath));
    Json::Value root;
    Json::Value record;
    bool haveTimeStamp = false;
    quint32 timeStamp = 0;
    int count = 0;
    for (const SensorData* sample : data.AllData()) {
        if (++count % KDumpSamplesPerStopCheck == 0 && StopRequested(control))
            return false;
        if (!haveTimeStamp || sample->TimeStamp != timeStamp) {
            if (!record.empty())
                root.append(record);
            record = Json::Value();
            haveTimeStamp = true;
            timeStamp = sample->TimeStamp;
            record["offset_msecs"] = Json::UInt(timeStamp);
        }
        switch (sample->Type) {
        case STGyroscope: {
            const auto* gyroscope = static_cast<const GyroscopeSensorData*>(sample);
            record["gyro_degsec"] = VectorValue(gyroscope->X, gyroscope->Y, gyroscope->Z);
            break;
        }
        case STPressure:
            record["pressure_pa"] = static_cast<const PressureSensorData*>(sample)->Value;
            break;
        case STMagnetometer: {
            const auto* magnetometer = static_cast<const MagnetometerSensorData*>(sample);
            record["magnet_micT"] = VectorValue(magnetometer->X, magnetometer->Y, magnetometer->Z);
            break;
        }
        case STAccelerometer: {
            const auto* accelerometer = static_cast<const AccelerometerSensorData*>(sample);
            record["accel_mg"] = VectorValue(accelerometer->X, accelerometer->Y, accelerometer->Z);
            break;
        }
        case STGnss: {
            const GpsData& fix = static_cast<const GpsSensorData*>(sample)->Data;
            Json::Value gnss(Json::objectValue);
            gnss["time_secs"] = FiniteOrNull(fix.Time);
            gnss["mode"] = FixModeText(fix.FixMode);
            gnss["speed_mps"] = FiniteOrNull(fix.Speed);
            gnss["alt_m"] = FiniteOrNull(fix.Altitude);
            gnss["lat_deg"] = FiniteOrNull(fix.Latitude);
            gnss["lon_deg"] = FiniteOrNull(fix.Longitude);
            gnss["track_deg"] = FiniteOrNull(fix.Track);
            record["gnss"] = gnss;
            break;
        }
        case STHeartRate:
            record["heart_rate"] = Json::UInt(static_cast<const HeartRateSensorData*>(sample)->Value);
            break;
        default:
            LOG_WARNING(QString("Exporting sensor data for %1: unknown sensor type.").arg(videoPath));
            break;
        }
    }
    if (!record.empty())
        root.append(record);

    const std::string text = StyledJson(root);
    // Written beside its name and renamed over it once whole and on the disk: a dump that
    // cannot be written whole leaves the earlier one (or none) in place, also after a power cut.
    FileCommit dump(jsonPath);
    QString error;
    QFile file;
    if (dump.Create(&error)) {
        file.setFileName(dump.PartialPath());
        if (!file.open(QIODevice::WriteOnly))
            error = file.errorString();
    }
    if (!file.isOpen()) {
        LOG_ERROR(QString("Exporting sensor data for %1: failed to create JSON file %2: %3")
                      .arg(videoPath, jsonPath, error));
        return false;
    }
    // A failed flush or close can mean that buffered data never reached the file.
    bool written = file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.flush();
    error = file.errorString();
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    bool stopped = false;
    const auto mayRename = [control, &stopped]() { return !(stopped = StopRequested(control)); };
    if (!written || !dump.Commit(FileCommit::Mode::Replace, &error, mayRename)) {
        if (stopped) {
            LOG_TRACE(QString("Exporting sensor data for %1: stopped before the dump %2 was in place.")
                          .arg(videoPath, jsonPath));
        } else {
            LOG_ERROR(QString("Exporting sensor data for %1: failed to write JSON file %2: %3")
                          .arg(videoPath, jsonPath, error));
        }
        return false;
    }
    return true;
}

bool SensorDataDump::WriteIntoLogs(const ActionDataManager& data, const QString& videoPath, const QString& logsPath,
                                   const QString& dateFolder, const ExportControl* control)
{
    if (logsPath.isEmpty())
        return true;
    // Only inside the library's logs folder as it is: a library whose folders are missing
    // (its disk not mounted) is not written into.
    if (!QFileInfo(logsPath).isDir()) {
        LOG_WARNING(QString("Exporting sensor data: the library's logs folder %1 is not there, so no sensor dump.")
                        .arg(logsPath));
        return true;
    }
    QString dumpFolder = logsPath + QDir::separator() + dateFolder;
    const bool dayFolderThere = QFileInfo(dumpFolder).isDir();
    const bool jsonPathCreated = dayFolderThere || QDir(logsPath).mkdir(dateFolder);
    LOG_ASSERT(jsonPathCreated);
    // A day's folder made here is on the disk before the dump that goes into it.
    if (jsonPathCreated && !dayFolderThere)
        FileCommit::FlushFolder(logsPath);
    if (!jsonPathCreated)
        dumpFolder = logsPath;
    const QString base = QFileInfo(videoPath).fileName().section(QLatin1Char('.'), 0, 0);
    return Write(data, videoPath, QDir(dumpFolder).absoluteFilePath(base + ".log"), control);
}

} // namespace Varnesk
