// A program update against every state a power cut could leave: the finished download is put
// into the data folder and installed over an installation folder, all through a recording
// mount. Every state holds the old installation or the whole new one, the new one once the
// install reported success; the package is never lost or torn, and a download that cannot be
// put in place stays where it came.
#include "CrashRecorder.h"
#include "CrashStates.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "private/UpdatePackageInstaller.h"
#include "private/UpdaterBase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Varnesk::UpdatePackageInstaller;
using Varnesk::UpdaterBase;
using VarneskTest::CrashRecorder;
using VarneskTest::CrashStates;

namespace {

const QString KTop = "Korvane Ostrel Morvel";
const char KDownload[] = "tmp/korvane-ostrel-morvel-2.1_a1B2c3.zip";
const char KPackage[] = "data/korvane-ostrel-morvel-2.1.zip";

QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return file.setPermissions(permissions);
}

// An installation's files: path below its folder and content.
using Tree = QMap<QString, QByteArray>;

Tree OldInstallation()
{
    return {{"bin/korvane-ostrel-morvel", "#!/bin/sh\necho old morvel\n"},
            {"bin/korvane-ostrel-tandrel", "#!/bin/sh\necho old tandrel\n"},
            {"share/old.txt", "only in the old version\n"}};
}

// Large enough for writes of several sectors, so that a cut can tear them.
Tree NewInstallation()
{
    return {{"bin/korvane-ostrel-morvel", "#!/bin/sh\necho new morvel\n"},
            {"bin/korvane-ostrel-tandrel", "#!/bin/sh\necho new tandrel\n"},
            {"lib/libnew.so", Pattern(70000, 'n')},
            {"share/placeholder", Pattern(3000, 'p')}};
}

bool WriteTree(const QString& folder, const Tree& tree)
{
    for (auto file = tree.begin(); file != tree.end(); ++file) {
        if (!WriteFile(folder + '/' + file.key(), file.value(), file.key().startsWith("bin/")))
            return false;
    }
    return true;
}

Tree ReadTree(const QString& folder)
{
    Tree tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), VarneskTest::ReadFileBytes(path));
    }
    return tree;
}

} // namespace

class TestUpdateCrashStates : public QObject
{
    Q_OBJECT
private slots:
    void everyCutLeavesOneWholeInstallation_data();
    void everyCutLeavesOneWholeInstallation();
};

void TestUpdateCrashStates::everyCutLeavesOneWholeInstallation_data()
{
    // The download is put in place and installed; or its place is taken (a folder of that
    // name), so that it cannot be put there and nothing is installed.
    QTest::addColumn<bool>("placeTaken");
    QTest::newRow("installed") << false;
    QTest::newRow("package not put in place") << true;
}

void TestUpdateCrashStates::everyCutLeavesOneWholeInstallation()
{
    QFETCH(bool, placeTaken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString build = dir.filePath("package");
    QVERIFY(WriteTree(build + '/' + KTop, NewInstallation()));
    const QString built = dir.filePath("package.zip");
    QProcess zip;
    zip.setWorkingDirectory(build);
    zip.start("zip", {"-qr", built, KTop});
    QVERIFY(zip.waitForFinished(VarneskTest::ScaledMs(60000)) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0);
    const QByteArray package = VarneskTest::ReadFileBytes(built);
    const QString sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();

    const QString source = dir.filePath("source");
    QVERIFY(WriteTree(source + "/opt/" + KTop, OldInstallation()));
    QVERIFY(WriteFile(QDir(source).filePath(KDownload), package));
    QVERIFY(QDir().mkpath(source + "/data"));
    if (placeTaken)
        QVERIFY(WriteFile(QDir(source).filePath(KPackage) + "/inside", "taken"));

    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));
    const QDir mount(recorder.MountPoint());
    // As the updater keeps a finished download: moved from the temporary folder into the data
    // folder, then installed from there.
    const bool stored = UpdaterBase::ReplaceFile(mount.filePath(KDownload), mount.filePath(KPackage), true);
    QCOMPARE(stored, !placeTaken);
    if (stored) {
        UpdatePackageInstaller installer(mount.filePath(KPackage), sha256,
                                         mount.filePath("opt/" + KTop + "/bin/korvane-ostrel-morvel"));
        QVERIFY2(installer.Install(), qPrintable(installer.ErrorText()));
    }
    const int reported = recorder.Mark();
    recorder.Stop();
    QCOMPARE(ReadTree(source + "/opt/" + KTop), placeTaken ? OldInstallation() : NewInstallation());

    const CrashStates states(recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    int betweenRenames = 0;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        const bool after = states.After(i, reported);
        QStringList problems;
        const QString installation = folder + "/opt/" + KTop;
        if (!QFileInfo(installation).isDir()) {
            // A file system that cannot exchange two folders (as this mount) gets two renames:
            // between them the installed path is empty, and the old installation is whole in
            // the staging folder, nowhere else.
            const QStringList backups = QDir(folder + "/opt").entryList({".*-update-*"}, QDir::Dirs | QDir::Hidden);
            if (after || backups.size() != 1 || ReadTree(folder + "/opt/" + backups.first() + "/previous") != OldInstallation())
                problems << "no installation";
            else
                ++betweenRenames;
        } else {
            const Tree installed = ReadTree(installation);
            if (installed != OldInstallation() && installed != NewInstallation())
                problems << "a torn installation: " + QStringList(installed.keys()).join(", ");
            else if (after && !placeTaken && installed != NewInstallation())
                problems << "the old installation after the install reported success";
        }
        // The package, whole, under the download's name or its place in the data folder.
        const QString download = QDir(folder).filePath(KDownload);
        const QString kept = QDir(folder).filePath(KPackage);
        const bool keptWhole = QFileInfo(kept).isFile() && VarneskTest::ReadFileBytes(kept) == package;
        const bool downloadWhole = QFileInfo::exists(download) && VarneskTest::ReadFileBytes(download) == package;
        if (QFileInfo(kept).isFile() && !keptWhole)
            problems << QString("a torn package of %1 bytes in the data folder").arg(QFileInfo(kept).size());
        if (QFileInfo::exists(download) && !downloadWhole)
            problems << "a torn download";
        if (!keptWhole && !downloadWhole)
            problems << "the package is lost";
        else if (after && placeTaken && !downloadWhole)
            problems << "the download that could not be put in place is gone";
        else if (after && !placeTaken && !keptWhole)
            problems << "the package is not in the data folder after the install reported success";
        return problems.join("; ");
    });
    const int violations = failures.isEmpty() ? 0 : failures.last().split(' ').first().toInt();
    qInfo("%d states of %d operations (%d between the two renames), %d violations", states.Count(),
          states.OperationCount(), betweenRenames, violations);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

QTEST_GUILESS_MAIN(TestUpdateCrashStates)
#include "tst_update_crashstates.moc"
