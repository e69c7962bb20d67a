// A windowless stand-in of the program for the crash tests of tst_storyprogram.
//
//   story-edit-helper <seed> <video>...  opens the library of the current XDG folders as the
//     program does, restores the saved story and then edits it as a user would (rename, add,
//     trim, overlay, soundtrack, mute, reorder) at moments drawn from the seed, until it is
//     killed. It prints "READY <state>" once the story is restored and "CHANGE <n> <state>"
//     right after each edit, <state> being StoryState's text.
//   story-edit-helper once <name> <video or -> <remove>  restores the saved story as the first
//     form does, then makes one edit: renames the story, with <remove> 1 removes its last item,
//     with a video adds that video's first highlight. It prints "EDITED <added>" (the added
//     item as "<path>|<highlight id>", or "-") and waits to be killed.
//   story-edit-helper traces <folder>  starts what the exports leave while they run, as they
//     do it: a locked story-export folder with a clip, the story's hidden partial (and the
//     music mix's copy beside it) in <folder>, and a highlight cut there, all remembered as
//     unfinished. It prints "TRACES" and the paths, tab-separated, then waits to be killed.
#include "DbManager.h"
#include "LeftoverFiles.h"
#include "LocalLibrary.h"
#include "OstrelMorvelSettings.h"
#include "ScratchFolders.h"
#include "StoryManager.h"
#include "StoryState.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

using namespace Varnesk;

