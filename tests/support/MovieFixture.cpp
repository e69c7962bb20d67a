/*
 * Makes test movies with ffmpeg and measures them with ffmpeg and ffprobe. MakeMovie either runs
 * ffmpeg straight into the output path or copies the result out of a cache folder whose entries
 * are named by a hash of the arguments. The inspection functions each start a tool on the file and
 * turn its text, JSON or raw output into values. ProbeMovie's report is passed on to StreamOfType,
 * CodecNames and ProbedDuration, which start no process of their own.
 */
#include "MovieFixture.h"

#include "TestEnvironment.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VarneskTest {

namespace {

const char KCacheVariable[] = "VARNESK_TEST_MEDIA_CACHE";

// Without -nostdin ffmpeg could read the test's input as key presses, and without -y it would not
// overwrite an existing output file.
QStringList FfmpegCommand(const QStringList& ffmpegArguments, const QString& outputPath)
{
    return QStringList{"-nostdin", "-hide_banner", "-v", "error", "-y"} + ffmpegArguments + QStringList{outputPath};
}

QString CacheFolder()
{
    // Settled on the first call and kept for the life of the process, so a later change of the
    // variable has no effect here. The temporary folder is static as well, since its destructor
    // deletes the media.
    static const QString folder = [] {
        const QString shared = qEnvironmentVariable(KCacheVariable);
        if (!shared.isEmpty() && QDir().mkpath(shared))
            return shared;
        static QTemporaryDir own;
        return own.isValid() ? own.path() : QString();
    }();
    return folder;
}

} // namespace

// Looks for the exact sequence -f lavfi -i: in {"-f", "lavfi", "-i", "testsrc"} the -i at index 2
// has both words before it. An option placed between lavfi and -i makes the answer false, which
// merely costs MakeMovie the cache.
bool MadeOfLavfiSourcesOnly(const QStringList& ffmpegArguments)
{
    for (int i = 0; i < ffmpegArguments.size(); ++i) {
        if (ffmpegArguments.at(i) == "-i" && (i < 2 || ffmpegArguments.at(i - 2) != "-f"
                                              || ffmpegArguments.at(i - 1) != "lavfi"))
            return false;
        // A file named anywhere else (a filter's movie source, an attachment) may change.
        if (ffmpegArguments.at(i).contains('/') && QFileInfo::exists(ffmpegArguments.at(i)))
            return false;
    }
    return true;
}

