#include "SensorDataExporter.h"

#include "ActionData.h"
#include "ExportControl.h"
#include "ExportFailureText.h"
#include "FileCommit.h"
#include "ImageExifReader.h"
#include "JobGuard.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "ProgressDialog.h"
#include "ProgressPicture.h"
#include "Utils.h"
#include "private/ExportDocument.h"
#include "private/SensorDataDump.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <QXmlStreamWriter>
#include <QtConcurrent/QtConcurrentMap>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>

namespace Varnesk {

namespace {

// How many GNSS samples go into the documents between two looks at a stop: a long ride
// holds some tens of thousands, and a look costs an atomic read.
constexpr int KSamplesPerStopCheck = 1024;

const char KGpxNamespace[] = "http://www.topografix.com/GPX/1/1";
const char KGpxSchemaDocument[] = "http://www.topografix.com/GPX/1/1/gpx.xsd";
const char KSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
const char KKmlNamespace[] = "http://www.opengis.net/kml/2.2";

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

} // namespace

const int SensorDataExporter::KStopWaitMs = 1000;

// What the jobs of one export share with their exporter. The jobs hold it (and their own copy
// of the media list), so that a job still held by a device that stopped answering touches
// nothing of an exporter gone meanwhile. The exporter fills it before the first job starts.
struct SensorDataExporter::Jobs
{
    // The export's stop request, and the decision between a stop and a media's documents
    // taking their names.
    ExportControlPtr control = std::make_shared<ExportControl>();
    // Each media's job is a step of it: the exporter's end waits for the steps under way until
    // its deadline, and no step begins after it.
    JobTicketPtr ticket = std::make_shared<JobTicket>();
    QString dir;
    QString logsPath;   // the library's logs folder as the export began; empty: no dumps
    QString dateFolder; // the day's folder of the dumps in it

