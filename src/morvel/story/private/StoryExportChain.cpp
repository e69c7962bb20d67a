#include "StoryExportChain.h"

#include "ActionData.h"
#include "CamData.h"
#include "ExportControl.h"
#include "FileCommit.h"
#include "FileUtils.h"
#include "JobGuard.h"
#include "LeftoverFiles.h"
#include "Logger.h"
#include "MediaFileType.h"
#include "MovieInfo.h"
#include "ScratchFolders.h"
#include "StoryManager.h"
#include "VideoFilesManager.h"
#include "ExportSteps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Varnesk {

namespace {
// The progress counts 100 per second of a clip, twice for a clip with overlays and again
// twice for one that gets a silent track; the joins add 5 % on top.
const int KProgressPerSecond = 100;
const int KProgressPercentOnTop = 105;
// The analysis's and the first join's shares of the progress, in percent of the transcoding's.
const int KAnalysisPercent = 2;
const int KJoinPercent = 3;

bool GetsSilentTrack(const HlTranscodeAnalysisData& record)
{
    return !record.isOutro
           && (record.mediaFileType == MFTTimeLapse || record.mediaFileType == MFTNightLapse || record.muted);
}
} // namespace

// What the jobs of one export share. The main thread fills it before the first job starts and
// reads it only between the stages; the cancel flag is the one field written while jobs run.
struct StoryExportChain::Run
{
    QList<HlTranscodeAnalysisData> items;
    KVSkinLib::CamDataStats stats;
    std::atomic<bool> canceled{false};
    // Every job's work runs as a step of this ticket: the chain's end closes it (no step begins
    // any more) and waits for the step under way on its condition, until a deadline.
    const JobTicketPtr steps = std::make_shared<JobTicket>();
    // The clips, the cut and silent copies and the movie before its outro: private to the export.
    std::unique_ptr<QTemporaryDir> tempDir;
    // Held while the folder is in use, so that a start of the program leaves it alone.
    std::unique_ptr<QLockFile> tempLock;
    QString tempPath;
    QString storyPath;
    // This export's stop request and progress receiver, handed to every job it starts.
    ExportControlPtr control;
    int maximum = 0;
    // Set once the run's last step has reported: until then the export is under way, also
    // between one step's end and the next step's start.
    bool ended = false;
    // Set by each record's job once it took care of that record's sensor data.
    std::unique_ptr<std::atomic<bool>[]> released;
    // The soundtrack as the story had it at the start (empty: none), and its private copy in
    // the temporary folder, made by the first job.
    QString musicPath;
    QString musicCopy;

    // A run left behind by its chain (a job held by a device that stopped answering) frees
    // what its records still hold once its last job is gone; a run that ended freed it before.
    ~Run()
    {
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).actionDataManager && !(released && released[size_t(i)]))
                delete items.at(i).actionDataManager;
        }
        tempLock.reset();
    }
};

StoryExportProgress::StoryExportProgress(StoryExportChain* owner, quint64 generation)
    : QObject(owner), _owner(owner), _generation(generation)
{
}

void StoryExportProgress::IncrementJoinProgress(int steps)
{
    if (_owner->Generation() == _generation)
        _owner->IncrementJoinProgress(steps);
}

const int StoryExportChain::KStopWaitMs = 1000;

StoryExportChain::StoryExportChain(StoryManager* story, QObject* parent)
    : QObject(parent), _storyManager(story), _stopDeadline(new QTimer(this))
{
    _stopDeadline->setSingleShot(true);
    connect(_stopDeadline, &QTimer::timeout, this, [this]() {
        if (_run && _run->canceled && IsRunning())
            LeaveRunBehind();
    });
}

StoryExportChain::~StoryExportChain()
{
    SyncJoin();
}

bool StoryExportChain::IsRunning() const
{
    for (const QFutureWatcher<bool>* watcher : {_typesWatcher, _initWatcher, _transcodeWatcher, _concatWatcher}) {
        if (watcher && watcher->isRunning())
            return true;
    }
    return _run && !_run->ended;
}

bool StoryExportChain::IsCanceled() const
{
    return _run && _run->canceled;
}

