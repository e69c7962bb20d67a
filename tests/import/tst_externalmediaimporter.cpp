#include "ExternalMediaImporter.h"

#include "CameraCardFixture.h"
#include "ImportTestSupport.h"
#include "DialogAnswerer.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "ProgressDialog.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace Varnesk;
using namespace ImportTest;
using VarneskTest::CameraCardFixture;

namespace {

const int KTimeoutMs = VarneskTest::ScaledMs(60000);

QStringList Folders(const QString& originals)
{
    return QDir(originals).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The picked files this process still holds open.
QStringList OpenAmong(const QStringList& paths)
{
    QStringList open;
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        for (const QString& path : paths)
            if (target == QFileInfo(path).absoluteFilePath() && !open.contains(path))
                open << path;
    }
    return open;
}

// Pauses the import of picked files right after the library took its first media, so
// that a cancel falls into the copy of the next one.
class PauseAfterFirstMedia : public QObject
{
    Q_OBJECT
public:
    explicit PauseAfterFirstMedia(LocalLibrary* library)
        : m_library(library)
    {
        connect(library, SIGNAL(LibraryMediaLoaded(LibraryMedia)), this, SLOT(OnLoaded()));
    }
    bool paused = false;

public slots:
    void OnLoaded()
    {
        if (paused)
            return;
        importer = m_library->findChild<LibraryImporter*>();
        if (importer) {
            importer->Pause();
            paused = true;
        }
    }

public:
    QPointer<LibraryImporter> importer;

private:
    LocalLibrary* m_library;
};

} // namespace

class TestExternalMediaImporter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void importsValidAndReportsInvalidFiles();
    void onlyInvalidFilesImportNothing();
    void cancelWhileChecking();
    void cancelDuringCopy();
    void failedImportIsReported();
    void pickingAgainDuringCopyKeepsBothImports();
    void pickedFilesAreClosedAfterwards();
    void pickingAgainWhileCheckingLeavesNoJobBehind();
    void progressValues_data();
    void progressValues();

private:
    ProgressDialog* Dialog() const
    {
        return m_window->findChild<ProgressDialog*>("importFromFolderProgressDialog");
    }

    QTemporaryDir m_dir;
    TestLibrary m_library;
    QScopedPointer<QWidget> m_window;
    QString m_video;
    QString m_photo;
    QString m_text;
    QString m_bigVideo;
};

void TestExternalMediaImporter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_library.Open());
    m_window.reset(new QWidget);
    m_window->resize(800, 600);
    m_window->show();

    const QString picked = m_dir.filePath("picked");
    QVERIFY(QDir().mkpath(picked));
    m_video = picked + "/M0040001.MP4";
    QVERIFY(VarneskTest::CameraMp4Fixture::Write(m_video, CameraCardFixture::VideoOptions()));
    m_photo = picked + "/IMG_0001.JPG";
    QVERIFY(CameraCardFixture::CameraPhoto(1).Save(m_photo));
    m_text = picked + "/notes.txt";
    QFile text(m_text);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a recording") > 0);
    text.close();
    m_bigVideo = picked + "/M0050001.MP4";
    QString error;
    QVERIFY2(WriteBigVideo(m_bigVideo, 128, &error), qPrintable(error));
}

void TestExternalMediaImporter::cleanup()
{
    VideoFilesManager::Release();
}

void TestExternalMediaImporter::importsValidAndReportsInvalidFiles()
{
    DialogAnswerer answerer;
    ExternalMediaImporter importer(m_window.data(), m_library.Library());
    QSignalSpy loaded(m_library.Library(), SIGNAL(LibraryMediaLoaded(LibraryMedia)));
    QStringList statuses;
    importer.ImportFiles({m_video, m_text, m_photo});
    QVERIFY(Dialog()->isVisible());
    QCOMPARE(Dialog()->GetTitle(), QString("IMPORT EXTERNAL MEDIA"));
    QCOMPARE(Dialog()->GetStatusText(), QString("Importing 0/3"));
    QTRY_VERIFY_WITH_TIMEOUT(Dialog()->IsFinishedState(), KTimeoutMs);

    QCOMPARE(loaded.count(), 2);
    QCOMPARE(Dialog()->GetStatusText(), QString("Importing 2/2"));
    QCOMPARE(Dialog()->Value(), 100);
    // The picture is read beside the window and may come after the end.
    QTRY_VERIFY(Dialog()->HasThumbnail());
    QTRY_COMPARE(answerer.shown.size(), 1);
    QCOMPARE(answerer.shown.first().first(), QString("INVALID FILES SELECTED"));
    QVERIFY(!importer.IsWorkInProgress());
    QTRY_VERIFY(!m_library.Library()->findChild<LibraryImporter*>());
    QVERIFY(QFileInfo::exists(m_video) && QFileInfo::exists(m_photo));
}

