/*
 * Exercises the application's settings through a real QSettings file: defaults written at the
 * first start, what a second start keeps, how values are normalised or encrypted, and when a
 * change reaches the disk. main sets the organisation and application names first, because a
 * default-constructed QSettings finds its file by them. Qt Test calls init before each test and
 * each data row, so they all begin with an empty store and the first OstrelMorvelSettings built
 * acts as a first start. Results are read back through the settings object, through a second
 * QSettings or from the raw file.
 */
#include "FileCommit.h"
#include "OstrelMorvelSettings.h"
#include "SettingsFile.h"
#include "Skin.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <mutex>

#include <signal.h>
#include <unistd.h>

using Varnesk::FileCommit;
using Varnesk::OstrelMorvelSettings;

namespace {

QString SettingsFilePath()
{
    return QSettings().fileName();
}

// The sync writes the removal out here, so it is not left pending when a test builds its own
// settings.
void ClearStore()
{
    QSettings store;
    store.clear();
    store.sync();
}

// Records FileCommit's flush events (SettingsFile flushes through it) while it lives.
class FlushRecorder
{
public:
    FlushRecorder()
    {
        // The callback captures this, which is why the destructor has to take the observer away
        // before the members go. The mutex lets an event be recorded on another thread while the
        // test reads the list.
        FileCommit::SetObserver([this](const QString& event) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events << event;
        });
    }
    ~FlushRecorder() { FileCommit::SetObserver(nullptr); }
    // Returns a copy made under the lock, so the caller can compare it while further events
    // arrive.
    QStringList Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    QStringList m_events;
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init() { ClearStore(); }
    void firstStartWritesExactlySixKeys();
    void secondStartKeepsKeysButLogsPath();
    void nearestLocale_data();
    void nearestLocale();
    void pathsAreNormalised();
    void storyExportFallsBackWhenMissing();
    void passwordIsNeverStored();
    void emptyCredentialsAreNotRegistered();
    void distanceUnit_data();
    void distanceUnit();
    void shareAnonInfoSignalsOnChangeOnly();
    void autoStartIsWrittenAtOnce();
    void writesReachTheDiskWithTheirFolder_data();
    void writesReachTheDiskWithTheirFolder();
    void staleLockIsRemoved_data();
    void staleLockIsRemoved();
};

void TestSettings::firstStartWritesExactlySixKeys()
{
    // Building the object is what writes the defaults; no setter is called before the keys are
    // read. The whole sorted list is compared, so an additional key written at the start fails as
    // much as a missing one.
    OstrelMorvelSettings settings;
    QStringList keys = QSettings().allKeys();
    keys.sort();
    QCOMPARE(keys, QStringList({"app-data-path", "app-guid", "app-logs-path", "hl-export-path", "library-dir",
                                "story-export-path"}));

    const QString dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCOMPARE(settings.AppDataPath(), dataPath);
    QCOMPARE(settings.AppLogsPath(), dataPath + "/Logs");
    const QString library =
        QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Korvane Ostrel Morvel Library";
    QCOMPARE(settings.LibraryPath(), library);
    QCOMPARE(settings.HighlightsExportPath(), library + "/Highlights");
    QCOMPARE(settings.StoriesPath(), library + "/MyStories");
    // LogsPath lies in the library and AppLogsPath in the application data folder; they are two
    // different folders and do not follow each other.
    QCOMPARE(settings.LogsPath(), library + "/Logs");
    // The identifier has to be upper case and without braces. QUuid's default text form is lower
    // case in braces and would not match.
    QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                .match(settings.GetAppUuid())
                .hasMatch());

    // Keys never written read as their defaults.
    QCOMPARE(settings.GPSExportPath(), QString());
    QCOMPARE(settings.GetStoriesMusicDirectory(), QString());
    QCOMPARE(settings.GetDistanceUnit(), OstrelMorvelSettings::DUKilometers);
    QVERIFY(settings.IsMorvelAutoStartEnabled());
    QVERIFY(!settings.IsTermsAndConditionAccepted());
    QVERIFY(!settings.IsShareAnonInfoAccepted());
    QVERIFY(!settings.IsUserRegistered());
    QCOMPARE(settings.GetUserEmail(), QString(""));
    QCOMPARE(settings.GetLastConnectedCameraSn(), QString());
    QCOMPARE(settings.GetSelectedLocale(), OstrelMorvelSettings::GetNearestSupportedLocale());
    QCOMPARE(settings.GetVideoPlayerAudioVolume(), 1.0);
}

