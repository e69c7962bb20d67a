/*
 * Checks a drop-down button together with the list and the menu found among its children. One test
 * clicks through the real open menu; others imitate a click with Pick or choose a row in code,
 * then compare text, selected index, user data and signals. The remaining tests cover heights,
 * widths, the invalid mark and rows outside the valid range. Rows count from 0, and a selected
 * index of -1 means that nothing is chosen.
 */
#include "TestTime.h"
#include "WidgetKitTest.h"

#include "DropDownPopUp.h"
#include "OstrelMorvelDropDownMenu.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Varnesk;
using namespace KitTest;

namespace {

// The search goes through all descendants by type alone. The result belongs to the drop-down and
// may be used only while that lives; callers dereference it without a null check.
DropDownPopUp* ListOf(OstrelMorvelDropDownMenu& dropDown)
{
    return dropDown.findChild<DropDownPopUp*>();
}

// Matches the object name as well as the type, so another menu below the widget would not be
// picked up by mistake.
QMenu* MenuOf(OstrelMorvelDropDownMenu& dropDown)
{
    return dropDown.findChild<QMenu*>("dropDownMenu");
}

// What the user's click on an entry does: the list selects it, then reports the click.
void Pick(OstrelMorvelDropDownMenu& dropDown, int row)
{
    DropDownPopUp* list = ListOf(dropDown);
    list->setCurrentRow(row);
    // Qt signals are public member functions, which lets a test emit the list's own signal. The
    // row is made current first, so slots that ask the list for its current row get the picked
    // one.
    emit list->itemClicked(list->item(row));
}

} // namespace

// The list takes 33 px per entry up to a limit of 300: nine entries give 9 * 33 = 297, while ten
// would need 330 and are cut to 300. The rows for nine and ten sit on both sides of that limit.
void WidgetKitTest::dropDownHeights_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("listHeight");
    QTest::newRow("one") << 1 << 33;
    QTest::newRow("three") << 3 << 99;
    QTest::newRow("nine") << 9 << 297;
    QTest::newRow("ten") << 10 << 300;
    QTest::newRow("twelve") << 12 << 300;
}

void WidgetKitTest::dropDownHeights()
{
    QFETCH(int, entries);
    QFETCH(int, listHeight);
    OstrelMorvelDropDownMenu dropDown;
    for (int i = 0; i < entries; ++i)
        dropDown.AddItem(QString("Entry %1").arg(i), i, false);
    QCOMPARE(dropDown.Count(), entries);
    // Equal minimum and maximum mean a fixed height, so a layout can neither stretch nor squeeze
    // the list.
    QCOMPARE(ListOf(dropDown)->minimumHeight(), listHeight);
    QCOMPARE(ListOf(dropDown)->maximumHeight(), listHeight);
    // The menu is 8 px higher than its list, for example 297 + 8 = 305 for nine entries.
    QCOMPARE(MenuOf(dropDown)->minimumHeight(), listHeight + 8);
    QCOMPARE(MenuOf(dropDown)->maximumHeight(), listHeight + 8);
}

