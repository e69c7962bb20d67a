// The library's highlight value: validity, shared data and detaching, and thumbnails held
// compactly.
#include "LibraryHighlight.h"

#include "CameraCardFixture.h"
#include "PictureDistance.h"
#include "PictureReader.h"
#include "LibraryThumbnail.h"
#include "TestTime.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using Varnesk::LibraryThumbnail;

#include <cmath>
#include <functional>
#include <numeric>
#include <cstring>

using namespace Varnesk;

namespace {

// Builds a record from the id and times, with the type and one reserved byte fixed. A null id
// skips the copy and leaves uuid as KVTag's own construction made it, which is what the all-zero
// row of validity() relies on. toRfc4122() yields 16 bytes, so UUID_SIZE must not exceed that.
KVTag Tag(const QUuid& id, float start, float end)
{
    KVTag tag;
    if (!id.isNull())
        std::memcpy(tag.uuid, id.toRfc4122().constData(), UUID_SIZE);
    tag.type = 2;
    tag.start = start;
    tag.end = end;
    // A non-zero byte outside the id, type and times: the memcmp against the original tag then
    // also notices a highlight that drops the reserved part.
    tag.reserved[0] = 0x5a;
    return tag;
}

// 8 x 8 pixels, the size thumbnailsAreHeldCompactly() expects to be kept exactly, so its colour
// can be compared for equality and not within a JPEG tolerance.
QImage Filled(Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A picture like a scaled camera preview: smooth colour waves with some detail; another
// seed gives a clearly different picture.
QImage Frame(int seed, int width = 144, QImage::Format format = QImage::Format_RGB32)
{
    // Painted as RGB32 whatever format is asked for, because the loop writes whole QRgb values
    // into the scan lines; the conversion comes last.
    QImage image(width, 144, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The seed shifts red forwards, green backwards and blue by twice as much. The waves
            // stay within 18..238 (128 ± 110) and 38..218 (128 ± 90): qRgb() keeps just the low 8
            // bits of each channel, so a larger swing would wrap round into hard edges.
            const double phase = seed * 0.9;
            line[x] = qRgb(int(128 + 110 * std::sin(x / 17.0 + phase)), int(128 + 110 * std::cos(y / 23.0 - phase)),
                           int(128 + 90 * std::sin((x + y) / 11.0 + 2 * phase)));
        }
    }
    // qRgb() sets alpha to 255, so the formats with an alpha channel come out fully opaque too.
    return image.convertToFormat(format);
}

QString Describe(const PictureDistance& distance)
{
    return QString("mean %1, largest %2").arg(distance.mean).arg(distance.largest);
}

const QUuid KId("{0f6a3b2c-1d4e-4f50-8a61-72b3c4d5e6f7}");

} // namespace

class TestLibraryHighlight : public QObject
{
    Q_OBJECT

private slots:
    void defaultHighlightIsEmptyAndInvalid();
    // Qt Test calls validity_data() first and then runs validity() once for each row it added; the
    // other _data slots pair up in the same way.
    void validity_data();
    void validity();
    void copiesShareUntilThumbnailChanges();
    void filepathIsTheFirstSortedPath();
    void travelsThroughQueuedSignals();
    void thumbnailsAreHeldCompactly_data();
    void thumbnailsAreHeldCompactly();
    void fullSizeThumbnailsStayIndependentAcrossCopies();
    void manyThumbnailsEachReadBackTheirOwn();
    void jpegThumbnailsDecodeAsTheyUsedTo_data();
    void jpegThumbnailsDecodeAsTheyUsedTo();
};

void TestLibraryHighlight::defaultHighlightIsEmptyAndInvalid()
{
    const LibraryHighlight highlight;
    QVERIFY(!highlight.IsValid());
    QVERIFY(highlight.GetFilepath().isNull());
    QVERIFY(highlight.GetThumbnail().isNull());
    const QByteArray zeros(int(sizeof(KVTag)), '\0');
    const KVTag record = highlight.GetTag();
    // Compared byte for byte over the whole record, so a default highlight has to hold zeros in
    // the reserved bytes as well as in the named fields.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&record), int(sizeof(KVTag))), zeros);
    QVERIFY(!highlight.GetMediaFile().IsValid());
}

