/*
 * Shows a real OverlayChooser in a window, drives it with mouse clicks and UpdateItemsState, and
 * compares its rows, title and signals with expected values. A new window and chooser are built
 * before each test and deleted after it, so no menu state carries over. Most chooser tests set the
 * overlays first, then attach a Requests recorder, click rows and read back one letter per row.
 * The two tests of elided text and action icons build a bare list item in a host widget instead,
 * where width and pointer events can be controlled.
 */
#include "OverlayChooser.h"
#include "OverlayChooserListItem.h"
#include "StoryWidgetTest.h"

#include "LogCapture.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Varnesk;
using KVSkinLib::OverlayType;
using KVSkinLib::PositionedOverlay;
using Action = OverlayChooserListItem::OverlayChooserAction;

namespace {

// What the chooser asked of the editor, in order.
struct Requests
{
    // The lambdas hold this pointer and no context object ends the connections, so a recorder must
    // stay where it was built, and the chooser must not emit once it is gone. Attach it after the
    // preparing UpdateItemsState call, so that only the clicks are recorded.
    explicit Requests(OverlayChooser* chooser)
    {
        QObject::connect(chooser, &OverlayChooser::AddOverlay, [this](OverlayType type) { added.append(type); });
        QObject::connect(chooser, &OverlayChooser::RemoveOverlay, [this](OverlayType type) { removed.append(type); });
        QObject::connect(chooser, &OverlayChooser::AddGroupOverlay,
                         [this](const QVector<OverlayType>& members) { groups.append(members); });
    }
    // One entry per signal, so comparing the whole vector also catches a request sent twice or in
    // the wrong order.
    QVector<OverlayType> added;
    QVector<OverlayType> removed;
    // One inner vector per AddGroupOverlay signal, holding the members of that group.
    QVector<QVector<OverlayType>> groups;
};

// What the group row says while no group's member names describe it.
const QString KDefaultGroupDescription = "Create your own group of overlays";

// Members matter for OTGroup only, so single overlays leave them empty.
PositionedOverlay Overlay(OverlayType type, KVSkinLib::OriginSource origin, QVector<OverlayType> members = {})
{
    PositionedOverlay overlay;
    overlay.Overlay = type;
    overlay.Origin = origin;
    overlay.GroupOverlays = members;
    return overlay;
}

// One letter per row, in list order: '-' none, '+' add, 'x' remove.
QString StatesOf(QListWidget* list)
{
    QString states;
    for (int row = 0; row < list->count(); ++row) {
        auto* rowWidget = qobject_cast<OverlayChooserListItem*>(list->itemWidget(list->item(row)));
        if (!rowWidget)
            return "missing row widget";
        // The action's value is the index into the string, which relies on none, add and remove
        // being 0, 1 and 2. Reordering that enum would change the letters without a compile error.
        states += QString("-+x").at(rowWidget->GetAction());
    }
    return states;
}

} // namespace

// Qt Test runs each private slot as a test, except the init and cleanup hooks and the _data slot,
// which fills the table for the test of the same name. Rows are addressed by position, so a new or
// moved row in the chooser shifts the numbers used throughout.
class TestOverlayChooser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainMenuAfterConstruction();
    void rowStatesFromSharedOverlays_data();
    void rowStatesFromSharedOverlays();
    void mainMenuClicksAskTheEditor();
    void groupSubmenuBuildsAGroup();
    void groupSubmenuWithoutPicks();
    void updateLeavesTheGroupSubmenuSilently();
    void removingTheGroupResetsItsDescription();
    void descriptionElidedUntilSet();
    void actionIconsWhenHoveredAndPressed();
    void focusGoesToTheList();

