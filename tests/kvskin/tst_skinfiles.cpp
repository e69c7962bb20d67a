/*
 * Checks skins from file to pixels: skin texts and the built-in files are parsed, laid out, given
 * a ride, painted into images and measured. Most tests follow the same path: create or load a
 * skin, call SetViewport so that sizes and positions exist, call Init with a ride where a track is
 * needed, then Render into an image or ask an item for its layer. The helpers at the top turn an
 * image into a number or a box that can be compared, and LogCapture collects what the parser and
 * the items report. The tests share a temporary folder for written skin files and one static unit
 * setting that is reset before each test. Source files, reference images and the picture generator
 * are found through an environment variable, and two tests start outside programs.
 */
#include "CameraMp4Fixture.h"
#include "LogCapture.h"
#include "SensorBufferEntry.h"
#include "SkinRides.h"

#include "BackgroundItem.h"
#include "GpsTraceItem.h"
#include "HeartRateItem.h"
#include "KVTag.h"
#include "Needle.h"
#include "Skin.h"
#include "SkinFactory.h"
#include "SkinPrivate.h"
#include "TestTime.h"
#include "TextItem.h"
#include "WidgetItem.h"
#include "WidgetSetItem.h"

#include <QDomDocument>
#include <QFontDatabase>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace KVSkinLib;
using Varnesk::ActionDataManager;

namespace {

// Root of the source tree, without a trailing slash, so callers append paths that begin with one.
// When the variable is unset the result is empty and those paths start at the file system root
// instead.
QString SourceDir()
{
    return qEnvironmentVariable("VARNESK_SOURCE_DIR");
}

// The seven files with their overlay kinds, names and versions.
struct BuiltIn
{
    // Passed to Skin::CreateSkin, and must belong to the file named in the same row.
    OverlayType type;
    const char* file;
    const char* name;
    const char* version;
};
// The file column holds bare names because two folders are put in front of them: the resource path
// when skins are loaded, the source folder when the files are linted. Versions are compared as
// text, so a raised version in a skin file must be raised here too.
const BuiltIn KBuiltIns[] = {{OTSpeed, "speed.skin", "Speed", "3"},
                             {OTGForce, "gforce.skin", "GForce", "3"},
                             {OTAltitude, "altitude.skin", "Altitude", "1"},
                             {OTHeartRate, "heartrate.skin", "HeartRate", "1"},
                             {OT3DGForce, "3dgforce.skin", "3DGForce", "1"},
                             {OTGpsTrace, "trailblazer.skin", "TrailBlazer", "1"},
                             {OTGroupBackground, "groupbackground.skin", "GroupBackground", "1"}};

// A widget of a skin file around the given drawing elements.
QString SkinText(const QString& elements, const QString& widgetAttributes = R"(origW="1920px" origH="1080px" type="metric")")
{
    // Both texts go in with a single arg() call, which replaces the two markers in one pass.
    // Percent signs inside the inserted texts, as in origW="100%" or x="5%px", are therefore not
    // searched for markers again.
    return QString(R"(<?xml version="1.0" encoding="UTF-8"?><skin name="T"><widgetset><widget origin="bottomleft" %1>%2</widget></widgetset></skin>)")
        .arg(widgetAttributes, elements);
}

// Needs a loaded skin with at least one widget set holding at least one widget, because first()
// must not be called on an empty list. On a group skin this is the widget of the group's own set,
// not of its first member.
QSharedPointer<WidgetItem> FirstWidget(const QSharedPointer<Skin>& skin)
{
    return skin->GetWidgetSetItems().first()->GetWidgets().first();
}

// Alpha as a fraction from 0 to 1; the point must lie inside the image.
double Opacity(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) / 255.0;
}

// Pixels whose colour is near the given one.
int CountNear(const QImage& image, QRgb colour, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Pixels with an alpha of 200 or less are left out, so soft edges do not count. The
            // colour limits are strict: for qRgb(38, 38, 38) and the default tolerance each
            // channel may be 0 to 77.
            if (qAlpha(p) > 200 && std::abs(qRed(p) - qRed(colour)) < tolerance && std::abs(qGreen(p) - qGreen(colour)) < tolerance
                && std::abs(qBlue(p) - qBlue(colour)) < tolerance)
                ++count;
        }
    }
    return count;
}

// Bounding box of the pixels that differ from the background.
QRect DrawnBox(const QImage& image, QRgb background)
{
    // The limits start reversed, so the first differing pixel sets all four of them. If left is
    // still INT_MAX at the end, no pixel differed.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 0; y < image.height(); ++y) {
        // Scan lines are read as raw 32-bit values, which needs an image with 32 bits per pixel.
        // The background is compared with its alpha, so 0 stands for an untouched transparent
        // pixel.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // QRect built from two points includes both of them: a single drawn pixel gives a box of 1 x
    // 1. A null box means that nothing was drawn.
    return left == INT_MAX ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Largest difference of any colour channel at any pixel, from 0 to 255. Images of different size
// give 256, which is above every limit a caller can set for a channel.
int LargestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    // Both images are brought to one 32-bit format, so the lines below can be read as QRgb
    // whatever format a PNG was loaded in. Alpha is dropped here and takes no part in the
    // comparison.
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return largest;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test: it fills the table for the slot of the same name, which then runs once per
// row. initTestCase runs once before everything, init before each test and each row.
class TestSkinFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInSkinsLoadSilently();
    void builtInFilesAreWellFormed();
    void groupOfBuiltIns();
    void emptyGroupWarnsAtEachLayout();
    void malformedFiles_data();
    void malformedFiles();
    void readValues();
    void imagePathsResolveAgainstTheSkinFolder();
    void pictures();
    void picturesAreReproduced();
    void heartBeats_data();
    void heartBeats();
    void heartBrightness();
    void heartWithoutMasks();
    void heartPulseMaskFollowsChanges();
    void gpsTrackFitting();
    void gpsSizesOnAFullFrame();
    void gpsRingTiming();
    void gpsWithoutFixShowsNoPosition();
    void gpsWithoutSensorData();
    void builtInRendersMatchReferences_data();
    void builtInRendersMatchReferences();
    void cornersMirror();
    void drawingStaysInsideItsArea();

private:
    // Removed with its content when the test object is destroyed. Skin files are written here, so
    // a relative picture path in them resolves to this folder, and the expected messages are built
    // from its path.
    QTemporaryDir _dir;
    QString Write(const QString& name, const QString& text);
};

// A failed check here stops the whole run, since no test can work without the resources, the
// pinned font and the folder.
void TestSkinFiles::initTestCase()
{
    // Resources compiled into a static library are not registered by themselves; without this call
    // the ":/resources/skins/" paths could not be opened in such a build.
    Q_INIT_RESOURCE(kvskin);
    QVERIFY(SkinRides::PinSkinFont());
    QVERIFY(_dir.isValid());
}

// The unit system is set on the class, not on a skin, so a change made by one test would reach the
// next. Setting it before each test and each data row makes the results independent of the order.
void TestSkinFiles::init()
{
    Skin::SetMetricSystem(MSMetric);
}

// Writes the text as UTF-8 into the test folder and returns the full path, or an empty string if
// the file cannot be opened. An existing file is truncated, which lets the rows of malformedFiles
// use the same name one after another.
QString TestSkinFiles::Write(const QString& name, const QString& text)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(text.toUtf8());
    // The QFile is closed as the method returns, so the complete text is on disk before the caller
    // parses it.
    return path;
}

