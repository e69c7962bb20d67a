/*
 * Turns one reading into a value text with an optional unit text and draws both. Calculate derives
 * the two fonts and the unit's place from the item's laid-out box, and in a group reports how far
 * right the text reaches. Render builds the texts anew from the data it is given, so a change of
 * the unit system shows at the next drawing, while the group extent keeps the unit measured at
 * layout. In a group the baselines are shared through the skin, and the first text drawn decides
 * them.
 */
#include "TextItem.h"

#include "CamData.h"
#include "Logger.h"
#include "SkinPrivate.h"
#include "WidgetItem.h"
#include "WidgetSetItem.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace KVSkinLib {

namespace {

constexpr double KSecondsPerHour = 3600;
constexpr double KMetresPerKilometre = 1000;
constexpr double KMetresPerMile = 1609.344;
constexpr double KMetresPerNauticalMile = 1852;
constexpr double KMetresPerYard = 0.9144;
constexpr double KPascalsPerMillibar = 100;
const QChar KDegree(0x00B0);

// A number with n decimals, halves away from zero, "." as separator, no grouping.
QString Fixed(double value, int decimals)
{
    // Rounding is done here rather than left to the formatting: 12.25 with one decimal becomes
    // 122.5, then 123, then "12.3". A small negative such as -0.04 rounds to negative zero, which
    // compares equal to 0 and is replaced below.
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0)
        rounded = 0; // no "-0.0"
    return QString::number(rounded, 'f', decimals);
}

QString Whole(double value)
{
    // Halves go upward here, unlike in Fixed: -2.5 gives "-2", where Fixed with no decimals gives
    // "-3".
    double rounded = std::floor(value + 0.5);
    if (rounded == 0)
        rounded = 0;
    return QString::number(rounded, 'f', 0);
}

} // namespace

TextItem::TextItem()
    : _unitFont(QGuiApplication::font())
{
}

TextItem::TextItem(const QString& text)
    : _text(text)
    , _unitFont(QGuiApplication::font())
{
}

TextItem::~TextItem() = default;

// For 10 m/s this gives 36 km/h, about 22.4 mph or about 19.4 kn. Both nautical systems share the
// knot.
double TextItem::ConvertSpeed(double metresPerSecond, MetricSystem system, QString& unit)
{
    switch (system) {
    case MSMetric:
        unit = "km/h";
        return metresPerSecond * KSecondsPerHour / KMetresPerKilometre;
    case MSImperial:
        unit = "mph";
        return metresPerSecond * KSecondsPerHour / KMetresPerMile;
    case MSNauticalMetric:
    case MSNauticalImperial:
        unit = "kn";
        return metresPerSecond * KSecondsPerHour / KMetresPerNauticalMile;
    }
    // A value outside the enumeration gives 0 and leaves the unit text as it was.
    return 0;
}

double TextItem::ConvertAltitude(double metres, MetricSystem system, QString& unit)
{
    // Only MSImperial uses yards, so 100 m becomes about 109.4 yd; the nautical systems,
    // MSNauticalImperial included, stay in metres.
    if (system == MSImperial) {
        unit = "yd";
        return metres / KMetresPerYard;
    }
    unit = "m";
    return metres;
}

void TextItem::Calculate()
{
    // The base layout must run first, as everything below reads the box and corner it sets.
    VisualSkinItem::Calculate();
    const double width = _boundingRect.width();
    const double height = _boundingRect.height();
    // QFont does not accept a pixel size of 0 or less, so an empty item still gets 1.
    _font.setPixelSize(std::max(1, int(height)));
    const double unitHeight = _unitHeightType == UTPixels ? _unitHeight : height * _unitHeight / 100;
    // Converting a non-finite number to int is undefined, hence the test before the cast.
    const int U = std::isfinite(unitHeight) ? int(std::floor(unitHeight + 0.5)) : 0;
    // For a box of 100 by 40 and a unit height of 50 percent, U is 20 and the rectangle starts at
    // 102, 21. QRect::bottom() is top + height - 1, so the added 1 puts the bottom at 40, level
    // with the value's baseline.
    _unitRect = QRect(int(width + 2), int(height - U + 1), 4 * U, U);
    _unitFont.setPixelSize(std::max(1, U));

    const QSharedPointer<SkinPrivate> skin = OwningSkin();
    if (!skin || !skin->IsGroupMode())
        return;
    // The set cannot be null here, since the skin tested above was reached through it.
    const QSharedPointer<WidgetSetItem> set = OwningSet();
    const QString unit = LayoutUnit();
    const double unitWidth = unit.isEmpty() ? 0 : QFontMetricsF(_unitFont).horizontalAdvance(unit);
    // The 2 matches the space left before the unit rectangle. An item at x 10, 100 wide, with a
    // unit 30 wide reaches 142.
    set->RaiseGroupExtent(_topLeft.x() + width + unitWidth + 2);
}

