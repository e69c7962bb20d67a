/*
 * Redirects the process's home and XDG folders into a temporary folder, and offers helpers to read
 * files and run programs. The variables are set with qputenv, so programs started later through
 * RunProcess() inherit the private folders too.
 */
#include "TestEnvironment.h"

#include "OwnTimeClock.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace VarneskTest {

TestEnvironment::TestEnvironment()
{
    // Without a temporary folder the environment stays untouched, so IsValid() must be checked
    // before relying on the redirection.
    if (!m_dir.isValid())
        return;
    const QString root = m_dir.path();
    const QStringList folders = {"home", "config", "data", "runtime", "cache"};
    for (const QString& folder : folders)
        QDir(root).mkpath(folder);
    // The XDG specification demands that the runtime folder be open to its owner alone.
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(root + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
}

TestEnvironment::~TestEnvironment() = default;

bool TestEnvironment::IsValid() const
{
    return m_dir.isValid();
}

QString TestEnvironment::Root() const
{
    return m_dir.path();
}

QString TestEnvironment::ConfigHome() const
{
    return m_dir.path() + "/config";
}

QString TestEnvironment::DataHome() const
{
    return m_dir.path() + "/data";
}

QString TestEnvironment::BinPath(const QString& executable)
{
    return QString::fromLocal8Bit(qgetenv("VARNESK_TEST_BIN_DIR")) + "/" + executable;
}

QString TestEnvironment::SourceDir()
{
    return QString::fromLocal8Bit(qgetenv("VARNESK_SOURCE_DIR"));
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ReadLogFolder(const QString& folder)
{
    const QDir logs(folder);
    QString text;
    for (const QString& name : logs.entryList({"*.log"}, QDir::Files, QDir::Name))
        text += QString::fromUtf8(ReadFileBytes(logs.filePath(name)));
    return text;
}

int RunProcess(const QString& program, const QStringList& arguments, QByteArray* output, int timeoutMs,
               qint64* ownTimeMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(VarneskTest::ScaledMs(10000)))
        return -1;
    // Started once the program runs, so the launch itself is not counted.
    OwnTimeClock clock(process.processId());
    const bool finished = process.waitForFinished(timeoutMs);
    // Read before the kill below, so a run that timed out reports its time as well; a program that
    // never started leaves *ownTimeMs as it was.
    if (ownTimeMs)
        *ownTimeMs = clock.ElapsedMs();
    if (!finished) {
        process.kill();
        process.waitForFinished(VarneskTest::ScaledMs(5000));
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // The exit code of a crashed process means nothing, so a crash also gives -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString Sql(const QString& db, const QString& statement)
{
    QByteArray out;
    // The statement is passed as one argument without a shell, so its quotes need no escaping.
    if (RunProcess("sqlite3", {db, statement}, &out) != 0)
        return "sqlite3 failed";
    return QString::fromUtf8(out).trimmed();
}

} // namespace VarneskTest
