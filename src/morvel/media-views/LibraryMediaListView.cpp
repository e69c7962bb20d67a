/*
 * Shows library entries in a grid whose rows know only media files, so it keeps its own list of
 * entries beside the base view's model. Init, Add and Remove change both the list and the rows,
 * and must be used instead of the base versions they hide. Selected or vanished media are turned
 * back into entries by FindLibraryMedia.
 */
#include "LibraryMediaListView.h"

namespace Varnesk {

namespace {

// For comparisons only: the footage date as stored, since every media list sorts by it and a
// conversion to local time per comparison made the library's start wait.
QDateTime LibraryDate(const MediaFile& media)
{
    const QDateTime created = media.GetSessionCreatedDate();
    return MediaFile::IsDateValid(created) ? created : media.GetFootageDateTimeUtc();
}

} // namespace

bool SortLibraryByFootageDateDesc(const MediaFileModelItem& a, const MediaFileModelItem& b)
{
    return LibraryMediaListView::GreaterThanByFootageDate(a.GetMediaFile(), b.GetMediaFile());
}

bool LibraryMediaListView::GreaterThanByFootageDate(const MediaFile& a, const MediaFile& b)
{
    const int session = MediaFile::CompareBySessionOrder(a, b);
    if (session != 0)
        return session < 0;
    const QDateTime first = LibraryDate(a);
    const QDateTime second = LibraryDate(b);
    // Two undated media give false both ways, so they tie, as a sort comparator requires; a dated
    // one against an undated one gives true only when the dated one is a.
    const bool firstValid = MediaFile::IsDateValid(first);
    const bool secondValid = MediaFile::IsDateValid(second);
    // Media without a date stand after every dated one.
    if (!firstValid || !secondValid)
        return firstValid && !secondValid;
    return second < first;
}

LibraryMediaListView::LibraryMediaListView(MainWindow* window, QWidget* parent)
    : MediaListView(window, &SortLibraryByFootageDateDesc, true, parent)
{
}

LibraryMediaListView::~LibraryMediaListView() = default;

void LibraryMediaListView::Init(const QList<LibraryMedia>& media)
{
    // Every entry is kept, while the model leaves out media with no file on disk, so there can be
    // more entries than rows.
    _libraryMedia = media;
    QList<MediaFile> files;
    files.reserve(media.size());
    for (const LibraryMedia& entry : media)
        files.append(entry.GetMediaFile());
    MediaListView::Init(files);
}

void LibraryMediaListView::Add(const LibraryMedia& media)
{
    _libraryMedia.append(media);
    MediaListView::Add(media.GetMediaFile());
}

void LibraryMediaListView::Remove(const QList<LibraryMedia>& media)
{
    for (const LibraryMedia& entry : media) {
        const MediaFile file = entry.GetMediaFile();
        MediaListView::Remove(file);
        // Walks backwards so that removeAt does not shift the positions still to be visited. An
        // entry is dropped even if the base view had no row for it.
        for (int i = _libraryMedia.size() - 1; i >= 0; --i) {
            if (_libraryMedia.at(i).GetMediaFile() == file)
                _libraryMedia.removeAt(i);
        }
    }
}

QList<LibraryMedia> LibraryMediaListView::GetSelected() const
{
    QList<LibraryMedia> selected;
    // The base call skips invalid media; each remaining one costs a linear search through the
    // entries.
    for (const MediaFile& media : MediaListView::GetSelected())
        selected.append(FindLibraryMedia(media));
    return selected;
}

LibraryMedia LibraryMediaListView::FindLibraryMedia(const MediaFile& media) const
{
    for (const LibraryMedia& entry : _libraryMedia) {
        if (entry.GetMediaFile() == media)
            return entry;
    }
    return LibraryMedia();
}

// Runs when the scrub reader finds the media's files gone. It replaces the base signal with one
// carrying the library entry; the row and the entry stay until Remove is called.
void LibraryMediaListView::OnMediaFileDisappeared(const MediaFile& media)
{
    emit LibraryMediaDisappeared(FindLibraryMedia(media));
}

} // namespace Varnesk
