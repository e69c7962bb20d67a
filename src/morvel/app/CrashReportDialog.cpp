/*
 * Offers to send a crash report: the dialog checks the dump path it was given, packs the dump and
 * the log files into a zip, hands that to an uploader and closes when the upload ends. The
 * upload's result, Cancel and the self-test timer all lead to close(), and closeEvent aborts a
 * running upload and deletes the dump and the archive. _uploadInProgress tells whether there is an
 * upload to abort; _closeHandled limits the clean-up to one run and silences the failure that
 * follows an abort.
 */
#include "CrashReportDialog.h"

#include "ConfigService.h"
#include "CrashHandler.h"
#include "CrashReportUploader.h"
#include "FontUtils.h"
#include "Logger.h"
#include "OstrelMorvelApp.h"
#include "ui_CrashReportDialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace Varnesk {

namespace {

// How long a self-test run shows the dialog before it closes it.
constexpr int KSelfTestCloseDelayMs = 500;

QString NumberText(double value)
{
    // Up to six significant digits without trailing zeros: 14 * 1.25 becomes "17.5".
    return QString::number(value, 'g', 6);
}

} // namespace

CrashReportDialog::CrashReportDialog(const QString& dumpFilePath, const QString& logFolder, QWidget* parent)
    : QDialog(parent), _ui(new Ui_CrashReportDialog), _dumpFilePath(AcceptedDumpPath(dumpFilePath)),
      _logFolder(logFolder)
{
    _ui->setupUi(this);
    const double factor = FontUtils::GetLogicalScalingFactor();
    // Qt style sheets write the :: of a namespaced class name as --. A scaling factor of 1.5 gives
    // font sizes of 21pt and 18pt.
    setStyleSheet(QString("* { background-color: white; font-family: MontserratRegular; }\n"
                          "QLineEdit { border: none; }\n"
                          "Varnesk--HeaderLabel { font-weight: normal; font-size: %1pt; color: rgb(90, 90, 90);"
                          " border-bottom: 2px solid rgb(185, 194, 39); min-height: 30px; }\n"
                          "Varnesk--DefaultLabel { font-weight: normal; font-size: %2pt; color: rgb(204, 204, 204); }")
                      .arg(NumberText(14 * factor), NumberText(12 * factor)));
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    const QRect available = QApplication::desktop()->availableGeometry();
    move(available.center() - rect().center());
    setFixedSize(sizeHint());
    connect(_ui->pushButtonSend, &QPushButton::clicked, this, &CrashReportDialog::OnSendReportClicked);
    connect(_ui->pushButtonCancel, &QPushButton::clicked, this, &CrashReportDialog::OnCancelClicked);
}

CrashReportDialog::~CrashReportDialog()
{
    delete _ui;
}

// Accepts only a regular file of the current user that lies directly in the dump folder under a
// name such as 3fa2.dmp. Other paths give an empty string, and the dialog then works without a
// dump. The check matters because the accepted file is later sent and deleted.
QString CrashReportDialog::AcceptedDumpPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // canonicalFilePath resolves symbolic links, so both folders are compared in the same form; it
    // is empty when the folder does not exist.
    const QString folder = QFileInfo(CrashHandler::DumpFolder()).canonicalFilePath();
    if (folder.isEmpty() || !QRegularExpression("^[0-9a-f]+\\.dmp$").match(info.fileName()).hasMatch() ||
        QFileInfo(info.absolutePath()).canonicalFilePath() != folder)
        return QString();
    struct stat status;
    // lstat describes a symbolic link itself and not its target, so a link fails the regular file
    // test.
    if (lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != getuid())
        return QString();
    return folder + "/" + info.fileName();
}

void CrashReportDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QCoreApplication::arguments().contains("--self-test"))
        QTimer::singleShot(KSelfTestCloseDelayMs, this, &CrashReportDialog::close);
}