    std::mutex mutex;
    // How the media that were begun ended: with all their documents, without (a failure),
    // or stopped by a cancel; and the names of the track documents put in place.
    int exported = 0;
    int failed = 0;
    int stopped = 0;
    QStringList produced;
};

SensorDataExporter::SensorDataExporter(QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , _dialogParent(dialogParent)
    , _stopDeadline(new QTimer(this))
{
    // A child of the window, so that it goes with the window's close as the program ends
    // (a dialog without a parent would keep the program running).
    _progressDialog = new ProgressDialog(dialogParent);
    _picture = new ProgressPicture(this);
    connect(_picture, &ProgressPicture::Ready, this, [this](const QImage& picture) {
        if (!_canceled && _progressDialog)
            _progressDialog->SetPicture(picture);
    });
    _progressDialog->SetTitle(tr("EXPORTING GPS DATA", "FL_CR_005_12_1"));
    _progressDialog->SetDescriptionText(QString());
    connect(_progressDialog, &ProgressDialog::Canceled, this, &SensorDataExporter::Cancel);
    _stopDeadline->setSingleShot(true);
    connect(_stopDeadline, &QTimer::timeout, this, &SensorDataExporter::OnStopDeadline);
}

SensorDataExporter::~SensorDataExporter()
{
    // The running media stop at their next step and leave none of their documents; the rest
    // never start, and none runs on this thread. A media that does not stop in time is left
    // to end on its own.
    if (_watcher) {
        _watcher->disconnect(this);
        if (_watcher->isRunning()) {
            _jobs->control->Stop();
            EndJobs(KStopWaitMs);
            LogOutcome();
        }
    }
    delete _progressDialog.data();
}

void SensorDataExporter::ExportKmlFiles(const MediaFileList& media, const QString& dir)
{
    if (media.isEmpty())
        return;
    if (IsWorkInProgress()) {
        LOG_WARNING(QString("SensorDataExporter: an export is still running; %1 media to export into %2 are refused.")
                        .arg(media.size())
                        .arg(dir));
        if (_canceled || !_progressDialog)
            return;
        _progressDialog->show();
        _progressDialog->raise();
        _progressDialog->activateWindow();
        return;
    }
    LOG_TRACE(QString("SensorDataExporter::ExportKmlFiles: %1 media into %2.").arg(media.size()).arg(dir));

    _canceled = false;
    _totalCount = media.size();
    _exportedCount = 0;
    _destinationFolder = dir;
    _media = media;
    // This export's own: the jobs of an earlier one left to end on their own keep theirs.
    _jobs = std::make_shared<Jobs>();
    _jobs->dir = dir;
    _jobs->logsPath = LogsPath();
    _jobs->dateFolder = QLocale::c().toString(QDate::currentDate(), "yyyyMMdd");

    if (_progressDialog) {
        _progressDialog->ResetState();
        _progressDialog->SetRange(0, _totalCount);
        _progressDialog->SetValue(0);
        ShowExportingStatus();
        UpdateProgressThumbnail(0);
        _progressDialog->ShowCenteredTo(_dialogParent);
    }

    _watcher = std::make_unique<QFutureWatcher<bool>>();
    connect(_watcher.get(), &QFutureWatcher<bool>::progressValueChanged, this,
            &SensorDataExporter::OnProgressValueChanged);
    connect(_watcher.get(), &QFutureWatcher<bool>::resultReadyAt, this, &SensorDataExporter::ExportResultReadyAt);
    connect(_watcher.get(), &QFutureWatcher<bool>::finished, this, &SensorDataExporter::ExportFinished);
    const std::shared_ptr<Jobs> jobs = _jobs;
    const std::function<bool(const MediaFile&)> job = [jobs](const MediaFile& one) { return ExportMedia(one, *jobs); };
    _watcher->setFuture(QtConcurrent::mapped(_media, job));
}

ProgressDialog* SensorDataExporter::GetProgressDialog() const
{
    return _progressDialog;
}

bool SensorDataExporter::IsWorkInProgress() const
{
    return _watcher && _watcher->isRunning();
}

QString SensorDataExporter::LogsPath()
{
    if (const OstrelMorvelSettings* settings = OstrelMorvelSettings::Current())
        return settings->LogsPath();
    LOG_WARNING("Exporting sensor data: no settings, so no sensor dump.");
    return QString();
}

namespace {

// A document of the export could not be written: the first such failure tells the user why.
void NoteDocumentNotWritten(ExportControl* control, const QString& path)
{
    if (control)
        control->NoteSystemFailure(ExportFailure::Kind::WriteFailed, path, 0);
}

} // namespace

bool SensorDataExporter::ExportMedia(const MediaFile& media, Jobs& jobs)
{
    // Not begun once the export ended (nor counted).
    const JobTicket::Step step(*jobs.ticket);
    if (!step.Entered())
        return false;
    ExportControl* control = jobs.control.get();
    QStringList produced;
    const bool exported = !StopRequested(control)
                          && ExportMediaInto(media, jobs.dir, jobs.logsPath, jobs.dateFolder, control, &produced);
    std::lock_guard<std::mutex> lock(jobs.mutex);
    if (exported) {
        ++jobs.exported;
        jobs.produced << produced;
    } else if (StopRequested(control)) {
        ++jobs.stopped;
    } else {
        ++jobs.failed;
    }
    return exported;
}

bool SensorDataExporter::ExportData(const MediaFile& media, const QString& dir)
{
    return ExportMediaInto(media, dir, LogsPath(), QLocale::c().toString(QDate::currentDate(), "yyyyMMdd"), nullptr,
                           nullptr);
}

bool SensorDataExporter::ExportMediaInto(const MediaFile& media, const QString& dir, const QString& logsPath,
                                         const QString& dateFolder, ExportControl* control,
                                         QStringList* produced)
{
    LOG_ASSERT(!media.GetFiles().isEmpty());
    const QStringList files = media.GetFiles();
    if (files.isEmpty())
        return false;

    const MediaFileType type = media.GetType();
    if (IsVideoType(type))
        return ExportVideo(files.first(), dir, logsPath, dateFolder, control, produced);
    if (type == MFTPhoto || IsPhotoSeriesType(type)) {
        bool written = false;
        ExportPhotoDocument(files, dir, control, &written);
        // A photo without a position leaves out only its line: the media got its document.
        return written;
    }
    LOG_WARNING("Exporting sensor data: unknown file type.");
    return false;
}

bool SensorDataExporter::ExportVideoData(const QString& videoPath, const QString& dir, const QString& logsPath,
                                         const QString& dateFolder)
{
    return ExportVideo(videoPath, dir, logsPath, dateFolder, nullptr, nullptr);
}

bool SensorDataExporter::ExportVideo(const QString& videoPath, const QString& dir, const QString& logsPath,
                                     const QString& dateFolder, ExportControl* control, QStringList* produced)
{
    LOG_TRACE(QString("SensorDataExporter::ExportVideoData from video file %1 to directory %2.").arg(videoPath, dir));
    const std::unique_ptr<ActionDataManager> data(ActionDataManager::CreateInstance(videoPath));
    if (!data) {
        LOG_ERROR(QString("Could not read action data buffer from %1!").arg(videoPath));
        if (control)
            control->NoteSystemFailure(ExportFailure::Kind::SensorDataUnreadable, videoPath, 0);
        return false;
    }
    if (StopRequested(control))
        return false;

    const QString base = QFileInfo(videoPath).fileName().section(QLatin1Char('.'), 0, 0);
    const std::unique_ptr<ExportDocument> path = ExportDocument::Kml(dir, base, "path");
    const std::unique_ptr<ExportDocument> points = ExportDocument::Kml(dir, base, "points");
    const std::unique_ptr<ExportDocument> gpx = ExportDocument::Gpx(dir, base);
    const std::array<ExportDocument*, 3> documents = {path.get(), points.get(), gpx.get()};
    for (ExportDocument* document : documents) {
        QString error;
        if (!document->Open(&error)) {
            LOG_ERROR(QString("SensorDataExporter::ExportVideoData: could not open file: %1: %2")
                          .arg(document->Path(), error));
            NoteDocumentNotWritten(control, document->Path());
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

    int count = 0;
    for (const GpsSensorData& sample : data->GetGpsSensorData()) {
        // A stopped media's documents are dropped with their ExportDocuments.
        if (++count % KSamplesPerStopCheck == 0 && StopRequested(control))
            return false;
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
        NoteDocumentNotWritten(control, gpx->Path());
        return false;
    }
    // All three or none: the ones in place already go again when one cannot be put in place.
    // A stop and the first rename are decided against each other: a stop that came first
    // leaves none, one that comes after lets all three take their names.
    bool stopped = false;
    const std::function<bool()> mayRename = CommitUnlessStopped(control, &stopped);
    QStringList placed;
    for (ExportDocument* document : documents) {
        QString error;
        if (!document->Commit(&error, placed.isEmpty() ? mayRename : std::function<bool()>())) {
            if (stopped) {
                LOG_TRACE(QString("SensorDataExporter::ExportVideoData: stopped: %1").arg(videoPath));
                return false;
            }
            LOG_ERROR(QString("SensorDataExporter::ExportVideoData: could not put file in place: %1: %2")
                          .arg(document->Path(), error));
            NoteDocumentNotWritten(control, document->Path());
            for (const QString& done : qAsConst(placed))
                QFile::remove(done);
            return false;
        }
        placed << document->Path();
    }
    if (produced) {
        *produced << QFileInfo(gpx->Path()).fileName() << QFileInfo(path->Path()).fileName()
                  << QFileInfo(points->Path()).fileName();
    }

    // The documents are the export; the dump beside them is dropped by a stop that comes now.
    if (StopRequested(control))
        return true;
    return SensorDataDump::WriteIntoLogs(*data, videoPath, logsPath, dateFolder, control) || StopRequested(control);
}

bool SensorDataExporter::ExportPhotoData(const QStringList& photoPaths, const QString& dir)
{
    bool written = false;
    return ExportPhotoDocument(photoPaths, dir, nullptr, &written);
}

bool SensorDataExporter::ExportPhotoDocument(const QStringList& photoPaths, const QString& dir,
                                             ExportControl* control, bool* written)
{
    *written = false;
    if (photoPaths.isEmpty()) {
        LOG_WARNING("Photo files list empty!");
        return false;
    }
    const QString base = QFileInfo(photoPaths.first()).fileName().section(QLatin1Char('.'), 0, 0);
    const std::unique_ptr<ExportDocument> document = ExportDocument::Kml(dir, base, "");
    QString error;
    if (!document->Open(&error)) {
        LOG_WARNING(QString("SensorDataExporter::ExportPhotoData: could not create file: %1: %2")
                        .arg(document->Path(), error));
        NoteDocumentNotWritten(control, document->Path());
        return false;
    }

    QXmlStreamWriter writer(&document->File());
    WriteKmlPrologue(writer, true);
    bool result = true;
    for (const QString& photo : photoPaths) {
        if (StopRequested(control))
            return false;
        if (!WritePhotoGPSCoords(writer, photo))
            result = false;
    }
    WriteKmlEpilogue(writer, true);
    bool stopped = false;
    const std::function<bool()> mayRename = CommitUnlessStopped(control, &stopped);
    if (!FinishFile(writer, document->File()) || !document->Commit(&error, mayRename)) {
        if (!stopped) {
            LOG_WARNING(QString("SensorDataExporter::ExportPhotoData: could not write file: %1").arg(document->Path()));
            NoteDocumentNotWritten(control, document->Path());
        }
        return false;
    }
    *written = true;
    return result;
}

QString SensorDataExporter::GetKmlFilePath(const QString& dir, const QString& baseName, const QString& suffix)
{
    return ExportDocument::FreeKmlPath(dir, baseName, suffix);
}

QString SensorDataExporter::GetGpxFilePath(const QString& dir, const QString& baseName)
{
    return ExportDocument::FreeGpxPath(dir, baseName);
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
    const std::unique_ptr<ActionDataManager> data(ActionDataManager::CreateInstance(videoPath));
    if (!data) {
        LOG_ERROR(QString("Could not read action data buffer from %1!").arg(videoPath));
        return false;
    }
    return SensorDataDump::Write(*data, videoPath, jsonPath);
}

void SensorDataExporter::Cancel()
{
    if (IsWorkInProgress() && !_canceled) {
        LOG_ACTION("SensorDataExporter: export canceled.");
        // Media not begun are skipped; the running ones stop at their next step and leave
        // none of their documents. The export ends once they have, or after KStopWaitMs
        // without a media held by a device that stopped answering.
        _canceled = true;
        _jobs->control->Stop();
        _watcher->cancel();
        _stopDeadline->start(KStopWaitMs);
    }
    if (_progressDialog)
        _progressDialog->close();
}

void SensorDataExporter::OnStopDeadline()
{
    if (!IsWorkInProgress())
        return;
    _watcher->disconnect(this);
    EndJobs(0);
    ExportFinished();
}

void SensorDataExporter::EndJobs(int deadlineMs)
{
    if (JobGuard::End(*_watcher, _jobs->ticket, deadlineMs))
        return;
    LOG_WARNING(QString("SensorDataExporter: a media exported into %1 did not stop within %2 ms; it is left to end "
                        "on its own.")
                    .arg(_destinationFolder)
                    .arg(KStopWaitMs));
    _watcher.reset();
}

void SensorDataExporter::OnProgressValueChanged(int value)
{
    if (_canceled || !_watcher)
        return;
    const int index = value - _watcher->progressMinimum();
    if (index >= 0 && index < _media.size())
        UpdateProgressThumbnail(index);
}

void SensorDataExporter::ExportResultReadyAt(int index)
{
    Q_UNUSED(index);
    ++_exportedCount;
    if (!_progressDialog)
        return;
    _progressDialog->SetValue(_exportedCount);
    ShowExportingStatus();
}

void SensorDataExporter::ExportFinished()
{
    _stopDeadline->stop();
    LogOutcome();
    if (!_progressDialog)
        return;
    // A cancelled export ends here too, its dialog closed: the dialog is left as a finished
    // export leaves it, for whoever shows it next.
    int failed = 0;
    QStringList produced;
    {
        std::lock_guard<std::mutex> lock(_jobs->mutex);
        failed = _jobs->failed;
        produced = _jobs->produced;
    }
    // Only what is there to select.
    QStringList existing;
    const QDir folder(_destinationFolder);
    for (const QString& name : qAsConst(produced)) {
        if (QFileInfo::exists(folder.filePath(name)))
            existing << name;
    }
    _progressDialog->SetShowInFileManager(_destinationFolder, existing);
    if (failed > 0) {
        QString status = tr("%1 of %2 media could not be exported.", "9c3e6f0a-2b7d-4e85-a1c4-5d8f7b2e6a13")
                             .arg(failed)
                             .arg(_totalCount);
        // The first cause the media gave, where one is known.
        const QString cause = ExportFailureText::Cause(_jobs->control->Failure());
        if (!cause.isEmpty())
            status += " " + cause;
        _progressDialog->SetStatusText(status);
    }
    _progressDialog->SetFinishedState();
}

void SensorDataExporter::LogOutcome() const
{
    int exported = 0;
    int failed = 0;
    int stopped = 0;
    {
        std::lock_guard<std::mutex> lock(_jobs->mutex);
        exported = _jobs->exported;
        failed = _jobs->failed;
        stopped = _jobs->stopped;
    }
    if (!_canceled && !_jobs->control->StopRequested()) {
        const ExportFailure failure = _jobs->control->Failure();
        LOG_TRACE(QString("SensorDataExporter: export into %1 finished: %2 of %3 media done, %4 could not be "
                          "exported%5.")
                      .arg(_destinationFolder)
                      .arg(exported)
                      .arg(_totalCount)
                      .arg(failed)
                      .arg(failure.path.isEmpty() ? QString()
                                                  : QString(" (first: kind %1, errno %2, %3)")
                                                        .arg(int(failure.kind))
                                                        .arg(failure.error)
                                                        .arg(failure.path)));
        return;
    }
    // Media still running when the export was left are counted as not begun.
    LOG_MESSAGE(QString("SensorDataExporter: export into %1 canceled: %2 of %3 media exported with all their "
                        "documents, %4 could not be exported, %5 stopped (none of their documents left), %6 not begun.")
                    .arg(_destinationFolder)
                    .arg(exported)
                    .arg(_totalCount)
                    .arg(failed)
                    .arg(stopped)
                    .arg(_totalCount - exported - failed - stopped));
}

void SensorDataExporter::UpdateProgressThumbnail(int index)
{
    if (index < 0 || index >= _media.size())
        return;
    const QStringList files = _media.at(index).GetFiles();
    if (files.isEmpty())
        return;
    const MediaFileType type = _media.at(index).GetType();
    if (IsVideoType(type))
        _picture->RequestVideo(files.first(), 0.5);
    else if (type == MFTPhoto || type == MFTPhotoBurst)
        _picture->RequestPhoto(files.first(), ProgressDialog::KThumbnailSize);
}

void SensorDataExporter::ShowExportingStatus()
{
    _progressDialog->SetStatusText(tr("Exporting", "FL_CR_005_12_02")
                                    + QString(" %1/%2").arg(_exportedCount).arg(_totalCount));
}

} // namespace Varnesk
