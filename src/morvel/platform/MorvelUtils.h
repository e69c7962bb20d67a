#pragma once

#include <QDateTime>
#include <QList>
#include <QSslError>
#include <QString>
#include <QStringList>

namespace Varnesk {

// Operating-system version of the running system.
struct OSVersion
{
    quint8 majorNumber = 0;
    quint8 minorNumber = 0;
    quint16 thirdNumber = 0;

    // major x 2^24 + minor x 2^16 + third: the figure the start-up check compares.
    quint32 Number() const;
};

// Stateless helpers of the desktop program that touch the operating system or format
// small texts. Any thread, except where a method says otherwise.
class MorvelUtils
{
public:
    static QString getMorvelVersion();

    // A date or time as the window shows it: the format's month and day names and am/pm
    // markers in the interface language (the default locale, which the program sets from the
    // chosen language at its start), not the system's. Not for file or folder names and
    // stored values, which keep their fixed, language-free formats.
    static QString ShownDateTime(const QDateTime& dateTime, const QString& format);

    // Adds an autostart entry (XDG autostart folder) that starts the program at `path`
    // under `displayName`, unless an entry for that same path exists. One entry per path.
    static void InstallRunOnLoginHook(QString displayName, QString path);
    // The Exec value of a desktop entry that runs `path` without arguments (quoted and
    // escaped so that no character of the path has a meaning of its own).
    static QString DesktopEntryExecValue(const QString& path);

    static QString GetSslErrorReport(const QList<QSslError>& errors);

    // Reveals one file or folder in the desktop's file manager.
    static void ShowFilesInGraphicalShell(const QString& path);
    // Opens the folder in the file manager with the named entries selected.
    static void ShowFilesInGraphicalShell(const QString& folder, const QStringList& names);
    static QString GetShowFileInGraphicalShellString();

    static void FormatDurationTime(quint64 seconds, QString& value, QString& unit);

    static OSVersion GetOSVersion();
    // Parses a kernel release text such as "6.1.0-18-amd64".
    static OSVersion ParseOSVersion(const QString& release);
    static bool IsSupportedOSVersion(const OSVersion& version);
    static QString GetUserFrendlyOSVersion();

    static QString AppendCount(const QString& text, int count);

    // Oldest kernel the program is known to run on.
    static const OSVersion KMinimumOSVersion;
};

} // namespace Varnesk
