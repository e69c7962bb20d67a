// The program's settings against every state a power cut could leave: the settings folder is
// a recording mount while the user changes two settings, and each state is opened again the
// way the program's next start opens it. The file is the old one or the new one with both
// changes, the new one once the change was written, and a lock the cut left behind keeps no
// later start from its settings.
#include "CrashRecorder.h"
#include "CrashStates.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Varnesk::OstrelMorvelSettings;
using VarneskTest::CrashRecorder;
using VarneskTest::CrashStates;
using VarneskTest::ReadFileBytes;

namespace {

const char KGpsFolder[] = "/media/rides/gps";

// The settings file below a folder given to QSettings::setPath, as the program names it.
QString SettingsFileIn(const QString& folder)
{
    return QString("%1/%2/%3.conf").arg(folder, QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

// The lock files below a folder.
QStringList Locks(const QString& folder)
{
    QStringList locks;
    QDirIterator it(folder, {"*.lock"}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        locks << it.next();
    return locks;
}

// Whether the settings hold both of the user's changes.
bool Changed(const QSettings& settings)
{
    return settings.value("gps-export-path").toString() == KGpsFolder
        && settings.value("units/distance").toInt() == int(OstrelMorvelSettings::DUMiles);
}

bool CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

} // namespace

class TestSettingsCrashStates : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void everyCutLeavesTheOldOrTheNewSettings_data();
    void everyCutLeavesTheOldOrTheNewSettings();

private:
    // Opens the settings in `folder` the way the program's next start does, and writes them
    // once: what is wrong, empty when that worked.
    static QString NextStart(const QString& folder, bool changed);
};

void TestSettingsCrashStates::cleanup()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
}

QString TestSettingsCrashStates::NextStart(const QString& folder, bool changed)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QElapsedTimer clock;
    clock.start();
    QString problem;
    {
        OstrelMorvelSettings settings;
        if (settings.status() != QSettings::NoError)
            problem = "the next start cannot read its settings";
        else if (Changed(settings) != changed)
            problem = "the next start reads other settings than the file holds";
        settings.setValue("last-start-check", true);
        settings.sync();
        if (problem.isEmpty() && settings.status() != QSettings::NoError)
            problem = "the next start cannot write its settings";
    }
    if (problem.isEmpty() && !Locks(folder).isEmpty())
        problem = "a lock is still there after the next start: " + Locks(folder).join(", ");
    // QSettings waits for a lock it does not take for stale.
    if (problem.isEmpty() && clock.elapsed() > VarneskTest::ScaledMs(5000))
        problem = QString("the next start waited %1 ms for its settings").arg(clock.elapsed());
    return problem;
}

void TestSettingsCrashStates::everyCutLeavesTheOldOrTheNewSettings_data()
{
    // The changes are written when the event loop comes back to the settings, or when the
    // program ends.
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("event loop") << false;
    QTest::newRow("end of the run") << true;
}

void TestSettingsCrashStates::everyCutLeavesTheOldOrTheNewSettings()
{
    QFETCH(bool, atEnd);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source");
    // The settings an earlier run left.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, source);
    {
        OstrelMorvelSettings first;
        first.SetSelectedLocale("de_DE");
    }
    const QByteArray old = ReadFileBytes(SettingsFileIn(source));
    QVERIFY(!old.isEmpty());

    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, recorder.MountPoint());
    const QString mounted = SettingsFileIn(recorder.MountPoint());
    auto settings = std::make_unique<OstrelMorvelSettings>();
    settings->SetDistanceUnit(OstrelMorvelSettings::DUMiles);
    settings->SetGPSExportPath(KGpsFolder);
    if (atEnd) {
        settings.reset();
    } else {
        // Read as bytes: a QSettings of the same path would share the pending changes.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(mounted).contains(KGpsFolder), VarneskTest::ScaledMs(5000));
    }
    const int reported = recorder.Mark();
    settings.reset();
    recorder.Stop();
    const QByteArray written = ReadFileBytes(SettingsFileIn(source));
    QVERIFY(written != old);
    QVERIFY(Changed(QSettings(SettingsFileIn(source), QSettings::NativeFormat)));

    const CrashStates states(recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    int locks = 0;
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        const QString file = SettingsFileIn(folder);
        if (!QFileInfo::exists(file))
            return "the settings file is missing";
        const QByteArray bytes = ReadFileBytes(file);
        if (bytes != old && bytes != written)
            return QString("a settings file of %1 bytes that is neither the old nor the new one").arg(bytes.size());
        if (states.After(i, reported) && bytes != written)
            return "the old settings after the change was written";
        // Opened in a copy of its own: QSettings keeps what it read of a file by its path.
        const QString copy = dir.filePath(QString("next-start-%1").arg(i));
        if (!CopyTree(folder, copy))
            return "cannot copy the state";
        const QStringList left = Locks(copy);
        if (!left.isEmpty())
            ++locks;
        // The next start comes after the machine's: a lock the cut left is older than QLockFile's
        // stale time (30 s) by then, whatever it holds.
        for (const QString& lock : left) {
            QFile stale(lock);
            if (!stale.open(QIODevice::ReadWrite)
                || !stale.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime))
                return "cannot date the lock " + lock;
        }
        const QString problem = NextStart(copy, bytes == written);
        QDir(copy).removeRecursively();
        return problem;
    });
    const int violations = failures.isEmpty() ? 0 : failures.last().split(' ').first().toInt();
    qInfo("%d states of %d operations (%d with a lock left), %d violations", states.Count(), states.OperationCount(),
          locks, violations);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    app.setOrganizationName("Korvane");
    app.setApplicationName("Korvane Ostrel Morvel");
    TestSettingsCrashStates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_crashstates.moc"
