/*
 * Joins the program to the Linux desktop and formats small texts for it. Files are revealed by a
 * D-Bus call to the file manager, with a plain opening of the folder when that call fails. The
 * autostart code escapes the program path into an Exec value, compares that value with the entries
 * present and writes a new entry only when none matches. Kernel versions are parsed into a struct
 * whose parts are packed into one number for comparison. No state is kept between calls.
 */
#include "MorvelUtils.h"

#include "FileCommit.h"
#include "Logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
#include <QUrl>

#include <sys/utsname.h>

namespace Varnesk {

namespace {

const char KVersionPrefix[] = "1.5.62.";
constexpr int KBuildNumber = 59;

const char KFileManagerService[] = "org.freedesktop.FileManager1";
const char KFileManagerPath[] = "/org/freedesktop/FileManager1";
// Time allowed for the file manager to answer before the folder is opened directly.
constexpr int KFileManagerTimeoutMs = 5000;

QString AutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
}

// The value of the Exec key of a desktop entry file, undoing the entry's string escapes.
QString ReadExecValue(const QString& entryPath, bool& readable)
{
    QFile file(entryPath);
    readable = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!readable)
        return QString();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('[')) {
            // Other groups, such as desktop actions, may carry an Exec key of their own, which
            // must not be taken for the entry's command.
            inMainGroup = line.trimmed() == "[Desktop Entry]";
            continue;
        }
        // Returned as it stands in the file, escapes included: InstallRunOnLoginHook compares it
        // with the escaped text from DesktopEntryExecValue. The first Exec line of the group wins.
        if (inMainGroup && line.startsWith("Exec="))
            return line.mid(5);
    }
    return QString();
}

// Blocks the calling thread until the file manager answers or the time-out passes. False, for no
// session bus or an error reply, tells the caller to open the folder itself.
bool RevealThroughFileManager(const QStringList& uris)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(KFileManagerService, KFileManagerPath,
                                                      KFileManagerService, "ShowItems");
    // ShowItems takes two arguments, the URIs and a start-up id; the id is left empty but has to
    // be sent for the signature to match.
    call << uris << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, KFileManagerTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        LOG_TRACE("File manager service not available: " + reply.errorMessage());
        return false;
    }
    return true;
}

QString FileUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

} // namespace

const OSVersion MorvelUtils::KMinimumOSVersion = {3, 10, 0};

// The parts fill separate bits (8, 8 and 16), so comparing two results orders by major, then
// minor, then third. 3.10.0 gives 3 x 16777216 + 10 x 65536 = 50987008.
quint32 OSVersion::Number() const
{
    return (static_cast<quint32>(majorNumber) << 24) + (static_cast<quint32>(minorNumber) << 16) + thirdNumber;
}

QString MorvelUtils::ShownDateTime(const QDateTime& dateTime, const QString& format)
{
    return QLocale().toString(dateTime, format);
}

QString MorvelUtils::getMorvelVersion()
{
    return QString::fromLatin1(KVersionPrefix) + QString::number(KBuildNumber);
}

