// Writes the seed corpora of the fuzz targets from the test fixture writers:
//   fuzz-seeds FOLDER
// makes FOLDER/caminfo (card information files), FOLDER/config (the built-in configuration
// documents and a few variants) and FOLDER/exif (camera photos in both byte orders).
// The MP4 target's seeds come from "kvmp4-fixture --fuzz-seeds".

#include "CameraCardFixture.h"
#include "ExifJpegFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using VarneskTest::CameraCardFixture;
using VarneskTest::ExifJpegFixture;

namespace {

bool Write(const QDir& folder, const QString& name, const QByteArray& content)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

bool CamInfoSeeds(const QDir& folder)
{
    return Write(folder, "camera.conf", CameraCardFixture::CamInfo())
        && Write(folder, "commented.conf",
                 "// written by the camera\n" + CameraCardFixture::CamInfo("KV0000001", "1.0.7") + "/* end */")
        && Write(folder, "largest-version.conf", CameraCardFixture::CamInfo("S", "255.255.65535"))
        && Write(folder, "nested.conf", R"({"CameraSerialNumber": ["KV1", {"a": [1, 2.5e3, true, null]}], "ApplicationVersion": "1.2"})");
}

bool ConfigSeeds(const QDir& folder)
{
    for (const char* type : {"prod", "preprod", "test"}) {
        QFile builtIn(QString(":/resources/defaultConfigServices.%1.json").arg(type));
        if (!builtIn.open(QIODevice::ReadOnly)) {
            fprintf(stderr, "cannot read %s\n", qPrintable(builtIn.fileName()));
            return false;
        }
        const QByteArray document = builtIn.readAll();
        if (!Write(folder, QString("built-in-%1.json").arg(type), document))
            return false;
        if (QString(type) == "prod"
            && !(Write(folder, "commented.json", "/* cached */\n" + document + "// end\n")
                 && Write(folder, "nul-ended.json", document + QByteArray("\0trailing", 9))))
            return false;
    }
    return Write(folder, "placeholders.json",
                 R"({"service:firmware": "https://fw.test/{PRODUCT_ID}/{DAYS}/{PRODUCT_NAME}", "service:ephemeris": 5})");
}

bool ExifSeeds(const QDir& folder)
{
    ExifJpegFixture intel = CameraCardFixture::CameraPhoto(1, ExifJpegFixture::Intel);
    ExifJpegFixture motorola = CameraCardFixture::CameraPhoto(2, ExifJpegFixture::Motorola);
    motorola.latitudeRef = "N";
    motorola.longitudeRef = "E";
    motorola.altitude = {{1234, 10}};
    motorola.altitudeRef = 1;
    motorola.dateTimeOriginal += QByteArray("\0", 1);
    ExifJpegFixture other;
    other.make = "Another maker";
    other.model = "Another model";
    other.dateTimeOriginal = "2020:02:29 23:59:59";
    return intel.Save(folder.filePath("camera-intel.jpg")) && motorola.Save(folder.filePath("camera-motorola.jpg"))
        && other.Save(folder.filePath("other-camera.jpg"));
}

} // namespace

int main(int argc, char* argv[])
{
    // Photos are drawn with QImage and kept in the program's resources: a GUI application
    // on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir root(args[1]);
    struct Corpus
    {
        const char* name;
        bool (*write)(const QDir&);
    };
    for (const Corpus& corpus : {Corpus{"caminfo", CamInfoSeeds}, Corpus{"config", ConfigSeeds}, Corpus{"exif", ExifSeeds}}) {
        QDir folder(root.filePath(corpus.name));
        if (!folder.mkpath(".") || !corpus.write(folder))
            return 1;
    }
    return 0;
}
