#include "TestTime.h"
#include "WidgetKitTest.h"

#include "Accordion.h"
#include "AspectRatioPixmapLabel.h"
#include "LogCapture.h"
#include "OstrelMorvelListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QtTest>

using namespace Varnesk;
using namespace KitTest;

namespace {

constexpr int KItemWidth = 100;
constexpr int KItemHeight = 60;

// Every item is 100 x 60 and says how often it was measured.
class FixedSizeDelegate : public QStyledItemDelegate
{
public:
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        ++calls;
        return QSize(KItemWidth, KItemHeight);
    }
    mutable int calls = 0;
};

// Records the delayed double clicks: the item's text and when it arrived.
class RecordingListView : public OstrelMorvelListView
{
public:
    RecordingListView()
    {
        setItemDelegate(&delegate);
        clock.start();
    }
    FixedSizeDelegate delegate;
    QStringList opened;
    QList<qint64> openedAtMs;
    QElapsedTimer clock;

protected:
    void OnDoubleClicked(const QModelIndex& index) override
    {
        opened.append(index.data().toString());
        openedAtMs.append(clock.elapsed());
    }
};

// Items that can be selected but not dragged, so that a drag over them selects.
QStandardItemModel* MakeItems(int count, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (int i = 0; i < count; ++i) {
        auto* item = new QStandardItem(QString("item %1").arg(i));
        item->setDragEnabled(false);
        item->setDropEnabled(false);
        model->appendRow(item);
    }
    return model;
}

// Gives the view a contents rectangle of exactly this width.
void SetContentsWidth(QWidget* view, int width)
{
    view->resize(width + view->width() - view->contentsRect().width(), 400);
}

void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               const QPoint& position)
{
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QList<int> SelectedRows(const QAbstractItemView& view)
{
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

void WidgetKitTest::listViewSizeHint_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("contentsWidth");
    QTest::addColumn<int>("lines");
    // Three fit in 340 (a fourth needs more than 440), two in 330.
    QTest::newRow("ten in 340: four lines") << 10 << 340 << 4;
    QTest::newRow("ten in 330: five lines") << 10 << 330 << 5;
    QTest::newRow("one item") << 1 << 340 << 1;
    QTest::newRow("empty model") << 0 << 340 << 0;
    QTest::newRow("no model") << -1 << 340 << 0;
}

void WidgetKitTest::listViewSizeHint()
{
    QFETCH(int, items);
    QFETCH(int, contentsWidth);
    QFETCH(int, lines);
    RecordingListView view;
    if (items >= 0)
        view.setModel(MakeItems(items, &view));
    SetContentsWidth(&view, contentsWidth);
    QCOMPARE(view.contentsRect().width(), contentsWidth);
    const int height = lines > 0 ? lines * (KItemHeight + 8) - 8 : 0;
    QCOMPARE(view.sizeHint(), QSize(contentsWidth, height));
    QCOMPARE(view.Count(), std::max(0, items));
    QCOMPARE(view.SelectedCount(), 0);
}

void WidgetKitTest::listViewInAnAccordionComesToRest()
{
    // A grid in an accordion (whose style gives it a negative margin) at every width of one
    // column's step: shown and laid out, it is not laid out or painted again while nothing
    // changes. Counted over a quiet 300 ms per width.
    struct Counter : QObject
    {
        int resizes = 0;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            resizes += event->type() == QEvent::Resize;
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };
    Accordion accordion;
    auto* view = new RecordingListView;
    view->setModel(MakeItems(23, view));
    accordion.setContentWidget(view);
    accordion.resize(600, 400);
    accordion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&accordion));
    QStringList restless;
    for (int width = 600; width < 600 + KItemWidth + 8; width += 4) {
        accordion.resize(width, accordion.height());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Counter counter;
        view->viewport()->installEventFilter(&counter);
        QTest::qWait(300);
        view->viewport()->removeEventFilter(&counter);
        if (counter.resizes > 2 || counter.paints > 2)
            restless << QString("%1: %2 resizes, %3 paints").arg(width).arg(counter.resizes).arg(counter.paints);
    }
    QVERIFY2(restless.isEmpty(), qPrintable(restless.join("; ")));
}

