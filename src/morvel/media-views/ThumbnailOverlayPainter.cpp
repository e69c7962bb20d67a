#include "ThumbnailOverlayPainter.h"

#include "MorvelUtils.h"

#include <QDateTime>
#include <QLinearGradient>

namespace Varnesk {

namespace {

constexpr int KGradientHeight = 54;
constexpr int KDateShadowAlpha = 76;
constexpr int KNumberShadowAlpha = 63;

} // namespace

ThumbnailOverlayPainter::ThumbnailOverlayPainter(QImage* target)
    : QPainter(target)
    , m_target(target)
    , m_textLayer(target->size())
{
    m_textLayer.fill(Qt::transparent);
    m_textPainter.begin(&m_textLayer);
    m_textPainter.setRenderHint(QPainter::TextAntialiasing);
}

ThumbnailOverlayPainter::~ThumbnailOverlayPainter()
{
    if (m_textPainter.isActive())
        m_textPainter.end();
}

void ThumbnailOverlayPainter::DrawGradient()
{
    const int w = m_target->width();
    const int h = m_target->height();
    QLinearGradient gradient(0, h - KGradientHeight, 0, h - 1);
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(0.35, QColor(0, 0, 0, 63));
    gradient.setColorAt(1, QColor(0, 0, 0, 127));
    fillRect(QRect(QPoint(0, h - KGradientHeight), QPoint(w - 1, h - 1)), gradient);
}

void ThumbnailOverlayPainter::DrawMediaTypeImage(const QImage& icon)
{
    if (icon.isNull())
        return;
    drawImage(8, m_target->height() - icon.height(), icon);
}

void ThumbnailOverlayPainter::DrawDateTime(const QDateTime& dateTime, const QFont& font, const QFontMetrics& metrics,
                                           const QFont& smallFont)
{
    // "h" counts the 12-hour clock only when the format has an am/pm marker.
    const QString text =
        dateTime.toString("MMM dd, ").toUpper() + dateTime.toString("h:mm ap").section(QLatin1Char(' '), 0, 0);
    const QString marker = dateTime.toString("ap");
    const int baseline = m_target->height() - 32;
    DrawShadowedText(8, baseline, text, font, KDateShadowAlpha);
    DrawShadowedText(8 + metrics.horizontalAdvance(text), baseline, marker, smallFont, KDateShadowAlpha);
}

void ThumbnailOverlayPainter::DrawDuration(quint64 seconds, const QFont& font, const QFontMetrics& metrics,
                                           const QFont& unitFont)
{
    QString value;
    QString unit;
    MorvelUtils::FormatDurationTime(seconds, value, unit);
    const int baseline = m_target->height() - 8;
    DrawShadowedText(44, baseline, value, font, KNumberShadowAlpha);
    DrawShadowedText(44 + metrics.horizontalAdvance(value), baseline, unit, unitFont, KNumberShadowAlpha);
}

void ThumbnailOverlayPainter::DrawHighlightsCount(quint64 count, const QImage& icon, const QFont& font,
                                                  const QFontMetrics& metrics)
{
    const int w = m_target->width();
    const int h = m_target->height();
    const QString text = QString::number(count);
    DrawShadowedText(w - metrics.horizontalAdvance(text) - icon.width() - 12, h - 8, text, font, KNumberShadowAlpha);
    if (!icon.isNull())
        drawImage(w - icon.width() - 8, h - icon.height() - 4, icon);
}

void ThumbnailOverlayPainter::ApplyTextOverlay()
{
    if (m_textPainter.isActive())
        m_textPainter.end();
    drawPixmap(0, 0, m_textLayer);
}

void ThumbnailOverlayPainter::DrawShadowedText(int x, int baseline, const QString& text, const QFont& font,
                                               int shadowAlpha)
{
    if (!m_textPainter.isActive())
        return;
    m_textPainter.setFont(font);
    m_textPainter.setPen(QColor(0, 0, 0, shadowAlpha));
    m_textPainter.drawText(x, baseline - 1, text);
    m_textPainter.setPen(QColor(Qt::white));
    m_textPainter.drawText(x, baseline, text);
}

} // namespace Varnesk
