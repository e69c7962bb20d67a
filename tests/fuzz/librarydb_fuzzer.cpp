// The library database as the program opens it at every start: the input is the whole SQLite
// file in the data folder. The database manager opens it and brings it up to the latest
// version, the library reads its media and the story model restores the saved story; then a
// media is added and removed, the story is changed and saved, and the program starts again.
//
// What must hold, apart from the file itself (a separate connection reads its version, its
// media and SQLite's integrity check before and after):
// - an open that fails tells why; here the folder and the file can always be written, so the
//   file's content is the cause: the user is told the database is damaged. A failed open
//   changes the file only by the steps that completed, each of which raised its version (to
//   the latest one too, when the tables it then has are not the latest version's); no media
//   row of an intact file is lost.
// - an open that succeeds leaves the file at the latest version (a newer one untouched) with
//   every media row it had, and what the start reads next (the media, the saved story) reads.
// - the story model restores at most its bound of items, the rest stay saved; a change saved
//   and restored again gives the same story; a media added is listed and goes again.
// - the next start opens the file again.

#include "FuzzSupport.h"

#include "DbManager.h"
#include "StoryManager.h"
#include "private/DbMigrator.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cmath>

using Varnesk::DbManager;
using Varnesk::DbMigrator;
using Varnesk::StoryManager;

