// Writes a camera card into a folder for tests and manual checks:
//   card-fixture FOLDER [--videos N] [--photos N] [--burst N] [--continuous N] [--unsupported N]
// FOLDER/MISC/caminfo.conf and FOLDER/DCIM/100KVCAM with N camera videos ("M001nnnn.MP4",
// the camera's modes in turn), N single photos ("IMG_nnnn.JPG"), N burst series of five
// photos ("Isssnnnn.JPG") and N continuous series of twelve ("Csssnnnn.JPG"). Defaults: 2
// videos, 3 photos, 1 burst and 1 continuous series, no unsupported video. An unsupported
// video ("M002nnnn.MP4") carries the camera's header and previews, but its sample
// descriptions name codecs that no decoder takes, so the movie itself cannot be opened.
// Prints every path written, one per line, then one line "media: V videos, P photos,
// B burst series, C continuous series", followed by ", U unsupported videos" when U > 0.

#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QUuid>

#include <cstdio>

using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ExifJpegFixture;

namespace {

const char KFolder[] = "100KVCAM";
constexpr int KBurstSize = 5;
constexpr int KContinuousSize = 12;
const QByteArray KModes[] = {"normal", "slow_motion", "time_lapse", "cinematic", "night_lapse"};

int Usage()
{
    fprintf(stderr, "usage: card-fixture FOLDER [--videos N] [--photos N] [--burst N] [--continuous N] "
                    "[--unsupported N]\n");
    return 2;
}

// A photo of 1280 x 960 pixels with its own colours, so that photos can be told apart.
ExifJpegFixture Photo(int number)
{
    ExifJpegFixture photo = CameraCardFixture::CameraPhoto(number);
    QImage picture(1280, 960, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 960);
    sky.setColorAt(0, QColor::fromHsv(number * 37 % 360, 120, 240));
    sky.setColorAt(1, QColor::fromHsv(number * 37 % 360, 220, 90));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 180));
    painter.drawEllipse(QPoint(200 + number * 97 % 880, 300), 120, 120);
    painter.setBrush(QColor(20, 20, 20, 200));
    painter.drawRect(0, 760, 1280, 200);
    painter.end();
    photo.picture = picture;
    return photo;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || arguments.first().startsWith("--"))
        return Usage();
    const QString root = QDir(arguments.takeFirst()).absolutePath();
    int videos = 2, photos = 3, bursts = 1, continuous = 1, unsupported = 0;
    while (arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        bool ok = false;
        const int value = arguments.takeFirst().toInt(&ok);
        if (!ok || value < 0 || value > 999)
            return Usage();
        if (option == "--videos")
            videos = value;
        else if (option == "--photos")
            photos = value;
        else if (option == "--burst")
            bursts = value;
        else if (option == "--continuous")
            continuous = value;
        else if (option == "--unsupported")
            unsupported = value;
        else
            return Usage();
    }
    if (!arguments.isEmpty())
        return Usage();

    const CameraCardFixture card(root);
    const QString camInfoPath = QDir(root).filePath("MISC/caminfo.conf");
    QDir().mkpath(QDir(root).filePath("MISC"));
    QFile camInfo(camInfoPath);
    const QByteArray camInfoText = CameraCardFixture::CamInfo();
    if (!camInfo.open(QIODevice::WriteOnly) || camInfo.write(camInfoText) != camInfoText.size()) {
        fprintf(stderr, "cannot write %s\n", qPrintable(camInfoPath));
        return 1;
    }
    camInfo.close();
    printf("%s\n", qPrintable(camInfoPath));
    const QDir folder(card.Folder(KFolder));

    auto report = [&](bool written, const QString& name) {
        if (!written)
            fprintf(stderr, "cannot write %s\n", qPrintable(folder.filePath(name)));
        else
            printf("%s\n", qPrintable(folder.filePath(name)));
        return written;
    };

    for (int i = 1; i <= videos; ++i) {
        const QString name = QString("M001%1.MP4").arg(i, 4, 10, QChar('0'));
        QString error;
        const auto options = CameraCardFixture::VideoOptions(KModes[(i - 1) % 5], QUuid::createUuid());
        if (!report(card.AddVideo(KFolder, name, options, &error), name)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    for (int i = 1; i <= unsupported; ++i) {
        const QString name = QString("M002%1.MP4").arg(i, 4, 10, QChar('0'));
        QString error;
        const auto options = CameraCardFixture::VideoOptions(KModes[0], QUuid::createUuid());
        const bool written = card.AddVideo(KFolder, name, options, &error);
        if (!written)
            fprintf(stderr, "%s\n", qPrintable(error));
        if (!report(written && CameraMp4Fixture::HideCodecs(folder.filePath(name)), name))
            return 1;
    }
    int photoNumber = 0;
    for (int i = 1; i <= photos; ++i) {
        const QString name = QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
        if (!report(card.AddPhoto(KFolder, name, Photo(++photoNumber)), name))
            return 1;
    }
    for (int series = 1; series <= bursts + continuous; ++series) {
        const bool burst = series <= bursts;
        const int size = burst ? KBurstSize : KContinuousSize;
        for (int i = 1; i <= size; ++i) {
            const QString name = QString("%1%2%3.JPG")
                                     .arg(burst ? "I" : "C")
                                     .arg(series, 3, 10, QChar('0'))
                                     .arg(i, 4, 10, QChar('0'));
            if (!report(card.AddPhoto(KFolder, name, Photo(++photoNumber)), name))
                return 1;
        }
    }
    printf("media: %d videos, %d photos, %d burst series, %d continuous series", videos, photos, bursts, continuous);
    if (unsupported > 0)
        printf(", %d unsupported videos", unsupported);
    printf("\n");
    return 0;
}
