#pragma once

#include "CameraMp4Fixture.h"
#include "LibraryHighlight.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

class QObject;

namespace Varnesk {
class DbManager;
class LocalLibrary;
}

namespace VarneskTest {

// The highlight's unique id as its tag holds it.
QUuid HighlightId(const Varnesk::LibraryHighlight& highlight);

// Camera videos of the highlight tests: written into one originals folder, entered in the
// library's database before the main window loads it, and looked up again by file name
// among the highlights the library holds. Keeps each video as written, so that a test can
// tell what a highlight write changed.
class HighlightTestMedia
{
public:
    // The folder (made when missing) that the next videos are written into.
    bool SetFolder(const QString& folder);
    QString Folder() const { return m_folder; }

    // A camera video under that name with these records, 10 s long unless told, without
    // sensor data unless a sensor version (0, 1 or 2) is given, in the camera's video mode
    // "normal" unless told; its path. A failed write is warned about and the path returned
    // all the same.
    QString Write(const QString& name, quint32 creationTime, const QList<CameraHighlight>& highlights,
                  int seconds = 10, int previewCount = 20, int sensorVersion = -1,
                  const QByteArray& videoMode = "normal");

    QString Path(const QString& name) const { return m_paths.value(name); }
    // File name -> path of every video written.
    const QMap<QString, QString>& Paths() const { return m_paths; }
    CameraMp4Fixture::Layout Layout(const QString& name) const { return m_videos.value(name).layout; }
    QByteArray Written(const QString& name) const { return m_videos.value(name).bytes; }

    // One library media row per video in file-name order, under the ids 1, 2, ... (32 hex
    // digits); to be called before the main window loads the library.
    bool AddToDatabase(const QString& appDataPath) const;

    // The library of that database opened as the program opens it (database, library paths,
    // then the load), owned by `parent`; true once its highlights are loaded.
    bool OpenLibrary(const QString& appDataPath, QObject* parent, Varnesk::DbManager*& db,
                     Varnesk::LocalLibrary*& library) const;

    // The video's highlights as the library holds them; none for a video it does not hold.
    Varnesk::LibraryHighlight::List Highlights(const Varnesk::LocalLibrary* library, const QString& name) const;
    // The video's highlight number `i` in the order of their starts; an empty one when it has
    // fewer.
    Varnesk::LibraryHighlight HighlightByStart(const Varnesk::LocalLibrary* library, const QString& name,
                                               int i) const;

    // What a highlight write broke in the video, for QCOMPARE against an empty string: the
    // first byte outside its highlight table that is not as written, or the messages of a
    // decode with ffmpeg -v error. The caller releases the file first.
    QString DamageOutsideTable(const QString& name) const;

private:
    struct Video
    {
        CameraMp4Fixture::Layout layout;
        QByteArray bytes;
    };

    QString m_folder;
    QMap<QString, QString> m_paths;
    QMap<QString, Video> m_videos;
};

} // namespace VarneskTest
