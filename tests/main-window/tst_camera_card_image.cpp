// An import from a real exFAT card: a card image on a loop device, mounted through FUSE and
// seen by the window through the kernel's mount table, its videos imported into the library.
// Needs root, loop devices and FUSE; skips itself elsewhere.
#include "CameraMediaListView.h"
#include "CameraView.h"
#include "DeviceManager.h"
#include "MainWindow.h"
#include "MountTableDiskService.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "RegisteredUser.h"
#include "SDCardSideMenuButton.h"
#include "OpenFiles.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace Varnesk;
using VarneskTest::RunProcess;

using VarneskTest::Sql;

namespace {

const qint64 KImageBytes = 64 * 1024 * 1024;
constexpr int KVideos = 3;

// A system tool's path, also from the administrator folders that are not on every PATH.
QString Tool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

bool IsMounted(const QString& mountPoint)
{
    QFile table("/proc/self/mountinfo");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table writes a space, tab, line break or backslash of a path as an octal escape.
    QByteArray path = QFile::encodeName(mountPoint);
    path.replace('\\', "\\134").replace(' ', "\\040").replace('\t', "\\011").replace('\n', "\\012");
    return table.readAll().contains(" " + path + " ");
}

QString BackingFile(const QString& loopDevice)
{
    QFile file("/sys/block/" + QFileInfo(loopDevice).fileName() + "/loop/backing_file");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

class TestCameraCardImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void importFromAnExFatCard();
};

void TestCameraCardImage::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("The card image test needs root (loop devices and mounts); the folder card tests cover the logic.");
    for (const QString& tool : QStringList{"losetup", "mkfs.exfat", "mount.exfat-fuse", "sqlite3"}) {
        if (Tool(tool).isEmpty())
            QSKIP(qPrintable("The card image test needs " + tool + "."));
    }
    if (!QFile::exists("/dev/fuse") || !QFile::exists("/dev/loop-control"))
        QSKIP("The card image test needs /dev/fuse and /dev/loop-control.");
    QByteArray output;
    if (RunProcess(Tool("losetup"), {"-f"}, &output) != 0 || !output.startsWith("/dev/loop"))
        QSKIP("No free loop device on this machine.");
}

