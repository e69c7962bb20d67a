#pragma once

#include "DbManager.h"
#include "HighlightLoader.h"
#include "JobGuard.h"
#include "LibraryHighlight.h"
#include "LibraryMedia.h"
#include "MediaFile.h"
#include "private/RetrySchedule.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <atomic>

namespace Varnesk {

class LibraryImporter;
class LibraryMediaDeleter;
class OstrelMorvelSettings;

// The in-memory view of the user's media library: every imported media keyed by its
// database id and the highlights of every library video keyed by the video's first path.
// Keeps the library folder and its sub-folders, loads the media rows with their highlights
// on the global thread pool (each video read once), adds imported media, removes deleted
// ones and follows highlight writes. Every operation, slot and signal belongs to the main thread,
// which also owns the database manager.
class LocalLibrary : public QObject
{
    Q_OBJECT
public:
    LocalLibrary(DbManager* dbManager, QObject* parent);
    ~LocalLibrary() override;

    // Folder set-up
    bool InitPath();
    bool CheckLibraryPath() const;
    bool ChangeLibraryPath(const QString& path);
    // True when the start found folders of the library in use missing (its disk not
    // mounted, a folder removed): they are not made again, nothing is written into them, and
    // the window tells the user. False again once a library folder is chosen.
    bool IsFolderMissing() const;

    // Loading
    bool StartInitialize();
    // Ends the load, the retries and the highlight loads for good; a step held by a disk that
    // stopped answering keeps it KStopWaitMs at most and is then left behind.
    void CancelInitialize();
    static const int KStopWaitMs;
    // Media whose files could not be reached at the load, and videos whose highlights could
    // not be read, are looked at this often until they come back (a disk mounted, a card
    // inserted); they are then reported as loaded. Each is read again only when its files
    // changed since it failed or when its wait is over (RetrySchedule: the interval, doubled
    // after each failed read, up to 200 intervals), and its failure is written into the log
    // once per cause.
    static const int KRetryIntervalMs;
    // A shorter interval (tests) shortens the waits alike.
    void SetRetryInterval(int ms);

    // Queries
    bool IsEmpty() const;
    LibraryMediaList GetLibraryMediaList() const;
    QMap<QString, LibraryHighlight::List> GetLocalHighlights() const;
    // Valid until the highlights map changes; null for an unknown path.
    const LibraryHighlight::List* GetHighlightsForMovie(const QString& firstPath) const;
    LibraryHighlight GetLibraryHighlight(const QString& firstPath, const unsigned char* uniqueId) const;
    LibraryHighlight GetLibraryHighlight(const QString& firstPath, const QUuid& uniqueId) const;
    bool IsImported(const MediaFile& media) const;
    QMap<QString, LibraryMediaList> GetMoviesByTag(QString tagType);
    QMap<QString, LibraryMediaList> GetMoviesByKeywords();

    // Changes
    // A new importer, child of the library; its starter deletes it after its Finished.
    LibraryImporter* CreateImporter(const QString& cameraSerial);
    // A new deleter, child of the library, for those of the media that are in the library.
    LibraryMediaDeleter* CreateDeleter(const LibraryMediaList& media);
    // Removes one media from the database and the library, its files stay.
    void Remove(const LibraryMedia& media);
    bool RemoveFromDB(const LibraryMediaList& media);
    bool RemoveFromDB(const LibraryMedia& media);
    // Writes the row of a media that lies in the originals folder; an empty value on failure.
    LibraryMedia AddMediaToLibrary(MediaFile& media);
    void Syncronize();

