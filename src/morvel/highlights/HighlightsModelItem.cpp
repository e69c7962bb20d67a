/*
 * Wraps a library highlight with its story flag and overlay in one shared record that copies of
 * the item point to. Most getters pass on to the highlight, and the setters write into the shared
 * record without detaching it. A row changed in a model is therefore changed in the copies handed
 * out earlier.
 */
#include "HighlightsModelItem.h"

#include "private/HighlightsModelItemData.h"

#include <climits>
#include <cmath>

namespace Varnesk {

HighlightsModelItem::HighlightsModelItem()
    : d(new HighlightsModelItemData)
{
}

HighlightsModelItem::HighlightsModelItem(const LibraryHighlight& highlight)
    : d(new HighlightsModelItemData(highlight))
{
}

HighlightsModelItem::HighlightsModelItem(const HighlightsModelItem& other) = default;
HighlightsModelItem& HighlightsModelItem::operator=(const HighlightsModelItem& other) = default;
HighlightsModelItem::~HighlightsModelItem() = default;

bool HighlightsModelItem::IsValid() const
{
    return d->highlight.IsValid();
}

KVTag HighlightsModelItem::GetTag() const
{
    return d->highlight.GetTag();
}

const KVTagHead& HighlightsModelItem::GetHead() const
{
    return d->highlight.GetHead();
}

const LibraryHighlight& HighlightsModelItem::GetLibraryHighlight() const
{
    return d->highlight;
}

MediaFile HighlightsModelItem::GetMediaFile() const
{
    return d->highlight.GetMediaFile();
}

QString HighlightsModelItem::GetVideoPath() const
{
    return d->highlight.GetFilepath();
}

double HighlightsModelItem::GetStartTime() const
{
    return GetHead().start;
}

double HighlightsModelItem::GetEndTime() const
{
    return GetHead().end;
}

int HighlightsModelItem::GetDuration() const
{
    // Records on cards may hold any float: convert only what fits an int.
    const float length = GetHead().end - GetHead().start;
    // Written as a negation so that NaN, for which the comparison is false, also gives 0.
    if (!(length > 0.0f))
        return 0;
    // This is 2^31, one more than INT_MAX and exact as a float, which INT_MAX is not. Converting
    // such a value to int would be undefined. A length of 12.9 passes both tests and gives 12.
    if (length >= 2147483648.0f)
        return INT_MAX;
    return int(length);
}

QImage HighlightsModelItem::GetThumbnail() const
{
    return d->highlight.GetThumbnail();
}

bool HighlightsModelItem::TryGetThumbnail(QImage* thumbnail) const
{
    return d->highlight.TryGetThumbnail(thumbnail);
}

QSize HighlightsModelItem::GetThumbnailSize() const
{
    return d->highlight.GetThumbnailSize();
}

void HighlightsModelItem::SetThumbnail(const QImage& thumbnail)
{
    d->highlight.SetThumbnail(thumbnail);
}

QImage HighlightsModelItem::GetThumbOverlay() const
{
    return d->thumbOverlay;
}

void HighlightsModelItem::SetThumbOverlay(const QImage& overlay)
{
    d->thumbOverlay = overlay;
}

bool HighlightsModelItem::GetAddedToCurrentStory() const
{
    return d->addedToCurrentStory;
}

void HighlightsModelItem::SetAddedToCurrentStory(bool added)
{
    // An unchanged flag leaves the overlay in place; only a real change makes it out of date.
    if (d->addedToCurrentStory == added)
        return;
    d->addedToCurrentStory = added;
    d->thumbOverlay = QImage();
}

} // namespace Varnesk
