#include "SensorDataExporter.h"

#include "ActionData.h"
#include "FileCommit.h"
#include "ImageExifReader.h"
#include "JobGuard.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "ProgressDialog.h"
#include "ProgressPicture.h"
#include "Utils.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QSet>
#include <QWidget>
#include <QXmlStreamWriter>
#include <QtConcurrent/QtConcurrentMap>

#include <json/value.h>
#include <json/writer.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace Varnesk {

namespace {

const char KGpxNamespace[] = "http://www.topografix.com/GPX/1/1";
const char KGpxSchemaDocument[] = "http://www.topografix.com/GPX/1/1/gpx.xsd";
const char KSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
const char KKmlNamespace[] = "http://www.opengis.net/kml/2.2";

// Name choice of every export in the process goes through this lock, so that two tasks
// never settle on the same free name.
QMutex& FreeNameLock()
{
    static QMutex lock;
    return lock;
}

// The names chosen by the tasks of this process whose documents are not in place yet: taken
// for the next choice as a file is. Guarded by FreeNameLock.
QSet<QString>& ChosenNames()
{
    static QSet<QString> names;
    return names;
}

// `first`, else numbered(1), numbered(2) and so on: the first name that no file (nor folder)
// holds and that is not in `taken`.
QString FirstFreeName(const QString& first, const std::function<QString(int)>& numbered, const QSet<QString>& taken)
{
    QString path = first;
    for (int n = 1; QFileInfo::exists(path) || taken.contains(path); ++n)
        path = numbered(n);
    return path;
}

QString FreeKmlPath(const QString& dir, const QString& baseName, const QString& suffix, const QSet<QString>& taken)
{
    const QString stem = dir + QDir::separator() + baseName;
    return FirstFreeName(stem + QString("_%1.kml").arg(suffix),
                         [&stem, &suffix](int n) { return stem + QString("_%1(%2).kml").arg(suffix).arg(n); }, taken);
}

QString FreeGpxPath(const QString& dir, const QString& baseName, const QSet<QString>& taken)
{
    const QString stem = dir + QDir::separator() + baseName;
    return FirstFreeName(stem + ".gpx", [&stem](int n) { return stem + QString("(%1).gpx").arg(n); }, taken);
}

// One exported document, written so that a power cut never leaves it empty or cut under its
// name: into a hidden file beside the name, which takes the name only once it is whole and on
// the disk (FileCommit). The name stays chosen, for the other tasks, until the document is in
// place or dropped; made under FreeNameLock, ended without it.
class Document
{
public:
    explicit Document(const QString& path)
        : m_path(path)
        , m_commit(path)
    {
        ChosenNames().insert(m_path);
    }
    ~Document()
    {
        m_file.close();
        m_commit.Discard();
        QMutexLocker locker(&FreeNameLock());
        ChosenNames().remove(m_path);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    QString Path() const { return m_path; }
    QFile& File() { return m_file; }

    // The hidden file, open for writing. False, with the reason in *error, when it cannot be made.
    bool Open(QString* error)
    {
        if (!m_commit.Create(error))
            return false;
        m_file.setFileName(m_commit.PartialPath());
        if (m_file.open(QIODevice::WriteOnly))
            return true;
        *error = m_file.errorString();
        m_commit.Discard();
        return false;
    }
    // Into its name, which nothing may hold by now. False, with the reason in *error, when it
    // cannot be: the hidden file is gone then.
    bool Commit(QString* error) { return m_commit.Commit(FileCommit::Mode::KeepExisting, error); }

private:
    QString m_path;
    FileCommit m_commit;
    QFile m_file;
};

void SetUpWriter(QXmlStreamWriter& writer)
{
    writer.setCodec("UTF-8");
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(-1); // one tab per level
}

// A number with a fixed count of decimals, in the C locale whatever the user's; never "-0".
QString FixedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith('-') && text.count('0') == text.size() - 2)
        text.remove(0, 1);
    return text;
}

// Degrees to 7 decimals (about a centimetre): finer than a receiver's fix, and no digits of
// the binary fraction's noise.
QString Degrees(double value)
{
    return FixedNumber(value, 7);
}

// Metres to the centimetre.
QString Metres(double value)
{
    return FixedNumber(value, 2);
}

