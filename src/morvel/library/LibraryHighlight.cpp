/*
 * Keeps a highlight's record, thumbnail and media in one block shared by its copies. The record is
 * split on the way in, into its leading fields and its trimmed reserved bytes, and GetTag joins
 * the two again. Thumbnails are decoded on request, with the loader's default picture standing in
 * for a kept preview that fails to decode. That picture is null until the first HighlightLoader
 * has been constructed.
 */
#include "LibraryHighlight.h"

#include "HighlightLoader.h"
#include "private/LibraryHighlightPrivate.h"

#include <cstring>

namespace Varnesk {

void LibraryHighlightPrivate::SetRecord(const KVTag& record)
{
    tag = KVTagHead(record);
    // Cuts zeros from the end only: reserved bytes 5, 0, 7, 0, 0 are kept as 5, 0, 7, since the
    // inner zero holds a position.
    int used = int(sizeof(record.reserved));
    while (used > 0 && record.reserved[used - 1] == 0)
        --used;
    reserved = used > 0 ? QByteArray(reinterpret_cast<const char*>(record.reserved), used) : QByteArray();
}

// Registers the types during static initialisation, before main runs.
int LibraryHighlight::_metaTypeId = LibraryHighlight::RegisterMetaType();

LibraryHighlight::LibraryHighlight()
    : d(new LibraryHighlightPrivate)
{
}

LibraryHighlight::LibraryHighlight(const MediaFile& mediaFile, const KVTag& tag, const QImage& thumbnail)
    : d(new LibraryHighlightPrivate)
{
    d->SetRecord(tag);
    d->thumbnail = LibraryThumbnail(thumbnail, HighlightLoader::sDefaultThumbnail);
    d->mediaFile = mediaFile;
}

LibraryHighlight::LibraryHighlight(const MediaFile& mediaFile, const KVTag& tag, const LibraryThumbnail& thumbnail)
    : d(new LibraryHighlightPrivate)
{
    d->SetRecord(tag);
    d->thumbnail = thumbnail;
    d->mediaFile = mediaFile;
}

// Defaulted here rather than in the header because the shared pointer needs the complete private
// class to copy or free it.
LibraryHighlight::LibraryHighlight(const LibraryHighlight& other) = default;
LibraryHighlight& LibraryHighlight::operator=(const LibraryHighlight& other) = default;
LibraryHighlight::~LibraryHighlight() = default;

// The reference points into the shared data, so it must not outlive the highlights holding that
// data.
const KVTagHead& LibraryHighlight::GetHead() const
{
    return d->tag;
}

KVTag LibraryHighlight::GetTag() const
{
    // The trimmed bytes are not written below, so getting the record back exactly relies on a new
    // KVTag having its reserved bytes zeroed. The first copy also needs KVTagHead to match the
    // start of KVTag's layout.
    KVTag record;
    std::memcpy(static_cast<void*>(&record), &d->tag, sizeof(KVTagHead));
    // Cannot overrun, as SetRecord keeps at most sizeof(reserved) bytes; with none kept it copies
    // nothing.
    std::memcpy(record.reserved, d->reserved.constData(), size_t(d->reserved.size()));
    return record;
}

void LibraryHighlight::SetThumbnail(const QImage& thumbnail)
{
    // An explicitly shared pointer does not detach on write; without this call every copy of the
    // highlight would change its picture.
    d.detach();
    d->thumbnail = LibraryThumbnail(thumbnail, HighlightLoader::sDefaultThumbnail);
}

QImage LibraryHighlight::GetThumbnail() const
{
    // A kept preview that no longer decodes shows the default picture, as a preview that did
    // not decode at load does.
    const QImage thumbnail = d->thumbnail.GetImage();
    // A null picture that is not held compressed is returned as null.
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
    // The same replacement as in GetThumbnail, so both give the same picture.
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
    // Equal times fail as well: start 2.0 and end 2.0 give length 0.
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
