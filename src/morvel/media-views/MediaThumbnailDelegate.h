#pragma once

#include "MediaFile.h"
#include "ThumbnailOverlayPainter.h"

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QStyledItemDelegate>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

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
// highlight counts) are kept too. The overlays of rows about to be scrolled in can be drawn
// ahead on other threads (OverlaysToDrawAhead, DrawingAhead): the same pixels, taken by the
// next paints. Main thread only, but for what DrawingAhead hands out.
class MediaThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MediaThumbnailDelegate(QObject* parent = nullptr);
    ~MediaThumbnailDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The thumbnail to show for a media: red when corrupt, the composed picture of a photo
    // series, else the media's own thumbnail or the dark-grey placeholder.
    static QImage GetThumbnail(MediaFile media);
    // Up to four of the members' thumbnails in a 192 x 144 frame with the series icon and
    // the number of members. The members are shuffled with rand(). Reads their files: not
    // for the GUI thread, whose cells compose the picture from tiles loaded by the grid's
    // threads (LoadClusterTiles, TryGetClusterTiles, ComposeClusterThumbnail).
    static QImage GenerateClusterThumbnail(QList<MediaFile> members);
    // Any thread: reads and decodes the tiles' thumbnails into the members (shared by every
    // copy of them).
    static void LoadClusterTiles(const QList<MediaFile>& tiles);
    // The tiles' pictures when every one is loaded and decoded (a null one for a member
    // without thumbnail); false when one would have to be read or decoded now.
    static bool TryGetClusterTiles(const QList<MediaFile>& tiles, QList<QImage>* pictures = nullptr);
    // The series picture of these tiles (up to four, scaled to their places) and the number
    // of members.
    static QImage ComposeClusterThumbnail(const QList<QImage>& tiles, int memberCount);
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
    // thumbnail when a text reaches higher), from the overlays drawn lately, drawn ahead or
    // drawn now. Rows keep no overlay of their own.
    QImage Overlay(const MediaFile& media, const QSize& thumbnailSize) const;

    // What an overlay shows, read from its media on the main thread.
    struct OverlayContent
    {
        QString key; // everything below, as the overlays are kept by
        MediaFileType type = MFTInvalid;
        QDateTime date;
        quint64 seconds = 0;
        quint64 highlights = 0;
        QSize size; // of the thumbnail
    };
    // The overlays the cells of these media will show, leaving out those kept or being drawn
    // ahead already, those of photo series and of rows that show a picture of their own.
    QVector<OverlayContent> OverlaysToDrawAhead(const QList<MediaFile>& media) const;
    // A task for another thread: draws every shares-th of the overlays from the share-th on,
    // nearest first, until stop is set, and leaves them for the next paints. It holds all it
    // needs (fonts and caches of its own); the delegate may go before it ends.
    std::function<void()> DrawingAhead(const QVector<OverlayContent>& overlays, int share, int shares,
                                       const std::shared_ptr<std::atomic<bool>>& stop) const;

    class OverlayDrawer;
    struct AheadOverlays;

private:
    // The size of the thumbnail painted for a media (not a photo series), without decoding it.
    static QSize PaintedThumbnailSize(const MediaFile& media);
    static OverlayContent ContentOf(const MediaFile& media, const QSize& thumbnailSize);

    std::unique_ptr<OverlayDrawer> _drawer;
    // Overlays drawn lately, by everything they show; costs in kilobytes. Bounded so that a
    // long scroll through a large library keeps a few screens of them, not one per media.
    mutable QCache<QString, QImage> _overlays;
    // Overlays drawn ahead on other threads, not taken by a paint yet; shared with them.
    std::shared_ptr<AheadOverlays> _ahead;
};

} // namespace Varnesk
