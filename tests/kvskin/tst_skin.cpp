/*
 * Exercises the skin library in two ways: by reading back the geometry that a layout gives its
 * items, and by painting skins into images and measuring the pixels. A test builds a tree of skin,
 * widget set, widgets and items, sets a viewport to have it laid out, then compares rectangles or
 * renders and looks for ink. Many checks depend on when a layout happens, so a viewport is often
 * changed by a single pixel to force one. The unit system is one static setting shared by all
 * skins, which is why it is reset before each test. The last tests compare whole frames with
 * stored pictures and draw from several threads at once.
 */
#include "LogCapture.h"
#include "SkinPicture.h"
#include "SkinTestTrees.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace KVSkinLib;
using namespace SkinTestTrees;

// The data-driven tests keep these types in QTest columns, and both addColumn and QFETCH need them
// known to Qt's meta-type system at compile time.
Q_DECLARE_METATYPE(QRectF)
Q_DECLARE_METATYPE(OriginSource)
Q_DECLARE_METATYPE(SkinItemAlignment)
Q_DECLARE_METATYPE(SkinItemPosition)
Q_DECLARE_METATYPE(SkinItemSize)
Q_DECLARE_METATYPE(ControlType)
Q_DECLARE_METATYPE(MetricSystem)

namespace {

// Equal to the seven decimals a layout result is given with.
bool Near(double actual, double expected, double tolerance = 5e-7)
{
    // The limit itself still passes. A NaN on either side makes the comparison false, so a layout
    // that divided by zero fails here instead of slipping through.
    return std::abs(actual - expected) <= tolerance;
}

// QVERIFY2 returns from the calling function on failure, so this works only in functions that
// return void. The arguments appear again in the message and can be evaluated more than once: pass
// expressions without side effects.
#define COMPARE_NEAR(actual, expected, tolerance)                                                    \
    QVERIFY2(Near((actual), (expected), (tolerance)),                                                \
             qPrintable(QString("%1 is %2, expected %3")                                             \
                            .arg(#actual)                                                            \
                            .arg(double(actual), 0, 'f', 7)                                          \
                            .arg(double(expected), 0, 'f', 7)))

// A transparent image of the size, painted with the skin.
QImage Render(Skin& skin, const QSize& size, const RenderData& data = RenderData())
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Without the fill, leftover bytes would count as ink
    // in InkBox.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    skin.Render(&painter, data);
    return image;
}

// The bounding box of the pixels whose alpha is above half inside an area.
QRect InkBox(const QImage& image, const QRect& area = QRect())
{
    // A null area means the whole image. Any other area is clipped to the image so that pixel() is
    // not asked for coordinates outside it; an area that misses the image leaves nothing to scan
    // and gives a null result.
    const QRect region = area.isNull() ? image.rect() : area.intersected(image.rect());
    // Start values beyond any pixel position, so that the first inked pixel replaces all four. If
    // left is still INT_MAX at the end, there was no ink.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            // Antialiased edge pixels covered by half or less are left out, so the box can lie up
            // to about a pixel inside the true shape. That is why many checks allow a tolerance of
            // 1.
            if (qAlpha(image.pixel(x, y)) > 127) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // QRect built from two points includes both of them: right() and bottom() are the last inked
    // pixels. Tests that compare with a geometric edge therefore add 1.
    return left == INT_MAX ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Widest per-channel difference between two images of the same size.
int LargestDifference(const QImage& a, const QImage& b)
{
    // Both images are brought to the same unpremultiplied 32-bit layout, so that the scan lines
    // can be read as QRgb and the channels mean the same in both.
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    // 256 is one more than two 8-bit channels can differ, so a wrong size fails whatever tolerance
    // the caller has chosen.
    if (first.size() != second.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return largest;
}

// A lone widget covering a 400 x 400 viewport, for drawing one item.
struct Stage
{
    Tree tree;
    QSharedPointer<WidgetItem> widget;
};

// Returns the stage without a viewport, so nothing is laid out yet. The caller adds its items and
// then calls SetViewport; an item added after that needs another, different viewport before it has
// a place.
Stage NewStage()
{
    Stage stage;
    stage.tree = NewSkin();
    // With the widget at (0, 0) and sized in pixels, an item's pixel position in the widget is
    // also its position in the rendered image.
    stage.widget = AddWidget(stage.tree, TopLeft, Pos(0, 0, UTPixels, UTPixels), Size(400, 400, UTPixels, UTPixels));
    return stage;
}

// The needle of a stage: pointing to 9 o'clock, 200 pixels from the tip through the centre
// (the tip 100 pixels from the centre of rotation), turning about (200, 200).
QSharedPointer<Needle> AddStageNeedle(const Stage& stage, ControlType control, double minValue, double maxValue, int direction)
{
    QSharedPointer<Needle> needle(new Needle);
    needle->SetImage(NeedlePicture());
    needle->SetControlType(control);
    // Start angle and sweep in degrees. Direction 0 ends at 180 - 143 = 37 and direction 1 at 180
    // + 143 = 323, which are the end positions needleDirection expects.
    needle->SetAngles(180, 143);
    needle->SetRange(minValue, maxValue);
    needle->SetDirection(direction);
    // The pivot lies at 100 and the pin point at 0 on the same row of the picture, which gives the
    // needle its length of 100. If both points coincide there is no length to scale by;
    // needleWithoutLength provokes that.
    needle->SetCenterOfRotation(100, UTPixels, 10, UTPixels);
    needle->SetPinPoint(0, UTPixels, 10, UTPixels);
    return AddItem(stage.widget, needle, TopLeft, Pos(200, 200, UTPixels, UTPixels), Size(200, -1, UTPixels, UTPercent));
}

// Direction in degrees counter-clockwise from 3 o'clock of the outer half of the drawn
// pixels, seen from a point: the middle of the needle's far end.
double TipDirection(const QImage& image, const QPointF& centre)
{
    // A first pass finds how far the ink reaches from the centre. Adding 0.5 measures from the
    // middle of a pixel rather than its corner, which would shift the direction slightly.
    double farthest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 127)
                farthest = std::max(farthest, std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()));
        }
    }
    QPointF sum;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPointF point(x + 0.5, y + 0.5);
            // Only ink farther out than half the reach is averaged: with a tip at 100 pixels,
            // everything within 50 is ignored. A hub or a short tail behind the pivot therefore
            // does not pull the mean away from the tip.
            if (qAlpha(image.pixel(x, y)) > 127 && std::hypot(point.x() - centre.x(), point.y() - centre.y()) > farthest / 2) {
                sum += point;
                ++count;
            }
        }
    }
    // Without any ink the tip falls back to the centre and the result is 0 degrees, so an empty
    // picture does not divide by zero.
    const QPointF tip = count ? sum / count : centre;
    // Image rows grow downwards, so y is subtracted the other way round to make angles grow
    // counter-clockwise. A tip at (200, 100) seen from (200, 200) gives atan2(100, 0), which is 90
    // degrees.
    double angle = qRadiansToDegrees(std::atan2(centre.y() - tip.y(), tip.x() - centre.x()));
    // atan2 returns values from -180 to 180; the shift brings them to 0 to 360, so -37 becomes
    // 323.
    return angle < 0 ? angle + 360 : angle;
}

double AngleBetween(double a, double b)
{
    // Takes the shorter way round the circle: 359 and 1 differ by 358 one way and by 360 - 358 = 2
    // the other, and the result is 2.
    const double difference = std::fmod(std::abs(a - b), 360.0);
    return std::min(difference, 360 - difference);
}

// A name that is not listed leaves the data unchanged. textValues relies on this for "MaxSpeed",
// which belongs to the statistics and is set there separately.
void SetField(CamData& data, const QString& name, double value)
{
    if (name == "Speed")
        data.Speed = value;
    else if (name == "Altitude")
        data.Altitude = value;
    else if (name == "HeartRate")
        data.HeartRate = int(value);
    else if (name == "GyroX")
        data.GyroX = value;
    else if (name == "GyroZ")
        data.GyroZ = value;
    else if (name == "AccelerationY")
        data.AccelerationY = value;
    else if (name == "GForce")
        data.GForce = value;
    else if (name == "Pressure")
        data.Pressure = value;
    else if (name == "Temperature")
        data.Temperature = value;
}

// Values with which the test gauges show something in every part.
RenderData GaugeData()
{
    RenderData data;
    // Current and Displayed get the same value because they feed different parts of a gauge:
    // needles and bars follow Current, printed numbers follow Displayed.
    data.Current.Speed = data.Displayed.Speed = 12.25;
    data.Current.Altitude = data.Displayed.Altitude = 1234;
    data.Current.GForce = data.Displayed.GForce = 1.234;
    data.Current.AccelerationX = 0.4;
    data.Current.AccelerationY = -0.3;
    data.Current.AccelerationZ = 0.5;
    // The maxima are larger than the current values, so needles and bars stand between their ends.
    // Speed, for example, is at 12.25 / 20, about 61 percent of its range.
    data.Stats.MaxSpeed = 20;
    data.Stats.MaxAltitude = 2000;
    data.Stats.MaxGForce = 2.5;
    data.Stats.MaxAccelerationX = 1;
    data.Stats.MaxAccelerationY = 1;
    data.Stats.MaxAccelerationZ = 1;
    return data;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test itself: it fills the table from which the slot of the same name is run once
// per row.
class TestSkin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void layoutWorkedExample();
    void layoutCases_data();
    void layoutCases();
    void setsUniteRemoveAndWiden();
    void skinViewportLaysOutOnChangeOnly();
    void referentOrigin_data();
    void referentOrigin();
    void stillPicture();
    void groupLayout();
    void groupNeedsTwoSets();
    void drawingWithoutViewportLaysOutOnce();
    void repeatedLayoutsTellPictureSizesOnce();
    void textValues_data();
    void textValues();
    void textWithoutValue();
    void textPlacedOnRenders();
    void textAlignment();
    void groupValuesShareBaseline();
    void needleDirection_data();
    void needleDirection();
    void needleWithoutLength();
    void barScales();
    void altitudeColumnShowsLowerHalf();
    void bandCorners();
    void indicator();
    void pictureScaling();
    void trimmedPictures();
    void trimmedPicturesDrawLikeWholeOnes_data();
    void trimmedPicturesDrawLikeWholeOnes();
    void builtInSkinsInTheirCorners();
    void rendersMatchReferences_data();
    void rendersMatchReferences();
    void threadsDrawTheirOwnSkins();
};

