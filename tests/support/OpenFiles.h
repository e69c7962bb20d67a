#pragma once

#include <QStringList>

namespace VarneskTest {

// What of `folder` (or below it) this process holds, the way the kernel counts it when the
// folder's volume is unmounted: open files, memory mappings and the threads' current folders.
// Each entry names its kind ("fd", "map", "cwd") and the path.
QStringList HeldFilesUnder(const QString& folder);

} // namespace VarneskTest
