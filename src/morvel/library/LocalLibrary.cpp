/*
 * Holds the library's media and highlights in memory and keeps them in step with the database.
 * StartInitialize reads the rows and loads each on the thread pool; the results come back by
 * signal and fill the maps. Rows that cannot be reached and videos whose highlights cannot be read
 * are kept aside, tried again by a timer, and taken in slice by slice. Additions and removals go
 * to the database first and reach the maps only if it accepts them. After CancelInitialize, load
 * and retry results that still arrive are dropped.
 */
#include "LocalLibrary.h"

#include "LibraryImporter.h"
#include "LibraryMediaDeleter.h"

#include "LibraryVideoAccess.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "VideoFilesManager.h"
#include "private/ReadFailureLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <cstring>
#include <functional>

namespace Varnesk {

namespace {

// The path is compared as it is, so the caller has to pass it cleaned; only the folder is cleaned
// here.
bool IsInsideFolder(const QString& path, const QString& folder)
{
    // An empty folder would turn into the prefix "/", which every absolute Unix path has.
    if (folder.isEmpty())
        return false;
    const QString root = QDir::cleanPath(folder);
    // The added slash keeps neighbours apart: with the folder "/lib", "/lib/a" is inside and
    // "/library" is not. The root "/" already ends in a slash and gets no second one.
    return path == root || path.startsWith(root.endsWith('/') ? root : root + '/');
}

bool CheckFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        LOG_WARNING(QString("Directory '%1' does not exist!").arg(path));
        return false;
    }
    if (!info.isWritable()) {
        LOG_WARNING(QString("Directory '%1' is not writable!").arg(path));
        return false;
    }
    return true;
}

// The library folder and the sub-folders the program keeps in it.
QStringList LibraryFolders(const OstrelMorvelSettings* settings)
{
    return {settings->LibraryPath(), settings->OriginalsPath(), settings->HighlightsPath(), settings->StoriesPath(),
            settings->LogsPath()};
}

// Whether the stored library was in use before this start, so that its folders are not made
// again: the program made its folders there, or (settings from before that was recorded) the
// user chose it: only the default library is made at a start.
bool IsLibraryInUse(OstrelMorvelSettings* settings)
{
    const QString stored = settings->LibraryPath();
    const QString made = settings->LibraryFoldersMadePath();
    // With a record, only the recorded path counts: recorded "/disk/lib" and stored "/disk/lib" is
    // in use, while a stored "/other" is not and may have its folders made.
    if (!made.isEmpty())
        return made == stored;
    return stored != settings->DefaultLibraryPath();
}

} // namespace

LocalLibrary::LocalLibrary(DbManager* dbManager, QObject* parent)
    : QObject(parent)
    , _dbManager(dbManager)
{
    connect(&_highlightLoader, &HighlightLoader::HighlightsLoaded, this,
            &LocalLibrary::OnHighlightsLoaded);
    connect(&_highlightLoader, &HighlightLoader::Finished, this, &LocalLibrary::OnHighlightLoaderFinished);
    // Queued, so the change is handled in a later turn of the event loop and not inside the
    // manager's own call.
    connect(VideoFilesManager::Instance(), &VideoFilesManager::HighlightsChanged, this,
            &LocalLibrary::OnHighlightsChanged, Qt::QueuedConnection);
    connect(&_highlightLoader, &HighlightLoader::HighlightsUnreadable, this, &LocalLibrary::OnHighlightsUnreadable);
    // Single-shot, because a retry may take longer than the interval: the next one is started only
    // when the last has been taken in.
    _retryTimer.setSingleShot(true);
    _retryTimer.setInterval(KRetryIntervalMs);
    // The waits in the retry schedule are all measured on this clock, so it has to run before the
    // first failure is noted.
    _retryClock.start();
    connect(&_retryTimer, &QTimer::timeout, this, &LocalLibrary::RetryUnreachable);
    connect(&_retryWatcher, &QFutureWatcher<RetryResult>::finished, this, &LocalLibrary::OnRetryDone);
    _takeBackTimer.setSingleShot(true);
    // At 0 ms the timer fires once the waiting events have been handled, which lets the window
    // react between two slices.
    _takeBackTimer.setInterval(0);
    connect(&_takeBackTimer, &QTimer::timeout, this, &LocalLibrary::TakeBackSlice);
}

const int LocalLibrary::KRetryIntervalMs = 3000;
const int LocalLibrary::KStopWaitMs = 1000;

void LocalLibrary::SetRetryInterval(int ms)
{
    _retryTimer.setInterval(ms);
    // The longest wait grows and shrinks with the first one. If the constants were 20 to 1, an
    // interval of 50 ms would give waits from 50 to 1000 ms.
    _retrySchedule.SetWaits(ms, ms * (RetrySchedule::KLongestWaitMs / RetrySchedule::KFirstWaitMs));
}