void TestCameraCardImage::importFromAnExFatCard()
{
    QTemporaryDir dir(QDir::temp().filePath("card image-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("card.img");
    const QString mountPoint = dir.filePath("KV_CAM");
    QVERIFY(QDir().mkpath(mountPoint));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(KImageBytes));
    }
    // Named already: the window's device manager leaves the label alone.
    QCOMPARE(RunProcess(Tool("mkfs.exfat"), {"-L", "KV_CAM", image}), 0);
    QByteArray output;
    QCOMPARE(RunProcess(Tool("losetup"), {"--find", "--show", image}, &output), 0);
    const QString loop = QString::fromLocal8Bit(output).trimmed();
    QVERIFY(loop.startsWith("/dev/loop"));

    std::unique_ptr<MainWindow> window;
    // Whatever happens below: the window first (it may hold card files open), then no mount
    // and no loop device left behind.
    const auto cleanup = qScopeGuard([&] {
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        if (IsMounted(mountPoint))
            umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        if (BackingFile(loop) == image)
            RunProcess(Tool("losetup"), {"-d", loop});
    });

    // The card's files, written through the card's own file system; then the card goes.
    QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {loop, mountPoint}), 0);
    QVERIFY(IsMounted(mountPoint));
    QCOMPARE(RunProcess(VarneskTest::TestEnvironment::BinPath("card-fixture"),
                        {mountPoint, "--videos", QString::number(KVideos), "--photos", "0", "--burst", "0",
                         "--continuous", "0"}),
             0);
    const QStringList cardFiles = FilesBelow(QDir(mountPoint).filePath("DCIM"));
    QCOMPARE(cardFiles.size(), KVideos);
    QCOMPARE(umount2(QFile::encodeName(mountPoint).constData(), 0), 0);

    // The window over the kernel's mount table, as on a machine without a disk daemon.
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    QSharedPointer<DeviceManager> manager(new DeviceManager(new MountTableDiskService, false));
    manager->SetLibraryPath(settings->LibraryPath());
    window = std::make_unique<MainWindow>(manager, nullptr);
    VarneskTest::ShowAsRegisteredUser(*window);
    QTRY_VERIFY_WITH_TIMEOUT(manager->IsMonitoring(), VarneskTest::ScaledMs(20000));

    // The card arrives: its button, then its page with every video once its search is done.
    QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {loop, mountPoint}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->findChildren<SDCardSideMenuButton*>().size(), 1, VarneskTest::ScaledMs(15000));
    SDCardSideMenuButton* button = window->findChildren<SDCardSideMenuButton*>().first();
    QCOMPARE(button->GetTitle(), QString("KV_CAM"));
    QTRY_VERIFY_WITH_TIMEOUT(button->GetEjectAction()->isEnabled(), VarneskTest::ScaledMs(20000));
    CameraView* page = window->findChild<CameraView*>();
    QVERIFY(page);
    QCOMPARE(page->GetCamera().getVolumePath(), mountPoint);
    auto* fresh = page->findChild<CameraMediaListView*>("newFilesView");
    auto* imported = page->findChild<CameraMediaListView*>("importedFilesView");
    QTRY_COMPARE(fresh->ItemCount(), KVideos);
    QCOMPARE(imported->ItemCount(), 0);

    // Import every video; the closing question is left with Escape (the originals stay).
    QStringList questions;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&]() {
        auto* box = qobject_cast<PopUpDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        questions << box->GetDialogTitle().toUpper();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QSignalSpy finished(page, &CameraView::ImportFinished);
    const QStringList earlier = FilesBelow(settings->OriginalsPath());
    page->SelectAll();
    answer.start();
    page->findChild<QPushButton*>("buttonImportSelected")->click();
    QVERIFY(page->IsImportInProgress());
    QVERIFY(finished.wait(VarneskTest::ScaledMs(60000)));
    QTRY_COMPARE(questions, QStringList() << "IMPORT COMPLETE");
    QTRY_COMPARE(imported->ItemCount(), KVideos);
    QCOMPARE(fresh->ItemCount(), 0);

    // The card is as it was; each copy is byte for byte its original and has its row.
    QCOMPARE(FilesBelow(QDir(mountPoint).filePath("DCIM")), cardFiles);
    QStringList copies = FilesBelow(settings->OriginalsPath());
    for (const QString& old : earlier)
        copies.removeAll(old);
    QCOMPARE(copies.size(), KVideos);
    const QString db = QDir(settings->AppDataPath()).filePath("KorvaneOstrelMorvel.db");
    const QStringList rows = Sql(db, "select filepath from movie").split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), earlier.size() + KVideos);
    for (const QString& copy : qAsConst(copies)) {
        const QString original = QDir(mountPoint).filePath("DCIM/100KVCAM/" + QFileInfo(copy).fileName());
        QVERIFY2(cardFiles.contains(original), qPrintable(copy));
        QCOMPARE(VarneskTest::ReadFileBytes(copy), VarneskTest::ReadFileBytes(original));
        QCOMPARE(rows.count(copy), 1);
    }

    // The page at rest holds nothing of the card, so the card unmounts the way a desktop's
    // file manager or a camera watcher unmounts it: not lazily, refused while a file of it is
    // open or mapped. A file the page read last closes once it has been idle; a refusal before
    // then is tried again, and what the process held at the last refusal is the message.
    QString refused;
    bool unmounted = false;
    const auto unmount = [&]() {
        if (unmounted || umount2(QFile::encodeName(mountPoint).constData(), 0) == 0)
            return unmounted = true;
        refused = QString::fromLocal8Bit(strerror(errno)) + "; held: " +
                  VarneskTest::HeldFilesUnder(mountPoint).join(", ");
        return false;
    };
    QPointer<CameraView> gone(page);
    QTRY_VERIFY2_WITH_TIMEOUT(unmount(), qPrintable(refused),
                              VarneskTest::ScaledMs(VideoFilesManager::KIdleCloseMs * 5));
    QTRY_VERIFY_WITH_TIMEOUT(!gone, VarneskTest::ScaledMs(15000));
    QCOMPARE(window->findChildren<SDCardSideMenuButton*>().size(), 0);
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "KORVANE OSTREL MORVEL");
    VideoFilesManager::Instance();
    TestCameraCardImage test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_camera_card_image.moc"
