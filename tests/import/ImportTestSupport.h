#pragma once

#include "ReadOnlyFolder.h"

#include "DbManager.h"
#include "LibraryImporter.h"
#include "LocalLibrary.h"
#include "MediaFile.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>

namespace ImportTest {

// Signal and slot signatures are compared as written, so the slots name these types as the
// importer's signals do.
using Varnesk::LibraryImporter;
using Varnesk::MediaFile;
// A folder nothing can be removed from while the object lives.
using VarneskTest::ReadOnlyFolder;

// The program's library for a test: its database in the settings' data folder and the
// loaded (empty) library under the settings' library folder.
class TestLibrary
{
public:
    TestLibrary() = default;
    ~TestLibrary();
    bool Open();

    Varnesk::LocalLibrary* Library() const { return m_library; }
    Varnesk::DbManager* Db() const { return m_db; }
    QList<Varnesk::DbManager::MediaDbEntry> Rows() const;
    QString Originals() const;

private:
    Varnesk::DbManager* m_db = nullptr;
    Varnesk::LocalLibrary* m_library = nullptr;
};

// The recordings on a card, as the card page builds them.
Varnesk::MediaFileList CardMedia(const QString& volume);

// Relative path -> MD5 of the content, size and modification time of every file below root.
QMap<QString, QByteArray> Snapshot(const QString& root);
QByteArray Md5(const QString& path);
// Every file below root, relative, sorted.
QStringList FilesBelow(const QString& root);

// Writes a camera video of about megabytes MiB (a short movie followed by zero padding).
bool WriteBigVideo(const QString& path, int megabytes, QString* error = nullptr);

// Records what an importer reports, in order, on the main thread.
class ImportRecorder : public QObject
{
    Q_OBJECT
public:
    explicit ImportRecorder(Varnesk::LibraryImporter* importer);

    QStringList events; // "started <name>", "finished <name> <0|1>", "done <result>"
    QList<QPair<qint64, qint64>> total;
    QList<QStringList> messages;
    bool done = false;
    int result = -1;

public slots:
    void OnFinished(LibraryImporter::ImportResult result);
    void OnStarted(MediaFile media);
    void OnMediaFinished(MediaFile media, bool imported);
    void OnTotal(qint64 copied, qint64 total);
    void OnMessage(QString title, QString text);
};

// Pauses an import from its own copy thread the first time a media reports copied bytes
// past a threshold, so that the import stops at a known point in the middle of a file.
class PauseAt : public QObject
{
    Q_OBJECT
public:
    // Pauses during the media whose first file is named fileName, once copied >= bytes.
    PauseAt(Varnesk::LibraryImporter* importer, const QString& fileName, qint64 bytes);

    std::atomic<bool> paused{false};
    std::atomic<qint64> copiedAtPause{0};

public slots:
    void OnProgress(MediaFile media, qint64 copied, qint64 size);

private:
    Varnesk::LibraryImporter* m_importer;
    QString m_fileName;
    qint64 m_bytes;
};

} // namespace ImportTest