QString KmlCoordinates(double longitude, double latitude, double altitude, bool withAltitude)
{
    return withAltitude ? QString("%1,%2,%3").arg(Degrees(longitude), Degrees(latitude), Metres(altitude))
                        : QString("%1,%2").arg(Degrees(longitude), Degrees(latitude));
}

// The UTC date and time of a GNSS time to the millisecond as yyyy-MM-ddThh:mm:ss.zzz; empty for
// a time that is not a normal number or whose date falls outside the four-digit years.
QString UtcMilliseconds(double seconds)
{
    if (!Utils::Math::IsNormal(seconds))
        return QString();
    static const double first = double(QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    static const double end = double(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    const double milliseconds = std::round(seconds * 1000.0);
    if (!(milliseconds >= first && milliseconds < end))
        return QString();
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
    const QDate date = time.date();
    const QTime clock = time.time();
    const QChar zero('0');
    return QString("%1-%2-%3T%4:%5:%6.%7")
        .arg(date.year(), 4, 10, zero)
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero)
        .arg(clock.hour(), 2, 10, zero)
        .arg(clock.minute(), 2, 10, zero)
        .arg(clock.second(), 2, 10, zero)
        .arg(clock.msec(), 3, 10, zero);
}

// Completes a document: true when neither the writer nor the file reported an error.
bool FinishFile(QXmlStreamWriter& writer, QFile& file)
{
    bool ok = !writer.hasError() && file.flush();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

// A receiver without a fix reports latitude and longitude 0 (and holds its clock): such a
// sample is no place, and drawn it would pull the track to the Gulf of Guinea. A fix at
// exactly 0,0 is kept.
bool IsNullPosition(const GpsData& fix)
{
    return (fix.FixMode == GpsFixNotSeen || fix.FixMode == GpsFixNone) && fix.Latitude == 0.0 && fix.Longitude == 0.0;
}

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

SensorDataExporter::ExportSensorDataWrapper::ExportSensorDataWrapper(SensorDataExporter* exporter,
                                                                     const QString& dir)
    : m_exporter(exporter)
    , m_dir(dir)
{
}

bool SensorDataExporter::ExportSensorDataWrapper::operator()(const MediaFile& media) const
{
    return m_exporter->ExportData(media, m_dir);
}

SensorDataExporter::SensorDataExporter(QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
{
    m_progressDialog = new ProgressDialog(nullptr);
    m_picture = new ProgressPicture(this);
    connect(m_picture, &ProgressPicture::Ready, this, [this](const QImage& picture) {
        if (!m_canceled)
            m_progressDialog->SetPicture(picture);
    });
    m_progressDialog->SetTitle(tr("EXPORTING GPS DATA", "FL_CR_005_12_1"));
    m_progressDialog->SetDescriptionText(QString());

    connect(m_progressDialog, &ProgressDialog::Canceled, this, &SensorDataExporter::OnExportCanceled);
    connect(&m_futureWatcher, &QFutureWatcher<bool>::progressValueChanged, this, &SensorDataExporter::OnProgressValueChanged);
    connect(&m_futureWatcher, &QFutureWatcher<bool>::resultReadyAt, this, &SensorDataExporter::ExportResultReadyAt);
    connect(&m_futureWatcher, &QFutureWatcher<bool>::finished, this, &SensorDataExporter::ExportFinished);
}

SensorDataExporter::~SensorDataExporter()
{
    // The tasks use this exporter: they end before it goes.
    m_futureWatcher.disconnect(this);
    JobGuard::End(m_futureWatcher, JobGuard::Wait);
    delete m_progressDialog;
}

void SensorDataExporter::ExportKmlFiles(const MediaFileList& media, const QString& dir)
{
    if (media.isEmpty())
        return;
    if (IsWorkInProgress()) {
        LOG_WARNING(QString("SensorDataExporter: an export is still running; %1 media to export into %2 are refused.")
                        .arg(media.size())
                        .arg(dir));
        if (m_canceled)
            return;
        m_progressDialog->show();
        m_progressDialog->raise();
        m_progressDialog->activateWindow();
        return;
    }
    LOG_TRACE(QString("SensorDataExporter::ExportKmlFiles: %1 media into %2.").arg(media.size()).arg(dir));

    m_canceled = false;
    m_totalCount = media.size();
    m_exportedCount = 0;
    m_failedCount = 0;
    m_destinationFolder = dir;
    m_media = media;
    {
        QMutexLocker locker(&m_producedFilesLock);
        m_producedFiles.clear();
    }

    m_progressDialog->ResetState();
    m_progressDialog->SetRange(0, m_totalCount);
    m_progressDialog->SetValue(0);
    ShowExportingStatus();
    UpdateProgressThumbnail(0);
    m_progressDialog->ShowCenteredTo(m_dialogParent);

    m_futureWatcher.setFuture(QtConcurrent::mapped(m_media, ExportSensorDataWrapper(this, dir)));
}

bool SensorDataExporter::IsWorkInProgress() const
{
    return m_futureWatcher.isRunning();
}

bool SensorDataExporter::ExportData(const MediaFile& media, const QString& dir)
{
    const MediaFile& file = media;
    LOG_ASSERT(!file.GetFiles().isEmpty());
    const QStringList files = file.GetFiles();
    if (files.isEmpty())
        return false;

    const MediaFileType type = file.GetType();
    if (IsVideoType(type)) {
        QString logsPath;
        if (const OstrelMorvelSettings* settings = OstrelMorvelSettings::Current())
            logsPath = settings->LogsPath();
        else
            LOG_WARNING("Exporting sensor data: no settings, so no sensor dump.");
        const QString dateFolder = QLocale::c().toString(QDate::currentDate(), "yyyyMMdd");
        return ExportVideoData(files.first(), dir, logsPath, dateFolder);
    }
    if (type == MFTPhoto || IsPhotoSeriesType(type)) {
        bool written = false;
        ExportPhotoDocument(files, dir, &written);
        // A photo without a position leaves out only its line: the media got its document.
        return written;
    }
    LOG_WARNING("Exporting sensor data: unknown file type.");
    return false;
}

bool SensorDataExporter::ExportVideoData(const QString& videoPath, const QString& dir, const QString& logsPath,
                                         const QString& dateFolder)
{
    LOG_TRACE(QString("SensorDataExporter::ExportVideoData from video file %1 to directory %2.").arg(videoPath, dir));
    const std::unique_ptr<ActionDataManager> data(ActionDataManager::CreateInstance(videoPath));
    if (!data) {
        LOG_ERROR(QString("Could not read action data buffer from %1!").arg(videoPath));
        return false;
    }

    const QString base = QFileInfo(videoPath).fileName().section(QLatin1Char('.'), 0, 0);
    std::unique_ptr<Document> path;
    std::unique_ptr<Document> points;
    std::unique_ptr<Document> gpx;
    {
        QMutexLocker locker(&FreeNameLock());
        path = std::make_unique<Document>(FreeKmlPath(dir, base, "path", ChosenNames()));
        points = std::make_unique<Document>(FreeKmlPath(dir, base, "points", ChosenNames()));
        gpx = std::make_unique<Document>(FreeGpxPath(dir, base, ChosenNames()));
    }
    const std::array<Document*, 3> documents = {path.get(), points.get(), gpx.get()};
    for (Document* document : documents) {
        QString error;
        if (!document->Open(&error)) {
            LOG_ERROR(QString("SensorDataExporter::ExportVideoData: could not open file: %1: %2")
                          .arg(document->Path(), error));
            return false;
        }
    }
    QFile& pathFile = path->File();
    QFile& pointsFile = points->File();
    QFile& gpxFile = gpx->File();

    QXmlStreamWriter pathWriter(&pathFile);
    QXmlStreamWriter pointsWriter(&pointsFile);
    QXmlStreamWriter gpxWriter(&gpxFile);
    WriteKmlPrologue(pathWriter, true);
    WriteKmlPrologue(pointsWriter, false);
    WriteGpxPrologue(gpxWriter);

    for (const GpsSensorData& sample : data->GetGpsSensorData()) {
        const GpsData& fix = sample.Data;
        if (!Utils::Math::IsFinite(fix.Latitude) || !Utils::Math::IsFinite(fix.Longitude) || IsNullPosition(fix))
            continue;
        const QString time = UtcMilliseconds(fix.Time);

        gpxWriter.writeStartElement("trkpt");
        gpxWriter.writeAttribute("lat", Degrees(fix.Latitude));
        gpxWriter.writeAttribute("lon", Degrees(fix.Longitude));
        const bool elevation = fix.FixMode == GpsFix3D && Utils::Math::IsFinite(fix.Altitude);
        gpxWriter.writeTextElement("ele", Metres(elevation ? fix.Altitude : 0.0));
        if (!time.isEmpty())
            gpxWriter.writeTextElement("time", QString("%1Z").arg(time));
        gpxWriter.writeEndElement();

        const bool withAltitude = Utils::Math::IsFinite(fix.Altitude);
        const QString coordinates = KmlCoordinates(fix.Longitude, fix.Latitude, fix.Altitude, withAltitude);
        pointsWriter.writeCharacters("\t\t");
        pointsWriter.writeStartElement("Placemark");
        if (!time.isEmpty()) {
            pointsWriter.writeStartElement("TimeStamp");
            pointsWriter.writeTextElement("when", QString("%1Z").arg(time));
            pointsWriter.writeEndElement();
        }
        pointsWriter.writeStartElement("Point");
        pointsWriter.writeTextElement("coordinates", coordinates);
        pointsWriter.writeEndElement();
        pointsWriter.writeEndElement();
        pointsWriter.writeCharacters("\n");

        pathWriter.writeCharacters(QString("\t\t\t\t\t%1\n").arg(coordinates));
    }

    WriteKmlEpilogue(pathWriter, true);
    WriteKmlEpilogue(pointsWriter, false);
    WriteGpxEpilogue(gpxWriter);
    const bool pathDone = FinishFile(pathWriter, pathFile);
    const bool pointsDone = FinishFile(pointsWriter, pointsFile);
    const bool gpxDone = FinishFile(gpxWriter, gpxFile);
    if (!pathDone || !pointsDone || !gpxDone) {
        LOG_ERROR(QString("SensorDataExporter::ExportVideoData: could not write the documents of %1 into %2.")
                      .arg(videoPath, dir));
        return false;
    }
    // All three or none: the ones in place already go again when one cannot be put in place.
    QStringList placed;
    for (Document* document : documents) {
        QString error;
        if (!document->Commit(&error)) {
            LOG_ERROR(QString("SensorDataExporter::ExportVideoData: could not put file in place: %1: %2")
                          .arg(document->Path(), error));
            for (const QString& done : qAsConst(placed))
                QFile::remove(done);
            return false;
        }
        placed << document->Path();
    }

    {
        QMutexLocker locker(&m_producedFilesLock);
        m_producedFiles << QFileInfo(gpx->Path()).fileName() << QFileInfo(path->Path()).fileName()
                        << QFileInfo(points->Path()).fileName();
    }

    if (logsPath.isEmpty())
        return true;
    QString dumpFolder = logsPath + QDir::separator() + dateFolder;
    // Only inside the library's logs folder as it is: a library whose folders are missing
    // (its disk not mounted) is not written into.
    if (!QFileInfo(logsPath).isDir()) {
        LOG_WARNING(QString("Exporting sensor data: the library's logs folder %1 is not there, so no sensor dump.")
                        .arg(logsPath));
        return true;
    }
    const bool dayFolderThere = QFileInfo(dumpFolder).isDir();
    const bool jsonPathCreated = dayFolderThere || QDir(logsPath).mkdir(dateFolder);
    LOG_ASSERT(jsonPathCreated);
    // A day's folder made here is on the disk before the dump that goes into it.
    if (jsonPathCreated && !dayFolderThere)
        FileCommit::FlushFolder(logsPath);
    if (!jsonPathCreated)
        dumpFolder = logsPath;
    return ExportActionDataToJSON(videoPath, QDir(dumpFolder).absoluteFilePath(base + ".log"));
}

bool SensorDataExporter::ExportPhotoData(const QStringList& photoPaths, const QString& dir)
{
    bool written = false;
    return ExportPhotoDocument(photoPaths, dir, &written);
}

bool SensorDataExporter::ExportPhotoDocument(const QStringList& photoPaths, const QString& dir, bool* written)
{
    *written = false;
    if (photoPaths.isEmpty()) {
        LOG_WARNING("Photo files list empty!");
        return false;
    }
    const QString base = QFileInfo(photoPaths.first()).fileName().section(QLatin1Char('.'), 0, 0);
    std::unique_ptr<Document> document;
    {
        QMutexLocker locker(&FreeNameLock());
        document = std::make_unique<Document>(FreeKmlPath(dir, base, "", ChosenNames()));
    }
    QString error;
    if (!document->Open(&error)) {
        LOG_WARNING(QString("SensorDataExporter::ExportPhotoData: could not create file: %1: %2")
                        .arg(document->Path(), error));
        return false;
    }

    QXmlStreamWriter writer(&document->File());
    WriteKmlPrologue(writer, true);
    bool result = true;
    for (const QString& photo : photoPaths) {
        if (!WritePhotoGPSCoords(writer, photo))
            result = false;
    }
    WriteKmlEpilogue(writer, true);
    if (!FinishFile(writer, document->File()) || !document->Commit(&error)) {
        LOG_WARNING(QString("SensorDataExporter::ExportPhotoData: could not write file: %1").arg(document->Path()));
        return false;
    }
    *written = true;
    return result;
}

QString SensorDataExporter::GetKmlFilePath(const QString& dir, const QString& baseName, const QString& suffix)
{
    return FreeKmlPath(dir, baseName, suffix, {});
}

QString SensorDataExporter::GetGpxFilePath(const QString& dir, const QString& baseName)
{
    return FreeGpxPath(dir, baseName, {});
}

void SensorDataExporter::WriteGpxPrologue(QXmlStreamWriter& writer)
{
    SetUpWriter(writer);
    writer.writeStartDocument("1.0");
    writer.writeStartElement("gpx");
    writer.writeAttribute("version", "1.1");
    writer.writeAttribute("creator", "Korvane");
    writer.writeAttribute("xsi:schemaLocation", QString("%1 %2").arg(KGpxNamespace, KGpxSchemaDocument));
    writer.writeAttribute("xmlns", KGpxNamespace);
    writer.writeAttribute("xmlns:xsi", KSchemaInstanceNamespace);
    writer.writeStartElement("metadata");
    writer.writeTextElement("name", "Activity");
    writer.writeEndElement();
    writer.writeStartElement("trk");
    writer.writeTextElement("name", "Recording");
    writer.writeStartElement("trkseg");
}

void SensorDataExporter::WriteGpxEpilogue(QXmlStreamWriter& writer)
{
    writer.writeEndElement(); // trkseg
    writer.writeEndElement(); // trk
    writer.writeEndElement(); // gpx
    writer.writeEndDocument();
}

void SensorDataExporter::WriteKmlPrologue(QXmlStreamWriter& writer, bool isPath)
{
    SetUpWriter(writer);
    writer.writeStartDocument("1.0");
    writer.writeStartElement("kml");
    writer.writeAttribute("xmlns", KKmlNamespace);
    writer.writeStartElement("Document");
    writer.writeTextElement("name", isPath ? "Path" : "Points");
    writer.writeTextElement("description", "Korvane Ostrel Morvel exporter");
    if (isPath) {
        writer.writeStartElement("Style");
        writer.writeAttribute("id", "yellowLineGreenPoly");
        writer.writeStartElement("LineStyle");
        writer.writeTextElement("color", "ffbdd731");
        writer.writeTextElement("width", "5");
        writer.writeEndElement();
        writer.writeStartElement("PolyStyle");
        writer.writeTextElement("color", "7ff1f1f1");
        writer.writeEndElement();
        writer.writeEndElement(); // Style
        writer.writeStartElement("Placemark");
        writer.writeTextElement("name", "Exported path");
        writer.writeTextElement("description", "Korvane Ostrel Morvel export");
        writer.writeTextElement("styleUrl", "#yellowLineGreenPoly");
        writer.writeStartElement("LineString");
        writer.writeTextElement("extrude", "1");
        writer.writeTextElement("tessellate", "0");
        writer.writeTextElement("altitudeMode", "absolute");
        writer.writeStartElement("coordinates");
    }
    writer.writeCharacters("\n");
}

void SensorDataExporter::WriteKmlEpilogue(QXmlStreamWriter& writer, bool isPath)
{
    if (isPath) {
        writer.writeCharacters("\t\t\t\t");
        writer.writeEndElement(); // coordinates
        writer.writeEndElement(); // LineString
        writer.writeEndElement(); // Placemark
    }
    writer.writeCharacters("\t");
    writer.writeEndElement(); // Document
    writer.writeEndElement(); // kml
    writer.writeEndDocument();
}

bool SensorDataExporter::WritePhotoGPSCoords(QXmlStreamWriter& writer, const QString& photoPath)
{
    const ImageExifReader reader(photoPath);
    if (!reader.HasExifData())
        return false;
    double longitude = 0;
    double latitude = 0;
    if (!reader.GetGPSCoordinates(longitude, latitude))
        return false;
    double altitude = 0;
    const bool withAltitude = reader.GetGPSAltitude(altitude);
    writer.writeCharacters(QString("\t\t\t\t\t%1\n").arg(KmlCoordinates(longitude, latitude, altitude, withAltitude)));
    return true;
}

bool SensorDataExporter::ExportActionDataToJSON(const QString& videoPath, const QString& jsonPath)
{
    LOG_TRACE(QString("SensorDataExporter::ExportActionDataToJSON from video file %1 to json file %2.")
                  .arg(videoPath, jsonPath));
    const std::unique_ptr<ActionDataManager> data(ActionDataManager::CreateInstance(videoPath));
    if (!data) {
        LOG_ERROR(QString("Could not read action data buffer from %1!").arg(videoPath));
        return false;
    }

    Json::Value root;
    Json::Value record;
    bool haveTimeStamp = false;
    quint32 timeStamp = 0;
    for (const SensorData* sample : data->AllData()) {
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
    if (!written || !dump.Commit(FileCommit::Mode::Replace, &error)) {
        LOG_ERROR(QString("Exporting sensor data for %1: failed to write JSON file %2: %3")
                      .arg(videoPath, jsonPath, error));
        return false;
    }
    return true;
}

void SensorDataExporter::OnExportCanceled()
{
    LOG_ACTION("SensorDataExporter: export canceled.");
    if (m_futureWatcher.isRunning()) {
        // Media not begun are skipped; the running ones end on their threads: the window does
        // not wait for them (their card may answer slowly).
        m_canceled = true;
        m_futureWatcher.cancel();
    }
    m_progressDialog->close();
}

void SensorDataExporter::OnProgressValueChanged(int value)
{
    if (m_canceled)
        return;
    const int index = value - m_futureWatcher.progressMinimum();
    if (index >= 0 && index < m_media.size())
        UpdateProgressThumbnail(index);
}

void SensorDataExporter::ExportResultReadyAt(int index)
{
    ++m_exportedCount;
    if (!m_futureWatcher.resultAt(index))
        ++m_failedCount;
    m_progressDialog->SetValue(m_exportedCount);
    ShowExportingStatus();
}

void SensorDataExporter::ExportFinished()
{
    // A cancelled export ends here too, its dialog closed: the dialog is left as a finished
    // export leaves it, for whoever shows it next.
    QStringList produced;
    {
        QMutexLocker locker(&m_producedFilesLock);
        produced = m_producedFiles;
    }
    // Only what is there to select.
    QStringList existing;
    const QDir folder(m_destinationFolder);
    for (const QString& name : produced) {
        if (QFileInfo::exists(folder.filePath(name)))
            existing << name;
    }
    m_progressDialog->SetShowInFileManager(m_destinationFolder, existing);
    if (m_failedCount > 0) {
        m_progressDialog->SetStatusText(tr("%1 of %2 media could not be exported.", "9c3e6f0a-2b7d-4e85-a1c4-5d8f7b2e6a13")
                                            .arg(m_failedCount)
                                            .arg(m_totalCount));
    }
    m_progressDialog->SetFinishedState();
    LOG_TRACE(QString("SensorDataExporter: export into %1 finished: %2 of %3 media done, %4 could not be exported.")
                  .arg(m_destinationFolder)
                  .arg(m_exportedCount)
                  .arg(m_totalCount)
                  .arg(m_failedCount));
}

void SensorDataExporter::UpdateProgressThumbnail(int index)
{
    if (index < 0 || index >= m_media.size())
        return;
    const QStringList files = m_media.at(index).GetFiles();
    if (files.isEmpty())
        return;
    const MediaFileType type = m_media.at(index).GetType();
    if (IsVideoType(type))
        m_picture->RequestVideo(files.first(), 0.5);
    else if (type == MFTPhoto || type == MFTPhotoBurst)
        m_picture->RequestPhoto(files.first(), ProgressDialog::KThumbnailSize);
}

void SensorDataExporter::ShowExportingStatus()
{
    m_progressDialog->SetStatusText(tr("Exporting", "FL_CR_005_12_02")
                                    + QString(" %1/%2").arg(m_exportedCount).arg(m_totalCount));
}

} // namespace Varnesk
