#include "HighlightsModel.h"

#include "Logger.h"
#include "MainWindow.h"
#include "StoryManager.h"
#include "LibraryMediaListView.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace Varnesk {

namespace {

QUuid UniqueId(const KVTag& tag)
{
    QUuid id;
    tag.UniqueId(id);
    return id;
}

} // namespace

bool CompareHighlightItems(const HighlightsModelItem& a, const HighlightsModelItem& b)
{
    const MediaFile first = a.GetMediaFile();
    const MediaFile second = b.GetMediaFile();
    if (first == second) {
        const KVTag& x = a.GetTag();
        const KVTag& y = b.GetTag();
        if (x.start < y.start)
            return true;
        if (x.start == y.start)
            return x.time < y.time;
        return false;
    }
    return LibraryMediaListView::GreaterThanByFootageDate(first, second);
}

HighlightsModel::HighlightsModel(QObject* parent, MainWindow* window)
    : QAbstractListModel(parent)
{
    StoryManager* story = window ? window->GetStoryManager() : nullptr;
    if (story) {
        connect(story, SIGNAL(HighlightsAddedToStory(QVector<StoryHighlightInfo>)), this,
                SLOT(OnHighlightsAddedToStory(QVector<StoryHighlightInfo>)));
        connect(story, SIGNAL(HighlightsRemovedFromStory(QVector<StoryHighlightInfo>)), this,
                SLOT(OnHighlightsRemovedFromStory(QVector<StoryHighlightInfo>)));
    }
}

int HighlightsModel::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return _items.size();
}

QVariant HighlightsModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    if (index.row() >= _items.size()) {
        LOG_WARNING(QString::asprintf("Index %d, out of bounds %d", index.row(), int(_items.size())));
        return QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::SizeHintRole)
        return QVariant::fromValue(_items.at(index.row()));
    return QVariant();
}

void HighlightsModel::AppendItem(HighlightsModelItem item)
{
    const auto place = std::lower_bound(_items.begin(), _items.end(), item, CompareHighlightItems);
    const int row = int(place - _items.begin());
    beginInsertRows(QModelIndex(), row, row);
    _items.insert(row, item);
    endInsertRows();
}

void HighlightsModel::RemoveMovieHighlights(const MediaFile& video)
{
    int row = 0;
    while (row < _items.size()) {
        if (_items.at(row).GetMediaFile() == video) {
            beginRemoveRows(QModelIndex(), row, row);
            _items.removeAt(row);
            endRemoveRows();
        } else {
            ++row;
        }
    }
}

void HighlightsModel::Clear()
{
    if (_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, _items.size() - 1);
    _items.clear();
    endRemoveRows();
}

QList<HighlightsModelItem> HighlightsModel::GetViewData() const
{
    return _items;
}

void HighlightsModel::OnHighlightsAddedToStory(const QVector<StoryHighlightInfo>& items)
{
    UpdateHighlightsStoryStatus(items, true);
}

void HighlightsModel::OnHighlightsRemovedFromStory(const QVector<StoryHighlightInfo>& items)
{
    UpdateHighlightsStoryStatus(items, false);
}

void HighlightsModel::UpdateHighlightsStoryStatus(const QVector<StoryHighlightInfo>& items, bool added)
{
    QSet<QUuid> ids;
    for (const StoryHighlightInfo& item : items)
        ids.insert(UniqueId(item.highlight.GetTag()));
    for (int row = 0; row < _items.size(); ++row) {
        if (!ids.contains(UniqueId(_items.at(row).GetTag())))
            continue;
        // Every matching row is announced, also when its flag did not change.
        _items[row].SetAddedToCurrentStory(added);
        emit dataChanged(index(row, 0), index(row, 0), QVector<int>());
    }
}

} // namespace Varnesk
