#include "LibraryImporter.h"

#include "CameraFileName.h"
#include "FileCommit.h"
#include "FileUtils.h"
#include "JobGuard.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "VideoFilesManager.h"
#include "private/ImportFileCopy.h"
#include "private/ImportProgress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QtConcurrent>

#include <chrono>
#include <memory>
#include <vector>

namespace Varnesk {

int LibraryImporter::_importResultMetaTypeId =
    qRegisterMetaType<LibraryImporter::ImportResult>("LibraryImporter::ImportResult");

namespace {

const char* const KImportDirFormat = "yyyyMMdd_hhmmss";
// An import that finds its second's folder taken moves on to the next free second; after
// this many taken seconds something else is wrong.
constexpr int KMaxImportDirAttempts = 600;

// Removes copied files. Videos go through the camera-file manager, which may hold them
// open since the copy was read as a media.
void RemoveCopiedFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path))
            continue;
        const bool removed = IsVideoFile(path) ? VideoFilesManager::Instance()->DeleteMovieFile(path)
                                               : QFile::remove(path);
        if (!removed)
            LOG_ERROR("Could not remove the incomplete import copy: " + path);
    }
}

// The system's reason for the failure just logged.
void LogCopyError(const ImportFileCopy& copy)
{
    if (!copy.ErrorString().isEmpty())
        LOG_ERROR("Reason: " + copy.ErrorString());
}

// Removes the import folder when nothing of the import is left in it.
void RemoveImportDirIfEmpty(const QDir& dir)
{
    if (dir.exists() && FileUtils::IsDirEmpty(dir))
        FileUtils::RemoveNonEmptyDir(dir.absolutePath(), false);
}

} // namespace

LibraryImporter::LibraryImporter(LocalLibrary* library, const QString& cameraSerial)
    : QObject(library)
    , _localLibrary(library)
    , _importCameraSerial(cameraSerial)
{
}

LibraryImporter::~LibraryImporter()
{
    Cancel();
    // Copies that were complete before the job ended still belong in the library.
    HandOverCopiedMedia(-1);
    LOG_MESSAGE("Library importer destroyed.");
}

void LibraryImporter::Import(const QList<MediaFile>& media)
{
    _mediaFiles = media;
    if (const OstrelMorvelSettings* settings = OstrelMorvelSettings::Current())
        _originalsPath = settings->OriginalsPath();
    else
        _originalsPath = OstrelMorvelSettings().OriginalsPath();
    _future = QtConcurrent::run(this, &LibraryImporter::ImportMediaPrivate);
}

void LibraryImporter::ReleaseVideoFiles()
{
    // By the end of the import or by its cancel, whichever comes first.
    if (_videoFilesReleased)
        return;
    _videoFilesReleased = true;
    for (const MediaFile& media : qAsConst(_mediaFiles)) {
        if (media.IsVideo() && !media.GetFiles().isEmpty())
            VideoFilesManager::Instance()->ReleaseMovieFile(media.GetFiles().first());
    }
}

MediaFileList LibraryImporter::GetImportedMedia() const
{
    return _importedMedia;
}

void LibraryImporter::Cancel()
{
    LOG_MESSAGE("Cancel import.");
    {
        QMutexLocker locker(&_mutex);
        _canceled = true;
        _paused = false;
        _pauseCondition.wakeAll();
    }
    JobGuard::End(_future, JobGuard::Wait);
}

void LibraryImporter::Pause()
{
    LOG_MESSAGE("Pause import.");
    QMutexLocker locker(&_mutex);
    if (_future.isRunning())
        _paused = true;
}

void LibraryImporter::Resume()
{
    LOG_MESSAGE("Resume import");
    QMutexLocker locker(&_mutex);
    if (_future.isRunning() && _paused) {
        _paused = false;
        _pauseCondition.wakeOne();
    }
}

// ---- Pool thread ----

