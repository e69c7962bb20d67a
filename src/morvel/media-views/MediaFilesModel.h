#pragma once

#include "MediaFileModelItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QTimer>

namespace Varnesk {

// The list model of every media grid: one MediaFileModelItem per media file, kept in the
// order of the owner's comparator (insertion order without one), found by media file
// through a hash index. Rows being imported are repainted every 100 ms while any exist.
// Main thread only.
class MediaFilesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // True when the first item belongs before the second.
    typedef bool (*Comparator)(const MediaFileModelItem&, const MediaFileModelItem&);

    explicit MediaFilesModel(Comparator comparator, QObject* parent = nullptr);

    // Media none of whose files is on disk are left out.
    void SetViewData(const QList<MediaFile>& media);
    // Replaces every row.
    void SetViewData(const QList<MediaFileModelItem>& items);
    // One row at its sorted place (at the end without a comparator).
    void AppendItem(const MediaFileModelItem& item);
    // Removes the first row holding the media; false when none does.
    bool RemoveItem(const MediaFile& media);
    bool ContainsItem(const MediaFile& media) const;
    void UpdateItemImportState(const MediaFile& media, ImportState state, int percent);
    QModelIndex GetModelIndexForItem(const MediaFileModelItem& item) const;
    QModelIndex GetModelIndexForItem(const MediaFile& media) const;

    // Implement QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The row's item (sharing its record) for the display and size-hint roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

public slots:
    // The media's files or contents changed: its row goes when no file is left, else its
    // cached pictures are dropped so that the delegate draws them again.
    void MediaFileChanged(MediaFile media);
    // As MediaFileChanged for a media whose files were just seen on a worker: nothing is
    // looked at on disk.
    void MediaContentsChanged(const MediaFile& media);
    void OnUpdateTimerTick();

private:
    // The first row not before the item (the row count when every row is).
    int LowerBound(const MediaFileModelItem& item) const;
    // The row holding the item's media; -1 when none does.
    int FindRow(const MediaFileModelItem& item) const;
    void EmitRowChanged(int row);

    // File id of a media to the item of its row (a handle sharing the row's record). Keyed
    // by the id: a media's own hash changes when its last file leaves a shared record.
    QHash<QString, MediaFileModelItem> _itemIndex;
    QList<MediaFileModelItem> _rows;
    Comparator _comparator;
    QTimer _updateTimer;
    // Rows in ISImporting that the timer repaints. Not renumbered when rows move: a stale
    // number repaints another row once or is dropped at the next tick.
    QList<int> _importingRows;
};

} // namespace Varnesk