void TestLibraryHighlight::validity_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QUuid>("id");
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::addColumn<bool>("valid");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The one valid row; each row after it changes a single value of this one, so a failure points
    // at one condition.
    QTest::newRow("path, id, end after start") << "/lib/a.MP4" << KId << 1.0f << 2.0f << true;
    QTest::newRow("start equals end") << "/lib/a.MP4" << KId << 2.0f << 2.0f << false;
    QTest::newRow("end before start") << "/lib/a.MP4" << KId << 3.0f << 2.0f << false;
    // Comparisons with NaN are false, so a test for end > start rejects this row, while one
    // written as "not end <= start" would let it through.
    QTest::newRow("end not a number") << "/lib/a.MP4" << KId << 1.0f << nan << false;
    QTest::newRow("all-zero id") << "/lib/a.MP4" << QUuid() << 1.0f << 2.0f << false;
    QTest::newRow("no path") << QString() << KId << 1.0f << 2.0f << false;
}

void TestLibraryHighlight::validity()
{
    QFETCH(QString, path);
    QFETCH(QUuid, id);
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(bool, valid);
    // Not existing files: the media keeps its paths without reading anything.
    const MediaFile media(path.isEmpty() ? QStringList() : QStringList{path}, false);
    // The thumbnail is null in each row, the valid one included: a highlight needs no picture to
    // be valid.
    QCOMPARE(LibraryHighlight(media, Tag(id, start, end), QImage()).IsValid(), valid);
}

void TestLibraryHighlight::copiesShareUntilThumbnailChanges()
{
    const MediaFile media(QStringList{"/lib/a.MP4"}, false);
    const KVTag tag = Tag(KId, 1.0f, 2.0f);
    LibraryHighlight first(media, tag, Filled(Qt::red));
    LibraryHighlight copy = first;
    QCOMPARE(&copy.GetHead(), &first.GetHead());  // one shared record

    // The copy has to detach before it takes the new picture; written into the shared record, blue
    // would show up in first as well.
    copy.SetThumbnail(Filled(Qt::blue));
    QCOMPARE(first.GetThumbnail().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(copy.GetThumbnail().pixelColor(0, 0), QColor(Qt::blue));
    const KVTag firstRecord = first.GetTag();
    const KVTag copyRecord = copy.GetTag();
    // Detaching must carry the tag over: both records still equal each other and, in the next
    // check, the tag they were made from.
    QVERIFY(std::memcmp(&firstRecord, &copyRecord, sizeof(KVTag)) == 0);
    QVERIFY(std::memcmp(&firstRecord, &tag, sizeof(KVTag)) == 0);
    QCOMPARE(first.GetMediaFile(), copy.GetMediaFile());

    copy = copy;  // self-assignment keeps the data
    QVERIFY(copy.IsValid());
}

void TestLibraryHighlight::filepathIsTheFirstSortedPath()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("KV_0001.JPG");
    const QString second = dir.filePath("KV_0002.JPG");
    QVERIFY(VarneskTest::CameraCardFixture::CameraPhoto(1).Save(first));
    QVERIFY(VarneskTest::CameraCardFixture::CameraPhoto(2).Save(second));
    // Passed in reverse order, so a highlight that took the first path as given would answer
    // KV_0002.JPG.
    const MediaFile series(QStringList{second, first}, false);
    QCOMPARE(series.GetFileCount(), 2);
    QCOMPARE(LibraryHighlight(series, Tag(KId, 0, 1), QImage()).GetFilepath(), first);
}

// Emitted on a pool thread and received on the main thread, as the library does.
class Sender : public QObject
{
    Q_OBJECT
signals:
    void Loaded(const MediaFile& media, const LibraryHighlight::List& highlights);
};

class Receiver : public QObject
{
    Q_OBJECT
public slots:
    // Runs in the receiver's thread, from its event loop, because the connection is queued; the
    // members are therefore written and read on the main thread alone and need no lock.
    void OnLoaded(const MediaFile& media, const LibraryHighlight::List& highlights)
    {
        received = highlights;
        // value(0) gives an empty string for a media without files, where at(0) would assert.
        path = media.GetFiles().value(0);
    }

public:
    LibraryHighlight::List received;
    QString path;
};

