#include "HighlightExporter.h"

#include "JobGuard.h"
#include "LeftoverFiles.h"
#include "Logger.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "ProgressDialog.h"
#include "VideoUtils.h"
#include "WindowServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentMap>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

namespace Varnesk {

namespace {

// How many numbered names ("_2" and on) are tried after the dated name is taken.
const int KMaxFolderNumber = 1000;

OstrelMorvelSettings* Settings()
{
    OstrelMorvelApp* app = OstrelMorvelApp::Instance();
    return app ? app->GetSettings() : nullptr;
}

// Moves `from` to `to` unless `to` exists: never over another file. A file system that cannot
// refuse an existing name in the rename itself is asked first.
bool RenameNoReplace(const QString& from, const QString& to, QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            *error = QString::fromLocal8Bit(std::strerror(EEXIST));
            return false;
        }
        if (::rename(source.constData(), target.constData()) == 0)
            return true;
    }
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

HighlightExporter::CutHighlightWrapper::CutHighlightWrapper(HighlightExporter* exporter)
    : m_exporter(exporter)
{
}

bool HighlightExporter::CutHighlightWrapper::operator()(const HlTranscodeAnalysisData& highlight) const
{
    return m_exporter->CutHighlight(highlight);
}

HighlightExporter::HighlightExporter(MainWindow* window)
    : QObject(WindowServices::WidgetOf(window))
    , m_mainWindow(window)
{
    connect(&m_watcher, &QFutureWatcher<bool>::resultReadyAt, this, &HighlightExporter::OnExportReadyAt);
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, &HighlightExporter::OnExportFinished);
}

HighlightExporter::~HighlightExporter()
{
    // The cuts call into this exporter: the running ones end before it goes, the rest
    // never start.
    m_watcher.disconnect(this);
    JobGuard::End(m_watcher, JobGuard::Cancel);
    delete m_progressDialog.data();
}