void TestSettings::secondStartKeepsKeysButLogsPath()
{
    {
        // The inner scope ends the first object before the second is built, so the edited values
        // have to come back from the store.
        OstrelMorvelSettings first;
        first.setValue("app-guid", "USER-EDITED");
        first.setValue("app-logs-path", "/somewhere/else");
        first.setValue("library-dir", "/media/library");
        first.setValue("hl-export-path", "");
    }
    OstrelMorvelSettings second;
    QCOMPARE(second.GetAppUuid(), QString("USER-EDITED"));
    QCOMPARE(second.LibraryPath(), QString("/media/library"));
    // This key is the exception among the edited ones: "/somewhere/else" is replaced at the start
    // by the path derived from the data folder.
    QCOMPARE(second.AppLogsPath(), second.AppDataPath() + "/Logs");
    // An empty value is present and never replaced by a default.
    QCOMPARE(second.HighlightsExportPath(), QString());
    QCOMPARE(QSettings().allKeys().size(), 6);
}

void TestSettings::nearestLocale_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("chosen");
    // A locale is matched by its language, whatever the country: de_AT gives de_DE and nl_BE gives
    // nl_NL. en_GB has two roles, as the match for English and as the fallback for a language
    // without a match, such as pt_PT.
    QTest::newRow("German (Austria)") << "de_AT" << "de_DE";
    QTest::newRow("English (United States)") << "en_US" << "en_GB";
    QTest::newRow("Portuguese") << "pt_PT" << "en_GB";
    QTest::newRow("French (France)") << "fr_FR" << "fr_FR";
    QTest::newRow("Dutch (Belgium)") << "nl_BE" << "nl_NL";
    QTest::newRow("Spanish (Mexico)") << "es_MX" << "es_ES";
}

void TestSettings::nearestLocale()
{
    QFETCH(QString, system);
    QFETCH(QString, chosen);
    // The locale is passed in, so the result does not depend on the machine running the test.
    QCOMPARE(OstrelMorvelSettings::NearestSupportedLocale(QLocale(system)), chosen);
}

void TestSettings::pathsAreNormalised()
{
    OstrelMorvelSettings settings;
    // The doubled slash, the "." segment and the trailing slash all go, and the folders derived
    // from the library path below build on the cleaned form.
    settings.SetLibraryPath("/data//videos/./Library/");
    QCOMPARE(settings.LibraryPath(), QString("/data/videos/Library"));
    QCOMPARE(settings.OriginalsPath(), QString("/data/videos/Library/Originals"));
    QCOMPARE(settings.HighlightsPath(), QString("/data/videos/Library/Highlights"));
    // ".." is resolved in the text and cancels "b", giving "/a/c"; none of these folders has to
    // exist.
    settings.SetGPSExportPath("/a/b/../c/");
    QCOMPARE(settings.GPSExportPath(), QString("/a/c"));
    settings.SetStoriesMusicDirectory("/music//raw/");
    // The music folder is not normalised: it comes back exactly as set, with its double and
    // trailing slashes.
    QCOMPARE(settings.GetStoriesMusicDirectory(), QString("/music//raw/"));
}

void TestSettings::storyExportFallsBackWhenMissing()
{
    QTemporaryDir existing;
    OstrelMorvelSettings settings;
    settings.SetStoriesExportPath(existing.path() + "/");
    QCOMPARE(settings.GetStoriesExportPath(), existing.path());
    settings.SetStoriesExportPath(existing.path() + "/gone");
    QCOMPARE(settings.GetStoriesExportPath(), settings.StoriesPath());
    // The fallback is made on reading. The key keeps the missing path, and the getter answers with
    // StoriesPath() in its place.
    QCOMPARE(settings.value("story-export-path").toString(), existing.path() + "/gone");
}

void TestSettings::passwordIsNeverStored()
{
    const QString email = "rider@example.org";
    const QString password = "Tr41l-S3cret!";
    {
        OstrelMorvelSettings settings;
        QSignalSpy changed(&settings, SIGNAL(UserCredentialsChanged()));
        settings.SetUserCredentials(email, password);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(settings.GetUserEmail(), email);
        QVERIFY(settings.IsUserRegistered());
        QVERIFY(settings.GetUserPassword() != password);
        // Decrypting the stored value must not bring the password back either, so storing it
        // merely encrypted would fail here.
        QVERIFY(!Varnesk::Utils::Decrypt(settings.value("registration/password").toString()).contains(password));
    }
    // The settings object has been destroyed by now, and its pending changes written, so the raw
    // file can be inspected.
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Shows that the credentials did reach the file; without it the two negative checks below
    // would also pass on a file that was never written.
    QVERIFY(content.contains("registration"));
    QVERIFY(!content.contains(password.toUtf8()));
    QVERIFY(!content.contains(email.toUtf8()));
}

