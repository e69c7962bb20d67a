/*
 * Tests a clickable label, a header with style variants, an accordion that sizes itself to its
 * content, and a page title. The accordion tests put in content with a known size hint, so that an
 * expected height is a plain sum of 40 px for the header and the content's height. They go from a
 * fixed content through a growing model to the animated collapse, where the log tells whether a
 * call was refused. The last test covers all the titles and makes sure that markup in them is
 * shown as typed.
 */
#include "TestTime.h"
#include "WidgetKitTest.h"

#include "Accordion.h"
#include "ContentPageTitle.h"
#include "HeaderLabel.h"
#include "LogCapture.h"
#include "OstrelMorvelHeader.h"

#include <QFontInfo>
#include <QListView>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

using namespace Varnesk;
using namespace KitTest;

namespace {

// A content widget that wants a fixed height.
class FixedHintWidget : public QWidget
{
public:
    explicit FixedHintWidget(int height)
        : m_height(height)
    {
    }
    // The width plays no part in the expected heights; only m_height does.
    QSize sizeHint() const override { return QSize(200, m_height); }

private:
    int m_height;
};

// A list that wants 20 px per row, as the thumbnail grids want room for every row.
class RowsListView : public QListView
{
public:
    // Worked out anew on each call, so after a model change the new height counts only once
    // somebody asks for the hint again. A view without a model wants no height.
    QSize sizeHint() const override { return QSize(200, 20 * (model() ? model()->rowCount() : 0)); }
};

void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& position)
{
    // Qt reports the buttons held after the event: the pressed one for a press, none once it is
    // released.
    QMouseEvent event(type, position, target->mapToGlobal(position), button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

void WidgetKitTest::headerLabelClick_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("clicks");
    // The label is 100 x 40, so x = 150 is past its right edge and y = -1 is just one pixel above
    // it. The press is at (10, 10) in every row; only the button and the release point differ.
    QTest::newRow("left inside") << int(Qt::LeftButton) << QPoint(50, 10) << 1;
    QTest::newRow("left released outside") << int(Qt::LeftButton) << QPoint(150, 10) << 0;
    QTest::newRow("left released above") << int(Qt::LeftButton) << QPoint(50, -1) << 0;
    QTest::newRow("right inside") << int(Qt::RightButton) << QPoint(50, 10) << 0;
}

void WidgetKitTest::headerLabelClick()
{
    QFETCH(int, buttonValue);
    const auto button = static_cast<Qt::MouseButton>(buttonValue);
    QFETCH(QPoint, release);
    QFETCH(int, clicks);
    HeaderLabel label("VIDEOS");
    label.resize(100, 40);
    QSignalSpy spy(&label, SIGNAL(MouseClick()));
    SendMouse(&label, QEvent::MouseButtonPress, button, QPoint(10, 10));
    SendMouse(&label, QEvent::MouseButtonRelease, button, release);
    QCOMPARE(spy.count(), clicks);
    // A release without a press is no click.
    SendMouse(&label, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 10));
    // The total must stay as it was, so the release before has to end the gesture: a press still
    // remembered would turn this one into a click.
    QCOMPARE(spy.count(), clicks);
}

void WidgetKitTest::headerType()
{
    OstrelMorvelHeader header;
    QCOMPARE(header.property("className").toString(), QString("OstrelMorvelHeader"));
    QVERIFY(!header.property("type").isValid());
    header.SetType(OstrelMorvelHeader::Header2);
    QCOMPARE(header.property("type").toString(), QString("Header2"));
    header.SetType(OstrelMorvelHeader::Header);
    // Neither Header nor the value 9, which stands for a number outside the known types, replaces
    // the type set before.
    header.SetType(static_cast<OstrelMorvelHeader::Type>(9));
    QCOMPARE(header.property("type").toString(), QString("Header2"));
    QCOMPARE(OstrelMorvelHeader::typeToString(OstrelMorvelHeader::TwoLineSubHeader), QString("TwoLineSubHeader"));
    QVERIFY(OstrelMorvelHeader::typeToString(OstrelMorvelHeader::Header).isEmpty());

    // The variant changes the face: MontserratRegular for Header2, bold otherwise; 20 pt.
    OstrelMorvelHeader plain;
    // These headers are never shown, and Qt applies style sheet fonts only when a widget is
    // polished, so it is forced before the fonts are read.
    plain.ensurePolished();
    header.ensurePolished();
    QCOMPARE(plain.font().family(), QString("MontserratBold"));
    QCOMPARE(header.font().family(), QString("MontserratRegular"));
    QCOMPARE(plain.font().pointSize(), 20);
}

