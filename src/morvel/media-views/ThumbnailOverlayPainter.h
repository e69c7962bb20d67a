#pragma once

#include <QHash>
#include <QPainter>
#include <QPointF>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class QDateTime;
class QTextLayout;

namespace Varnesk {

// Layouts of the short texts that come back on most thumbnails (units, am/pm, highlight
// counts) by font, resolution and text: kept by what draws many overlays and lent to each
// painter. Main thread only.
using ThumbnailTextLayouts = QHash<QString, QSharedPointer<const QTextLayout>>;

// Draws the overlay of one thumbnail: the dark gradient along the bottom edge and the icons
// go straight onto the target image; the texts are laid out when drawn and kept, and
// ApplyTextOverlay() puts them over the target as the last drawing call, so they lie above
// the icons whatever the order of the calls. Every position counts from the target's bottom
// edge: a target that holds only a bottom band of the thumbnail gets the same pixels as that
// band of a full-size one. Lives for one overlay.
class ThumbnailOverlayPainter : public QPainter
{
public:
    // `layouts`, when given, keeps the layouts of recurring texts for the next painters.
    explicit ThumbnailOverlayPainter(QImage* target, ThumbnailTextLayouts* layouts = nullptr);
    ~ThumbnailOverlayPainter();

    void DrawGradient();
    // A null icon draws nothing.
    void DrawMediaTypeImage(const QImage& icon);
    void DrawDateTime(const QDateTime& dateTime, const QFont& font, const QFontMetrics& metrics,
                      const QFont& smallFont);
    void DrawDuration(quint64 seconds, const QFont& font, const QFontMetrics& metrics, const QFont& unitFont);
    // The count's text and the icon right of it; the two calls below draw one each.
    void DrawHighlightsCount(quint64 count, const QImage& icon, const QFont& font, const QFontMetrics& metrics);
    void DrawHighlightsCountText(quint64 count, int iconWidth, const QFont& font, const QFontMetrics& metrics);
    void DrawHighlightsIcon(const QImage& icon);
    void ApplyTextOverlay();

    // Whether the texts drawn and not yet applied keep below the target's top edge: each
    // leaves its line's full height (ascent and descent, room for marks over capitals and
    // for anti-aliasing) above its shadow's baseline. Counts the fonts that stood in for
    // characters the given font lacks.
    bool TextsFitTarget() const;

    // The height of the bottom band that holds all the painter draws with these fonts and
    // icons on a target image, by the rule of TextsFitTarget(): above it an overlay stays
    // transparent.
    static int BandHeight(const QFont& dateFont, const QFont& smallDateFont, const QFont& numberFont,
                          const QFont& unitFont, int typeIconHeight, int highlightsIconHeight);

private:
    // One text laid out: drawn as a shadow one pixel higher, then in white.
    struct ShadowedText
    {
        QSharedPointer<const QTextLayout> layout; // one line
        QPointF origin;                           // of the line: its baseline lies one ascent below
        int shadowAlpha = 0;
    };

    // `recurring` marks the short texts that come back on most thumbnails (units, am/pm,
    // highlight counts): their layouts go to the kept layouts.
    void DrawShadowedText(int x, int baseline, const QString& text, const QFont& font, int shadowAlpha,
                          bool recurring);
    QSharedPointer<const QTextLayout> LayOut(const QString& text, const QFont& font, bool recurring) const;

    QImage* _target;
    ThumbnailTextLayouts* _layouts; // not owned; may be null
    QVector<ShadowedText> _texts;
};

} // namespace Varnesk
