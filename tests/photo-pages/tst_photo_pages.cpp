// The photo page and the photo series page: what they show, their keys and buttons inside
// the main window, their strip, deletion and the loading of the strip's thumbnails.
#include "CameraCardFixture.h"
#include "FolderDiskWindow.h"
#include "FullScreenablePhotoPreview.h"
#include "MainWindow.h"
#include "MediaFileModelItem.h"
#include "MediaFilesModel.h"
#include "OstrelMorvelApp.h"
#include "PhotoClusterListDelegate.h"
#include "PhotoClusterListView.h"
#include "PhotoClusterView.h"
#include "PhotoPreviewWidget.h"
#include "PhotoView.h"
#include "RegisteredUser.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::ExifJpegFixture;

namespace {

// Opens single-photo and series pages over JPEGs generated on a fake camera card and compares
// their texts, picture, strip and signals with what was written there. One main window and one
// card are set up before the first test and shared by those that follow, so a test has to leave
// both as it found them, apart from added files. Pages that need back navigation are pushed into
// the window and held by a QPointer, which turns null once the popped page is deleted. The other
// pages stand alone on the stack of their test.
const char KFolder[] = "100KVCAM";

// The resident memory of this process in bytes.
qint64 ResidentBytes()
{
    // Linux only: the kernel writes this text afresh at each opening. A file that cannot be
    // opened, or one without the VmRSS line, gives -1, which the caller rules out with its check
    // for a value above 0.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // A line such as "VmRSS:   51200 kB" loses its first 6 characters and the padding, and the
    // first word, 51200, times 1024 gives 52428800 bytes.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// A JPEG whose frame header claims the given size; what follows is a small picture's data.
QByteArray JpegClaiming(quint16 width, quint16 height)
{
    // The real picture stays at 64 x 48, so the file is small whatever size the header claims.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    // FF C0 marks the frame header of a baseline JPEG. Without it there is nothing to patch, and
    // the empty result tells the caller so.
    const int frame = bytes.indexOf("\xFF\xC0");
    if (frame < 0)
        return QByteArray();
    // Marker, length (2), precision (1), then height and width, big-endian.
    bytes[frame + 5] = char(height >> 8);
    // Each number is split into its high and low byte: a height of 480 is 0x01E0, stored as 01 and
    // then E0. At 65535 all four bytes become FF.
    bytes[frame + 6] = char(height & 0xFF);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xFF);
    return bytes;
}

// A camera photo of 640 x 480 pixels in its own colour.
ExifJpegFixture Photo(int number)
{
    // The hue moves 37 degrees per number, so neighbours in a strip differ clearly: photo 5 gets
    // hue 185, photo 6 gets 222, and photo 10 wraps round from 370 to 10.
    ExifJpegFixture photo = CameraCardFixture::CameraPhoto(number);
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(number * 37 % 360, 160, 220));
    photo.picture = picture;
    return photo;
}

// With VARNESK_LOOK_DIR set: the window's picture there, and on an X display the whole
// screen as xwd writes it.
void SaveLook(QWidget* widget, const QString& name)
{
    // Without the variable this returns before it waits for anything, so an ordinary run loses no
    // time here.
    const QString folder = qEnvironmentVariable("VARNESK_LOOK_DIR");
    if (folder.isEmpty())
        return;
    // A window that is not on the screen yet would give an empty or half-drawn picture, so the
    // picture is dropped if the window does not appear.
    if (!QTest::qWaitForWindowExposed(widget->window()))
        return;
    QCoreApplication::processEvents();
    widget->window()->grab().save(QDir(folder).filePath(name + ".png"));
    const QString display = qEnvironmentVariable("DISPLAY");
    if (QGuiApplication::platformName() == "xcb" && !display.isEmpty())
        VarneskTest::RunProcess("xwd", {"-root", "-display", display, "-out", QDir(folder).filePath(name + ".xwd")});
}

} // namespace