void TestSkinFiles::builtInSkinsLoadSilently()
{
    // Capturing begins before the first skin is created, so a message from any of the loads below
    // ends up in the text checked later.
    LogCapture log;
    for (const BuiltIn& builtIn : KBuiltIns) {
        const auto skin = Skin::CreateSkin(builtIn.type);
        QVERIFY2(skin, builtIn.file);
        QCOMPARE(skin->Name(), QString(builtIn.name));
        QCOMPARE(skin->Version(), QString(builtIn.version));
        QCOMPARE(skin->Filepath(), QString(":/resources/skins/") + builtIn.file);
        QCOMPARE(skin->GetWidgetSetItems().size(), 1);
        const auto widget = FirstWidget(skin);
        QCOMPARE(widget->GetOrigW(), 1920);
        QCOMPARE(widget->GetOrigH(), 1080);
        QCOMPARE(widget->GetOrigin(), BottomLeft);
    }
    // These kinds have no built-in file: the result is a null pointer. The cast lets values
    // outside the enumerators, such as -1, reach the same check.
    for (int type : {int(OTNone), int(OTGroup), int(OTCount), -1})
        QVERIFY(!Skin::CreateSkin(OverlayType(type)));
    // Covers the seven loads and the refused kinds alike: refusing a kind must not log anything
    // either.
    QCOMPARE(log.Text(), QString());

    // The heart comes first; the controls are those of the files.
    const auto heart = FirstWidget(Skin::CreateSkin(OTHeartRate));
    QCOMPARE(heart->GetItems().first()->getType(), SkinItem::SITHeartRate);
    QCOMPARE(heart->GetItems().first()->GetControlType(), CT_AntHeartBeatRate);
    const auto trace = FirstWidget(Skin::CreateSkin(OTGpsTrace))->GetItems().first();
    QCOMPARE(trace->getType(), SkinItem::SITGpsTrace);
    QCOMPARE(trace->GetOrigin(), TopLeft);
    QCOMPARE(trace->GetControlType(), CT_TrailBlazer);
}

// Reads the files in the source tree, not the compiled resources, with a parser independent of the
// skin code. xmllint must be on the search path.
void TestSkinFiles::builtInFilesAreWellFormed()
{
    for (const BuiltIn& builtIn : KBuiltIns) {
        const QString path = SourceDir() + "/src/kvskin/resources/skins/" + builtIn.file;
        QProcess lint;
        lint.start("xmllint", {"--noout", path});
        // Also false when the program could not be started, so a machine without xmllint fails
        // here instead of passing unchecked.
        QVERIFY(lint.waitForFinished());
        // Output on the error channel counts as a failure even with exit code 0, because a warning
        // does not change the exit code.
        QVERIFY2(lint.exitCode() == 0 && lint.readAllStandardError().isEmpty(), qPrintable(path));
    }
}

// A group lays out its members side by side: the first at full size, the later ones at half size,
// each 24 units after the end of the one before.
void TestSkinFiles::groupOfBuiltIns()
{
    const QRectF viewport(0, 0, 1920, 1080);
    const auto group = Skin::CreateGroupSkin({OTSpeed, OTAltitude, OTHeartRate});
    // Three kinds give four sets: index 0 is the group's own, the members follow from index 1.
    QCOMPARE(group->GetWidgetSetItems().size(), 4);
    group->SetViewport(viewport);
    const auto sets = group->GetWidgetSetItems();
    QCOMPARE(sets.at(1)->GetGroupOffset(), 0.0);
    QCOMPARE(sets.at(1)->GetGroupScale(), 1.0);
    // The expected offset is built up from the measured extents. With extents of 400 and 192, for
    // example, the second member would start at 424 and the third at 424 + 192 + 24 = 640.
    double x = sets.at(1)->GetGroupExtent() + 24;
    for (int i = 2; i < 4; ++i) {
        QCOMPARE(sets.at(i)->GetGroupScale(), 0.5);
        QVERIFY2(std::abs(sets.at(i)->GetGroupOffset() - x) < 1e-9, qPrintable(QString::number(sets.at(i)->GetGroupOffset())));
        x += sets.at(i)->GetGroupExtent() + 24;
    }
    // The speed gauge keeps its own size; the members stand on the group's bottom line.
    const auto alone = Skin::CreateSkin(OTSpeed);
    alone->SetViewport(viewport);
    // The same bounding box alone and as first member shows that joining a group neither moves nor
    // resizes that gauge.
    QCOMPARE(FirstWidget(alone)->BoundingRect(), sets.at(1)->GetWidgets().first()->BoundingRect());

    // The 3D G-force gauge has no bottom group line: it keeps its y of 10 %.
    const auto indicatorGroup = Skin::CreateGroupSkin({OT3DGForce, OTSpeed});
    indicatorGroup->SetViewport(viewport);
    const auto indicatorAlone = Skin::CreateSkin(OT3DGForce);
    indicatorAlone->SetViewport(viewport);
    QCOMPARE(indicatorGroup->GetWidgetSetItems().at(1)->GetWidgets().first()->GetTopLeft().y(),
             FirstWidget(indicatorAlone)->GetTopLeft().y());
    // With a bottom origin the top edge is the frame height less the distance and the gauge's
    // height: 1080 - 108 - 192 = 780, where 108 is 10 % of 1080.
    QVERIFY(std::abs(FirstWidget(indicatorAlone)->GetTopLeft().y() - (1080 - 108 - 192)) < 1e-3);
}

void TestSkinFiles::emptyGroupWarnsAtEachLayout()
{
    // Both the creation and the two layouts are captured. The message must occur exactly twice, so
    // it comes from the layouts and not from creating the group.
    LogCapture log;
    const auto group = Skin::CreateGroupSkin({});
    QCOMPARE(group->GetWidgetSetItems().size(), 1);
    group->SetViewport(QRectF(0, 0, 1920, 1080));
    group->SetViewport(QRectF(0, 0, 1280, 720));
    QCOMPARE(log.Text().count("SkinPrivate::Calculate: at least 2 widgetsets expected, sets: 1"), 2);
    // With no member to enclose, the group's widget has an empty box at the origin.
    QCOMPARE(FirstWidget(group)->BoundingRect(), QRectF(0, 0, 0, 0));
}

