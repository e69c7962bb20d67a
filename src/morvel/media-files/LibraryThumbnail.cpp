#include "LibraryThumbnail.h"

#include "Logger.h"
#include "PictureReader.h"

#include <QAtomicInteger>
#include <QBuffer>
#include <QCache>
#include <QImageWriter>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace Varnesk {

const int LibraryThumbnail::KQuality = 85;
const qint64 LibraryThumbnail::KCacheBytes = 32 * 1024 * 1024;

namespace {

const char KFormat[] = "jpg";

// Decoded pictures by the key of their compressed data; costs in kilobytes.
struct DecodedCache
{
    QMutex mutex;
    QCache<quint64, QImage> pictures{int(LibraryThumbnail::KCacheBytes / 1024)};
};
Q_GLOBAL_STATIC(DecodedCache, sDecoded)

QAtomicInteger<quint64> sNextKey(1);

// The size a JPEG of `jpegSize` is shown at, `height` pixels high (before any square cut):
// decoded reduced, the decoder gives the width rounded down; decoded whole and scaled,
// QImage::scaledToHeight gives it rounded up.
QSize ScaledSize(const QSize& jpegSize, int height, LibraryThumbnail::JpegScaling scaling)
{
    if (jpegSize.height() == height)
        return jpegSize;
    if (scaling == LibraryThumbnail::DecodeReduced && jpegSize.height() > height)
        return QSize(std::max(1, int(qint64(jpegSize.width()) * height / jpegSize.height())), height);
    const qreal factor = qreal(height) / jpegSize.height();
    return QSize(std::max(1, int(factor * jpegSize.width() + 0.9999)), height);
}

bool HasTransparency(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return false;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

QByteArray Compress(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, KFormat);
    writer.setQuality(LibraryThumbnail::KQuality);
    if (!writer.write(picture)) {
        LOG_ERROR(QString("Could not compress a thumbnail: %1").arg(writer.errorString()));
        return QByteArray();
    }
    bytes.squeeze(); // kept for long: hold no spare capacity
    return bytes;
}

int CostKb(const QImage& picture)
{
    return int(std::max<qint64>(1, picture.sizeInBytes() / 1024));
}

} // namespace

class LibraryThumbnail::Data
{
public:
    ~Data()
    {
        if (compressed.isEmpty() || sDecoded.isDestroyed())
            return;
        QMutexLocker lock(&sDecoded->mutex);
        sDecoded->pictures.remove(key);
    }

    QImage picture;        // when kept as it is
    QByteArray compressed; // otherwise
    QImage::Format format = QImage::Format_Invalid; // of a picture compressed here
    QSize size;            // of the decoded picture
    // A JPEG given as it came: the height it is decoded at (0 for a picture compressed here),
    // its own size and the way it is scaled.
    int height = 0;
    QSize jpegSize;
    JpegScaling scaling = DecodeWhole;
    bool square = false;
    quint64 key = 0;       // of the decoded picture in the cache; never reused
};

LibraryThumbnail::LibraryThumbnail()
    : d(QSharedPointer<const Data>::create())
{
}

LibraryThumbnail::LibraryThumbnail(const QImage& picture, const QImage& sharedPicture)
{
    QSharedPointer<Data> data = QSharedPointer<Data>::create();
    data->picture = picture;
    const bool keep = picture.isNull() || (!sharedPicture.isNull() && picture.cacheKey() == sharedPicture.cacheKey())
                      || HasTransparency(picture);
    if (!keep) {
        const QByteArray compressed = Compress(picture);
        if (!compressed.isEmpty() && compressed.size() < picture.sizeInBytes()) {
            data->compressed = compressed;
            data->format = picture.format();
            data->size = picture.size();
            data->key = sNextKey.fetchAndAddRelaxed(1);
            data->picture = QImage();
        }
    }
    d = data;
}

LibraryThumbnail LibraryThumbnail::FromJpeg(const QByteArray& jpeg, int height, JpegScaling scaling, bool square)
{
    LibraryThumbnail thumbnail;
    if (jpeg.isEmpty() || height <= 0)
        return thumbnail;
    const QSize jpegSize = PictureReader(jpeg, "JPEG").GetSize();
    if (!jpegSize.isValid())
        return thumbnail;
    QSharedPointer<Data> data = QSharedPointer<Data>::create();
    data->compressed = jpeg;
    data->height = height;
    data->jpegSize = jpegSize;
    data->scaling = scaling;
    data->square = square;
    data->size = ScaledSize(jpegSize, height, scaling);
    if (square && data->size.width() >= height)
        data->size = QSize(height, height);
    data->key = sNextKey.fetchAndAddRelaxed(1);
    thumbnail.d = data;
    return thumbnail;
}

bool LibraryThumbnail::IsNull() const
{
    return d->compressed.isEmpty() && d->picture.isNull();
}

QSize LibraryThumbnail::GetSize() const
{
    return d->compressed.isEmpty() ? d->picture.size() : d->size;
}

QImage LibraryThumbnail::Decode() const
{
    if (d->height == 0) {
        QImage decoded;
        if (!decoded.loadFromData(d->compressed, KFormat) || decoded.size() != d->size) {
            LOG_ERROR("Could not decode a compressed thumbnail");
            return QImage();
        }
        return decoded.format() == d->format ? decoded : decoded.convertToFormat(d->format);
    }
    PictureReader reader(d->compressed, "JPEG");
    QSize reduced;
    if (d->scaling == DecodeReduced && d->jpegSize.height() > d->height)
        reduced = ScaledSize(d->jpegSize, d->height, d->scaling);
    const QImage decoded = reader.Read(reduced);
    if (decoded.isNull()) {
        LOG_ERROR("Could not decode a thumbnail");
        return QImage();
    }
    const QImage scaled =
        decoded.height() == d->height ? decoded : decoded.scaledToHeight(d->height, Qt::SmoothTransformation);
    if (d->square && scaled.width() >= d->height)
        return scaled.copy((scaled.width() - d->height) / 2, 0, d->height, d->height);
    return scaled;
}

QImage LibraryThumbnail::GetImage() const
{
    if (d->compressed.isEmpty())
        return d->picture;
    {
        QMutexLocker lock(&sDecoded->mutex);
        if (const QImage* cached = sDecoded->pictures.object(d->key))
            return *cached;
    }

    // A picture that does not decode is kept as a null one: it is not tried again on every
    // paint, and a grid waiting for it sees it done.
    const QImage decoded = Decode();
    QMutexLocker lock(&sDecoded->mutex);
    sDecoded->pictures.insert(d->key, new QImage(decoded), decoded.isNull() ? 1 : CostKb(decoded));
    return decoded;
}

bool LibraryThumbnail::TryGetImage(QImage* image) const
{
    if (d->compressed.isEmpty()) {
        *image = d->picture;
        return true;
    }
    QMutexLocker lock(&sDecoded->mutex);
    const QImage* cached = sDecoded->pictures.object(d->key);
    if (!cached)
        return false;
    *image = *cached;
    return true;
}

bool LibraryThumbnail::IsDecoded() const
{
    if (d->compressed.isEmpty())
        return true;
    QMutexLocker lock(&sDecoded->mutex);
    return sDecoded->pictures.contains(d->key);
}

bool LibraryThumbnail::IsCompressed() const
{
    return !d->compressed.isEmpty();
}

qint64 LibraryThumbnail::GetMemoryBytes() const
{
    return IsCompressed() ? d->compressed.size() : d->picture.sizeInBytes();
}

} // namespace Varnesk
