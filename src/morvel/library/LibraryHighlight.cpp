#include "LibraryHighlight.h"

#include "HighlightLoader.h"
#include "private/LibraryHighlightPrivate.h"

#include <cstring>

namespace Varnesk {

int LibraryHighlight::_metaTypeId = LibraryHighlight::RegisterMetaType();

LibraryHighlight::LibraryHighlight()
    : d(new LibraryHighlightPrivate)
{
}

LibraryHighlight::LibraryHighlight(const MediaFile& mediaFile, const KVTag& tag, const QImage& thumbnail)
    : d(new LibraryHighlightPrivate)
{
    std::memcpy(&d->tag, &tag, sizeof(KVTag));
    d->thumbnail = LibraryThumbnail(thumbnail, HighlightLoader::sDefaultThumbnail);
    d->mediaFile = mediaFile;
}

LibraryHighlight::LibraryHighlight(const MediaFile& mediaFile, const KVTag& tag, const LibraryThumbnail& thumbnail)
    : d(new LibraryHighlightPrivate)
{
    std::memcpy(&d->tag, &tag, sizeof(KVTag));
    d->thumbnail = thumbnail;
    d->mediaFile = mediaFile;
}

LibraryHighlight::LibraryHighlight(const LibraryHighlight& other) = default;
LibraryHighlight& LibraryHighlight::operator=(const LibraryHighlight& other) = default;
LibraryHighlight::~LibraryHighlight() = default;

const KVTag& LibraryHighlight::GetTag() const
{
    return d->tag;
}

void LibraryHighlight::SetThumbnail(const QImage& thumbnail)
{
    d.detach();
    d->thumbnail = LibraryThumbnail(thumbnail, HighlightLoader::sDefaultThumbnail);
}

QImage LibraryHighlight::GetThumbnail() const
{
    // A kept preview that no longer decodes shows the default picture, as a preview that did
    // not decode at load does.
    const QImage thumbnail = d->thumbnail.GetImage();
    return thumbnail.isNull() && d->thumbnail.IsCompressed() ? HighlightLoader::sDefaultThumbnail : thumbnail;
}

QSize LibraryHighlight::GetThumbnailSize() const
{
    return d->thumbnail.GetSize();
}

bool LibraryHighlight::TryGetThumbnail(QImage* thumbnail) const
{
    if (!d->thumbnail.TryGetImage(thumbnail))
        return false;
    if (thumbnail->isNull() && d->thumbnail.IsCompressed())
        *thumbnail = HighlightLoader::sDefaultThumbnail;
    return true;
}

bool LibraryHighlight::IsThumbnailDecoded() const
{
    return d->thumbnail.IsDecoded();
}

MediaFile LibraryHighlight::GetMediaFile() const
{
    return d->mediaFile;
}

QString LibraryHighlight::GetFilepath() const
{
    const QStringList files = d->mediaFile.GetFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool LibraryHighlight::IsValid() const
{
    static const uchar zeroId[UUID_SIZE] = {};
    if (GetFilepath().isEmpty() || std::memcmp(d->tag.uuid, zeroId, UUID_SIZE) == 0)
        return false;
    const float length = d->tag.end - d->tag.start;
    return length > 0.0f;  // false for NaN as well
}

int LibraryHighlight::RegisterMetaType()
{
    // The list is registered too, so that it can travel through queued connections.
    qRegisterMetaType<LibraryHighlight::List>("LibraryHighlight::List");
    return qRegisterMetaType<LibraryHighlight>("LibraryHighlight");
}

} // namespace Varnesk