void TestSettings::emptyCredentialsAreNotRegistered()
{
    OstrelMorvelSettings settings;
    settings.SetUserCredentials("rider@example.org", "secret");
    QVERIFY(settings.IsUserRegistered());
    QSignalSpy changed(&settings, SIGNAL(UserCredentialsChanged()));
    settings.SetUserCredentials("", "");
    QCOMPARE(changed.count(), 1);
    // Empty credentials are stored as non-empty text, so whether a user is registered cannot be
    // told from the raw values being present or filled.
    QVERIFY(!settings.value("registration/email").toString().isEmpty());
    QVERIFY(!settings.value("registration/password").toString().isEmpty());
    QVERIFY(!settings.IsUserRegistered());

    // A value that cannot be decrypted reads as a null string, and the user then counts as not
    // registered.
    settings.setValue("registration/email", "tampered");
    QVERIFY(settings.GetUserEmail().isNull());
    QVERIFY(!settings.IsUserRegistered());
}

void TestSettings::distanceUnit_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("skin");
    QTest::newRow("kilometres") << QVariant(0) << 0 << int(KVSkinLib::MSMetric);
    QTest::newRow("miles") << QVariant(1) << 1 << int(KVSkinLib::MSImperial);
    QTest::newRow("knots") << QVariant(2) << 2 << int(KVSkinLib::MSNauticalMetric);
    // An unknown number is kept and read back as 5, while the skin is given the metric system for
    // it.
    QTest::newRow("unknown 5") << QVariant(5) << 5 << int(KVSkinLib::MSMetric);
}

void TestSettings::distanceUnit()
{
    QFETCH(QVariant, stored);
    QFETCH(int, read);
    QFETCH(int, skin);
    OstrelMorvelSettings settings;
    // The skin's metric system is static and survives from row to row. It starts at a value that
    // no row expects, so a setter that left it alone would fail.
    KVSkinLib::Skin::SetMetricSystem(KVSkinLib::MSNauticalImperial);
    settings.SetDistanceUnit(static_cast<OstrelMorvelSettings::DistanceUnit>(stored.toInt()));
    QCOMPARE(int(settings.GetDistanceUnit()), read);
    QCOMPARE(int(KVSkinLib::Skin::GetMetricSystem()), skin);
    // Text that is no number reads as 0, kilometres, whatever the row had set before.
    settings.setValue("units/distance", "abc");
    QCOMPARE(int(settings.GetDistanceUnit()), 0);
}

void TestSettings::shareAnonInfoSignalsOnChangeOnly()
{
    OstrelMorvelSettings settings;
    QSignalSpy spy(&settings, SIGNAL(ShareAnonInfoChanged(bool)));
    // False is already the value read for a missing key, so this is no change: no signal is sent
    // and the key is not even created.
    settings.SetShareAnonInfoAccepted(false);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!settings.contains("privacy/is_share_anon_info_accepted"));
    settings.SetShareAnonInfoAccepted(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(settings.IsShareAnonInfoAccepted());
}

void TestSettings::autoStartIsWrittenAtOnce()
{
    OstrelMorvelSettings settings;
    settings.SetMorvelAutoStartEnabled(false);
    // Another process (the helper) sees the value without waiting for our destructor.
    QSettings other(SettingsFilePath(), QSettings::NativeFormat);
    // The default given here is true, so a key missing from the store would fail the comparison.
    QCOMPARE(other.value("autostart/is_morvel_auto_start_enabled", true).toBool(), false);
}

void TestSettings::writesReachTheDiskWithTheirFolder_data()
{
    // Every way the store is written flushes its folder after, so that the rename of the
    // newly written file is on the disk: else a power cut can bring back the file as it was
    // before the change. A sync that writes nothing flushes nothing.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("written");
    QTest::newRow("start") << "start" << true;
    QTest::newRow("setter writing at once") << "setter" << true;
    QTest::newRow("event loop") << "event loop" << true;
    QTest::newRow("end") << "end" << true;
    QTest::newRow("nothing changed") << "nothing changed" << false;
}