void TestLibraryHighlight::travelsThroughQueuedSignals()
{
    Sender sender;
    Receiver receiver;
    // A queued call copies its arguments into an event, so Qt looks up both types by the names
    // spelled here. If one is not registered under that name, connect() returns an invalid
    // connection and this check fails.
    QVERIFY(connect(&sender, SIGNAL(Loaded(MediaFile,LibraryHighlight::List)), &receiver,
                    SLOT(OnLoaded(MediaFile,LibraryHighlight::List)), Qt::QueuedConnection));
    const MediaFile media(QStringList{"/lib/a.MP4"}, false);
    // The lambda holds sender by reference, so sender has to outlive the emission; the wait below
    // keeps this function from going on until the signal has arrived.
    QThreadPool::globalInstance()->start([&sender, media]() {
        emit sender.Loaded(media, {LibraryHighlight(media, Tag(KId, 1, 2), Filled(Qt::red))});
    });
    // QTRY_COMPARE runs the event loop while it waits, and that delivers the queued call; a plain
    // QCOMPARE here would not give it the chance.
    QTRY_COMPARE(receiver.received.size(), 1);
    QCOMPARE(receiver.path, QString("/lib/a.MP4"));
    QVERIFY(receiver.received.first().IsValid());
    // Looking up an unregistered name gives 0, so this ties the name to the id that the class
    // keeps for itself.
    QCOMPARE(QMetaType::type("LibraryHighlight"), LibraryHighlight::_metaTypeId);
}

void TestLibraryHighlight::thumbnailsAreHeldCompactly_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("compressed");
    // A single translucent pixel is enough to keep the whole picture out of JPEG, which has no
    // alpha channel.
    QImage transparent = Frame(1, 144, QImage::Format_ARGB32);
    transparent.setPixel(3, 3, qRgba(10, 20, 30, 40));

    QTest::newRow("square camera frame") << Frame(1) << true;
    QTest::newRow("narrow frame") << Frame(2, 100) << true;
    // The format can hold alpha but no pixel uses it, so the picture may be compressed; the test
    // still wants the premultiplied format back.
    QTest::newRow("opaque premultiplied frame") << Frame(3, 144, QImage::Format_ARGB32_Premultiplied) << true;
    // Kept exactly: nothing to gain, or something JPEG would lose.
    QTest::newRow("transparent pixels") << transparent << false;
    // 8 x 8 pixels of 4 bytes are 256 bytes, less than the tables a JPEG normally carries in its
    // header.
    QTest::newRow("tiny picture") << Frame(4, 8).copy(0, 0, 8, 8) << false;
    QTest::newRow("null picture") << QImage() << false;
}

void TestLibraryHighlight::thumbnailsAreHeldCompactly()
{
    QFETCH(QImage, picture);
    QFETCH(bool, compressed);
    const Varnesk::LibraryThumbnail thumbnail(picture);
    QCOMPARE(thumbnail.IsCompressed(), compressed);
    const QImage back = thumbnail.GetImage();
    QCOMPARE(back.isNull(), picture.isNull());
    QCOMPARE(back.size(), picture.size());
    QCOMPARE(back.format(), picture.format());
    if (!compressed) {
        QCOMPARE(back, picture);
        // Holds for the null picture too: its size in bytes is 0.
        QCOMPARE(thumbnail.GetMemoryBytes(), picture.sizeInBytes());
        return;
    }
    const PictureDistance distance = Distance(back, picture);
    QVERIFY2(distance.IsWithinJpegTolerance(), qPrintable(Describe(distance)));
    // A 144 x 144 picture takes 83 KB as pixels.
    QVERIFY2(thumbnail.GetMemoryBytes() <= 20 * 1024, qPrintable(QString::number(thumbnail.GetMemoryBytes())));
    // Asked for again (a repaint), the same picture without decoding it again.
    QCOMPARE(thumbnail.GetImage().cacheKey(), back.cacheKey());
}

