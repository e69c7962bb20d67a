#include "MediaFilesModel.h"

#include "Logger.h"

#include <algorithm>

namespace Varnesk {

namespace {

constexpr int KUpdateIntervalMs = 100;

} // namespace

MediaFilesModel::MediaFilesModel(Comparator comparator, QObject* parent)
    : QAbstractListModel(parent)
    , m_comparator(comparator)
    , m_updateTimer(this)
{
    m_updateTimer.setInterval(KUpdateIntervalMs);
    m_updateTimer.setSingleShot(false);
    connect(&m_updateTimer, &QTimer::timeout, this, &MediaFilesModel::OnUpdateTimerTick);
}

void MediaFilesModel::SetViewData(const QList<MediaFile>& media)
{
    QList<MediaFileModelItem> items;
    items.reserve(media.size());
    for (const MediaFile& file : media) {
        if (file.Exist())
            items.append(MediaFileModelItem(file));
    }
    SetViewData(items);
}

void MediaFilesModel::SetViewData(const QList<MediaFileModelItem>& items)
{
    // A reset: the number of rows changes, and views must forget every old index.
    beginResetModel();
    m_updateTimer.stop();
    m_itemIndex.clear();
    m_importingRows.clear();
    m_rows = items;
    if (m_comparator)
        std::sort(m_rows.begin(), m_rows.end(), m_comparator);
    for (int row = 0; row < m_rows.size(); ++row) {
        const MediaFileModelItem& item = m_rows.at(row);
        const MediaFile media = item.GetMediaFile();
        if (!m_itemIndex.contains(media.GetFileID()))
            m_itemIndex.insert(media.GetFileID(), item);
        if (item.GetImportState() == ISImporting)
            m_importingRows.append(row);
    }
    endResetModel();
    if (!m_importingRows.isEmpty())
        m_updateTimer.start();
}

void MediaFilesModel::AppendItem(const MediaFileModelItem& item)
{
    // Card and library media alike go to their binary-search place, one row inserted.
    const int row = m_comparator ? LowerBound(item) : m_rows.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, item);
    const MediaFile media = item.GetMediaFile();
    if (!m_itemIndex.contains(media.GetFileID()))
        m_itemIndex.insert(media.GetFileID(), item);
    endInsertRows();

    if (item.GetImportState() == ISImporting) {
        m_importingRows.append(row);
        m_updateTimer.start();
    }
}

bool MediaFilesModel::RemoveItem(const MediaFile& media)
{
    const auto found = m_itemIndex.constFind(media.GetFileID());
    if (found == m_itemIndex.constEnd())
        return false;
    const int row = FindRow(found.value());
    if (row < 0)
        return false;

    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    m_itemIndex.remove(media.GetFileID());
    // Another row with the same media keeps the index entry.
    for (const MediaFileModelItem& other : qAsConst(m_rows)) {
        if (other.GetMediaFile() == media) {
            m_itemIndex.insert(media.GetFileID(), other);
            break;
        }
    }
    endRemoveRows();
    return true;
}

bool MediaFilesModel::ContainsItem(const MediaFile& media) const
{
    return m_itemIndex.contains(media.GetFileID());
}

void MediaFilesModel::UpdateItemImportState(const MediaFile& media, ImportState state, int percent)
{
    const auto found = m_itemIndex.constFind(media.GetFileID());
    if (found == m_itemIndex.constEnd()) {
        LOG_ERROR("Media model item is NULL");
        return;
    }
    MediaFileModelItem item = found.value();
    const ImportState previous = item.GetImportState();
    if (previous == state && item.GetImportPercent() == percent)
        return;

    item.SetImportState(state);
    item.SetImportPercent(percent);
    const int row = FindRow(item);
    if (row >= 0)
        EmitRowChanged(row);
    else
        LOG_ERROR("Cannot find media model item");

    if (previous == ISImporting) {
        m_importingRows.removeOne(row);
        if (m_importingRows.isEmpty())
            m_updateTimer.stop();
    }
    if (state == ISImporting) {
        m_importingRows.append(row);
        m_updateTimer.start();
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
    const auto found = m_itemIndex.constFind(media.GetFileID());
    if (found == m_itemIndex.constEnd()) {
        LOG_ERROR("Media model item is NULL");
        return QModelIndex();
    }
    return GetModelIndexForItem(found.value());
}

int MediaFilesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: its rows have no children of their own.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant MediaFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (index.row() >= m_rows.size()) {
        LOG_WARNING(QString::asprintf("Index %d, out of bounds %d", index.row(), m_rows.size()));
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::SizeHintRole)
        return QVariant();
    return QVariant::fromValue(m_rows.at(index.row()));
}

void MediaFilesModel::MediaFileChanged(MediaFile media)
{
    if (!m_itemIndex.contains(media.GetFileID()))
        return;
    if (!media.Exist()) {
        RemoveItem(media);
        return;
    }
    MediaContentsChanged(media);
}

void MediaFilesModel::MediaContentsChanged(const MediaFile& media)
{
    const auto found = m_itemIndex.constFind(media.GetFileID());
    if (found == m_itemIndex.constEnd())
        return;
    MediaFileModelItem item = found.value();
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
    const QList<int> rows = m_importingRows;
    for (int row : rows) {
        if (row >= 0 && row < m_rows.size())
            EmitRowChanged(row);
        else
            stale.append(row);
    }
    for (int row : qAsConst(stale))
        m_importingRows.removeAll(row);
    if (m_importingRows.isEmpty())
        m_updateTimer.stop();
}

int MediaFilesModel::LowerBound(const MediaFileModelItem& item) const
{
    const auto position = std::lower_bound(m_rows.cbegin(), m_rows.cend(), item, m_comparator);
    return int(position - m_rows.cbegin());
}

int MediaFilesModel::FindRow(const MediaFileModelItem& item) const
{
    for (int row = m_comparator ? LowerBound(item) : 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row) == item)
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