void StoryExportChain::SyncJoin()
{
    _stopDeadline->stop();
    if (_run && IsRunning()) {
        // An export under way is stopped as its Cancel does (unless the movie is being put in
        // place already): the editor's end or a new export does not wait for a whole movie.
        if (!_run->canceled)
            Cancel();
        // KStopWaitMs from the cancel on (from now when the cancel came too late): a step held
        // by a device that stopped answering is then left behind.
        const QDeadlineTimer deadline = _run->canceled ? _stopDeadlineAt : QDeadlineTimer(KStopWaitMs);
        if (!_run->steps->Close(int(qMax<qint64>(deadline.remainingTime(), 0)))) {
            LeaveRunBehind();
            return;
        }
        _stopDeadline->stop();
    }
    // No step runs any more (none begins): only the jobs' bookkeeping remains, which is short.
    for (QFutureWatcher<bool>* watcher : {_typesWatcher, _initWatcher, _transcodeWatcher, _concatWatcher}) {
        if (watcher)
            JobGuard::End(*watcher, JobGuard::Wait);
    }
    _transcodeFailed = false;
    // What the export still had pending acts no more; its files and sensor data go now.
    if (_run) {
        ++_generation;
        EndRun();
        _run.reset();
    }
}

bool StoryExportChain::Start(const QString& path)
{
    LOG_TRACE(QString("StoryExportChain::Start: %1").arg(path));
    SyncJoin();
    if (!_storyManager || path.isEmpty()
        || _storyManager->GetOfflineItemCount() >= _storyManager->GetHighlightCount())
        return false;

    _storyPath = path;
    _outroLeftOut.clear();
    const quint64 generation = ++_generation;
    auto run = std::make_shared<Run>();
    run->storyPath = path;
    delete _typesWatcher;
    delete _initWatcher;
    delete _transcodeWatcher;
    delete _concatWatcher;
    _typesWatcher = new QFutureWatcher<bool>(this);
    _initWatcher = new QFutureWatcher<bool>(this);
    _transcodeWatcher = new QFutureWatcher<bool>(this);
    _concatWatcher = new QFutureWatcher<bool>(this);
    connect(_typesWatcher, &QFutureWatcher<bool>::finished, this, [this, generation]() {
        if (generation == _generation)
            OnTypesRead();
    });
    connect(_initWatcher, &QFutureWatcher<bool>::finished, this, [this, generation]() {
        if (generation == _generation)
            OnJoinStartTranscoding();
    });
    connect(_transcodeWatcher, &QFutureWatcher<bool>::resultReadyAt, this, [this, generation](int index) {
        if (generation == _generation)
            OnJoinTranscodeReadyAt(index);
    });
    connect(_transcodeWatcher, &QFutureWatcher<bool>::finished, this, [this, generation]() {
        if (generation == _generation)
            OnJoinTranscodeFinished();
    });
    connect(_concatWatcher, &QFutureWatcher<bool>::finished, this, [this, generation]() {
        if (generation == _generation)
            OnJoinConcatFinished();
    });
    delete _progressSink;
    _progressSink = new StoryExportProgress(this, generation);
    run->control = std::make_shared<ExportControl>(_progressSink, &StoryExportProgress::IncrementJoinProgress);

    for (const StoryHighlightInfo& item : _storyManager->GetHighlights()) {
        // An item whose video cannot be reached is left out (the user agreed to that).
        if (item.offline)
            continue;
        HlTranscodeAnalysisData record;
        record.sourcePath = item.highlight.GetFilepath();
        const KVTagHead& tag = item.highlight.GetHead();
        record.start = record.startOriginal = double(tag.start);
        record.end = record.endOriginal = double(tag.end);
        record.overlays = item.overlays;
        record.muted = item.muted;
        record.highlightType = HighlightType(tag.type);
        record.control = run->control;
        run->items.append(record);
    }
    // What the export makes is fixed here: later edits of the story do not reach it.
    run->musicPath = _storyManager->GetMusicFilePath();
    QString outroPath;
    if (_storyManager->IsOutroOn() && StoryManager::GetOutroFilePath(outroPath)) {
        // The model's length when it has read it; otherwise the outro is read with the types.
        const MovieInfo known = _storyManager->GetOutroMovieInfo();
        HlTranscodeAnalysisData outro;
        outro.sourcePath = outroPath;
        outro.start = 0;
        outro.end = known.IsValid() ? known.DurationSeconds() : 0;
        outro.isOutro = true;
        outro.mediaFileType = MFTInvalid;
        outro.control = run->control;
        run->items.append(outro);
    }
    // The export's private folder: the soundtrack's copy, the clips and the joins.
    run->tempDir = std::make_unique<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QString(ScratchFolders::KStoryExportFolderPrefix) + "XXXXXX"));
    if (run->tempDir->isValid()) {
        run->tempPath = run->tempDir->path();
        run->tempLock = LeftoverFiles::LockFolder(run->tempPath);
    } else {
        LOG_ERROR(QString("StoryExportChain::Start: no temporary folder: %1").arg(run->tempDir->errorString()));
    }
    _run = run;
    // The soundtrack is copied and each source is opened to read its type: on a worker, as a
    // slow or gone card may keep the open waiting.
    _typesWatcher->setFuture(QtConcurrent::run([run]() {
        const JobTicket::Step step(*run->steps);
        return !step.Entered() || ReadSourceTypes(run);
    }));
    return true;
}

