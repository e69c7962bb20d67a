#pragma once

#include "MediaFile.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QTimer;
class QWidget;
class QXmlStreamWriter;

namespace Varnesk {

class ExportControl;
class ProgressDialog;
class ProgressPicture;

// Exports the GPS track and the raw sensor data of media into a folder the user picked: for
// a camera video a GPX track, a KML path and a KML points document in that folder and a JSON
// dump of all its samples in the library's "Logs" folder; for a photo or a photo series a
// KML path through the photos' positions. One job per media on the global thread pool; a
// progress dialog shows the count and offers to reveal the written track documents. Every
// document and dump takes its name only once it is whole and on the disk (FileCommit).
// Cancel, and the exporter's end (the window's close), stop the running jobs at their next
// step: a media stopped leaves none of its documents, media not begun are skipped, and the
// log says what was exported. A job that does not stop within KStopWaitMs (a read held by a
// device that stopped answering) is left to end on its own: it owns what it uses and touches
// nothing of the exporter.
//
// The document operations are class functions (or use no exporter state) and run on any
// thread without the application object; only ExportData and ExportKmlFiles read the
// program's settings (the "Logs" folder). The rest: GUI thread.
class SensorDataExporter : public QObject
{
    Q_OBJECT
public:
    // How long Cancel and the exporter's end wait for the running jobs to stop.
    static const int KStopWaitMs;

    // The dialog parent is not owned; it is the progress dialog's parent (the dialog goes
    // with its window) and the dialog is centred on it.
    SensorDataExporter(QWidget* dialogParent, QObject* parent);
    // Stops a running export as Cancel does; nothing of it runs on this thread.
    ~SensorDataExporter() override;

    // Starts an export of the media into the absolute folder dir and returns at once. An
    // empty list does nothing; while a job runs a new one is refused (its dialog is raised,
    // unless it was cancelled and only its last media are still stopping).
    void ExportKmlFiles(const MediaFileList& media, const QString& dir);
    bool IsWorkInProgress() const;
    // Ends a running export as its dialog's Cancel, Escape and close do (see above), and
    // closes the dialog, also a finished one.
    void Cancel();

    // Exports one media; true when it got all its documents. Any thread.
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
    // Every sensor sample of the video as JSON into jsonPath; false when the video's sensor
    // data cannot be read or the dump cannot be written.
    static bool ExportActionDataToJSON(const QString& videoPath, const QString& jsonPath);

    // The progress dialog (shown while and after an export).
    ProgressDialog* GetProgressDialog() const;

private slots:
    void OnProgressValueChanged(int value);
    void ExportResultReadyAt(int index);
    void ExportFinished();

private:
    struct Jobs;

    // One media of an export, on a pool thread: its documents, and its end counted in `jobs`.
    static bool ExportMedia(const MediaFile& media, Jobs& jobs);
    // The documents of one media; `produced` (when given) gets the names of the track
    // documents put in place. A stop through `control` (null: never) leaves none of them.
    static bool ExportMediaInto(const MediaFile& media, const QString& dir, const QString& logsPath,
                                const QString& dateFolder, ExportControl* control, QStringList* produced);
    static bool ExportVideo(const QString& videoPath, const QString& dir, const QString& logsPath,
                            const QString& dateFolder, ExportControl* control, QStringList* produced);
    // *written tells whether the document was put in place.
    static bool ExportPhotoDocument(const QStringList& photoPaths, const QString& dir, ExportControl* control,
                                    bool* written);
    // The library's logs folder, empty without the program's settings.
    static QString LogsPath();

    void UpdateProgressThumbnail(int index);
    void ShowExportingStatus();
    // Cancel's wait is over and a job still runs: the export ends without it.
    void OnStopDeadline();
    // No job begins any more; waits up to deadlineMs for those under way (nothing of them runs
    // on this thread), and leaves one that has not ended then to end on its own.
    void EndJobs(int deadlineMs);
    // What the export got, into the log.
    void LogOutcome() const;

    QPointer<QWidget> _dialogParent;
    QPointer<ProgressDialog> _progressDialog;
    // The pictures of the media at work, read from their files off the GUI thread.
    ProgressPicture* _picture = nullptr;
    // The watcher of the latest export's jobs; a new one for each export.
    std::unique_ptr<QFutureWatcher<bool>> _watcher;
    // What the latest export's jobs share with the exporter.
    std::shared_ptr<Jobs> _jobs;
    QTimer* _stopDeadline = nullptr;
    // Cancel closed the dialog: the running media stop, the rest never start.
    bool _canceled = false;
    int _exportedCount = 0; // results reported to the dialog
    int _totalCount = 0;
    QString _destinationFolder;
    QList<MediaFile> _media;
};

} // namespace Varnesk
