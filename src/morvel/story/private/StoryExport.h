#pragma once

#include "CamData.h"
#include "HlTranscodeAnalysisData.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QTemporaryDir;
class QWidget;

namespace Varnesk {

class MainWindow;
class ProgressDialog;
class StoryExport;
class StoryManager;

// The pipeline's progress receiver of one export: it hands the steps on only while its export
// is the current one, so that nothing still queued from an earlier export moves a newer bar.
class StoryExportProgress : public QObject
{
    Q_OBJECT
public:
    StoryExportProgress(StoryExport* owner, quint64 generation);
    Q_INVOKABLE void IncrementJoinProgress(int steps);

private:
    StoryExport* m_owner;
    quint64 m_generation;
};

// Renders the story into one MP4 movie: asks for the destination, then runs the analysis,
// the clips' transcoding and the join as a chain of jobs on the global thread pool, each
// started on the main thread by the previous one's end. A progress dialog shows the work and
// lets the user cancel; a failure ends in a pop-up. The clips go to a private temporary folder
// of the export; the finished movie is written beside the destination under a hidden unique
// name and renamed over it only when the last join has succeeded, so that the destination
// holds either what was there or the whole new movie. One export at a time. Main thread only.
class StoryExport : public QObject
{
    Q_OBJECT
public:
    // None is owned; the parent widget is the parent of the dialogs and of this object.
    StoryExport(MainWindow* window, StoryManager* story, QWidget* parent);
    // Waits for the running job (SyncJoin) first.
    ~StoryExport() override;

    // The editor's "Create": asks for the destination and exports there.
    void CreateStory();
    // Exports into this path without asking.
    void ExportStory(const QString& path);

    // True while a job of an export runs, also after a cancel until that job has ended.
    bool IsExportStoryInProgress() const;
    // What the progress window's Cancel does, for an export that runs; nothing otherwise.
    void CancelExport();
    // Waits, under the wait cursor, for the running job of the current export; then forgets its
    // records.
    void SyncJoin();

    // The progress window of the current or last export; null before the first.
    ProgressDialog* GetProgressDialog() const;
    QString GetStoryPath() const { return _joinStoryPath; }

    // The file name proposed for a story: its name, each "/" as "-", then ".MP4".
    static QString ProposedFileName(const QString& storyName);
    // The number of the current export; each export counts one up.
    quint64 Generation() const { return _generation; }

public slots:
    // Progress of the pipeline, in the dialog's units.
    void IncrementJoinProgress(int steps);

private slots:
    void OnJoinStartTranscoding();
    void OnJoinTranscodeReadyAt(int index);
    void OnJoinTranscodeFinished();
    void OnJoinConcatFinished();
    void OnJoinCanceled();

private:
    struct Run;

    void StartJoiningHighlights();
    void OnJoinFailure();
    // Runs modally: nothing may touch this object after it.
    void ShowFailurePopUp();
    // The import counter is given back once per export.
    void GiveBackImport();
    // Frees the sensor data of the records whose job never ran.
    void ReleaseSensorData();
    // The export's temporary folder goes once nothing runs any more.
    void EndRun();
    static bool JoinInitTranscoding(const std::shared_ptr<Run>& run, int steps);
    static bool JoinTranscodeHighlight(const std::shared_ptr<Run>& run, int index);
    static bool JoinConcatHighlights(const std::shared_ptr<Run>& run, QString musicPath, bool outroOn, int steps);
    static void RemoveFile(const QString& path);

    QPointer<MainWindow> _mainWindow;
    QPointer<StoryManager> _storyManager;
    QWidget* _parentWidget;
    QString _joinStoryPath;
    QPointer<ProgressDialog> _joinProgressDialog;
    // The state the jobs of one export share; a new export makes a new one, so that nothing an
    // earlier export left pending acts on it.
    std::shared_ptr<Run> _run;
    quint64 _generation = 0;
    QFutureWatcher<bool>* _joinInitWatcher = nullptr;
    QFutureWatcher<bool>* _joinTranscodeWatcher = nullptr;
    QFutureWatcher<bool>* _joinConcatWatcher = nullptr;
    QObject* _progressSink = nullptr;
    bool _joinTranscodeFailed = false;
    int _progressMaximum = 0;
};

} // namespace Varnesk
