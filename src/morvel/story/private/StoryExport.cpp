#include "StoryExport.h"

#include "ActionData.h"
#include "LeftoverFiles.h"
#include "Logger.h"
#include "MainWindow.h"
#include "MediaFileType.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "StoryManager.h"
#include "VideoFilesManager.h"
#include "VideoUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace Varnesk {

// What the jobs of one export share. The main thread fills it before the analysis starts and
// reads it only between the stages; the cancel flag is the one field written while jobs run.
struct StoryExport::Run
{
    QList<HlTranscodeAnalysisData> items;
    KVSkinLib::CamDataStats stats;
    std::atomic<bool> canceled{false};
    // The clips, the cut and silent copies and the movie before its outro: private to the export.
    std::unique_ptr<QTemporaryDir> tempDir;
    // Held while the folder is in use, so that a start of the program leaves it alone.
    std::unique_ptr<QLockFile> tempLock;
    QString tempPath;
    QString storyPath;
    // This export's stop request and progress receiver, handed to every job it starts.
    ExportControlPtr control;
    int maximum = 0;
    bool importTaken = false;
    // Set once the run's last step has reported: until then the export is under way, also
    // between one step's end and the next step's start.
    bool ended = false;
    // Set by each record's job once it took care of that record's sensor data.
    std::unique_ptr<std::atomic<bool>[]> released;
};

StoryExportProgress::StoryExportProgress(StoryExport* owner, quint64 generation)
    : QObject(owner), m_owner(owner), m_generation(generation)
{
}

void StoryExportProgress::IncrementJoinProgress(int steps)
{
    if (m_owner->Generation() == m_generation)
        m_owner->IncrementJoinProgress(steps);
}

StoryExport::StoryExport(MainWindow* window, StoryManager* story, QWidget* parent)
    : QObject(parent), _mainWindow(window), _storyManager(story), _parentWidget(parent)
{
}

StoryExport::~StoryExport()
{
    SyncJoin();
    delete _joinProgressDialog.data();
}

ProgressDialog* StoryExport::GetProgressDialog() const
{
    return _joinProgressDialog.data();
}

QString StoryExport::ProposedFileName(const QString& storyName)
{
    QString name = storyName;
    name.replace('/', '-');
    return name + ".MP4";
}

void StoryExport::CreateStory()
{
    LOG_ACTION("MyMovieView: Create button clicked");
    if (!_storyManager || _storyManager->GetHighlights().isEmpty())
        return;
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();

    QPointer<StoryExport> self(this);
    // On the heap and guarded: the editor may go while it runs.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (settings)
        dialog->setDirectory(settings->GetStoriesExportPath());
    dialog->setNameFilter("MP4 (*.MP4)");
    dialog->selectFile(ProposedFileName(_storyManager->GetStoryName()));
    dialog->setModal(true);
    const int answer = dialog->exec();
    QStringList files;
    if (dialog) {
        files = dialog->selectedFiles();
        delete dialog;
    }
    if (!self || answer != QDialog::Accepted || files.isEmpty())
        return;

    QString path = files.first();
    LOG_TRACE(QString("MyMovieView: Creating story in path %1").arg(path));
    if (path.isEmpty())
        return;
    if (!path.endsWith(".MP4", Qt::CaseInsensitive)) {
        path += ".MP4";
        // The dialog confirmed only the name as typed: ask before the file with the suffix is
        // replaced.
        if (QFileInfo::exists(path)) {
            bool parentGone = false;
            const int replace = PopUpDialog::ShowDialog(
                _parentWidget, tr("FILE ALREADY EXISTS", "7D0C2B1E-5A43-4F6B-9E21-3C8A6F0B9D14"),
                tr("A file named \"%1\" already exists. Do you want to replace it?",
                   "3F6E9A52-81C7-4D0B-A2E4-6B5D17C9F083")
                    .arg(QFileInfo(path).fileName()),
                tr("Yes", "C4A81F27-9B3E-4E56-8D1A-0F72E5B6A349"), tr("No", "5B92D7E0-3C18-4A6F-B1E5-97D2A40C6E8B"),
                parentGone);
            LOG_ACTION(QString("Dialog title: 'FILE ALREADY EXISTS', response: %1").arg(replace == 1 ? "Yes" : "No"));
            if (parentGone || !self || replace != 1)
                return;
        }
    }
    if (settings)
        settings->SetStoriesExportPath(QFileInfo(path).absolutePath());
    ExportStory(path);
}

