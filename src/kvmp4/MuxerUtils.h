#pragma once

#include <QtGlobal>

class QIODevice;

// Reads exactly `length` bytes from the file's current position in one read. False (and
// logged) when fewer came; the bytes that did come stay in the buffer.
bool ReadBuffer(QIODevice& file, uchar* buffer, uint length);
