#pragma once

#include <QImage>
#include <QStyledItemDelegate>

namespace Varnesk {

// Paints the cells of a photo series' strip: each photo's EXIF thumbnail 72 pixels high,
// framed when selected; a dark-grey placeholder until the thumbnail is loaded.
class PhotoClusterListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PhotoClusterListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Always 96 x 72.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The 96 x 72 placeholder.
    static QImage GetDefaultThumbnail();
};

} // namespace Varnesk