// Each row gives a skin text, the beginnings or parts of the messages it must log in that order,
// and whether the parser accepts it. An empty message list means that nothing at all may be
// logged.
void TestSkinFiles::malformedFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("accepted");
    // Valid widget attributes, used by the rows that test something inside the widget, so that the
    // element is the sole possible cause of a message.
    const QString ok = R"(origW="1920px" origH="1080px" type="metric")";
    const QString bg = "<background/>";
    // A complete src attribute with an absolute path to a real picture. The row that uses it is
    // about other attributes, and a needle without a loadable picture would be rejected before
    // showing that.
    const QString needle = R"(src=")" + SourceDir() + R"(/src/kvskin/resources/skins/images/overlay_4KR_speed_needle.png")";
    const QString png = SourceDir() + "/src/kvskin/resources/skins/images/overlay_4KR_gforce_dot.png";

    // The document.
    QTest::newRow("not XML") << "<skin><widgetset>" << QStringList{"Error in file ("} << false;
    QTest::newRow("no skin") << "<other/>" << QStringList{"Wrong file format '"} << false;
    // This row and the next belong together: exactly one skin element is needed, but it does not
    // have to be the root of the document.
    QTest::newRow("two skins") << "<a><skin/><skin/></a>" << QStringList{"Wrong file format '"} << false;
    QTest::newRow("skin inside another root") << "<a><skin/></a>" << QStringList{} << true;
    QTest::newRow("empty skin") << "<skin/>" << QStringList{} << true;
    // Two messages are expected: first the reason, then the line that rejects the whole file.
    QTest::newRow("other child of skin") << "<skin><widget/></skin>"
                                         << QStringList{"Expected widget-set tagname.", "Wrong file format '"} << false;
    QTest::newRow("other child of widgetset")
        << "<skin><widgetset><image/></widgetset></skin>" << QStringList{"Expected widget tagname.", "Wrong file format '"}
        << false;
    // A comment ends the list of widget sets: the broken set after it is never read.
    QTest::newRow("comment between sets") << "<skin><widgetset/><!-- end --><widgetset><x/></widgetset></skin>"
                                          << QStringList{} << true;
    QTest::newRow("comment before first set") << "<skin><!-- c --><widgetset/></skin>" << QStringList{} << true;

    // The widget.
    QTest::newRow("origW missing") << SkinText(bg, R"(origH="1080px" type="metric")")
                                   << QStringList{"Format error, missing 'origW' value."} << false;
    // An original size needs the unit px and a number above zero: "1920" has no unit, "100%" has
    // the wrong one, and 0 and -5 are out of range. The message repeats the value as it was
    // written.
    for (const char* value : {"1920", "100%", "0px", "-5px"}) {
        QTest::newRow(qPrintable(QString("origW %1").arg(value)))
            << SkinText(bg, QString(R"(origW="%1" origH="1080px" type="metric")").arg(value))
            << QStringList{QString("Format error, unkown 'origW' value: %1").arg(value)} << false;
    }
    QTest::newRow("origH 0px") << SkinText(bg, R"(origW="1920px" origH="0px" type="metric")")
                               << QStringList{"Format error, unkown 'origH' value: 0px"} << false;
    QTest::newRow("origH missing") << SkinText(bg, R"(origW="1920px" type="metric")")
                                   << QStringList{"Format error, missing 'origH' value."} << false;
    // Messages are matched letter by letter, including their spelling and the attribute name they
    // mention. A change of wording in the parser has to be repeated in these rows.
    QTest::newRow("type missing") << SkinText(bg, R"(origW="1920px" origH="1080px")")
                                  << QStringList{"Format error, missing 'metric' value."} << false;
    // The unit system names are case sensitive: "metric" is accepted in the other rows, "Metric"
    // is not.
    QTest::newRow("type Metric") << SkinText(bg, R"(origW="1920px" origH="1080px" type="Metric")")
                                 << QStringList{"Format error, unkown 'metric' value: Metric"} << false;

    // Geometry.
    QTest::newRow("origin with capitals") << SkinText(R"(<background origin="BottomLeft"/>)", ok)
                                          << QStringList{"Format error, unkown origin type: BottomLeft"} << false;
    QTest::newRow("itemAlign") << SkinText(R"(<background itemAlign="middle"/>)", ok)
                               << QStringList{"Format error, unknown item alignment value: middle"} << false;
    QTest::newRow("scalePos") << SkinText(R"(<background scalePos="top"/>)", ok)
                              << QStringList{"Format error, unknown skin item scale value: top"} << false;
    // A length is a number followed directly by px or %. Here the unit has the wrong case, is
    // unknown, stands without a number, follows a number that ends in another unit, or follows
    // letters.
    for (const char* value : {"5PX", "5pt", "%", "5%px", "abc%"}) {
        QTest::newRow(qPrintable(QString("x %1").arg(value)))
            << SkinText(QString(R"(<background x="%1"/>)").arg(value), ok)
            << QStringList{QString("Format error for position: %1").arg(value)} << false;
    }
    // One bad length does not end the reading of the others: all three are reported, in the order
    // groupModeX, groupModeTopY, width, and the file is rejected after that.
    QTest::newRow("two malformed lengths")
        << SkinText(R"(<background groupModeX="1" groupModeTopY="2" width="3"/>)", ok)
        << QStringList{"Format error for position: 1", "Format error for position: 2", "Format error for width 3"} << false;
    QTest::newRow("height") << SkinText(R"(<background height="9"/>)", ok) << QStringList{"Format error for height 9"} << false;

    // Drawing elements that reject the file.
    QTest::newRow("unknown element") << SkinText("<histogram/>", ok) << QStringList{"Invalid tag name: histogram"} << false;
    QTest::newRow("needle without src") << SkinText("<needle/>", ok) << QStringList{"Needle doesn't have source image."} << false;
    QTest::newRow("bar without src") << SkinText("<bar/>", ok) << QStringList{"Bar doesn't have source image."} << false;
    // The srcmin picture does load, so the message can come from nothing but the absent srcmax.
    QTest::newRow("heart without srcmax") << SkinText(QString(R"(<heartrate srcmin="%1"/>)").arg(png), ok)
                                          << QStringList{"Heartrate doesn't have source image."} << false;
    // The relative name is joined to the folder of the skin file, which is the test folder, and
    // the message shows the full path.
    QTest::newRow("needle picture missing")
        << SkinText(R"(<needle src="none.png"/>)", ok) << QStringList{"Cannot load image '" + _dir.path() + "/none.png'"} << false;
    // The src picture is real, so it is the mask that fails: a mask that is named must load, or
    // the file is rejected.
    QTest::newRow("bar mask missing") << SkinText(QString(R"(<bar src="%1" mask="none.png"/>)").arg(png), ok)
                                      << QStringList{"Cannot load mask image '" + _dir.path() + "/none.png'"} << false;
    // An absolute path appears in the message unchanged, without the skin folder in front of it.
    QTest::newRow("heart crop missing")
        << SkinText(QString(R"(<heartrate srcmin="%1" srcmax="%1" cropmask="/no/crop.png"/>)").arg(png), ok)
        << QStringList{"Cannot load mask image '/no/crop.png'"} << false;
    // A picture that is named but missing rejects the file, whereas a trace naming no pictures at
    // all is accepted in a row further down.
    QTest::newRow("gps shade missing") << SkinText(R"(<gpstrace src2="none.png"/>)", ok)
                                       << QStringList{"Cannot load image '" + _dir.path() + "/none.png'"} << false;
    // The image without src is reported with the bare folder as its path and would be kept on its
    // own. It is the unknown element after it that rejects the file, which shows that parsing goes
    // on past the first problem.
    QTest::newRow("one bad element of several")
        << SkinText("<background/><image/><histogram/>", ok)
        << QStringList{"Invalid image path: " + _dir.path(), "Invalid tag name: histogram", "Wrong file format '"} << false;

    // Problems that keep the element.
    QTest::newRow("image without picture") << SkinText(R"(<image src="none.png"/>)", ok)
                                           << QStringList{"Invalid image path: " + _dir.path() + "/none.png"} << true;
    QTest::newRow("gps without pictures") << SkinText("<gpstrace/>", ok) << QStringList{} << true;
    QTest::newRow("bad colours") << SkinText(R"(<text color="nope"/><background color="#GGGGGG"/>)", ok)
                                 << QStringList{"Invalid color: nope", "Invalid color: #GGGGGG"} << true;
    QTest::newRow("text tokens") << SkinText(R"(<text align="middle" weight="heavy"/>)", ok)
                                 << QStringList{"Unknown or not aligment type: middle", "Unknown or not font weight type: heavy"}
                                 << true;
    // The wrong values are reported and the needle is kept, in contrast to a missing picture.
    QTest::newRow("needle values")
        << SkinText(QString(R"(<needle %1 pinPointX="12" direction="left"/>)").arg(needle), ok)
        << QStringList{"Wrong value '12' for pinPointX", "Invalid value for direction attribute: left"} << true;
    QTest::newRow("scale axis") << SkinText(QString(R"(<bar src="%1" scaleAxis="z"/>)").arg(png), ok)
                                << QStringList{"Unknown scale axis value: z"} << true;
    // An outdated control name and an unknown one are both reported, and neither costs the element
    // or the file.
    QTest::newRow("controls") << SkinText(R"(<background control="gyroPitch"/><background control="Speed"/>)", ok)
                              << QStringList{"Used old control name: gyroPitch, use gyroX or gyroY instead.",
                                             "Unknown or not implemented control type: Speed"}
                              << true;
    // Attributes the background does not use pass without a message.
    QTest::newRow("ignored attributes") << SkinText(R"(<background zOrder="9" opacity="50" type="3" other="x"/>)", ok)
                                        << QStringList{} << true;
}

void TestSkinFiles::malformedFiles()
{
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    QFETCH(bool, accepted);
    const QString path = Write("case.skin", text);
    // Starts after the file is written and before it is parsed, so the log holds messages of this
    // row's parsing.
    LogCapture log;
    // Parsing straight into the private part gives the result and the partly filled object
    // separately, so the content can be checked even when the file is rejected.
    const QSharedPointer<SkinPrivate> d(new SkinPrivate);
    QCOMPARE(SkinFactory::ParseSkinFile(path, d), accepted);
    const QString logged = log.Text();
    // The search goes on behind the last match. This enforces the order, and one logged line
    // cannot satisfy two expected messages.
    int from = 0;
    for (const QString& message : messages) {
        const int at = logged.indexOf(message, from);
        QVERIFY2(at >= 0, qPrintable(QString("'%1' not logged in order:\n%2").arg(message, logged)));
        from = at + message.size();
    }
    if (messages.isEmpty())
        QVERIFY2(logged.isEmpty(), qPrintable(logged));
    if (!accepted) {
        // Nothing of a rejected file is kept, and the skin object says why once more.
        QVERIFY(d->GetWidgetSetItems().isEmpty());
        // Emptied so that the assertion text found below must come from Skin::Load and not from
        // the parsing above.
        log.Clear();
        // Loading a rejected file gives a null skin. The failed assertion is logged and does not
        // end the program, so the run continues.
        QVERIFY(!Skin::Load(path));
        QVERIFY(log.Contains("Assertion 'false' failed"));
    }
}

void TestSkinFiles::readValues()
{
    // The values an accepted file gives its items, the defaults of absent attributes among them.
    const QString png = SourceDir() + "/src/kvskin/resources/skins/images/overlay_4KR_speed_needle.png";
    // One arg() call fills all occurrences of %1, the lowest marker in the text. Lengths such as
    // 10% are left alone because no digit follows their percent sign.
    const QString path = Write("values.skin", SkinText(QString(R"(
        <background x="10%" color="#FFFFFF" opacity="80"/>
        <background y="10%" width="50%" opacity="50"/>
        <background opacity="abc" color="#80FFFFFF"/>
        <background color="#80FFFFFF"/>
        <background opacity="250"/>
        <needle src="%1" spanAngle="wide" pinPointX="12"/>
        <needle src="%1"/>
        <text>fixed<!-- c --></text>
        <text format="hh:mm"/>
        <bar src="%1"/>)").arg(png), R"(origW="1919.9px" origH="1080px" type="nauticalImperial" x="1e1%")"));
    LogCapture log;
    const auto skin = Skin::Load(path);
    QVERIFY(skin);
    QCOMPARE(skin->Name(), QString("T"));
    const auto widget = FirstWidget(skin);
    // The fraction is cut off, not rounded: 1919.9 becomes 1919.
    QCOMPARE(widget->GetOrigW(), 1919);
    QCOMPARE(widget->GetMetricSystem(), MSNauticalImperial);
    const auto items = widget->GetItems();
    // The cast is unchecked and valid for indexes 0 to 4 alone, where the file has its
    // backgrounds; index 5 is already a needle.
    const auto colour = [&items](int i) { return items.at(i).staticCast<BackgroundItem>()->GetColor(); };
    // The opacity in percent becomes the alpha: 80 % of 255 is 204.
    QCOMPARE(colour(0), QColor(255, 255, 255, 204));
    // 50 % of 255 is 127.5 and is rounded up to 128; the opacity works without a color attribute
    // too.
    QCOMPARE(colour(1).alpha(), 128);
    // An opacity that is not a number makes the colour opaque, even though the colour itself
    // brings an alpha of 0x80.
    QCOMPARE(colour(2).alpha(), 255);
    // Without an opacity attribute the alpha of the colour is kept: 0x80 is 128.
    QCOMPARE(colour(3).alpha(), 128);
    // 250 % would be far above 255 and ends at the largest alpha.
    QCOMPARE(colour(4).alpha(), 255);
    // An item without an origin starts from the top left, although its widget has the origin
    // bottomleft.
    QCOMPARE(items.at(0)->GetOrigin(), TopLeft);
    QVERIFY(log.Contains("Wrong value '12' for pinPointX"));
    // The spanAngle that is not a number is passed over silently, unlike pinPointX, and so is the
    // unreadable opacity.
    QVERIFY(!log.Contains("spanAngle") && !log.Contains("Invalid"));

    // Geometry: the missing coordinate is 0 px, the missing length -1 px, neither 20 % x -1 %.
    const QSharedPointer<SkinPrivate> d(new SkinPrivate);
    QDomDocument document;
    QVERIFY(document.setContent(QString(R"(<e x="10%"/>)")));
    BackgroundItem item;
    QVERIFY(SkinFactory::ParseGeometry(document.documentElement(), item));
    // The item is reused on purpose: the second parse gives values for size and origin on top of
    // those left by the first.
    QVERIFY(document.setContent(QString(R"(<e y="10%" width="50%" origin="bottomright" itemAlign="center"/>)")));
    QVERIFY(SkinFactory::ParseGeometry(document.documentElement(), item));
    QCOMPARE(item.GetSize().width, 50.0);
    // A length of -1 px marks the missing height. It must not take over the percent of the width,
    // or it would turn into a real negative size at layout.
    QCOMPARE(item.GetSize().height, -1.0);
    QCOMPARE(item.GetSize().heightUnit, UTPixels);
    QCOMPARE(item.GetOrigin(), BottomRight);

    // A value no parse below produces, so an output that was left untouched can be recognised.
    double value = 7;
    UnitType unit = UTPixels;
    QVERIFY(!SkinFactory::StringToPositon("5", value, unit));
    // Without a unit the call fails before it writes to its outputs.
    QCOMPARE(value, 7.0);
    QVERIFY(SkinFactory::StringToPositon("5.62%", value, unit));
    // The number passes through a float, which lies about 1e-7 away from 5.62. QCOMPARE allows
    // doubles far less than that, so the expected value has to take the same way.
    QCOMPARE(value, double(5.62f));
    QCOMPARE(unit, UTPercent);
    // Here the unit is recognised and the number is not: the call fails as well, but value and
    // unit are overwritten with 0 and px. Callers must not rely on the outputs after a failure.
    QVERIFY(!SkinFactory::StringToPositon("x px", value, unit));
    QCOMPARE(value, 0.0);
    QCOMPARE(unit, UTPixels);
}

void TestSkinFiles::imagePathsResolveAgainstTheSkinFolder()
{
    // Relative paths of a resource skin stay in the resources; absolute ones are used as they are.
    const QString absolute = _dir.filePath("a.png");
    QImage(4, 4, QImage::Format_ARGB32).save(absolute);
    QDomDocument document;
    LogCapture log;
    QVERIFY(document.setContent(QString(R"(<image src="images/overlay_4kr_hr_icon.png"/>)")));
    // ParseElement returns an item that the caller owns; the unique_ptr releases it at the end of
    // the test.
    std::unique_ptr<VisualSkinItem> relative(SkinFactory::ParseElement(document.documentElement(), QDir(":/resources/skins")));
    QVERIFY(document.setContent(QString(R"(<image src="%1"/>)").arg(absolute)));
    std::unique_ptr<VisualSkinItem> fixed(SkinFactory::ParseElement(document.documentElement(), QDir(":/resources/skins")));
    QVERIFY(document.setContent(QString(R"(<image src="images/none.png"/>)")));
    std::unique_ptr<VisualSkinItem> missing(SkinFactory::ParseElement(document.documentElement(), QDir(":/resources/skins")));
    // The element with the missing picture is created too. The difference between the three shows
    // in the log, where just one of them is reported.
    QVERIFY(relative && fixed && missing);
    QCOMPARE(log.Text().count("Invalid image path"), 1);
    QVERIFY(log.Contains("Invalid image path: :/resources/skins/images/none.png"));
}

void TestSkinFiles::pictures()
{
    // Each picture at its size; the three fills without alpha.
    const QList<QPair<QStringList, QSize>> sizes = {
        {{"overlay_4KR_speed_base", "overlay_4KR_speed_fill", "overlay_4KR_speed_mask", "overlay_4KR_speed_needle"}, {768, 768}},
        {{"overlay_4KR_gforce_base", "overlay_4KR_gforce_fill", "overlay_4KR_gforce_mask", "overlay_4KR_gforce_dot"}, {576, 576}},
        {{"overlay_4KR_altitude_base", "overlay_4KR_altitude_fill", "overlay_4KR_altitude_mask"}, {384, 384}},
        {{"overlay_4KR_altitude_icon"}, {96, 96}},
        {{"overlay_4kr_hr_fill_min", "overlay_4kr_hr_fill_max", "overlay_4kr_hr_mask_max", "overlay_4kr_hr_crop",
          "overlay_4kr_hr_icon"},
         {456, 456}},
        {{"overlay_4KR_3Dgforce_base"}, {456, 384}},
        {{"overlay_4kr_gps_chevron", "overlay_4kr_gps_chevronshade"}, {156, 156}}};
    // These pictures must be stored without an alpha channel; the other seventeen must have one.
    const QStringList opaque = {"overlay_4kr_hr_fill_min", "overlay_4kr_hr_fill_max", "overlay_4KR_altitude_fill"};
    int count = 0;
    for (const auto& group : sizes) {
        for (const QString& name : group.first) {
            QFile file(":/resources/skins/images/" + name + ".png");
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            // The format is read from the file itself, since a loaded QImage may have been
            // converted. After 8 bytes of signature and 8 of chunk header, width and height fill
            // bytes 16 to 23, so the bit depth is byte 24 and the colour type byte 25.
            const QByteArray header = file.read(26);
            // IHDR: width, height, bit depth 8, colour type 2 (RGB) or 6 (RGBA).
            QImage image(file.fileName());
            QCOMPARE(image.size(), group.second);
            QCOMPARE(int(quint8(header.at(24))), 8);
            QCOMPARE(int(quint8(header.at(25))), opaque.contains(name) ? 2 : 6);
            ++count;
        }
    }
    // 4 + 4 + 3 + 1 + 5 + 1 + 2 names; the count fails if a name is dropped from the table by
    // accident.
    QCOMPARE(count, 20);

    // The shapes the items expect: the needle from the middle to 9 o'clock, the chevron
    // pointing right, the crop inside the pulse mask.
    const QImage needle(":/resources/skins/images/overlay_4KR_speed_needle.png");
    // The middle of the 768 pixel picture is at 384. The point 60 pixels from the left edge is
    // covered, while its mirror image at 708 and the point near the top are clear, so the needle
    // has one arm and a known rest direction.
    QVERIFY(qAlpha(needle.pixel(60, 384)) > 200 && qAlpha(needle.pixel(708, 384)) == 0 && qAlpha(needle.pixel(384, 60)) == 0);
    const QImage chevron(":/resources/skins/images/overlay_4kr_gps_chevron.png");
    // On the middle row the chevron covers a point right of the centre at 78 and leaves one on the
    // left clear, which fixes the direction it points to before any rotation.
    QVERIFY(qAlpha(chevron.pixel(118, 78)) > 200 && qAlpha(chevron.pixel(40, 78)) == 0);
    const QImage base(":/resources/skins/images/overlay_4KR_3Dgforce_base.png");
    // Ink at x = 192 and at x = 408 with a clear column at 375 shows two separate parts on the
    // middle row.
    QVERIFY(qAlpha(base.pixel(192, 192)) > 0 && qAlpha(base.pixel(192, 14)) == 0 && qAlpha(base.pixel(408, 192)) > 0
            && qAlpha(base.pixel(375, 192)) == 0);
}

void TestSkinFiles::picturesAreReproduced()
{
    // The generator run in another folder writes the same bytes.
    const QString folder = SourceDir() + "/src/kvskin/resources/skins/images/";
    // The script is copied here and also run with this folder as working directory, so the
    // pictures in the source tree are compared and not overwritten.
    QTemporaryDir out;
    QVERIFY(QFile::copy(folder + "make-skin-pictures.py", out.filePath("make-skin-pictures.py")));
    QProcess generator;
    generator.setWorkingDirectory(out.path());
    // The copy finds the shared drawing kit through PYTHONPATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces a PYTHONPATH inherited from the environment, so modules are taken from this source
    // tree first.
    environment.insert("PYTHONPATH", SourceDir() + "/scripts");
    generator.setProcessEnvironment(environment);
    generator.start("python3", {out.filePath("make-skin-pictures.py")});
    // Ten minutes before scaling; the default limit of 30 seconds could cut the generator off.
    QVERIFY(generator.waitForFinished(VarneskTest::ScaledMs(600000)));
    QCOMPARE(generator.exitCode(), 0);
    const QStringList written = QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    // Comparing the sorted name lists finds pictures that are missing and pictures that the script
    // no longer writes.
    QCOMPARE(written, QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name));
    for (const QString& name : written) {
        QFile a(folder + name), b(out.filePath(name));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Whole files are compared, not pixels: the same picture compressed in another way fails
        // as well.
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(name));
    }
}

// The period counts rendered frames between two restarts of the pulse. The values are tied to the
// step the item takes per frame, so a change of that step needs new numbers here.
void TestSkinFiles::heartBeats_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("bpm");
    QTest::addColumn<int>("period");
    QTest::newRow("30 fps, 120 bpm") << 30.0 << 120 << 60;
    QTest::newRow("30 fps, 60 bpm") << 30.0 << 60 << 121;
    QTest::newRow("60 fps, 60 bpm") << 60.0 << 60 << 60;
}

