/*
 * Builds, reads and searches MP4 boxes, each a 4-byte big-endian size, a 4-byte type and a body.
 * Parse turns bytes into a tree of Mp4Box values that a test can change; Serialize writes it back,
 * with sizes computed afresh by Size. Find works on the raw bytes without building a tree.
 */
#include "Mp4Box.h"

#include <QtEndian>

namespace VarneskTest {

QByteArray BigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

QByteArray BigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(value, bytes.data());
    return bytes;
}

// Does not check the range: four bytes have to be there from offset on.
quint32 ReadBigEndian32(const QByteArray& data, int offset)
{
    return qFromBigEndian<quint32>(data.constData() + offset);
}

Mp4Box::Mp4Box(const QByteArray& boxType, const QByteArray& boxPayload)
    : type(boxType)
    , payload(boxPayload)
{
}

Mp4Box Mp4Box::Container(const QByteArray& boxType, const QList<Mp4Box>& boxChildren)
{
    Mp4Box box(boxType, {});
    box.children = boxChildren;
    box.container = true;
    return box;
}

quint32 Mp4Box::Size() const
{
    // The 8 bytes are the header. A payload of 12 bytes makes a box of 20, and a container holding
    // just that box has 28.
    if (!container)
        return quint32(8 + payload.size());
    quint32 size = 8;
    for (const Mp4Box& child : children)
        size += child.Size();
    return size;
}

QByteArray Mp4Box::Serialize() const
{
    QByteArray bytes = BigEndian32(Size()) + type.left(4);
    if (!container)
        return bytes + payload;
    for (const Mp4Box& child : children)
        bytes += child.Serialize();
    return bytes;
}

// Gives the first match. The pointer leads into this box's own list, so it must not be used after
// children are added or removed.
Mp4Box* Mp4Box::Child(const QByteArray& childType)
{
    for (Mp4Box& child : children) {
        if (child.type == childType)
            return &child;
    }
    return nullptr;
}

void Mp4Box::RemoveChildren(const QByteArray& childType)
{
    // Backwards, so that a removal does not shift the indices still to be visited.
    for (int i = children.size() - 1; i >= 0; --i) {
        if (children[i].type == childType)
            children.removeAt(i);
    }
}

bool Mp4Box::Parse(const QByteArray& data, int offset, int end, const QList<QByteArray>& containers,
                   QList<Mp4Box>* boxes)
{
    while (offset + 8 <= end) {
        const quint32 size = ReadBigEndian32(data, offset);
        // Sizes below 8 cannot cover the header, and 0 would keep the loop in place. The special
        // sizes 0 (to the end of the file) and 1 (64-bit size follows) are thus refused. The sum
        // is taken in 64 bits so that a huge size cannot wrap around.
        if (size < 8 || qint64(offset) + size > end)
            return false;
        Mp4Box box(data.mid(offset + 4, 4), {});
        if (containers.contains(box.type)) {
            box.container = true;
            if (!Parse(data, offset + 8, offset + int(size), containers, &box.children))
                return false;
        } else {
            box.payload = data.mid(offset + 8, int(size) - 8);
        }
        boxes->append(box);
        offset += int(size);
    }
    // One to seven bytes left over make the parse fail. Boxes read before a failure stay in
    // *boxes.
    return offset == end;
}

qint64 Mp4Box::Find(const QByteArray& file, const QList<QByteArray>& path, quint32* size)
{
    qint64 offset = 0;
    qint64 end = file.size();
    for (int level = 0; level < path.size(); ++level) {
        bool found = false;
        while (offset + 8 <= end) {
            const quint32 boxSize = ReadBigEndian32(file, int(offset));
            if (boxSize < 8 || offset + boxSize > end)
                return -1;
            if (file.mid(int(offset) + 4, 4) == path[level]) {
                if (level + 1 == path.size()) {
                    if (size)
                        *size = boxSize;
                    return offset;
                }
                // Narrows the search to the body of the matching box. Only the first match on each
                // level is entered; a later sibling of the same type is not tried.
                end = offset + boxSize;
                offset += 8;
                found = true;
                break;
            }
            offset += boxSize;
        }
        if (!found)
            return -1;
    }
    return -1;
}

} // namespace VarneskTest