void WidgetKitTest::dropDownPickThroughMenu()
{
    QWidget window;
    auto* dropDown = new OstrelMorvelDropDownMenu(&window);
    dropDown->setGeometry(20, 20, 220, 32);
    dropDown->setText("Sort by");
    dropDown->AddItem("Date", "date", false);
    QAction* name = dropDown->AddItem("Name", "name", false);
    dropDown->AddItem("Size", "size", false);
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QMenu* menu = MenuOf(*dropDown);
    DropDownPopUp* list = ListOf(*dropDown);
    QStringList events;
    // Both handlers append to the same list, so its order shows which fired first, and the menu's
    // visibility is sampled at the moment of the call.
    connect(name, &QAction::triggered, [&] { events << QString("action, menu visible: %1").arg(menu->isVisible()); });
    connect(dropDown, &OstrelMorvelDropDownMenu::activated, [&](const QString& text, const QVariant& data) {
        events << QString("activated %1 %2, menu visible: %3").arg(text, data.toString()).arg(menu->isVisible());
    });

    // The menu runs its own loop while open: the click on "Name" happens inside it.
    QPoint menuPosition;
    int menuWidth = 0;
    // Must be queued before the click below: that click does not return until the menu closes, so
    // code placed after it could not reach the open menu. The zero timer fires as soon as the
    // menu's loop handles events.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(menu->isVisible());
        // Position and width are stored while the menu is open, because the comparisons run after
        // it has closed.
        menuPosition = menu->pos();
        menuWidth = menu->width();
        // Row 1 is "Name". The rectangle is in viewport coordinates, which is why the click goes
        // to the viewport and not to the list itself.
        const QRect entry = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    });
    QTest::mouseClick(dropDown, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTRY_VERIFY(!menu->isVisible());

    // A bool passed to arg() prints as 0 or 1, so both entries say that the menu was already
    // hidden. A handler may thus open a dialog without the menu in its way, and the entry's own
    // action comes before the general signal.
    QCOMPARE(events, QStringList({"action, menu visible: 0", "activated Name name, menu visible: 0"}));
    // The menu opens 6 px below the button: with the height of 32 set above, its top left corner
    // is at local (0, 38). Its width, checked next, matches the button's 220.
    QCOMPARE(menuPosition, dropDown->mapToGlobal(QPoint(0, dropDown->height() + 6)));
    QCOMPARE(menuWidth, 220);
    QCOMPARE(dropDown->text(), QString("Name"));
    QCOMPARE(dropDown->GetSelectedIndex(), 1);
    QCOMPARE(dropDown->GetSelectedUserData(), QVariant("name"));
    QVERIFY(dropDown->property("activated").isValid());
}

void WidgetKitTest::dropDownSelectInCode()
{
    OstrelMorvelDropDownMenu dropDown;
    dropDown.setText("Group by");
    // Passing true as the last argument selects the entry as it is added.
    QAction* date = dropDown.AddItem("Date", "date", true);
    QAction* video = dropDown.AddItem("Video", "video", false);
    int started = 0;
    connect(date, &QAction::triggered, [&] { ++started; });
    connect(video, &QAction::triggered, [&] { ++started; });
    // One counter serves the two actions and the signal, so a single comparison with 0 covers
    // every way of starting something.
    connect(&dropDown, &OstrelMorvelDropDownMenu::activated, [&] { ++started; });

    // A choice made in code shows like a pick but starts nothing.
    dropDown.SelectItem(1);
    QCOMPARE(dropDown.text(), QString("Video"));
    QCOMPARE(dropDown.GetSelectedIndex(), 1);
    dropDown.SelectItem(0);
    QCOMPARE(dropDown.text(), QString("Date"));
    QCOMPARE(dropDown.GetSelectedIndex(), 0);
    // With two entries, 2 is one past the last row and -1 lies before the first; both calls must
    // leave "Date" selected.
    dropDown.SelectItem(2);
    dropDown.SelectItem(-1);
    QCOMPARE(dropDown.text(), QString("Date"));
    QCOMPARE(dropDown.GetSelectedIndex(), 0);
    QCOMPARE(started, 0);
    // The placeholder is still the one Clear restores.
    dropDown.Clear();
    QCOMPARE(dropDown.text(), QString("Group by"));
}

void WidgetKitTest::dropDownClearRestoresPlaceholder()
{
    OstrelMorvelDropDownMenu dropDown;
    dropDown.setText("Language");
    dropDown.AddItem("English", "en_GB", false);
    dropDown.AddItem("Deutsch", "de_DE", true);
    QCOMPARE(dropDown.text(), QString("Deutsch"));
    QCOMPARE(dropDown.GetSelectedIndex(), 1);
    // The pick sets the "activated" property, so that the check after Clear has something to see
    // removed.
    Pick(dropDown, 0);
    QVERIFY(dropDown.property("activated").isValid());

    dropDown.Clear();
    QCOMPARE(dropDown.text(), QString("Language"));
    QCOMPARE(dropDown.GetSelectedIndex(), -1);
    QVERIFY(!dropDown.GetSelectedUserData().isValid());
    QVERIFY(!dropDown.property("activated").isValid());
    // Clear drops the choice but keeps the entries and their data.
    QCOMPARE(dropDown.Count(), 2);
    QCOMPARE(dropDown.GetText(1), QString("Deutsch"));
    QCOMPARE(dropDown.GetUserData(1), QVariant("de_DE"));
    // Reading outside the rows gives an empty text or an invalid QVariant.
    QVERIFY(dropDown.GetText(2).isEmpty());
    QVERIFY(!dropDown.GetUserData(-1).isValid());
}

