#pragma once

// The skin library's public enumerations and geometry records. Every value is a 32-bit
// number; the overlay kinds and corners are stored in the library's story tables and the
// skin-item values are what the items keep, so no number may ever change.

namespace KVSkinLib {

// The kinds of overlay; valid overlays are 1 to 8.
enum OverlayType {
    OTNone = 0,
    OTSpeed = 1,
    OTGForce = 2,
    OTAltitude = 3,
    OTHeartRate = 4,
    OT3DGForce = 5,
    OTGpsTrace = 6,
    OTGroup = 7, // several overlays drawn side by side; the members are listed with it
    OTGroupBackground = 8,
    OTCount = 9 // number of values, not an overlay
};

// The corner of the video an overlay is anchored to. The built-in skins are laid out for
// BottomLeft.
enum OriginSource { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

// The units every skin shows; the distance-unit setting uses the same numbers.
enum MetricSystem { MSMetric = 0, MSImperial = 1, MSNauticalMetric = 2, MSNauticalImperial = 3 };

// Unit of an authored length: "px" or "%".
enum UnitType { UTPixels = 0, UTPercent = 1 };

// How an item sits on its placed point: "origin" or "center".
enum SkinItemAlignment { SIAOrigin = 0, SIACenter = 1 };

// Where a bar grows from: "center" or "bottom".
enum SkinItemScale { SISCenter = 0, SISBottom = 1 };

// The axis a bar grows along: "x", "y", "both"; SAInvalid for any other token.
enum ScaleAxis { SAInvalid = -1, SAX = 0, SAY = 1, SABoth = 2 };

// The sensor value an item shows. The gaps are numbers no skin file produces.
enum ControlType {
    CT_None = 0,
    CT_Speed = 1,
    CT_MaxSpeed = 2,
    CT_Altitude = 5,
    CT_GpsTime = 10,
    CT_AntHeartBeatRate = 12,
    CT_GyroX = 18,
    CT_GyroY = 19,
    CT_GyroZ = 20,
    CT_AccelerationX = 21,
    CT_AccelerationY = 22,
    CT_AccelerationZ = 23,
    CT_GForce = 24,
    CT_Pressure = 25,
    CT_Temperature = 26,
    CT_PersonName = 27,
    CT_3DGForce = 28,
    CT_TrailBlazer = 29
};

// Authored position of an item.
struct SkinItemPosition
{
    double x = 0;
    double y = 0;
    UnitType xUnit = UTPixels;
    UnitType yUnit = UTPixels;
};

// Authored size of an item; a negative length is derived from the other one and the
// item's aspect ratio.
struct SkinItemSize
{
    double width = 0;
    double height = 0;
    UnitType widthUnit = UTPixels;
    UnitType heightUnit = UTPixels;
};

} // namespace KVSkinLib
