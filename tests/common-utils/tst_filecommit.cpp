// The helper that puts a written file into its final name: on a small file system of the
// test's own, the hidden name beside the destination, the flush of the file before its rename
// and of the folder after it (seen by the helper's observer and, as system calls, by strace),
// the rules of replacing and keeping an existing file, and the leftover cleaner's entries.
#include "CommitEvents.h"
#include "CommitHold.h"
#include "FileCommit.h"
#include "TestTime.h"
#include "TmpfsVolume.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace Varnesk;

namespace {

QStringList sRemembered;
QStringList sForgotten;
QStringList sOnDiskWhenRemembered;

void Remember(const QString& path)
{
    sRemembered << path;
    if (QFileInfo::exists(path))
        sOnDiskWhenRemembered << path;
}

void Forget(const QString& path)
{
    sForgotten << path;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The child's part of flushesAreSystemCalls: one commit of "movie.mp4" in the folder.
int CommitOnce(const QString& folder)
{
    FileCommit file(QDir(folder).filePath("movie.mp4"));
    if (!file.Create() || !Write(file.PartialPath(), "the whole movie"))
        return 2;
    return file.Commit(FileCommit::Mode::Replace) ? 0 : 3;
}

} // namespace

class TestFileCommit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commitPutsTheWholeFileInPlace_data();
    void commitPutsTheWholeFileInPlace();
    void fileNotCommittedIsRemoved();
    void treeIsFlushedFilesFirst();
    void flushesAreSystemCalls();
    void heldStepHoldsNoOtherWriter();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<VarneskTest::TmpfsVolume> m_volume;
    QString m_folder;
    QStringList m_events;
    std::mutex m_eventsMutex;
};

void TestFileCommit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath("volume")));
    // As the system names it (strace shows the real path).
    m_folder = QFileInfo(m_dir.filePath("volume")).canonicalFilePath();
    // A small tmpfs of the test's own where it can be mounted (root), a plain folder elsewhere.
    m_volume = std::make_unique<VarneskTest::TmpfsVolume>(m_folder, "4m");
    if (!m_volume->IsMounted())
        qInfo() << "no tmpfs of its own: the test runs in a plain folder";
    FileCommit::SetUnfinishedFileHooks(&Remember, &Forget);
}

void TestFileCommit::init()
{
    sRemembered.clear();
    sForgotten.clear();
    sOnDiskWhenRemembered.clear();
    m_events.clear();
    FileCommit::SetObserver([this](const QString& event) {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        m_events << event;
    });
    for (const QString& entry : Entries(m_folder)) {
        const QString path = QDir(m_folder).filePath(entry);
        QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    }
}

void TestFileCommit::cleanup()
{
    FileCommit::SetObserver(nullptr);
}

void TestFileCommit::commitPutsTheWholeFileInPlace_data()
{
    QTest::addColumn<QString>("before"); // what the destination is before: none, file, link
    QTest::addColumn<bool>("keepExisting");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<int>("permissions"); // of the destination afterwards, octal
    QTest::newRow("new file") << "none" << false << true << 0644;
    QTest::newRow("over an existing file, its rights kept") << "file" << false << true << 0600;
    QTest::newRow("new file, keeping what exists") << "none" << true << true << 0644;
    QTest::newRow("existing file kept") << "file" << true << false << 0600;
    QTest::newRow("dangling link kept") << "link" << true << false << 0;
}

