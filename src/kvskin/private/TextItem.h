#pragma once

#include "VisualSkinItem.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

namespace KVSkinLib {

// A number or word of a gauge: a fixed text or the value of one sensor control, with a
// smaller unit text beside it.
class TextItem : public VisualSkinItem
{
public:
    TextItem();
    explicit TextItem(const QString& text);
    ~TextItem() override;

    Type getType() const override { return SITText; }
    void Calculate() override;
    void Render(QPainter* painter, const RenderData& data) const override;

    // A speed in the display unit of the unit system, its unit text written into unit.
    static double ConvertSpeed(double metresPerSecond, MetricSystem system, QString& unit);
    // An altitude in the display unit of the unit system, its unit text written into unit.
    static double ConvertAltitude(double metres, MetricSystem system, QString& unit);

    // The value and unit texts the item shows for these values; a control without a value
    // logs a Warning.
    void Texts(const RenderData& data, QString& value, QString& unit) const;

    void SetFont(const QFont& font) { _font = font; }
    const QFont& GetFont() const { return _font; }
    void SetColor(const QColor& color) { _color = color; }
    void SetFormat(const QString& format) { _format = format; }
    // Qt alignment flags: Qt::AlignLeft, Qt::AlignHCenter | Qt::AlignVCenter or Qt::AlignRight.
    void SetAlign(int align) { _align = align; }
    void SetPrefix(const QString& prefix) { _prefix = prefix; }
    void SetUnitHeight(double height, UnitType type)
    {
        _unitHeight = height;
        _unitHeightType = type;
    }
    const QRect& GetUnitRect() const { return _unitRect; }
    const QFont& GetUnitFont() const { return _unitFont; }

private:
    // The unit text the control shows, for measuring a group's extent.
    QString LayoutUnit() const;

    QString _text;
    QFont _font;
    QColor _color;
    QString _format;
    int _align = Qt::AlignLeft;
    QString _prefix{""};
    double _unitHeight = 100;
    UnitType _unitHeightType = UTPercent;
    QRect _unitRect;
    QFont _unitFont;
};

} // namespace KVSkinLib
