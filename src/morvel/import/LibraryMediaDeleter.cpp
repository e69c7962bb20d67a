/*
 * Deletes library media by passing their media files to the base deleter, then reports the base's
 * outcomes as the matching library items.
 */
#include "LibraryMediaDeleter.h"

#include "Logger.h"

namespace Varnesk {

LibraryMediaDeleter::LibraryMediaDeleter(const QList<LibraryMedia>& media, QObject* parent)
    : MediaFileDeleter(MediaFiles(media), parent)
    , _libraryMedia(media)
{
}

QList<MediaFile> LibraryMediaDeleter::MediaFiles(const QList<LibraryMedia>& media)
{
    // Keeps the order and any duplicates, because OnDeleteFinished pairs outcomes with
    // _libraryMedia by index.
    QList<MediaFile> files;
    for (const LibraryMedia& item : media)
        files << item.GetMediaFile();
    return files;
}

void LibraryMediaDeleter::OnDeleteFinished()
{
    LOG_TRACE("Librart media delete finished. ");
    LibraryMediaList deleted;
    LibraryMediaList failed;
    for (int i = 0; i < _libraryMedia.size(); ++i) {
        // An item with any other outcome goes into neither list.
        const Outcome outcome = OutcomeAt(i);
        if (outcome == Deleted)
            deleted << _libraryMedia.at(i);
        else if (outcome == Failed)
            failed << _libraryMedia.at(i);
    }
    emit Finished(deleted, failed);
    FinishBase();
}

} // namespace Varnesk
