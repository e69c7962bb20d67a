/*
 * Fetches an update manifest and an update package over https and hands both on through signals. A
 * check runs from GetConfigXml through ProcessUpdateCheckFinished to a worker that parses the
 * body, and ends in UpdateCheckSuccess or UpdateCheckError. A download runs from DownloadUpdate
 * into a temporary file, filled as progress is reported, and ends in DownloadFinished or
 * DownloadError; StoreDownload can then put the file in its final place. A reply pointer that is
 * set marks its request as running and lets handlers ignore signals of older replies. Whoever
 * aborts a request first sets its "late" or "too large" flag, which the end handler reads before
 * the reply's own error.
 */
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
    // This limits a stall, when no bytes move for that long; the deadline timers limit the whole
    // request, so a server that trickles bytes is cut off too.
    request.setTransferTimeout(transferTimeoutMs);
    return request;
}

// Only these characters are kept in a name that comes from a server.
QString PlainName(const QString& name)
{
    // Replaces one for one, so the length stays: "a/b c.zip" becomes "a_b_c.zip". With no '/'
    // left, the result is a single path component.
    QString plain;
    plain.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        plain += keep ? c : QChar('_');
    }
    // A leading dot would make a hidden file and leave GetSaveFilePath an empty base: ".zip"
    // becomes "_zip". An empty name passes through as empty.
    if (plain.startsWith('.'))
        plain[0] = '_';
    return plain;
}

// Registered while the program loads, so that the document can be an argument of a queued signal,
// which needs the type known to Qt's meta-type system.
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
        // An empty read before the end counts as a failure; without that test a source that stops
        // delivering would keep the loop turning. An empty source skips the loop and gives an
        // empty target.
        buffer = in.read(1024 * 1024);
        if (buffer.isEmpty() || out.write(buffer) != buffer.size())
            return false;
    }
    if (in.error() != QFileDevice::NoError || !out.flush())
        return false;
    // Closing can fail as well, so the error is asked for once more afterwards.
    out.close();
    return out.error() == QFileDevice::NoError;
}

} // namespace

// The last step after a download: message is the error so far, and the file is moved only when it
// is empty. Either way the temporary file is gone afterwards, also when the move failed, so a
// caller cannot retry with it. Returns the first error, or an empty text on success.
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
    // Only a source that is about to be removed may be linked: both names stand for the same file,
    // so a later write to a source that is kept would change the destination as well.
    if (moveSource) {
        const QByteArray partial = QFile::encodeName(file.PartialPath());
        // link() refuses a name that exists, so the file made by Create has to go first. Across
        // file systems link() fails, and CopyInto then creates the file anew under the same name.
        linked = ::unlink(partial.constData()) == 0
                 && ::link(QFile::encodeName(source).constData(), partial.constData()) == 0;
    }
    if (!linked && !CopyInto(source, file.PartialPath()))
        return false;
    if (!file.Commit(FileCommit::Mode::Replace, &error)) {
        LOG_WARNING("Could not put " + destination + " in place: " + error);
        return false;
    }
    // The destination is in place by now, so a source that cannot be removed is logged but does
    // not turn the result into a failure.
    if (moveSource && !QFile::remove(source))
        LOG_WARNING("Could not remove file: " + source);
    return true;
}

UpdaterBase::UpdaterBase(QNetworkAccessManager* manager)
    : _manager(manager)
    , _configDeadline(new QTimer(this))
    , _downloadDeadline(new QTimer(this))
{
    Q_UNUSED(sDomDocumentMetaTypeId);
    if (!_manager)
        _manager = OnlineServices::GetNetworkAccessManager();
    _configDeadline->setSingleShot(true);
    _downloadDeadline->setSingleShot(true);
    // A request past its deadline is aborted; its end handler reports why.
    connect(_configDeadline, &QTimer::timeout, this, [this]() {
        // One timer serves both phases of a check: first the request, then the reading on the
        // worker. The end handler clears _configReply before the reading starts, so a set
        // _manifestRead tells that the second phase is the one that ran out.
        if (_manifestRead) {
            // The worker goes on alone; its answer is dropped.
            delete _manifestRead;
            _manifestRead = nullptr;
            LOG_ERROR(QString("Update check error: the manifest was not read within %1 ms.").arg(_manifestDeadlineMs));
            emit UpdateCheckError("The update check took too long.");
            return;
        }
        if (!_configReply)
            return;
        // Set before the abort, because abort() can emit finished before it returns and the end
        // handler looks at this flag.
        _configLate = true;
        _configReply->abort();
    });
    connect(_downloadDeadline, &QTimer::timeout, this, [this]() {
        if (!_downloadReply)
            return;
        _downloadLate = true;
        _downloadReply->abort();
    });
}