void TestSkin::initTestCase()
{
    // Registers the resource collection by hand before any path into it is opened. A resource
    // linked in from a static library is otherwise not certain to be registered.
    Q_INIT_RESOURCE(kvskin);
    // addApplicationFont returns -1 on failure. A failure in initTestCase stops the whole run,
    // which is wanted here: with a substitute font, text widths, group offsets and reference
    // pictures would all come out different.
    QVERIFY(QFontDatabase::addApplicationFont(":/resources/fonts/DazuvidiziRAv-Regular.ttf") >= 0);
    QVERIFY2(PinFonts(), "the Montserrat faces of src/morvel/resources/fonts are needed");
}

void TestSkin::init()
{
    // Runs before each test function and each data row. The unit system is static and outlives a
    // test, and some tests end with another one selected, so without the reset the outcome would
    // depend on the order of the tests.
    Skin::SetMetricSystem(MSMetric);
}

void TestSkin::layoutWorkedExample()
{
    Tree speed = SpeedSkin();
    speed.skin->SetViewport(QRectF(0, 0, 1920, 1080));
    const auto widget = speed.set->GetWidgets().first();
    const auto text = widget->GetItems().last();
    QCOMPARE(text->getType(), SkinItem::SITText);
    // The numbers can be checked by hand: top 779.9999908 plus height 192.0000092 is 972, nine
    // tenths of 1080, so the gauge ends 108 pixels above the bottom of the viewport.
    COMPARE_NEAR(widget->BoundingRect().width(), 405.5808105, 5e-7);
    COMPARE_NEAR(widget->BoundingRect().height(), 192.0000092, 5e-7);
    QCOMPARE(widget->BoundingRect().topLeft(), QPointF(0, 0));
    COMPARE_NEAR(widget->GetTopLeft().x(), 107.9039978, 5e-7);
    COMPARE_NEAR(widget->GetTopLeft().y(), 779.9999908, 5e-7);
    COMPARE_NEAR(text->BoundingRect().width(), 134.4000095, 5e-7);
    COMPARE_NEAR(text->BoundingRect().height(), 53.9915651, 5e-7);
    COMPARE_NEAR(text->GetTopLeft().x(), 149.9904038, 5e-7);
    // Text positions are relative to the widget. The text's bottom edge is 109.2084427 +
    // 53.9915651 = 163.2000078, which is 0.85 of the widget's height.
    COMPARE_NEAR(text->GetTopLeft().y(), 109.2084427, 5e-7);

    // The same gauge as the third set of a group: half size, its group positions.
    Tree third = SpeedSkin();
    // The order matters: the first skin supplies the band, the second is the gauge that keeps its
    // full size, and those after it are halved. The gauge under test is therefore passed third.
    const auto group = Skin::CreateGroup({BackgroundSkin().skin, SpeedSkin().skin, third.skin});
    group->SetViewport(QRectF(0, 0, 1920, 1080));
    QCOMPARE(third.set->GetGroupScale(), 0.5);
    // The offset depends on how wide the preceding gauge's unit text is in the font, so it is read
    // back and the positions below are checked relative to it.
    const double g = third.set->GetGroupOffset();
    QVERIFY(g > 0);
    const auto halfWidget = third.set->GetWidgets().first();
    const auto halfText = halfWidget->GetItems().last();
    COMPARE_NEAR(halfWidget->BoundingRect().width(), 202.7904053, 5e-7);
    COMPARE_NEAR(halfWidget->BoundingRect().height(), 96.0000046, 5e-7);
    COMPARE_NEAR(halfWidget->GetTopLeft().x(), g + 107.9039978, 5e-7);
    COMPARE_NEAR(halfWidget->GetTopLeft().y(), 859.7999954, 5e-7);
    // The text rectangle keeps its full size although the widget is halved; only its place
    // changes. Its bottom is at 27.6084388 + 53.9915651 = 81.6000039, again 0.85 of the widget's
    // height of 96.0000046.
    COMPARE_NEAR(halfText->BoundingRect().width(), 134.4000095, 5e-7);
    COMPARE_NEAR(halfText->BoundingRect().height(), 53.9915651, 5e-7);
    COMPARE_NEAR(halfText->GetTopLeft().x(), 101.3952026, 5e-7);
    COMPARE_NEAR(halfText->GetTopLeft().y(), 27.6084388, 5e-7);
    // The dial beside it shrinks with its widget, the first member keeps its size.
    const auto halfDial = halfWidget->GetItems().at(1);
    const auto fullDial = speed.set->GetWidgets().first()->GetItems().at(1);
    // Dial heights are only known to about a pixel, since a length derived from a picture's
    // proportions is rounded. Half of 177 is 88.5, which the tolerance of 0.5 still accepts
    // against 88.
    COMPARE_NEAR(halfDial->BoundingRect().height(), 88, 0.5);
    COMPARE_NEAR(fullDial->BoundingRect().height(), 177, 0.5);
}

void TestSkin::layoutCases_data()
{
    // The referent column is the skin's corner as a plain number, cast to OriginSource by the
    // test: 1 is the top right, 2 the bottom right and 3 the bottom left.
    QTest::addColumn<int>("referent");
    QTest::addColumn<OriginSource>("origin");
    QTest::addColumn<SkinItemAlignment>("align");
    QTest::addColumn<SkinItemPosition>("position");
    QTest::addColumn<SkinItemSize>("size");
    QTest::addColumn<QSize>("authoredFrame");
    QTest::addColumn<QRectF>("viewport");
    QTest::addColumn<QRectF>("expected"); // top-left and size
    QTest::addColumn<bool>("warns");

    const QRectF hd(0, 0, 1920, 1080);
    const auto px = [](double x, double y) { return Pos(x, y, UTPixels, UTPixels); };
    // A length of -1 is worked out from the other one and the authored frame. Here 20 percent of
    // 1920 is 384, and 384 * 1080 / 1920 = 216; measured from the bottom, the top lies at 1080 -
    // 216 = 864.
    QTest::newRow("height derived") << 3 << BottomLeft << SIAOrigin << px(0, 0) << Size(20, -1) << QSize(1920, 1080)
                                    << hd << QRectF(0, 864, 384, 216) << false;
    // The same rectangle reached from the other side: 20 percent of 1080 is 216, and 216 * 1920 /
    // 1080 = 384.
    QTest::newRow("width derived") << 3 << BottomLeft << SIAOrigin << px(0, 0) << Size(-1, 20) << QSize(1920, 1080)
                                   << hd << QRectF(0, 864, 384, 216) << false;
    // Deriving one length rounds both: the given 10.5 becomes 11 as well, and the square frame
    // makes the other one 11.
    QTest::newRow("derived lengths are whole pixels")
        << 3 << TopLeft << SIAOrigin << px(0, 0) << Size(10.5, -1, UTPixels, UTPixels) << QSize(100, 100) << hd
        << QRectF(0, 0, 11, 11) << false;
    QTest::newRow("given lengths stay fractional")
        << 3 << TopLeft << SIAOrigin << px(0, 0) << Size(10.5, 7.25, UTPixels, UTPixels) << QSize(100, 100) << hd
        << QRectF(0, 0, 10.5, 7.25) << false;
    // With centre alignment the position names the widget's middle: 50 percent of 1000 less half
    // of 100 gives 450, and 50 percent of 500 less half of 50 gives 225.
    QTest::newRow("centred") << 3 << BottomLeft << SIACenter << Pos(50, 50) << Size(100, 50, UTPixels, UTPixels)
                             << QSize(1920, 1080) << QRectF(0, 0, 1000, 500) << QRectF(450, 225, 100, 50) << false;
    // The top right corner swaps both directions, so a widget authored from the bottom left is
    // measured from the top right: x = 1000 - 10 - 100 = 890, y = 20.
    QTest::newRow("bottom left in a top right skin")
        << 1 << BottomLeft << SIAOrigin << px(10, 20) << Size(100, 50, UTPixels, UTPixels) << QSize(1920, 1080)
        << QRectF(0, 0, 1000, 500) << QRectF(890, 20, 100, 50) << false;
    // The bottom right corner swaps only left and right: x is again 890, while y is still counted
    // from the bottom, 500 - 20 - 50 = 430.
    QTest::newRow("bottom left in a bottom right skin")
        << 2 << BottomLeft << SIAOrigin << px(10, 20) << Size(100, 50, UTPixels, UTPixels) << QSize(1920, 1080)
        << QRectF(0, 0, 1000, 500) << QRectF(890, 430, 100, 50) << false;
    // A widget that names the top right itself needs no swap. Its margin is 10 percent of 1000
    // from the right edge, so its left is 100 + 1000 - 100 - 100 = 900, and its top is 50 + 50 =
    // 100.
    QTest::newRow("top right from its own corner")
        << 3 << TopRight << SIAOrigin << Pos(10, 10) << Size(10, 10) << QSize(1920, 1080)
        << QRectF(100, 50, 1000, 500) << QRectF(100 + 1000 - 100 - 100, 100, 100, 50) << false;
    QTest::newRow("offset viewport") << 3 << TopLeft << SIAOrigin << Pos(10, 10) << Size(10, 10) << QSize(1920, 1080)
                                     << QRectF(100, 50, 1000, 500) << QRectF(200, 100, 100, 50) << false;
    // An authored width of 0 gives a ratio from which no height can be derived. Both lengths
    // become 0, the position is still applied, and the layout logs a warning.
    QTest::newRow("zero aspect ratio") << 3 << TopLeft << SIAOrigin << px(5, 5) << Size(20, -1) << QSize(0, 1080)
                                       << hd << QRectF(5, 5, 0, 0) << true;
}

void TestSkin::layoutCases()
{
    QFETCH(int, referent);
    QFETCH(OriginSource, origin);
    QFETCH(SkinItemAlignment, align);
    QFETCH(SkinItemPosition, position);
    QFETCH(SkinItemSize, size);
    QFETCH(QSize, authoredFrame);
    QFETCH(QRectF, viewport);
    QFETCH(QRectF, expected);
    QFETCH(bool, warns);

    // Must exist before the layout runs, since the warning about the aspect ratio is written
    // during SetViewport.
    LogCapture log;
    Tree tree = NewSkin();
    const auto widget = AddWidget(tree, origin, position, size);
    widget->SetOriginalSize(authoredFrame.width(), authoredFrame.height());
    widget->SetItemAlign(align);
    // An item inside keeps its place in the widget whatever the skin's corner.
    const auto inside = AddItem(widget, QSharedPointer<BackgroundItem>::create(), BottomLeft,
                                Pos(1, 2, UTPixels, UTPixels), Size(3, 4, UTPixels, UTPixels));
    // The corner is set while the skin has no viewport yet; the SetViewport that follows then lays
    // out with both settings in force.
    tree.skin->SetReferentOrigin(OriginSource(referent));
    tree.skin->SetViewport(viewport);

    COMPARE_NEAR(widget->GetTopLeft().x(), expected.x(), 1e-9);
    COMPARE_NEAR(widget->GetTopLeft().y(), expected.y(), 1e-9);
    COMPARE_NEAR(widget->BoundingRect().width(), expected.width(), 1e-9);
    COMPARE_NEAR(widget->BoundingRect().height(), expected.height(), 1e-9);
    // The two rectangles mean different things: GetTopLeft is where the widget stands, while the
    // bounding rectangle carries the widget's size at the corner of the viewport.
    QCOMPARE(widget->BoundingRect().topLeft(), viewport.topLeft());
    COMPARE_NEAR(inside->GetTopLeft().x(), 1, 1e-9);
    // The inner item is 2 pixels from the bottom and 4 high, so in a widget 50 high its top is at
    // 44. The skin's corner does not enter into it.
    COMPARE_NEAR(inside->GetTopLeft().y(), expected.height() - 2 - 4, 1e-9);
    QCOMPARE(log.Contains("aspect ratio"), warns);
}