void TestFileCommit::commitPutsTheWholeFileInPlace()
{
    QFETCH(QString, before);
    QFETCH(bool, keepExisting);
    QFETCH(bool, committed);
    QFETCH(int, permissions);
    const QString destination = QDir(m_folder).filePath("Story.MP4");
    if (before == "file") {
        QVERIFY(Write(destination, "made before"));
        QVERIFY(QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (before == "link") {
        QVERIFY(QFile::link(QDir(m_folder).filePath("nowhere"), destination));
    }

    QString partial;
    bool result = false;
    QString error;
    {
        FileCommit file(destination);
        QVERIFY(file.Create(&error));
        partial = file.PartialPath();
        // Hidden, beside the destination, named after it, remembered while it is written.
        QCOMPARE(QFileInfo(partial).absolutePath(), QFileInfo(destination).absolutePath());
        QVERIFY2(QRegularExpression("^\\.Story-[A-Za-z0-9]{6}\\.MP4$").match(QFileInfo(partial).fileName()).hasMatch(),
                 qPrintable(partial));
        QCOMPARE(sRemembered, QStringList{partial});
        // Remembered before it was made: a kill in between leaves no file the next start
        // does not know of.
        QCOMPARE(sOnDiskWhenRemembered, QStringList());
        QVERIFY(QFileInfo(partial).isFile());
        QVERIFY(Write(partial, "the whole new movie"));
        result = file.Commit(keepExisting ? FileCommit::Mode::KeepExisting : FileCommit::Mode::Replace, &error);
        QCOMPARE(sForgotten, QStringList{partial});
    }
    QCOMPARE(result, committed);
    QCOMPARE(Entries(m_folder), QStringList{"Story.MP4"});
    QCOMPARE(sForgotten, QStringList{partial});
    if (committed) {
        QCOMPARE(Contents(destination), QByteArray("the whole new movie"));
        QCOMPARE(VarneskTest::CommitFault(m_events, destination), QString());
    } else {
        QVERIFY(!error.isEmpty());
        QVERIFY(!m_events.join('\n').contains("rename "));
        if (before == "file")
            QCOMPARE(Contents(destination), QByteArray("made before"));
        else
            QVERIFY(QFileInfo(destination).isSymLink());
    }
    if (permissions) {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(destination).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), permissions);
    }
}