bool StoryExportChain::ReadSourceTypes(const std::shared_ptr<Run>& run)
{
    if (run->tempPath.isEmpty())
        return false;
    // What the join mixes is taken now, whatever becomes of the soundtrack's file meanwhile.
    if (!run->musicPath.isEmpty() && !CopySoundtrack(run))
        return false;
    for (HlTranscodeAnalysisData& record : run->items) {
        if (run->canceled)
            return true;
        if (record.isOutro) {
            // The model had not read the outro yet: its length is read here.
            MovieInfo info;
            if (record.end <= 0 && info.Load(record.sourcePath, false))
                record.end = info.DurationSeconds();
            continue;
        }
        MediaFileType type = MFTInvalid;
        if (!VideoFilesManager::Instance()->GetFileType(record.sourcePath, type)) {
            LOG_ERROR(QString("StoryExportChain::ReadSourceTypes: no type for %1").arg(record.sourcePath));
            run->control->NoteSystemFailure(ExportFailure::Kind::ReadFailed, record.sourcePath, 0);
            return false;
        }
        record.mediaFileType = int(type);
    }
    return true;
}

bool StoryExportChain::StepMayGoOn(const QFutureWatcher<bool>* watcher, const char* failure)
{
    if (!_run)
        return false;
    if (_run->canceled) {
        EndRun();
        return false;
    }
    if (!watcher->future().resultCount() || !watcher->result()) {
        LOG_TRACE(failure);
        Fail();
        return false;
    }
    return true;
}

void StoryExportChain::OnTypesRead()
{
    LOG_TRACE("StoryExportChain::OnTypesRead");
    if (!StepMayGoOn(_typesWatcher, "StoryExportChain::OnTypesRead failed"))
        return;
    const std::shared_ptr<Run> run = _run;
    // Without a length the outro cannot be provided: the movie ends with the last item, and
    // the export says so when it is done.
    if (!run->items.isEmpty() && run->items.last().isOutro && run->items.last().end <= 0) {
        _outroLeftOut = run->items.last().sourcePath;
        LOG_WARNING(QString("StoryExportChain::OnTypesRead: the outro %1 cannot be read; the story is made without it")
                        .arg(_outroLeftOut));
        run->items.removeLast();
    }
    double total = 0;
    for (HlTranscodeAnalysisData& record : run->items) {
        record.progressWeight = record.end - record.start;
        if (!record.overlays.isEmpty())
            record.progressWeight *= 2;
        total += KProgressPerSecond * record.progressWeight * (GetsSilentTrack(record) ? 2 : 1);
    }
    run->maximum = int(total * KProgressPercentOnTop / 100);

    const quint64 generation = _generation;
    emit Began(run->maximum, run->items.first());
    // A receiver may have cancelled or replaced the export.
    if (generation != _generation || run != _run || run->canceled)
        return;
    LOG_ASSERT(!run->storyPath.isEmpty());
    const int steps = int(qint64(run->maximum) * KAnalysisPercent / KProgressPercentOnTop);
    _initWatcher->setFuture(QtConcurrent::run([run, steps]() {
        const JobTicket::Step step(*run->steps);
        return !step.Entered() || JoinInitTranscoding(run, steps);
    }));
}

bool StoryExportChain::JoinInitTranscoding(const std::shared_ptr<Run>& run, int steps)
{
    LOG_TRACE("StoryExportChain::JoinInitTranscoding");
    if (run->canceled)
        return true;
    int width = 0;
    int height = 0;
    double fps = 0;
    if (!VideoUtils::AnalyzeHighlights4Transcoding(run->stats, run->items, width, height, fps, run->control.get(),
                                                   steps)) {
        LOG_ERROR("StoryExportChain::JoinInitTranscoding: AnalyzeHighlights4Transcoding failed");
        return false;
    }
    for (int n = 1; n <= run->items.size(); ++n) {
        HlTranscodeAnalysisData& record = run->items[n - 1];
        record.targetWidth = width;
        record.targetHeight = height;
        record.targetFps = fps;
        if (run->canceled)
            return true;
        record.outputPath = QDir::toNativeSeparators(QDir(run->tempPath).filePath(QString("trhl%1.mp4").arg(n)));
    }
    return true;
}