namespace {

void Print(const QString& line)
{
    std::fputs(qPrintable(line + "\n"), stdout);
    std::fflush(stdout);
}

LibraryHighlight::List AllHighlights(const LocalLibrary* library, const QStringList& videos)
{
    LibraryHighlight::List all;
    for (const QString& path : videos) {
        if (const LibraryHighlight::List* list = library->GetHighlightsForMovie(path))
            all += *list;
    }
    return all;
}

// One edit of a kind drawn from the random source; an empty story gets an item.
void Edit(StoryManager& story, LocalLibrary* library, const QStringList& videos, QRandomGenerator& random,
          quint32 seed, int n)
{
    // Names no earlier run used: every edit changes the story.
    const QString tag = QString("%1-%2").arg(seed).arg(n);
    const int count = story.GetHighlightCount();
    const int item = count > 0 ? int(random.bounded(count)) : 0;
    switch (count > 0 ? random.bounded(7) : 1) {
    case 0:
        story.SetStoryName(QString("Edit %1").arg(tag));
        break;
    case 1: {
        const LibraryHighlight::List all = AllHighlights(library, videos);
        story.AddHighlightsToStory({all.value(int(random.bounded(all.size())))});
        break;
    }
    case 2: {
        // A trim in the library reaches the story as the video's new list of highlights.
        const LibraryHighlight highlight = story.GetHighlightAt(item).highlight;
        const LibraryHighlight::List* list = library->GetHighlightsForMovie(highlight.GetFilepath());
        if (!list)
            break;
        LibraryHighlight::List changed;
        for (const LibraryHighlight& other : *list) {
            QUuid id;
            QUuid otherId;
            highlight.GetTag().UniqueId(id);
            other.GetTag().UniqueId(otherId);
            if (id != otherId) {
                changed << other;
                continue;
            }
            KVTag tag = other.GetTag();
            tag.end = tag.start + 0.5f + float(n % 4) * 0.25f;
            changed << LibraryHighlight(other.GetMediaFile(), tag, QImage());
        }
        story.OnHighlightsLoadedToLibrary(highlight.GetMediaFile(), changed);
        break;
    }
    case 3:
        story.SetHighlightOverlay(item, KVSkinLib::OverlayType(KVSkinLib::OTSpeed + int(random.bounded(3))), {},
                                  KVSkinLib::OriginSource(KVSkinLib::TopLeft + int(random.bounded(4))));
        break;
    case 4:
        story.SetMusicFilePath(QString("/music/take-%1.mp3").arg(tag));
        break;
    case 5:
        story.MuteHighlight(item, !story.GetHighlightAt(item).muted);
        break;
    default:
        if (count > 1)
            story.MoveHighlights({item}, item == 0 ? 1 : 0);
        else
            story.SetStoryName(QString("Edit %1").arg(tag));
        break;
    }
}

// What a story export and a highlight export hold while they run.
int LeaveTraces(QGuiApplication& app, const QString& folder)
{
    QTemporaryDir temp(QDir(QDir::tempPath()).filePath(QString(ScratchFolders::KStoryExportFolderPrefix) + "XXXXXX"));
    temp.setAutoRemove(false);
    const std::unique_ptr<QLockFile> lock = LeftoverFiles::LockFolder(temp.path());
    QFile clip(temp.filePath("trhl1.mp4"));
    QTemporaryFile partial(QDir(folder).filePath(".My story-XXXXXX.mp4"));
    partial.setAutoRemove(false);
    if (!lock || !clip.open(QIODevice::WriteOnly) || clip.write("clip") != 4 || !partial.open())
        return 1;
    LeftoverFiles::RememberUnfinishedFile(partial.fileName());
    const QFileInfo partialInfo(partial.fileName());
    QTemporaryFile mix(QDir(folder).filePath("." + partialInfo.completeBaseName() + "-XXXXXX.mp4"));
    mix.setAutoRemove(false);
    QFile cut(QDir(folder).filePath(QString("KV_0001_HL%1.mp4").arg(QCoreApplication::applicationPid())));
    if (!mix.open() || !cut.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return 1;
    LeftoverFiles::RememberUnfinishedFile(cut.fileName());
    Print(QStringList{"TRACES", temp.path(), partial.fileName(), mix.fileName(), cut.fileName()}.join('\t'));
    return app.exec();
}

// The one edit of "once"; the autosave writes it.
int EditOnce(QGuiApplication& app, StoryManager& story, const LocalLibrary& library, const QStringList& arguments)
{
    story.SetStoryName(arguments.value(0));
    if (arguments.value(2) == "1" && story.GetHighlightCount() > 0)
        story.DeleteItemsFromStory({story.GetHighlightCount() - 1});
    QString added = "-";
    const LibraryHighlight::List* list = library.GetHighlightsForMovie(arguments.value(1));
    if (list && !list->isEmpty()) {
        story.AddHighlightsToStory({list->first()});
        QUuid id;
        list->first().GetTag().UniqueId(id);
        added = list->first().GetFilepath() + "|" + id.toString();
    }
    Print("EDITED " + added);
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The seed, then the library's videos the edits add highlights of.
    const quint32 seed = arguments.size() > 1 ? arguments.at(1).toUInt() : 1;
    const QStringList videos = arguments.mid(2);
    VarneskTest::TestServices services("korvane.example");
    if (arguments.value(1) == "traces")
        return LeaveTraces(app, arguments.value(2));
    VideoFilesManager::Instance();
    int result = 1;
    {
        const QString folder = services.Settings()->AppDataPath();
        DbManager db(folder, nullptr);
        LocalLibrary library(&db, nullptr);
        QSignalSpy initialized(&library, &LocalLibrary::LibraryHighlightsInitialized);
        if (db.InitDBManager() && library.InitPath() && library.StartInitialize() && initialized.wait(VarneskTest::ScaledMs(30000))) {
            StoryManager story(&library, &db, nullptr);
            story.LoadSavedStoryContext();
            if (arguments.value(1) == "once")
                return EditOnce(app, story, library, arguments.mid(2));
            Print("READY " + VarneskTest::StoryState(story));
            QRandomGenerator random(seed);
            int n = 0;
            QTimer editor;
            editor.setSingleShot(true);
            QObject::connect(&editor, &QTimer::timeout, [&]() {
                Edit(story, &library, videos, random, seed, ++n);
                Print(QString("CHANGE %1 %2").arg(n).arg(VarneskTest::StoryState(story)));
                editor.start(int(random.bounded(50, 700)));
            });
            editor.start(int(random.bounded(50, 700)));
            result = app.exec();
        }
    }
    VideoFilesManager::Release();
    return result;
}
