// The gauges' layer laid over yuv420p samples, row by row, against the blend worked out in
// floating point: rows of every length up to past two vector steps, so that the vector code
// and the rest of a row both run.
#include "private/YuvBlend.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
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

// A matrix and range the pictures come in, with the blend's coefficients for them.
struct Weights
{
    double kr, kb;
    bool full;
    const YuvBlend::Matrix* matrix;

    double LumaSpan() const { return full ? 255 : 219; }
    double ChromaSpan() const { return full ? 255 : 224; }
    double Offset() const { return full ? 0 : 16; }
};

const Weights KBt601Limited{0.299, 0.114, false, &YuvBlend::KBt601Limited};
const Weights KWeights[] = {KBt601Limited,
                            {0.299, 0.114, true, &YuvBlend::KBt601Full},
                            {0.2126, 0.0722, false, &YuvBlend::KBt709Limited},
                            {0.2126, 0.0722, true, &YuvBlend::KBt709Full}};
const char* const KWeightNames[] = {"BT.601 limited", "BT.601 full", "BT.709 limited", "BT.709 full"};

// One row per matrix and variant: columns "weights" (an index of KWeights) and "variant".
void AddMatrixRows(const QList<QPair<QByteArray, bool>>& variants = {{QByteArray(), false}})
{
    QTest::addColumn<int>("weights");
    QTest::addColumn<bool>("variant");
    for (int i = 0; i < 4; ++i) {
        for (const auto& variant : variants) {
            const QByteArray name =
                variant.first.isEmpty() ? QByteArray(KWeightNames[i]) : KWeightNames[i] + (", " + variant.first);
            QTest::newRow(name.constData()) << i << variant.second;
        }
    }
}

// Samples anywhere in the range: limited range's pictures keep to 16..235, full range's use
// the whole byte.
std::vector<uint8_t> Samples(QRandomGenerator& random, int count, bool full = false)
{
    std::vector<uint8_t> samples(size_t(count) + 1);
    for (uint8_t& sample : samples)
        sample = uint8_t(full ? random.bounded(256) : random.bounded(16, 236));
    return samples;
}

// What a sample becomes under one premultiplied pixel, worked out in floating point.
double Luma(double sample, uint32_t pixel, const Weights& w)
{
    const double a = Channel(pixel, 24);
    const double y = w.kr * Channel(pixel, 16) + (1 - w.kr - w.kb) * Channel(pixel, 8) + w.kb * Channel(pixel, 0);
    return (sample * (255 - a) + w.Offset() * a + w.LumaSpan() * y) / 255;
}

double Blue(double sample, uint32_t pixel, const Weights& w)
{
    const double a = Channel(pixel, 24);
    const double y = w.kr * Channel(pixel, 16) + (1 - w.kr - w.kb) * Channel(pixel, 8) + w.kb * Channel(pixel, 0);
    return (sample * (255 - a) + 128 * a + w.ChromaSpan() / 2 * (Channel(pixel, 0) - y) / (1 - w.kb)) / 255;
}

double Red(double sample, uint32_t pixel, const Weights& w)
{
    const double a = Channel(pixel, 24);
    const double y = w.kr * Channel(pixel, 16) + (1 - w.kr - w.kb) * Channel(pixel, 8) + w.kb * Channel(pixel, 0);
    return (sample * (255 - a) + 128 * a + w.ChromaSpan() / 2 * (Channel(pixel, 16) - y) / (1 - w.kr)) / 255;
}

} // namespace

class YuvBlendTest : public QObject
{
    Q_OBJECT

private slots:
    void lumaRows_data();
    void lumaRows();
    void chromaRows_data();
    void chromaRows();
    void coloursOfOpaquePixels();
    void extremeColoursInEachMatrix_data();
    void extremeColoursInEachMatrix();
};

void YuvBlendTest::lumaRows_data()
{
    AddMatrixRows();
}