void TestFileCommit::fileNotCommittedIsRemoved()
{
    // A writer that fails or is stopped never commits: its file goes with the helper.
    QString partial;
    {
        FileCommit file(QDir(m_folder).filePath("cut.mp4"));
        QVERIFY(file.Create());
        partial = file.PartialPath();
        QVERIFY(Write(partial, "half a movie"));
    }
    QCOMPARE(Entries(m_folder), QStringList());
    QCOMPARE(sRemembered, QStringList{partial});
    QCOMPARE(sForgotten, QStringList{partial});
    QVERIFY(!m_events.join('\n').contains("rename "));

    // One that cannot be made is forgotten again, with the reason.
    sRemembered.clear();
    sForgotten.clear();
    FileCommit nowhere(QDir(m_folder).filePath("no-such-folder/cut.mp4"));
    QString error;
    QVERIFY(!nowhere.Create(&error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(sForgotten, sRemembered);
    QVERIFY(nowhere.PartialPath().isEmpty());
}

void TestFileCommit::treeIsFlushedFilesFirst()
{
    // An unpacked installation: every file and folder, each folder after what it holds.
    const QString root = QDir(m_folder).filePath("new");
    QVERIFY(QDir().mkpath(QDir(root).filePath("bin")) && QDir().mkpath(QDir(root).filePath("lib/plugins")));
    const QStringList files{"bin/program", "lib/library.so", "lib/plugins/plugin.so"};
    for (const QString& file : files)
        QVERIFY(Write(QDir(root).filePath(file), file.toUtf8()));
    QVERIFY(FileCommit::FlushTree(root));
    const auto at = [this](const QString& event) { return m_events.indexOf(event); };
    for (const QString& file : files) {
        const QString path = QDir(root).filePath(file);
        QVERIFY2(at("flush " + path) >= 0, qPrintable(path));
        QVERIFY2(at("flush " + path) < at("flush-folder " + QFileInfo(path).absolutePath()), qPrintable(path));
    }
    QVERIFY(at("flush-folder " + QDir(root).filePath("lib/plugins")) < at("flush-folder " + QDir(root).filePath("lib")));
    QCOMPARE(m_events.last(), "flush-folder " + root);
    QCOMPARE(m_events.size(), files.size() + 4);
}

void TestFileCommit::flushesAreSystemCalls()
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    const QString trace = m_dir.filePath("trace.txt");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The leak checker of a sanitizer build cannot run under ptrace.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.start(strace, {"-f", "-y", "-o", trace, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                         QCoreApplication::applicationFilePath(), "--commit-once", m_folder});
    QVERIFY(child.waitForFinished(VarneskTest::ScaledMs(60000)));
    if (child.exitCode() != 0 && Entries(m_folder).isEmpty())
        QSKIP("strace cannot trace here (no ptrace)");
    QCOMPARE(child.exitCode(), 0);
    const QString destination = QDir(m_folder).filePath("movie.mp4");
    QCOMPARE(Contents(destination), QByteArray("the whole movie"));

    // In order: the hidden file's fsync, its rename onto the movie, the folder's fsync.
    QStringList calls;
    for (const QString& line : QString::fromUtf8(Contents(trace)).split('\n')) {
        const QRegularExpressionMatch call =
            QRegularExpression("^(\\d+\\s+)?(?<name>fsync|fdatasync|rename|renameat|renameat2)\\((?<args>.*)\\)\\s+= 0")
                .match(line);
        if (call.hasMatch())
            calls << call.captured("name") + " " + call.captured("args");
    }
    const QString escapedFolder = QRegularExpression::escape(m_folder);
    const QRegularExpression fileFlush("^f(data)?sync \\d+<" + escapedFolder + "/\\.movie-\\w{6}\\.mp4>$");
    const QRegularExpression renamed("^rename(at2?)? .*\\.movie-\\w{6}\\.mp4\".*\"" + escapedFolder + "/movie\\.mp4\"");
    const QRegularExpression folderFlush("^fsync \\d+<" + escapedFolder + ">$");
    int step = 0;
    for (const QString& call : calls) {
        if ((step == 0 && fileFlush.match(call).hasMatch()) || (step == 1 && renamed.match(call).hasMatch())
            || (step == 2 && folderFlush.match(call).hasMatch()))
            ++step;
    }
    QVERIFY2(step == 3, qPrintable(QString("step %1 of 3 in: %2").arg(step).arg(calls.join(" | "))));
}

void TestFileCommit::heldStepHoldsNoOtherWriter()
{
    // A test that stops one writer right before its rename stops only that one: another
    // thread's file (the settings' save on the window's thread) still takes its name.
    const auto commit = [this](const QString& name) {
        FileCommit file(QDir(m_folder).filePath(name));
        return file.Create() && Write(file.PartialPath(), name.toUtf8()) && file.Commit(FileCommit::Mode::Replace);
    };
    auto hold = std::make_unique<VarneskTest::CommitHold>("flush", "held");
    std::future<bool> held = std::async(std::launch::async, commit, QString("held.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(hold->Held(), VarneskTest::ScaledMs(10000));
    std::future<bool> other = std::async(std::launch::async, commit, QString("other.mp4"));
    const bool otherEnded = other.wait_for(std::chrono::milliseconds(VarneskTest::ScaledMs(10000)))
                            == std::future_status::ready;
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath("held.mp4")));
    hold.reset(); // lets the held one go, then removes the observer
    QVERIFY(otherEnded);
    QVERIFY(other.get() && held.get());
    QCOMPARE(Contents(QDir(m_folder).filePath("other.mp4")), QByteArray("other.mp4"));
    QCOMPARE(Contents(QDir(m_folder).filePath("held.mp4")), QByteArray("held.mp4"));
}

int main(int argc, char* argv[])
{
    if (argc > 2 && QByteArray(argv[1]) == "--commit-once") {
        QCoreApplication app(argc, argv);
        return CommitOnce(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestFileCommit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filecommit.moc"