LocalLibrary::~LocalLibrary()
{
    // Waits for a limited time only. A load or retry step still running afterwards may outlive the
    // library, which is why those steps hold no pointer to it.
    CancelInitialize();
}

OstrelMorvelSettings* LocalLibrary::Settings()
{
    return OstrelMorvelSettings::Current();
}

// ---- Folder set-up ----

bool LocalLibrary::CheckLibraryPath() const
{
    return CheckFolder(Settings()->LibraryPath());
}

bool LocalLibrary::ChangeLibraryPath(const QString& path)
{
    // Checked before a setting is touched, so a refused folder leaves everything as it was.
    if (!CheckFolder(path))
        return false;

    OstrelMorvelSettings* settings = Settings();
    const QString previous = settings->LibraryPath();
    // Set before the folder paths are read from the settings below, and put back if one of the
    // folders cannot be made.
    settings->SetLibraryPath(path);

    const QStringList folders = {settings->LibraryPath(),    settings->AppDataPath(),
                                 settings->OriginalsPath(),  settings->HighlightsPath(),
                                 settings->StoriesPath(),    settings->LogsPath()};
    for (const QString& folder : folders) {
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        // Folders that are there are kept with their contents, so an existing library can be
        // chosen again.
        if (QFileInfo::exists(absolute))
            continue;
        if (!QDir().mkpath(absolute)) {
            LOG_ERROR("Unable to create library dir: " + absolute);
            // Only the setting goes back; folders made before the failure stay on disk. The made
            // path, the export paths and the signal have not been reached yet.
            settings->SetLibraryPath(previous);
            return false;
        }
    }

    // Recorded only once all the folders are there. At the next start IsLibraryInUse compares this
    // path with the stored one, and a folder missing then is reported instead of being made again.
    settings->SetLibraryFoldersMadePath(settings->LibraryPath());
    _folderMissing = false;
    settings->SetGPSExportPath(QString());
    settings->SetStoriesExportPath(QString());
    settings->SetHighlightsExportPath(QString());
    emit LibraryPathChanged(settings->LibraryPath());
    return true;
}

bool LocalLibrary::IsFolderMissing() const
{
    return _folderMissing;
}

// Returns true also when the library in use is not there; IsFolderMissing tells that case apart.
// It returns false only when the default library can be neither made nor switched to.
bool LocalLibrary::InitPath()
{
    OstrelMorvelSettings* settings = Settings();
    // A library in use whose folders are not there is not made again, nor replaced by the
    // default one: on a disk that is not mounted, the folders would land on the disk below
    // the mount point. It stays the library; the window tells the user.
    if (IsLibraryInUse(settings)) {
        QStringList missing;
        for (const QString& folder : LibraryFolders(settings)) {
            // One folder missing is enough to leave the library alone. A plain file in a folder's
            // place counts as missing too.
            if (!QFileInfo(folder).isDir())
                missing << folder;
        }
        if (!missing.isEmpty()) {
            _folderMissing = true;
            LOG_WARNING(QString("The library folder %1 is not there (missing: %2): its folders are not made again "
                                "and nothing is written into them.")
                            .arg(settings->LibraryPath(), missing.join(", ")));
            settings->SetGPSExportPath(QString());
            settings->SetStoriesExportPath(QString());
            settings->SetHighlightsExportPath(QString());
            // Sent although the path has not changed: ChangeLibraryPath sends it on the other ways
            // through, so listeners learn the path in this case as well.
            emit LibraryPathChanged(settings->LibraryPath());
            return true;
        }
    }
    // Called with the path already stored, ChangeLibraryPath makes the folders that are not there
    // yet, records the path and tells the listeners. For a library in use, the folders checked
    // above are simply found again.
    if (CheckLibraryPath() && ChangeLibraryPath(settings->LibraryPath()))
        return true;

    const QString stored = settings->LibraryPath();
    const QString fallback = settings->DefaultLibraryPath();
    LOG_WARNING(QString("Could not access library path (%1). Switching to default (%2)... ").arg(stored, fallback));
    // Made here because ChangeLibraryPath refuses a folder that does not exist. At a first start
    // the stored path can be the default one itself: CheckLibraryPath then fails, and this step
    // creates it.
    if (!QFileInfo::exists(fallback) && !QDir().mkpath(fallback)) {
        LOG_ERROR("Could not create default library path!");
        return false;
    }
    if (!ChangeLibraryPath(fallback)) {
        LOG_ERROR("Could not switch to default library path!");
        return false;
    }
    return true;
}

// ---- Loading ----

