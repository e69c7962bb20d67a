// Installing a program package over an installation folder that the test makes: small shell
// scripts stand in for the two programs; packages are made with zip, the harmful ones by
// renaming an entry of a good one in place.
#include "FileCommit.h"
#include "GuiStallProbe.h"
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "private/UpdateInstallJob.h"
#include "private/UpdatePackageInstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <mutex>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Varnesk::FileCommit;
using Varnesk::UpdateInstallJob;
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

bool Zip(const QString& folder, const QStringList& options, const QString& package)
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start("zip", options + QStringList{package, kTop});
    return zip.waitForFinished(VarneskTest::ScaledMs(600000)) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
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
    void noGroupOrOtherWriteWhateverThePackageSays_data();
    void noGroupOrOtherWriteWhateverThePackageSays();
    void killedInstallLeavesOneWholeProgram_data();
    void killedInstallLeavesOneWholeProgram();
    void packageReplacedAfterCheckInstallsCheckedFile();
    void stagingFolderIsNamedByPrefix();
    void restartPassesArgumentsWithoutProgramName();
    void restartThatCannotStartSaysSo_data();
    void restartThatCannotStartSaysSo();
    void installOnWorkerKeepsEventLoopTurning();

private:
    // The installed tree: parent/Korvane Ostrel Morvel with both programs and an old file.
    void MakeInstallation();
    // A package of the source tree built by the test; returns its path.
    QString MakePackage(const QString& name, bool withHelper = true, bool withLink = false,
                        const QByteArray& program = "#!/bin/sh\necho new morvel\n");
    // The installed tree is one whole installation, old or new; "old", "new" or what is wrong.
    QString InstalledVersion() const;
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

QString TestUpdateInstaller::MakePackage(const QString& name, bool withHelper, bool withLink, const QByteArray& program)
{
    const QString source = m_dir->filePath("source-" + name);
    const QString root = source + "/" + kTop;
    WriteFile(root + "/bin/korvane-ostrel-morvel", program, kExecutable);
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
    return Zip(source, {withLink ? "-qry" : "-qr"}, package) ? package : QString();
}

QString TestUpdateInstaller::InstalledVersion() const
{
    const QString root = m_parent + "/" + kTop;
    const QByteArray program = VarneskTest::ReadFileBytes(root + "/bin/korvane-ostrel-morvel");
    const QByteArray helper = VarneskTest::ReadFileBytes(root + "/bin/korvane-ostrel-tandrel");
    if (program == "#!/bin/sh\necho old morvel\n" && helper == "#!/bin/sh\necho old tandrel\n" &&
        QFile::exists(root + "/share/old.txt"))
        return "old";
    if (program == "#!/bin/sh\necho new morvel\n" && helper == "#!/bin/sh\necho new tandrel\n" &&
        VarneskTest::ReadFileBytes(root + "/lib/libnew.so") == QByteArray(70000, 'n') &&
        !QFile::exists(root + "/share/old.txt"))
        return "new";
    return "broken: " + QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',');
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
    QStringList flushes;
    std::mutex mutex;
    FileCommit::SetObserver([&](const QString& event) {
        std::lock_guard<std::mutex> lock(mutex);
        flushes << event;
    });
    const bool installed = installer.Install();
    FileCommit::SetObserver(nullptr);
    QVERIFY2(installed, qPrintable(installer.ErrorText()));

    const QString root = m_parent + "/" + kTop;
    // Every unpacked file was on the disk before the installation took the installed path,
    // and the parent folder's entries after.
    QVERIFY(!flushes.isEmpty());
    QCOMPARE(flushes.last(), "flush-folder " + QFileInfo(m_parent).absoluteFilePath());
    QDirIterator installedFiles(root, QDir::Files, QDirIterator::Subdirectories);
    while (installedFiles.hasNext()) {
        const QString file = installedFiles.next().mid(root.size());
        const bool flushed = std::any_of(flushes.begin(), flushes.end() - 1, [&file](const QString& event) {
            return event.startsWith("flush ") && event.endsWith(file);
        });
        QVERIFY2(flushed, qPrintable(file + " in " + flushes.join(" | ")));
    }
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

void TestUpdateInstaller::noGroupOrOtherWriteWhateverThePackageSays_data()
{
    QTest::addColumn<QStringList>("zipOptions");
    QTest::newRow("folder entries") << QStringList{"-qr"};
    QTest::newRow("no folder entries") << QStringList{"-qrD"};
}

