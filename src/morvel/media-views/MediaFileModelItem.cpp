#include "MediaFileModelItem.h"

#include "private/MediaFileModeItemData.h"

#include <cstdlib>

namespace Varnesk {

namespace {

// Views and tools that read the display role as text get the media's description, and the
// size-hint role as a size the size of the cached thumbnail (invalid before it is drawn).
bool RegisterTextConversion()
{
    static const bool registered = QMetaType::registerConverter<MediaFileModelItem, QString>(
        [](const MediaFileModelItem& item) { return item.GetMediaFile().ToString(); });
    static const bool sizes = QMetaType::registerConverter<MediaFileModelItem, QSize>(
        [](const MediaFileModelItem& item) { return item.GetThumbnail().size(); });
    return registered && sizes;
}

} // namespace

MediaFileModelItem::MediaFileModelItem()
    : _data(new MediaFileModeItemData)
{
    RegisterTextConversion();
    _data->mediaFile = MediaFile(QStringList(), true, false, QString(), QString(), QString(), QString(), QDateTime());
}

MediaFileModelItem::MediaFileModelItem(const MediaFile& media)
    : _data(new MediaFileModeItemData)
{
    RegisterTextConversion();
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
    // The media's own thumbnail is not copied into the item: it is decoded from the media's
    // compressed picture when asked for, so that rows keep no decoded picture each.
    if (_data->thumbnail.isNull())
        return _data->mediaFile.GetThumbnail();
    return _data->thumbnail;
}

QImage MediaFileModelItem::GetItemThumbnail() const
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

QList<MediaFile> MediaFileModelItem::GetClusterTiles() const
{
    if (!_data->clusterTilesChosen) {
        QList<MediaFile> members = _data->mediaFile.GetSubMediaFileList();
        for (int i = 1; i < members.size(); ++i)
            members.swapItemsAt(i, std::rand() % (i + 1));
        _data->clusterTiles = members.mid(0, KClusterTiles);
        _data->clusterTilesChosen = true;
    }
    return _data->clusterTiles;
}

void MediaFileModelItem::ForgetClusterTiles()
{
    _data->clusterTiles.clear();
    _data->clusterTilesChosen = false;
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