void TestSkin::setsUniteRemoveAndWiden()
{
    Tree tree = NewSkin();
    tree.skin->SetViewport(QRectF(0, 0, 400, 300));
    QCOMPARE(tree.set->BoundingRect(), QRectF(0, 0, 0, 0));
    // A set that is in no group has no extent, which is reported as -1 so that it cannot be
    // mistaken for a width of 0.
    QCOMPARE(tree.set->GetGroupExtent(), -1.0);

    const auto first = AddWidget(tree, TopLeft, Pos(0, 0, UTPixels, UTPixels), Size(100, 50, UTPixels, UTPixels));
    const auto second = AddWidget(tree, TopLeft, Pos(0, 0, UTPixels, UTPixels), Size(80, 70, UTPixels, UTPixels));
    const auto empty = AddWidget(tree, TopLeft, Pos(300, 200, UTPixels, UTPixels), Size(0, 0, UTPixels, UTPixels));
    // The widgets were added after the first layout, so the skin must lay out again. The width
    // changes from 400 to 500 because the same size would be ignored.
    tree.skin->Size(QSizeF(500, 300));
    // The union takes the largest width and the largest height, 100 from the first widget and 70
    // from the second. The widget without a size adds nothing, even though it stands at (300,
    // 200).
    QCOMPARE(tree.set->BoundingRect(), QRectF(0, 0, 100, 70));

    // The speed gauge loses its band only; a kind it lacks removes nothing.
    Tree speed = SpeedSkin();
    const auto gauge = speed.set->GetWidgets().first();
    const auto kinds = [&gauge] {
        QList<int> list;
        for (const auto& item : gauge->GetItems())
            list << item->getType();
        return list;
    };
    QCOMPARE(kinds(), (QList<int>{SkinItem::SITBackground, SkinItem::SITImage, SkinItem::SITNeedle,
                                  SkinItem::SITNeedle, SkinItem::SITText}));
    speed.set->RemoveItems(SkinItem::SITGpsTrace);
    QCOMPARE(kinds().size(), 5);
    speed.set->RemoveItems(SkinItem::SITBackground);
    QCOMPARE(kinds(), (QList<int>{SkinItem::SITImage, SkinItem::SITNeedle, SkinItem::SITNeedle, SkinItem::SITText}));

    // A fixed width holds at every later layout, whatever the viewport.
    Tree wide = NewSkin();
    const auto full = AddWidget(wide, TopLeft, Pos(0, 0), Size(100, 10));
    wide.skin->SetViewport(QRectF(0, 0, 800, 600));
    QCOMPARE(full->BoundingRect().width(), 800.0);
    // Set after a layout that gave 800, so the fixed width has to override the authored 100
    // percent. It is tried below with a wider and a narrower viewport.
    wide.set->SetWidgetsWidth(500);
    wide.skin->SetViewport(QRectF(0, 0, 1000, 600));
    QCOMPARE(full->BoundingRect().width(), 500.0);
    wide.skin->SetViewport(QRectF(0, 0, 300, 600));
    QCOMPARE(full->BoundingRect().width(), 500.0);
    // Only the width is fixed: the height still follows the viewport, 10 percent of 600.
    QCOMPARE(full->BoundingRect().height(), 60.0);

    LogCapture log;
    // Asking an empty set for its first widget is reported in the log and answered with (0, 0), so
    // the program goes on.
    QCOMPARE(NewSkin().set->GetFirstWidgetPosition(), QPointF(0, 0));
    QVERIFY(log.Contains("Assertion 'false' failed"));
    TextItem orphan;
    orphan.SetPosition(Pos(10, 10, UTPixels, UTPixels));
    // An item without a parent has nothing to be measured against. The calculation reports it and
    // leaves the top-left at its initial (0, 0) instead of taking over the authored (10, 10).
    orphan.Calculate();
    QVERIFY(log.Contains("Parent is NULL"));
    QCOMPARE(orphan.GetTopLeft(), QPointF(0, 0));
    Q_UNUSED(first);
    Q_UNUSED(second);
    Q_UNUSED(empty);
}

void TestSkin::skinViewportLaysOutOnChangeOnly()
{
    Tree tree = NewSkin();
    const auto widget = AddWidget(tree, TopLeft, Pos(0, 0), Size(50, 50));
    // The initial viewport has a negative size, which no accepted viewport has, so the first real
    // one counts as a change and is laid out.
    QCOMPARE(tree.skin->Viewport(), QRectF(0, 0, -1, -1));
    QCOMPARE(widget->BoundingRect(), QRectF(0, 0, 0, 0));

    const QRectF viewport(10.5, 20, 640, 360);
    tree.skin->SetViewport(viewport);
    QCOMPARE(widget->BoundingRect(), QRectF(10.5, 20, 320, 180));

    // A changed authored size shows only once the skin lays out again.
    widget->SetSize(Size(25, 25));
    // None of these four calls may lay out: the same viewport, one shifted by less than the
    // comparison notices, one without width and one with a negative height. The last two must not
    // be stored either.
    tree.skin->SetViewport(viewport);
    tree.skin->SetViewport(viewport.translated(1e-13, 0));
    tree.skin->SetViewport(QRectF(0, 0, 0, 500));
    tree.skin->SetViewport(QRectF(0, 0, 500, -2));
    QCOMPARE(widget->BoundingRect().size(), QSizeF(320, 180));
    QCOMPARE(tree.skin->Viewport(), viewport);

    // Setting the origin it already has changes nothing. Only the different origin below triggers
    // the layout that finally picks up the authored 25 percent: 160 of 640 and 90 of 360.
    tree.skin->SetOriginPoint(QPointF(10.5, 20));
    QCOMPARE(widget->BoundingRect().size(), QSizeF(320, 180));
    tree.skin->SetOriginPoint(QPointF(0, 0));
    QCOMPARE(widget->BoundingRect(), QRectF(0, 0, 160, 90));
    QCOMPARE(tree.skin->OriginPoint(), QPointF(0, 0));
    QCOMPARE(tree.skin->Size(), QSizeF(640, 360));

    LogCapture log;
    // A negative size is refused with one warning and the old size stays in force.
    tree.skin->Size(QSizeF(-1, 100));
    QCOMPARE(log.Text().count("Skin size not valid."), 1);
    QCOMPARE(tree.skin->Size(), QSizeF(640, 360));
    // A size of zero is accepted here without a warning and laid out, whereas SetViewport ignored
    // a rectangle without width.
    tree.skin->Size(QSizeF(0, 0));
    QCOMPARE(tree.skin->Size(), QSizeF(0, 0));
    QCOMPARE(widget->BoundingRect(), QRectF(0, 0, 0, 0));
    QCOMPARE(log.Text().count("Skin size not valid."), 1);
}

void TestSkin::referentOrigin_data()
{
    QTest::addColumn<int>("corner");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("top left") << 0 << false << true;
    QTest::newRow("top right") << 1 << true << true;
    QTest::newRow("bottom right") << 2 << true << false;
    // The bottom left is the corner skins are authored for, so it swaps nothing. The value 4
    // behaves the same way.
    QTest::newRow("bottom left") << 3 << false << false;
    QTest::newRow("4") << 4 << false << false;
}

void TestSkin::referentOrigin()
{
    QFETCH(int, corner);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    Tree tree = NewSkin();
    const auto widget = AddWidget(tree, BottomLeft, Pos(0, 0), Size(10, 10));
    tree.skin->SetViewport(QRectF(0, 0, 100, 100));
    widget->SetSize(Size(20, 20)); // shows only after a layout
    // Choosing a corner lays the skin out only if that changes one of the swap flags, which both
    // start as false. The corners 3 and 4 change neither, so the widget keeps its old width of 10.
    tree.skin->SetReferentOrigin(OriginSource(corner));
    QCOMPARE(tree.skin->GetSwapWidgetOriginHorizontally(), horizontal);
    QCOMPARE(tree.skin->GetSwapWidgetOriginVertically(), vertical);
    const bool laidOut = horizontal || vertical;
    QCOMPARE(widget->BoundingRect().width(), laidOut ? 20.0 : 10.0);

    // From a corner that swaps both, any value clears what it does not swap.
    tree.skin->SetReferentOrigin(TopRight);
    // The other flag has to be cleared too: going from top right to bottom right must leave the
    // horizontal swap on and turn the vertical one off.
    tree.skin->SetReferentOrigin(OriginSource(corner));
    QCOMPARE(tree.skin->GetSwapWidgetOriginHorizontally(), horizontal);
    QCOMPARE(tree.skin->GetSwapWidgetOriginVertically(), vertical);
}

void TestSkin::stillPicture()
{
    Tree tree = SpeedSkin();
    // Before it has a size, the skin has nothing to make a picture of and answers with a null
    // image.
    QVERIFY(tree.skin->ToImage(QImage::Format_ARGB32).isNull());
    tree.skin->Size(QSizeF(100.4, 50.5));
    const QImage image = tree.skin->ToImage(QImage::Format_ARGB32);
    // The picture has whole pixels, and the size is rounded to the nearest: 100.4 gives 100 and
    // 50.5 gives 51.
    QCOMPARE(image.size(), QSize(100, 51));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QVERIFY(!InkBox(image).isNull());
    QVERIFY(Skin().ToImage(QImage::Format_ARGB32).isNull());
}

