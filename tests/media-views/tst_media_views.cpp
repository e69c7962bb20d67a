// The media files model under Qt's model tester and its edge cases, and the thumbnail
// delegate's cells painted into images from generated media and checked at chosen pixels.
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "GifFixture.h"
#include "FontUtils.h"
#include "MediaFileModelItem.h"
#include "MediaFilesModel.h"
#include "MediaThumbnailDelegate.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "ThumbnailOverlayPainter.h"
#include "VideoFilesManager.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <QtTest>

#include <cstdlib>
#include <functional>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ExifJpegFixture;
using VarneskTest::GifBytes;

namespace {

// All fixtures go into this one card folder, and the card lives as long as the test object, so
// files of earlier tests are still there. Each test therefore takes photo numbers and file names
// of its own.
const char KFolder[] = "100KVCAM";
const QColor KLime(189, 215, 49);

// Newest footage first.
bool NewestFirst(const MediaFileModelItem& a, const MediaFileModelItem& b)
{
    // Strictly greater, as a sort needs: of two media with one footage time neither comes before
    // the other. One of the model edge cases depends on such ties.
    return a.GetMediaFile().GetFootageDateTime() > b.GetMediaFile().GetFootageDateTime();
}

// Compares channel by channel: with tolerance 8, an expected red of 128 accepts 120 to 136. Alpha
// is not compared, which is why Describe prints it in the failure message.
bool Near(const QColor& actual, const QColor& expected, int tolerance = 6)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
           && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString Describe(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return QString("(%1, %2) is %3 alpha %4").arg(x).arg(y).arg(c.name()).arg(c.alpha());
}

// Reads the rows through the model's public data() in row order, so comparing the result with a
// list checks content and order at once.
QList<MediaFile> MediaOf(const MediaFilesModel& model)
{
    QList<MediaFile> media;
    for (int row = 0; row < model.rowCount(); ++row)
        media << model.data(model.index(row, 0)).value<MediaFileModelItem>().GetMediaFile();
    return media;
}

} // namespace

// Qt Test runs initTestCase first, then the other slots, repeating a slot for the rows its _data
// companion adds. The tests share the card that initTestCase builds and add files to it through
// the helpers below, while models and delegates are made anew within the tests.
class TestMediaViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Model
    void modelUnderTester();
    void libraryInsertKeepsPersistentIndexes();
    void modelEdgeCases_data();
    void modelEdgeCases();
    void dataRoles();

    // Delegate
    void corruptCells_data();
    void corruptCells();
    void seriesCell();
    void seriesOfOnePictureCell();
    void importStates_data();
    void importStates();
    void selectionMark();
    void earlyDateShowsNoDateLine();
    void overlayKeepsTheBottomBand();
    void overlaysDrawnAheadAreThePaintedOnes();
    void textsFitTarget_data();
    void textsFitTarget();

private:
    // A camera photo on the card; number sets its date (10:mm:ss on 14 July 2016) and colour.
    MediaFile Photo(int number, const QString& name = QString(), const QByteArray& date = QByteArray());
    // The same photo as a library media (with an import session).
    MediaFile LibraryPhoto(int number);
    // One picture for each number, which gives it its date and colour as in Photo; letter begins
    // the file names.
    MediaFile Series(const QList<int>& numbers, char letter = 'I');
    // The cell at its size hint, or at the given size.
    QImage Paint(const MediaFileModelItem& item, QStyle::State state = QStyle::State_None, QSize size = QSize());

    // Declared before m_card and so destroyed after it: the directory outlives the card built
    // inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<CameraCardFixture> m_card;
    // Raised by each call of Series, so that two series never share the leading part of their file
    // names.
    int m_seriesCount = 0;
};

void TestMediaViews::initTestCase()
{
    // A failure in this function makes Qt Test skip the tests, which could do nothing without the
    // card.
    QVERIFY(m_dir.isValid());
    m_card = std::make_unique<CameraCardFixture>(m_dir.path());
    // addApplicationFont returns -1 for a font it cannot load. The run then ends here with the
    // path in the message, and not later in pixel comparisons that are hard to read.
    for (const char* path : {":/resources/fonts/Montserrat-Bold.otf", ":/resources/fonts/Montserrat-Regular.otf"})
        QVERIFY2(QFontDatabase::addApplicationFont(path) >= 0, path);
    // A fixed seed gives std::rand the same sequence in every run.
    std::srand(7);
    // QSignalSpy can record only argument types known to the meta-type system, and layoutChanged
    // carries these two.
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
}

MediaFile TestMediaViews::Photo(int number, const QString& name, const QByteArray& date)
{
    // The number is padded to four digits, so 5 gives IMG_0005.JPG. A name of its own lets two
    // photos share a number, and with it date and colour, without sharing a file.
    const QString file = name.isEmpty() ? QString("IMG_%1.JPG").arg(number, 4, 10, QChar('0')) : name;
    ExifJpegFixture photo = CameraCardFixture::CameraPhoto(number);
    // Tests for null, not empty: a caller who passes no date keeps the one that belongs to the
    // number.
    if (!date.isNull())
        photo.dateTimeOriginal = date;
    // QVERIFY returns without a value and cannot stand in a function that returns a MediaFile, so
    // a failed write comes back as an empty media.
    if (!m_card->AddPhoto(KFolder, file, photo))
        return MediaFile();
    return MediaFile(QDir(m_card->Folder(KFolder)).filePath(file));
}

