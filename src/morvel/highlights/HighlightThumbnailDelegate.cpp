/*
 * Draws a highlight cell in layers: the thumbnail or its placeholder, then a transparent overlay,
 * then the selection mark. paint() reads the row's item from the model and gets the middle layer
 * from Overlay(), which takes the row's own overlay, else a kept one from the shared cache, and
 * runs ComposeOverlay() only when both fail. The static pictures stay null until the first
 * delegate is constructed, and the constructor loads them before a paint can need them. The cache
 * key must name whatever ComposeOverlay() draws from the item, or rows would show each other's
 * overlays.
 */
#include "HighlightThumbnailDelegate.h"

#include "FontUtils.h"
#include "HighlightsModelItem.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OstrelMorvelListView.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace Varnesk {

namespace {

constexpr int KSelectionMarkSide = 32;
// The mark sits this far inside the thumbnail's top right corner.
constexpr int KSelectionMarkInset = 4;
constexpr int KFadeHeight = 32;
// Icon and texts start this far right of the thumbnail's left edge and its icon column.
constexpr int KIconOffset = 10;
// Baseline of the white duration text above the thumbnail's bottom; the shadow is 1 px higher.
constexpr int KTextBaseline = 8;
constexpr int KStoryMarkPosition = 10;
// Black at alpha 63 of 255, about a quarter opaque.
const QColor KShadow(0, 0, 0, 63);
const char KIconFolder[] = ":/common/overlay/highlights/resources/highlight-thumbnails/";

// Set once the static pictures have been loaded, so later delegates reuse them.
bool sImagesLoaded = false;

// The overlays drawn lately by everything they show; costs in kilobytes. One cache for all
// lists of the page, each of which has a delegate of its own. GUI thread only.
QCache<QString, QImage>& SharedOverlays()
{
    // Built on first call with a limit of 8192 cost units. When an insert would pass the limit,
    // QCache deletes the entries used least recently.
    static QCache<QString, QImage> overlays(HighlightThumbnailDelegate::KOverlaysKeptKb);
    return overlays;
}

// The type icons by highlight type minus 1; 1 and 3 are drawn as the user's highlight.
const QImage* const KTypeIcons[] = {
    &HighlightThumbnailDelegate::sOverlayIconHighlight,     &HighlightThumbnailDelegate::sOverlayIconHighlight,
    &HighlightThumbnailDelegate::sOverlayIconHighlight,     &HighlightThumbnailDelegate::sOverlayIconMaxSpeed,
    &HighlightThumbnailDelegate::sOverlayIconMaxHr,         &HighlightThumbnailDelegate::sOverlayIconMaxDcl,
    &HighlightThumbnailDelegate::sOverlayIconMaxAcl,        &HighlightThumbnailDelegate::sOverlayIconMaxVertSpeed,
    &HighlightThumbnailDelegate::sOverlayIconMaxRotation,   &HighlightThumbnailDelegate::sOverlayIconMaxGForce};
// Taken from the table's length (10 entries), so the range check in ComposeOverlay() follows when
// an icon is added.
constexpr int KTypeIconCount = int(sizeof(KTypeIcons) / sizeof(KTypeIcons[0]));

} // namespace

const int HighlightThumbnailDelegate::KOverlaysKeptKb = 8 * 1024;

// Null until InitStaticImageResources() fills them. The icon table holds their addresses, not
// copies, so it sees the loaded pictures.
QImage HighlightThumbnailDelegate::sOverlaySelected;
QImage HighlightThumbnailDelegate::sOverlayIconHighlight;
QImage HighlightThumbnailDelegate::sOverlayIconMaxSpeed;
QImage HighlightThumbnailDelegate::sOverlayIconMaxHr;
QImage HighlightThumbnailDelegate::sOverlayIconMaxDcl;
QImage HighlightThumbnailDelegate::sOverlayIconMaxAcl;
QImage HighlightThumbnailDelegate::sOverlayIconMaxVertSpeed;
QImage HighlightThumbnailDelegate::sOverlayIconMaxRotation;
QImage HighlightThumbnailDelegate::sOverlayIconMaxGForce;
QImage HighlightThumbnailDelegate::sOverlayIconStoryHighlight;