void TestSkin::groupLayout()
{
    Tree background = BackgroundSkin();
    Tree speed = SpeedSkin();
    Tree altitude = AltitudeSkin();
    Tree gforce = GForceSkin();
    const auto group = Skin::CreateGroup({background.skin, speed.skin, altitude.skin, gforce.skin});
    QVERIFY(group);
    QCOMPARE(group->GetWidgetSetItems().size(), 4);
    // The members' bands are gone, the background's stays; the sets now belong to the group.
    QCOMPARE(background.set->GetWidgets().first()->GetItems().first()->getType(), SkinItem::SITBackground);
    // Each gauge brought its own background band. In a group only the first member's may remain,
    // or the bands would be painted over one another.
    for (const Tree* member : {&speed, &altitude, &gforce}) {
        for (const auto& item : member->set->GetWidgets().first()->GetItems())
            QVERIFY(item->getType() != SkinItem::SITBackground);
        // GetSkin holds a weak reference, so it is turned into a strong one for the comparison.
        // All members must point to the same skin, the group's.
        QCOMPARE(member->set->GetSkin().toStrongRef().data(), speed.set->GetSkin().toStrongRef().data());
    }

    const QRectF viewport(40, 30, 1280, 720);
    // A viewport that does not start at (0, 0) shows whether the viewport's corner is added
    // exactly once to the members' positions.
    group->SetViewport(viewport);
    // The distance between neighbours is an eightieth of the viewport's width, here 16 pixels.
    const double gap = 1280.0 / 80;
    const auto widgetOf = [](const Tree& tree) { return tree.set->GetWidgets().first(); };
    const auto textOf = [&widgetOf](const Tree& tree) { return widgetOf(tree)->GetItems().last().staticCast<TextItem>(); };
    // Recomputes a member's extent independently of the library: the right edge of its value text,
    // plus the width of the unit in the unit's font, plus the 2 pixels left between value and
    // unit.
    const auto extentOf = [&textOf](const Tree& tree, const QString& unit) {
        const auto text = textOf(tree);
        return text->GetTopLeft().x() + text->BoundingRect().width()
               + QFontMetricsF(text->GetUnitFont()).horizontalAdvance(unit) + 2;
    };

    // The first member keeps the place and size it has alone.
    Tree alone = SpeedSkin();
    alone.skin->SetViewport(viewport);
    QCOMPARE(widgetOf(speed)->GetTopLeft(), widgetOf(alone)->GetTopLeft());
    QCOMPARE(widgetOf(speed)->BoundingRect(), widgetOf(alone)->BoundingRect());
    QCOMPARE(speed.set->GetGroupScale(), 1.0);
    COMPARE_NEAR(speed.set->GetGroupExtent(), extentOf(speed, "km/h"), 1e-9);

    // The others at half size, each one gap after the previous unit text.
    double x = speed.set->GetGroupExtent() + gap;
    QCOMPARE(altitude.set->GetGroupScale(), 0.5);
    COMPARE_NEAR(altitude.set->GetGroupOffset(), x, 1e-9);
    COMPARE_NEAR(widgetOf(altitude)->BoundingRect().width(), widgetOf(alone)->BoundingRect().width() / 2, 1e-9);
    COMPARE_NEAR(widgetOf(altitude)->GetTopLeft().x(), x + widgetOf(alone)->GetTopLeft().x(), 1e-9);
    COMPARE_NEAR(altitude.set->GetGroupExtent(), extentOf(altitude, "m"), 1e-9);
    // Each offset builds on the one before: previous offset, plus previous extent, plus one gap. A
    // wrong extent in one gauge therefore shows in the offsets of those after it.
    x += altitude.set->GetGroupExtent() + gap;
    COMPARE_NEAR(gforce.set->GetGroupOffset(), x, 1e-9);
    // After the last member x lies one gap beyond its unit text, and the band's width is measured
    // from there.
    x += gforce.set->GetGroupExtent() + gap;

    // The band reaches from the first member's left past the last unit text.
    const auto band = widgetOf(background);
    COMPARE_NEAR(band->BoundingRect().width(), x + widgetOf(speed)->GetTopLeft().x(), 1e-9);
    COMPARE_NEAR(band->GetTopLeft().x(), widgetOf(speed)->GetTopLeft().x(), 1e-9);
    QCOMPARE(band->GetTopLeft().y(), widgetOf(speed)->GetTopLeft().y());

    // The unit system changes the extents at the next layout.
    Skin::SetMetricSystem(MSImperial);
    // Changing the unit system does not lay anything out by itself. The viewport is made one pixel
    // wider because an equal one would be ignored and the old extents would remain.
    group->SetViewport(viewport.adjusted(0, 0, 1, 0));
    COMPARE_NEAR(speed.set->GetGroupExtent(), extentOf(speed, "mph"), 1e-9);
    COMPARE_NEAR(altitude.set->GetGroupExtent(), extentOf(altitude, "yd"), 1e-9);
}

void TestSkin::groupNeedsTwoSets()
{
    LogCapture log;
    // The null pointer adds no set, so the group is made with the background alone, one fewer than
    // a group layout needs.
    const auto group = Skin::CreateGroup({BackgroundSkin().skin, QSharedPointer<Skin>()});
    group->SetViewport(QRectF(0, 0, 640, 360));
    group->SetViewport(QRectF(0, 0, 1280, 720));
    // The complaint is written once per layout, so two different viewports give two lines. The
    // next test uses this count to tell how often a skin was laid out.
    QCOMPARE(log.Text().count("SkinPrivate::Calculate: at least 2 widgetsets expected, sets: 1"), 2);
    // A group that cannot be laid out leaves its widgets without geometry, rather than with a
    // half-finished layout.
    QCOMPARE(group->GetWidgetSetItems().first()->GetWidgets().first()->BoundingRect(), QRectF(0, 0, 0, 0));
}

void TestSkin::drawingWithoutViewportLaysOutOnce()
{
    // A skin drawn before it has its place (the player's picture size not known yet) is
    // laid out at its first frame, not at every frame.
    LogCapture log;
    const auto group = Skin::CreateGroup({BackgroundSkin().skin, QSharedPointer<Skin>()});
    // The image is only a target to paint on. Its content is not looked at, so it needs no fill.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Only the first of the 30 frames may lay out. If the skin kept no note of it, there would be
    // 30 complaints in the log instead of one.
    for (int frame = 0; frame < 30; ++frame)
        group->Render(&painter, RenderData());
    QCOMPARE(log.Text().count("SkinPrivate::Calculate: at least 2 widgetsets expected, sets: 1"), 1);
    // Once it has a place, it lays out for it.
    group->SetViewport(QRectF(0, 0, 640, 360));
    group->Render(&painter, RenderData());
    // One layout from the first frame and one from SetViewport; the Render after it must not add a
    // third.
    QCOMPARE(log.Text().count("SkinPrivate::Calculate: at least 2 widgetsets expected, sets: 1"), 2);
}

void TestSkin::repeatedLayoutsTellPictureSizesOnce()
{
    // The built-in speed gauge's pictures are not of its widget's authored frame: said once
    // per picture size, however often the gauge is laid out (at every move of the player).
    LogCapture log;
    const auto speed = Skin::CreateSkin(OTSpeed);
    QVERIFY(speed);
    // Switches between 640 x 360 and 960 x 540, so that each of the 40 calls is a real change and
    // causes a layout.
    for (int i = 0; i < 40; ++i)
        speed->SetViewport(QRectF(0, 0, 640 + (i % 2) * 320, 360 + (i % 2) * 180));
    const QStringList lines = log.Text().split('\n').filter("Original aspect ratio (1920, 1080) differs");
    // One line for each of its (at most three) pictures.
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.size() <= 3, qPrintable(lines.join('\n')));
}

void TestSkin::textValues_data()
{
    QTest::addColumn<ControlType>("control");
    QTest::addColumn<MetricSystem>("system");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expectedValue");
    QTest::addColumn<QString>("expectedUnit");

    const QString degree(QChar(0x00B0));
    // The data holds metres per second: 12.25 * 3.6 = 44.1 km/h. The rows below convert the same
    // speed to 27.4 mph and 23.8 knots.
    QTest::newRow("speed metric") << CT_Speed << MSMetric << "Speed" << 12.25 << "44.1" << "km/h";
    QTest::newRow("speed imperial") << CT_Speed << MSImperial << "Speed" << 12.25 << "27.4" << "mph";
    QTest::newRow("speed nautical") << CT_Speed << MSNauticalMetric << "Speed" << 12.25 << "23.8" << "kn";
    QTest::newRow("speed nautical imperial") << CT_Speed << MSNauticalImperial << "Speed" << 12.25 << "23.8" << "kn";
    // A speed of zero is a value like any other and is printed, not left blank. The heart rate row
    // checks the same for a whole number.
    QTest::newRow("no speed") << CT_Speed << MSMetric << "Speed" << 0.0 << "0.0" << "km/h";
    QTest::newRow("maximum speed") << CT_MaxSpeed << MSImperial << "MaxSpeed" << 10.0 << "22.4" << "mph";
    // 100 metres are 100 / 0.9144 = 109.36 yards, shown without decimals.
    QTest::newRow("altitude imperial") << CT_Altitude << MSImperial << "Altitude" << 100.0 << "109" << "yd";
    // Halves are rounded up, towards positive infinity, so -2.5 becomes -2. Rounding away from
    // zero would print -3.
    QTest::newRow("altitude half upward") << CT_Altitude << MSMetric << "Altitude" << -2.5 << "-2" << "m";
    QTest::newRow("altitude nautical") << CT_Altitude << MSNauticalMetric << "Altitude" << 100.0 << "100" << "m";
    QTest::newRow("altitude nautical imperial")
        << CT_Altitude << MSNauticalImperial << "Altitude" << 100.4 << "100" << "m";
    QTest::newRow("heart rate") << CT_AntHeartBeatRate << MSMetric << "HeartRate" << 0.0 << "0" << "bpm";
    QTest::newRow("g-force") << CT_GForce << MSImperial << "GForce" << 1.234 << "1.23" << "g";
    // For the sensor values the unit is part of the value text and the separate unit stays empty.
    // The half in 12.5 is rounded up to 13.
    QTest::newRow("gyroscope") << CT_GyroX << MSMetric << "GyroX" << 12.5 << "13" + degree + "/s" << "";
    QTest::newRow("gyroscope negative") << CT_GyroZ << MSMetric << "GyroZ" << -3.4 << "-3" + degree + "/s" << "";
    QTest::newRow("acceleration") << CT_AccelerationY << MSMetric << "AccelerationY" << -0.26 << "-0.3" << "";
    // The data holds pascals: 101325 / 100 = 1013.25 mbar, printed with one decimal.
    QTest::newRow("pressure") << CT_Pressure << MSMetric << "Pressure" << 101325.0 << "1013.3mbr" << "";
    QTest::newRow("temperature") << CT_Temperature << MSMetric << "Temperature" << 21.44 << "21.4" + degree + "C"
                                 << "";
}

void TestSkin::textValues()
{
    QFETCH(ControlType, control);
    QFETCH(MetricSystem, system);
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(QString, expectedValue);
    QFETCH(QString, expectedUnit);

    Skin::SetMetricSystem(system);
    TextItem text;
    text.SetControlType(control);
    RenderData data;
    // The maximum speed is kept in the statistics, not in the per-frame values, and SetField does
    // not know its name.
    if (field == "MaxSpeed")
        data.Stats.MaxSpeed = value;
    SetField(data.Displayed, field, value);
    // Current gets a different value on purpose: a text that read it by mistake would print a
    // number that is off by one unit of the field.
    SetField(data.Current, field, value + 1); // printed numbers come from the displayed values
    QString shown;
    QString unit;
    text.Texts(data, shown, unit);
    QCOMPARE(shown, expectedValue);
    QCOMPARE(unit, expectedUnit);
}

