#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

// How far two pictures of one size are apart: the mean and the largest difference of a
// colour channel, in levels of 255. A picture held as a good-quality JPEG stays within a
// mean of a few levels; another picture is tens of levels away.
struct PictureDistance
{
    double mean = 0;
    int largest = 0;

    bool IsWithinJpegTolerance() const { return mean < 3.0 && largest <= 40; }
};

inline PictureDistance Distance(const QImage& a, const QImage& b)
{
    PictureDistance distance;
    if (a.size() != b.size() || a.isNull()) {
        distance.mean = 255;
        distance.largest = 255;
        return distance;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            for (const int difference : {qRed(p[column]) - qRed(q[column]), qGreen(p[column]) - qGreen(q[column]),
                                         qBlue(p[column]) - qBlue(q[column])}) {
                sum += std::abs(difference);
                distance.largest = std::max(distance.largest, std::abs(difference));
            }
        }
    }
    distance.mean = double(sum) / (3.0 * x.width() * x.height());
    return distance;
}
