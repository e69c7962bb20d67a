#include "ProgressPicture.h"

#include "ImageExifReader.h"
#include "KVMoviHeader.h"
#include "VideoFilesManager.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <cmath>

namespace Varnesk {

// The requests of the object; main thread only.
struct ProgressPicture::Shared
{
    Maker next;            // the request waiting for the running one to end
    bool running = false;  // a maker runs on the pool
    quint64 requests = 0;  // requests made; a result reports only when it is the latest's
};

ProgressPicture::ProgressPicture(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
}

ProgressPicture::~ProgressPicture() = default;

void ProgressPicture::Request(Maker maker)
{
    if (!maker)
        return;
    ++m_shared->requests;
    m_shared->next = std::move(maker);
    if (!m_shared->running)
        StartNext();
}

void ProgressPicture::RequestVideo(const QString& path, double fraction)
{
    Request([path, fraction]() { return MakeVideo(path, fraction); });
}

void ProgressPicture::RequestPhoto(const QString& path, int height)
{
    Request([path, height]() { return MakePhoto(path, height); });
}

void ProgressPicture::RequestHighlight(const QString& path, double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end < 0)
        return;
    Request([path, start, end]() { return MakeHighlight(path, start, end); });
}

bool ProgressPicture::IsBusy() const
{
    return m_shared->running;
}

void ProgressPicture::StartNext()
{
    Maker maker = std::move(m_shared->next);
    m_shared->next = nullptr;
    m_shared->running = bool(maker);
    if (!maker)
        return;
    const quint64 request = m_shared->requests;
    // The watcher goes with this object; the task it watches then ends unheard.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, request]() {
        const QImage picture = watcher->result();
        watcher->deleteLater();
        // A later request made meanwhile shows its own picture instead.
        if (request == m_shared->requests)
            emit Ready(picture);
        StartNext();
    });
    watcher->setFuture(QtConcurrent::run([maker]() { return maker(); }));
}

QImage ProgressPicture::MakeVideo(const QString& path, double fraction)
{
    return VideoFilesManager::Instance()->GetVideoThumbnail(path, fraction);
}

QImage ProgressPicture::MakePhoto(const QString& path, int height)
{
    // The bounded reader, decoding at the height the picture is shown: a large photo costs no
    // more than a small one.
    return ImageExifReader::ReadPicture(path, height);
}

QImage ProgressPicture::MakeHighlight(const QString& path, double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end < 0)
        return QImage();
    KVMoviHeader header;
    if (!VideoFilesManager::Instance()->GetMovieHeader(path, header))
        return QImage();
    const uint duration = header.GetDuration();
    if (duration == 0)
        return QImage();
    const float fraction = float((start + end) * 1000 * 0.5) / float(duration);
    return VideoFilesManager::Instance()->GetVideoThumbnail(path, fraction);
}

} // namespace Varnesk
