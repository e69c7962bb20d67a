/*
 * Runs a Python FUSE script as a child process for a test. CannotMount checks the preconditions,
 * Start launches the script and reads its output until the mount is announced, and Stop unmounts
 * the folder and waits for the script to finish. Start falls back on Stop when the announcement
 * does not come, so a failed start leaves neither process nor mount to the caller. The caller owns
 * the QProcess and hands the same one, with the same mount point, to both.
 */
#include "FuseHelper.h"

#include "TestTime.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace VarneskTest {

namespace FuseHelper {

namespace {

// How long a file system may take to come up and to go.
int FuseTimeoutMs()
{
    return ScaledMs(10000);
}

// The system's interpreter, which sees the system's python3-fusepy.
QString SystemPython()
{
    return QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
}

} // namespace

QString CannotMount()
{
    if (::geteuid() != 0)
        return "mounting a FUSE folder needs root";
    if (!QFileInfo::exists("/dev/fuse"))
        return "/dev/fuse is missing";
    // Either module name will do. A python3 that cannot be run gives a nonzero result too, so it
    // is reported as the missing module.
    if (QProcess::execute(SystemPython(), {"-c", "import fusepy"}) != 0
        && QProcess::execute(SystemPython(), {"-c", "import fuse"}) != 0)
        return "the python3-fusepy module is missing";
    return QString();
}

bool Start(QProcess& process, const QString& script, const QStringList& arguments, const QString& mountPoint,
           QByteArray* said, QString* problem)
{
    QDir().mkpath(mountPoint);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(SystemPython(), QStringList{QDir(VARNESK_TEST_SUPPORT_DIR).filePath(script)} + arguments);
    if (!process.waitForStarted(FuseTimeoutMs())) {
        *problem = script + " did not start: " + process.errorString();
        return false;
    }
    said->clear();
    // The marker may arrive split over several reads, so the collected text is searched, not the
    // last piece. The timeout bounds each silence, not the whole start.
    while (!said->contains("mounted\n") && process.state() == QProcess::Running
           && process.waitForReadyRead(FuseTimeoutMs()))
        *said += process.readAllStandardOutput();
    if (said->contains("mounted\n"))
        return true;
    *problem = script + " did not come up: " + QString::fromLocal8Bit(process.readAllStandardError());
    Stop(process, mountPoint);
    return false;
}

void Stop(QProcess& process, const QString& mountPoint)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Unmounting ends the script's loop; a lazy unmount when something still holds the folder.
    if (QProcess::execute("fusermount", {"-u", mountPoint}) != 0)
        QProcess::execute("umount", {"-l", mountPoint});
    // Escalates from waiting to terminate() to kill(), with up to three timeouts in all. The last
    // wait collects the ended process, so that the QProcess is not left running.
    if (!process.waitForFinished(FuseTimeoutMs())) {
        process.terminate();
        if (!process.waitForFinished(FuseTimeoutMs()))
            process.kill();
        process.waitForFinished(FuseTimeoutMs());
    }
}

} // namespace FuseHelper

} // namespace VarneskTest