void TestSkin::textWithoutValue()
{
    // The conversions for a unit system they do not know.
    QString unit = "kept";
    // 7 stands for a system without a conversion. Speed then gives 0 and leaves the unit text
    // alone, whereas altitude passes the metres through and says "m".
    QCOMPARE(TextItem::ConvertSpeed(10, MetricSystem(7), unit), 0.0);
    QCOMPARE(unit, QString("kept"));
    QCOMPARE(TextItem::ConvertAltitude(10, MetricSystem(7), unit), 10.0);
    QCOMPARE(unit, QString("m"));

    Stage stage = NewStage();
    // This item has neither a text nor a control, the other one a control whose value is still
    // empty. Neither may leave ink, not even from the prefix.
    const auto fixed = AddItem(stage.widget, QSharedPointer<TextItem>::create(), TopLeft, Pos(0, 0), Size(50, 10));
    const auto name = AddItem(stage.widget, QSharedPointer<TextItem>::create(), TopLeft, Pos(0, 20), Size(50, 10));
    name->SetControlType(CT_PersonName);
    name->SetPrefix("by ");
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));
    // Nothing to show: nothing drawn.
    QVERIFY(InkBox(Render(*stage.tree.skin, QSize(400, 400))).isNull());

    QString value;
    name->Texts(RenderData(), value, unit);
    QCOMPARE(value, QString());
    // The name is looked up when the text is asked for, so it appears without another layout.
    stage.tree.skin->SetPersonName("Ilse");
    name->Texts(RenderData(), value, unit);
    QCOMPARE(value, QString("by Ilse"));
    QVERIFY(!InkBox(Render(*stage.tree.skin, QSize(400, 400))).isNull());

    // A control without a value: empty, and one Warning for it, not one per frame.
    LogCapture log;
    stage.widget->RemoveItems(SkinItem::SITText);
    const auto indicator = AddItem(stage.widget, NewValueText(CT_3DGForce), TopLeft, Pos(0, 0), Size(50, 10));
    // The new item has no place until a layout runs, hence the viewport that is one pixel higher
    // than the last one.
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 401));
    QVERIFY(InkBox(Render(*stage.tree.skin, QSize(400, 400))).isNull());
    Render(*stage.tree.skin, QSize(400, 400));
    // The item is drawn twice above but may complain only once, or a playing video would fill the
    // log. 28 is how the message prints CT_3DGForce.
    QCOMPARE(log.Text().count("TextItem - Undefined control type 28"), 1);
    Q_UNUSED(fixed);
    Q_UNUSED(indicator);
}

void TestSkin::textPlacedOnRenders()
{
    Tree tree = SpeedSkin();
    const auto widget = tree.set->GetWidgets().first();
    // Everything but the text is taken out, so that any ink found below belongs to the value or
    // its unit.
    widget->RemoveItems(SkinItem::SITBackground);
    widget->RemoveItems(SkinItem::SITImage);
    widget->RemoveItems(SkinItem::SITNeedle);
    tree.skin->SetViewport(QRectF(0, 0, 1920, 1080));
    const auto text = widget->GetItems().first().staticCast<TextItem>();
    // An item's position is relative to its widget, so both are added to get the place in the
    // image.
    const QPointF origin = widget->GetTopLeft() + text->GetTopLeft();
    const double right = origin.x() + text->BoundingRect().width();
    const QFontMetricsF valueMetrics(text->GetFont());
    const QFontMetricsF unitMetrics(text->GetUnitFont());

    // The values have three, four and five characters, so the text grows to the left while its
    // right edge and the unit must stay where they are.
    for (double kmh : {9.9, 10.0, 123.4}) {
        RenderData data;
        // The data holds metres per second, so the wanted km/h figure is divided by 3.6.
        data.Displayed.Speed = kmh / 3.6;
        const QImage image = Render(*tree.skin, QSize(1920, 1080), data);
        const QString value = QString::number(kmh, 'f', 1);
        // The value's ink ends at the item's right edge (less the last glyph's own margin).
        const QRect valueInk = InkBox(image, QRect(0, 0, int(right) + 1, 1080));
        // The last glyph has some blank space of its own on the right, the right bearing, which is
        // added to the end of the ink to find where the text really ends. One pixel is allowed for
        // antialiasing.
        QVERIFY2(std::abs(valueInk.right() + 1 + valueMetrics.rightBearing(value.back()) - right) <= 1.0,
                 qPrintable(QString("value %1 ends at %2, item at %3").arg(value).arg(valueInk.right() + 1).arg(right)));
        // The unit starts 2 pixels right of the item.
        // (only "km": the slash reaches below the baseline)
        const QRect unitInk = InkBox(image, QRect(int(right) + 1, 0, int(unitMetrics.horizontalAdvance("km")), 1080));
        // The unit's offset inside the widget item is cut to a whole pixel: 134.4 + 2 = 136.4
        // becomes 136, and only then is the item's position added. The left bearing of the k is
        // taken off the ink for the same reason as above.
        QVERIFY2(std::abs(unitInk.left() - unitMetrics.leftBearing('k') - (int(text->BoundingRect().width() + 2) + origin.x()))
                     <= 1.0,
                 qPrintable(QString("unit starts at %1, item ends at %2").arg(unitInk.left()).arg(right)));
        // Both stand on the item's bottom.
        QVERIFY(std::abs(valueInk.bottom() + 1 - (origin.y() + text->BoundingRect().height())) <= 1.0);
        // The unit's baseline is the last whole row of its rectangle.
        QVERIFY2(std::abs(unitInk.bottom() + 1 - (origin.y() + text->BoundingRect().height())) <= 2.0,
                 qPrintable(QString("unit ink to %1, item bottom %2").arg(unitInk.bottom()).arg(origin.y() + text->BoundingRect().height())));
    }
}

void TestSkin::textAlignment()
{
    Stage stage = NewStage();
    // Keeps the default alignment: the text starts at the item's left edge at x = 50, while its
    // twin below is centred explicitly.
    const auto left = AddItem(stage.widget, QSharedPointer<TextItem>::create("88"), TopLeft,
                              Pos(50, 20, UTPixels, UTPixels), Size(200, 40, UTPixels, UTPixels));
    left->SetFont(QFont(KValueFamily));
    const auto centred = AddItem(stage.widget, QSharedPointer<TextItem>::create("88"), TopLeft,
                                 Pos(50, 120, UTPixels, UTPixels), Size(200, 40, UTPixels, UTPixels));
    centred->SetFont(QFont(KValueFamily));
    centred->SetAlign(Qt::AlignHCenter | Qt::AlignVCenter);
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));
    // Without a unit height the unit is as high as the item.
    QCOMPARE(left->GetUnitRect(), QRect(202, 1, 160, 40));
    QCOMPARE(left->GetUnitFont().pixelSize(), 40);

    const QImage image = Render(*stage.tree.skin, QSize(400, 400));
    const QFontMetricsF metrics(left->GetFont());
    const QRect leftInk = InkBox(image, QRect(0, 0, 400, 100));
    // The ink starts after the glyph's own left bearing, which is subtracted before comparing with
    // the item's edge.
    QVERIFY(std::abs(leftInk.left() - metrics.leftBearing('8') - 50) <= 1);
    const QRect centredInk = InkBox(image, QRect(0, 100, 400, 100));
    // The middle of the item is 50 + 200 / 2 = 150. The added 1 turns the last inked column into
    // an exclusive edge, so that the middle of the ink is not half a pixel short.
    QVERIFY2(std::abs((centredInk.left() + centredInk.right() + 1) / 2.0 - 150) <= 1.5,
             qPrintable(QString("centred text from %1 to %2").arg(centredInk.left()).arg(centredInk.right())));
}

void TestSkin::groupValuesShareBaseline()
{
    Tree background = BackgroundSkin();
    Tree speed = SpeedSkin();
    Tree altitude = AltitudeSkin();
    // Dials, needles and bars go, leaving the texts as the only ink in the image. The background
    // band is removed below for the same reason.
    for (const Tree* member : {&speed, &altitude}) {
        member->set->GetWidgets().first()->RemoveItems(SkinItem::SITImage);
        member->set->GetWidgets().first()->RemoveItems(SkinItem::SITNeedle);
        member->set->GetWidgets().first()->RemoveItems(SkinItem::SITBar);
    }
    background.set->GetWidgets().first()->RemoveItems(SkinItem::SITBackground);
    const auto group = Skin::CreateGroup({background.skin, speed.skin, altitude.skin});
    group->SetViewport(QRectF(0, 0, 1920, 1080));
    // Gives the text's rectangle in image coordinates, enlarged to whole pixels so that it can
    // serve as a search area.
    const auto boxOf = [](const Tree& tree) {
        const auto widget = tree.set->GetWidgets().first();
        const auto text = widget->GetItems().last();
        return QRectF(widget->GetTopLeft() + text->GetTopLeft(), text->BoundingRect().size()).toAlignedRect();
    };
    const QRect speedBox = boxOf(speed);
    const QRect altitudeBox = boxOf(altitude);
    // The rectangles differ; the numbers must not.
    QVERIFY(speedBox.bottom() != altitudeBox.bottom());

    RenderData data;
    data.Displayed.Speed = 20;
    data.Displayed.Altitude = 1234;
    // Drawn twice, because the common baseline must hold in later frames as well as in the first.
    for (int frame = 0; frame < 2; ++frame) {
        const QImage image = Render(*group, QSize(1920, 1080), data);
        // The search area reaches 60 pixels above and below the box, since a number moved to the
        // common baseline need not stay inside its own rectangle.
        const QRect speedInk = InkBox(image, speedBox.adjusted(0, -60, 0, 60));
        const QRect altitudeInk = InkBox(image, altitudeBox.adjusted(0, -60, 0, 60));
        QVERIFY(!speedInk.isNull() && !altitudeInk.isNull());
        QCOMPARE(altitudeInk.bottom(), speedInk.bottom());
        // It is the altitude that moves: the speed, as the first gauge, still stands on the bottom
        // of its own box.
        QVERIFY(std::abs(speedInk.bottom() + 1 - speedBox.bottom() - 1) <= 1);
    }
}