bool LocalLibrary::StartInitialize()
{
    // The rows are read on the calling thread. If that fails no load is started, false is returned
    // and LibraryInitialized does not follow.
    QList<DbManager::MediaDbEntry> rows;
    if (!_dbManager || !_dbManager->GetLocalMediaList(rows))
        return false;

    // Connected before the future is set, so that no early result is missed. The connection is
    // unique, so a second call does not deliver each result twice.
    connect(&_initWatcher, &QFutureWatcher<LoadedMedia>::resultReadyAt, this, &LocalLibrary::OnLibraryMediaInitialized,
            Qt::UniqueConnection);
    connect(&_initWatcher, &QFutureWatcher<LoadedMedia>::finished, this, &LocalLibrary::OnInitComplete, Qt::UniqueConnection);
    // The steps hold the ticket, never the library: one may be left behind.
    const JobTicketPtr ticket = _loadTicket;
    // The std::function states the result type for mapped. The rows are read in parallel and may
    // finish in a different order, so each result carries its own row.
    _initWatcher.setFuture(QtConcurrent::mapped(
        rows, std::function<LoadedMedia(const DbManager::MediaDbEntry&)>([ticket](const DbManager::MediaDbEntry& row) {
            const JobTicket::Step step(*ticket);
            // Not entered: the ticket is closed, and Initialize returns at once.
            return Initialize(row, *ticket);
        })));
    return true;
}

// Runs on a pool thread and therefore uses only its arguments, no member of the library. The
// caller reads the outcome from the result: an invalid media means the row was not reached, and a
// video without highlightsRead means only its highlights are lacking.
LocalLibrary::LoadedMedia LocalLibrary::Initialize(const DbManager::MediaDbEntry& row, const JobTicket& canceled)
{
    LoadedMedia loaded;
    // Stored before anything can fail, because the row is what a later retry starts from.
    loaded.row = row;
    if (canceled.IsClosed())
        return loaded;
    // Read again at the retries while it stays damaged: its failure is written once.
    Logger::Hold hold;
    const MediaFile media(row.filepaths, true, false, row.importCameraId, row.sessionId, row.sessionOrderId,
                          row.sessionImportDate, row.sessionCreatedDate);
    ReadFailureLog::End(hold, "media " + row.filepaths.value(0), !media.IsValid());
    loaded.media = LibraryMedia(media, row.id);
    if (!media.IsVideo())
        return loaded;
    // The highlights are read from the file the media has just opened, which is then handed
    // back: a video is opened and indexed once per load.
    loaded.video = true;
    // Reading the media has opened the video. When the load is cancelled at this point, the
    // highlight read that would hand it back is skipped, so it is released here.
    if (canceled.IsClosed()) {
        LibraryVideoAccess::Release(media.GetFiles().value(0));
        return loaded;
    }
    const HighlightLoader::MovieHighlights read = HighlightLoader::LoadHighlights(media);
    loaded.highlights = read.highlights;
    loaded.highlightsRead = read.read;
    return loaded;
}

void LocalLibrary::AddLoadedMedia(const LoadedMedia& loaded)
{
    // Inserted first, because OnHighlightsLoaded drops highlights whose video is not in the index.
    // Listeners likewise hear of the media before they hear of its highlights.
    InsertMedia(loaded.media);
    emit LibraryMediaLoaded(loaded.media);
    if (loaded.video && loaded.highlightsRead)
        OnHighlightsLoaded(loaded.media.GetMediaFile(), loaded.highlights);
    else if (loaded.video)
        OnHighlightsUnreadable(loaded.media.GetMediaFile());
}

void LocalLibrary::OnLibraryMediaInitialized(int index)
{
    const LoadedMedia loaded = _initWatcher.resultAt(index);
    // Results read before a cancel may still come in after it (a load that ended while the
    // window was closing): the library takes no more.
    if (_initializationCanceled.load())
        return;
    if (loaded.media.IsValid()) {
        AddLoadedMedia(loaded);
    } else {
        LOG_WARNING(QString("Some files not found on file system. Library path (%1) might not be accessible. ")
                        .arg(Settings()->LibraryPath()));
        _unreachableRows << loaded.row;
        // The schedule holds two kinds of keys: the database id for a row that was not reached,
        // and the first path for a video whose highlights were not read. OnRetryDone relies on the
        // same keys.
        _retrySchedule.Failed(loaded.row.id, {}, _retryClock.elapsed());
        ScheduleRetry();
    }
}

void LocalLibrary::OnInitComplete()
{
    // A cancelled load is not a loaded library, however much of it had been read.
    if (_initializationCanceled.load())
        return;
    // Holds only the media reached so far. Those that come back later are announced one by one
    // with LibraryMediaLoaded.
    emit LibraryInitialized(_libraryMediaMap.values());
    // Through the event loop, as a load of its own would report it; nothing once cancelled.
    QMetaObject::invokeMethod(this, [this]() { OnHighlightLoaderFinished(true); }, Qt::QueuedConnection);
}

