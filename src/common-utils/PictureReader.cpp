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

// The size a JPEG's frame header (its SOF segment) gives, read from the segments before its
// first scan without starting a decoder: a library's load reads the size of every video's
// and highlight's preview, tens of thousands. Invalid when the segments up to the scan are
// not whole, and for frames other than the common 8-bit baseline, extended and progressive
// ones: those are left to the decoder.
QSize JpegFrameSize(const QByteArray& jpeg)
{
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    const int size = jpeg.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return QSize();
    QSize frame;
    int at = 2;
    while (at + 2 <= size) {
        if (bytes[at] != 0xFF)
            return QSize();
        while (at + 2 < size && bytes[at + 1] == 0xFF) // fill bytes before a marker
            ++at;
        const int marker = bytes[at + 1];
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // no length
            continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00 || at + 2 > size)
            return QSize();
        const int length = (bytes[at] << 8) | bytes[at + 1];
        if (length < 2 || at + length > size)
            return QSize();
        if (marker == 0xDA) // the first scan: every header segment came before it
            return frame;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (!frame.isEmpty() || (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) || length < 8)
                return QSize();
            const int precision = bytes[at + 2];
            const int height = (bytes[at + 3] << 8) | bytes[at + 4];
            const int width = (bytes[at + 5] << 8) | bytes[at + 6];
            const int components = bytes[at + 7];
            if (precision != 8 || height == 0 || width == 0 || components < 1 || components > 4
                || length != 8 + 3 * components)
                return QSize();
            frame = QSize(width, height);
        }
        at += length;
    }
    return QSize();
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
    _jpeg = !otherFormats && (format.toLower() == "jpeg" || format.toLower() == "jpg");
}

QSize PictureReader::GetSize()
{
    if (_sizeRead)
        return _size;
    _sizeRead = true;
    // The decoder's own header reading for what the frame header does not plainly give.
    QSize size = _jpeg ? JpegFrameSize(_bytes) : QSize();
    if (!IsWithinBound(size))
        size = _reader.size();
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
