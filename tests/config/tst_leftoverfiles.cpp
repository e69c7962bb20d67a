// What a start removes of what earlier runs left: temporary folders by their lock, remembered
// unfinished files by the process that wrote them, and only what belongs to this user.
#include "CommitEvents.h"
#include "FileCommit.h"
#include "LeftoverFiles.h"
#include "ScratchFolders.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>


#include <signal.h>
#include <unistd.h>

using Varnesk::LeftoverFiles;

namespace {

bool Touch(const QString& path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly);
}

// The number of a process that has ended: read while it waits for its input, which then ends.
qint64 EndedProcess()
{
    QProcess process;
    process.start("cat", QStringList());
    if (!process.waitForStarted(VarneskTest::ScaledMs(10000)))
        return 0;
    const qint64 pid = process.processId();
    process.closeWriteChannel();
    if (!process.waitForFinished(VarneskTest::ScaledMs(10000)) || ::kill(pid_t(pid), 0) == 0)
        return 0;
    return pid;
}

} // namespace

class TestLeftoverFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folders();
    void unfinishedFiles();
    void madeFolders();
    void rememberedOnTheDiskFirst();

private:
    QTemporaryDir m_dir;
};

void TestLeftoverFiles::rememberedOnTheDiskFirst()
{
    // A file is remembered, with the settings' folder flushed, before it is made: a power cut
    // must not keep the file and lose its entry. Forgetting needs no flush.
    const QString flush = "flush-folder " + QFileInfo(QSettings().fileName()).absolutePath();
    VarneskTest::CommitEventLog commits;
    const QString path = m_dir.filePath("export/.clip-a1B2c3.mp4");
    LeftoverFiles::RememberUnfinishedFile(path);
    QCOMPARE(commits.Events(), QStringList{flush});
    LeftoverFiles::ForgetUnfinishedFile(path);
    QCOMPARE(commits.Events(), QStringList{flush});
    QVERIFY(!QSettings().value("unfinished-files").toStringList().join('\n').contains(path));
}

void TestLeftoverFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestLeftoverFiles::folders()
{
    const QString parent = m_dir.filePath("tmp");
    const QString prefix = Varnesk::ScratchFolders::KStoryExportFolderPrefix;
    QVERIFY(QDir().mkpath(parent));
    const auto folder = [&](const QString& name) { return QDir(parent).filePath(name); };

    // In use: locked by a living process (this one).
    QVERIFY(QDir().mkpath(folder(prefix + "live")));
    const std::unique_ptr<QLockFile> live = LeftoverFiles::LockFolder(folder(prefix + "live"));
    QVERIFY(live);
    // Left by a killed run: its lock names a process that has ended.
    QVERIFY(Touch(folder(prefix + "killed/trhl1.mp4")));
    {
        const qint64 ended = EndedProcess();
        QVERIFY(ended > 0);
        QFile lock(folder(prefix + "killed/") + Varnesk::ScratchFolders::KFolderLockName);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(ended) + "\nkorvane-ostrel-morvel\n\n");
    }
    // Without a lock: an old folder is left over, a new one may be about to be locked.
    QVERIFY(Touch(folder(prefix + "old/trhl1.mp4")));
    QCOMPARE(QProcess::execute("touch", {"-d", "2020-01-01", folder(prefix + "old")}), 0);
    QVERIFY(QDir().mkpath(folder(prefix + "new")));
    // Not the program's: another prefix, a plain file, a link to a folder of the prefix.
    QVERIFY(QDir().mkpath(folder("story-exported")));
    QVERIFY(Touch(folder(prefix + "file")));
    QVERIFY(QDir().mkpath(m_dir.filePath("elsewhere/keep")));
    QVERIFY(QFile::link(m_dir.filePath("elsewhere"), folder(prefix + "link")));
    QCOMPARE(QProcess::execute("touch", {"-h", "-d", "2020-01-01", folder(prefix + "link")}), 0);

    const QStringList removed = LeftoverFiles::RemoveLeftovers(parent, {prefix});
    QCOMPARE(removed.size(), 2);
    QVERIFY(!QFileInfo::exists(folder(prefix + "killed")));
    QVERIFY(!QFileInfo::exists(folder(prefix + "old")));
    for (const QString& name : {prefix + "live", prefix + "new", QString("story-exported"), prefix + "file"})
        QVERIFY2(QFileInfo::exists(folder(name)), qPrintable(name));
    QVERIFY(QFileInfo(folder(prefix + "link")).isSymLink());
    QVERIFY(QFileInfo::exists(m_dir.filePath("elsewhere/keep")));

    // Once its run has ended (and a minute has passed), the live one goes at the next start.
    live->unlock();
    QCOMPARE(QProcess::execute("touch", {"-d", "2020-01-01", folder(prefix + "live")}), 0);
    QVERIFY(LeftoverFiles::RemoveLeftovers(parent, {prefix}).contains(folder(prefix + "live")));
}

