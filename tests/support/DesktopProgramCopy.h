#pragma once

#include <QString>

namespace VarneskTest {

// The desktop program copied into a folder of its own, beside a stand-in for the helper
// program. The desktop program starts the helper that lies beside its executable, and the
// real helper would stay running after the test: the stand-in only records that it was
// started (one line per start, with its arguments) and ends.
class DesktopProgramCopy
{
public:
    // Makes the folder (inside the test's own temporary folder) and fills it.
    explicit DesktopProgramCopy(const QString& folder);

    bool IsValid() const;
    QString Folder() const;
    // The copied desktop program.
    QString Program() const;
    // The stand-in helper program beside it.
    QString HelperPath() const;
    // One entry per start of the stand-in, its arguments joined by blanks.
    QStringList HelperStarts() const;

private:
    QString m_folder;
    bool m_valid = false;
};

} // namespace VarneskTest
