// Runs one export step on files, prints its result and the Error lines it logged.
//
//   kvexport cut IN OUT START END
//   kvexport transcode IN OUT WIDTH HEIGHT FPS START END
//
// cut is a plain cut (source size and rate); transcode makes a story clip at the given
// size and rate (0: the source's). Exit status 0 on success, 1 on failure, 2 on bad usage.

#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "VideoUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QSharedPointer>

#include <cstdio>

using Varnesk::HlTranscodeAnalysisData;
using Varnesk::VideoUtils;

namespace {

int Usage(const QString& program)
{
    fprintf(stderr, "usage: %s cut IN OUT START END | transcode IN OUT WIDTH HEIGHT FPS START END\n",
            qPrintable(program));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    // The full log goes to standard error; Error lines are echoed to standard output.
    auto errorOutput = QSharedPointer<QFile>::create();
    errorOutput->open(stderr, QIODevice::WriteOnly);
    Varnesk::Logger logger(errorOutput, nullptr);
    Varnesk::Logger::_global = &logger;
    QObject::connect(
        &logger, &Varnesk::Logger::ErrorReceived, &app,
        [](const QString& text) {
            fprintf(stdout, "Error: %s\n", qPrintable(text));
            fflush(stdout);
        },
        Qt::DirectConnection);

    const QString command = args.value(1);
    bool ok = false;
    HlTranscodeAnalysisData clip;
    if (command == "cut" && args.size() == 6) {
        clip.sourcePath = args[2];
        clip.outputPath = args[3];
        clip.start = clip.startOriginal = args[4].toDouble();
        clip.end = clip.endOriginal = args[5].toDouble();
        ok = VideoUtils::CutHighlight(QFile::encodeName(args[2]).constData(), QFile::encodeName(args[3]).constData(),
                                      clip, false);
    } else if (command == "transcode" && args.size() == 9) {
        clip.sourcePath = args[2];
        clip.outputPath = args[3];
        clip.start = clip.startOriginal = args[7].toDouble();
        clip.end = clip.endOriginal = args[8].toDouble();
        ok = VideoUtils::TranscodeHighlight(args[2], args[3], args[4].toInt(), args[5].toInt(), args[6].toDouble(),
                                            clip, false, false);
    } else {
        Varnesk::Logger::_global = nullptr;
        return Usage(args.value(0));
    }
    logger.Flush();
    fprintf(stdout, "%s: %s\n", qPrintable(command), ok ? "succeeded" : "failed");
    Varnesk::Logger::_global = nullptr;
    return ok ? 0 : 1;
}