// The file name is built as in Photo, so Photo(2) and LibraryPhoto(2) would mean one file on the
// card. Tests that mix the two kinds give them different numbers.
MediaFile TestMediaViews::LibraryPhoto(int number)
{
    const QString file = QString("IMG_%1.JPG").arg(number, 4, 10, QChar('0'));
    if (!m_card->AddPhoto(KFolder, file, CameraCardFixture::CameraPhoto(number)))
        return MediaFile();
    return MediaFile(QDir(m_card->Folder(KFolder)).filePath(file), true, false, "KV0001234",
                     QString("session-%1").arg(number), "1", "2024-01-01 10:00:00", QDateTime());
}

MediaFile TestMediaViews::Series(const QList<int>& numbers, char letter)
{
    // Raised before anything is written, so a call that fails uses up its number too.
    ++m_seriesCount;
    QStringList paths;
    for (int i = 0; i < numbers.size(); ++i) {
        // Letter, series number in three digits, position in four: the first series of two
        // pictures is I0010001.JPG and I0010002.JPG. The position comes from the loop and not from
        // the photo's number, so the names run on without gaps whatever numbers are passed.
        const QString name =
            QString("%1%2%3.JPG").arg(letter).arg(m_seriesCount, 3, 10, QChar('0')).arg(i + 1, 4, 10, QChar('0'));
        if (!m_card->AddPhoto(KFolder, name, CameraCardFixture::CameraPhoto(numbers.at(i))))
            return MediaFile();
        paths << QDir(m_card->Folder(KFolder)).filePath(name);
    }
    return MediaFile(paths);
}

