/*
 * Paints the cells of a media grid and supplies their sizes: thumbnail first, then the overlay
 * band with date, duration and icons, the selection mark and the import state. An overlay comes
 * from the kept ones, from those drawn ahead on other threads, or is drawn on the spot. To draw
 * ahead, the caller gets the contents still wanted from OverlaysToDrawAhead and turns them into
 * functions with DrawingAhead; the results wait in AheadOverlays, behind its mutex, until a paint
 * or the next request collects them. The static icons must be loaded before the first
 * OverlayDrawer is made, as it measures them.
 */
#include "MediaThumbnailDelegate.h"

#include "FontUtils.h"
#include "ImageExifReader.h"
#include "MediaFileModelItem.h"
#include "OstrelMorvelListView.h"
#include "ThumbnailOverlayPainter.h"
#include "Utils.h"

#include <QFontMetrics>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSet>
#include <QStringBuilder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Varnesk {

namespace {

// The widths of the plain grey and red pictures that stand in for a missing thumbnail; they also
// decide the width of such a cell.
constexpr int KVideoThumbnailWidth = 256;
constexpr int KPhotoThumbnailWidth = 192;
constexpr int KThumbnailHeight = ImageExifReader::KThumbnailHeight;
constexpr int KSelectionMarkSide = 32;
constexpr int KImportBarHeight = 4;
// Alpha 127 of 255 lets about half of the picture show through the white.
const QColor KImportVeil(255, 255, 255, 127);
const QColor KImportBar(189, 215, 49);
// Overlay backgrounds kept: one per thumbnail size and media type in use.
constexpr int KOverlayBackgroundsKept = 32;
// Drawn overlays kept (kilobytes): about 300 bands of a video thumbnail, some screens of the grid.
constexpr int KOverlaysKeptKb = 16 * 1024;

// Series picture: a frame of 192 x 144, tiles 92 x 50 in two rows of two.
constexpr int KClusterWidth = 192;
// The parts fill the frame without overlap: tiles start at x 4 and 96 (4 + 92) and end at 188; the
// rows start at y 4 and 54 (4 + 50) and end at 104, which leaves the strip below for the icon and
// the count. Change one size and the coordinates in ComposeClusterThumbnail must follow.
constexpr int KClusterHeight = 144;
constexpr int KClusterTileWidth = 92;
constexpr int KClusterTileHeight = 50;
constexpr int KClusterTiles = MediaFileModelItem::KClusterTiles;
const QColor KClusterPen(0x44, 0x44, 0x44);
const char KClusterIcon[] = ":/common/overlay/icons/filetype/ic_thumbnails_photoburstcluster.png";

} // namespace

// Shared by all delegates and null until the first one is constructed. Drawing threads read them
// without a lock, so they must not change after that.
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

// Both pictures are made on the first call and shared afterwards. Their size matters as much as
// their colour, since PaintedThumbnailSize takes it for the cell.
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

// Draws overlays with fonts, gradients and text layouts of its own: one lives on the main
// thread with the delegate, others on the threads that draw ahead, one each.
class MediaThumbnailDelegate::OverlayDrawer
{
public:
    // The fonts are made here, on the main thread; bandHeight < 0 measures the band.
    explicit OverlayDrawer(int bandHeight = -1)
        : _dateFont(FontUtils::GetDefaultFont(Font::Regular, 12))
        , _smallDateFont(FontUtils::GetDefaultFont(Font::Regular, 8))
        , _largeFont(FontUtils::GetDefaultFont(Font::Bold, 24))
        , _unitFont(FontUtils::GetDefaultFont(Font::Bold, 15))
        , _dateMetrics(_dateFont)
        , _largeMetrics(_largeFont)
        , _bandHeight(bandHeight)
    {
        // Drawers for other threads are given the main drawer's height, so every band comes out
        // equally high and nothing is measured again.
        if (_bandHeight >= 0)
            return;
        int typeIconHeight = 0;
        // One band height serves all media types, so the tallest type icon counts. An icon not
        // loaded yet would count as 0.
        for (const QImage* icon : {&sOverlayFileTypeVideo, &sOverlayFileTypePhoto, &sOverlayFileTypeLoop,
                                   &sOverlayFileTypeSlowMotion, &sOverlayFileTypeTimeLapse,
                                   &sOverlayFileTypeTimeCinema, &sOverlayFileTypeNightLapse})
            typeIconHeight = std::max(typeIconHeight, icon->height());
        _bandHeight = ThumbnailOverlayPainter::BandHeight(_dateFont, _smallDateFont, _largeFont, _unitFont,
                                                           typeIconHeight, sOverlayHighlights.height());
    }

