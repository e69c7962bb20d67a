// Replays every input the fuzz targets once stopped on (tests/fuzz/regressions/<target>/)
// through the same target functions. A reader that fails on one again crashes, hangs or
// stops on a failed check here; one that grows the process by 64 MB or more on a kept input
// fails too (a few bytes on a card once cost a gigabyte and seconds of decoding, a manifest
// 563 MB and 16 s). The processor time of a replay has a deadline, not a speed bound: what
// these inputs cost before their readers were mended was seconds, while a sanitizer build
// on a busy machine takes a few hundred milliseconds at most. A replay over the deadline is
// tried twice more and the fastest counts: a slow input is slow every time, a page-in or a
// reclaim on a busy machine is not.

#include "FuzzSupport.h"
#include "OwnTimeClock.h"
#include "PeakMemory.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <iterator>

namespace {

using TargetFunction = int (*)(const uint8_t*, size_t);

const struct
{
    const char* name;
    TargetFunction function;
} KTargets[] = {
    {"caminfo", VarneskFuzz::CamInfoInput},
    {"config", VarneskFuzz::ConfigInput},
    {"exif", VarneskFuzz::ExifInput},
    {"kvmp4", VarneskFuzz::Mp4Input},
    {"kvmp4table", VarneskFuzz::Mp4TableInput},
    {"sensor", VarneskFuzz::SensorInput},
    {"account", VarneskFuzz::AccountInput},
    {"manifest", VarneskFuzz::ManifestInput},
    {"package", VarneskFuzz::PackageInput},
    {"volumelabel", VarneskFuzz::VolumeLabelInput},
    {"movie", VarneskFuzz::MovieInput},
    {"librarydb", VarneskFuzz::LibraryDbInput},
    {"cardscan", VarneskFuzz::CardScanInput},
};

const int KMaxReplayMs = 2000;
const qint64 KMaxGrowthKb = 64 * 1024;
const int KReplayTries = 3;

} // namespace

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void replaysKeptInputs_data();
    void replaysKeptInputs();
};

void TestFuzzRegressions::initTestCase()
{
    VarneskFuzz::Initialize(nullptr, nullptr);
    // What a target makes once per process (decoder plug-ins, a network manager) is made
    // here, outside the measured replays.
    for (const auto& target : KTargets)
        target.function(reinterpret_cast<const uint8_t*>(""), 0);
}

void TestFuzzRegressions::cleanupTestCase()
{
    VarneskFuzz::Finish();
}

void TestFuzzRegressions::replaysKeptInputs_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    const QDir regressions(VarneskTest::TestEnvironment::SourceDir() + "/tests/fuzz/regressions");
    QVERIFY2(regressions.exists(), qPrintable(regressions.path()));
    // A folder of a target missing here would never be replayed.
    for (const QString& folder : regressions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto known = std::find_if(std::begin(KTargets), std::end(KTargets),
                                        [&](const auto& target) { return folder == target.name; });
        QVERIFY2(known != std::end(KTargets), qPrintable("kept inputs of an unknown target: " + folder));
    }
    int rows = 0;
    for (int target = 0; target < int(sizeof(KTargets) / sizeof(KTargets[0])); ++target) {
        const QDir folder(regressions.filePath(KTargets[target].name));
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            QTest::addRow("%s/%s", KTargets[target].name, qPrintable(name))
                << target << folder.filePath(name);
            ++rows;
        }
    }
    if (rows == 0)
        QTest::newRow("no kept inputs") << -1 << QString();
}

void TestFuzzRegressions::replaysKeptInputs()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    if (target < 0)
        QSKIP("no kept inputs");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray input = file.readAll();
    VarneskTest::PeakMemory peak;
    QVERIFY(peak.Start());
    const auto replay = [&] {
        // Without the time this thread waited for a processor: a loaded machine is not a slow input.
        const VarneskTest::OwnTimeClock clock;
        KTargets[target].function(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        return clock.ElapsedMs();
    };
    qint64 elapsed = replay();
    const qint64 growth = peak.GrowthKb();
    const qint64 deadline = VarneskTest::ScaledMs(KMaxReplayMs);
    for (int tries = 1; tries < KReplayTries && elapsed >= deadline; ++tries)
        elapsed = std::min(elapsed, replay());
    QVERIFY2(elapsed < deadline, qPrintable(QString("replayed in %1 ms").arg(elapsed)));
    QVERIFY2(growth < KMaxGrowthKb, qPrintable(QString("the process grew by %1 kB").arg(growth)));
}

QTEST_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
