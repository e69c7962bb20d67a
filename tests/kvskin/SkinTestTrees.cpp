/*
 * Builds small skins in code from pictures drawn here, so layout and drawing can be tested without
 * skin files. Each gauge starts as an empty skin, gets a widget placed in percent of the frame,
 * then items placed in percent of that widget. The dial, fill mask and needle angles share one
 * geometry, a 143 degree sweep clockwise from 9 o'clock, so changing one means changing the
 * others. Pin the fonts before drawing, because the value text asks for its family by name.
 */
#include "SkinTestTrees.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace SkinTestTrees {

const char* const KValueFamily = "MontserratBold";

bool PinFonts()
{
    // The faces are read from the source tree this variable names. The first one that fails to
    // load ends the call before the application font is changed.
    const QString folder = qEnvironmentVariable("VARNESK_SOURCE_DIR") + "/src/morvel/resources/fonts/";
    for (const char* face : {"Montserrat-Bold.ttf", "Montserrat-Regular.ttf"}) {
        if (QFontDatabase::addApplicationFont(folder + face) < 0)
            return false;
    }
    QFont font("MontserratRegular");
    font.setPixelSize(13);
    QGuiApplication::setFont(font);
    return true;
}

SkinItemPosition Pos(double x, double y, UnitType xUnit, UnitType yUnit)
{
    SkinItemPosition position;
    position.x = x;
    position.y = y;
    position.xUnit = xUnit;
    position.yUnit = yUnit;
    return position;
}

SkinItemSize Size(double width, double height, UnitType widthUnit, UnitType heightUnit)
{
    SkinItemSize size;
    size.width = width;
    size.height = height;
    size.widthUnit = widthUnit;
    size.heightUnit = heightUnit;
    return size;
}

SkinItemPosition NotGiven()
{
    return Pos(-1, -1, UTPixels, UTPixels);
}

Tree NewSkin()
{
    Tree tree;
    tree.d = QSharedPointer<SkinPrivate>(new SkinPrivate);
    tree.skin = QSharedPointer<Skin>::create(tree.d);
    tree.set = QSharedPointer<WidgetSetItem>(new WidgetSetItem);
    tree.d->AddWidgetSet(tree.set);
    return tree;
}

QSharedPointer<WidgetItem> AddWidget(const Tree& tree, OriginSource origin, const SkinItemPosition& position,
                                     const SkinItemSize& size)
{
    QSharedPointer<WidgetItem> widget(new WidgetItem);
    widget->SetOriginalSize(1920, 1080);
    widget->SetOrigin(origin);
    widget->SetPosition(position);
    widget->SetSize(size);
    widget->SetGroupBottomPosition(NotGiven());
    widget->SetGroupTopPosition(NotGiven());
    tree.set->AddWidget(widget);
    widget->SetWidgetSet(tree.set);
    return widget;
}

QSharedPointer<TextItem> NewValueText(ControlType control)
{
    QSharedPointer<TextItem> text(new TextItem);
    text->SetControlType(control);
    // Qt silently picks another font if this family is not registered, so PinFonts must have run
    // before the text is drawn.
    text->SetFont(QFont(KValueFamily));
    text->SetColor(QColor("#262626"));
    text->SetAlign(Qt::AlignRight);
    text->SetUnitHeight(F(66.67), UTPercent);
    return text;
}

namespace {

QImage Transparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, areas the painter never touches
    // would hold garbage.
    image.fill(Qt::transparent);
    return image;
}

// The widget of every test gauge, and its band: 110 % of the widget from -10 %.
QSharedPointer<WidgetItem> GaugeWidget(const Tree& tree)
{
    const auto widget = AddWidget(tree, BottomLeft, Pos(F(5.62), F(10)), Size(F(21.124), F(17.77777778)));
    // Must follow AddWidget, which marks both group positions as not given. Only y is set here; x
    // keeps the -1 pixel mark.
    widget->SetGroupBottomPosition(Pos(-1, F(11.5), UTPixels, UTPercent));
    widget->SetGroupTopPosition(Pos(-1, F(18.8888889), UTPixels, UTPercent));
    QSharedPointer<BackgroundItem> band(new BackgroundItem);
    band->SetColor(QColor(255, 255, 255, 204));
    // Since -10 + 110 = 100, the band overhangs on the left and stops at the widget's right edge.
    // Its 50 % height is 96 of the 192 pixels on a 1920 x 1080 frame.
    AddItem(widget, band, BottomLeft, Pos(-10, 0), Size(110, 50));
    return widget;
}

