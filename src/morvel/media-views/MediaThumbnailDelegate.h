#pragma once

#include "MediaFile.h"
#include "ThumbnailOverlayPainter.h"

#include <QCache>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

namespace Varnesk {

// Placeholders shared for the process's life: 256 x 144 for videos, 192 x 144 otherwise.
// Dark grey when a media has no thumbnail, red for a corrupt media.
QImage GetDefaultThumbnail(bool isVideo);
QImage GetCorruptThumbnail(bool isVideo);

// Paints the cells of the media grids: the thumbnail, the cached overlay that says what the
// media is (gradient, type icon, date, duration, highlight count), the selection mark and
// the card page's import state (veil, progress bar, import-complete mark). The thumbnail
// and the overlay are computed once and cached in the row's item. The overlay covers the
// band along the thumbnail's bottom edge that it draws on (above it a full-size overlay
// would be transparent), and starts as a copy of the band's gradient and icons, which the
// delegate draws once per size and type; the layouts of the texts that recur (units, am/pm,
// highlight counts) are kept too. Main thread only.
class MediaThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MediaThumbnailDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The thumbnail to show for a media: red when corrupt, the composed picture of a photo
    // series, else the media's own thumbnail or the dark-grey placeholder.
    static QImage GetThumbnail(MediaFile media);
    // Up to four of the members' thumbnails in a 192 x 144 frame with the series icon and
    // the number of members. The members are shuffled with rand().
    static QImage GenerateClusterThumbnail(QList<MediaFile> members);
    // The type icon of the overlay; null for photo series and unknown values.
    static QImage GetMediaTypeImage(MediaFileType type);
    static void initStaticImageResources();

    static QImage sOverlayImportCompleted;
    static QImage sOverlaySelected;
    static QImage sOverlayFileTypeVideo;
    static QImage sOverlayFileTypePhoto;
    static QImage sOverlayFileTypeLoop;
    static QImage sOverlayFileTypeSlowMotion;
    static QImage sOverlayFileTypeTimeLapse;
    static QImage sOverlayFileTypeTimeCinema;
    static QImage sOverlayFileTypeNightLapse;
    static QImage sOverlayHighlights;

    // The overlay drawn over a media's thumbnail of that size (its bottom band, or the whole
    // thumbnail when a text reaches higher), from the overlays drawn lately or drawn now.
    // Rows keep no overlay of their own.
    QImage Overlay(const MediaFile& media, const QSize& thumbnailSize) const;

private:
    // The overlay of a media for a thumbnail of the given size: its bottom band, or the whole
    // thumbnail when a text reaches higher. Null for an empty size.
    QImage DrawOverlay(const MediaFile& media, const QSize& thumbnailSize) const;
    // The gradient and icons of an overlay of that size and media type, kept for the next.
    QImage OverlayBackground(const QSize& size, MediaFileType type) const;

    QFont m_dateFont;
    QFont m_smallDateFont;
    QFont m_largeFont;
    QFont m_unitFont;
    QFontMetrics m_dateFontMetrics;
    QFontMetrics m_smallDateFontMetrics;
    QFontMetrics m_largeFontMetrics;
    QFontMetrics m_unitFontMetrics;
    int m_overlayBandHeight;
    mutable QHash<quint64, QImage> m_overlayBackgrounds; // by width, height and type
    mutable ThumbnailTextLayouts m_textLayouts;
    // Overlays drawn lately, by everything they show; costs in kilobytes. Bounded so that a
    // long scroll through a large library keeps a few screens of them, not one per media.
    mutable QCache<QString, QImage> m_overlays;
};

} // namespace Varnesk