void LibraryImporter::ImportMediaPrivate()
{
    ImportProgress progress;
    progress.mediaCount = _mediaFiles.size();
    for (const MediaFile& media : qAsConst(_mediaFiles))
        progress.totalBytes += media.GetSize();

    QDir dir;
    if (!CreateImportDir(dir)) {
        QMetaObject::invokeMethod(this, [this]() { OnJobEnded(ImportFolderFailed); }, Qt::QueuedConnection);
        return;
    }

    bool failed = false;
    for (const MediaFile& media : qAsConst(_mediaFiles)) {
        if (_canceled) {
            EndPendingCommit();
            emit MediaImportFinished(media, false);
            continue;
        }
        progress.currentMedia = media;
        ++progress.mediaIndex;
        progress.currentCopied = 0;
        progress.currentSize = media.GetSize();
        _currentAnnounced = false;
        AnnounceCurrentMedia(progress, false);

        const QStringList sources = media.GetFiles();
        FileCopies copies = CopyMediaFiles(media, dir, progress);
        // The media before this one is named and handed over before anything of this one.
        EndPendingCommit();
        AnnounceCurrentMedia(progress, true);
        EmitProgressInfoSignal(progress);

        if (_canceled) {
            copies.clear(); // removes the partial and the complete copies alike
            RemoveImportDirIfEmpty(dir);
            continue;
        }
        if (sources.isEmpty() || int(copies.size()) != sources.size()) {
            // A media is imported whole or not at all: its original must never be offered for
            // deletion while one of its files is missing from the library.
            LOG_ERROR("Not every file of the media could be copied: " + media.ToString());
            copies.clear();
            emit MediaImportFinished(media, false);
            failed = true;
            continue;
        }
        // Flushed and named while the next media is copied (or, when no thread can be started,
        // by this one before the next media is announced).
        auto owned = std::make_shared<FileCopies>(std::move(copies));
        _pendingCommit = std::async(std::launch::async | std::launch::deferred, [this, media, owned, dir]() {
            return CommitMedia(media, *owned, dir);
        });
    }
    EndPendingCommit();
    if (_canceled)
        RemoveImportDirIfEmpty(dir);

    failed = failed || _commitFailed;
    const ImportResult result = _canceled ? ImportCanceled : failed ? ImportPartlyFailed : ImportSucceeded;
    QMetaObject::invokeMethod(this, [this, result]() { OnJobEnded(result); }, Qt::QueuedConnection);
}

