#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace VarneskTest {

// Writes a movie with the ffmpeg command-line tool: the arguments are the inputs and
// output options, the output path comes last. True when ffmpeg succeeded.
bool MakeMovie(const QString& outputPath, const QStringList& ffmpegArguments);

// What ffprobe reports of a file ("format" and "streams"); empty when it fails.
QJsonObject ProbeMovie(const QString& path);

} // namespace VarneskTest
