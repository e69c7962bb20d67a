// The play bar's highlight pictures: the type icons, and pins and dots rendered through a
// graphics scene as the video view shows them.
#include "HighlightMarker.h"
#include "HighlightPin.h"
#include "HighlightPoint.h"
#include "LogCapture.h"
#include "private/HighlightUtils.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Varnesk;

namespace {

// Only the type differs between records: each lasts from 1 s to 5 s with its time at 2 s, so a
// difference between two pictures comes from the type alone.
KVTag Record(quint16 type)
{
    KVTag tag(true);
    tag.type = type;
    tag.time = 2.0f;
    tag.start = 1.0f;
    tag.end = 5.0f;
    return tag;
}

// A scene of 1000 x 600 with one pin and one dot at a play-bar point, as the handler embeds them.
struct Scene
{
    // Pin and dot are created without a parent because QGraphicsScene::addWidget takes top-level
    // widgets. It wraps each in a proxy that the scene owns, and the widgets get that proxy back
    // before they are placed. Members are destroyed in reverse order, so the marker goes before
    // the scene and its widgets.
    explicit Scene(quint16 type, const QPoint& point = QPoint(300, 500))
        : marker(Record(type), nullptr)
    {
        scene.setSceneRect(0, 0, 1000, 600);
        pin = new HighlightPin(nullptr, &marker, point);
        dot = new HighlightPoint(nullptr, &marker, point);
        marker.SetPin(pin);
        marker.SetPoint(dot);
        pin->SetGraphicsProxyWidget(scene.addWidget(pin));
        dot->SetGraphicsProxyWidget(scene.addWidget(dot));
        pin->PositionUpdated();
        dot->SetPosition(point);
    }

    // Source and target rectangles are equal, so image pixel (x, y) is scene point (x, y).
    // Painting uses the premultiplied format; the conversion at the end gives plain colour values
    // that can be compared even where a pixel is translucent.
    QImage Render()
    {
        QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 1000, 600), QRectF(0, 0, 1000, 600));
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    QGraphicsScene scene;
    HighlightMarker marker;
    HighlightPin* pin = nullptr;
    HighlightPoint* dot = nullptr;
};

// Bounding box of the painted pixels within a rectangle of the image.
QRect Painted(const QImage& image, const QRect& area)
{
    // A null rectangle united with a pixel becomes that pixel, so the box grows from nothing, and
    // an area without paint returns QRect(). A pixel counts from alpha 1, so faint antialiased
    // edges belong to the box.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The tolerance is inclusive: for 255 * 0.4 = 102 the values 99 to 105 pass. It absorbs the
// rounding of blending and antialiasing.
bool Near(int actual, double expected, int tolerance = 3)
{
    return std::abs(actual - expected) <= tolerance;
}

// The corners of the pointer's triangle: the path's last figure.
QVector<QPoint> Triangle(const QPainterPath& path)
{
    // Stays -1 for a path without a move-to. The second loop is then skipped and the list comes
    // back empty, which fails a comparison instead of reading a wrong element.
    int start = -1;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo())
            start = i;
    }
    QVector<QPoint> corners;
    // Stops after three elements, so the line that closes the figure is left out. Coordinates are
    // rounded to whole pixels.
    for (int i = start; i >= 0 && i < path.elementCount() && corners.size() < 3; ++i)
        corners << QPointF(path.elementAt(i)).toPoint();
    return corners;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of the test
// of the same name. The tests that paint build a Scene of their own, so a changed offset, alpha or
// colour does not reach the next test.
class TestHighlightPins : public QObject
{
    Q_OBJECT

private slots:
    void iconsAreSharedPerType();
    void unknownTypesHaveNoIcon();
    void pinAndDotCoverTheirPlaces();
    void outlineFollowsThePinOffset_data();
    void outlineFollowsThePinOffset();
    void pinOffsetStaysWithinItsRange();
    void veilDarkensWithinTheOutline();
    void undrawnPinPaintsNothing();
    void pinWithoutIconShowsAnEmptyDisc();
};

