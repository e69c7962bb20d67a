#include "VideoFilesManager.h"

#include "CameraFileJournal.h"
#include "FileUtils.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "Logger.h"
#include "MediaFileType.h"
#include "Mp4Reader.h"
#include "VideoData.h"
#include "private/VideoFileAccessPoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace Varnesk {

std::atomic<VideoFilesManager*> VideoFilesManager::sVideoFilesManager{nullptr};
std::mutex VideoFilesManager::sInstanceGuard;
QHash<QString, QSharedPointer<VideoFileAccessPoint>> VideoFilesManager::sMp4AccessPoints;
std::mutex VideoFilesManager::sMp4AccessPointsGuard;

namespace {

// One file, one access point: spellings that differ only by doubled separators or "."
// parts would otherwise get two locks over the same highlight atom.
QString TableKey(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// Holds a locked access point for the length of one operation and releases it on
// every way out.
class AccessPointLock
{
public:
    AccessPointLock(QSharedPointer<VideoFileAccessPoint> point)
        : _point(std::move(point))
    {
    }
    ~AccessPointLock()
    {
        if (_point)
            _point->EndUse();
    }
    AccessPointLock(const AccessPointLock&) = delete;
    AccessPointLock& operator=(const AccessPointLock&) = delete;

    // Lets the file go before the scope ends (before signals, whose slots may read the file).
    void Unlock()
    {
        if (_point)
            _point->EndUse();
        _point.clear();
    }

    explicit operator bool() const { return !_point.isNull(); }
    VideoFileAccessPoint* operator->() const { return _point.data(); }
    VideoFileAccessPoint& operator*() const { return *_point; }

private:
    QSharedPointer<VideoFileAccessPoint> _point;
};

} // namespace

VideoFilesManager::VideoFilesManager()
    : _idleSweep(new QTimer(this))
{
    // A file closes between one and one and a half idle times after its last use.
    _idleSweep->setInterval(KIdleCloseMs / 2);
    connect(_idleSweep, &QTimer::timeout, this, &VideoFilesManager::CloseIdleFiles);
}

VideoFilesManager::~VideoFilesManager() = default;

VideoFilesManager* VideoFilesManager::Instance()
{
    // The workers that open story files may be the first users, several at once: one
    // instance is made, and all of them get it.
    if (VideoFilesManager* manager = sVideoFilesManager.load(std::memory_order_acquire))
        return manager;
    std::lock_guard<std::mutex> locker(sInstanceGuard);
    VideoFilesManager* manager = sVideoFilesManager.load(std::memory_order_relaxed);
    if (!manager) {
        manager = new VideoFilesManager();
        // Made on a worker, it would belong to a thread that ends with its pool.
        if (QCoreApplication* application = QCoreApplication::instance())
            manager->moveToThread(application->thread());
        sVideoFilesManager.store(manager, std::memory_order_release);
    }
    return manager;
}

void VideoFilesManager::Release()
{
    std::lock_guard<std::mutex> instanceLocker(sInstanceGuard);
    std::lock_guard<std::mutex> locker(sMp4AccessPointsGuard);
    sMp4AccessPoints.clear();
    VideoFilesManager* manager = sVideoFilesManager.exchange(nullptr, std::memory_order_acq_rel);
    if (!manager)
        return;
    // A worker that took the instance before (a preview picture still being read) may be inside
    // one of its calls: the instance is not deleted under it. It stays, without its sweep, and
    // a later use makes a new one. One small object per release, kept to the process's end.
    if (QThread::currentThread() == manager->thread())
        manager->_idleSweep->stop();
    else
        QMetaObject::invokeMethod(manager->_idleSweep, &QTimer::stop, Qt::QueuedConnection);
    manager->_idleSweepStarted = false;
    static auto* retired = new std::vector<VideoFilesManager*>; // reachable to the end
    retired->push_back(manager);
}

QSharedPointer<VideoFileAccessPoint> VideoFilesManager::GetVideoAccessPoint(const QString& path)
{
    // The table is held only to look up and insert: opening and indexing a file, and waiting
    // for another thread's use of one, never hold up the users of the other files.
    const QString key = TableKey(path);
    for (;;) {
        QSharedPointer<VideoFileAccessPoint> point;
        {
            std::lock_guard<std::mutex> locker(sMp4AccessPointsGuard);
            point = sMp4AccessPoints.value(key);
        }
        if (!point) {
            QSharedPointer<VideoFileAccessPoint> opened(new VideoFileAccessPoint);
            if (!InitializeVideoAccessPoint(path, opened))
                return {};
            std::lock_guard<std::mutex> locker(sMp4AccessPointsGuard);
            // Another thread may have opened the same file meanwhile: the first one stays.
            point = sMp4AccessPoints.value(key);
            if (!point) {
                sMp4AccessPoints.insert(key, opened);
                point = opened;
                // The timer belongs to the application's thread: its start is posted there.
                if (!_idleSweepStarted) {
                    _idleSweepStarted = true;
                    QTimer* sweep = _idleSweep;
                    QMetaObject::invokeMethod(sweep, [sweep]() { sweep->start(); }, Qt::QueuedConnection);
                }
            } else {
                opened->Close();
            }
        }
        point->lock.lock();
        // A release may have closed the file while this thread waited for it: look it up again.
        if (!point->highlights) {
            point->lock.unlock();
            continue;
        }
        // What the access point holds (the index with its copy of moov, the preview reader's
        // tables, the highlight table) is the file as it was read: a file written by someone
        // else or replaced under the same path since is read again.
        if (point->index->IsCurrent())
            return point;
        point->Close();
        if (InitializeVideoAccessPoint(path, point))
            return point;
        point->lock.unlock();
        // The table lock is never taken while a file's lock is held.
        std::lock_guard<std::mutex> locker(sMp4AccessPointsGuard);
        if (sMp4AccessPoints.value(key) == point)
            sMp4AccessPoints.remove(key);
        return {};
    }
}

void VideoFilesManager::ReleaseVideoAccessPoint(QSharedPointer<VideoFileAccessPoint>& point)
{
    if (point)
        point->EndUse();
    point.clear();
}

void VideoFilesManager::CloseIdleFiles()
{
    const VideoFileAccessPoint::Clock::time_point now = VideoFileAccessPoint::Clock::now();
    std::vector<VideoFileAccessPoint::OpenParts> closing;
    {
        // The table is only ever held for a look-up: should another thread hold it now, the
        // application's thread does not wait, the next turn looks again.
        std::unique_lock<std::mutex> locker(sMp4AccessPointsGuard, std::try_to_lock);
        if (!locker.owns_lock())
            return;
        for (auto it = sMp4AccessPoints.begin(); it != sMp4AccessPoints.end();) {
            VideoFileAccessPoint& point = *it.value();
            // A file in use (or waited for) is not idle: the application's thread never waits
            // for it, the next turn looks again. A user that waits finds it closed and opens it
            // again.
            if (!point.lock.try_lock()) {
                ++it;
                continue;
            }
            const bool idle = now - point.lastUse >= std::chrono::milliseconds(KIdleCloseMs);
            if (idle)
                closing.push_back(point.TakeOpenParts());
            point.lock.unlock();
            it = idle ? sMp4AccessPoints.erase(it) : std::next(it);
        }
        if (sMp4AccessPoints.isEmpty()) {
            _idleSweep->stop();
            _idleSweepStarted = false;
        }
    }
    // A close may wait for the disk (a card's file system writes back at close): the files
    // are closed on a thread of their own, never the application's. Nobody waits for it, so a
    // card that stopped answering keeps only that thread.
    if (!closing.empty())
        std::thread([parts = std::move(closing)]() mutable { parts.clear(); }).detach();
}

bool VideoFilesManager::InitializeVideoAccessPoint(const QString& path, QSharedPointer<VideoFileAccessPoint>& point)
{
    if (!QFileInfo::exists(path)) {
        LOG_ERROR("File does not exist: " + path);
        return false;
    }
    // A highlight edit cut short by a crash or a pulled card is settled before anything
    // of the file is read.
    CameraFileJournal::Recover(path);
    // A write-protected card or a read-only mount still lets the user watch and browse:
    // such a file is opened for reading, and every highlight write is refused.
    QString mode = "r+";
    {
        // ExistingOnly: a file that vanished since the check above must not come back empty.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
            LOG_WARNING("File cannot be written, opening it read-only: " + path);
            mode = "r";
        }
    }
    point->index.reset(new KVMp4IndexManager(path, mode));
    if (!point->index->Initialize()) {
        LOG_ERROR("KVMp4IndexManager init failed, file: " + path);
        point->Close();
        return false;
    }
    point->reader.reset(new Mp4Reader(path));
    // The reader walks the same moov: it reads it from the index's copy.
    QByteArray moov;
    quint64 moovBegin = 0;
    point->index->HeldBytes(&moov, &moovBegin);
    if (!point->reader->Initialize(moov, moovBegin)) {
        LOG_ERROR("Mp4Reader init failed, file: " + path);
        point->Close();
        return false;
    }
    point->highlights.reset(new KVTagsManager);
    if (!point->highlights->Initialize(point->index.get())) {
        LOG_ERROR("KVTagsManager init failed, file: " + path);
        point->Close();
        return false;
    }
    return true;
}

