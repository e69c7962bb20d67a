#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
class QTimer;

namespace Varnesk {

namespace DbSql {
class Transaction;
} // namespace DbSql

class DbMigrator;

// Keeps the library's SQLite database: opens or creates the file in the program's data
// folder through one named connection, brings older files up to the current schema and
// offers the row operations of the media and story tables.
//
// Main thread only: a connection of the SQL module may only be used on the thread that
// opened it, so pool jobs get copied row records, never the manager.
//
// Durability: the file is kept in write-ahead-log mode, where a commit appends to the log
// without waiting for the disk. A crash of the program loses no committed row (the log is
// replayed by the next opener); a power cut may lose the writes made since the last
// checkpoint, never the consistency of the file. A checkpoint, which flushes the log to the
// disk, follows each burst of writes once the program has been idle for a moment.
class DbManager : public QObject
{
    Q_OBJECT
public:
    // One row of the media table.
    struct MediaDbEntry
    {
        MediaDbEntry() = default;
        MediaDbEntry(const QString& id, const QStringList& filepaths, int type, const QString& importCameraId,
                     const QString& sessionId, const QString& sessionOrderId, const QString& sessionImportDate,
                     const QDateTime& sessionCreatedDate);

        QString id;
        QStringList filepaths; // stored joined by ";" (a path holding ";" reads back as two)
        int type = 0;          // the media's type code; a stored text that is no number reads 0
        QString importCameraId;
        QString sessionId;
        QString sessionOrderId;
        QString sessionImportDate;
        QDateTime sessionCreatedDate; // invalid when not stored
    };

    // One row of the legacy tags table.
    struct TagDbEntry
    {
        QString id;
        QString tagType;
        QString tagValue;
    };

    // One overlay of a story item.
    struct StoryHighlightOverlayDbEntry
    {
        QUuid id;
        QUuid storyHighlightId;
        int overlayType = 0;   // KVSkinLib::OverlayType, valid 1 to 8
        int overlayOrigin = 0; // KVSkinLib::OriginSource, valid 0 to 3
        QString overlayData;   // group overlay: member types joined by ";"
    };

    // One item of the story.
    struct StoryHighlightDbEntry
    {
        QUuid id;
        QUuid storyId; // filled when read; a save writes the story's own id instead
        int order = 0;
        QString moviePath;
        QUuid highlightId;
        float highlightStart = 0.0f; // seconds
        float highlightEnd = 0.0f;   // seconds
        float audioVolume = 1.0f;    // 0.0 muted, 1.0 on
        QList<StoryHighlightOverlayDbEntry> overlays;
    };

    // The one saved story.
    struct StoryDbEntry
    {
        QUuid id;
        QString storyName;
        QString soundtrackPath;
        bool isOutroOn = true;
        QList<StoryHighlightDbEntry> highlights; // in story order
        int storedHighlightCount = 0;            // when read: every stored item, also those past the read's bound
        // When saved: 0 or more keeps the stored items from this position on (in story order)
        // after the new ones; a negative value replaces them all.
        int keepStoredItemsFrom = -1;
    };

    // Gives the creation time (Unix seconds) stored in the movie header of a camera video;
    // false when the header cannot be read. Used once, when old files are migrated.
    using MovieCreationTimeReader = std::function<bool(const QString& path, quint32& creationTime)>;

    static const char* const KConnectionName;
    static const char* const KDatabaseFileName;
    static const double KLatestVersion;

    // dataFolderPath: the folder that holds the database file (the settings' data folder).
    // Nothing is opened here.
    explicit DbManager(const QString& dataFolderPath, QObject* parent = nullptr);
    ~DbManager() override;

    // Without a reader the migration falls back to the files' own creation dates.
    void SetMovieCreationTimeReader(MovieCreationTimeReader reader);

    // Why InitDBManager found the database not usable, as the user is told.
    enum class OpenProblem
    {
        None,       // usable, or the cause is not known
        Damaged,    // the file is no database, or a damaged one
        ReadOnly,   // the file or its folder cannot be written
        CannotOpen, // the file cannot be opened at all (a folder in its place, no access)
    };

    // Opens, or creates, and migrates the database; a file without a byte is set up like a
    // missing one. False when the database is not usable: it could not be opened or created,
    // its version could not be read, a migration step failed (the file then stays at the last
    // version that was reached), or its tables are not those of the latest version.
    // GetOpenProblem then tells why, from SQLite's error and the file's own state: a file
    // whose content is no usable library is damaged.
    bool InitDBManager();
    OpenProblem GetOpenProblem() const { return _openProblem; }
    // The database file, or the folder that takes its journal, cannot be written: an open
    // database is read but nothing is saved into it.
    bool IsReadOnly() const;
    bool IsValid() const;
    QString GetDbFilepath() const;

    // Media rows
    bool GetLocalMediaList(QList<MediaDbEntry>& out);
    bool InsertLocalMedia(const MediaDbEntry& entry);
    bool DeleteLocalMediaByIds(const QStringList& ids);
    bool DeleteLocalMediaById(const QString& id);
    bool GetTagsByType(QString tagType, QList<TagDbEntry>& out);

    // Story rows. The saved story stays stored until a later save replaces it, so reading it
    // never loses it. A save replaces the stored story as a whole or not at all; saving a
    // story without items (and none kept) leaves no story stored.
    // Reads at most `maxItems` items of the story, the first in story order (all when negative).
    bool GetLastStory(bool& found, StoryDbEntry& entry, int maxItems = -1);
    bool CleanupStory();
    bool SaveStory(const StoryDbEntry& entry);

private:
    // Records why the database is not usable: `error` is the failed call's error (none when
    // not known); `readingContent` when the call read or migrated what the file holds.
    bool FailOpen(const QSqlError& error, bool readingContent);
    // The file is there but holds nothing: no byte of its own and none in a log beside it.
    bool HoldsNoDatabase() const;
    bool SetupDB();
    bool UpdateDB(DbMigrator& migrator);
    // A page cache for large libraries, and a write-ahead log with commits that do not wait
    // for the disk, flushed after a quiet second (or once it is large); the default journal
    // (every commit synced) stays when the log cannot be used.
    void UseWriteAheadLog();
    // Called after every committed write: (re)starts the countdown to the next checkpoint.
    void ScheduleCheckpoint();
    void Checkpoint();

    QString _dataFolderPath;
    QTimer* _checkpointTimer = nullptr;
    // The statements of every media insert, its transaction's included, prepared once per
    // connection (an import adds its media one transaction at a time).
    std::unique_ptr<QSqlQuery> _insertMedia;
    std::unique_ptr<QSqlQuery> _updateSession;
    std::unique_ptr<DbSql::Transaction> _mediaTransaction;
    MovieCreationTimeReader _creationTimeReader;
    OpenProblem _openProblem = OpenProblem::None;
};

} // namespace Varnesk
