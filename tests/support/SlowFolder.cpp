/*
 * Puts a FUSE view of a folder over the folder itself, stopping at the first step that fails and
 * leaving the reason in m_error. The bind mount must come first: once the FUSE folder covers the
 * path, the original files are reached through the aside mount.
 */
#include "SlowFolder.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

namespace VarneskTest {

namespace {

FuseFolder::Options Delayed(int delayMs)
{
    FuseFolder::Options options;
    options.delayMs = delayMs;
    return options;
}

} // namespace

SlowFolder::SlowFolder(const QString& folder, const QString& aside, int delayMs)
    : SlowFolder(folder, aside, Delayed(delayMs))
{
}

SlowFolder::SlowFolder(const QString& folder, const QString& aside, const FuseFolder::Options& options)
    : m_aside(aside)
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
    m_fuse = std::make_unique<FuseFolder>(aside, folder, options);
    if (!m_fuse->IsMounted())
        m_error = m_fuse->Problem();
}

SlowFolder::~SlowFolder()
{
    Release();
}

bool SlowFolder::Release()
{
    // The FUSE folder goes first: it serves the aside mount's files.
    m_fuse.reset();
    bool released = true;
    // The lazy unmount detaches the folder at once, even while something still holds files in it.
    if (m_asideMounted)
        released = QProcess::execute("umount", {"-l", m_aside}) == 0;
    // Cleared whatever the outcome, so a second Release(), such as the destructor's, does nothing
    // and returns true.
    m_asideMounted = false;
    return released;
}

} // namespace VarneskTest
