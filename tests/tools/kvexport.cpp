// Runs the program's export steps on files outside the program, to look at their output by
// hand; prints each step's result and the Error lines it logged.
//
//   kvexport gps FILE... DIR
//   kvexport cut IN OUT START END
//   kvexport transcode IN OUT WIDTH HEIGHT FPS START END [OVERLAY[@CORNER]...]
//   kvexport analyze FILE...
//   kvexport silent IN OUT
//   kvexport join OUT PIECE... [--music FILE]
//   kvexport mix VIDEO MUSIC OUT
//
// gps exports the GPS track and sensor data of each camera video, photo or photo series (the
// JPG files of one series given one after another count as one media) into DIR: GPX and KML
// documents there and the JSON dumps in DIR/Logs/yyyyMMdd; it prints, as JSON, each media's
// type and whether it got its documents, and the files DIR holds after. cut is a plain cut
// (source size and rate); transcode makes a story clip at the given size and rate (0: the
// source's), with overlays painted in when named (the overlay kind as a number, 7:1:3 for a
// group; the corner as top-left, top-right, bottom-right or bottom-left, or 0 to 3 in that
// order, bottom-left when left out); analyze probes whole movies as the clips of
// one story and prints the common format; silent copies a movie's picture with a silent sound
// track; join puts story clips one after the other (the clips are kept), with the music mixed
// in when named; mix mixes a music file into a movie's sound. Exit status 0 on success, 1 on
// failure, 2 on bad usage.

#include "ActionData.h"
#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "MediaFile.h"
#include "OstrelMorvelSettings.h"
#include "SensorDataExporter.h"
#include "ExportSteps.h"

#include "CamData.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSharedPointer>

#include <cstdio>

using namespace Varnesk;

namespace {

int Usage(const QString& program)
{
    fprintf(stderr,
            "usage: %s gps FILE... DIR | cut IN OUT START END | transcode IN OUT WIDTH HEIGHT FPS START END "
            "[OVERLAY[@CORNER]...] | analyze FILE... | silent IN OUT | join OUT PIECE... [--music FILE] | "
            "mix VIDEO MUSIC OUT\n",
            qPrintable(program));
    return 2;
}

// The files grouped into media: consecutive photos of one series (same name but the last
// four digits) make one media.
QList<QStringList> Group(const QStringList& files)
{
    QList<QStringList> media;
    QString series;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        const bool seriesPhoto = IsPhotoFile(file) && (name.startsWith('I') || name.startsWith('C'));
        const QString key = seriesPhoto ? name.left(4) : QString();
        if (seriesPhoto && key == series && !media.isEmpty())
            media.last() << file;
        else
            media << QStringList{file};
        series = key;
    }
    return media;
}

