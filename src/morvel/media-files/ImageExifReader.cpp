/*
 * Reads a photo's EXIF block through libexif and turns single entries into Qt values. The
 * constructor loads the block once and the object owns it until destruction; the member getters
 * work on that copy and do not open the file again. Text values go through ReadEntry, while
 * positions and altitude read binary rationals from the GPS directory. The two static picture
 * readers stand apart: they decode the file itself through PictureReader and need no EXIF data.
 */
#include "ImageExifReader.h"

#include "Logger.h"
#include "PictureReader.h"

#include <QFileInfo>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-utils.h>

namespace Varnesk {

namespace {

const char* const KCameraMake = "Korvane";
const char* const KCameraModel = "Korvane Ostrel";
const char* const KDateTimeFormat = "yyyy:MM:dd hh:mm:ss";

// A thumbnail is a few hundred pixels wide; larger claimed sizes are not decoded, since the
// decoder would allocate the whole picture first whatever the few bytes behind it hold.
const int KMaxThumbnailSide = 8192;

// Size of one unsigned rational: numerator and denominator, 32 bits each.
const unsigned int KRationalSize = 8;

// The caller must have checked the entry's size: index 2 reads bytes 16 to 23, so three rationals
// need 24 bytes.
double RationalAt(const ExifEntry* entry, unsigned int index, ExifByteOrder order)
{
    const ExifRational r = exif_get_rational(entry->data + index * KRationalSize, order);
    return double(r.numerator) / double(r.denominator);
}

// GPS tag numbers are reused with other meanings in the interoperability IFD, so only the GPS IFD
// is searched, unlike in ReadEntry.
const ExifEntry* GpsEntry(ExifData* data, int tag)
{
    return data ? exif_content_get_entry(data->ifd[EXIF_IFD_GPS], ExifTag(tag)) : nullptr;
}

// True when the reference entry's text starts with the letter of the negative hemisphere.
bool RefersTo(const ExifEntry* ref, char letter)
{
    return ref && ref->data && ref->size > 0 && char(ref->data[0]) == letter;
}

} // namespace

ImageExifReader::ImageExifReader(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    ExifLoader* loader = exif_loader_new();
    if (!loader) {
        LOG_ERROR("Failed to create exif loader for image: " + path);
        return;
    }
    exif_loader_write_file(loader, path.toUtf8().constData());
    // The data carries its own reference, released in the destructor, so the loader can go right
    // away.
    _exifData = exif_loader_get_data(loader);
    exif_loader_unref(loader);
    if (!_exifData)
        LOG_ERROR("Failed to get exif data for image: " + path);
}

ImageExifReader::~ImageExifReader()
{
    if (_exifData)
        exif_data_unref(_exifData);
}

QString ImageExifReader::ReadEntry(ExifTag tag) const
{
    if (!_exifData)
        return QString();
    // The order decides: a tag in IFD 0, the main picture's, wins over the same tag in IFD 1, the
    // thumbnail's.
    for (int ifd = EXIF_IFD_0; ifd < EXIF_IFD_COUNT; ++ifd) {
        const ExifEntry* entry = exif_content_get_entry(_exifData->ifd[ifd], tag);
        if (entry) {
            return QString::fromLatin1(reinterpret_cast<const char*>(entry->data),
                                       entry->data ? int(entry->size) : 0);
        }
    }
    return QString();
}

// Both texts must match in full and by case; a value stored with a terminating NUL does not match,
// since ReadEntry keeps it.
bool ImageExifReader::IsKVPhoto() const
{
    return ReadEntry(EXIF_TAG_MAKE) == QLatin1String(KCameraMake)
        && ReadEntry(EXIF_TAG_MODEL) == QLatin1String(KCameraModel);
}

QUuid ImageExifReader::GetUUid() const
{
    // Text that QUuid cannot parse gives the null id, the same as a missing tag.
    const QString text = ReadEntry(EXIF_TAG_IMAGE_UNIQUE_ID);
    return text.isEmpty() ? QUuid() : QUuid(text);
}

QImage ImageExifReader::GetThumbnail() const
{
    if (!_exifData || !_exifData->data || _exifData->size == 0)
        return QImage();
    // fromRawData copies nothing, so the reader depends on _exifData staying alive while it is
    // used.
    PictureReader reader(QByteArray::fromRawData(reinterpret_cast<const char*>(_exifData->data), int(_exifData->size)),
                         "JPEG");
    const QSize size = reader.GetSize();
    if (!size.isValid())
        return QImage();
    // Scaled to the grids' height, a thin strip would become a picture as wide as a huge one.
    const qint64 scaledWidth = qint64(size.width()) * KThumbnailHeight / size.height();
    // The width is worked out in 64 bits because a claimed size could overflow int. For a height
    // of 144, a strip of 8000 x 10 would become 115200 pixels wide and is refused, though both its
    // sides are within the limit.
    if (size.width() > KMaxThumbnailSide || size.height() > KMaxThumbnailSide || scaledWidth > KMaxThumbnailSide) {
        LOG_WARNING(QString("Exif thumbnail of %1 x %2 pixels not decoded").arg(size.width()).arg(size.height()));
        return QImage();
    }
    // Decoded at the grids' height: a thumbnail claiming 8192 x 8192 pixels would otherwise
    // cost 256 MiB for every photo that carries it.
    const QSize scaled(int(qMax<qint64>(1, scaledWidth)), KThumbnailHeight);
    // Only a taller thumbnail is decoded reduced; a lower one is read at its own size and enlarged
    // below.
    const QImage image = reader.Read(size.height() > KThumbnailHeight ? scaled : QSize());
    if (image.isNull())
        return QImage();
    return image.scaledToHeight(KThumbnailHeight, Qt::SmoothTransformation);
}

QByteArray ImageExifReader::GetThumbnailData() const
{
    if (!_exifData || !_exifData->data || _exifData->size == 0)
        return QByteArray();
    // A deep copy, so the bytes may outlive this reader. Only the size is asked for here, without
    // decoding; the limits must stay the same as in GetThumbnail.
    const QByteArray jpeg(reinterpret_cast<const char*>(_exifData->data), int(_exifData->size));
    const QSize size = PictureReader(jpeg, "JPEG").GetSize();
    if (!size.isValid())
        return QByteArray();
    const qint64 scaledWidth = qint64(size.width()) * KThumbnailHeight / size.height();
    if (size.width() > KMaxThumbnailSide || size.height() > KMaxThumbnailSide || scaledWidth > KMaxThumbnailSide) {
        LOG_WARNING(QString("Exif thumbnail of %1 x %2 pixels not decoded").arg(size.width()).arg(size.height()));
        return QByteArray();
    }
    return jpeg;
}

QImage ImageExifReader::ReadPicture(const QString& path, int height)
{
    PictureReader reader(path);
    const QSize size = reader.GetSize();
    if (!size.isValid())
        return QImage();
    if (height <= 0 || height >= size.height())
        return reader.Read();
    // With the full width as bound, the height alone limits: 4000 x 3000 at height 300 gives 400 x
    // 300. A very narrow picture could round to width 0, hence the minimum of 1.
    const QSize scaled = size.scaled(size.width(), height, Qt::KeepAspectRatio);
    return reader.Read(QSize(qMax(1, scaled.width()), scaled.height()));
}

QImage ImageExifReader::ReadPictureWithin(const QString& path, const QSize& bound)
{
    if (bound.isEmpty())
        return QImage();
    PictureReader reader(path);
    const QSize size = reader.GetSize();
    if (!size.isValid())
        return QImage();
    if (size.width() <= bound.width() && size.height() <= bound.height())
        return reader.Read();
    // Either side may be the limiting one: 4000 x 3000 within 1000 x 1000 gives 1000 x 750. Both
    // are therefore kept at 1 or more.
    const QSize scaled = size.scaled(bound, Qt::KeepAspectRatio);
    return reader.Read(QSize(qMax(1, scaled.width()), qMax(1, scaled.height())));
}

QDateTime ImageExifReader::GetFootageDateTime() const
{
    // Photos of other cameras store the terminating NUL the EXIF standard asks for.
    QString text = ReadEntry(EXIF_TAG_DATE_TIME_ORIGINAL);
    // With the NUL left in, the text would not match the date format.
    if (text.endsWith(QChar('\0')))
        text.chop(1);
    QDateTime date = QDateTime::fromString(text, KDateTimeFormat);
    // setTimeSpec relabels the time without shifting it: 12:30 on the camera's clock stays 12:30,
    // now as UTC.
    if (date.isValid())
        date.setTimeSpec(Qt::UTC);
    return date;
}

bool ImageExifReader::GetGPSCoordinates(double& longitude, double& latitude) const
{
    // Longitude is written first, so it may already be changed when a missing latitude makes the
    // result false.
    return GetGPSCoordinate(EXIF_TAG_GPS_LONGITUDE, longitude) && GetGPSCoordinate(EXIF_TAG_GPS_LATITUDE, latitude);
}

bool ImageExifReader::GetGPSCoordinate(int tag, double& value) const
{
    const ExifEntry* entry = GpsEntry(_exifData, tag);
    if (!entry || !entry->data || entry->size < 3 * KRationalSize)
        return false;
    // The rationals are in the byte order the file declares.
    const ExifByteOrder order = exif_data_get_byte_order(_exifData);
    const double degrees = RationalAt(entry, 0, order);
    const double minutes = RationalAt(entry, 1, order);
    const double seconds = RationalAt(entry, 2, order);
    // For example 12 degrees, 30 minutes, 36 seconds gives 12 + 1836 / 3600 = 12.51, and -12.51
    // with the reference 'W'. Without a reference the value stays positive.
    value = degrees + (minutes * 60.0 + seconds) / 3600.0;

    if ((tag == EXIF_TAG_GPS_LATITUDE && RefersTo(GpsEntry(_exifData, EXIF_TAG_GPS_LATITUDE_REF), 'S'))
        || (tag == EXIF_TAG_GPS_LONGITUDE && RefersTo(GpsEntry(_exifData, EXIF_TAG_GPS_LONGITUDE_REF), 'W'))) {
        value = -value;
    }
    return true;
}

bool ImageExifReader::GetGPSAltitude(double& metres) const
{
    const ExifEntry* entry = GpsEntry(_exifData, EXIF_TAG_GPS_ALTITUDE);
    if (!entry || !entry->data || entry->size < KRationalSize)
        return false;
    metres = RationalAt(entry, 0, exif_data_get_byte_order(_exifData));
    // Reference 1 means below sea level.
    const ExifEntry* ref = GpsEntry(_exifData, EXIF_TAG_GPS_ALTITUDE_REF);
    // This reference is a number, not a letter as for the coordinates; without it the altitude
    // counts as above sea level.
    if (ref && ref->data && ref->size > 0 && ref->data[0] == 1)
        metres = -metres;
    return true;
}

} // namespace Varnesk