// Puts the item into a model of one row, since the delegate takes its data from an index. A new
// delegate for each call means no overlay kept from an earlier paint can be reused. Copies of an
// item share one record, so what a paint notes there can be read from the caller's item
// afterwards.
QImage TestMediaViews::Paint(const MediaFileModelItem& item, QStyle::State state, QSize size)
{
    MediaFilesModel model(nullptr);
    model.SetViewData(QList<MediaFileModelItem>{item});
    MediaThumbnailDelegate delegate;
    QStyleOptionViewItem option;
    const QModelIndex index = model.index(0, 0);
    // A default QSize is -1 x -1 and so invalid, which is how a caller asks for the size hint.
    if (!size.isValid())
        size = delegate.sizeHint(option, index);
    option.rect = QRect(QPoint(0, 0), size);
    option.state = state;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    // The image is converted next, so the painter has to be finished with it.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void TestMediaViews::modelUnderTester()
{
    const MediaFile p1 = Photo(1), p3 = Photo(3), p5 = Photo(5), p4 = Photo(4);
    const MediaFile p2 = LibraryPhoto(2), p6 = LibraryPhoto(6);
    MediaFilesModel model(NewestFirst);
    // Attached while the model is still empty, the tester follows each change from the first fill
    // on and reports a broken model rule as a failure of this test. Steps below that have no check
    // of their own are covered by it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A higher number is a later date, so 1, 5, 3 must come out as 5, 3, 1. The three items
    // appended afterwards have to find their places between and before these, card and library
    // photos in one order.
    model.SetViewData(QList<MediaFile>{p1, p5, p3});
    QCOMPARE(MediaOf(model), (QList<MediaFile>{p5, p3, p1}));
    model.AppendItem(MediaFileModelItem(p4));
    model.AppendItem(MediaFileModelItem(p2));
    model.AppendItem(MediaFileModelItem(p6));
    QCOMPARE(MediaOf(model), (QList<MediaFile>{p6, p5, p4, p3, p2, p1}));

    // Takes one row through a whole import, with a repeated state at a new percentage in the
    // middle, for the tester to watch.
    model.UpdateItemImportState(p3, ISImporting, 10);
    model.UpdateItemImportState(p3, ISImporting, 60);
    model.UpdateItemImportState(p3, ISImported, 100);
    model.MediaFileChanged(p5);
    QVERIFY(model.RemoveItem(p4));
    // A second removal of the same media finds nothing and reports false; it must not take out
    // another row.
    QVERIFY(!model.RemoveItem(p4));
    QVERIFY(!model.ContainsItem(p4));
    model.SetViewData(QList<MediaFile>());
    QCOMPARE(model.rowCount(), 0);
    // Filling again after an empty list shows that no rows or lookups are left from before: p1
    // gets its new row, and p6, shown earlier, has no index.
    model.SetViewData(QList<MediaFile>{p2, p1});
    QCOMPARE(MediaOf(model), (QList<MediaFile>{p2, p1}));
    QCOMPARE(model.GetModelIndexForItem(p1).row(), 1);
    QVERIFY(!model.GetModelIndexForItem(p6).isValid());
}

void TestMediaViews::libraryInsertKeepsPersistentIndexes()
{
    const MediaFile older = Photo(11), oldest = Photo(10);
    const MediaFile newest = LibraryPhoto(13), between = LibraryPhoto(12);
    MediaFilesModel model(NewestFirst);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetViewData(QList<MediaFile>{oldest, older});
    // The persistent index stands for what a view holds, such as its current item. It has to
    // follow the photo when rows are inserted above it.
    const QPersistentModelIndex kept = model.GetModelIndexForItem(oldest);
    QCOMPARE(kept.row(), 1);

    QSignalSpy inserted(&model, SIGNAL(rowsInserted(QModelIndex, int, int)));
    QSignalSpy relaid(&model, &QAbstractItemModel::layoutChanged);
    // The list goes from 11, 10 to 13, 11, 10 and then to 13, 12, 11, 10. The insertions are at
    // rows 0 and 1, and the kept index moves from row 1 to 2 and then 3.
    model.AppendItem(MediaFileModelItem(newest));
    model.AppendItem(MediaFileModelItem(between));

    // One row inserted at its place each time, no new layout announced.
    QCOMPARE(inserted.size(), 2);
    // The arguments of rowsInserted are parent, first row and last row, so at(1) is the first row.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(relaid.size(), 0);
    QCOMPARE(kept.row(), 3);
    QCOMPARE(kept.data().value<MediaFileModelItem>().GetMediaFile(), oldest);
}

void TestMediaViews::modelEdgeCases_data()
{
    QTest::addColumn<QString>("edge");
    for (const char* edge :
         {"vanished files are dropped", "equal card media go before the first equal row",
          "the same state twice emits once", "the timer stops after the last importing row",
          "the timer stops after a stale row", "a series without members loses its row",
          "a series with members left is drawn again"}) {
        // The text is both the row's name in the test output and the key by which modelEdgeCases
        // picks its branch. The two must agree word for word, as a text that matches no branch
        // checks nothing.
        QTest::newRow(edge) << QString(edge);
    }
}

void TestMediaViews::modelEdgeCases()
{
    QFETCH(QString, edge);
    MediaFilesModel model(NewestFirst);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
    // The timer is not in the interface the tests use, but it is a child of the model and can be
    // found by type. Without one the cases about stopping would have nothing to look at, so that
    // fails at once.
    auto* timer = model.findChild<QTimer*>();
    QVERIFY(timer);

    if (edge == "vanished files are dropped") {
        const MediaFile kept = Photo(20), gone = Photo(21);
        // The file goes after its MediaFile was made, so the model is handed a media that was good
        // once and has to look at the disk itself.
        QVERIFY(QFile::remove(gone.GetFiles().first()));
        model.SetViewData(QList<MediaFile>{gone, kept});
        QCOMPARE(MediaOf(model), QList<MediaFile>{kept});
        QVERIFY(!model.ContainsItem(gone));
    } else if (edge == "equal card media go before the first equal row") {
        // Three photos with one footage time: the comparator holds them equal.
        const MediaFile first = Photo(22, "IMG_0221.JPG"), second = Photo(22, "IMG_0222.JPG");
        const MediaFile newer = Photo(23), added = Photo(22, "IMG_0223.JPG");
        model.SetViewData(QList<MediaFile>{first, newer});
        // By date the start is newer, first. The second photo goes in at row 1, giving newer,
        // second, first; the added one goes to row 1 again, giving newer, added, second, first.
        model.AppendItem(MediaFileModelItem(second));
        QCOMPARE(MediaOf(model).indexOf(second), 1);
        model.AppendItem(MediaFileModelItem(added));
        QCOMPARE(MediaOf(model).indexOf(added), 1);
        QCOMPARE(MediaOf(model).size(), 4);
    } else if (edge == "the same state twice emits once") {
        const MediaFile photo = Photo(24);
        model.SetViewData(QList<MediaFile>{photo});
        model.UpdateItemImportState(photo, ISQueued, 0);
        model.UpdateItemImportState(photo, ISQueued, 0);
        // One signal for two calls: the repeated state and percentage bring no repaint. The count
        // also shows that filling the model emits no dataChanged.
        QCOMPARE(changed.size(), 1);
    } else if (edge == "the timer stops after the last importing row") {
        const MediaFile a = Photo(25), b = Photo(26);
        model.SetViewData(QList<MediaFile>{a, b});
        model.UpdateItemImportState(a, ISImporting, 5);
        model.UpdateItemImportState(b, ISImporting, 5);
        QVERIFY(timer->isActive());
        // Waits for a real tick, so the timer is seen running and not just marked active. The
        // limit is scaled by the test helper.
        QVERIFY(QSignalSpy(timer, SIGNAL(timeout())).wait(VarneskTest::ScaledMs(1000)));
        model.UpdateItemImportState(a, ISImported, 100);
        // One of two imports has ended, and the other still needs the timer. The second then ends
        // as not imported, which must stop it just as a finished import does.
        QVERIFY(timer->isActive());
        model.UpdateItemImportState(b, ISNotImported, 0);
        QVERIFY(!timer->isActive());
    } else if (edge == "the timer stops after a stale row") {
        const MediaFile a = Photo(27), b = Photo(28);
        model.SetViewData(QList<MediaFile>{a, b});
        // The newer photo is row 0; its number stays in the list after the older row goes.
        model.UpdateItemImportState(a, ISImporting, 5);
        QCOMPARE(model.GetModelIndexForItem(a).row(), 1);
        QVERIFY(model.RemoveItem(a));
        // Removing the row does not stop the timer at once. The importing photo was row 1 and one
        // row is left, so a later tick has to cope with a number past the end and then stop; the
        // QTRY macro runs the event loop to let that tick happen.
        QVERIFY(timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), VarneskTest::ScaledMs(2000));
    } else if (edge == "a series without members loses its row") {
        MediaFile series = Series({30, 31});
        QVERIFY(series.IsPhotoCluster());
        model.SetViewData(QList<MediaFile>{series});
        for (const MediaFile& member : series.GetSubMediaFileList()) {
            QVERIFY(QFile::remove(member.GetFiles().first()));
            series.RemoveSubMediaFile(member);
        }
        // Deleting the files and taking out the members says nothing to the model; this call is
        // what makes it look at the series again and drop the row.
        model.MediaFileChanged(series);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.ContainsItem(series));
    } else if (edge == "a series with members left is drawn again") {
        MediaFile series = Series({32, 33, 34});
        model.SetViewData(QList<MediaFile>{series});
        // The item taken from the row shares its record, so the images set here belong to the row
        // too. When they are null at the end, it was the model that cleared them. Their pixels are
        // never looked at, only whether the images are there.
        MediaFileModelItem item = model.data(model.index(0, 0)).value<MediaFileModelItem>();
        item.SetThumbnail(QImage(8, 8, QImage::Format_RGB32));
        item.SetThumbOverlay(QImage(8, 8, QImage::Format_ARGB32));
        const MediaFile member = series.GetSubMediaFileList().first();
        QVERIFY(QFile::remove(member.GetFiles().first()));
        series.RemoveSubMediaFile(member);
        model.MediaFileChanged(series);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(changed.size(), 1);
        QVERIFY(item.GetThumbnail().isNull());
        QVERIFY(item.GetThumbOverlay().isNull());
    }
}

