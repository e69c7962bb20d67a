/*
 * Loads the fonts and the application style sheet before the first test slot runs, and holds the
 * helpers that render a widget and compare its pixels.
 */
#include "WidgetKitTest.h"

#include "FontUtils.h"
#include "OstrelMorvelApp.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QWidget>
#include <QtTest>

using namespace Varnesk;

namespace KitTest {

QImage Grab(QWidget* widget)
{
    widget->ensurePolished();
    // One fixed format, so that the images of two grabs can be compared whole, as
    // roundButtonIgnoresType does.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Alpha is not compared: a transparent pixel passes if its three colour channels fit.
bool Near(const QColor& actual, const QColor& expected, int tolerance)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
           && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString Describe(const QColor& colour)
{
    return colour.name();
}

} // namespace KitTest

void WidgetKitTest::initTestCase()
{
    // QT_FONT_DPI=72: one point is one pixel and the program's font sizes are unscaled.
    QCOMPARE(FontUtils::GetLogicalScalingFactor(), 1.0);

    const char* const fonts[] = {":/resources/fonts/Montserrat-Bold.otf", ":/resources/fonts/Montserrat-Regular.otf",
                                 ":/resources/fonts/Montserrat-Light.otf"};
    for (const char* path : fonts)
        QVERIFY2(QFontDatabase::addApplicationFont(path) >= 0, path);
    // A file that loads may still register under another family name, so the names are checked as
    // well.
    for (const char* family : {"MontserratBold", "MontserratRegular", "MontserratLight"})
        QVERIFY2(QFontDatabase().families().contains(family), family);

    QFile sheet(":/resources/stylesheets/stylesheet.css");
    QVERIFY(sheet.open(QIODevice::ReadOnly | QIODevice::Text));
    qApp->setStyleSheet(OstrelMorvelApp::ReplaceStyleSheetTokens(QString::fromUtf8(sheet.readAll())));
}

QTEST_MAIN(WidgetKitTest)
