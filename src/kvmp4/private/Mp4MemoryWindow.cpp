#include "Mp4MemoryWindow.h"

#include <QFile>

#include <algorithm>
#include <cstring>

Mp4MemoryWindow::Mp4MemoryWindow(QFile& file, quint64 begin, QByteArray bytes)
    : m_file(&file)
    , m_begin(begin)
    , m_bytes(std::move(bytes))
{
    // Unbuffered: the bytes are in memory already, a second buffer would only copy them again.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 Mp4MemoryWindow::size() const
{
    return m_file->size();
}

void Mp4MemoryWindow::Update(quint64 position, const uchar* data, quint64 length)
{
    const quint64 end = m_begin + quint64(m_bytes.size());
    const quint64 from = std::max(position, m_begin);
    const quint64 to = std::min(position + length, end);
    if (from < to)
        std::memcpy(m_bytes.data() + (from - m_begin), data + (from - position), to - from);
}

qint64 Mp4MemoryWindow::readData(char* data, qint64 maxSize)
{
    const qint64 position = pos();
    if (position >= 0 && maxSize >= 0 && quint64(position) >= m_begin
        && quint64(position) + quint64(maxSize) <= m_begin + quint64(m_bytes.size())) {
        std::memcpy(data, m_bytes.constData() + (quint64(position) - m_begin), size_t(maxSize));
        return maxSize;
    }
    if (!m_file->seek(position))
        return -1;
    return m_file->read(data, maxSize);
}

qint64 Mp4MemoryWindow::writeData(const char*, qint64)
{
    return -1;
}