void TestMediaViews::dataRoles()
{
    const MediaFile photo = Photo(40);
    MediaFilesModel model(nullptr);
    model.SetViewData(QList<MediaFile>{photo});
    const QModelIndex index = model.index(0, 0);
    QCOMPARE(model.data(index, Qt::DisplayRole).value<MediaFileModelItem>().GetMediaFile(), photo);
    QCOMPARE(model.data(index, Qt::SizeHintRole).value<MediaFileModelItem>().GetMediaFile(), photo);
    QVERIFY(!model.data(index, Qt::DecorationRole).isValid());
    QCOMPARE(QMetaType::typeName(qMetaTypeId<MediaFileModelItem>()), "Varnesk::MediaFileModelItem");
    // Copies share one record.
    MediaFileModelItem copy = model.data(index).value<MediaFileModelItem>();
    // Nothing is written back with setData. The change to the copy is visible through the model
    // because both refer to the same record.
    copy.SetImportPercent(42);
    QCOMPARE(model.data(index).value<MediaFileModelItem>().GetImportPercent(), 42);
}

void TestMediaViews::corruptCells_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QByteArray>("photo"); // the photo file's bytes; empty: a plain JPEG
    QTest::addColumn<QSize>("size");
    // The sizes are those of the whole cell: 256 x 144 is 16:9 for a video, 192 x 144 is 4:3 for a
    // photo.
    QTest::newRow("corrupt video") << true << QByteArray() << QSize(256, 144);
    QTest::newRow("corrupt photo") << false << QByteArray() << QSize(192, 144);
    // A few bytes claiming one size and decoding to a huge other: shown as any corrupt photo.
    QTest::newRow("GIF named as a photo") << false << GifBytes(QSize(32256, 256), QRect(6000, 0, 2703, 256))
                                          << QSize(192, 144);
}

