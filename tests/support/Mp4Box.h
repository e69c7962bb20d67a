#pragma once

#include <QByteArray>
#include <QList>

namespace VarneskTest {

// A box of an MP4 file as a small tree, for writing test files: a leaf holds its
// payload (everything after the 8-byte header), a container its children.
class Mp4Box
{
public:
    Mp4Box() = default;
    Mp4Box(const QByteArray& type, const QByteArray& payload);
    static Mp4Box Container(const QByteArray& type, const QList<Mp4Box>& children);

    quint32 Size() const;
    QByteArray Serialize() const;
    // First direct child of this type, or null.
    Mp4Box* Child(const QByteArray& type);
    void RemoveChildren(const QByteArray& type);

    // Splits data[offset, end) into boxes; the types in `containers` are split further.
    // False for a box that is smaller than its header or runs past `end`.
    static bool Parse(const QByteArray& data, int offset, int end, const QList<QByteArray>& containers,
                      QList<Mp4Box>* boxes);
    // Offset of the box found by following the type path from the top level of a whole
    // file, or -1; *size receives its size.
    static qint64 Find(const QByteArray& file, const QList<QByteArray>& path, quint32* size = nullptr);

    QByteArray type;
    QByteArray payload;
    QList<Mp4Box> children;
    bool container = false;
};

QByteArray BigEndian32(quint32 value);
QByteArray BigEndian16(quint16 value);
quint32 ReadBigEndian32(const QByteArray& data, int offset);

} // namespace VarneskTest
