/*
 * Writes camera videos through CameraMp4Fixture and remembers each one's path, layout and bytes
 * under its file name. The remembered paths feed the database rows and the highlight lookups,
 * while the remembered bytes are the reference that DamageOutsideTable compares the file on disk
 * with. SetFolder and Write therefore come first, then AddToDatabase, and only then a load of the
 * library.
 */
#include "HighlightTestMedia.h"

#include "CameraCardFixture.h"
#include "DbManager.h"
#include "LocalLibrary.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

#include <algorithm>

namespace VarneskTest {

QUuid HighlightId(const Varnesk::LibraryHighlight& highlight)
{
    QUuid id;
    highlight.GetTag().UniqueId(id);
    return id;
}

bool HighlightTestMedia::SetFolder(const QString& folder)
{
    m_folder = folder;
    return QDir().mkpath(folder);
}

QString HighlightTestMedia::Write(const QString& name, quint32 creationTime,
                                  const QList<CameraHighlight>& highlights, int seconds, int previewCount,
                                  int sensorVersion, const QByteArray& videoMode)
{
    CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions(videoMode, QUuid::createUuid());
    options.seconds = seconds;
    options.previewCount = previewCount;
    options.sensorVersion = sensorVersion;
    options.creationTime = creationTime;
    options.highlights = highlights;
    const QString path = QDir(m_folder).filePath(name);
    Video video;
    QString error;
    if (!CameraMp4Fixture::Write(path, options, &video.layout, &error))
        qWarning() << error;
    // The bytes are read back from disk, not taken from the options, so they are what the file
    // really held. A failed write is still entered in both maps, and a second video of the same
    // name replaces the first one's entries, even from another folder.
    video.bytes = ReadFileBytes(path);
    m_paths.insert(name, path);
    m_videos.insert(name, video);
    return path;
}

bool HighlightTestMedia::OpenLibrary(const QString& appDataPath, QObject* parent, Varnesk::DbManager*& db,
                                     Varnesk::LocalLibrary*& library) const
{
    db = new Varnesk::DbManager(appDataPath, parent);
    library = new Varnesk::LocalLibrary(db, parent);
    // The database has to be open before the library sets up its paths. On failure both objects
    // stay assigned to the caller's pointers and are left to `parent`.
    if (!db->InitDBManager() || !library->InitPath()) {
        qWarning() << "HighlightTestMedia: the library in" << appDataPath << "does not open";
        return false;
    }
    QSignalSpy initialized(library, &Varnesk::LocalLibrary::LibraryHighlightsInitialized);
    // wait() runs an event loop and counts only a signal that arrives while it waits, so the load
    // must report after StartInitialize has returned.
    if (!library->StartInitialize() || !initialized.wait(VarneskTest::ScaledMs(30000))) {
        qWarning() << "HighlightTestMedia: the library's highlights were not loaded";
        return false;
    }
    return true;
}

bool HighlightTestMedia::AddToDatabase(const QString& appDataPath) const
{
    Varnesk::DbManager db(appDataPath, nullptr);
    if (!db.InitDBManager())
        return false;
    int row = 0;
    for (const QString& path : m_paths) {
        // The number is hexadecimal, padded with zeros: the tenth video's id ends in "0a", not
        // "10".
        const QString id = QString("%1").arg(++row, 32, 16, QChar('0'));
        if (!db.InsertLocalMedia(Varnesk::DbManager::MediaDbEntry(id, {path}, 0, "SERIAL1", QString(), QString(),
                                                                  QString(), QDateTime())))
            return false;
    }
    return true;
}

Varnesk::LibraryHighlight::List HighlightTestMedia::Highlights(const Varnesk::LocalLibrary* library,
                                                               const QString& name) const
{
    const Varnesk::LibraryHighlight::List* list = library->GetHighlightsForMovie(Path(name));
    return list ? *list : Varnesk::LibraryHighlight::List();
}

Varnesk::LibraryHighlight HighlightTestMedia::HighlightByStart(const Varnesk::LocalLibrary* library,
                                                               const QString& name, int i) const
{
    Varnesk::LibraryHighlight::List list = Highlights(library, name);
    // Sorts a copy, so the library's own list keeps its order. Highlights with equal starts come
    // out in no fixed order.
    std::sort(list.begin(), list.end(), [](const Varnesk::LibraryHighlight& a, const Varnesk::LibraryHighlight& b) {
        return a.GetTag().start < b.GetTag().start;
    });
    return list.value(i);
}

QString HighlightTestMedia::DamageOutsideTable(const QString& name) const
{
    const Video video = m_videos.value(name);
    const QByteArray now = ReadFileBytes(Path(name));
    // Equal sizes are needed first: the loop below uses one index for both arrays, and the
    // layout's offsets apply to both files.
    if (now.size() != video.bytes.size())
        return QString("%1 bytes instead of %2").arg(now.size()).arg(video.bytes.size());
    const QByteArray rest = CameraMp4Fixture::OutsideHighlightTable(now, video.layout);
    const QByteArray written = CameraMp4Fixture::OutsideHighlightTable(video.bytes, video.layout);
    for (int i = 0; i < rest.size(); ++i) {
        if (rest[i] != written[i]) {
            // `i` counts in the bytes with the table cut out, so positions from the table on are
            // moved up by the cut to give the file offset. With a table offset of 1000 and an atom
            // size of 216, index 999 stays 999 and index 1000 becomes 1200.
            const qint64 offset = i < video.layout.highlightTableOffset ? i : i + video.layout.highlightAtomSize - 16;
            return QString("byte %1 outside the highlight table changed").arg(offset);
        }
    }

    // Errors go to the standard error channel.
    QProcess decode;
    decode.start("ffmpeg", {"-nostdin", "-v", "error", "-i", Path(name), "-f", "null", "-"});
    // This is also the result when ffmpeg cannot be started.
    if (!decode.waitForFinished(VarneskTest::ScaledMs(60000)))
        return "ffmpeg did not finish";
    const QString errors = QString::fromUtf8(decode.readAllStandardError());
    if (decode.exitStatus() != QProcess::NormalExit || decode.exitCode() != 0)
        return QString("ffmpeg failed: %1").arg(errors);
    return errors;
}

} // namespace VarneskTest