// Follows the pulse through three beats by calling Render frame by frame. The frame image is just
// a target for the painter; the checks read the pulse and the layer.
void TestSkinFiles::heartBeats()
{
    QFETCH(double, rate);
    QFETCH(int, bpm);
    QFETCH(int, period);
    const auto skin = Skin::CreateSkin(OTHeartRate);
    skin->SetViewport(QRectF(0, 0, 1920, 1080));
    const auto heart = FirstWidget(skin)->GetItems().first().staticCast<HeartRateItem>();
    RenderData data;
    data.Current.HeartRate = bpm;
    // The statistics must have a maximum above zero, or the heart rate counts as 0 and the pulse
    // does not move.
    data.Stats.MaxHeartRate = 200;
    data.Rate = rate;
    data.Animate = true;
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    // The pulse restarts on every period-th frame and falls in between.
    QList<int> restarts;
    for (int n = 1; n <= 3 * period; ++n) {
        // A rise between two frames can only be a restart. In each other frame the pulse must fall
        // strictly, so a frame in which it stands still fails the test.
        const double before = heart->GetPulse();
        heart->Render(&painter, data);
        if (heart->GetPulse() > before)
            restarts << n;
        else
            QVERIFY(heart->GetPulse() < before);
    }
    // The extra parentheses keep the commas of the list from being read as separate macro
    // arguments.
    QCOMPARE(restarts, (QList<int>{period, 2 * period, 3 * period}));
    // Paused it holds, and the picture with it.
    heart->Render(&painter, data);
    data.Animate = false;
    // Taken one animated frame after the last restart, so the held value lies below the value of a
    // restart.
    const double held = heart->GetPulse();
    const QImage still = heart->Layer(data, held);
    for (int n = 0; n < 5; ++n)
        heart->Render(&painter, data);
    QCOMPARE(heart->GetPulse(), held);
    QCOMPARE(heart->Layer(data, heart->GetPulse()), still);
}

