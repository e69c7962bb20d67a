/*
 * Draws one photo cell of the strip from the item the model returns. It prefers the item's own
 * scaled picture, then scales the media's thumbnail and stores it in the item, and falls back to
 * the placeholder. The placeholder is not stored, so a later repaint looks for the real thumbnail
 * again.
 */
#include "PhotoClusterListDelegate.h"

#include "Logger.h"
#include "MediaFileModelItem.h"
#include "Utils.h"

#include <QPainter>

namespace Varnesk {

namespace {

constexpr int KCellWidth = 96;
constexpr int KCellHeight = 72;
// A selected cell shows the thumbnail's top-left corner inside a frame.
constexpr int KSelectedWidth = 88;
// Leaves 4 pixels on each side of the 96 x 72 cell: 96 - 2 * 4 = 88 and 72 - 2 * 4 = 64.
constexpr int KSelectedHeight = 64;
const QColor KFrameColour(0x44, 0x44, 0x44);

} // namespace

PhotoClusterListDelegate::PhotoClusterListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QImage PhotoClusterListDelegate::GetDefaultThumbnail()
{
    // Built once at the first call; later calls return a QImage sharing the same pixels.
    static const QImage placeholder = Utils::CreateImage(KCellWidth, KCellHeight, Qt::darkGray);
    return placeholder;
}

void PhotoClusterListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    if (!index.isValid() || !index.model())
        return;
    MediaFileModelItem item = index.model()->data(index, Qt::DisplayRole).value<MediaFileModelItem>();
    const MediaFile media = item.GetMediaFile();
    if (media.GetType() != MFTPhoto) {
        LOG_TRACE("Only photo files are supported.");
        return;
    }

    // The view uses one painter for its cells, so the shifted origin and the pen must be undone by
    // restore.
    painter->save();
    painter->translate(option.rect.topLeft());

    // The item keeps the picture scaled to the cell; the media's own is the grids' size.
    QImage thumbnail = item.GetItemThumbnail();
    if (thumbnail.isNull()) {
        const QImage own = media.GetThumbnail();
        if (own.isNull()) {
            // Not cached: the real thumbnail is drawn once it is loaded.
            thumbnail = GetDefaultThumbnail();
        } else {
            // The aspect ratio is kept: 160 x 120 becomes 96 x 72.
            thumbnail = own.scaledToHeight(KCellHeight, Qt::SmoothTransformation);
            item.SetThumbnail(thumbnail);
        }
    }

    if (option.state & QStyle::State_Selected) {
        // A 96 x 72 thumbnail becomes 88 x 66 here, and the copy cuts off the last 2 pixel rows.
        const QImage inner = thumbnail.scaledToWidth(KSelectedWidth, Qt::SmoothTransformation)
                                 .copy(0, 0, KSelectedWidth, KSelectedHeight);
        painter->setPen(QPen(KFrameColour, 2));
        // The 2-pixel pen covers the cell's outermost pixels, 0-1 and 94-95 across, which leaves a
        // 2-pixel gap around the picture at 4-91.
        painter->drawRect(QRect(QPoint(1, 1), QPoint(94, 70)));
        painter->drawImage(4, 4, inner);
    } else {
        painter->drawImage(0, 0, thumbnail);
    }
    painter->restore();
}

QSize PhotoClusterListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(KCellWidth, KCellHeight);
}

} // namespace Varnesk
