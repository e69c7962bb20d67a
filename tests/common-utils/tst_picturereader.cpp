// The one reader of pictures from outside: a file named .jpg holds a JPEG or nothing, and
// whatever the format, a picture is refused when its claimed size or its decoded size
// exceeds the bound.

#include "PictureReader.h"
#include "GifFixture.h"
#include "LogCapture.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using Varnesk::PictureReader;
using VarneskTest::GifBytes;

namespace {

QByteArray Encoded(const QSize& size, const char* format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

} // namespace

class TestPictureReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void files_data();
    void files();
    void bytes_data();
    void bytes();
    void largerFileNotRead();

private:
    QTemporaryDir m_dir;
};

void TestPictureReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPictureReader::files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("scaled");   // invalid: the picture's own size
    QTest::addColumn<QSize>("expected"); // invalid: a null picture
    QTest::addColumn<QString>("logged");
    const QByteArray jpeg = Encoded(QSize(320, 200), "JPEG");
    const QByteArray gif = GifBytes(QSize(40, 30), QRect(0, 0, 40, 30));
    QTest::newRow("JPEG named .jpg") << "photo.jpg" << jpeg << QSize() << QSize(320, 200) << QString();
    QTest::newRow("JPEG named .JPG, scaled") << "IMG_0001.JPG" << jpeg << QSize(160, 100) << QSize(160, 100) << QString();
    // The camera's photos are JPEG: any other content is an unreadable photo.
    QTest::newRow("GIF named .jpg") << "photo.jpg" << gif << QSize() << QSize() << QString();
    QTest::newRow("GIF named .JPEG") << "photo.JPEG" << gif << QSize() << QSize() << QString();
    QTest::newRow("PNG named .jpg") << "photo.jpg" << Encoded(QSize(40, 30), "PNG") << QSize() << QSize() << QString();
    // Other names: the format the content shows, under the same bound.
    QTest::newRow("GIF named .gif") << "picture.gif" << gif << QSize() << QSize(40, 30) << QString();
    QTest::newRow("PNG named .png, scaled") << "picture.png" << Encoded(QSize(40, 30), "PNG") << QSize(20, 15)
                                            << QSize(20, 15) << QString();
    QTest::newRow("GIF claiming 8703 x 256, decoding to 32256 x 256")
        << "wide.gif" << GifBytes(QSize(32256, 256), QRect(6000, 0, 2703, 256)) << QSize() << QSize()
        << "Picture decoded to 32256 x 256 pixels, beyond its bound: ";
    QTest::newRow("GIF claiming 626 MB of pixels")
        << "large.gif" << GifBytes(QSize(15693, 9984), QRect(0, 0, 15693, 9984)) << QSize() << QSize()
        << "Picture of 15693 x 9984 pixels not decoded: ";
    QTest::newRow("GIF claiming one side too many")
        << "long.gif" << GifBytes(QSize(16385, 1), QRect(0, 0, 16385, 1)) << QSize() << QSize()
        << "Picture of 16385 x 1 pixels not decoded: ";
    QTest::newRow("GIF claiming an empty picture")
        << "empty.gif" << GifBytes(QSize(100, 0), QRect(0, 0, 100, 0)) << QSize() << QSize() << QString();
}

void TestPictureReader::files()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, scaled);
    QFETCH(QSize, expected);
    QFETCH(QString, logged);
    const QString path = m_dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();

    LogCapture log;
    PictureReader reader(path);
    const QImage picture = reader.Read(scaled);
    QCOMPARE(picture.size(), expected.isValid() ? expected : QSize(0, 0));
    if (!logged.isEmpty())
        QVERIFY2(log.Contains(logged + path), qPrintable(log.Text()));
}

void TestPictureReader::bytes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("expected"); // invalid: a null picture
    QTest::newRow("JPEG") << Encoded(QSize(64, 48), "JPEG") << QSize(64, 48);
    // Thumbnails and movie previews are JPEG; a GIF there is not read as one.
    QTest::newRow("GIF") << GifBytes(QSize(64, 48), QRect(0, 0, 64, 48)) << QSize();
}

void TestPictureReader::bytes()
{
    QFETCH(QByteArray, content);
    QFETCH(QSize, expected);
    PictureReader reader(content, "JPEG");
    QCOMPARE(reader.GetSize(), expected);
    QCOMPARE(reader.Read().size(), expected.isValid() ? expected : QSize(0, 0));
}

void TestPictureReader::largerFileNotRead()
{
    // Read whole before decoding, a file is held to the bound of a decoded picture: one byte
    // past it (a sparse file) is not read at all.
    const QString path = m_dir.filePath("huge.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray jpeg = Encoded(QSize(32, 24), "JPEG");
    QCOMPARE(file.write(jpeg), qint64(jpeg.size()));
    QVERIFY(file.resize(PictureReader::KMaxPictureBytes + 1));
    file.close();
    LogCapture log;
    PictureReader reader(path);
    QVERIFY(!reader.GetSize().isValid());
    QVERIFY(reader.Read().isNull());
    QVERIFY2(log.Contains(QString("Picture file of %1 bytes not read: %2").arg(PictureReader::KMaxPictureBytes + 1).arg(path)),
             qPrintable(log.Text()));
}

QTEST_GUILESS_MAIN(TestPictureReader)

#include "tst_picturereader.moc"
