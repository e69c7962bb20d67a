/*
 * Checks the index, tag and preview readers, the highlight edits and the inspection program
 * against generated camera files: the fixture's options say what a file holds, and its layout says
 * where. A test writes its file into a temporary folder, runs the code on it and compares the
 * answers with those two. Edits go through EditTable, which opens, changes and writes the file
 * anew for each edit. ReadInUse then reads with a manager of its own, so the results come from the
 * disk and not from an earlier manager's memory. An edited file is also put through ffprobe and
 * ffmpeg, so both must be on the path.
 */
#include "CameraMp4Fixture.h"
#include "KVMoviHeader.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "LogCapture.h"
#include "Mp4Reader.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ReadFileBytes;

namespace {


// Everything a tool prints, standard error included.
QByteArray RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False also when the program cannot be started. The text returned is not empty, so a caller
    // that expects silence fails instead of taking a missing tool for a good result. exitCode
    // keeps the value the caller gave it.
    if (!process.waitForFinished(VarneskTest::ScaledMs(60000)))
        return "(did not finish)";
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAll();
}

// One edit the way the file manager makes it: open, change the table, write it back.
bool EditTable(const QString& path, const std::function<bool(KVTagsManager&)>& change)
{
    // Edits need "r+", since a manager opened with "r" refuses to write. The index is declared
    // before the tags made from it, so it is destroyed after them.
    KVMp4IndexManager index(path, "r+");
    KVTagsManager tags;
    if (!index.Initialize() || !tags.Initialize(&index) || !change(tags))
        return false;
    // Up to here the change lives in tags alone. GetHighlights hands out the index's own table
    // buffer, Save puts the changed records into it, and WriteHighlights writes that buffer to the
    // file. Without Save the old table would be written back.
    uchar* buffer = nullptr;
    uint length = 0;
    if (!index.GetHighlights(&buffer, &length))
        return false;
    tags.Save(buffer);
    return index.WriteHighlights();
}

// Lists the records in use, in slot order. An empty list can mean an empty table or a file that
// could not be read, so callers should check the size before they index into it.
QList<CameraHighlight> ReadInUse(const QString& path)
{
    QList<CameraHighlight> found;
    KVMp4IndexManager index(path, "r");
    KVTagsManager tags;
    if (!index.Initialize() || !tags.Initialize(&index))
        return found;
    // Goes through the whole table instead of stopping at the first empty slot: records in use can
    // follow a hole.
    for (ushort slot = 0; slot < KV_MAX_HIHGLIGHTS_COUNT; ++slot) {
        KVTag tag;
        if (!tags.GetTag(slot, &tag))
            continue;
        CameraHighlight highlight;
        highlight.slot = slot;
        tag.UniqueId(highlight.id);
        highlight.type = tag.type;
        highlight.time = tag.time;
        highlight.start = tag.start;
        highlight.end = tag.end;
        found << highlight;
    }
    return found;
}

} // namespace

class TestCameraFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void readsEveryShape_data();
    void readsEveryShape();
    void editsChangeOnlyTheTable_data();
    void editsChangeOnlyTheTable();
    void inspectionTool();

private:
    // QTest runs init before each test function and each data row. The reset there deletes the
    // previous folder with its files, so the rows can share the name camera.mp4.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestCameraFiles::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestCameraFiles::readsEveryShape_data()
{
    QTest::addColumn<bool>("inKVMD");
    QTest::addColumn<int>("sensorVersion");
    QTest::addColumn<bool>("previews");
    QTest::addColumn<bool>("moovFirst");
    QTest::newRow("KVMD, sensor v0") << true << 0 << true << false;
    QTest::newRow("KVMD, sensor v1") << true << 1 << true << false;
    QTest::newRow("KVMD, sensor v2") << true << 2 << true << false;
    QTest::newRow("udta, sensor v2, moov first") << false << 2 << true << true;
    QTest::newRow("udta, no previews") << false << 1 << false << false;
}

