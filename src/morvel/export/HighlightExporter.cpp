#include "HighlightExporter.h"

#include "ExportControl.h"
#include "ExportFailureText.h"
#include "FileCommit.h"
#include "LeftoverFiles.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "ProgressDialog.h"
#include "ProgressPicture.h"
#include "ExportSteps.h"
#include "WindowServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Varnesk {

namespace {

// How many numbered names ("_2" and on) are tried after the dated name is taken.
const int KMaxFolderNumber = 1000;

OstrelMorvelSettings* Settings()
{
    return OstrelMorvelSettings::Current();
}

} // namespace

const int HighlightExporter::KStopWaitMs = 1000;

// What the cuts of one export share with their exporter. The cuts hold it, so that a cut
// still held by a device that stopped answering touches nothing of an exporter gone meanwhile.
struct HighlightExporter::Cuts
{
    ExportControlPtr control;
    std::mutex mutex;
    std::condition_variable ended;
    // Told of each cut's start while not null; set to null on the GUI thread.
    HighlightExporter* exporter = nullptr;
    // The dated folder's durable steps, run once by the first cut that starts, before any
    // cut writes: they wait for the disk, which the window's thread must not.
    std::once_flag secured;
    QString chosenFolder;
    QString madeFolder; // empty when no folder was made for the export
};

HighlightExporter::HighlightExporter(MainWindow* window)
    : QObject(WindowServices::WidgetOf(window))
    , _mainWindow(window)
    , _picture(new ProgressPicture(this))
    , _stopDeadline(new QTimer(this))
{
    connect(_picture, &ProgressPicture::Ready, this, [this](const QImage& picture) {
        if (_progressDialog)
            _progressDialog->SetPicture(picture);
    });
    _stopDeadline->setSingleShot(true);
    connect(_stopDeadline, &QTimer::timeout, this, &HighlightExporter::OnStopDeadline);
}

HighlightExporter::~HighlightExporter()
{
    // The running cuts stop at their next packet and remove their files; the rest never
    // start. A cut that does not stop in time is left to end on its own.
    if (_cuts) {
        std::lock_guard<std::mutex> lock(_cuts->mutex);
        _cuts->exporter = nullptr;
    }
    if (_watcher)
        _watcher->disconnect(this);
    if (_watcher && _watcher->isRunning() && !StopCuts())
        ReleaseCuts();
    delete _progressDialog.data();
}

bool HighlightExporter::StopCuts()
{
    if (!_watcher || !_cuts)
        return true;
    _cuts->control->Stop();
    _watcher->cancel();
    // The future's end is not signalled across threads; each cut's end is, and the future
    // ends right after its last cut.
    const QDeadlineTimer deadline(KStopWaitMs);
    std::unique_lock<std::mutex> lock(_cuts->mutex);
    while (_watcher->isRunning() && !deadline.hasExpired())
        _cuts->ended.wait_for(lock, std::chrono::milliseconds(5));
    return !_watcher->isRunning();
}

void HighlightExporter::ReleaseCuts()
{
    if (!_cuts)
        return;
    {
        std::lock_guard<std::mutex> lock(_cuts->mutex);
        _cuts->exporter = nullptr;
    }
    if (_watcher && _watcher->isRunning()) {
        LOG_WARNING(QString("HighlightExporter: a cut into %1 did not stop within %2 ms; it is left to end on its own.")
                        .arg(_destination)
                        .arg(KStopWaitMs));
        ExportControl::LeaveBehind(_cuts->control);
    }
    if (_watcher)
        _watcher->disconnect(this);
    _watcher.reset();
    _cuts.reset();
}

void HighlightExporter::OnStopDeadline()
{
    if (!_watcher || !_watcher->isRunning())
        return;
    ReleaseCuts();
    OnExportFinished();
}

