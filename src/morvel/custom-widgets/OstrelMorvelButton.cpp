/*
 * Gives a push button its look through a style sheet built from three stored values. A setter
 * stores its value and calls UpdateStylesheet, which picks the regular or the round builder; that
 * builder fills the numbered markers of a template with sizes and colours. The constructor does
 * the same with the default values, so a button is styled before any setter runs. The sheet also
 * carries the minimum size, which sizeHint reads back from the widget.
 */
#include "OstrelMorvelButton.h"

#include "FontUtils.h"

#include <QFontMetrics>

namespace Varnesk {

namespace {

// The buttons' palette.
constexpr uint KTextColour = 0x444444;
constexpr uint KPrimaryColour = 0xbdd731;
constexpr uint KPrimaryHoverColour = 0xa4c507;
constexpr uint KPrimaryPressedColour = 0x7aa920;
constexpr uint KWhite = 0xffffff;
constexpr uint KBorderColour = 0xcccccc;
constexpr uint KDisabledTextColour = 0xcccccc;
constexpr uint KActiveTextColour = 0x000000;
constexpr uint KSecondaryHoverColour = 0xf2f2f2;
constexpr uint KSecondaryPressedColour = 0xcccccc;

// The state rules weigh the same, so the later one wins: a pressed button is also hovered, and the
// pressed rule must stay last to show.
const char KPrimaryTemplate[] =
    "QPushButton {font-family: MontserratBold;font-size: %1pt;color: #%2;background-color: #%3;"
    "border: 0px;border-radius: %4px;min-width: %5px;min-height: %6px;max-height: %6px;}"
    "QPushButton:disabled {color: #%7;background-color: #%8;border: 1px solid #%9;}"
    "QPushButton:hover:enabled {color: #%10;background-color: #%11;}"
    "QPushButton:checked:enabled, QPushButton:pressed:enabled {color: #%12;background-color: #%13;}";

const char KSecondaryTemplate[] =
    "QPushButton {font-family: MontserratBold;font-size: %1pt;color: #%2;background-color: #%3;"
    "border: 1px solid #%4;border-radius: %5px;min-width: %6px;min-height: %7px;max-height: %7px;}"
    "QPushButton:disabled {color: #%8;background-color: #%9;border: 1px solid #%10;}"
    "QPushButton:hover:enabled {color: #%11;background-color: #%12;border: 1px solid #%13;}"
    "QPushButton:checked:enabled, QPushButton:pressed:enabled {color: #%14;background-color: #%15;border: 0px;}";

// %5 sets both the least and the largest width and height, so a layout cannot stretch the circle
// into an oval.
const char KRoundTemplate[] =
    "QPushButton {background-color: #%1;border: %2px solid #%3;border-radius: %4px;min-width: %5px;"
    "max-width: %5px;min-height: %5px;max-height: %5px;}"
    "QPushButton:disabled {background-color: #%6;border: %2px solid #%7;}"
    "QPushButton:hover:enabled {background-color: #%8;border: %2px solid #%9;}"
    "QPushButton:checked:enabled, QPushButton:pressed:enabled {background-color: #%10;border: 0px;}";

// Without state rules the circle looks the same when hovered, pressed or disabled.
const char KRoundWithoutBorderTemplate[] =
    "QPushButton {background-color: #%1;border: %2px solid #%3;border-radius: %4px;min-width: %5px;"
    "max-width: %5px;min-height: %5px;max-height: %5px;}";

// Six lower-case hexadecimal digits.
QString Hex(uint colour)
{
    // The zero padding matters for dark colours: 0x000000 would otherwise give "0", and "#0" is no
    // colour.
    return QString("%1").arg(colour, 6, 16, QChar('0'));
}

} // namespace

OstrelMorvelButton::OstrelMorvelButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    UpdateStylesheet();
}

OstrelMorvelButton::ButtonGauge OstrelMorvelButton::gauge() const
{
    return _gauge;
}

OstrelMorvelButton::ButtonShape OstrelMorvelButton::shape() const
{
    return _shape;
}

OstrelMorvelButton::ButtonType OstrelMorvelButton::type() const
{
    return _type;
}

void OstrelMorvelButton::setGauge(ButtonGauge gauge)
{
    _gauge = gauge;
    UpdateStylesheet();
    // Emitted last, so a listener finds the new value and sheet in place.
    emit gaugeChanged(_gauge);
}

