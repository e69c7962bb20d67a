#include "SlowFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace VarneskTest {

namespace {

bool IsFuseMountPoint(const QString& folder)
{
    QFile mounts("/proc/self/mountinfo");
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // The table writes blanks, tabs, new lines and backslashes as octal escapes.
    QByteArray point = QFile::encodeName(QDir(folder).absolutePath());
    point.replace('\\', "\\134").replace(' ', "\\040").replace('\t', "\\011").replace('\n', "\\012");
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields.at(4) == point && line.contains(" - fuse"))
            return true;
    }
    return false;
}

} // namespace

SlowFolder::SlowFolder(const QString& folder, const QString& aside, int delayMs)
    : m_folder(folder)
    , m_aside(aside)
{
    if (::geteuid() != 0) {
        m_error = "only the superuser mounts";
        return;
    }
    QDir().mkpath(aside);
    m_asideMounted = QProcess::execute("mount", {"--bind", folder, aside}) == 0;
    if (!m_asideMounted) {
        m_error = "no bind mount";
        return;
    }
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    // The system's interpreter, which has the distribution's fusepy; another one first in PATH may not.
    const QString python = QFile::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
    m_server.start(python, {QStringLiteral(VARNESK_TEST_SUPPORT_DIR "/slow-folder.py"), aside, folder,
                               "--delay-ms", QString::number(delayMs)});
    if (!m_server.waitForStarted(10000)) {
        m_error = "the FUSE server did not start";
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Mounted once the kernel lists it (polled: the server has no other signal).
    while (clock.elapsed() < 10000 && m_server.state() == QProcess::Running && !IsFuseMountPoint(folder))
        QThread::msleep(20);
    m_fuseMounted = IsFuseMountPoint(folder);
    if (!m_fuseMounted)
        m_error = "the FUSE folder is not mounted (python3-fusepy missing?)";
}

SlowFolder::~SlowFolder()
{
    Release();
}

bool SlowFolder::Release()
{
    bool released = true;
    if (m_fuseMounted)
        released = QProcess::execute("fusermount", {"-u", "-z", m_folder}) == 0;
    if (m_server.state() != QProcess::NotRunning) {
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    if (m_asideMounted)
        released = QProcess::execute("umount", {"-l", m_aside}) == 0 && released;
    m_fuseMounted = false;
    m_asideMounted = false;
    return released;
}

} // namespace VarneskTest
