#pragma once

#include "HlTranscodeAnalysisData.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Varnesk {

class MainWindow;
class ProgressDialog;
class ProgressPicture;

// Exports highlights as movie files of their own: asks for a folder, makes a sub-folder
// named by the current time in it ("yyyyMMdd_hhmmss", then "_2", "_3" … when that name is
// taken) and cuts every highlight into "<movie>_HL<n>.mp4" there, in parallel on the global
// thread pool, while a progress dialog counts them. An export never writes over an existing
// file, and a highlight that cannot be cut leaves no file behind: each cut is written under a
// hidden name beside its final one and renamed when whole.
// The main window owns the one exporter; File > Import is off while an export runs.
// GUI thread, except CutHighlight, which runs on a pool thread.
class HighlightExporter : public QObject
{
    Q_OBJECT
public:
    // The map function of an export: CutHighlight(record) for one highlight.
    class CutHighlightWrapper
    {
    public:
        using result_type = bool;
        explicit CutHighlightWrapper(HighlightExporter* exporter);
        bool operator()(const HlTranscodeAnalysisData& highlight) const;

    private:
        HighlightExporter* m_exporter;
    };

    // The window is the exporter's parent and the parent of its dialogs.
    explicit HighlightExporter(MainWindow* window);
    // Cancels a running export and waits for the cuts that run.
    ~HighlightExporter() override;

    // Asks for the destination folder and starts the export of the highlights; returns as
    // soon as the cuts have been started, with each record's outputPath filled. Nothing
    // happens when the folder dialog is cancelled; while an export runs a new one is refused
    // (its dialog is raised).
    void ShareHighlights(QList<HlTranscodeAnalysisData>& highlights);
    bool IsWorkInProgress() const;

    // Cuts one highlight into its outputPath, which must not exist yet; true when the file
    // was written whole. Runs on a pool thread.
    bool CutHighlight(const HlTranscodeAnalysisData& highlight);

    // Every list given to ShareHighlights, oldest first, as it was handed in.
    const QList<QList<HlTranscodeAnalysisData>>& GetShareRequests() const;
    // The dialog of the latest export; null before the first.
    ProgressDialog* GetProgressDialog() const;
    // The folder the latest export writes into.
    QString GetDestination() const { return m_destination; }

public slots:
    void OnHighlightCutStarted(HlTranscodeAnalysisData highlight);
    void OnExportReadyAt(int index);
    void OnExportFinished();
    void OnExportCanceled();

private:
    // The dated sub-folder made in the chosen folder, or the chosen folder itself when
    // none can be made; absolute.
    static QString MakeDestination(const QString& chosenFolder);
    void ShowExportingStatus();

    MainWindow* m_mainWindow = nullptr;
    QPointer<ProgressDialog> m_progressDialog;
    // The pictures of the highlights being cut, read from their files off the GUI thread.
    ProgressPicture* m_picture;
    QFutureWatcher<bool> m_watcher;
    int m_total = 0;
    int m_finished = 0;
    QString m_destination;
    int m_failed = 0;
    QList<QList<HlTranscodeAnalysisData>> m_shareRequests;
    // The stop request and progress receiver of the latest export.
    ExportControlPtr m_control;
};

} // namespace Varnesk