QStringList CrashReportDialog::getAllReportFiles() const
{
    QStringList files;
    // The dump may have gone since the constructor accepted it; the report then holds the logs
    // alone.
    if (!_dumpFilePath.isEmpty() && QFile::exists(_dumpFilePath))
        files << _dumpFilePath;
    if (!_logFolder.isEmpty()) {
        const QFileInfoList logs =
            QDir(_logFolder).entryInfoList({"*.log"}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        for (const QFileInfo& log : logs)
            files << log.absoluteFilePath();
    }
    return files;
}

// All or nothing: one file that cannot be read or added drops the whole archive. Having no files
// at all also counts as failure.
bool CrashReportDialog::CreateReportArchive(const QString& path)
{
    const QStringList files = getAllReportFiles();
    if (files.isEmpty())
        return false;
    int error = 0;
    // ZIP_EXCL makes the call fail if the path exists, so a file already there is left alone.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive)
        return false;
    // libzip reads the sources when the archive is closed: the contents live until then.
    QList<QByteArray> contents;
    for (const QString& file : files) {
        QFile input(file);
        const bool read = input.open(QIODevice::ReadOnly);
        // Growing the list moves only the QByteArray handles, so the bytes that earlier sources
        // point to stay where they are.
        contents << (read ? input.readAll() : QByteArray());
        // The final 0 tells libzip not to free the buffer, which belongs to the list.
        zip_source_t* source =
            read ? zip_source_buffer(archive, contents.last().constData(), contents.last().size(), 0) : nullptr;
        const zip_int64_t index =
            source ? zip_file_add(archive, QFileInfo(file).fileName().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8)
                   : -1;
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // has to be freed here.
            if (source && index < 0)
                zip_source_free(source);
            zip_discard(archive);
            QFile::remove(path);
            return false;
        }
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it has to be discarded to release it.
        zip_discard(archive);
        QFile::remove(path);
        return false;
    }
    // libzip puts the file in place when it closes the archive, so its permissions can only be
    // narrowed afterwards.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void CrashReportDialog::OnSendReportClicked()
{
    LOG_ASSERT(!_uploadInProgress);
    // Stays disabled, as each way on from here ends in close(); a second click cannot start
    // another upload.
    _ui->pushButtonSend->setEnabled(false);
    const QString folder = CrashHandler::DumpFolder();
    // Without a dump the folder may not exist yet, and the archive is created in it.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString name = "MorvelCrashReport_" + QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd_hh-mm-ss") + ".zip";
    const QString path = QDir(folder).filePath(name);
    if (!CreateReportArchive(path)) {
        QMessageBox::critical(this, tr("Crash report"), tr("Failed to collect crash report data."), QMessageBox::Ok);
        close();
        return;
    }
    // Remembered only once the archive is complete, so closeEvent has no archive to delete after a
    // failed collection.
    _archivePath = path;
    ConfigService* config = OstrelMorvelApp::Instance() ? OstrelMorvelApp::Instance()->GetConfigService() : nullptr;
    // These configurations also leave a copy on the desktop, which closeEvent does not remove.
    if (config && (config->IsConfigTypeTest() || config->IsConfigTypePreprod()))
        QFile::copy(path, QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).filePath(name));

    auto* uploader = new CrashReportUploader(path, this);
    // The signals are connected before StartUpload, so none sent during that call is lost.
    connect(uploader, &CrashReportUploader::Finished, this, &CrashReportDialog::OnCrashReportUploadFinished);
    connect(uploader, &CrashReportUploader::UploadProgress, this, &CrashReportDialog::OnUploadProgress);
    connect(this, &CrashReportDialog::AbortUpload, uploader, &CrashReportUploader::AbortUpload);
    _uploadInProgress = uploader->StartUpload();
    // An upload that did not start is treated like one that failed: the user gets the same message
    // and the dialog closes.
    if (!_uploadInProgress)
        OnCrashReportUploadFinished(false);
}

void CrashReportDialog::OnCrashReportUploadFinished(bool succeeded)
{
    _uploadInProgress = false;
    // A failure after the dialog was closed is the end of an aborted upload: nothing to say.
    if (!succeeded && !_closeHandled)
        QMessageBox::warning(this, tr("Crash report"),
                             tr("The crash report could not be sent. Please check your Internet connection."),
                             QMessageBox::Ok);
    close();
}

void CrashReportDialog::OnUploadProgress(qlonglong sent, qlonglong total)
{
    // Multiplying before dividing keeps the integer result from dropping to 0: 300 of 1200 gives
    // 25. An unknown or zero total shows 0.
    _ui->progressBar->setValue(total <= 0 ? 0 : static_cast<int>(sent * 100 / total));
}

void CrashReportDialog::OnCancelClicked()
{
    close();
}

void CrashReportDialog::closeEvent(QCloseEvent* event)
{
    // A late Finished calls close() again after an abort; returning here keeps the abort and the
    // deletions from being repeated.
    if (_closeHandled)
        return;
    // Set before AbortUpload is emitted, because Finished may arrive during that emit and its
    // handler reads the flag.
    _closeHandled = true;
    if (_uploadInProgress)
        emit AbortUpload();
    // The dump is deleted whatever the outcome, also after Cancel or a failed upload.
    if (!_dumpFilePath.isEmpty())
        QFile::remove(_dumpFilePath);
    // The uploader read the archive when it started: it is not needed any more.
    if (!_archivePath.isEmpty())
        QFile::remove(_archivePath);
    event->accept();
}

} // namespace Varnesk
