// The highlight thumbnail grid and the video page's highlight row, over highlights that the
// main window's library loaded from generated camera files: the painted cells (against
// reviewed pictures in references/), the scrub, the context menu, double clicks, and the
// row's selection, story, export and delete commands.
#include "CardReadPool.h"
#include "FolderDialogAnswerer.h"
#include "FolderDiskWindow.h"
#include "FuseFolder.h"
#include "GuiStallProbe.h"
#include "HighlightExporter.h"
#include "HighlightListView.h"
#include "HighlightLoader.h"
#include "HighlightTestMedia.h"
#include "HighlightThumbnailDelegate.h"
#include "HighlightsList.h"
#include "HighlightsModel.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "StoryManager.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <unistd.h>


#include <functional>
#include <future>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

namespace {

// 1970 lies 2082844800 seconds after 1904, so this is 1733011200 in Unix time. Movies a day later
// add 86400.
const quint32 KDec2024 = 3815856000u; // 2024-12-01T00:00:00Z in seconds since 1904
// A flat colour that neither IsWhite() nor IsLime() accepts, so whatever those two find in a cell
// was painted over the thumbnail.
const QColor KThumbnailColour(70, 96, 120);
// Mean channel difference below which two thumbnails show one frame: a thumbnail kept as a
// JPEG differs from its frame by about 3, two frames of the fixture movies by 12 or more.
constexpr double KSameFrame = 6.0;

// The tag's identifier as text, so that a failing QCOMPARE prints which highlight it met.
QString Id(const KVTag& tag)
{
    QUuid id;
    tag.UniqueId(id);
    return id.toString();
}

// Keeps the order of the tags; the comparisons that use it therefore check the order of a
// selection too.
QStringList Ids(const QList<KVTag>& tags)
{
    QStringList ids;
    for (const KVTag& tag : tags)
        ids << Id(tag);
    return ids;
}

// Delivers the event straight to the widget and returns once it has been handled. A release or a
// move reports no button as held, a press or double click reports its own. The position is in the
// target's coordinates.
void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& position)
{
    const Qt::MouseButtons buttons = (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove)
                                         ? Qt::MouseButtons(Qt::NoButton)
                                         : Qt::MouseButtons(button);
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Clicks the middle of a row's cell, without modifier keys. visualRect() is in viewport
// coordinates, hence the events go to the viewport and not to the view.
void Click(QAbstractItemView& view, int row, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint centre = view.visualRect(view.model()->index(row, 0)).center();
    SendMouse(view.viewport(), QEvent::MouseButtonPress, button, centre);
    SendMouse(view.viewport(), QEvent::MouseButtonRelease, button, centre);
}

// Sends the four events in Qt's order for a double click: the second press arrives as
// MouseButtonDblClick, not as another press.
void DoubleClick(QAbstractItemView& view, int row, Qt::MouseButton button)
{
    const QPoint centre = view.visualRect(view.model()->index(row, 0)).center();
    SendMouse(view.viewport(), QEvent::MouseButtonPress, button, centre);
    SendMouse(view.viewport(), QEvent::MouseButtonRelease, button, centre);
    SendMouse(view.viewport(), QEvent::MouseButtonDblClick, button, centre);
    SendMouse(view.viewport(), QEvent::MouseButtonRelease, button, centre);
}

// A move with no button held, which is what drives the scrub.
void MoveTo(QAbstractItemView& view, const QPoint& position)
{
    SendMouse(view.viewport(), QEvent::MouseMove, Qt::NoButton, position);
}

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    // One more than any channel can differ, so a wrong size fails whatever tolerance the caller
    // allows.
    if (a.size() != b.size())
        return 256;
    // Both pictures are brought to one 32-bit format, so that their lines can be read as QRgb
    // whatever format they came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            largest = std::max({largest, qAbs(qRed(p[column]) - qRed(q[column])),
                                qAbs(qGreen(p[column]) - qGreen(q[column])), qAbs(qBlue(p[column]) - qBlue(q[column])),
                                qAbs(qAlpha(p[column]) - qAlpha(q[column]))});
        }
    }
    return largest;
}

// The mean difference of the colour channels of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b)
{
    // A null picture is refused here as well, which also keeps the division below from having zero
    // pixels.
    if (a.size() != b.size() || a.isNull())
        return 256;
    // RGB32 leaves transparency out of the comparison; LargestDifference() includes it.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            sum += qAbs(qRed(p[column]) - qRed(q[column])) + qAbs(qGreen(p[column]) - qGreen(q[column]))
                   + qAbs(qBlue(p[column]) - qBlue(q[column]));
    }
    // Averaged over three channels per pixel. If blue alone differs by 9 in every pixel of a 144 x
    // 144 cell, the sum is 186624, and divided by 62208 that gives 3.
    return double(sum) / (3.0 * x.width() * x.height());
}

// One video frame, allowing for the JPEG that the highlights keep their thumbnails in.
bool SameFrame(const QImage& a, const QImage& b)
{
    return MeanDifference(a, b) <= KSameFrame;
}

