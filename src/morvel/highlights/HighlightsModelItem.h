#pragma once

#include "KVTag.h"
#include "LibraryHighlight.h"
#include "MediaFile.h"

#include <QExplicitlySharedDataPointer>
#include <QImage>
#include <QMetaType>

namespace Varnesk {

class HighlightsModelItemData;

// One row of a highlight list: a library highlight, whether it is in the current story, and
// an overlay picture of its own only when one is set (the delegate shares the overlays it
// draws among the rows that show the same). Copies share one record and every
// change made through a copy is seen by all of them; the highlight itself detaches from
// the library's copy when its thumbnail is set.
class HighlightsModelItem
{
public:
    HighlightsModelItem();
    explicit HighlightsModelItem(const LibraryHighlight& highlight);
    HighlightsModelItem(const HighlightsModelItem& other);
    HighlightsModelItem& operator=(const HighlightsModelItem& other);
    ~HighlightsModelItem();

    bool IsValid() const;
    // The highlight's whole record (LibraryHighlight::GetTag), and its leading fields alone.
    KVTag GetTag() const;
    const KVTagHead& GetHead() const;
    const LibraryHighlight& GetLibraryHighlight() const;
    MediaFile GetMediaFile() const;
    // The video's first file path.
    QString GetVideoPath() const;
    // Seconds.
    double GetStartTime() const;
    double GetEndTime() const;
    // Whole seconds from start to end, truncated toward zero; 0 for a length that is
    // negative or not a number, and at most INT_MAX.
    int GetDuration() const;

    QImage GetThumbnail() const;
    // GetThumbnail's picture when it is at hand without decoding; false while it is not.
    bool TryGetThumbnail(QImage* thumbnail) const;
    // The size GetThumbnail gives, without decoding it.
    QSize GetThumbnailSize() const;
    void SetThumbnail(const QImage& thumbnail);
    QImage GetThumbOverlay() const;
    void SetThumbOverlay(const QImage& overlay);
    bool GetAddedToCurrentStory() const;
    // A change drops the cached overlay, so that the next paint adds or removes the story mark.
    void SetAddedToCurrentStory(bool added);

private:
    QExplicitlySharedDataPointer<HighlightsModelItemData> d;
};

} // namespace Varnesk

// One shared pointer: lists keep items in place and move them as plain memory.
Q_DECLARE_TYPEINFO(Varnesk::HighlightsModelItem, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(Varnesk::HighlightsModelItem)