// The slots run in the order they are declared here, all on the same window and card.
class TestPhotoPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void photoTitle_data();
    void photoTitle();
    void photoPageKeys();
    void unreadablePhotoOpensEmpty();
    void outsizedPhotoOpensAtOnce();

    void seriesStrip_data();
    void seriesStrip();
    void seriesDateInTheInterfaceLanguage_data();
    void seriesDateInTheInterfaceLanguage();
    void arrowsStopAtBothEnds();
    void deletingTheOnlyPhoto();
    void failedDeleteChangesNothing();
    void leavingWhileThumbnailsLoad();
    void placeholderBeforeThumbnails();
    void lookAtCardFixture();

private:
    // Writes one photo into the card's folder and returns its full path, or an empty string if the
    // card could not take it.
    QString AddPhoto(const QString& name, int number);
    MediaFile AddSeries(char letter, int count);

    std::unique_ptr<MainWindow> m_window;
    // Declared before the card that lives in it: members are destroyed in reverse order, so the
    // folder is removed after the card object has gone.
    QTemporaryDir m_dir;
    std::unique_ptr<CameraCardFixture> m_card;
    // Counts the series made so far and goes into their file names, so two tests never write the
    // same series file.
    int m_series = 0;
};

void TestPhotoPages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_card = std::make_unique<CameraCardFixture>(m_dir.path());
    // A fixed seed makes rand() give the same sequence in every run.
    std::srand(11);
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    VarneskTest::ShowAsRegisteredUser(*m_window);
    // The view has to exist before the next line asks it for its name, since that line would
    // otherwise call through a null pointer.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->getCurrentContentView() != nullptr, VarneskTest::ScaledMs(20000));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->getCurrentContentView()->GetViewName(), QString("Videos"), VarneskTest::ScaledMs(20000));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->resize(1280, 800);
}

// The window and its pages go first. Waiting for the thread pool afterwards keeps jobs that are
// still running from outliving the test object and the application.
void TestPhotoPages::cleanupTestCase()
{
    m_window->close();
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
}

QString TestPhotoPages::AddPhoto(const QString& name, int number)
{
    if (!m_card->AddPhoto(KFolder, name, Photo(number)))
        return QString();
    return QDir(m_card->Folder(KFolder)).filePath(name);
}

MediaFile TestPhotoPages::AddSeries(char letter, int count)
{
    // The second photo of the first series, with letter C, is named C0010002.JPG: the letter,
    // three digits for the series, four for the photo. Names therefore sort in shooting order, and
    // lookAtCardFixture() relies on the same layout to tell series apart.
    ++m_series;
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString name =
            QString("%1%2%3.JPG").arg(letter).arg(m_series, 3, 10, QChar('0')).arg(i, 4, 10, QChar('0'));
        paths << AddPhoto(name, m_series * 20 + i);
    }
    return MediaFile(paths, true, true);
}

void TestPhotoPages::photoTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("up to the first dot") << "holiday.view.jpg" << "HOLIDAY";
    // A file name cannot hold "/", so no closing tag: markup that a rich-text label would
    // still render.
    QTest::newRow("markup stays text") << "<b>x<b>.jpg" << "<B>X<B>";
    QTest::newRow("picture markup stays text") << "<img src=x>.jpg" << "<IMG SRC=X>";
}

void TestPhotoPages::photoTitle()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    const QString path = AddPhoto(name, 3);
    QVERIFY(!path.isEmpty());
    // A page of its own, not pushed into the window: its title is set by the constructor and needs
    // no event loop.
    PhotoView page(path);
    auto* label = page.findChild<QLabel*>("labelFileName");
    QVERIFY(label);
    QCOMPARE(label->text(), title);
    // Checked besides the text, because a label left to detect the format itself could take the
    // markup for rich text while text() still returned the same string.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(page.GetViewName(), QString("Photo"));
    QVERIFY(page.DeleteAfterPop());
    QVERIFY(!page.IsInterruptAllowed());
    QVERIFY(label->styleSheet().contains("font-size: 18pt;"));
}

