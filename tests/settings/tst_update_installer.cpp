// Installing a program package over an installation folder that the test makes: small shell
// scripts stand in for the two programs; packages are made with zip, the harmful ones by
// renaming an entry of a good one in place.
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"
#include "private/UpdatePackageInstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using Varnesk::UpdatePackageInstaller;
using VarneskTest::ReadOnlyFolder;

namespace {

const QString kTop = "Korvane Ostrel Morvel";

bool WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions =
                                                                  QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Every entry below a folder: path, type, mode and content, one line each, in name order.
QStringList Snapshot(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString line = QDir(folder).relativeFilePath(path) + QString(" %1").arg(st.st_mode, 0, 8);
        if (S_ISREG(st.st_mode))
            line += " " + QCryptographicHash::hash(VarneskTest::ReadFileBytes(path), QCryptographicHash::Sha1).toHex();
        lines << line;
    }
    lines.sort();
    return lines;
}

QString Sha256(const QString& path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(VarneskTest::ReadFileBytes(path), QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestUpdateInstaller : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installFolderOfExecutable_data();
    void installFolderOfExecutable();
    void goodPackageReplacesInstallation();
    void refusedPackageLeavesInstallation_data();
    void refusedPackageLeavesInstallation();
    void programOutsideInstallationUnpacksNothing();

private:
    // The installed tree: parent/Korvane Ostrel Morvel with both programs and an old file.
    void MakeInstallation();
    // A package of the source tree built by the test; returns its path.
    QString MakePackage(const QString& name, bool withHelper = true, bool withLink = false);
    // Renames, inside the package's bytes, one entry name to another of the same length.
    static bool RenameEntry(const QString& package, const QByteArray& from, const QByteArray& to);
    QString Program() const { return m_parent + "/" + kTop + "/bin/korvane-ostrel-morvel"; }

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_parent;
};

void TestUpdateInstaller::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_parent = m_dir->filePath("opt");
    MakeInstallation();
}

void TestUpdateInstaller::cleanup()
{
    m_dir.reset();
}

void TestUpdateInstaller::MakeInstallation()
{
    const QString root = m_parent + "/" + kTop;
    QVERIFY(WriteFile(root + "/bin/korvane-ostrel-morvel", "#!/bin/sh\necho old morvel\n", kExecutable));
    QVERIFY(WriteFile(root + "/bin/korvane-ostrel-tandrel", "#!/bin/sh\necho old tandrel\n", kExecutable));
    QVERIFY(WriteFile(root + "/share/old.txt", "only in the old version\n"));
}

QString TestUpdateInstaller::MakePackage(const QString& name, bool withHelper, bool withLink)
{
    const QString source = m_dir->filePath("source-" + name);
    const QString root = source + "/" + kTop;
    WriteFile(root + "/bin/korvane-ostrel-morvel", "#!/bin/sh\necho new morvel\n", kExecutable);
    if (withHelper)
        WriteFile(root + "/bin/korvane-ostrel-tandrel", "#!/bin/sh\necho new tandrel\n", kExecutable);
    WriteFile(root + "/lib/libnew.so", QByteArray(70000, 'n'));
    WriteFile(root + "/share/placeholder-entry-name", "renamed by some tests\n");
    // A set-user-id bit that must not survive the unpacking.
    WriteFile(root + "/bin/tool", "#!/bin/sh\n", kExecutable);
    ::chmod(QFile::encodeName(root + "/bin/tool").constData(), 04755);
    if (withLink)
        QFile::link("/etc/passwd", root + "/share/link");
    const QString package = m_dir->filePath(name + ".v2.zip");
    QProcess zip;
    zip.setWorkingDirectory(source);
    zip.start("zip", {withLink ? "-qry" : "-qr", package, kTop});
    if (!zip.waitForFinished(30000) || zip.exitCode() != 0)
        return QString();
    return package;
}

bool TestUpdateInstaller::RenameEntry(const QString& package, const QByteArray& from, const QByteArray& to)
{
    if (from.size() != to.size())
        return false;
    QByteArray bytes = VarneskTest::ReadFileBytes(package);
    if (bytes.count(from) != 2) // local header and central directory
        return false;
    bytes.replace(from, to);
    return WriteFile(package, bytes);
}

void TestUpdateInstaller::installFolderOfExecutable_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("folder");
    QTest::newRow("installed") << "/opt/Korvane Ostrel Morvel/bin/korvane-ostrel-morvel"
                               << "/opt/Korvane Ostrel Morvel";
    QTest::newRow("unclean") << "/opt/x/../Korvane Ostrel Morvel/bin/./korvane-ostrel-morvel"
                             << "/opt/Korvane Ostrel Morvel";
    QTest::newRow("build folder") << "/src/build/bin/korvane-ostrel-morvel" << "";
    QTest::newRow("other program") << "/opt/Korvane Ostrel Morvel/bin/tst_settings_view" << "";
    QTest::newRow("not in bin") << "/opt/Korvane Ostrel Morvel/korvane-ostrel-morvel" << "";
    QTest::newRow("bundle name") << "/opt/Korvane Ostrel Morvel.app/bin/korvane-ostrel-morvel" << "";
}