private:
    // Looked up by object name at each call, because every test has a new chooser.
    QListWidget* List() const { return m_chooser->findChild<QListWidget*>("overlayList"); }
    OverlayChooserListItem* Row(int row) const
    {
        return qobject_cast<OverlayChooserListItem*>(List()->itemWidget(List()->item(row)));
    }
    // Returns the text the label shows at the moment, which may be shortened to fit. Comparing it
    // with a full description works only while the row is wide enough.
    QString Description(int row) const { return Row(row)->findChild<QLabel*>("overlayDescription")->text(); }
    QString Title() const { return m_chooser->findChild<QLabel*>("tittleLabel")->text(); }
    void ClickRow(int row);
    void ClickDone();

    // Owns the chooser as its child, so m_chooser is never deleted by itself.
    QWidget* m_window = nullptr;
    OverlayChooser* m_chooser = nullptr;
};

// Runs once before the tests; if it fails, Qt Test runs none of them.
void TestOverlayChooser::initTestCase()
{
    QVERIFY(StoryWidgetTest::LoadProgramLook());
}

void TestOverlayChooser::init()
{
    m_window = new QWidget;
    m_window->resize(440, 520);
    m_chooser = new OverlayChooser(m_window);
    m_chooser->resize(440, 520);
    m_window->show();
    // Without waiting for the window, visibility and row positions could be read before the layout
    // has settled.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestOverlayChooser::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_chooser = nullptr;
}

// Sends the click to the deepest widget under the middle of the row, as a real pointer would.
// Scrolling must come first: seven rows of 60 pixels ask for 420, so the last may be out of view,
// and childAt finds nothing outside the viewport.
void TestOverlayChooser::ClickRow(int row)
{
    QListWidget* list = List();
    list->scrollToItem(list->item(row));
    const QRect rect = list->visualItemRect(list->item(row));
    // The row widget lets the press through to the list, which reports the click.
    QWidget* target = list->viewport()->childAt(rect.center());
    // A failed check leaves this helper only. The test is marked as failed, but the calling slot
    // goes on with its next statement.
    QVERIFY(target);
    // The centre is in viewport coordinates, while the target may be a label nested inside the row
    // widget, so the point has to be converted.
    const QPoint at = target->mapFrom(list->viewport(), rect.center());
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
}

// The button is shown only in the group submenu, so a group row offering add must have been
// clicked before.
void TestOverlayChooser::ClickDone()
{
    auto* done = m_chooser->findChild<QPushButton*>("btDone");
    QVERIFY(done->isVisible());
    QTest::mouseClick(done, Qt::LeftButton);
}

// No UpdateItemsState call has been made here, so this is the state the constructor leaves: every
// row offers add. The three lists run in parallel, one entry per row.
void TestOverlayChooser::mainMenuAfterConstruction()
{
    QListWidget* list = List();
    const QVector<int> kinds = {KVSkinLib::OTSpeed, KVSkinLib::OTGpsTrace, KVSkinLib::OTGForce, KVSkinLib::OT3DGForce,
                                KVSkinLib::OTAltitude, KVSkinLib::OTHeartRate, KVSkinLib::OTGroup};
    const QStringList names = {"Speedy Devil", "Trailblazer", "Superhero", "Stuntpilot", "King of the Hill",
                               "Cardio Crusher", "Overlay Overload!"};
    const QStringList descriptions = {"Show your speed", "Show your GPS trace", "Show your G-Force",
                                      "Show your 3D G-Force", "Show your altitude", "Show your heart rate",
                                      KDefaultGroupDescription};
    QCOMPARE(list->count(), kinds.size());
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QCOMPARE(item->data(Qt::UserRole).toInt(), kinds.at(row));
        // Only the height is asked for; the width hint is 0.
        QCOMPARE(item->sizeHint(), QSize(0, 60));
        QVERIFY(item->flags() & Qt::ItemIsEnabled);
        // Rows react to clicks but never become selected, so the list keeps no selection of its
        // own.
        QVERIFY(!(item->flags() & Qt::ItemIsSelectable));
        QCOMPARE(Row(row)->GetName(), names.at(row));
        QCOMPARE(Row(row)->GetAction(), OverlayChooserListItem::OCAAdd);
        // Wide enough here: shown whole.
        QCOMPARE(Description(row), descriptions.at(row));
    }
    QVERIFY(m_chooser->findChild<QLabel*>("iconLabel")->isVisible());
    QVERIFY(!m_chooser->findChild<QLabel*>("backLabel")->isVisible());
    QVERIFY(!m_chooser->findChild<QPushButton*>("btDone")->isVisible());
    QCOMPARE(Title(), QString("Select an overlay"));
}

