// A shared highlight of a movie in the export's own format is copied, not re-encoded: cut
// points between key pictures still give exactly the source's pictures (each decoded picture
// bit-identical to ffmpeg's decode of the source at that time), the source's coded pictures,
// a length within one picture as ffprobe and mediainfo read it (AtomicParsley reads the file
// clean) and the source's sound from the first picture on; a source with reordered pictures is
// re-encoded as before.
#include "HighlightExporter.h"
#include "HlTranscodeAnalysisData.h"
#include "MovieFixture.h"
#include "TestEnvironment.h"
#include "VideoUtils.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Varnesk;

namespace {

const int KWidth = 160;
const int KHeight = 96;
const int KRate = 30;
const int KPictureBytes = KWidth * KHeight * 3 / 2;
const int KSoundRate = 48000;

// 6 s of moving picture with a key picture every 30 pictures and no B-pictures (the camera's
// own kind), with a tone that rises over the movie, so that a shifted sound differs.
QStringList CameraLike(bool reordered)
{
    return {"-f", "lavfi", "-i", QString("testsrc2=size=%1x%2:rate=%3:duration=6").arg(KWidth).arg(KHeight).arg(KRate),
            "-f", "lavfi", "-i",
            QString("aevalsrc=0.5*sin(2*PI*(200+100*t)*t)|0.5*sin(2*PI*(300+50*t)*t):s=%1:d=6").arg(KSoundRate),
            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30", "-keyint_min", "30", "-sc_threshold", "0",
            "-bf", reordered ? "2" : "0", "-c:a", "aac", "-b:a", "128k", "-shortest"};
}

QStringList FrameHashes(const QByteArray& frames)
{
    QStringList hashes;
    for (int at = 0; at + KPictureBytes <= frames.size(); at += KPictureBytes)
        hashes << QCryptographicHash::hash(frames.mid(at, KPictureBytes), QCryptographicHash::Md5).toHex();
    return hashes;
}

// The first sound track as ffmpeg decodes it: interleaved 16-bit samples.
QVector<qint16> Samples(const QString& path)
{
    QByteArray output;
    if (VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le",
                                           "-acodec", "pcm_s16le", "-"},
                                &output)
        != 0)
        return {};
    QVector<qint16> samples(output.size() / 2);
    memcpy(samples.data(), output.constData(), size_t(samples.size()) * 2);
    return samples;
}

} // namespace

class TestHighlightCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cutCopiesTheSourcesPictures_data();
    void cutCopiesTheSourcesPictures();

private:
    QString Source(const QString& name, bool reordered);
    // Cuts pictures [first, end) of the source through the exporter's cut.
    QString Cut(const QString& source, const QString& name, int first, int end);

    QTemporaryDir m_dir;
};

void TestHighlightCopy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VideoUtils::Initialize();
}

QString TestHighlightCopy::Source(const QString& name, bool reordered)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path) && !VarneskTest::MakeMovie(path, CameraLike(reordered)))
        return {};
    return path;
}

QString TestHighlightCopy::Cut(const QString& source, const QString& name, int first, int end)
{
    HlTranscodeAnalysisData clip;
    clip.sourcePath = source;
    clip.start = clip.startOriginal = double(first) / KRate;
    clip.end = clip.endOriginal = double(end) / KRate;
    clip.outputPath = m_dir.filePath(name);
    clip.control = std::make_shared<ExportControl>();
    return HighlightExporter::CutHighlight(clip) ? clip.outputPath : QString();
}

void TestHighlightCopy::cutCopiesTheSourcesPictures_data()
{
    QTest::addColumn<bool>("reordered");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");
    // Key pictures at 0, 30, 60 …
    QTest::newRow("between key pictures") << false << 47 << 113;
    QTest::newRow("one after a key picture, one before the next") << false << 61 << 89;
    QTest::newRow("from the movie's start") << false << 0 << 44;
    QTest::newRow("on a key picture") << false << 90 << 120;
    QTest::newRow("to the movie's end") << false << 140 << 180;
    QTest::newRow("one picture") << false << 100 << 101;
    // Reordered pictures are not copied: re-encoded, as exact at both ends as before.
    QTest::newRow("B-pictures, re-encoded") << true << 47 << 113;
}

