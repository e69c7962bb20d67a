#pragma once

#include "BackgroundItem.h"
#include "BarItem.h"
#include "CamData.h"
#include "ImageItem.h"
#include "Needle.h"
#include "Skin.h"
#include "SkinPrivate.h"
#include "TextItem.h"
#include "WidgetItem.h"
#include "WidgetSetItem.h"

#include <QImage>
#include <QSharedPointer>

// Item trees of skins built in code through the setters a skin reader uses, with pictures
// drawn here, and the fonts the tests pin.
namespace SkinTestTrees {

using namespace KVSkinLib;

// Registers the Montserrat faces of the program's resources and makes MontserratRegular
// the application font (the unit texts); false when a face is missing.
bool PinFonts();
// The family of the value texts of the test skins.
extern const char* const KValueFamily;

// Lengths as a skin reader reads them: single-precision numbers.
inline double F(double value)
{
    return double(float(value));
}

SkinItemPosition Pos(double x, double y, UnitType xUnit = UTPercent, UnitType yUnit = UTPercent);
SkinItemSize Size(double width, double height, UnitType widthUnit = UTPercent, UnitType heightUnit = UTPercent);
// A group position that was not given.
SkinItemPosition NotGiven();

// A skin with one empty widget set; the skin object keeps the implementation alive.
struct Tree
{
    QSharedPointer<SkinPrivate> d;
    QSharedPointer<Skin> skin;
    QSharedPointer<WidgetSetItem> set;
};
Tree NewSkin();

// Adds a widget authored for a 1920 x 1080 frame, without group positions.
QSharedPointer<WidgetItem> AddWidget(const Tree& tree, OriginSource origin, const SkinItemPosition& position,
                                     const SkinItemSize& size);
// Places a drawing item in the widget, without group positions, and adds it.
template <class Item>
QSharedPointer<Item> AddItem(const QSharedPointer<WidgetItem>& widget, QSharedPointer<Item> item, OriginSource origin,
                             const SkinItemPosition& position, const SkinItemSize& size)
{
    item->SetOrigin(origin);
    item->SetPosition(position);
    item->SetSize(size);
    item->SetGroupBottomPosition(NotGiven());
    item->SetGroupTopPosition(NotGiven());
    widget->AddItem(item);
    return item;
}

// The right-aligned value text of the test gauges, with the unit at two thirds.
QSharedPointer<TextItem> NewValueText(ControlType control);

// Pictures: a dial ring, a needle pointing to 9 o'clock from its centre of rotation
// (100, 10) to its tip (0, 10), a fill sector and its mask, a column and its outline, and
// the 456 x 384 base of the 3D G-force indicator.
QImage DialPicture();
QImage NeedlePicture();
QImage FillPicture();
QImage FillMask();
QImage ColumnPicture();
QImage ColumnMask();
QImage IndicatorBase();

// The test gauges, laid out like the built-in ones at the bottom left of a 1920 x 1080
// frame (widget 5.62 %, 10 %, 21.124 % x 17.77777778 %): a band, a picture, a masked fill
// and a needle turning with the speed, the speed text.
Tree SpeedSkin();
// A band, a masked column growing with the altitude and the altitude text.
Tree AltitudeSkin();
// The G-force text on a band, a disc bar growing from its middle.
Tree GForceSkin();
// The 3D G-force indicator on its base picture.
Tree IndicatorSkin();
// A group background: one band.
Tree BackgroundSkin();

} // namespace SkinTestTrees