bool VideoFilesManager::WriteHighlights(VideoFileAccessPoint& point, bool* fileTouched)
{
    *fileTouched = false;
    uchar* buffer = nullptr;
    uint length = 0;
    if (!point.index->GetHighlights(&buffer, &length) || !buffer) {
        LOG_ERROR("Could not get highlights.");
        return false;
    }
    point.highlights->Save(buffer);
    if (!point.index->WriteHighlights(fileTouched)) {
        LOG_ERROR("Could not write highlights.");
        return false;
    }
    return true;
}

bool VideoFilesManager::ChangeAndWrite(VideoFileAccessPoint& point, const std::function<bool()>& change)
{
    // When the write fails, the table and, as far as it was touched, the file get their old
    // records back, so that memory and file always agree.
    std::unique_ptr<uchar[]> before(new uchar[KVTagsManager::KTableSize]);
    point.highlights->Save(before.get());
    if (!change())
        return false;
    bool fileTouched = false;
    if (WriteHighlights(point, &fileTouched))
        return true;
    point.highlights->Load(before.get());
    if (fileTouched) {
        uchar* buffer = nullptr;
        uint length = 0;
        if (point.index->GetHighlights(&buffer, &length) && buffer) {
            std::memcpy(buffer, before.get(), KVTagsManager::KTableSize);
            if (!point.index->WriteHighlights())
                LOG_ERROR("Could not restore highlights after a failed write.");
        }
    }
    return false;
}

