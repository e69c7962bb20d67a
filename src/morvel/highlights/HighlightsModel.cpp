/*
 * Keeps highlight items in one sorted list and serves them to a view, with a second table that
 * counts the rows per video. Insertions find their place by binary search with
 * CompareHighlightItems, so the list has to stay in that order at all times. Each insertion or
 * removal changes the list and the counts together, between the begin and end calls of
 * QAbstractListModel. Signals of the story manager end in UpdateHighlightsStoryStatus, which flags
 * rows without moving them.
 */
#include "HighlightsModel.h"

#include "LibraryMediaListView.h"
#include "Logger.h"
#include "StoryManager.h"
#include "WindowServices.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace Varnesk {

namespace {

QUuid UniqueId(const KVTagHead& tag)
{
    QUuid id;
    tag.UniqueId(id);
    return id;
}

} // namespace

// Within one video a highlight starting at 5 s goes before one starting at 8 s, and of two
// starting at 5 s the one with the smaller time goes first. If both values are equal, neither goes
// before the other, as the binary searches need.
bool CompareHighlightItems(const HighlightsModelItem& a, const HighlightsModelItem& b)
{
    const MediaFile first = a.GetMediaFile();
    const MediaFile second = b.GetMediaFile();
    if (first == second) {
        const KVTagHead& x = a.GetHead();
        const KVTagHead& y = b.GetHead();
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
    WindowServices* services = WindowServices::Of(window);
    StoryManager* story = services ? services->GetStoryManager() : nullptr;
    if (story) {
        connect(story, &StoryManager::HighlightsAddedToStory, this,
                &HighlightsModel::OnHighlightsAddedToStory);
        connect(story, &StoryManager::HighlightsRemovedFromStory, this,
                &HighlightsModel::OnHighlightsRemovedFromStory);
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
    // An index kept from before a removal can point past the end; it is logged and answered with
    // an empty value.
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
    CountVideoRows(item, 1);
    endInsertRows();
}

void HighlightsModel::AppendVideoItems(QList<HighlightsModelItem> items)
{
    if (items.isEmpty())
        return;
    const MediaFile video = items.first().GetMediaFile();
    // The single run is possible only when the model has no row of this video and all the items
    // share it. Otherwise their places could be interleaved with existing rows, and each item has
    // to look for its own.
    bool oneNewVideo = !ContainsMovieHighlights(video);
    for (int i = 1; oneNewVideo && i < items.size(); ++i)
        oneNewVideo = items.at(i).GetMediaFile() == video;
    if (!oneNewVideo) {
        for (const HighlightsModelItem& item : qAsConst(items))
            AppendItem(item);
        return;
    }
    // One by one, each item would go before the items equal to it: the later of two equal
    // items first.
    std::reverse(items.begin(), items.end());
    // For equal items A, B, appending one by one gives B, A. The reversal makes the input B, A and
    // the stable sort leaves it so; an unstable sort could swap them back.
    std::stable_sort(items.begin(), items.end(), CompareHighlightItems);
    // Rows of other videos compare alike with every item of this one: the run goes where
    // its first item would.
    const auto place = std::lower_bound(_items.begin(), _items.end(), items.first(), CompareHighlightItems);
    const int row = int(place - _items.begin());
    beginInsertRows(QModelIndex(), row, row + items.size() - 1);
    for (int i = 0; i < items.size(); ++i) {
        _items.insert(row + i, items.at(i));
        CountVideoRows(items.at(i), 1);
    }
    endInsertRows();
}

void HighlightsModel::RemoveMovieHighlights(const MediaFile& video)
{
    if (!ContainsMovieHighlights(video))
        return;
    int row = 0;
    // After a removal the next item has moved to this same row, so the row advances only past
    // items that stay.
    while (row < _items.size()) {
        if (_items.at(row).GetMediaFile() == video) {
            beginRemoveRows(QModelIndex(), row, row);
            CountVideoRows(_items.at(row), -1);
            _items.removeAt(row);
            endRemoveRows();
        } else {
            ++row;
        }
    }
}

bool HighlightsModel::ContainsMovieHighlights(const MediaFile& video) const
{
    return _rowsByVideo.contains(video.GetFileID());
}

// Called for each row that comes or goes. An entry is dropped at zero, because
// ContainsMovieHighlights only asks whether the key exists.
void HighlightsModel::CountVideoRows(const HighlightsModelItem& item, int change)
{
    const QString id = item.GetLibraryHighlight().GetMediaFile().GetFileID();
    int& count = _rowsByVideo[id];
    count += change;
    if (count <= 0)
        _rowsByVideo.remove(id);
}

void HighlightsModel::Clear()
{
    if (_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, _items.size() - 1);
    _items.clear();
    _rowsByVideo.clear();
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
    // Story items and rows are matched by the unique id computed from the record, so one id can
    // mark several rows.
    QSet<QUuid> ids;
    for (const StoryHighlightInfo& item : items)
        ids.insert(item.HighlightId());
    for (int row = 0; row < _items.size(); ++row) {
        if (!ids.contains(UniqueId(_items.at(row).GetHead())))
            continue;
        // Every matching row is announced, also when its flag did not change.
        _items[row].SetAddedToCurrentStory(added);
        emit dataChanged(index(row, 0), index(row, 0), QVector<int>());
    }
}

} // namespace Varnesk
