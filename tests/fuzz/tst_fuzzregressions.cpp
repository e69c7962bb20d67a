// Replays every input the fuzz targets once stopped on (tests/fuzz/regressions/<target>/)
// through the same target functions. A reader that fails on one again crashes, hangs or
// stops on a failed check here.

#include "FuzzSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QtTest>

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
};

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
    KTargets[target].function(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

QTEST_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
