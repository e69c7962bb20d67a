#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QStringList>

namespace VarneskTest {

// Writes a movie with the ffmpeg command-line tool: the arguments are the inputs and
// output options, the output path comes last. True when ffmpeg succeeded. A movie made of
// lavfi sources only is taken from the media cache (CachedFfmpegOutput) when there is one.
bool MakeMovie(const QString& outputPath, const QStringList& ffmpegArguments);

// Generated media shared by the test processes of a run: with VARNESK_TEST_MEDIA_CACHE naming a
// folder (CTest sets one in the build folder), ffmpeg runs once for the same arguments and
// output name, and every later call gets the folder that holds its output (outputName there;
// it may be a numbered pattern such as "frame%03d.jpg"). Entries appear whole or not at all,
// so parallel tests may ask at once. Without the variable the cache is a temporary folder of
// this process. Empty, with *error set, when ffmpeg fails.
QString CachedFfmpegOutput(const QStringList& ffmpegArguments, const QString& outputName, QString* error = nullptr);
// True when an ffmpeg call reads lavfi sources only, so that its output depends on its
// arguments alone.
bool MadeOfLavfiSourcesOnly(const QStringList& ffmpegArguments);

// What ffprobe reports of a file ("format" and "streams"); empty when it fails.
QJsonObject ProbeMovie(const QString& path);

// The first stream of this type ("video", "audio") in ProbeMovie's report; empty when none.
QJsonObject StreamOfType(const QJsonObject& probe, const QString& type);
// The codec names of the report's streams, in stream order.
QStringList CodecNames(const QJsonObject& probe);
// The "duration" of a stream or of the format in ProbeMovie's report, in seconds.
double ProbedDuration(const QJsonObject& object);
// What ffmpeg prints when it decodes the whole file with -v error: empty for a clean file.
QByteArray DecodeErrors(const QString& path);
// The payload hashes of the file's picture packets (first video stream), in file order.
QStringList PictureHashes(const QString& path);
// The bytes of the file that hold the first video stream's packets from `from` to `to` seconds
// (presentation time; `to` not included): the first packet's position and the end of the last
// one. A read of those seconds has to read them, however the encoder spread its bits. (0, 0)
// when ffprobe fails or finds none.
QPair<qint64, qint64> PacketBytes(const QString& path, double from, double to);
// What ffmpeg prints when it runs this audio filter over the file's first sound track.
QString SoundFilterLog(const QString& path, const QString& filter);
// The RMS level in dB of the first channel of the file's sound between two times; -1000
// when ffmpeg measures none.
double RmsLevel(const QString& path, double from, double to);

// The number of pictures ffprobe decodes from the first video stream; 0 when it fails.
int CountFrames(const QString& path);
// Every picture of the first video stream as ffmpeg decodes it, raw yuv420p one after
// another in presentation order: picture K is what select=eq(n\,K) gives, without one
// decoding run per picture. Empty when ffmpeg fails.
QByteArray ReferenceFrames(const QString& path);
// Peak signal-to-noise ratio of two pictures of equal size in dB (1000 when identical, 0
// when the sizes differ or both are empty).
double Psnr(const QByteArray& a, const QByteArray& b);

} // namespace VarneskTest
