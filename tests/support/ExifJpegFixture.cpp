/*
 * Builds the Exif block by hand and splices it into a JPEG that Qt encodes. Tiff() collects the
 * entries of each IFD first, computes where every IFD will start, fills in the pointers and only
 * then writes the bytes, since IFD0 points forward to blocks that come later. Encoder turns
 * numbers into the chosen byte order, and its Size() and Ifd() must agree on the layout or the
 * offsets go wrong. Jpeg() wraps that block in an APP1 segment, and Save() writes the result to
 * disk.
 */
#include "ExifJpegFixture.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>

namespace VarneskTest {

namespace {

enum FieldType : quint16
{
    KByte = 1,
    KAscii = 2,
    KShort = 3,
    KLong = 4,
    KRational = 5,
    KUndefined = 7
};

// One 12-byte IFD entry before it is laid out. The count is in units of the type, not in bytes:
// three rationals have count 3 but a value of 24 bytes.
struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value; // already in the file's byte order
};

class Encoder
{
public:
    explicit Encoder(bool bigEndian) : m_big(bigEndian) {}

    // Bit shifts make the result independent of the machine's own byte order: 0x0103 becomes 01 03
    // when big-endian and 03 01 when little-endian.
    QByteArray U16(quint16 v) const
    {
        QByteArray out(2, '\0');
        for (int i = 0; i < 2; ++i)
            out[m_big ? 1 - i : i] = char((v >> (8 * i)) & 0xFF);
        return out;
    }
    QByteArray U32(quint32 v) const
    {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[m_big ? 3 - i : i] = char((v >> (8 * i)) & 0xFF);
        return out;
    }
    Entry Ascii(quint16 tag, const QByteArray& text) const { return {tag, KAscii, quint32(text.size()), text}; }
    Entry Long(quint16 tag, quint32 v) const { return {tag, KLong, 1, U32(v)}; }
    // The value sits at the left of the four-byte field in both byte orders, so the padding
    // follows the number.
    Entry Short(quint16 tag, quint16 v) const { return {tag, KShort, 1, U16(v) + QByteArray(2, '\0')}; }
    Entry Rationals(quint16 tag, const QVector<ExifJpegFixture::Rational>& values) const
    {
        QByteArray bytes;
        for (const ExifJpegFixture::Rational& r : values)
            bytes += U32(r.first) + U32(r.second);
        return {tag, KRational, quint32(values.size()), bytes};
    }

    // Bytes an IFD takes with its out-of-line values.
    static int Size(const QVector<Entry>& entries)
    {
        // Entry count, 12 bytes per entry and the offset of the next IFD. Values over four bytes
        // are added, rounded up to even: one entry with a 5-byte text takes 2 + 12 + 4 + 6 = 24
        // bytes.
        int size = 2 + 12 * entries.size() + 4;
        for (const Entry& e : entries) {
            if (e.value.size() > 4)
                size += e.value.size() + (e.value.size() & 1);
        }
        return size;
    }

    // The IFD placed at offset `at` of the TIFF block, its values right after it.
    QByteArray Ifd(QVector<Entry> entries, int at, quint32 nextIfd) const
    {
        // TIFF wants the entries in ascending tag order, so callers may add them in whatever order
        // suits them.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        QByteArray table = U16(quint16(entries.size()));
        QByteArray values;
        const int valuesAt = at + 2 + 12 * entries.size() + 4;
        for (const Entry& e : entries) {
            table += U16(e.tag) + U16(e.type) + U32(e.count);
            // A value of up to four bytes stands in the entry itself; a longer one goes behind the
            // table and the entry holds its offset from the start of the TIFF block. The padding
            // byte keeps the next value at an even offset but is not counted in the entry.
            if (e.value.size() > 4) {
                table += U32(quint32(valuesAt + values.size()));
                values += e.value;
                if (e.value.size() & 1)
                    values += '\0';
            } else {
                table += e.value + QByteArray(4 - e.value.size(), '\0');
            }
        }
        return table + U32(nextIfd) + values;
    }

private:
    bool m_big;
};

QByteArray EncodeJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

QImage DefaultPicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // The largest values, 63 * 4 = 252 and 47 * 5 = 235, still fit a colour channel.
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    }
    return image;
}

} // namespace