// Takes effect when a timer is next started. The manifest figure is used twice in one check: with
// 10000, the answer may take 10 seconds and the reading another 10.
void UpdaterBase::SetDeadlines(int manifestMs, int downloadMs)
{
    _manifestDeadlineMs = manifestMs;
    _downloadDeadlineMs = downloadMs;
}

UpdaterBase::~UpdaterBase()
{
    // The replies belong to the manager; a reply still running is stopped so that it never
    // calls back into this object.
    if (_configReply) {
        // Disconnected first, since abort() itself emits finished.
        _configReply->disconnect(this);
        _configReply->abort();
        _configReply->deleteLater();
    }
    if (_downloadReply) {
        _downloadReply->disconnect(this);
        _downloadReply->abort();
        _downloadReply->deleteLater();
    }
    // Takes an unfinished download's file off the disk too: auto-removal is switched off only when
    // a download succeeds.
    delete _tempFile;
    // A manager with another parent, or with none, is left alone.
    if (_manager && _manager->parent() == this)
        delete _manager;
}

bool UpdaterBase::IsSecureUrl(const QUrl& url)
{
    return IsHttpsUrl(url);
}

// Starts a check and returns at once. Refusals are emitted from inside this call, so the caller
// has to be connected to UpdateCheckError before making it.
void UpdaterBase::GetConfigXml(const QUrl& url)
{
    LOG_MESSAGE("Sending request to service: " + url.toString());
    if (_configReply) {
        LOG_ERROR("Update check refused: another check is running.");
        emit UpdateCheckError("An update check is already running.");
        return;
    }
    if (!IsSecureUrl(url)) {
        LOG_ERROR("Update check refused: not an https address: " + url.toString());
        emit UpdateCheckError("Not an https address: " + url.toString());
        return;
    }
    if (!_manager) {
        LOG_ERROR("Update check error: no network access.");
        emit UpdateCheckError("No network access.");
        return;
    }
    _configReply = _manager->get(MakeRequest(url, _transferTimeoutMs));
    connect(_configReply, &QNetworkReply::finished, this, &UpdaterBase::ProcessUpdateCheckFinished);
    _configTooLarge = false;
    _configLate = false;
    _configDeadline->start(_manifestDeadlineMs);
    // Remembered by the lambda, so that a late signal of an earlier reply cannot abort the check
    // that runs now.
    QNetworkReply* reply = _configReply;
    connect(_configReply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        // A manifest is small: a longer body is not taken in.
        if (received > KMaxManifestBytes && reply == _configReply && !_configTooLarge) {
            _configTooLarge = true;
            reply->abort();
        }
    });
}

void UpdaterBase::ProcessUpdateCheckFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != _configReply)
        return;
    // Cleared before any signal goes out, so that a slot may start the next check right from the
    // error. The reply stays readable until control is back in the event loop, as deleteLater only
    // schedules its end.
    _configReply = nullptr;
    _configDeadline->stop();
    reply->deleteLater();

    // Asked before reply->error(): an aborted reply also carries a "canceled" error, which would
    // hide the real reason.
    if (_configLate) {
        _configLate = false;
        LOG_ERROR(QString("Update check error: no whole answer within %1 ms.").arg(_manifestDeadlineMs));
        emit UpdateCheckError("The update check took too long.");
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool tooLarge = _configTooLarge;
    _configTooLarge = false;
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
    // Being a child of this object, the watcher goes with it; a worker still running then has
    // nobody to report to.
    auto* watcher = new QFutureWatcher<Read>(this);
    _manifestRead = watcher;
    connect(watcher, &QFutureWatcher<Read>::finished, this, [this, watcher]() {
        watcher->deleteLater();
        // A newer reading may have taken the member over; the answer of an older one is dropped.
        if (_manifestRead != watcher)
            return;
        _manifestRead = nullptr;
        _configDeadline->stop();
        const Read result = watcher->result();
        ReportManifest(result.read, result.document);
    });
    // Set after the connection above, so that a quick worker's finished signal is not missed. The
    // lambda holds its own copy of the body and touches no member, so it may outlast the deadline
    // and this object.
    watcher->setFuture(QtConcurrent::run([body]() {
        Read result;
        result.read = ManifestReader::Read(body, result.document);
        return result;
    }));
    _configDeadline->start(_manifestDeadlineMs);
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

// Searches the whole document at any depth. A tag that occurs twice is treated like a missing one,
// so an ambiguous manifest gives no value; an empty element also returns an empty text.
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
    // Eighteen digits stay below 10^18, and qint64 reaches about 9.2 * 10^18, so the range is
    // tested on the true number. Leading zeros are accepted: "007" is 7. value is left untouched
    // on every failure.
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok || number < minimum || number > maximum)
        return false;
    value = number;
    return true;
}