void TestHighlightPins::iconsAreSharedPerType()
{
    // QImage copies that share their pixels have the same cacheKey, so equal keys mean one shared
    // picture, not merely equal ones. Types 1 and 3 have no picture of their own and get the
    // manual one.
    const QImage manual = HighlightUtils::GetHighlightIcon(HTManual);
    QVERIFY(!manual.isNull());
    QCOMPARE(HighlightUtils::GetHighlightIcon(HighlightType(1)).cacheKey(), manual.cacheKey());
    QCOMPARE(HighlightUtils::GetHighlightIcon(HighlightType(3)).cacheKey(), manual.cacheKey());

    const QImage speed = HighlightUtils::GetHighlightIcon(HTMaxSpeed);
    const QImage again = HighlightUtils::GetHighlightIcon(HTMaxSpeed);
    QCOMPARE(again.cacheKey(), speed.cacheKey());
    QCOMPARE(again.constBits(), speed.constBits());

    // Eight different 32 x 32 pictures, each with white glyph pixels on transparency.
    QSet<qint64> keys;
    QSet<QByteArray> pixels;
    // Steps from 2 to 4 and then one by one, because type 3 shares the picture of another type.
    // The types visited are 2, 4, 5, 6, 7, 8, 9 and 10, the eight counted at the end.
    for (int type = 2; type <= 10; type += (type == 2 ? 2 : 1)) {
        const QImage icon = HighlightUtils::GetHighlightIcon(HighlightType(type)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(type)));
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        int glyph = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                if (qAlpha(pixel) > 0) {
                    // Forcing the alpha bits to full leaves only the colour to compare, so
                    // translucent edge pixels must be white too.
                    QCOMPARE(pixel | 0xff000000u, 0xffffffffu);
                    ++glyph;
                }
            }
        }
        QVERIFY(glyph > 100);
        // The key is taken from a fresh request, since the converted copy above can have a key of
        // its own. The byte array copies the pixels and so stays valid after the icon is gone.
        keys << HighlightUtils::GetHighlightIcon(HighlightType(type)).cacheKey();
        pixels << QByteArray(reinterpret_cast<const char*>(icon.constBits()), int(icon.sizeInBytes()));
    }
    QCOMPARE(keys.size(), 8);
    QCOMPARE(pixels.size(), 8);
}

void TestHighlightPins::unknownTypesHaveNoIcon()
{
    LogCapture log;
    // A known type is asked for first and must log nothing: the four messages at the end are two
    // unknown types times two rounds. The second round shows that a failed request is reported
    // again each time.
    HighlightUtils::GetHighlightIcon(HTManual);
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(HighlightUtils::GetHighlightIcon(HighlightType(0)).isNull());
        QVERIFY(HighlightUtils::GetHighlightIcon(HighlightType(11)).isNull());
        QCOMPARE(log.Text().count("Unsupported tag type: 0"), round);
        QCOMPARE(log.Text().count("Unsupported tag type: 11"), round);
    }
    QCOMPARE(log.Text().count("Unsupported tag type"), 4);
}

void TestHighlightPins::pinAndDotCoverTheirPlaces()
{
    Scene scene(HTMaxSpeed);
    // For the point (300, 500) the 40 wide pin starts at 300 - 20 = 280 and fills rows 442 to 486,
    // which leaves a gap above the dot. The 8 x 8 dot is centred on the point itself.
    QCOMPARE(scene.pin->geometry(), QRect(280, 442, 40, 45));
    QCOMPARE(scene.pin->GetGraphicsProxyWidget()->geometry(), QRectF(280, 442, 40, 45));
    QCOMPARE(scene.dot->geometry(), QRect(296, 496, 8, 8));

    const QImage image = scene.Render();
    // Row 490 lies between the pin's last row 486 and the dot's first row 496, so splitting the
    // image there measures each of them alone.
    QCOMPARE(Painted(image, QRect(0, 0, 1000, 490)), QRect(QPoint(280, 442), QPoint(319, 486)));
    QCOMPARE(Painted(image, QRect(0, 490, 1000, 110)), QRect(QPoint(296, 496), QPoint(303, 503)));

    // The circle spans 280 to 319 across its centre row and 442 to 481 down its centre
    // column: its centre is (300, 462). The pointer's tip is on the pin's bottom row.
    QCOMPARE(Painted(image, QRect(0, 462, 1000, 1)), QRect(280, 462, 40, 1));
    QCOMPARE(Painted(image, QRect(260, 430, 80, 1)), QRect());
    QCOMPARE(Painted(image, QRect(300, 442, 1, 1)).isEmpty(), false);
    const QRect tip = Painted(image, QRect(280, 486, 40, 1));
    QVERIFY(!tip.isEmpty() && tip.width() <= 4);
    // 599 is 280 + 319, the sum of the pin's outer columns, so the tip lies symmetrically about
    // the pin's middle.
    QCOMPARE(tip.left() + tip.right(), 599);

    // White ring, disc in the kind's colour beside the glyph, coloured dot.
    const QColor colour = KVTag::GetHighlightColour(HTMaxSpeed, false);
    QCOMPARE(image.pixel(282, 462), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(287, 462), colour.rgb());
    QCOMPARE(image.pixel(300, 500), colour.rgb());

    // Moving the pin moves its proxy: the geometry is the scene place.
    scene.pin->SetPositionX(120);
    QCOMPARE(scene.pin->GetGraphicsProxyWidget()->geometry(), QRectF(100, 442, 40, 45));
}