    int BandHeight() const { return _bandHeight; }

    // The overlay for a thumbnail of the content's size: its bottom band, or the whole
    // thumbnail when a text reaches higher. Null for an empty size.
    QImage Draw(const OverlayContent& content)
    {
        if (content.size.isEmpty())
            return QImage();
        const bool dated = MediaFile::IsDateValid(content.date);
        // The band first; the whole height when a text (a tall mark of another script or
        // font) reaches above it.
        int height = std::min(_bandHeight, content.size.height());
        // Runs at most twice. With a band of 40 on a thumbnail 144 high, the first pass draws into
        // 40 rows; if a text does not fit, the second draws into all 144, and then the height test
        // ends the loop.
        for (;;) {
            // The copy has pixels of its own, so the texts never land on the background kept for
            // the next overlay. The painter is declared after the image and so is destroyed before
            // it when the loop continues.
            QImage overlay = Background(QSize(content.size.width(), height), content.type).copy();
            ThumbnailOverlayPainter painter(&overlay, &_textLayouts);
            if (dated)
                painter.DrawDateTime(content.date, _dateFont, _dateMetrics, _smallDateFont);
            // Photos have neither duration nor highlights; Background leaves out their highlights
            // icon to match.
            if (content.type != MFTPhoto) {
                painter.DrawDuration(content.seconds, _largeFont, _largeMetrics, _unitFont);
                painter.DrawHighlightsCountText(content.highlights, sOverlayHighlights.width(), _largeFont,
                                                _largeMetrics);
            }
            if (height < content.size.height() && !painter.TextsFitTarget()) {
                height = content.size.height();
                continue;
            }
            // Reached once the height is settled. The painter is ended before the image is handed
            // out, so nobody receives one that is still being painted on.
            painter.ApplyTextOverlay();
            painter.end();
            return overlay;
        }
    }

private:
    // The gradient and icons of an overlay of that size and media type, kept for the next.
    QImage Background(const QSize& size, MediaFileType type)
    {
        // Width in the upper 32 bits, height in the next 24, type in the lowest 8: 256 x 40 of
        // type 1 gives 0x10000002801. Band and full height of the same thumbnail therefore have
        // separate entries.
        const quint64 key = (quint64(quint32(size.width())) << 32)
                            | (quint64(quint32(size.height()) & 0xFFFFFF) << 8) | quint64(quint8(type));
        const auto found = _backgrounds.constFind(key);
        if (found != _backgrounds.constEnd())
            return found.value();
        // At the limit the whole store is emptied instead of picking an entry to drop; the
        // backgrounds still in use are drawn again when next asked for.
        if (_backgrounds.size() >= KOverlayBackgroundsKept)
            _backgrounds.clear();
        QImage background(size, QImage::Format_ARGB32_Premultiplied);
        background.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is stored and returned.
            ThumbnailOverlayPainter painter(&background);
            painter.DrawGradient();
            painter.DrawMediaTypeImage(GetMediaTypeImage(type));
            if (type != MFTPhoto)
                painter.DrawHighlightsIcon(sOverlayHighlights);
        }
        _backgrounds.insert(key, background);
        return background;
    }

    // The metrics are built from the fonts in the constructor's initialiser list, so the fonts
    // must stay declared before them. Nothing here is locked: a drawer may be used by one thread
    // at a time.
    QFont _dateFont;
    QFont _smallDateFont;
    QFont _largeFont;
    QFont _unitFont;
    QFontMetrics _dateMetrics;
    QFontMetrics _largeMetrics;
    int _bandHeight;
    QHash<quint64, QImage> _backgrounds; // by width, height and type
    ThumbnailTextLayouts _textLayouts;
};

