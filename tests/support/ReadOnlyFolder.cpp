/*
 * Makes a folder read-only by mount commands for root and by permission bits for other users. Two
 * flags record how far that got, and Release() undoes accordingly.
 */
#include "ReadOnlyFolder.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace VarneskTest {

ReadOnlyFolder::ReadOnlyFolder(const QString& folder, const QString& source)
    : m_folder(folder)
{
    if (::geteuid() == 0) {
        m_mounted = QProcess::execute("mount", {"--bind", source.isEmpty() ? folder : source, folder}) == 0;
        // The remount changes this bind mount alone; the source stays writable at its own path.
        m_readOnly = m_mounted && QProcess::execute("mount", {"-o", "remount,bind,ro", folder}) == 0;
    } else if (source.isEmpty()) {
        m_readOnly = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    Release();
}

bool ReadOnlyFolder::Release()
{
    bool released = true;
    // Asked first, so a bind whose remount failed is unmounted too.
    if (m_mounted)
        released = QProcess::execute("umount", {m_folder}) == 0;
    else if (m_readOnly)
        released = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_mounted = false;
    m_readOnly = false;
    return released;
}

} // namespace VarneskTest