// The sharing checks of copiesShareUntilThumbnailChanges() again, with 144 x 144 frames that are
// held as JPEG, so pictures are compared within a tolerance.
void TestLibraryHighlight::fullSizeThumbnailsStayIndependentAcrossCopies()
{
    const MediaFile media(QStringList{"/lib/a.MP4"}, false);
    const KVTag tag = Tag(KId, 1.0f, 2.0f);
    LibraryHighlight first(media, tag, Frame(1));
    LibraryHighlight copy = first;
    QCOMPARE(&copy.GetHead(), &first.GetHead());

    copy.SetThumbnail(Frame(2));
    QVERIFY(&copy.GetHead() != &first.GetHead());
    const KVTag firstRecord = first.GetTag();
    const KVTag copyRecord = copy.GetTag();
    QVERIFY(std::memcmp(&firstRecord, &copyRecord, sizeof(KVTag)) == 0);
    QVERIFY2(Distance(first.GetThumbnail(), Frame(1)).IsWithinJpegTolerance(),
             qPrintable(Describe(Distance(first.GetThumbnail(), Frame(1)))));
    QVERIFY2(Distance(copy.GetThumbnail(), Frame(2)).IsWithinJpegTolerance(),
             qPrintable(Describe(Distance(copy.GetThumbnail(), Frame(2)))));
    // The counter-check: the tolerance must be narrow enough to tell the two frames apart, or the
    // checks above would prove nothing.
    QVERIFY(!Distance(copy.GetThumbnail(), Frame(1)).IsWithinJpegTolerance());

    // Changing the first now leaves the copy alone, and a dropped copy takes nothing with it.
    const LibraryHighlight third = first;
    // third shares the record of first at this point, so it is first that must detach now.
    first.SetThumbnail(Frame(3));
    copy = LibraryHighlight();
    QVERIFY(Distance(third.GetThumbnail(), Frame(1)).IsWithinJpegTolerance());
    QVERIFY(Distance(first.GetThumbnail(), Frame(3)).IsWithinJpegTolerance());
    QVERIFY(copy.GetThumbnail().isNull());
}

void TestLibraryHighlight::manyThumbnailsEachReadBackTheirOwn()
{
    // More pictures than the decoded-picture cache holds, read on several threads at once
    // and then again in order: each highlight gives back its own picture.
    const int count = int(Varnesk::LibraryThumbnail::KCacheBytes / Frame(0).sizeInBytes()) + 100;
    const MediaFile media(QStringList{"/lib/a.MP4"}, false);
    // Seeds run from 0 to count - 1 and blockingMapped() keeps their order, so highlights.at(seed)
    // is the one made from Frame(seed).
    QVector<int> seeds(count);
    std::iota(seeds.begin(), seeds.end(), 0);
    // Wrapped in std::function because QtConcurrent reads the return type from the functor's
    // result_type, which a bare lambda lacks.
    const std::function<LibraryHighlight(const int&)> make = [&media](const int& seed) {
        return LibraryHighlight(media, Tag(KId, 0, 1), Frame(seed));
    };
    const QVector<LibraryHighlight> highlights =
        QtConcurrent::blockingMapped<QVector<LibraryHighlight>>(seeds, make);

    // Pool threads add to this count, hence the atomic. QVERIFY inside the lambda would just
    // return from the lambda, so mismatches are counted and compared on the main thread once
    // blockingMap() has finished.
    QAtomicInt wrong;
    const auto check = [&highlights, &wrong](int seed) {
        if (!Distance(highlights.at(seed).GetThumbnail(), Frame(seed)).IsWithinJpegTolerance())
            wrong.fetchAndAddRelaxed(1);
    };
    QtConcurrent::blockingMap(seeds, check);
    QCOMPARE(wrong.loadRelaxed(), 0);
    for (const int seed : qAsConst(seeds))
        check(seed);
    QCOMPARE(wrong.loadRelaxed(), 0);
}

