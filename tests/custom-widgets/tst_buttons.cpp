/*
 * Checks the kit's buttons and context menu by their size hints, signals and rendered pixels. A
 * data-driven test takes its rows from the matching _data slot, whose column names and types must
 * agree with the QFETCH lines. Sizes are exact pixels, which relies on initTestCase having
 * confirmed a scaling factor of 1 and loaded the fonts and style sheet. Colours are read from a
 * grabbed image and compared with a small tolerance, while the menu's glyph is found by the bounds
 * of its dark pixels and its frame is judged by contrast ratio.
 */
#include "TestTime.h"
#include "WidgetKitTest.h"

#include "OstrelMorvelButton.h"
#include "OstrelMorvelContextMenu.h"
#include "SecondaryOstrelMorvelButton.h"

#include "QtMessageWatch.h"

#include <QAction>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Varnesk;
using namespace KitTest;

// Lets the enumerations travel through test columns and QVariant. The macro specialises a Qt
// template, so it stands at global scope.
Q_DECLARE_METATYPE(OstrelMorvelButton::ButtonGauge)
Q_DECLARE_METATYPE(OstrelMorvelButton::ButtonShape)
Q_DECLARE_METATYPE(OstrelMorvelButton::ButtonType)

namespace {

const QColor KPrimary("#bdd731");
const QColor KWhite("#ffffff");
const QColor KEdge("#cccccc");

// Bounds of the dark pixels of an image: opaque enough and darker than mid grey.
QRect DarkBounds(const QImage& image)
{
    // A default QRect is null, and uniting it with another gives the other, so the first dark
    // pixel sets the bounds and an image without one returns a null rectangle. Dark pixels at
    // (3,5) and (10,7) give a rectangle at (3,5) of 8 x 3.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // A fully transparent pixel usually reads as black, so lightness alone would count the
            // empty background.
            if (colour.alpha() >= 128 && colour.lightness() < 128)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

void WidgetKitTest::buttonSizeAndColour_data()
{
    QTest::addColumn<OstrelMorvelButton::ButtonGauge>("gauge");
    QTest::addColumn<OstrelMorvelButton::ButtonShape>("shape");
    QTest::addColumn<OstrelMorvelButton::ButtonType>("type");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QColor>("centre");
    // Top middle pixel; invalid when the edge is not checked.
    QTest::addColumn<QColor>("edge");

    using B = OstrelMorvelButton;
    QTest::newRow("new button: primary normal") << B::BG_Normal << B::BS_Regular << B::BT_Primary << true
                                                << QSize(80, 40) << KPrimary << KPrimary;
    QTest::newRow("primary small") << B::BG_Small << B::BS_Regular << B::BT_Primary << true << QSize(64, 40)
                                   << KPrimary << QColor();
    QTest::newRow("primary extra small") << B::BG_ExtraSmall << B::BS_Regular << B::BT_Primary << true
                                         << QSize(40, 32) << KPrimary << QColor();
    QTest::newRow("secondary normal") << B::BG_Normal << B::BS_Regular << B::BT_Secondary << true << QSize(80, 40)
                                      << KWhite << KEdge;
    QTest::newRow("secondary extra small") << B::BG_ExtraSmall << B::BS_Regular << B::BT_Secondary << true
                                           << QSize(40, 32) << KWhite << KEdge;
    // Disabled, the primary type loses its green: both types are expected white with the grey
    // edge.
    QTest::newRow("primary disabled") << B::BG_Normal << B::BS_Regular << B::BT_Primary << false << QSize(80, 40)
                                      << KWhite << KEdge;
    QTest::newRow("secondary disabled") << B::BG_Small << B::BS_Regular << B::BT_Secondary << false
                                        << QSize(64, 40) << KWhite << KEdge;
    // Round hints are square and have their own scale: small is 32 x 32 here but 64 x 40 for a
    // regular button, and extra small is no smaller than small.
    QTest::newRow("round normal") << B::BG_Normal << B::BS_Round << B::BT_Primary << true << QSize(40, 40) << KWhite
                                  << KEdge;
    QTest::newRow("round small") << B::BG_Small << B::BS_Round << B::BT_Primary << true << QSize(32, 32) << KWhite
                                 << KEdge;
    QTest::newRow("round extra small") << B::BG_ExtraSmall << B::BS_Round << B::BT_Secondary << true
                                       << QSize(32, 32) << KWhite << KEdge;
    QTest::newRow("round without border normal") << B::BG_Normal << B::BS_RoundWithouthBorder << B::BT_Primary
                                                 << true << QSize(40, 40) << KWhite << KWhite;
    QTest::newRow("round without border extra small") << B::BG_ExtraSmall << B::BS_RoundWithouthBorder
                                                      << B::BT_Secondary << true << QSize(32, 32) << KWhite
                                                      << KWhite;
}

void WidgetKitTest::buttonSizeAndColour()
{
    QFETCH(OstrelMorvelButton::ButtonGauge, gauge);
    QFETCH(OstrelMorvelButton::ButtonShape, shape);
    QFETCH(OstrelMorvelButton::ButtonType, type);
    QFETCH(bool, enabled);
    QFETCH(QSize, hint);
    QFETCH(QColor, centre);
    QFETCH(QColor, edge);

    OstrelMorvelButton button;
    button.setGauge(gauge);
    button.setShape(shape);
    button.setType(type);
    button.setEnabled(enabled);
    // The button has no text, so the hint depends on gauge and shape alone, and the centre pixel
    // read below shows the fill and not a letter.
    QCOMPARE(button.sizeHint(), hint);

    button.resize(button.sizeHint());
    const QImage image = Grab(&button);
    const QColor atCentre = image.pixelColor(image.width() / 2, image.height() / 2);
    QVERIFY2(Near(atCentre, centre), qPrintable(Describe(atCentre)));
    if (edge.isValid()) {
        // Antialiased on the circles.
        const QColor atEdge = image.pixelColor(image.width() / 2, 0);
        QVERIFY2(Near(atEdge, edge, 4), qPrintable(Describe(atEdge)));
    }
}

void WidgetKitTest::buttonLongTextHint()
{
    OstrelMorvelButton button;
    button.setText("Import all selected recordings");
    // Polishing applies style sheet rules, fonts included, to a widget that has not been shown.
    // Measuring the text before that could use another font.
    button.ensurePolished();
    QCOMPARE(button.font().family(), QString("MontserratBold"));
    QCOMPARE(button.font().pointSize(), 16);
    const int textWidth = QFontMetrics(button.font()).horizontalAdvance(button.text());
    // Guards the next check: a narrower text could not show that the hint grows beyond the 80 x 40
    // of a button without text.
    QVERIFY(textWidth > 80);
    // Half a height of padding each side.
    QCOMPARE(button.sizeHint(), QSize(textWidth + 40, 40));

    // The gauge changes the font as well, so the text is measured again. The padding follows the
    // height: 16 on each side of a 32 px high button, hence + 32.
    button.setGauge(OstrelMorvelButton::BG_ExtraSmall);
    QCOMPARE(button.font().pointSize(), 12);
    QCOMPARE(button.sizeHint(), QSize(QFontMetrics(button.font()).horizontalAdvance(button.text()) + 32, 32));

    SecondaryOstrelMorvelButton secondary;
    secondary.setText(button.text());
    // The subclass starts as secondary without a call to setType. The earlier textWidth still
    // fits, because the type leaves the normal gauge's font as it is.
    QCOMPARE(secondary.type(), OstrelMorvelButton::BT_Secondary);
    QCOMPARE(secondary.sizeHint(), QSize(textWidth + 40, 40));
}

void WidgetKitTest::buttonHoverAndPressed_data()
{
    QTest::addColumn<OstrelMorvelButton::ButtonShape>("shape");
    QTest::addColumn<OstrelMorvelButton::ButtonType>("type");
    QTest::addColumn<QColor>("hover");
    QTest::addColumn<QColor>("pressed");
    QTest::newRow("primary") << OstrelMorvelButton::BS_Regular << OstrelMorvelButton::BT_Primary << QColor("#a4c507")
                             << QColor("#7aa920");
    QTest::newRow("secondary") << OstrelMorvelButton::BS_Regular << OstrelMorvelButton::BT_Secondary
                               << QColor("#f2f2f2") << QColor("#cccccc");
    // Created as primary, yet expected to take the secondary button's colours: the type does not
    // reach a round button.
    QTest::newRow("round") << OstrelMorvelButton::BS_Round << OstrelMorvelButton::BT_Primary << QColor("#f2f2f2")
                           << QColor("#cccccc");
}

void WidgetKitTest::buttonHoverAndPressed()
{
    QFETCH(OstrelMorvelButton::ButtonShape, shape);
    QFETCH(OstrelMorvelButton::ButtonType, type);
    QFETCH(QColor, hover);
    QFETCH(QColor, pressed);

    QWidget window;
    auto* button = new OstrelMorvelButton(&window);
    button->setShape(shape);
    button->setType(type);
    // With a hint of at most 80 x 40 in these rows, the button ends well before (190, 90), the
    // point used below as a place outside it.
    button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint centre(button->width() / 2, button->height() / 2);

    // The mouse over the button: Qt marks it WA_UnderMouse and the hover look applies.
    QTest::mouseMove(&window, QPoint(190, 90));
    // The pointer starts away from the button, so the flag seen later comes from the move onto it.
    QVERIFY(!button->testAttribute(Qt::WA_UnderMouse));
    QTest::mouseMove(button, centre);
    // The enter event may need a turn of the event loop, so the flag is polled and not read once.
    QTRY_VERIFY(button->testAttribute(Qt::WA_UnderMouse));
    QColor colour = Grab(button).pixelColor(centre);
    QVERIFY2(Near(colour, hover), qPrintable(Describe(colour)));

    // A held press.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(button->isDown());
    colour = Grab(button).pixelColor(centre);
    // Released before the colour is checked: a failing QVERIFY2 returns at once and would leave
    // the press unfinished.
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY2(Near(colour, pressed), qPrintable(Describe(colour)));
}

void WidgetKitTest::buttonSettersEmitEveryCall()
{
    // The signals name the enumerations as declared in the class.
    qRegisterMetaType<OstrelMorvelButton::ButtonGauge>("ButtonGauge");
    // QSignalSpy looks up an argument's meta type by the name in the signature, and needs it to
    // store the value that is read back from the gauge spy below.
    qRegisterMetaType<OstrelMorvelButton::ButtonType>("ButtonType");
    OstrelMorvelButton button;
    QSignalSpy gauge(&button, SIGNAL(gaugeChanged(ButtonGauge)));
    QSignalSpy type(&button, SIGNAL(typeChanged(ButtonType)));
    QVERIFY(gauge.isValid());
    button.setGauge(OstrelMorvelButton::BG_Small);
    button.setGauge(OstrelMorvelButton::BG_Small);
    // The second call sets the value the button already has and still counts, so a receiver cannot
    // take the signal as proof of a change.
    QCOMPARE(gauge.count(), 2);
    QCOMPARE(gauge.at(1).at(0).value<OstrelMorvelButton::ButtonGauge>(), OstrelMorvelButton::BG_Small);
    button.setType(OstrelMorvelButton::BT_Primary);
    QCOMPARE(type.count(), 1);

    // A value outside the enumerations keeps the last good look.
    const QString sheet = button.styleSheet();
    button.setGauge(static_cast<OstrelMorvelButton::ButtonGauge>(7));
    QCOMPARE(button.styleSheet(), sheet);
    // The signal goes out for the rejected value too: two calls before, this one the third.
    QCOMPARE(gauge.count(), 3);
}

void WidgetKitTest::roundButtonIgnoresType()
{
    OstrelMorvelButton button;
    button.setShape(OstrelMorvelButton::BS_Round);
    button.resize(button.sizeHint());
    const QImage primary = Grab(&button);
    button.setType(OstrelMorvelButton::BT_Secondary);
    // QImage equality has no tolerance, so any pixel that the type altered would fail here.
    QCOMPARE(Grab(&button), primary);

    // Back to a text button, the type shows again.
    button.setShape(OstrelMorvelButton::BS_Regular);
    button.resize(button.sizeHint());
    const QImage secondary = Grab(&button);
    // The type set while the button was round has been kept: the centre is white, not the primary
    // green.
    QVERIFY(Near(secondary.pixelColor(secondary.width() / 2, secondary.height() / 2), KWhite));
}

void WidgetKitTest::contextMenuIcons()
{
    OstrelMorvelContextMenu menu;
    // QMenu takes its icon size from this metric; at 24 the 24 x 24 pictures are drawn unscaled.
    QCOMPARE(menu.style()->pixelMetric(QStyle::PM_SmallIconSize), 24);

    QAction* eject = menu.addAction(ContextMenuIcon::KEject, "Eject");
    QCOMPARE(eject->parent(), &menu);
    // Without a value of its own, an action follows the application-wide setting for icons in
    // menus.
    QVERIFY(eject->isIconVisibleInMenu());
    const QImage source(":/common/sidebar/icons/ic_menu_eject.png");
    QCOMPARE(source.size(), QSize(24, 24));
    const QImage fromIcon = eject->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(fromIcon.size(), QSize(24, 24));
    // Equal bounds show that the glyph was neither scaled nor shifted on its way through QIcon.
    QCOMPARE(DarkBounds(fromIcon), DarkBounds(source.convertToFormat(QImage::Format_ARGB32)));

    QStringList warnings;
    QAction* missing = nullptr;
    QImage drawn;
    {
        // The watch covers adding the unknown icon and drawing the menu, since either could warn.
        // Its messages are copied out before the block ends it.
        VarneskTest::QtMessageWatch watch(
            [](QtMsgType type, const QString&) { return type != QtDebugMsg && type != QtInfoMsg; });
        missing = menu.addAction("ic_no_such_icon.png", "Missing");
        drawn = Grab(&menu);
        warnings = watch.Messages();
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
    // An unknown icon name gives an entry without a picture; the entry itself stays in the menu.
    QVERIFY(missing->icon().pixmap(24, 24).isNull());
    QCOMPARE(menu.actions().size(), 2);
    // QMenu's own entries stay available.
    QVERIFY(menu.QMenu::addAction("Text only")->icon().isNull());

    // The menu's frame and the icon drawn at its full 24 px: the eject glyph's extent in
    // the rendered menu equals its extent in the 24 x 24 picture.
    QVERIFY2(Near(drawn.pixelColor(0, 0), QColor("#888888")), qPrintable(Describe(drawn.pixelColor(0, 0))));
    // Left of the item text, which starts at 44 px.
    const QRect inSource = DarkBounds(source.convertToFormat(QImage::Format_ARGB32));
    // The image was taken before the text-only entry was added. That entry went below, so the
    // first row's top still matches the image.
    const QRect firstRow = menu.actionGeometry(eject);
    // The cut includes the left frame line, but its #888888 has a lightness of 136, which is not
    // below 128, so DarkBounds passes over it and finds the glyph alone.
    const QRect inMenu = DarkBounds(drawn.copy(0, firstRow.top(), 44, firstRow.height()));
    // Without this, a picture with no dark pixels would match an empty menu row, 0 against 0.
    QVERIFY(!inSource.isEmpty());
    // Only the extents are compared, because the glyph sits at another position in the menu than
    // in its picture.
    QVERIFY2(qAbs(inMenu.width() - inSource.width()) <= 1,
             qPrintable(QString("%1 vs %2").arg(inMenu.width()).arg(inSource.width())));
    QVERIFY2(qAbs(inMenu.height() - inSource.height()) <= 1,
             qPrintable(QString("%1 vs %2").arg(inMenu.height()).arg(inSource.height())));
}

namespace {
// The contrast ratio of two opaque colours as screen-reading guidelines count it (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, since luminance is a weighted sum of linear light. The weights
        // add up to 1, so white gives 1 and black 0.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter goes over the darker, so the order of the arguments does not matter, and 0.05
    // keeps black from dividing by zero. The grey #888888 has a luminance of about 0.246: against
    // white 1.05 / 0.296 is about 3.5, against black 0.296 / 0.05 about 5.9.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

void WidgetKitTest::contextMenuEdgeShowsOnAnyGround_data()
{
    QTest::addColumn<QColor>("ground");
    QTest::newRow("white page") << QColor(Qt::white);
    // The tightest ground for a mid grey frame: #888888 reaches only about 3.1 here, so a slightly
    // lighter line would fall below 3.
    QTest::newRow("light grey page") << QColor("#f0f0f0");
    QTest::newRow("dark page") << QColor("#262626");
    QTest::newRow("black page") << QColor(Qt::black);
}

void WidgetKitTest::contextMenuEdgeShowsOnAnyGround()
{
    QFETCH(QColor, ground);
    OstrelMorvelContextMenu menu;
    menu.addAction(ContextMenuIcon::KEject, "Eject");
    menu.addAction(ContextMenuIcon::KDelete, "Delete");
    // The menu is rendered by itself; the ground is never painted and enters only through the
    // contrast ratio.
    const QImage drawn = Grab(&menu);
    const int w = drawn.width(), h = drawn.height();
    // Every side of the frame, each against the page the menu pops up over and against the
    // menu's own white inside: a line needs a contrast of 3:1 to be seen.
    for (const QPoint& edge : {QPoint(0, h / 2), QPoint(w / 2, 0), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)}) {
        const QColor colour = drawn.pixelColor(edge);
        QVERIFY2(ContrastRatio(colour, ground) >= 3.0,
                 qPrintable(QString("%1 at %2,%3: %4:1").arg(Describe(colour)).arg(edge.x()).arg(edge.y())
                                .arg(ContrastRatio(colour, ground), 0, 'f', 2)));
        QVERIFY(ContrastRatio(colour, QColor(Qt::white)) >= 3.0);
    }
}