// Measures how strongly the bright picture covers the dim one, using the red channel at a single
// point, for different heart rates and pulses.
void TestSkinFiles::heartBrightness()
{
    const auto skin = Skin::CreateSkin(OTHeartRate);
    skin->SetViewport(QRectF(0, 0, 1920, 1080));
    const auto heart = FirstWidget(skin)->GetItems().first().staticCast<HeartRateItem>();
    const QImage dim = QImage(":/resources/skins/images/overlay_4kr_hr_fill_min.png");
    const QImage bright = QImage(":/resources/skins/images/overlay_4kr_hr_fill_max.png");
    const double dimRed = qRed(dim.pixel(0, 0));
    const double brightRed = qRed(bright.pixel(0, 0));
    RenderData data;
    data.Stats.MaxHeartRate = 200;
    const QImage layer50 = [&] {
        data.Current.HeartRate = 50;
        return heart->Layer(data, 1.0);
    }();
    // The upper left of the heart's left lobe: inside the pulse mask at every beat, outside the crop.
    const QPoint probe(heart->GetScaledMinImage().width() * 40 / 228, heart->GetScaledMinImage().height() * 60 / 228);
    QVERIFY(Opacity(layer50, probe.x(), probe.y()) > 0.99);
    // At 50 bpm nothing of the bright picture shows, even at the full pulse.
    QCOMPARE(double(qRed(layer50.pixel(probe))), dimRed);
    for (double p : {1.0, 0.6}) {
        data.Current.HeartRate = 120;
        const QImage layer = heart->Layer(data, p);
        // Solves the blend for the share of the bright picture: 0 is the pure dim red, 1 the pure
        // bright red.
        const double shown = (qRed(layer.pixel(probe)) - dimRed) / (brightRed - dimRed);
        // At 120 bpm the share is half the pulse: 0.5 at pulse 1.0 and 0.3 at pulse 0.6. The
        // tolerance of 0.02 leaves room for rounding to whole colour values.
        QVERIFY2(std::abs(shown - 0.5 * p) < 0.02, qPrintable(QString("%1 at pulse %2").arg(shown).arg(p)));
    }
    // From 240 bpm the bright picture is fully opaque even at 2/3 of a beat.
    data.Stats.MaxHeartRate = 250;
    // The maximum was raised to 250 first, so that 245 stays within the statistics.
    data.Current.HeartRate = 245;
    QCOMPARE(double(qRed(heart->Layer(data, 0.7).pixel(probe))), brightRed);
    // Without statistics the heart rate is 0: dim, and the pulse stands still.
    data.Stats.MaxHeartRate = 0;
    // The current rate is still 245 and animation is on with a valid frame rate, so it is the
    // missing maximum alone that stops the pulse.
    data.Animate = true;
    data.Rate = 30;
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    const double before = heart->GetPulse();
    heart->Render(&painter, data);
    QCOMPARE(heart->GetPulse(), before);
}

