#pragma once

#include <QImage>
#include <QSharedPointer>

namespace Varnesk {

// A thumbnail of a library media or highlight as it is kept in memory. A library holds
// thousands of videos and tens of thousands of highlights, so a picture is kept compressed
// (a few kilobytes instead of the 144 KiB of a 256 x 144 picture) and decoded when it is
// asked for. The most recently decoded pictures stay in one cache shared by all thumbnails
// ("decoded thumbnails", KCacheBytes: a few screens of the grids), so a page that paints the
// same thumbnails again does not decode them again.
//
// A media's or highlight's thumbnail keeps the JPEG it came from (the camera's preview, a
// photo's EXIF thumbnail) and is decoded at the grids' height, a highlight's cut to its
// square; a picture made in memory (a scrub frame set on a highlight, a photo without EXIF
// thumbnail) is compressed once.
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

    // How a JPEG reaches its height: decoded whole, then scaled smoothly (a preview), or
    // decoded already reduced towards the height, then scaled smoothly (a photo's EXIF
    // thumbnail, which may claim a large size).
    enum JpegScaling { DecodeWhole, DecodeReduced };
    // A thumbnail kept as the given JPEG bytes, decoded at `height` pixels (keeping the aspect
    // ratio) when it is asked for, then cut to its middle `height` x `height` square when
    // `square` is set and it is at least that wide. Null when the bytes have no readable JPEG
    // header. The bytes are shared, not copied: thumbnails made from the same bytes hold them once.
    static LibraryThumbnail FromJpeg(const QByteArray& jpeg, int height, JpegScaling scaling, bool square = false);

    bool IsNull() const;
    // The size GetImage gives, known without decoding.
    QSize GetSize() const;

    // The picture: the given one exactly when it was kept as it is, otherwise the same
    // size and format with JPEG-level differences in the pixels.
    QImage GetImage() const;
    // Whether GetImage gives the picture without decoding it: kept as it is, or among the
    // recently decoded ones.
    bool IsDecoded() const;
    // The picture GetImage gives, when it is at hand without decoding (null when there is
    // none or it did not decode); false when it would have to be decoded now.
    bool TryGetImage(QImage* image) const;
    // Whether the picture is held compressed (given as a JPEG, or compressed here).
    bool IsCompressed() const;
    // Bytes held for the picture (raw pixels or compressed bytes), not counting the cache.
    qint64 GetMemoryBytes() const;

    // Encoding quality of the compressed form (0 to 100).
    static const int KQuality;
    // Upper bound of the decoded-picture cache, in bytes.
    static const qint64 KCacheBytes;

private:
    QImage Decode() const;

    class Data;
    QSharedPointer<const Data> d;
};

} // namespace Varnesk
