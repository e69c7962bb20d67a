/*
 * Gives the database tests an in-memory log to search, a way to run SQL through the sqlite3 shell,
 * scripts that build older databases, and sample stories with a text form to compare. An older
 * database is one SQL script: the layout for the version comes first, then movie rows, then story
 * rows, and each part picks its statements by the version so that values match the columns. The
 * log helpers work by parsing the lines that the installed logger writes into a shared buffer.
 * MakeStory and Describe are a pair: one fills a story, the other flattens it to text.
 */
#include "DbTestSupport.h"

#include "Logger.h"
#include "TestEnvironment.h"

#include <QRegularExpression>

namespace DbTest {

// Replaces whatever the global logger pointer held, and the destructor sets it to null instead of
// putting the old one back. Captures must therefore not overlap.
LogCapture::LogCapture()
    : m_buffer(new QBuffer)
{
    // Write access is enough, because Messages reads the byte array behind the buffer and not the
    // device.
    m_buffer->open(QIODevice::WriteOnly);
    m_logger = new Varnesk::Logger(m_buffer, nullptr);
    Varnesk::Logger::_global = m_logger;
}

LogCapture::~LogCapture()
{
    // The global pointer is cleared before the delete, so it never points at a destroyed logger.
    Varnesk::Logger::_global = nullptr;
    delete m_logger;
}

QStringList LogCapture::Messages() const
{
    return Messages(QString());
}

// Parses the whole buffer anew on each call. An empty level means no filter, which is how the
// overload without arguments gets every message.
QStringList LogCapture::Messages(const QString& level) const
{
    // The level sits in a field of exactly seven characters, so "[ERROR]" fills it and "MSG" is
    // padded with spaces, which are trimmed before the comparison. The message is all that follows
    // the first " - " that fits the pattern.
    static const QRegularExpression KLine("^\\S+ (.{7}) \\S+\\s+\\S+ - (.*)$");
    QStringList messages;
    const QStringList lines = QString::fromUtf8(m_buffer->data()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = KLine.match(line);
        // A line without the full prefix, such as the continuation of a message that holds a line
        // break, is normally dropped, so just the first line of such a message is returned.
        if (!match.hasMatch())
            continue;
        if (level.isEmpty() || match.captured(1).trimmed() == level)
            messages << match.captured(2);
    }
    return messages;
}

// Looks for a case-sensitive substring in one message at a time, whatever its level. The prefix
// with time and level is not searched.
bool LogCapture::Contains(const QString& messagePart) const
{
    const QStringList messages = Messages();
    for (const QString& message : messages) {
        if (message.contains(messagePart))
            return true;
    }
    return false;
}

void LogCapture::Clear()
{
    m_buffer->buffer().clear();
    // Emptying the array does not move the write position. Without the seek the next log line
    // would be written at the old offset, beyond the end of the emptied array.
    m_buffer->seek(0);
}

bool Sqlite(const QString& file, const QString& sql, QString* output)
{
    QByteArray out;
    const int status = VarneskTest::RunProcess("sqlite3", {"-bail", file, sql}, &out);
    // The output is handed over on failure too, so a caller can see what was printed before the
    // error.
    if (output)
        *output = QString::fromUtf8(out);
    return status == 0;
}

// Drops the success flag: a failed statement shows up just as missing or shortened output.
// Trimming removes the shell's final newline, so a single value can be compared directly.
QString SqliteOutput(const QString& file, const QString& sql)
{
    QString output;
    Sqlite(file, sql, &output);
    return output.trimmed();
}

QString StoredVersion(const QString& file)
{
    return SqliteOutput(file, "select version from database");
}

// Each entry after "1.1" must have a step of the same name in Schema. The extern declaration in
// the header is what makes this const visible to other sources.
const QStringList KOlderVersions = {"1.1", "1.2", "1.6", "1.7", "1.8", "1.9", "2.0", "2.1"};

namespace {

// Each layout as the program of its time built it.
const char KLayoutBefore1_2[] =
    "CREATE TABLE database (version DOUBLE DEFAULT 1.1);"
    "INSERT INTO database (version) VALUES(1.1);"
    "create table movie (id text primary key, filepath text, type text, filesize integer, length integer, "
    "date datetime, thumbnail blob, lastimport integer DEFAULT 0, scrubthumb blob);";

// A complete starting layout, not a change to the one before it, so the later steps build on this
// and never on the 1.1 tables.
const char KLayout1_2[] =
    "CREATE  TABLE  IF NOT EXISTS database (version DOUBLE DEFAULT 1.2);"
    "INSERT INTO database (version) VALUES(1.2);"
    "create table if not exists movie (id text primary key, filepath text NOT NULL, type text, filesize integer, "
    "length integer, date datetime, lastimport integer DEFAULT 0, UNIQUE (filepath));";

// Rebuilds the table to shed columns: rename, create, copy, drop. File size, length, date and last
// import are lost here.
const char KStep1_6[] =
    "alter table movie rename to old_movie;"
    "create table if not exists movie (id text primary key, filepath text NOT NULL, type text, UNIQUE (filepath));"
    "insert into movie (id, filepath, type) select id, filepath, type from old_movie;"
    "drop table old_movie;"
    "update database set version = 1.6;";

const char KStep1_7[] =
    "create table if not exists story (id text primary key not null, name text, soundtrack_path text);"
    "create table if not exists story_highlight (id text primary key not null, story_id text not null, order_num "
    "integer not null, movie_path text not null, highlight_id text not null, highlight_start real not null, "
    "highlight_end real not null, audio_volume real not null, overlay_type integer not null);"
    "update database set version = 1.7;";

// The new column is NOT NULL and has no default, so the copy has to supply a value; stories from
// before get 1.
const char KStep1_8[] =
    "alter table story rename to old_story;"
    "create table if not exists story (id text primary key not null, name text, soundtrack_path text, is_outro_on "
    "integer NOT NULL);"
    "insert into story (id, name, soundtrack_path, is_outro_on) select id, name, soundtrack_path, 1 from old_story;"
    "drop table old_story;"
    "update database set version = 1.8;";

// Rows copied here have NULL in the four new columns, the state that row m6 of MovieRows
// reproduces.
const char KStep1_9[] =
    "alter table movie rename to old_movie;"
    "create table if not exists movie (id text primary key, filepath text NOT NULL, type text, import_camera_id "
    "text, session_id text, session_order_id text, session_import_date text, UNIQUE (filepath));"
    "insert into movie (id, filepath, type) select id, filepath, type from old_movie;"
    "drop table old_movie;"
    "update database set version = 1.9;";

// The overlay move needs no statement here: the fixture's story tables are filled after.
const char KStep2_0[] =
    "alter table story_highlight rename to old_story_highlight;"
    "create table story_highlight (id text primary key not null, story_id text not null, order_num integer not "
    "null, movie_path text not null, highlight_id text not null, highlight_start real not null, highlight_end real "
    "not null, audio_volume real not null) ;"
    "insert into story_highlight (id, story_id, order_num, movie_path, highlight_id, highlight_start, "
    "highlight_end, audio_volume) select id, story_id, order_num, movie_path, highlight_id, highlight_start, "
    "highlight_end, audio_volume from old_story_highlight;"
    "create table story_highlight_overlay (id text primary key not null, story_highlight_id text not null, "
    "overlay_type integer not null, overlay_origin integer not null) ;"
    "drop table old_story_highlight;"
    "update database set version = 2.0;";

const char KStep2_1[] =
    "alter table story_highlight_overlay rename to old_story_highlight_overlay;"
    "create table story_highlight_overlay (id text primary key not null, story_highlight_id text not null, "
    "overlay_type integer not null, overlay_origin integer not null,overlay_data text) ;"
    "insert into story_highlight_overlay (id, story_highlight_id, overlay_type, overlay_origin) select id, "
    "story_highlight_id, overlay_type, overlay_origin from old_story_highlight_overlay;"
    "drop table old_story_highlight_overlay;"
    "update database set version = 2.1;";

QString Schema(const QString& version)
{
    if (version == "1.1")
        return KLayoutBefore1_2;
    const QList<QPair<QString, const char*>> steps = {{"1.2", KLayout1_2}, {"1.6", KStep1_6}, {"1.7", KStep1_7},
                                                      {"1.8", KStep1_8}, {"1.9", KStep1_9}, {"2.0", KStep2_0},
                                                      {"2.1", KStep2_1}};
    QString sql;
    for (const auto& step : steps) {
        sql += step.second;
        if (step.first == version)
            break;
    }
    return sql;
}

QString MovieRows(const QString& version, const QString& mediaFolder)
{
    // No column list, so the nine values must follow the order of the columns in KLayoutBefore1_2.
    if (version == "1.1")
        return "insert into movie values ('m1', '/lib/V1.MP4', 'mov', 100, 10, '2014-01-01', X'00', 1, X'01');"
               "insert into movie values ('m2', '/lib/P1.JPG;/lib/P2.JPG', 'photo', 200, 0, '2014-01-02', NULL, 0, "
               "NULL);";
    // Naming three columns lets one statement serve both the wide 1.2 table and the narrow one
    // from 1.6 on.
    if (version.toDouble() < 1.9)
        return "insert into movie (id, filepath, type) values ('m1', '/lib/V1.MP4', '0'), "
               "('m2', '/lib/P1.JPG;/lib/P2.JPG', '6'), ('m3', '/lib/V3.MP4', '2');";
    // m1 and m2: one session of one camera; m3: the same session number on another camera;
    // m4: no session; m5: no camera; m6: a row kept from before sessions; m7: a video whose
    // movie header cannot be read.
    return QString("insert into movie (id, filepath, type, import_camera_id, session_id, session_order_id, "
                   "session_import_date) values "
                   "('m1', '/lib/V1.MP4', '0', 'SN1', '7', '1', '20200101_101010'),"
                   "('m2', '/lib/V2.MP4', '0', 'SN1', '7', '2', '20200101_101010'),"
                   "('m3', '/lib/V3.MP4', '0', 'SN2', '7', '1', '20200202_101010'),"
                   "('m4', '/lib/P1.JPG;/lib/P2.JPG', '6', 'SN1', '', '', ''),"
                   "('m5', '/lib/V5.MP4', '0', NULL, '9', '1', '20200303_101010'),"
                   "('m6', '/lib/V6.MP4', '0', NULL, NULL, NULL, NULL),"
                   "('m7', '%1/V7.mp4', '1', 'SN3', '8', '1', '20200404_101010');")
        .arg(mediaFolder);
}

const char KStoryId[] = "{5b1f0c8e-1111-4a5e-9c1e-000000000001}";
const char KItem1[] = "{5b1f0c8e-2222-4a5e-9c1e-000000000001}";
const char KItem2[] = "{5b1f0c8e-2222-4a5e-9c1e-000000000002}";

// Rows for one story with two items, whose paths match movies m1 and m3. The inserts name no
// columns, so each branch must supply exactly as many values as its version's table has.
QString StoryRows(const QString& version)
{
    const double v = version.toDouble();
    // The story tables first appear in 1.7; an insert before that would fail.
    if (v < 1.7)
        return {};
    const QString story = v < 1.8 ? QString("insert into story values ('%1', 'My story', '/music/a.mp3');")
                                  : QString("insert into story values ('%1', 'My story', '/music/a.mp3', 0);");
    QString items;
    // Before 2.0 the overlay type is the ninth value of the item itself. Later it moves to a table
    // of its own, where the second item has two overlays and the first none.
    if (v < 2.0) {
        items = "insert into story_highlight values "
                "('%2', '%1', 0, '/lib/V1.MP4', '{6c000000-0000-4000-8000-000000000001}', 1.5, 4.5, 1.0, 0),"
                "('%3', '%1', 1, '/lib/V3.MP4', '{6c000000-0000-4000-8000-000000000002}', 2.0, 3.0, 0.0, 3);";
    } else {
        items = "insert into story_highlight values "
                "('%2', '%1', 0, '/lib/V1.MP4', '{6c000000-0000-4000-8000-000000000001}', 1.5, 4.5, 1.0),"
                "('%3', '%1', 1, '/lib/V3.MP4', '{6c000000-0000-4000-8000-000000000002}', 2.0, 3.0, 0.0);";
        if (v < 2.1)
            items += "insert into story_highlight_overlay values "
                     "('{7d000000-0000-4000-8000-000000000001}', '%3', 3, 3),"
                     "('{7d000000-0000-4000-8000-000000000002}', '%3', 1, 0);";
        else
            items += "insert into story_highlight_overlay values "
                     "('{7d000000-0000-4000-8000-000000000001}', '%3', 3, 3, NULL),"
                     "('{7d000000-0000-4000-8000-000000000002}', '%3', 7, 0, '1;2');";
    }
    // One call fills all three markers in a single pass, including the repeated ones.
    return (story + items).arg(KStoryId, KItem1, KItem2);
}

} // namespace

QString OlderDatabaseSql(const QString& version, const QString& mediaFolder)
{
    return Schema(version) + MovieRows(version, mediaFolder) + StoryRows(version);
}

// Ids are new on every call, so two stories never compare equal; keep the returned one to check
// against what is read back.
Varnesk::DbManager::StoryDbEntry MakeStory(int items, int overlaysPerItem)
{
    using Varnesk::DbManager;
    DbManager::StoryDbEntry story;
    story.id = QUuid::createUuid();
    story.storyName = "Weekend ride";
    story.soundtrackPath = "/music/track one.mp3";
    story.isOutroOn = false;
    for (int i = 0; i < items; ++i) {
        DbManager::StoryHighlightDbEntry item;
        item.id = QUuid::createUuid();
        item.storyId = story.id;
        item.order = i;
        item.moviePath = QString("/lib/Originals/20200101_101010/V%1.MP4").arg(i);
        item.highlightId = QUuid::createUuid();
        // 1.25 is exact in binary and 7.1 is not, so the two times cover both kinds of value.
        item.highlightStart = 1.25f + i;
        item.highlightEnd = 7.1f + i;
        item.audioVolume = i % 3 == 2 ? 0.0f : 1.0f;
        for (int o = 0; o < overlaysPerItem; ++o) {
            DbManager::StoryHighlightOverlayDbEntry overlay;
            overlay.id = QUuid::createUuid();
            overlay.storyHighlightId = item.id;
            const bool group = o == overlaysPerItem - 1;
            // With three overlays the types are 6, 5 and 7. The value 6 - o stays at zero or above
            // for up to eight overlays per item.
            overlay.overlayType = group ? 7 : 6 - o;
            overlay.overlayOrigin = o % 4;
            overlay.overlayData = group ? "1;4;6" : "";
            item.overlays.append(overlay);
        }
        story.highlights.append(item);
    }
    return story;
}

// Items and overlays are written in list order, each under its parent, so a changed order shows as
// a difference too.
QString Describe(const Varnesk::DbManager::StoryDbEntry& story)
{
    QStringList lines;
    lines << QString("story %1 name=%2 soundtrack=%3 outro=%4")
                 .arg(story.id.toString(), story.storyName, story.soundtrackPath)
                 .arg(story.isOutroOn);
    for (const auto& item : story.highlights) {
        lines << QString(" item %1 story=%2 order=%3 movie=%4 highlight=%5 start=%6 end=%7 volume=%8")
                     .arg(item.id.toString(), item.storyId.toString())
                     .arg(item.order)
                     .arg(item.moviePath, item.highlightId.toString())
                     .arg(item.highlightStart, 0, 'g', 9)
                     .arg(item.highlightEnd, 0, 'g', 9)
                     .arg(item.audioVolume, 0, 'g', 9);
        for (const auto& overlay : item.overlays)
            lines << QString("  overlay %1 item=%2 type=%3 origin=%4 data=%5")
                         .arg(overlay.id.toString(), overlay.storyHighlightId.toString())
                         .arg(overlay.overlayType)
                         .arg(overlay.overlayOrigin)
                         .arg(overlay.overlayData);
    }
    return lines.join('\n');
}

} // namespace DbTest