// The gauge's text, as in the worked example, with its half-size group position.
void AddGaugeText(const QSharedPointer<WidgetItem>& widget, ControlType control)
{
    const auto text = AddItem(widget, NewValueText(control), BottomLeft, Pos(F(36.98163227), F(15)),
                              Size(F(33.13766332), F(28.12060547)));
    // Must follow AddItem, which resets both group positions. Only x is given.
    text->SetGroupBottomPosition(Pos(50, -1, UTPercent, UTPixels));
}

} // namespace

QImage DialPicture()
{
    QImage image = Transparent(200, 200);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40, 220), 12));
    // Qt counts arc angles in sixteenths of a degree, positive counterclockwise, so the negative
    // span runs clockwise over the top. Radius 90 with a pen 12 wide covers radii 84 to 96.
    painter.drawArc(QRectF(10, 10, 180, 180), 180 * 16, -143 * 16);
    painter.setPen(QPen(QColor(255, 255, 255), 3));
    for (int i = 0; i <= 10; ++i) {
        painter.save();
        painter.translate(100, 100);
        // Positive rotation is clockwise here, so tick 0 points to 9 o'clock and tick 10 stands at
        // 180 + 143 = 323 degrees, where the arc ends. Save and restore keep the turns from adding
        // up.
        painter.rotate(180 + 14.3 * i);
        painter.drawLine(QPointF(70, 0), QPointF(88, 0));
        painter.restore();
    }
    return image;
}

QImage NeedlePicture()
{
    QImage image = Transparent(200, 20);
    QPainter painter(&image);
    // The bar runs 4 pixels past the centre of rotation at x = 100, and its middle line y = 10
    // passes through that point.
    painter.fillRect(QRectF(0, 6, 104, 8), QColor(220, 30, 30));
    return image;
}

QImage FillPicture()
{
    // The lower half disc, its leading edge at 9 o'clock: turned clockwise with the needle,
    // it fills the dial's ring behind the needle.
    QImage image = Transparent(200, 200);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(100, 100);
    // A positive sweep is counterclockwise, so it passes through 6 o'clock and at rest covers none
    // of the mask's ring. Its 180 degrees exceed the 143 of the ring, so after a full turn the
    // ring is still covered back to its start.
    path.arcTo(QRectF(0, 0, 200, 200), 180, 180);
    path.closeSubpath();
    painter.fillPath(path, QColor(255, 150, 0));
    return image;
}

QImage FillMask()
{
    // The dial's ring from 9 o'clock clockwise, the part the fill shows through.
    QImage image = Transparent(200, 200);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ring;
    ring.moveTo(100, 100);
    // Same start and sweep as the dial's arc. Radius 96 is the arc's outer edge; subtracting the
    // disc of radius 70 leaves a band that begins at the ticks' inner ends.
    ring.arcTo(QRectF(4, 4, 192, 192), 180, -143);
    ring.closeSubpath();
    QPainterPath inner;
    inner.addEllipse(QRectF(30, 30, 140, 140));
    painter.fillPath(ring.subtracted(inner), Qt::black);
    return image;
}

QImage ColumnPicture()
{
    QImage image = Transparent(40, 200);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 150, 230));
    return image;
}

QImage ColumnMask()
{
    QImage image = Transparent(40, 200);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 40, 200), 20, 20);
    return image;
}

QImage IndicatorBase()
{
    QImage image = Transparent(456, 384);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 4));
    painter.setBrush(QColor(30, 30, 30, 160));
    painter.drawEllipse(QPointF(192, 192), 168, 168);
    painter.drawLine(QPointF(24, 192), QPointF(360, 192));
    painter.drawLine(QPointF(192, 24), QPointF(192, 360));
    painter.drawRoundedRect(QRectF(386, 24, 44, 336), 22, 22);
    return image;
}

