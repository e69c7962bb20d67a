#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QTimer;

namespace Varnesk {

// The network side of the updaters: fetches one XML manifest at a time and downloads one
// file at a time into a temporary file. Every request ends in exactly one result signal.
// Only https addresses are fetched, a reply must be 200 and a download must arrive whole;
// a request that stays silent for longer than the transfer limit ends as a network error.
// Each transfer also has a deadline for the whole of it and a size cap: a server that sends
// slowly or without end cannot hold a request open for good or fill the disk.
class UpdaterBase : public QObject
{
    Q_OBJECT
public:
    static constexpr int KDefaultTransferTimeoutMs = 60000;
    // Manifests are small; a longer body is not read.
    static constexpr qint64 KMaxManifestBytes = 1024 * 1024;
    // No download is larger than this, whatever its manifest or its server says.
    static constexpr qint64 KMaxDownloadBytes = qint64(2) * 1024 * 1024 * 1024;
    // The whole of a manifest request, and the whole of a download.
    static constexpr int KDefaultManifestDeadlineMs = 60 * 1000;
    static constexpr int KDefaultDownloadDeadlineMs = 2 * 60 * 60 * 1000;

    // A null manager means the application's one; it is not owned.
    explicit UpdaterBase(QNetworkAccessManager* manager);
    ~UpdaterBase() override;

    void GetConfigXml(const QUrl& url);
    // A download that grows past maxBytes (at most KMaxDownloadBytes) fails.
    void DownloadUpdate(const QUrl& url, qint64 maxBytes = KMaxDownloadBytes);
    // Stops the running download; its partial file is removed.
    void CancelDownload();
    bool IsRunning() const;
    bool IsCheckRunning() const { return _configReply != nullptr || _manifestRead != nullptr; }

    void SetTransferTimeout(int milliseconds) { _transferTimeoutMs = milliseconds; }
    // The deadlines of the requests made from now on.
    void SetDeadlines(int manifestMs, int downloadMs);

    // The trimmed text of the one element of that name anywhere in the document; a null
    // string when there is none or more than one.
    static QString ReadUniqueValue(const QDomDocument& manifest, const QString& tag);
    // A manifest's number: decimal digits only, within [minimum, maximum]; false otherwise.
    static bool ReadNumber(const QDomDocument& manifest, const QString& tag, qint64 minimum, qint64 maximum,
                           qint64& value);
    // The package size a manifest states in its optional "Size" element, in bytes; the
    // download cap when it states none. False when the element is there but not a size.
    static bool ReadStatedSize(const QDomDocument& manifest, qint64& size);
    // The template of the temporary file for a download: the URL's file name, with only
    // letters, digits, '.', '_' and '-' kept, as "<base>_XXXXXX.<suffix>" in the system's
    // temporary folder.
    static QString GetSaveFilePath(const QUrl& url);
    // The download's own file name from the name of a temporary file made from the template.
    static QString OriginalFileName(const QString& temporaryPath);
    static bool IsSecureUrl(const QUrl& url);
    // Puts a copy of source at destination through a FileCommit: written beside it under a
    // hidden name, flushed to the disk, renamed over destination and the folder flushed, so
    // that destination is either the old file or the whole new one. On failure the hidden file
    // is removed and false returned. With moveSource the source is moved (linked, on the same
    // file system, instead of copied, and its own name removed once the file is in place); a
    // failure leaves the source as it was.
    static bool ReplaceFile(const QString& source, const QString& destination, bool moveSource);
    // Puts a finished download (what names it in the log) in its place in the data folder,
    // unless an earlier check already failed with message, and removes the temporary file
    // either way. Returns message, or the error of the move.
    static QString StoreDownload(const QString& temporaryPath, const QString& destination, const QString& what,
                                 QString message);

signals:
    void UpdateCheckError(QString message);
    void UpdateCheckSuccess(QDomDocument manifest);
    void DownloadProgress(qint64 received, qint64 total);
    void DownloadFinished(QString path);
    void DownloadError(QString message);

private slots:
    void ProcessUpdateCheckFinished();
    // Tells the manifest's reading: UpdateCheckSuccess with the document, or UpdateCheckError.
    void ReportManifest(bool read, const QDomDocument& document);
    void ProcessDownloadFinished();
    void ProcessDownloadProgress(qint64 received, qint64 total);

private:
    void FailDownload(const QString& message);
    bool WriteAvailable();
    void StopDownloadTooLarge();

    QNetworkAccessManager* _manager = nullptr;
    QTemporaryFile* _tempFile = nullptr;
    QNetworkReply* _configReply = nullptr;
    QNetworkReply* _downloadReply = nullptr;
    bool _configTooLarge = false;
    bool _configLate = false;
    bool _writeFailed = false;
    bool _downloadTooLarge = false;
    bool _downloadLate = false;
    qint64 _written = 0;
    qint64 _maxDownloadBytes = KMaxDownloadBytes;
    int _transferTimeoutMs = KDefaultTransferTimeoutMs;
    int _manifestDeadlineMs = KDefaultManifestDeadlineMs;
    int _downloadDeadlineMs = KDefaultDownloadDeadlineMs;
    QTimer* _configDeadline = nullptr;
    // The manifest being read on a worker (the reply's body), until it is read or its deadline
    // passes; the worker owns what it reads.
    QObject* _manifestRead = nullptr;
    QTimer* _downloadDeadline = nullptr;
};

} // namespace Varnesk

Q_DECLARE_METATYPE(QDomDocument)