void WidgetKitTest::accordionSizesToContent()
{
    Accordion accordion;
    accordion.setHeaderTitle("Today's videos");
    // The getter returns the title in capitals, not as it was passed in.
    QCOMPARE(accordion.getHeaderTitle(), QString("TODAY'S VIDEOS"));
    accordion.setContentWidget(new FixedHintWidget(300));
    // 300 for the content plus 40 for the header. Minimum and maximum agree, so the height is
    // fixed.
    QCOMPARE(accordion.minimumHeight(), 340);
    QCOMPARE(accordion.maximumHeight(), 340);
    QCOMPARE(accordion.sizeHint().height(), 340);

    accordion.SetHeaderVisible(false);
    // Hiding the header takes its 40 px away at once, before the accordion has ever been shown.
    QCOMPARE(accordion.minimumHeight(), 300);
    QCOMPARE(accordion.maximumHeight(), 300);
    accordion.SetHeaderVisible(true);
    QCOMPARE(accordion.maximumHeight(), 340);

    // Shown and laid out, it keeps that height.
    accordion.resize(464, 100);
    accordion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&accordion));
    QCOMPARE(accordion.height(), 340);
}

void WidgetKitTest::accordionGrowsWithModel()
{
    // Declared before the accordion and therefore destroyed after it, so the view never outlives
    // its model.
    QStringListModel model(QStringList({"a", "b"}));
    auto* list = new RowsListView;
    list->setModel(&model);
    Accordion accordion;
    // The test makes these connections itself. Qt emits both signals after the rows have changed,
    // so the hint read by RecalculateSize already has the new row count.
    connect(&model, SIGNAL(rowsInserted(QModelIndex, int, int)), &accordion, SLOT(RecalculateSize()));
    connect(&model, SIGNAL(rowsRemoved(QModelIndex, int, int)), &accordion, SLOT(RecalculateSize()));
    accordion.setContentWidget(list);
    // Header 40, plus two rows of 20 px.
    QCOMPARE(accordion.maximumHeight(), 40 + 40);
    QCOMPARE(list->styleSheet(), QString("QListView { border: 0px; }"));

    // Two rows and three more are five, so 100 px; taking away four then leaves one row and 20 px.
    model.insertRows(2, 3);
    QCOMPARE(accordion.maximumHeight(), 40 + 100);
    model.removeRows(0, 4);
    QCOMPARE(accordion.maximumHeight(), 40 + 20);
}

