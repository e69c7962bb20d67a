#include "MediaThumbnailDelegate.h"

#include "FontUtils.h"
#include "MediaFileModelItem.h"
#include "ThumbnailOverlayPainter.h"
#include "Utils.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Varnesk {

namespace {

constexpr int KVideoThumbnailWidth = 256;
constexpr int KPhotoThumbnailWidth = 192;
constexpr int KThumbnailHeight = 144;
constexpr int KSelectionMarkSide = 32;
constexpr int KImportBarHeight = 4;
const QColor KImportVeil(255, 255, 255, 127);
const QColor KImportBar(189, 215, 49);
// Overlay backgrounds kept: one per thumbnail size and media type in use.
constexpr int KOverlayBackgroundsKept = 32;
// Drawn overlays kept (kilobytes): about 300 bands of a video thumbnail, some screens of the grid.
constexpr int KOverlaysKeptKb = 16 * 1024;

// Series picture: a frame of 192 x 144, tiles 92 x 50 in two rows of two.
constexpr int KClusterWidth = 192;
constexpr int KClusterHeight = 144;
constexpr int KClusterTileWidth = 92;
constexpr int KClusterTileHeight = 50;
constexpr int KClusterTiles = 4;
const QColor KClusterPen(0x44, 0x44, 0x44);
const char KClusterIcon[] = ":/common/overlay/icons/filetype/ic_thumbnails_photoburstcluster.png";

} // namespace

QImage MediaThumbnailDelegate::sOverlayImportCompleted;
QImage MediaThumbnailDelegate::sOverlaySelected;
QImage MediaThumbnailDelegate::sOverlayFileTypeVideo;
QImage MediaThumbnailDelegate::sOverlayFileTypePhoto;
QImage MediaThumbnailDelegate::sOverlayFileTypeLoop;
QImage MediaThumbnailDelegate::sOverlayFileTypeSlowMotion;
QImage MediaThumbnailDelegate::sOverlayFileTypeTimeLapse;
QImage MediaThumbnailDelegate::sOverlayFileTypeTimeCinema;
QImage MediaThumbnailDelegate::sOverlayFileTypeNightLapse;
QImage MediaThumbnailDelegate::sOverlayHighlights;

QImage GetDefaultThumbnail(bool isVideo)
{
    static const QImage video = Utils::CreateImage(KVideoThumbnailWidth, KThumbnailHeight, Qt::darkGray);
    static const QImage other = Utils::CreateImage(KPhotoThumbnailWidth, KThumbnailHeight, Qt::darkGray);
    return isVideo ? video : other;
}

QImage GetCorruptThumbnail(bool isVideo)
{
    static const QImage video = Utils::CreateImage(KVideoThumbnailWidth, KThumbnailHeight, Qt::red);
    static const QImage other = Utils::CreateImage(KPhotoThumbnailWidth, KThumbnailHeight, Qt::red);
    return isVideo ? video : other;
}

MediaThumbnailDelegate::MediaThumbnailDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_dateFont(FontUtils::GetDefaultFont(Font::Regular, 12))
    , m_smallDateFont(FontUtils::GetDefaultFont(Font::Regular, 8))
    , m_largeFont(FontUtils::GetDefaultFont(Font::Bold, 24))
    , m_unitFont(FontUtils::GetDefaultFont(Font::Bold, 15))
    , m_dateFontMetrics(m_dateFont)
    , m_smallDateFontMetrics(m_smallDateFont)
    , m_largeFontMetrics(m_largeFont)
    , m_unitFontMetrics(m_unitFont)
    , m_overlayBandHeight(0)
    , m_overlays(KOverlaysKeptKb)
{
    initStaticImageResources();
    int typeIconHeight = 0;
    for (const QImage* icon : {&sOverlayFileTypeVideo, &sOverlayFileTypePhoto, &sOverlayFileTypeLoop,
                               &sOverlayFileTypeSlowMotion, &sOverlayFileTypeTimeLapse, &sOverlayFileTypeTimeCinema,
                               &sOverlayFileTypeNightLapse})
        typeIconHeight = std::max(typeIconHeight, icon->height());
    m_overlayBandHeight = ThumbnailOverlayPainter::BandHeight(m_dateFont, m_smallDateFont, m_largeFont, m_unitFont,
                                                              typeIconHeight, sOverlayHighlights.height());
}