// Must name the same units as Texts, or the extent is measured for the wrong text. The speed
// passed is 0 because only the unit is wanted. Suffixes such as "mbr" belong to the value text and
// are not counted.
QString TextItem::LayoutUnit() const
{
    QString unit;
    switch (_controlType) {
    case CT_Speed:
    case CT_MaxSpeed: ConvertSpeed(0, SkinPrivate::GetMetricSystem(), unit); break;
    case CT_Altitude: ConvertAltitude(0, SkinPrivate::GetMetricSystem(), unit); break;
    case CT_GForce: unit = "g"; break;
    case CT_AntHeartBeatRate: unit = "bpm"; break;
    default: break;
    }
    return unit;
}

// Both strings are written only where there is something to show, so the caller passes them in
// empty, as Render does.
void TextItem::Texts(const RenderData& data, QString& value, QString& unit) const
{
    const CamData& values = data.Displayed;
    const MetricSystem system = SkinPrivate::GetMetricSystem();
    switch (_controlType) {
    case CT_None: value = _text; break;
    case CT_Speed: value = Fixed(ConvertSpeed(values.Speed, system, unit), 1); break;
    case CT_MaxSpeed: value = Fixed(ConvertSpeed(data.Stats.MaxSpeed, system, unit), 1); break;
    case CT_Altitude: value = Whole(ConvertAltitude(values.Altitude, system, unit)); break;
    case CT_GpsTime:
        // Without a valid time the value stays as passed in, and nothing is drawn for it.
        if (values.GpsTime.isValid())
            value = values.GpsTime.toString(_format);
        break;
    case CT_AntHeartBeatRate:
        value = QString::number(values.HeartRate);
        unit = "bpm";
        break;
    case CT_GyroX: value = Whole(values.GyroX) + KDegree + "/s"; break;
    case CT_GyroY: value = Whole(values.GyroY) + KDegree + "/s"; break;
    case CT_GyroZ: value = Whole(values.GyroZ) + KDegree + "/s"; break;
    case CT_AccelerationX: value = Fixed(values.AccelerationX, 1); break;
    case CT_AccelerationY: value = Fixed(values.AccelerationY, 1); break;
    case CT_AccelerationZ: value = Fixed(values.AccelerationZ, 1); break;
    case CT_GForce:
        value = Fixed(values.GForce, 2);
        unit = "g";
        break;
    // 101325 pascals are shown as "1013.3mbr".
    case CT_Pressure: value = Fixed(values.Pressure / KPascalsPerMillibar, 1) + "mbr"; break;
    case CT_Temperature: value = Fixed(values.Temperature, 1) + KDegree + "C"; break;
    case CT_PersonName: {
        const QSharedPointer<SkinPrivate> skin = OwningSkin();
        const QString name = skin ? skin->GetPersonName() : QString();
        // The prefix appears only together with a name, never alone.
        if (!name.isEmpty())
            value = _prefix + name;
        break;
    }
    default:
        LOG_WARNING_ONCE(QString::number(int(_controlType)),
                         QString::asprintf("TextItem - Undefined control type %d", int(_controlType)));
        break;
    }
}

void TextItem::Render(QPainter* painter, const RenderData& data) const
{
    if (_controlType == CT_None && _text.isEmpty())
        return;
    QString value;
    QString unit;
    Texts(data, value, unit);

    const QSharedPointer<SkinPrivate> skin = OwningSkin();
    const bool groupMode = skin && skin->IsGroupMode();
    // The item's top in the skin's coordinates, for the group's shared baselines.
    const double top = _topLeft.y() + (_parent ? _parent->GetTopLeft().y() : 0);

    painter->save();
    // From here on coordinates are relative to the item, which is why the shared baselines are
    // converted with top.
    painter->translate(_topLeft);
    painter->setPen(_color.isValid() ? _color : QColor(Qt::black));
    painter->setFont(_font);

    const double width = _boundingRect.width();
    double x = 0;
    // In a box 100 wide, a value 60 wide starts at 40 when right-aligned and at 20 when centred. A
    // value wider than the box gets a negative x and sticks out on the left.
    if (_align == Qt::AlignRight)
        x = width - QFontMetricsF(_font).horizontalAdvance(value);
    else if (_align & Qt::AlignHCenter)
        x = (width - QFontMetricsF(_font).horizontalAdvance(value)) / 2;
    double y = _boundingRect.height();
    // An empty value must not fix the baseline for the rest of the group.
    if (groupMode && !value.isEmpty()) {
        // The first text with baseline 40 and top 100 stores 140; a later item whose top is 110
        // then draws at 30, on the same line.
        if (skin->GetGroupValueBaseline() < 0)
            skin->SetGroupValueBaseline(y + top);
        else
            y = skin->GetGroupValueBaseline() - top;
    }
    painter->drawText(QPointF(x, y), value);

    if (!unit.isEmpty()) {
        painter->setFont(_unitFont);
        int unitY = _unitRect.bottom();
        // Units have a baseline of their own, kept apart from the values' one.
        if (groupMode) {
            if (skin->GetGroupUnitBaseline() < 0)
                skin->SetGroupUnitBaseline(unitY + top);
            else
                unitY = int(skin->GetGroupUnitBaseline() - top);
        }
        painter->drawText(QPoint(_unitRect.left(), unitY), unit);
    }
    painter->restore();
}

} // namespace KVSkinLib
