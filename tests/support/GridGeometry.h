#pragma once

// Where the cells of a thumbnail grid (a wrapping QListView in icon mode) land in its window,
// to check that the grid wraps its columns within the part of it the user sees. Tests that
// include this link QtWidgets (Varnesk::morvel does).

#include <QAbstractItemModel>
#include <QListView>
#include <QRect>
#include <QString>

#include <algorithm>

namespace VarneskTest {

// The columns of a widget that its ancestors leave visible, in window coordinates: a rectangle
// of the window's height (rows scrolled out of sight do not count).
inline QRect VisibleColumnsInWindow(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const auto columns = [window](const QWidget* w) {
        return QRect(w->mapTo(window, QPoint(0, 0)).x(), 0, w->width(), window->height());
    };
    QRect visible = columns(widget);
    for (const QWidget* ancestor = widget->parentWidget(); ancestor && ancestor != window;
         ancestor = ancestor->parentWidget())
        visible &= columns(ancestor);
    return visible;
}

// Empty when the columns of the grid lie within the width the user sees, the first at the
// grid's left edge, and no further column would fit beside them; otherwise what is wrong.
inline QString GridColumnsFault(const QListView* view)
{
    const QAbstractItemModel* model = view->model();
    if (!model || model->rowCount() == 0)
        return QString();
    const QWidget* window = view->window();
    const QRect visible = VisibleColumnsInWindow(view->viewport());
    const QPoint origin = view->viewport()->mapTo(window, QPoint(0, 0));
    int right = visible.left();
    int widest = 0;
    bool wrapped = false;
    const int firstTop = view->visualRect(model->index(0, 0)).top();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect cell = view->visualRect(model->index(row, 0)).translated(origin);
        if (cell.isEmpty())
            return QString("row %1 has no place").arg(row);
        if (cell.left() < visible.left() || cell.right() > visible.right())
            return QString("row %1 spans x %2..%3, the visible width x %4..%5")
                .arg(row)
                .arg(cell.left())
                .arg(cell.right())
                .arg(visible.left())
                .arg(visible.right());
        wrapped = wrapped || cell.top() - origin.y() != firstTop;
        // The first column lines up with the grid's left edge, the spacing lying outside.
        if (row == 0 && cell.left() != view->mapTo(window, QPoint(0, 0)).x())
            return QString("the first column starts at x %1, the grid at x %2")
                .arg(cell.left())
                .arg(view->mapTo(window, QPoint(0, 0)).x());
        right = std::max(right, cell.right());
        widest = std::max(widest, cell.width());
    }
    // When the rows wrap, a further column must not fit into the room left.
    const int free = visible.right() - right;
    if (wrapped && free >= widest + view->spacing())
        return QString("%1 pixels left free right of the columns, room for one more of %2")
            .arg(free)
            .arg(widest);
    return QString();
}

} // namespace VarneskTest
