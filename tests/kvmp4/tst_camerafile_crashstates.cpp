// Highlight edits of a camera file against every state a power cut could leave: the file is
// written through a recording mount, and each state a cut could leave is opened again through
// the camera-file manager, as the program would after the cut.
#include "CameraMp4Fixture.h"
#include "CrashRecorder.h"
#include "CrashStates.h"
#include "KVTag.h"
#include "TestEnvironment.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Varnesk::VideoFilesManager;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::CrashRecorder;
using VarneskTest::CrashStates;
using VarneskTest::ReadFileBytes;

namespace {

const char KCameraFile[] = "DCIM/100KVCAM/GX010001.MP4";

enum class Edit { Add, Trim, Delete };

} // namespace

class TestCameraFileCrashStates : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void everyCutLeavesTheOldOrTheNewTable_data();
    void everyCutLeavesTheOldOrTheNewTable();
};

void TestCameraFileCrashStates::cleanup()
{
    VideoFilesManager::Release();
}

void TestCameraFileCrashStates::everyCutLeavesTheOldOrTheNewTable_data()
{
    QTest::addColumn<int>("edit");
    QTest::newRow("add") << int(Edit::Add);
    QTest::newRow("trim") << int(Edit::Trim);
    QTest::newRow("delete") << int(Edit::Delete);
}

void TestCameraFileCrashStates::everyCutLeavesTheOldOrTheNewTable()
{
    QFETCH(int, edit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source");
    const QString original = QDir(source).filePath(KCameraFile);
    QVERIFY(QDir().mkpath(QFileInfo(original).path()));
    // Each record's first bytes (id, type, times) cross a sector boundary, where a cut write
    // tears them, as in a camera's files with eight preview pictures.
    CameraMp4Fixture::Options options;
    options.previewCount = 8;
    CameraMp4Fixture::Layout layout;
    QString error;
    QVERIFY2(CameraMp4Fixture::WriteWithRecordsAt(original, options, 492, &layout, &error), qPrintable(error));
    QVERIFY2(layout.highlightTableOffset % 512 > 512 - 30, qPrintable(QString::number(layout.highlightTableOffset)));
    const QByteArray before = ReadFileBytes(original);

    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));
    const QString path = QDir(recorder.MountPoint()).filePath(KCameraFile);
    VideoFilesManager* manager = VideoFilesManager::Instance();
    QVector<KVTag> tags;
    QVERIFY(manager->GetHighlights(path, tags));
    QVERIFY(tags.size() >= 2);
    bool done = false;
    switch (Edit(edit)) {
    case Edit::Add: {
        KVTag created;
        done = manager->CreateManualHighlight(path, 1.0f, created);
        break;
    }
    case Edit::Trim: {
        KVTag trimmed = tags.last();
        trimmed.end = trimmed.start + 0.5f;
        done = manager->UpdateHighlight(path, trimmed);
        break;
    }
    case Edit::Delete:
        done = manager->DeleteHighlight(path, tags.last());
        break;
    }
    QVERIFY(done);
    const int reported = recorder.Mark();
    VideoFilesManager::Release();
    recorder.Stop();
    const QByteArray after = ReadFileBytes(original);
    QVERIFY(after != before);

    const CrashStates states(recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    const qint64 tableBegin = layout.highlightTableOffset - 4; // the length word, then the table
    const int tableSize = 4 + 262144;
    const QByteArray oldTable = before.mid(tableBegin, tableSize);
    const QByteArray newTable = after.mid(tableBegin, tableSize);
    const QByteArray outside = CameraMp4Fixture::OutsideHighlightTable(before, layout);
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        const QString file = QDir(folder).filePath(KCameraFile);
        // The program opens the file again after the cut, as it does at its next start.
        QVector<KVTag> read;
        const bool opened = VideoFilesManager::Instance()->GetHighlights(file, read);
        VideoFilesManager::Release();
        if (!opened)
            return "the file does not open";
        const QByteArray bytes = ReadFileBytes(file);
        if (bytes.size() != before.size() || CameraMp4Fixture::OutsideHighlightTable(bytes, layout) != outside)
            return "bytes outside the highlight table changed";
        const QByteArray table = bytes.mid(tableBegin, tableSize);
        if (states.After(i, reported) && table != newTable)
            return table == oldTable ? "the edit reported done is lost" : "a torn table after the edit was done";
        if (table != oldTable && table != newTable)
            return "a table that is neither the old nor the new one";
        return QString();
    });
    qInfo("%d states, %d violations", states.Count(), failures.isEmpty() ? 0 : failures.last().split(' ').first().toInt());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

QTEST_MAIN(TestCameraFileCrashStates)
#include "tst_camerafile_crashstates.moc"
