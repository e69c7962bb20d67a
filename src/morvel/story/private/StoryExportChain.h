#pragma once

#include "HlTranscodeAnalysisData.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTimer;

namespace Varnesk {

class StoryExportChain;
class StoryManager;

// The pipeline's progress receiver of one export: it hands the steps on only while its export
// is the current one, so that nothing still queued from an earlier export moves a newer bar.
class StoryExportProgress : public QObject
{
    Q_OBJECT
public:
    StoryExportProgress(StoryExportChain* owner, quint64 generation);
    void IncrementJoinProgress(int steps);

private:
    StoryExportChain* _owner;
    quint64 _generation;
};

// The work of one story export, without a window: the sources' types, the analysis, the
// clips' transcoding and the join (with the soundtrack and the outro), as a chain of jobs on
// the global thread pool, each started on the main thread by the previous one's end. The
// clips go to a private temporary folder of the export; the finished movie is written beside
// the destination under a hidden unique name and renamed over it only when the last join has
// succeeded, so that the destination holds either what was there or the whole new movie.
// What it makes is fixed when it starts: the story's items, soundtrack and outro are taken by
// Start, and the soundtrack's file is copied into the temporary folder by the first job (a
// regular file only, opened without waiting), so that an edit of the story or a soundtrack
// that goes or turns into a pipe meanwhile does not reach the export.
// It reports through signals: Began once the sources are known and the work starts (a source
// that cannot be read fails the export before), then Progressed and ItemStarted, and at the
// end Finished or Failed; a cancelled export reports nothing more. One export at a time.
// Main thread only.
class StoryExportChain : public QObject
{
    Q_OBJECT
public:
    // The story is not owned.
    explicit StoryExportChain(StoryManager* story, QObject* parent = nullptr);
    // How long a cancelled export's running step may take to stop before the export is ended
    // without it (a read held by a device that stopped answering).
    static const int KStopWaitMs;

    // Ends the running export first (SyncJoin).
    ~StoryExportChain() override;

    // Exports the story's items into this path; an export still running is ended and
    // forgotten first (SyncJoin). False, and nothing starts, when the story has no items.
    bool Start(const QString& path);
    // True while a job of an export runs or the next is due, also after a cancel until the
    // running job has ended.
    bool IsRunning() const;
    // True once the current export was cancelled.
    bool IsCanceled() const;
    // Stops the running export: whatever step runs ends at its next packet; nothing is
    // reported any more. A step that has not ended after KStopWaitMs is left to end on its
    // own, and the export is over (IsRunning is false). False when the cancel comes too late:
    // the last join is renaming the movie into the destination, and the export goes on to
    // report Finished (or Failed, when the rename fails); true otherwise.
    bool Cancel();
    // Ends the current export: one under way is cancelled as by Cancel (unless the cancel
    // comes too late), and its running step is waited for KStopWaitMs at most from the cancel,
    // on the condition of the run's steps (JobTicket), then left to end on its own; then
    // forgets its records and files.
    void SyncJoin();

    QString GetStoryPath() const { return _storyPath; }
    // Why the last export failed, as far as its steps could tell: the first file that could
    // not be read or written (a file of the export's private folder is named in the system's
    // temporary folder, where the room is missing).
    ExportFailure FailureCause() const { return _failure; }
    // The outro movie that the current export left out because it could not be read; empty
    // when the story has none or it is in the movie.
    QString OutroLeftOut() const { return _outroLeftOut; }
    // The number of the current export; each export counts one up.
    quint64 Generation() const { return _generation; }

    // Progress of the pipeline, in the units of Began's maximum.
    void IncrementJoinProgress(int steps);

signals:
    // The sources are known and the temporary folder is made: the analysis starts. The
    // progress runs from 0 to `maximum`; `first` is the story's first item.
    void Began(int maximum, const HlTranscodeAnalysisData& first);
    void Progressed(int steps);
    // The clip of this item is being made.
    void ItemStarted(const HlTranscodeAnalysisData& item);
    // The movie is in place at `path`.
    void Finished(const QString& path);
    // The export failed; the destination holds what it held before. FailureCause tells why.
    void Failed();

private:
    struct Run;

    void OnTypesRead();
    void OnJoinStartTranscoding();
    void OnJoinTranscodeReadyAt(int index);
    void OnJoinTranscodeFinished();
    void OnJoinConcatFinished();
    void Fail();
    // At a step's end: false once the run is gone, cancelled (the run ends) or the step's job
    // gave no true result (the trace is logged and the run fails).
    bool StepMayGoOn(const QFutureWatcher<bool>* watcher, const char* failure);
    // Frees the sensor data of the records whose job never ran.
    void ReleaseSensorData();
    // The export's temporary folder goes once nothing runs any more.
    void EndRun();
    static bool ReadSourceTypes(const std::shared_ptr<Run>& run);
    static bool JoinInitTranscoding(const std::shared_ptr<Run>& run, int steps);
    // `entered`: false once the run's steps are closed; the record's sensor data is freed all the same.
    static bool JoinTranscodeHighlight(const std::shared_ptr<Run>& run, int index, bool entered);
    // Copies the soundtrack the story had at the start into the temporary folder.
    static bool CopySoundtrack(const std::shared_ptr<Run>& run);
    static bool JoinConcatHighlights(const std::shared_ptr<Run>& run, int steps);
    // The cancelled run's step did not stop in time: the chain forgets the run and its jobs.
    void LeaveRunBehind();
    static void RemoveFile(const QString& path);

    QPointer<StoryManager> _storyManager;
    QString _storyPath;
    // The state the jobs of one export share; a new export makes a new one, so that nothing an
    // earlier export left pending acts on it.
    std::shared_ptr<Run> _run;
    quint64 _generation = 0;
    QFutureWatcher<bool>* _typesWatcher = nullptr;
    QFutureWatcher<bool>* _initWatcher = nullptr;
    QFutureWatcher<bool>* _transcodeWatcher = nullptr;
    QFutureWatcher<bool>* _concatWatcher = nullptr;
    StoryExportProgress* _progressSink = nullptr;
    QTimer* _stopDeadline = nullptr;
    // When the cancelled export's running step is left behind.
    QDeadlineTimer _stopDeadlineAt;
    bool _transcodeFailed = false;
    ExportFailure _failure;
    QString _outroLeftOut;
};

} // namespace Varnesk
