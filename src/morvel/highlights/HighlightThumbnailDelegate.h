#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QStyledItemDelegate>

namespace Varnesk {

class HighlightsModelItem;

// Paints the cells of the highlight lists: the highlight's thumbnail, the overlay cached in
// the row (bottom fade, type icon, duration, story mark) and the selection mark. The shared
// pictures are loaded by the first delegate and kept for the process's life. GUI thread only.
class HighlightThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit HighlightThumbnailDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's thumbnail size plus the margin on every side.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QImage sOverlaySelected;
    static QImage sOverlayIconHighlight;
    static QImage sOverlayIconMaxSpeed;
    static QImage sOverlayIconMaxHr;
    static QImage sOverlayIconMaxDcl;
    static QImage sOverlayIconMaxAcl;
    static QImage sOverlayIconMaxVertSpeed;
    static QImage sOverlayIconMaxRotation;
    static QImage sOverlayIconMaxGForce;
    static QImage sOverlayIconStoryHighlight;

private:
    static void InitStaticImageResources();
    // The transparent picture drawn over the thumbnail; w x h is the thumbnail's size.
    QImage ComposeOverlay(const HighlightsModelItem& item, int width, int height) const;

    int m_margin;
    QFont m_valueFont;
    QFont m_unitFont;
    QFontMetrics m_valueMetrics;
};

} // namespace Varnesk