void TestSkinFiles::heartWithoutMasks()
{
    // Without a pulse mask the layer is the picture itself; without a crop mask nothing is cut.
    QImage dim(40, 40, QImage::Format_RGB32);
    dim.fill(QColor(100, 0, 0));
    // The item is placed in a skin of its own, because it gets its scaled pictures from a layout.
    // The tree holds the skin and must live as long as the item is used.
    auto tree = SkinRides::LoneItem(QSharedPointer<HeartRateItem>::create(), QSizeF(40, 40));
    const auto heart = tree.item.staticCast<HeartRateItem>();
    heart->SetMinImage(dim);
    heart->SetMaxImage(dim);
    heart->SetControlType(CT_AntHeartBeatRate);
    tree.skin->SetViewport(QRectF(0, 0, 40, 40));
    // A low pulse is used on purpose: with a mask it could hide the edges, without one the corners
    // stay opaque.
    QImage layer = heart->Layer(RenderData(), 0.3);
    QCOMPARE(layer.size(), QSize(40, 40));
    for (const QPoint& p : {QPoint(0, 0), QPoint(20, 20), QPoint(39, 39)})
        QCOMPARE(qAlpha(layer.pixel(p)), 255);
    // A crop mask smaller than the heart is scaled to it: its middle is cut.
    QImage crop(10, 10, QImage::Format_ARGB32);
    crop.fill(Qt::transparent);
    // The temporary painter ends with the statement, so the image is free to be passed on. Scaled
    // from 10 to 40 pixels, the square from 3 to 6 covers about 12 to 27: the point (20, 20) is
    // cut and (2, 2) is kept.
    QPainter(&crop).fillRect(QRect(3, 3, 4, 4), Qt::black);
    heart->SetCropMask(crop);
    // The crop mask was set after the first layout. Going to another width and back gives two
    // layouts with a changed size, the last one at the 40 x 40 the checks expect.
    tree.skin->SetViewport(QRectF(0, 0, 41, 40));
    tree.skin->SetViewport(QRectF(0, 0, 40, 40));
    layer = heart->Layer(RenderData(), 1.0);
    QCOMPARE(qAlpha(layer.pixel(20, 20)), 0);
    QCOMPARE(qAlpha(layer.pixel(2, 2)), 255);
    // Another control still draws, with the failed check logged at every frame.
    LogCapture log;
    heart->SetControlType(CT_Speed);
    QImage frame(40, 40, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    heart->Render(&painter, RenderData());
    heart->Render(&painter, RenderData());
    // One message per Render call: the check neither stops the drawing nor reports just once.
    QCOMPARE(log.Text().count("Assertion 'CT_AntHeartBeatRate == _controlType' failed"), 2);
    QCOMPARE(qAlpha(frame.pixel(2, 2)), 255);
}

void TestSkinFiles::heartPulseMaskFollowsChanges()
{
    // The pulse mask scaled to a width is kept from frame to frame: a mask set later must
    // replace it at that same width, and no mask at all must show the whole heart again.
    QImage dim(40, 40, QImage::Format_RGB32);
    dim.fill(QColor(100, 0, 0));
    auto tree = SkinRides::LoneItem(QSharedPointer<HeartRateItem>::create(), QSizeF(40, 40));
    const auto heart = tree.item.staticCast<HeartRateItem>();
    heart->SetMinImage(dim);
    heart->SetMaxImage(dim);
    heart->SetControlType(CT_AntHeartBeatRate);
    tree.skin->SetViewport(QRectF(0, 0, 40, 40));
    QImage whole(20, 20, QImage::Format_ARGB32);
    whole.fill(Qt::black);
    QImage leftHalf(20, 20, QImage::Format_ARGB32);
    leftHalf.fill(Qt::transparent);
    // Columns 0 to 9 of 20 become 0 to 19 of 40, so x = 2 stays visible and x = 37 is hidden.
    QPainter(&leftHalf).fillRect(QRect(0, 0, 10, 20), Qt::black);

    heart->SetMask(whole);
    QCOMPARE(qAlpha(heart->Layer(RenderData(), 1.0).pixel(37, 20)), 255);
    heart->SetMask(leftHalf);
    // Kept until the end of the test: if later frames were painted into the same pixels, the last
    // check would find x = 37 opaque.
    const QImage halved = heart->Layer(RenderData(), 1.0);
    QCOMPARE(qAlpha(halved.pixel(37, 20)), 0);
    QCOMPARE(qAlpha(halved.pixel(2, 20)), 255);
    heart->SetMask(QImage());
    QCOMPARE(qAlpha(heart->Layer(RenderData(), 1.0).pixel(37, 20)), 255);
    // A layer handed out earlier keeps its pixels while later frames are drawn.
    QCOMPARE(qAlpha(halved.pixel(37, 20)), 0);
}

void TestSkinFiles::gpsTrackFitting()
{
    struct Case
    {
        const char* name;
        QList<QPointF> positions; // latitude, longitude
        QSizeF item;
    };
    auto tree = SkinRides::LoneItem(QSharedPointer<GpsTraceItem>::create(), QSizeF(486, 432));
    const auto trace = tree.item.staticCast<GpsTraceItem>();
    tree.skin->SetViewport(QRectF(0, 0, 486, 432));
    // Turns positions into a track with valid 3D fixes, one second apart, with times in
    // milliseconds.
    const auto fixes = [](const QList<QPointF>& positions) {
        QVector<Varnesk::GpsSensorData> track;
        for (const QPointF& position : positions) {
            Varnesk::GpsData data;
            data.FixMode = Varnesk::GpsFix3D;
            data.Latitude = position.x();
            data.Longitude = position.y();
            track.append(Varnesk::GpsSensorData(quint32(track.size() * 1000), data));
        }
        return track;
    };

    // One point, and a track along one longitude: every point at the middle.
    for (const QList<QPointF>& positions :
         {QList<QPointF>{{47.5, 8.5}}, QList<QPointF>{{47.5, 8.5}, {47.6, 8.5}, {47.7, 8.5}}}) {
        // Projecting a track also stores its fitting in the item. The scale read below and the
        // projection of single positions refer to the track projected last.
        const QVector<QPointF> points = trace->MercatorProjection(fixes(positions));
        QCOMPARE(points.size(), positions.size());
        // A track without any width has no scale to compute; 0 puts every point in the middle of
        // the 486 x 432 item instead of dividing by zero, even where the latitudes differ.
        QCOMPARE(trace->GetScale(), 0.0);
        for (const QPointF& point : points)
            QCOMPARE(point, QPointF(243, 216));
    }
    // A wide east-west track fills the width, centred vertically, north at the top; a
    // fix of no quality and a position of not a number are left out.
    QVector<Varnesk::GpsSensorData> wide = fixes({{10.0, -1.0}, {10.05, 0.0}, {10.1, 1.0}, {0, 0}, {10, std::nan("")}});
    // Entry 3 is left out because of its fix alone, entry 4 because of its longitude alone, as its
    // fix is valid. Three points of five remain.
    wide[3].Data.FixMode = Varnesk::GpsFixNone;
    const QVector<QPointF> points = trace->MercatorProjection(wide);
    QCOMPARE(points.size(), 3);
    QVERIFY(std::abs(points.first().x() - 0) < 1e-9 && std::abs(points.last().x() - 486) < 1e-9);
    QVERIFY(std::abs((points.first().y() + points.last().y()) / 2 - 216) < 1e-9);
    // Image y grows downwards, so the more northern last point has the smaller y.
    QVERIFY(points.last().y() < points.first().y());
    // One position with the same fitting: a point of the track lands on it.
    QPointF point;
    // Uses the fitting of the wide track, so it has to run before another track is projected.
    QVERIFY(trace->MercatorProjection(10.05, 0.0, point));
    QVERIFY(std::abs(point.x() - points.at(1).x()) < 1e-9 && std::abs(point.y() - points.at(1).y()) < 1e-9);
    QVERIFY(!trace->MercatorProjection(std::nan(""), 0.0, point));

    // A track through a longitude of about -57.3 degrees (-1 radian) is fitted like any other.
    const QVector<QPointF> west = trace->MercatorProjection(fixes({{10.0, -57.29577951308232}, {10.1, -56.0}}));
    // The fitting fills the limiting direction and centres the other. The south-west point
    // therefore touches the left or the bottom edge, the north-east point the right or the top
    // one.
    QVERIFY(std::abs(west.first().x()) < 1e-6 || std::abs(west.first().y() - 432) < 1e-6);
    QVERIFY(std::abs(west.last().x() - 486) < 1e-6 || std::abs(west.last().y()) < 1e-6);
}

void TestSkinFiles::gpsSizesOnAFullFrame()
{
    // The built-in trace on a 1920 x 1080 frame: an item 486 wide, the chevron 59 x 59, the
    // line 10.63 wide over an edge of 12.63 and end circles of radius 9.11.
    const auto skin = Skin::CreateSkin(OTGpsTrace);
    skin->SetViewport(QRectF(0, 0, 1920, 1080));
    const auto trace = FirstWidget(skin)->GetItems().first().staticCast<GpsTraceItem>();
    QCOMPARE(trace->BoundingRect().size(), QSizeF(486, 432));
    // Equal to 486 / 1920, the width of the item over the width of the frame.
    QCOMPARE(trace->GetPixelScale(), 0.253125);
    QCOMPARE(trace->GetScaledImage().size(), QSize(59, 59));

    // A straight east-west track drawn alone: measure the line's and circles' ink.
    std::unique_ptr<ActionDataManager> ride(SkinRides::StraightRide());
    skin->Init(ride.get(), HighlightType(1));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    // Starting from a transparent image, any alpha above zero is ink of the trace.
    frame.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&frame);
        RenderData data; // no fix: the track only
        skin->Render(&painter, data);
    }
    const QPointF topLeft = FirstWidget(skin)->GetTopLeft();
    // The column through the middle of the 486 wide item, far from the circles at both ends, so it
    // crosses nothing but the line and its edge.
    const int middle = int(topLeft.x() + 243);
    int ink = 0, white = 0;
    // The two counts separate the line from its fainter edge by alpha. A width of 12.63 can touch
    // up to 14 rows, partly covered ones included, and the more opaque 10.63 is counted with
    // similar room.
    for (int y = 0; y < 1080; ++y) {
        ink += qAlpha(frame.pixel(middle, y)) > 0 ? 1 : 0;
        white += qAlpha(frame.pixel(middle, y)) > 190 ? 1 : 0;
    }
    QVERIFY2(ink >= 12 && ink <= 15, qPrintable(QString::number(ink)));
    QVERIFY2(white >= 9 && white <= 12, qPrintable(QString::number(white)));
    // The start circle: outer radius 9.11 + 6.3 around the start point.
    const QPointF start = topLeft + trace->GetTrace().first();
    const int startY = int(start.y());
    int left = INT_MAX;
    // Walks in from the left on the row of the start point; the first ink is the outer rim of the
    // start circle.
    for (int x = 0; x < 1920; ++x) {
        if (qAlpha(frame.pixel(x, startY)) > 0) {
            left = x;
            break;
        }
    }
    QVERIFY2(std::abs(left - (start.x() - 9.11 - 6.32)) <= 1.5, qPrintable(QString::number(left)));
}