// The bounding box of the pixels that pass the test, inside the area.
QRect Bounds(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
{
    // Starts null. Uniting a null rectangle with a pixel gives that pixel, and when nothing passes
    // the test the result stays empty, which callers check with isEmpty().
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The limit of 235 leaves out the half-covered pixels at the edges of glyphs and icons.
bool IsWhite(const QColor& c)
{
    return c.red() > 235 && c.green() > 235 && c.blue() > 235;
}

// The colour of the story mark and of the check mark, allowing 11 steps either way in each
// channel.
bool IsLime(const QColor& c)
{
    return qAbs(c.red() - 189) < 12 && qAbs(c.green() - 215) < 12 && qAbs(c.blue() - 49) < 12;
}

QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace

// The tests share one main window, its library and its story, built once in initTestCase(). Each
// test makes its own view or row over highlights taken from that library. A test that adds to the
// story empties it again, because addsSelectedValidHighlightsToTheStory() expects to begin with an
// empty one.
class TestHighlightListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Cells
    void cellsMatchReferences_data();
    void cellsMatchReferences();
    void speedCellLayout();
    void unsupportedTypeWarnsOncePerComposition();

    // Grid
    void scrubShowsTheHighlightFromStartToEnd();
    void scrubOverAHangingCardLeavesTheWindowFree();
    void restoreKeepsTheThumbnailWithoutAMiddleFrame();
    void refillDuringAScrub();
    void contextMenuCountsTheSelection();
    void onlyALeftDoubleClickOpens();

    // The video page's row
    void rowShowsTheHighlightsPictures();
    void rowFollowsTheLibraryAndTheSelection();
    void addsSelectedValidHighlightsToTheStory();
    void exportsTheSelection();
    // Has to stay last, as Qt runs the slots in this order: it leaves a single highlight in
    // KV_0102.MP4, where the context menu and picture tests count on four.
    void deletesFromTheFileInOneCall();

private:
    LibraryHighlight::List Highlights(const QString& name) const
    {
        // Asks the library anew at each call, so after a deletion has been reloaded the shorter
        // list comes back.
        return m_media.Highlights(m_window->GetLocalLibrary(), name);
    }
    // One cell painted alone at its size hint.
    QImage Paint(const HighlightsModelItem& item, QStyle::State state = QStyle::State_None);
    HighlightsModelItem SyntheticItem(quint16 type, float start, float end, bool inStory = false);
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    VarneskTest::HighlightTestMedia m_media;
};

void TestHighlightListView::initTestCase()
{
    // addApplicationFont() gives -1 for a font it cannot load; stopping here is clearer than a
    // failed picture comparison later.
    for (const char* path : {":/resources/fonts/Montserrat-Bold.otf", ":/resources/fonts/Montserrat-Regular.otf"})
        QVERIFY2(QFontDatabase::addApplicationFont(path) >= 0, path);
    m_log = std::make_unique<LogCapture>();
    KVTag::RegisterMetaType();
    // The list is registered under the exact name used in the SIGNAL() strings, so that QSignalSpy
    // can copy such arguments.
    qRegisterMetaType<QList<KVTag>>("QList<KVTag>");
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-12-02 10-00-00")));

    // The first highlight runs from 1 to 4 seconds, and the scrub test repeats these two numbers.
    m_media.Write("KV_0101.MP4", KDec2024,
               {CameraHighlight::Make(0, 4, 1.0f, 4.0f), CameraHighlight::Make(1, 2, 4.5f, 8.0f),
                CameraHighlight::Make(2, 10, 6.0f, 9.5f)});
    m_media.Write("KV_0102.MP4", KDec2024 + 86400,
                  {CameraHighlight::Make(0, 2, 0.5f, 2.0f), CameraHighlight::Make(1, 5, 2.5f, 4.0f),
                   CameraHighlight::Make(2, 6, 4.5f, 6.0f), CameraHighlight::Make(3, 7, 6.5f, 8.0f)});
    // The movies go into the database before the window is made, so that its library finds them
    // when it loads.
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    QSignalSpy highlightsLoaded(m_window->GetLocalLibrary(), SIGNAL(LibraryHighlightsInitialized()));
    // The highlights load while the event loop turns. wait() returns at the signal, or false once
    // the time is up.
    QVERIFY(highlightsLoaded.wait(VarneskTest::ScaledMs(60000)));
    QCOMPARE(Highlights("KV_0101.MP4").size(), 3);
    QCOMPARE(Highlights("KV_0102.MP4").size(), 4);
}

void TestHighlightListView::cleanupTestCase()
{
    // The window goes first, then the pool gets time to finish tasks still running, and the log
    // capture goes last so that it outlives both.
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

// An item with a flat thumbnail and no video behind it: enough for painting a cell, while nothing
// can be read for a scrub. The text in the cell depends on the difference of end and start.
HighlightsModelItem TestHighlightListView::SyntheticItem(quint16 type, float start, float end, bool inStory)
{
    KVTag tag(true);
    tag.type = type;
    tag.start = start;
    tag.time = start;
    tag.end = end;
    QImage thumbnail(144, 144, QImage::Format_RGB32);
    thumbnail.fill(KThumbnailColour);
    HighlightsModelItem item(LibraryHighlight(MediaFile(), tag, thumbnail));
    item.SetAddedToCurrentStory(inStory);
    return item;
}

// Paints by way of a model and an index, as a view does, but without a view: the option carries
// just the rectangle and the state. Each call makes a new delegate, so an overlay reused between
// calls is one that delegates share.
QImage TestHighlightListView::Paint(const HighlightsModelItem& item, QStyle::State state)
{
    HighlightsModel model(nullptr, nullptr);
    model.AppendItem(item);
    // Decoded first, as the page's threads do before a cell shows its picture.
    item.GetThumbnail();
    HighlightThumbnailDelegate delegate;
    QStyleOptionViewItem option;
    const QModelIndex index = model.index(0, 0);
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, index));
    option.state = state;
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // Begins transparent, so that a part of the cell the delegate leaves out shows as alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    painter.end();
    // Turned into plain ARGB, so that the stored channel values are not scaled by alpha when
    // pixels are compared.
    return image.convertToFormat(QImage::Format_ARGB32);
}

void TestHighlightListView::cellsMatchReferences_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("inStory");
    QTest::addColumn<QString>("reference");
    // The label keeps the largest whole unit and drops the rest: 8.4 - 1.0 is 7.4 s and reads
    // 7sec, 65 s reads 1min, and 3725 s, which is 1 h 2 min 5 s, reads 1hr.
    QTest::newRow("7.4 s top speed, selected, in the story") << 4 << 1.0f << 8.4f << true << true << "speed-7sec";
    QTest::newRow("65 s by hand") << 2 << 0.0f << 65.0f << false << false << "manual-1min";
    QTest::newRow("3725 s top g-force") << 10 << 0.0f << 3725.0f << false << false << "gforce-1hr";
    // Types 0 and 11 are ones the delegate does not support; their cells must still come out
    // complete.
    QTest::newRow("type 0, selected") << 0 << 0.0f << 5.0f << true << false << "type0";
    QTest::newRow("type 11 in the story") << 11 << 0.0f << 5.0f << false << true << "type11";
}

void TestHighlightListView::cellsMatchReferences()
{
    QFETCH(int, type);
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(bool, selected);
    QFETCH(bool, inStory);
    QFETCH(QString, reference);
    const QImage cell =
        Paint(SyntheticItem(quint16(type), start, end, inStory), selected ? QStyle::State_Selected : QStyle::State_None);
    QCOMPARE(cell.size(), QSize(144, 144));

    // The references are read from the source tree, so the variable has to name its root.
    const QString path = qEnvironmentVariable("VARNESK_SOURCE_DIR") + "/tests/highlights/references/" + reference + ".png";
    // References are written only when asked for, after which they are reviewed by eye.
    if (qEnvironmentVariableIsSet("VARNESK_WRITE_HIGHLIGHT_REFERENCES")) {
        QDir().mkpath(QFileInfo(path).path());
        // The run is marked as skipped after saving: it compared nothing and must not count as a
        // pass.
        QVERIFY(cell.save(path));
        QSKIP("reference written");
    }
    const QImage expected(path);
    // A missing reference is a failure, so a new row cannot go unnoticed without its picture.
    QVERIFY2(!expected.isNull(), qPrintable("no reference " + path));
    // The thumbnail is kept as a JPEG: allow its error.
    const int difference = LargestDifference(cell, expected);
    // The limit is on the worst channel of any pixel, not on the mean, so text moved by a single
    // pixel is caught. The actual cell is saved for viewing beside the reference.
    if (difference > 24) {
        const QString actual = QDir::temp().filePath("highlight-cell-" + reference + "-actual.png");
        cell.save(actual);
        QFAIL(qPrintable(QString("differs from %1 by %2 (render in %3)").arg(path).arg(difference).arg(actual)));
    }
}

