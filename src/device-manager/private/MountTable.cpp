/*
 * Cuts mountinfo text into lines and blanks-separated fields, and makes an entry of each line that
 * parses; the others are skipped without an error. Splitting at blanks works because blanks inside
 * a path arrive as octal escapes, so unescaping has to come after the cut.
 */
#include "MountTable.h"

#include <QFile>

namespace Varnesk {

namespace {

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

QList<MountEntry> MountTable::Parse(const QByteArray& text)
{
    QList<MountEntry> entries;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const int separator = fields.indexOf("-", 6);
        // Optional fields vary in number, so the rest is counted from the "-". In "25 1 8:17 /
        // /media rw shared:1 - vfat /dev/sdb1 rw" it is field 7 and the type is field 8.
        if (separator < 6 || fields.size() < separator + 3)
            continue;
        bool ok = false;
        MountEntry entry;
        entry.mountId = fields.at(0).toInt(&ok);
        if (!ok)
            continue;
        entry.device = QString::fromLatin1(fields.at(2));
        entry.root = Unescape(fields.at(3));
        entry.mountPoint = Unescape(fields.at(4));
        entry.mountOptions = QString::fromLatin1(fields.at(5)).split(',', Qt::SkipEmptyParts);
        entry.fileSystemType = Unescape(fields.at(separator + 1));
        entry.source = Unescape(fields.at(separator + 2));
        if (fields.size() > separator + 3)
            entry.superOptions = Unescape(fields.at(separator + 3)).split(',', Qt::SkipEmptyParts);
        entries << entry;
    }
    return entries;
}

QString MountTable::Unescape(const QByteArray& field)
{
    QByteArray result;
    result.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && IsOctalDigit(field.at(i + 1))
            && IsOctalDigit(field.at(i + 2)) && IsOctalDigit(field.at(i + 3))) {
            // "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a blank.
            result.append(char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3)
                               | (field.at(i + 3) - '0')));
            // The loop's own step passes the fourth character.
            i += 3;
        } else {
            result.append(field.at(i));
        }
    }
    return QFile::decodeName(result);
}

} // namespace Varnesk