void HighlightExporter::ShareHighlights(QList<HlTranscodeAnalysisData>& highlights)
{
    _shareRequests.append(highlights);
    if (highlights.isEmpty())
        return;
    if (IsWorkInProgress()) {
        // A second export would take the Import step a second time and give it back once.
        LOG_WARNING(QString("HighlightExporter::ShareHighlights: an export is still running; %1 highlight(s) "
                            "are refused.")
                        .arg(highlights.size()));
        if (_progressDialog) {
            _progressDialog->show();
            _progressDialog->raise();
            _progressDialog->activateWindow();
        }
        return;
    }

    _total = 0;
    _finished = 0;
    _failed = 0;

    OstrelMorvelSettings* settings = Settings();
    // The folder chosen last in this run, else the library's highlights folder (the stored
    // one is cleared at every start): never the folder another dialog visited last.
    QString start = settings ? settings->HighlightsExportPath() : QString();
    if (settings && (start.isEmpty() || !QFileInfo(start).isDir()))
        start = settings->HighlightsPath();
    QFileDialog dialog(WindowServices::WidgetOf(_mainWindow),
                       tr("Export highlights", "e452f5b1-8a59-4225-bf3b-e9a72916330e"), start, ".mp4");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const int answer = dialog.exec();
    LOG_ACTION(QString("Dialog title: 'Export highlights', response: %1")
                   .arg(answer == QDialog::Accepted ? "accepted" : "rejected"));
    const QStringList chosen = dialog.selectedFiles();
    if (answer != QDialog::Accepted || chosen.isEmpty())
        return;

    const QString folder = QFileInfo(chosen.first()).absoluteFilePath();
    if (settings)
        settings->SetHighlightsExportPath(folder);
    _destination = MakeDestination(folder);
    _destinationMade = _destination != QDir(folder).absolutePath();

    // This export's own control: a story export cancelled meanwhile does not touch its cuts.
    _cuts = std::make_shared<Cuts>();
    _cuts->control = std::make_shared<ExportControl>();
    _cuts->exporter = this;
    _cuts->chosenFolder = QDir(folder).absolutePath();
    if (_destinationMade)
        _cuts->madeFolder = _destination;
    const QDir destination(_destination);
    for (int n = 0; n < highlights.size(); ++n) {
        HlTranscodeAnalysisData& highlight = highlights[n];
        const QString name = QString("%1_HL%2.mp4").arg(QFileInfo(highlight.sourcePath).baseName()).arg(n + 1);
        highlight.outputPath = destination.absoluteFilePath(name);
        highlight.control = _cuts->control;
    }
    LOG_TRACE(QString("HighlightExporter::ShareHighlights: %1 highlight(s) into %2")
                  .arg(highlights.size())
                  .arg(_destination));

    delete _progressDialog.data();
    _progressDialog = new ProgressDialog(WindowServices::WidgetOf(_mainWindow));
    connect(_progressDialog, &ProgressDialog::Canceled, this, &HighlightExporter::OnExportCanceled);
    _progressDialog->SetTitle(tr("EXPORT HIGHLIGHTS", "STR_FL_CR_007_03A_01"));
    _progressDialog->SetDescriptionText(QString());
    _progressDialog->ResetState();
    _progressDialog->SetRange(0, highlights.size());
    _progressDialog->SetValue(0);
    _total = highlights.size();
    ShowExportingStatus();
    _progressDialog->ShowCenteredTo(WindowServices::WidgetOf(_mainWindow));
    _picture->RequestHighlight(highlights.first().sourcePath, highlights.first().start, highlights.first().end);

    _watcher = std::make_unique<QFutureWatcher<bool>>();
    connect(_watcher.get(), &QFutureWatcher<bool>::resultReadyAt, this, &HighlightExporter::OnExportReadyAt);
    connect(_watcher.get(), &QFutureWatcher<bool>::finished, this, &HighlightExporter::OnExportFinished);
    const std::shared_ptr<Cuts> cuts = _cuts;
    // The map function: one highlight's cut, which tells the exporter of its start while the
    // exporter listens.
    const std::function<bool(const HlTranscodeAnalysisData&)> cut = [cuts](const HlTranscodeAnalysisData& highlight) {
        {
            std::lock_guard<std::mutex> lock(cuts->mutex);
            if (cuts->exporter) {
                HighlightExporter* exporter = cuts->exporter;
                QMetaObject::invokeMethod(
                    exporter, [exporter, highlight]() { exporter->OnHighlightCutStarted(highlight); },
                    Qt::QueuedConnection);
            }
        }
        std::call_once(cuts->secured, [&cuts]() { SecureDestination(cuts->chosenFolder, cuts->madeFolder); });
        const bool result = CutHighlight(highlight);
        {
            std::lock_guard<std::mutex> lock(cuts->mutex);
            cuts->ended.notify_all();
        }
        return result;
    };
    _watcher->setFuture(QtConcurrent::mapped(highlights, cut));
    _running = true;
    if (_mainWindow)
        WindowServices::Of(_mainWindow)->EnableImport(false);
}

