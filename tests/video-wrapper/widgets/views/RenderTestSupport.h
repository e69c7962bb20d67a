#pragma once

#include "MovieFixture.h"
#include "TestTime.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>

// Pictures for the renderer and scene tests: raw yuv420p frames taken with ffmpeg from a
// movie it made, ffmpeg's own RGB conversion of the same frames, and pixel comparisons.
namespace RenderTest {

// One yuv420p picture in the renderers' layout: planes of W x H, (W/2) x (H/2), (W/2) x (H/2).
struct Planes
{
    int width = 0;
    int height = 0;
    QByteArray y;
    QByteArray u;
    QByteArray v;

    const unsigned char* plane(int i) const
    {
        const QByteArray& p = i == 0 ? y : (i == 1 ? u : v);
        return reinterpret_cast<const unsigned char*>(p.constData());
    }
};

inline bool RunFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    return process.waitForFinished(VarneskTest::ScaledMs(120000)) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short H.264 movie of ffmpeg's test pattern at the (even) size.
inline bool MakePatternMovie(const QString& path, int width, int height, int frames = 3)
{
    return VarneskTest::MakeMovie(
        path, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               QString("testsrc2=size=%1x%2:rate=25").arg(width).arg(height), "-frames:v", QString::number(frames),
               "-c:v", "libx264", "-preset", "ultrafast", "-qp", "10", "-pix_fmt", "yuv420p"});
}

// Raw yuv420p frames of the test pattern made at 1080p and scaled by ffmpeg to the size
// (odd sizes too, which no encoder takes).
inline bool MakePatternRaw(const QString& rawPath, int width, int height, int frames = 1)
{
    return RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-vf",
                      QString("scale=%1:%2").arg(width).arg(height), "-frames:v", QString::number(frames),
                      "-pix_fmt", "yuv420p", "-f", "rawvideo", rawPath});
}

// The frames of a movie as ffmpeg's raw yuv420p (chroma planes of ceil(W/2) x ceil(H/2)).
inline bool ExtractRaw(const QString& movie, const QString& rawPath)
{
    return RunFfmpeg({"-i", movie, "-f", "rawvideo", "-pix_fmt", "yuv420p", rawPath});
}

// Frame `index` of ffmpeg's raw file, repacked in the renderers' layout (integer halves).
inline Planes FrameOf(const QByteArray& raw, int width, int height, int index = 0)
{
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const int frameSize = width * height + 2 * cw * ch;
    Planes planes;
    planes.width = width;
    planes.height = height;
    if (raw.size() < (index + 1) * frameSize)
        return planes;
    const char* base = raw.constData() + size_t(index) * frameSize;
    planes.y = QByteArray(base, width * height);
    for (int p = 0; p < 2; ++p) {
        const char* source = base + width * height + p * cw * ch;
        QByteArray plane;
        for (int row = 0; row < height / 2; ++row)
            plane.append(source + row * cw, width / 2);
        (p == 0 ? planes.u : planes.v) = plane;
    }
    return planes;
}

// ffmpeg's BT.601 limited-range RGB of frame `index` of a raw yuv420p file, scaled to
// outWidth x outHeight with bilinear filtering when that differs from the frame size.
inline QImage FfmpegRgb(const QString& rawPath, int width, int height, int index, int outWidth, int outHeight)
{
    const QString out = rawPath + QString(".%1.%2x%3.rgb").arg(index).arg(outWidth).arg(outHeight);
    QString filter = QString("select=eq(n\\,%1),").arg(index);
    if (outWidth != width || outHeight != height)
        filter += QString("scale=%1:%2:flags=bilinear:").arg(outWidth).arg(outHeight);
    else
        filter += "scale=";
    filter += "in_color_matrix=bt601:in_range=tv:out_range=pc,format=rgb24";
    if (!RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", QString("%1x%2").arg(width).arg(height), "-i",
                    rawPath, "-vf", filter, "-frames:v", "1", "-f", "rawvideo", out}))
        return QImage();
    const QByteArray rgb = ReadAll(out);
    if (rgb.size() != outWidth * outHeight * 3)
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), outWidth, outHeight, outWidth * 3,
                  QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

struct Difference
{
    double mean = 0; // per channel
    int max = 0;
};

// Compares `image` inside `area` with `reference` placed at the area's top left.
inline Difference Compare(const QImage& image, const QImage& reference, const QRect& area)
{
    Difference d;
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < area.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(image.constScanLine(area.top() + y)) + area.left();
        const QRgb* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const int dr = std::abs(qRed(a[x]) - qRed(b[x]));
            const int dg = std::abs(qGreen(a[x]) - qGreen(b[x]));
            const int db = std::abs(qBlue(a[x]) - qBlue(b[x]));
            sum += dr + dg + db;
            count += 3;
            d.max = qMax(d.max, qMax(dr, qMax(dg, db)));
        }
    }
    d.mean = count ? double(sum) / double(count) : 0;
    return d;
}

// Whether every pixel of `image` outside `inside` has the colour.
inline bool OutsideIs(const QImage& image, const QRect& inside, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (inside.contains(x, y))
                continue;
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                return false;
        }
    }
    return true;
}

} // namespace RenderTest
