#pragma once

#include "HighlightType.h"

#include <QImage>

namespace Varnesk {

// The round icon that tells a highlight's kind on the play bar: a white glyph on
// transparency, drawn on the disc in the kind's colour. Main thread only: the images are
// loaded on first use without a lock and kept until the program ends.
class HighlightUtils
{
public:
    HighlightUtils();

    // The 32 x 32 icon of the kind (shared pixels), or a null image with a warning for a
    // value without one.
    static QImage GetHighlightIcon(HighlightType type);

private:
    static void LoadIcons();

    static bool sIconsLoaded;
    static QImage sIconHighlight;
    static QImage sIconMaxSpeed;
    static QImage sIconMaxHr;
    static QImage sIconMaxDcl;
    static QImage sIconMaxAcl;
    static QImage sIconMaxVertSpeed;
    static QImage sIconMaxRotation;
    static QImage sIconMaxGForce;
};

} // namespace Varnesk