bool HighlightExporter::IsWorkInProgress() const
{
    // Not the future's state: its cuts may all have ended while the window has yet to hear of
    // it, and an export started in between would take the Import step a second time.
    return _running;
}

bool HighlightExporter::CutHighlight(const HlTranscodeAnalysisData& highlight)
{
    if (StopRequested(highlight.control.get()))
        return false;
    // Nothing that exists is ever written over. The cut goes into a hidden file of its own
    // beside the final name and takes that name only once it is whole and on the disk, so
    // that a cut broken off (a stop, a crash, a power cut) never leaves an unplayable movie
    // under the final name.
    const QFileInfo target(highlight.outputPath);
    if (highlight.outputPath.isEmpty() || target.exists() || target.isSymLink()) {
        LOG_ERROR(QString("HighlightExporter::CutHighlight: cannot create %1: %2")
                      .arg(highlight.outputPath, "the file exists"));
        return false;
    }
    FileCommit file(highlight.outputPath);
    QString error;
    if (!file.Create(&error)) {
        LOG_ERROR(QString("HighlightExporter::CutHighlight: cannot create %1: %2").arg(highlight.outputPath, error));
        if (highlight.control)
            highlight.control->NoteSystemFailure(ExportFailure::Kind::WriteFailed, highlight.outputPath, 0);
        return false;
    }
    // A shared highlight has nothing drawn into it: a source the export's own format copies
    // as it is, at the speed of a file copy and without a picture's loss; others are
    // re-encoded.
    const VideoUtils::HighlightCopy copy = VideoUtils::CopyHighlight(highlight.sourcePath, file.PartialPath(), highlight);
    bool cut = copy == VideoUtils::HighlightCopy::Copied;
    if (copy == VideoUtils::HighlightCopy::NeedsEncoding && !StopRequested(highlight.control.get())) {
        const QByteArray in = QFile::encodeName(highlight.sourcePath);
        const QByteArray out = QFile::encodeName(file.PartialPath());
        cut = VideoUtils::CutHighlight(in.constData(), out.constData(), highlight);
    }
    if (!cut) {
        if (StopRequested(highlight.control.get())) {
            LOG_TRACE(QString("HighlightExporter::CutHighlight: stopped: %1").arg(highlight.outputPath));
        } else {
            LOG_ERROR(QString("HighlightExporter::CutHighlight: failed to cut highlight from video: %1")
                          .arg(highlight.sourcePath));
        }
        return false;
    }
    if (StopRequested(highlight.control.get())) {
        LOG_TRACE(QString("HighlightExporter::CutHighlight: stopped: %1").arg(highlight.outputPath));
        return false;
    }
    // A cancel and the rename are decided against each other by the export's control: a cut
    // whose rename has begun is in place, one that the cancel came before is dropped.
    bool stopped = false;
    if (!file.Commit(FileCommit::Mode::KeepExisting, &error, CommitUnlessStopped(highlight.control.get(), &stopped))) {
        if (stopped) {
            LOG_TRACE(QString("HighlightExporter::CutHighlight: stopped: %1").arg(highlight.outputPath));
        } else {
            LOG_ERROR(QString("HighlightExporter::CutHighlight: cannot create %1: %2").arg(highlight.outputPath, error));
            if (highlight.control)
                highlight.control->NoteSystemFailure(ExportFailure::Kind::WriteFailed, highlight.outputPath, 0);
        }
        return false;
    }
    return true;
}

const QList<QList<HlTranscodeAnalysisData>>& HighlightExporter::GetShareRequests() const
{
    return _shareRequests;
}

ProgressDialog* HighlightExporter::GetProgressDialog() const
{
    return _progressDialog;
}

void HighlightExporter::OnHighlightCutStarted(HlTranscodeAnalysisData highlight)
{
    if (_progressDialog)
        _picture->RequestHighlight(highlight.sourcePath, highlight.start, highlight.end);
}

void HighlightExporter::OnExportReadyAt(int index)
{
    ++_finished;
    if (!_watcher->resultAt(index))
        ++_failed;
    if (_progressDialog) {
        ShowExportingStatus();
        _progressDialog->SetValue(_finished);
    }
}

