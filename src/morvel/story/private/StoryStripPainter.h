#pragma once

#include "StoryStrip.h"

#include <QFont>
#include <QStringList>

class QImage;
class QPainter;
class QRect;
class QSize;
class QString;

namespace Varnesk {

// How the story strip draws its parts: the time ruler, the items with their thumbnails,
// borders and trim handles, the soundtrack row, the add-highlights button and the play
// indicator. Every value drawn comes from the arguments; drawing changes no state.
class StoryStripPainter
{
public:
    // The ruler's ticks and labels over the exposed columns.
    static void DrawTimeline(QPainter& painter, const QRect& exposed, const QFont& font);
    // The grey background behind a selected or hovered item, up into the ruler's gap.
    static void DrawItemBackground(QPainter& painter, const QRect& itemRect);
    // The outro's ground (the colour of its picture's corner) with the program's name on it,
    // whole, and its grey border.
    static void DrawOutroItem(QPainter& painter, const StoryStrip::OutroItem& item);

    // The outro's name laid out to fit `room`: on one line at the largest size that holds it,
    // else word by word on more lines, down to a smallest size; only a word wider than the
    // room at that size is elided.
    struct FittedLabel
    {
        QFont font;
        QStringList lines;
    };
    static FittedLabel FitOutroLabel(const QFont& base, const QSize& room);
    static QString OutroLabel();
    // A highlight's thumbnails and border in its type's colour; a selected one gets its trim
    // handles, drawn as arrows while edited.
    static void DrawHighlightItem(QPainter& painter, bool edited, const StoryStrip::HighlightItem& item,
                                  bool selected);
    // An item whose video cannot be reached: grey with the film icon, the given label and the
    // video's name and folder; a selected one gets a white border.
    static void DrawOfflineItem(QPainter& painter, const StoryStrip::HighlightItem& item, bool selected,
                                const QImage& icon, const QString& label);
    static void DrawSoundtrackRow(QPainter& painter, const QRect& exposed, bool hovered, const QImage& icon,
                                  const QFont& font, const QString& text);
    static void DrawAddHighlightsButton(QPainter& painter, const QRect& exposed, const QRect& button);
    static void DrawPlayIndicator(QPainter& painter, int x);
};

} // namespace Varnesk
