#pragma once

#include <QHash>
#include <QImage>
#include <QListView>
#include <QPersistentModelIndex>
#include <QVector>

#include <functional>

namespace Varnesk {

// Base of the program's thumbnail grids: a wrapping icon grid without scroll bars whose size
// hint grows to show every row, multi-selection where a drag across items selects them, a
// right press that selects the item under the cursor and asks for the context menu, a press
// on empty space that clears the selection, and a double click that reaches the subclass
// 200 ms later. Style sheets select it as "Varnesk--OstrelMorvelListView".
class OstrelMorvelListView : public QListView
{
    Q_OBJECT
public:
    explicit OstrelMorvelListView(QWidget* parent = nullptr);
    ~OstrelMorvelListView() override;

    // The model's row count at the top level; 0 without a model.
    int Count() const;
    // Selected indexes of the selection model; 0 without one.
    int SelectedCount() const;

    // The rows near a part of the viewport that is on screen (viewport coordinates), as a grid
    // that prepares them ahead asks for them: shown, those wholly within it, in order; below,
    // those that reach below it down to `belowPx` further (the rows cut by its bottom edge
    // included), nearest first; above, those wholly above it up to `abovePx` further, nearest
    // first.
    struct NearRows
    {
        QVector<int> shown;
        QVector<int> below;
        QVector<int> above;
    };
    NearRows RowsNear(const QRect& shown, int belowPx, int abovePx) const;

    // Cells painted with a placeholder because their thumbnail was not decoded yet: the
    // delegate notes each during its paint, and the grid repaints those whose pictures have
    // landed since (`landed` tells which).
    void NotePlaceholder(const QModelIndex& index) const;
    bool HasPlaceholders() const { return !_placeholders.isEmpty(); }
    void RepaintLandedPlaceholders(const std::function<bool(const QModelIndex&)>& landed);
    // The grey picture of the given size a cell shows until its thumbnail is decoded.
    static QImage PlaceholderPicture(const QSize& size);
    // For measurements: the placeholder cells painted so far, the most paints one row had
    // with a placeholder, and a new start of both counts.
    int PlaceholderPaints() const { return _placeholderPaints; }
    int MostPlaceholderPaintsOfARow() const;
    void ResetPlaceholderCounts();

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel* model) override;

signals:
    // A press landed outside every item and the selection was cleared.
    void SelectionCleared();

public slots:
    void OnListDoubleClicked(const QModelIndex& index);
    void OnListDoubleClickedDelayed();

protected:
    bool event(QEvent* event) override;
    void updateGeometries() override;

    // Called 200 ms after a double click on an item that still exists.
    virtual void OnDoubleClicked(const QModelIndex& index) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private slots:
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnRowsRemoved(const QModelIndex& parent, int first, int last);
    void OnItemsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void OnModelRebuilt();

private:
    void PlaceViewport();
    // The first row whose cell reaches below y (rows are laid out in order); the row count
    // when there is none.
    int FirstRowBelow(int y) const;

    struct SizeHintCache;
    SizeHintCache* _sizeHintCache;
    // The item of the last double click, waiting for the delayed call. Persistent: rows may be
    // inserted or removed within the delay, and the call must reach the same item or none.
    QPersistentModelIndex _pendingIndex;
    mutable QVector<QPersistentModelIndex> _placeholders; // painted as placeholders, waiting
    mutable int _placeholderPaints = 0;
    mutable QHash<int, int> _placeholderPaintsByRow;
};

} // namespace Varnesk
