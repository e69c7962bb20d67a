// The straight JPEG decoder of the movie previews: the same pixels as Qt's reader, the
// reduced decode for thumbnails, and no crash, no exit and no large allocation for data
// that is not a picture it may decode.

#include "JpegDecoder.h"
#include "PictureReader.h"

#include <QBuffer>
#include <QPainter>
#include <QtTest>

using Varnesk::JpegDecoder;

namespace {

// A picture with sharp colour edges, so that any difference in decoding shows.
QImage Pattern(const QSize& size, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 60));
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, size.width() / 3, size.height() / 2), QColor(220, 20, 40));
    painter.fillRect(QRect(size.width() / 2, size.height() / 3, size.width() / 4, size.height() / 2), Qt::blue);
    painter.end();
    return picture.convertToFormat(format);
}

QByteArray Encoded(const QImage& picture, const char* format = "JPEG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// The same JPEG with the size its frame header claims changed (baseline frames only).
QByteArray WithClaimedSize(QByteArray jpeg, const QSize& size)
{
    const int frame = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    if (frame < 0)
        return QByteArray();
    jpeg[frame + 5] = char(size.height() >> 8);
    jpeg[frame + 6] = char(size.height() & 0xff);
    jpeg[frame + 7] = char(size.width() >> 8);
    jpeg[frame + 8] = char(size.width() & 0xff);
    return jpeg;
}

int MaxDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace

class TestJpegDecoder : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQtsReader_data();
    void sameAsQtsReader();
    void reducedDecode_data();
    void reducedDecode();
    void refused_data();
    void refused();
    void truncatedPictureDecodesWhatItHas();
};

void TestJpegDecoder::sameAsQtsReader_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::newRow("colour, 4:2:0") << Pattern(QSize(128, 72));
    QTest::newRow("odd size") << Pattern(QSize(101, 37));
    QTest::newRow("grey") << Pattern(QSize(64, 48), QImage::Format_Grayscale8);
}

void TestJpegDecoder::sameAsQtsReader()
{
    QFETCH(QImage, picture);
    const QByteArray jpeg = Encoded(picture);
    const QImage decoded = JpegDecoder::Decode(jpeg, 8192);
    QCOMPARE(decoded.size(), picture.size());
    QCOMPARE(decoded.format(), QImage::Format_RGB32);
    QCOMPARE(MaxDifference(decoded, QImage::fromData(jpeg, "JPEG")), 0);
    // Opaque: no pixel carries libjpeg's filler byte as alpha.
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
            QCOMPARE(qAlpha(reinterpret_cast<const QRgb*>(decoded.constScanLine(y))[x]), 255);
}

void TestJpegDecoder::reducedDecode_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("minHeight");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("no reduction asked") << QSize(256, 144) << 0 << QSize(256, 144);
    QTest::newRow("half reaches the height exactly") << QSize(256, 144) << 72 << QSize(128, 72);
    QTest::newRow("an eighth") << QSize(1280, 720) << 72 << QSize(160, 90);
    QTest::newRow("a quarter, not an eighth below the height") << QSize(1024, 576) << 144 << QSize(256, 144);
    QTest::newRow("half would be lower: full size") << QSize(250, 141) << 72 << QSize(250, 141);
    QTest::newRow("lower than asked: full size") << QSize(128, 40) << 72 << QSize(128, 40);
}

void TestJpegDecoder::reducedDecode()
{
    QFETCH(QSize, size);
    QFETCH(int, minHeight);
    QFETCH(QSize, expected);
    const QImage picture = Pattern(size);
    const QImage decoded = JpegDecoder::Decode(Encoded(picture), 8192, minHeight);
    QCOMPARE(decoded.size(), expected);
    // The reduced picture is the picture: its colours where they are large and flat.
    const QPoint probe(expected.width() * 5 / 6, expected.height() / 6);
    const QColor seen = decoded.pixelColor(probe);
    const QColor meant = picture.pixelColor(probe.x() * size.width() / expected.width(),
                                            probe.y() * size.height() / expected.height());
    QVERIFY2(std::abs(seen.green() - meant.green()) < 12 && std::abs(seen.red() - meant.red()) < 12,
             qPrintable(seen.name() + " " + meant.name()));
}

void TestJpegDecoder::refused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("maxSide");
    const QByteArray jpeg = Encoded(Pattern(QSize(64, 48)));
    QTest::newRow("empty") << QByteArray() << 8192;
    QTest::newRow("not a picture") << QByteArray("no JPEG here, only some words of text") << 8192;
    QTest::newRow("PNG") << Encoded(Pattern(QSize(64, 48)), "PNG") << 8192;
    QTest::newRow("header alone") << jpeg.left(2) << 8192;
    QTest::newRow("a side beyond the limit") << WithClaimedSize(jpeg, QSize(8193, 48)) << 8192;
    // Within the side limit, beyond the bound of a picture: refused before anything is made.
    QTest::newRow("1 GB of pixels claimed") << WithClaimedSize(jpeg, QSize(16384, 16384)) << 16384;
    QTest::newRow("no width") << WithClaimedSize(jpeg, QSize(0, 48)) << 8192;
}

void TestJpegDecoder::refused()
{
    QFETCH(QByteArray, data);
    QFETCH(int, maxSide);
    QVERIFY(JpegDecoder::Decode(data, maxSide).isNull());
    QVERIFY(JpegDecoder::Decode(data, maxSide, 72).isNull());
}

void TestJpegDecoder::truncatedPictureDecodesWhatItHas()
{
    const QImage picture = Pattern(QSize(128, 96));
    const QByteArray jpeg = Encoded(picture);
    // Cut half-way through the scan's data.
    const int scan = jpeg.indexOf(QByteArray::fromHex("ffda"));
    QVERIFY(scan > 0);
    const QByteArray truncated = jpeg.left(scan + (jpeg.size() - scan) / 2);
    const QImage decoded = JpegDecoder::Decode(truncated, 8192);
    QCOMPARE(decoded.size(), picture.size());
    // What Qt's reader shows of it: the rows the data holds, then libjpeg's grey.
    QCOMPARE(MaxDifference(decoded, QImage::fromData(truncated, "JPEG")), 0);
    const QColor bottom = decoded.pixelColor(64, 95);
    QCOMPARE(bottom.red(), bottom.green());
    QCOMPARE(bottom.green(), bottom.blue());
}

QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "tst_jpegdecoder.moc"