// The expected letters follow from the four corners. A single overlay needs one free corner, while
// a group needs the whole top or the whole bottom pair. An overlay that is present offers remove,
// and one that has no room offers nothing.
void TestOverlayChooser::rowStatesFromSharedOverlays_data()
{
    QTest::addColumn<QVector<PositionedOverlay>>("overlays");
    QTest::addColumn<bool>("editing");
    // Rows: speed, GPS trace, G-force, 3D G-force, altitude, heart rate, group.
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("groupDescription");

    using namespace KVSkinLib;
    QTest::newRow("nothing shared") << QVector<PositionedOverlay>() << true << "+++++++" << KDefaultGroupDescription;
    QTest::newRow("speed bottom left: the top pair is free for a group")
        << QVector<PositionedOverlay>{Overlay(OTSpeed, BottomLeft)} << true << "x++++++" << KDefaultGroupDescription;
    // Speed, G-force, altitude and heart rate can be removed. GPS trace and 3D G-force find no
    // free corner and the group no free pair, which gives x-x-xx-.
    QTest::newRow("four corners taken")
        << QVector<PositionedOverlay>{Overlay(OTSpeed, TopLeft), Overlay(OTGForce, TopRight),
                                      Overlay(OTAltitude, BottomRight), Overlay(OTHeartRate, BottomLeft)}
        << true << "x-x-xx-" << KDefaultGroupDescription;
    // Speed and G-force are members of the group, not overlays of their own, so their rows still
    // offer add for the bottom corners. The group row lists the members' names in member order.
    QTest::newRow("group top left takes the top pair")
        << QVector<PositionedOverlay>{Overlay(OTGroup, TopLeft, {OTSpeed, OTGForce})} << true << "++++++x"
        << "Speedy Devil, Superhero";
    // Top left breaks the top pair and bottom right breaks the bottom pair. Two single corners are
    // left, so the absent single overlays keep their add.
    QTest::newRow("diagonal corners leave no pair for a group")
        << QVector<PositionedOverlay>{Overlay(OTSpeed, TopLeft), Overlay(OTAltitude, BottomRight)} << true
        << "x+++x+-" << KDefaultGroupDescription;
    // The group fills the bottom and heart rate the top left, which leaves the top right for one
    // more single overlay.
    QTest::newRow("group bottom left and a single top left")
        << QVector<PositionedOverlay>{Overlay(OTGroup, BottomLeft, {OTAltitude}), Overlay(OTHeartRate, TopLeft)}
        << true << "+++++xx" << "King of the Hill";
    QTest::newRow("two groups: the last one describes the row")
        << QVector<PositionedOverlay>{Overlay(OTGroup, TopLeft, {OTSpeed}),
                                      Overlay(OTGroup, BottomLeft, {OT3DGForce, OTHeartRate})}
        << true << "------x" << "Stuntpilot, Cardio Crusher";
    // Speed is present but cannot be removed without editing. The group row keeps its add because
    // the top pair is free.
    QTest::newRow("not editing: only the group row offers something")
        << QVector<PositionedOverlay>{Overlay(OTSpeed, BottomLeft)} << false << "------+" << KDefaultGroupDescription;
    QTest::newRow("not editing, no pair free")
        << QVector<PositionedOverlay>{Overlay(OTSpeed, TopLeft), Overlay(OTAltitude, BottomRight)} << false
        << "-------" << KDefaultGroupDescription;
}

