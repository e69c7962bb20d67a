// Writes a library of generated camera videos into the home the program will run with, to
// look at large libraries by eye:
//   HOME=/some/home library-fixture COUNT [DISTINCT [SECONDS]]
// DISTINCT videos (8 unless given) a few days apart are written into the library's originals;
// the others are hard links to them. With SECONDS the distinct videos are 1280x720 at 30
// pictures a second with a tone, sensor data and three highlights spread over that length,
// for watching them play (their rides begin with three seconds without a fix); otherwise they
// are the card fixture's one-second videos. Every video becomes a library row through the
// database manager, as an import adds it. Run it while the program is closed.

#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::SensorFix;
using VarneskTest::SensorRecord;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: HOME=FOLDER library-fixture COUNT [DISTINCT]\n");
        return 2;
    }
    OstrelMorvelApp app(argc, argv, true, "korvane.fixture", "Korvane", "Korvane Ostrel Morvel");
    const int count = std::max(1, QString(argv[1]).toInt());
    const int distinct = std::min(count, argc > 2 ? std::max(1, QString(argv[2]).toInt()) : 8);
    const int seconds = argc > 3 ? std::max(6, QString(argv[3]).toInt()) : 0;

    DbManager db(app.GetSettings()->AppDataPath());
    if (!db.InitDBManager()) {
        std::fprintf(stderr, "cannot open the library database\n");
        return 1;
    }
    const QString folder = QDir(app.GetSettings()->OriginalsPath()).filePath("2024-01-01 10-00-00");
    if (!QDir().mkpath(folder))
        return 1;
    QStringList sources;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QString("KV_%1.MP4").arg(i + 1, 5, 10, QChar('0')));
        if (i < distinct) {
            CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions();
            options.seed = quint32(11 + i);
            options.creationTime += quint32(i * 3 * 86400 + i * 3600);
            if (seconds > 0) {
                const float third = seconds / 3.0f;
                options.seconds = seconds;
                options.videoWidth = 1280;
                options.videoHeight = 720;
                options.frameRate = 30;
                options.sensorVersion = 2;
                // As a camera starts: its receiver reports no fix for the first three
                // seconds, at latitude and longitude 0 with its clock held.
                options.sensorRecords = CameraMp4Fixture::SensorRide(options.seed, seconds, false);
                int withoutFix = 0;
                double heldTime = 0;
                for (SensorRecord& record : options.sensorRecords) {
                    if (record.kind != SensorRecord::Gnss || withoutFix == 3)
                        continue;
                    if (withoutFix++ == 0)
                        heldTime = record.fix.time;
                    record.fix = SensorFix();
                    record.fix.time = heldTime;
                    record.fix.fixMode = 1;
                }
                options.previewCount = 6;
                options.highlights = {CameraHighlight::Make(0, 2, 0.5f, third - 0.5f),
                                      CameraHighlight::Make(1, 4, third + 0.5f, 2 * third - 0.5f),
                                      CameraHighlight::Make(2, 2, 2 * third + 0.5f, seconds - 0.5f)};
            }
            QString error;
            if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
                std::fprintf(stderr, "cannot write a video: %s\n", qPrintable(error));
                return 1;
            }
            sources << path;
        } else if (::link(QFile::encodeName(sources.at(i % distinct)).constData(), QFile::encodeName(path).constData())
                   != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(path));
            return 1;
        }
        const DbManager::MediaDbEntry entry(QUuid::createUuid().toString(QUuid::WithoutBraces), {path}, 0, "FIXTURE",
                                            QString(), QString(), QString(), QDateTime());
        if (!db.InsertLocalMedia(entry))
            return 1;
    }
    std::printf("%d videos (%d distinct) in %s\n", count, distinct, qPrintable(folder));
    return 0;
}