void StoryExport::ExportStory(const QString& path)
{
    LOG_TRACE(QString("MyMovieView::ExportStory: %1").arg(path));
    _joinStoryPath = path;
    StartJoiningHighlights();
}

bool StoryExport::IsExportStoryInProgress() const
{
    return (_run && !_run->ended) || (_joinInitWatcher && _joinInitWatcher->isRunning())
           || (_joinTranscodeWatcher && _joinTranscodeWatcher->isRunning())
           || (_joinConcatWatcher && _joinConcatWatcher->isRunning());
}

void StoryExport::SyncJoin()
{
    if (IsExportStoryInProgress()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (QFutureWatcher<bool>* watcher : {_joinInitWatcher, _joinTranscodeWatcher, _joinConcatWatcher}) {
            if (watcher && watcher->isRunning())
                watcher->waitForFinished();
        }
        QApplication::restoreOverrideCursor();
    }
    _joinTranscodeFailed = false;
    // What the export still had pending acts no more; its files and sensor data go now.
    if (_run) {
        ++_generation;
        EndRun();
        _run.reset();
    }
}

void StoryExport::StartJoiningHighlights()
{
    LOG_TRACE("MyMovieView::StartJoiningHighlights");
    // An earlier export that still runs gives its share of the import counter back first.
    GiveBackImport();
    SyncJoin();
    if (!_storyManager || _storyManager->GetHighlights().isEmpty())
        return;

    const quint64 generation = ++_generation;
    auto run = std::make_shared<Run>();
    run->storyPath = _joinStoryPath;
    delete _joinInitWatcher;
    delete _joinTranscodeWatcher;
    delete _joinConcatWatcher;
    _joinInitWatcher = new QFutureWatcher<bool>(this);
    _joinTranscodeWatcher = new QFutureWatcher<bool>(this);
    _joinConcatWatcher = new QFutureWatcher<bool>(this);
    connect(_joinInitWatcher, &QFutureWatcher<bool>::finished, this, [this, generation]() {
        if (generation == _generation)
            OnJoinStartTranscoding();
    });
    connect(_joinTranscodeWatcher, &QFutureWatcher<bool>::resultReadyAt, this, [this, generation](int index) {
        if (generation == _generation)
            OnJoinTranscodeReadyAt(index);
    });
    connect(_joinTranscodeWatcher, &QFutureWatcher<bool>::finished, this, [this, generation]() {
        if (generation == _generation)
            OnJoinTranscodeFinished();
    });
    connect(_joinConcatWatcher, &QFutureWatcher<bool>::finished, this, [this, generation]() {
        if (generation == _generation)
            OnJoinConcatFinished();
    });
    delete _progressSink;
    _progressSink = new StoryExportProgress(this, generation);
    run->control = std::make_shared<ExportControl>(_progressSink);

    for (const StoryHighlightInfo& item : _storyManager->GetHighlights()) {
        HlTranscodeAnalysisData record;
        record.sourcePath = item.highlight.GetFilepath();
        const KVTag& tag = item.highlight.GetTag();
        record.start = record.startOriginal = double(tag.start);
        record.end = record.endOriginal = double(tag.end);
        record.overlays = item.overlays;
        record.muted = item.muted;
        record.highlightType = HighlightType(tag.type);
        record.control = run->control;
        run->items.append(record);
    }
    QString outroPath;
    if (_storyManager->IsOutroOn() && StoryManager::GetOutroFilePath(outroPath)) {
        const double seconds = _storyManager->GetOutroMovieInfo().DurationSeconds();
        // Without a length the outro cannot be provided: the movie ends with the last item.
        if (seconds > 0) {
            HlTranscodeAnalysisData outro;
            outro.sourcePath = outroPath;
            outro.start = 0;
            outro.end = seconds;
            outro.isOutro = true;
            outro.mediaFileType = MFTInvalid;
            outro.control = run->control;
            run->items.append(outro);
        }
    }
    double total = 0;
    for (HlTranscodeAnalysisData& record : run->items) {
        if (!record.isOutro) {
            MediaFileType type = MFTInvalid;
            if (!VideoFilesManager::Instance()->GetFileType(record.sourcePath, type)) {
                LOG_TRACE("MyMovieView::StartJoiningHighlights failed");
                ShowFailurePopUp();
                return;
            }
            record.mediaFileType = int(type);
        }
        record.progressWeight = record.end - record.start;
        if (!record.overlays.isEmpty())
            record.progressWeight *= 2;
        const bool silent = !record.isOutro
                            && (record.mediaFileType == MFTTimeLapse || record.mediaFileType == MFTNightLapse
                                || record.muted);
        total += 100 * record.progressWeight * (silent ? 2 : 1);
    }
    const int maximum = int(total * 1.05);
    run->maximum = maximum;

    run->tempDir = std::make_unique<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QString(LeftoverFiles::KStoryExportFolderPrefix) + "XXXXXX"));
    if (!run->tempDir->isValid()) {
        LOG_ERROR(QString("MyMovieView::StartJoiningHighlights: no temporary folder: %1")
                      .arg(run->tempDir->errorString()));
        ShowFailurePopUp();
        return;
    }
    run->tempPath = run->tempDir->path();
    run->tempLock = LeftoverFiles::LockFolder(run->tempPath);
    _run = run;

    delete _joinProgressDialog.data();
    _joinProgressDialog = new ProgressDialog(_parentWidget);
    connect(_joinProgressDialog.data(), &ProgressDialog::Canceled, this, &StoryExport::OnJoinCanceled);
    _joinProgressDialog->SetTitle(tr("CREATING YOUR STORY", "FL_CR_009_07_01"));
    _joinProgressDialog->ResetState();
    _joinProgressDialog->SetRange(0, maximum);
    _joinProgressDialog->SetValue(0);
    _joinProgressDialog->ShowCenteredTo(_mainWindow ? static_cast<QWidget*>(_mainWindow.data()) : _parentWidget);
    _joinProgressDialog->SetCurrentHighlight(run->items.first());

    if (_mainWindow)
        _mainWindow->EnableImport(false);
    run->importTaken = true;

    LOG_ASSERT(!_joinStoryPath.isEmpty());
    // The analysis's share of the progress: 2 % of the transcoding's (M x 0.02 / 1.05).
    const int steps = int(qint64(maximum) * 2 / 105);
    _joinInitWatcher->setFuture(QtConcurrent::run([run, steps]() { return JoinInitTranscoding(run, steps); }));
}

