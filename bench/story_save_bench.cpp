// Saving a story of 200 items with two overlays each through the story model (SaveContext:
// one transaction that replaces the saved story), beside the same statements (deleting the
// earlier story and inserting the same rows in one transaction, with the manager's
// synchronous setting) on a copy of the same database: run in this process through the
// SQLite library on a connection opened before, as ours is (the reference), and through the
// sqlite3 command-line tool, its start-up included (the tool-started one). Median of several
// rounds each; target at most 1.5 x the reference.

#include "BenchResult.h"
#include "BenchTools.h"
#include "DbManager.h"
#include "KVTag.h"
#include "LibraryHighlight.h"
#include "MediaFile.h"
#include "SqliteReference.h"
#include "StoryManager.h"
#include "VideoFilesManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Varnesk;

namespace {

using VarneskBench::Median;

constexpr int KItems = 200;
constexpr int KRounds = 7;

bool RunSqlite(const QStringList& arguments, const QString& inputFile, QByteArray* output, qint64* elapsedMs)
{
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    QElapsedTimer timer;
    timer.start();
    process.start("sqlite3", arguments);
    const bool ok = process.waitForFinished(600000) && process.exitCode() == 0;
    if (elapsedMs)
        *elapsedMs = timer.elapsed();
    if (output)
        *output = process.readAllStandardOutput();
    if (!ok)
        std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VideoFilesManager::Instance();
    QTemporaryDir dir;
    const QString database = dir.filePath("KorvaneOstrelMorvel.db");
    DbManager manager(dir.path());
    if (!manager.InitDBManager()) {
        std::fprintf(stderr, "could not create the database\n");
        return 1;
    }

    // 200 items over 20 videos, each with a speed overlay and a group.
    StoryManager story(nullptr, &manager, nullptr);
    QList<LibraryHighlight> highlights;
    for (int i = 0; i < KItems; ++i) {
        KVTag tag(true);
        tag.start = float(i % 10);
        tag.end = tag.start + 4.5f;
        const MediaFile video(QStringList{QString("/library/Originals/20260101_120000/KV_%1.MP4").arg(i / 10, 4, 10,
                                                                                                  QChar('0'))},
                              false);
        highlights << LibraryHighlight(video, tag, QImage());
    }
    story.AddHighlightsToStory(highlights);
    if (story.GetHighlightCount() != KItems) {
        std::fprintf(stderr, "the story holds %d items\n", story.GetHighlightCount());
        return 1;
    }
    for (int i = 0; i < KItems; ++i) {
        story.SetHighlightOverlay(i, KVSkinLib::OTSpeed, {}, KVSkinLib::BottomLeft);
        story.SetHighlightOverlay(i, KVSkinLib::OTGroup, {KVSkinLib::OTGForce, KVSkinLib::OTAltitude},
                                  KVSkinLib::TopLeft);
    }
    story.SaveContext(); // the earlier story that every round replaces

    std::vector<qint64> ours;
    std::vector<qint64> theirs;
    std::vector<qint64> inProcess;
    for (int round = 0; round < KRounds; ++round) {
        // The tool starts from the same earlier story and writes the rows of the model's save.
        const QString reference = dir.filePath(QString("reference%1.db").arg(round));
        const QString library = dir.filePath(QString("library%1.db").arg(round));
        if (!QFile::copy(database, reference) || !QFile::copy(database, library))
            return 1;
        story.MuteHighlight(0, round % 2 == 0); // a change, so that the save writes
        QElapsedTimer timer;
        timer.start();
        story.SaveContext();
        ours.push_back(timer.nsecsElapsed() / 1000);

        QByteArray rows;
        if (!RunSqlite({database, ".dump story story_highlight story_highlight_overlay"}, QString(), &rows, nullptr))
            return 1;
        QByteArray inserts;
        for (const QByteArray& line : rows.split('\n')) {
            if (line.startsWith("INSERT INTO"))
                inserts += line + '\n';
        }
        if (inserts.count("INSERT INTO") != 1 + KItems * 3) {
            std::fprintf(stderr, "the save wrote %d rows\n", int(inserts.count("INSERT INTO")));
            return 1;
        }
        const QString sqlFile = dir.filePath(QString("save%1.sql").arg(round));
        QFile sql(sqlFile);
        if (!sql.open(QIODevice::WriteOnly))
            return 1;
        sql.write("PRAGMA synchronous=NORMAL;\nBEGIN;\nDELETE FROM story;\nDELETE FROM story_highlight;\nDELETE FROM story_highlight_overlay;\n");
        sql.write(inserts);
        sql.write("COMMIT;\n");
        sql.close();
        qint64 cliMs = 0;
        QElapsedTimer cli;
        cli.start();
        if (!RunSqlite({reference}, sqlFile, nullptr, &cliMs))
            return 1;
        theirs.push_back(cli.nsecsElapsed() / 1000);
        double librarySeconds = 0;
        if (!VarneskBench::RunSqliteInProcess(library, sqlFile, &librarySeconds, true))
            return 1;
        inProcess.push_back(qint64(librarySeconds * 1e6));
    }

    const double ourUs = Median(ours);
    const double cliUs = Median(theirs);
    const double libraryUs = Median(inProcess);
    std::printf("save a story of %d items with 2 overlays each (%d rows), median of %d rounds\n", KItems,
                1 + KItems * 3, KRounds);
    std::printf("  StoryManager::SaveContext (one transaction):        %.1f ms\n", ourUs / 1000.0);
    std::printf("  sqlite3 CLI, same rows in one transaction:          %.1f ms\n", cliUs / 1000.0);
    std::printf("  SQLite library in this process, same rows:          %.1f ms\n", libraryUs / 1000.0);
    VarneskBench::Result result;
    result.name = "story_save";
    result.ours = ourUs / 1000.0;
    result.reference = libraryUs / 1000.0;
    result.tool = cliUs / 1000.0;
    result.unit = "ms";
    result.target = 1.5;
    VarneskBench::Print(result);
    VideoFilesManager::Release();
    return 0;
}
