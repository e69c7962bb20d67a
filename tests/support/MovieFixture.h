#pragma once

#include <QByteArray>
#include <QJsonObject>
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
