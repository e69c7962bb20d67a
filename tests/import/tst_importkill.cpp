// An import killed in the middle leaves a consistent database whose rows all point at
// complete copies, and a library that loads again.
#include "CameraCardFixture.h"
#include "ImportTestSupport.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace ImportTest;
using VarneskTest::CameraCardFixture;

namespace {

// Bounds one WaitFor call or one wait in Finished, not a whole test: killedImport asks for
// progress lines in a loop, and each call starts the time anew.
const int KTimeoutMs = VarneskTest::ScaledMs(60000);

// The child's output lines, read as they come.
class Child
{
public:
    // Does not wait for the start. A program that cannot be started ends up as NotRunning, which
    // WaitFor reports as false.
    explicit Child(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + "/import-kill-child", arguments);
    }
    // A failed check returns from the test function early; the child that still runs then is ended
    // here.
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits for a line that starts with prefix and gives the rest of it; false when none came.
    bool WaitFor(const QString& prefix, QString* rest = nullptr)
    {
        // Lines that do not match are consumed as well and stay only in m_lines, so prefixes must
        // be awaited in the order the child prints them. With prefix "db " the line "db /tmp/a.db"
        // gives "/tmp/a.db".
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < KTimeoutMs) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines << line;
                if (line.startsWith(prefix)) {
                    if (rest)
                        *rest = line.mid(prefix.size()).trimmed();
                    return true;
                }
            }
            // Looked at only once the buffered lines are used up, so the last output of a child
            // that has already exited can still match.
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(VarneskTest::ScaledMs(1000));
        }
        return false;
    }
    // On Unix this is SIGKILL: the child gets no chance to clean up. The wait makes sure it is
    // gone before its files are looked at.
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The exit code means something only when this returns true.
    bool Finished(int* exitCode)
    {
        const bool done = m_process.waitForFinished(KTimeoutMs);
        *exitCode = m_process.exitCode();
        return done;
    }
    QStringList Lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace

// The slots build on each other in their order of declaration: m_db and m_rows pass from one
// killed import to the next and on to the final load.
class TestImportKill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedImport_data();
    void killedImport();
    void libraryLoadsAfterKills();

private:
    // Database integrity and, for every row, complete copies of their sources.
    void CheckLibrary(const QString& dbPath, int* rowCount);

    QTemporaryDir m_dir;
    QStringList m_sources;
    QMap<QString, QByteArray> m_sourceMd5; // by file name
    QString m_db;
    // Rows found after the latest kill; the next import may only add to them.
    int m_rows = 0;
};

void TestImportKill::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString photo = m_dir.filePath("IMG_0001.JPG");
    QVERIFY(CameraCardFixture::CameraPhoto(1).Save(photo));
    m_sources << photo;
    for (int i = 1; i <= 2; ++i) {
        const QString video = m_dir.filePath(QString("M00%10001.MP4").arg(i + 5));
        QString error;
        QVERIFY2(WriteBigVideo(video, 64, &error), qPrintable(error));
        m_sources << video;
    }
    // Keyed by the bare file name, so no two sources may share one: the later would replace the
    // earlier.
    for (const QString& source : m_sources)
        m_sourceMd5.insert(QFileInfo(source).fileName(), Md5(source));
}

// A failed check leaves only this method, not the caller. The -1 then still stands in rowCount and
// fails the caller's comparison with m_rows, which is never below 0.
void TestImportKill::CheckLibrary(const QString& dbPath, int* rowCount)
{
    *rowCount = -1;
    const QString name = "kill-check";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery check(db);
        QVERIFY(check.exec("PRAGMA integrity_check"));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QString("ok"));
        QSqlQuery rows(db);
        QVERIFY(rows.exec("SELECT filepath FROM movie"));
        int count = 0;
        while (rows.next()) {
            ++count;
            // One row lists all files of a media, joined with ';'. An empty list splits into one
            // empty path, which fails the check for existence.
            for (const QString& path : rows.value(0).toString().split(';')) {
                QVERIFY2(QFileInfo::exists(path), qPrintable(path));
                // Copies of one source in several imports carry the same name.
                const QString source = QFileInfo(path).fileName();
                QVERIFY2(m_sourceMd5.contains(source), qPrintable(path));
                QCOMPARE(Md5(path), m_sourceMd5.value(source));
            }
        }
        *rowCount = count;
    }
    // The connection may be removed only when no QSqlDatabase or QSqlQuery uses it any more, hence
    // the block around them.
    QSqlDatabase::removeDatabase(name);
}

void TestImportKill::killedImport_data()
{
    QTest::addColumn<QString>("mode");
    // The paused child stands at a known point, so its row count is exact; the running one is
    // killed at a varying point and only gets a lower bound.
    QTest::newRow("paused in the last file") << "pause";
    QTest::newRow("running") << "run";
}

void TestImportKill::killedImport()
{
    QFETCH(QString, mode);
    Child child(QStringList{mode} + m_sources);
    QVERIFY2(child.WaitFor("db ", &m_db), qPrintable(child.Lines().join("\n")));
    QString originals;
    QVERIFY(child.WaitFor("originals ", &originals));
    qint64 total = 0;
    for (const QString& source : m_sources)
        total += QFileInfo(source).size();

    if (mode == "pause") {
        QVERIFY2(child.WaitFor("paused"), qPrintable(child.Lines().join("\n")));
    } else {
        // Killed somewhere past a third of the bytes, while it still copies.
        bool midway = false;
        while (!midway) {
            QString progress;
            QVERIFY2(child.WaitFor("progress ", &progress), qPrintable(child.Lines().join("\n")));
            // The first field holds the bytes copied so far. Multiplying avoids the rounding of a
            // division: with a total of 300, 99 goes on (297) and 100 stops (300).
            midway = progress.section(' ', 0, 0).toLongLong() * 3 >= total;
        }
    }
    child.Kill();

    int rows = 0;
    CheckLibrary(m_db, &rows);
    // Rows of earlier imports must survive this kill.
    QVERIFY(rows >= m_rows);
    if (mode == "pause")
        QCOMPARE(rows - m_rows, 2); // the photo and the first video
    m_rows = rows;
    // No media file name holds a partial copy: an unfinished one only has a hidden name.
    for (const QString& file : FilesBelow(originals)) {
        const QString name = QFileInfo(file).fileName();
        if (name.startsWith('.'))
            continue;
        // "M0060001 (1).MP4" is a copy of "M0060001.MP4".
        const QString source = QFileInfo(name).baseName().section(" (", 0, 0) + "." + QFileInfo(name).suffix();
        // A name that is no source gives an empty value here, so a stray file fails too.
        QVERIFY2(m_sourceMd5.value(source) == Md5(QDir(originals).filePath(file)), qPrintable(file));
    }
}

void TestImportKill::libraryLoadsAfterKills()
{
    QVERIFY(!m_db.isEmpty());
    Child child({"load"});
    QString loaded;
    QVERIFY2(child.WaitFor("loaded ", &loaded), qPrintable(child.Lines().join("\n")));
    // Every row that outlived the kills has to load, none may be dropped.
    QCOMPARE(loaded.toInt(), m_rows);
    int exitCode = -1;
    QVERIFY(child.Finished(&exitCode));
    QCOMPARE(exitCode, 0);
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    TestImportKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importkill.moc"
