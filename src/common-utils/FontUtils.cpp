/*
 * Multiplies font sizes by one factor taken from the desktop's vertical logical DPI, for QFont
 * objects, style sheets and single CSS values alike. The factor is computed from QApplication's
 * desktop, so the application object must exist before the first size is asked for. The QFont path
 * cuts the scaled size to whole points, while the CSS paths keep up to six significant digits. A
 * scaled number replaces the old one in the sheet, so a second pass would scale it again.
 */
#include "FontUtils.h"

#include "Logger.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QRegularExpression>
#include <QWidget>

namespace Varnesk {

namespace {
// Cached on first use; written without a lock (main thread only).
double sLogicalScalingFactor = 0.0;
bool sSubstitutionsRegistered = false;
} // namespace

double FontUtils::GetLogicalScalingFactor()
{
    // Zero stands for "not computed yet"; neither result below can be zero.
    if (sLogicalScalingFactor == 0.0) {
        const int dpi = QApplication::desktop()->logicalDpiY();
        // At 96 DPI the factor is 0.75, so 12 points become 9; a DPI of zero or less leaves sizes
        // unscaled.
        sLogicalScalingFactor = dpi > 0 ? 72.0 / static_cast<double>(dpi) : 1.0;
    }
    return sLogicalScalingFactor;
}

QString FontUtils::FamilyName(Font::Type type)
{
    switch (type) {
    case Font::Bold:
        return "MontserratBold";
    case Font::Black:
        return "MontserratBlack";
    case Font::Hairline:
        return "MontserratHairline";
    case Font::Light:
        return "MontserratLight";
    default:
        return "MontserratRegular";
    }
}

void FontUtils::RegisterFontSubstitutions()
{
    if (sSubstitutionsRegistered)
        return;
    sSubstitutionsRegistered = true;
    // The player's time labels (and the overlay skins) ask for a family that is not shipped;
    // without this they would fall back to whatever the system offers.
    QFont::insertSubstitution("Dazuvidizi RAv", "Montserrat Bold KVt");
}

QFont FontUtils::GetDefaultFont(Font::Type type, int pointSize, QString family)
{
    RegisterFontSubstitutions();
    if (family.isEmpty())
        family = FamilyName(type);
    // The cast drops the fraction: at 96 DPI, 18 gives 13.5 and then 13.
    const int scaled = static_cast<int>(pointSize * GetLogicalScalingFactor());
    return QFont(family, scaled, -1, false);
}

QFont FontUtils::GetDefaultFont(Font::Type type, Font::Size size, QString family)
{
    return GetDefaultFont(type, static_cast<int>(size), family);
}

bool FontUtils::ScaleCssFontSizes(QString& css)
{
    static const QRegularExpression pattern("font-size:\\s*(\\d+)(px|pt|em|ex)?");
    const double factor = GetLogicalScalingFactor();
    bool changed = false;
    int position = 0;
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(css, position);
        if (!match.hasMatch())
            break;
        bool ok = false;
        const float value = match.captured(1).toFloat(&ok);
        if (ok) {
            const QString replacement = QString::number(value * factor, 'g', 6);
            css.replace(match.capturedStart(1), match.capturedLength(1), replacement);
            // The search resumes behind the new number, whose length may differ: "12" becomes "9"
            // at 96 DPI.
            position = match.capturedStart(1) + replacement.size();
            changed = true;
        } else {
            position = match.capturedStart(1) + match.capturedLength(0);
        }
    }
    return changed;
}

void FontUtils::ScaleWidgetCssFontSizes(QWidget* widget)
{
    LOG_ASSERT(widget);
    if (!widget)
        return;
    auto scale = [](QWidget* w) {
        QString sheet = w->styleSheet();
        // Setting a sheet makes Qt restyle the widget, so one without a converted size is left
        // alone.
        if (ScaleCssFontSizes(sheet))
            w->setStyleSheet(sheet);
    };
    scale(widget);
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    for (QWidget* child : children)
        scale(child);
}

QString FontUtils::FontSizeToCssString(int pointSize)
{
    return QString::number(pointSize * GetLogicalScalingFactor(), 'g', 6) + "pt";
}

} // namespace Varnesk
