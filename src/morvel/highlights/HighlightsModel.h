#pragma once

#include "HighlightsModelItem.h"
#include "StoryHighlightInfo.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVector>

namespace Varnesk {

class MainWindow;

// True when a goes before b in a highlight list: within one video by start, then by tagged
// time; videos in the library's order (newest first, one recording run by its counter).
bool CompareHighlightItems(const HighlightsModelItem& a, const HighlightsModelItem& b);

// The rows of a highlight thumbnail list, always in CompareHighlightItems order (each new
// row goes to its place; nothing is re-sorted). The display role holds the row's item;
// copies handed out share their records with the rows. Follows the story's additions and
// removals to mark the rows whose highlight is in it. GUI thread only.
class HighlightsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The window gives the story to follow; it is not owned.
    HighlightsModel(QObject* parent, MainWindow* window);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Inserts the item at its place, before items equal to it in order.
    void AppendItem(HighlightsModelItem item);
    // Inserts the items of one video, the model holding none of its rows yet, as one run of
    // rows in the order AppendItem would give them one by one.
    void AppendVideoItems(QList<HighlightsModelItem> items);
    // Removes the video's rows; costs nothing when the model holds none of them.
    void RemoveMovieHighlights(const MediaFile& video);
    bool ContainsMovieHighlights(const MediaFile& video) const;
    void Clear();
    QList<HighlightsModelItem> GetViewData() const;

    // Marks or unmarks every row whose highlight has the unique id of one of the items.
    void UpdateHighlightsStoryStatus(const QVector<StoryHighlightInfo>& items, bool added);

public slots:
    void OnHighlightsAddedToStory(const QVector<StoryHighlightInfo>& items);
    void OnHighlightsRemovedFromStory(const QVector<StoryHighlightInfo>& items);

private:
    void CountVideoRows(const HighlightsModelItem& item, int change);

    QList<HighlightsModelItem> _items;
    // The number of rows of each video, by its file id.
    QHash<QString, int> _rowsByVideo;
};

} // namespace Varnesk