void TestOverlayChooser::rowStatesFromSharedOverlays()
{
    QFETCH(QVector<PositionedOverlay>, overlays);
    QFETCH(bool, editing);
    QFETCH(QString, states);
    QFETCH(QString, groupDescription);

    m_chooser->UpdateItemsState(overlays, editing);
    QCOMPARE(StatesOf(List()), states);
    QCOMPARE(Description(6), groupDescription);
    // A row is enabled exactly when it offers something, so a row showing '-' cannot be clicked.
    for (int row = 0; row < List()->count(); ++row)
        QCOMPARE(bool(List()->item(row)->flags() & Qt::ItemIsEnabled), states.at(row) != '-');

    // A later update starts from nothing: the rows follow the new overlays alone.
    m_chooser->UpdateItemsState({}, true);
    QCOMPARE(StatesOf(List()), QString("+++++++"));
    QCOMPARE(Description(6), KDefaultGroupDescription);
}

void TestOverlayChooser::mainMenuClicksAskTheEditor()
{
    using namespace KVSkinLib;
    // These diagonal corners give one row of each kind: G-force to add, speed to remove, and a
    // group row that offers nothing.
    m_chooser->UpdateItemsState({Overlay(OTSpeed, TopLeft), Overlay(OTAltitude, BottomRight)}, true);
    Requests requests(m_chooser);

    ClickRow(2); // G-force, add
    ClickRow(0); // speed, remove
    ClickRow(6); // group, nothing to offer
    QCOMPARE(requests.added, QVector<OverlayType>{OTGForce});
    QCOMPARE(requests.removed, QVector<OverlayType>{OTSpeed});
    QVERIFY(requests.groups.isEmpty());
    // The rows wait for the editor's answer.
    QCOMPARE(StatesOf(List()), QString("x+++x+-"));
    QCOMPARE(Title(), QString("Select an overlay"));
}

void TestOverlayChooser::groupSubmenuBuildsAGroup()
{
    using namespace KVSkinLib;
    m_chooser->UpdateItemsState({Overlay(OTSpeed, BottomLeft)}, true);
    // Kept for the end of the test, because the submenu replaces the rows of the main menu in the
    // same list.
    const QString before = StatesOf(List());
    QCOMPARE(before, QString("x++++++"));
    Requests requests(m_chooser);

    ClickRow(6);
    QCOMPARE(Title(), QString("Overlay Overload!"));
    QVERIFY(!m_chooser->findChild<QLabel*>("iconLabel")->isVisible());
    QVERIFY(m_chooser->findChild<QLabel*>("backLabel")->isVisible());
    // The submenu has its own numbering: row 1 is Superhero here but Trailblazer in the main menu,
    // as the GPS trace is not offered between speed and G-force.
    QCOMPARE(List()->count(), 5);
    QCOMPARE(Row(0)->GetName(), QString("Speedy Devil"));
    QCOMPARE(Row(1)->GetName(), QString("Superhero"));
    // Speed is already shared and shows remove in the main menu, yet it starts unpicked here.
    // Picks are separate from the overlays in use.
    QCOMPARE(StatesOf(List()), QString("+++++"));

    ClickRow(0); // Speedy Devil
    ClickRow(1); // Superhero
    ClickRow(2); // Stuntpilot, picked ...
    ClickRow(2); // ... and unpicked
    QCOMPARE(StatesOf(List()), QString("xx+++"));
    // Picking only changes the rows of the submenu; the editor hears nothing until Done.
    QVERIFY(requests.added.isEmpty());
    QVERIFY(requests.groups.isEmpty());

    ClickDone();
    // One request with both members, not one request per pick. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    QCOMPARE(requests.groups, (QVector<QVector<OverlayType>>{{OTSpeed, OTGForce}}));
    QVERIFY(requests.added.isEmpty());
    QCOMPARE(Title(), QString("Select an overlay"));
    QVERIFY(!m_chooser->findChild<QPushButton*>("btDone")->isVisible());
    QCOMPARE(List()->count(), 7);
    // The picks describe the row as soon as Done is clicked, before any answer from the editor.
    QCOMPARE(Description(6), QString("Speedy Devil, Superhero"));
    // The main menu's rows come back as they were before the submenu opened.
    QCOMPARE(StatesOf(List()), before);
}