void TestSkin::needleDirection_data()
{
    QTest::addColumn<ControlType>("control");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("statsMaximum");
    QTest::addColumn<double>("expected"); // degrees counter-clockwise from 3 o'clock

    QTest::newRow("cw at rest") << CT_Speed << 0 << 0.0 << 10.0 << 0.0 << 20.0 << 180.0;
    // For speed the maximum from the statistics replaces the end of the range. 10 of 20 is half,
    // so the needle turns 143 / 2 = 71.5 degrees from 180, although 10 is the end of the range
    // given.
    QTest::newRow("cw half") << CT_Speed << 0 << 0.0 << 10.0 << 10.0 << 20.0 << 180 - 71.5;
    QTest::newRow("cw full") << CT_Speed << 0 << 0.0 << 10.0 << 20.0 << 20.0 << 37.0;
    // Values beyond either end are held there: 35 of 20 points to 37 degrees like a full reading,
    // and -4 in the next row rests at 180.
    QTest::newRow("cw past the maximum") << CT_Speed << 0 << 0.0 << 10.0 << 35.0 << 20.0 << 37.0;
    QTest::newRow("cw negative") << CT_Speed << 0 << 0.0 << 10.0 << -4.0 << 20.0 << 180.0;
    QTest::newRow("ccw half") << CT_Speed << 1 << 0.0 << 10.0 << 10.0 << 20.0 << 180 + 71.5;
    QTest::newRow("ccw full") << CT_Speed << 1 << 0.0 << 10.0 << 20.0 << 20.0 << 323.0;
    // A maximum of 0 would mean dividing by zero, so the needle rests at its start.
    QTest::newRow("no statistics") << CT_Speed << 0 << 0.0 << 10.0 << 5.0 << 0.0 << 180.0;
    // The gyroscope has no maximum in the statistics and uses the given range: (15 - 10) / (20 -
    // 10) is again one half.
    QTest::newRow("range 10 to 20 at 15") << CT_GyroX << 0 << 10.0 << 20.0 << 15.0 << 0.0 << 180 - 71.5;
    // An end below the start is no usable range, and the needle stays at its start angle.
    QTest::newRow("reversed range rests at the start") << CT_GyroX << 0 << 20.0 << 10.0 << 15.0 << 0.0 << 180.0;
    QTest::newRow("no value for the control") << CT_AccelerationX << 0 << 0.0 << 10.0 << 5.0 << 20.0 << 180.0;
}

void TestSkin::needleDirection()
{
    QFETCH(ControlType, control);
    QFETCH(int, direction);
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(double, value);
    QFETCH(double, statsMaximum);
    QFETCH(double, expected);

    LogCapture log;
    Stage stage = NewStage();
    const auto needle = AddStageNeedle(stage, control, minValue, maxValue, direction);
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));
    QCOMPARE(needle->GetImageAngle(), 180.0);
    // The authored width of 200 pixels is also the width of the scaled picture, so the tip is 100
    // pixels from the pivot, as TipDirection then sees it.
    QCOMPARE(needle->GetScaledImage().width(), 200);
    RenderData data;
    data.Current.Speed = value;
    data.Current.GyroX = value;
    data.Current.AccelerationX = value;
    // A displayed speed far past the maximum would drive the needle to its end, so a needle that
    // read the wrong set of values would be noticed.
    data.Displayed.Speed = 1000; // needles follow the current values
    data.Stats.MaxSpeed = statsMaximum;
    const QImage image = Render(*stage.tree.skin, QSize(400, 400), data);
    const double angle = TipDirection(image, QPointF(200, 200));
    // The direction comes from averaged pixels and is only about as exact as the raster allows.
    // AngleBetween keeps the check right where angles wrap at 360.
    QVERIFY2(AngleBetween(angle, expected) <= 1.5, qPrintable(QString("tip at %1 degrees").arg(angle)));
    // The warning must appear for the control without a value and for no other row. 21 is how the
    // message prints CT_AccelerationX.
    QCOMPARE(log.Contains("Needle - no value for the control 21"), control == CT_AccelerationX);
}

void TestSkin::needleWithoutLength()
{
    LogCapture log;
    Stage stage = NewStage();
    const auto needle = AddStageNeedle(stage, CT_Speed, 0, 10, 0);
    // Moves the pin point onto the pivot, both at (100, 10), so that there is no distance left
    // from which a scale could be computed.
    needle->SetPinPoint(100, UTPixels, 10, UTPixels);
    const auto missing = AddStageNeedle(stage, CT_Speed, 0, 10, 0);
    missing->SetImage(QImage());
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));
    QVERIFY(log.Contains("centre of rotation and tip coincide"));
    QVERIFY(log.Contains("Needle::Calculate() - Image is not valid"));
    QVERIFY(needle->GetScaledImage().isNull());
    // Both needles are kept out of the picture: one has no length, the other no image.
    QVERIFY(InkBox(Render(*stage.tree.skin, QSize(400, 400), GaugeData())).isNull());
}

void TestSkin::barScales()
{
    Stage stage = NewStage();
    QImage square(100, 100, QImage::Format_ARGB32_Premultiplied);
    square.fill(QColor(10, 120, 250));
    QSharedPointer<BarItem> bar(new BarItem);
    bar->SetImage(square);
    bar->SetControlType(CT_GForce);
    bar->SetScaleAxis(SABoth);
    // The scale runs from 0.42 at zero to 1 at the maximum. A value of 1 of 2 gives 0.42 + 0.58 *
    // 0.5 = 0.71, hence the 71 pixels expected of a 100 pixel square; 3 of 2 is held at 100.
    bar->SetScaleMin(0.42);
    AddItem(stage.widget, bar, TopLeft, Pos(50, 50, UTPixels, UTPixels), Size(100, 100, UTPixels, UTPixels));
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));

    RenderData data;
    data.Stats.MaxGForce = 2;
    for (const auto& step : QList<QPair<double, int>>{{0.0, 42}, {1.0, 71}, {2.0, 100}, {3.0, 100}}) {
        data.Current.GForce = step.first;
        const QRect ink = InkBox(Render(*stage.tree.skin, QSize(400, 400), data));
        QVERIFY2(std::abs(ink.width() - step.second) <= 1 && std::abs(ink.height() - step.second) <= 1,
                 qPrintable(QString("g %1: %2 x %3").arg(step.first).arg(ink.width()).arg(ink.height())));
        // The square must shrink about its own middle: it covers the pixels 50 to 149, whose
        // centre is 99.5.
        QVERIFY(std::abs(ink.center().x() - 99.5) <= 1 && std::abs(ink.center().y() - 99.5) <= 1);
    }
    // Another control, or no maximum: the minimum scale.
    data.Stats.MaxGForce = 0;
    QVERIFY(std::abs(InkBox(Render(*stage.tree.skin, QSize(400, 400), data)).width() - 42) <= 1);
    bar->SetControlType(CT_PersonName);
    data.Stats.MaxGForce = 2;
    // A control that a bar has no value for leaves the bar at its minimum scale, even when the
    // statistics are there.
    QCOMPARE(bar->Scale(data), 0.42);
}

void TestSkin::altitudeColumnShowsLowerHalf()
{
    Stage stage = NewStage();
    QSharedPointer<BarItem> column(new BarItem);
    column->SetImage(ColumnPicture());
    column->SetMask(ColumnMask());
    column->SetControlType(CT_Altitude);
    column->SetScaleAxis(SAY);
    // The column is scaled only in height and held at its bottom, so a falling altitude lowers the
    // top while the foot stays in place.
    column->SetScalePos(SISBottom);
    AddItem(stage.widget, column, TopLeft, Pos(100, 50, UTPixels, UTPixels), Size(40, 200, UTPixels, UTPixels));
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));

    RenderData data;
    data.Stats.MaxAltitude = 3000;
    data.Current.Altitude = 1500;
    QRect ink = InkBox(Render(*stage.tree.skin, QSize(400, 400), data));
    // Half the maximum leaves half of the 200 rows. The item covers the rows 50 to 249, so the
    // lower half is 150 to 249.
    QVERIFY2(std::abs(ink.top() - 150) <= 1 && std::abs(ink.bottom() - 249) <= 1,
             qPrintable(QString("rows %1 to %2").arg(ink.top()).arg(ink.bottom())));
    QCOMPARE(ink.left(), 100);
    data.Current.Altitude = 3000;
    ink = InkBox(Render(*stage.tree.skin, QSize(400, 400), data));
    QVERIFY(std::abs(ink.top() - 50) <= 1);
    // The outline's rounded top is seen through the mask.
    const QImage full = Render(*stage.tree.skin, QSize(400, 400), data);
    // Near the top the corner pixel at the column's left edge must be almost clear while the one
    // in its middle is nearly solid. A mask that was not applied would give both the same
    // coverage.
    QVERIFY(qAlpha(full.pixel(100, 51)) < 64);
    QVERIFY(qAlpha(full.pixel(120, 51)) > 192);

    // A mask of another shape is stretched over the whole picture: nothing is cut off and
    // nothing is read beyond it.
    QImage square(10, 10, QImage::Format_ARGB32);
    square.fill(Qt::black);
    column->SetMask(square);
    // The new mask is prepared in a layout, not while drawing, so the viewport changes by a pixel
    // to bring one about.
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 401));
    QCOMPARE(InkBox(Render(*stage.tree.skin, QSize(400, 400), data)), QRect(100, 50, 40, 200));
}

void TestSkin::bandCorners()
{
    Stage stage = NewStage();
    QSharedPointer<BackgroundItem> band(new BackgroundItem);
    band->SetColor(QColor(255, 255, 255, 255));
    AddItem(stage.widget, band, TopLeft, Pos(20, 100, UTPixels, UTPixels), Size(300, 96, UTPixels, UTPixels));
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));
    const QImage image = Render(*stage.tree.skin, QSize(400, 400));
    QCOMPARE(InkBox(image), QRect(20, 100, 300, 96));
    // The left edge row by row follows an ellipse of radii 45 x 48.
    for (int row = 0; row < 48; row += 3) {
        // Row 0 gives dy = 47.5 / 48 = 0.99 and an edge about 38.5 pixels in; by row 45 the edge
        // is within a tenth of a pixel of the straight side. The 0.5 takes the middle of the row.
        const double dy = (48 - (row + 0.5)) / 48;
        const double edge = 45 - 45 * std::sqrt(std::max(0.0, 1 - dy * dy));
        // Looks at a single row and only its left part, then subtracts the band's own left edge of
        // 20 to compare with the ellipse.
        const int first = InkBox(image, QRect(0, 100 + row, 200, 1)).left() - 20;
        QVERIFY2(std::abs(first - edge) <= 1.5, qPrintable(QString("row %1 starts at %2, expected %3").arg(row).arg(first).arg(edge)));
    }
}

