/*
 * Helpers for checking how widgets are drawn. The look is loaded first, since it changes the style
 * sheet of the whole application, then a widget is rendered and the image compared by its worst
 * channel.
 */
#include "StoryWidgetTest.h"

#include "OstrelMorvelApp.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QWidget>

namespace StoryWidgetTest {

bool LoadProgramLook()
{
    for (const char* path : {":/resources/fonts/Montserrat-Bold.otf", ":/resources/fonts/Montserrat-Regular.otf"}) {
        // Qt returns -1 for a font it cannot load.
        if (QFontDatabase::addApplicationFont(path) < 0)
            return false;
    }
    QFile sheet(":/resources/stylesheets/stylesheet.css");
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    qApp->setStyleSheet(Varnesk::OstrelMorvelApp::ReplaceStyleSheetTokens(QString::fromUtf8(sheet.readAll())));
    return true;
}

QImage Grab(QWidget* widget)
{
    // Applies the style sheet to a widget that has not been shown yet.
    widget->ensurePolished();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

int LargestDifference(const QImage& actual, const QImage& expected)
{
    // 256 lies above any real channel difference, which ends at 255.
    if (actual.size() != expected.size())
        return 256;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = e.pixel(x, y);
            // Alpha is left out. Pixels (10,200,30) and (12,190,30) give 10, from green.
            largest = qMax(largest, qAbs(qRed(p) - qRed(q)));
            largest = qMax(largest, qAbs(qGreen(p) - qGreen(q)));
            largest = qMax(largest, qAbs(qBlue(p) - qBlue(q)));
        }
    }
    return largest;
}

} // namespace StoryWidgetTest