bool StoryExportChain::CopySoundtrack(const std::shared_ptr<Run>& run)
{
    // Opened without waiting (a pipe or a device would keep the open), and taken only when it
    // is a regular file; the join mixes the copy, whatever becomes of the original meanwhile.
    const int in = ::open(QFile::encodeName(run->musicPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) {
        const int openError = errno;
        LOG_ERROR(QString("StoryExportChain::CopySoundtrack: cannot open %1: %2")
                      .arg(run->musicPath, QString::fromLocal8Bit(std::strerror(openError))));
        run->control->NoteSystemFailure(ExportFailure::Kind::ReadFailed, run->musicPath, openError);
        return false;
    }
    struct stat info;
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        LOG_ERROR(QString("StoryExportChain::CopySoundtrack: %1 is not a regular file").arg(run->musicPath));
        ::close(in);
        return false;
    }
    const QString copy = QDir(run->tempPath).filePath("soundtrack." + FileUtils::PlainSuffix(run->musicPath, "audio"));
    QFile out(copy);
    bool copied = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    int writeError = copied ? 0 : errno;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (copied && !run->canceled) {
        const ssize_t count = ::read(in, buffer.data(), size_t(buffer.size()));
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0) {
            copied = count == 0;
            break;
        }
        copied = out.write(buffer.constData(), count) == count;
        if (!copied)
            writeError = errno;
    }
    const int readError = errno;
    ::close(in);
    // The last buffered bytes are written here: a full disk may show only now.
    errno = 0;
    out.close();
    if (copied && out.error() != QFileDevice::NoError)
        writeError = errno;
    if (!copied || out.error() != QFileDevice::NoError) {
        LOG_ERROR(QString("StoryExportChain::CopySoundtrack: cannot copy %1 to %2: %3")
                      .arg(run->musicPath, copy,
                           out.error() != QFileDevice::NoError ? out.errorString()
                                                               : QString::fromLocal8Bit(std::strerror(readError))));
        if (out.error() != QFileDevice::NoError)
            run->control->NoteSystemFailure(ExportFailure::Kind::WriteFailed, copy, writeError);
        else
            run->control->NoteSystemFailure(ExportFailure::Kind::ReadFailed, run->musicPath, readError);
        return false;
    }
    run->musicCopy = copy;
    return true;
}

void StoryExportChain::OnJoinStartTranscoding()
{
    LOG_TRACE("StoryExportChain::OnJoinStartTranscoding");
    if (!StepMayGoOn(_initWatcher, "StoryExportChain::OnJoinStartTranscoding fail"))
        return;
    const std::shared_ptr<Run> run = _run;
    QList<int> indices;
    for (int i = 0; i < run->items.size(); ++i)
        indices << i;
    run->released.reset(new std::atomic<bool>[size_t(indices.size())]);
    for (int i = 0; i < indices.size(); ++i)
        run->released[size_t(i)] = false;
    const std::function<bool(int)> job = [run](int index) {
        const JobTicket::Step step(*run->steps);
        return JoinTranscodeHighlight(run, index, step.Entered());
    };
    _transcodeWatcher->setFuture(QtConcurrent::mapped(indices, job));
    LOG_TRACE("StoryExportChain::OnJoinStartTranscoding ok");
}

