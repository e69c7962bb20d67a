#pragma once

#include "KVMoviHeader.h"
#include "KVTag.h"
#include "MediaFileType.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>

class QTimer;

namespace Varnesk {

class VideoFileAccessPoint;

// The one access point of the process to camera MP4 files, by path. Each path gets one
// opened and indexed file with its preview reader, its highlight table and a lock; it stays
// open until it is released or has been idle for KIdleCloseMs (so that a card the user ejects
// elsewhere, or a watcher unmounts, is not held busy by a page at rest), and is opened and
// read again at the next use, or after the file was written by anyone else or replaced
// under its path. Callers on any thread: the table lock is held only to look a file up (or
// take it out), never while a file's lock is waited for; the file's lock is held for the
// whole operation (including the write and the signals, whose receivers connect with queued
// connections).
class VideoFilesManager : public QObject
{
    Q_OBJECT
public:
    // Made at the first use, from any thread (the program's main makes it first); it lives
    // on the application's thread.
    static VideoFilesManager* Instance();
    // Closes every file and retires the instance (a worker may still be inside one of its
    // calls; the next use makes a new one); called once at the end of the event loop.
    static void Release();

    // The preview at `fraction`; with `minHeight` > 0 possibly decoded smaller than stored,
    // but at least that high (for thumbnails that are shown reduced).
    QImage GetVideoThumbnail(const QString& path, double fraction, int minHeight = 0);
    // The preview at 10 % of the file, as high as the library's thumbnails.
    QImage GetVideoThumbnail(const QString& path);
    bool ReadJpegFrame(const QString& path, double fraction, QImage& image);
    // The preview at `fraction` as the file stores it: JPEG bytes, not decoded; empty when
    // there is no access point or no readable preview.
    QByteArray GetVideoThumbnailData(const QString& path, double fraction);
    bool IsKVFile(const QString& path);
    bool GetFileId(const QString& path, QUuid& id);
    bool GetMovieHeader(const QString& path, KVMoviHeader& header);
    // The caller owns the buffer and frees it with delete[].
    bool GetActionData(const QString& path, uchar*& buffer, uint& size);
    // Appends the records in use, in slot order. False when the file cannot be opened or its
    // highlight table cannot be read: that is no answer, not a video without highlights.
    bool GetHighlights(const QString& path, QVector<KVTag>& tags);
    bool GetHighlightsCount(const QString& path, quint16& count);
    bool UpdateHighlight(const QString& path, const KVTag& tag);
    bool DeleteHighlight(const QString& path, const KVTag& tag);
    bool DeleteHighlights(const QString& path, const QList<KVTag>& tags);
    bool CreateManualHighlight(const QString& path, float seconds, KVTag& tag);
    bool GetFileType(const QString& path, MediaFileType& type);
    bool ReleaseMovieFile(const QString& path);
    bool DeleteMovieFile(const QString& path);
    bool ReleaseMovieFileWithOptDelete(const QString& path, bool deleteFile);
    // Closes every file that lies on the volume (whole path components compared).
    void ReleaseMoviesFromVolume(QString volumePath);

    // Any thread: `listener` hears the path of every file or folder let go here (a release, a
    // deletion, a volume's release) before the files are closed, and lets go what it holds of
    // them before it returns: the readers of other parts of the program that keep such files
    // open (a player's highlights prepared ahead). Held by the process, across instances;
    // the key takes it off again.
    static int AddReleaseListener(std::function<void(const QString& path)> listener);
    static void RemoveReleaseListener(int key);

    // Half-length of a manual highlight around its time, in seconds.
    static constexpr float KManualHighlightHalfLength = 3.0f;
    // How long a file stays open after its last use. Long enough that a page's burst of
    // reads (a grid's thumbnails, a scrub across a preview) opens each file once; short
    // enough that a card at rest is free to unmount within a moment. The application's
    // thread closes idle files, so with no event loop running they stay open until released.
    static constexpr int KIdleCloseMs = 1000;

signals:
    void HighlightsChanged(const QString& path);
    void HighlightAdded(const QString& path, const KVTag& tag);
    void HighlightUpdated(const QString& path, const KVTag& tag);
    void HighlightsRemoved(const QString& path, const QList<KVTag>& tags);

private slots:
    // Closes the files idle for KIdleCloseMs; stops the sweep once no file is open.
    void CloseIdleFiles();

private:
    VideoFilesManager();
    ~VideoFilesManager() override;

    // The path's access point with its file lock held, or null. Opens and indexes the
    // file on first use, under the table lock.
    QSharedPointer<VideoFileAccessPoint> GetVideoAccessPoint(const QString& path);
    void ReleaseVideoAccessPoint(QSharedPointer<VideoFileAccessPoint>& point);
    bool InitializeVideoAccessPoint(const QString& path, QSharedPointer<VideoFileAccessPoint>& point);
    // Copies the table into the file's KVHL atom; the file lock is held by the caller.
    // *fileTouched tells whether the file may have changed, also when the write failed.
    static bool WriteHighlights(VideoFileAccessPoint& point, bool* fileTouched);
    // Applies one change to the file's table and writes it; a failed write leaves table and
    // file as they were. False when the change was refused or the write failed.
    static bool ChangeAndWrite(VideoFileAccessPoint& point, const std::function<bool()>& change);

    static std::atomic<VideoFilesManager*> sVideoFilesManager;
    // Held while the instance is made or deleted.
    static std::mutex sInstanceGuard;
    // Open files by path (the caller's spelling, cleaned of doubled separators and "." parts),
    // guarded by the table lock.
    static QHash<QString, QSharedPointer<VideoFileAccessPoint>> sMp4AccessPoints;
    // A standard mutex rather than QMutex, so that thread checkers see every hand-over.
    static std::mutex sMp4AccessPointsGuard;

    // Runs CloseIdleFiles on the application's thread while any file is open.
    QTimer* _idleSweep = nullptr;
    // Whether the sweep runs or its start is posted; guarded by the table lock.
    bool _idleSweepStarted = false;
};

} // namespace Varnesk
