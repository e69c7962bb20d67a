/*
 * Shows photos as a list or grid on top of its own MediaFilesModel and announces the selected one
 * through MediaFileSelected. Selecting by code, mouse or arrow key ends in selectionChanged, which
 * sends the signal. Photos leave the strip through RemoveItem or when the pointer passes over one
 * whose file no longer exists.
 */
#include "PhotoClusterListView.h"

#include "MediaFileModelItem.h"
#include "MediaFilesModel.h"
#include "PhotoClusterListDelegate.h"

#include <QMouseEvent>

namespace Varnesk {

namespace {

constexpr int KSpacing = 4;

} // namespace

PhotoClusterListView::PhotoClusterListView(QWidget* parent)
    : QListView(parent)
    , _model(new MediaFilesModel(nullptr, this))
{
    QAbstractItemModel* previousModel = model();
    setModel(_model);
    // setModel and setItemDelegate do not delete what they replace. An old object is deleted here
    // if this view is its parent; one owned elsewhere is left alone.
    if (previousModel && previousModel != _model && previousModel->parent() == this)
        delete previousModel;
    QAbstractItemDelegate* previousDelegate = itemDelegate();
    setItemDelegate(new PhotoClusterListDelegate(this));
    if (previousDelegate && previousDelegate->parent() == this)
        delete previousDelegate;

    // Without tracking, move events come just while a button is held, and mouseMoveEvent could not
    // notice missing files on hovering.
    setMouseTracking(true);
    setSpacing(KSpacing);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMovement(QListView::Free);
    setFlow(QListView::LeftToRight);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    setViewMode(QListView::IconMode);
    setSelectionRectVisible(true);
}

void PhotoClusterListView::SetData(const QList<MediaFile>& photos)
{
    _model->SetViewData(photos);
}

bool PhotoClusterListView::RemoveItem(const MediaFile& photo)
{
    return _model->RemoveItem(photo);
}

void PhotoClusterListView::SetSelected(int row)
{
    // moveCursor relies on this check to stop at the ends, and an empty strip ignores row 0.
    if (row < 0 || row >= _model->rowCount())
        return;
    setCurrentIndex(_model->index(row, 0));
}

MediaFile PhotoClusterListView::GetSelectedMediaFile() const
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return MediaFile(QStringList(), true, false, QString(), QString(), QString(), QString(), QDateTime());
    return _model->data(selected.first(), Qt::DisplayRole).value<MediaFileModelItem>().GetMediaFile();
}

void PhotoClusterListView::SetMulitiLine(bool multiLine)
{
    setWrapping(multiLine);
    setVerticalScrollBarPolicy(multiLine ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(multiLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

int PhotoClusterListView::Count() const
{
    return _model->rowCount();
}

void PhotoClusterListView::MediaFileChanged(const MediaFile& media)
{
    _model->MediaFileChanged(media);
}

// The signal is also sent when the selection is cleared, then with an empty media, so receivers
// have to check what they get.
void PhotoClusterListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    emit MediaFileSelected(GetSelectedMediaFile());
}

void PhotoClusterListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex under = indexAt(event->pos());
    if (!under.isValid())
        return;
    const MediaFile photo = _model->data(under, Qt::DisplayRole).value<MediaFileModelItem>().GetMediaFile();
    if (!photo.Exist())
        _model->RemoveItem(photo);
}

// Left and right go by row number, not by position, so in a wrapping grid they cross from one line
// to the next. In a strip of 5, right on row 4 asks for row 5, which SetSelected ignores, and the
// current index stays.
QModelIndex PhotoClusterListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction == MoveLeft || cursorAction == MoveRight) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            SetSelected(current.row() + (cursorAction == MoveLeft ? -1 : 1));
        return currentIndex();
    }
    return QListView::moveCursor(cursorAction, modifiers);
}

} // namespace Varnesk