void TestHighlightPins::outlineFollowsThePinOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QVector<QPoint>>("corners");
    // The tip is at 20 + offset, while the two upper corners slide along the circle of radius 20
    // around (20, 20), rounded to pixels. At 25 the corner (4, 32) is 16 and 12 away from the
    // centre, and 16² + 12² = 20². At 20 the corners reach the circle's widest row.
    QTest::newRow("25 at rest") << 25 << QVector<QPoint>{{4, 32}, {36, 32}, {20, 45}};
    QTest::newRow("24") << 24 << QVector<QPoint>{{4, 32}, {36, 32}, {20, 44}};
    QTest::newRow("23") << 23 << QVector<QPoint>{{3, 31}, {37, 31}, {20, 43}};
    QTest::newRow("22") << 22 << QVector<QPoint>{{2, 29}, {38, 29}, {20, 42}};
    QTest::newRow("21") << 21 << QVector<QPoint>{{1, 26}, {39, 26}, {20, 41}};
    QTest::newRow("20 fanned out") << 20 << QVector<QPoint>{{0, 20}, {40, 20}, {20, 40}};
}

void TestHighlightPins::outlineFollowsThePinOffset()
{
    QFETCH(int, offset);
    QFETCH(QVector<QPoint>, corners);
    Scene scene(HTManual);
    QCOMPARE(scene.pin->GetPinOffset(), HighlightPin::KMaxPinOffset);
    // setProperty returns true only for a declared property, so this also proves that the offset
    // can be driven by its name, as a property animation does.
    QVERIFY(scene.pin->setProperty("pinOffset", offset));
    QCOMPARE(scene.pin->GetPinOffset(), offset);

    const QPainterPath path = scene.pin->GetPinPath();
    // Circle and triangle overlap. The winding rule keeps the overlap filled, where the odd-even
    // rule could cut a hole into it.
    QCOMPARE(path.fillRule(), Qt::WindingFill);
    QCOMPARE(Triangle(path), corners);
    // The circle inscribed in 40 x 40 comes first.
    QCOMPARE(path.elementAt(0).isMoveTo(), true);
    QVERIFY(path.controlPointRect().contains(QRectF(0, 0, 40, 40)));

    // The painted pin ends at the pointer's tip.
    const QImage image = scene.Render();
    // Pin top 442, circle centre 20 below it, then the offset, less one for the last covered row:
    // 486 at offset 25 and 481 at offset 20.
    QCOMPARE(Painted(image, QRect(0, 0, 1000, 490)).bottom(), 442 + 20 + offset - 1);
}

void TestHighlightPins::pinOffsetStaysWithinItsRange()
{
    Scene scene(HTManual);
    // Pairs of requested and resulting offset. Values are clamped to 20 to 25, and the pairs
    // include the near misses 19 and 26. The path must stay finite at both limits, with its tip at
    // 20 plus the clamped offset.
    const QVector<QPair<int, int>> cases = {{0, 20}, {-7, 20}, {19, 20}, {26, 25}, {1000, 25}};
    for (const auto& c : cases) {
        scene.pin->SetPinOffset(c.first);
        QCOMPARE(scene.pin->GetPinOffset(), c.second);
        const QPainterPath path = scene.pin->GetPinPath();
        for (int i = 0; i < path.elementCount(); ++i) {
            QVERIFY(std::isfinite(path.elementAt(i).x));
            QVERIFY(std::isfinite(path.elementAt(i).y));
        }
        QCOMPARE(Triangle(path).value(2), QPoint(20, 20 + c.second));
    }
}