QString MorvelUtils::DesktopEntryExecValue(const QString& path)
{
    // Quoted argument: `"`, `` ` ``, `$` and `\` take a backslash; then the string escapes
    // of the entry file (backslash doubled, line breaks written as \n) and `%` as "%%".
    QString quoted;
    // The passes must stay in this order, since the second also doubles the backslashes added
    // here. The path /a$b becomes /a\$b, then /a\\$b; a single backslash ends as four.
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    QString value;
    for (const QChar c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\r')
            value += "\\r";
        else if (c == '\t')
            value += "\\t";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return '"' + value + '"';
}

// Matches by Exec value and not by file name, so a second call with the same path adds nothing,
// even under another display name. Failures are only logged; the caller gets no result.
void MorvelUtils::InstallRunOnLoginHook(QString displayName, QString path)
{
    if (path.isEmpty() || QFileInfo(path).isRelative()) {
        LOG_WARNING("Unable to create autostart entry: path is not absolute: " + path);
        return;
    }
    const QString folder = AutostartFolder();
    QDir dir(folder);
    // The highest of the folders made here: each of them is on the disk, in its parent, before
    // the entry goes into the lowest.
    QString highestMade;
    // Climbs until a folder exists, keeping the last one that did not. With both .config and
    // autostart missing, highestMade ends as .config; with autostart present it stays empty and
    // nothing is made.
    for (QString missing = dir.absolutePath(); !QFileInfo::exists(missing); missing = QFileInfo(missing).absolutePath())
        highestMade = missing;
    if (!highestMade.isEmpty()) {
        if (!dir.mkpath(".")) {
            LOG_WARNING("Unable to get login items");
            return;
        }
        // A new folder is recorded in its parent, so it is the parent that gets flushed, from the
        // lowest new folder up. The loop ends at highestMade, whose parent was there before.
        for (QString made = dir.absolutePath();; made = QFileInfo(made).absolutePath()) {
            FileCommit::FlushFolder(QFileInfo(made).absolutePath());
            if (made == highestMade)
                break;
        }
    }
    const QString exec = DesktopEntryExecValue(path);
    const QStringList entries = dir.entryList({"*.desktop"}, QDir::Files | QDir::Readable, QDir::Name);
    // An unreadable entry yields an empty value, which cannot equal exec because exec has its
    // quotes even for the shortest path.
    for (const QString& entry : entries) {
        bool readable = false;
        if (ReadExecValue(dir.filePath(entry), readable) == exec) {
            LOG_MESSAGE("Found in login items already");
            return;
        }
    }

    // The file name comes from the display name; each further location gets a number.
    QString base = displayName.toLower();
    // "My App!" is lower-cased, becomes "my-app-" here and "my-app" after the next line. A name
    // without Latin letters or digits is reduced to nothing and falls back to "autostart".
    base.replace(QRegularExpression("[^a-z0-9]+"), "-");
    base.remove(QRegularExpression("^-+|-+$"));
    if (base.isEmpty())
        base = "autostart";
    QString fileName = base + ".desktop";
    // Reached only when no readable entry runs this path, so a taken name belongs to something
    // else and is stepped over: my-app.desktop, my-app-2.desktop, my-app-3.desktop.
    for (int n = 2; dir.exists(fileName); ++n)
        fileName = QString("%1-%2.desktop").arg(base).arg(n);

    QString name = displayName;
    // A line break would end the Name line and let the rest of the text be read as further keys.
    name.replace('\n', ' ');
    // Written whole beside its name and put in place with the folder flushed: a power cut
    // leaves the entry whole or not there, never empty.
    FileCommit entry(dir.filePath(fileName));
    QString error;
    QFile file;
    if (entry.Create(&error)) {
        file.setFileName(entry.PartialPath());
        if (!file.open(QIODevice::WriteOnly))
            error = file.errorString();
    }
    // Covers both failures above: when Create fails, open is not tried, and either way error holds
    // the text.
    if (!file.isOpen()) {
        LOG_ERROR("Unable to add to login items: " + error);
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << name << "\n"
        << "Exec=" << exec << "\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // Moves the stream's own buffer into the file, so that the status read next covers the whole
    // text.
    out.flush();
    // A failed close can mean that buffered data never reached the file.
    const bool written = out.status() == QTextStream::Ok && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        LOG_ERROR("Unable to add to login items: " + file.errorString());
        return;
    }
    if (!entry.Commit(FileCommit::Mode::KeepExisting, &error))
        LOG_ERROR("Unable to add to login items: " + error);
}

// Appends " code:text" for each error; an empty list gives just "SSL errors".
QString MorvelUtils::GetSslErrorReport(const QList<QSslError>& errors)
{
    QString report = "SSL errors";
    for (const QSslError& error : errors)
        report += QString(" %1:%2").arg(static_cast<int>(error.error())).arg(error.errorString());
    return report;
}

void MorvelUtils::ShowFilesInGraphicalShell(const QString& path)
{
    const QFileInfo info(path);
    if (RevealThroughFileManager({FileUri(path)}))
        return;
    // No file manager service: open the folder that holds the item.
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

void MorvelUtils::ShowFilesInGraphicalShell(const QString& folder, const QStringList& names)
{
    // A missing folder, or a path that is a file, does nothing at all.
    if (!QFileInfo(folder).isDir())
        return;
    const QDir dir(folder);
    QStringList uris;
    for (const QString& name : names)
        uris << FileUri(dir.filePath(name));
    // Without names there is nothing to select, so the folder is opened directly.
    if (!uris.isEmpty() && RevealThroughFileManager(uris))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir.absolutePath()));
}

QString MorvelUtils::GetShowFileInGraphicalShellString()
{
    return QCoreApplication::translate("QApplication", "Show in File Manager", "STR_FL_CR_005_01_03a");
}

// Shows the two largest units that apply and drops the rest: 59 gives "59" sec, 125 gives "2:05"
// min, and 3725 gives "1:02" hr, its last 5 seconds cut off.
void MorvelUtils::FormatDurationTime(quint64 seconds, QString& value, QString& unit)
{
    if (seconds < 60) {
        value = QString::number(seconds);
        unit = QCoreApplication::translate("QApplication", "sec", "STR_CA_007_01_01");
    } else if (seconds < 3600) {
        value = QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
        unit = QCoreApplication::translate("QApplication", "min", "STR_CA_007_01_02");
    } else {
        value = QString("%1:%2").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QChar('0'));
        unit = QCoreApplication::translate("QApplication", "hr", "STR_CA_007_01_03");
    }
}

// Missing parts count as 0, so "5.4" gives 5.4.0, and text that does not begin with a digit gives
// 0.0.0. The suffix after the numbers is ignored.
OSVersion MorvelUtils::ParseOSVersion(const QString& release)
{
    OSVersion version;
    const QRegularExpressionMatch match =
        QRegularExpression("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?").match(release);
    if (!match.hasMatch())
        return version;
    version.majorNumber = static_cast<quint8>(match.captured(1).toUInt() & 0xFF);
    version.minorNumber = static_cast<quint8>(match.captured(2).toUInt() & 0xFF);
    version.thirdNumber = static_cast<quint16>(match.captured(3).toUInt() & 0xFFFF);
    return version;
}

OSVersion MorvelUtils::GetOSVersion()
{
    struct utsname names;
    if (uname(&names) != 0)
        return ParseOSVersion(QSysInfo::kernelVersion());
    return ParseOSVersion(QString::fromLocal8Bit(names.release));
}

// The packed numbers put 3.9.99 below 3.10.0, as a comparison of texts would not. A release that
// could not be parsed is 0.0.0 and counts as unsupported.
bool MorvelUtils::IsSupportedOSVersion(const OSVersion& version)
{
    return version.Number() >= KMinimumOSVersion.Number();
}

QString MorvelUtils::GetUserFrendlyOSVersion()
{
    const OSVersion version = GetOSVersion();
    return QString("Linux %1.%2.%3 (%4)")
        .arg(version.majorNumber)
        .arg(version.minorNumber)
        .arg(version.thirdNumber)
        .arg(QSysInfo::prettyProductName());
}

// Counts below 2 leave the text as it is; 3 turns "Photo" into "Photo (3)".
QString MorvelUtils::AppendCount(const QString& text, int count)
{
    if (count >= 2)
        return text + QString(" (%1)").arg(count);
    return text;
}

} // namespace Varnesk
