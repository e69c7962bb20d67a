#include "MuxerUtils.h"

#include "Logger.h"

#include <QFile>

#include <algorithm>

bool ReadBuffer(QFile& file, uchar* buffer, uint length)
{
    uint done = 0;
    while (done < length) {
        const uint chunk = std::min(length - done, KReadChunkSize);
        const qint64 got = file.read(reinterpret_cast<char*>(buffer + done), chunk);
        if (got != qint64(chunk)) {
            LOG_ERROR(QString("Read from file failed. Read %1, expected %2").arg(got).arg(chunk));
            return false;
        }
        done += chunk;
    }
    return true;
}
