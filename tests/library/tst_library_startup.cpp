// The desktop program loads its library on its deferred start: the library folders appear,
// and an unusable database ends the program with the library error, which says what is wrong
// with which file.
#include "DesktopProgramCopy.h"
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include <memory>

using VarneskTest::DesktopProgramCopy;
using VarneskTest::TestEnvironment;

class TestLibraryStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void selfTestCreatesLibraryFolders();
    void unusableDatabaseEndsWithStatusOne_data();
    void unusableDatabaseEndsWithStatusOne();
    void readOnlyDatabaseIsToldAtStart();
    void missingLibraryFolderIsNotMadeAgain_data();
    void missingLibraryFolderIsNotMadeAgain();

private:
    QString Program() const { return m_program->Program(); }
    QString DataFolder() const { return m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel"; }
    QString LogText() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<DesktopProgramCopy> m_program;
};

void TestLibraryStartup::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->IsValid());
    // The program starts the helper beside it: a stand-in there, never the real one.
    m_program = std::make_unique<DesktopProgramCopy>(m_env->Root() + "/bin");
    QVERIFY(m_program->IsValid());
}

void TestLibraryStartup::cleanup()
{
    m_program.reset();
    m_env.reset();
}

QString TestLibraryStartup::LogText() const
{
    return VarneskTest::ReadLogFolder(DataFolder() + "/Logs");
}

void TestLibraryStartup::selfTestCreatesLibraryFolders()
{
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, 30000), 0);

    QSettings settings(m_env->ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf", QSettings::IniFormat);
    const QString library = settings.value("library-dir").toString();
    QVERIFY(library.startsWith(m_env->Root()));
    for (const char* sub : {"Originals", "Highlights", "MyStories", "Logs"})
        QVERIFY2(QFileInfo(QDir(library).filePath(sub)).isDir(), qPrintable(library + "/" + QString(sub)));
    QVERIFY(QFileInfo(DataFolder() + "/KorvaneOstrelMorvel.db").isFile());
    // The export folders start from their defaults again.
    QCOMPARE(settings.value("hl-export-path").toString(), QString());

    const QString log = LogText();
    QVERIFY2(log.contains("Library initialized."), qPrintable(log));
    QVERIFY(log.contains("Library highlights initialized."));
    QVERIFY(!log.contains("Unexpected error happened while loading media library"));
}

void TestLibraryStartup::unusableDatabaseEndsWithStatusOne_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a folder in place of the database") << "folder" << "The library database %1 could not be opened.";
    QTest::newRow("a file of random bytes") << "random" << "The library database %1 is damaged.";
    QTest::newRow("an older database that cannot be written")
        << "read-only" << "The library database %1 is read-only.";
}

void TestLibraryStartup::unusableDatabaseEndsWithStatusOne()
{
    QFETCH(QString, database);
    QFETCH(QString, cause);
    const QString db = DataFolder() + "/KorvaneOstrelMorvel.db";
    QVERIFY(QDir().mkpath(DataFolder()));
    std::unique_ptr<VarneskTest::ReadOnlyFolder> readOnly;
    if (database == "folder") {
        QVERIFY(QDir().mkpath(db));
    } else if (database == "random") {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(4096, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->generate());
        file.write(bytes);
    } else {
        // A library of the first version, which the program would bring up to date, on a
        // disk that takes no writes.
        const QString statements = "CREATE TABLE database (version DOUBLE DEFAULT 1.2);"
                                   "INSERT INTO database (version) VALUES(1.2);"
                                   "CREATE TABLE movie (id text primary key, filepath text NOT NULL, type text, "
                                   "filesize integer, length integer, date datetime, lastimport integer DEFAULT 0, "
                                   "UNIQUE (filepath));";
        QCOMPARE(VarneskTest::RunProcess("sqlite3", {db, statements}, nullptr, 30000), 0);
        readOnly = std::make_unique<VarneskTest::ReadOnlyFolder>(db);
        if (!readOnly->IsReadOnly())
            QSKIP("a read-only bind mount is not available here");
    }

    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, 30000), 1);
    const QString log = LogText();
    QVERIFY2(log.contains("ERROR") && log.contains("Unexpected error happened while loading media library"),
             qPrintable(log));
    // The pop-up named the cause and the file, was up and went away by itself.
    QVERIFY2(log.contains("Library load error shown: Unexpected error happened while loading media library.  "
                          + cause.arg(db)),
             qPrintable(log));
    QVERIFY(log.contains("Dialog title: 'Korvane Ostrel Morvel (Beta)', response: rejected"));
    QVERIFY(!log.contains("Library initialized."));
    if (readOnly)
        QVERIFY(readOnly->Release());
}

void TestLibraryStartup::readOnlyDatabaseIsToldAtStart()
{
    // A library of this version opens from a disk that takes no writes, and the user is told
    // at once that nothing will be kept, with the file's path.
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, 30000), 0);
    const QString db = DataFolder() + "/KorvaneOstrelMorvel.db";
    QVERIFY(QFileInfo(db).isFile());
    // The file alone: the logs beside it are still written.
    VarneskTest::ReadOnlyFolder readOnly(db);
    if (!readOnly.IsReadOnly())
        QSKIP("a read-only bind mount is not available here");

    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, 30000), 0);
    QVERIFY(readOnly.Release());
    const QString log = LogText();
    QVERIFY2(log.contains(QString("LibraryStartup: told the user that the library database %1 is read-only.").arg(db)),
             qPrintable(log));
    QVERIFY(log.contains("Dialog title: 'LIBRARY CANNOT BE SAVED', response: accepted"));
    QCOMPARE(log.count("Library highlights initialized."), 2);
}

void TestLibraryStartup::missingLibraryFolderIsNotMadeAgain_data()
{
    QTest::addColumn<QString>("gone");
    QTest::newRow("its originals folder") << "Originals";
    QTest::newRow("the library folder (its disk not mounted)") << "";
}

void TestLibraryStartup::missingLibraryFolderIsNotMadeAgain()
{
    QFETCH(QString, gone);
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, 30000), 0);
    const QString conf = m_env->ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf";
    const QString library = QSettings(conf, QSettings::IniFormat).value("library-dir").toString();
    QVERIFY(QFileInfo(QDir(library).filePath("Originals")).isDir());
    const QString missing = gone.isEmpty() ? library : QDir(library).filePath(gone);
    QVERIFY(QDir(missing).removeRecursively());

    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, 30000), 0);
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(QSettings(conf, QSettings::IniFormat).value("library-dir").toString(), library);
    const QString log = LogText();
    QVERIFY2(log.contains(QString("LibraryStartup: told the user that the library folder %1 is not there.").arg(library)),
             qPrintable(log));
    QVERIFY(log.contains("Dialog title: 'LIBRARY FOLDER NOT FOUND', response: accepted"));
    // Only the first start, which made the default library, went to the default folder.
    QCOMPARE(log.count("Switching to default"), 1);
    // The program goes on: the library loads.
    QCOMPARE(log.count("Library highlights initialized."), 2);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TestLibraryStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_library_startup.moc"