void WidgetKitTest::listViewSizeHintMeasuresEachRowOnce()
{
    // A library loads its media one row at a time, the layout asking for the hint each time.
    RecordingListView view;
    auto* model = MakeItems(0, &view);
    view.setModel(model);
    SetContentsWidth(&view, 340);
    constexpr int KRows = 300;
    for (int i = 0; i < KRows; ++i) {
        model->insertRow(i % 7 == 0 ? 0 : model->rowCount(), new QStandardItem(QString("row %1").arg(i)));
        const int lines = (i + 1 + 2) / 3;
        QCOMPARE(view.sizeHint(), QSize(340, lines * (KItemHeight + 8) - 8));
    }
    QCOMPARE(view.delegate.calls, KRows);
    // A width change counts the lines again without measuring the rows again.
    SetContentsWidth(&view, 330);
    QCOMPARE(view.sizeHint(), QSize(330, (KRows / 2) * (KItemHeight + 8) - 8));
    QCOMPARE(view.delegate.calls, KRows);
    // Removed rows leave the count; a changed row is measured again; a reset measures all.
    model->removeRows(0, 10);
    QCOMPARE(view.sizeHint(), QSize(330, ((KRows - 10) / 2) * (KItemHeight + 8) - 8));
    model->item(5)->setText("changed");
    model->appendRow(new QStandardItem("one more"));
    view.sizeHint();
    QCOMPARE(view.delegate.calls, KRows + 2);
}

void WidgetKitTest::listViewMouse()
{
    RecordingListView view;
    view.setModel(MakeItems(10, &view));
    SetContentsWidth(&view, 340);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget* viewport = view.viewport();
    auto itemCentre = [&](int row) { return view.visualRect(view.model()->index(row, 0)).center(); };
    QSignalSpy cleared(&view, SIGNAL(SelectionCleared()));
    QSignalSpy menu(&view, SIGNAL(customContextMenuRequested(QPoint)));
    QItemSelectionModel* selection = view.selectionModel();
    auto select = [&](const QList<int>& rows) {
        selection->clear();
        for (int row : rows)
            selection->select(view.model()->index(row, 0), QItemSelectionModel::Select);
    };

    // A press on empty space (beside the last line's only item) clears the selection.
    const QPoint empty = itemCentre(9) + QPoint(2 * (KItemWidth + 8), 0);
    QVERIFY(!view.indexAt(empty).isValid());
    select({1, 4});
    SendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, empty);
    SendMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, empty);
    QCOMPARE(view.SelectedCount(), 0);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(menu.count(), 0);

    // A right press on an unselected item selects it alone and asks for the menu there.
    select({1, 4});
    SendMouse(viewport, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, itemCentre(6));
    SendMouse(viewport, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, itemCentre(6));
    QCOMPARE(SelectedRows(view), QList<int>({6}));
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.last().first().toPoint(), itemCentre(6));

    // On one of several selected items it keeps them all.
    select({1, 4, 6});
    SendMouse(viewport, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, itemCentre(4));
    SendMouse(viewport, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, itemCentre(4));
    QCOMPARE(SelectedRows(view), QList<int>({1, 4, 6}));
    QCOMPARE(menu.count(), 2);
    QCOMPARE(cleared.count(), 1);

    // A left drag from a selected item across the first line selects every item it crosses,
    // the pressed one and those selected already included.
    select({0, 2, 7});
    SendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, itemCentre(0));
    for (int row : {1, 2})
        SendMouse(viewport, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, itemCentre(row));
    SendMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, itemCentre(2));
    QCOMPARE(SelectedRows(view), QList<int>({0, 1, 2, 7}));
    QCOMPARE(view.SelectedCount(), 4);
    QCOMPARE(cleared.count(), 1);
}

