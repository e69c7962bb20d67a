#pragma once

#include "MediaFile.h"

#include <QExplicitlySharedDataPointer>
#include <QImage>
#include <QMetaType>

// The state of one card media during an import from the card, as its thumbnail shows it.
enum ImportState
{
    ISNotImported = 0, // not imported, or its import failed
    ISQueued = 1,      // selected for the running import, not started
    ISImporting = 2,   // being copied; the percentage is meaningful
    ISImported = 3     // copied by an import from the card page
};

namespace Varnesk {

class MediaFileModeItemData;

// One row of a media grid: a media file with its import progress and the two pictures the
// thumbnail delegate caches (the thumbnail and its overlay). Every copy shares one record,
// and setters write into it without copying, so a change made through the copy a QVariant
// hands out is seen by the model's row. Main thread only.
class MediaFileModelItem
{
public:
    MediaFileModelItem();
    explicit MediaFileModelItem(const MediaFile& media);
    MediaFileModelItem(const MediaFileModelItem& other);
    MediaFileModelItem& operator=(const MediaFileModelItem& other);
    ~MediaFileModelItem();

    bool IsValid() const;

    ImportState GetImportState() const;
    void SetImportState(ImportState state);
    int GetImportPercent() const;
    void SetImportPercent(int percent);

    // The picture set on the item, else the media's own thumbnail (decoded when asked for).
    QImage GetThumbnail() const;
    // Only the picture set on the item (a scrub frame, a series' picture); null when the item
    // shows what its media gives.
    QImage GetItemThumbnail() const;
    void SetThumbnail(const QImage& thumbnail);
    QImage GetThumbOverlay() const;
    void SetThumbOverlay(const QImage& overlay);

    MediaFile GetMediaFile() const;

    // The members of a series whose thumbnails its picture shows: up to KClusterTiles of them,
    // chosen at random (rand()) on the first call and kept until ForgetClusterTiles.
    QList<MediaFile> GetClusterTiles() const;
    void ForgetClusterTiles();
    static constexpr int KClusterTiles = 4;

private:
    QExplicitlySharedDataPointer<MediaFileModeItemData> _data;
};

// Equal when their media files are (same file id).
bool operator==(const MediaFileModelItem& a, const MediaFileModelItem& b);
bool operator!=(const MediaFileModelItem& a, const MediaFileModelItem& b);

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::MediaFileModelItem)
