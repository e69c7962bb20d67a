#pragma once

#include "MediaFile.h"

#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class QXmlStreamWriter;

namespace Varnesk {

class ProgressDialog;
class ProgressPicture;

// Exports the GPS track and the raw sensor data of media into a folder the user picked: for
// a camera video a GPX track, a KML path and a KML points document in that folder and a JSON
// dump of all its samples in the library's "Logs" folder; for a photo or a photo series a
// KML path through the photos' positions. One task per media on the global thread pool; a
// progress dialog shows the count and offers to reveal the written track documents. Every
// document and dump takes its name only once it is whole and on the disk (FileCommit).
//
// The document operations are class functions (or use no exporter state beyond the guarded
// list of written files) and run on any thread without the application object; only
// ExportData reads the program's settings (the "Logs" folder).
class SensorDataExporter : public QObject
{
    Q_OBJECT
public:
    // The map function of an export job: ExportData(media, folder) for one media.
    class ExportSensorDataWrapper
    {
    public:
        using result_type = bool;
        ExportSensorDataWrapper(SensorDataExporter* exporter, const QString& dir);
        bool operator()(const MediaFile& media) const;

    private:
        SensorDataExporter* m_exporter;
        QString m_dir;
    };

    // The dialog parent is not owned; the progress dialog is centred on it.
    SensorDataExporter(QWidget* dialogParent, QObject* parent);
    // Waits for a running job to end.
    ~SensorDataExporter() override;

    // Starts an export of the media into the absolute folder dir and returns at once. An
    // empty list does nothing; while a job runs a new one is refused (its dialog is raised,
    // unless it was cancelled and only its last media are still being finished).
    void ExportKmlFiles(const MediaFileList& media, const QString& dir);
    bool IsWorkInProgress() const;

    // Exports one media; true when it got all its documents. Runs on a pool thread.
    bool ExportData(const MediaFile& media, const QString& dir);
    // One camera video: GPX, KML path and KML points into dir, the JSON dump into
    // logsPath/dateFolder (no dump with an empty logsPath). False, with none of the three
    // documents left, when the sensor data cannot be read or a document cannot be written.
    bool ExportVideoData(const QString& videoPath, const QString& dir, const QString& logsPath,
                         const QString& dateFolder);
    // One photo media: a KML path through the photos' EXIF positions. False for an empty
    // list, when the document cannot be written (none is left) or when a photo carries no
    // position (the document holds the others).
    bool ExportPhotoData(const QStringList& photoPaths, const QString& dir);

    // The first free names: dir/base_suffix.kml, then dir/base_suffix(1).kml and so on;
    // dir/base.gpx, then dir/base(1).gpx and so on.
    static QString GetKmlFilePath(const QString& dir, const QString& baseName, const QString& suffix);
    static QString GetGpxFilePath(const QString& dir, const QString& baseName);

    static void WriteGpxPrologue(QXmlStreamWriter& writer);
    static void WriteGpxEpilogue(QXmlStreamWriter& writer);
    // The path form (isPath) or the points form of a KML document.
    static void WriteKmlPrologue(QXmlStreamWriter& writer, bool isPath);
    static void WriteKmlEpilogue(QXmlStreamWriter& writer, bool isPath);
    // One coordinate line of a photo's position; false when it has none.
    static bool WritePhotoGPSCoords(QXmlStreamWriter& writer, const QString& photoPath);
    // Every sensor sample of the video as JSON into jsonPath; false only when the video's
    // sensor data cannot be read.
    static bool ExportActionDataToJSON(const QString& videoPath, const QString& jsonPath);

    // The progress dialog (shown while and after an export).
    ProgressDialog* GetProgressDialog() const { return m_progressDialog; }

private slots:
    void OnExportCanceled();
    void OnProgressValueChanged(int value);
    void ExportResultReadyAt(int index);
    void ExportFinished();

private:
    void UpdateProgressThumbnail(int index);
    void ShowExportingStatus();
    bool ExportPhotoDocument(const QStringList& photoPaths, const QString& dir, bool* written);

    QPointer<QWidget> m_dialogParent;
    ProgressDialog* m_progressDialog = nullptr;
    // The pictures of the media at work, read from their files off the GUI thread.
    ProgressPicture* m_picture = nullptr;
    // Cancel closed the dialog: the media begun are finished beside it, the rest never start.
    bool m_canceled = false;
    QFutureWatcher<bool> m_futureWatcher;
    int m_exportedCount = 0;
    int m_failedCount = 0;
    int m_totalCount = 0;
    QString m_destinationFolder;
    QList<MediaFile> m_media;
    QStringList m_producedFiles; // guarded by m_producedFilesLock
    QMutex m_producedFilesLock;
};

} // namespace Varnesk