QString CachedFfmpegOutput(const QStringList& ffmpegArguments, const QString& outputName, QString* error)
{
    const QString cache = CacheFolder();
    if (cache.isEmpty()) {
        if (error)
            *error = "no folder for generated media";
        return {};
    }
    // The separators are control characters, so {"a b"} and {"a", "b"} get different keys. The
    // output name is part of the key because ffmpeg picks the format by its suffix. Twenty hex
    // digits keep 80 bits of the hash.
    const QByteArray key = QCryptographicHash::hash((ffmpegArguments.join('\x1f') + '\x1e' + outputName).toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(20);
    const QString entry = QDir(cache).filePath(QString::fromLatin1(key));
    if (QFileInfo(entry).isDir())
        return entry;
    // Made aside, then renamed into place: a folder that is there is complete.
    static std::atomic<int> serial{0};
    // The process id keeps parallel test processes apart, the serial number the threads and calls
    // within one. Anything an earlier process with the same id left there is removed first.
    const QString aside = entry + QString(".making-%1-%2").arg(QCoreApplication::applicationPid()).arg(serial++);
    QDir(aside).removeRecursively();
    if (!QDir().mkpath(aside)
        || RunProcess("ffmpeg", FfmpegCommand(ffmpegArguments, QDir(aside).filePath(outputName)), nullptr, 120000) != 0) {
        QDir(aside).removeRecursively();
        if (error)
            *error = "ffmpeg failed: " + ffmpegArguments.join(' ');
        return {};
    }
    if (!QDir().rename(aside, entry))
        QDir(aside).removeRecursively(); // another process made the same entry meanwhile
    // Looks at the folder itself instead of the rename's result: losing the race to another
    // process still yields a complete entry.
    return QFileInfo(entry).isDir() ? entry : QString();
}

// Goes through the cache only when the variable is set and the arguments alone decide the output.
// Otherwise ffmpeg writes directly to outputPath.
bool MakeMovie(const QString& outputPath, const QStringList& ffmpegArguments)
{
    if (qEnvironmentVariableIsEmpty(KCacheVariable) || !MadeOfLavfiSourcesOnly(ffmpegArguments))
        return RunProcess("ffmpeg", FfmpegCommand(ffmpegArguments, outputPath)) == 0;
    const QString suffix = QFileInfo(outputPath).suffix();
    // A fixed base name lets calls with different output paths share an entry, as long as
    // arguments and suffix agree.
    const QString name = suffix.isEmpty() ? QString("movie") : "movie." + suffix;
    const QString entry = CachedFfmpegOutput(ffmpegArguments, name);
    if (entry.isEmpty())
        return false;
    // QFile::copy does not overwrite, so an older file has to go first.
    QFile::remove(outputPath);
    return QFile::copy(QDir(entry).filePath(name), outputPath);
}

QJsonObject ProbeMovie(const QString& path)
{
    QByteArray output;
    const QStringList arguments = {"-v", "error", "-show_format", "-show_streams", "-of", "json", path};
    if (RunProcess("ffprobe", arguments, &output) != 0)
        return {};
    return QJsonDocument::fromJson(output).object();
}

QJsonObject StreamOfType(const QJsonObject& probe, const QString& type)
{
    for (const QJsonValue& value : probe.value("streams").toArray()) {
        if (value.toObject().value("codec_type").toString() == type)
            return value.toObject();
    }
    return {};
}

QStringList CodecNames(const QJsonObject& probe)
{
    QStringList names;
    for (const QJsonValue& value : probe.value("streams").toArray())
        names << value.toObject().value("codec_name").toString();
    return names;
}

double ProbedDuration(const QJsonObject& object)
{
    // ffprobe writes durations as JSON strings, hence the detour over toString(). A missing
    // duration gives 0.
    return object.value("duration").toString().toDouble();
}

// The null output writes no media, so the merged channels hold only messages. A failure without
// any message still gets a text, as an empty result stands for success.
QByteArray DecodeErrors(const QString& path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    if (!process.waitForFinished(VarneskTest::ScaledMs(120000)))
        return "ffmpeg did not finish";
    const QByteArray output = process.readAll();
    if (process.exitCode() != 0 && output.isEmpty())
        return "ffmpeg failed";
    return output;
}

QStringList PictureHashes(const QString& path)
{
    QByteArray output;
    // With -c copy the packets are hashed as stored, without decoding, so equal hashes mean that
    // the picture data was carried over unchanged.
    RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"},
               &output);
    QStringList hashes;
    for (const QByteArray& line : output.split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        // Header lines start with '#'; in the others the hash is the last of the comma-separated
        // fields.
        hashes << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return hashes;
}

QPair<qint64, qint64> PacketBytes(const QString& path, double from, double to)
{
    QByteArray output;
    if (RunProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,pos,size",
                               "-of", "csv=p=0", path},
                   &output)
        != 0)
        return {};
    qint64 first = -1;
    qint64 end = 0;
    for (const QByteArray& line : output.split('\n')) {
        // pts_time,size,pos
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 3)
            continue;
        const double pts = fields[0].toDouble();
        const qint64 size = fields[1].toLongLong();
        const qint64 pos = fields[2].toLongLong();
        if (pts < from || pts >= to || pos < 0)
            continue;
        // Packets may lie in the file in another order than they are shown, so both ends are
        // tracked as minimum and maximum. Packets at 4000 (200 bytes) and 1000 (500 bytes) give
        // (1000, 4200).
        first = first < 0 ? pos : std::min(first, pos);
        end = std::max(end, pos + size);
    }
    return first < 0 ? QPair<qint64, qint64>() : qMakePair(first, end);
}

QString SoundFilterLog(const QString& path, const QString& filter)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // No "-v error" here: measuring filters such as astats report at the info level, which it
    // would silence.
    process.start("ffmpeg", {"-nostdin", "-hide_banner", "-i", path, "-map", "0:a:0", "-af", filter, "-f", "null", "-"});
    process.waitForFinished(VarneskTest::ScaledMs(60000));
    return QString::fromUtf8(process.readAll());
}

double RmsLevel(const QString& path, double from, double to)
{
    // Trims to the time span first, then reduces the sound to its first channel, so the overall
    // figure of astats is that channel's level.
    const QString filter = QString("atrim=start=%1:end=%2,pan=mono|c0=c0,astats=metadata=0").arg(from).arg(to);
    QRegularExpressionMatchIterator it =
        QRegularExpression("RMS level dB: (-?[0-9.inf]+)").globalMatch(SoundFilterLog(path, filter));
    double level = -1000;
    while (it.hasNext())
        level = it.next().captured(1).toDouble(); // the last one is the overall figure
    return level;
}

int CountFrames(const QString& path)
{
    QByteArray output;
    if (RunProcess("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=nb_read_frames", "-of", "csv=p=0", path},
                   &output)
        != 0)
        return 0;
    return output.trimmed().toInt();
}

QByteArray ReferenceFrames(const QString& path)
{
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the frame rate,
    // which would shift the picture numbers.
    QByteArray output;
    if (RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                              "-pix_fmt", "yuv420p", "-f", "rawvideo", "-"},
                   &output)
        != 0)
        return {};
    return output;
}

double Psnr(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i) {
        const double d = double(uchar(a[i])) - double(uchar(b[i]));
        sum += d * d;
    }
    // Identical data would divide by zero below. Otherwise the mean squared difference is set
    // against the peak of 255: with every byte off by 5 the mean is 25, and 10 * log10(65025 / 25)
    // is about 34.15 dB.
    if (sum == 0)
        return 1000;
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

} // namespace VarneskTest
