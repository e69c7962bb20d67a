// The library's highlight value: validity, shared data and detaching.
#include "LibraryHighlight.h"

#include "CameraCardFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace Varnesk;

namespace {

KVTag Tag(const QUuid& id, float start, float end)
{
    KVTag tag;
    if (!id.isNull())
        std::memcpy(tag.uuid, id.toRfc4122().constData(), UUID_SIZE);
    tag.type = 2;
    tag.start = start;
    tag.end = end;
    tag.reserved[0] = 0x5a;
    return tag;
}

QImage Filled(Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

const QUuid KId("{0f6a3b2c-1d4e-4f50-8a61-72b3c4d5e6f7}");

} // namespace

class TestLibraryHighlight : public QObject
{
    Q_OBJECT

private slots:
    void defaultHighlightIsEmptyAndInvalid();
    void validity_data();
    void validity();
    void copiesShareUntilThumbnailChanges();
    void filepathIsTheFirstSortedPath();
    void travelsThroughQueuedSignals();
};

void TestLibraryHighlight::defaultHighlightIsEmptyAndInvalid()
{
    const LibraryHighlight highlight;
    QVERIFY(!highlight.IsValid());
    QVERIFY(highlight.GetFilepath().isNull());
    QVERIFY(highlight.GetThumbnail().isNull());
    const QByteArray zeros(int(sizeof(KVTag)), '\0');
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&highlight.GetTag()), int(sizeof(KVTag))), zeros);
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
    QTest::newRow("path, id, end after start") << "/lib/a.MP4" << KId << 1.0f << 2.0f << true;
    QTest::newRow("start equals end") << "/lib/a.MP4" << KId << 2.0f << 2.0f << false;
    QTest::newRow("end before start") << "/lib/a.MP4" << KId << 3.0f << 2.0f << false;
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
    QCOMPARE(LibraryHighlight(media, Tag(id, start, end), QImage()).IsValid(), valid);
}

void TestLibraryHighlight::copiesShareUntilThumbnailChanges()
{
    const MediaFile media(QStringList{"/lib/a.MP4"}, false);
    const KVTag tag = Tag(KId, 1.0f, 2.0f);
    LibraryHighlight first(media, tag, Filled(Qt::red));
    LibraryHighlight copy = first;
    QCOMPARE(&copy.GetTag(), &first.GetTag());  // one shared record

    copy.SetThumbnail(Filled(Qt::blue));
    QCOMPARE(first.GetThumbnail().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(copy.GetThumbnail().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(std::memcmp(&first.GetTag(), &copy.GetTag(), sizeof(KVTag)) == 0);
    QVERIFY(std::memcmp(&first.GetTag(), &tag, sizeof(KVTag)) == 0);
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
    void OnLoaded(const MediaFile& media, const LibraryHighlight::List& highlights)
    {
        received = highlights;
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
    QVERIFY(connect(&sender, SIGNAL(Loaded(MediaFile,LibraryHighlight::List)), &receiver,
                    SLOT(OnLoaded(MediaFile,LibraryHighlight::List)), Qt::QueuedConnection));
    const MediaFile media(QStringList{"/lib/a.MP4"}, false);
    QThreadPool::globalInstance()->start([&sender, media]() {
        emit sender.Loaded(media, {LibraryHighlight(media, Tag(KId, 1, 2), Filled(Qt::red))});
    });
    QTRY_COMPARE(receiver.received.size(), 1);
    QCOMPARE(receiver.path, QString("/lib/a.MP4"));
    QVERIFY(receiver.received.first().IsValid());
    QCOMPARE(QMetaType::type("LibraryHighlight"), LibraryHighlight::_metaTypeId);
}

QTEST_GUILESS_MAIN(TestLibraryHighlight)
#include "tst_libraryhighlight.moc"
