/*
 * Wraps a media and its database id in one shared record, which the accessors read and the
 * validity check and comparison build on.
 */
#include "LibraryMedia.h"

#include "private/LibraryMoviePrivate.h"

namespace Varnesk {

// Initialising this static registers the types before main runs, without an explicit call.
int LibraryMedia::MetaID = LibraryMedia::RegisterMetaType();

LibraryMedia::LibraryMedia()
    : d(new LibraryMoviePrivate)
{
}

LibraryMedia::LibraryMedia(const MediaFile& media, const QString& databaseId)
    : d(new LibraryMoviePrivate)
{
    d->DatabaseId = databaseId;
    d->Media = media;
}

LibraryMedia::LibraryMedia(const LibraryMedia& other) = default;
LibraryMedia& LibraryMedia::operator=(const LibraryMedia& other) = default;
LibraryMedia::~LibraryMedia() = default;

bool LibraryMedia::IsValid() const
{
    return d->Media.IsValid() && !d->DatabaseId.isEmpty();
}

QString LibraryMedia::GetDatabaseID() const
{
    return d->DatabaseId;
}

MediaFile LibraryMedia::GetMediaFile() const
{
    return d->Media;
}

int LibraryMedia::RegisterMetaType()
{
    // Registered by name so that queued signals and slots can carry the list as well as the single
    // media.
    qRegisterMetaType<LibraryMediaList>("LibraryMediaList");
    return qRegisterMetaType<LibraryMedia>("LibraryMedia");
}

bool operator==(const LibraryMedia& a, const LibraryMedia& b)
{
    return a.GetMediaFile() == b.GetMediaFile();
}

bool operator!=(const LibraryMedia& a, const LibraryMedia& b)
{
    return !(a == b);
}

} // namespace Varnesk
