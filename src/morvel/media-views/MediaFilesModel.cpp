/*
 * Keeps the rows of a media grid sorted and repaints those being imported. Each row's item is a
 * handle to a shared record, and the hash index holds a second handle to the same record, so a
 * change made through either is seen by both. Lookups go from file id to handle, then FindRow
 * turns the handle into a row number by binary search, which relies on the rows staying in
 * comparator order. Changes to a record are announced separately through EmitRowChanged. The timer
 * runs only while row numbers are recorded in _importingRows.
 */
#include "MediaFilesModel.h"

#include "Logger.h"

#include <algorithm>

namespace Varnesk {

namespace {

constexpr int KUpdateIntervalMs = 100;

} // namespace

MediaFilesModel::MediaFilesModel(Comparator comparator, QObject* parent)
    : QAbstractListModel(parent)
    , _comparator(comparator)
    , _updateTimer(this)
{
    _updateTimer.setInterval(KUpdateIntervalMs);
    _updateTimer.setSingleShot(false);
    connect(&_updateTimer, &QTimer::timeout, this, &MediaFilesModel::OnUpdateTimerTick);
}

void MediaFilesModel::SetViewData(const QList<MediaFile>& media)
{
    QList<MediaFileModelItem> items;
    items.reserve(media.size());
    for (const MediaFile& file : media) {
        // The check is made here only; the overload taking items and AppendItem accept media
        // without looking for their files.
        if (file.Exist())
            items.append(MediaFileModelItem(file));
    }
    SetViewData(items);
}

void MediaFilesModel::SetViewData(const QList<MediaFileModelItem>& items)
{
    // A reset: the number of rows changes, and views must forget every old index.
    beginResetModel();
    // The recorded numbers refer to the old rows, so the timer and both lookups are cleared before
    // the new rows are filled in.
    _updateTimer.stop();
    _itemIndex.clear();
    _importingRows.clear();
    _rows = items;
    if (_comparator)
        std::sort(_rows.begin(), _rows.end(), _comparator);
    for (int row = 0; row < _rows.size(); ++row) {
        const MediaFileModelItem& item = _rows.at(row);
        const MediaFile media = item.GetMediaFile();
        // Rows are walked from the top, so when a media occurs twice the index keeps the upper
        // one.
        if (!_itemIndex.contains(media.GetFileID()))
            _itemIndex.insert(media.GetFileID(), item);
        if (item.GetImportState() == ISImporting)
            _importingRows.append(row);
    }
    endResetModel();
    if (!_importingRows.isEmpty())
        _updateTimer.start();
}

void MediaFilesModel::AppendItem(const MediaFileModelItem& item)
{
    // Card and library media alike go to their binary-search place, one row inserted.
    const int row = _comparator ? LowerBound(item) : _rows.size();
    beginInsertRows(QModelIndex(), row, row);
    _rows.insert(row, item);
    const MediaFile media = item.GetMediaFile();
    // A second row for the same media leaves the index on the item that was there before.
    if (!_itemIndex.contains(media.GetFileID()))
        _itemIndex.insert(media.GetFileID(), item);
    endInsertRows();

    if (item.GetImportState() == ISImporting) {
        _importingRows.append(row);
        _updateTimer.start();
    }
}

bool MediaFilesModel::RemoveItem(const MediaFile& media)
{
    const auto found = _itemIndex.constFind(media.GetFileID());
    if (found == _itemIndex.constEnd())
        return false;
    // The row must be known before beginRemoveRows announces it; when none is found, nothing has
    // been changed yet.
    const int row = FindRow(found.value());
    if (row < 0)
        return false;

    beginRemoveRows(QModelIndex(), row, row);
    _rows.removeAt(row);
    _itemIndex.remove(media.GetFileID());
    // Another row with the same media keeps the index entry.
    for (const MediaFileModelItem& other : qAsConst(_rows)) {
        if (other.GetMediaFile() == media) {
            _itemIndex.insert(media.GetFileID(), other);
            break;
        }
    }
    endRemoveRows();
    return true;
}

bool MediaFilesModel::ContainsItem(const MediaFile& media) const
{
    return _itemIndex.contains(media.GetFileID());
}

void MediaFilesModel::UpdateItemImportState(const MediaFile& media, ImportState state, int percent)
{
    const auto found = _itemIndex.constFind(media.GetFileID());
    if (found == _itemIndex.constEnd()) {
        LOG_ERROR("Media model item is NULL");
        return;
    }
    // This copy shares the row's record, so the setters below change the row itself.
    MediaFileModelItem item = found.value();
    const ImportState previous = item.GetImportState();
    if (previous == state && item.GetImportPercent() == percent)
        return;

    // Both values are written before the row is announced, because views may read them while the
    // signal is being delivered.
    item.SetImportState(state);
    item.SetImportPercent(percent);
    const int row = FindRow(item);
    if (row >= 0)
        EmitRowChanged(row);
    else
        LOG_ERROR("Cannot find media model item");

    // Progress from 40 to 41 percent at row 7 passes through both blocks: 7 is taken out, then
    // added again, so it is not recorded twice. Starting a running timer begins its interval anew,
    // which delays no progress, since the row was announced above.
    if (previous == ISImporting) {
        _importingRows.removeOne(row);
        if (_importingRows.isEmpty())
            _updateTimer.stop();
    }
    if (state == ISImporting) {
        _importingRows.append(row);
        _updateTimer.start();
    }
}

QModelIndex MediaFilesModel::GetModelIndexForItem(const MediaFileModelItem& item) const
{
    const int row = FindRow(item);
    if (row < 0) {
        LOG_ERROR("Cannot find media model item");
        return QModelIndex();
    }
    return index(row, 0);
}

QModelIndex MediaFilesModel::GetModelIndexForItem(const MediaFile& media) const
{
    const auto found = _itemIndex.constFind(media.GetFileID());
    if (found == _itemIndex.constEnd()) {
        LOG_ERROR("Media model item is NULL");
        return QModelIndex();
    }
    return GetModelIndexForItem(found.value());
}

int MediaFilesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: its rows have no children of their own.
    return parent.isValid() ? 0 : _rows.size();
}