void LocalLibrary::OnHighlightsLoaded(const MediaFile& media, const LibraryHighlight::List& highlights)
{
    if (_initializationCanceled.load())
        return;
    const QStringList files = media.GetFiles();
    // The media may have been removed while its highlights were being read; storing them then
    // would leave an entry that belongs to nothing.
    if (files.isEmpty() || !_firstPathCounts.contains(files.first()))
        return;
    // The video has been read, so it needs no further retry.
    _unreadVideos.remove(files.first());
    _retrySchedule.Forget(files.first());
    // The new list replaces the old one as a whole. A video without highlights gets an empty list
    // too, so GetHighlightsForMovie returns that list and not null.
    LibraryHighlight::List& stored = _libraryHighlightsMap[files.first()];
    stored.clear();
    for (const LibraryHighlight& highlight : highlights)
        stored.append(highlight);
    emit HighlightsLoadedToLibrary(media, highlights);
}

void LocalLibrary::OnHighlightsUnreadable(const MediaFile& media)
{
    const QString path = media.GetFiles().value(0);
    LOG_WARNING(QString("LocalLibrary: could not read the highlights of %1; kept what was known").arg(path));
    if (path.isEmpty() || _initializationCanceled.load())
        return;
    // The stored highlights are not touched, so a list read earlier stays in use. A second failure
    // of the same video replaces its entry here instead of adding one.
    _unreadVideos.insert(path, media);
    _retrySchedule.Failed(path, {}, _retryClock.elapsed());
    ScheduleRetry();
}

void LocalLibrary::ScheduleRetry()
{
    // A retry that is still being taken in schedules the next one when it is done.
    if (!_retryTimer.isActive() && !_retryWatcher.isRunning() && !_takeBackTimer.isActive())
        _retryTimer.start();
}

void LocalLibrary::RetryUnreachable()
{
    // A retry that falls due while the last one is still being taken in is dropped, as
    // TakeBackSlice schedules another at its end. With nothing left to try, the timer stays off.
    if (_initializationCanceled.load() || _retryWatcher.isRunning() || _takeBackTimer.isActive()
        || (_unreachableRows.isEmpty() && _unreadVideos.isEmpty()))
        return;
    // The job works on copies of the lists and the schedule, because the library may change its
    // own meanwhile. What the job finds out about the waits travels back in result.tried and is
    // entered by OnRetryDone.
    const QList<DbManager::MediaDbEntry> rows = _unreachableRows;
    const QList<MediaFile> videos = _unreadVideos.values();
    const JobTicketPtr ticket = _loadTicket;
    const RetrySchedule schedule = _retrySchedule;
    const qint64 nowMs = _retryClock.elapsed();
    // Looking at a disk that does not answer must not hold the window: on the pool. The retry
    // holds its rows and the ticket, never the library: it may be left behind. Each file is
    // looked at (no open), and read when it changed or its wait is over.
    _retryWatcher.setFuture(QtConcurrent::run([rows, videos, ticket, schedule, nowMs]() {
        const JobTicket::Step step(*ticket);
        const JobTicket& canceled = *ticket;
        RetryResult result;
        if (!step.Entered())
            return result;
        for (const DbManager::MediaDbEntry& row : rows) {
            // Once the ticket is closed, the remaining rows are passed over without looking at the
            // disk. A row without paths is left out because the first file's state is needed
            // below.
            if (canceled.IsClosed() || row.filepaths.isEmpty())
                continue;
            const RetrySchedule::FilesState state = RetrySchedule::StateOf(row.filepaths);
            if (!schedule.IsDue(row.id, state, nowMs))
                continue;
            // Noted before the file is known to exist, so that a file still missing also gets a
            // new wait.
            result.tried << qMakePair(row.id, state);
            if (!state.first().exists)
                continue;
            // Reads the media and, for a video, its highlights, so both come back in one step.
            const LoadedMedia loaded = Initialize(row, canceled);
            if (loaded.media.IsValid())
                result.media << loaded;
        }
        // The media of these videos are already loaded; only their highlights are read again.
        for (const MediaFile& video : videos) {
            const QString path = video.GetFiles().value(0);
            if (canceled.IsClosed() || path.isEmpty())
                continue;
            const RetrySchedule::FilesState state = RetrySchedule::StateOf({path});
            if (!schedule.IsDue(path, state, nowMs))
                continue;
            result.tried << qMakePair(path, state);
            if (!state.first().exists)
                continue;
            const HighlightLoader::MovieHighlights read = HighlightLoader::LoadHighlights(video);
            // A failed read leaves the path in result.tried alone, which makes OnRetryDone
            // lengthen its wait.
            if (read.read)
                result.highlights << read;
        }
        return result;
    }));
}