void TestUpdateInstaller::noGroupOrOtherWriteWhateverThePackageSays()
{
    QFETCH(QStringList, zipOptions);
    // Every file and folder of the package 0777, one program set-user-id and set-group-id.
    const QString source = m_dir->filePath("source");
    const QString top = source + "/" + kTop;
    QVERIFY(WriteFile(top + "/bin/korvane-ostrel-morvel", "#!/bin/sh\n", kExecutable));
    QVERIFY(WriteFile(top + "/bin/korvane-ostrel-tandrel", "#!/bin/sh\n", kExecutable));
    QVERIFY(WriteFile(top + "/lib/deep/libopen.so", "open\n"));
    QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths{top};
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths)
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(top + "/bin/korvane-ostrel-tandrel").constData(), 06777), 0);
    const QString package = m_dir->filePath("open.zip");
    QVERIFY(Zip(source, zipOptions, package));

    // Nor does an open umask make anything writable for others.
    const mode_t umaskBefore = ::umask(0);
    UpdatePackageInstaller installer(package, Sha256(package), Program());
    const bool installed = installer.Install();
    ::umask(umaskBefore);
    QVERIFY2(installed, qPrintable(installer.ErrorText()));

    const QString root = m_parent + "/" + kTop;
    QDirIterator installedTree(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
    QStringList entries{root};
    while (installedTree.hasNext())
        entries << installedTree.next();
    QCOMPARE(entries.size(), paths.size());
    for (const QString& path : entries) {
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY2((st.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX)) == 0,
                 qPrintable(path + QString(" %1").arg(st.st_mode & 07777, 0, 8)));
        // The owner keeps what it needs to replace the installation again.
        const mode_t owner = S_ISDIR(st.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
        QCOMPARE(st.st_mode & owner, owner);
    }
    QByteArray output;
    QCOMPARE(VarneskTest::RunProcess(root + "/bin/korvane-ostrel-tandrel", {}, &output), 0);
}

void TestUpdateInstaller::killedInstallLeavesOneWholeProgram_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("version");
    QTest::newRow("checking the hash") << int(UpdatePackageInstaller::Step::Verifying) << "old";
    QTest::newRow("unpacking") << int(UpdatePackageInstaller::Step::Unpacking) << "old";
    QTest::newRow("before the swap") << int(UpdatePackageInstaller::Step::Swapping) << "old";
    QTest::newRow("after the swap") << int(UpdatePackageInstaller::Step::RemovingPrevious) << "new";
}

void TestUpdateInstaller::killedInstallLeavesOneWholeProgram()
{
    QFETCH(int, step);
    QFETCH(QString, version);
    const QString package = MakePackage("good");
    QVERIFY(!package.isEmpty());
    const QString hash = Sha256(package);

    // A child process installs and stops itself at the step; then it is killed.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        UpdatePackageInstaller installer(package, hash, Program());
        installer.SetProgressFunction([step](UpdatePackageInstaller::Step at, qint64, qint64) {
            if (int(at) == step)
                ::raise(SIGSTOP);
        });
        installer.Install();
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, WUNTRACED), child);
    const bool stopped = WIFSTOPPED(status);
    ::kill(child, SIGKILL);
    if (stopped)
        QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(stopped);

    QCOMPARE(InstalledVersion(), version);
    // A left-over staging folder stops no later installation.
    UpdatePackageInstaller again(package, hash, Program());
    QVERIFY2(again.Install(), qPrintable(again.ErrorText()));
    QCOMPARE(InstalledVersion(), QString("new"));
}

void TestUpdateInstaller::packageReplacedAfterCheckInstallsCheckedFile()
{
    const QString package = MakePackage("good");
    const QString other = MakePackage("other", true, false, "#!/bin/sh\necho other morvel\n");
    QVERIFY(!package.isEmpty() && !other.isEmpty());
    UpdatePackageInstaller installer(package, Sha256(package), Program());
    bool replaced = false;
    installer.SetProgressFunction([&](UpdatePackageInstaller::Step step, qint64 done, qint64 total) {
        // The last block is hashed: another archive takes the package's name.
        if (step == UpdatePackageInstaller::Step::Verifying && done == total && !replaced)
            replaced = ::rename(QFile::encodeName(other).constData(), QFile::encodeName(package).constData()) == 0;
    });
    QVERIFY2(installer.Install(), qPrintable(installer.ErrorText()));
    QVERIFY(replaced);
    QCOMPARE(InstalledVersion(), QString("new"));
}

void TestUpdateInstaller::stagingFolderIsNamedByPrefix()
{
    // The staging folder of an installation that was stopped halfway is found by its prefix.
    const QString package = MakePackage("good");
    UpdatePackageInstaller installer(package, Sha256(package), Program());
    QStringList staging;
    installer.SetProgressFunction([&](UpdatePackageInstaller::Step step, qint64, qint64) {
        if (step == UpdatePackageInstaller::Step::Swapping)
            staging = QDir(m_parent).entryList({UpdatePackageInstaller::StagingFolderPrefix() + "??????"},
                                               QDir::Dirs | QDir::Hidden);
    });
    QVERIFY(installer.Install());
    QCOMPARE(staging.size(), 1);
    QCOMPARE(QDir(m_parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kTop});
}