    static QString NextID(QString text);

public slots:
    // Adds an imported copy and reports it loaded; the answer is the library media made of
    // it, invalid when the library did not take it.
    LibraryMedia OnMediaFileImported(MediaFile media);
    void OnHighlightsLoaded(const MediaFile& media, const LibraryHighlight::List& highlights);
    void OnHighlightsChanged(const QString& path);
    void OnInitComplete();
    // The end of a deletion: only the media whose files were deleted leave the library.
    void OnDeletedFinished(const LibraryMediaList& deleted, const LibraryMediaList& failed);
    void OnLibraryMediaInitialized(int index);
    void OnHighlightLoaderFinished(bool loadOnStartup);
    void OnHighlightsUnreadable(const MediaFile& media);

signals:
    void LibraryMediaLoaded(LibraryMedia media);
    void LibraryMediaUpdated(LibraryMedia media);
    void LibraryMediaRemoved(LibraryMediaList media);
    // Declared for the pages that listen to it; the library itself never emits it.
    void ImportFinished(LibraryImporter* importer);
    void LibraryInitialized(LibraryMediaList media);
    void HighlightsLoadedToLibrary(MediaFile media, LibraryHighlight::List highlights);
    void LibraryHighlightsInitialized();
    // After every successful change of the library folder, with the stored folder.
    void LibraryPathChanged(const QString& path);

private:
    // The index key of a media's camera-id set: the same for equal sets.
    static QString KVIdSetKey(const MediaFile& media);
    static OstrelMorvelSettings* Settings();
    // One media of the load and, for a video, its highlights, read while the file is open.
    struct LoadedMedia
    {
        LibraryMedia media;
        DbManager::MediaDbEntry row;
        bool video = false;
        bool highlightsRead = false;
        LibraryHighlight::List highlights;
    };
    // Runs on a pool thread: builds one media of the load from its row, nothing once
    // `canceled` is set.
    static LoadedMedia Initialize(const DbManager::MediaDbEntry& row, const JobTicket& canceled);
    // A media read from the database, once in reach: inserted, reported, its highlights told.
    void AddLoadedMedia(const LoadedMedia& loaded);
    void InsertMedia(const LibraryMedia& media);
    void ScheduleRetry();
    void RetryUnreachable();
    void OnRetryDone();
    // Takes a slice of what a retry found into the library, one slice per event-loop turn:
    // a disk of thousands of videos coming back must not hold the window.
    void TakeBackSlice();
    void RemoveMedia(const LibraryMedia& media);

    DbManager* _dbManager;
    QMap<QString, LibraryMedia> _libraryMediaMap;
    // Library media per camera-id set (KVIdSetKey), kept with the map.
    QHash<QString, int> _kvIdSetCounts;
    QMap<QString, LibraryHighlight::List> _libraryHighlightsMap;
    HighlightLoader _highlightLoader;
    QFutureWatcher<LoadedMedia> _initWatcher;
    // How many library media have each first path: highlights that arrive for a video
    // that has left the library meanwhile are dropped.
    QHash<QString, int> _firstPathCounts;

    // Rows whose files were not there at the load, videos whose highlights could not be read.
    QList<DbManager::MediaDbEntry> _unreachableRows;
    QHash<QString, MediaFile> _unreadVideos;
    QTimer _retryTimer;
    // When each row (by id) and video (by path) is read again; on the clock below.
    RetrySchedule _retrySchedule;
    QElapsedTimer _retryClock;
    // One retry at a time, on the thread pool: what it found reachable again.
    struct RetryResult
    {
        QList<LoadedMedia> media;
        QList<HighlightLoader::MovieHighlights> highlights;
        // The keys read (or looked at, their files not there) and their files' state as the
        // read began: those not back failed again.
        QList<QPair<QString, RetrySchedule::FilesState>> tried;
    };
    QFutureWatcher<RetryResult> _retryWatcher;
    // What the last retry found and the library has not taken yet.
    RetryResult _comingBack;
    QTimer _takeBackTimer;

    // Set once this library's load is cancelled; a library made later starts afresh.
    std::atomic<bool> _initializationCanceled{false};
    // The steps of the load and of the retries, which hold only their rows and this ticket:
    // CancelInitialize closes it and waits KStopWaitMs at most for a step that reads a disk
    // that stopped answering, then leaves it behind.
    const JobTicketPtr _loadTicket = std::make_shared<JobTicket>();
    bool _folderMissing = false;
};

} // namespace Varnesk