// Row 3 is picked and unpicked, so Done finds an empty group. It must lead back to the main menu
// without a request and without touching the description.
void TestOverlayChooser::groupSubmenuWithoutPicks()
{
    Requests requests(m_chooser);
    ClickRow(6);
    ClickRow(3);
    ClickRow(3);
    ClickDone();
    QVERIFY(requests.groups.isEmpty());
    QCOMPARE(List()->count(), 7);
    QCOMPARE(Description(6), KDefaultGroupDescription);
    QCOMPARE(StatesOf(List()), QString("+++++++"));
}

void TestOverlayChooser::updateLeavesTheGroupSubmenuSilently()
{
    using namespace KVSkinLib;
    Requests requests(m_chooser);
    ClickRow(6);
    ClickRow(0);
    // The selection changed while the submenu was open: the picks are dropped.
    m_chooser->UpdateItemsState({Overlay(OTGroup, BottomLeft, {OTHeartRate})}, true);
    QVERIFY(requests.groups.isEmpty());
    QCOMPARE(Title(), QString("Select an overlay"));
    QCOMPARE(List()->count(), 7);
    // The new group takes the bottom pair and leaves both top corners, so the single rows offer
    // add. The dropped pick of speed leaves no trace.
    QCOMPARE(StatesOf(List()), QString("++++++x"));
    QCOMPARE(Description(6), QString("Cardio Crusher"));
}

void TestOverlayChooser::removingTheGroupResetsItsDescription()
{
    using namespace KVSkinLib;
    m_chooser->UpdateItemsState({Overlay(OTGroup, TopLeft, {OTSpeed, OTAltitude})}, true);
    QCOMPARE(Description(6), QString("Speedy Devil, King of the Hill"));
    Requests requests(m_chooser);
    // The group row shows remove here, so the click asks for the removal instead of opening the
    // submenu. The description is reset at once, without waiting for an update.
    ClickRow(6);
    QCOMPARE(requests.removed, QVector<OverlayType>{OTGroup});
    QCOMPARE(Description(6), KDefaultGroupDescription);
    QCOMPARE(Title(), QString("Select an overlay"));
}

// A text given to the constructor is shortened to the label's width and follows later resizes. A
// text given to SetDescription is shown whole and is no longer shortened.
void TestOverlayChooser::descriptionElidedUntilSet()
{
    const QString text = "Show your speed, your altitude and your heart rate, all at once";
    // A child, as in the list: its width is whatever it is given.
    QWidget host;
    host.resize(400, 60);
    auto* row = new OverlayChooserListItem(KVSkinLib::OTSpeed, ":/resources/story/ic_mystorylist_overlay_speed.png",
                                           "Speedy Devil", text, &host);
    row->setGeometry(0, 0, 220, 60);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* label = row->findChild<QLabel*>("overlayDescription");
    // The shortening follows the layout, which may need a few rounds of the event loop, hence the
    // retrying check. 0x2026 is the ellipsis character.
    QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(label->text().size() < text.size());
    const int narrowLength = label->text().size();

    row->setGeometry(0, 0, 360, 60);
    QTRY_VERIFY(label->text().size() > narrowLength);
    // Still too narrow for the whole text, so the full text seen after SetDescription cannot come
    // from the added width.
    QVERIFY(label->text().endsWith(QChar(0x2026)));

    row->SetDescription(text);
    QCOMPARE(label->text(), text);
    const int wideWidth = label->width();
    row->setGeometry(0, 0, 200, 60);
    // Waiting for the narrower label proves that the resize has arrived; otherwise the text could
    // be compared before anything had a chance to shorten it.
    QTRY_VERIFY(label->width() < wideWidth);
    QCOMPARE(label->text(), text);
}