void TestHighlightListView::speedCellLayout()
{
    HighlightsModelItem item = SyntheticItem(4, 1.0f, 8.4f, true);
    const QImage selected = Paint(item, QStyle::State_Selected);
    // Rows keep no overlay: the delegates share the one they drew.
    QVERIFY(item.GetThumbOverlay().isNull());
    const HighlightThumbnailDelegate delegate;
    const QImage overlay = delegate.Overlay(item, QSize(144, 144)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(overlay.size(), QSize(144, 144));
    // Equal cache keys mean one and the same picture. 9.9 - 2.0 is 7.9 s, which also reads 7sec,
    // and type, story mark and size agree, so both highlights share one overlay.
    QCOMPARE(delegate.Overlay(SyntheticItem(4, 2.0f, 9.9f, true), QSize(144, 144)).cacheKey(),
             delegate.Overlay(item, QSize(144, 144)).cacheKey());

    // The speed icon in the 32 x 32 square at (6, 112).
    const QRect icon = Bounds(overlay, QRect(0, 100, 40, 44), [](QColor c) { return c.alpha() > 200 && IsWhite(c); });
    QVERIFY(!icon.isEmpty());
    QVERIFY2(QRect(6, 112, 32, 32).contains(icon), qPrintable(QString("%1 %2 %3 %4").arg(icon.x()).arg(icon.y())
                                                                  .arg(icon.width()).arg(icon.height())));
    // Guards against a speck passing for the icon.
    QVERIFY(icon.width() > 16 && icon.height() > 10);

    // "7sec" in white from x 42 standing on row 136, its shadow one row higher.
    const QRect text = Bounds(selected, QRect(40, 100, 104, 44), IsWhite);
    QVERIFY(!text.isEmpty());
    // The glyph's own left margin may take up to three columns after x 42.
    QVERIFY2(text.left() >= 42 && text.left() <= 45, qPrintable(QString::number(text.left())));
    QVERIFY2(text.bottom() >= 134 && text.bottom() <= 136, qPrintable(QString::number(text.bottom())));
    // The large 18-point digit is taller than the 11-point unit beside it.
    const QRect digit = Bounds(selected, QRect(42, 100, 12, 44), IsWhite);
    QVERIFY(digit.height() >= 11);
    // The last seven columns of the text hold the end of the unit.
    QVERIFY(Bounds(selected, QRect(text.right() - 6, 100, 7, 44), IsWhite).height() < digit.height());
    // The shadow reaches one row above the white text.
    const QRect inked = Bounds(overlay, QRect(42, 100, 12, 34), [](QColor c) { return c.alpha() > 0; });
    // Compares the first row with any ink against the first row with ink brighter than the shadow,
    // within the digit's columns; the two must be exactly one row apart.
    QCOMPARE(inked.top(), Bounds(overlay, QRect(42, 100, 12, 34), [](QColor c) { return c.alpha() > 0 && c.red() > 40; }).top() - 1);

    // The story mark at (10, 10), the check mark at (108, 4).
    QVERIFY(IsLime(overlay.pixelColor(13, 22)));
    // The corner outside the story mark stays clear.
    QCOMPARE(overlay.pixelColor(4, 4).alpha(), 0);
    QVERIFY(IsLime(selected.pixelColor(108 + 16, 4 + 23)));
    // The same spot without the selected state: the check mark comes from the selection, not from
    // the highlight.
    QVERIFY(!IsLime(Paint(item).pixelColor(108 + 16, 4 + 23)));
    // The fade darkens the bottom rows only.
    QCOMPARE(overlay.pixelColor(100, 120).alpha(), 0);
    // Taken at the right edge of the last row, away from the icon and the text, where nothing but
    // the fade adds alpha.
    QVERIFY(overlay.pixelColor(140, 143).alpha() > 80);

    // Out of the story the mark is gone at the next paint.
    item.SetAddedToCurrentStory(false);
    // (22, 22) lies inside the mark's place. An overlay drawn earlier with the mark must not be
    // handed out for the changed flag.
    QCOMPARE(delegate.Overlay(item, QSize(144, 144)).pixelColor(22, 22).alpha(), 0);
    // And back again: after the overlay without the mark, a highlight in the story still gets its
    // own.
    QVERIFY(IsLime(Paint(SyntheticItem(4, 1.0f, 8.4f, true)).pixelColor(13, 22)));
}

// The warning is logged while an overlay is composed, so the number of messages tells how often
// that happened.
void TestHighlightListView::unsupportedTypeWarnsOncePerComposition()
{
    for (quint16 type : {quint16(0), quint16(11)}) {
        // Nine seconds appear in no other cell of these types, so no overlay kept from the
        // reference test can hide the first warning.
        HighlightsModelItem item = SyntheticItem(type, 0.0f, 9.0f);
        m_log->Clear();
        Paint(item);
        Paint(item, QStyle::State_Selected);
        // Two paints give one message: the second finds the overlay ready, and the selected state
        // is not part of it.
        QCOMPARE(m_log->Text().count(QString("Unsupported tag type: %1").arg(type)), 1);
        item.SetAddedToCurrentStory(true);
        Paint(item);
        // The story mark is part of the overlay, so changing it needs a second composition and
        // brings a second message.
        QCOMPARE(m_log->Text().count(QString("Unsupported tag type: %1").arg(type)), 2);
    }
}

void TestHighlightListView::scrubShowsTheHighlightFromStartToEnd()
{
    HighlightsModel model(nullptr, m_window.get());
    for (const LibraryHighlight& highlight : Highlights("KV_0101.MP4"))
        model.AppendItem(HighlightsModelItem(highlight));
    HighlightListView view;
    view.setModel(&model);
    view.resize(600, 200);
    view.show();
    QCOMPARE(model.rowCount(), 3);

    // A copy of the row's item is enough to watch the row: copies share their picture, so the
    // scrub's frames appear in this one too.
    const HighlightsModelItem first = model.GetViewData().at(0);
    const QImage before = first.GetThumbnail();
    const QRect rect = view.visualRect(model.index(0, 0));
    QCOMPARE(rect.size(), QSize(144, 144));
    QList<QImage> frames;
    // The offset within the 144 pixel cell chooses the fraction of the highlight: 36 is 0.25, 72
    // is 0.5, 108 is 0.75, and 143, the last column, is about 0.993.
    for (int x : {0, 36, 72, 108, 143}) {
        MoveTo(view, QPoint(rect.left() + x, rect.center().y()));
        // The expected frame is read by the loader directly, without the view, and then compared
        // with what the row comes to show.
        const QImage expected = HighlightLoader::GetHighlightThumbnail(first.GetMediaFile(), first.GetStartTime(),
                                                                       first.GetEndTime(), x / 144.0);
        // Read beside the window: the row shows the frame once it has come.
        QTRY_VERIFY2_WITH_TIMEOUT(
            SameFrame(first.GetThumbnail(), expected),
            qPrintable(QString("at x %1: %2").arg(x).arg(MeanDifference(first.GetThumbnail(), expected))),
            VarneskTest::ScaledMs(5000));
        frames << first.GetThumbnail();
    }
    // The left edge is the start, the right edge just before the end; both differ from the middle.
    QVERIFY(!SameFrame(frames.first(), frames.last()));
    const QImage startFrame = HighlightLoader::GetHighlightThumbnail(first.GetMediaFile(), 1.0, 4.0, 0.0);
    const QImage endFrame = HighlightLoader::GetHighlightThumbnail(first.GetMediaFile(), 1.0, 4.0, 143.0 / 144.0);
    QVERIFY(SameFrame(frames.first(), startFrame));
    QVERIFY(SameFrame(frames.last(), endFrame));

    // Onto the next thumbnail: the first gets its middle frame back.
    const QRect second = view.visualRect(model.index(1, 0));
    MoveTo(view, QPoint(second.left() + 2, second.center().y()));
    // Checked without waiting, unlike the scrub frames: the first row's picture must be back as
    // soon as the move has been handled.
    QVERIFY(SameFrame(first.GetThumbnail(), before));
    // Onto empty space: the second too.
    const HighlightsModelItem secondItem = model.GetViewData().at(1);
    const QImage secondMiddle = HighlightLoader::GetHighlightThumbnail(
        secondItem.GetMediaFile(), secondItem.GetStartTime(), secondItem.GetEndTime(), 0.5);
    // Waits until the second row has really left its middle frame; otherwise the restore below
    // would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!SameFrame(secondItem.GetThumbnail(), secondMiddle), VarneskTest::ScaledMs(5000));
    // Three cells of 144 pixels end well before x 590, so this point is off the thumbnails.
    MoveTo(view, QPoint(590, 190));
    QVERIFY(SameFrame(secondItem.GetThumbnail(), secondMiddle));
    // Once the scrub has left it, the video is no longer held open: it is let go on the
    // thread that read its frames.
    QVERIFY(CardReadPool()->waitForDone(VarneskTest::ScaledMs(5000)));
    // False means that the manager had nothing left to release for this path.
    QVERIFY(!VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path("KV_0101.MP4")));
    // The library keeps its own thumbnails throughout.
    QVERIFY(SameFrame(Highlights("KV_0101.MP4").at(0).GetThumbnail(), before));
}

