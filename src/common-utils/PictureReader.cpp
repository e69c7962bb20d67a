#include "PictureReader.h"

#include "Logger.h"

#include <QFile>
#include <QFileInfo>

namespace Varnesk {

namespace {

const int KBytesPerPixel = 4;

QString SizeText(const QSize& size)
{
    return QString("%1 x %2").arg(size.width()).arg(size.height());
}

} // namespace

PictureReader::PictureReader(const QString& path)
    : _path(path)
{
    // The file is read whole first, within the same bound: decoders read from memory
    // without a system call for each piece they ask for.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    if (file.isSequential() || file.size() > KMaxPictureBytes) {
        LOG_WARNING(QString("Picture file of %1 bytes not read: %2").arg(file.size()).arg(path));
        return;
    }
    _bytes = file.readAll();
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix == "jpg" || suffix == "jpeg")
        SetDevice("jpeg", false);
    else
        SetDevice(suffix, true);
}

PictureReader::PictureReader(const QByteArray& bytes, const char* format)
    : _bytes(bytes)
{
    SetDevice(format, false);
}

void PictureReader::SetDevice(const QByteArray& format, bool otherFormats)
{
    _buffer.setBuffer(&_bytes);
    _buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    _reader.setDevice(&_buffer);
    _reader.setFormat(format);
    _reader.setAutoDetectImageFormat(otherFormats);
}

QSize PictureReader::GetSize()
{
    if (_sizeRead)
        return _size;
    _sizeRead = true;
    const QSize size = _reader.size();
    if (!size.isValid())
        return _size;
    if (!IsWithinBound(size)) {
        LOG_WARNING("Picture of " + SizeText(size) + " pixels not decoded" + Describe());
        return _size;
    }
    _size = size;
    return _size;
}

QImage PictureReader::Read(const QSize& scaledSize)
{
    if (!GetSize().isValid())
        return QImage();
    if (scaledSize.isValid()) {
        if (!IsWithinBound(scaledSize)) {
            LOG_WARNING("Picture not decoded at " + SizeText(scaledSize) + " pixels" + Describe());
            return QImage();
        }
        _reader.setScaledSize(scaledSize);
    }
    const QImage picture = _reader.read();
    if (!picture.isNull() && !IsWithinBound(picture.size())) {
        LOG_WARNING("Picture decoded to " + SizeText(picture.size()) + " pixels, beyond its bound" + Describe());
        return QImage();
    }
    return picture;
}

bool PictureReader::IsWithinBound(const QSize& size)
{
    return !size.isEmpty() && size.width() <= KMaxSide && size.height() <= KMaxSide
        && qint64(size.width()) * size.height() * KBytesPerPixel <= KMaxPictureBytes;
}

QString PictureReader::Describe() const
{
    return _path.isEmpty() ? QString() : ": " + _path;
}

} // namespace Varnesk