void MediaThumbnailDelegate::initStaticImageResources()
{
    if (!sOverlayImportCompleted.isNull())
        return;
    sOverlayImportCompleted = QImage(":/common/overlay/resources/thumbnailoverlay-importcomplete.png");

    sOverlaySelected = QImage(KSelectionMarkSide, KSelectionMarkSide, QImage::Format_ARGB32_Premultiplied);
    sOverlaySelected.fill(Qt::transparent);
    const QImage checkbox(":/common/overlay/resources/bt_checkbox_selected.png");
    {
        QPainter painter(&sOverlaySelected);
        painter.drawImage((KSelectionMarkSide - checkbox.width()) / 2, (KSelectionMarkSide - checkbox.height()) / 2,
                          checkbox);
    }

    const QString types = ":/common/overlay/icons/filetype/";
    sOverlayFileTypeVideo = QImage(types + "ic_thumbnails_video.png");
    sOverlayFileTypePhoto = QImage(types + "ic_thumbnails_photonormal.png");
    sOverlayFileTypeLoop = QImage(types + "ic_thumbnails_loop.png");
    sOverlayFileTypeSlowMotion = QImage(types + "ic_thumbnails_slowmotion.png");
    sOverlayFileTypeTimeLapse = QImage(types + "ic_thumbnails_timelapse.png");
    sOverlayFileTypeTimeCinema = QImage(types + "ic_thumbnails_cinema.png");
    sOverlayFileTypeNightLapse = QImage(types + "ic_thumbnails_nightlapse.png");
    sOverlayHighlights = QImage(":/common/overlay/resources/thumbnailoverlay-highlightsicon.png");
}

void MediaThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!index.isValid() || !index.model())
        return;
    MediaFileModelItem item = index.model()->data(index, Qt::DisplayRole).value<MediaFileModelItem>();
    const MediaFile media = item.GetMediaFile();

    painter->save();
    painter->translate(option.rect.topLeft());

    // The item holds a picture only while it differs from the media's own (a scrub frame) or
    // when it is made here once (a series' tiles, chosen at random). The media's thumbnail
    // is decoded from its compressed form, or found among the recently decoded ones.
    QImage thumbnail = item.GetItemThumbnail();
    if (thumbnail.isNull()) {
        thumbnail = GetThumbnail(media);
        if (media.IsPhotoCluster())
            item.SetThumbnail(thumbnail);
    }
    painter->drawImage(0, 0, thumbnail);

    QImage overlay = item.GetThumbOverlay();
    if (overlay.isNull() && !IsPhotoSeriesType(media.GetType()))
        overlay = Overlay(media, thumbnail.size());
    // The overlay lies along the bottom edge.
    if (!overlay.isNull())
        painter->drawImage(0, thumbnail.height() - overlay.height(), overlay);

    if (option.state & QStyle::State_Selected)
        painter->drawImage(thumbnail.width() - KSelectionMarkSide - 4, 4, sOverlaySelected);

    const ImportState state = item.GetImportState();
    if (state != ISNotImported) {
        const QRect whole(0, 0, thumbnail.width(), thumbnail.height());
        painter->fillRect(whole, KImportVeil);
        if (state == ISImporting) {
            const int barWidth = int(thumbnail.width() * item.GetImportPercent() / 100.0);
            if (barWidth > 0)
                painter->fillRect(QRect(0, 0, barWidth, KImportBarHeight), KImportBar);
        } else if (state == ISImported) {
            painter->drawImage((thumbnail.width() - sOverlayImportCompleted.width()) / 2,
                               (thumbnail.height() - sOverlayImportCompleted.height()) / 2, sOverlayImportCompleted);
        }
    }
    painter->restore();
}

QImage MediaThumbnailDelegate::DrawOverlay(const MediaFile& media, const QSize& thumbnailSize) const
{
    if (thumbnailSize.isEmpty())
        return QImage();
    const MediaFileType type = media.GetType();
    const QDateTime date = media.GetFootageDateTime();
    const bool dated = MediaFile::IsDateValid(date);
    const quint64 seconds = quint64(std::floor(double(media.GetDuration()) + 0.5));
    // The band first; the whole height when a text (a tall mark of another script or font)
    // reaches above it.
    int height = std::min(m_overlayBandHeight, thumbnailSize.height());
    for (;;) {
        QImage overlay = OverlayBackground(QSize(thumbnailSize.width(), height), type).copy();
        ThumbnailOverlayPainter painter(&overlay, &m_textLayouts);
        if (dated)
            painter.DrawDateTime(date, m_dateFont, m_dateFontMetrics, m_smallDateFont);
        if (type != MFTPhoto) {
            painter.DrawDuration(seconds, m_largeFont, m_largeFontMetrics, m_unitFont);
            painter.DrawHighlightsCountText(media.GetHighlightsCount(), sOverlayHighlights.width(), m_largeFont,
                                            m_largeFontMetrics);
        }
        if (height < thumbnailSize.height() && !painter.TextsFitTarget()) {
            height = thumbnailSize.height();
            continue;
        }
        painter.ApplyTextOverlay();
        painter.end();
        return overlay;
    }
}

