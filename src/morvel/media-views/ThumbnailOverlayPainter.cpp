/*
 * Draws the marks of one thumbnail onto an image in two stages. The gradient and the icons are
 * painted at once, while each text is laid out, given its position and queued in _texts until
 * ApplyTextOverlay draws the queue. The gradient therefore has to come before the icons, which it
 * would darken otherwise, and ApplyTextOverlay has to run before the painter ends, since the
 * destructor draws nothing. BandHeight works out ahead how tall a target must be, and
 * TextsFitTarget checks the queued lines against the actual one.
 */
#include "ThumbnailOverlayPainter.h"

#include "MorvelUtils.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Varnesk {

namespace {

// The drawing calls and BandHeight share the heights and baselines below, so a changed position
// changes the computed band with it.
constexpr int KGradientHeight = 54;
constexpr int KDateShadowAlpha = 76;
constexpr int KNumberShadowAlpha = 63;
// Baselines, counted up from the bottom edge, and left edges of the texts.
constexpr int KDateBaseline = 32;
constexpr int KNumberBaseline = 8;
constexpr int KDateLeft = 8;
constexpr int KDurationLeft = 44;
constexpr int KTypeIconLeft = 8;
constexpr int KHighlightsIconRight = 8;
constexpr int KHighlightsIconBottom = 4;
constexpr int KHighlightsTextGap = 12; // from the count's end to the right edge, beside the icon's width
constexpr int KShadowRise = 1;
// What anti-aliasing and hinting may add to a glyph's outline, in pixels.
constexpr int KGlyphBleed = 2;
// Layouts of recurring texts kept, over all fonts.
constexpr int KRecurringLayoutsKept = 256;

} // namespace

// Painting on the target begins here and both pointers are only kept, so the image and the layouts
// must outlive the painter.
ThumbnailOverlayPainter::ThumbnailOverlayPainter(QImage* target, ThumbnailTextLayouts* layouts)
    : QPainter(target)
    , _target(target)
    , _layouts(layouts)
{
}

ThumbnailOverlayPainter::~ThumbnailOverlayPainter() = default;

void ThumbnailOverlayPainter::DrawGradient()
{
    const int w = _target->width();
    const int h = _target->height();
    // The ramp spans the band's first to last row: 90 to 143 on a target 144 high. On a target
    // lower than the band it starts at a negative y and is clipped, which leaves the remaining
    // rows their colours.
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
    drawImage(KTypeIconLeft, _target->height() - icon.height(), icon);
}

// The marker has its own font, so it is queued as a second text that starts where `metrics` says
// the first one ends: `metrics` must belong to `font`. At 15:05 the first text ends in 3:05.
void ThumbnailOverlayPainter::DrawDateTime(const QDateTime& dateTime, const QFont& font, const QFontMetrics& metrics,
                                           const QFont& smallFont)
{
    // "h" counts the 12-hour clock only when the format has an am/pm marker.
    const QString text = MorvelUtils::ShownDateTime(dateTime, "MMM dd, ").toUpper()
                         + MorvelUtils::ShownDateTime(dateTime, "h:mm ap").section(QLatin1Char(' '), 0, 0);
    const QString marker = MorvelUtils::ShownDateTime(dateTime, "ap");
    const int baseline = _target->height() - KDateBaseline;
    DrawShadowedText(KDateLeft, baseline, text, font, KDateShadowAlpha, false);
    DrawShadowedText(KDateLeft + metrics.horizontalAdvance(text), baseline, marker, smallFont, KDateShadowAlpha,
                     true);
}

void ThumbnailOverlayPainter::DrawDuration(quint64 seconds, const QFont& font, const QFontMetrics& metrics,
                                           const QFont& unitFont)
{
    QString value;
    QString unit;
    MorvelUtils::FormatDurationTime(seconds, value, unit);
    const int baseline = _target->height() - KNumberBaseline;
    DrawShadowedText(KDurationLeft, baseline, value, font, KNumberShadowAlpha, false);
    DrawShadowedText(KDurationLeft + metrics.horizontalAdvance(value), baseline, unit, unitFont, KNumberShadowAlpha,
                     true);
}

void ThumbnailOverlayPainter::DrawHighlightsCount(quint64 count, const QImage& icon, const QFont& font,
                                                  const QFontMetrics& metrics)
{
    DrawHighlightsCountText(count, icon.width(), font, metrics);
    DrawHighlightsIcon(icon);
}

// Right-aligned: the start moves left as the number grows. With a target 256 wide, a count 10 wide
// and an icon 16 wide, the text runs from 218 to 228 and the icon starts at 232. The width is
// passed in so that the text can be drawn without the icon.
void ThumbnailOverlayPainter::DrawHighlightsCountText(quint64 count, int iconWidth, const QFont& font,
                                                      const QFontMetrics& metrics)
{
    const QString text = QString::number(count);
    DrawShadowedText(_target->width() - metrics.horizontalAdvance(text) - iconWidth - KHighlightsTextGap,
                     _target->height() - KNumberBaseline, text, font, KNumberShadowAlpha, true);
}

