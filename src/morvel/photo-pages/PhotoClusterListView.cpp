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
    , m_model(new MediaFilesModel(nullptr, this))
{
    QAbstractItemModel* previousModel = model();
    setModel(m_model);
    if (previousModel && previousModel != m_model && previousModel->parent() == this)
        delete previousModel;
    QAbstractItemDelegate* previousDelegate = itemDelegate();
    setItemDelegate(new PhotoClusterListDelegate(this));
    if (previousDelegate && previousDelegate->parent() == this)
        delete previousDelegate;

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
    m_model->SetViewData(photos);
}

bool PhotoClusterListView::RemoveItem(const MediaFile& photo)
{
    return m_model->RemoveItem(photo);
}

void PhotoClusterListView::SetSelected(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    setCurrentIndex(m_model->index(row, 0));
}

MediaFile PhotoClusterListView::GetSelectedMediaFile() const
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return MediaFile(QStringList(), true, false, QString(), QString(), QString(), QString(), QDateTime());
    return m_model->data(selected.first(), Qt::DisplayRole).value<MediaFileModelItem>().GetMediaFile();
}

void PhotoClusterListView::SetMulitiLine(bool multiLine)
{
    setWrapping(multiLine);
    setVerticalScrollBarPolicy(multiLine ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(multiLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

int PhotoClusterListView::Count() const
{
    return m_model->rowCount();
}

void PhotoClusterListView::MediaFileChanged(const MediaFile& media)
{
    m_model->MediaFileChanged(media);
}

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
    const MediaFile photo = m_model->data(under, Qt::DisplayRole).value<MediaFileModelItem>().GetMediaFile();
    if (!photo.Exist())
        m_model->RemoveItem(photo);
}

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