void TestSkin::indicator()
{
    Stage stage = NewStage();
    // The indicator's measures are given in the base picture's own pixels. At 228 x 192 the
    // picture is drawn at half size, which is the factor sx below. It is transparent, so only the
    // dot and the bar leave ink.
    QImage base(456, 384, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::transparent);
    const auto image = AddItem(stage.widget, QSharedPointer<ImageItem>::create(base), TopLeft,
                               Pos(20, 30, UTPixels, UTPixels), Size(228, 192, UTPixels, UTPixels));
    image->SetControlType(CT_3DGForce);
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));
    QCOMPARE(image->GetScaledImage().size(), QSize(228, 192));
    const double sx = 0.5;
    // The dot rests at (192, 192) of the base picture, which comes to (116, 126) in the image.
    const QPointF rest(20 + 192 * sx, 30 + 192 * sx);

    RenderData data;
    data.Stats.MaxAccelerationX = 2;
    data.Stats.MaxAccelerationY = 1;
    data.Stats.MaxAccelerationZ = 1;
    QImage frame = Render(*stage.tree.skin, QSize(400, 400), data);
    QCOMPARE(QColor(frame.pixel(rest.toPoint())), QColor(Qt::white));
    // Bounds the dot's size at rest: 8 pixels from its middle is still white, 13 is outside.
    QCOMPARE(QColor(frame.pixel((rest + QPointF(8, 0)).toPoint())), QColor(Qt::white));
    QCOMPARE(qAlpha(frame.pixel((rest + QPointF(13, 0)).toPoint())), 0);
    QCOMPARE(qAlpha(frame.pixel((rest - QPointF(0, 13)).toPoint())), 0);
    // No bar at rest.
    QVERIFY(InkBox(frame, QRect(20 + 386 / 2, 30, 22, 192)).isNull());

    // Full X with no Y statistics: blue, radius 35 sx, 168 sx to the left; Z at its negative
    // maximum: a bar of 144 sy hanging from the middle line.
    data.Stats.MaxAccelerationX = 1;
    // With no Y statistics the Y part must drop out rather than divide by zero, leaving X alone to
    // move and colour the dot.
    data.Stats.MaxAccelerationY = 0;
    data.Current.AccelerationX = 1;
    data.Current.AccelerationZ = -1;
    frame = Render(*stage.tree.skin, QSize(400, 400), data);
    // Full X moves the dot by 168 * 0.5 = 84 pixels, from 116 to 32. Its radius is now 35 * 0.5 =
    // 17.5, so a point 15 away is inside and one 20 away is outside.
    const QPointF moved = rest - QPointF(168 * sx, 0);
    const QColor blue(0x00, 0xE7, 0xFF);
    QCOMPARE(QColor(frame.pixel(moved.toPoint())), blue);
    QCOMPARE(QColor(frame.pixel((moved + QPointF(15, 0)).toPoint())), blue);
    QCOMPARE(qAlpha(frame.pixel((moved + QPointF(20, 0)).toPoint())), 0);
    QCOMPARE(qAlpha(frame.pixel(rest.toPoint())), 0);
    // The bar starts at column 20 + 193 and is 22 wide. The search area has 2 extra columns on
    // either side so that a bar that came out too wide would be caught.
    const QRect bar = InkBox(frame, QRect(20 + 386 / 2 - 2, 30, 26, 192));
    const double middle = 30 + 96;
    QVERIFY2(std::abs(bar.top() - middle) <= 1, qPrintable(QString("bar from %1").arg(bar.top())));
    // The bar's length is 144 * 0.5 = 72, to which the second term adds 72 * 22 / 360 = 4.4. It
    // therefore ends near row 126 + 76.4 = 202.4.
    QVERIFY2(std::abs(bar.bottom() + 1 - (middle + 72 + 72.0 * 22 / (2 * (192 - 12)))) <= 1.5,
             qPrintable(QString("bar to %1").arg(bar.bottom())));
    QCOMPARE(bar.width(), 22);
    const QColor top(frame.pixel(20 + 193 + 11, int(middle) + 2));
    const QColor bottom(frame.pixel(20 + 193 + 11, int(middle) + 70));
    // The bar's colour changes along its length, from strongly red near the middle line to almost
    // pure blue at its far end.
    QVERIFY(top.red() > 200 && bottom.red() < 80 && bottom.blue() > 240);

    // Without a picture the indicator has no scale and is not drawn.
    const auto empty = AddItem(stage.widget, QSharedPointer<ImageItem>::create(QImage()), TopLeft,
                               Pos(20, 30, UTPixels, UTPixels), Size(228, 192, UTPixels, UTPixels));
    empty->SetControlType(CT_3DGForce);
    stage.widget->GetItems();
    // This takes out both pictures, the earlier one and the empty one just added. Putting only the
    // empty one back leaves it alone in the widget, so any ink would have to be its own.
    stage.widget->RemoveItems(SkinItem::SITImage);
    stage.widget->AddItem(empty);
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 401));
    QVERIFY(InkBox(Render(*stage.tree.skin, QSize(400, 400), data)).isNull());
}

void TestSkin::pictureScaling()
{
    Stage stage = NewStage();
    const auto same = AddItem(stage.widget, QSharedPointer<ImageItem>::create(IndicatorBase()), TopLeft,
                              Pos(0, 0, UTPixels, UTPixels), Size(228, 192, UTPixels, UTPixels));
    // 228 x 192 above has the proportions of the 456 x 384 picture, 300 x 192 does not: given both
    // lengths, the picture is stretched to fill them instead of keeping its shape.
    const auto stretched = AddItem(stage.widget, QSharedPointer<ImageItem>::create(IndicatorBase()), TopLeft,
                                   Pos(0, 0, UTPixels, UTPixels), Size(300, 192, UTPixels, UTPixels));
    const auto none = AddItem(stage.widget, QSharedPointer<ImageItem>::create(IndicatorBase()), TopLeft,
                              Pos(0, 0, UTPixels, UTPixels), Size(0, 192, UTPixels, UTPixels));
    LogCapture log;
    stage.tree.skin->SetViewport(QRectF(0, 0, 400, 400));
    QCOMPARE(same->GetScaledImage().size(), QSize(228, 192));
    QCOMPARE(stretched->GetScaledImage().size(), QSize(300, 192));
    // A width of 0 leaves no scaled picture at all, so drawing has a null image to skip.
    QVERIFY(none->GetScaledImage().isNull());
    // Three items of the same picture: its sizes are told once.
    QCOMPARE(log.Text().count("Original aspect ratio (1920, 1080) differs from image aspect ratio (456, 384)."), 1);
}

void TestSkin::trimmedPictures()
{
    // A needle in an otherwise empty square: the covered part and two pixels around it.
    QImage needle(200, 200, QImage::Format_ARGB32_Premultiplied);
    needle.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the image is complete and no longer being
    // painted on when Trim reads it.
    QPainter(&needle).fillRect(QRect(30, 95, 60, 6), QColor(220, 30, 30));
    const SkinPicture::Trimmed cut = SkinPicture::Trim(needle, SkinPicture::KSampleMargin);
    // The margin of 2 is added on all sides: the covered part at (30, 95) with 60 x 6 pixels
    // becomes (28, 93) with 64 x 10. Without a margin, smooth scaling would have no transparent
    // neighbours to blend the edge with.
    QCOMPARE(cut.offset, QPoint(28, 93));
    QCOMPARE(cut.image.size(), QSize(64, 10));
    QCOMPARE(cut.image.format(), needle.format());
    // Pixel (2, 2) of the cut plus the offset (28, 93) is (30, 95) of the original. Adding the
    // offset has to lead back to the same pixel.
    QCOMPARE(cut.image.pixel(2, 2), needle.pixel(30, 95));
    // Without a margin, exactly the covered pixels; the margin stops at the picture's edge.
    QCOMPARE(SkinPicture::Trim(needle, 0).image.size(), QSize(60, 6));
    // The blank borders are 30, 95, 110 and 99 pixels wide, all less than 120, so the cut grows
    // back to the full picture and no further.
    QCOMPARE(SkinPicture::Trim(needle, 120).image.size(), needle.size());

    // Pictures without alpha, without any coverage, or null stay as they are.
    QImage opaque(50, 40, QImage::Format_RGB32);
    opaque.fill(Qt::red);
    QImage empty(50, 40, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    // The offset has to be zero as well: callers add it when drawing, and an untouched picture
    // must stay in its place.
    for (const QImage& picture : {opaque, empty, QImage()}) {
        const SkinPicture::Trimmed whole = SkinPicture::Trim(picture, SkinPicture::KSampleMargin);
        QCOMPARE(whole.offset, QPoint(0, 0));
        QCOMPARE(whole.image, picture);
    }
}

void TestSkin::trimmedPicturesDrawLikeWholeOnes_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage>("mask");
    QTest::addColumn<QTransform>("transform");
    QImage needle(200, 200, QImage::Format_ARGB32_Premultiplied);
    needle.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished before the image is
        // copied into the test rows.
        QPainter painter(&needle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(220, 30, 30));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({QPointF(8, 100), QPointF(70, 96), QPointF(70, 104)}));
    }
    // A rotation about a point: Qt applies the call written last first, so the pivot is moved to
    // the origin, the picture turned there, and the pivot moved back.
    const auto turned = [](double angle, QPointF pivot) {
        return QTransform().translate(pivot.x(), pivot.y()).rotate(angle).translate(-pivot.x(), -pivot.y());
    };
    QTest::newRow("needle turned") << needle << QImage() << turned(37.3, QPointF(100, 100));
    QTest::newRow("fill under its mask") << FillPicture() << SkinPicture::ScaleMask(FillMask(), QSize(200, 200))
                                         << turned(-121.7, QPointF(100, 100));
    // Squeezes the column to 43 percent about its foot at y = 200, as a bar does. Row 0 lands at
    // 200 - 200 * 0.43 = 114.
    QTest::newRow("column scaled under its mask")
        << ColumnPicture() << SkinPicture::ScaleMask(ColumnMask(), QSize(40, 200))
        << QTransform().translate(20, 200).scale(1, 0.43).translate(-20, -200);
}

