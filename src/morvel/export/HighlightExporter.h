#pragma once

#include "HlTranscodeAnalysisData.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTimer;

namespace Varnesk {

class MainWindow;
class ProgressDialog;
class ProgressPicture;

// Exports highlights as movie files of their own: asks for a folder, makes a sub-folder
// named by the current time in it ("yyyyMMdd_hhmmss", then "_2", "_3" … when that name is
// taken) and cuts every highlight into "<movie>_HL<n>.mp4" there, in parallel on the global
// thread pool, while a progress dialog counts them. An export never writes over an existing
// file, and a highlight that cannot be cut leaves no file behind: each cut is written under a
// hidden name beside its final one and renamed when whole and flushed.
// Cancel, and the exporter's end (the window's close), stop the running cuts at their next
// packet and remove their partial files; highlights not started are skipped. When a cut does
// not stop within KStopWaitMs (a read held by a device that stopped answering), the export is
// ended without it: the cut ends on its own once the device answers and touches nothing of
// the exporter.
// The main window owns the one exporter; File > Import is off while an export runs.
// GUI thread, except CutHighlight, which runs on a pool thread.
class HighlightExporter : public QObject
{
    Q_OBJECT
public:
    // How long Cancel and the exporter's end wait for the running cuts to stop.
    static const int KStopWaitMs;

    // The window is the exporter's parent and the parent of its dialogs.
    explicit HighlightExporter(MainWindow* window);
    // Stops a running export: its cuts stop and their partial files go (see above).
    ~HighlightExporter() override;

    // Asks for the destination folder and starts the export of the highlights; returns as
    // soon as the cuts have been started, with each record's outputPath filled. Nothing
    // happens when the folder dialog is cancelled; while an export runs a new one is refused
    // (its dialog is raised).
    void ShareHighlights(QList<HlTranscodeAnalysisData>& highlights);
    bool IsWorkInProgress() const;

    // Cuts one highlight into its outputPath, which must not exist yet; true when the file
    // was written whole. A source in the export's own format (H.264 without reordered
    // pictures, AAC) is copied without re-encoding (VideoUtils::CopyHighlight), any other
    // is re-encoded. The record's control stops it; a stopped cut leaves no file. Runs
    // on a pool thread.
    static bool CutHighlight(const HlTranscodeAnalysisData& highlight);

    // Every list given to ShareHighlights, oldest first, as it was handed in.
    const QList<QList<HlTranscodeAnalysisData>>& GetShareRequests() const;
    // The dialog of the latest export; null before the first.
    ProgressDialog* GetProgressDialog() const;
    // The folder the latest export writes into.
    QString GetDestination() const { return _destination; }

public slots:
    void OnHighlightCutStarted(HlTranscodeAnalysisData highlight);
    void OnExportReadyAt(int index);
    void OnExportFinished();
    void OnExportCanceled();

private:
    struct Cuts;

    // The dated sub-folder made in the chosen folder, or the chosen folder itself when
    // none can be made; absolute.
    static QString MakeDestination(const QString& chosenFolder);
    // Any thread, before the first cut writes: puts the made folder's name on the disk and
    // remembers the folder until the export ends. Nothing for an empty madeFolder.
    static void SecureDestination(const QString& chosenFolder, const QString& madeFolder);
    void ShowExportingStatus();
    // Tells the running cuts to stop and waits up to KStopWaitMs for them: true once they ended.
    bool StopCuts();
    // The running cuts report to this exporter no more; when they still run they are left
    // to end on their own.
    void ReleaseCuts();
    // Cancel's wait is over and a cut still runs: the export ends without it.
    void OnStopDeadline();

    MainWindow* _mainWindow = nullptr;
    QPointer<ProgressDialog> _progressDialog;
    // The pictures of the highlights being cut, read from their files off the GUI thread.
    ProgressPicture* _picture;
    // The watcher of the latest export's cuts; a new one for each export.
    std::unique_ptr<QFutureWatcher<bool>> _watcher;
    // What the latest export's cuts share with the exporter.
    std::shared_ptr<Cuts> _cuts;
    // From the export's start until the window has wound it up (OnExportFinished), which comes
    // after its last cut has ended on the pool.
    bool _running = false;
    QTimer* _stopDeadline = nullptr;
    int _total = 0;
    int _finished = 0;
    QString _destination;
    // _destination is the dated folder this export made (not the chosen folder itself).
    bool _destinationMade = false;
    int _failed = 0;
    QList<QList<HlTranscodeAnalysisData>> _shareRequests;
};

} // namespace Varnesk
