// The highlight export against every state a power cut could leave (CrashStates.h): the cuts
// are written through a recording mount into a dated folder the export makes, and in each state
// every cut is absent or the whole movie, probed and decoded by ffmpeg.
#include "CrashRecorder.h"
#include "CrashStates.h"
#include "HighlightExporter.h"
#include "HighlightTestMedia.h"
#include "FolderDialogAnswerer.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "ProgressDialog.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::CrashRecorder;
using VarneskTest::CrashStates;

namespace {

const quint32 KDec2024 = 3815856000u; // 2024-12-01T00:00:00Z in seconds since 1904
const char KMovie[] = "KV_0501.MP4";

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Folders(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Why the movie at `path` is not a whole cut of `seconds`; empty when it is.
QString CutFault(const QString& path, double seconds)
{
    const QJsonObject video = VarneskTest::StreamOfType(VarneskTest::ProbeMovie(path), "video");
    if (video.isEmpty())
        return "no picture";
    const double duration = VarneskTest::ProbedDuration(video);
    if (std::abs(duration - seconds) > 0.1 + 1e-6)
        return QString("lasts %1 s instead of %2 s").arg(duration).arg(seconds);
    const QByteArray errors = VarneskTest::DecodeErrors(path);
    return errors.isEmpty() ? QString() : QString::fromUtf8(errors.left(200));
}

} // namespace

class TestHighlightExportCrashStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCutIsAbsentOrWhole();

private:
    std::unique_ptr<LogCapture> m_log;
    VarneskTest::HighlightTestMedia m_media;
};

void TestHighlightExportCrashStates::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    // The folder dialog starts in the library's export folder, as it does once the library is made.
    QVERIFY(QDir().mkpath(OstrelMorvelSettings::Current()->HighlightsExportPath()));
    QVERIFY(m_media.SetFolder(QDir(OstrelMorvelSettings::Current()->OriginalsPath()).filePath("2024-12-02 10-00-00")));
    m_media.Write(KMovie, KDec2024, {});
}

void TestHighlightExportCrashStates::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

void TestHighlightExportCrashStates::everyCutIsAbsentOrWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source");
    // The chosen folder is there before; the export makes its dated folder inside.
    QVERIFY(QDir().mkpath(source + "/Clips"));
    CrashRecorder recorder(source, dir.filePath("mount"), dir.filePath("work"));
    if (!recorder.IsMounted())
        QSKIP(qPrintable(recorder.Problem()));

    // Three highlights of the camera video, as the highlight pages hand them over.
    const QList<QPair<double, double>> spans{{1.0, 3.0}, {3.5, 5.0}, {6.0, 8.5}};
    QList<HlTranscodeAnalysisData> items;
    for (const auto& span : spans) {
        HlTranscodeAnalysisData item;
        item.sourcePath = m_media.Path(KMovie);
        item.start = item.startOriginal = span.first;
        item.end = item.endOriginal = span.second;
        items << item;
    }
    int done = 0;
    {
        HighlightExporter exporter(nullptr);
        {
            VarneskTest::FolderDialogAnswerer answerer(recorder.MountPoint() + "/Clips");
            exporter.ShareHighlights(items);
            QVERIFY(answerer.Answered());
        }
        QVERIFY(exporter.IsWorkInProgress());
        // The dialog shows the end once the exporter has counted every cut.
        ProgressDialog* dialog = exporter.GetProgressDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([dialog]() { return dialog->IsFinishedState(); }, VarneskTest::ScaledMs(60000)));
        done = recorder.Mark();
        QCOMPARE(dialog->GetStatusText(), QString("Exporting 3/3"));
    }
    recorder.Stop();

    // The cuts as the export left them: whole.
    const QStringList dated = Folders(source + "/Clips");
    QCOMPARE(dated.size(), 1);
    const QString folder = "Clips/" + dated.first();
    QStringList names;
    QList<QByteArray> wholes;
    for (int n = 0; n < items.size(); ++n) {
        names << QString("%1/KV_0501_HL%2.mp4").arg(folder).arg(n + 1);
        QCOMPARE(QFileInfo(items.at(n).outputPath).fileName(), QFileInfo(names.last()).fileName());
        const QString path = source + '/' + names.last();
        QCOMPARE(CutFault(path, spans.at(n).second - spans.at(n).first), QString());
        wholes << Contents(path);
    }

    const CrashStates states(recorder);
    QVERIFY2(states.IsValid(), qPrintable(states.Error()));
    // Each distinct content of a cut is probed and decoded once.
    QMap<QByteArray, QString> decoded;
    int partial = 0;
    const QStringList failures = states.CheckAll([&](int i, const QString& state) -> QString {
        QStringList faults;
        int present = 0;
        for (int n = 0; n < names.size(); ++n) {
            const QString path = state + '/' + names.at(n);
            if (!QFileInfo::exists(path)) {
                if (states.After(i, done))
                    faults << names.at(n) + " is missing after the export finished";
                continue;
            }
            ++present;
            const QByteArray content = Contents(path);
            const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha1);
            if (!decoded.contains(hash))
                decoded.insert(hash, CutFault(path, spans.at(n).second - spans.at(n).first));
            if (!decoded.value(hash).isEmpty())
                faults << names.at(n) + ": " + decoded.value(hash);
            else if (content != wholes.at(n))
                faults << QString("%1: %2 bytes that are not the cut").arg(names.at(n)).arg(content.size());
        }
        if (present > 0 && present < names.size())
            ++partial;
        return faults.join("; ");
    });
    qInfo("highlight export: %d states of %d operations, %d violations", states.Count(), states.OperationCount(),
          failures.isEmpty() ? 0 : failures.last().section(' ', 0, 0).toInt());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    // Each cut takes its name on its own: a cut can leave some of them in place.
    QVERIFY2(partial > 0, "no state holds some of the cuts but not all");
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestHighlightExportCrashStates test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_highlightexport_crashstates.moc"
