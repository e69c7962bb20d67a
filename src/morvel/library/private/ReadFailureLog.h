#pragma once

#include "Logger.h"

#include <QString>

namespace Varnesk {

// The lines a read of a library file logs, written once per cause: the read runs under a
// Logger::Hold, and what it logged is written when it succeeded, or when it failed and says
// something else than the last failure of the same read (a file read again at every retry
// while it stays damaged is not written again). Any thread.
namespace ReadFailureLog {

// Ends `hold` with the read named `key` (what was read of which file): writes or drops its
// lines as said above.
void End(Logger::Hold& hold, const QString& key, bool failed);

} // namespace ReadFailureLog

} // namespace Varnesk
