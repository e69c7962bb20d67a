#include "UpdaterBase.h"

#include "FileCommit.h"
#include "Logger.h"
#include "ManifestReader.h"
#include "OnlineServices.h"
#include "SecureUrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <unistd.h>

namespace Varnesk {

namespace {

QNetworkRequest MakeRequest(const QUrl& url, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    // A redirection is an answer like any other that is not 200: it fails.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    return request;
}

// Only these characters are kept in a name that comes from a server.
QString PlainName(const QString& name)
{
    QString plain;
    plain.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        plain += keep ? c : QChar('_');
    }
    if (plain.startsWith('.'))
        plain[0] = '_';
    return plain;
}

const int sDomDocumentMetaTypeId = qRegisterMetaType<QDomDocument>("QDomDocument");

// Copies source into the open file at target (made by the caller); false on any error.
bool CopyInto(const QString& source, const QString& target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(1024 * 1024);
        if (buffer.isEmpty() || out.write(buffer) != buffer.size())
            return false;
    }
    if (in.error() != QFileDevice::NoError || !out.flush())
        return false;
    out.close();
    return out.error() == QFileDevice::NoError;
}

} // namespace

QString UpdaterBase::StoreDownload(const QString& temporaryPath, const QString& destination, const QString& what,
                                   QString message)
{
    if (message.isEmpty()) {
        if (QFileInfo::exists(destination))
            LOG_MESSAGE("Destination file for " + what + " exists: " + destination + ". It will be replaced.");
        // The new file takes the old one's place by a rename: a failure keeps the old one.
        if (!ReplaceFile(temporaryPath, destination, true)) {
            LOG_ERROR("Error moving file: " + temporaryPath + " to " + destination);
            message = "Error copying file: " + temporaryPath + " to " + destination;
        }
    }
    if (QFileInfo::exists(temporaryPath)) {
        const bool removed = QFile::remove(temporaryPath);
        LOG_ASSERT(removed);
    }
    return message;
}

bool UpdaterBase::ReplaceFile(const QString& source, const QString& destination, bool moveSource)
{
    // Beside the destination under a hidden name, flushed, renamed over it, the folder flushed:
    // the destination holds the old file or the whole new one, also after a power cut.
    FileCommit file(destination);
    QString error;
    if (!file.Create(&error)) {
        LOG_WARNING("Could not create a file beside " + destination + ": " + error);
        return false;
    }
    // On the same file system the hidden file becomes a second name of the source (a hard
    // link) instead of a copy: the source keeps its own name until the file is in place, so
    // that a failure leaves it where it was.
    bool linked = false;
    if (moveSource) {
        const QByteArray partial = QFile::encodeName(file.PartialPath());
        linked = ::unlink(partial.constData()) == 0
                 && ::link(QFile::encodeName(source).constData(), partial.constData()) == 0;
    }
    if (!linked && !CopyInto(source, file.PartialPath()))
        return false;
    if (!file.Commit(FileCommit::Mode::Replace, &error)) {
        LOG_WARNING("Could not put " + destination + " in place: " + error);
        return false;
    }
    if (moveSource && !QFile::remove(source))
        LOG_WARNING("Could not remove file: " + source);
    return true;
}

UpdaterBase::UpdaterBase(QNetworkAccessManager* manager)
    : m_manager(manager)
    , m_configDeadline(new QTimer(this))
    , m_downloadDeadline(new QTimer(this))
{
    Q_UNUSED(sDomDocumentMetaTypeId);
    if (!m_manager)
        m_manager = OnlineServices::GetNetworkAccessManager();
    m_configDeadline->setSingleShot(true);
    m_downloadDeadline->setSingleShot(true);
    // A request past its deadline is aborted; its end handler reports why.
    connect(m_configDeadline, &QTimer::timeout, this, [this]() {
        if (m_manifestRead) {
            // The worker goes on alone; its answer is dropped.
            delete m_manifestRead;
            m_manifestRead = nullptr;
            LOG_ERROR(QString("Update check error: the manifest was not read within %1 ms.").arg(m_manifestDeadlineMs));
            emit UpdateCheckError("The update check took too long.");
            return;
        }
        if (!m_configReply)
            return;
        m_configLate = true;
        m_configReply->abort();
    });
    connect(m_downloadDeadline, &QTimer::timeout, this, [this]() {
        if (!m_downloadReply)
            return;
        m_downloadLate = true;
        m_downloadReply->abort();
    });
}

