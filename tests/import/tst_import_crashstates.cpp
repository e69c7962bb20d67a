// The import of a small card against every state a power cut could leave (CrashStates.h): the
// library's folder and its database are served by a recording mount, the card is not. Each
// state's database is opened by the program's own manager, and every media it lists as
// imported must have its whole copy in the state, the dated import folder included.
#include "CameraCardFixture.h"
#include "CrashRecorder.h"
#include "CrashStates.h"
#include "ImportTestSupport.h"
#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Varnesk;
using namespace ImportTest;
using VarneskTest::CameraCardFixture;
using VarneskTest::CrashRecorder;
using VarneskTest::CrashStates;

namespace {

const char* const KSerial = "KV-SN-0042";
const char KVideos[] = "DCIM/100KVCAM";

OstrelMorvelSettings* Settings()
{
    return OstrelMorvelSettings::Current();
}

// What is wrong with the imported media of the database in `state`/data, opened as the
// program opens it at its start: a row whose file (named below `mount` when written) is not
// the card's whole file in the state. Every imported media is counted into *rows.
QString ImportedMediaFault(const QString& state, const QString& mount, const QMap<QString, QByteArray>& card,
                           int* rows)
{
    DbManager db(state + "/data");
    if (!db.InitDBManager())
        return QString("the database does not open (problem %1)").arg(int(db.GetOpenProblem()));
    QSqlQuery integrity(QSqlDatabase::database(DbManager::KConnectionName));
    if (!integrity.exec("PRAGMA integrity_check") || !integrity.next() || integrity.value(0).toString() != "ok")
        return "the integrity check fails: " + integrity.value(0).toString();
    QList<DbManager::MediaDbEntry> media;
    if (!db.GetLocalMediaList(media))
        return "the media do not read";
    QStringList faults;
    for (const DbManager::MediaDbEntry& row : media) {
        for (const QString& path : row.filepaths) {
            if (!path.startsWith(mount + '/')) {
                faults << path + " is outside the library";
                continue;
            }
            const QString relative = path.mid(mount.size() + 1);
            QFile copy(state + '/' + relative);
            if (!copy.open(QIODevice::ReadOnly))
                faults << relative + " is missing";
            else if (copy.readAll() != card.value(QFileInfo(path).fileName()))
                faults << relative + " is not the card's whole file";
        }
    }
    *rows = media.size();
    return faults.join("; ");
}

} // namespace

class TestImportCrashStates : public QObject
{
    Q_OBJECT

private slots:
    void everyImportedMediaIsWhole();
};

void TestImportCrashStates::everyImportedMediaIsWhole()
{
    LogCapture log;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A card of three short videos, outside the recorded folder.
    CameraCardFixture card(dir.filePath("card"));
    QMap<QString, QByteArray> cardFiles;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QString("M001%1.MP4").arg(i, 4, 10, QChar('0'));
        QString error;
        QVERIFY2(card.AddVideo("100KVCAM", name,
                               CameraCardFixture::VideoOptions("normal", QUuid::createUuid()), &error),
                 qPrintable(error));
        QFile file(card.VolumePath() + '/' + KVideos + '/' + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        cardFiles.insert(name, file.readAll());
    }
    const MediaFileList media = CardMedia(card.VolumePath());
    QCOMPARE(media.size(), 3);

    // The library's folders and its data folder as an earlier start made them.
    const QString source = dir.filePath("source");
    const QString storedLibrary = Settings()->LibraryPath();
    Settings()->SetLibraryPath(source + "/Library");
    for (const QString& folder : {Settings()->OriginalsPath(), Settings()->HighlightsPath(), Settings()->StoriesPath(),
                                  Settings()->LogsPath(), source + "/data"})
        QVERIFY(QDir().mkpath(folder));
    {
        DbManager db(source + "/data");
        QVERIFY(db.InitDBManager());
    }

    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));
    const QString mount = recorder.MountPoint();
    int done = 0;
    {
        Settings()->SetLibraryPath(mount + "/Library");
        DbManager db(mount + "/data");
        QVERIFY(db.InitDBManager());
        LocalLibrary library(&db, nullptr);
        QVERIFY(library.InitPath());
        QSignalSpy initialized(&library, SIGNAL(LibraryInitialized(LibraryMediaList)));
        QVERIFY(library.StartInitialize());
        QVERIFY(initialized.count() > 0 || initialized.wait(VarneskTest::ScaledMs(10000)));
        // A row is on the disk once the database's checkpoint after it has run (DbManager):
        // the manager's one timer starts it.
        const QList<QTimer*> timers = db.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 1);
        QSignalSpy checkpoint(timers.first(), &QTimer::timeout);

        QPointer<LibraryImporter> importer = library.CreateImporter(KSerial);
        auto* events = new ImportRecorder(importer);
        events->setParent(importer);
        importer->Import(media);
        QTRY_VERIFY_WITH_TIMEOUT(events->done, VarneskTest::ScaledMs(60000));
        QCOMPARE(events->result, int(LibraryImporter::ImportSucceeded));
        QCOMPARE(importer->GetImportedMedia().size(), media.size());
        delete importer;
        if (timers.first()->isActive())
            QVERIFY(checkpoint.wait(VarneskTest::ScaledMs(10000)));
        done = recorder.Mark();
        VideoFilesManager::Release();
    }
    recorder.Stop();
    Settings()->SetLibraryPath(storedLibrary);
    // One dated folder with the three copies.
    const QStringList dated = QDir(source + "/Library/Originals").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(dated.size(), 1);
    QCOMPARE(FilesBelow(source + "/Library/Originals/" + dated.first()), cardFiles.keys());

    const CrashStates states(recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    int withRows = 0;
    const QStringList failures = states.CheckAll([&](int i, const QString& state) -> QString {
        int rows = 0;
        const QString fault = ImportedMediaFault(state, mount, cardFiles, &rows);
        if (!fault.isEmpty())
            return fault;
        if (rows > 0)
            ++withRows;
        if (states.After(i, done) && rows != media.size())
            return QString("%1 of %2 media listed after the import was on the disk").arg(rows).arg(media.size());
        return QString();
    });
    qInfo("card import: %d states of %d operations, %d violations", states.Count(), states.OperationCount(),
          failures.isEmpty() ? 0 : failures.last().section(' ', 0, 0).toInt());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY2(withRows > 0, "no state lists an imported media");
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.test");
    TestImportCrashStates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_import_crashstates.moc"
