/*
 * Resets the kernel's resident peak, notes the present size and later reports the peak less that
 * size, in kB. GrowthKb() has a meaning only after Start() returned true.
 */
#include "PeakMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace VarneskTest {

namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
qint64 StatusKb(const QByteArray& key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmRSS:    1234 kB" this yields 1234.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

bool PeakMemory::Start()
{
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return false;
    // QFile buffers the write, so the kernel gets it here, before the start size is read.
    clear.close();
    m_startKb = StatusKb("VmRSS");
    return m_startKb > 0;
}

qint64 PeakMemory::GrowthKb() const
{
    return StatusKb("VmHWM") - m_startKb;
}

} // namespace VarneskTest
