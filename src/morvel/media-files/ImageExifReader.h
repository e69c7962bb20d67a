#pragma once

#include "MediaFileType.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUuid>

#include <libexif/exif-tag.h>

typedef struct _ExifData ExifData;

namespace Varnesk {

// The EXIF data of one JPEG photo: whether it comes from the camera, its unique id, when
// and where it was taken and its embedded thumbnail. Short-lived: built, asked, destroyed.
// A photo without readable EXIF data answers every question with nothing.
class ImageExifReader
{
public:
    explicit ImageExifReader(const QString& path);
    ~ImageExifReader();

    ImageExifReader(const ImageExifReader&) = delete;
    ImageExifReader& operator=(const ImageExifReader&) = delete;

    // The stored bytes of the tag's value from the first IFD that has it, as Latin-1 text
    // (a stored terminating NUL stays); null when no IFD has it.
    QString ReadEntry(ExifTag tag) const;

    // False for a missing file, a file without EXIF data or one libexif cannot read.
    bool HasExifData() const { return _exifData != nullptr; }
    bool IsKVPhoto() const;
    QUuid GetUUid() const;
    // The embedded thumbnail scaled to the grids' height; null without one.
    QImage GetThumbnail() const;
    // The EXIF thumbnail as it is stored (JPEG bytes), for GetThumbnail's decoding later;
    // empty when there is none or when GetThumbnail would refuse its claimed size.
    QByteArray GetThumbnailData() const;
    // DateTimeOriginal as the camera's clock shows it, declared UTC.
    QDateTime GetFootageDateTime() const;

    // Degrees with the sign of the hemisphere; false without a complete position.
    bool GetGPSCoordinates(double& longitude, double& latitude) const;
    bool GetGPSCoordinate(int tag, double& value) const;
    bool GetGPSAltitude(double& metres) const;

    // The picture in the file, decoded scaled to `height` when it is positive and lower
    // than the picture; null when it cannot be read or exceeds PictureReader's bound. A
    // file named .jpg is read as JPEG only: anything else in it is an unreadable photo.
    static QImage ReadPicture(const QString& path, int height = 0);
    // The picture decoded no larger than bound (proportions kept; a smaller picture keeps
    // its size), under the same rules as ReadPicture.
    static QImage ReadPictureWithin(const QString& path, const QSize& bound);

    static constexpr int KThumbnailHeight = KLibraryThumbnailHeight;

private:
    ExifData* _exifData = nullptr;
};

} // namespace Varnesk