void UpdaterBase::SetDeadlines(int manifestMs, int downloadMs)
{
    m_manifestDeadlineMs = manifestMs;
    m_downloadDeadlineMs = downloadMs;
}

UpdaterBase::~UpdaterBase()
{
    // The replies belong to the manager; a reply still running is stopped so that it never
    // calls back into this object.
    if (m_configReply) {
        m_configReply->disconnect(this);
        m_configReply->abort();
        m_configReply->deleteLater();
    }
    if (m_downloadReply) {
        m_downloadReply->disconnect(this);
        m_downloadReply->abort();
        m_downloadReply->deleteLater();
    }
    delete m_tempFile;
    if (m_manager && m_manager->parent() == this)
        delete m_manager;
}

bool UpdaterBase::IsSecureUrl(const QUrl& url)
{
    return IsHttpsUrl(url);
}

void UpdaterBase::GetConfigXml(const QUrl& url)
{
    LOG_MESSAGE("Sending request to service: " + url.toString());
    if (m_configReply) {
        LOG_ERROR("Update check refused: another check is running.");
        emit UpdateCheckError("An update check is already running.");
        return;
    }
    if (!IsSecureUrl(url)) {
        LOG_ERROR("Update check refused: not an https address: " + url.toString());
        emit UpdateCheckError("Not an https address: " + url.toString());
        return;
    }
    if (!m_manager) {
        LOG_ERROR("Update check error: no network access.");
        emit UpdateCheckError("No network access.");
        return;
    }
    m_configReply = m_manager->get(MakeRequest(url, m_transferTimeoutMs));
    connect(m_configReply, &QNetworkReply::finished, this, &UpdaterBase::ProcessUpdateCheckFinished);
    m_configTooLarge = false;
    m_configLate = false;
    m_configDeadline->start(m_manifestDeadlineMs);
    QNetworkReply* reply = m_configReply;
    connect(m_configReply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        // A manifest is small: a longer body is not taken in.
        if (received > KMaxManifestBytes && reply == m_configReply && !m_configTooLarge) {
            m_configTooLarge = true;
            reply->abort();
        }
    });
}

void UpdaterBase::ProcessUpdateCheckFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_configReply)
        return;
    m_configReply = nullptr;
    m_configDeadline->stop();
    reply->deleteLater();

    if (m_configLate) {
        m_configLate = false;
        LOG_ERROR(QString("Update check error: no whole answer within %1 ms.").arg(m_manifestDeadlineMs));
        emit UpdateCheckError("The update check took too long.");
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool tooLarge = m_configTooLarge;
    m_configTooLarge = false;
    // An answer other than 200 is judged by its status; a failure without one (or in the
    // middle of a 200 body) is the network's.
    const bool answered = status.isValid() && status.toInt() != 200;
    if (reply->error() != QNetworkReply::NoError && !answered && !tooLarge) {
        LOG_MESSAGE("Update check error: " + reply->errorString());
        emit UpdateCheckError(reply->errorString());
        return;
    }
    if (!status.isValid() || status.toInt() != 200) {
        LOG_ERROR("Update check response not valid! Status code: " + (status.isValid() ? status.toString() : QString()));
        emit UpdateCheckError("Response not valid!");
        return;
    }
    // What arrived, up to one byte past the limit: read(n) reserves all n bytes first.
    const QByteArray body = tooLarge ? QByteArray() : reply->read(qMin(reply->bytesAvailable(), KMaxManifestBytes + 1));
    if (tooLarge || body.size() > KMaxManifestBytes) {
        ReportManifest(false, QDomDocument());
        return;
    }
    // Read on a worker, within a deadline of its own: whatever a server answers, the window's
    // thread never parses it.
    struct Read
    {
        bool read = false;
        QDomDocument document;
    };
    auto* watcher = new QFutureWatcher<Read>(this);
    m_manifestRead = watcher;
    connect(watcher, &QFutureWatcher<Read>::finished, this, [this, watcher]() {
        watcher->deleteLater();
        if (m_manifestRead != watcher)
            return;
        m_manifestRead = nullptr;
        m_configDeadline->stop();
        const Read result = watcher->result();
        ReportManifest(result.read, result.document);
    });
    watcher->setFuture(QtConcurrent::run([body]() {
        Read result;
        result.read = ManifestReader::Read(body, result.document);
        return result;
    }));
    m_configDeadline->start(m_manifestDeadlineMs);
}

