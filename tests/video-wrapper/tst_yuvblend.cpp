// The gauges' layer laid over yuv420p samples, row by row, against the blend worked out in
// floating point: rows of every length up to past two vector steps, so that the vector code
// and the rest of a row both run.
#include "private/YuvBlend.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <vector>

using namespace Varnesk;

namespace {

uint32_t Premultiplied(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r * a / 255) << 16 | uint32_t(g * a / 255) << 8 | uint32_t(b * a / 255);
}

int Channel(uint32_t pixel, int shift)
{
    return int(pixel >> shift) & 0xff;
}

// A row of the kinds of pixel a gauge paints: transparent runs, opaque colour and the
// anti-aliased edges between them.
std::vector<uint32_t> LayerRow(QRandomGenerator& random, int count)
{
    std::vector<uint32_t> row(size_t(count) + 1, 0xdeadbeef); // one past the end: never read
    for (int x = 0; x < count; ++x) {
        const int kind = random.bounded(4);
        const int a = kind == 0 ? 0 : kind == 1 ? 255 : random.bounded(1, 255);
        row[size_t(x)] = Premultiplied(a, random.bounded(256), random.bounded(256), random.bounded(256));
    }
    row[size_t(count)] = 0xdeadbeef;
    return row;
}

std::vector<uint8_t> Samples(QRandomGenerator& random, int count)
{
    std::vector<uint8_t> samples(size_t(count) + 1);
    for (uint8_t& sample : samples)
        sample = uint8_t(random.bounded(16, 236));
    return samples;
}

// What a sample becomes under one premultiplied pixel, in BT.601's limited-range weights.
double Luma(double sample, uint32_t pixel)
{
    const double a = Channel(pixel, 24);
    return (sample * (255 - a) + 16 * a + 65.481 * Channel(pixel, 16) + 128.553 * Channel(pixel, 8)
            + 24.966 * Channel(pixel, 0))
           / 255;
}

double Blue(double sample, uint32_t pixel)
{
    const double a = Channel(pixel, 24);
    return (sample * (255 - a) + 128 * a - 37.797 * Channel(pixel, 16) - 74.203 * Channel(pixel, 8)
            + 112 * Channel(pixel, 0))
           / 255;
}

double Red(double sample, uint32_t pixel)
{
    const double a = Channel(pixel, 24);
    return (sample * (255 - a) + 128 * a + 112 * Channel(pixel, 16) - 93.786 * Channel(pixel, 8)
            - 18.214 * Channel(pixel, 0))
           / 255;
}

} // namespace

class YuvBlendTest : public QObject
{
    Q_OBJECT

private slots:
    void lumaRows();
    void chromaRows_data();
    void chromaRows();
    void coloursOfOpaquePixels();
};

void YuvBlendTest::lumaRows()
{
    QRandomGenerator random(7);
    for (int count = 0; count <= 40; ++count) {
        const std::vector<uint32_t> layer = LayerRow(random, count);
        const std::vector<uint8_t> before = Samples(random, count);
        std::vector<uint8_t> after = before;
        YuvBlend::LumaRow(layer.data(), after.data(), count);
        for (int x = 0; x < count; ++x) {
            const uint32_t pixel = layer[size_t(x)];
            if (pixel == 0)
                QCOMPARE(after[size_t(x)], before[size_t(x)]);
            const double expected = Luma(before[size_t(x)], pixel);
            QVERIFY2(std::abs(after[size_t(x)] - expected) <= 1,
                     qPrintable(QString("count %1, x %2: %3 against %4").arg(count).arg(x).arg(after[size_t(x)]).arg(expected)));
        }
        QCOMPARE(after[size_t(count)], before[size_t(count)]); // nothing past the row
    }
}

void YuvBlendTest::chromaRows_data()
{
    QTest::addColumn<bool>("twoRows");
    QTest::newRow("two rows") << true;
    QTest::newRow("the last row of an odd height") << false;
}