void TestMediaViews::corruptCells()
{
    QFETCH(bool, video);
    QFETCH(QByteArray, photo);
    QFETCH(QSize, size);
    const QString folder = m_card->Folder(KFolder);
    QString path;
    if (video) {
        path = QDir(folder).filePath("M0010001.MP4");
        QVERIFY(m_card->AddVideo(KFolder, "M0010001.MP4"));
        QVERIFY(CameraMp4Fixture::HideCodecs(path));
    } else if (!photo.isEmpty()) {
        path = QDir(folder).filePath("IMG_0901.JPG");
        QVERIFY(m_card->AddFile(KFolder, "IMG_0901.JPG", photo));
    } else {
        path = QDir(folder).filePath("IMG_0900.JPG");
        // A sound picture that Qt can decode, yet saved without camera data, and the check below
        // expects it to count as corrupt. The expected cell is red, so the dark cyan must not
        // show.
        QImage plain(40, 30, QImage::Format_RGB32);
        plain.fill(Qt::darkCyan);
        QVERIFY(plain.save(path, "JPG"));
    }
    const MediaFile media(path, true, true);
    QVERIFY(media.IsCorrupt());
    QCOMPARE(media.IsVideo(), video);

    const QImage cell = Paint(MediaFileModelItem(media));
    QCOMPARE(cell.size(), size);
    QVERIFY2(Near(cell.pixelColor(size.width() / 2, 10), Qt::red), qPrintable(Describe(cell, size.width() / 2, 10)));
    // The gradient darkens the bottom strip to half at the edge.
    const int x = size.width() / 2 + 20;
    QVERIFY2(Near(cell.pixelColor(x, size.height() - 60), Qt::red), qPrintable(Describe(cell, x, 84)));
    QVERIFY2(Near(cell.pixelColor(x, size.height() - 1), QColor(128, 0, 0), 8),
             qPrintable(Describe(cell, x, size.height() - 1)));
    const int middle = cell.pixelColor(x, size.height() - 20).red();
    QVERIFY2(middle < 240 && middle > 128, qPrintable(Describe(cell, x, size.height() - 20)));
    // The type icon in the bottom-left corner: white marks on the red.
    bool icon = false;
    // Red has no green in it, and darkening adds none, so a green value above 200 can only come
    // from a white mark. The search covers columns 8 to 39 of the last 32 rows and ends at the
    // first hit.
    for (int y = size.height() - 32; y < size.height() && !icon; ++y)
        for (int ix = 8; ix < 40 && !icon; ++ix)
            icon = cell.pixelColor(ix, y).green() > 200;
    QVERIFY(icon);
}

void TestMediaViews::seriesCell()
{
    const MediaFile series = Series({50, 51});
    const QList<MediaFile> members = series.GetSubMediaFileList();
    QCOMPARE(members.size(), 2);
    // A paint reads no photo: the first shows the placeholder, and the grid's threads load
    // the tiles it names.
    const MediaFileModelItem item(series);
    const QImage waiting = Paint(item);
    QCOMPARE(waiting.size(), QSize(192, 144));
    QCOMPARE(waiting.pixelColor(50, 30), QColor(Qt::darkGray));
    for (const MediaFile& member : members)
        QVERIFY(!member.IsThumbnailLoaded());
    // The first paint has left the names of the two tiles in the item's record. Loading them here
    // takes the part of the grid's threads, and the second paint can then show the pictures.
    QCOMPARE(item.GetClusterTiles().size(), 2);
    MediaThumbnailDelegate::LoadClusterTiles(item.GetClusterTiles());
    const QImage cell = Paint(item);
    QCOMPARE(cell.size(), QSize(192, 144));
    // The hue of a generated photo is its number times 37, modulo 360: 50 gives 1850 and so 50, 51
    // gives 1887 and so 87. JPEG is lossy, hence the wider tolerance of 12, and either picture may
    // be on the left.
    const QColor colours[] = {QColor::fromHsv(50 * 37 % 360, 200, 200), QColor::fromHsv(51 * 37 % 360, 200, 200)};
    const QColor left = cell.pixelColor(50, 30);
    const QColor right = cell.pixelColor(140, 30);
    QVERIFY2((Near(left, colours[0], 12) && Near(right, colours[1], 12))
                 || (Near(left, colours[1], 12) && Near(right, colours[0], 12)),
             qPrintable(Describe(cell, 50, 30) + " " + Describe(cell, 140, 30)));
    QVERIFY2(Near(cell.pixelColor(50, 80), Qt::white), qPrintable(Describe(cell, 50, 80)));
    QVERIFY2(Near(cell.pixelColor(140, 80), Qt::white), qPrintable(Describe(cell, 140, 80)));
    // The frame, the series icon and the number.
    QVERIFY(Near(cell.pixelColor(1, 70), QColor(0x44, 0x44, 0x44)));
    // Counts pixels of lightness below 128. The loops include the last row and column because
    // QRect's bottom() and right() still lie inside the rectangle.
    auto darkIn = [&cell](const QRect& area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += cell.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        return dark;
    };
    QVERIFY(darkIn(QRect(6, 110, 28, 28)) > 40);
    QVERIFY(darkIn(QRect(36, 108, 30, 24)) > 20);
    // The number has to end before column 70; anything longer would leave dark pixels here.
    QVERIFY(darkIn(QRect(70, 108, 40, 24)) == 0);
}