void TestSkin::trimmedPicturesDrawLikeWholeOnes()
{
    // The cut-out parts land where the whole pictures would: only the fixed-point rounding of
    // the moved picture's sampling may differ.
    QFETCH(QImage, picture);
    QFETCH(QImage, mask);
    QFETCH(QTransform, transform);
    // The uncut picture is wrapped as a cut with a zero offset, so that both versions go through
    // the same drawing function and differ only in what was trimmed.
    const SkinPicture::Trimmed whole{picture, QPoint(0, 0)};
    const SkinPicture::Trimmed wholeMask{mask, QPoint(0, 0)};
    const SkinPicture::Trimmed cut = SkinPicture::Trim(picture, SkinPicture::KSampleMargin);
    // The mask is cut without a margin while the picture keeps one, so the two have different
    // offsets and sizes, which the drawing has to bring into line.
    const SkinPicture::Trimmed cutMask = SkinPicture::Trim(mask, 0);
    // One target with an alpha channel and one without, since Qt blends into them by different
    // routes.
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        QImage expected(300, 300, format);
        expected.fill(QColor(90, 120, 60));
        // The copy shares its pixels with the first image until one of them is painted on, when it
        // gets its own. Both therefore start from the same background.
        QImage actual = expected;
        for (auto* pair : {&expected, &actual}) {
            QPainter painter(pair);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setRenderHint(QPainter::Antialiasing);
            const bool trimmed = pair == &actual;
            SkinPicture::DrawTransformed(&painter, QPointF(40.3, 50.6), trimmed ? cut : whole,
                                         trimmed ? cutMask : wholeMask, transform);
        }
        QVERIFY(expected != QImage(300, 300, format)); // something was drawn
        const int difference = LargestDifference(actual, expected);
        // A shift by a whole pixel would show as a far larger difference along the needle's or
        // column's edges. 8 of 255 leaves room for rounding only.
        QVERIFY2(difference <= 8, qPrintable(QString("format %1: differs by %2").arg(format).arg(difference)));
    }
}

void TestSkin::builtInSkinsInTheirCorners()
{
    // Goes one step beyond both ends of the overlay types, so that values that are no type at all
    // are seen to give a null skin as well.
    for (int type = -1; type <= OTCount; ++type) {
        const auto skin = Skin::CreateSkin(OverlayType(type));
        const bool made = (type >= OTSpeed && type <= OTGpsTrace) || type == OTGroupBackground;
        QCOMPARE(bool(skin), made);
    }
    // A gauge at the skin's corner of the viewport.
    const QRect viewport(100, 50, 640, 360);
    const auto skin = Skin::CreateSkin(OTSpeed);
    skin->SetViewport(viewport);
    // The image is larger than the viewport, which ends at (740, 410), so a gauge that spilled
    // over the viewport would leave ink there to be found.
    QImage image = Render(*skin, QSize(900, 500));
    QRect ink = InkBox(image);
    QVERIFY(viewport.contains(ink));
    QVERIFY(ink.left() - viewport.left() < 40 && viewport.bottom() - ink.bottom() < 40);
    QVERIFY(ink.width() > 60 && ink.height() > 15);
    // No new viewport is needed: changing the corner swaps both directions and lays the skin out
    // by itself.
    skin->SetReferentOrigin(TopRight);
    image = Render(*skin, QSize(900, 500));
    ink = InkBox(image);
    QVERIFY(viewport.right() - ink.right() < 40 && ink.top() - viewport.top() < 40);

    // A group: one band, as wide as its members side by side; it reaches a tenth of its
    // width further left, under the first gauge.
    const auto group = Skin::CreateGroupSkin({OTSpeed, OTAltitude, OTGForce});
    QCOMPARE(group->GetWidgetSetItems().size(), 4);
    group->SetViewport(viewport);
    const QRect groupInk = InkBox(Render(*group, QSize(900, 500)));
    double end = 0;
    // Starts at 1, because set 0 is the background band, which must reach past the others and so
    // cannot be counted among them.
    for (int i = 1; i < 4; ++i) {
        const auto set = group->GetWidgetSetItems().at(i);
        end = std::max(end, set->GetGroupOffset() + set->GetGroupExtent());
    }
    const auto band = group->GetWidgetSetItems().first()->GetWidgets().first();
    QVERIFY(band->GetTopLeft().x() + band->BoundingRect().width() > end);
    // Asks for an eleventh of the width instead of the full tenth, plus a pixel, because the
    // rounded end of the band has few pixels with more than half coverage at its extreme left.
    QVERIFY(groupInk.left() <= band->GetTopLeft().x() - band->BoundingRect().width() / 11 + 1);
    QVERIFY(std::abs(groupInk.right() + 1 - (band->GetTopLeft().x() + band->BoundingRect().width())) <= 1);
}

void TestSkin::rendersMatchReferences_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("system");
    QTest::newRow("speed") << "speed" << int(MSMetric);
    // The rows use different unit systems, so that the unit texts in the pictures are covered too
    // and not just those of the metric system.
    QTest::newRow("altitude") << "altitude" << int(MSImperial);
    QTest::newRow("g-force") << "gforce" << int(MSMetric);
    QTest::newRow("3D g-force") << "indicator" << int(MSMetric);
    QTest::newRow("group") << "group" << int(MSMetric);
    QTest::newRow("group at the top left") << "group-topleft" << int(MSNauticalMetric);
    QTest::newRow("built-in group") << "builtin-group" << int(MSMetric);
}

namespace {

// Builds a new skin at each call, so callers do not share items. The threads rely on that: each
// draws a skin that no other thread touches.
QSharedPointer<Skin> ReferenceSkin(const QString& name)
{
    if (name == "speed")
        return SpeedSkin().skin;
    if (name == "altitude")
        return AltitudeSkin().skin;
    if (name == "gforce")
        return GForceSkin().skin;
    if (name == "indicator")
        return IndicatorSkin().skin;
    if (name == "builtin-group")
        return Skin::CreateGroupSkin({OTSpeed, OTHeartRate});
    if (name == "group-g")
        return Skin::CreateGroup({BackgroundSkin().skin, GForceSkin().skin, GForceSkin().skin});
    // Any other name ends here, which is how "group" and "group-topleft" get the same skin;
    // ReferenceFrame then moves the second one to its corner.
    return Skin::CreateGroup({BackgroundSkin().skin, SpeedSkin().skin, AltitudeSkin().skin, GForceSkin().skin});
}

// The frame a reference shows: the skin over a plain picture of 960 x 540.
QImage ReferenceFrame(const QString& name)
{
    const auto skin = ReferenceSkin(name);
    if (name == "group-topleft")
        skin->SetReferentOrigin(TopLeft);
    skin->SetViewport(QRectF(0, 0, 960, 540));
    QImage frame(960, 540, QImage::Format_ARGB32_Premultiplied);
    // An opaque ground makes the whole frame opaque, so nothing is lost when it is converted to a
    // format without alpha for saving and comparing.
    frame.fill(QColor(70, 96, 120));
    QPainter painter(&frame);
    skin->Render(&painter, GaugeData());
    // Ends painting before the frame is handed out, as an image should not be copied or returned
    // while a painter is still active on it.
    painter.end();
    return frame;
}

} // namespace

void TestSkin::rendersMatchReferences()
{
    QFETCH(QString, name);
    QFETCH(int, system);
    // Set before the frame is made, because the unit texts affect the layout of a group as well as
    // what is drawn.
    Skin::SetMetricSystem(MetricSystem(system));
    const QImage frame = ReferenceFrame(name);
    const QString path = qEnvironmentVariable("VARNESK_SOURCE_DIR") + "/tests/kvskin/references/" + name + ".png";
    // References are written only when asked for, after which they are reviewed by eye.
    if (qEnvironmentVariableIsSet("VARNESK_WRITE_SKIN_REFERENCES")) {
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(frame.convertToFormat(QImage::Format_RGB32).save(path));
        // QSKIP leaves the function, so a run that writes references does not go on to compare the
        // frame with itself.
        QSKIP("reference written");
    }
    const QImage reference(path);
    QVERIFY2(!reference.isNull(), qPrintable("no reference " + path));
    const int difference = LargestDifference(frame.convertToFormat(QImage::Format_RGB32), reference.convertToFormat(QImage::Format_RGB32));
    // The limit applies to the worst channel of the worst pixel, so one misplaced glyph is enough
    // to fail. A reference of another size gives 256 and fails too.
    if (difference > 24) {
        const QString actual = QDir::temp().filePath("skin-" + name + "-actual.png");
        // The frame is kept in the temporary directory so that the difference can be looked at;
        // the message names the path.
        frame.save(actual);
        QFAIL(qPrintable(QString("differs from %1 by %2 (render in %3)").arg(path).arg(difference).arg(actual)));
    }
}

void TestSkin::threadsDrawTheirOwnSkins()
{
    // Every unit system the main thread switches between gives its own picture of a skin.
    // Each skin reads the unit system once per frame: a group of speed and altitude reads it
    // in three places and could mix two systems in one frame, so the group shows g-forces.
    const QStringList names = {"speed", "altitude", "gforce", "indicator", "group-g"};
    const QList<MetricSystem> systems = {MSMetric, MSImperial};
    QHash<QString, QList<QImage>> expected;
    for (const QString& name : names) {
        for (MetricSystem system : systems) {
            Skin::SetMetricSystem(system);
            // Computed before any thread starts, with the main thread alone setting the system.
            // From then on the table is only read, which is why it needs no lock.
            expected[name] << ReferenceFrame(name);
        }
    }
    Skin::SetMetricSystem(MSMetric);

    constexpr int KThreads = 4;
    constexpr int KFrames = 6;
    std::atomic<int> finished{0};
    // One list per thread, each written only by its own thread and read after the join, so no lock
    // is needed here either.
    std::vector<QStringList> failures(KThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < KThreads; ++t) {
        // The thread's number is captured by value because the loop variable goes on changing;
        // everything else is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int frame = 0; frame < KFrames; ++frame) {
                // Shifting by the thread's number makes the threads draw different skins at the
                // same moment. With 5 names and 6 frames each thread draws every skin at least
                // once.
                const QString name = names.at((t + frame) % names.size());
                const QImage image = ReferenceFrame(name);
                bool matches = false;
                // The main thread switches systems meanwhile, so either picture is right. The
                // comparison is exact: a frame that mixed two systems, or was disturbed by another
                // thread, equals neither.
                for (const QImage& candidate : expected.value(name))
                    matches = matches || image == candidate;
                if (!matches)
                    failures[t] << name;
            }
            // Counted only after the last frame, so the main thread goes on switching for as long
            // as anyone is still drawing.
            ++finished;
        });
    }
    int switches = 0;
    while (finished.load() < KThreads) {
        // Alternates between the two systems, starting with imperial because the counter is raised
        // before it is used.
        Skin::SetMetricSystem(systems.at(++switches % 2));
        std::this_thread::yield();
    }
    // The join has to come before the checks below: a failing QVERIFY2 returns at once, and
    // destroying a thread that has not been joined ends the whole program. For the same reason the
    // threads only note failures and leave the reporting to the main thread.
    for (auto& thread : threads)
        thread.join();
    Skin::SetMetricSystem(MSMetric);
    for (int t = 0; t < KThreads; ++t)
        QVERIFY2(failures[t].isEmpty(), qPrintable(QString("thread %1: %2").arg(t).arg(failures[t].join(", "))));
    // Guards the test itself: if the threads had finished before a single switch, nothing would
    // have been tried.
    QVERIFY(switches > 0);
}

// Supplies main() with the application object that fonts and painting text need. The include after
// it brings in moc's output for the class, which is defined in a source file and not in a header.
QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