void TestHighlightCopy::cutCopiesTheSourcesPictures()
{
    QFETCH(bool, reordered);
    QFETCH(int, first);
    QFETCH(int, end);
    const QString source = Source(reordered ? "reordered.mp4" : "camera.mp4", reordered);
    QVERIFY(!source.isEmpty());
    const int reorder = VarneskTest::StreamOfType(VarneskTest::ProbeMovie(source), "video").value("has_b_frames").toInt();
    QCOMPARE(reorder > 0, reordered);
    const QString output = Cut(source, QString("cut-%1-%2-%3.mp4").arg(reordered).arg(first).arg(end), first, end);
    QVERIFY(!output.isEmpty());
    QCOMPARE(VarneskTest::DecodeErrors(output), QByteArray());
    if (reordered) {
        const QByteArray reference = VarneskTest::ReferenceFrames(source);
        const QByteArray cut = VarneskTest::ReferenceFrames(output);
        QCOMPARE(cut.size(), (end - first) * KPictureBytes);
        QVERIFY(VarneskTest::Psnr(cut.left(KPictureBytes), reference.mid(first * KPictureBytes, KPictureBytes)) >= 35);
        QVERIFY(VarneskTest::Psnr(cut.right(KPictureBytes), reference.mid((end - 1) * KPictureBytes, KPictureBytes))
                >= 35);
        QVERIFY(!VarneskTest::PictureHashes(source).contains(VarneskTest::PictureHashes(output).value(1)));
        return;
    }

    // Every shown picture is the source's at that time, the first and the last included.
    const QStringList expected = FrameHashes(VarneskTest::ReferenceFrames(source)).mid(first, end - first);
    QCOMPARE(expected.size(), end - first);
    const QStringList shown = FrameHashes(VarneskTest::ReferenceFrames(output));
    QCOMPARE(shown.size(), expected.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(shown[i] == expected[i], qPrintable(QString("picture %1 (source picture %2)").arg(i).arg(first + i)));

    // The coded pictures are the source's own.
    const QStringList sourcePackets = VarneskTest::PictureHashes(source);
    const QSet<QString> known(sourcePackets.begin(), sourcePackets.end());
    const QStringList packets = VarneskTest::PictureHashes(output);
    QVERIFY(!packets.isEmpty());
    for (const QString& packet : packets)
        QVERIFY2(known.contains(packet), qPrintable(packet));

    // Its length is the clip's, within a picture, in every reader's sense of it.
    const double length = double(end - first) / KRate;
    const QJsonObject probe = VarneskTest::ProbeMovie(output);
    const double tolerance = 1.0 / KRate + 1e-3;
    const double format = VarneskTest::ProbedDuration(probe.value("format").toObject());
    QVERIFY2(std::abs(format - length) <= tolerance, qPrintable(QString("file: %1 s").arg(format)));
    for (const QString type : {"video", "audio"}) {
        const QJsonObject stream = VarneskTest::StreamOfType(probe, type);
        QVERIFY2(!stream.isEmpty(), qPrintable(type));
        const double duration = VarneskTest::ProbedDuration(stream);
        QVERIFY2(std::abs(duration - length) <= tolerance, qPrintable(QString("%1: %2 s").arg(type).arg(duration)));
    }

    // Other readers take the edit lists alike: mediainfo counts the shown pictures and the
    // clip's length, AtomicParsley walks the file's atoms without a complaint.
    QByteArray report;
    QCOMPARE(VarneskTest::RunProcess("mediainfo", {"--Output=JSON", output}, &report), 0);
    const QJsonArray tracks = QJsonDocument::fromJson(report).object().value("media").toObject().value("track").toArray();
    QStringList kinds;
    for (const QJsonValue& track : tracks) {
        const QJsonObject info = track.toObject();
        kinds << info.value("@type").toString();
        const double duration = info.value("Duration").toString().toDouble();
        QVERIFY2(std::abs(duration - length) <= tolerance,
                 qPrintable(QString("mediainfo, %1: %2 s").arg(kinds.last()).arg(duration)));
        if (kinds.last() == "Video")
            QCOMPARE(info.value("FrameCount").toString().toInt(), end - first);
    }
    QCOMPARE(kinds, (QStringList{"General", "Video", "Audio"}));
    QByteArray atoms;
    QCOMPARE(VarneskTest::RunProcess("AtomicParsley", {output, "-T"}, &atoms), 0);
    QVERIFY2(atoms.contains("Atom moov") && atoms.contains("Atom elst") && !atoms.toLower().contains("error"),
             atoms.constData());

    // The sound is the source's from the first picture on: nothing missing, nothing shifted.
    const QVector<qint16> all = Samples(source);
    const QVector<qint16> cut = Samples(output);
    const int from = first * KSoundRate / KRate * 2;
    const int count = (end - first) * KSoundRate / KRate * 2;
    QVERIFY2(cut.size() >= count - KSoundRate / KRate * 2, qPrintable(QString::number(cut.size())));
    // AAC's noise substitution draws from a generator that depends on every frame decoded
    // before, so equal frames need not decode to equal samples: the sound is compared by its
    // signal-to-noise ratio, which a shift by a single sample (about 24 dB for this tone) or a
    // missing frame fails.
    const int compared = std::min<int>(cut.size(), std::min(count, all.size() - from));
    double signal = 0;
    double noise = 0;
    for (int i = 0; i < compared; ++i) {
        signal += double(all[from + i]) * all[from + i];
        noise += (double(cut[i]) - all[from + i]) * (double(cut[i]) - all[from + i]);
    }
    const double snr = noise > 0 ? 10 * std::log10(signal / noise) : 1000;
    QVERIFY2(snr >= 40, qPrintable(QString("sound: %1 dB").arg(snr)));
}

QTEST_GUILESS_MAIN(TestHighlightCopy)

#include "tst_highlightcopy.moc"