void TestHighlightListView::scrubOverAHangingCardLeavesTheWindowFree()
{
    // A highlight of a video on a card whose previews stop answering in the highlight's second
    // half: the pointer crosses its row and back. The frames are read beside the window, which
    // goes on turning and never asks the card anything itself; the row shows the frames that
    // came, and gets its own picture back when the pointer leaves.
    const int hangingCardMs = VarneskTest::ScaledMs(10000); // then the watchdog unmounts the card
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VarneskTest::HighlightTestMedia outside;
    QVERIFY(outside.SetFolder(dir.filePath("hanging-source")));
    outside.Write("KV_0109.MP4", KDec2024, {CameraHighlight::Make(0, 2, 2.0f, 10.0f)}, 12, 24);
    const QList<QByteArray> previews = outside.Layout("KV_0109.MP4").previewJpegs;
    // The byte range below counts on these 24 previews.
    QCOMPARE(previews.size(), 24);
    const QByteArray bytes = outside.Written("KV_0109.MP4");
    // Finds the previews in the written file by their bytes. The range goes from the thirteenth,
    // the first of the second half, to the end of the last, and a read that touches it hangs.
    const qint64 from = bytes.indexOf(previews.at(12));
    const qint64 to = bytes.indexOf(previews.at(23)) + previews.at(23).size();
    QVERIFY(from > 0 && to > from);
    VarneskTest::FuseFolder::Options options;
    options.logOperations = true;
    options.blockingFile = "KV_0109.MP4";
    options.blockingRanges << qMakePair(from, to);
    VarneskTest::FuseFolder card(outside.Folder(), dir.filePath("hanging-card"), options);
    // Where no FUSE mount can be made the test is skipped with the mount's own explanation.
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));
    // Started beside the watchdog, to tell later whether the card was still hanging during the
    // whole scrub.
    QElapsedTimer mounted;
    mounted.start();
    card.UnmountAfter(hangingCardMs);
    const QString path = QDir(card.MountPoint()).filePath("KV_0109.MP4");
    // Made beside the window, as the library makes its media.
    const MediaFile video = std::async(std::launch::async, [path]() { return MediaFile(path, false); }).get();
    KVTag tag(true);
    tag.type = 2;
    tag.start = 2.0f;
    tag.time = 2.0f;
    tag.end = 10.0f;
    // A flat picture that no camera frame resembles, so that it can be told from the scrub's
    // frames.
    QImage own(144, 144, QImage::Format_RGB32);
    own.fill(KThumbnailColour);
    HighlightsModel model(nullptr, nullptr);
    model.AppendItem(HighlightsModelItem(LibraryHighlight(video, tag, own)));
    HighlightListView view;
    view.setModel(&model);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const HighlightsModelItem item = model.GetViewData().at(0);
    const QRect rect = view.visualRect(model.index(0, 0));
    // On Linux the main thread's id equals the process id, so this counts the operations of the
    // window's thread alone. Those up to here come from the setup and are cut off later.
    const int before = card.Operations(::getpid()).size();

    VarneskTest::GuiStallProbe probe;
    probe.Start();
    // The first half answers: its frames come.
    MoveTo(view, QPoint(rect.left() + 1, rect.center().y()));
    // At least one frame must come before the pointer reaches the hanging half, or a scrub that
    // read nothing at all would pass.
    QTRY_VERIFY_WITH_TIMEOUT(!SameFrame(item.GetThumbnail(), own), VarneskTest::ScaledMs(5000));
    // Steps of 4 pixels make 36 moves in each direction. Turning the event loop after each lets
    // finished frames arrive and gives the probe its chance to measure.
    for (int x = rect.left() + 1; x <= rect.right(); x += 4) {
        MoveTo(view, QPoint(x, rect.center().y()));
        QCoreApplication::processEvents();
    }
    // Kept in a variable and checked later: a check that returned here would skip the way back and
    // the stopping of the probe.
    const bool blocked = QTest::qWaitFor([&card]() { return card.ReadIsBlocked(); }, VarneskTest::ScaledMs(5000));
    for (int x = rect.right(); x >= rect.left(); x -= 4) {
        MoveTo(view, QPoint(x, rect.center().y()));
        QCoreApplication::processEvents();
    }
    MoveTo(view, QPoint(390, 190));
    // Gives a late frame time to arrive; if it were still applied it would replace the row's own
    // picture, which is compared at the end.
    QTest::qWait(VarneskTest::ScaledMs(1000));
    probe.Stop();
    // Once the watchdog has unmounted the card the reads no longer hang, and the figures measured
    // would say nothing.
    const bool held = mounted.elapsed() < hangingCardMs;
    const QStringList onGuiThread = card.Operations(::getpid()).mid(before);
    qInfo().noquote() << QString("highlight scrub over a card that stops answering: longest stall of the window %1 ms "
                                 "(%2 ms with the waits for a processor), %3 operations of the window's thread on "
                                 "the card")
                             .arg(probe.LongestOwnGapMs())
                             .arg(probe.LongestGapMs())
                             .arg(onGuiThread.size());
    // Checked ahead of the results: a card that never blocked, or let go too early, makes them
    // meaningless.
    QVERIFY(blocked && held);
    QVERIFY2(onGuiThread.isEmpty(), qPrintable(onGuiThread.mid(0, 10).join("; ")));
    // Uses the stall without the waits for a processor, so that a busy machine does not fail the
    // test.
    QVERIFY2(probe.LongestOwnGapMs() < VarneskTest::ScaledMs(VarneskTest::KCardStallBoundMs),
             qPrintable(QString("the window stalled %1 ms").arg(probe.LongestOwnGapMs())));
    // The pointer has left: the row shows its own picture again.
    QVERIFY(SameFrame(item.GetThumbnail(), own));
}

