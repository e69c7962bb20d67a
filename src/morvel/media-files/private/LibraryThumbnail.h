#pragma once

#include <QImage>
#include <QSharedPointer>

namespace Varnesk {

// A highlight's thumbnail as it is kept in memory. A library holds tens of thousands of
// highlights, so a full-size picture is kept as compressed JPEG bytes (a few kilobytes
// instead of the 83 KB of a 144 x 144 picture) and decoded when it is asked for; the most
// recently decoded pictures stay in a small cache shared by all thumbnails, so a page that
// paints the same thumbnails again does not decode them again.
//
// Kept as they are: a null picture, one whose raw pixels are no larger than its compressed
// form would be, one with transparent pixels (JPEG has no alpha), and the picture given as
// `sharedPicture` (the default thumbnail, one picture for all highlights that have none).
//
// Immutable and implicitly shared; safe to copy, read and drop on any thread.
class LibraryThumbnail
{
public:
    LibraryThumbnail();
    explicit LibraryThumbnail(const QImage& picture, const QImage& sharedPicture = QImage());

    // The picture: the given one exactly when it was kept as it is, otherwise the same
    // size and format with JPEG-level differences in the pixels.
    QImage GetImage() const;
    // Whether the picture is held compressed.
    bool IsCompressed() const;
    // Bytes held for the picture (raw pixels or compressed bytes), not counting the cache.
    qint64 GetMemoryBytes() const;

    // Encoding quality of the compressed form (0 to 100).
    static const int KQuality;
    // Upper bound of the decoded-picture cache, in bytes.
    static const qint64 KCacheBytes;

private:
    class Data;
    QSharedPointer<const Data> d;
};

} // namespace Varnesk
