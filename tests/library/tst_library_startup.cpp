// The desktop program loads its library on its deferred start: the library folders appear,
// and an unusable database ends the program with the library error.
#include "DesktopProgramCopy.h"
#include "TestEnvironment.h"

#include <QDir>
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
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder in place of the database") << true;
    QTest::newRow("a file that is no database") << false;
}

void TestLibraryStartup::unusableDatabaseEndsWithStatusOne()
{
    QFETCH(bool, folder);
    const QString db = DataFolder() + "/KorvaneOstrelMorvel.db";
    QVERIFY(QDir().mkpath(DataFolder()));
    if (folder) {
        QVERIFY(QDir().mkpath(db));
    } else {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }

    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, 30000), 1);
    const QString log = LogText();
    QVERIFY2(log.contains("ERROR") && log.contains("Unexpected error happened while loading media library"),
             qPrintable(log));
    // The pop-up was up and went away by itself.
    QVERIFY(log.contains("Dialog title: 'Korvane Ostrel Morvel (Beta)', response: rejected"));
    QVERIFY(!log.contains("Library initialized."));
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
