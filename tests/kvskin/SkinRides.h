#pragma once

#include "ActionData.h"
#include "Skin.h"
#include "VisualSkinItem.h"

#include <QImage>
#include <QSharedPointer>
#include <QStringList>

namespace SkinRides {

using namespace KVSkinLib;

// Registers the skin face from the skin library's resources and makes it the application
// font; false when it cannot be registered.
bool PinSkinFont();

// Sensor data parsed from records built here: every ride lasts 10 s with a fix every
// second. The caller owns the result.
// Eastward from 8.00 to 8.09 E near 47 N, slightly north, course 90 degrees.
Varnesk::ActionDataManager* StraightRide();
// Near 0 N 0 E, the fix lost from 4 s to 6 s (no quality, position 0, 0).
Varnesk::ActionDataManager* RideNearNullIsland();
// A ride that moves every gauge: speed, altitude, heart rate, acceleration, a curved track.
Varnesk::ActionDataManager* FixtureRide();

// A skin of one widget of that size at the top left holding only the item, filling it.
struct LoneTree
{
    QSharedPointer<Skin> skin;
    QSharedPointer<VisualSkinItem> item;
};
LoneTree LoneItem(const QSharedPointer<VisualSkinItem>& item, const QSizeF& size);

// "speed", "gforce", "altitude", "heartrate", "3dgforce", "trailblazer" or a group "group"
// of speed, G-force, altitude and heart rate; "group:" followed by kinds joined by ","
// names any other group (for example "group:1,3,4"). Null for any other name.
QSharedPointer<Skin> SkinByName(const QString& name);
// The names the references show.
QStringList ReferenceNames();

// The skin drawn at that corner of a frame of that size over a plain picture (or a
// transparent one), from the ride's values at the time, still.
QImage RenderFrame(const QSharedPointer<Skin>& skin, OriginSource corner, const QSize& size,
                   const Varnesk::ActionDataManager* ride, double seconds, bool plain = true);
// A reference frame: 1920 x 1080 over a plain picture, the ride at 3 s.
QImage ReferenceFrame(const QString& name, OriginSource corner, const Varnesk::ActionDataManager* ride);
// One built-in gauge on a transparent 1920 x 1080 frame.
QImage RenderOverlay(OverlayType type, OriginSource corner, const Varnesk::ActionDataManager* ride, double seconds);

} // namespace SkinRides