void UpdaterBase::ReportManifest(bool read, const QDomDocument& document)
{
    if (!read) {
        LOG_ERROR("Update check response does not have a valid format!");
        emit UpdateCheckError("Response does not have a valid format!");
        return;
    }
    LOG_MESSAGE("Update check success. Sending xml document...");
    emit UpdateCheckSuccess(document);
}

QString UpdaterBase::ReadUniqueValue(const QDomDocument& manifest, const QString& tag)
{
    const QDomNodeList elements = manifest.elementsByTagName(tag);
    if (elements.size() != 1) {
        LOG_WARNING("Value '" + tag + "' not found in response xml. ");
        return QString();
    }
    return elements.at(0).toElement().text().trimmed();
}

bool UpdaterBase::ReadNumber(const QDomDocument& manifest, const QString& tag, qint64 minimum, qint64 maximum,
                             qint64& value)
{
    const QString text = ReadUniqueValue(manifest, tag);
    // Digits only: no sign, no blank inside, nothing a wider type would wrap.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text) {
        if (c < QChar('0') || c > QChar('9'))
            return false;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok || number < minimum || number > maximum)
        return false;
    value = number;
    return true;
}

bool UpdaterBase::ReadStatedSize(const QDomDocument& manifest, qint64& size)
{
    if (manifest.elementsByTagName("Size").isEmpty()) {
        size = KMaxDownloadBytes;
        return true;
    }
    return ReadNumber(manifest, "Size", 1, KMaxDownloadBytes, size);
}

