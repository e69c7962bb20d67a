/*
 * Reads video thumbnails one by one on its own thread and returns them in batches to the thread
 * the loader lives in. A request goes through _queue under _mutex; run takes it, reads and reduces
 * the frame, and Hand keeps it in _results under _resultsMutex. PostDelivery then queues one
 * DeliverResults call, which emits the signals. A request with a null thumbnail id ends the loop.
 * SetBatchBounds must come before start, because the reader uses the bounds without a lock.
 */
#include "ThumbnailLoadingThread.h"

#include "LibraryVideoAccess.h"
#include "Logger.h"
#include "VideoFilesManager.h"

#include <QMetaType>
#include <QMutexLocker>

namespace Varnesk {

int ThumbnailLoadingThread::MetaTypeId = ThumbnailLoadingThread::RegisterMetaType();

int ThumbnailLoadingThread::RegisterMetaType()
{
    return qRegisterMetaType<QUuid>("QUuid");
}

ThumbnailLoadingThread::ThumbnailLoadingThread(int width, int height)
    : QThread(nullptr)
    , _width(width)
    , _height(height)
{
}

ThumbnailLoadingThread::~ThumbnailLoadingThread()
{
    Stop();
}

void ThumbnailLoadingThread::Stop()
{
    if (_stopRequested)
        return;
    _stopRequested = true;
    {
        // The waiting requests are dropped: only the read under way is waited for.
        QMutexLocker locker(&_mutex);
        _queue.clear();
        // With the queue emptied, this null id is the next thing run takes, so wait ends after at
        // most one read.
        _queue.append(LoadRq());
        _wakeUp.wakeOne();
    }
    wait();
}

void ThumbnailLoadingThread::LoadThumbnailAsync(const QString& path, double position, const QUuid& highlightId,
                                                const QUuid& thumbnailId)
{
    const QUuid& thumbUuid = thumbnailId;
    LOG_ASSERT(!thumbUuid.isNull());
    // A null id is the stop request: queued, it would end the reader for the rest of the run.
    if (thumbUuid.isNull())
        return;
    LoadRq request;
    request.path = path;
    request.highlightId = highlightId;
    request.position = position;
    request.thumbnailId = thumbnailId;
    Enqueue(request);
}

void ThumbnailLoadingThread::SetBatchBounds(int size, int ms)
{
    LOG_ASSERT(!isRunning());
    _batchSize = qMax(1, size);
    _batchMs = qMax(0, ms);
}

void ThumbnailLoadingThread::CancelLoadThumbnails(const QSet<QUuid>& thumbnailIds)
{
    QMutexLocker locker(&_mutex);
    for (auto it = _queue.begin(); it != _queue.end();) {
        // The stop request has a null id and stays queued, even if the set holds a null id.
        if (!it->thumbnailId.isNull() && thumbnailIds.contains(it->thumbnailId))
            it = _queue.erase(it);
        else
            ++it;
    }
}

void ThumbnailLoadingThread::Enqueue(const LoadRq& request)
{
    QMutexLocker locker(&_mutex);
    _queue.append(request);
    _wakeUp.wakeOne();
}

QImage ThumbnailLoadingThread::Reduce(const QImage& image, int width, int height)
{
    if (image.isNull())
        return image;
    // Width truncated: a 720 x 1280 frame gives 40 x 72, not 41 x 72.
    const int scaledWidth = qMax(1, int(qint64(image.width()) * height / image.height()));
    QImage scaled = image.scaled(scaledWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A 1280 x 720 frame reduced to height 72 is 128 wide; for a width of 96, (128 - 96) / 2 = 16
    // columns go on either side. A narrower image keeps its width.
    if (scaled.width() > width)
        scaled = scaled.copy(QRect((scaled.width() - width) / 2, 0, width, height));
    return scaled;
}

void ThumbnailLoadingThread::Hand(const Result& result, bool moreWaiting)
{
    // The first result finds the timer not started and goes out at once. With bounds of 32 and 16
    // ms, a result 5 ms after the last post waits, unless it is the 32nd kept or nothing more is
    // queued.
    bool complete = !moreWaiting || !_sincePost.isValid() || _sincePost.elapsed() >= _batchMs;
    {
        QMutexLocker locker(&_resultsMutex);
        _results.append(result);
        complete = complete || _results.size() >= _batchSize;
    }
    if (complete)
        PostDelivery();
}

void ThumbnailLoadingThread::PostDelivery()
{
    {
        QMutexLocker locker(&_resultsMutex);
        if (_results.isEmpty() || _deliveryPosted)
            return;
        _deliveryPosted = true;
    }
    _sincePost.start();
    // Dropped with the loader when it is deleted first, like the queued signals it replaces.
    QMetaObject::invokeMethod(this, [this] { DeliverResults(); }, Qt::QueuedConnection);
}

void ThumbnailLoadingThread::DeliverResults()
{
    QVector<Result> results;
    {
        QMutexLocker locker(&_resultsMutex);
        // Swapping under the lock and emitting after it keeps slow slots from blocking the reader;
        // clearing the flag in the same lock lets a later batch post its own call.
        results.swap(_results);
        _deliveryPosted = false;
    }
    for (const Result& result : qAsConst(results))
        emit LoadFinished(result.highlightId, result.thumbnailId, result.image);
}

void ThumbnailLoadingThread::run()
{
    QString openPath; // the video the manager keeps open for us
    for (;;) {
        LoadRq request;
        {
            QMutexLocker locker(&_mutex);
            // Once nothing more waits (the last requests may have been withdrawn): deliver
            // what was read, and hand the open video back.
            if (_queue.isEmpty()) {
                // Unlocked so that requests can be queued meanwhile; the loop below checks the
                // queue again after relocking, so one added in between is not missed.
                locker.unlock();
                PostDelivery();
                if (!openPath.isEmpty())
                    LibraryVideoAccess::Release(openPath);
                openPath.clear();
                locker.relock();
            }
            while (_queue.isEmpty())
                _wakeUp.wait(&_mutex);
            request = _queue.takeFirst();
        }
        if (request.thumbnailId.isNull())
            break;
        if (!openPath.isEmpty() && openPath != request.path)
            LibraryVideoAccess::Release(openPath);
        openPath = request.path;
        const QImage image = VideoFilesManager::Instance()->GetVideoThumbnail(request.path, request.position, _height);
        bool moreWaiting = false;
        {
            QMutexLocker locker(&_mutex);
            // A queued stop request does not count as work, so the last result is posted without
            // waiting for more.
            moreWaiting = !_queue.isEmpty() && !_queue.first().thumbnailId.isNull();
        }
        Hand({request.highlightId, request.thumbnailId, Reduce(image, _width, _height)}, moreWaiting);
    }
    PostDelivery();
    if (!openPath.isEmpty())
        LibraryVideoAccess::Release(openPath);
}

} // namespace Varnesk