bool StoryExportChain::JoinTranscodeHighlight(const std::shared_ptr<Run>& run, int index, bool entered)
{
    HlTranscodeAnalysisData record = run->items.at(index);
    // This job owns the record's sensor data from here on.
    run->released[size_t(index)] = true;
    struct Release
    {
        ActionDataManager* data;
        ~Release() { delete data; }
    } release{record.actionDataManager};
    if (!entered || run->canceled)
        return true;

    QString silentPath;
    if (GetsSilentTrack(record)) {
        const QString base = record.outputPath.left(record.outputPath.size() - 4);
        const QString cutPath = base + "_1.mp4";
        const bool cut = VideoUtils::CutHighlight(QFile::encodeName(record.sourcePath).constData(),
                                                  QFile::encodeName(cutPath).constData(), record);
        if (!cut || run->canceled) {
            RemoveFile(cutPath);
            return run->canceled;
        }
        silentPath = base + "_2.mp4";
        const bool silent = VideoUtils::AddSilentAudio(cutPath, silentPath, run->control.get());
        RemoveFile(cutPath);
        if (!silent || run->canceled) {
            RemoveFile(silentPath);
            return run->canceled;
        }
        // The clip is cut already; its original times still place it on the sensor data's clock.
        record.sourcePath = silentPath;
        record.end = record.end - record.start;
        record.start = 0;
    }
    const bool transcoded = VideoUtils::TranscodeHighlight(record.sourcePath, record.outputPath, record.targetWidth,
                                                           record.targetHeight, record.targetFps, record, false);
    if (!silentPath.isEmpty())
        RemoveFile(silentPath);
    if (!transcoded) {
        LOG_ERROR("StoryExportChain::JoinTranscodeHighlight: TranscodeHighlight failed");
        return false;
    }
    LOG_TRACE("StoryExportChain::JoinTranscodeHighlight: TranscodeHighlight successful");
    return true;
}

void StoryExportChain::OnJoinTranscodeReadyAt(int index)
{
    LOG_TRACE(QString("StoryExportChain::OnJoinTranscodeReadyAt: %1").arg(index));
    if (!_run || _run->canceled)
        return;
    if (!_transcodeWatcher->resultAt(index))
        _transcodeFailed = true;
    if (index > 0 && index < _run->items.size() && !_run->items.at(index).isOutro)
        emit ItemStarted(_run->items.at(index));
}

void StoryExportChain::OnJoinTranscodeFinished()
{
    LOG_TRACE("StoryExportChain::OnJoinTranscodeFinished");
    if (!_run)
        return;
    ReleaseSensorData();
    if (_run->canceled) {
        EndRun();
        return;
    }
    if (_transcodeFailed) {
        _transcodeFailed = false;
        Fail();
        LOG_TRACE("StoryExportChain::OnJoinTranscodeFinished fail");
        return;
    }
    const std::shared_ptr<Run> run = _run;
    const int steps = int(qint64(run->maximum) * KJoinPercent / KProgressPercentOnTop);
    _concatWatcher->setFuture(QtConcurrent::run([run, steps]() {
        const JobTicket::Step step(*run->steps);
        return !step.Entered() || JoinConcatHighlights(run, steps);
    }));
    LOG_TRACE("StoryExportChain::OnJoinTranscodeFinished ok");
}

bool StoryExportChain::JoinConcatHighlights(const std::shared_ptr<Run>& run, int steps)
{
    LOG_TRACE("StoryExportChain::JoinConcatHighlights");
    if (run->canceled)
        return true;

    // The movie is written beside the destination under a hidden unique name (one file system)
    // and renamed over it only once it is whole and on the disk.
    FileCommit movie(run->storyPath);
    QString error;
    if (!movie.Create(&error)) {
        LOG_ERROR(QString("StoryExportChain::JoinConcatHighlights: cannot write into %1: %2")
                      .arg(QFileInfo(run->storyPath).absolutePath(), error));
        run->control->NoteSystemFailure(ExportFailure::Kind::WriteFailed, run->storyPath, 0);
        return false;
    }
    const QString partialPath = movie.PartialPath();

    // The outro was taken with the items when the export started.
    QList<HlTranscodeAnalysisData> pieces = run->items;
    HlTranscodeAnalysisData outro;
    const bool appendOutro = pieces.size() > 1 && pieces.last().isOutro;
    if (appendOutro)
        outro = pieces.takeLast();
    const QString firstTarget = appendOutro ? QDir(run->tempPath).filePath("story.mp4") : partialPath;
    bool joined = VideoUtils::ConcatHighlights(pieces, QFile::encodeName(firstTarget).constData(), run->musicCopy, true,
                                               run->control.get(), steps);
    if (joined && appendOutro) {
        HlTranscodeAnalysisData highlights;
        highlights.outputPath = firstTarget;
        joined = VideoUtils::ConcatHighlights({highlights, outro}, QFile::encodeName(partialPath).constData(),
                                              QString(), true, run->control.get(), 0);
    }
    // A cancel during the join leaves the destination as it was. The cancel and the rename are
    // decided against each other by the export's control: a cancel that comes once the rename
    // is under way is refused, and the export ends as made.
    if (joined && run->control->StopRequested())
        return false;
    bool stopped = false;
    if (joined && !movie.Commit(FileCommit::Mode::Replace, &error, CommitUnlessStopped(run->control.get(), &stopped))) {
        if (stopped) {
            LOG_TRACE("StoryExportChain::JoinConcatHighlights: cancelled before the movie was put in place");
        } else {
            LOG_ERROR(QString("StoryExportChain::JoinConcatHighlights: cannot rename %1 to %2: %3")
                          .arg(partialPath, run->storyPath, error));
            run->control->NoteSystemFailure(ExportFailure::Kind::WriteFailed, run->storyPath, 0);
        }
        joined = false;
    }
    return joined;
}