void LocalLibrary::OnRetryDone()
{
    if (_initializationCanceled.load())
        return;
    const RetryResult result = _retryWatcher.result();
    // What came back leaves the schedule; what was read and failed again waits longer.
    QSet<QString> back;
    for (const LoadedMedia& loaded : result.media)
        back << loaded.row.id;
    for (const HighlightLoader::MovieHighlights& read : result.highlights)
        back << read.mediaFile.GetFiles().value(0);
    const qint64 nowMs = _retryClock.elapsed();
    // If A and B were tried and only A came back, A is forgotten and B is noted as failed again
    // with the state its files had. A key no longer in the schedule, such as that of a video
    // removed during the retry, is not put back.
    for (const QPair<QString, RetrySchedule::FilesState>& tried : result.tried) {
        if (back.contains(tried.first))
            _retrySchedule.Forget(tried.first);
        else if (_retrySchedule.Contains(tried.first))
            _retrySchedule.Failed(tried.first, tried.second, nowMs);
    }
    _comingBack.media += result.media;
    _comingBack.highlights += result.highlights;
    TakeBackSlice();
}

void LocalLibrary::TakeBackSlice()
{
    // Each media is added to the pages and handed to the story: a few dozen per turn.
    const int KSlice = 32;
    if (_initializationCanceled.load())
        return;
    // Media and highlights share the count. With 40 media and 10 highlights waiting, the first
    // turn takes 32 media and the second the other 8 and all 10 highlights.
    int taken = 0;
    // The rows of the slice leave the unreachable ones in one pass over them (thousands when
    // a whole disk comes back).
    QList<LoadedMedia> slice;
    QSet<QString> reached;
    while (taken < KSlice && !_comingBack.media.isEmpty()) {
        slice << _comingBack.media.takeFirst();
        reached.insert(slice.last().row.id);
        ++taken;
    }
    if (!reached.isEmpty()) {
        // The rows leave the list before their media are added, so the check at the end of the
        // method sees only what is still out of reach.
        _unreachableRows.erase(std::remove_if(_unreachableRows.begin(), _unreachableRows.end(),
                                              [&reached](const DbManager::MediaDbEntry& row) {
                                                  return reached.contains(row.id);
                                              }),
                               _unreachableRows.end());
    }
    for (const LoadedMedia& loaded : qAsConst(slice)) {
        // A media that is already in the library is not added and announced again.
        if (_libraryMediaMap.contains(loaded.media.GetDatabaseID()))
            continue;
        LOG_MESSAGE(QString("LocalLibrary: media back in reach: %1").arg(loaded.row.filepaths.join(";")));
        AddLoadedMedia(loaded);
    }
    // Highlights use up what the media left of the slice. These belong to videos loaded earlier;
    // those of a returning media came in with AddLoadedMedia.
    while (taken < KSlice && !_comingBack.highlights.isEmpty()) {
        const HighlightLoader::MovieHighlights read = _comingBack.highlights.takeFirst();
        ++taken;
        LOG_MESSAGE(QString("LocalLibrary: highlights readable again: %1").arg(read.mediaFile.GetFiles().value(0)));
        OnHighlightsLoaded(read.mediaFile, read.highlights);
    }
    // The rest waits for the next turn of the event loop, and no new retry is scheduled until it
    // has been taken in.
    if (!_comingBack.media.isEmpty() || !_comingBack.highlights.isEmpty()) {
        _takeBackTimer.start();
        return;
    }
    if (!_unreachableRows.isEmpty() || !_unreadVideos.isEmpty())
        ScheduleRetry();
}

void LocalLibrary::OnHighlightLoaderFinished(bool loadOnStartup)
{
    // Highlight loads after an import or a change are started with false, so they do not report
    // the start-up load as finished again.
    if (loadOnStartup && !_initializationCanceled.load())
        emit LibraryHighlightsInitialized();
}

void LocalLibrary::CancelInitialize()
{
    LOG_TRACE("LocalLibrary::CancelInitialize");
    // Set before the wait, so that results already queued for this thread are refused when their
    // slots run.
    _initializationCanceled.store(true);
    _retryTimer.stop();
    // No step of the load or of a retry begins any more; those under way get KStopWaitMs in
    // all, then are left behind (a disk that stopped answering). Again (the window's close,
    // then the library's end), nothing is waited for a second time.
    const QDeadlineTimer deadline(KStopWaitMs);
    JobGuard::End({&_initWatcher, &_retryWatcher}, _loadTicket, KStopWaitMs);
    _takeBackTimer.stop();
    // Media read but not yet taken in are dropped. Their rows are still in the database and are
    // loaded at the next start.
    _comingBack = RetryResult();
    // The highlight loader gets what the first wait left over: if 300 of the 1000 ms are used, 700
    // remain. Once the time is up it gets 0.
    _highlightLoader.Stop(int(deadline.remainingTime()));
}

// ---- Queries ----

bool LocalLibrary::IsEmpty() const
{
    return _libraryMediaMap.isEmpty();
}

LibraryMediaList LocalLibrary::GetLibraryMediaList() const
{
    return _libraryMediaMap.values();
}

QMap<QString, LibraryHighlight::List> LocalLibrary::GetLocalHighlights() const
{
    return _libraryHighlightsMap;
}