// The overlays drawn ahead and not yet taken by a paint, and those still to be drawn.
struct MediaThumbnailDelegate::AheadOverlays
{
    // Guards both containers. A key moves from pending to drawn in one locked step, so a request
    // sees it in one of the two and does not order the overlay twice.
    QMutex mutex;
    QHash<QString, QImage> drawn;
    QSet<QString> pending;
};

// The icons are loaded before the drawer, whose constructor measures them. The ahead store is held
// by a shared pointer because drawing functions still running may outlive the delegate.
MediaThumbnailDelegate::MediaThumbnailDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , _overlays(KOverlaysKeptKb)
    , _ahead(std::make_shared<AheadOverlays>())
{
    initStaticImageResources();
    _drawer = std::make_unique<OverlayDrawer>();
}

// Defined here, where OverlayDrawer is a complete type, as deleting it through a unique_ptr
// requires.
MediaThumbnailDelegate::~MediaThumbnailDelegate() = default;

// Runs in every delegate's constructor, but loads only while the import mark is still null; that
// one image stands for the whole set.
void MediaThumbnailDelegate::initStaticImageResources()
{
    if (!sOverlayImportCompleted.isNull())
        return;
    sOverlayImportCompleted = QImage(":/common/overlay/resources/thumbnailoverlay-importcomplete.png");

    // The check box is centred on a transparent square of fixed side, so paint can place the mark
    // without knowing the icon's size: an icon 24 wide lands at x (32 - 24) / 2 = 4.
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

// After the translation everything is drawn in the cell's own coordinates, from (0, 0). The layers
// go from bottom to top, so the import veil also dims the overlay and the selection mark.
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
    // when it is made here once (a series' picture from its tiles). The media's thumbnail
    // is found among the recently decoded ones, a series' tiles among its members' loaded
    // ones; a paint never reads or decodes them: until the grid's threads have, the cell
    // shows a grey placeholder and is repainted when they land.
    QImage thumbnail = item.GetItemThumbnail();
    // The order of the cases matters. Corrupt media are settled before any thumbnail is looked
    // for; a series whose tiles are not all there falls through to the placeholder; the last case
    // also covers a successful lookup that gave a null picture, which becomes the default grey.
    if (thumbnail.isNull()) {
        QImage own;
        QList<QImage> tiles;
        if (media.IsCorrupt()) {
            thumbnail = GetCorruptThumbnail(media.IsVideo());
        } else if (media.IsPhotoCluster() && TryGetClusterTiles(item.GetClusterTiles(), &tiles)) {
            thumbnail = ComposeClusterThumbnail(tiles, media.GetSubMediaFileList().size());
            item.SetThumbnail(thumbnail);
        } else if (media.IsPhotoCluster() || !media.TryGetThumbnail(&own)) {
            // The placeholder has the size that sizeHint reports. The grid is told which cell got
            // one; with any other widget the cast gives null and nothing is noted.
            thumbnail = OstrelMorvelListView::PlaceholderPicture(PaintedThumbnailSize(media));
            if (const auto* grid = qobject_cast<const OstrelMorvelListView*>(option.widget))
                grid->NotePlaceholder(index);
        } else {
            thumbnail = own.isNull() ? GetDefaultThumbnail(media.IsVideo()) : own;
        }
    }
    painter->drawImage(0, 0, thumbnail);

    // An overlay held by the item wins over the one derived from the media. Series get none from
    // here, as their picture already carries an icon and the count.
    QImage overlay = item.GetThumbOverlay();
    if (overlay.isNull() && !IsPhotoSeriesType(media.GetType()))
        overlay = Overlay(media, thumbnail.size());
    // The overlay lies along the bottom edge.
    if (!overlay.isNull())
        painter->drawImage(0, thumbnail.height() - overlay.height(), overlay);

    // Four pixels from the top and right edges: on a thumbnail 256 wide the mark starts at x 220.
    if (option.state & QStyle::State_Selected)
        painter->drawImage(thumbnail.width() - KSelectionMarkSide - 4, 4, sOverlaySelected);

    const ImportState state = item.GetImportState();
    if (state != ISNotImported) {
        const QRect whole(0, 0, thumbnail.width(), thumbnail.height());
        painter->fillRect(whole, KImportVeil);
        if (state == ISImporting) {
            // The fraction is cut off: 50 percent of 192 gives a bar of 96 pixels, and anything
            // below one pixel gives no bar.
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

// The key holds everything the overlay shows, plus its size. When a date, duration or highlight
// count changes, the key changes too, so a stale overlay is simply no longer found and needs no
// explicit removal.
MediaThumbnailDelegate::OverlayContent MediaThumbnailDelegate::ContentOf(const MediaFile& media,
                                                                        const QSize& thumbnailSize)
{
    OverlayContent content;
    content.type = media.GetType();
    content.date = media.GetFootageDateTime();
    // Rounds to the nearest second: 12.4 becomes 12 and 12.5 becomes 13.
    content.seconds = quint64(std::floor(double(media.GetDuration()) + 0.5));
    content.highlights = media.GetHighlightsCount();
    content.size = thumbnailSize;
    // Built in one go: the grid asks for the keys of every row near the visible ones.
    const float duration = media.GetDuration();
    // For example "ID|2|-1|12.5|3|256x144", where -1 stands for an invalid date. The duration goes
    // in with six significant digits, not as the rounded seconds.
    content.key = media.GetFileID() % QLatin1Char('|') % QString::number(int(content.type)) % QLatin1Char('|')
                  % QString::number(content.date.isValid() ? content.date.toMSecsSinceEpoch() : -1) % QLatin1Char('|')
                  % QString::number(double(duration), 'g', 6) % QLatin1Char('|') % QString::number(content.highlights)
                  % QLatin1Char('|') % QString::number(thumbnailSize.width()) % QLatin1Char('x')
                  % QString::number(thumbnailSize.height());
    return content;
}

QImage MediaThumbnailDelegate::Overlay(const MediaFile& media, const QSize& thumbnailSize) const
{
    const OverlayContent content = ContentOf(media, thumbnailSize);
    // The cache owns the object behind the pointer and may delete it at a later insert, so a copy
    // is returned at once.
    if (const QImage* kept = _overlays.object(content.key))
        return *kept;
    QImage overlay;
    {
        QMutexLocker locker(&_ahead->mutex);
        // Taking removes the overlay from the shared store; it joins the kept ones below. The lock
        // is released before any drawing, so a paint does not hold up the drawing threads.
        overlay = _ahead->drawn.take(content.key);
    }
    if (overlay.isNull())
        overlay = _drawer->Draw(content);
    // The cost is in kilobytes, at least 1: a 256 x 40 band of 4 bytes per pixel costs 40. The
    // cache takes ownership and deletes an object costing more than its maximum straight away,
    // which is why the local image is returned.
    if (!overlay.isNull())
        _overlays.insert(content.key, new QImage(overlay), std::max(1, int(overlay.sizeInBytes() / 1024)));
    return overlay;
}

QVector<MediaThumbnailDelegate::OverlayContent>
MediaThumbnailDelegate::OverlaysToDrawAhead(const QList<MediaFile>& media) const
{
    QVector<OverlayContent> overlays;
    QSet<QString> pending;
    {
        // What was drawn ahead before joins the kept overlays, so that the shared store
        // holds at most one request's.
        QMutexLocker locker(&_ahead->mutex);
        // A key that is already kept, because a paint drew it in the meantime, is just replaced.
        for (auto it = _ahead->drawn.constBegin(); it != _ahead->drawn.constEnd(); ++it)
            _overlays.insert(it.key(), new QImage(it.value()), std::max(1, int(it.value().sizeInBytes() / 1024)));
        _ahead->drawn.clear();
        // Copied so that the lock is not held while the keys of all the media are built below.
        pending = _ahead->pending;
    }
    QSet<QString> seen;
    for (const MediaFile& file : media) {
        if (IsPhotoSeriesType(file.GetType()))
            continue;
        const OverlayContent content = ContentOf(file, PaintedThumbnailSize(file));
        // Skips what is kept, being drawn or already listed in this call. The size in the key
        // comes from PaintedThumbnailSize; a paint finds the overlay only if the thumbnail it
        // draws has that same size.
        if (content.size.isEmpty() || _overlays.contains(content.key) || pending.contains(content.key)
            || seen.contains(content.key))
            continue;
        seen.insert(content.key);
        overlays << content;
    }
    return overlays;
}

// Call it on the main thread, where the fonts are made; the returned function may run on another.
// It must be run even after a stop, since it alone takes its keys out of pending, and a key left
// there is not offered for drawing ahead again.
std::function<void()> MediaThumbnailDelegate::DrawingAhead(const QVector<OverlayContent>& overlays, int share,
                                                           int shares,
                                                           const std::shared_ptr<std::atomic<bool>>& stop) const
{
    QVector<OverlayContent> mine;
    // Shares are interleaved: with 3 shares, share 1 takes entries 1, 4, 7 and so on, so each gets
    // some of the first entries. The step is at least 1, as a step of 0 would never end.
    for (int i = share; i < overlays.size(); i += std::max(1, shares))
        mine << overlays.at(i);
    if (mine.isEmpty())
        return []() {};
    {
        // Marked here and not when the function starts, so that a request made in between does not
        // list the same overlays again.
        QMutexLocker locker(&_ahead->mutex);
        for (const OverlayContent& content : qAsConst(mine))
            _ahead->pending.insert(content.key);
    }
    // Fonts of its own, made here: a font is not shared between threads.
    const auto drawer = std::make_shared<OverlayDrawer>(_drawer->BandHeight());
    const std::shared_ptr<AheadOverlays> ahead = _ahead;
    // Captures shared pointers and copies, not the delegate, which may be gone by the time this
    // runs.
    return [mine, drawer, ahead, stop]() {
        int next = 0;
        // The stop flag is looked at between overlays; one already begun is finished and stored.
        for (; next < mine.size() && !stop->load(); ++next) {
            // Drawn outside the lock, which is then held just long enough to move the key.
            const QImage overlay = drawer->Draw(mine.at(next));
            QMutexLocker locker(&ahead->mutex);
            ahead->pending.remove(mine.at(next).key);
            if (!overlay.isNull())
                ahead->drawn.insert(mine.at(next).key, overlay);
        }
        // After a stop, the overlays not drawn are released from pending, so a later request can
        // list them again.
        QMutexLocker locker(&ahead->mutex);
        for (; next < mine.size(); ++next)
            ahead->pending.remove(mine.at(next).key);
    };
}

// Follows the same order of cases as paint without needing a decoded picture, so a cell keeps its
// size when the thumbnail replaces the placeholder.
QSize MediaThumbnailDelegate::PaintedThumbnailSize(const MediaFile& media)
{
    if (media.IsCorrupt())
        return GetCorruptThumbnail(media.IsVideo()).size();
    if (media.IsPhotoCluster())
        return QSize(KClusterWidth, KClusterHeight);
    const QSize own = media.GetThumbnailSize();
    if (!own.isEmpty())
        return own;
    return GetDefaultThumbnail(media.IsVideo()).size();
}

QSize MediaThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (!index.isValid() || !index.model())
        return QSize();
    return PaintedThumbnailSize(index.model()->data(index, Qt::DisplayRole).value<MediaFileModelItem>().GetMediaFile());
}

// Makes the same choice as paint, but loads what is missing and so may take long; it never answers
// with a placeholder for a picture still to be decoded.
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
    // A shuffle of the function's own copy of the list: each member is swapped with a random one
    // at or before its place, so the tiles are a random pick and the caller's order is untouched.
    for (int i = 1; i < members.size(); ++i)
        members.swapItemsAt(i, std::rand() % (i + 1));
    const QList<MediaFile> chosen = members.mid(0, KClusterTiles);
    // Must come before TryGetClusterTiles, which loads nothing. If one tile still fails, the list
    // stays empty and the picture shows just the frame, icon and count.
    LoadClusterTiles(chosen);
    QList<QImage> tiles;
    TryGetClusterTiles(chosen, &tiles);
    return ComposeClusterThumbnail(tiles, members.size());
}

void MediaThumbnailDelegate::LoadClusterTiles(const QList<MediaFile>& tiles)
{
    // Works on copies of the files, so it relies on copies of a MediaFile sharing the loaded
    // thumbnail.
    for (MediaFile tile : tiles) {
        tile.LoadThumbnail();
        tile.GetThumbnail();
    }
}

// All or nothing: at the first tile not ready it returns false and leaves the output untouched.
// The output may be null when only the answer is wanted. An empty list succeeds with no pictures.
bool MediaThumbnailDelegate::TryGetClusterTiles(const QList<MediaFile>& tiles, QList<QImage>* pictures)
{
    QList<QImage> found;
    for (const MediaFile& tile : tiles) {
        QImage picture;
        if (!tile.IsThumbnailLoaded() || !tile.TryGetThumbnail(&picture))
            return false;
        found << picture;
    }
    if (pictures)
        *pictures = found;
    return true;
}

QImage MediaThumbnailDelegate::ComposeClusterThumbnail(const QList<QImage>& tiles, int memberCount)
{
    // A series of one picture looks like a single photo: the whole picture, scaled into the
    // cell and centred on the placeholder's grey, not a quarter of it in a frame.
    if (memberCount == 1 && tiles.size() == 1 && !tiles.first().isNull()) {
        QImage single(KClusterWidth, KClusterHeight, QImage::Format_ARGB32_Premultiplied);
        single.fill(Qt::darkGray);
        // A 256 x 144 picture becomes 192 x 108 and is drawn at y (144 - 108) / 2 = 18, with grey
        // above and below.
        const QImage scaled =
            tiles.first().scaled(KClusterWidth, KClusterHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&single);
        painter.drawImage((KClusterWidth - scaled.width()) / 2, (KClusterHeight - scaled.height()) / 2, scaled);
        return single;
    }
    QImage picture(KClusterWidth, KClusterHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(KClusterPen, 2));
    // The pen is 2 wide and centred on the outline, so the frame covers exactly the two outermost
    // pixels on every side.
    painter.drawRect(QRect(QPoint(1, 1), QPoint(KClusterWidth - 2, KClusterHeight - 2)));

    // Left to right, then down. A null tile is skipped but keeps its place, which stays white; the
    // others do not move up.
    const QPoint places[KClusterTiles] = {QPoint(4, 4), QPoint(96, 4), QPoint(4, 54), QPoint(96, 54)};
    for (int i = 0; i < tiles.size() && i < KClusterTiles; ++i) {
        if (tiles.at(i).isNull())
            continue;
        // Scaled by width, then cut to the top 50 rows: a 192 x 144 picture becomes 92 x 69 and
        // loses its lowest 19 rows.
        const QImage tile = tiles.at(i)
                                .scaledToWidth(KClusterTileWidth, Qt::FastTransformation)
                                .copy(0, 0, KClusterTileWidth, KClusterTileHeight);
        painter.drawImage(places[i], tile);
    }

    painter.drawImage(4, 108, QImage(KClusterIcon));
    painter.setFont(FontUtils::GetDefaultFont(Font::Bold, 24));
    // The point is the text's baseline, not its top. The number counts the whole series, not the
    // tiles shown.
    painter.drawText(36, 132, QString::number(memberCount));
    return picture;
}

// Invalid media share the video icon. Types without a case, the series among them, get a null
// image.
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