void TestMediaViews::seriesOfOnePictureCell()
{
    // A series of which one picture is left on the card: the other name is listed, its file
    // is gone.
    const MediaFile two = Series({60, 61});
    const QStringList paths = two.GetFiles();
    QCOMPARE(paths.size(), 2);
    // The names were taken before the file goes, so the media made from them next still lists two
    // pictures. It stays a series but has a single member.
    QVERIFY(QFile::remove(paths.last()));
    const MediaFile series(paths);
    QVERIFY(series.IsPhotoCluster());
    QCOMPARE(series.GetSubMediaFileList().size(), 1);
    const MediaFileModelItem item(series);
    MediaThumbnailDelegate::LoadClusterTiles(item.GetClusterTiles());
    const QImage cell = Paint(item);
    QCOMPARE(cell.size(), QSize(192, 144));
    // The picture fills the cell as a single photo's does: no white ground, no frame and no
    // quarter-sized tile.
    const QColor colour = QColor::fromHsv(60 * 37 % 360, 200, 200);
    // The points near the corners would meet a frame or white ground if there were one. (50, 80)
    // and (140, 80) are the two points that are white in the cell of a series of two.
    for (const QPoint& at : {QPoint(3, 3), QPoint(188, 3), QPoint(96, 72), QPoint(3, 100), QPoint(188, 140),
                             QPoint(140, 80), QPoint(50, 80)})
        QVERIFY2(Near(cell.pixelColor(at), colour, 12), qPrintable(Describe(cell, at.x(), at.y())));
}

void TestMediaViews::importStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("barEnd"); // first column without the bar; 0 for none
    // The bar's length is the percentage of the 256 columns: 50 % covers columns 0 to 127, so 128
    // is the first without it.
    QTest::newRow("importing at 50 %") << int(ISImporting) << 50 << 128;
    QTest::newRow("importing at 0 %") << int(ISImporting) << 0 << 0;
    QTest::newRow("importing at 100 %") << int(ISImporting) << 100 << 256;
    QTest::newRow("queued") << int(ISQueued) << 0 << 0;
    QTest::newRow("imported") << int(ISImported) << 100 << 0;
}