// The size is optional, but not allowed to be wrong: without the tag the general cap applies,
// while a tag that is repeated, zero, not a number or above the cap returns false. The tag is
// looked for separately because ReadUniqueValue gives an empty text in both cases.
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
    // Split at the first dot, so the base holds none: "app-1.2.zip" gives "app-1_XXXXXX.2.zip".
    // OriginalFileName relies on this split.
    const int dot = name.indexOf('.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    return QDir(QDir::tempPath()).filePath(base + "_XXXXXX." + suffix);
}

// Undoes GetSaveFilePath: "app-1_aBcDeF.2.zip" is cut at the base's last underscore and gives
// "app-1.2.zip"; "download_aBcDeF." gives "download". Meant for such names only: "my_app.zip"
// would become "my.zip". Characters that PlainName replaced do not come back.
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
    if (_downloadReply) {
        LOG_ERROR("Download refused: another download is running.");
        emit DownloadError("A download is already running.");
        return;
    }
    if (!IsSecureUrl(url)) {
        LOG_ERROR("Download refused: not an https address: " + url.toString());
        emit DownloadError("Not an https address: " + url.toString());
        return;
    }
    delete _tempFile;
    _tempFile = new QTemporaryFile(GetSaveFilePath(url));
    // Reset here because the end handler and CancelDownload leave these as the last download set
    // them.
    _writeFailed = false;
    _downloadTooLarge = false;
    _downloadLate = false;
    _written = 0;
    // A caller can lower the cap but not raise it; zero or less stands for the cap itself.
    _maxDownloadBytes = maxBytes > 0 ? qMin(maxBytes, KMaxDownloadBytes) : KMaxDownloadBytes;
    LOG_MESSAGE("Downloading update from: " + url.toString());
    if (!_tempFile->open()) {
        delete _tempFile;
        _tempFile = nullptr;
        LOG_ERROR("Error creating temporary file.");
        emit DownloadError("Error creating temporary file.");
        return;
    }
    if (!_manager) {
        FailDownload("No network access.");
        return;
    }
    _downloadReply = _manager->get(MakeRequest(url, _transferTimeoutMs));
    connect(_downloadReply, &QNetworkReply::finished, this, &UpdaterBase::ProcessDownloadFinished);
    connect(_downloadReply, &QNetworkReply::downloadProgress, this,
            &UpdaterBase::ProcessDownloadProgress);
    _downloadDeadline->start(_downloadDeadlineMs);
}