namespace VarneskFuzz {

namespace {

// The seeds are some kilobytes in pages of 512 bytes; a library of thousands of media is a few
// megabytes, and its pages are all alike.
const size_t KMaxInputBytes = 1024 * 1024;
const char* const KInspectConnection = "fuzz-librarydb-inspect";

// What a connection of its own reads of the file.
struct FileState
{
    bool versionRead = false;
    double version = 0.0;
    bool moviesRead = false;
    QStringList movieIds; // sorted, NULL ids as empty texts
    bool intact = false;  // SQLite's integrity check passes
};

FileState Inspect(const QString& file)
{
    FileState state;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", KInspectConnection);
        db.setDatabaseName(file);
        if (db.open()) {
            state.versionRead = DbMigrator(db, {}).ReadVersion(state.version);
            QSqlQuery movies(db);
            if (movies.exec("SELECT id FROM movie")) {
                while (movies.next())
                    state.movieIds << movies.value(0).toString();
                state.moviesRead = !movies.lastError().isValid();
                state.movieIds.sort();
            }
            QSqlQuery check(db);
            state.intact = check.exec("PRAGMA integrity_check") && check.next() && check.value(0).toString() == "ok";
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(KInspectConnection);
    return state;
}

bool SameVersion(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of the data folder (the database, its log and journal) goes before the next input.
void ClearFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

// The story as the model holds it after a restore, one line per record.
QString Describe(const StoryManager& story)
{
    QStringList lines;
    lines << QString("name=%1 outro=%2 unloaded=%3")
                 .arg(story.GetStoryName())
                 .arg(story.IsOutroOn())
                 .arg(story.GetUnloadedItemCount());
    for (const Varnesk::StoryHighlightInfo& item : story.GetHighlights()) {
        lines << QString("item %1 %2 start=%3 end=%4 muted=%5 offline=%6")
                     .arg(item.MoviePath(), item.HighlightId().toString())
                     .arg(double(item.Start()), 0, 'g', 9)
                     .arg(double(item.End()), 0, 'g', 9)
                     .arg(item.muted)
                     .arg(item.offline);
        for (const KVSkinLib::PositionedOverlay& overlay : item.overlays) {
            QStringList members;
            for (KVSkinLib::OverlayType member : overlay.GroupOverlays)
                members << QString::number(int(member));
            lines << QString(" overlay %1 at %2 of %3").arg(int(overlay.Overlay)).arg(int(overlay.Origin)).arg(members.join(','));
        }
    }
    return lines.join('\n');
}

// The stored story as the database manager reads it, every field.
QString Describe(const DbManager::StoryDbEntry& story)
{
    QStringList lines;
    lines << QString("story name=%1 soundtrack=%2 outro=%3 stored=%4")
                 .arg(story.storyName, story.soundtrackPath)
                 .arg(story.isOutroOn)
                 .arg(story.storedHighlightCount);
    for (const DbManager::StoryHighlightDbEntry& item : story.highlights) {
        lines << QString("item %1 %2 start=%3 end=%4 volume=%5")
                     .arg(item.moviePath, item.highlightId.toString())
                     .arg(double(item.highlightStart), 0, 'g', 9)
                     .arg(double(item.highlightEnd), 0, 'g', 9)
                     .arg(double(item.audioVolume), 0, 'g', 9);
        for (const DbManager::StoryHighlightOverlayDbEntry& overlay : item.overlays)
            lines << QString(" overlay %1 at %2 data=%3").arg(overlay.overlayType).arg(overlay.overlayOrigin).arg(overlay.overlayData);
    }
    return lines.join('\n');
}

// Stands in for the camera files' movie headers: a time that depends on the path only.
bool CreationTimeOfPath(const QString& path, quint32& creationTime)
{
    if (!path.endsWith(".MP4"))
        return false;
    creationTime = 1500000000u + quint32(path.size());
    return true;
}

// The saved story as the database reads it with the story model's bound; its invariants.
DbManager::StoryDbEntry CheckedStory(DbManager& manager, bool& found)
{
    DbManager::StoryDbEntry story;
    found = false;
    Check(manager.GetLastStory(found, story, StoryManager::KMaxRestoredItems),
          "an intact database of the latest version does not give its saved story");
    if (!found)
        return story;
    Check(story.highlights.size() <= StoryManager::KMaxRestoredItems && story.storedHighlightCount >= story.highlights.size(),
          "the saved story's read is past its bound or its count");
    for (int i = 0; i < story.highlights.size(); ++i) {
        const DbManager::StoryHighlightDbEntry& item = story.highlights.at(i);
        Check(i == 0 || story.highlights.at(i - 1).order <= item.order, "the saved story's items are out of order");
        for (const DbManager::StoryHighlightOverlayDbEntry& overlay : item.overlays)
            Check(overlay.storyHighlightId == item.id, "an overlay read with another item");
    }
    return story;
}

// A media row added is listed, and goes again.
void CheckMediaRoundTrip(DbManager& manager, const QStringList& before)
{
    const QString id = QUuid::createUuid().toString();
    const DbManager::MediaDbEntry entry(id, {"/fuzz/" + id + "/M0010001.MP4"}, 1, "KV0001234", "1", "1",
                                        "20240101_120000", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    Check(manager.InsertLocalMedia(entry), "an intact database of the latest version does not take a media");
    QList<DbManager::MediaDbEntry> rows;
    Check(manager.GetLocalMediaList(rows), "the media list does not read after a media was added");
    int found = 0;
    for (const DbManager::MediaDbEntry& row : qAsConst(rows))
        found += row.id == id && row.filepaths == entry.filepaths && row.sessionCreatedDate == entry.sessionCreatedDate;
    Check(found == 1 && rows.size() == before.size() + 1, "a media added is not listed once as written");
    Check(manager.DeleteLocalMediaById(id), "a media added does not go again");
    rows.clear();
    Check(manager.GetLocalMediaList(rows) && rows.size() == before.size(), "a media removed is still listed");
}

// A damaged page may fail any read that reaches it: what the start reads must then fail
// cleanly, and nothing more is asked of it.
void ReadDamaged(DbManager& manager)
{
    QList<DbManager::MediaDbEntry> rows;
    manager.GetLocalMediaList(rows);
    bool found = false;
    DbManager::StoryDbEntry story;
    manager.GetLastStory(found, story, StoryManager::KMaxRestoredItems);
    StoryManager model(nullptr, &manager, nullptr);
    model.LoadSavedStoryContext();
}

void CheckOpened(DbManager& manager, const FileState& before, QString* savedStory, QString* savedModel)
{
    Check(manager.IsValid(), "an opened database has no open connection");
    const bool current = !(before.version > DbManager::KLatestVersion);
    if (!current)
        return;
    if (!before.intact) {
        ReadDamaged(manager);
        return;
    }

    QList<DbManager::MediaDbEntry> rows;
    Check(manager.GetLocalMediaList(rows), "an intact database of the latest version does not give its media");
    QStringList ids;
    for (const DbManager::MediaDbEntry& row : qAsConst(rows))
        ids << row.id;
    ids.sort();
    if (before.moviesRead)
        Check(ids == before.movieIds, "the opened database lists other media than the file held");

    bool found = false;
    const DbManager::StoryDbEntry stored = CheckedStory(manager, found);

    // The story model's restore, a change, its save.
    QString changedName;
    bool keepsAStory = false;
    {
        StoryManager story(nullptr, &manager, nullptr);
        story.LoadSavedStoryContext();
        Check(story.IsSavedStoryLoaded(), "the story model did not restore");
        Check(story.GetHighlightCount() == stored.highlights.size()
                  && story.GetUnloadedItemCount() == (found ? stored.storedHighlightCount - stored.highlights.size() : 0),
              "the story model restored other items than the database holds");
        Check(story.GetOfflineItemCount() == story.GetHighlightCount(), "an item without a library is not offline");
        for (const Varnesk::StoryHighlightInfo& item : story.GetHighlights()) {
            for (const KVSkinLib::PositionedOverlay& overlay : item.overlays) {
                Check(overlay.Overlay > KVSkinLib::OTNone && overlay.Overlay <= KVSkinLib::OTGroupBackground
                          && overlay.Origin >= KVSkinLib::TopLeft && overlay.Origin <= KVSkinLib::BottomLeft,
                      "a restored overlay of no known type or corner");
                Check((overlay.Overlay == KVSkinLib::OTGroup) != overlay.GroupOverlays.isEmpty(),
                      "a restored group overlay without members, or members of another overlay");
            }
        }
        changedName = story.GetStoryName() + " (fuzz)";
        story.SetStoryName(changedName);
        keepsAStory = story.GetHighlightCount() > 0 || story.GetUnloadedItemCount() > 0;
        story.SaveContext();
        *savedModel = Describe(story);
    }
    bool foundAfterSave = false;
    const DbManager::StoryDbEntry saved = CheckedStory(manager, foundAfterSave);
    Check(foundAfterSave == keepsAStory, "a saved story with items is gone, or one without items stayed");
    if (keepsAStory) {
        Check(saved.storyName == changedName && saved.soundtrackPath == stored.soundtrackPath
                  && saved.storedHighlightCount == stored.storedHighlightCount,
              "the story saved is not the story changed");
        *savedStory = Describe(saved);
    } else {
        savedModel->clear();
    }

    CheckMediaRoundTrip(manager, ids);
}

} // namespace

int LibraryDbInput(const uint8_t* data, size_t size)
{
    static const QString folder = WorkFolder() + "/librarydb";
    static const bool made = QDir().mkpath(folder);
    Check(made, "cannot make the data folder");
    if (size > KMaxInputBytes)
        return 0;
    const QString file = QDir(folder).filePath(DbManager::KDatabaseFileName);
    ClearFolder(folder);
    if (!WriteFile(file, data, size))
        return 0;

    const FileState before = Inspect(file);
    const QByteArray bytesBefore = ReadAll(file);
    // A file without a byte holds no library: it is set up as a new one.
    const bool empty = size == 0;
    QString savedStory;
    QString savedModel;
    bool opened = false;
    {
        DbManager manager(folder);
        manager.SetMovieCreationTimeReader(CreationTimeOfPath);
        opened = manager.InitDBManager();
        Check(opened || !empty, "an empty database file was not set up");
        // SQLite may read a damaged file one way in one connection and another way in the next:
        // only an intact file's reads are held to each other.
        Check(!opened || empty || !before.intact || before.versionRead, "a database whose version does not read was opened");
        if (opened) {
            CheckOpened(manager, before, &savedStory, &savedModel);
        } else {
            // Nothing but the file's content can be the cause here.
            Check(manager.GetOpenProblem() == DbManager::OpenProblem::Damaged,
                  "a database that cannot be used for its content is not reported damaged");
        }
    }

    const FileState after = Inspect(file);
    // Rows of a damaged file may read otherwise through its damaged index than through its table.
    if (before.moviesRead && before.intact)
        Check(after.moviesRead && after.movieIds == before.movieIds, "a media row was lost or gained");
    if (opened) {
        Check(after.versionRead, "an opened database's version does not read afterwards");
        const double expected = !empty && before.version > DbManager::KLatestVersion ? before.version
                                                                                    : DbManager::KLatestVersion;
        Check(SameVersion(after.version, expected), "an opened database is not at the latest version, or a newer one was changed");

        // The next start.
        DbManager again(folder);
        again.SetMovieCreationTimeReader(CreationTimeOfPath);
        Check(again.InitDBManager(), "a database opened once does not open at the next start");
        if (!savedStory.isEmpty()) {
            bool found = false;
            const DbManager::StoryDbEntry story = CheckedStory(again, found);
            Check(found && Describe(story) == savedStory, "the saved story reads otherwise at the next start");
            StoryManager model(nullptr, &again, nullptr);
            model.LoadSavedStoryContext();
            Check(Describe(model) == savedModel, "the story model restores otherwise what it saved");
        }
    } else if (ReadAll(file) != bytesBefore) {
        // Only completed steps change the file: each raised the version.
        Check(before.versionRead && after.versionRead && after.version > before.version
                  && after.version <= DbManager::KLatestVersion,
              "a failed open changed the file, but no step completed");
    }
    ClearFolder(folder);
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::LibraryDbInput)