void TestMediaViews::importStates()
{
    QFETCH(int, state);
    QFETCH(int, percent);
    QFETCH(int, barEnd);
    MediaFileModelItem item;
    item.SetThumbnail(GetCorruptThumbnail(true));
    // A blank overlay adds nothing to the picture, so the pixels checked come from the red
    // thumbnail, the veil, the bar and the mark.
    QImage clear(256, 144, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    item.SetThumbOverlay(clear);
    item.SetImportState(ImportState(state));
    item.SetImportPercent(percent);

    MediaFilesModel model(nullptr);
    model.SetViewData(QList<MediaFileModelItem>{item});
    MediaThumbnailDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 256, 144);
    QImage cell(256, 144, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    cell = cell.convertToFormat(QImage::Format_ARGB32);

    // Half white over red: red stays at 255, while green and blue rise from 0 to about 128.
    const QColor veiled(255, 128, 128);
    // Rows 0 and 3 are the first and last of the bar, which is 4 pixels high; the check at row 4
    // further down finds the veil again.
    for (int y : {0, 3}) {
        if (barEnd > 0) {
            QVERIFY2(Near(cell.pixelColor(0, y), KLime, 2), qPrintable(Describe(cell, 0, y)));
            QVERIFY2(Near(cell.pixelColor(barEnd - 1, y), KLime, 2), qPrintable(Describe(cell, barEnd - 1, y)));
        }
        // At 100 % the bar ends at 256, which is already outside the image, so there is no free
        // column to read.
        if (barEnd < 256)
            QVERIFY2(Near(cell.pixelColor(barEnd, y), veiled), qPrintable(Describe(cell, barEnd, y)));
    }
    QVERIFY2(Near(cell.pixelColor(10, 4), veiled), qPrintable(Describe(cell, 10, 4)));
    // The import-complete mark, 88 x 88 in the centre.
    const bool mark = Near(cell.pixelColor(128, 72), KLime, 12);
    QCOMPARE(mark, state == ISImported);
    if (state == ISImported) {
        QVERIFY2(Near(cell.pixelColor(84 + 10, 72), KLime, 12), qPrintable(Describe(cell, 94, 72)));
        QVERIFY2(Near(cell.pixelColor(81, 72), veiled), qPrintable(Describe(cell, 81, 72)));
    }
}

void TestMediaViews::selectionMark()
{
    MediaFileModelItem item;
    item.SetThumbnail(GetCorruptThumbnail(true));
    QImage clear(256, 144, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    item.SetThumbOverlay(clear);
    // The two cells differ in the selected state alone, so a difference at the same pixel is the
    // selection mark.
    const QImage selected = Paint(item, QStyle::State_Selected, QSize(256, 144));
    const QImage plain = Paint(item, QStyle::State_None, QSize(256, 144));
    // The 24-pixel check mark centred in the 32-pixel square at (width - 36, 4).
    const QPoint inside(256 - 36 + 16 - 6, 4 + 16 + 6);
    QVERIFY2(Near(selected.pixelColor(inside), KLime, 12), qPrintable(Describe(selected, inside.x(), inside.y())));
    QVERIFY(Near(plain.pixelColor(inside), Qt::red));
    QVERIFY(Near(selected.pixelColor(256 - 36 + 3, 4 + 16), Qt::red));
    QVERIFY(Near(selected.pixelColor(256 - 36 + 16, 4 + 2), Qt::red));
}

void TestMediaViews::earlyDateShowsNoDateLine()
{
    // One thumbnail, three dates: valid, before May 2015, and none (an empty media).
    const MediaFile valid = Photo(60, "IMG_0601.JPG");
    const MediaFile early = Photo(60, "IMG_0602.JPG", "2015:04:30 23:59:00");
    QVERIFY(MediaFile::IsDateValid(valid.GetFootageDateTime()));
    // The early date is read from the file and is a proper date, so it is IsDateValid that refuses
    // it and not a failed parse.
    QVERIFY(early.GetFootageDateTime().isValid());
    QVERIFY(!MediaFile::IsDateValid(early.GetFootageDateTime()));
    MediaFileModelItem withValid(valid), withEarly(early), withNone;
    QVERIFY(!withNone.GetMediaFile().GetFootageDateTime().isValid());
    // With the same thumbnail in the three items, a difference between their cells can only come
    // from what is drawn on top.
    const QImage grey = GetDefaultThumbnail(false);
    for (MediaFileModelItem* item : {&withValid, &withEarly, &withNone})
        item->SetThumbnail(grey);

    // The date line's band: above the type icon and the bottom texts.
    const QRect band(0, 144 - 48, 192, 16);
    const QImage validBand = Paint(withValid).copy(band);
    const QImage earlyBand = Paint(withEarly).copy(band);
    const QImage noneBand = Paint(withNone).copy(band);
    // The early date must look exactly like no date. The next check, that a valid date differs,
    // proves that the band is where the date line is drawn; without it, two empty bands would
    // pass.
    QCOMPARE(earlyBand, noneBand);
    QVERIFY(validBand != noneBand);
}

void TestMediaViews::overlayKeepsTheBottomBand()
{
    // One delegate paints them all, so that no overlay takes the gradient and icons of
    // another type with thumbnails of the same size.
    QVERIFY(m_card->AddVideo(KFolder, "M0010201.MP4"));
    QVERIFY(m_card->AddVideo(KFolder, "M0010202.MP4", CameraCardFixture::VideoOptions("slow_motion")));
    const MediaFile video(QDir(m_card->Folder(KFolder)).filePath("M0010201.MP4"));
    const MediaFile slowMotion(QDir(m_card->Folder(KFolder)).filePath("M0010202.MP4"));
    QCOMPARE(video.GetType(), MFTVideo);
    QCOMPARE(slowMotion.GetType(), MFTSlowMotion);
    QVERIFY(MediaFile::IsDateValid(video.GetFootageDateTime()));
    // Makes sure that the highlights text is really part of the comparison below.
    QVERIFY(video.GetHighlightsCount() > 0);
    const MediaFile photo = Photo(70);
    const MediaFile undated = Photo(71, "IMG_0711.JPG", "2015:04:30 23:59:00");
    // Types and sizes are mixed, and a second photo comes last, after the overlays of other types
    // have been drawn and kept.
    const QList<MediaFile> media{video, photo, slowMotion, undated, Photo(72)};
    MediaFilesModel model(nullptr);
    model.SetViewData(media);
    MediaThumbnailDelegate delegate;

    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        MediaFileModelItem item = index.data().value<MediaFileModelItem>();
        const MediaFile file = item.GetMediaFile();
        // Decoded first, as the grid's threads do before a cell shows its picture.
        const QImage thumbnail = item.GetThumbnail();
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, index));
        QImage cell(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        cell.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is compared; the blocks further
            // down do the same.
            QPainter painter(&cell);
            delegate.paint(&painter, option, index);
        }

        // The same cell with an overlay of the thumbnail's full size, drawn in one go.
        QImage overlay(thumbnail.size(), QImage::Format_ARGB32_Premultiplied);
        overlay.fill(Qt::transparent);
        {
            ThumbnailOverlayPainter painter(&overlay);
            painter.DrawGradient();
            painter.DrawMediaTypeImage(MediaThumbnailDelegate::GetMediaTypeImage(file.GetType()));
            const QFont dateFont = FontUtils::GetDefaultFont(Font::Regular, 12);
            // The same rule as in the cell: no date line for a date that is not valid, which here
            // is the photo from April 2015.
            if (MediaFile::IsDateValid(file.GetFootageDateTime()))
                painter.DrawDateTime(file.GetFootageDateTime(), dateFont, QFontMetrics(dateFont),
                                     FontUtils::GetDefaultFont(Font::Regular, 8));
            if (file.GetType() != MFTPhoto) {
                const QFont large = FontUtils::GetDefaultFont(Font::Bold, 24);
                // Rounds to the nearest whole number, with halves going up: 12.4 becomes 12 and
                // 12.5 becomes 13.
                painter.DrawDuration(quint64(std::floor(double(file.GetDuration()) + 0.5)), large,
                                     QFontMetrics(large), FontUtils::GetDefaultFont(Font::Bold, 15));
                painter.DrawHighlightsCount(file.GetHighlightsCount(), MediaThumbnailDelegate::sOverlayHighlights,
                                            large, QFontMetrics(large));
            }
            // Has to come after the Draw calls for the texts, which reach the image only now.
            painter.ApplyTextOverlay();
        }
        QImage expected(cell.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, thumbnail);
            painter.drawImage(0, 0, overlay);
        }
        // Compared pixel for pixel without a tolerance: painting with the kept band must give the
        // same result as painting with an overlay of full size.
        QVERIFY2(cell == expected, qPrintable(file.ToString()));

        // The delegate keeps the band the overlay draws on, not the whole thumbnail; the row
        // keeps none.
        QVERIFY(index.data().value<MediaFileModelItem>().GetThumbOverlay().isNull());
        const QImage kept = delegate.Overlay(file, thumbnail.size());
        QCOMPARE(kept.width(), thumbnail.width());
        QVERIFY2(kept.height() >= 54 && kept.height() < thumbnail.height(), qPrintable(QString::number(kept.height())));
        // Splits the full overlay at the top of the kept band. The rows above must be transparent,
        // so nothing was cut off, and the rows below must equal the band. With 144 rows and a band
        // of 54, that is 90 clear rows.
        QImage clear(overlay.width(), overlay.height() - kept.height(), QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QCOMPARE(overlay.copy(0, 0, clear.width(), clear.height()), clear);
        QCOMPARE(overlay.copy(0, overlay.height() - kept.height(), overlay.width(), kept.height()), kept);
    }
}

