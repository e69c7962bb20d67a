/*
 * Fills a folder with the desktop program and a small shell script under the helper's name. The
 * constructor does all the work, and m_valid turns true only at its last step, so an early return
 * leaves the object invalid. HelperStarts() reads the log that the script appends to; the script
 * finds it through its own path.
 */
#include "DesktopProgramCopy.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace VarneskTest {

namespace {

const char kDesktopProgram[] = "korvane-ostrel-morvel";
const char kHelperProgram[] = "korvane-ostrel-tandrel";
const char kStartsFile[] = "helper-starts";

} // namespace

DesktopProgramCopy::DesktopProgramCopy(const QString& folder)
    : m_folder(folder)
{
    if (!QDir().mkpath(folder))
        return;
    const QString source = TestEnvironment::BinPath(kDesktopProgram);
    const QString target = Program();
    // Both link() and QFile::copy() refuse an existing target, so a leftover must go first.
    QFile::remove(target);
    // A hard link costs nothing; another file system needs a copy.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0
        && !QFile::copy(source, target))
        return;

    QFile helper(HelperPath());
    if (!helper.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    helper.write("#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/" + QByteArray(kStartsFile) + "\"\n");
    helper.close();
    m_valid = helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool DesktopProgramCopy::IsValid() const
{
    return m_valid;
}

QString DesktopProgramCopy::Folder() const
{
    return m_folder;
}

QString DesktopProgramCopy::Program() const
{
    return QDir(m_folder).filePath(kDesktopProgram);
}

QString DesktopProgramCopy::HelperPath() const
{
    return QDir(m_folder).filePath(kHelperProgram);
}

QStringList DesktopProgramCopy::HelperStarts() const
{
    QFile file(QDir(m_folder).filePath(kStartsFile));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList starts = QString::fromUtf8(file.readAll()).split('\n');
    // Each echo ends its line with '\n', so the split leaves an empty last entry: "a\nb\n" gives
    // "a", "b" and "".
    starts.removeLast();
    return starts;
}

} // namespace VarneskTest
