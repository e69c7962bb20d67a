#pragma once

#include <QtGlobal>

class QFile;

// Reads exactly `length` bytes from the file's current position in chunks of at most
// KReadChunkSize bytes. False (and logged) as soon as a chunk comes back short; bytes of
// earlier chunks stay in the buffer.
bool ReadBuffer(QFile& file, uchar* buffer, uint length);

constexpr uint KReadChunkSize = 1024;