QImage VideoFilesManager::GetVideoThumbnail(const QString& path, double fraction, int minHeight)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return QImage();
    return point->reader->ReadJpegFrame(fraction, minHeight);
}

QImage VideoFilesManager::GetVideoThumbnail(const QString& path)
{
    const QImage image = GetVideoThumbnail(path, 0.1, KLibraryThumbnailHeight);
    if (image.isNull())
        return image;
    return image.scaledToHeight(KLibraryThumbnailHeight, Qt::SmoothTransformation);
}

QByteArray VideoFilesManager::GetVideoThumbnailData(const QString& path, double fraction)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return QByteArray();
    return point->reader->ReadJpegData(fraction);
}

bool VideoFilesManager::ReadJpegFrame(const QString& path, double fraction, QImage& image)
{
    image = GetVideoThumbnail(path, fraction);
    return !image.isNull();
}

bool VideoFilesManager::IsKVFile(const QString& path)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    return point && point->index->IsKVFile();
}

bool VideoFilesManager::GetFileId(const QString& path, QUuid& id)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    return point->index->GetFileId(&id) && !id.isNull();
}

bool VideoFilesManager::GetMovieHeader(const QString& path, KVMoviHeader& header)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    const KVMoviHeader* found = point->index->GetMovieHeader();
    if (!found)
        return false;
    header = *found;
    return true;
}

