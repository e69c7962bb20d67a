// What names a card and its files: the volume label as udev writes it into the name of its
// /dev/disk/by-label link ("\xHH" for unsafe bytes) and as the kernel writes it into the
// mount table (octal escapes), and the camera's file names. The input is a label and a file
// name: each escaped form must decode to the label again, and the parts read from a camera
// name must agree with each other.

#include "FuzzSupport.h"

#include "BlockDevice.h"
#include "CameraFileName.h"
#include "MountTable.h"

#include <QFile>

using Varnesk::BlockDevice;
using Varnesk::CameraFileName;
using Varnesk::MountTable;

namespace VarneskFuzz {

namespace {

// The link name udev makes of a label: letters, digits and "#+-.:=@_" stay, every other
// byte becomes "\x" and two hexadecimal digits.
QString LinkName(const QByteArray& label)
{
    QByteArray name;
    for (const char c : label) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          QByteArray("#+-.:=@_").contains(c);
        if (keep)
            name.append(c);
        else
            name.append("\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0'));
    }
    return QString::fromLatin1(name);
}

// The mount table's field of a path: blank, tab, line feed and backslash as three octal digits.
QByteArray MountField(const QByteArray& path)
{
    QByteArray field;
    for (const char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            field.append('\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0'));
        else
            field.append(c);
    }
    return field;
}

bool IsAsciiDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QChar('0') || c > QChar('9'))
            return false;
    }
    return true;
}

void CameraName(const QString& name)
{
    const bool video = CameraFileName::IsVideoName(name);
    const bool photo = CameraFileName::IsPhotoName(name);
    const bool burst = CameraFileName::IsSeriesName(name, CameraFileName::KBurstSeriesLetter);
    const bool continuous = CameraFileName::IsSeriesName(name, CameraFileName::KContinuousSeriesLetter);
    Check(int(video) + int(photo) + int(burst) + int(continuous) <= 1, "a file name is of two kinds");
    const int counter = CameraFileName::Counter(name);
    if (video || photo || burst || continuous) {
        // Every camera name carries its counter as four digits at the same place.
        const QString digits = name.mid(CameraFileName::KCounterPosition, CameraFileName::KCounterLength);
        Check(IsAsciiDigits(digits) && counter == digits.toInt(), "a camera name's counter does not read");
        Check(name.endsWith(video ? ".MP4" : ".JPG"), "a camera name without its suffix");
    }
    if (burst || continuous) {
        const int session = CameraFileName::SeriesSession(name);
        Check(session >= 0 && session <= 999, "a series session outside three digits");
        Check(CameraFileName::SeriesId(name) == name.left(name.size() - 4 - CameraFileName::KCounterLength),
              "a series is not named by its first file without counter and suffix");
    }
    QString session = "x";
    QString number = "x";
    if (CameraFileName::SplitSessionName(name, session, number)) {
        Check(session.size() == 3 && number.size() == 4 && IsAsciiDigits(session) && IsAsciiDigits(number),
              "a session name splits into other than three and four digits");
        Check(!CameraFileName::IsSingleVideoName(session + number), "a session video is also a single video");
    } else {
        Check(session.isEmpty() && number.isEmpty(), "a failed split left its parts");
    }
    CameraFileName::SeriesId(name);
}

} // namespace

int VolumeLabelInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, 4096)));
    // A label is at most a few dozen bytes; the rest of a longer input is the file name.
    const int cut = bytes.indexOf('\n');
    const QByteArray label = cut < 0 ? bytes : bytes.left(cut);
    const QByteArray fileName = cut < 0 ? bytes : bytes.mid(cut + 1);

    // The raw input as a link name and as a mount table field: read without harm.
    BlockDevice::DecodeLinkName(QString::fromLatin1(label));
    MountTable::Unescape(bytes);
    MountTable::Parse(bytes);

    const QString text = QString::fromUtf8(label);
    if (text.toUtf8() == label && !label.contains('\0'))
        Check(BlockDevice::DecodeLinkName(LinkName(label)) == text, "a label does not survive its link name");
    Check(MountTable::Unescape(MountField(label)) == QFile::decodeName(label),
          "a path does not survive its mount table field");

    CameraName(QString::fromUtf8(fileName));
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::VolumeLabelInput)
