#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QStyledItemDelegate>

namespace Varnesk {

class HighlightsModelItem;

// Paints the cells of the highlight lists: the highlight's thumbnail, its overlay (bottom
// fade, type icon, duration, story mark) and the selection mark. An overlay shows nothing of
// its own highlight but these, so rows keep none: the overlays drawn lately are kept once,
// for every list, by what they show. The shared pictures are loaded by the first delegate and
// kept for the process's life. GUI thread only.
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

    // The overlay of the row's highlight over a thumbnail of that size: the one the row was
    // given, else the one every row that shows the same shares, drawn now if none is kept.
    QImage Overlay(const HighlightsModelItem& item, const QSize& thumbnailSize) const;

    // Upper bound of the shared overlays, in kilobytes (about a hundred of 144 x 144).
    static const int KOverlaysKeptKb;

private:
    static void InitStaticImageResources();
    // The transparent picture drawn over the thumbnail; w x h is the thumbnail's size.
    QImage ComposeOverlay(const HighlightsModelItem& item, int width, int height) const;

    int _margin;
    QFont _valueFont;
    QFont _unitFont;
    QFontMetrics _valueMetrics;
};

} // namespace Varnesk
