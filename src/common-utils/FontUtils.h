#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace Varnesk {

namespace Font {
// The program's font faces; the names are the families registered at start.
enum Type { Regular = 0, Bold = 1, Black = 2, Hairline = 3, Light = 4 };
// Point sizes: the value is the size in points.
enum Size { Size12 = 12, Size18 = 18, Size24 = 24 };
} // namespace Font

// The program's fonts and the scaling of point sizes to the screen's logical resolution.
// Main thread only.
class FontUtils
{
public:
    // 72 divided by the desktop's vertical logical DPI, computed once on first use.
    static double GetLogicalScalingFactor();
    static QFont GetDefaultFont(Font::Type type, int pointSize, QString family = QString());
    static QFont GetDefaultFont(Font::Type type, Font::Size size, QString family = QString());
    static QString FamilyName(Font::Type type);
    // Maps the families the program asks for but does not ship onto bundled faces, once;
    // every GetDefaultFont call makes sure it happened.
    static void RegisterFontSubstitutions();
    // Scales every "font-size: N" of a style sheet; true when at least one number was converted.
    static bool ScaleCssFontSizes(QString& css);
    // Scales the style sheets of w and all its descendants. Pass each widget once.
    static void ScaleWidgetCssFontSizes(QWidget* w);
    static QString FontSizeToCssString(int pointSize);
};

} // namespace Varnesk
