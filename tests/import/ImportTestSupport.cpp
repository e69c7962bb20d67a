/*
 * Opens a real library from the current settings, fingerprints files on disk and listens to an
 * importer's signals. TestLibrary::Open must succeed before Rows is called, which reads through
 * the manager created there. Snapshot combines FilesBelow and Md5, so two snapshots are equal only
 * if names, contents, sizes and times agree. ImportRecorder gathers signals into plain lists,
 * while PauseAt acts on the copy thread and shares its state through atomics.
 */
#include "ImportTestSupport.h"

#include "CameraMp4Fixture.h"
#include "DCIMMediaFinder.h"
#include "OstrelMorvelSettings.h"
#include "TestTime.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <unistd.h>

using namespace Varnesk;

namespace ImportTest {

TestLibrary::~TestLibrary()
{
    // The library was given the manager's pointer, so it goes first. Both are null if Open never
    // ran, and deleting null does nothing.
    delete m_library;
    delete m_db;
}

bool TestLibrary::Open()
{
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
    m_db = new DbManager(settings->AppDataPath());
    if (!m_db->InitDBManager())
        return false;
    m_library = new LocalLibrary(m_db, nullptr);
    if (!m_library->InitPath())
        return false;
    // The spy has to exist before the start, or a signal emitted during that call would be missed.
    QSignalSpy initialized(m_library, SIGNAL(LibraryInitialized(LibraryMediaList)));
    if (!m_library->StartInitialize())
        return false;
    // The count is tested first because wait() sees only signals that arrive after it begins.
    return initialized.count() > 0 || initialized.wait(VarneskTest::ScaledMs(10000));
}

QList<DbManager::MediaDbEntry> TestLibrary::Rows() const
{
    QList<DbManager::MediaDbEntry> rows;
    m_db->GetLocalMediaList(rows);
    return rows;
}

QString TestLibrary::Originals() const
{
    return OstrelMorvelSettings::Current()->OriginalsPath();
}

MediaFileList CardMedia(const QString& volume)
{
    MediaFileList media;
    for (const QStringList& paths : DCIMMediaFinder::Search(volume)) {
        const MediaFile item = DCIMMediaFinder::InitalizeMediaFile(paths);
        if (item.IsValid())
            media << item;
    }
    return media;
}

QByteArray Md5(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, distinct from an empty file, whose hash still has
    // 32 hex digits.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

QStringList FilesBelow(const QString& root)
{
    QStringList files;
    // Hidden and system entries are included so that stray leftovers, even broken links, show up
    // in comparisons.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QMap<QString, QByteArray> Snapshot(const QString& root)
{
    QMap<QString, QByteArray> snapshot;
    for (const QString& relative : FilesBelow(root)) {
        const QString path = QDir(root).filePath(relative);
        const QFileInfo info(path);
        // The time is part of the value, so a file rewritten with identical bytes still counts as
        // changed.
        snapshot.insert(relative, Md5(path) + " " + QByteArray::number(info.size()) + " "
                                      + QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    }
    return snapshot;
}

bool WriteBigVideo(const QString& path, int megabytes, QString* error)
{
    VarneskTest::CameraMp4Fixture::Options options;
    options.seconds = 1;
    options.previewCount = 2;
    options.sensorVersion = -1;
    // The cast makes the product unsigned 32-bit: 128 gives 134217728, while 4096 would wrap to 0,
    // so megabytes must stay below that.
    options.mdatPadding = quint32(megabytes) * 1024u * 1024u;
    return VarneskTest::CameraMp4Fixture::Write(path, options, nullptr, error);
}

ImportRecorder::ImportRecorder(LibraryImporter* importer)
{
    // Default connections queue signals from another thread to this object's thread, so the lists
    // need no lock but the event loop must run.
    connect(importer, SIGNAL(Finished(LibraryImporter::ImportResult)), this,
            SLOT(OnFinished(LibraryImporter::ImportResult)));
    connect(importer, SIGNAL(MediaImportStarted(MediaFile)), this, SLOT(OnStarted(MediaFile)));
    connect(importer, SIGNAL(MediaImportFinished(MediaFile,bool)), this, SLOT(OnMediaFinished(MediaFile,bool)));
    connect(importer, SIGNAL(TotalImportProgress(qint64,qint64)), this, SLOT(OnTotal(qint64,qint64)));
    connect(importer, SIGNAL(ShowInfoMessage(QString,QString)), this, SLOT(OnMessage(QString,QString)));
}

void ImportRecorder::OnFinished(LibraryImporter::ImportResult value)
{
    events << QString("done %1").arg(int(value));
    result = int(value);
    done = true;
}

void ImportRecorder::OnStarted(MediaFile media)
{
    events << "started " + QFileInfo(media.GetFiles().value(0)).fileName();
}

void ImportRecorder::OnMediaFinished(MediaFile media, bool imported)
{
    events << QString("finished %1 %2").arg(QFileInfo(media.GetFiles().value(0)).fileName()).arg(int(imported));
}

void ImportRecorder::OnTotal(qint64 copied, qint64 totalBytes)
{
    total << qMakePair(copied, totalBytes);
}

void ImportRecorder::OnMessage(QString title, QString text)
{
    messages << QStringList{title, text};
}

PauseAt::PauseAt(LibraryImporter* importer, const QString& fileName, qint64 bytes)
    : m_importer(importer)
    , m_fileName(fileName)
    , m_bytes(bytes)
{
    // Direct: the slot runs on the copy thread, before the next chunk is read.
    connect(importer, SIGNAL(CurrentMediaImportProgress(MediaFile,qint64,qint64)), this,
            SLOT(OnProgress(MediaFile,qint64,qint64)), Qt::DirectConnection);
}

void PauseAt::OnProgress(MediaFile media, qint64 copied, qint64)
{
    // With a threshold of 4194304, a report of 4194303 passes and the first at or above it pauses.
    // Testing paused first keeps a resumed import from being paused again.
    if (paused || copied < m_bytes || QFileInfo(media.GetFiles().value(0)).fileName() != m_fileName)
        return;
    m_importer->Pause();
    // Stored before paused is set, so a thread that sees paused as true also reads the final
    // count.
    copiedAtPause = copied;
    paused = true;
}

} // namespace ImportTest
