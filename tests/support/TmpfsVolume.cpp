/*
 * Runs mount and umount as child processes; the destructor unmounts only what the constructor
 * mounted, so a failed mount leaves the folder alone.
 */
#include "TmpfsVolume.h"

#include <QProcess>

namespace VarneskTest {

TmpfsVolume::TmpfsVolume(const QString& folder, const QString& size)
    : m_folder(folder)
{
    m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder}) == 0;
}

TmpfsVolume::~TmpfsVolume()
{
    if (m_mounted)
        QProcess::execute("umount", {m_folder});
}

} // namespace VarneskTest