// The ring grows over a cycle that the item times from one Render call to the next. Instead of its
// radius, the test checks at which times it crosses one fixed point.
void TestSkinFiles::gpsRingTiming()
{
    const auto skin = Skin::CreateSkin(OTGpsTrace);
    skin->SetViewport(QRectF(0, 0, 1920, 1080));
    const auto trace = FirstWidget(skin)->GetItems().first().staticCast<GpsTraceItem>();
    std::unique_ptr<ActionDataManager> ride(SkinRides::StraightRide());
    skin->Init(ride.get(), HighlightType(1));
    const QColor ring = trace->GetHighlightColour();
    QVERIFY(ring.isValid());

    RenderData data;
    QVERIFY(ride->GetActionData(5, data.Current));
    QVERIFY(data.Current.GpsValid);
    data.Animate = true;
    QPointF position;
    QVERIFY(trace->MercatorProjection(data.Current.Latitude, data.Current.Longitude, position));
    const QPoint probe = (FirstWidget(skin)->GetTopLeft() + position + QPointF(0, 45)).toPoint();
    // Changes just the time, so the position stays still and the answer depends on the cycle
    // alone. The item remembers when its cycle began, so the order of the calls matters.
    const auto ringAt = [&](quint32 t) {
        data.Current.Time = t;
        QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        skin->Render(&painter, data);
        painter.end();
        return qAlpha(frame.pixel(probe)) > 0;
    };
    // 45 pixels below the position the ring (up to 72.9 px) shows from 0.62 s to about 0.7 s
    // of each two-second cycle, which starts at the first animated frame.
    QList<bool> seen;
    for (quint32 t : {10000u, 10300u, 10650u, 11000u, 11500u, 12000u, 12001u, 12300u, 12650u})
        seen << ringAt(t);
    // The cycle begins at 10000, so 10650 is 0.65 s into it and shows the ring. At 12000 exactly
    // two seconds have passed and the old cycle still holds; 12001 begins a new one.
    QCOMPARE(seen, (QList<bool>{false, false, true, false, false, false, false, false, true}));
    // Proves where the second cycle began: 12650 - 12001 = 649 ms. Had it begun at 12000, the
    // phase would be 0.65.
    QCOMPARE(trace->GetPulsePhase(), 0.649);
    // Seeking backwards restarts it at once.
    ringAt(5000);
    // The time 5000 lies before the stored beginning, so a new cycle begins there and 5650 is
    // again 0.65 s into it.
    QCOMPARE(trace->GetPulsePhase(), 0.0);
    QVERIFY(ringAt(5650));
    // Paused it keeps its phase.
    data.Animate = false;
    QVERIFY(ringAt(9000));
    // The time moved on to 9000, but without animation the phase remains at that of the frame
    // before.
    QCOMPARE(trace->GetPulsePhase(), 0.65);
}

void TestSkinFiles::gpsWithoutFixShowsNoPosition()
{
    // A ride near 0 N 0 E whose fix drops out from 4 s to 6 s: the frames without a fix show
    // the track only, those with one the chevron too.
    std::unique_ptr<ActionDataManager> ride(SkinRides::RideNearNullIsland());
    const auto skin = Skin::CreateSkin(OTGpsTrace);
    skin->SetViewport(QRectF(0, 0, 1920, 1080));
    skin->Init(ride.get(), HighlightType(1));
    const auto frameAt = [&](double seconds) {
        RenderData data;
        ride->GetActionData(seconds, data.Current);
        QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        skin->Render(&painter, data);
        return frame;
    };
    const QImage track = frameAt(5);
    const QImage withFix = frameAt(2);
    // Makes sure the track itself is drawn, so the comparisons below are not between blank images.
    QVERIFY(!DrawnBox(track, 0).isNull());
    // The chevron adds dark pixels; without a fix there are none beyond the line's edge.
    QVERIFY(CountNear(withFix, qRgb(38, 38, 38)) > 50);
    // Channel values up to 77 count as near this colour, which takes in the dark parts of the
    // chevron.
    QCOMPARE(CountNear(track, qRgb(38, 38, 38)), 0);
    // Both times lie in the gap without a fix, so the images must be equal in every pixel.
    QCOMPARE(frameAt(4.5), track);
}

void TestSkinFiles::gpsWithoutSensorData()
{
    // Without sensor data the old track is dropped: nothing is drawn; the colour is taken.
    const auto skin = Skin::CreateSkin(OTGpsTrace);
    skin->SetViewport(QRectF(0, 0, 1920, 1080));
    std::unique_ptr<ActionDataManager> ride(SkinRides::StraightRide());
    skin->Init(ride.get(), HighlightType(1));
    const auto trace = FirstWidget(skin)->GetItems().first().staticCast<GpsTraceItem>();
    // There must be a track first, or its removal below would prove nothing.
    QVERIFY(!trace->GetTrace().isEmpty());
    skin->Init(nullptr, HighlightType(2));
    QVERIFY(trace->GetTrace().isEmpty());
    // The highlight colour changes from type 1 to type 2 although no data came with it.
    QCOMPARE(trace->GetHighlightColour(), KVTag::GetHighlightColour(HighlightType(2), false));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    skin->Render(&painter, RenderData());
    painter.end();
    QVERIFY(DrawnBox(frame, 0).isNull());
}