void UpdaterBase::StopDownloadTooLarge()
{
    if (_downloadTooLarge || !_downloadReply)
        return;
    // From here on WriteAvailable discards what arrives, and the end handler reports the size even
    // when the reply finishes by itself before the queued abort runs.
    _downloadTooLarge = true;
    LOG_ERROR(QString("Download larger than %1 bytes, stopped.").arg(_maxDownloadBytes));
    // Not from inside the reply's own notification: its end is handled on the next turn.
    QMetaObject::invokeMethod(_downloadReply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool UpdaterBase::WriteAvailable()
{
    if (!_tempFile || !_downloadReply)
        return false;
    while (_downloadReply->bytesAvailable() > 0) {
        const QByteArray chunk = _downloadReply->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        if (_writeFailed || _downloadTooLarge)
            continue; // the download is lost; the bytes are only drained
        // Tested before writing, so the file never grows past the limit. With a limit of 100000,
        // after a chunk of 65536 another 34464 bytes fit exactly, and 34465 are refused.
        if (_written + chunk.size() > _maxDownloadBytes) {
            StopDownloadTooLarge();
            continue;
        }
        if (_tempFile->write(chunk) != chunk.size()) {
            LOG_ERROR("Error writing to temporary file!");
            _writeFailed = true;
            continue;
        }
        _written += chunk.size();
    }
    return !_writeFailed;
}

// Moves the bytes to the file as they arrive, so that a large package does not pile up in memory.
// total is -1 while the length is unknown, which never exceeds the limit; the count in
// WriteAvailable then decides.
void UpdaterBase::ProcessDownloadProgress(qint64 received, qint64 total)
{
    if (sender() && sender() != _downloadReply)
        return;
    // A stated length above the cap is refused before its bytes come.
    if (total > _maxDownloadBytes)
        StopDownloadTooLarge();
    // After the length test, so that the bytes of a refused download are drained instead of
    // written.
    WriteAvailable();
    // Emitted last: a slot may call CancelDownload, and no member is used after it.
    emit DownloadProgress(received, total);
}

void UpdaterBase::FailDownload(const QString& message)
{
    LOG_ERROR("Error processing download request: " + message);
    // The partial file goes with its file object.
    delete _tempFile;
    // Cleared before the signal; callers come here with _downloadReply null as well, so a slot on
    // DownloadError may start a new download at once.
    _tempFile = nullptr;
    emit DownloadError(message);
}

void UpdaterBase::ProcessDownloadFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != _downloadReply)
        return;
    // Fetches the bytes that came after the last progress signal. It has to run before
    // _downloadReply is cleared, since WriteAvailable reads through that member.
    WriteAvailable();
    _downloadReply = nullptr;
    _downloadDeadline->stop();
    reply->deleteLater();

    // The object's own reasons come before the reply's error, which after an abort would say no
    // more than "canceled".
    if (_downloadLate) {
        FailDownload(QString("Download not finished within %1 seconds.").arg(_downloadDeadlineMs / 1000.0));
        return;
    }
    if (_downloadTooLarge) {
        FailDownload(QString("Download larger than %1 bytes.").arg(_maxDownloadBytes));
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
    if (_writeFailed) {
        FailDownload("Error writing to temporary file!");
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Catches a body that ended early: 1000 bytes stated and 990 written fails. An answer without
    // a stated length skips this test.
    if (length.isValid() && length.toLongLong() != _written) {
        FailDownload(QString("Download incomplete: %1 of %2 bytes.").arg(_written).arg(length.toLongLong()));
        return;
    }
    // flush() hands Qt's buffer to the system, then fsync() waits for the disk; the other way
    // round, the buffered rest would be missed.
    if (!_tempFile->flush() || ::fsync(_tempFile->handle()) != 0) {
        FailDownload("Error writing to temporary file!");
        return;
    }
    const QString path = QFileInfo(_tempFile->fileName()).absoluteFilePath();
    // Without this, deleting the file object would delete the package. From here the file belongs
    // to whoever receives DownloadFinished, who has to store or remove it.
    _tempFile->setAutoRemove(false);
    _tempFile->close();
    delete _tempFile;
    _tempFile = nullptr;
    LOG_MESSAGE("Update package downloaded. Location: " + path);
    emit DownloadFinished(path);
}

// Ends a download without DownloadFinished or DownloadError: the reply is disconnected before the
// abort, so the end handler does not run, and the partial file is removed here instead. Does
// nothing when no download is running.
void UpdaterBase::CancelDownload()
{
    if (!_downloadReply)
        return;
    QNetworkReply* reply = _downloadReply;
    _downloadReply = nullptr;
    _downloadDeadline->stop();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    LOG_MESSAGE("Download process canceled!");
    if (_tempFile) {
        _tempFile->close();
        delete _tempFile;
        _tempFile = nullptr;
    }
}

// Tells about the download only; a running update check does not count.
bool UpdaterBase::IsRunning() const
{
    return _downloadReply != nullptr;
}

} // namespace Varnesk
