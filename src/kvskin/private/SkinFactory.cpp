/*
 * Turns a skin's XML into a tree of widget sets, widgets and drawing items. ParseSkinFile goes
 * down through ParseWidgetSet and ParseWidget to ParseElement, which picks a parser by tag name;
 * ParseGeometry then adds the placement that widgets and drawing items share. Failure travels back
 * up the same path as null or false, so one rejected element ends the whole read. Softer mistakes,
 * such as an unknown control name or colour, are logged and replaced by a fallback. Besides
 * constant lookup tables, the state kept between calls is the locked cache of built-in pictures.
 */
#include "SkinFactory.h"

#include "BackgroundItem.h"
#include "BarItem.h"
#include "GpsTraceItem.h"
#include "HeartRateItem.h"
#include "ImageItem.h"
#include "Logger.h"
#include "Needle.h"
#include "SkinPrivate.h"
#include "TextItem.h"
#include "WidgetItem.h"
#include "WidgetSetItem.h"

#include <QCache>
#include <QColor>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>

namespace KVSkinLib {

namespace {

// An image path of a skin file: absolute paths (":" resources too) as they are, others
// inside the skin's folder.
QString ImagePath(const QString& path, const QDir& skinFolder)
{
    if (QDir::isAbsolutePath(path))
        return path;
    return skinFolder.path() + "/" + path;
}

// The built-in pictures (resources, which never change) decoded once per process and shared:
// every clip of an export, and every gauge of a player, loads the same few. At most this
// many kilobytes of them are kept.
constexpr int KBuiltInPicturesKb = 48 * 1024;

QImage DecodePicture(const QString& path)
{
    QImageReader reader(path);
    // The content decides the format, so a picture whose extension doesn't match its data can
    // still be decoded. A failed read gives a null image.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QImage LoadPicture(const QString& path)
{
    // Pictures from disk are decoded anew on each call, so a changed file shows at the next load;
    // just the paths starting with ":/" go through the cache.
    if (!path.startsWith(QLatin1String(":/")))
        return DecodePicture(path);
    static std::mutex mutex;
    // The cache's limit and the costs given at insert must use the same measure, here kilobytes.
    static QCache<QString, QImage> pictures(KBuiltInPicturesKb);
    // Decoded under the lock: skins made at the same time wait for one decode instead of
    // each doing its own.
    const std::lock_guard<std::mutex> lock(mutex);
    // The returned copy shares its pixels with the cached image and keeps them alive after the
    // cache drops the entry. It is made under the lock because a later insert may delete the
    // object behind this pointer.
    if (const QImage* picture = pictures.object(path))
        return *picture;
    const QImage picture = DecodePicture(path);
    // The cost is the decoded size, at least 1 so that tiny pictures count too. A 1920 by 1080
    // picture of 4 bytes a pixel costs 8100, so six of them fit into 49152 and a seventh pushes
    // out the least recently used. The cache owns the new QImage and deletes it at once if it
    // alone exceeds the limit, which is why the separate `picture` is returned. Failed reads
    // aren't kept and are tried again next time.
    if (!picture.isNull())
        pictures.insert(path, new QImage(picture), std::max(1, int(picture.sizeInBytes() / 1024)));
    return picture;
}

// Reads a picture attribute that must give a picture when present; false after the error.
bool ReadPicture(const QDomElement& element, const QString& name, const QDir& skinFolder, const char* failure,
                 QImage& picture)
{
    // An absent attribute counts as success and leaves `picture` as it was, so callers that can't
    // do without the picture must check for the attribute themselves.
    if (!element.hasAttribute(name))
        return true;
    const QString path = ImagePath(element.attribute(name), skinFolder);
    picture = LoadPicture(path);
    if (picture.isNull()) {
        LOG_ERROR(QString(failure).arg(path));
        return false;
    }
    return true;
}

// Gives a needle or a bar its picture, which it must have, and its mask; false after the error.
template <typename Item>
bool ReadPictureAndMask(const QDomElement& element, const QDir& skinFolder, const char* kind, Item& item)
{
    if (!element.hasAttribute("src")) {
        LOG_ERROR(QString("%1 doesn't have source image.").arg(kind));
        return false;
    }
    QImage picture, mask;
    if (!ReadPicture(element, "src", skinFolder, "Cannot load image '%1'", picture)
        || !ReadPicture(element, "mask", skinFolder, "Cannot load mask image '%1'", mask))
        return false;
    // The item is touched only after both reads succeeded. Without a mask attribute it gets a null
    // mask.
    item.SetImage(picture);
    item.SetMask(mask);
    return true;
}

// A number, or 0 when it is none.
double Number(const QDomElement& element, const QString& name, double absent)
{
    // `absent` covers just a missing attribute. Text that is no number reads as 0 instead:
    // maxValue="abc" gives 0, not the 100 that ParseNeedle passes as its default.
    return element.hasAttribute(name) ? element.attribute(name).toDouble() : absent;
}

// A length of a needle; a malformed one logs and leaves 0 px.
void NeedleLength(const QDomElement& element, const QString& name, double& value, UnitType& unit)
{
    value = 0;
    unit = UTPixels;
    if (!element.hasAttribute(name))
        return;
    const QString text = element.attribute(name);
    // Read into temporaries because StringToPositon may write before it fails: "abc%" would
    // otherwise leave the unit at percent instead of pixels.
    double read = 0;
    UnitType readUnit = UTPixels;
    if (SkinFactory::StringToPositon(text, read, readUnit)) {
        value = read;
        unit = readUnit;
    } else {
        LOG_ERROR(QString("Wrong value '%1' for %2").arg(text, name));
    }
}

// A colour name, or the error and false.
bool ReadColour(const QDomElement& element, QColor& colour)
{
    const QString text = element.attribute("color");
    // `colour` is written only after this check, so on failure the caller's value stands. Both
    // callers make sure first that the attribute is there.
    if (!QColor::isValidColor(text)) {
        LOG_ERROR(QString("Invalid color: %1").arg(text));
        return false;
    }
    colour.setNamedColor(text);
    return true;
}

VisualSkinItem* ParseImage(const QDomElement& element, const QDir& skinFolder)
{
    // Without a src the skin's folder serves as the path, which is then used just for the message
    // below.
    const QString path = element.hasAttribute("src") ? ImagePath(element.attribute("src"), skinFolder) : skinFolder.path();
    const QImage picture = element.hasAttribute("src") ? LoadPicture(path) : QImage();
    // A null picture is logged but still gives an item, so unlike a needle or a bar, an image
    // element doesn't reject the file over its picture.
    if (picture.isNull())
        LOG_ERROR(QString("Invalid image path: %1").arg(path));
    return new ImageItem(picture);
}

VisualSkinItem* ParseText(const QDomElement& element)
{
    auto* item = new TextItem(element.text());
    // This replaces the whole font, so it has to come before the weight below, which edits the
    // font the item already has.
    if (element.hasAttribute("fontFamily"))
        item->SetFont(QFont(element.attribute("fontFamily")));
    // Stays an invalid QColor when the attribute is absent or its text is no colour, and is handed
    // to the item like that.
    QColor colour;
    if (element.hasAttribute("color"))
        ReadColour(element, colour);
    item->SetColor(colour);
    // A format is taken only together with a control attribute; on other text it is skipped
    // without a message.
    if (element.hasAttribute("control") && element.hasAttribute("format"))
        item->SetFormat(element.attribute("format"));
    if (element.hasAttribute("align")) {
        static const QHash<QString, int> aligns{{"left", Qt::AlignLeft},
                                                {"center", Qt::AlignHCenter | Qt::AlignVCenter},
                                                {"right", Qt::AlignRight}};
        // Words must match exactly, so "Left" is unknown: it is logged and the item keeps the
        // alignment it had.
        const QString text = element.attribute("align");
        if (aligns.contains(text))
            item->SetAlign(aligns.value(text));
        else
            LOG_ERROR(QString("Unknown or not aligment type: %1").arg(text));
    }
    if (element.hasAttribute("weight")) {
        // The attribute holds a single word, so bold and italic can't be combined here. An unknown
        // word is logged and the font is set back unchanged.
        const QString text = element.attribute("weight");
        QFont font = item->GetFont();
        if (text == "bold")
            font.setWeight(QFont::Bold);
        else if (text == "italic")
            font.setItalic(true);
        else if (text != "normal")
            LOG_ERROR(QString("Unknown or not font weight type: %1").arg(text));
        item->SetFont(font);
    }
    if (element.hasAttribute("prefix"))
        item->SetPrefix(element.attribute("prefix"));
    double height = 100;
    UnitType unit = UTPercent;
    if (element.hasAttribute("unitHeight") && !SkinFactory::StringToPositon(element.attribute("unitHeight"), height, unit)) {
        // StringToPositon can fail after writing: "abcpx" leaves 0 pixels behind. Both values
        // therefore have to be put back to the default of 100%.
        height = 100;
        unit = UTPercent;
    }
    item->SetUnitHeight(height, unit);
    return item;
}

VisualSkinItem* ParseNeedle(const QDomElement& element, const QDir& skinFolder)
{
    // Held by a unique_ptr so that the early return below frees the needle; release passes it to
    // the caller at the end.
    std::unique_ptr<Needle> item(new Needle);
    item->SetAngles(Number(element, "startAngle", 0), Number(element, "spanAngle", 180));
    const double maxValue = Number(element, "maxValue", 100);
    item->SetRange(Number(element, "minValue", 0), maxValue);
    double cx, cy, px, py;
    UnitType cxUnit, cyUnit, pxUnit, pyUnit;
    NeedleLength(element, "centerOfRotationX", cx, cxUnit);
    NeedleLength(element, "centerOfRotationY", cy, cyUnit);
    NeedleLength(element, "pinPointX", px, pxUnit);
    NeedleLength(element, "pinPointY", py, pyUnit);
    item->SetCenterOfRotation(cx, cxUnit, cy, cyUnit);
    item->SetPinPoint(px, pxUnit, py, pyUnit);
    if (!ReadPictureAndMask(element, skinFolder, "Needle", *item))
        return nullptr;
    // 1 stands for "ccw" and 0 for "cw". An absent attribute gives 1, and so does an unknown word
    // after its message.
    int direction = 1;
    if (element.hasAttribute("direction")) {
        const QString text = element.attribute("direction");
        if (text == "cw")
            direction = 0;
        else if (text != "ccw")
            LOG_ERROR(QString("Invalid value for direction attribute: %1").arg(text));
    }
    item->SetDirection(direction);
    return item.release();
}

VisualSkinItem* ParseBackground(const QDomElement& element)
{
    auto* item = new BackgroundItem;
    QColor colour(Qt::white);
    if (element.hasAttribute("color") && !ReadColour(element, colour))
        colour = Qt::white;
    // The opacity replaces the alpha that the colour brought along; without the attribute that
    // alpha stays. Text that is no number gives 255, without a message.
    if (element.hasAttribute("opacity")) {
        bool ok = false;
        const float opacity = element.attribute("opacity").toFloat(&ok);
        int alpha = 255;
        if (ok) {
            // A share outside 0 to 100 gives the nearest alpha there is.
            const float scaled = opacity / 100.0f * 255.0f;
            // Adding 0.5 before the floor rounds to the nearest whole number: opacity 50 scales to
            // 127.5 and becomes 128, while 150 scales to 382.5 and is held at 255. The limits come
            // before the cast because converting a float that doesn't fit into an int is
            // undefined.
            alpha = int(std::max(0.0f, std::min(255.0f, std::floor(scaled + 0.5f))));
        }
        colour.setAlpha(alpha);
    }
    item->SetColor(colour);
    return item;
}

VisualSkinItem* ParseBar(const QDomElement& element, const QDir& skinFolder)
{
    std::unique_ptr<BarItem> item(new BarItem);
    // A missing attribute gives SAInvalid quietly and an unknown word gives the same after a
    // warning. Neither rejects the bar.
    item->SetScaleAxis(element.hasAttribute("scaleAxis") ? SkinFactory::StringToScaleAxis(element.attribute("scaleAxis"))
                                                         : SAInvalid);
    // A missing or malformed scaleMin reads as 0. Going through float rounds the number to single
    // precision before it is widened again.
    item->SetScaleMin(double(element.attribute("scaleMin").toFloat()));
    if (!ReadPictureAndMask(element, skinFolder, "Bar", *item))
        return nullptr;
    return item.release();
}

VisualSkinItem* ParseHeartRate(const QDomElement& element, const QDir& skinFolder)
{
    std::unique_ptr<HeartRateItem> item(new HeartRateItem);
    item->SetScaleMin(double(element.attribute("scaleMin").toFloat()));
    // Both pictures are required and have to be checked here, since ReadPicture accepts a missing
    // attribute. The mask and the crop mask may be absent and then stay null.
    if (!element.hasAttribute("srcmin") || !element.hasAttribute("srcmax")) {
        LOG_ERROR("Heartrate doesn't have source image.");
        return nullptr;
    }
    QImage dim, bright, mask, crop;
    if (!ReadPicture(element, "srcmin", skinFolder, "Cannot load image '%1'", dim)
        || !ReadPicture(element, "srcmax", skinFolder, "Cannot load image '%1'", bright)
        || !ReadPicture(element, "mask", skinFolder, "Cannot load mask image '%1'", mask)
        || !ReadPicture(element, "cropmask", skinFolder, "Cannot load mask image '%1'", crop))
        return nullptr;
    item->SetMinImage(dim);
    item->SetMaxImage(bright);
    item->SetMask(mask);
    item->SetCropMask(crop);
    return item.release();
}

VisualSkinItem* ParseGpsTrace(const QDomElement& element, const QDir& skinFolder)
{
    std::unique_ptr<GpsTraceItem> item(new GpsTraceItem);
    QImage chevron, shade;
    // Both pictures are optional, so a trace with neither attribute is accepted with null images.
    // One that is named but can't be loaded rejects the element.
    if (!ReadPicture(element, "src", skinFolder, "Cannot load image '%1'", chevron)
        || !ReadPicture(element, "src2", skinFolder, "Cannot load image '%1'", shade))
        return nullptr;
    item->SetImage(chevron);
    item->SetShadeImage(shade);
    return item.release();
}

// The length of an attribute of a widget's frame size: whole pixels above 0.
bool FrameLength(const QDomElement& element, const QString& name, int& length)
{
    if (!element.hasAttribute(name)) {
        LOG_ERROR(QString("Format error, missing '%1' value.").arg(name));
        return false;
    }
    const QString text = element.attribute(name);
    double value = 0;
    UnitType unit = UTPercent;
    // The fraction is cut off before the tests: "1920.7px" gives 1920, while "0.5px" becomes 0 and
    // is refused, as is a length in percent. The upper bound keeps the cast to int below within
    // range.
    if (!SkinFactory::StringToPositon(text, value, unit) || unit != UTPixels || std::trunc(value) <= 0
        || std::trunc(value) > INT_MAX) {
        LOG_ERROR(QString("Format error, unkown '%1' value: %2").arg(name, text));
        return false;
    }
    length = int(std::trunc(value));
    return true;
}

// Sets `value` from the word of an attribute by its choices; an absent attribute keeps it.
// False (with a format error naming `what`) for a word outside them.
template <typename T>
bool ReadChoice(const QDomElement& element, const QString& name, std::initializer_list<std::pair<const char*, T>> choices,
                const char* what, T& value)
{
    if (!element.hasAttribute(name))
        return true;
    const QString text = element.attribute(name);
    // The comparison is exact and case-sensitive. On a miss `value` still holds the caller's
    // default.
    for (const std::pair<const char*, T>& choice : choices) {
        if (text == QLatin1String(choice.first)) {
            value = choice.second;
            return true;
        }
    }
    LOG_ERROR(QString("Format error, unknown %1 value: %2").arg(QLatin1String(what), text));
    return false;
}

} // namespace

bool SkinFactory::ParseSkinFile(QString path, QSharedPointer<SkinPrivate> skin)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(QString("Cannot open skin file '%1'").arg(path));
        return false;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // The false turns namespace processing off, so element names are taken as they are written in
    // the file.
    if (!document.setContent(&file, false, &message, &line, &column)) {
        LOG_ERROR(QString("Error in file (%1) format: %2. Line number %3, column %4.").arg(path, message).arg(line).arg(column));
        return false;
    }
    // The search covers the whole depth of the document, so a second skin element nested inside
    // the first also makes the count wrong. The skin element itself need not be the outermost one.
    const QDomNodeList skins = document.elementsByTagName("skin");
    if (skins.size() != 1) {
        LOG_ERROR(QString("Wrong file format '%1'").arg(path));
        return false;
    }
    const QDomElement root = skins.at(0).toElement();
    // The version is set only when given, while a skin without a name goes by its file path. Both
    // are stored before the sets are read, so they remain in the skin even if a set below is
    // rejected.
    if (root.hasAttribute("version"))
        skin->SetVersion(root.attribute("version"));
    skin->SetName(root.hasAttribute("name") ? root.attribute("name") : path);