Tree SpeedSkin()
{
    Tree tree = NewSkin();
    const auto widget = GaugeWidget(tree);
    AddItem(widget, QSharedPointer<ImageItem>::create(DialPicture()), TopLeft, Pos(2, 4), Size(-1, 92));

    QSharedPointer<Needle> fill(new Needle);
    fill->SetImage(FillPicture());
    fill->SetMask(FillMask());
    fill->SetControlType(CT_Speed);
    fill->SetAngles(180, 143);
    fill->SetRange(0, 100);
    fill->SetDirection(0);
    fill->SetCenterOfRotation(50, UTPercent, 50, UTPercent);
    fill->SetPinPoint(0, UTPercent, 50, UTPercent);
    // Places the fill at the dial's centre. The square dial is 92 % of the 192 pixel widget
    // height, so half its width is 46 % of 192 = 88.32 pixels, or 21.78 % of the 405.58 pixel
    // width; adding the left edge at 2 % gives 23.78 %. Vertically, 4 + 46 = 50 %.
    AddItem(widget, fill, TopLeft, Pos(2 + 46 * 192.0 / 405.58, 50), Size(-1, 92));

    QSharedPointer<Needle> needle(new Needle);
    needle->SetImage(NeedlePicture());
    needle->SetControlType(CT_Speed);
    needle->SetAngles(180, 143);
    needle->SetRange(0, 10);
    needle->SetDirection(0);
    needle->SetCenterOfRotation(100, UTPixels, 10, UTPixels);
    needle->SetPinPoint(0, UTPixels, 10, UTPixels);
    AddItem(widget, needle, TopLeft, Pos(2 + 46 * 192.0 / 405.58, 50), Size(-1, 80));

    AddGaugeText(widget, CT_Speed);
    return tree;
}

Tree AltitudeSkin()
{
    Tree tree = NewSkin();
    const auto widget = GaugeWidget(tree);
    // The column's empty track, then the column growing in it.
    QImage track = ColumnMask();
    {
        QPainter painter(&track);
        // SourceIn keeps the mask's alpha as the shape and takes only the colour from the fill, so
        // the rounded outline survives. The inner block ends the painter before the picture is
        // used.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(track.rect(), QColor(40, 40, 40, 200));
    }
    AddItem(widget, QSharedPointer<ImageItem>::create(track), TopLeft, Pos(10, 8), Size(8, 84));
    QSharedPointer<BarItem> column(new BarItem);
    column->SetImage(ColumnPicture());
    column->SetMask(ColumnMask());
    column->SetControlType(CT_Altitude);
    column->SetScaleAxis(SAY);
    column->SetScalePos(SISBottom);
    // The same rectangle as the track, so the column grows exactly within its outline.
    AddItem(widget, column, TopLeft, Pos(10, 8), Size(8, 84));
    AddGaugeText(widget, CT_Altitude);
    return tree;
}

Tree GForceSkin()
{
    Tree tree = NewSkin();
    const auto widget = GaugeWidget(tree);
    QImage disc = Transparent(100, 100);
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0, 200, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0, 0, 100, 100));
    }
    QSharedPointer<BarItem> bar(new BarItem);
    bar->SetImage(disc);
    bar->SetControlType(CT_GForce);
    bar->SetScaleAxis(SABoth);
    bar->SetScaleMin(0.42);
    AddItem(widget, bar, TopLeft, Pos(6, 8), Size(-1, 84));
    AddGaugeText(widget, CT_GForce);
    return tree;
}

Tree IndicatorSkin()
{
    Tree tree = NewSkin();
    // 23.75 % of 1920 is 456 and 35.5555556 % of 1080 is 384, the size of IndicatorBase, so on
    // such a frame the picture needs no scaling.
    const auto widget = AddWidget(tree, BottomLeft, Pos(F(5.62), F(10)), Size(F(23.75), F(35.5555556)));
    const auto base = AddItem(widget, QSharedPointer<ImageItem>::create(IndicatorBase()), TopLeft, Pos(0, 0),
                              Size(100, 100));
    base->SetControlType(CT_3DGForce);
    return tree;
}

Tree BackgroundSkin()
{
    Tree tree = NewSkin();
    // The returned widget can be dropped, because it has already been added to the tree's set.
    GaugeWidget(tree);
    return tree;
}

} // namespace SkinTestTrees
