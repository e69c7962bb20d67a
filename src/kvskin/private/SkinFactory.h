#pragma once

#include "SkinTypes.h"

#include <QSharedPointer>
#include <QString>

class QDir;
class QDomElement;

namespace KVSkinLib {

class SkinPrivate;
class VisualSkinItem;
class WidgetItem;
class WidgetSetItem;

// Reads a skin file (XML: "skin", "widgetset", "widget" and the drawing elements) into the
// item tree of a skin. Every problem is logged; an error rejects the whole file.
class SkinFactory
{
public:
    // True when the file was read completely into skin; after an error the skin has no
    // widget sets.
    static bool ParseSkinFile(QString path, QSharedPointer<SkinPrivate> skin);
    static QSharedPointer<WidgetSetItem> ParseWidgetSet(const QDomElement& element, const QDir& skinFolder);
    // The caller owns the result.
    static WidgetItem* ParseWidget(const QDomElement& element, const QDir& skinFolder);
    // The caller owns the result.
    static VisualSkinItem* ParseElement(const QDomElement& element, const QDir& skinFolder);
    // False, with the item unchanged, when an attribute is malformed.
    static bool ParseGeometry(const QDomElement& element, VisualSkinItem& item);

    // A length with its unit ("%" or "px"): false and both outputs untouched without a unit;
    // with one, the unit and the number (0 when it is none) and whether it was a number.
    static bool StringToPositon(const QString& text, double& value, UnitType& unit);
    static bool StringToOriginSource(const QString& text, OriginSource& origin);
    static bool StringToMetricSystem(const QString& text, MetricSystem& system);
    static ScaleAxis StringToScaleAxis(const QString& text);
    static ControlType StringToControlType(const QString& text);

private:
    SkinFactory() = delete;
};

} // namespace KVSkinLib
