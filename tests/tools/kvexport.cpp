// Runs the program's exports outside the program, to look at their output by hand.
//
//   kvexport gps FILE... DIR
//       Exports the GPS track and sensor data of each camera video, photo or photo series
//       (the JPG files of one series given one after another count as one media) into DIR:
//       GPX and KML documents there and the JSON dumps in DIR/Logs/yyyyMMdd. Prints, as JSON,
//       each media's type and whether it got its documents, and the files DIR holds after.

#include "MediaFile.h"
#include "OstrelMorvelSettings.h"
#include "SensorDataExporter.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cstdio>

using namespace Varnesk;

namespace {

int Usage(const char* program)
{
    fprintf(stderr, "usage: %s gps FILE... DIR\n", program);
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
    // The exporter owns a (hidden) progress dialog: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args[1] != "gps")
        return Usage(argv[0]);
    return ExportGps(args.mid(2, args.size() - 3), args.last());
}
