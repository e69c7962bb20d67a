/*
 * Drives the check box with mouse events sent straight to its text label, then judges the outcome
 * by pixels as well as by the reported state and signal. Both tests build a CheckBoxFixture, wait
 * until the box is exposed, send press, move and release in the order a real gesture has, and
 * count telltale colours in a fresh grab of the indicator. One gesture ends outside the box and
 * must change nothing; the other ends inside and must toggle.
 */
#include "WidgetKitTest.h"

#include "OstrelMorvelCheckBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace Varnesk;
using namespace KitTest;

namespace {

// The pressed indicator's fill colour, found in no other indicator.
const QColor KPressedFill(219, 233, 143);

// Callers compare the count with a floor such as 100, or with 0, so the exact number of blended
// edge pixels does not matter.
int CountColour(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += Near(image.pixelColor(x, y), colour, 1) ? 1 : 0;
    }
    return count;
}

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& position, Qt::MouseButtons buttons)
{
    // Qt expects a move to name no button as its cause, and the held buttons to be those after the
    // event: left for a press or drag, none for a release. The position is in the target's own
    // coordinates.
    QMouseEvent event(type, position, target->mapToGlobal(position),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // Delivery is synchronous, so the event may live on the stack and the caller can check the
    // result on the next line.
    QApplication::sendEvent(target, &event);
}

struct CheckBoxFixture
{
    CheckBoxFixture()
    {
        box.SetText("Send anonymous usage data");
        box.SetSingleLine();
        box.resize(300, 32);
        box.show();
        // Stays null if no label has this object name, hence the check in the first test that uses
        // it.
        text = box.findChild<QLabel*>("checkText");
    }
    QImage Indicator() { return Grab(box.findChild<QCheckBox*>("checkBox")); }

    OstrelMorvelCheckBox box;
    QLabel* text = nullptr;
};

} // namespace

void WidgetKitTest::checkBoxDragOutKeepsState()
{
    CheckBoxFixture fixture;
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.box));
    QVERIFY(fixture.text);
    const QImage normal(":/common/controls/icons/ic_general_checkbox_normal.png");
    QVERIFY(!normal.isNull());
    // A zero count before the press proves that the later count above 100 comes from the press.
    QCOMPARE(CountColour(fixture.Indicator(), KPressedFill), 0);

    QSignalSpy changed(&fixture.box, SIGNAL(StateChanged(int)));
    SendMouse(fixture.text, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    QVERIFY(CountColour(fixture.Indicator(), KPressedFill) > 100);

    // The box is 300 wide, so x = 320 lies 20 px beyond its right edge; mapFrom turns that point
    // into the label's coordinates, which SendMouse needs.
    const QPoint outside = fixture.text->mapFrom(&fixture.box, QPoint(320, 10));
    SendMouse(fixture.text, QEvent::MouseMove, outside, Qt::LeftButton);
    QCOMPARE(CountColour(fixture.Indicator(), KPressedFill), 0);
    // Back inside, the pressed look returns.
    SendMouse(fixture.text, QEvent::MouseMove, QPoint(6, 6), Qt::LeftButton);
    QVERIFY(CountColour(fixture.Indicator(), KPressedFill) > 100);
    // The pointer has to leave again here, because the step before brought the pressed look back.
    SendMouse(fixture.text, QEvent::MouseMove, outside, Qt::LeftButton);
    SendMouse(fixture.text, QEvent::MouseButtonRelease, outside, Qt::NoButton);

    QVERIFY(!fixture.box.IsChecked());
    QCOMPARE(changed.count(), 0);
    const QImage indicator = fixture.Indicator();
    QCOMPARE(CountColour(indicator, KPressedFill), 0);
    // The normal picture's white inside and grey frame are on screen.
    QVERIFY(CountColour(indicator, normal.pixelColor(16, 16)) > 100);
    // The frame is a thin line with far fewer pixels than the inside, so the floor is 10 instead
    // of 100.
    QVERIFY(CountColour(indicator, normal.pixelColor(16, 5)) > 10);
}

void WidgetKitTest::checkBoxClickOnTextToggles()
{
    CheckBoxFixture fixture;
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.box));
    QSignalSpy changed(&fixture.box, SIGNAL(StateChanged(int)));

    SendMouse(fixture.text, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    SendMouse(fixture.text, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
    QVERIFY(fixture.box.IsChecked());
    QCOMPARE(changed.count(), 1);
    // The first index picks the emission, the second its argument.
    QCOMPARE(changed.at(0).at(0).toInt(), int(Qt::Checked));
    const QImage active(":/common/controls/icons/ic_general_checkbox_active.png");
    QVERIFY(CountColour(fixture.Indicator(), active.pixelColor(16, 8)) > 100);

    // A right click on the text does nothing.
    QMouseEvent right(QEvent::MouseButtonPress, QPoint(5, 5), fixture.text->mapToGlobal(QPoint(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // SendMouse names the left button for every press, so this event is built by hand.
    QApplication::sendEvent(fixture.text, &right);
    QCOMPARE(CountColour(fixture.Indicator(), KPressedFill), 0);

    SendMouse(fixture.text, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    SendMouse(fixture.text, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
    QVERIFY(!fixture.box.IsChecked());
    // The spy is not reset between the clicks: one emission from the first and one from the
    // second, with none from the right press.
    QCOMPARE(changed.count(), 2);
}