void TestUpdateInstaller::installFolderOfExecutable()
{
    QFETCH(QString, executable);
    QFETCH(QString, folder);
    QCOMPARE(UpdatePackageInstaller("p.zip", "00", executable).InstallFolder(), folder);
}

void TestUpdateInstaller::goodPackageReplacesInstallation()
{
    const QString package = MakePackage("good");
    QVERIFY(!package.isEmpty());
    const QByteArray packageBytes = VarneskTest::ReadFileBytes(package);
    UpdatePackageInstaller installer(package, Sha256(package).toUpper(), Program());
    QVERIFY(installer.CanInstall());
    QVERIFY2(installer.Install(), qPrintable(installer.ErrorText()));

    const QString root = m_parent + "/" + kTop;
    QCOMPARE(QDir(m_parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kTop});
    QCOMPARE(VarneskTest::ReadFileBytes(root + "/bin/korvane-ostrel-morvel"), QByteArray("#!/bin/sh\necho new morvel\n"));
    QCOMPARE(VarneskTest::ReadFileBytes(root + "/lib/libnew.so"), QByteArray(70000, 'n'));
    QVERIFY(!QFile::exists(root + "/share/old.txt"));
    QByteArray output;
    QCOMPARE(VarneskTest::RunProcess(root + "/bin/korvane-ostrel-tandrel", {}, &output), 0);
    QCOMPARE(output, QByteArray("new tandrel\n"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(root + "/bin/tool").constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
    // The package stays where the updater keeps it.
    QCOMPARE(VarneskTest::ReadFileBytes(package), packageBytes);
}

void TestUpdateInstaller::refusedPackageLeavesInstallation_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("entry ../x") << "dotdot" << "leaves its folder";
    QTest::newRow("absolute entry") << "absolute" << "not a relative path";
    QTest::newRow("outside the top folder") << "outside" << "lies outside";
    QTest::newRow("link entry") << "link" << "link or a special file";
    QTest::newRow("helper missing") << "missing" << "korvane-ostrel-tandrel is missing";
    QTest::newRow("wrong hash") << "hash" << "SHA-256";
    QTest::newRow("not an archive") << "garbage" << "could not extract";
    QTest::newRow("folder not writable") << "readonly" << "cannot be replaced";
}

void TestUpdateInstaller::refusedPackageLeavesInstallation()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QString package = MakePackage(fault, fault != "missing", fault == "link");
    QVERIFY(!package.isEmpty());
    const QByteArray entry = (kTop + "/share/placeholder-entry-name").toUtf8();
    if (fault == "dotdot")
        QVERIFY(RenameEntry(package, entry, (kTop + "/../").toUtf8().leftJustified(entry.size(), 'x')));
    if (fault == "absolute")
        QVERIFY(RenameEntry(package, entry, QByteArray("/tmp/").leftJustified(entry.size(), 'x')));
    if (fault == "outside")
        QVERIFY(RenameEntry(package, entry, QByteArray("Other Program/").leftJustified(entry.size(), 'x')));
    if (fault == "garbage")
        QVERIFY(WriteFile(package, QByteArray(5000, 'z')));
    const QString hash = fault == "hash" ? QString(64, 'a') : Sha256(package);

    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (fault == "readonly") {
        readOnly.reset(new ReadOnlyFolder(m_parent));
        QVERIFY(readOnly->IsReadOnly());
    }
    const QStringList before = Snapshot(m_dir->path());
    UpdatePackageInstaller installer(package, hash, Program());
    QCOMPARE(installer.CanInstall(), fault != "readonly");
    QVERIFY(!installer.Install());
    QVERIFY2(installer.ErrorText().contains(reason), qPrintable(installer.ErrorText()));
    QCOMPARE(Snapshot(m_dir->path()), before);
    QVERIFY(!QFile::exists("/tmp/" + QByteArray().leftJustified(entry.size() - 5, 'x')));
}

void TestUpdateInstaller::programOutsideInstallationUnpacksNothing()
{
    const QString package = MakePackage("elsewhere");
    const QString program = m_dir->filePath("build/bin/korvane-ostrel-morvel");
    QVERIFY(WriteFile(program, "#!/bin/sh\n", kExecutable));
    const QStringList before = Snapshot(m_dir->path());
    UpdatePackageInstaller installer(package, Sha256(package), program);
    QVERIFY(!installer.CanInstall());
    QVERIFY(!installer.Install());
    QCOMPARE(Snapshot(m_dir->path()), before);
}

QTEST_GUILESS_MAIN(TestUpdateInstaller)

#include "tst_update_installer.moc"
