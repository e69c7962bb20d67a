/*
 * Builds synthetic ten-second rides and draws skins from them into images, so gauges can be
 * checked against known values. A callback gives the fix for each second; the shared record
 * builder packs the samples into a sensor buffer and passes it through the Varnesk parser, so a
 * ride reaches the skin as parsed data. A skin comes from a name, an overlay kind or a small tree
 * around one item, and RenderFrame draws it for the other frame helpers. Pin the font before
 * drawing if text is to use that face.
 */
#include "SkinRides.h"

#include "CameraMp4Fixture.h"
#include "SensorBufferEntry.h"

#include "WidgetItem.h"
#include "WidgetSetItem.h"
#include "SkinPrivate.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <functional>

namespace SkinRides {

using namespace VarneskTest;

namespace {

const QColor KPlainPicture(70, 96, 120);

// Ten seconds of records, one fix and heart rate per second, motion every 100 ms.
Varnesk::ActionDataManager* Ride(const std::function<SensorFix(int second)>& fixAt, bool motion)
{
    QList<SensorRecord> records;
    // The end is inclusive: 101 time records and 11 fixes, for seconds 0 to 10. Each time record
    // precedes the samples taken at that time.
    for (quint32 t = 0; t <= 10000; t += 100) {
        const double phase = t / 1000.0;
        records << SensorRecord::Time(t);
        if (motion) {
            records << SensorRecord::Vector(SensorRecord::Accelerometer, qint32(600 * std::sin(phase)),
                                            qint32(400 * std::cos(phase)), 1000);
            records << SensorRecord::Vector(SensorRecord::Gyroscope, 5, -5, 10);
        }
        if (t % 1000 == 0) {
            const int second = int(t / 1000);
            SensorFix fix = fixAt(second);
            // Overwrites any time the callback set, so the fix clock advances in step with the
            // record clock.
            fix.time = 1704067200.0 + second;
            records << SensorRecord::Fix(fix);
            records << SensorRecord::Heart(quint8(90 + 8 * second));
            // Pressure is written only with motion and falls by 12 per unit of altitude:
            // FixtureRide's 1305 at 3 s gives 101325 - 15660 = 85665.
            if (motion)
                records << SensorRecord::PressurePa(qint32(101325 - fix.altitude * 12));
        }
    }
    const QByteArray buffer = CameraMp4Fixture::SensorBuffer(2, CameraMp4Fixture::DefaultSensorTable(),
                                                             CameraMp4Fixture::SensorRecordBytes(records));
    return Varnesk::ActionDataParserAccess::Parse(reinterpret_cast<const uint8_t*>(buffer.constData()),
                                                  size_t(buffer.size()));
}

} // namespace

bool PinSkinFont()
{
    if (QFontDatabase::addApplicationFont(":/resources/fonts/DazuvidiziRAv-Regular.ttf") < 0)
        return false;
    QFont font("Dazuvidizi RAv");
    font.setPixelSize(13);
    QGuiApplication::setFont(font);
    // Qt substitutes another font silently when the family name does not match. QFontInfo reports
    // the font really picked, so a substitute returns false, with the application font already
    // changed.
    return QFontInfo(font).family() == "Dazuvidizi RAv";
}

Varnesk::ActionDataManager* StraightRide()
{
    return Ride([](int second) {
        SensorFix fix;
        fix.latitude = 47.0 + 0.0001 * second;
        fix.longitude = 8.0 + 0.009 * second;
        fix.speed = 10;
        fix.altitude = 400;
        fix.track = 90;
        return fix;
    }, false);
}

Varnesk::ActionDataManager* RideNearNullIsland()
{
    return Ride([](int second) {
        SensorFix fix;
        // The neighbouring fixes are close to 0, 0 themselves (0.016, 0.019 at 3 s and 0.024,
        // 0.031 at 7 s), so nearness to zero does not by itself mark a lost fix; the mode drops
        // too.
        const bool lost = second >= 4 && second <= 6;
        fix.fixMode = lost ? 1 : 3;
        fix.latitude = lost ? 0 : 0.01 + 0.002 * second;
        fix.longitude = lost ? 0 : 0.01 + 0.003 * second;
        fix.speed = lost ? 0 : 6;
        fix.track = 56;
        return fix;
    }, false);
}

Varnesk::ActionDataManager* FixtureRide()
{
    return Ride([](int second) {
        SensorFix fix;
        const double a = second * 0.5;
        fix.latitude = 46.5 + 0.004 * std::sin(a);
        fix.longitude = 7.9 + 0.001 * second;
        fix.speed = 4.0 + 2.2 * second;
        fix.altitude = 1200.0 + 35 * second;
        // Latitude follows sin(a), so its slope follows cos(a): the course lies north of east
        // while cos(a) is positive and south of it when negative. It starts at 60 and reaches
        // about 119.7 at 6 s.
        fix.track = std::fmod(90 - 30 * std::cos(a) + 360, 360);
        return fix;
    }, true);
}

LoneTree LoneItem(const QSharedPointer<VisualSkinItem>& item, const QSizeF& size)
{
    QSharedPointer<SkinPrivate> d(new SkinPrivate);
    LoneTree tree{QSharedPointer<Skin>::create(d), item};
    QSharedPointer<WidgetSetItem> set(new WidgetSetItem);
    d->AddWidgetSet(set);
    QSharedPointer<WidgetItem> widget(new WidgetItem);
    widget->SetOriginalSize(1920, 1080);
    widget->SetOrigin(TopLeft);
    widget->SetPosition(SkinItemPosition{0, 0, UTPixels, UTPixels});
    widget->SetSize(SkinItemSize{size.width(), size.height(), UTPixels, UTPixels});
    widget->SetGroupBottomPosition(SkinItemPosition{-1, -1, UTPixels, UTPixels});
    widget->SetGroupTopPosition(SkinItemPosition{-1, -1, UTPixels, UTPixels});
    set->AddWidget(widget);
    widget->SetWidgetSet(set);
    item->SetOrigin(TopLeft);
    item->SetPosition(SkinItemPosition{0, 0, UTPixels, UTPixels});
    item->SetSize(SkinItemSize{100, 100, UTPercent, UTPercent});
    item->SetGroupBottomPosition(SkinItemPosition{-1, -1, UTPixels, UTPixels});
    item->SetGroupTopPosition(SkinItemPosition{-1, -1, UTPixels, UTPixels});
    widget->AddItem(item);
    return tree;
}

QSharedPointer<Skin> SkinByName(const QString& name)
{
    static const QHash<QString, OverlayType> kinds{{"speed", OTSpeed},         {"gforce", OTGForce},
                                                   {"altitude", OTAltitude},   {"heartrate", OTHeartRate},
                                                   {"3dgforce", OT3DGForce},   {"trailblazer", OTGpsTrace},
                                                   {"groupbackground", OTGroupBackground}};
    if (kinds.contains(name))
        return Skin::CreateSkin(kinds.value(name));
    if (name == "group")
        return Skin::CreateGroupSkin({OTSpeed, OTGForce, OTAltitude, OTHeartRate});
    if (name.startsWith("group:")) {
        QVector<OverlayType> members;
        // Empty parts are skipped, so "group:1,,4" has two members. The numbers are OverlayType
        // values.
        for (const QString& part : name.mid(6).split(',', Qt::SkipEmptyParts))
            members << OverlayType(part.toInt());
        return Skin::CreateGroupSkin(members);
    }
    return {};
}

QStringList ReferenceNames()
{
    // SkinByName also accepts "groupbackground" and the "group:" forms, which are left out here.
    return {"speed", "gforce", "altitude", "heartrate", "3dgforce", "trailblazer", "group"};
}

QImage RenderFrame(const QSharedPointer<Skin>& skin, OriginSource corner, const QSize& size,
                   const Varnesk::ActionDataManager* ride, double seconds, bool plain)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(plain ? KPlainPicture : QColor(Qt::transparent));
    // A null skin is no error: the caller gets the bare filled frame, as ReferenceFrame does for
    // an unknown name.
    if (!skin)
        return frame;
    skin->SetReferentOrigin(corner);
    skin->SetViewport(QRectF(QPointF(0, 0), QSizeF(size)));
    CamDataStats stats;
    RenderData data;
    // Without a ride, the stats and values stay default constructed and Init receives null.
    // Timestamps are in milliseconds, hence the division to match the seconds used elsewhere.
    if (ride) {
        ride->GetActionDataStats(0, ride->GetLastTimeStamp() / 1000.0, stats);
        ride->GetActionData(seconds, data.Current);
    }
    skin->SetCamDataStats(stats);
    skin->Init(ride, HighlightType(1));
    data.Update(stats, 30, false);
    // Must follow Update, so that Displayed equals Current whatever Update left in it.
    data.Displayed = data.Current;
    QPainter painter(&frame);
    skin->Render(&painter, data);
    painter.end();
    return plain ? frame.convertToFormat(QImage::Format_RGB32) : frame;
}

QImage ReferenceFrame(const QString& name, OriginSource corner, const Varnesk::ActionDataManager* ride)
{
    // With FixtureRide, 3 s means speed 10.6, altitude 1305 and heart rate 114.
    return RenderFrame(SkinByName(name), corner, QSize(1920, 1080), ride, 3.0);
}

QImage RenderOverlay(OverlayType type, OriginSource corner, const Varnesk::ActionDataManager* ride, double seconds)
{
    return RenderFrame(Skin::CreateSkin(type), corner, QSize(1920, 1080), ride, seconds, false);
}

} // namespace SkinRides
