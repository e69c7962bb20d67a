#include "MovieFixture.h"

#include "TestEnvironment.h"

#include <QJsonDocument>

namespace VarneskTest {

bool MakeMovie(const QString& outputPath, const QStringList& ffmpegArguments)
{
    QStringList arguments = {"-nostdin", "-hide_banner", "-v", "error", "-y"};
    arguments << ffmpegArguments << outputPath;
    return RunProcess("ffmpeg", arguments) == 0;
}

QJsonObject ProbeMovie(const QString& path)
{
    QByteArray output;
    const QStringList arguments = {"-v", "error", "-show_format", "-show_streams", "-of", "json", path};
    if (RunProcess("ffprobe", arguments, &output) != 0)
        return {};
    return QJsonDocument::fromJson(output).object();
}

} // namespace VarneskTest