void TestExternalMediaImporter::onlyInvalidFilesImportNothing()
{
    DialogAnswerer answerer;
    ExternalMediaImporter importer(m_window.data(), m_library.Library());
    const QStringList before = Folders(m_library.Originals());
    importer.ImportFiles({m_text});
    QTRY_COMPARE_WITH_TIMEOUT(answerer.shown.size(), 1, KTimeoutMs);
    QCOMPARE(answerer.shown.first().first(), QString("INVALID FILES SELECTED"));
    QVERIFY(!Dialog()->isVisible());
    QCOMPARE(Folders(m_library.Originals()), before);
}

void TestExternalMediaImporter::cancelWhileChecking()
{
    DialogAnswerer answerer;
    ExternalMediaImporter importer(m_window.data(), m_library.Library());
    const QStringList before = Folders(m_library.Originals());
    importer.ImportFiles({m_video, m_photo, m_text});
    importer.OnImportCanceled(); // what the dialog's Cancel does
    QVERIFY(!importer.IsWorkInProgress());
    QVERIFY(!Dialog()->isVisible());
    // Whatever the check had found and posted, no import starts and nothing is shown.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!m_library.Library()->findChild<LibraryImporter*>());
    QCOMPARE(Folders(m_library.Originals()), before);
    QVERIFY(answerer.shown.isEmpty());
}

void TestExternalMediaImporter::cancelDuringCopy()
{
    DialogAnswerer answerer;
    ExternalMediaImporter importer(m_window.data(), m_library.Library());
    PauseAfterFirstMedia pause(m_library.Library());
    const QStringList before = Folders(m_library.Originals());
    const int rowsBefore = m_library.Rows().size();
    importer.ImportFiles({m_photo, m_bigVideo});
    QTRY_VERIFY_WITH_TIMEOUT(pause.paused, KTimeoutMs);

    importer.OnImportCanceled();
    QVERIFY(!Dialog()->isVisible());
    QTRY_VERIFY(Dialog()->IsFinishedState());
    QTRY_VERIFY(!m_library.Library()->findChild<LibraryImporter*>());
    // The photo copied before the cancel stays; nothing of the video is left.
    QCOMPARE(m_library.Rows().size(), rowsBefore + 1);
    QStringList added;
    for (const QString& name : Folders(m_library.Originals()))
        if (!before.contains(name))
            added << name;
    QCOMPARE(added.size(), 1);
    QCOMPARE(FilesBelow(QDir(m_library.Originals()).filePath(added.first())), QStringList({"IMG_0001.JPG"}));
    QVERIFY(answerer.shown.isEmpty());
}

void TestExternalMediaImporter::failedImportIsReported()
{
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    const QString stored = settings->LibraryPath();
    const QString broken = m_dir.filePath("broken-library");
    QVERIFY(QDir().mkpath(broken));
    QFile blocker(broken + "/Originals");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings->SetLibraryPath(broken);

    DialogAnswerer answerer;
    ExternalMediaImporter importer(m_window.data(), m_library.Library());
    importer.ImportFiles({m_photo});
    QTRY_COMPARE_WITH_TIMEOUT(answerer.shown.size(), 1, KTimeoutMs);
    settings->SetLibraryPath(stored);
    QCOMPARE(answerer.shown.first().first(), QString("IMPORT FAILED"));
    QVERIFY(Dialog()->IsFinishedState());
}

void TestExternalMediaImporter::pickingAgainDuringCopyKeepsBothImports()
{
    DialogAnswerer answerer;
    ExternalMediaImporter importer(m_window.data(), m_library.Library());
    PauseAfterFirstMedia pause(m_library.Library());
    const int rowsBefore = m_library.Rows().size();
    QSignalSpy loaded(m_library.Library(), SIGNAL(LibraryMediaLoaded(LibraryMedia)));
    importer.ImportFiles({m_photo, m_bigVideo});
    QTRY_VERIFY_WITH_TIMEOUT(pause.paused, KTimeoutMs);

    importer.ImportFiles({m_video});
    // The pause reaches the copy thread between two chunks; on a fast disk the first import
    // may already have copied its last media by then. When it is still paused, the second
    // pick must be imported meanwhile.
    if (pause.importer) {
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 2, KTimeoutMs);
        if (pause.importer)
            pause.importer->Resume();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_library.Library()->findChild<LibraryImporter*>(), KTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 3, KTimeoutMs);
    QCOMPARE(m_library.Rows().size(), rowsBefore + 3);
    QVERIFY(Dialog()->IsFinishedState());
    QVERIFY(answerer.shown.isEmpty());
}