    // Relative picture names are resolved against the folder holding the skin file, not the
    // working directory.
    const QDir skinFolder(QFileInfo(path).path());
    // The sets end at the first sibling that is not an element.
    for (QDomElement element = root.firstChildElement(); !element.isNull(); element = element.nextSibling().toElement()) {
        const QSharedPointer<WidgetSetItem> set = ParseWidgetSet(element, skinFolder);
        if (!set) {
            LOG_ERROR(QString("Wrong file format '%1'").arg(path));
            // Sets read before the bad one are already in the skin, so they are taken out again;
            // otherwise a rejected file would leave half a skin behind.
            skin->GetWidgetSetItems().clear();
            return false;
        }
        skin->AddWidgetSet(set);
    }
    return true;
}

QSharedPointer<WidgetSetItem> SkinFactory::ParseWidgetSet(const QDomElement& element, const QDir& skinFolder)
{
    if (element.isNull()) {
        LOG_ERROR("Passed null element.");
        return {};
    }
    if (element.tagName() != "widgetset") {
        LOG_ERROR("Expected widget-set tagname.");
        return {};
    }
    QSharedPointer<WidgetSetItem> set(new WidgetSetItem);
    // Comments and text between the widgets are stepped over. An element with another tag makes
    // ParseWidget return null, which gives up the whole set.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // The shared pointer takes over the raw result at once, so no path out of the loop body
        // has to delete it.
        QSharedPointer<WidgetItem> widget(ParseWidget(child, skinFolder));
        if (!widget)
            return {};
        set->AddWidget(widget);
        widget->SetWidgetSet(set);
    }
    return set;
}