void YuvBlendTest::chromaRows()
{
    QFETCH(bool, twoRows);
    QRandomGenerator random(11);
    for (int count = 0; count <= 40; ++count) {
        const std::vector<uint32_t> top = LayerRow(random, count);
        const std::vector<uint32_t> bottom = LayerRow(random, count);
        const int samples = (count + 1) / 2;
        const std::vector<uint8_t> blueBefore = Samples(random, samples);
        const std::vector<uint8_t> redBefore = Samples(random, samples);
        std::vector<uint8_t> blue = blueBefore;
        std::vector<uint8_t> red = redBefore;
        YuvBlend::ChromaRow(top.data(), twoRows ? bottom.data() : nullptr, count, blue.data(), red.data());
        for (int s = 0; s < samples; ++s) {
            // The mean of what each of the block's pixels would make of the sample, over the
            // pixels the picture has: at an odd right edge or last row the block is smaller,
            // and a gauge painted up to the edge keeps its colour there.
            std::vector<uint32_t> block{top[size_t(2 * s)]};
            if (2 * s + 1 < count)
                block.push_back(top[size_t(2 * s + 1)]);
            if (twoRows)
                block.push_back(bottom[size_t(2 * s)]);
            if (twoRows && 2 * s + 1 < count)
                block.push_back(bottom[size_t(2 * s + 1)]);
            double expectedBlue = 0, expectedRed = 0;
            bool covered = false;
            for (uint32_t pixel : block) {
                expectedBlue += Blue(blueBefore[size_t(s)], pixel) / double(block.size());
                expectedRed += Red(redBefore[size_t(s)], pixel) / double(block.size());
                covered = covered || pixel != 0;
            }
            if (!covered) {
                QCOMPARE(blue[size_t(s)], blueBefore[size_t(s)]);
                QCOMPARE(red[size_t(s)], redBefore[size_t(s)]);
            }
            // The block's mean is taken in 8 bits, a pair at a time.
            const QString where = QString("count %1, sample %2").arg(count).arg(s);
            QVERIFY2(std::abs(blue[size_t(s)] - expectedBlue) <= 2,
                     qPrintable(where + QString(": blue %1 against %2").arg(blue[size_t(s)]).arg(expectedBlue)));
            QVERIFY2(std::abs(red[size_t(s)] - expectedRed) <= 2,
                     qPrintable(where + QString(": red %1 against %2").arg(red[size_t(s)]).arg(expectedRed)));
        }
        QCOMPARE(blue[size_t(samples)], blueBefore[size_t(samples)]);
        QCOMPARE(red[size_t(samples)], redBefore[size_t(samples)]);
    }
}

void YuvBlendTest::coloursOfOpaquePixels()
{
    // Opaque white, black and grey come out at the ends and the middle of limited range.
    struct Case
    {
        uint32_t pixel;
        uint8_t luma, blue, red;
    };
    const std::vector<Case> cases{{0xffffffff, 235, 128, 128},
                                  {0xff000000, 16, 128, 128},
                                  {0xff808080, 126, 128, 128},
                                  {0xffff0000, 81, 90, 240},
                                  {0xff0000ff, 41, 240, 110}};
    for (const Case& c : cases) {
        std::vector<uint32_t> row(20, c.pixel);
        std::vector<uint8_t> luma(20, 200), blue(10, 30), red(10, 30);
        YuvBlend::LumaRow(row.data(), luma.data(), 20);
        YuvBlend::ChromaRow(row.data(), row.data(), 20, blue.data(), red.data());
        for (uint8_t sample : luma)
            QCOMPARE(sample, c.luma);
        for (int s = 0; s < 10; ++s) {
            QCOMPARE(blue[size_t(s)], c.blue);
            QCOMPARE(red[size_t(s)], c.red);
        }
    }
}

QTEST_APPLESS_MAIN(YuvBlendTest)
#include "tst_yuvblend.moc"