// Restoring normally puts the middle frame back. Here that frame cannot be made, and the thumbnail
// the row had must stay instead of a null picture.
void TestHighlightListView::restoreKeepsTheThumbnailWithoutAMiddleFrame()
{
    // A video that cannot be read, and no placeholder: no frame can be made at all.
    HighlightsModelItem item = SyntheticItem(2, 1.0f, 3.0f);
    KVTag tag = item.GetTag();
    const QImage original = item.GetThumbnail();
    HighlightsModel model(nullptr, nullptr);
    model.AppendItem(HighlightsModelItem(
        LibraryHighlight(MediaFile(QDir(m_media.Folder()).filePath("KV_0999.MP4"), false), tag, original)));
    QVERIFY(model.GetViewData().at(0).IsValid());
    // The placeholder is a static shared with the other tests. It is put back before the next
    // check, because a failing check returns at once.
    const QImage placeholder = HighlightLoader::sDefaultThumbnail;
    HighlightLoader::sDefaultThumbnail = QImage();

    HighlightListView view;
    view.setModel(&model);
    view.resize(400, 200);
    view.show();
    const QRect rect = view.visualRect(model.index(0, 0));
    MoveTo(view, rect.center());
    // Called directly, so the result does not depend on where the pointer goes.
    view.RestoreDefaultScrubThumbail();
    HighlightLoader::sDefaultThumbnail = placeholder;
    QVERIFY(!model.GetViewData().at(0).GetThumbnail().isNull());
    // The same tolerance for the JPEG as in the reference comparison.
    QVERIFY(LargestDifference(model.GetViewData().at(0).GetThumbnail(), original) <= 24);
}

void TestHighlightListView::refillDuringAScrub()
{
    HighlightsList list;
    list.resize(600, 200);
    list.InitControl(m_window.get(), nullptr);
    const LibraryHighlight::List highlights = Highlights("KV_0101.MP4");
    list.HighlightsLoadedToLibrary(highlights);
    list.show();
    HighlightListView* view = list.GetListView();
    QVERIFY(view);
    // Becomes null when the model is deleted, which shows below whether the old one really went.
    QPointer<QAbstractItemModel> oldModel = view->model();
    // This copy outlives the model and still shows the picture its row had last.
    const HighlightsModelItem oldFirst = oldModel->data(oldModel->index(0, 0)).value<HighlightsModelItem>();
    const QImage before = oldFirst.GetThumbnail();
    const QRect rect = view->visualRect(oldModel->index(0, 0));
    MoveTo(*view, QPoint(rect.left() + 1, rect.center().y()));
    QTRY_VERIFY_WITH_TIMEOUT(!SameFrame(oldFirst.GetThumbnail(), before), VarneskTest::ScaledMs(5000));

    // The library reloads the video in the middle of the scrub: the old model goes.
    list.HighlightsLoadedToLibrary(highlights);
    // No event loop has turned since the refill, so the old model must be deleted within the call
    // and not later.
    QVERIFY(!oldModel);
    // The scrubbed row must get its middle frame back before its model goes, since the picture is
    // shared with other copies of the item.
    QVERIFY(SameFrame(oldFirst.GetThumbnail(), before));
    auto* model = qobject_cast<HighlightsModel*>(view->model());
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 3);
    // The new rows must begin with the library's thumbnails, not with a frame left over from the
    // scrub.
    for (int row = 0; row < 3; ++row)
        QVERIFY(SameFrame(model->GetViewData().at(row).GetThumbnail(), highlights.at(row).GetThumbnail()));
    // The scrub goes on over the new rows.
    MoveTo(*view, QPoint(rect.left() + 2, rect.center().y()));
    // The second move lands near the right edge, far from where the old scrub stood, so a new
    // frame has to be fetched.
    MoveTo(*view, QPoint(rect.right() - 1, rect.center().y()));
    const HighlightsModelItem newFirst = model->GetViewData().at(0);
    QTRY_VERIFY_WITH_TIMEOUT(!SameFrame(newFirst.GetThumbnail(), before), VarneskTest::ScaledMs(5000));
    MoveTo(*view, QPoint(590, 190));
    QVERIFY(SameFrame(newFirst.GetThumbnail(), before));
}