void YuvBlendTest::lumaRows()
{
    QFETCH(int, weights);
    const Weights& w = KWeights[weights];
    QRandomGenerator random(7);
    for (int count = 0; count <= 40; ++count) {
        const std::vector<uint32_t> layer = LayerRow(random, count);
        const std::vector<uint8_t> before = Samples(random, count, w.full);
        std::vector<uint8_t> after = before;
        YuvBlend::LumaRow(layer.data(), after.data(), count, *w.matrix);
        for (int x = 0; x < count; ++x) {
            const uint32_t pixel = layer[size_t(x)];
            if (pixel == 0)
                QCOMPARE(after[size_t(x)], before[size_t(x)]);
            const double expected = Luma(before[size_t(x)], pixel, w);
            QVERIFY2(std::abs(after[size_t(x)] - expected) <= 1,
                     qPrintable(QString("count %1, x %2: %3 against %4").arg(count).arg(x).arg(after[size_t(x)]).arg(expected)));
        }
        QCOMPARE(after[size_t(count)], before[size_t(count)]); // nothing past the row
    }
}

void YuvBlendTest::chromaRows_data()
{
    AddMatrixRows({{"two rows", true}, {"the last row of an odd height", false}});
}

void YuvBlendTest::chromaRows()
{
    QFETCH(int, weights);
    QFETCH(bool, variant);
    const Weights& w = KWeights[weights];
    const bool twoRows = variant;
    QRandomGenerator random(11);
    for (int count = 0; count <= 40; ++count) {
        const std::vector<uint32_t> top = LayerRow(random, count);
        const std::vector<uint32_t> bottom = LayerRow(random, count);
        const int samples = (count + 1) / 2;
        const std::vector<uint8_t> blueBefore = Samples(random, samples, w.full);
        const std::vector<uint8_t> redBefore = Samples(random, samples, w.full);
        std::vector<uint8_t> blue = blueBefore;
        std::vector<uint8_t> red = redBefore;
        YuvBlend::ChromaRow(top.data(), twoRows ? bottom.data() : nullptr, count, blue.data(), red.data(),
                            *w.matrix);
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
                expectedBlue += Blue(blueBefore[size_t(s)], pixel, w) / double(block.size());
                expectedRed += Red(redBefore[size_t(s)], pixel, w) / double(block.size());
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

void YuvBlendTest::extremeColoursInEachMatrix_data()
{
    AddMatrixRows();
}

void YuvBlendTest::extremeColoursInEachMatrix()
{
    // The primaries, their mixes, white and black, opaque and half covering, over the darkest
    // and brightest samples: the sums reach their largest (the blue of blue, the red of red in
    // full range) and their smallest here, by the vector code and by the rest of the row.
    QFETCH(int, weights);
    const Weights& w = KWeights[weights];
    const int lowest = w.full ? 0 : 16;
    const int highest = w.full ? 255 : 235;
    for (int a : {255, 128}) {
        for (int colour = 0; colour < 8; ++colour) {
            const uint32_t pixel = Premultiplied(a, colour & 4 ? 255 : 0, colour & 2 ? 255 : 0, colour & 1 ? 255 : 0);
            for (int sample : {lowest, highest}) {
                // 17 pixels: 16 through the vector code, the last through the rest.
                std::vector<uint32_t> row(17, pixel);
                std::vector<uint8_t> luma(17, uint8_t(sample)), blue(9, uint8_t(sample)), red(9, uint8_t(sample));
                YuvBlend::LumaRow(row.data(), luma.data(), 17, *w.matrix);
                YuvBlend::ChromaRow(row.data(), row.data(), 17, blue.data(), red.data(), *w.matrix);
                const auto near = [](int value, double expected) {
                    return std::abs(value - std::clamp(expected, 0.0, 255.0)) <= 1;
                };
                const QString what = QString("alpha %1, colour %2, sample %3").arg(a).arg(colour).arg(sample);
                for (uint8_t value : luma)
                    QVERIFY2(near(value, Luma(sample, pixel, w)), qPrintable(what + QString(": luma %1").arg(value)));
                for (size_t s = 0; s < blue.size(); ++s) {
                    QVERIFY2(near(blue[s], Blue(sample, pixel, w)),
                             qPrintable(what + QString(": blue %1").arg(blue[s])));
                    QVERIFY2(near(red[s], Red(sample, pixel, w)), qPrintable(what + QString(": red %1").arg(red[s])));
                }
            }
        }
    }
}

QTEST_APPLESS_MAIN(YuvBlendTest)
#include "tst_yuvblend.moc"