WidgetItem* SkinFactory::ParseWidget(const QDomElement& element, const QDir& skinFolder)
{
    if (element.isNull()) {
        LOG_ERROR("Passed null element.");
        return nullptr;
    }
    if (element.tagName() != "widget") {
        LOG_ERROR("Expected widget tagname.");
        return nullptr;
    }
    // Owns the widget until the release at the end, so that each early return below frees it.
    std::unique_ptr<WidgetItem> widget(new WidgetItem);
    // The children come first, so a bad drawing element is reported before a mistake in the
    // widget's own attributes. Items are added in the order of the file.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        QSharedPointer<VisualSkinItem> item(ParseElement(child, skinFolder));
        if (!item)
            return nullptr;
        widget->AddItem(item);
    }
    if (!ParseGeometry(element, *widget))
        return nullptr;
    int origW = 0;
    int origH = 0;
    // Both lengths are required. The test stops at the first bad one, so a wrong origW keeps a
    // wrong origH out of the log until it is corrected.
    if (!FrameLength(element, "origW", origW) || !FrameLength(element, "origH", origH))
        return nullptr;
    widget->SetOriginalSize(origW, origH);
    if (!element.hasAttribute("type")) {
        LOG_ERROR("Format error, missing 'metric' value.");
        return nullptr;
    }
    // The start value never reaches the widget unless the file asks for it: StringToMetricSystem
    // either sets `system` or the widget is rejected.
    MetricSystem system = MSMetric;
    if (!StringToMetricSystem(element.attribute("type"), system)) {
        LOG_ERROR(QString("Format error, unkown 'metric' value: %1").arg(element.attribute("type")));
        return nullptr;
    }
    widget->SetMetricSystem(system);
    return widget.release();
}