void WidgetKitTest::dropDownValidation()
{
    OstrelMorvelDropDownMenu dropDown;
    dropDown.AddItem("Female", 1, false);
    dropDown.AddItem("Male", 2, false);
    dropDown.resize(200, 32);
    QCOMPARE(dropDown.GetSelectedIndex(), -1);
    QVERIFY(!dropDown.ValidateItemSelected());
    QVERIFY(dropDown.property("inputInvalid").isValid());
    // Any widget marked invalid gets the red frame.
    const QImage marked = Grab(&dropDown);
    // The middle of the top row avoids the corners, where the border may be blended with the
    // background.
    const QColor edge = marked.pixelColor(marked.width() / 2, 0);
    QVERIFY2(Near(edge, QColor("#FF1400")), qPrintable(Describe(edge)));

    QSignalSpy activated(&dropDown, SIGNAL(activated(QString, QVariant)));
    Pick(dropDown, 1);
    QCOMPARE(activated.count(), 1);
    QVERIFY(!dropDown.property("inputInvalid").isValid());
    QVERIFY(dropDown.ValidateItemSelected());
    // Row 1 carries the data 2, so a mix-up of row and user data would show here.
    QCOMPARE(dropDown.GetSelectedUserData(), QVariant(2));
}

void WidgetKitTest::dropDownWidthNeverShrinks()
{
    OstrelMorvelDropDownMenu dropDown;
    dropDown.resize(100, 32);
    // Without entries the hint asks for no width at all, only for the height.
    QCOMPARE(dropDown.sizeHint(), QSize(0, 32));
    dropDown.AddItem("Day", 0, false);
    const QString longest = "Grouped by recording date";
    dropDown.AddItem(longest, 1, false);
    // The widest entry decides: its text width in the widget's own font plus 80 px.
    const int widest = QFontMetrics(dropDown.font()).horizontalAdvance(longest) + 80;
    QCOMPARE(dropDown.sizeHint().width(), widest);
    dropDown.RemoveItem(1);
    // Rows 5 and -1 do not exist, so these two calls change nothing and the count goes only from 2
    // to 1.
    dropDown.RemoveItem(5);
    dropDown.RemoveItem(-1);
    QCOMPARE(dropDown.Count(), 1);
    QCOMPARE(dropDown.sizeHint().width(), widest);
    // The list keeps the height of two entries.
    QCOMPARE(ListOf(dropDown)->maximumHeight(), 66);
}

void WidgetKitTest::dropDownInitRange()
{
    OstrelMorvelDropDownMenu dropDown;
    dropDown.AddItem("old", 0, true);
    // The start lies above the end, so no entry is made, yet the old one is still removed.
    dropDown.InitRange(5, 3);
    QCOMPARE(dropDown.Count(), 0);
    // Both ends belong to the range: 1 to 3 makes three entries, with "1" in row 0.
    dropDown.InitRange(1, 3);
    QCOMPARE(dropDown.Count(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(dropDown.GetText(row), QString::number(row + 1));
        QVERIFY(!dropDown.GetUserData(row).isValid());
    }
    // The entry "old" had been selected when added; refilling does not carry that choice over to
    // the new row 0.
    QCOMPARE(dropDown.GetSelectedIndex(), -1);
    QCOMPARE(ListOf(dropDown)->maximumHeight(), 99);
}