QImage MediaThumbnailDelegate::Overlay(const MediaFile& media, const QSize& thumbnailSize) const
{
    const QDateTime date = media.GetFootageDateTime();
    const QString key = QString("%1|%2|%3|%4|%5|%6x%7")
                            .arg(media.GetFileID())
                            .arg(int(media.GetType()))
                            .arg(date.isValid() ? date.toMSecsSinceEpoch() : -1)
                            .arg(double(media.GetDuration()))
                            .arg(media.GetHighlightsCount())
                            .arg(thumbnailSize.width())
                            .arg(thumbnailSize.height());
    if (const QImage* kept = m_overlays.object(key))
        return *kept;
    const QImage overlay = DrawOverlay(media, thumbnailSize);
    if (!overlay.isNull())
        m_overlays.insert(key, new QImage(overlay), std::max(1, int(overlay.sizeInBytes() / 1024)));
    return overlay;
}

QImage MediaThumbnailDelegate::OverlayBackground(const QSize& size, MediaFileType type) const
{
    const quint64 key = (quint64(quint32(size.width())) << 32) | (quint64(quint32(size.height()) & 0xFFFFFF) << 8)
                        | quint64(quint8(type));
    const auto found = m_overlayBackgrounds.constFind(key);
    if (found != m_overlayBackgrounds.constEnd())
        return found.value();
    if (m_overlayBackgrounds.size() >= KOverlayBackgroundsKept)
        m_overlayBackgrounds.clear();
    QImage background(size, QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::transparent);
    {
        ThumbnailOverlayPainter painter(&background);
        painter.DrawGradient();
        painter.DrawMediaTypeImage(GetMediaTypeImage(type));
        if (type != MFTPhoto)
            painter.DrawHighlightsIcon(sOverlayHighlights);
    }
    m_overlayBackgrounds.insert(key, background);
    return background;
}

QSize MediaThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (!index.isValid() || !index.model())
        return QSize();
    const MediaFile media = index.model()->data(index, Qt::DisplayRole).value<MediaFileModelItem>().GetMediaFile();
    if (media.IsCorrupt())
        return GetCorruptThumbnail(media.IsVideo()).size();
    if (media.IsPhotoCluster())
        return QSize(KClusterWidth, KClusterHeight);
    const QSize own = media.GetThumbnailSize();
    if (!own.isEmpty())
        return own;
    return GetDefaultThumbnail(media.IsVideo()).size();
}

QImage MediaThumbnailDelegate::GetThumbnail(MediaFile media)
{
    if (media.IsCorrupt())
        return GetCorruptThumbnail(media.IsVideo());
    if (media.IsPhotoCluster())
        return GenerateClusterThumbnail(media.GetSubMediaFileList());
    const QImage own = media.GetThumbnail();
    return own.isNull() ? GetDefaultThumbnail(media.IsVideo()) : own;
}

QImage MediaThumbnailDelegate::GenerateClusterThumbnail(QList<MediaFile> members)
{
    QImage picture(KClusterWidth, KClusterHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(KClusterPen, 2));
    painter.drawRect(QRect(QPoint(1, 1), QPoint(KClusterWidth - 2, KClusterHeight - 2)));

    for (int i = 1; i < members.size(); ++i)
        members.swapItemsAt(i, std::rand() % (i + 1));

    QList<QImage> tiles;
    for (int i = 0; i < members.size() && tiles.size() < KClusterTiles; ++i) {
        MediaFile member = members.at(i);
        member.LoadThumbnail();
        const QImage thumbnail = member.GetThumbnail();
        tiles.append(thumbnail.isNull()
                         ? QImage()
                         : thumbnail.scaledToWidth(KClusterTileWidth, Qt::FastTransformation)
                               .copy(0, 0, KClusterTileWidth, KClusterTileHeight));
    }
    const QPoint places[KClusterTiles] = {QPoint(4, 4), QPoint(96, 4), QPoint(4, 54), QPoint(96, 54)};
    for (int i = 0; i < tiles.size(); ++i) {
        if (!tiles.at(i).isNull())
            painter.drawImage(places[i], tiles.at(i));
    }

    painter.drawImage(4, 108, QImage(KClusterIcon));
    painter.setFont(FontUtils::GetDefaultFont(Font::Bold, 24));
    painter.drawText(36, 132, QString::number(members.size()));
    return picture;
}

QImage MediaThumbnailDelegate::GetMediaTypeImage(MediaFileType type)
{
    switch (type) {
    case MFTVideo:
    case MFTInvalid:
        return sOverlayFileTypeVideo;
    case MFTSlowMotion:
        return sOverlayFileTypeSlowMotion;
    case MFTTimeLapse:
        return sOverlayFileTypeTimeLapse;
    case MFTTimeCinema:
        return sOverlayFileTypeTimeCinema;
    case MFTLoop:
        return sOverlayFileTypeLoop;
    case MFTPhoto:
        return sOverlayFileTypePhoto;
    case MFTNightLapse:
        return sOverlayFileTypeNightLapse;
    default:
        return QImage();
    }
}

} // namespace Varnesk
