/*
 * Makes preview pictures away from the caller's thread and hands each one on through a signal.
 * Every kind of request is wrapped as a maker, a function returning a picture, and goes through
 * one worker on the global thread pool. The makers touch no member, so they can run while the
 * object is in use.
 */
#include "ProgressPicture.h"

#include "ImageExifReader.h"
#include "KVMoviHeader.h"
#include "VideoFilesManager.h"

#include <QThreadPool>

#include <cmath>

namespace Varnesk {

ProgressPicture::ProgressPicture(QObject* parent)
    : QObject(parent)
    , _worker(
          this, [](const Maker& maker) { return maker(); },
          [this](quint64, const Maker&, const QImage& picture) { emit Ready(picture); },
          QThreadPool::globalInstance())
{
}

ProgressPicture::~ProgressPicture() = default;

void ProgressPicture::Request(Maker maker)
{
    // An empty maker would throw when called, so it is dropped and an earlier request stays in
    // force.
    if (maker)
        _worker.Request(std::move(maker));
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
    // The finite test is needed because NaN passes both comparisons with zero.
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end < 0)
        return;
    Request([path, start, end]() { return MakeHighlight(path, start, end); });
}

bool ProgressPicture::IsBusy() const
{
    return _worker.IsPending();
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
    // Repeated because this maker can also be called directly.
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end < 0)
        return QImage();
    KVMoviHeader header;
    if (!VideoFilesManager::Instance()->GetMovieHeader(path, header))
        return QImage();
    const uint duration = header.GetDuration();
    if (duration == 0)
        return QImage();
    // The middle of the stretch as a share of the length: 10 to 20 seconds of a 60000 ms video
    // gives 15000 / 60000 = 0.25.
    const float fraction = float((start + end) * 1000 * 0.5) / float(duration);
    return VideoFilesManager::Instance()->GetVideoThumbnail(path, fraction);
}

} // namespace Varnesk