// Reads one generated file through the index, the tags and the preview reader, and compares each
// answer with the options or the layout. The rows vary where the maker atoms lie, the sensor
// version, the preview track and the position of moov.
void TestCameraFiles::readsEveryShape()
{
    QFETCH(bool, inKVMD);
    QFETCH(int, sensorVersion);
    QFETCH(bool, previews);
    QFETCH(bool, moovFirst);
    CameraMp4Fixture::Options options;
    options.placement = inKVMD ? CameraMp4Fixture::Placement::InsideKVMD : CameraMp4Fixture::Placement::DirectlyInUdta;
    options.sensorVersion = sensorVersion;
    options.previewTrack = previews;
    options.moovFirst = moovFirst;
    options.videoMode = "time_lapse";
    const QString path = m_dir->filePath("camera.mp4");
    CameraMp4Fixture::Layout layout;
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, options, &layout, &error), qPrintable(error));

    KVMp4IndexManager index(path, "r+");
    QVERIFY(index.Initialize());
    QVERIFY(index.IsKVFile());
    QUuid id;
    QVERIFY(index.GetFileId(&id));
    QCOMPARE(id, options.fileId);
    VideoData videoData;
    QVERIFY(index.GetVideoData(videoData));
    QCOMPARE(videoData.ModeName(), QString("time_lapse"));
    QVERIFY(index.GetMovieHeader());
    // The getter gives Unix seconds, not the count from 1904 that an mvhd box stores, and the
    // duration comes in milliseconds: 2000 is two seconds.
    QCOMPARE(index.GetMovieHeader()->GetCreationTime(), qint64(1704067200));
    QCOMPARE(index.GetMovieHeader()->GetDuration(), 2000u);

    KVTagsManager tags;
    QVERIFY(tags.Initialize(&index));
    int inUse = 0;
    for (const CameraHighlight& expected : options.highlights) {
        KVTag tag;
        // An empty slot must answer false, so the holes are checked as well as the records.
        QCOMPARE(tags.GetTag(ushort(expected.slot), &tag), expected.InUse());
        if (!expected.InUse())
            continue;
        ++inUse;
        QUuid tagId;
        tag.UniqueId(tagId);
        QCOMPARE(tagId, expected.id);
        QCOMPARE(quint16(tag.type), expected.type);
        QCOMPARE(float(tag.time), expected.time);
        QCOMPARE(float(tag.start), expected.start);
        QCOMPARE(float(tag.end), expected.end);
        // A KVTag in memory has the layout of the 1024-byte record, so this also covers the bytes
        // that the field checks above do not look at.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&tag), 1024), CameraMp4Fixture::HighlightRecord(expected));
    }
    QCOMPARE(tags.GetCount(), inUse);

    uchar* sensor = nullptr;
    uint sensorSize = 0;
    QVERIFY(index.GetActionData(&sensor, &sensorSize));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sensor), int(sensorSize)), layout.actionBuffer);
    // GetActionData allocates the buffer with new[] and leaves it to the caller.
    delete[] sensor;

    Mp4Reader reader(path);
    QVERIFY(reader.Initialize());
    QCOMPARE(reader.PreviewCount(), previews ? options.previewCount : 0);
    for (int i = 0; i < reader.PreviewCount(); ++i) {
        QImage expected;
        QVERIFY(expected.loadFromData(layout.previewJpegs[i], "JPG"));
        // The position is a fraction of the preview track, from 0 for the first picture to 1 for
        // the last: with six previews, picture 2 is asked for at 2/5 = 0.4. The division needs at
        // least two previews.
        const QImage image = reader.ReadJpegFrame(double(i) / (reader.PreviewCount() - 1));
        QVERIFY(!image.isNull());
        QCOMPARE(image, expected);
    }
    if (!previews)
        QVERIFY(reader.ReadJpegFrame(0.5).isNull());
}

void TestCameraFiles::editsChangeOnlyTheTable_data()
{
    QTest::addColumn<bool>("inKVMD");
    QTest::addColumn<bool>("moovFirst");
    QTest::newRow("KVMD, moov last") << true << false;
    QTest::newRow("udta, moov first") << false << true;
}

