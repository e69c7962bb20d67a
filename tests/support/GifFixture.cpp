#include "GifFixture.h"

#include <QtEndian>

namespace VarneskTest {

namespace {

void AppendWord(QByteArray& bytes, int value)
{
    const quint16 word = qToLittleEndian(quint16(value));
    bytes.append(reinterpret_cast<const char*>(&word), 2);
}

} // namespace

QByteArray GifBytes(const QSize& screen, const QRect& frame)
{
    QByteArray bytes("GIF89a");
    AppendWord(bytes, screen.width());
    AppendWord(bytes, screen.height());
    // A global colour table of two entries (black, white), no background, square pixels.
    bytes.append(char(0x80)).append(char(0)).append(char(0));
    bytes.append("\x00\x00\x00\xff\xff\xff", 6);
    bytes.append(',');
    AppendWord(bytes, frame.x());
    AppendWord(bytes, frame.y());
    AppendWord(bytes, frame.width());
    AppendWord(bytes, frame.height());
    bytes.append(char(0));
    // LZW with a minimum code size of 2: clear code 4, pixel 0, end code 5, 3 bits each,
    // packed from the lowest bit: 100 000 101 -> 0x44 0x01.
    bytes.append(char(2)).append(char(2)).append(char(0x44)).append(char(0x01)).append(char(0));
    bytes.append(';');
    return bytes;
}

} // namespace VarneskTest