void TestPhotoPages::photoPageKeys()
{
    const QString path = AddPhoto("IMG_0101.JPG", 5);
    ContentView* below = m_window->getCurrentContentView();
    // The window deletes the page after it is popped, so a plain pointer would dangle in the last
    // check.
    QPointer<PhotoView> page = new PhotoView(path);
    m_window->PushContentView(page);
    QCOMPARE(m_window->getCurrentContentView(), page.data());
    // The picture may arrive after the page does, hence the retry. ReturnByValue gives a null
    // pixmap, not a null pointer, while there is none.
    QTRY_VERIFY(!page->findChild<PhotoPreviewWidget*>()->pixmap(Qt::ReturnByValue).isNull());
    SaveLook(page, "photo-page");

    // With Ctrl held the key must not leave the page; only the bare Backspace further down goes
    // back.
    QTest::keyClick(page, Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(m_window->getCurrentContentView(), page.data());

    // The view below is current again as soon as the key is handled, whereas the page is deleted
    // later from the event loop, so that check has to retry.
    QTest::keyClick(page, Qt::Key_Backspace);
    QCOMPARE(m_window->getCurrentContentView(), below);
    QTRY_VERIFY(page.isNull());
}

void TestPhotoPages::unreadablePhotoOpensEmpty()
{
    const QString path = QDir(m_card->Folder(KFolder)).filePath("IMG_0102.JPG");
    // The name promises a JPEG but the content cannot be decoded. The page must still open, with
    // its title and without a picture.
    QVERIFY(m_card->AddFile(KFolder, "IMG_0102.JPG", "not a picture"));
    PhotoView page(path);
    QVERIFY(page.findChild<PhotoPreviewWidget*>()->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(page.findChild<QLabel*>("labelFileName")->text(), QString("IMG_0102"));
}

void TestPhotoPages::outsizedPhotoOpensAtOnce()
{
    // Decoded at the claimed size with 4 bytes a pixel, this would take 65535 x 65535 x 4 bytes,
    // about 16 GiB, so any attempt to allocate it breaks the limits below.
    const QByteArray claim = JpegClaiming(65535, 65535);
    QVERIFY(!claim.isEmpty());
    QVERIFY(m_card->AddFile(KFolder, "IMG_0103.JPG", claim));
    const QString path = QDir(m_card->Folder(KFolder)).filePath("IMG_0103.JPG");
    // Taken after the file is built, so the encoder's own memory is not counted as growth.
    const qint64 before = ResidentBytes();
    QVERIFY(before > 0);
    QElapsedTimer clock;
    clock.start();
    {
        PhotoView page(path);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Measured while the page still lives and is on screen. The limit of 64 MiB leaves room
        // for ordinary window buffers.
        const qint64 grown = ResidentBytes() - before;
        QVERIFY2(grown < 64 * 1024 * 1024, qPrintable(QString("grew by %1 bytes").arg(grown)));
    }
    // The page is destroyed at the end of the block above, so the time covers opening, showing and
    // closing it.
    QVERIFY2(clock.elapsed() < VarneskTest::ScaledMs(2000), qPrintable(QString("took %1 ms").arg(clock.elapsed())));
}

void TestPhotoPages::seriesStrip_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("wrapping");
    QTest::newRow("burst: one scrolling row") << 'I' << 112 << false;
    QTest::newRow("continuous: wrapping grid") << 'C' << 270 << true;
}

void TestPhotoPages::seriesStrip()
{
    QFETCH(char, letter);
    QFETCH(int, height);
    QFETCH(bool, wrapping);
    // Taking 96 pixels a cell, 14 photos need 1344 pixels, more than the 1280 the window was
    // given, so the grid has to wrap, while 5 need 480 and fit in one row.
    const MediaFile series = AddSeries(letter, letter == 'I' ? 5 : 14);
    QVERIFY(series.IsPhotoCluster());
    QPointer<PhotoClusterView> page = new PhotoClusterView(series);
    m_window->PushContentView(page);
    auto* strip = page->findChild<PhotoClusterListView*>("photoListView");
    QVERIFY(strip);
    QCOMPARE(page->findChild<QWidget*>("listWidget")->height(), height);
    QCOMPARE(strip->isWrapping(), wrapping);
    QCOMPARE(strip->horizontalScrollBarPolicy(), wrapping ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QCOMPARE(strip->verticalScrollBarPolicy(), wrapping ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    QCOMPARE(strip->Count(), letter == 'I' ? 5 : 14);
    QCOMPARE(strip->GetSelectedMediaFile(), series.GetSubMediaFileList().first());
    // The expected text is built with the default locale, so this holds whatever language the test
    // machine uses.
    QCOMPARE(page->findChild<QLabel*>("dateLabel")->text(), QLocale().toString(series.GetFootageDateTime(), "d MMM yyyy"));
    QVERIFY(!page->findChild<PhotoPreviewWidget*>()->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(page->GetViewName(), QString("PhotoCluster"));
    QVERIFY(page->IsInterruptAllowed());
    // Every strip photo in one row, or wrapped below the first.
    const QModelIndex last = strip->model()->index(strip->Count() - 1, 0);
    // A view lays its items out later than it receives them, and until then their rectangles are
    // invalid and say nothing about rows.
    QTRY_VERIFY(strip->visualRect(last).isValid());
    QCOMPARE(strip->visualRect(last).top() > strip->visualRect(strip->model()->index(0, 0)).top(), wrapping);
    SaveLook(page, letter == 'I' ? "burst-page" : "continuous-page");

    // The page is popped here and deleted from the event loop, so the shared window is back at its
    // own view for the next test.
    page->GoBack();
    QTRY_VERIFY(page.isNull());
}

void TestPhotoPages::seriesDateInTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    // The fixture's photos are from 14 July 2016.
    QTest::newRow("German") << "de_DE" << "14 Juli 2016";
    QTest::newRow("French") << "fr_FR" << "14 juil. 2016";
    QTest::newRow("English") << "en_GB" << "14 Jul 2016";
}

void TestPhotoPages::seriesDateInTheInterfaceLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, date);
    // The program sets the chosen interface language as the default locale at its start;
    // the system's stays what it is.
    const QLocale before;
    // The page is built while this locale is in force. The default is put back before the text is
    // read, so the test also requires that the date was formed in the constructor.
    QLocale::setDefault(QLocale(locale));
    const MediaFile series = AddSeries('I', 2);
    PhotoClusterView page(series);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the foreign locale to the tests that follow.
    QLocale::setDefault(before);
    QCOMPARE(page.findChild<QLabel*>("dateLabel")->text(), date);
}

void TestPhotoPages::arrowsStopAtBothEnds()
{
    const MediaFile series = AddSeries('I', 3);
    PhotoClusterView page(series);
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* strip = page.findChild<PhotoClusterListView*>();
    const QList<MediaFile> photos = series.GetSubMediaFileList();
    QCOMPARE(strip->currentIndex().row(), 0);
    // Left on the first photo stays at row 0, and the third Right further down stays at row 2: the
    // selection does not wrap round from one end to the other.
    QTest::keyClick(strip, Qt::Key_Left);
    QCOMPARE(strip->currentIndex().row(), 0);
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(strip->GetSelectedMediaFile(), photos.at(2));
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(strip->currentIndex().row(), 2);
    QCOMPARE(strip->GetSelectedMediaFile(), photos.at(2));
    QTest::keyClick(strip, Qt::Key_Left);
    QCOMPARE(strip->GetSelectedMediaFile(), photos.at(1));
}

void TestPhotoPages::deletingTheOnlyPhoto()
{
    // A series of two whose first photo is already gone: the strip shows one.
    MediaFile series = AddSeries('C', 2);
    const QList<MediaFile> photos = series.GetSubMediaFileList();
    QVERIFY(QFile::remove(photos.at(0).GetFiles().first()));
    MediaFilesModel grid(nullptr);
    // Stands in for the grid the series was opened from, with the series as its one row.
    grid.SetViewData(QList<MediaFile>{series});
    QCOMPARE(grid.rowCount(), 1);

    QPointer<PhotoClusterView> page = new PhotoClusterView(series);
    // Connected by the text of the signatures, so the argument type must be spelled as in the
    // declarations. A mismatch shows only as a warning at run time, and the row would then stay.
    connect(page, SIGNAL(PhotoClusterMediaChanged(MediaFile)), &grid, SLOT(MediaFileChanged(MediaFile)));
    QSignalSpy changed(page, SIGNAL(PhotoClusterMediaChanged(MediaFile)));
    m_window->PushContentView(page);
    auto* strip = page->findChild<PhotoClusterListView*>();
    QCOMPARE(strip->Count(), 1);
    // The checks after the click do not wait, so the file, the signal and the grid's row must all
    // be dealt with before click() returns.
    page->findChild<QPushButton*>("deleteButton")->click();

    QVERIFY(!QFile::exists(photos.at(1).GetFiles().first()));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(grid.rowCount(), 0);
    QTRY_VERIFY(page.isNull());
}

void TestPhotoPages::failedDeleteChangesNothing()
{
    const MediaFile series = AddSeries('I', 2);
    const QString path = series.GetSubMediaFileList().first().GetFiles().first();
    QTemporaryDir lock;
    if (geteuid() != 0) {
        // Removing a file needs write permission on its folder, not on the file itself, so it is
        // the folder that is made read-only.
        QVERIFY(chmod(QFileInfo(path).absolutePath().toLocal8Bit().constData(), 0555) == 0);
    } else {
        // The superuser deletes from read-only folders: a folder in the photo's place
        // cannot be removed as a file.
        QVERIFY(QFile::remove(path));
        // The inner folder keeps the outer one from being empty, so even a call that removes empty
        // folders would fail on it.
        QVERIFY(QDir().mkpath(path + "/inside"));
    }
    PhotoClusterView page(series);
    QSignalSpy changed(&page, SIGNAL(PhotoClusterMediaChanged(MediaFile)));
    QSignalSpy back(&page, SIGNAL(Back(ContentView*)));
    auto* strip = page.findChild<PhotoClusterListView*>();
    QCOMPARE(strip->Count(), 2);
    page.findChild<QPushButton*>("deleteButton")->click();
    // Undone before the checks, since the folder is shared and a failing check would return and
    // leave it locked or blocked for the later tests.
    if (geteuid() != 0)
        chmod(QFileInfo(path).absolutePath().toLocal8Bit().constData(), 0755);
    else
        QDir(path).removeRecursively();
    // Neither a change nor a way back may be announced, and both the strip and the series keep
    // their two photos.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(back.size(), 0);
    QCOMPARE(strip->Count(), 2);
    QCOMPARE(series.GetSubMediaFileList().size(), 2);
}

void TestPhotoPages::leavingWhileThumbnailsLoad()
{
    const MediaFile series = AddSeries('C', 60);
    // Each page is deleted as soon as it is built, while loads for its 60 photos can still be
    // waiting or running. Five rounds give different timings a chance.
    for (int round = 0; round < 5; ++round) {
        auto* page = new PhotoClusterView(series);
        delete page;
        // Every load ended before the page went, and it released what they held.
        for (const MediaFile& photo : series.GetSubMediaFileList())
            QVERIFY(photo.GetThumbnail().isNull());
    }
    // A page left open loads them all.
    PhotoClusterView page(series);
    auto* strip = page.findChild<PhotoClusterListView*>();
    QVERIFY(strip);
    QTRY_VERIFY(!series.GetSubMediaFileList().last().GetThumbnail().isNull());
}

void TestPhotoPages::placeholderBeforeThumbnails()
{
    const MediaFile series = AddSeries('I', 2);
    MediaFile photo = series.GetSubMediaFileList().first();
    QVERIFY(photo.GetThumbnail().isNull());
    MediaFilesModel model(nullptr);
    model.SetViewData(QList<MediaFile>{photo});
    PhotoClusterListDelegate delegate;
    QStyleOptionViewItem option;
    // The cell the delegate is given; the numbers 96 and 72 in the checks below come from here.
    option.rect = QRect(0, 0, 96, 72);
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(96, 72));
    // Painted on a larger canvas: the cell must not reach past its 96 x 72.
    auto paint = [&](QStyle::State state) {
        option.state = state;
        QImage canvas(200, 160, QImage::Format_ARGB32);
        // A clear background makes every painted pixel stand out by its alpha, which is what
        // paintedOutside looks for.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        delegate.paint(&painter, option, model.index(0, 0));
        return canvas;
    };
    const auto paintedOutside = [](const QImage& canvas) {
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if ((x >= 96 || y >= 72) && qAlpha(canvas.pixel(x, y)) != 0)
                    return true;
        return false;
    };
    const QImage before = paint(QStyle::State_None);
    // The first and the last pixel of the cell, so the grey must fill it from corner to corner.
    QCOMPARE(before.pixelColor(0, 0), QColor(Qt::darkGray));
    QCOMPARE(before.pixelColor(95, 71), QColor(Qt::darkGray));
    QVERIFY(!paintedOutside(before));
    // Loaded through this copy, not through the one in the model. The checks below pass only if
    // both share one thumbnail.
    photo.LoadThumbnail();
    QCOMPARE(photo.GetThumbnail().height(), 144);
    // Unselected and selected, each scaled into the cell.
    for (QStyle::State state : {QStyle::State_None, QStyle::State_Selected, QStyle::State_None}) {
        const QImage after = paint(state);
        QVERIFY(after.pixelColor(20, 20) != QColor(Qt::darkGray));
        QVERIFY2(!paintedOutside(after), state == QStyle::State_None ? "unselected" : "selected");
    }
    const QImage cell = paint(QStyle::State_None).copy(0, 0, 96, 72);
    // The thumbnail is 144 high, twice the cell, so the delegate's result is compared with a
    // smooth scaling to half size, at the middle of the cell.
    const QImage expected = photo.GetThumbnail().scaledToHeight(72, Qt::SmoothTransformation);
    QCOMPARE(cell.pixelColor(48, 36), expected.pixelColor(48, 36));
}

