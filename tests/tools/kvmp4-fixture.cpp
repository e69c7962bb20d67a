// Writes one camera MP4 file of every shape the tests use into a folder:
//   kvmp4-fixture FOLDER
// Prints the paths written, one per line.

#include "CameraMp4Fixture.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using VarneskTest::CameraMp4Fixture;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QDir folder(app.arguments()[1]);
    if (!folder.mkpath("."))
        return 1;

    struct Shape
    {
        const char* name;
        CameraMp4Fixture::Options options;
    };
    QList<Shape> shapes;
    for (int version = 0; version <= 2; ++version) {
        CameraMp4Fixture::Options options;
        options.sensorVersion = version;
        options.seconds = 1;
        options.previewCount = 2;
        shapes << Shape{version == 0 ? "kvmd-sensor-v0.mp4" : version == 1 ? "kvmd-sensor-v1.mp4" : "kvmd-sensor-v2.mp4",
                        options};
    }
    CameraMp4Fixture::Options direct;
    direct.placement = CameraMp4Fixture::Placement::DirectlyInUdta;
    direct.moovFirst = true;
    direct.seconds = 1;
    direct.previewCount = 2;
    shapes << Shape{"udta-moov-first.mp4", direct};
    CameraMp4Fixture::Options noPreview;
    noPreview.previewTrack = false;
    noPreview.sensorVersion = -1;
    noPreview.seconds = 1;
    shapes << Shape{"no-preview-no-sensor.mp4", noPreview};

    for (const Shape& shape : qAsConst(shapes)) {
        const QString path = folder.filePath(shape.name);
        QString error;
        if (!CameraMp4Fixture::Write(path, shape.options, nullptr, &error)) {
            fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        printf("%s\n", qPrintable(path));
    }
    return 0;
}