QByteArray ExifJpegFixture::Tiff() const
{
    const Encoder enc(byteOrder == Motorola);

    QVector<Entry> exif;
    exif << Entry{0x9000, KUndefined, 4, "0230"};
    if (!dateTimeOriginal.isEmpty())
        exif << enc.Ascii(0x9003, dateTimeOriginal);
    if (!imageUniqueId.isEmpty())
        exif << enc.Ascii(0xA420, imageUniqueId);

    QVector<Entry> gps;
    if (!latitudeRef.isEmpty())
        gps << enc.Ascii(0x0001, latitudeRef + '\0');
    if (!latitude.isEmpty())
        gps << enc.Rationals(0x0002, latitude);
    if (!longitudeRef.isEmpty())
        gps << enc.Ascii(0x0003, longitudeRef + '\0');
    if (!longitude.isEmpty())
        gps << enc.Rationals(0x0004, longitude);
    if (altitudeRef >= 0)
        gps << Entry{0x0005, KByte, 1, QByteArray(1, char(altitudeRef))};
    if (!altitude.isEmpty())
        gps << enc.Rationals(0x0006, altitude);
    // The version entry goes in last, so that it cannot by itself cause a GPS IFD to be written.
    if (!gps.isEmpty())
        gps << Entry{0x0000, KByte, 4, QByteArray("\x02\x03\x00\x00", 4)};

    const QByteArray thumbnailJpeg = thumbnail.isNull() ? QByteArray() : EncodeJpeg(thumbnail);
    QVector<Entry> ifd1;
    if (!thumbnailJpeg.isEmpty()) {
        ifd1 << enc.Short(0x0103, 6) << enc.Long(0x0201, 0) << enc.Long(0x0202, quint32(thumbnailJpeg.size()));
    }

    // IFD0 entries, with placeholders for the pointers so that its size is known.
    QVector<Entry> ifd0;
    if (!make.isEmpty())
        ifd0 << enc.Ascii(0x010F, make);
    if (!model.isEmpty())
        ifd0 << enc.Ascii(0x0110, model);
    ifd0 << enc.Long(0x8769, 0);
    if (!gps.isEmpty())
        ifd0 << enc.Long(0x8825, 0);

    // The TIFF header takes 8 bytes, and the blocks follow without gaps. With no make, model or
    // GPS data, IFD0 has one entry and takes 18 bytes, so the Exif IFD starts at 26. An absent
    // block adds 0.
    const int ifd0At = 8;
    const int exifAt = ifd0At + Encoder::Size(ifd0);
    const int gpsAt = exifAt + Encoder::Size(exif);
    const int ifd1At = gpsAt + (gps.isEmpty() ? 0 : Encoder::Size(gps));
    const int thumbnailAt = ifd1At + (ifd1.isEmpty() ? 0 : Encoder::Size(ifd1));

    // Replacing a placeholder keeps its four bytes, so the offsets computed above still hold.
    for (Entry& e : ifd0) {
        if (e.tag == 0x8769)
            e.value = enc.U32(quint32(exifAt));
        else if (e.tag == 0x8825)
            e.value = enc.U32(quint32(gpsAt));
    }
    for (Entry& e : ifd1) {
        if (e.tag == 0x0201)
            e.value = enc.U32(quint32(thumbnailAt));
    }

    QByteArray tiff = byteOrder == Motorola ? QByteArray("MM") : QByteArray("II");
    tiff += enc.U16(42) + enc.U32(ifd0At);
    tiff += enc.Ifd(ifd0, ifd0At, ifd1.isEmpty() ? 0 : quint32(ifd1At));
    tiff += enc.Ifd(exif, exifAt, 0);
    if (!gps.isEmpty())
        tiff += enc.Ifd(gps, gpsAt, 0);
    // No entry of IFD1 exceeds four bytes, so the thumbnail follows its table directly, at
    // thumbnailAt.
    if (!ifd1.isEmpty())
        tiff += enc.Ifd(ifd1, ifd1At, 0) + thumbnailJpeg;
    return tiff;
}

QByteArray ExifJpegFixture::Jpeg() const
{
    const QByteArray body = EncodeJpeg(picture.isNull() ? DefaultPicture() : picture);
    // Drop the encoder's SOI and its JFIF APP0 segment: Exif wants APP1 first.
    int rest = 2;
    // The segment length counts its own two bytes but not the marker: with a length of 16, the
    // segment ends at 4 + 16 = 20.
    if (body.size() > 4 && quint8(body[2]) == 0xFF && quint8(body[3]) == 0xE0)
        rest = 4 + ((quint8(body[4]) << 8) | quint8(body[5]));

    // The explicit size keeps the two NULs. Offsets in the TIFF block count from behind these six
    // bytes.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + Tiff();
    // The length field has two bytes and counts itself, so the payload, thumbnail included, must
    // stay within 65533 bytes.
    const int length = payload.size() + 2;
    QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
    jpeg += char((length >> 8) & 0xFF);
    jpeg += char(length & 0xFF);
    return jpeg + payload + body.mid(rest);
}

bool ExifJpegFixture::Save(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Jpeg();
    return file.write(bytes) == bytes.size();
}

} // namespace VarneskTest
