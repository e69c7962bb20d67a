/*
 * Paints the parts of the story strip: the time ruler, the highlight, offline and outro items, the
 * soundtrack row, the add button and the play indicator. The functions take the rectangles and
 * thumbnail slots that the layout prepared and decide only how they look. They work through the
 * caller's QPainter, and several leave their pen, brush or font set on it, so a caller should not
 * count on the earlier settings. The outro and offline items derive their text from the font the
 * painter has at that moment.
 */
#include "StoryStripPainter.h"

#include "KVTag.h"
#include "StoryStripGeometry.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

namespace Varnesk {

using namespace StoryStripGeometry;

namespace {
// The outro's name: inside the item's border, between these pixel sizes.
constexpr int KOutroLabelMargin = 4;
constexpr int KOutroLabelLargestPx = 11;
constexpr int KOutroLabelSmallestPx = 7;

// Takes cap and join before the style, unlike QPen's own constructor, so that solid lines can
// leave the style out.
QPen StrokePen(const QColor& colour, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join,
               Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(QBrush(colour), width, style, cap, join);
    return pen;
}

// Draws the part of a 72 px tile that lies inside clip, unscaled.
void DrawClippedTile(QPainter& painter, const QImage& image, const QRect& tile, const QRect& clip)
{
    const QRect visible = tile.intersected(clip);
    if (visible.isEmpty() || image.isNull())
        return;
    // Source and target have the same size, so nothing is scaled. The source row is fixed at 0,
    // which requires tile and clip to share their top edge. A tile starting 48 px before the clip
    // shows its columns from 48 on.
    const QRect source(visible.left() - tile.left(), 0, visible.width(), visible.height());
    painter.drawImage(visible.topLeft(), image, source);
}
} // namespace

// Draws a short tick for each second and, at every fifth, a label in its place, limited to the
// exposed part.
void StoryStripPainter::DrawTimeline(QPainter& painter, const QRect& exposed, const QFont& font)
{
    painter.setFont(font);
    painter.setPen(QColor(0xCC, 0xCC, 0xCC));
    // The first second is the one at or before the left edge, never below 0. The last does not
    // subtract the origin and so lies past the right edge, which lets a label centred beyond it
    // still show its left half. For 240 to 600 the seconds run from 8 (x 232) to 25 (x 640).
    const int first = qMax(0, (exposed.left() - KTimeOrigin) / 24);
    const int last = exposed.right() / 24;
    const QFontMetrics metrics(font);
    for (int s = first; s <= last; ++s) {
        const int x = KTimeOrigin + 24 * s;
        if (s % 5 != 0) {
            painter.drawLine(x, 26, x, 30);
        } else {
            const QString label = QString::number(double(s), 'f', 1) + "s";
            const int tw = metrics.horizontalAdvance(label);
            painter.drawText(QRect(x - tw / 2, 0, tw, 34), Qt::AlignHCenter | Qt::AlignBottom, label);
        }
    }
}

void StoryStripPainter::DrawItemBackground(QPainter& painter, const QRect& itemRect)
{
    const QRect& r = itemRect;
    // Reaches 12 px above the item, to y 42, where the timeline's band has just ended.
    painter.fillRect(QRect(QPoint(r.left(), r.top() - 12), r.bottomRight()), QColor(0x55, 0x55, 0x55));
}

// Fills the ground, centres the fitted label on it and draws the border last, so that it stays on
// top.
void StoryStripPainter::DrawOutroItem(QPainter& painter, const StoryStrip::OutroItem& item)
{
    const QRect& r = item.rect;
    // The picture is wider than a short outro's item: its ground fills the item and the name
    // is set anew to fit, never cut at the item's edge.
    const QColor ground = item.image.isNull() ? QColor(0x14, 0x16, 0x1B) : item.image.pixelColor(0, 0);
    painter.fillRect(r, ground);

    QFont base = painter.font();
    base.setBold(true);
    const QRect room = r.adjusted(KOutroLabelMargin, KOutroLabelMargin, -KOutroLabelMargin, -KOutroLabelMargin);
    const FittedLabel label = FitOutroLabel(base, room.size());
    painter.save();
    painter.setFont(label.font);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(label.font);
    const int lineHeight = metrics.height();
    // Centres the lines as a block: three lines of 14 px in a room 64 px high start 11 px below
    // its top.
    int y = room.top() + (room.height() - lineHeight * label.lines.size()) / 2;
    for (const QString& line : label.lines) {
        painter.drawText(QRect(room.left(), y, room.width(), lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
    painter.restore();

    painter.setPen(StrokePen(QColor(0xA1, 0xA1, 0xA1), 2, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A 2 px pen is centred on its path; drawing one pixel further in keeps the whole border
    // inside the item.
    painter.drawRect(r.adjusted(1, 1, -1, -1));
}

QString StoryStripPainter::OutroLabel()
{
    return QStringLiteral("KORVANE OSTREL MORVEL");
}

// Tries sizes from 11 down to 7 px, filling lines word by word, and returns the first at which
// each word fits the width and the lines fit the height. Words are not broken. If no size fits,
// font and lines of the smallest remain in fitted and are shortened below.
StoryStripPainter::FittedLabel StoryStripPainter::FitOutroLabel(const QFont& base, const QSize& room)
{
    const QStringList words = OutroLabel().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    FittedLabel fitted;
    fitted.font = base;
    for (int pixels = KOutroLabelLargestPx; pixels >= KOutroLabelSmallestPx; --pixels) {
        fitted.font.setPixelSize(pixels);
        const QFontMetrics metrics(fitted.font);
        // Words joined on a line while they fit.
        QStringList lines;
        bool wordTooWide = false;
        for (const QString& word : words) {
            wordTooWide = wordTooWide || metrics.horizontalAdvance(word) > room.width();
            const QString joined = lines.isEmpty() ? word : lines.last() + QLatin1Char(' ') + word;
            if (!lines.isEmpty() && metrics.horizontalAdvance(joined) <= room.width())
                lines.last() = joined;
            else
                lines.append(word);
        }
        fitted.lines = lines;
        if (!wordTooWide && metrics.height() * lines.size() <= room.height())
            return fitted;
    }
    // Not even the smallest size holds every word: what does not fit ends in an ellipsis.
    const QFontMetrics metrics(fitted.font);
    // Both lower bounds of 1 matter: one prevents a division by zero, the other keeps a line even
    // in a room lower than the text.
    const int rows = std::max(1, room.height() / std::max(1, metrics.height()));
    if (fitted.lines.size() > rows) {
        QStringList kept = fitted.lines.mid(0, rows);
        // Surplus lines are joined to the last kept one instead of being dropped, so that the
        // ellipsis shows that something is missing. Three lines in two rows become the first, and
        // the second and third together.
        kept.last() = kept.last() + QLatin1Char(' ') + fitted.lines.mid(rows).join(QLatin1Char(' '));
        fitted.lines = kept;
    }
    for (QString& line : fitted.lines)
        line = metrics.elidedText(line, Qt::ElideRight, room.width());
    return fitted;
}

// Thumbnails go first, then the border, then the handles of a selected item. A slot without an
// image paints nothing, so what was drawn beneath shows through.
void StoryStripPainter::DrawHighlightItem(QPainter& painter, bool edited, const StoryStrip::HighlightItem& item,
                                          bool selected)
{
    const QRect& r = item.rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right();
    for (int k = 0; k < item.images.size(); ++k) {
        // The offset shifts the row of tiles left, matching the slots that a trim of the left edge
        // has prepended; what sticks out is clipped.
        const QRect tile(x1 - item.thumbnailOffset + 72 * k, y1, 72, 72);
        if (tile.intersects(r))
            DrawClippedTile(painter, item.images[k].image, tile, r);
    }
    // The type is stored as a signed 16 bit value; going back through quint16 restores values
    // above 32767, which would otherwise be negative.
    const QColor c = KVTag::GetHighlightColour(HighlightType(quint16(item.highlightType)), selected);
    painter.setPen(StrokePen(c, 2, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    if (!selected)
        return;
    painter.save();
    painter.setPen(StrokePen(c, 2, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(c);
    // The knobs are centred on x1 + 1 and x2 at half the item's height, with a radius of 6.
    // EditHandleAndIndexFromPoint tests the same circles, so the two must change together.
    painter.drawEllipse(QRect(x1 - 5, y1 + 30, 12, 12));
    painter.drawEllipse(QRect(x2 - 6, y1 + 30, 12, 12));
    painter.setBrush(Qt::white);
    if (edited) {
        // During a trim the white dots give way to arrowheads that point outwards from each edge.
        const QPoint left[3] = {QPoint(x1 + 3, y1 + 31), QPoint(x1 + 3, y1 + 41), QPoint(x1 - 5, y1 + 36)};
        const QPoint right[3] = {QPoint(x2 - 2, y1 + 31), QPoint(x2 - 2, y1 + 41), QPoint(x2 + 6, y1 + 36)};
        painter.drawPolygon(left, 3, Qt::OddEvenFill);
        painter.drawPolygon(right, 3, Qt::OddEvenFill);
    } else {
        painter.drawEllipse(QRect(x1 - 2, y1 + 33, 6, 6));
        painter.drawEllipse(QRect(x2 - 3, y1 + 33, 6, 6));
    }
    painter.restore();
}

// Stands in for thumbnails with an icon and label, the file name and its folder. The clip keeps
// these inside the item; restore lifts it before the dashed border is drawn.
void StoryStripPainter::DrawOfflineItem(QPainter& painter, const StoryStrip::HighlightItem& item, bool selected,
                                        const QImage& icon, const QString& label)
{
    const QRect& r = item.rect;
    painter.save();
    painter.setClipRect(r);
    painter.fillRect(r, QColor(0x4A, 0x4A, 0x4A));
    if (!icon.isNull())
        painter.drawImage(QPoint(r.left() + 6, r.top() + 6), icon);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xCC, 0xCC, 0xCC));
    const QFontMetrics metrics(font);
    const int textLeft = r.left() + 6 + (icon.isNull() ? 0 : icon.width() + 4);
    painter.drawText(QRect(textLeft, r.top() + 6, r.right() - textLeft - 4, icon.isNull() ? 16 : icon.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(label, Qt::ElideRight, r.right() - textLeft - 4));
    font.setBold(false);
    painter.setFont(font);
    const QFontMetrics plain(font);
    const int width = r.width() - 12;
    // The name is shortened in the middle, which keeps its beginning and its extension, and the
    // folder below on the left, which keeps the innermost folders.
    painter.drawText(QRect(r.left() + 6, r.top() + 42, width, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     plain.elidedText(item.offlineName, Qt::ElideMiddle, width));
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawText(QRect(r.left() + 6, r.top() + 56, width, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     plain.elidedText(item.offlineFolder, Qt::ElideLeft, width));
    painter.restore();
    painter.setPen(StrokePen(selected ? QColor(Qt::white) : QColor(0x88, 0x88, 0x88), 2, Qt::FlatCap, Qt::MiterJoin,
                             Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
}

// Icon and text are placed from the left edge of exposed, not of the strip, so they stay in view
// when it is scrolled. The caller must therefore pass the full visible area, not just a part to
// repaint.
void StoryStripPainter::DrawSoundtrackRow(QPainter& painter, const QRect& exposed, bool hovered, const QImage& icon,
                                          const QFont& font, const QString& text)
{
    const int l = exposed.left();
    if (hovered)
        painter.fillRect(QRect(QPoint(l, 126), QPoint(exposed.right(), 165)), QColor(0x55, 0x55, 0x55));
    if (!icon.isNull())
        painter.drawImage(QPoint(l + (40 - icon.width()) / 2, 126 + (40 - icon.height()) / 2), icon);
    painter.setPen(QColor(0xCC, 0xCC, 0xCC));
    painter.setFont(font);
    const int tw = QFontMetrics(font).horizontalAdvance(text);
    painter.drawText(QRect(l + 40, 126, tw + 24, 40), Qt::AlignCenter, text);
    painter.setPen(StrokePen(QColor(0x66, 0x66, 0x66), 1, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(l, 126, exposed.right() + 1, 126);
    painter.drawLine(l, 166, exposed.right() + 1, 166);
}

void StoryStripPainter::DrawAddHighlightsButton(QPainter& painter, const QRect& exposed, const QRect& button)
{
    if (!exposed.intersects(button))
        return;
    const QRect& b = button;
    const QColor grey(0xCC, 0xCC, 0xCC);
    painter.setPen(StrokePen(grey, 0.5, Qt::SquareCap, Qt::BevelJoin, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The half pixel shift runs the thin line through pixel centres and keeps it within the
    // button's rectangle.
    painter.drawRect(QRectF(b.left() + 0.5, b.top() + 0.5, b.width() - 1, b.height() - 1));
    painter.setPen(StrokePen(grey, 2, Qt::RoundCap, Qt::BevelJoin));
    const int cx = (b.left() + b.right()) / 2;
    const int cy = (b.top() + b.bottom()) / 2;
    painter.drawLine(cx - 8, cy, cx + 8, cy);
    painter.drawLine(cx, cy - 8, cx, cy + 8);
}

// The line starts at y 12, the centre of the round knob, and ends at the top of the soundtrack
// row. The transparent pen keeps an outline from being added to the knob.
void StoryStripPainter::DrawPlayIndicator(QPainter& painter, int x)
{
    const QColor grey(0xCC, 0xCC, 0xCC);
    painter.setPen(StrokePen(grey, 0.5, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(grey);
    painter.drawLine(x, 12, x, 126);
    painter.setPen(QPen(Qt::transparent));
    painter.drawEllipse(QRect(x - 6, 6, 12, 12));
}

} // namespace Varnesk