int ExportGps(const QStringList& files, const QString& dir)
{
    if (!QFileInfo(dir).isDir()) {
        fprintf(stderr, "not a folder: %s\n", qPrintable(dir));
        return 1;
    }
    const QString folder = QFileInfo(dir).absoluteFilePath();
    SensorDataExporter exporter(nullptr, nullptr);
    const QString logs = QDir(folder).filePath("Logs");
    const QString day = QLocale::c().toString(QDate::currentDate(), "yyyyMMdd");
    QJsonArray results;
    bool all = true;
    for (const QStringList& paths : Group(files)) {
        QStringList absolute;
        for (const QString& path : paths)
            absolute << QFileInfo(path).absoluteFilePath();
        const MediaFile media(absolute, false, false);
        bool exported = false;
        if (IsVideoType(media.GetType()))
            exported = exporter.ExportVideoData(media.GetFiles().first(), folder, logs, day);
        else
            exported = exporter.ExportData(media, folder);
        all = all && exported;
        results.append(QJsonObject{{"files", QJsonArray::fromStringList(paths)},
                                   {"type", int(media.GetType())},
                                   {"exported", exported}});
    }
    QJsonArray written;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    for (const QString& name : names)
        written.append(name);
    const QJsonObject report{{"media", results}, {"written", written}};
    printf("%s", QJsonDocument(report).toJson().constData());
    return all ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Overlays draw text and the GPS exporter owns a (hidden) progress dialog: both need the
    // application object, but no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "gps")
        return args.size() < 4 ? Usage(args.value(0)) : ExportGps(args.mid(2, args.size() - 3), args.last());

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
                                      clip);
    } else if (command == "transcode" && args.size() >= 9) {
        Q_INIT_RESOURCE(kvskin);
        clip.sourcePath = args[2];
        clip.outputPath = args[3];
        clip.start = clip.startOriginal = args[7].toDouble();
        clip.end = clip.endOriginal = args[8].toDouble();
        for (const QString& argument : args.mid(9)) {
            KVSkinLib::PositionedOverlay overlay;
            const QStringList parts = argument.split('@');
            const QStringList kinds = parts[0].split(':');
            overlay.Overlay = KVSkinLib::OverlayType(kinds[0].toInt());
            for (const QString& member : kinds.mid(1))
                overlay.GroupOverlays << KVSkinLib::OverlayType(member.toInt());
            // The corner by name or number; bottom-left when left out.
            static const QStringList corners{"top-left", "top-right", "bottom-right", "bottom-left"};
            const QString corner = parts.value(1, "bottom-left");
            bool number = false;
            int index = corner.toInt(&number);
            if (!number)
                index = corners.indexOf(corner);
            if (index < 0 || index >= corners.size()) {
                fprintf(stderr, "unknown corner: %s\n", qPrintable(corner));
                return 2;
            }
            overlay.Origin = KVSkinLib::OriginSource(index);
            clip.overlays << overlay;
        }
        QList<HlTranscodeAnalysisData> clips{clip};
        KVSkinLib::CamDataStats stats;
        int width = 0, height = 0;
        double fps = 0;
        if (!clip.overlays.isEmpty())
            VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0);
        ok = VideoUtils::TranscodeHighlight(args[2], args[3], args[4].toInt(), args[5].toInt(), args[6].toDouble(),
                                            clips.first(), false);
        delete clips.first().actionDataManager;
    } else if (command == "analyze" && args.size() >= 3) {
        QList<HlTranscodeAnalysisData> clips;
        for (const QString& path : args.mid(2)) {
            HlTranscodeAnalysisData each;
            each.sourcePath = path;
            each.start = 0;
            each.end = 1;
            clips << each;
        }
        KVSkinLib::CamDataStats stats;
        int width = 0, height = 0;
        double fps = 0;
        ok = VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0);
        for (const HlTranscodeAnalysisData& each : clips)
            fprintf(stdout, "%s: %dx%d %g fps\n", qPrintable(each.sourcePath), each.width, each.height, each.fps);
        if (ok)
            fprintf(stdout, "target: %dx%d %g fps\n", width, height, fps);
    } else if (command == "silent" && args.size() == 4) {
        ok = VideoUtils::AddSilentAudio(args[2], args[3]);
    } else if (command == "join" && args.size() >= 4) {
        QStringList rest = args.mid(3);
        QString music;
        const int option = rest.indexOf("--music");
        if (option >= 0) {
            if (option + 1 >= rest.size()) {
                Varnesk::Logger::_global = nullptr;
                return Usage(args.value(0));
            }
            music = rest.takeAt(option + 1);
            rest.removeAt(option);
        }
        QList<HlTranscodeAnalysisData> pieces;
        for (const QString& path : rest) {
            HlTranscodeAnalysisData piece;
            piece.outputPath = path;
            pieces << piece;
        }
        ok = !pieces.isEmpty()
             && VideoUtils::ConcatHighlights(pieces, QFile::encodeName(args[2]).constData(), music, false, nullptr, 0);
    } else if (command == "mix" && args.size() == 5) {
        ok = VideoUtils::AddMusicToVideo(args[2], args[3], args[4]);
    } else {
        Varnesk::Logger::_global = nullptr;
        return Usage(args.value(0));
    }
    logger.Flush();
    fprintf(stdout, "%s: %s\n", qPrintable(command), ok ? "succeeded" : "failed");
    Varnesk::Logger::_global = nullptr;
    return ok ? 0 : 1;
}