void HighlightExporter::ShareHighlights(QList<HlTranscodeAnalysisData>& highlights)
{
    m_shareRequests.append(highlights);
    if (highlights.isEmpty())
        return;
    if (IsWorkInProgress()) {
        // A second export would take the Import step a second time and give it back once.
        LOG_WARNING(QString("HighlightExporter::ShareHighlights: an export is still running; %1 highlight(s) "
                            "are refused.")
                        .arg(highlights.size()));
        if (m_progressDialog) {
            m_progressDialog->show();
            m_progressDialog->raise();
            m_progressDialog->activateWindow();
        }
        return;
    }

    m_total = 0;
    m_finished = 0;
    m_failed = 0;

    OstrelMorvelSettings* settings = Settings();
    const QString start = settings ? settings->HighlightsExportPath() : QString();
    QFileDialog dialog(WindowServices::WidgetOf(m_mainWindow),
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
    m_destination = MakeDestination(folder);

    // This export's own control: a story export cancelled meanwhile does not touch its cuts.
    m_control = std::make_shared<ExportControl>();
    const QDir destination(m_destination);
    for (int n = 0; n < highlights.size(); ++n) {
        HlTranscodeAnalysisData& highlight = highlights[n];
        const QString name = QString("%1_HL%2.mp4").arg(QFileInfo(highlight.sourcePath).baseName()).arg(n + 1);
        highlight.outputPath = destination.absoluteFilePath(name);
        highlight.control = m_control;
    }
    LOG_TRACE(QString("HighlightExporter::ShareHighlights: %1 highlight(s) into %2")
                  .arg(highlights.size())
                  .arg(m_destination));

    delete m_progressDialog.data();
    m_progressDialog = new ProgressDialog(WindowServices::WidgetOf(m_mainWindow));
    connect(m_progressDialog, &ProgressDialog::Canceled, this, &HighlightExporter::OnExportCanceled);
    m_progressDialog->SetTitle(tr("EXPORT HIGHLIGHTS", "STR_FL_CR_007_03A_01"));
    m_progressDialog->SetDescriptionText(QString());
    m_progressDialog->ResetState();
    m_progressDialog->SetRange(0, highlights.size());
    m_progressDialog->SetValue(0);
    m_total = highlights.size();
    ShowExportingStatus();
    m_progressDialog->ShowCenteredTo(WindowServices::WidgetOf(m_mainWindow));
    m_progressDialog->SetCurrentHighlight(highlights.first());

    m_watcher.setFuture(QtConcurrent::mapped(highlights, CutHighlightWrapper(this)));
    if (m_mainWindow)
        WindowServices::Of(m_mainWindow)->EnableImport(false);
}

bool HighlightExporter::IsWorkInProgress() const
{
    return m_watcher.isRunning();
}

bool HighlightExporter::CutHighlight(const HlTranscodeAnalysisData& highlight)
{
    QMetaObject::invokeMethod(this, "OnHighlightCutStarted", Qt::QueuedConnection,
                              Q_ARG(HlTranscodeAnalysisData, highlight));

    // Nothing that exists is ever written over. The cut goes into a hidden file of its own
    // beside the final name and takes that name only once it is whole, so that a cut broken
    // off (a crash, a kill) never leaves an unplayable movie under the final name.
    const QFileInfo target(highlight.outputPath);
    if (highlight.outputPath.isEmpty() || target.exists() || target.isSymLink()) {
        LOG_ERROR(QString("HighlightExporter::CutHighlight: cannot create %1: %2")
                      .arg(highlight.outputPath, "the file exists"));
        return false;
    }
    QTemporaryFile partial(target.absoluteDir().filePath("." + target.completeBaseName() + "-XXXXXX.mp4"));
    partial.setAutoRemove(false);
    if (!partial.open()) {
        LOG_ERROR(QString("HighlightExporter::CutHighlight: cannot create %1: %2")
                      .arg(highlight.outputPath, partial.errorString()));
        return false;
    }
    const QString partialPath = partial.fileName();
    partial.close();
    // Until the cut is whole or removed: a run killed before then leaves it to the next start.
    LeftoverFiles::RememberUnfinishedFile(partialPath);

    const QByteArray in = QFile::encodeName(highlight.sourcePath);
    const QByteArray out = QFile::encodeName(partialPath);
    bool result = VideoUtils::CutHighlight(in.constData(), out.constData(), highlight);
    if (!result) {
        LOG_ERROR(QString("HighlightExporter::CutHighlight: failed to cut highlight from video: %1")
                      .arg(highlight.sourcePath));
    } else {
        QFile::setPermissions(partialPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther);
        QString error;
        result = RenameNoReplace(partialPath, highlight.outputPath, &error);
        if (!result)
            LOG_ERROR(QString("HighlightExporter::CutHighlight: cannot create %1: %2").arg(highlight.outputPath, error));
    }
    if (!result && !QFile::remove(partialPath))
        LOG_WARNING(QString("HighlightExporter::CutHighlight: could not remove %1").arg(partialPath));
    LeftoverFiles::ForgetUnfinishedFile(partialPath);
    return result;
}

const QList<QList<HlTranscodeAnalysisData>>& HighlightExporter::GetShareRequests() const
{
    return m_shareRequests;
}

ProgressDialog* HighlightExporter::GetProgressDialog() const
{
    return m_progressDialog;
}

void HighlightExporter::OnHighlightCutStarted(HlTranscodeAnalysisData highlight)
{
    if (m_progressDialog)
        m_progressDialog->SetCurrentHighlight(highlight);
}

void HighlightExporter::OnExportReadyAt(int index)
{
    ++m_finished;
    if (!m_watcher.resultAt(index))
        ++m_failed;
    if (m_progressDialog) {
        ShowExportingStatus();
        m_progressDialog->SetValue(m_finished);
    }
}

void HighlightExporter::OnExportFinished()
{
    LOG_TRACE(QString("HighlightExporter: export into %1 finished: %2 of %3 highlight(s) done, %4 failed%5.")
                  .arg(m_destination)
                  .arg(m_finished)
                  .arg(m_total)
                  .arg(m_failed)
                  .arg(m_watcher.isCanceled() ? ", canceled" : ""));
    if (m_progressDialog) {
        m_progressDialog->SetShowInFileManager(m_destination, QStringList());
        if (m_failed > 0) {
            m_progressDialog->SetStatusText(
                tr("%1 of %2 highlights could not be exported.", "f4d51fd0-64cb-41e1-b3b8-ff686e39abdc")
                    .arg(m_failed)
                    .arg(m_total));
        }
        m_progressDialog->SetFinishedState();
    }
    m_total = 0;
    m_finished = 0;
    m_failed = 0;
    if (m_mainWindow)
        WindowServices::Of(m_mainWindow)->EnableImport(true);
}

void HighlightExporter::OnExportCanceled()
{
    LOG_TRACE("HighlightExporter::OnExportCanceled");
    // Highlights not started are skipped; the running cuts go on and write their files.
    m_watcher.cancel();
    if (m_progressDialog)
        m_progressDialog->close();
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

void HighlightExporter::ShowExportingStatus()
{
    if (m_progressDialog) {
        m_progressDialog->SetStatusText(tr("Exporting", "STR_FL_CR_007_03A_02")
                                        + QString(" %1/%2").arg(m_finished).arg(m_total));
    }
}

} // namespace Varnesk