// The overlays of rows about to scroll in are drawn on other threads with fonts of their own:
// the same pixels as those the main thread draws, taken by the next paints and not again.
void TestMediaViews::overlaysDrawnAheadAreThePaintedOnes()
{
    QVERIFY(m_card->AddVideo(KFolder, "M0010301.MP4"));
    QVERIFY(m_card->AddVideo(KFolder, "M0010302.MP4", CameraCardFixture::VideoOptions("time_lapse")));
    const QList<MediaFile> media{MediaFile(QDir(m_card->Folder(KFolder)).filePath("M0010301.MP4")),
                                 MediaFile(QDir(m_card->Folder(KFolder)).filePath("M0010302.MP4")), Photo(73),
                                 Photo(74, "IMG_0741.JPG", "2015:04:30 23:59:00")};
    MediaThumbnailDelegate ahead;
    const QVector<MediaThumbnailDelegate::OverlayContent> overlays = ahead.OverlaysToDrawAhead(media);
    // The four media differ in type or date and nothing has been drawn yet, so an overlay is asked
    // for each.
    QCOMPARE(overlays.size(), media.size());
    // Shared ownership lets the flag live as long as the drawing functions that hold it. It stays
    // false here, so both shares run to their end.
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    QList<QFuture<void>> drawing;
    for (int share = 0; share < 2; ++share)
        drawing << QtConcurrent::run(ahead.DrawingAhead(overlays, share, 2, stop));
    // Both shares must be done before the delegate is asked what is left, and before it goes out
    // of scope.
    for (QFuture<void>& future : drawing)
        future.waitForFinished();
    // All drawn and kept: none is asked for again.
    QVERIFY(ahead.OverlaysToDrawAhead(media).isEmpty());

    // A delegate that knows nothing of the first one has to draw its overlays here on the main
    // thread, which gives the comparison its other side.
    MediaThumbnailDelegate here;
    for (const MediaFile& file : media) {
        const QSize size = file.GetThumbnail().size();
        QCOMPARE(ahead.Overlay(file, size), here.Overlay(file, size));
    }
}

void TestMediaViews::textsFitTarget_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fits");
    QTest::newRow("the grid's font in the band") << 32 << 54 << true;
    QTest::newRow("a tall font in the band") << 64 << 54 << false;
    QTest::newRow("a tall font in the whole thumbnail") << 64 << 144 << true;
}

void TestMediaViews::textsFitTarget()
{
    QFETCH(int, pixelSize);
    QFETCH(int, height);
    QFETCH(bool, fits);
    QFont font = FontUtils::GetDefaultFont(Font::Bold, 24);
    // Sets the height in pixels in place of the default font's own size, so the result does not
    // depend on the screen's resolution.
    font.setPixelSize(pixelSize);
    QImage target(256, height, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    // copy() makes an image with pixels of its own, which stays blank while the painter works on
    // the target.
    const QImage clear = target.copy();
    ThumbnailOverlayPainter painter(&target);
    // With no text added yet there is nothing that could be too tall, so a false answer later
    // comes from the duration.
    QVERIFY(painter.TextsFitTarget());
    painter.DrawDuration(3725, font, QFontMetrics(font), font);
    // The answer is known before a pixel is written, so a caller can still change to a taller
    // target. A text that does not fit is drawn all the same when applied, as the last check shows
    // for the false row too.
    QCOMPARE(painter.TextsFitTarget(), fits);
    // The texts appear when applied, and only then.
    QCOMPARE(target, clear);
    painter.ApplyTextOverlay();
    painter.end();
    QVERIFY(target != clear);
}

int main(int argc, char* argv[])
{
    // Created before the application and so destroyed after it, which keeps the environment in
    // place for the application's whole life.
    VarneskTest::TestEnvironment environment;
    QApplication app(argc, argv);
    VideoFilesManager::Instance();
    TestMediaViews test;
    // qExec returns 0 when the tests pass. The result is kept and not returned at once, so that
    // the manager is released while the application still exists.
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_media_views.moc"
