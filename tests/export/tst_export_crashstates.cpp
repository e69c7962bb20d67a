// The GPS export of a camera video against every state a power cut could leave: the track
// documents and the day's sensor dump are written through a recording mount, and each state
// is read back as a map program and the next export would read it. A document is either not
// there or whole; once the export reported success all three are whole, and the dump is the
// earlier one or the new one, the new one after success.
#include "CameraMp4Fixture.h"
#include "CrashRecorder.h"
#include "CrashStates.h"
#include "SensorDataExporter.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using Varnesk::SensorDataExporter;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::CrashRecorder;
using VarneskTest::CrashStates;
using VarneskTest::SensorFix;
using VarneskTest::SensorRecord;
using VarneskTest::ReadFileBytes;

namespace {

const char KDay[] = "20260101";
const QStringList KDocuments = {"M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"};

// A ride of a few hundred fixes: documents of some tens of kilobytes, written in several
// pieces each.
bool WriteRide(const QString& path)
{
    QList<SensorRecord> records;
    for (int i = 0; i < 300; ++i) {
        SensorFix fix;
        fix.time = 1767225600.0 + i * 0.2;
        fix.latitude = 46.5045701 + i * 0.0000013;
        fix.longitude = 7.4194155 - i * 0.0000021;
        fix.altitude = 1412.37 + i * 0.01;
        fix.speed = 4.5;
        records << SensorRecord::Time(quint32(i * 200)) << SensorRecord::Fix(fix);
    }
    CameraMp4Fixture::Options options;
    options.seconds = 1;
    options.previewCount = 2;
    options.sensorRecords = records;
    QString error;
    if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

// What an XML reader makes of a document: empty when it reads to its end.
QString XmlError(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// The visible names of a folder (hidden ones are the writers' unfinished files).
QStringList VisibleNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestExportCrashStates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCutLeavesWholeDocuments_data();
    void everyCutLeavesWholeDocuments();

private:
    VarneskTest::TestEnvironment m_env;
    QTemporaryDir m_dir;
    QString m_video;
};

void TestExportCrashStates::initTestCase()
{
    QVERIFY(m_env.IsValid());
    QVERIFY(m_dir.isValid());
    m_video = m_dir.filePath("M0010001.MP4");
    QVERIFY(WriteRide(m_video));
}

void TestExportCrashStates::everyCutLeavesWholeDocuments_data()
{
    // The dump of the day goes into a day folder the export makes, or over the dump an
    // earlier export of the same video left there.
    QTest::addColumn<bool>("earlierDump");
    QTest::newRow("new day folder") << false;
    QTest::newRow("earlier dump of the day") << true;
}

void TestExportCrashStates::everyCutLeavesWholeDocuments()
{
    QFETCH(bool, earlierDump);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source");
    QVERIFY(QDir().mkpath(source + "/tracks"));
    QVERIFY(QDir().mkpath(source + "/Logs"));
    const QString dump = QString("Logs/%1/M0010001.log").arg(KDay);
    // The dump an earlier export of the same video left that day.
    const QByteArray earlier = "[\n   [\n      {\n         \"offset_msecs\" : 0\n      }\n   ]\n]\n";
    if (earlierDump) {
        QVERIFY(QDir().mkpath(QFileInfo(QDir(source).filePath(dump)).path()));
        QFile file(QDir(source).filePath(dump));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }

    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));
    const QString mount = recorder.MountPoint();
    {
        SensorDataExporter exporter(nullptr, nullptr);
        QVERIFY(exporter.ExportVideoData(m_video, mount + "/tracks", mount + "/Logs", KDay));
    }
    const int reported = recorder.Mark();
    recorder.Stop();

    QCOMPARE(VisibleNames(source + "/tracks"), KDocuments);
    QMap<QString, QByteArray> written;
    for (const QString& name : KDocuments) {
        written.insert(name, ReadFileBytes(source + "/tracks/" + name));
        QCOMPARE(XmlError(written.value(name)), QString());
    }
    const QByteArray newDump = ReadFileBytes(QDir(source).filePath(dump));
    QVERIFY(!QJsonDocument::fromJson(newDump).isNull());
    QVERIFY(newDump != earlier);

    const CrashStates states(recorder, {300, 1});
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    const QStringList failures = states.CheckAll([&](int i, const QString& folder) -> QString {
        const bool after = states.After(i, reported);
        QStringList problems;
        const QString tracks = folder + "/tracks";
        for (const QString& name : VisibleNames(tracks)) {
            if (!KDocuments.contains(name))
                problems << "a stray file " + name;
        }
        for (const QString& name : KDocuments) {
            if (!QFileInfo::exists(tracks + '/' + name)) {
                if (after)
                    problems << name + " is missing after the export reported success";
                continue;
            }
            const QByteArray bytes = ReadFileBytes(tracks + '/' + name);
            const QString error = XmlError(bytes);
            if (!error.isEmpty())
                problems << QString("%1 (%2 bytes) is rejected by an XML reader: %3").arg(name).arg(bytes.size()).arg(error);
            else if (bytes != written.value(name))
                problems << name + " differs from the exported document";
        }
        const QString dumpPath = QDir(folder).filePath(dump);
        if (QFileInfo::exists(dumpPath)) {
            const QByteArray bytes = ReadFileBytes(dumpPath);
            QJsonParseError error;
            QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError)
                problems << QString("the dump (%1 bytes) is no JSON: %2").arg(bytes.size()).arg(error.errorString());
            else if (bytes != newDump && (!earlierDump || bytes != earlier))
                problems << "the dump is neither the earlier nor the new one";
            else if (after && bytes != newDump)
                problems << "the earlier dump after the export reported success";
        } else if (earlierDump || after) {
            problems << (earlierDump ? "the earlier dump is lost" : "the dump is missing after the export reported success");
        }
        return problems.join("; ");
    });
    const int violations = failures.isEmpty() ? 0 : failures.last().split(' ').first().toInt();
    qInfo("%d states of %d operations, %d violations", states.Count(), states.OperationCount(), violations);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

QTEST_MAIN(TestExportCrashStates)
#include "tst_export_crashstates.moc"