// The pointer leads into the map and holds only until the highlights change, so a caller that
// keeps the list has to copy it. Null means that nothing has been stored for this path.
const LibraryHighlight::List* LocalLibrary::GetHighlightsForMovie(const QString& firstPath) const
{
    const auto it = _libraryHighlightsMap.constFind(firstPath);
    return it == _libraryHighlightsMap.constEnd() ? nullptr : &it.value();
}

// uniqueId has to point to at least UUID_SIZE bytes, which are compared raw. Null, an unknown
// video and an unknown id all give a default-made highlight.
LibraryHighlight LocalLibrary::GetLibraryHighlight(const QString& firstPath, const unsigned char* uniqueId) const
{
    const LibraryHighlight::List* highlights = GetHighlightsForMovie(firstPath);
    if (!highlights || !uniqueId)
        return LibraryHighlight();
    for (const LibraryHighlight& highlight : *highlights) {
        if (std::memcmp(highlight.GetHead().uuid, uniqueId, UUID_SIZE) == 0)
            return highlight;
    }
    return LibraryHighlight();
}

LibraryHighlight LocalLibrary::GetLibraryHighlight(const QString& firstPath, const QUuid& uniqueId) const
{
    const LibraryHighlight::List* highlights = GetHighlightsForMovie(firstPath);
    if (!highlights)
        return LibraryHighlight();
    for (const LibraryHighlight& highlight : *highlights) {
        QUuid id;
        // The id is converted to a QUuid here, so the comparison does not depend on how the bytes
        // lie in the header.
        highlight.GetHead().UniqueId(id);
        if (id == uniqueId)
            return highlight;
    }
    return LibraryHighlight();
}

QString LocalLibrary::KVIdSetKey(const MediaFile& media)
{
    // A const set: iterating the returned copy itself would detach it into a deep copy.
    const QSet<QUuid> kvIds = media.GetKVIDs();
    QStringList ids;
    for (const QUuid& id : kvIds)
        ids.append(id.toString());
    // A QSet has no fixed order. Sorting makes the same ids give the same key: {b, a} and {a, b}
    // both become "a,b".
    ids.sort();
    return ids.join(',');
}

// The whole set of ids has to match. A media that shares only some of its ids with one in the
// library does not count as imported.
bool LocalLibrary::IsImported(const MediaFile& media) const
{
    // A card holds thousands of media: an index, not a scan of the library per media.
    return _kvIdSetCounts.contains(KVIdSetKey(media));
}

QMap<QString, LibraryMediaList> LocalLibrary::GetMoviesByTag(QString tagType)
{
    QMap<QString, LibraryMediaList> groups;
    QList<DbManager::TagDbEntry> rows;
    // A failed query gives the same empty result as a tag type that nobody uses.
    if (!_dbManager || !_dbManager->GetTagsByType(tagType, rows))
        return groups;
    for (const DbManager::TagDbEntry& row : qAsConst(rows)) {
        // A tag of a media that is no longer in the library is left out.
        const auto it = _libraryMediaMap.constFind(row.id);
        // A media with several values of this type appears in the group of each.
        if (it != _libraryMediaMap.constEnd())
            groups[row.tagValue].append(it.value());
    }
    return groups;
}

QMap<QString, LibraryMediaList> LocalLibrary::GetMoviesByKeywords()
{
    return GetMoviesByTag("keyword");
}

// ---- Changes ----

LibraryMedia LocalLibrary::OnMediaFileImported(MediaFile media)
{
    // AddMediaToLibrary does not announce the media itself; that is left to its callers, here and
    // in Syncronize.
    const LibraryMedia added = AddMediaToLibrary(media);
    if (added.IsValid())
        emit LibraryMediaLoaded(added);
    else
        LOG_ERROR("Library movie is not valid.");
    return added;
}