void TestHighlightListView::contextMenuCountsTheSelection()
{
    HighlightsModel model(nullptr, m_window.get());
    // Gives seven rows: 0 to 2 from the first movie, 3 to 6 from the second.
    for (const char* name : {"KV_0101.MP4", "KV_0102.MP4"}) {
        for (const LibraryHighlight& highlight : Highlights(name))
            model.AppendItem(HighlightsModelItem(highlight));
    }
    HighlightListView view;
    view.setModel(&model);
    // Seven cells of 144 pixels need 1008 in width, which leaves empty space at the right and
    // below.
    view.resize(1400, 400);
    view.show();

    // Without a menu nothing shows.
    const QPoint onRow = view.visualRect(model.index(0, 0)).center();
    QContextMenuEvent withoutMenu(QContextMenuEvent::Mouse, onRow, view.viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(view.viewport(), &withoutMenu);
    QVERIFY(!QApplication::activePopupWidget());

    view.CreateContextMenu();
    QSignalSpy added(&view, SIGNAL(AddHighlightsToMyStory()));
    QSignalSpy shared(&view, SIGNAL(ShareHighlights()));
    QSignalSpy deleted(&view, SIGNAL(DeleteHighlights()));

    // Right-clicks a row and reads the menu; the entry given (if any) is chosen.
    const auto rightClick = [&view, &model](int row, int choose) {
        QStringList texts;
        // The menu is open just while sendEvent() below is running, so it has to be read and
        // closed from inside its own event loop. The timer polls every 10 ms until a popup
        // appears.
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before the entry is triggered, so that it cannot fire a second time on the
            // same menu.
            timer.stop();
            texts = MenuTexts(menu);
            if (choose >= 0)
                menu->actions().at(choose)->trigger();
            menu->close();
        });
        timer.start();
        const QPoint centre = view.visualRect(model.index(row, 0)).center();
        // The press comes before the context menu event, as with a real mouse, so its effect on
        // the selection is tested along with the menu.
        SendMouse(view.viewport(), QEvent::MouseButtonPress, Qt::RightButton, centre);
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, view.viewport()->mapToGlobal(centre));
        QApplication::sendEvent(view.viewport(), &event);
        SendMouse(view.viewport(), QEvent::MouseButtonRelease, Qt::RightButton, centre);
        return texts;
    };

    // Plain clicks gather rows: each one adds its row without clearing the others.
    Click(view, 0);
    Click(view, 2);
    Click(view, 4);
    QCOMPARE(view.SelectedCount(), 3);
    // Row 2 belongs to the selection, so the three rows stay and the labels carry their number.
    // Entry 1 is Share.
    QCOMPARE(rightClick(2, 1), QStringList({"Add to Story (3)", "Share (3)", "Delete (3)"}));
    QCOMPARE(shared.size(), 1);
    QCOMPARE(view.SelectedCount(), 3);

    // An unselected row is selected alone first.
    QCOMPARE(rightClick(5, 2), QStringList({"Add to Story", "Share", "Delete"}));
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(view.SelectedCount(), 1);
    QVERIFY(view.selectionModel()->isSelected(model.index(5, 0)));
    // Adds a second row to row 5, so the number returns as 2.
    Click(view, 6);
    QCOMPARE(rightClick(6, 0), QStringList({"Add to Story (2)", "Share (2)", "Delete (2)"}));
    QCOMPARE(added.size(), 1);

    // Empty space: no menu, the selection cleared.
    m_log->Clear();
    const QPoint empty(1390, 390);
    QContextMenuEvent onEmpty(QContextMenuEvent::Mouse, empty, view.viewport()->mapToGlobal(empty));
    QApplication::sendEvent(view.viewport(), &onEmpty);
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(m_log->Contains("HighlightListView: context menu event"));
}