VisualSkinItem* SkinFactory::ParseElement(const QDomElement& element, const QDir& skinFolder)
{
    if (element.isNull()) {
        LOG_ERROR("Passed null element.");
        return nullptr;
    }
    const QString name = element.tagName();
    // Owns the drawing item until the release, so it is freed if its geometry turns out to be
    // malformed.
    std::unique_ptr<VisualSkinItem> item;
    if (name == "image")
        item.reset(ParseImage(element, skinFolder));
    else if (name == "text")
        item.reset(ParseText(element));
    else if (name == "needle")
        item.reset(ParseNeedle(element, skinFolder));
    else if (name == "background")
        item.reset(ParseBackground(element));
    else if (name == "bar")
        item.reset(ParseBar(element, skinFolder));
    else if (name == "heartrate")
        item.reset(ParseHeartRate(element, skinFolder));
    else if (name == "gpstrace")
        item.reset(ParseGpsTrace(element, skinFolder));
    else {
        LOG_ERROR("Invalid tag name: " + name);
        return nullptr;
    }
    // The element's parser has already logged the reason, so there is no second message here.
    if (!item)
        return nullptr;
    // The attribute is read the same way for every known tag. An unknown name sets CT_None after a
    // warning and doesn't reject the element.
    if (element.hasAttribute("control"))
        item->SetControlType(StringToControlType(element.attribute("control")));
    if (!ParseGeometry(element, *item))
        return nullptr;
    return item.release();
}

