#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

namespace Varnesk {

// Decodes one picture that comes from outside the program: a photo on a card or picked for
// import, a photo's EXIF thumbnail, a preview inside a camera movie. A decoder allocates the
// whole picture its header claims before it reads the rest, and some formats claim one size
// and decode to another, so the claimed size is checked before decoding and the decoded
// picture's size after it; beyond the bound the picture is null.
class PictureReader
{
public:
    // Bound of every side, and of the decoded picture's bytes at 4 bytes a pixel (64
    // megapixels: many times a camera photo).
    static constexpr int KMaxSide = 16384;
    static constexpr qint64 KMaxPictureBytes = qint64(256) * 1024 * 1024;

    // A picture file, read into memory whole (a file larger than KMaxPictureBytes is not
    // read). One named .jpg or .jpeg is read as JPEG only, whatever its content: the
    // camera's photos are JPEG, and anything else in such a file is an unreadable photo.
    // Another is read in the format its suffix names, or else the one its content shows.
    explicit PictureReader(const QString& path);
    // A picture held in memory, read in the given format only.
    PictureReader(const QByteArray& bytes, const char* format);

    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // The size the picture's header claims; invalid when it cannot be read or when it
    // exceeds the bound.
    QSize GetSize();
    // The picture, decoded to `scaledSize` when that is valid, else at its own size; null
    // when it cannot be read, or when its claimed size, the scaled size or the decoded
    // picture exceeds the bound.
    QImage Read(const QSize& scaledSize = QSize());

    // True for a non-empty size within KMaxSide and KMaxPictureBytes.
    static bool IsWithinBound(const QSize& size);

private:
    void SetDevice(const QByteArray& format, bool otherFormats);
    QString Describe() const;

    QByteArray _bytes;
    QSize _size;
    bool _sizeRead = false;
    bool _jpeg = false; // read as JPEG only
    QBuffer _buffer;
    QImageReader _reader;
    QString _path;
};

} // namespace Varnesk