// _valueMetrics is built from _valueFont, so the font must stay declared before it in the class.
// The metrics measure the number in the duration text so that the unit can be placed right behind
// it.
HighlightThumbnailDelegate::HighlightThumbnailDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , _margin(0)
    , _valueFont(FontUtils::GetDefaultFont(Font::Bold, Font::Size18))
    , _unitFont(FontUtils::GetDefaultFont(Font::Bold, 11))
    , _valueMetrics(_valueFont)
{
    InitStaticImageResources();
}

void HighlightThumbnailDelegate::InitStaticImageResources()
{
    if (sImagesLoaded)
        return;
    // Set before loading: a picture that fails to load stays null and is not tried again.
    sImagesLoaded = true;

    sOverlaySelected = QImage(KSelectionMarkSide, KSelectionMarkSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the checkbox is drawn on it.
    sOverlaySelected.fill(QColor(0, 0, 0, 0));
    const QImage checkbox(":/common/overlay/resources/bt_checkbox_selected.png");
    {
        // The painter lives in a block of its own so that painting on the shared picture has ended
        // before anything else uses it. The checkbox is centred: one 24 px wide starts at (32 -
        // 24) / 2 = 4.
        QPainter painter(&sOverlaySelected);
        painter.drawImage((KSelectionMarkSide - checkbox.width()) / 2, (KSelectionMarkSide - checkbox.height()) / 2,
                          checkbox);
    }
    const QString folder(KIconFolder);
    sOverlayIconHighlight = QImage(folder + "ic_thumbnails_highlight.png");
    sOverlayIconMaxSpeed = QImage(folder + "ic_thumbnails_maxspeed.png");
    sOverlayIconMaxHr = QImage(folder + "ic_thumbnails_maxheartrate.png");
    sOverlayIconMaxDcl = QImage(folder + "ic_thumbnails_maxdec.png");
    sOverlayIconMaxAcl = QImage(folder + "ic_thumbnails_maxacc.png");
    sOverlayIconMaxVertSpeed = QImage(folder + "ic_thumbnails_maxverticalspeed.png");
    sOverlayIconMaxRotation = QImage(folder + "ic_thumbnails_maxrates.png");
    sOverlayIconMaxGForce = QImage(folder + "ic_thumbnails_maxgforce.png");
    sOverlayIconStoryHighlight = QImage(folder + "ic_thumb_mystory.png");
}

void HighlightThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    HighlightsModelItem item = index.model()->data(index, Qt::DisplayRole).value<HighlightsModelItem>();

    // The view uses one painter for its cells. Without save and restore the translation would
    // carry over into the next cell.
    painter->save();
    painter->translate(option.rect.topLeft());
    // A paint never decodes: a thumbnail the page's threads have not decoded yet shows a grey
    // placeholder, and the cell is repainted when it lands.
    QImage thumbnail;
    // The placeholder is made for the size the item reports, the same size sizeHint() uses, so the
    // layout need not change when the real picture comes. Only an OstrelMorvelListView is told
    // which row shows a placeholder; with another widget the row is just painted.
    if (!item.TryGetThumbnail(&thumbnail)) {
        thumbnail = OstrelMorvelListView::PlaceholderPicture(item.GetThumbnailSize());
        if (const auto* grid = qobject_cast<const OstrelMorvelListView*>(option.widget))
            grid->NotePlaceholder(index);
    }
    painter->drawImage(_margin, _margin, thumbnail);

    // Sized by the picture just drawn, so the fade and texts meet its bottom edge.
    painter->drawImage(_margin, _margin, Overlay(item, thumbnail.size()));

    if (option.state & QStyle::State_Selected) {
        // Counted from the right edge: with a 144 px wide thumbnail and no margin the mark starts
        // at 144 - 4 - 32 = 108.
        painter->drawImage(_margin + thumbnail.width() - KSelectionMarkInset - sOverlaySelected.width(),
                           _margin + KSelectionMarkInset, sOverlaySelected);
    }
    painter->restore();
}