bool VideoFilesManager::GetActionData(const QString& path, uchar*& buffer, uint& size)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    return point->index->GetActionData(&buffer, &size);
}

bool VideoFilesManager::GetHighlights(const QString& path, QVector<KVTag>& tags)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    KVTag tag;
    for (ushort slot = 0; slot < KV_MAX_HIHGLIGHTS_COUNT; ++slot) {
        if (point->highlights->GetTag(slot, &tag) && tag.IsInUse())
            tags.append(tag);
    }
    return true;
}

bool VideoFilesManager::GetHighlightsCount(const QString& path, quint16& count)
{
    count = 0;
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    count = static_cast<quint16>(point->highlights->GetCount());
    return true;
}

bool VideoFilesManager::UpdateHighlight(const QString& path, const KVTag& tag)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    bool refused = false;
    auto change = [&]() {
        refused = !point->highlights->UpdateTag(tag.uuid, tag);
        return !refused;
    };
    const bool written = ChangeAndWrite(*point, change);
    if (refused) {
        LOG_ERROR("Could not update highlight.");
        return false;
    }
    if (!written)
        return false;
    point.Unlock();
    emit HighlightsChanged(path);
    emit HighlightUpdated(path, tag);
    return true;
}

bool VideoFilesManager::DeleteHighlight(const QString& path, const KVTag& tag)
{
    return DeleteHighlights(path, QList<KVTag>() << tag);
}

bool VideoFilesManager::DeleteHighlights(const QString& path, const QList<KVTag>& tags)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    int found = 0;
    auto change = [&]() {
        for (const KVTag& tag : tags) {
            if (point->highlights->DeleteTag(tag.uuid)) {
                ++found;
            } else {
                LOG_ERROR("Could not delete highlight.");
                LOG_ASSERT(false);
            }
        }
        // Nothing matched: the file stays as it is and the caller learns that nothing was deleted.
        return found > 0;
    };
    const bool written = ChangeAndWrite(*point, change);
    if (!written)
        return false;
    point.Unlock();
    emit HighlightsChanged(path);
    emit HighlightsRemoved(path, tags);
    return true;
}

bool VideoFilesManager::CreateManualHighlight(const QString& path, float seconds, KVTag& tag)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    const KVMoviHeader* header = point->index->GetMovieHeader();
    if (!header) {
        LOG_ERROR("Could not get movie header.");
        return false;
    }
    const int highlightsCount = point->highlights->GetCount();
    LOG_ASSERT(highlightsCount <= KV_MAX_HIHGLIGHTS_COUNT);
    if (highlightsCount == KV_MAX_HIHGLIGHTS_COUNT)
        LOG_ERROR("Max highlight count exceeded.");

    const float duration = static_cast<float>(header->GetDuration()) / 1000.0f;
    if (seconds < 0.0f) {
        LOG_ERROR("Cannot create highlight with time lower than 0.");
        return false;
    }
    if (seconds > duration) {
        LOG_ERROR("Cannot create highlight with time greater than movie duration.");
        return false;
    }

    KVTag created(true);
    created.type = HTManual;
    created.time = seconds;
    created.start = std::max(seconds - KManualHighlightHalfLength, 0.0f);
    created.end = std::min(seconds + KManualHighlightHalfLength, duration);
    const bool written = ChangeAndWrite(*point, [&]() { return point->highlights->AddTag(created); });
    if (!written)
        return false;

    QUuid id;
    created.UniqueId(id);
    LOG_MESSAGE(QString("Manual highlight created (uuid:%1 time:%2 start:%3 end:%4).")
                    .arg(id.toString())
                    .arg(QString::number(created.time, 'g', 6))
                    .arg(QString::number(created.start, 'g', 6))
                    .arg(QString::number(created.end, 'g', 6)));
    point.Unlock();
    emit HighlightsChanged(path);
    emit HighlightAdded(path, created);
    tag = created;
    return true;
}