bool SkinFactory::ParseGeometry(const QDomElement& element, VisualSkinItem& item)
{
    // Errors only clear this flag and reading goes on, so one pass can report several malformed
    // attributes. The values wait in locals until the flag has been checked, which makes the
    // change to the item all or nothing.
    bool ok = true;
    // An item without a corner of its own is measured from the top left.
    OriginSource origin = TopLeft;
    SkinItemAlignment align = SIAOrigin;
    SkinItemScale scalePos = SISCenter;
    SkinItemPosition position;
    SkinItemPosition groupBottom{-1, -1, UTPixels, UTPixels};
    SkinItemPosition groupTop{-1, -1, UTPixels, UTPixels};
    // This size holds only if both width and height are absent. If one is given, the other becomes
    // -1 px: width="200px" alone gives 200 by -1 pixels, not a height of -1%.
    SkinItemSize size{20, -1, UTPercent, UTPercent};

    if (element.hasAttribute("origin") && !StringToOriginSource(element.attribute("origin"), origin)) {
        LOG_ERROR(QString("Format error, unkown origin type: %1").arg(element.attribute("origin")));
        ok = false;
    }
    if (!ReadChoice(element, "itemAlign", {{"origin", SIAOrigin}, {"center", SIACenter}}, "item alignment", align))
        ok = false;
    if (!ReadChoice(element, "scalePos", {{"center", SISCenter}, {"bottom", SISBottom}}, "skin item scale", scalePos))
        ok = false;
    // Clears the outer `ok` by itself, so most calls below can ignore the result. groupModeX uses
    // it to decide whether there is a value to copy.
    const auto length = [&ok](const QString& text, double& value, UnitType& unit, const char* message) {
        if (!StringToPositon(text, value, unit)) {
            LOG_ERROR(QString(message).arg(text));
            ok = false;
            return false;
        }
        return true;
    };
    // One of the two attributes is enough, and the other then counts as 0px. With neither, the
    // position keeps the defaults of its type.
    if (element.hasAttribute("x") || element.hasAttribute("y")) {
        length(element.attribute("x", "0px"), position.x, position.xUnit, "Format error for position: %1");
        length(element.attribute("y", "0px"), position.y, position.yUnit, "Format error for position: %1");
    }
    // One horizontal attribute serves both group positions, whereas their vertical values come
    // from two separate attributes.
    if (element.hasAttribute("groupModeX")) {
        if (length(element.attribute("groupModeX"), groupBottom.x, groupBottom.xUnit, "Format error for position: %1")) {
            groupTop.x = groupBottom.x;
            groupTop.xUnit = groupBottom.xUnit;
        }
    }
    if (element.hasAttribute("groupModeBottomY"))
        length(element.attribute("groupModeBottomY"), groupBottom.y, groupBottom.yUnit, "Format error for position: %1");
    if (element.hasAttribute("groupModeTopY"))
        length(element.attribute("groupModeTopY"), groupTop.y, groupTop.yUnit, "Format error for position: %1");
    if (element.hasAttribute("width") || element.hasAttribute("height")) {
        length(element.attribute("width", "-1px"), size.width, size.widthUnit, "Format error for width %1");
        length(element.attribute("height", "-1px"), size.height, size.heightUnit, "Format error for height %1");
    }
    if (!ok)
        return false;
    item.SetOrigin(origin);
    item.SetItemAlign(align);
    item.SetScalePos(scalePos);
    item.SetPosition(position);
    item.SetGroupBottomPosition(groupBottom);
    item.SetGroupTopPosition(groupTop);
    item.SetSize(size);
    return true;
}

