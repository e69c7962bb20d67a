#pragma once

#include "LibraryMedia.h"
#include "MediaFile.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace Varnesk {

class ImportFileCopy;
class LocalLibrary;
struct ImportProgress;

// Copies a list of media (from the camera's card or from picked folders) into a new dated
// folder under the library's "Originals" and hands every complete copy to the library.
// One importer serves one import; created by LocalLibrary::CreateImporter and deleted by
// its starter after Finished.
//
// Threads: Import, Cancel, Pause, Resume, ReleaseVideoFiles and destruction belong to the
// main thread. The copy job runs on one global-pool thread. A media whose bytes are all
// copied is committed (flushed to the disk, renamed to its final names) on a thread of its
// own while the job copies the next media, so the disk writes one media while the next one
// is read. The job emits MediaImportStarted, the progress signals and
// MediaImportFinished(media, false); it announces a media only once the commit of the one
// before it has ended. A committed media goes back to the main thread, which hands it to the
// library and emits MediaImportFinished(media, true) only once the library added it, so the
// order of the signals is the order of the media and Finished comes last.
class LibraryImporter : public QObject
{
    Q_OBJECT
public:
    enum ImportResult
    {
        ImportSucceeded = 0,    // every media was copied and added to the library
        ImportPartlyFailed = 1, // some media were not copied or not added
        ImportCanceled = 2,
        ImportFolderFailed = 3  // the import folder could not be created; nothing copied
    };
    Q_ENUM(ImportResult)

    LibraryImporter(LocalLibrary* library, const QString& cameraSerial);
    ~LibraryImporter() override;

    // Starts the copy job; returns at once. Called once, after the signals are connected.
    void Import(const QList<MediaFile>& media);
    // Closes the camera-file access points of the source videos.
    void ReleaseVideoFiles();
    // The source media whose copies the library has added so far: the only ones whose
    // originals may be offered for deletion.
    MediaFileList GetImportedMedia() const;

    static int _importResultMetaTypeId;
    // Bytes per copy step; pause and cancel take effect between steps.
    static constexpr qint64 KCopyChunkBytes = 16 * 1024 * 1024;

public slots:
    void Cancel();
    void Pause();
    void Resume();

signals:
    void Finished(LibraryImporter::ImportResult result);
    void MediaImportStarted(MediaFile media);
    void MediaImportFinished(MediaFile media, bool imported);
    void NewMediaFileCreated(MediaFile media);
    void CurrentMediaImportProgress(MediaFile media, qint64 copied, qint64 size);
    void TotalImportProgress(qint64 copied, qint64 total);
    void ShowInfoMessage(QString title, QString text);

private slots:
    void OnMediaCopied();
    void OnJobEnded(int jobResult);

private:
    struct CopiedMedia
    {
        MediaFile source;
        MediaFile copy;
    };

    using FileCopies = std::vector<std::unique_ptr<ImportFileCopy>>;

    // Pool thread
    void ImportMediaPrivate();
    bool CreateImportDir(QDir& dir);
    // The complete, not yet committed copies of the files that could be copied, in the order
    // of the media's files.
    FileCopies CopyMediaFiles(const MediaFile& media, const QDir& dir, ImportProgress& progress);
    MediaFile BuildCopy(const QString& firstSource, const QStringList& copied, const QDir& dir) const;
    std::unique_ptr<ImportFileCopy> CopyFile(const QString& source, const QDir& dir, ImportProgress& progress);
    void EmitProgressInfoSignal(ImportProgress& progress);
    // Emits MediaImportStarted for the current media once the commit before it has ended
    // (wait: until then); false while that commit still runs.
    bool AnnounceCurrentMedia(const ImportProgress& progress, bool wait);
    // Waits for the commit of the media before.
    void EndPendingCommit();
    void WaitWhilePaused();

    // Commit thread: flushes and names the copies of a media, then hands it to the main
    // thread; false when the media is not imported.
    bool CommitMedia(const MediaFile& media, const FileCopies& copies, const QDir& dir);

    // Main thread
    // Hands up to count copied media (all for -1) to the library, oldest first.
    void HandOverCopiedMedia(int count);
    void RemoveCopy(const MediaFile& copy) const;

    LocalLibrary* _localLibrary;
    QList<MediaFile> _mediaFiles;
    bool _videoFilesReleased = false; // the camera files are let go once
    QFuture<void> _future;
    QMutex _mutex;
    QWaitCondition _pauseCondition;
    std::atomic<bool> _canceled{false};
    bool _paused = false; // guarded by _mutex
    QString _importCameraSerial;
    QString _originalsPath; // read on the main thread when the import starts

    // Job thread: the commit of the media before the current one, whether a commit failed,
    // whether the current media was announced, and the buffer of copies that go through this
    // process.
    std::future<bool> _pendingCommit;
    bool _commitFailed = false;
    bool _currentAnnounced = false;
    std::vector<char> _copyBuffer;

    // Complete copies waiting for the main thread, in copy order.
    QMutex _copiedMutex;
    QList<CopiedMedia> _copied; // guarded by _copiedMutex

    // Main thread: what the library made of the copies.
    MediaFileList _importedMedia;
    bool _rejectedByLibrary = false;
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::LibraryImporter::ImportResult)
