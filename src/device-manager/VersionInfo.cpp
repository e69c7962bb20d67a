/*
 * Converts firmware versions between text, three numbers and one 32-bit key. The comparisons all
 * go through that key, so equality and order cannot disagree.
 */
#include "VersionInfo.h"

#include <QStringList>

namespace Varnesk {

namespace {

// An unsigned decimal number of plain digits (leading zeros allowed) that fits 16 bits.
bool ParseUInt16(const QString& text, quint16& value)
{
    if (text.isEmpty())
        return false;
    quint32 number = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        number = number * 10 + quint32(c.unicode() - '0');
        // Checked after each digit, so number never passes 65535 * 10 + 9 = 655359 and cannot
        // overflow, however long the text is.
        if (number > 0xFFFF)
            return false;
    }
    value = quint16(number);
    return true;
}

} // namespace

QString VersionInfo::ToString() const
{
    return QString("%1.%2.%3").arg(major).arg(minor).arg(build);
}

quint32 VersionInfo::GetPackedValue() const
{
    // The casts come before the shifts, since a quint8 would otherwise be shifted as a signed int.
    // 1.2.345 gives 16777216 + 131072 + 345 = 16908633.
    return (quint32(major) << 24) | (quint32(minor) << 16) | quint32(build);
}

VersionInfo VersionInfo::FromPackedValue(quint32 packed)
{
    VersionInfo version;
    // The narrowing casts drop the higher parts: 16908633 >> 16 is 258, of which quint8 keeps 2.
    version.major = quint8(packed >> 24);
    version.minor = quint8(packed >> 16);
    version.build = quint16(packed);
    return version;
}

bool VersionInfo::FromString(const QString& text, VersionInfo& target)
{
    // split() keeps empty parts, so "1..3" passes the count and is refused by ParseUInt16.
    const QStringList parts = text.split('.');
    if (parts.size() != 3)
        return false;
    // Parsed into a local array first, so that a bad last part cannot leave the target half
    // changed.
    quint16 numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!ParseUInt16(parts.at(i), numbers[i]))
            return false;
    }
    // "256.0.1" gets this far because 256 fits 16 bits, but it would not fit major.
    if (numbers[0] > 255 || numbers[1] > 255)
        return false;
    target.major = quint8(numbers[0]);
    target.minor = quint8(numbers[1]);
    target.build = numbers[2];
    return true;
}

bool operator==(const VersionInfo& left, const VersionInfo& right)
{
    return left.GetPackedValue() == right.GetPackedValue();
}

bool operator!=(const VersionInfo& left, const VersionInfo& right)
{
    return !(left == right);
}

bool operator<(const VersionInfo& left, const VersionInfo& right)
{
    // Major weighs most, then minor: 1.9.65535 packs to 17432575, just below 1.10.0 with 17432576.
    return left.GetPackedValue() < right.GetPackedValue();
}

bool operator>(const VersionInfo& left, const VersionInfo& right)
{
    return right < left;
}

bool operator<=(const VersionInfo& left, const VersionInfo& right)
{
    return !(right < left);
}

bool operator>=(const VersionInfo& left, const VersionInfo& right)
{
    return !(left < right);
}

} // namespace Varnesk
