/*
 * Builds a skin in memory, without a skin file or pictures, out of one widget set holding one
 * widget with a colour band and a label. Create looks up the label of the overlay kind first, and
 * that lookup also decides whether there is a skin at all. The helpers fill positions and sizes in
 * percent, so the layout holds no pixel lengths besides the authored frame size.
 */
#include "PlaceholderSkin.h"

#include "BackgroundItem.h"
#include "SkinPrivate.h"
#include "TextItem.h"
#include "WidgetItem.h"
#include "WidgetSetItem.h"

#include <QGuiApplication>

namespace KVSkinLib {

namespace PlaceholderSkin {

namespace {

const QColor KBandColour(24, 24, 24, 150);
const QColor KLabelColour(Qt::white);
constexpr int KAuthoredWidth = 1920;
constexpr int KAuthoredHeight = 1080;

// The null string of the default case is what makes Create return null, so a new kind needs a case
// here before it gets a skin.
QString Label(OverlayType type)
{
    switch (type) {
    case OTSpeed: return QStringLiteral("Speed");
    case OTGForce: return QStringLiteral("G-force");
    case OTAltitude: return QStringLiteral("Altitude");
    case OTHeartRate: return QStringLiteral("Heart rate");
    case OT3DGForce: return QStringLiteral("3D G-force");
    case OTGpsTrace: return QStringLiteral("GPS trace");
    case OTGroupBackground: return QStringLiteral("Group");
    default: return QString();
    }
}

SkinItemPosition Percent(double x, double y)
{
    SkinItemPosition position;
    position.x = x;
    position.y = y;
    position.xUnit = UTPercent;
    position.yUnit = UTPercent;
    return position;
}

SkinItemSize PercentSize(double width, double height)
{
    SkinItemSize size;
    size.width = width;
    size.height = height;
    size.widthUnit = UTPercent;
    size.heightUnit = UTPercent;
    return size;
}

// Sets both group positions to -1, the number SkinFactory::ParseGeometry also leaves for an item
// without groupMode attributes, though there the unit is pixels.
void NotInGroups(VisualSkinItem& item)
{
    item.SetGroupBottomPosition(Percent(-1, -1));
    item.SetGroupTopPosition(Percent(-1, -1));
}

} // namespace

QSharedPointer<SkinPrivate> Create(OverlayType type)
{
    const QString label = Label(type);
    if (label.isEmpty())
        return {};

    QSharedPointer<SkinPrivate> skin(new SkinPrivate);
    skin->SetName(label);
    QSharedPointer<WidgetSetItem> set(new WidgetSetItem);
    QSharedPointer<WidgetItem> widget(new WidgetItem);
    widget->SetOriginalSize(KAuthoredWidth, KAuthoredHeight);
    widget->SetOrigin(BottomLeft);
    widget->SetPosition(Percent(2, 3));
    widget->SetSize(PercentSize(14, 7));
    NotInGroups(*widget);

    QSharedPointer<BackgroundItem> band(new BackgroundItem);
    band->SetColor(KBandColour);
    band->SetOrigin(TopLeft);
    band->SetPosition(Percent(0, 0));
    band->SetSize(PercentSize(100, 100));
    NotInGroups(*band);
    widget->AddItem(band);

    // A group's band is as wide as all its members: its own label goes small at its right end.
    const bool background = type == OTGroupBackground;
    QSharedPointer<TextItem> text(new TextItem(label));
    // This is a copy, so making it bold leaves the application's own font alone.
    QFont font = QGuiApplication::font();
    font.setBold(true);
    text->SetFont(font);
    text->SetColor(KLabelColour);
    text->SetAlign(background ? Qt::AlignRight : Qt::AlignLeft);
    text->SetOrigin(background ? BottomRight : TopLeft);
    text->SetPosition(background ? Percent(4, 10) : Percent(8, 22));
    text->SetSize(background ? PercentSize(84, 30) : PercentSize(84, 50));
    NotInGroups(*text);
    widget->AddItem(text);

    // The link runs both ways, as in SkinFactory::ParseWidgetSet: the set gets the widget and the
    // widget is told its set.
    set->AddWidget(widget);
    widget->SetWidgetSet(set);
    skin->AddWidgetSet(set);
    return skin;
}

} // namespace PlaceholderSkin

} // namespace KVSkinLib