QVariant MediaFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (index.row() >= _rows.size()) {
        LOG_WARNING(QString::asprintf("Index %d, out of bounds %d", index.row(), _rows.size()));
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::SizeHintRole)
        return QVariant();
    // Setters called on the returned item reach this row but emit nothing, so the caller has to
    // repaint it.
    return QVariant::fromValue(_rows.at(index.row()));
}

void MediaFilesModel::MediaFileChanged(MediaFile media)
{
    if (!_itemIndex.contains(media.GetFileID()))
        return;
    // Looked at only for media the grid holds, so changes to other media end at the hash lookup.
    if (!media.Exist()) {
        RemoveItem(media);
        return;
    }
    MediaContentsChanged(media);
}

void MediaFilesModel::MediaContentsChanged(const MediaFile& media)
{
    const auto found = _itemIndex.constFind(media.GetFileID());
    if (found == _itemIndex.constEnd())
        return;
    MediaFileModelItem item = found.value();
    // Only a series loses the picture set on its item; a video keeps its scrub frame. The overlay
    // below is dropped for both.
    if (item.GetMediaFile().IsPhotoCluster()) {
        // Members may have gone: the picture is made again from those left.
        item.SetThumbnail(QImage());
        item.ForgetClusterTiles();
    }
    item.SetThumbOverlay(QImage());
    const int row = FindRow(item);
    if (row >= 0)
        EmitRowChanged(row);
}

void MediaFilesModel::OnUpdateTimerTick()
{
    QList<int> stale;
    // Iterates over a copy, since slots connected to dataChanged run inside the loop and may
    // change the list.
    const QList<int> rows = _importingRows;
    for (int row : rows) {
        // With 5 rows and the numbers 2 and 9 recorded, row 2 is repainted and 9 is dropped after
        // the loop. A -1 recorded for a row that was not found goes the same way.
        if (row >= 0 && row < _rows.size())
            EmitRowChanged(row);
        else
            stale.append(row);
    }
    for (int row : qAsConst(stale))
        _importingRows.removeAll(row);
    if (_importingRows.isEmpty())
        _updateTimer.stop();
}

// Needs a comparator, which callers check for first, and rows sorted by that same comparator.
int MediaFilesModel::LowerBound(const MediaFileModelItem& item) const
{
    const auto position = std::lower_bound(_rows.cbegin(), _rows.cend(), item, _comparator);
    return int(position - _rows.cbegin());
}

int MediaFilesModel::FindRow(const MediaFileModelItem& item) const
{
    // Items can tie in the order and still be different media, so the scan goes on from the lower
    // bound until the file ids match. With sort keys 9, 7, 7, 4 and the second 7 wanted, it starts
    // at row 1 and returns 2. A media that is absent costs a walk to the end. The values the
    // comparator reads must still be those the row was placed by.
    for (int row = _comparator ? LowerBound(item) : 0; row < _rows.size(); ++row) {
        if (_rows.at(row) == item)
            return row;
    }
    return -1;
}

void MediaFilesModel::EmitRowChanged(int row)
{
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
}

} // namespace Varnesk