bool VideoFilesManager::GetFileType(const QString& path, MediaFileType& type)
{
    AccessPointLock point(GetVideoAccessPoint(path));
    if (!point)
        return false;
    VideoData data(true);
    const MediaFileType found =
        point->index->GetVideoData(data) ? MediaFileTypeFromModeName(data.ModeName()) : MFTInvalid;
    type = found;
    if (found == MFTInvalid) {
        LOG_ERROR("Unknown file type");
        return false;
    }
    return true;
}

namespace {

struct ReleaseListeners
{
    std::mutex mutex;
    int nextKey = 1;
    QMap<int, std::function<void(const QString&)>> listeners; // (mutex)
};

ReleaseListeners& Listeners()
{
    static ReleaseListeners listeners;
    return listeners;
}

// Told without the lock: a listener may wait for its own workers to close the files.
void TellReleased(const QString& path)
{
    QList<std::function<void(const QString&)>> listeners;
    {
        std::lock_guard<std::mutex> locker(Listeners().mutex);
        listeners = Listeners().listeners.values();
    }
    for (const std::function<void(const QString&)>& listener : qAsConst(listeners))
        listener(path);
}

} // namespace

int VideoFilesManager::AddReleaseListener(std::function<void(const QString& path)> listener)
{
    std::lock_guard<std::mutex> locker(Listeners().mutex);
    const int key = Listeners().nextKey++;
    Listeners().listeners.insert(key, std::move(listener));
    return key;
}

void VideoFilesManager::RemoveReleaseListener(int key)
{
    std::lock_guard<std::mutex> locker(Listeners().mutex);
    Listeners().listeners.remove(key);
}

bool VideoFilesManager::ReleaseMovieFile(const QString& path)
{
    return ReleaseMovieFileWithOptDelete(path, false);
}

bool VideoFilesManager::DeleteMovieFile(const QString& path)
{
    return ReleaseMovieFileWithOptDelete(path, true);
}

bool VideoFilesManager::ReleaseMovieFileWithOptDelete(const QString& path, bool deleteFile)
{
    TellReleased(path);
    const QString key = TableKey(path);
    QSharedPointer<VideoFileAccessPoint> point;
    {
        // The file leaves the table at once; its lock is waited for without the table, so
        // that a read stuck on a card that stopped answering holds up only this caller, never
        // the users of the other files (nor the idle sweep). A user that waited for the file
        // finds it closed and looks it up again.
        std::lock_guard<std::mutex> locker(sMp4AccessPointsGuard);
        point = sMp4AccessPoints.take(key);
    }
    if (!point) {
        if (!deleteFile) {
            // Not opened, or already closed after its idle time: nothing is held.
            LOG_TRACE(QString("VideoFilesManager::ReleaseMovieFileWithOptDelete: no access point for file: %1")
                          .arg(path));
            return false;
        }
    } else {
        point->lock.lock();  // waits for an operation in progress on this file
        point->Close();
        point->lock.unlock();
        point.clear();
    }
    // A video the manager never opened can still be deleted: nothing of it is held open here.
    if (deleteFile && !QFile::remove(path)) {
        LOG_ERROR(QString("VideoFilesManager::ReleaseMovieFileWithOptDelete: could not delete file: %1").arg(path));
        return false;
    }
    return true;
}

void VideoFilesManager::ReleaseMoviesFromVolume(QString volumePath)
{
    volumePath.replace('\\', '/');
    TellReleased(volumePath);
    QList<QSharedPointer<VideoFileAccessPoint>> leaving;
    {
        // As in a single release: the files leave the table under its lock, their own locks
        // are waited for after.
        std::lock_guard<std::mutex> locker(sMp4AccessPointsGuard);
        for (auto it = sMp4AccessPoints.begin(); it != sMp4AccessPoints.end();) {
            QString key = it.key();
            key.replace('\\', '/');
            if (FileUtils::IsPathUnder(volumePath, key)) {
                leaving << it.value();
                it = sMp4AccessPoints.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const QSharedPointer<VideoFileAccessPoint>& point : qAsConst(leaving)) {
        point->lock.lock();  // waits for an operation in progress on this file
        point->Close();
        point->lock.unlock();
    }
}

} // namespace Varnesk