void OstrelMorvelButton::setShape(ButtonShape shape)
{
    _shape = shape;
    UpdateStylesheet();
    emit shapeChanged(_shape);
}

void OstrelMorvelButton::setType(ButtonType type)
{
    _type = type;
    UpdateStylesheet();
    emit typeChanged(_type);
}

void OstrelMorvelButton::UpdateStylesheet()
{
    const QString sheet = _shape == BS_Regular ? RegularStyleSheet() : RoundStyleSheet();
    // A builder returns an empty string for a value it does not know; setting that would strip the
    // button of its look.
    if (!sheet.isEmpty())
        setStyleSheet(sheet);
}

QString OstrelMorvelButton::RegularStyleSheet() const
{
    int radius = 0;
    int minWidth = 0;
    int fontPoints = 0;
    switch (_gauge) {
    case BG_Normal:
        radius = 20;
        minWidth = 80;
        fontPoints = 16;
        break;
    case BG_Small:
        radius = 20;
        minWidth = 64;
        fontPoints = 16;
        break;
    case BG_ExtraSmall:
        radius = 16;
        minWidth = 40;
        fontPoints = 12;
        break;
    default:
        return QString();
    }
    // A radius of half the height rounds the ends into semicircles: 20 gives a height of 40, 16
    // gives 32.
    const int height = 2 * radius;
    // The cast drops the fraction: a factor of 1.1 turns 16 points into 17.
    const int fontSize = static_cast<int>(fontPoints * FontUtils::GetLogicalScalingFactor());

    switch (_type) {
    case BT_Primary:
        // Each arg call fills the lowest markers left, so the calls must follow the template's
        // numbering: the font size takes %1, the next two colours %2 and %3, the last seven %7 to
        // %13.
        return QString(KPrimaryTemplate)
            .arg(fontSize)
            .arg(Hex(KTextColour), Hex(KPrimaryColour))
            .arg(radius)
            .arg(minWidth)
            .arg(height)
            .arg(Hex(KDisabledTextColour), Hex(KWhite), Hex(KBorderColour), Hex(KActiveTextColour),
                 Hex(KPrimaryHoverColour), Hex(KActiveTextColour), Hex(KPrimaryPressedColour));
    case BT_Secondary:
        // The 1 px border lies outside min-width/min-height: both types have one outer size.
        return QString(KSecondaryTemplate)
            .arg(fontSize)
            .arg(Hex(KTextColour), Hex(KWhite), Hex(KBorderColour))
            .arg(radius)
            .arg(minWidth - 2)
            .arg(height - 2)
            .arg(Hex(KDisabledTextColour), Hex(KWhite), Hex(KBorderColour), Hex(KActiveTextColour),
                 Hex(KSecondaryHoverColour), Hex(KBorderColour), Hex(KActiveTextColour))
            .arg(Hex(KSecondaryPressedColour));
    default:
        return QString();
    }
}

QString OstrelMorvelButton::RoundStyleSheet() const
{
    int diameter = 0;
    switch (_gauge) {
    case BG_Normal:
        diameter = 40;
        break;
    case BG_Small:
    case BG_ExtraSmall:
        diameter = 32;
        break;
    default:
        return QString();
    }

    switch (_shape) {
    case BS_Round:
        // The border lies outside the content: for a diameter of 40, 38 px plus 1 px on each side.
        return QString(KRoundTemplate)
            .arg(Hex(KWhite))
            .arg(1)
            .arg(Hex(KBorderColour))
            .arg(diameter / 2)
            .arg(diameter - 2)
            .arg(Hex(KWhite), Hex(KBorderColour), Hex(KSecondaryHoverColour), Hex(KBorderColour),
                 Hex(KSecondaryPressedColour));
    case BS_RoundWithouthBorder:
        return QString(KRoundWithoutBorderTemplate)
            .arg(Hex(KWhite))
            .arg(0)
            .arg(Hex(KBorderColour))
            .arg(diameter / 2)
            .arg(diameter);
    default:
        return QString();
    }
}

QSize OstrelMorvelButton::sizeHint() const
{
    // Applies the style sheet if that has not happened yet; before that, the font and minimum size
    // read below may not be the sheet's.
    ensurePolished();
    const QSize minimum = minimumSize();
    if (_shape != BS_Regular)
        return minimum;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // With a minimum of 80 x 40, a text 30 px wide needs 70 and gets 80, while one of 100 px gets
    // 140.
    return QSize(qMax(minimum.width(), textWidth + minimum.height()), minimum.height());
}

} // namespace Varnesk