void TestHighlightPins::veilDarkensWithinTheOutline()
{
    Scene scene(HTMaxSpeed);
    const QImage clear = scene.Render();
    // 153 of 255 is 60 % veil, which leaves 40 % of each colour channel: a white ring pixel goes
    // from 255 to about 102.
    scene.pin->SetAlpha(153);
    scene.dot->SetAlpha(153);
    QCOMPARE(scene.pin->property("alpha").toInt(), 153);
    QCOMPARE(scene.dot->property("alpha").toInt(), 153);
    const QImage veiled = scene.Render();

    // Ring, disc, glyph and dot at 40 % of their brightness, still opaque.
    for (const QPoint& p : {QPoint(282, 462), QPoint(287, 462), QPoint(300, 474), QPoint(300, 500)}) {
        const QRgb before = clear.pixel(p);
        const QRgb after = veiled.pixel(p);
        QCOMPARE(qAlpha(after), 255);
        QVERIFY2(Near(qRed(after), qRed(before) * 0.4) && Near(qGreen(after), qGreen(before) * 0.4)
                     && Near(qBlue(after), qBlue(before) * 0.4),
                 qPrintable(QString("%1,%2: %3 -> %4").arg(p.x()).arg(p.y()).arg(before, 8, 16).arg(after, 8, 16)));
    }
    // Outside the outline nothing is veiled: the corners stay transparent.
    for (const QPoint& p : {QPoint(280, 442), QPoint(319, 442), QPoint(281, 485), QPoint(318, 485),
                            QPoint(296, 496), QPoint(303, 503)})
        QCOMPARE(qAlpha(veiled.pixel(p)), 0);
    // The painted boxes must match exactly, so the veil adds no pixel beyond the outline.
    QCOMPARE(Painted(veiled, QRect(0, 0, 1000, 600)), Painted(clear, QRect(0, 0, 1000, 600)));
}

void TestHighlightPins::undrawnPinPaintsNothing()
{
    Scene scene(HTMaxSpeed);
    scene.pin->SetDrawPin(false);
    QCOMPARE(scene.pin->GetDrawPin(), false);
    const QImage image = scene.Render();
    QCOMPARE(Painted(image, QRect(0, 0, 1000, 490)), QRect());
    // It keeps its place; the dot is drawn.
    QCOMPARE(scene.pin->geometry(), QRect(280, 442, 40, 45));
    QCOMPARE(Painted(image, QRect(0, 490, 1000, 110)), QRect(QPoint(296, 496), QPoint(303, 503)));
}

void TestHighlightPins::pinWithoutIconShowsAnEmptyDisc()
{
    LogCapture log;
    // Building the scene is enough to ask for the icon: the message is there before anything has
    // been rendered.
    Scene scene(11);
    QVERIFY(log.Contains("Unsupported tag type: 11"));
    // The colour is set after the pin was built and still shows, so the pin takes it from the
    // marker when it paints. The square of 21 x 21 pixels around the centre (300, 462) must hold
    // nothing but this colour.
    scene.marker.SetColor(QColor(200, 40, 30));
    const QImage image = scene.Render();
    for (int y = 452; y <= 472; ++y) {
        for (int x = 290; x <= 310; ++x)
            QCOMPARE(image.pixel(x, y), qRgb(200, 40, 30));
    }
    // The icon is chosen once: a later record of another kind keeps it.
    scene.marker.SetTag(Record(HTManual));
    // The new record's colour replaces the one set by hand, and the centre pixel shows it without
    // a glyph on top.
    QCOMPARE(scene.Render().pixel(300, 462), KVTag::GetHighlightColour(HTManual, false).rgb());
}

// The test class is declared in this source file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestHighlightPins)
#include "tst_highlightpins.moc"