void TestSettings::writesReachTheDiskWithTheirFolder()
{
    QFETCH(QString, how);
    QFETCH(bool, written);
    // The expected event names the folder that holds the settings file, not the file itself.
    const QString flush = "flush-folder " + QFileInfo(SettingsFilePath()).absolutePath();
    std::unique_ptr<OstrelMorvelSettings> settings;
    // Building the settings writes to the store. Except in the "start" row, where that is the
    // write under test, it happens before the recorder exists so that its flush is not counted.
    if (how != "start")
        settings = std::make_unique<OstrelMorvelSettings>();
    FlushRecorder recorder;
    if (how == "start") {
        settings = std::make_unique<OstrelMorvelSettings>();
    } else if (how == "setter") {
        settings->SetMorvelAutoStartEnabled(false);
    } else if (how == "event loop") {
        settings->SetTermsAndConditionAccepted(true);
        // This setter leaves its change pending, so nothing is flushed yet. The wait below runs
        // the event loop, in which QSettings writes pending changes.
        QVERIFY(recorder.Events().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.Events().contains(flush), VarneskTest::ScaledMs(5000));
    } else if (how == "end") {
        settings->SetTermsAndConditionAccepted(true);
        // Destroying the object writes the change still pending, without the event loop having
        // run.
        settings.reset();
    } else {
        QSettings plain;
        QVERIFY(Varnesk::SettingsFile::Sync(plain));
    }
    // The full list is compared, so a second flush for one change fails as well as a missing one.
    QCOMPARE(recorder.Events(), written ? QStringList{flush} : QStringList());
    if (how == "setter" || how == "end" || how == "event loop") {
        const QSettings other(SettingsFilePath(), QSettings::NativeFormat);
        // The setter row stored false and the other two stored true, hence the expected value how
        // != "setter": false for "setter", true for "end" and "event loop".
        QCOMPARE(other.value(how == "setter" ? "autostart/is_morvel_auto_start_enabled"
                                             : "registration/terms_and_condition_accepted").toBool(),
                 how != "setter");
    }
}

void TestSettings::staleLockIsRemoved_data()
{
    // The lock QSettings takes for a write, left by a run that never gave it back: one taken
    // before the machine's last start (a power cut) or by a process that is gone goes at the
    // start; the lock of a process at work stays, and is not waited for.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("removed");
    QTest::newRow("earlier boot") << "earlier boot" << true;
    QTest::newRow("process gone") << "process gone" << true;
    QTest::newRow("process at work") << "process at work" << false;
}

void TestSettings::staleLockIsRemoved()
{
    QFETCH(QString, holder);
    QFETCH(bool, removed);
    const QSettings store;
    const QString lockPath = store.fileName() + ".lock";
    // The lock file can be created only if its folder exists.
    QVERIFY(QDir().mkpath(QFileInfo(lockPath).absolutePath()));
    QLockFile held(lockPath);
    if (holder == "process at work") {
        // Takes a real lock for this running process; in the other rows the object stays unlocked
        // and the file is written by hand.
        QVERIFY(held.tryLock(0));
    } else {
        // For "earlier boot" the process id is that of this running test, so the foreign boot id
        // alone can mark the lock as stale.
        qint64 pid = ::getpid();
        QByteArray boot = "00000000-0000-4000-8000-000000000000";
        if (holder == "process gone") {
            QProcess gone;
            gone.start("true", QStringList());
            QVERIFY(gone.waitForStarted(VarneskTest::ScaledMs(5000)));
            // Has to be read while the process is known to QProcess, which reports 0 once it has
            // finished.
            pid = gone.processId();
            QVERIFY(gone.waitForFinished(VarneskTest::ScaledMs(5000)));
            // Signal 0 delivers nothing and just asks whether the process exists; a failure
            // confirms that the id is free. The current boot id is then used, so that the missing
            // process is the one sign of a stale lock.
            QVERIFY(::kill(pid_t(pid), 0) != 0);
            boot = QSysInfo::bootUniqueId();
        }
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Follows the layout QLockFile reads, one field to a line: process id, program name, host
        // name, machine id, boot id. The order matters.
        lock.write(QByteArray::number(pid) + '\n' + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()
                   + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + boot
                   + '\n');
        lock.close();
    }
    QCOMPARE(Varnesk::SettingsFile::RemoveStaleLock(store), removed);
    QCOMPARE(QFileInfo::exists(lockPath), !removed);
    // Gives back the lock of the "process at work" row; in the others it does nothing, as held
    // never took the lock.
    held.unlock();
    QFile::remove(lockPath);
}

int main(int argc, char** argv)
{
    // Declared before the application object, so it is set up first and destroyed last.
    VarneskTest::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // Both names have to be set before the tests run: they decide the settings file and are part
    // of the AppDataLocation folder that the tests compare with.
    app.setOrganizationName("Korvane");
    app.setApplicationName("Korvane Ostrel Morvel");
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
