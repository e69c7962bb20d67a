/*
 * Walks three listings under /proc/self and collects the paths that lie in one folder. Paths are
 * compared as text with what the kernel reports, so the folder must be given absolute, with
 * symlinks resolved and no trailing slash.
 */
#include "OpenFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace VarneskTest {

namespace {

bool IsUnder(const QString& path, const QString& folder)
{
    // The added slash keeps siblings out: for /tmp/a, /tmp/a/x matches and /tmp/ab does not.
    return path == folder || path.startsWith(folder + "/");
}

} // namespace

QStringList HeldFilesUnder(const QString& folder)
{
    QStringList held;
    QDirIterator fds("/proc/self/fd", QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString target = QFileInfo(fds.next()).symLinkTarget();
        if (IsUnder(target, folder))
            held << "fd " + target;
    }
    // Mapped files: the path is the line's sixth field (it may hold spaces).
    QFile maps("/proc/self/maps");
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const int slash = line.indexOf(" /");
            if (slash < 0)
                continue;
            const QString path = QString::fromLocal8Bit(line.mid(slash + 1));
            // A mapped library takes several lines, one for each segment; the check lists it once.
            if (IsUnder(path, folder) && !held.contains("map " + path))
                held << "map " + path;
        }
    }
    // Linux lets a thread have a current folder of its own, so one look at /proc/self/cwd would
    // not do.
    QDirIterator tasks("/proc/self/task", QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        const QString cwd = QFileInfo(tasks.next() + "/cwd").symLinkTarget();
        if (IsUnder(cwd, folder))
            held << "cwd " + cwd;
    }
    return held;
}

} // namespace VarneskTest