bool StoryExport::JoinInitTranscoding(const std::shared_ptr<Run>& run, int steps)
{
    LOG_TRACE("MyMovieView::JoinInitTranscoding");
    if (run->canceled)
        return true;
    int width = 0;
    int height = 0;
    double fps = 0;
    if (!VideoUtils::AnalyzeHighlights4Transcoding(run->stats, run->items, width, height, fps, run->control.get(),
                                                   steps)) {
        LOG_ERROR("JoinInitTranscoding: AnalyzeHighlights4Transcoding failed");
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

void StoryExport::OnJoinStartTranscoding()
{
    LOG_TRACE("MyMovieView::OnJoinStartTranscoding");
    if (!_run)
        return;
    if (_run->canceled) {
        EndRun();
        return;
    }
    if (!_joinInitWatcher->future().resultCount() || !_joinInitWatcher->result()) {
        EndRun();
        OnJoinFailure();
        LOG_TRACE("MyMovieView::OnStartTranscoding fail");
        return;
    }
    const std::shared_ptr<Run> run = _run;
    QList<int> indices;
    for (int i = 0; i < run->items.size(); ++i)
        indices << i;
    run->released.reset(new std::atomic<bool>[size_t(indices.size())]);
    for (int i = 0; i < indices.size(); ++i)
        run->released[size_t(i)] = false;
    const std::function<bool(int)> job = [run](int index) {
        return JoinTranscodeHighlight(run, index);
    };
    _joinTranscodeWatcher->setFuture(QtConcurrent::mapped(indices, job));
    LOG_TRACE("MyMovieView::OnStartTranscoding ok");
}

bool StoryExport::JoinTranscodeHighlight(const std::shared_ptr<Run>& run, int index)
{
    HlTranscodeAnalysisData record = run->items.at(index);
    // This job owns the record's sensor data from here on.
    run->released[size_t(index)] = true;
    struct Release
    {
        ActionDataManager* data;
        ~Release() { delete data; }
    } release{record.actionDataManager};
    if (run->canceled)
        return true;

    const bool silentTrack = !record.isOutro
                             && (record.mediaFileType == MFTTimeLapse || record.mediaFileType == MFTNightLapse
                                 || record.muted);
    QString silentPath;
    if (silentTrack) {
        const QString base = record.outputPath.left(record.outputPath.size() - 4);
        const QString cutPath = base + "_1.mp4";
        const bool cut = VideoUtils::CutHighlight(QFile::encodeName(record.sourcePath).constData(),
                                                  QFile::encodeName(cutPath).constData(), record);
        if (!cut || run->canceled) {
            RemoveFile(cutPath);
            return run->canceled;
        }
        silentPath = base + "_2.mp4";
        const bool silent = VideoUtils::AddSilentAudio(cutPath, silentPath);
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
        LOG_ERROR("TranscodeHighlight failed");
        return false;
    }
    LOG_TRACE("TranscodeHighlight successfull");
    return true;
}

void StoryExport::OnJoinTranscodeReadyAt(int index)
{
    LOG_TRACE(QString("MyMovieView::OnJoinTranscodeReadyAt: %1").arg(index));
    if (!_run || _run->canceled)
        return;
    if (index > 0 && index < _run->items.size() && !_run->items.at(index).isOutro && _joinProgressDialog)
        _joinProgressDialog->SetCurrentHighlight(_run->items.at(index));
    if (!_joinTranscodeWatcher->resultAt(index))
        _joinTranscodeFailed = true;
}

void StoryExport::OnJoinTranscodeFinished()
{
    LOG_TRACE("MyMovieView::OnJoinTranscodeFinished");
    if (!_run)
        return;
    ReleaseSensorData();
    if (_run->canceled) {
        EndRun();
        return;
    }
    if (_joinTranscodeFailed) {
        _joinTranscodeFailed = false;
        EndRun();
        OnJoinFailure();
        LOG_TRACE("MyMovieView::OnTranscodeFinished fail");
        return;
    }
    const std::shared_ptr<Run> run = _run;
    const QString music = _storyManager ? _storyManager->GetMusicFilePath() : QString();
    const bool outroOn = _storyManager && _storyManager->IsOutroOn();
    // The first join's share of the progress: 3 % of the transcoding's (M x 0.03 / 1.05).
    const int steps = int(qint64(run->maximum) * 3 / 105);
    _joinConcatWatcher->setFuture(
        QtConcurrent::run([run, music, outroOn, steps]() { return JoinConcatHighlights(run, music, outroOn, steps); }));
    LOG_TRACE("MyMovieView::OnTranscodeFinished ok");
}

bool StoryExport::JoinConcatHighlights(const std::shared_ptr<Run>& run, QString musicPath, bool outroOn, int steps)
{
    LOG_TRACE("MyMovieView::JoinConcatHighlights");
    if (run->canceled)
        return true;

    // The movie is written beside the destination under a hidden unique name (one file system)
    // and renamed over it only once it is whole.
    const QFileInfo destination(run->storyPath);
    QString partialPath;
    {
        QTemporaryFile partial(destination.absoluteDir().filePath("." + destination.completeBaseName() + "-XXXXXX.mp4"));
        partial.setAutoRemove(false);
        if (!partial.open()) {
            LOG_ERROR(QString("MyMovieView::JoinConcatHighlights: cannot write into %1: %2")
                          .arg(destination.absolutePath(), partial.errorString()));
            return false;
        }
        partialPath = partial.fileName();
    }
    // Until it is renamed or removed: a run killed before then leaves it to the next start.
    LeftoverFiles::RememberUnfinishedFile(partialPath);

    QList<HlTranscodeAnalysisData> pieces = run->items;
    HlTranscodeAnalysisData outro;
    const bool appendOutro = outroOn && !pieces.isEmpty() && pieces.last().isOutro;
    if (appendOutro)
        outro = pieces.takeLast();
    const QString firstTarget = appendOutro ? QDir(run->tempPath).filePath("story.mp4") : partialPath;
    bool joined = VideoUtils::ConcatHighlights(pieces, QFile::encodeName(firstTarget).constData(), musicPath, true,
                                               run->control.get(), steps);
    if (joined && appendOutro) {
        HlTranscodeAnalysisData highlights;
        highlights.outputPath = firstTarget;
        joined = VideoUtils::ConcatHighlights({highlights, outro}, QFile::encodeName(partialPath).constData(),
                                              QString(), true, run->control.get(), 0);
    }
    // A cancel during the join leaves the destination as it was.
    if (joined && run->control->StopRequested())
        joined = false;
    if (joined) {
        // The movie gets the rights an existing destination had, else the usual ones.
        const QFileDevice::Permissions permissions =
            destination.exists() ? QFile::permissions(run->storyPath)
                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                       | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QFile::setPermissions(partialPath, permissions);
        if (::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(run->storyPath).constData()) != 0) {
            LOG_ERROR(QString("MyMovieView::JoinConcatHighlights: cannot rename %1 to %2: %3")
                          .arg(partialPath, run->storyPath, QString::fromLocal8Bit(std::strerror(errno))));
            joined = false;
        }
    }
    if (!joined)
        RemoveFile(partialPath);
    LeftoverFiles::ForgetUnfinishedFile(partialPath);
    return joined;
}

void StoryExport::OnJoinConcatFinished()
{
    LOG_TRACE("MyMovieView::OnJoinConcatFinished");
    if (!_run)
        return;
    const bool canceled = _run->canceled;
    const bool result = _joinConcatWatcher->future().resultCount() && _joinConcatWatcher->result();
    EndRun();
    if (canceled)
        return;
    if (result) {
        if (_joinProgressDialog) {
            _joinProgressDialog->SetShowInFileManager(_joinStoryPath);
            _joinProgressDialog->SetFinishedState();
            if (_joinProgressDialog->Value() < _joinProgressDialog->GetMaximum())
                _joinProgressDialog->SetValue(_joinProgressDialog->GetMaximum());
        }
        GiveBackImport();
        LOG_TRACE("MyMovieView::OnConcatFinished ok");
    } else {
        LOG_ERROR("MyMovieView::OnConcatFinished fail");
        OnJoinFailure();
    }
}

void StoryExport::IncrementJoinProgress(int steps)
{
    if (!_run || _run->canceled || !_joinProgressDialog)
        return;
    _joinProgressDialog->SetValue(_joinProgressDialog->Value() + steps);
}

void StoryExport::CancelExport()
{
    if (IsExportStoryInProgress() && _run && !_run->canceled)
        OnJoinCanceled();
}

void StoryExport::OnJoinCanceled()
{
    LOG_ACTION("MyMovieView::OnJoinCanceled");
    if (_run) {
        _run->canceled = true;
        // Whatever step runs stops at its next packet: the analysis, the clips or the join.
        _run->control->Stop();
    }
    GiveBackImport();
    if (_joinTranscodeWatcher && _joinTranscodeWatcher->isRunning())
        _joinTranscodeWatcher->cancel();
    if (_joinProgressDialog)
        _joinProgressDialog->close();
}

void StoryExport::OnJoinFailure()
{
    LOG_TRACE("MyMovieView::OnJoinFailure");
    GiveBackImport();
    if (_joinProgressDialog)
        _joinProgressDialog->close();
    ShowFailurePopUp();
}

void StoryExport::ShowFailurePopUp()
{
    bool parentGone = false;
    PopUpDialog::ShowDialog(_parentWidget, tr("OOPS, SOMETHING WENT WRONG", "FL_CR_009_07_06"),
                            tr("Something went wrong while we were trying to create your movie. Please try again.",
                               "FL_CR_009_07_07"),
                            tr("OK", "FL_CR_009_07_08"), QString(), parentGone);
    // Nothing may follow: the editor may be gone by now.
}

void StoryExport::GiveBackImport()
{
    if (!_run || !_run->importTaken)
        return;
    _run->importTaken = false;
    if (_mainWindow)
        _mainWindow->EnableImport(true);
}

void StoryExport::ReleaseSensorData()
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

void StoryExport::EndRun()
{
    if (!_run)
        return;
    ReleaseSensorData();
    _run->tempLock.reset();
    _run->tempDir.reset();
    _run->ended = true;
}

void StoryExport::RemoveFile(const QString& path)
{
    const bool removed = !QFileInfo::exists(path) || QFile::remove(path);
    LOG_ASSERT(removed);
}

} // namespace Varnesk