void StoryExportChain::OnJoinConcatFinished()
{
    LOG_TRACE("StoryExportChain::OnJoinConcatFinished");
    if (!_run)
        return;
    const bool canceled = _run->canceled;
    const bool result = _concatWatcher->future().resultCount() && _concatWatcher->result();
    if (canceled) {
        EndRun();
        return;
    }
    if (!result) {
        LOG_ERROR("StoryExportChain::OnJoinConcatFinished fail");
        Fail();
        return;
    }
    EndRun();
    LOG_TRACE("StoryExportChain::OnJoinConcatFinished ok");
    emit Finished(_storyPath);
}

void StoryExportChain::IncrementJoinProgress(int steps)
{
    if (_run && !_run->canceled)
        emit Progressed(steps);
}

bool StoryExportChain::Cancel()
{
    if (!IsRunning() || !_run || _run->canceled)
        return true;
    if (!_run->control->Stop()) {
        // The join is renaming the movie into the destination: the export ends as made.
        LOG_ACTION("StoryExportChain::Cancel: too late, the movie is being put in place");
        return false;
    }
    LOG_ACTION("StoryExportChain::Cancel");
    _run->canceled = true;
    // Whatever step runs stops at its next packet: the types, the analysis, the clips or the join.
    if (_transcodeWatcher && _transcodeWatcher->isRunning())
        _transcodeWatcher->cancel();
    // A step held by a device that stopped answering does not keep the export.
    _stopDeadline->start(KStopWaitMs);
    _stopDeadlineAt = QDeadlineTimer(KStopWaitMs);
    return true;
}

void StoryExportChain::LeaveRunBehind()
{
    _stopDeadline->stop();
    if (!_run)
        return;
    LOG_WARNING(QString("StoryExportChain: the export into %1 did not stop within %2 ms; its running step is left "
                        "to end on its own.")
                    .arg(_run->storyPath)
                    .arg(KStopWaitMs));
    // No further step of the run begins.
    _run->steps->Close(0);
    ExportControl::LeaveBehind(_run->control, _run->tempPath);
    // The run's jobs hold the run: its temporary folder and sensor data go with their end.
    // Nothing they report reaches this chain any more.
    ++_generation;
    _run.reset();
    _transcodeFailed = false;
    for (QFutureWatcher<bool>** watcher : {&_typesWatcher, &_initWatcher, &_transcodeWatcher, &_concatWatcher}) {
        delete *watcher;
        *watcher = nullptr;
    }
}

void StoryExportChain::Fail()
{
    _failure = ExportFailure();
    if (_run && _run->control) {
        _failure = _run->control->Failure();
        // The export's private folder is not the user's: the room is missing in the system's
        // temporary folder.
        const QString privateFolder = _run->tempPath + '/';
        if (!_run->tempPath.isEmpty() && _failure.path.startsWith(privateFolder))
            _failure.path = QDir(QDir::tempPath()).filePath(_failure.path.mid(privateFolder.size()));
    }
    EndRun();
    LOG_TRACE(QString("StoryExportChain::Fail: kind %1, errno %2, %3")
                  .arg(int(_failure.kind))
                  .arg(_failure.error)
                  .arg(_failure.path));
    emit Failed();
}

void StoryExportChain::ReleaseSensorData()
{
    if (!_run)
        return;
    for (int i = 0; i < _run->items.size(); ++i) {
        HlTranscodeAnalysisData& record = _run->items[i];
        if (record.actionDataManager && !(_run->released && _run->released[size_t(i)]))
            delete record.actionDataManager;
        record.actionDataManager = nullptr;
    }
}

void StoryExportChain::EndRun()
{
    if (!_run)
        return;
    ReleaseSensorData();
    _run->tempLock.reset();
    _run->tempDir.reset();
    _run->ended = true;
}

void StoryExportChain::RemoveFile(const QString& path)
{
    const bool removed = !QFileInfo::exists(path) || QFile::remove(path);
    LOG_ASSERT(removed);
}

} // namespace Varnesk
