#pragma once

#include <QPainter>
#include <QPixmap>

class QDateTime;

namespace Varnesk {

// Draws the overlay of one thumbnail: the dark gradient along the bottom edge and the icons
// go straight onto the target image, the texts onto a layer of their own that
// ApplyTextOverlay() puts over the target as the last drawing call. Lives for one overlay.
class ThumbnailOverlayPainter : public QPainter
{
public:
    explicit ThumbnailOverlayPainter(QImage* target);
    ~ThumbnailOverlayPainter();

    void DrawGradient();
    // A null icon draws nothing.
    void DrawMediaTypeImage(const QImage& icon);
    void DrawDateTime(const QDateTime& dateTime, const QFont& font, const QFontMetrics& metrics,
                      const QFont& smallFont);
    void DrawDuration(quint64 seconds, const QFont& font, const QFontMetrics& metrics, const QFont& unitFont);
    void DrawHighlightsCount(quint64 count, const QImage& icon, const QFont& font, const QFontMetrics& metrics);
    void ApplyTextOverlay();

private:
    // A text with its shadow one pixel higher, on the text layer.
    void DrawShadowedText(int x, int baseline, const QString& text, const QFont& font, int shadowAlpha);

    QImage* m_target;
    QPixmap m_textLayer;
    QPainter m_textPainter;
};

} // namespace Varnesk