void WidgetKitTest::listViewDelayedDoubleClick_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("nothing") << QString() << QStringList({"item 3"});
    QTest::newRow("row inserted before it") << QString("insert") << QStringList({"item 3"});
    QTest::newRow("its row removed") << QString("remove") << QStringList();
}

void WidgetKitTest::listViewDelayedDoubleClick()
{
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, opened);
    LogCapture log;
    RecordingListView view;
    auto* model = MakeItems(10, &view);
    view.setModel(model);
    SetContentsWidth(&view, 340);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint centre = view.visualRect(model->index(3, 0)).center();
    const qint64 clickedAt = view.clock.elapsed();
    // The events a platform delivers for a double click.
    QWidget* viewport = view.viewport();
    SendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, centre);
    SendMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, centre);
    SendMouse(viewport, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, centre);
    SendMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, centre);
    QVERIFY2(log.Contains("OstrelMorvelListView::OnListDoubleClicked, row: 3"), qPrintable(log.Text()));
    QVERIFY(view.opened.isEmpty());
    if (meanwhile == "insert")
        model->insertRow(0, new QStandardItem("new"));
    else if (meanwhile == "remove")
        model->removeRow(3);
    if (opened.isEmpty()) {
        QTRY_VERIFY(log.Contains("the double-clicked row is gone"));
        QCOMPARE(view.opened, QStringList());
        return;
    }
    QTRY_COMPARE(view.opened, opened);
    QVERIFY2(view.openedAtMs.first() - clickedAt >= 200, qPrintable(QString::number(view.openedAtMs.first() - clickedAt)));
}

void WidgetKitTest::aspectRatioLabel_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("label");
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("wide picture in a tall label: full width, centred vertically")
        << QSize(200, 100) << QSize(100, 200) << QRect(0, 75, 100, 50);
    QTest::newRow("tall picture in a wide label: full height, centred horizontally")
        << QSize(100, 200) << QSize(200, 100) << QRect(75, 0, 50, 100);
    QTest::newRow("same ratio fills the label") << QSize(40, 30) << QSize(80, 60) << QRect(0, 0, 80, 60);
}

void WidgetKitTest::aspectRatioLabel()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, label);
    QFETCH(QRect, drawn);
    QPixmap pixmap(picture);
    pixmap.fill(Qt::red);
    AspectRatioPixmapLabel widget;
    widget.setStyleSheet("background: white");
    widget.setAttribute(Qt::WA_StyledBackground);
    widget.setPixmap(pixmap);
    widget.resize(label);
    QVERIFY(widget.sizePolicy().hasHeightForWidth());
    QCOMPARE(widget.heightForWidth(label.width()), label.width() * picture.height() / picture.width());
    const QImage image = Grab(&widget);
    QCOMPARE(image.size(), label);
    // Red inside the drawn rectangle (its edges aside, where smoothing blends), not outside.
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            const QPoint point(x, y);
            const bool inside = drawn.adjusted(1, 1, -1, -1).contains(point);
            const bool outside = !drawn.adjusted(-1, -1, 1, 1).contains(point);
            const QColor colour = image.pixelColor(point);
            if (inside)
                QVERIFY2(Near(colour, Qt::red), qPrintable(QString("%1,%2 %3").arg(x).arg(y).arg(Describe(colour))));
            else if (outside)
                QVERIFY2(!Near(colour, Qt::red, 60), qPrintable(QString("%1,%2 %3").arg(x).arg(y).arg(Describe(colour))));
        }
    }
}

void WidgetKitTest::aspectRatioLabelWithoutPixmap()
{
    // Nothing to keep the ratio of: the label's own answer, and nothing painted.
    AspectRatioPixmapLabel widget;
    QLabel plain;
    QCOMPARE(widget.heightForWidth(120), plain.heightForWidth(120));
    widget.setStyleSheet("background: white");
    widget.setAttribute(Qt::WA_StyledBackground);
    widget.setText("not painted");
    widget.resize(120, 40);
    const QImage image = Grab(&widget);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(Near(image.pixelColor(x, y), Qt::white));
}