void TestUpdateInstaller::restartPassesArgumentsWithoutProgramName()
{
    const QString record = m_dir->filePath("record.txt");
    const QString program = m_dir->filePath("restarted");
    QVERIFY(WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(record) + ".part\"\nmv \"" +
                                   QFile::encodeName(record) + ".part\" \"" + QFile::encodeName(record) + "\"\n",
                      kExecutable));
    QVERIFY(UpdatePackageInstaller::StartInstalledProgram(program, {"/old/place/korvane-ostrel-morvel", "--minimized",
                                                                    "two words"}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), VarneskTest::ScaledMs(10000));
    QCOMPARE(VarneskTest::ReadFileBytes(record), QByteArray("--minimized\ntwo words\n"));
}

void TestUpdateInstaller::restartThatCannotStartSaysSo_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("no interpreter") << QByteArray("#!/nonexistent/shell\n");
}

void TestUpdateInstaller::restartThatCannotStartSaysSo()
{
    QFETCH(QByteArray, program);
    const QString path = m_dir->filePath("restarted");
    if (!program.isEmpty())
        QVERIFY(WriteFile(path, program, kExecutable));
    QVERIFY(!UpdatePackageInstaller::StartInstalledProgram(path, {"old", "--minimized"}));
}

void TestUpdateInstaller::installOnWorkerKeepsEventLoopTurning()
{
    // 64 MiB by default; VARNESK_INSTALL_STALL_MIB=1024 measures a 1 GiB package.
    const qint64 mib = qEnvironmentVariableIsSet("VARNESK_INSTALL_STALL_MIB")
                           ? qEnvironmentVariableIntValue("VARNESK_INSTALL_STALL_MIB")
                           : 64;
    const QString source = m_dir->filePath("source-large");
    const QString top = source + "/" + kTop;
    QVERIFY(WriteFile(top + "/bin/korvane-ostrel-morvel", "#!/bin/sh\necho new morvel\n", kExecutable));
    QVERIFY(WriteFile(top + "/bin/korvane-ostrel-tandrel", "#!/bin/sh\necho new tandrel\n", kExecutable));
    // Random bytes, stored: the package is as large as its content.
    QVERIFY(QDir().mkpath(top + "/lib"));
    QFile data(top + "/lib/data.bin");
    QVERIFY(data.open(QIODevice::WriteOnly));
    QFile random("/dev/urandom");
    QVERIFY(random.open(QIODevice::ReadOnly));
    for (qint64 i = 0; i < mib; ++i)
        QCOMPARE(data.write(random.read(1024 * 1024)), qint64(1024 * 1024));
    data.close();
    const QString package = m_dir->filePath("large.zip");
    QVERIFY(Zip(source, {"-qr0"}, package));
    QVERIFY(QFile::remove(top + "/lib/data.bin"));

    UpdateInstallJob job(package, Sha256(package), Program());
    QSignalSpy finished(&job, SIGNAL(Finished(bool, QString)));
    QSignalSpy progress(&job, SIGNAL(Progress(int)));
    VarneskTest::GuiStallProbe probe;
    QElapsedTimer clock;
    probe.Start();
    clock.start();
    job.Start();
    QVERIFY(job.IsRunning());
    QVERIFY(finished.wait(VarneskTest::ScaledMs(600000)));
    const qint64 longestGap = probe.Stop();
    qInfo("%lld MiB installed in %lld ms; longest gap between two ticks of a 10 ms timer: %lld ms (%d ticks)", mib,
          clock.elapsed(), longestGap, probe.Ticks());
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
    QVERIFY(!job.IsRunning());
    QCOMPARE(QFileInfo(m_parent + "/" + kTop + "/lib/data.bin").size(), mib * 1024 * 1024);
    QVERIFY(progress.size() >= 2);
    int last = -1;
    for (const QList<QVariant>& arguments : progress) {
        QVERIFY(arguments.at(0).toInt() > last);
        last = arguments.at(0).toInt();
    }
    QCOMPARE(last, 100);
    // The loop kept turning: at least half the ticks a free loop would have had. (An install on
    // the GUI thread leaves one or two.) The longest gap also counts the machine's own
    // scheduling stalls, which reach 200 ms on a loaded machine with no install running: it
    // is held to 100 ms when the figure is measured.
    QVERIFY2(probe.Ticks() >= clock.elapsed() / 20, qPrintable(QString::number(probe.Ticks())));
    if (qEnvironmentVariableIsSet("VARNESK_INSTALL_STALL_MIB"))
        QVERIFY2(longestGap < 100, qPrintable(QString::number(longestGap)));
}

QTEST_GUILESS_MAIN(TestUpdateInstaller)

#include "tst_update_installer.moc"