void TestHighlightListView::onlyALeftDoubleClickOpens()
{
    HighlightsModel model(nullptr, m_window.get());
    for (const LibraryHighlight& highlight : Highlights("KV_0101.MP4"))
        model.AppendItem(HighlightsModelItem(highlight));
    HighlightListView view;
    view.setModel(&model);
    view.resize(600, 200);
    view.show();
    QSignalSpy opened(&view, SIGNAL(DoubleClicked(QString, KVTag)));

    DoubleClick(view, 1, Qt::RightButton);
    DoubleClick(view, 1, Qt::MiddleButton);
    // The wait is longer than the delay expected of a left double click below, so an opening that
    // came late would still be seen.
    QVERIFY(!opened.wait(VarneskTest::ScaledMs(400)));

    QElapsedTimer clock;
    clock.start();
    DoubleClick(view, 1, Qt::LeftButton);
    QVERIFY(opened.wait(VarneskTest::ScaledMs(2000)));
    // The signal must not come from the mouse event itself but at least 190 ms after it.
    QVERIFY2(clock.elapsed() >= 190, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(opened.size(), 1);
    const HighlightsModelItem item = model.GetViewData().at(1);
    // The signal carries the movie's path and the tag of the row that was clicked, not of the
    // first one.
    QCOMPARE(opened.first().at(0).toString(), m_media.Path("KV_0101.MP4"));
    QCOMPARE(Id(opened.first().at(1).value<KVTag>()), Id(item.GetTag()));
}

void TestHighlightListView::rowShowsTheHighlightsPictures()
{
    // No page prepares this row's thumbnails: the row decodes them itself, and every cell
    // comes to show its highlight's picture instead of the grey placeholder.
    // Pictures of their own, not decoded by anyone yet: a colour each.
    LibraryHighlight::List highlights;
    for (const LibraryHighlight& highlight : Highlights("KV_0102.MP4")) {
        QImage picture(144, 144, QImage::Format_RGB32);
        // The hue follows the number of pictures made so far: 0, 80, 160 and 240, far enough apart
        // to tell a picture in the wrong cell.
        picture.fill(QColor::fromHsv(highlights.size() * 80, 200, 220));
        highlights << LibraryHighlight(highlight.GetMediaFile(), highlight.GetTag(), picture);
        // Building the highlight must not decode its picture, or the test would not show the row
        // doing so.
        QVERIFY(!highlights.last().IsThumbnailDecoded());
    }
    QCOMPARE(highlights.size(), 4);
    HighlightsList list;
    list.resize(900, 220);
    list.InitControl(m_window.get(), &highlights);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    HighlightListView* view = list.GetListView();
    QVERIFY(view);
    // The upper half of each cell's thumbnail, above the overlay's band. The test itself
    // decodes nothing before the row has: a decode here would let any paint show the picture.
    const auto cellTops = [view]() {
        // Grabbing the viewport makes it paint, so each look at the cells is also a chance for the
        // row to ask for missing pictures.
        const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<QImage> tops;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            const QSize size = index.data(Qt::DisplayRole).value<HighlightsModelItem>().GetThumbnailSize();
            const QRect cell = view->visualRect(index);
            // The thumbnail is centred across the cell, and the same margin is taken from the top;
            // with a cell as wide as its thumbnail both are 0.
            const QPoint at = cell.topLeft() + QPoint((cell.width() - size.width()) / 2, (cell.width() - size.width()) / 2);
            tops << shown.copy(QRect(at, QSize(size.width(), size.height() / 2)));
        }
        return tops;
    };
    const auto noPlaceholders = [&cellTops]() {
        for (const QImage& top : cellTops()) {
            // The placeholder is made at the size of the cut-out, since pictures of different
            // sizes count as entirely different.
            if (SameFrame(top, OstrelMorvelListView::PlaceholderPicture(top.size())))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(noPlaceholders(), VarneskTest::ScaledMs(30000));
    // What they show is the highlights' own pictures.
    const QList<QImage> tops = cellTops();
    for (int row = 0; row < tops.size(); ++row) {
        // Decoding here is harmless, as the cells were already captured in tops with their
        // pictures shown.
        const QImage own = view->model()->index(row, 0).data(Qt::DisplayRole).value<HighlightsModelItem>()
                               .GetLibraryHighlight().GetThumbnail().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(SameFrame(tops.at(row), own.copy(QRect(QPoint(0, 0), tops.at(row).size()))), qPrintable(QString::number(row)));
    }
}

void TestHighlightListView::rowFollowsTheLibraryAndTheSelection()
{
    HighlightsList list;
    list.resize(600, 200);
    QSignalSpy selection(&list, SIGNAL(SelectionChanged(QList<KVTag>, bool)));

    // A card video: no highlights, nothing to mark.
    list.InitControl(m_window.get(), nullptr);
    HighlightListView* view = list.GetListView();
    QVERIFY(view);
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(view->isWrapping(), false);
    // A fill selects nothing (the view may report its new, empty selection).
    const auto nothingSelected = [&selection]() {
        // Signals may have come, but none may name a tag or ask for a seek. With no signal at all
        // the answer is true as well.
        for (const QList<QVariant>& signal : selection) {
            if (!signal.at(0).value<QList<KVTag>>().isEmpty() || signal.at(1).toBool())
                return false;
        }
        return true;
    };
    QVERIFY(nothingSelected());
    list.show();

    const LibraryHighlight::List highlights = Highlights("KV_0101.MP4");
    // The row was given its window above; passing none here keeps that one in use, and the story
    // marks at the end of this test still come from it.
    list.InitControl(nullptr, &highlights);
    QCOMPARE(view->model()->rowCount(), 3);
    QVERIFY(nothingSelected());
    selection.clear();

    // A click selects and seeks; taking one out of the selection does not seek.
    Click(*view, 0);
    QCOMPARE(selection.size(), 1);
    // Looked up at each use, because a fill puts a new model in the view and a kept pointer would
    // dangle.
    const auto model = [view]() { return qobject_cast<HighlightsModel*>(view->model()); };
    // The second argument of the signal tells whether the player is to seek to the highlight.
    QCOMPARE(Ids(selection.last().at(0).value<QList<KVTag>>()), QStringList({Id(model()->GetViewData().at(0).GetTag())}));
    QCOMPARE(selection.last().at(1).toBool(), true);
    Click(*view, 2);
    QCOMPARE(selection.last().at(0).value<QList<KVTag>>().size(), 2);
    QCOMPARE(selection.last().at(1).toBool(), true);
    Click(*view, 0);
    // Clicking a selected row takes it out and leaves the other.
    QCOMPARE(Ids(selection.last().at(0).value<QList<KVTag>>()), QStringList({Id(model()->GetViewData().at(2).GetTag())}));
    QCOMPARE(selection.last().at(1).toBool(), false);

    // A refill leaves no selection; an empty reload empties the row.
    list.HighlightsLoadedToLibrary(highlights);
    // The new rows hold the same highlights as before, yet the selection is not carried over to
    // them.
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 0);
    QCOMPARE(selection.last().at(0).value<QList<KVTag>>().size(), 0);
    QCOMPARE(selection.last().at(1).toBool(), false);
    selection.clear();
    list.HighlightsLoadedToLibrary({});
    QCOMPARE(view->model()->rowCount(), 0);
    QVERIFY(!selection.isEmpty());
    QVERIFY(nothingSelected());

    // A fill marks what the story already holds.
    StoryManager* story = m_window->GetStoryManager();
    story->AddHighlightsToStory({highlights.at(1)});
    list.InitControl(nullptr, &highlights);
    QList<bool> marks;
    for (const HighlightsModelItem& item : model()->GetViewData())
        marks << item.GetAddedToCurrentStory();
    // Just the highlight put into the story before the fill is marked.
    QCOMPARE(marks, QList<bool>({false, true, false}));
    // Every index of the story is listed for deletion, as the next test expects to find it empty.
    QList<int> all;
    for (int i = 0; i < story->GetHighlights().size(); ++i)
        all << i;
    story->DeleteItemsFromStory(all);
}

void TestHighlightListView::addsSelectedValidHighlightsToTheStory()
{
    StoryManager* story = m_window->GetStoryManager();
    QCOMPARE(story->GetHighlights().size(), 0);
    LibraryHighlight::List highlights = Highlights("KV_0101.MP4");
    // One record that is not a highlight: its end is before its start.
    KVTag broken = highlights.at(0).GetTag();
    // Flipping the first byte gives the record an identifier of its own, so it is not taken for
    // the highlight it was copied from.
    broken.uuid[0] ^= 0xff;
    broken.start = 5;
    broken.end = 4;
    highlights << LibraryHighlight(highlights.at(0).GetMediaFile(), broken, highlights.at(0).GetThumbnail());

    HighlightsList list;
    list.resize(800, 200);
    list.InitControl(m_window.get(), &highlights);
    list.show();
    HighlightListView* view = list.GetListView();
    auto* model = qobject_cast<HighlightsModel*>(view->model());
    QCOMPARE(model->rowCount(), 4);
    // The row of the broken record is searched for, so the test does not depend on where the model
    // puts it.
    int brokenRow = -1;
    for (int row = 0; row < 4; ++row) {
        if (!model->GetViewData().at(row).IsValid())
            brokenRow = row;
    }
    QVERIFY(brokenRow >= 0);
    // Picks two valid rows in ascending order: 1 and 3 if the broken one is row 0, 0 and 2 if it
    // is row 3, otherwise 0 and 3.
    const int a = brokenRow == 0 ? 1 : 0;
    const int b = brokenRow == 3 ? 2 : 3;
    QSignalSpy addedToStory(story, SIGNAL(HighlightsAddedToStory(QVector<StoryHighlightInfo>)));
    QSignalSpy selection(&list, SIGNAL(SelectionChanged(QList<KVTag>, bool)));

    // Nothing selected: nothing added.
    list.OnAddHighlightsToMyStory();
    QCOMPARE(addedToStory.size(), 0);

    m_log->Clear();
    Click(*view, a);
    Click(*view, brokenRow);
    Click(*view, b);
    list.OnAddHighlightsToMyStory();
    // The broken record is reported and passed over; it must not keep the two valid ones out.
    QVERIFY(m_log->Contains("Assertion 'highlight.IsValid()' failed"));
    // One signal for the whole selection, not one for each highlight.
    QCOMPARE(addedToStory.size(), 1);
    QCOMPARE(story->GetHighlights().size(), 2);
    QCOMPARE(Id(story->GetHighlights().at(0).highlight.GetTag()), Id(model->GetViewData().at(a).GetTag()));
    QCOMPARE(Id(story->GetHighlights().at(1).highlight.GetTag()), Id(model->GetViewData().at(b).GetTag()));
    QVERIFY(model->GetViewData().at(a).GetAddedToCurrentStory());
    QVERIFY(model->GetViewData().at(b).GetAddedToCurrentStory());
    QVERIFY(!model->GetViewData().at(brokenRow).GetAddedToCurrentStory());
    // Adding empties the selection, and the page hears of it below as an empty list without a
    // seek.
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 0);
    QCOMPARE(selection.last().at(0).value<QList<KVTag>>().size(), 0);
    QCOMPARE(selection.last().at(1).toBool(), false);

    // Again: added a second time. Only the broken one: nothing.
    Click(*view, a);
    Click(*view, b);
    list.OnAddHighlightsToMyStory();
    // The story may hold a highlight more than once, so two more entries are right although both
    // rows are marked already.
    QCOMPARE(story->GetHighlights().size(), 4);
    Click(*view, brokenRow);
    list.OnAddHighlightsToMyStory();
    // Still two signals: a selection with nothing valid in it must not announce an addition.
    QCOMPARE(addedToStory.size(), 2);
    QCOMPARE(story->GetHighlights().size(), 4);
    // Leaves the shared story empty for the tests that follow.
    story->DeleteItemsFromStory({0, 1, 2, 3});
}