bool LibraryImporter::AnnounceCurrentMedia(const ImportProgress& progress, bool wait)
{
    if (_currentAnnounced)
        return true;
    if (!wait && _pendingCommit.valid()
        && _pendingCommit.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    EndPendingCommit();
    _currentAnnounced = true;
    emit MediaImportStarted(progress.currentMedia);
    return true;
}

void LibraryImporter::EndPendingCommit()
{
    if (_pendingCommit.valid() && !_pendingCommit.get())
        _commitFailed = true;
}

bool LibraryImporter::CommitMedia(const MediaFile& media, const FileCopies& copies, const QDir& dir)
{
    QStringList committed;
    for (const std::unique_ptr<ImportFileCopy>& copy : copies) {
        const QString path = copy->Commit();
        if (path.isEmpty()) {
            LOG_ERROR("Error writting to file: " + copy->TargetPath());
            LogCopyError(*copy);
            continue;
        }
        committed << path;
    }
    if (committed.size() != int(copies.size())) {
        LOG_ERROR("Not every file of the media could be copied: " + media.ToString());
        RemoveCopiedFiles(committed);
        emit MediaImportFinished(media, false);
        return false;
    }
    const MediaFile copy = BuildCopy(media.GetFiles().first(), committed, dir);
    if (!copy.IsValid()) {
        LOG_WARNING("New media created is invalid.");
        RemoveCopiedFiles(committed);
        emit MediaImportFinished(media, false);
        return false;
    }
    {
        QMutexLocker locker(&_copiedMutex);
        _copied.append({media, copy});
    }
    QMetaObject::invokeMethod(this, &LibraryImporter::OnMediaCopied, Qt::QueuedConnection);
    return true;
}

bool LibraryImporter::CreateImportDir(QDir& dir)
{
    dir = QDir(_originalsPath);
    const QDateTime start = QDateTime::currentDateTime();
    QString name = start.toString(KImportDirFormat);
    for (int attempt = 0; attempt < KMaxImportDirAttempts; ++attempt) {
        name = start.addSecs(attempt).toString(KImportDirFormat);
        // mkdir fails on an existing folder, so two imports never share one.
        if (dir.mkdir(name))
            break;
        if (!dir.exists(name) || attempt + 1 == KMaxImportDirAttempts) {
            LOG_ERROR("Could not create folder " + name + " in : " + _originalsPath);
            return false;
        }
    }
    if (!dir.cd(name)) {
        LOG_ERROR("Destination folder does not exist or it is not readable. Folder: " + name);
        return false;
    }
    // The new folder's entry reaches the disk before any row names a file in it: each copy
    // flushes its own data and its name in this folder, but without this a power cut could
    // take the whole folder with every copy in it. The library's folder too, which names
    // Originals (made by this run's start, perhaps, and never flushed since).
    const QString originals = QFileInfo(_originalsPath).absoluteFilePath();
    // A file system that cannot flush a folder is told of and imported into all the same, as
    // the copies' own folder flushes are.
    for (const QString& folder : {originals, QFileInfo(originals).absolutePath()}) {
        if (!FileCommit::FlushFolder(folder))
            LOG_WARNING("Could not flush the folder " + folder + " that holds the import folder " + name);
    }
    return true;
}

LibraryImporter::FileCopies LibraryImporter::CopyMediaFiles(const MediaFile& media, const QDir& dir,
                                                            ImportProgress& progress)
{
    FileCopies copies;
    for (const QString& source : media.GetFiles()) {
        std::unique_ptr<ImportFileCopy> copy = CopyFile(source, dir, progress);
        if (copy)
            copies.push_back(std::move(copy));
    }
    return copies;
}

MediaFile LibraryImporter::BuildCopy(const QString& firstSource, const QStringList& copied, const QDir& dir) const
{
    QString sessionId;
    QString sessionOrderId;
    if (CameraFileName::SplitSessionName(firstSource, sessionId, sessionOrderId))
        return MediaFile(copied, true, false, _importCameraSerial, sessionId, sessionOrderId, dir.dirName(),
                         QDateTime());
    return MediaFile(copied, true, false, _importCameraSerial, "", "", "", QDateTime());
}

std::unique_ptr<ImportFileCopy> LibraryImporter::CopyFile(const QString& source, const QDir& dir,
                                                          ImportProgress& progress)
{
    LOG_MESSAGE("CopyFile sourceFilename:" + source + ", destinationFilePath: " + dir.path());
    auto copy = std::make_unique<ImportFileCopy>(source);
    if (!copy->OpenSource()) {
        LOG_ERROR("Could not open file: " + source);
        LogCopyError(*copy);
        return nullptr;
    }
    if (!dir.exists()) {
        LOG_ERROR("Destination directory does not exist: " + dir.absolutePath());
        return nullptr;
    }
    if (!copy->CreateTarget(dir)) {
        LOG_ERROR("Could not create file: " + source);
        LogCopyError(*copy);
        return nullptr;
    }
    EmitProgressInfoSignal(progress);

    while (true) {
        // The chunks of a media are copied while the media before it is committed, but its last
        // one only once that media is done and this one announced with the bytes it has: a
        // pause or a cancel in answer to that progress still finds the media unfinished.
        if (progress.currentCopied + KCopyChunkBytes >= progress.currentSize) {
            AnnounceCurrentMedia(progress, true);
            EmitProgressInfoSignal(progress);
        }
        WaitWhilePaused();
        if (_canceled) {
            copy->Discard();
            return nullptr;
        }
        qint64 count = 0;
        const ImportFileCopy::ChunkResult result = copy->CopyChunk(_copyBuffer, KCopyChunkBytes, &count);
        if (result == ImportFileCopy::EndOfFile)
            return copy; // committed once the media's files are all copied
        if (result == ImportFileCopy::ReadFailed) {
            LOG_ERROR("Error reading file: " + source);
            LogCopyError(*copy);
            copy->Discard();
            return nullptr;
        }
        if (result == ImportFileCopy::WriteFailed) {
            LOG_ERROR("Error writting to file: " + copy->TargetPath());
            LogCopyError(*copy);
            copy->Discard();
            return nullptr;
        }
        progress.currentCopied += count;
        progress.totalCopied += count;
        EmitProgressInfoSignal(progress);
    }
}

void LibraryImporter::EmitProgressInfoSignal(ImportProgress& progress)
{
    // The progress of a media follows its announcement; until then it is reported later.
    if (_canceled || !AnnounceCurrentMedia(progress, false))
        return;
    const int current = ImportProgress::Percent(progress.currentCopied, progress.currentSize);
    if (current != progress.currentPercent) {
        progress.currentPercent = current;
        emit CurrentMediaImportProgress(progress.currentMedia, progress.currentCopied, progress.currentSize);
    }
    const int total = ImportProgress::Percent(progress.totalCopied, progress.totalBytes);
    if (total != progress.totalPercent) {
        progress.totalPercent = total;
        emit TotalImportProgress(progress.totalCopied, progress.totalBytes);
    }
}

void LibraryImporter::WaitWhilePaused()
{
    QMutexLocker locker(&_mutex);
    while (_paused && !_canceled)
        _pauseCondition.wait(&_mutex);
}

// ---- Main thread ----

void LibraryImporter::OnMediaCopied()
{
    // One call per copied media keeps its signals in order with the job's own.
    HandOverCopiedMedia(1);
}

void LibraryImporter::HandOverCopiedMedia(int count)
{
    for (int handed = 0; count < 0 || handed < count; ++handed) {
        CopiedMedia item;
        {
            QMutexLocker locker(&_copiedMutex);
            if (_copied.isEmpty())
                return;
            item = _copied.takeFirst();
        }
        emit NewMediaFileCreated(item.copy);
        // The library's own answer tells whether it took the copy.
        const LibraryMedia added = _localLibrary ? _localLibrary->OnMediaFileImported(item.copy) : LibraryMedia();
        if (added.IsValid()) {
            _importedMedia << item.source;
            emit MediaImportFinished(item.source, true);
            continue;
        }
        // Without a row the copy would lie in the library unseen; the original stays where
        // it is and is reported as not imported.
        LOG_ERROR("The library did not add the imported media: " + item.copy.ToString());
        RemoveCopy(item.copy);
        _rejectedByLibrary = true;
        emit MediaImportFinished(item.source, false);
    }
}

void LibraryImporter::RemoveCopy(const MediaFile& copy) const
{
    const QStringList files = copy.GetFiles();
    RemoveCopiedFiles(files);
    if (!files.isEmpty())
        RemoveImportDirIfEmpty(QFileInfo(files.first()).dir());
}

void LibraryImporter::OnJobEnded(int jobResult)
{
    HandOverCopiedMedia(-1);
    ImportResult result = ImportResult(jobResult);
    if (result == ImportSucceeded && _rejectedByLibrary)
        result = ImportPartlyFailed;
    // A receiver may delete the importer right away instead of scheduling it.
    const QPointer<LibraryImporter> alive(this);
    emit Finished(result);
    if (!alive)
        return;
    if (result == ImportPartlyFailed) {
        emit ShowInfoMessage(tr("Import Interrupted", "FL_CR_002_08_1"),
                             tr("We haven't been able to import all of the selected files. Please make sure your "
                                "memory card is inserted and you have enough space on your computer.",
                                "FL_CR_002_08_2"));
    } else if (result == ImportFolderFailed) {
        emit ShowInfoMessage(tr("Import Failed", "FL_CR_002_08_4"),
                             tr("The import could not start because no folder could be created in the library. "
                                "Please make sure the library folder exists and you are allowed to write to it.",
                                "FL_CR_002_08_5"));
    }
}

} // namespace Varnesk