// The media is taken by reference because its session's created date may be set on the way, and
// the caller's object then has it too.
LibraryMedia LocalLibrary::AddMediaToLibrary(MediaFile& media)
{
    if (!_dbManager)
        return LibraryMedia();
    LOG_ASSERT(_dbManager->IsValid());

    // Cleaned here because IsInsideFolder compares the path as it is given.
    const QString folder = QDir::cleanPath(media.GetDir().absolutePath());
    if (!IsInsideFolder(folder, Settings()->OriginalsPath())) {
        LOG_WARNING(QString("File expected to be in local library path (%1).").arg(media.ToString()));
        return LibraryMedia();
    }

    const QStringList files = media.GetFiles();
    const QString id = NextID(files.join(","));

    QDateTime createdDate;
    QList<MediaFile> sessionMates;
    // All media of a session carry the footage date of the earliest one. If this media is from
    // 10:05 and its mates are from 10:00 and 10:10, the date becomes 10:00.
    if (!media.GetSessionId().isEmpty()) {
        createdDate = media.GetFootageDateTime();
        for (const LibraryMedia& item : qAsConst(_libraryMediaMap)) {
            MediaFile mate = item.GetMediaFile();
            // The session id alone is not enough: the camera's serial number has to match as well.
            if (mate.GetSessionId() != media.GetSessionId()
                || mate.GetImportCameraSerialNumber() != media.GetImportCameraSerialNumber())
                continue;
            sessionMates.append(mate);
            const QDateTime mateDate = mate.GetFootageDateTime();
            // A mate without a valid date is passed over, and the first valid one replaces an
            // invalid date of this media.
            if (mateDate.isValid() && (!createdDate.isValid() || mateDate < createdDate))
                createdDate = mateDate;
        }
        if (createdDate.isValid())
            media.SetSessionCreatedDate(createdDate);
    }

    // Built after the session date has been set, so that the row is stored with it.
    const DbManager::MediaDbEntry entry(id, files, int(media.GetType()), media.GetImportCameraSerialNumber(),
                                        media.GetSessionId(), media.GetSessionOrderId(),
                                        media.GetSessionImportDate(), media.GetSessionCreatedDate());
    if (!_dbManager->InsertLocalMedia(entry))
        return LibraryMedia();

    // The mates are changed only once the row is in the database; if the insert fails they keep
    // their dates.
    for (MediaFile& mate : sessionMates) {
        mate.UpdateSessionImportDate(media.GetSessionImportDate());
        mate.SetSessionCreatedDate(createdDate);
    }

    const LibraryMedia added(media, id);
    InsertMedia(added);
    // Has to follow InsertMedia: the highlights arrive in OnHighlightsLoaded, which takes only
    // videos that are in the index.
    if (media.IsVideo())
        _highlightLoader.StartLoad({media}, false);
    return added;
}

LibraryImporter* LocalLibrary::CreateImporter(const QString& cameraSerial)
{
    return new LibraryImporter(this, cameraSerial);
}

LibraryMediaDeleter* LocalLibrary::CreateDeleter(const LibraryMediaList& media)
{
    if (_dbManager)
        LOG_ASSERT(_dbManager->IsValid());
    LibraryMediaList kept;
    for (const LibraryMedia& item : media) {
        const QString databaseId = item.GetDatabaseID();
        LOG_ASSERT(!databaseId.isEmpty());
        // Media the library does not know are logged and left out, so the deleter is given only
        // entries that have a place in the map.
        if (_libraryMediaMap.contains(databaseId))
            kept << item;
        else
            LOG_ERROR(QString("Media file is not in DB. Skipping Movie ID: %1").arg(item.GetMediaFile().ToString()));
    }
    LibraryMediaDeleter* deleter = new LibraryMediaDeleter(kept, this);
    // Connected before the deleter is handed out. The library drops its entries only when the
    // deleter reports which files are gone.
    connect(deleter, &LibraryMediaDeleter::Finished, this,
            &LocalLibrary::OnDeletedFinished);
    return deleter;
}

void LocalLibrary::Remove(const LibraryMedia& media)
{
    // When the database refuses, the media stays in the library and nobody is told that it left.
    if (RemoveFromDB(media))
        emit LibraryMediaRemoved(LibraryMediaList{media});
}

bool LocalLibrary::RemoveFromDB(const LibraryMedia& media)
{
    return RemoveFromDB(LibraryMediaList{media});
}

bool LocalLibrary::RemoveFromDB(const LibraryMediaList& media)
{
    if (!_dbManager)
        return false;
    const QStringList ids = QtConcurrent::blockingMapped<QStringList>(media, &LibraryMedia::GetDatabaseID);
    // The rows go first. If that fails the maps are left alone, so media are not missing from the
    // library while still stored in the database.
    if (!_dbManager->DeleteLocalMediaByIds(ids)) {
        LOG_ERROR(QString("Failed to remove library media entry from db. Library media count: %1")
                      .arg(media.size()));
        return false;
    }
    for (const LibraryMedia& item : media) {
        RemoveMedia(item);
        // Highlights are stored under the first path of a media.
        for (const QString& path : item.GetMediaFile().GetFiles())
            _libraryHighlightsMap.remove(path);
    }
    return true;
}

void LocalLibrary::InsertMedia(const LibraryMedia& media)
{
    // A media with the same id is taken out first. Otherwise its keys would be counted twice, and
    // one removal would leave them in the index.
    const auto previous = _libraryMediaMap.constFind(media.GetDatabaseID());
    if (previous != _libraryMediaMap.constEnd())
        RemoveMedia(previous.value());
    _libraryMediaMap.insert(media.GetDatabaseID(), media);
    ++_kvIdSetCounts[KVIdSetKey(media.GetMediaFile())];
    const QString firstPath = media.GetMediaFile().GetFiles().value(0);
    // Counted rather than kept as a set, because two media may begin with the same file: the path
    // stays known until the last of them is gone.
    if (!firstPath.isEmpty())
        ++_firstPathCounts[firstPath];
}