bool SkinFactory::StringToPositon(const QString& text, double& value, UnitType& unit)
{
    QString number;
    // "50%" gives 50 with UTPercent and "12.5px" gives 12.5 with UTPixels. A bare "50" has no unit
    // and fails.
    if (text.endsWith("%")) {
        unit = UTPercent;
        number = text.chopped(1);
    } else if (text.endsWith("px")) {
        unit = UTPixels;
        number = text.chopped(2);
    } else {
        return false;
    }
    bool ok = false;
    // toFloat also accepts "inf" and "nan", so the finite test is needed to keep them out of the
    // layout. A refused number is stored as 0 with the unit already set, so callers with another
    // default must restore it themselves.
    const float read = number.toFloat(&ok);
    value = ok && std::isfinite(read) ? double(read) : 0;
    return ok && std::isfinite(read);
}

bool SkinFactory::StringToOriginSource(const QString& text, OriginSource& origin)
{
    static const QHash<QString, OriginSource> tokens{
        {"topleft", TopLeft}, {"topright", TopRight}, {"bottomright", BottomRight}, {"bottomleft", BottomLeft}};
    // `origin` isn't touched for an unknown word. The match is exact, so "TopLeft" is unknown too.
    if (!tokens.contains(text))
        return false;
    origin = tokens.value(text);
    return true;
}