QImage HighlightThumbnailDelegate::Overlay(const HighlightsModelItem& item, const QSize& thumbnailSize) const
{
    // An overlay stored in the row wins and bypasses the shared cache.
    const QImage own = item.GetThumbOverlay();
    if (!own.isNull())
        return own;
    // Type 4 with duration value 12000, in the current story, over 144 x 144 gives
    // "4|12000|1|144x144". Anything new that ComposeOverlay() draws from the item must be added
    // here.
    const QString key = QString("%1|%2|%3|%4x%5")
                            .arg(int(item.GetHead().type))
                            .arg(item.GetDuration())
                            .arg(item.GetAddedToCurrentStory() ? 1 : 0)
                            .arg(thumbnailSize.width())
                            .arg(thumbnailSize.height());
    QCache<QString, QImage>& overlays = SharedOverlays();
    // Returned by value, since the cache owns the object and may delete it on a later insert. The
    // copy shares its pixels, so it is cheap.
    if (const QImage* kept = overlays.object(key))
        return *kept;
    const QImage overlay = ComposeOverlay(item, thumbnailSize.width(), thumbnailSize.height());
    // The cache takes ownership of the new image. A 144 x 144 overlay has 82944 bytes and costs
    // 81; the minimum of 1 keeps images under 1 KB from counting as free.
    if (!overlay.isNull())
        overlays.insert(key, new QImage(overlay), std::max(1, int(overlay.sizeInBytes() / 1024)));
    return overlay;
}

// Paints in the order fade, icon, shadow text, white text, story mark, so later parts lie on top
// of earlier ones. An empty size gives a null image, which Overlay() returns without keeping it.
QImage HighlightThumbnailDelegate::ComposeOverlay(const HighlightsModelItem& item, int width, int height) const
{
    QImage overlay(width, height, QImage::Format_ARGB32_Premultiplied);
    if (overlay.isNull())
        return overlay;
    overlay.fill(QColor(0, 0, 0, 0));
    QPainter painter(&overlay);

    // The fade stays clear for the first 70 % of its height and then darkens to alpha 102 of 255
    // (40 %). At height 144 it spans y 112 to 143, so the darkening starts near y 134.
    QLinearGradient fade(0, height - KFadeHeight, 0, height - 1);
    fade.setColorAt(0.0, QColor(0, 0, 0, 0));
    fade.setColorAt(0.7, QColor(0, 0, 0, 0));
    fade.setColorAt(1.0, QColor(0, 0, 0, 102));
    painter.fillRect(QRect(QPoint(0, height - KFadeHeight), QPoint(width - 1, height - 1)), fade);

    const qint16 type = qint16(item.GetHead().type);
    // The table is indexed by type minus 1: type 4 reads entry 3, the speed icon. Zero, negative
    // and larger types go to the warning below.
    if (type >= 1 && type <= KTypeIconCount) {
        const QImage& icon = *KTypeIcons[type - 1];
        // Centred on the width of the story icon, so type icons of different widths share one
        // middle line.
        painter.drawImage(sOverlayIconStoryHighlight.width() / 2 - icon.width() / 2 + KIconOffset,
                          height - icon.height(), icon);

        QString value;
        QString unit;
        MorvelUtils::FormatDurationTime(quint64(item.GetDuration()), value, unit);
        const int x = icon.width() + KIconOffset;
        const int valueWidth = _valueMetrics.horizontalAdvance(value);

        // The shadow goes first, one pixel higher, so that the white text covers all but its upper
        // edge. At height 144 the baselines are 135 and 136.
        painter.setPen(KShadow);
        painter.setFont(_valueFont);
        painter.drawText(x, height - KTextBaseline - 1, value);
        painter.setFont(_unitFont);
        painter.drawText(x + valueWidth, height - KTextBaseline - 1, unit);

        painter.setPen(Qt::white);
        painter.setFont(_valueFont);
        painter.drawText(x, height - KTextBaseline, value);
        painter.setFont(_unitFont);
        painter.drawText(x + valueWidth, height - KTextBaseline, unit);
    } else {
        // Such a highlight still gets the fade and the story mark. Its overlay is kept like
        // others, so the warning comes when it is composed, not at each paint.
        LOG_WARNING(QString("Unsupported tag type: %1").arg(type));
    }

    if (item.GetAddedToCurrentStory())
        painter.drawImage(KStoryMarkPosition, KStoryMarkPosition, sOverlayIconStoryHighlight);
    // The painter would otherwise be destroyed only after the return value is made, while still
    // active on the image.
    painter.end();
    return overlay;
}

// Uses the size the item reports and needs no decoded picture. An invalid index yields the margins
// alone, which is 0 x 0 while _margin is 0.
QSize HighlightThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    QSize thumbnail(0, 0);
    if (index.isValid() && index.model())
        thumbnail = index.model()->data(index, Qt::DisplayRole).value<HighlightsModelItem>().GetThumbnailSize();
    return thumbnail + QSize(2 * _margin, 2 * _margin);
}

} // namespace Varnesk
