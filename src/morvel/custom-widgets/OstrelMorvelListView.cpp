#include "OstrelMorvelListView.h"

#include "Logger.h"

#include <QAbstractItemDelegate>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <algorithm>

namespace Varnesk {

namespace {

// The delay between a double click and the subclass's call, milliseconds.
constexpr int KDoubleClickDelayMs = 200;
constexpr int KSpacing = 8;

} // namespace

// The last computed size hint and what it was computed for. Besides, the size the delegate
// gave for each top-level row, so that a row is measured once and not again at every
// insertion of another row (a library loads its media one row at a time). An invalid size
// marks a row not measured yet; rows that change are measured again.
struct OstrelMorvelListView::SizeHintCache
{
    int rowCount = 0;
    int contentsWidth = 0;
    int itemHeight = 0; // of the first measured item, kept once set
    QSize sizeHint = QSize(-1, -1);
    QVector<QSize> rowSizes;
    QPointer<QAbstractItemDelegate> delegate; // the delegate that measured rowSizes
};

OstrelMorvelListView::OstrelMorvelListView(QWidget* parent)
    : QListView(parent)
    , _sizeHintCache(new SizeHintCache)
{
    setSelectionMode(QAbstractItemView::MultiSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setMovement(QListView::Free);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setViewMode(QListView::IconMode);
    setSelectionRectVisible(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(KSpacing);
    PlaceViewport();
    connect(this, &OstrelMorvelListView::doubleClicked, this, &OstrelMorvelListView::OnListDoubleClicked);
}

OstrelMorvelListView::~OstrelMorvelListView()
{
    delete _sizeHintCache;
    _sizeHintCache = nullptr;
}

int OstrelMorvelListView::Count() const
{
    return model() ? model()->rowCount() : 0;
}

int OstrelMorvelListView::SelectedCount() const
{
    return selectionModel() ? selectionModel()->selectedIndexes().count() : 0;
}

int OstrelMorvelListView::FirstRowBelow(int y) const
{
    int low = 0;
    int high = Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (visualRect(model()->index(middle, 0)).bottom() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

OstrelMorvelListView::NearRows OstrelMorvelListView::RowsNear(const QRect& shown, int belowPx, int abovePx) const
{
    NearRows rows;
    const int count = Count();
    if (count == 0 || shown.isEmpty())
        return rows;
    const int first = FirstRowBelow(shown.top());
    const int firstCut = FirstRowBelow(shown.bottom() + 1);
    for (int row = first; row < std::min(firstCut, count); ++row)
        rows.shown << row;
    const int below = std::min(count - 1, FirstRowBelow(shown.bottom() + belowPx + 1));
    for (int row = firstCut; row <= below; ++row)
        rows.below << row;
    const int above = FirstRowBelow(shown.top() - abovePx);
    for (int row = std::min(first, count) - 1; row >= above; --row)
        rows.above << row;
    return rows;
}

void OstrelMorvelListView::NotePlaceholder(const QModelIndex& index) const
{
    ++_placeholderPaints;
    ++_placeholderPaintsByRow[index.row()];
    if (!_placeholders.contains(index))
        _placeholders << QPersistentModelIndex(index);
}

void OstrelMorvelListView::RepaintLandedPlaceholders(const std::function<bool(const QModelIndex&)>& landed)
{
    for (int i = 0; i < _placeholders.size();) {
        const QModelIndex index = _placeholders.at(i);
        if (!index.isValid() || landed(index)) {
            if (index.isValid())
                update(index);
            _placeholders.removeAt(i);
        } else {
            ++i;
        }
    }
}

QImage OstrelMorvelListView::PlaceholderPicture(const QSize& size)
{
    // A few sizes only (videos, photos, highlights); painted on the GUI thread alone.
    static QHash<quint64, QImage> pictures;
    const quint64 key = quint64(quint32(size.width())) << 32 | quint32(size.height());
    auto it = pictures.find(key);
    if (it == pictures.end()) {
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::darkGray);
        it = pictures.insert(key, picture);
    }
    return it.value();
}

int OstrelMorvelListView::MostPlaceholderPaintsOfARow() const
{
    int most = 0;
    for (int paints : _placeholderPaintsByRow)
        most = std::max(most, paints);
    return most;
}

void OstrelMorvelListView::ResetPlaceholderCounts()
{
    _placeholderPaints = 0;
    _placeholderPaintsByRow.clear();
}

void OstrelMorvelListView::setModel(QAbstractItemModel* newModel)
{
    QAbstractItemModel* old = model();
    if (newModel == old)
        return;
    if (old) {
        disconnect(old, &QAbstractItemModel::rowsInserted, this, &OstrelMorvelListView::OnRowsInserted);
        disconnect(old, &QAbstractItemModel::rowsRemoved, this, &OstrelMorvelListView::OnRowsRemoved);
        disconnect(old, &QAbstractItemModel::dataChanged, this, &OstrelMorvelListView::OnItemsChanged);
        disconnect(old, &QAbstractItemModel::rowsMoved, this, &OstrelMorvelListView::OnModelRebuilt);
        disconnect(old, &QAbstractItemModel::layoutChanged, this, &OstrelMorvelListView::OnModelRebuilt);
        disconnect(old, &QAbstractItemModel::modelReset, this, &OstrelMorvelListView::OnModelRebuilt);
    }
    QListView::setModel(newModel);
    _sizeHintCache->rowSizes.clear();
    if (!newModel)
        return;
    connect(newModel, &QAbstractItemModel::rowsInserted, this, &OstrelMorvelListView::OnRowsInserted);
    connect(newModel, &QAbstractItemModel::rowsRemoved, this, &OstrelMorvelListView::OnRowsRemoved);
    connect(newModel, &QAbstractItemModel::dataChanged, this,
            &OstrelMorvelListView::OnItemsChanged);
    connect(newModel, &QAbstractItemModel::rowsMoved, this, &OstrelMorvelListView::OnModelRebuilt);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &OstrelMorvelListView::OnModelRebuilt);
    connect(newModel, &QAbstractItemModel::modelReset, this, &OstrelMorvelListView::OnModelRebuilt);
}

void OstrelMorvelListView::OnRowsInserted(const QModelIndex& parent, int first, int last)
{
    QVector<QSize>& sizes = _sizeHintCache->rowSizes;
    if (parent.isValid() || first < 0 || first > sizes.size() || last < first)
        return;
    sizes.insert(first, last - first + 1, QSize());
}

void OstrelMorvelListView::OnRowsRemoved(const QModelIndex& parent, int first, int last)
{
    QVector<QSize>& sizes = _sizeHintCache->rowSizes;
    if (parent.isValid() || first < 0 || last < first)
        return;
    if (last >= sizes.size()) {
        sizes.clear();
        return;
    }
    sizes.remove(first, last - first + 1);
}

void OstrelMorvelListView::OnItemsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    QVector<QSize>& sizes = _sizeHintCache->rowSizes;
    if (topLeft.parent().isValid())
        return;
    for (int row = std::max(0, topLeft.row()); row <= bottomRight.row() && row < sizes.size(); ++row)
        sizes[row] = QSize();
}

void OstrelMorvelListView::OnModelRebuilt()
{
    _sizeHintCache->rowSizes.clear();
}

bool OstrelMorvelListView::event(QEvent* event)
{
    const bool result = QListView::event(event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::StyleChange:
    case QEvent::Polish:
    case QEvent::LayoutRequest:
        PlaceViewport();
        break;
    default:
        break;
    }
    return result;
}

void OstrelMorvelListView::updateGeometries()
{
    // The scroll area lays its viewport out again whenever its scroll bars' ranges change.
    QListView::updateGeometries();
    PlaceViewport();
}

// The grid's height is its rows with the spacing between them: the spacing the list keeps
// around its items lies outside the widget, so thumbnails line up with the page and the last
// row is shown whole. The viewport is the widget's rectangle grown by the spacing.
// The list wraps its items within maximumViewportSize(): the widget's size less twice the
// frame width and the viewport margins. A style sheet margin gives a negative frame width
// that the contents rectangle does not follow, and the scroll area places its viewport within
// the contents rectangle less the margins at every layout of its children: there the viewport
// would lie elsewhere, and it is moved where it belongs. A grid is therefore given no style
// sheet margin (see Accordion): with one the scroll area and this moved the viewport back and
// forth, each move resized it, which laid the grid out and painted it again, and at widths
// where its columns rewrap between the two places it never came to rest.
void OstrelMorvelListView::PlaceViewport()
{
    const int gap = spacing();
    const int margin = -frameWidth() - gap;
    if (viewportMargins() != QMargins(margin, margin, margin, margin))
        setViewportMargins(margin, margin, margin, margin);
    const QRect wanted = rect().adjusted(-gap, -gap, gap, gap);
    if (viewport()->geometry() != wanted)
        viewport()->setGeometry(wanted);
}

QSize OstrelMorvelListView::sizeHint() const
{
    if (!isWrapping())
        return QListView::sizeHint();
    SizeHintCache& cache = *_sizeHintCache;
    const int rows = Count();
    const int contentsWidth = contentsRect().width();
    if (rows == cache.rowCount && contentsWidth == cache.contentsWidth && cache.sizeHint.isValid())
        return cache.sizeHint;
    cache.rowCount = rows;
    cache.contentsWidth = contentsWidth;

    QAbstractItemDelegate* delegate = itemDelegate();
    if (cache.delegate != delegate || cache.rowSizes.size() != rows) {
        cache.rowSizes = QVector<QSize>(rows);
        cache.delegate = delegate;
    }
    const int gap = spacing();
    int lines = 0;
    int remaining = 0;
    for (int row = 0; row < rows; ++row) {
        QSize& size = cache.rowSizes[row];
        if (!size.isValid())
            size = delegate ? delegate->sizeHint(QStyleOptionViewItem(), model()->index(row, 0)) : QSize(0, 0);
        if (cache.itemHeight == 0)
            cache.itemHeight = size.height();
        if (size.width() + gap >= remaining) {
            ++lines;
            remaining = contentsWidth - gap;
        }
        remaining -= size.width() + gap;
    }
    const int height = (cache.itemHeight + gap) * lines - gap;
    cache.sizeHint = QSize(contentsWidth, std::max(0, height));
    return cache.sizeHint;
}

void OstrelMorvelListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        clearSelection();
        emit SelectionCleared();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The menu acts on the selection: it holds the item under the press.
        if (selectionModel() && !selectionModel()->isSelected(index)) {
            clearSelection();
            selectionModel()->select(index, QItemSelectionModel::Select);
        }
        emit customContextMenuRequested(event->pos());
    }
}

void OstrelMorvelListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (isVisible())
        viewport()->repaint();
}

QItemSelectionModel::SelectionFlags OstrelMorvelListView::selectionCommand(const QModelIndex& index,
                                                                           const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    // A drag across items adds them to the selection and never deselects one.
    if (event && event->type() == QEvent::MouseMove && (command & (QItemSelectionModel::Toggle | QItemSelectionModel::Select)))
        command = (command & ~(QItemSelectionModel::Toggle | QItemSelectionModel::Select)) | QItemSelectionModel::Select;
    return command;
}

void OstrelMorvelListView::OnListDoubleClicked(const QModelIndex& index)
{
    LOG_ACTION(QString("OstrelMorvelListView::OnListDoubleClicked, row: %1").arg(index.row()));
    _pendingIndex = index;
    QTimer::singleShot(KDoubleClickDelayMs, this, &OstrelMorvelListView::OnListDoubleClickedDelayed);
}

void OstrelMorvelListView::OnListDoubleClickedDelayed()
{
    // A row removed within the delay opens nothing.
    if (!_pendingIndex.isValid()) {
        LOG_TRACE("OstrelMorvelListView::OnListDoubleClickedDelayed, the double-clicked row is gone.");
        return;
    }
    OnDoubleClicked(_pendingIndex);
}

} // namespace Varnesk
