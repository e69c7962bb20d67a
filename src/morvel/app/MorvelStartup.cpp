/*
 * Start-up steps that depend on where the executable lies: the helper is looked for in the same
 * folder, the plug-ins in a sibling folder. Temporary export folders of earlier runs are found by
 * their name prefix.
 */
#include "MorvelStartup.h"

#include "LeftoverFiles.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "ScratchFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace Varnesk {

namespace {
const char KHelperExecutable[] = "korvane-ostrel-tandrel";
const char KHelperDisplayName[] = "Korvane Ostrel Tandrel";
} // namespace

// Only builds the path, without checking that the file exists: "/opt/app/bin/main" gives
// "/opt/app/bin/korvane-ostrel-tandrel".
QString MorvelHelperPath(const QString& executablePath)
{
    return QDir(QFileInfo(executablePath).absolutePath()).filePath(KHelperExecutable);
}

void SetupMorvelHelper(const QString& executablePath)
{
    const QString helperPath = MorvelHelperPath(executablePath);
    MorvelUtils::InstallRunOnLoginHook(KHelperDisplayName, helperPath);
    LOG_MESSAGE("Starting Korvane Ostrel Tandrel... ");
    bool started = false;
    // Started detached, so the helper lives on after this program ends.
    if (QFileInfo(helperPath).isExecutable())
        started = QProcess::startDetached(helperPath, QStringList());
    else
        LOG_WARNING("Korvane Ostrel Tandrel not found: " + helperPath);
    LOG_MESSAGE(QString("Starting Korvane Ostrel Tandrel status: %1").arg(started ? "succeeded" : "failed"));
}

QString PluginsFolder(const QString& applicationDirPath)
{
    QDir dir(applicationDirPath);
    // cd() fails when the folder does not exist: "/opt/app/bin" gives "/opt/app/plugins" or an
    // empty text.
    if (!dir.cdUp() || !dir.cd("plugins"))
        return QString();
    return dir.absolutePath();
}

QStringList RemoveLeftoversOfEarlierRuns()
{
    return LeftoverFiles::RemoveLeftovers(QDir::tempPath(), {QString(ScratchFolders::KStoryExportFolderPrefix)});
}

void SetupPluginsPath()
{
    // Needs the application object, which applicationDirPath() relies on.
    const QString folder = PluginsFolder(QCoreApplication::applicationDirPath());
    if (!folder.isEmpty())
        QCoreApplication::addLibraryPath(folder);
}

} // namespace Varnesk