void TestOverlayChooser::actionIconsWhenHoveredAndPressed()
{
    // Paints the icon over a plain background, as the row should look behind the label. The 40 by
    // 40 size has to match the action label.
    auto expected = [](const QString& icon, const char* background) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(QColor(background));
        QPainter painter(&image);
        painter.drawImage(0, 0, QImage(icon));
        return image;
    };
    // Grabs the whole row and cuts the label out, so that the row's own background shows through
    // the transparent parts of the icon.
    auto actionPicture = [](OverlayChooserListItem* row) {
        auto* action = row->findChild<QLabel*>("actionLabel");
        return StoryWidgetTest::Grab(row).copy(QRect(action->mapTo(row, QPoint(0, 0)), action->size()));
    };
    const char* hovered = "#555555";

    for (const OverlayType type : {KVSkinLib::OTSpeed, KVSkinLib::OTGroup}) {
        // The first arg fills only the lowest marker and leaves %2 for later: "add" gives
        // ic_add_ccc_%2.png, and icon.arg(50) then gives ic_add_ccc_50.png. The group row has an
        // arrow because its add opens a submenu.
        const QString icon = QString(":/icons/ic_%1_ccc_%2.png").arg(type == KVSkinLib::OTGroup ? "arrow" : "add");
        QWidget host;
        host.resize(300, 60);
        auto* row = new OverlayChooserListItem(type, ":/resources/story/ic_mystorylist_overlay_speed.png", "Name",
                                               "Description", &host);
        row->setGeometry(0, 0, 284, 60);
        row->SetAction(OverlayChooserListItem::OCAAdd);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* action = row->findChild<QLabel*>("actionLabel");
        QVERIFY(!action->isVisible());

        // Sent directly to the row, so the result does not depend on where the real pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(row, &enter);
        QVERIFY(action->isVisible());
        // The tolerance of 2 leaves room for rounding when the icon is blended with the
        // background.
        QVERIFY(StoryWidgetTest::LargestDifference(actionPicture(row), expected(icon.arg(50), hovered)) <= 2);

        QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(100, 30));
        QVERIFY(StoryWidgetTest::LargestDifference(actionPicture(row), expected(icon.arg(100), hovered)) <= 2);
        QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(100, 30));
        QVERIFY(StoryWidgetTest::LargestDifference(actionPicture(row), expected(icon.arg(50), hovered)) <= 2);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        QVERIFY(!action->isVisible());

        // Remove shows the can at rest too.
        row->SetAction(OverlayChooserListItem::OCARemove);
        QVERIFY(action->isVisible());
        QVERIFY(StoryWidgetTest::LargestDifference(actionPicture(row),
                                                   expected(":/icons/ic_delete_ccc_50.png", "#444444")) <= 2);

        // None never shows an action and fades the icon.
        row->SetAction(OverlayChooserListItem::OCANone);
        QApplication::sendEvent(row, &enter);
        QVERIFY(!action->isVisible());
        const QImage faded = row->findChild<QLabel*>("iconLabel")->pixmap(Qt::ReturnByValue).toImage();
        const QImage original(":/resources/story/ic_mystorylist_overlay_speed.png");
        QCOMPARE(faded.size(), original.size());
        // The faded icon keeps a fifth of its opacity: an alpha of 255 becomes 51, give or take 1
        // for rounding.
        QVERIFY(qAbs(qAlpha(faded.pixel(22, 22)) - qRound(qAlpha(original.pixel(22, 22)) * 0.2)) <= 1);
    }
}

void TestOverlayChooser::focusGoesToTheList()
{
    // Qt reports a focus widget only in an active window, so the window must be active before the
    // focus is checked.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_chooser->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(List()));
}

int main(int argc, char** argv)
{
    // Built before the application and destroyed after it, so the environment is in place for the
    // application's whole life.
    VarneskTest::TestEnvironment environment;
    QApplication app(argc, argv);
    LogCapture log;
    TestOverlayChooser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_overlaychooser.moc"