void ThumbnailOverlayPainter::DrawHighlightsIcon(const QImage& icon)
{
    if (icon.isNull())
        return;
    drawImage(_target->width() - icon.width() - KHighlightsIconRight,
              _target->height() - icon.height() - KHighlightsIconBottom, icon);
}

void ThumbnailOverlayPainter::ApplyTextOverlay()
{
    if (!isActive()) {
        // Nothing can be drawn any more, so the queued texts are dropped.
        _texts.clear();
        return;
    }
    setRenderHint(QPainter::TextAntialiasing);
    const QColor white(Qt::white);
    for (const ShadowedText& text : qAsConst(_texts)) {
        setPen(QColor(0, 0, 0, text.shadowAlpha));
        text.layout->draw(this, text.origin - QPointF(0, KShadowRise));
        setPen(white);
        text.layout->draw(this, text.origin);
    }
    // Emptied so that a second call does not draw the same texts over themselves.
    _texts.clear();
}

// Reads the queue, so it has to be asked before ApplyTextOverlay empties it; an empty queue fits.
bool ThumbnailOverlayPainter::TextsFitTarget() const
{
    for (const ShadowedText& text : _texts) {
        const QTextLine line = text.layout->lineAt(0);
        // The origin is the line's top, one ascent above the baseline. With the baseline at 22, an
        // ascent of 15 and a descent of 4, 7 - 1 - 4 - 2 gives 0 and just fits.
        if (text.origin.y() - KShadowRise - line.descent() - KGlyphBleed < 0)
            return false;
    }
    return true;
}

int ThumbnailOverlayPainter::BandHeight(const QFont& dateFont, const QFont& smallDateFont, const QFont& numberFont,
                                        const QFont& unitFont, int typeIconHeight, int highlightsIconHeight)
{
    // Fonts resolve for the device they draw on; the overlay is an image.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Rows needed above the bottom edge for a line on this baseline. An ascent of 15 and a descent
    // of 4 on the date's baseline need 32 + 1 + 19 + 2 = 54. Rounding up keeps a fractional height
    // from losing a row.
    auto reach = [&probe](const QFont& font, int baseline) {
        const QFontMetricsF metrics(font, &probe);
        return baseline + KShadowRise + int(std::ceil(metrics.ascent() + metrics.descent())) + KGlyphBleed;
    };
    return std::max({KGradientHeight, reach(dateFont, KDateBaseline), reach(smallDateFont, KDateBaseline),
                     reach(numberFont, KNumberBaseline), reach(unitFont, KNumberBaseline), typeIconHeight,
                     highlightsIconHeight + KHighlightsIconBottom});
}

void ThumbnailOverlayPainter::DrawShadowedText(int x, int baseline, const QString& text, const QFont& font,
                                               int shadowAlpha, bool recurring)
{
    if (!isActive() || text.isEmpty())
        return;
    ShadowedText shadowed;
    shadowed.layout = LayOut(text, font, recurring);
    if (shadowed.layout->lineCount() < 1)
        return;
    // A layout is drawn from its line's top, so the ascent is taken off to put the glyphs on the
    // baseline. Texts in different fonts line up this way.
    shadowed.origin = QPointF(x, baseline - shadowed.layout->lineAt(0).ascent());
    shadowed.shadowAlpha = shadowAlpha;
    _texts.append(shadowed);
}

QSharedPointer<const QTextLayout> ThumbnailOverlayPainter::LayOut(const QString& text, const QFont& font,
                                                                  bool recurring) const
{
    const bool keep = recurring && _layouts;
    QString key;
    if (keep) {
        // The resolution is part of the key because a layout made for one is the wrong size at
        // another.
        key = font.key() + QLatin1Char('\n') + QString::number(_target->logicalDpiY()) + QLatin1Char('\n') + text;
        const auto found = _layouts->constFind(key);
        if (found != _layouts->constEnd())
            return found.value();
    }
    // One line, laid out once for both the shadow and the text, for the target's resolution.
    QSharedPointer<QTextLayout> layout(new QTextLayout(text, font, _target));
    // Keeps the shaped glyphs, so that drawing the shadow and then the text does not shape them
    // twice.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    if (keep) {
        // A full table is emptied whole before the new entry goes in. Texts already queued keep
        // their layouts alive through their shared pointers.
        if (_layouts->size() >= KRecurringLayoutsKept)
            _layouts->clear();
        _layouts->insert(key, layout);
    }
    return layout;
}

} // namespace Varnesk
