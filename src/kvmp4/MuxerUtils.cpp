#include "MuxerUtils.h"

#include "Logger.h"

#include <QIODevice>


bool ReadBuffer(QIODevice& file, uchar* buffer, uint length)
{
    if (length == 0)
        return true;
    // One call: a read longer than the file's buffer goes straight into the caller's bytes.
    const qint64 got = file.read(reinterpret_cast<char*>(buffer), qint64(length));
    if (got != qint64(length)) {
        LOG_ERROR(QString("Read from file failed. Read %1, expected %2").arg(got).arg(length));
        return false;
    }
    return true;
}
