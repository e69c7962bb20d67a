#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace VarneskTest {

// Starting and ending the tests' own FUSE file systems (python3-fusepy scripts in
// tests/support, such as fuse-folder.py and crash-recorder.py): each runs in the foreground,
// says "mounted" on a line of its own once its folder answers, and ends when the folder is
// unmounted.
namespace FuseHelper {

// Empty when this process can mount such a folder; else why not (for a skip message).
QString CannotMount();

// Starts the script (a file name in tests/support) with its arguments under the system's
// python3 and waits until it says "mounted"; what it printed until then goes to *said. False,
// with the reason in *problem, when it does not come up (it is then ended).
bool Start(QProcess& process, const QString& script, const QStringList& arguments, const QString& mountPoint,
           QByteArray* said, QString* problem);

// Unmounts the folder (lazily when something still holds it) and waits for the script to end,
// ending it when it does not. Nothing happens when it is not running.
void Stop(QProcess& process, const QString& mountPoint);

} // namespace FuseHelper

} // namespace VarneskTest