void WidgetKitTest::accordionRefusesCollapseWhileAnimating()
{
    // Created first, so that it is in place before the accordion can write anything.
    LogCapture log;
    Accordion accordion;
    accordion.setContentWidget(new FixedHintWidget(300));
    accordion.resize(464, 340);
    accordion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&accordion));

    // The animated toggle has no visible trigger: the title's click reaches a hidden,
    // disabled button.
    QSignalSpy spy(accordion.findChild<HeaderLabel*>("labelTitle"), SIGNAL(MouseClick()));
    QTest::mouseClick(accordion.findChild<HeaderLabel*>("labelTitle"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(accordion.maximumHeight(), 340);
    QVERIFY(!log.Contains("Collapse clicked"));

    // Calls the slot by name, as the button's click would; invokeMethod returns false if there is
    // no such slot, which fails the test.
    QVERIFY(QMetaObject::invokeMethod(&accordion, "on_pushButtonCollapse_clicked"));
    // A QPointer turns null when its object is deleted, which is used below to see that the
    // animation is over and gone.
    QPointer<QParallelAnimationGroup> animation = accordion.findChild<QParallelAnimationGroup*>();
    QVERIFY(animation);
    QVERIFY(log.Contains("Accordion: button Collapse clicked."));
    // Runs before control goes back to the event loop, so the animation has had no time to finish
    // and the call must be refused.
    accordion.setCollapsed(false);
    QVERIFY(log.Contains("Animation active"));

    // The refused call changed nothing: the collapse runs to its end.
    QTRY_COMPARE(accordion.getIconRotation(), -90);
    // The QTRY macros keep events running until the value fits or the time is up, which lets the
    // animation advance. Collapsed, 16 px remain below the 40 px header.
    QTRY_COMPARE(accordion.getCollapsingSize().height(), 40 + 16);
    QTRY_VERIFY(animation.isNull());
    // The refusal from above is still in the log and would fail the next check if it were not
    // cleared.
    log.Clear();
    accordion.setCollapsed(true);
    QVERIFY(!log.Contains("Animation active"));
}

void WidgetKitTest::pageTitleFonts()
{
    ContentPageTitle title;
    auto* labelTitle = title.findChild<QLabel*>("labelTitle");
    auto* labelDescription = title.findChild<QLabel*>("labelDescription");
    QVERIFY(labelTitle && labelDescription);
    QCOMPARE(labelTitle->font().family(), QString("MontserratRegular"));
    QCOMPARE(labelTitle->font().pointSize(), 18);
    // font() gives the family asked for, QFontInfo the one really used. Only the second reveals a
    // silent fallback when the font is not loaded.
    QCOMPARE(QFontInfo(labelTitle->font()).family(), QString("MontserratRegular"));
    QCOMPARE(labelDescription->font().family(), QString("MontserratLight"));
    QCOMPARE(labelDescription->font().pointSize(), 12);
    QCOMPARE(QFontInfo(labelDescription->font()).family(), QString("MontserratLight"));
    QCOMPARE(labelDescription->contentsMargins(), QMargins(0, 5, 0, 0));
    title.SetTitle("VIDEOS");
    title.SetDescription("12 videos");
    QCOMPARE(labelTitle->text(), QString("VIDEOS"));
    QCOMPARE(labelDescription->text(), QString("12 videos"));
}

void WidgetKitTest::titlesShowPlainText_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("page title") << "title";
    QTest::newRow("page description") << "description";
    QTest::newRow("accordion title") << "accordion";
    QTest::newRow("section header") << "header";
}

void WidgetKitTest::titlesShowPlainText()
{
    QFETCH(QString, which);
    const QString markup = "<b>x</b>";
    ContentPageTitle page;
    Accordion accordion;
    OstrelMorvelHeader header;
    // Just one of the widgets gets the markup, and label then points at the one that shows it. The
    // header is a QLabel itself, so it is used directly.
    QLabel* label = nullptr;
    if (which == "title") {
        page.SetTitle(markup);
        label = page.findChild<QLabel*>("labelTitle");
    } else if (which == "description") {
        page.SetDescription(markup);
        label = page.findChild<QLabel*>("labelDescription");
    } else if (which == "accordion") {
        // The accordion may change the letter case, which is why the width below is measured from
        // the label's own text and not from markup.
        accordion.setHeaderTitle(markup);
        label = accordion.findChild<QLabel*>("labelTitle");
    } else {
        header.setText(markup);
        label = &header;
    }
    QVERIFY(label);
    label->ensurePolished();
    // A QLabel returns its raw text even when it draws it as rich text, so this alone proves
    // nothing about the display; the width comparison does.
    QCOMPARE(label->text().size(), 8);
    // Eight characters wide, not one bold "x".
    const int shownWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
    // The size hint includes the contents margins, which are taken off to leave the width of the
    // text. Two pixels of slack remain for rounding.
    const int hintWidth = label->sizeHint().width() - label->contentsMargins().left() - label->contentsMargins().right();
    QVERIFY2(qAbs(hintWidth - shownWidth) <= 2, qPrintable(QString("%1 vs %2").arg(hintWidth).arg(shownWidth)));
}