void TestExternalMediaImporter::pickedFilesAreClosedAfterwards()
{
    // A camera video beside a movie that is not from the camera: neither may stay open once the
    // pick has ended, whichever way, or the drive they lie on could not be ejected.
    VideoFilesManager::Release();
    const QString foreign = m_dir.filePath("picked/foreign.MP4");
    if (!QFileInfo::exists(foreign))
        QVERIFY(QFile::copy(m_video, foreign) && QFile::resize(foreign, QFileInfo(m_video).size() / 2));
    const QStringList picked = {m_video, foreign};

    {
        DialogAnswerer answerer;
        ExternalMediaImporter importer(m_window.data(), m_library.Library());
        importer.ImportFiles(picked);
        QTRY_VERIFY_WITH_TIMEOUT(Dialog()->IsFinishedState(), KTimeoutMs);
        QTRY_COMPARE(answerer.shown.size(), 1);
        QTRY_VERIFY(!m_library.Library()->findChild<LibraryImporter*>());
        // The progress picture of the last media is read beside the window and may let go of
        // its file just after the import's end.
        QTRY_COMPARE_WITH_TIMEOUT(OpenAmong(picked), QStringList(), KTimeoutMs);
    }
    {
        DialogAnswerer answerer;
        ExternalMediaImporter importer(m_window.data(), m_library.Library());
        importer.ImportFiles(picked);
        QTest::qWait(0);
        importer.OnImportCanceled();
        // Work under way at the cancel (the progress picture of a media whose copy had begun,
        // which nobody waits for) lets go of its file a moment later; then nothing holds them.
        QTRY_COMPARE_WITH_TIMEOUT(OpenAmong(picked), QStringList(), VarneskTest::ScaledMs(10000));
    }
    {
        // Cancelled during its copy, the import's importer is deleted before its queued end
        // comes: the camera file it held is let go all the same.
        DialogAnswerer answerer;
        ExternalMediaImporter importer(m_window.data(), m_library.Library());
        importer.ImportFiles({m_bigVideo});
        QTRY_VERIFY_WITH_TIMEOUT(m_library.Library()->findChild<LibraryImporter*>(), VarneskTest::ScaledMs(20000));
        importer.OnImportCanceled();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_library.Library()->findChild<LibraryImporter*>());
        QTRY_COMPARE_WITH_TIMEOUT(OpenAmong({m_bigVideo}), QStringList(), VarneskTest::ScaledMs(10000));
    }
    {
        DialogAnswerer answerer;
        ExternalMediaImporter importer(m_window.data(), m_library.Library());
        importer.ImportFiles({foreign, m_text});
        QTRY_COMPARE_WITH_TIMEOUT(answerer.shown.size(), 1, KTimeoutMs);
        QCOMPARE(OpenAmong(picked), QStringList());
    }
}

void TestExternalMediaImporter::pickingAgainWhileCheckingLeavesNoJobBehind()
{
    // A long first pick is still being checked when the second comes and the importer goes
    // away: no check job may go on using it.
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many << m_photo;
    {
        DialogAnswerer answerer;
        QScopedPointer<ExternalMediaImporter> importer(new ExternalMediaImporter(m_window.data(), m_library.Library()));
        importer->ImportFiles(many);
        importer->ImportFiles({m_text});
        importer.reset();
        // A check job left running would use the deleted importer while the pool drains
        // (it crashed here before). The pool's own count lags behind a finished job, so
        // wait for the pool instead of reading the count.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(KTimeoutMs));
    }
    QCoreApplication::sendPostedEvents();
    QVERIFY(!m_library.Library()->findChild<LibraryImporter*>());
}

void TestExternalMediaImporter::progressValues_data()
{
    QTest::addColumn<qint64>("copied");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("value");
    QTest::newRow("a third") << qint64(1) << qint64(3) << 33;
    QTest::newRow("a half rounds up") << qint64(1) << qint64(2) << 50;
    QTest::newRow("two thirds") << qint64(2) << qint64(3) << 67;
    QTest::newRow("nothing to copy is done") << qint64(0) << qint64(0) << 100;
    QTest::newRow("large files") << (qint64(3) << 32) << (qint64(4) << 32) << 75;
}

void TestExternalMediaImporter::progressValues()
{
    QFETCH(qint64, copied);
    QFETCH(qint64, total);
    QFETCH(int, value);
    ExternalMediaImporter importer(m_window.data(), m_library.Library());
    importer.ImportProgress(copied, total);
    QCOMPARE(Dialog()->Value(), value);
    QCOMPARE(Dialog()->GetPercentText(), QString("%1% completed").arg(value));
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.test", "Korvane", "Korvane Ostrel Morvel");
    TestExternalMediaImporter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_externalmediaimporter.moc"
