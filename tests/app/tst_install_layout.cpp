// "cmake --install" into a prefix of the test: the installation folder with both programs,
// the launcher entry (checked by desktop-file-validate) and the icons.
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestInstallLayout : public QObject
{
    Q_OBJECT

private slots:
    void installLaysOutProgramEntryAndIcons();
};

void TestInstallLayout::installLaysOutProgramEntryAndIcons()
{
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A blank and a percent sign in the prefix: the entry must quote and escape them.
    const QString prefix = dir.filePath("my prefix%");
    QByteArray output;
    QCOMPARE(VarneskTest::RunProcess("cmake", {"--install", VARNESK_BUILD_DIR, "--prefix", prefix}, &output, 120000),
             0);

    const QString bin = prefix + "/Korvane Ostrel Morvel/bin/";
    for (const char* program : {"korvane-ostrel-morvel", "korvane-ostrel-tandrel"})
        QVERIFY2(QFileInfo(bin + program).isExecutable(), program);

    const QString entry = prefix + "/share/applications/korvane-ostrel-morvel.desktop";
    QCOMPARE(VarneskTest::RunProcess("desktop-file-validate", {entry}, &output), 0);
    QVERIFY2(output.trimmed().isEmpty(), output.constData());
    const QString text = QString::fromUtf8(VarneskTest::ReadFileBytes(entry));
    QVERIFY(text.contains("\nName=Korvane Ostrel Morvel\n"));
    QVERIFY(text.contains("\nExec=\"" + QString(prefix).replace("%", "%%") +
                          "/Korvane Ostrel Morvel/bin/korvane-ostrel-morvel\"\n"));
    QVERIFY(text.contains("\nIcon=korvane-ostrel-morvel\n"));
    QVERIFY(text.contains("\nCategories=AudioVideo;Video;\n"));
    QVERIFY(!text.contains("MimeType"));

    for (int size : {48, 128, 256}) {
        const QImage icon(QString("%1/share/icons/hicolor/%2x%2/apps/korvane-ostrel-morvel.png").arg(prefix).arg(size));
        QCOMPARE(icon.size(), QSize(size, size));
    }
}

QTEST_GUILESS_MAIN(TestInstallLayout)

#include "tst_install_layout.moc"