// Manual check: VARNESK_LOOK_CARD names a card written by card-fixture; its first photo and
// its first continuous series are shown and pictured into VARNESK_LOOK_DIR.
void TestPhotoPages::lookAtCardFixture()
{
    const QString card = qEnvironmentVariable("VARNESK_LOOK_CARD");
    if (card.isEmpty())
        QSKIP("VARNESK_LOOK_CARD not set");
    const QDir folder(card + "/DCIM/100KVCAM");
    const QStringList photos = folder.entryList({"IMG_*.JPG"}, QDir::Files, QDir::Name);
    QStringList series = folder.entryList({"C*.JPG"}, QDir::Files, QDir::Name);
    // A series needs at least two photos, and first() on an empty list would not be valid.
    QVERIFY(!photos.isEmpty() && series.size() > 1);
    m_window->showMaximized();
    QPointer<PhotoView> photoPage = new PhotoView(folder.filePath(photos.first()));
    m_window->PushContentView(photoPage);
    SaveLook(photoPage, "card-photo-page");
    photoPage->GoBack();
    QTRY_VERIFY(photoPage.isNull());

    // The three digits after the letter: C0010002.JPG gives 001. Files with other digits belong to
    // other series and are left out.
    const QString session = series.first().mid(1, 3);
    QStringList paths;
    for (const QString& name : qAsConst(series)) {
        if (name.mid(1, 3) == session)
            paths << folder.filePath(name);
    }
    const MediaFile shown(paths, true, true);
    QPointer<PhotoClusterView> seriesPage = new PhotoClusterView(shown);
    m_window->PushContentView(seriesPage);
    // All thumbnails are awaited so that the saved picture shows no grey placeholders.
    for (const MediaFile& photo : shown.GetSubMediaFileList())
        QTRY_VERIFY(!photo.GetThumbnail().isNull());
    SaveLook(seriesPage, "card-series-page");
    seriesPage->GoBack();
    QTRY_VERIFY(seriesPage.isNull());
}

int main(int argc, char* argv[])
{
    // Built before the application object and, as a local, destroyed after it, so the environment
    // holds for the application's whole life.
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestPhotoPages test;
    const int result = QTest::qExec(&test, argc, argv);
    // Released while the application object still exists; the result is kept aside so that it can
    // be returned afterwards.
    VideoFilesManager::Release();
    return result;
}

#include "tst_photo_pages.moc"
