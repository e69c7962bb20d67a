// Writes a PNG of a built-in skin or group drawn from a camera file's sensor data:
//   skin-render NAME OUT.png [--size WxH] [--corner topleft|topright|bottomright|bottomleft]
//               [--sensors CAMERA_FILE] [--time S] [--plain]
// NAME is speed, gforce, altitude, heartrate, 3dgforce, trailblazer, groupbackground,
// group (speed, G-force, altitude and heart rate) or group:K,K,... of overlay kinds.
// The picture is transparent unless --plain puts the skin on a plain blue-grey picture.

#include "ActionData.h"
#include "Logger.h"
#include "SkinRides.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(kvskin);
    QSharedPointer<QFile> errors(new QFile);
    errors->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    Varnesk::Logger logger(errors, nullptr);
    Varnesk::Logger::_global = &logger;
    const QStringList args = app.arguments();
    const auto option = [&args](const QString& name, const QString& fallback) {
        const int at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    if (args.size() < 3 || !SkinRides::PinSkinFont()) {
        std::fprintf(stderr, "usage: skin-render NAME OUT.png [--size WxH] [--corner C] [--sensors FILE] [--time S] [--plain]\n");
        return 2;
    }
    const QSharedPointer<KVSkinLib::Skin> skin = SkinRides::SkinByName(args.at(1));
    if (!skin) {
        std::fprintf(stderr, "no skin %s\n", qPrintable(args.at(1)));
        return 2;
    }
    const QStringList sizeParts = option("--size", "1920x1080").split('x');
    const QSize size(sizeParts.value(0).toInt(), sizeParts.value(1).toInt());
    const QStringList corners = {"topleft", "topright", "bottomright", "bottomleft"};
    const int corner = corners.indexOf(option("--corner", "bottomleft"));
    if (size.isEmpty() || corner < 0) {
        std::fprintf(stderr, "bad size or corner\n");
        return 2;
    }
    std::unique_ptr<Varnesk::ActionDataManager> sensors;
    const QString sensorFile = option("--sensors", QString());
    if (!sensorFile.isEmpty()) {
        sensors.reset(Varnesk::ActionDataManager::CreateInstance(sensorFile));
        if (!sensors) {
            std::fprintf(stderr, "no sensor data in %s\n", qPrintable(sensorFile));
            return 1;
        }
    }
    const QImage frame = SkinRides::RenderFrame(skin, KVSkinLib::OriginSource(corner), size, sensors.get(),
                                                option("--time", "0").toDouble(), args.contains("--plain"));
    if (!frame.save(args.at(2), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
