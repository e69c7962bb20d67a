/*
 * Runs DeleteMediaFile over the media on pool threads while a future watcher brings each result
 * and the end of the job back as slot calls. Results only move the progress count; the final lists
 * are built at the end, by looking at each media again. The indexes of results match those of
 * _mediaFiles, so that list must stay unchanged after the constructor.
 */
#include "MediaFileDeleter.h"

#include "JobGuard.h"
#include "Logger.h"

#include <QtConcurrent>

namespace Varnesk {

bool DeleteMediaFile(MediaFile media)
{
    return media.Delete();
}

MediaFileDeleter::MediaFileDeleter(const QList<MediaFile>& media, QObject* parent)
    : QObject(parent)
    , _mediaFiles(media.toVector())
{
    for (const MediaFile& item : media)
        _totalPhysicalFileCount += item.GetFileCount();
    // Connected before Start sets the future, so no early result is missed. The finished
    // connection calls the virtual slot, so a subclass's override runs.
    connect(&_watcher, &QFutureWatcher<bool>::resultReadyAt, this, &MediaFileDeleter::OnMediaFileDeleted);
    connect(&_watcher, &QFutureWatcher<bool>::finished, this, &MediaFileDeleter::OnDeleteFinished);
    connect(&_watcher, &QFutureWatcher<bool>::started, this, &MediaFileDeleter::Started);
}

MediaFileDeleter::~MediaFileDeleter()
{
    if (_watcher.isRunning())
        LOG_TRACE("Cancel media file delete.");
    JobGuard::End(_watcher, JobGuard::Cancel);
}

int MediaFileDeleter::GetTotalPhysicalFileCount() const
{
    return _totalPhysicalFileCount;
}

void MediaFileDeleter::Start()
{
    LOG_TRACE("Media file delete start");
    _watcher.setFuture(QtConcurrent::mapped(_mediaFiles, DeleteMediaFile));
}

void MediaFileDeleter::Cancel()
{
    LOG_TRACE("Media file delete cancel");
    // Deletions already running go on to their end, and finished still arrives, so the lists are
    // reported after a cancel too.
    _watcher.cancel();
}

void MediaFileDeleter::OnMediaFileDeleted(int index)
{
    if (index < 0 || index >= _mediaFiles.size())
        return;
    const MediaFile& mediaFile = _mediaFiles.at(index);
    LOG_ASSERT(mediaFile.IsValid());
    // A media adds its files whatever its result: with media of 2 and 1 files, progress goes 2 of
    // 3, then 3 of 3.
    _deletedPhysicalFileCount += mediaFile.GetFileCount();
    LOG_ASSERT(_deletedPhysicalFileCount <= _totalPhysicalFileCount);
    emit DeleteProgress(_deletedPhysicalFileCount, _totalPhysicalFileCount);
}

MediaFileDeleter::Outcome MediaFileDeleter::OutcomeAt(int index) const
{
    // The disk is asked first, because a deletion that ends after a cancel leaves no result though
    // its files are gone.
    if (!_mediaFiles.at(index).Exist())
        return Deleted;
    const QFuture<bool> future = _watcher.future();
    // resultAt may only be asked for a result that is there; a cancelled job has gaps.
    if (future.isResultReadyAt(index) && !future.resultAt(index))
        return Failed;
    return Untouched;
}

void MediaFileDeleter::OnDeleteFinished()
{
    FinishBase();
}

void MediaFileDeleter::FinishBase()
{
    LOG_TRACE("Media file delete finished");
    MediaFileList deleted;
    MediaFileList failed;
    for (int i = 0; i < _mediaFiles.size(); ++i) {
        // Untouched media go into neither list.
        const Outcome outcome = OutcomeAt(i);
        if (outcome == Deleted)
            deleted << _mediaFiles.at(i);
        else if (outcome == Failed)
            failed << _mediaFiles.at(i);
    }
    emit Finished(deleted, failed);
    // Deferred to the event loop, so the slots called by Finished can still use this object.
    deleteLater();
}

} // namespace Varnesk