QString UpdaterBase::GetSaveFilePath(const QUrl& url)
{
    QString name = PlainName(url.fileName(QUrl::FullyDecoded));
    if (name.isEmpty())
        name = "download";
    const int dot = name.indexOf('.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    return QDir(QDir::tempPath()).filePath(base + "_XXXXXX." + suffix);
}

QString UpdaterBase::OriginalFileName(const QString& temporaryPath)
{
    const QString name = QFileInfo(temporaryPath).fileName();
    const int dot = name.indexOf('.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    const int cut = base.lastIndexOf('_');
    const QString original = cut < 0 ? base : base.left(cut);
    return suffix.isEmpty() ? original : original + "." + suffix;
}

void UpdaterBase::DownloadUpdate(const QUrl& url, qint64 maxBytes)
{
    if (m_downloadReply) {
        LOG_ERROR("Download refused: another download is running.");
        emit DownloadError("A download is already running.");
        return;
    }
    if (!IsSecureUrl(url)) {
        LOG_ERROR("Download refused: not an https address: " + url.toString());
        emit DownloadError("Not an https address: " + url.toString());
        return;
    }
    delete m_tempFile;
    m_tempFile = new QTemporaryFile(GetSaveFilePath(url));
    m_writeFailed = false;
    m_downloadTooLarge = false;
    m_downloadLate = false;
    m_written = 0;
    m_maxDownloadBytes = maxBytes > 0 ? qMin(maxBytes, KMaxDownloadBytes) : KMaxDownloadBytes;
    LOG_MESSAGE("Downloading update from: " + url.toString());
    if (!m_tempFile->open()) {
        delete m_tempFile;
        m_tempFile = nullptr;
        LOG_ERROR("Error creating temporary file.");
        emit DownloadError("Error creating temporary file.");
        return;
    }
    if (!m_manager) {
        FailDownload("No network access.");
        return;
    }
    m_downloadReply = m_manager->get(MakeRequest(url, m_transferTimeoutMs));
    connect(m_downloadReply, &QNetworkReply::finished, this, &UpdaterBase::ProcessDownloadFinished);
    connect(m_downloadReply, &QNetworkReply::downloadProgress, this,
            &UpdaterBase::ProcessDownloadProgress);
    m_downloadDeadline->start(m_downloadDeadlineMs);
}

void UpdaterBase::StopDownloadTooLarge()
{
    if (m_downloadTooLarge || !m_downloadReply)
        return;
    m_downloadTooLarge = true;
    LOG_ERROR(QString("Download larger than %1 bytes, stopped.").arg(m_maxDownloadBytes));
    // Not from inside the reply's own notification: its end is handled on the next turn.
    QMetaObject::invokeMethod(m_downloadReply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool UpdaterBase::WriteAvailable()
{
    if (!m_tempFile || !m_downloadReply)
        return false;
    while (m_downloadReply->bytesAvailable() > 0) {
        const QByteArray chunk = m_downloadReply->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        if (m_writeFailed || m_downloadTooLarge)
            continue; // the download is lost; the bytes are only drained
        if (m_written + chunk.size() > m_maxDownloadBytes) {
            StopDownloadTooLarge();
            continue;
        }
        if (m_tempFile->write(chunk) != chunk.size()) {
            LOG_ERROR("Error writing to temporary file!");
            m_writeFailed = true;
            continue;
        }
        m_written += chunk.size();
    }
    return !m_writeFailed;
}

void UpdaterBase::ProcessDownloadProgress(qint64 received, qint64 total)
{
    if (sender() && sender() != m_downloadReply)
        return;
    // A stated length above the cap is refused before its bytes come.
    if (total > m_maxDownloadBytes)
        StopDownloadTooLarge();
    WriteAvailable();
    emit DownloadProgress(received, total);
}

void UpdaterBase::FailDownload(const QString& message)
{
    LOG_ERROR("Error processing download request: " + message);
    // The partial file goes with its file object.
    delete m_tempFile;
    m_tempFile = nullptr;
    emit DownloadError(message);
}

void UpdaterBase::ProcessDownloadFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_downloadReply)
        return;
    WriteAvailable();
    m_downloadReply = nullptr;
    m_downloadDeadline->stop();
    reply->deleteLater();

    if (m_downloadLate) {
        FailDownload(QString("Download not finished within %1 seconds.").arg(m_downloadDeadlineMs / 1000.0));
        return;
    }
    if (m_downloadTooLarge) {
        FailDownload(QString("Download larger than %1 bytes.").arg(m_maxDownloadBytes));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        FailDownload(reply->errorString());
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() != 200) {
        FailDownload("Download not valid! Status code: " + (status.isValid() ? status.toString() : QString()));
        return;
    }
    if (m_writeFailed) {
        FailDownload("Error writing to temporary file!");
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != m_written) {
        FailDownload(QString("Download incomplete: %1 of %2 bytes.").arg(m_written).arg(length.toLongLong()));
        return;
    }
    if (!m_tempFile->flush() || ::fsync(m_tempFile->handle()) != 0) {
        FailDownload("Error writing to temporary file!");
        return;
    }
    const QString path = QFileInfo(m_tempFile->fileName()).absoluteFilePath();
    m_tempFile->setAutoRemove(false);
    m_tempFile->close();
    delete m_tempFile;
    m_tempFile = nullptr;
    LOG_MESSAGE("Update package downloaded. Location: " + path);
    emit DownloadFinished(path);
}

void UpdaterBase::CancelDownload()
{
    if (!m_downloadReply)
        return;
    QNetworkReply* reply = m_downloadReply;
    m_downloadReply = nullptr;
    m_downloadDeadline->stop();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    LOG_MESSAGE("Download process canceled!");
    if (m_tempFile) {
        m_tempFile->close();
        delete m_tempFile;
        m_tempFile = nullptr;
    }
}

bool UpdaterBase::IsRunning() const
{
    return m_downloadReply != nullptr;
}

} // namespace Varnesk
