#pragma once

#include <QColor>
#include <QImage>
#include <QObject>

class QWidget;

// Widget tests of the kit. Runs with the program's fonts and application style sheet at
// logical scaling factor 1; looks are checked on rendered pixels.
class WidgetKitTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // Buttons and context menu
    void buttonSizeAndColour_data();
    void buttonSizeAndColour();
    void buttonLongTextHint();
    void buttonHoverAndPressed_data();
    void buttonHoverAndPressed();
    void buttonSettersEmitEveryCall();
    void roundButtonIgnoresType();
    void contextMenuIcons();
    void contextMenuEdgeShowsOnAnyGround_data();
    void contextMenuEdgeShowsOnAnyGround();

    // Line edits
    void emailValidation_data();
    void emailValidation();
    void minLengthMarksFieldUntilNextKeystroke();
    void dateParsing_data();
    void dateParsing();
    void clearDropsEveryProperty();
    void passwordFieldFont();
    void autoResizeWidths();

    // Drop-down
    void dropDownHeights_data();
    void dropDownHeights();
    void dropDownPickThroughMenu();
    void dropDownSelectInCode();
    void dropDownClearRestoresPlaceholder();
    void dropDownValidation();
    void dropDownWidthNeverShrinks();
    void dropDownInitRange();

    // Check box
    void checkBoxDragOutKeepsState();
    void checkBoxClickOnTextToggles();

    // Labels, accordion, page title
    void headerLabelClick_data();
    void headerLabelClick();
    void headerType();
    void accordionSizesToContent();
    void accordionGrowsWithModel();
    void accordionRefusesCollapseWhileAnimating();
    void pageTitleFonts();
    void titlesShowPlainText_data();
    void titlesShowPlainText();

    // List view base and aspect-ratio label
    void listViewSizeHint_data();
    void listViewSizeHint();
    void listViewSizeHintMeasuresEachRowOnce();
    void listViewInAnAccordionComesToRest();
    void listViewMouse();
    void listViewDelayedDoubleClick_data();
    void listViewDelayedDoubleClick();
    void aspectRatioLabel_data();
    void aspectRatioLabel();
    void aspectRatioLabelWithoutPixmap();
};

namespace KitTest {
// The widget rendered into an image (device pixel ratio 1).
QImage Grab(QWidget* widget);
// Colours equal within tolerance per channel.
bool Near(const QColor& actual, const QColor& expected, int tolerance = 2);
QString Describe(const QColor& colour);
} // namespace KitTest