void TestSkinFiles::builtInRendersMatchReferences_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("corner");
    const QStringList names = SkinRides::ReferenceNames();
    // The index in this list is later cast to OriginSource, so the order must match that
    // enumeration. The test repeats the list to build file names, and both must stay the same.
    const QStringList corners = {"topleft", "topright", "bottomright", "bottomleft"};
    for (const QString& name : names) {
        for (int corner = 0; corner < 4; ++corner)
            QTest::newRow(qPrintable(name + "-" + corners.at(corner))) << name << corner;
    }
}

// Renders one skin in one corner and compares it with its stored image. With the environment
// variable set it writes that image instead.
void TestSkinFiles::builtInRendersMatchReferences()
{
    QFETCH(QString, name);
    QFETCH(int, corner);
    const QStringList corners = {"topleft", "topright", "bottomright", "bottomleft"};
    std::unique_ptr<ActionDataManager> ride(SkinRides::FixtureRide());
    QVERIFY(ride);
    const QImage frame = SkinRides::ReferenceFrame(name, OriginSource(corner), ride.get());
    const QString path = SourceDir() + "/tests/kvskin/references/builtin/" + name + "-" + corners.at(corner) + ".png";
    if (qEnvironmentVariableIsSet("VARNESK_WRITE_SKIN_REFERENCES")) {
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(frame.save(path));
        // Skipped and not passed, so a run that wrote its own references cannot be mistaken for a
        // successful comparison.
        QSKIP("reference written");
    }
    const QImage reference(path);
    QVERIFY2(!reference.isNull(), qPrintable("no reference " + path));
    const int difference = LargestDifference(frame, reference);
    // Up to 24 of 255 levels per channel are accepted for small differences in rendering. Images
    // of unequal size give 256 and fail.
    if (difference > 24) {
        // The name holds skin and corner, so several failing rows keep their images side by side
        // in the system's temporary folder.
        const QString actual = QDir::temp().filePath("skin-" + name + "-" + corners.at(corner) + "-actual.png");
        frame.save(actual);
        QFAIL(qPrintable(QString("differs from %1 by %2 (render in %3)").arg(path).arg(difference).arg(actual)));
    }
}

void TestSkinFiles::cornersMirror()
{
    // At the bottom right a gauge stands where it stands at the bottom left, moved right by
    // 1920 - 2 x 107.904 - its width.
    std::unique_ptr<ActionDataManager> ride(SkinRides::FixtureRide());
    for (OverlayType type : {OTSpeed, OTGForce, OTAltitude, OTHeartRate, OT3DGForce}) {
        const QImage left = SkinRides::RenderOverlay(type, BottomLeft, ride.get(), 3.0);
        const QImage right = SkinRides::RenderOverlay(type, BottomRight, ride.get(), 3.0);
        const auto skin = Skin::CreateSkin(type);
        skin->SetViewport(QRectF(0, 0, 1920, 1080));
        const double width = FirstWidget(skin)->BoundingRect().width();
        const QRect a = DrawnBox(left, 0);
        const QRect b = DrawnBox(right, 0);
        // 107.904 is 5.62 % of 1920, the margin on either side. A gauge 384 wide would move by
        // 1920 - 215.808 - 384 = 1320.192 pixels.
        const double shift = 1920 - 2 * 107.904 - width;
        // The shift is rarely a whole number, so the horizontal edges may differ by one pixel.
        // Nothing moves vertically, so top and bottom must be equal.
        QVERIFY2(std::abs(b.left() - a.left() - shift) <= 1 && std::abs(b.right() - a.right() - shift) <= 1
                     && b.top() == a.top() && b.bottom() == a.bottom(),
                 qPrintable(QString("%1: %2..%3 against %4..%5").arg(type).arg(a.left()).arg(a.right()).arg(b.left()).arg(b.right())));
        // The same picture: a fractional shift only changes how the edges blend.
        const auto inked = [](const QImage& image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += qAlpha(image.pixel(x, y)) > 127 ? 1 : 0;
            return count;
        };
        // Each image is cut to its own drawn box first, so the counts do not depend on where the
        // gauge stands.
        const int inkLeft = inked(left.copy(a));
        const int inkRight = inked(right.copy(b));
        // Allows 2 % of the inked pixels: for 10000 on the left, the right may have 200 more or
        // fewer.
        QVERIFY2(std::abs(inkLeft - inkRight) <= inkLeft / 50, qPrintable(QString("%1 against %2").arg(inkLeft).arg(inkRight)));
    }
}

void TestSkinFiles::drawingStaysInsideItsArea()
{
    // The export converts and paints only these areas: a gauge drawn past its area would
    // lose the part outside. Every kind, two corners, values from rides and extreme ones.
    std::unique_ptr<ActionDataManager> fixture(SkinRides::FixtureRide());
    std::unique_ptr<ActionDataManager> lost(SkinRides::RideNearNullIsland());
    QStringList names = SkinRides::ReferenceNames();
    names << "group:6,5";
    // Two thirds of the 1920 x 1080 the skins are designed for, so the areas are also tested under
    // scaling.
    const QSize size(1280, 720);
    for (const QString& name : qAsConst(names)) {
        for (OriginSource corner : {BottomLeft, TopRight}) {
            const auto skin = SkinRides::SkinByName(name);
            QVERIFY(skin);
            skin->SetReferentOrigin(corner);
            // The area is known only after SetViewport; before that it is empty.
            QVERIFY(skin->DrawingArea().isEmpty()); // not laid out yet
            skin->SetViewport(QRectF(QPointF(0, 0), QSizeF(size)));
            // The ride at 2 s and at 6 s, at 6 s with extreme values, the lost fix at 5 s.
            for (int sample = 0; sample < 4; ++sample) {
                const ActionDataManager* ride = sample == 3 ? lost.get() : fixture.get();
                CamDataStats stats;
                RenderData data;
                // The time stamp is in milliseconds and the range is asked for in seconds, so the
                // statistics cover the whole ride.
                ride->GetActionDataStats(0, ride->GetLastTimeStamp() / 1000.0, stats);
                ride->GetActionData(sample == 0 ? 2.0 : sample == 3 ? 5.0 : 6.0, data.Current);
                if (sample == 2) {
                    // The largest values of an export (its statistics cover every value drawn):
                    // needles and bars at their ends, long numbers.
                    data.Current.Speed = stats.MaxSpeed = 150;
                    data.Current.Altitude = stats.MaxAltitude = 8848;
                    data.Current.HeartRate = 230;
                    stats.MaxHeartRate = 230;
                    // Three axes at -9 against a maximum of 9 are full deflection. The total set
                    // below fits them: 9 times the square root of 3 is about 15.6.
                    data.Current.AccelerationX = data.Current.AccelerationY = data.Current.AccelerationZ = -9;
                    stats.MaxAccelerationX = stats.MaxAccelerationY = stats.MaxAccelerationZ = 9;
                    data.Current.GForce = stats.MaxGForce = 15.6;
                }
                // The statistics are passed on after the extreme values were put in, and the same
                // set goes into Update below, so the scales and the values drawn on them agree.
                skin->SetCamDataStats(stats);
                skin->Init(ride, HighlightType(1));
                data.Update(stats, 30, false);
                // Set after Update, so it replaces whatever that call left there with the values
                // chosen for this sample.
                data.Displayed = data.Current;
                QImage frame(size, QImage::Format_ARGB32_Premultiplied);
                frame.fill(Qt::transparent);
                {
                    QPainter painter(&frame);
                    skin->Render(&painter, data);
                }
                const QRect drawn = DrawnBox(frame, 0);
                const QRectF area = skin->DrawingArea();
                // A blank frame fails too: an empty box would lie inside any area and hide a gauge
                // that draws nothing.
                QVERIFY2(!drawn.isNull() && area.contains(QRectF(drawn)),
                         qPrintable(QString("%1 at %2, sample %3: drawn (%4,%5 %6x%7) outside (%8,%9 %10x%11)")
                                        .arg(name).arg(corner).arg(sample)
                                        .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                        .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
                // An area, not the picture: a single gauge keeps to its corner's quarter.
                if (!name.startsWith("group"))
                    QVERIFY2(area.width() * area.height() < size.width() * size.height() / 4.0, qPrintable(name));
            }
        }
    }
}

// Creates the application object that fonts and painting need and runs the slots. The class is
// declared in a .cpp file, so the generated moc code has to be included after it.
QTEST_MAIN(TestSkinFiles)
#include "tst_skinfiles.moc"