void TestLeftoverFiles::unfinishedFiles()
{
    const QString exports = m_dir.filePath("exports");
    const auto path = [&](const QString& name) { return QDir(exports).filePath(name); };
    for (const char* name : {".Story-Ab12Cd.mp4", "..Story-Ab12Cd-Ef34Gh.mp4", ".Story-Zz99Zz.mp4",
                                "Story.MP4", ".Trip-Ab12Cd.mp4", ".Reused-Ab12Cd.mp4", "Running_HL1.mp4"})
        QVERIFY(Touch(path(name)));
    QVERIFY(QFile::link(path("Story.MP4"), path(".Linked-Ab12Cd.mp4")));

    const QString self = LeftoverFiles::ProcessTag(QCoreApplication::applicationPid());
    QVERIFY(!self.isEmpty());
    const qint64 endedPid = EndedProcess();
    QVERIFY(endedPid > 0);
    const QString ended = QString("%1 12345").arg(endedPid);
    // The same number with another start time: a process that ended, its number reused.
    const QString reused = self.section(' ', 0, 0) + " 1";
    QSettings settings;
    settings.setValue("unfinished-files", QStringList{ended + "\t" + path(".Story-Ab12Cd.mp4"),
                                                      reused + "\t" + path(".Reused-Ab12Cd.mp4"),
                                                      ended + "\t" + path(".Linked-Ab12Cd.mp4"),
                                                      ended + "\t" + path(".Gone-Ab12Cd.mp4")});
    settings.sync();
    // This process's own: still being written.
    LeftoverFiles::RememberUnfinishedFile(path("Running_HL1.mp4"));

    QStringList removed = LeftoverFiles::RemoveLeftovers(m_dir.filePath("no-such-folder"), {"story-export-"});
    removed.sort();
    QCOMPARE(removed, (QStringList{path("..Story-Ab12Cd-Ef34Gh.mp4"), path(".Reused-Ab12Cd.mp4"),
                                   path(".Story-Ab12Cd.mp4")}));
    QCOMPARE(QDir(exports).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             (QStringList{".Linked-Ab12Cd.mp4", ".Story-Zz99Zz.mp4", ".Trip-Ab12Cd.mp4", "Running_HL1.mp4",
                          "Story.MP4"}));
    settings.sync();
    QCOMPARE(settings.value("unfinished-files").toStringList(), QStringList{self + "\t" + path("Running_HL1.mp4")});

    // Finished: forgotten, and a later start leaves the file alone.
    LeftoverFiles::ForgetUnfinishedFile(path("Running_HL1.mp4"));
    settings.sync();
    QVERIFY(!settings.contains("unfinished-files"));
}

void TestLeftoverFiles::madeFolders()
{
    const QString exports = m_dir.filePath("made");
    const auto path = [&](const QString& name) { return QDir(exports).filePath(name); };
    // Made by killed exports: one left holding only a partial file (remembered too), one
    // empty, one holding a finished movie, one holding a file of the user's, one that is now
    // a link to a folder elsewhere. Made by this run: still in use. Not made by an export.
    QVERIFY(Touch(path("20240101_100000/.KV_0001_HL1-Ab12Cd.mp4")));
    QVERIFY(QDir().mkpath(path("20240101_100001")));
    QVERIFY(Touch(path("20240101_100002/KV_0001_HL1.mp4")));
    QVERIFY(Touch(path("20240101_100003/.notes")));
    QVERIFY(QDir().mkpath(m_dir.filePath("elsewhere-empty")));
    QVERIFY(QDir().mkpath(exports) && QFile::link(m_dir.filePath("elsewhere-empty"), path("20240101_100004")));
    QVERIFY(QDir().mkpath(path("20240101_100005")));
    QVERIFY(QDir().mkpath(path("20240101_100006")));

    const qint64 endedPid = EndedProcess();
    QVERIFY(endedPid > 0);
    const QString ended = QString("%1 12345").arg(endedPid);
    QSettings settings;
    settings.setValue("unfinished-files", QStringList{ended + "\t" + path("20240101_100000/.KV_0001_HL1-Ab12Cd.mp4")});
    QStringList made;
    for (const char* name : {"20240101_100000", "20240101_100001", "20240101_100002", "20240101_100003",
                             "20240101_100004", "20240101_100007"})
        made << ended + "\t" + path(name);
    settings.setValue("made-folders", made);
    settings.sync();
    LeftoverFiles::RememberMadeFolder(path("20240101_100005"));

    QStringList removed = LeftoverFiles::RemoveLeftovers(m_dir.filePath("no-such-folder"), {"story-export-"});
    removed.sort();
    QCOMPARE(removed, (QStringList{path("20240101_100000"), path("20240101_100000/.KV_0001_HL1-Ab12Cd.mp4"),
                                   path("20240101_100001")}));
    QCOMPARE(QDir(exports).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"20240101_100002", "20240101_100003", "20240101_100004", "20240101_100005",
                          "20240101_100006"}));
    QVERIFY(QFileInfo::exists(path("20240101_100002/KV_0001_HL1.mp4")));
    QVERIFY(QFileInfo::exists(path("20240101_100003/.notes")));
    QVERIFY(QFileInfo(m_dir.filePath("elsewhere-empty")).isDir());
    // The ended runs' entries are done with; this run's stays until its export ends.
    settings.sync();
    const QString self = LeftoverFiles::ProcessTag(QCoreApplication::applicationPid());
    QCOMPARE(settings.value("made-folders").toStringList(), QStringList{self + "\t" + path("20240101_100005")});
    QVERIFY(!settings.contains("unfinished-files"));
    LeftoverFiles::ForgetMadeFolder(path("20240101_100005"));
    settings.sync();
    QVERIFY(!settings.contains("made-folders"));
    QVERIFY(LeftoverFiles::RemoveLeftovers(m_dir.filePath("no-such-folder"), {"story-export-"}).isEmpty());
    QVERIFY(QFileInfo(path("20240101_100005")).isDir());
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Korvane");
    QCoreApplication::setApplicationName("Korvane Ostrel Morvel");
    TestLeftoverFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leftoverfiles.moc"
