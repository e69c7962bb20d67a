#include "MediaFileModelItem.h"

#include "private/MediaFileModeItemData.h"

namespace Varnesk {

MediaFileModelItem::MediaFileModelItem()
    : _data(new MediaFileModeItemData)
{
    _data->mediaFile = MediaFile(QStringList(), true, false, QString(), QString(), QString(), QString(), QDateTime());
}

MediaFileModelItem::MediaFileModelItem(const MediaFile& media)
    : _data(new MediaFileModeItemData)
{
    _data->mediaFile = media;
}

MediaFileModelItem::MediaFileModelItem(const MediaFileModelItem& other) = default;

MediaFileModelItem& MediaFileModelItem::operator=(const MediaFileModelItem& other) = default;

MediaFileModelItem::~MediaFileModelItem() = default;

bool MediaFileModelItem::IsValid() const
{
    return _data->mediaFile.IsValid();
}

ImportState MediaFileModelItem::GetImportState() const
{
    return _data->importState;
}

void MediaFileModelItem::SetImportState(ImportState state)
{
    _data->importState = state;
}

int MediaFileModelItem::GetImportPercent() const
{
    return _data->importPercent;
}

void MediaFileModelItem::SetImportPercent(int percent)
{
    _data->importPercent = percent;
}

QImage MediaFileModelItem::GetThumbnail() const
{
    return _data->thumbnail;
}

void MediaFileModelItem::SetThumbnail(const QImage& thumbnail)
{
    _data->thumbnail = thumbnail;
}

QImage MediaFileModelItem::GetThumbOverlay() const
{
    return _data->thumbOverlay;
}

void MediaFileModelItem::SetThumbOverlay(const QImage& overlay)
{
    _data->thumbOverlay = overlay;
}

MediaFile MediaFileModelItem::GetMediaFile() const
{
    return _data->mediaFile;
}

bool operator==(const MediaFileModelItem& a, const MediaFileModelItem& b)
{
    return a.GetMediaFile() == b.GetMediaFile();
}

bool operator!=(const MediaFileModelItem& a, const MediaFileModelItem& b)
{
    return !(a == b);
}

} // namespace Varnesk