void TestLibraryHighlight::jpegThumbnailsDecodeAsTheyUsedTo_data()
{
    QTest::addColumn<QSize>("jpegSize");
    // Carried as an int and cast back to JpegScaling in the test.
    QTest::addColumn<int>("scaling");
    QTest::addColumn<bool>("square");
    QTest::newRow("camera preview at the grid's height") << QSize(256, 144) << int(LibraryThumbnail::DecodeWhole) << false;
    QTest::newRow("larger preview, scaled") << QSize(640, 360) << int(LibraryThumbnail::DecodeWhole) << false;
    // 333 x 144 / 200 = 239.76: no whole number, so the size foretold before decoding must round
    // as the scaling does.
    QTest::newRow("odd width, scaled") << QSize(333, 200) << int(LibraryThumbnail::DecodeWhole) << false;
    // 256 wide, so the square is cut from x = (256 - 144) / 2 = 56.
    QTest::newRow("highlight square from a preview") << QSize(256, 144) << int(LibraryThumbnail::DecodeWhole) << true;
    // Narrower than 144, so nothing is cut and the thumbnail stays 100 x 144 although a square is
    // asked for.
    QTest::newRow("highlight from a narrow preview") << QSize(100, 144) << int(LibraryThumbnail::DecodeWhole) << true;
    QTest::newRow("EXIF thumbnail, reduced") << QSize(1600, 1200) << int(LibraryThumbnail::DecodeReduced) << false;
    // 1601 x 144 / 1200 = 192.12: the width the decoder gives, not the one scaling would.
    QTest::newRow("EXIF thumbnail, reduced to a fraction") << QSize(1601, 1200) << int(LibraryThumbnail::DecodeReduced)
                                                           << false;
}

void TestLibraryHighlight::jpegThumbnailsDecodeAsTheyUsedTo()
{
    QFETCH(QSize, jpegSize);
    QFETCH(int, scaling);
    QFETCH(bool, square);
    QImage picture(jpegSize, QImage::Format_RGB32);
    // Smooth ramps in red and green with a fine x ^ y pattern in blue: the detail makes a
    // different way of decoding or scaling show up in the exact comparison.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / picture.width(), y * 255 / picture.height(), (x ^ y) & 0xFF));
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, "JPEG", 80));
    }

    // What the grids showed when the decoded picture was kept.
    const QSize reduced(int(qint64(jpegSize.width()) * 144 / jpegSize.height()), 144);
    // An empty QSize asks for the whole picture. The reduced size is used just for pictures taller
    // than 144, so this step does not enlarge one.
    QImage expected = Varnesk::PictureReader(jpeg, "JPEG")
                          .Read(scaling == LibraryThumbnail::DecodeReduced && jpegSize.height() > 144 ? reduced
                                                                                                      : QSize());
    // Leaves the size as it is when the reader already gave 144 lines, as in the reduced rows.
    expected = expected.scaledToHeight(144, Qt::SmoothTransformation);
    if (square && expected.width() >= 144)
        expected = expected.copy((expected.width() - 144) / 2, 0, 144, 144);

    const LibraryThumbnail thumbnail =
        LibraryThumbnail::FromJpeg(jpeg, 144, LibraryThumbnail::JpegScaling(scaling), square);
    QVERIFY(!thumbnail.IsNull());
    QVERIFY(thumbnail.IsCompressed());
    // The JPEG is kept as it came: encoding it again would change the byte count and lose quality.
    QCOMPARE(thumbnail.GetMemoryBytes(), qint64(jpeg.size()));
    // The size is known before the picture is decoded (the grids lay out with it).
    QCOMPARE(thumbnail.GetSize(), expected.size());
    const QImage decoded = thumbnail.GetImage();
    // Equal to the last pixel, with no tolerance: the same bytes have to go through the same
    // decoding, scaling and cutting.
    QCOMPARE(decoded, expected);
    QCOMPARE(thumbnail.GetImage().cacheKey(), decoded.cacheKey());

    // Bytes that are no JPEG make no thumbnail.
    QVERIFY(LibraryThumbnail::FromJpeg(jpeg.left(2), 144, LibraryThumbnail::DecodeWhole).IsNull());
    QVERIFY(LibraryThumbnail::FromJpeg(QByteArray(), 144, LibraryThumbnail::DecodeWhole).IsNull());
}

// Starts a QCoreApplication, so no display is needed: QImage works without one, and the queued
// signal still has its event loop.
QTEST_GUILESS_MAIN(TestLibraryHighlight)
#include "tst_libraryhighlight.moc"