// Makes an add, an update and a delete, each with managers of its own, then checks the result
// three ways: the records read back, a byte-by-byte comparison with the original, and the opinion
// of ffprobe and ffmpeg.
void TestCameraFiles::editsChangeOnlyTheTable()
{
    QFETCH(bool, inKVMD);
    QFETCH(bool, moovFirst);
    CameraMp4Fixture::Options options;
    options.placement = inKVMD ? CameraMp4Fixture::Placement::InsideKVMD : CameraMp4Fixture::Placement::DirectlyInUdta;
    options.moovFirst = moovFirst;
    const QString path = m_dir->filePath("camera.mp4");
    CameraMp4Fixture::Layout layout;
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, options, &layout, &error), qPrintable(error));
    const QByteArray original = ReadFileBytes(path);

    const QList<CameraHighlight> defaults = CameraMp4Fixture::DefaultHighlights();
    KVTag added(true);
    added.type = HTManual;
    added.time = 0.9f;
    added.start = 0.8f;
    added.end = 1.9f;
    QVERIFY(EditTable(path, [&](KVTagsManager& tags) { return tags.AddTag(added); }));
    QVERIFY(EditTable(path, [&](KVTagsManager& tags) {
        KVTag tag;
        // raw points into this array, so the array has to outlive both calls that use it.
        const QByteArray id = defaults[0].id.toRfc4122();
        const uchar* raw = reinterpret_cast<const uchar*>(id.constData());
        if (!tags.GetTag(raw, &tag))
            return false;
        tag.start = 0.25f;
        tag.end = 1.75f;
        return tags.UpdateTag(raw, tag);
    }));
    QVERIFY(EditTable(path, [&](KVTagsManager& tags) {
        const QByteArray id = defaults[1].id.toRfc4122();
        return tags.DeleteTag(reinterpret_cast<const uchar*>(id.constData()));
    }));

    // The highlights read back as edited: the added record fills the hole at slot 2.
    const QList<CameraHighlight> found = ReadInUse(path);
    // Three records, plus the one added, less the one deleted. The list is in slot order, so the
    // record in slot 2 comes between the first default and the third.
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[0].id, defaults[0].id);
    QCOMPARE(float(found[0].start), 0.25f);
    QCOMPARE(float(found[0].end), 1.75f);
    QUuid addedId;
    added.UniqueId(addedId);
    QCOMPARE(found[1].slot, 2);
    QCOMPARE(found[1].id, addedId);
    QCOMPARE(found[2].id, defaults[2].id);

    // Every byte outside the table is the camera's own.
    const QByteArray edited = ReadFileBytes(path);
    QCOMPARE(edited.size(), original.size());
    const qint64 tableStart = layout.highlightTableOffset;
    // 262144 bytes are 256 records of 1024 bytes. The table's length word lies before tableStart,
    // so a changed length would fail here too.
    const qint64 tableEnd = tableStart + 262144;
    QVERIFY(tableStart > 0);
    int changed = 0;
    for (int i = 0; i < edited.size(); ++i) {
        if (edited[i] == original[i])
            continue;
        ++changed;
        QVERIFY2(i >= tableStart && i < tableEnd, qPrintable(QString("byte %1 changed outside the table").arg(i)));
    }
    // Without this the loop would also pass if no edit had reached the file.
    QVERIFY(changed > 0);

    // At this log level the tools print errors only, so no output means no complaint. The ffmpeg
    // run decodes the streams and discards the result; -nostdin keeps it from reading the test's
    // input.
    QCOMPARE(QString::fromUtf8(RunTool("ffprobe", {"-v", "error", path})), QString());
    QCOMPARE(QString::fromUtf8(RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"})),
             QString());
}

void TestCameraFiles::inspectionTool()
{
    const QString tool = VarneskTest::TestEnvironment::BinPath("kvmp4-inspect");
    QVERIFY2(QFile::exists(tool), qPrintable(tool));
    const QString path = m_dir->filePath("camera.mp4");
    CameraMp4Fixture::Layout layout;
    QString error;
    QVERIFY2(CameraMp4Fixture::Write(path, CameraMp4Fixture::Options(), &layout, &error), qPrintable(error));

    // Parses standard output alone, so log lines on standard error cannot spoil the JSON. If the
    // tool fails, the object is empty and its numbers read as 0.
    auto inspect = [&]() {
        QProcess process;
        process.start(tool, {path});
        process.waitForFinished(VarneskTest::ScaledMs(30000));
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    };
    QJsonObject info = inspect();
    QCOMPARE(info["highlightCount"].toInt(), 3);
    QCOMPARE(info["previewCount"].toInt(), 6);
    QCOMPARE(info["previewsDecoded"].toInt(), 6);
    QCOMPARE(info["sensorBufferSize"].toInt(), layout.actionBuffer.size());
    QVERIFY(info["atoms"].toObject()["KVMD"].toBool());
    QCOMPARE(info["highlights"].toArray()[1].toObject()["type"].toInt(), 4);

    int code = -1;
    const QByteArray added = RunTool(tool, {"add", path, "0.2", "0.6"}, &code);
    QCOMPARE(code, 0);
    // RunTool mixes standard error into the output, so the JSON is taken from the first brace on.
    const QString addedId = QJsonDocument::fromJson(added.mid(added.indexOf('{'))).object()["id"].toString();
    QVERIFY(!QUuid(addedId).isNull());
    QCOMPARE(inspect()["highlightCount"].toInt(), 4);
    RunTool(tool, {"update", path, addedId, "0.3", "0.9"}, &code);
    QCOMPARE(code, 0);
    const QJsonArray highlights = inspect()["highlights"].toArray();
    QCOMPARE(highlights[2].toObject()["id"].toString(), addedId);
    // The time is stored as a 32-bit float, and 0.9f widened to double is about 0.89999998. A
    // comparison with 0.9 would fail.
    QCOMPARE(highlights[2].toObject()["end"].toDouble(), double(0.9f));
    RunTool(tool, {"delete", path, addedId}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(inspect()["highlightCount"].toInt(), 3);
    // The record is already gone, so the same delete must now report failure.
    RunTool(tool, {"delete", path, addedId}, &code);
    QCOMPARE(code, 1);
}

int main(int argc, char* argv[])
{
    // Built before the application object and so destroyed after it.
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    TestCameraFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_camerafiles.moc"