void HighlightExporter::OnExportFinished()
{
    _stopDeadline->stop();
    LeftoverFiles::ForgetMadeFolder(_destination);
    const bool canceled = !_watcher || _watcher->isCanceled();
    // The dated folder made for this export goes again when nothing was finished into it (a
    // cancel, or every cut failed); rmdir leaves a folder that holds anything.
    QString reveal = _destination;
    if (_destinationMade && QDir(_destination).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo made(_destination);
        if (made.dir().rmdir(made.fileName())) {
            LOG_TRACE(QString("HighlightExporter: removed the empty export folder %1.").arg(_destination));
            reveal = made.absolutePath();
        }
    }
    _destinationMade = false;
    LOG_TRACE(QString("HighlightExporter: export into %1 finished: %2 of %3 highlight(s) done, %4 failed%5.")
                  .arg(_destination)
                  .arg(_finished)
                  .arg(_total)
                  .arg(_failed)
                  .arg(canceled ? ", canceled" : ""));
    if (_progressDialog) {
        _progressDialog->SetShowInFileManager(reveal, QStringList());
        if (_failed > 0) {
            _progressDialog->SetStatusText(
                tr("%1 of %2 highlights could not be exported.", "f4d51fd0-64cb-41e1-b3b8-ff686e39abdc")
                    .arg(_failed)
                    .arg(_total));
            // Why, as far as the cuts could tell (the first file that could not be read or
            // written): above the thumbnail, where a long path has room to wrap.
            const QString cause = _cuts ? ExportFailureText::Cause(_cuts->control->Failure()) : QString();
            if (!cause.isEmpty())
                _progressDialog->SetDescriptionText(cause);
            // The bar is full as every highlight was tried; the line beside it tells how many
            // were made.
            _progressDialog->SetCompletedText(
                tr("%1 of %2 exported", "7C1F5B2E-90A3-4D68-B4E7-2A6D18F0C953").arg(_finished - _failed).arg(_total));
        }
        _progressDialog->SetFinishedState();
    }
    _total = 0;
    _finished = 0;
    _failed = 0;
    _running = false;
    if (_mainWindow)
        WindowServices::Of(_mainWindow)->EnableImport(true);
}

void HighlightExporter::OnExportCanceled()
{
    LOG_TRACE("HighlightExporter::OnExportCanceled");
    // Highlights not started are skipped; the running cuts stop at their next packet and
    // remove their files. The export ends once they have, or after KStopWaitMs without a cut
    // that is held by a device that stopped answering.
    if (_watcher && _watcher->isRunning()) {
        _cuts->control->Stop();
        _watcher->cancel();
        _stopDeadline->start(KStopWaitMs);
    }
    if (_progressDialog)
        _progressDialog->close();
}

QString HighlightExporter::MakeDestination(const QString& chosenFolder)
{
    QDir folder(chosenFolder);
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
    QString name = stamp;
    bool made = folder.mkdir(name);
    // Two exports within one second: the next free number, never the earlier export's folder.
    for (int n = 2; !made && n <= KMaxFolderNumber && folder.exists(name); ++n) {
        name = QString("%1_%2").arg(stamp).arg(n);
        made = folder.mkdir(name);
    }
    if (!made) {
        LOG_WARNING("Could not create folder " + name + " in : " + folder.path());
        return folder.absolutePath();
    }
    QDir destination(folder);
    if (!destination.cd(name)) {
        LOG_WARNING("Destination folder does not exist or it is not readable. Folder: " + name);
        return folder.absolutePath();
    }
    return destination.absolutePath();
}

void HighlightExporter::SecureDestination(const QString& chosenFolder, const QString& madeFolder)
{
    if (madeFolder.isEmpty())
        return;
    // The new folder's name reaches the disk before the cuts go into it: each cut flushes its
    // own data and its name in the folder, but without this a power cut could take the whole
    // folder with every finished cut in it. A folder that cannot be flushed is told of and
    // exported into all the same.
    if (!FileCommit::FlushFolder(chosenFolder))
        LOG_WARNING("Could not flush the folder " + chosenFolder + " that holds the export folder " + madeFolder);
    // Until the export ends: a run killed meanwhile leaves it to the next start, which
    // removes it if nothing was finished into it.
    LeftoverFiles::RememberMadeFolder(madeFolder);
}

void HighlightExporter::ShowExportingStatus()
{
    if (_progressDialog) {
        _progressDialog->SetStatusText(tr("Exporting", "STR_FL_CR_007_03A_02")
                                        + QString(" %1/%2").arg(_finished).arg(_total));
    }
}

} // namespace Varnesk