bool SkinFactory::StringToMetricSystem(const QString& text, MetricSystem& system)
{
    static const QHash<QString, MetricSystem> tokens{{"metric", MSMetric},
                                                     {"imperial", MSImperial},
                                                     {"nauticalMetric", MSNauticalMetric},
                                                     {"nauticalImperial", MSNauticalImperial}};
    // Case counts here as well: "nauticalMetric" is known and "nauticalmetric" is not. Unlike an
    // unknown scale axis or control, an unknown system makes ParseWidget reject the widget.
    if (!tokens.contains(text))
        return false;
    system = tokens.value(text);
    return true;
}

ScaleAxis SkinFactory::StringToScaleAxis(const QString& text)
{
    static const QHash<QString, ScaleAxis> tokens{{"x", SAX}, {"y", SAY}, {"both", SABoth}};
    if (tokens.contains(text))
        return tokens.value(text);
    // An unknown axis is just a warning, since SAInvalid is also what ParseBar uses when the
    // attribute is absent.
    LOG_WARNING(QString("Unknown scale axis value: %1").arg(text));
    return SAInvalid;
}

ControlType SkinFactory::StringToControlType(const QString& text)
{
    // Names are matched with their case: "heartrate" is all lower case, while "maxSpeed" and
    // "TrailBlazer" are not.
    static const QHash<QString, ControlType> names{
        {"speed", CT_Speed},
        {"maxSpeed", CT_MaxSpeed},
        {"altitude", CT_Altitude},
        {"gpsTime", CT_GpsTime},
        {"heartrate", CT_AntHeartBeatRate},
        {"gyroX", CT_GyroX},
        {"gyroY", CT_GyroY},
        {"gyroZ", CT_GyroZ},
        {"accelerationX", CT_AccelerationX},
        {"accelerationY", CT_AccelerationY},
        {"accelerationZ", CT_AccelerationZ},
        {"gForce", CT_GForce},
        {"pressure", CT_Pressure},
        {"temperature", CT_Temperature},
        {"personName", CT_PersonName},
        {"3DgForce", CT_3DGForce},
        {"TrailBlazer", CT_TrailBlazer}};
    // These two names aren't in the table, so they have to be handled before the lookup, or they
    // would end as CT_None. gyroPitch becomes CT_GyroX and gyroYaw becomes CT_GyroY.
    if (text == "gyroPitch" || text == "gyroYaw") {
        LOG_WARNING(QString("Used old control name: %1, use gyroX or gyroY instead.").arg(text));
        return text == "gyroPitch" ? CT_GyroX : CT_GyroY;
    }
    if (names.contains(text))
        return names.value(text);
    LOG_WARNING(QString("Unknown or not implemented control type: %1").arg(text));
    return CT_None;
}

} // namespace KVSkinLib
