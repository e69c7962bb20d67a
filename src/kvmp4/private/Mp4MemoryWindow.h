#pragma once

#include <QByteArray>
#include <QIODevice>

class QFile;

// A stretch of a file held in memory and read at the file's own positions: a read that lies
// wholly inside the stretch is served from memory, any other goes to the file itself, so the
// answers are those of the file. Made from the bytes read in one request, it spares a walk
// over many small boxes a system call per box. Writes go to the file; Update keeps the held
// copy in step with them. Not thread-safe, as the file it stands for.
class Mp4MemoryWindow : public QIODevice
{
public:
    // file: open, outlives the window; bytes: those of the file from begin on.
    Mp4MemoryWindow(QFile& file, quint64 begin, QByteArray bytes);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    // The held stretch and the file position of its first byte. Update writes into its own
    // bytes: a copy of Bytes() taken before keeps what it held.
    const QByteArray& Bytes() const { return m_bytes; }
    quint64 Begin() const { return m_begin; }
    // Copies bytes just written to the file at position into the held stretch where they overlap it.
    void Update(quint64 position, const uchar* data, quint64 length);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QFile* m_file;
    quint64 m_begin;
    QByteArray m_bytes;
};
