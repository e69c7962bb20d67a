#pragma once

#include <QByteArray>
#include <QtGlobal>

// What tells one state of a file from another without reading it: device and inode (a file
// renamed over the path is another file), size, and the modification and change times to the
// nanosecond. The system stamps a change with a clock that advances in ticks, so a write in the
// same tick as the stamps taken here could leave them as they were: such a recent state is
// marked unsure, and a holder of bytes read in it reads them again.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool unsure = true;
    bool regular = false; // a plain file (not a folder, a device or a pipe)

    // From an open descriptor / from a path (following links); false when the call fails.
    static bool OfDescriptor(int fd, FileIdentity* identity);
    static bool OfPath(const QByteArray& nativePath, FileIdentity* identity);

    // The same file in the same state, and sure of it.
    bool SameAs(const FileIdentity& now) const
    {
        return !unsure && device == now.device && inode == now.inode && size == now.size
            && modifiedNs == now.modifiedNs && changedNs == now.changedNs;
    }
};
