/*
 * Maps a highlight type to its icon, with the images held in static members. The first request
 * loads the whole set from the program's resources, and later ones return the stored image, whose
 * pixels QImage shares until one copy is modified.
 */
#include "HighlightUtils.h"

#include "Logger.h"

namespace Varnesk {

bool HighlightUtils::sIconsLoaded = false;
QImage HighlightUtils::sIconHighlight;
QImage HighlightUtils::sIconMaxSpeed;
QImage HighlightUtils::sIconMaxHr;
QImage HighlightUtils::sIconMaxDcl;
QImage HighlightUtils::sIconMaxAcl;
QImage HighlightUtils::sIconMaxVertSpeed;
QImage HighlightUtils::sIconMaxRotation;
QImage HighlightUtils::sIconMaxGForce;

HighlightUtils::HighlightUtils()
{
}

void HighlightUtils::LoadIcons()
{
    // One attempt only: a picture that does not load stays null.
    sIconsLoaded = true;
    const QString folder = ":/highlights/resources/highlights/";
    sIconHighlight.load(folder + "ic_player_highlight_manual.png");
    sIconMaxSpeed.load(folder + "ic_player_highlight_maxspeed.png");
    sIconMaxHr.load(folder + "ic_player_highlight_maxheartrate.png");
    sIconMaxDcl.load(folder + "ic_player_highlight_maxdec.png");
    sIconMaxAcl.load(folder + "ic_player_highlight_maxacc.png");
    sIconMaxVertSpeed.load(folder + "ic_player_highlight_maxverticalspeed.png");
    sIconMaxRotation.load(folder + "ic_player_highlight_maxrates.png");
    sIconMaxGForce.load(folder + "ic_player_highlight_maxgforce.png");
}

QImage HighlightUtils::GetHighlightIcon(HighlightType type)
{
    if (!sIconsLoaded)
        LoadIcons();

    // Switched as an int because the values 1 and 3 are given as plain numbers; they share the
    // manual highlight's icon.
    switch (int(type)) {
    case 1:
    case HTManual:
    case 3:
        return sIconHighlight;
    case HTMaxSpeed:
        return sIconMaxSpeed;
    case HTMaxHeartRate:
        return sIconMaxHr;
    case HTMaxDeceleration:
        return sIconMaxDcl;
    case HTMaxAcceleration:
        return sIconMaxAcl;
    case HTMaxVerticalSpeed:
        return sIconMaxVertSpeed;
    case HTMaxRotation:
        return sIconMaxRotation;
    case HTMaxGForce:
        return sIconMaxGForce;
    // The null image is a valid answer: HighlightIcon tests for it and draws its disc without a
    // glyph.
    default:
        LOG_WARNING(QString("Unsupported tag type: %1").arg(int(type)));
        return QImage();
    }
}

} // namespace Varnesk