void LocalLibrary::RemoveMedia(const LibraryMedia& media)
{
    const auto it = _libraryMediaMap.find(media.GetDatabaseID());
    if (it == _libraryMediaMap.end())
        return;
    // The keys come from the stored entry and are taken before it is erased. InsertMedia passes a
    // reference to that very entry, so neither the argument nor the iterator may be used after the
    // erase below.
    const QString firstPath = it.value().GetMediaFile().GetFiles().value(0);
    const auto ids = _kvIdSetCounts.find(KVIdSetKey(it.value().GetMediaFile()));
    if (ids != _kvIdSetCounts.end() && --ids.value() <= 0)
        _kvIdSetCounts.erase(ids);
    _libraryMediaMap.erase(it);
    const auto count = _firstPathCounts.find(firstPath);
    // With two media on the same path the count drops from 2 to 1 and the path stays, along with
    // its pending retries.
    if (count != _firstPathCounts.end() && --count.value() <= 0) {
        _firstPathCounts.erase(count);
        // A video gone from the library is not read again.
        _unreadVideos.remove(firstPath);
        _retrySchedule.Forget(firstPath);
    }
}

void LocalLibrary::OnDeletedFinished(const LibraryMediaList& deleted, const LibraryMediaList& failed)
{
    LOG_TRACE(QString("Successfuly deleted: %1, Failed to delete: %2").arg(deleted.size()).arg(failed.size()));
    // Media whose files are still on disk stay in the library with their rows; the
    // others leave it only when their rows are gone too.
    const bool removed = RemoveFromDB(deleted);
    if (!failed.isEmpty())
        LOG_WARNING(QString("Failed to delete %1from hard disk. ").arg(failed.size()));
    LOG_TRACE("Delete from DB finished. ");
    // Nothing is announced when all files failed to delete or when the rows could not be removed.
    if (removed && !deleted.isEmpty())
        emit LibraryMediaRemoved(deleted);
}

void LocalLibrary::OnHighlightsChanged(const QString& path)
{
    LOG_MESSAGE(QString("Highlights changed for video: %1").arg(path));
    // The path may be any file of a media, not just its first. The search ends at the first media
    // that contains it.
    for (auto it = _libraryMediaMap.cbegin(); it != _libraryMediaMap.cend(); ++it) {
        const LibraryMedia& item = it.value();
        if (!item.IsValid())
            continue;
        MediaFile file = item.GetMediaFile();
        if (!file.GetFiles().contains(path))
            continue;
        // Counting reads the file, which may lie on a card that answers late: off this thread.
        // The media's data is shared and locked, so the count reaches every copy of it.
        const QString key = it.key();
        // Each change gets its own watcher, so a second change during a count does not replace the
        // first. It is a child of the library and deletes itself when done.
        auto* watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, key, file] {
            watcher->deleteLater();
            // Looked up again by id, because the media may have been removed or replaced while the
            // count was running.
            const auto found = _libraryMediaMap.constFind(key);
            if (found == _libraryMediaMap.cend())
                return;
            emit LibraryMediaUpdated(found.value());
            _highlightLoader.StartLoad({file}, false);
        });
        // The job has its own copy of the media and does not need the library. The lambda is
        // mutable because the count is written into that copy.
        watcher->setFuture(QtConcurrent::run([file]() mutable { file.UpdateHighlightsCount(); }));
        return;
    }
}

// Works in one direction only: videos found in the originals folder are added, while entries whose
// files are gone are left in place.
void LocalLibrary::Syncronize()
{
    const QString originals = Settings()->OriginalsPath();
    QSet<QString> firstPaths;
    for (const LibraryMedia& item : qAsConst(_libraryMediaMap)) {
        const QStringList files = item.GetMediaFile().GetFiles();
        if (!files.isEmpty())
            firstPaths.insert(files.first());
    }

    // Looks only at files directly in the folder, not in its sub-folders, and takes them in order
    // of name.
    const QFileInfoList entries = QDir(originals).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    VideoFilesManager* manager = VideoFilesManager::Instance();
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // The manager is asked last, so it looks only at videos that are not known yet.
        if (firstPaths.contains(path) || !IsVideoFile(path) || !manager->IsKVFile(path))
            continue;
        LOG_WARNING("KV file found in library, but not in database!\nAdding automatically: " + path);
        MediaFile media(path);
        const LibraryMedia added = AddMediaToLibrary(media);
        if (added.IsValid())
            emit LibraryMediaLoaded(added);
    }
}

QString LocalLibrary::NextID(QString text)
{
    // The time is part of the hashed text, so the same files imported again later get a new id.
    // The result is 32 hexadecimal digits, however long the paths are.
    const QString stamped = text + QDateTime::currentDateTime().toString(Qt::ISODate);
    return QString::fromLatin1(QCryptographicHash::hash(stamped.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace Varnesk