void TestHighlightListView::exportsTheSelection()
{
    HighlightExporter* exporter = m_window->GetHighlightExporter();
    // The exporter belongs to the shared window and keeps its requests, so the count is compared
    // with this one and not with zero.
    const int requests = exporter->GetShareRequests().size();
    const LibraryHighlight::List highlights = Highlights("KV_0101.MP4");
    HighlightsList list;
    list.resize(600, 200);
    list.InitControl(m_window.get(), &highlights);
    list.show();
    HighlightListView* view = list.GetListView();
    auto* model = qobject_cast<HighlightsModel*>(view->model());

    list.OnShareHighlights();
    // Nothing is selected, so no request may be recorded.
    QCOMPARE(exporter->GetShareRequests().size(), requests);

    // Row 2 is clicked before row 0: the export must keep the order of the clicks, not that of the
    // rows.
    Click(*view, 2);
    Click(*view, 0);
    m_log->Clear();
    // The folder dialog is cancelled: the exporter then does nothing else.
    VarneskTest::FolderDialogAnswerer cancel;
    list.OnShareHighlights();
    QVERIFY(cancel.Answered());
    QVERIFY(m_log->Contains("Share highlights clicked"));
    QCOMPARE(exporter->GetShareRequests().size(), requests + 1);
    const QList<HlTranscodeAnalysisData> items = exporter->GetShareRequests().last();
    QCOMPARE(items.size(), 2);
    const HlTranscodeAnalysisData defaults;
    for (int i = 0; i < 2; ++i) {
        // The first item comes from row 2 and the second from row 0, as clicked.
        const HighlightsModelItem item = model->GetViewData().at(i == 0 ? 2 : 0);
        const HlTranscodeAnalysisData& data = items.at(i);
        QCOMPARE(data.sourcePath, m_media.Path("KV_0101.MP4"));
        QCOMPARE(data.start, item.GetStartTime());
        QCOMPARE(data.startOriginal, item.GetStartTime());
        QCOMPARE(data.end, item.GetEndTime());
        QCOMPARE(data.endOriginal, item.GetEndTime());
        // No folder was chosen: no output path is claimed.
        QCOMPARE(data.outputPath, QString());
        // The picture size and frame rates have not been looked up for a cancelled export and keep
        // their value of -1.
        QCOMPARE(data.width, -1);
        QCOMPARE(data.fps, -1.0);
        QCOMPARE(data.targetFps, -1.0);
        QCOMPARE(data.mediaFileType, 9);
        QCOMPARE(int(data.highlightType), 0);
        QVERIFY(!data.muted && !data.isOutro && data.overlays.isEmpty() && !data.camDataStats);
    }
    // Times are -1 until filled in, so the times compared above were really set.
    QCOMPARE(defaults.start, -1.0);
    QCOMPARE(defaults.endOriginal, -1.0);
    // Unlike adding to the story, exporting leaves the selection as it was.
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 2);
    QVERIFY(!exporter->IsWorkInProgress());
}

void TestHighlightListView::deletesFromTheFileInOneCall()
{
    const QString path = m_media.Path("KV_0102.MP4");
    // The bytes before the deletion, to show at the end that the file on disk really changed.
    const QByteArray before = VarneskTest::ReadFileBytes(path);
    const LibraryHighlight::List highlights = Highlights("KV_0102.MP4");
    HighlightsList list;
    list.resize(800, 200);
    list.InitControl(m_window.get(), &highlights);
    list.show();
    HighlightListView* view = list.GetListView();
    auto* model = qobject_cast<HighlightsModel*>(view->model());

    m_log->Clear();
    list.OnDeleteHighlights();
    QVERIFY(m_log->Contains("Nothing to delete. Exiting."));

    QSignalSpy removed(VideoFilesManager::Instance(), SIGNAL(HighlightsRemoved(QString, QList<KVTag>)));
    QSignalSpy reloaded(m_window->GetLocalLibrary(), SIGNAL(HighlightsLoadedToLibrary(MediaFile, LibraryHighlight::List)));
    // Clicked out of row order, so the order of the removed tags can be told from that of the
    // rows.
    Click(*view, 3);
    Click(*view, 0);
    Click(*view, 2);
    // The identifiers are noted before the deletion, in the order of the clicks, for comparison
    // with the signal.
    const QStringList chosen = {Id(model->GetViewData().at(3).GetTag()), Id(model->GetViewData().at(0).GetTag()),
                                Id(model->GetViewData().at(2).GetTag())};
    const QString kept = Id(model->GetViewData().at(1).GetTag());
    list.OnDeleteHighlights();
    // One signal for three highlights: they are removed from the file together.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(0).toString(), path);
    QCOMPARE(Ids(removed.first().at(1).value<QList<KVTag>>()), chosen);
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 0);
    // The row changes only when the library's reload arrives.
    QCOMPARE(model->rowCount(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(reloaded.size() > 0, VarneskTest::ScaledMs(20000));
    const LibraryHighlight::List after = Highlights("KV_0102.MP4");
    // The list stands alone here without its page, so the test hands it the reloaded highlights
    // itself.
    list.HighlightsLoadedToLibrary(after);
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(Id(after.at(0).GetTag()), kept);

    // Lets go of the movie before another program and the byte comparison read it.
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QByteArray output;
    // A separate program lists the records, so the result is taken from the file and not from what
    // the library holds in memory.
    QCOMPARE(VarneskTest::RunProcess(VarneskTest::TestEnvironment::BinPath("kvmp4-inspect"), {path}, &output), 0);
    const QJsonArray records = QJsonDocument::fromJson(output).object()["highlights"].toArray();
    QStringList listed;
    // Passing through QUuid brings the tool's text into the form that Id() gives.
    for (const QJsonValue& record : records)
        listed << QUuid(record.toObject()["id"].toString()).toString();
    QCOMPARE(listed, QStringList({kept}));

    QVERIFY(VarneskTest::ReadFileBytes(path) != before);
    // The deletion may change the highlight table and nothing else in the movie; an empty answer
    // means no damage was found.
    QCOMPARE(m_media.DamageOutsideTable("KV_0102.MP4"), QString());
}

int main(int argc, char* argv[])
{
    // Declared before the application, so it is set up first and taken down last.
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestHighlightListView test;
    const int result = QTest::qExec(&test, argc, argv);
    // Comes after the test run but before the application object is destroyed.
    VideoFilesManager::Release();
    return result;
}

#include "tst_highlightlistview.moc"
