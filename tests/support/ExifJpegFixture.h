#pragma once

#include <QByteArray>
#include <QImage>
#include <QPair>
#include <QString>
#include <QVector>

namespace VarneskTest {

// Writes a small JPEG photo with an Exif APP1 segment built byte by byte: IFD0 with Make
// and Model, the Exif IFD with DateTimeOriginal and ImageUniqueID, an optional GPS IFD and an
// optional IFD1 thumbnail. Texts are stored exactly as given (count = size): append "\0"
// to store the terminating NUL the Exif standard asks for. Empty texts are left out.
class ExifJpegFixture
{
public:
    enum ByteOrder
    {
        Intel,    // "II", little-endian
        Motorola  // "MM", big-endian
    };
    using Rational = QPair<quint32, quint32>; // numerator, denominator

    ByteOrder byteOrder = Intel;
    QByteArray make;
    QByteArray model;
    QByteArray dateTimeOriginal;
    QByteArray imageUniqueId;

    // GPS IFD, written when any of these is set. References are stored with a NUL.
    QVector<Rational> latitude;   // degrees, minutes, seconds
    QByteArray latitudeRef;       // "N" or "S"
    QVector<Rational> longitude;
    QByteArray longitudeRef;      // "E" or "W"
    QVector<Rational> altitude;
    int altitudeRef = -1;         // 0 above, 1 below sea level, -1 left out

    QImage thumbnail;             // stored as JPEG in IFD1 when not null
    QImage picture;               // the photo itself; a small gradient when null

    // The whole JPEG file.
    QByteArray Jpeg() const;
    bool Save(const QString& path) const;

    // The Exif block alone (TIFF header and IFDs, without the "Exif" marker).
    QByteArray Tiff() const;
};

} // namespace VarneskTest
