#include "HighlightLoader.h"

#include "LibraryVideoAccess.h"
#include "Logger.h"
#include "VideoFilesManager.h"
#include "LibraryThumbnail.h"
#include "private/ReadFailureLog.h"

#include <QVariant>
#include <QVector>
#include <QtConcurrent>

#include <functional>

namespace Varnesk {

namespace {
const char KLoadOnStartupProperty[] = "loadOnStartup";
} // namespace

QImage HighlightLoader::sDefaultThumbnail;

HighlightLoader::HighlightLoader()
{
    if (sDefaultThumbnail.isNull()) {
        sDefaultThumbnail = QImage(KThumbnailSize, KThumbnailSize, QImage::Format_ARGB32_Premultiplied);
        sDefaultThumbnail.fill(Qt::darkGray);
    }
}

void HighlightLoader::StartLoad(const QList<MediaFile>& videos, bool loadOnStartup)
{
    // A child of the loader: a load whose finish arrives after the loader is gone (Stop then
    // destruction, as the library's own teardown does) is deleted with it, not left behind.
    auto* watcher = new QFutureWatcher<MovieHighlights>(this);
    watchers.append(watcher);
    watcher->setProperty(KLoadOnStartupProperty, loadOnStartup);
    connect(watcher, &QFutureWatcher<MovieHighlights>::resultReadyAt, this, &HighlightLoader::ProcessResultReadyAt);
    connect(watcher, &QFutureWatcher<MovieHighlights>::finished, this, &HighlightLoader::FinishedLoad);
    const QList<MediaFile> copy = videos;
    // Each step holds its video and the ticket, never the loader: it may be left behind.
    const JobTicketPtr steps = ticket;
    watcher->setFuture(QtConcurrent::mapped(
        copy, std::function<MovieHighlights(const MediaFile&)>([steps](const MediaFile& video) {
            const JobTicket::Step step(*steps);
            if (!step.Entered()) {
                MovieHighlights skipped;
                skipped.mediaFile = video;
                return skipped;
            }
            return LoadHighlights(video);
        })));
}

void HighlightLoader::Stop(int deadlineMs)
{
    QList<QFutureWatcherBase*> loads;
    for (QFutureWatcher<MovieHighlights>* watcher : qAsConst(watchers))
        loads << watcher;
    if (!JobGuard::End(loads, ticket, deadlineMs)) {
        // Nothing of the load left behind is taken any more, nor waited for by a later Stop;
        // its watcher goes with the loader.
        for (auto it = watchers.begin(); it != watchers.end();) {
            if ((*it)->isRunning()) {
                (*it)->disconnect(this);
                it = watchers.erase(it);
            } else {
                ++it;
            }
        }
    }
    ticket = std::make_shared<JobTicket>();
}

HighlightLoader::MovieHighlights HighlightLoader::LoadHighlights(const MediaFile& video)
{
    MovieHighlights result;
    result.mediaFile = video;
    const QStringList files = video.GetFiles();
    if (files.isEmpty())
        return result;
    const QString path = files.first();

    QVector<KVTag> tags;
    // Read again at the library's retries while it stays unreadable: its failure is written once.
    Logger::Hold hold;
    result.read = VideoFilesManager::Instance()->GetHighlights(path, tags);
    ReadFailureLog::End(hold, "highlights of " + path, !result.read);
    if (result.read) {
        // Each thumbnail is kept as the preview JPEG it is cut from, decoded when painted;
        // highlights that fall on the same preview share its bytes.
        QList<QByteArray> previews;
        const LibraryThumbnail fallback(sDefaultThumbnail, sDefaultThumbnail);
        for (const KVTag& tag : qAsConst(tags)) {
            QByteArray jpeg = HighlightPreviewJpeg(video, double(tag.start), double(tag.end), 0.5);
            const int seen = previews.indexOf(jpeg);
            if (seen >= 0)
                jpeg = previews.at(seen);
            else if (!jpeg.isEmpty())
                previews << jpeg;
            LibraryThumbnail thumbnail =
                LibraryThumbnail::FromJpeg(jpeg, KThumbnailSize, LibraryThumbnail::DecodeWhole, true);
            result.highlights.append(LibraryHighlight(video, tag, thumbnail.IsNull() ? fallback : thumbnail));
        }
    }
    // A library may hold thousands of videos: do not keep each one open after its load.
    LibraryVideoAccess::Release(path);
    return result;
}

QImage HighlightLoader::GetHighlightThumbnail(const MediaFile& video, double start, double end, double position)
{
    const float duration = video.GetDuration();
    const QStringList files = video.GetFiles();
    // The default picture is shared, never copied: many highlights may show it.
    if (duration == 0.0f || files.isEmpty())
        return sDefaultThumbnail;

    const double fraction = (start + position * (end - start)) / double(duration);
    const QImage frame = VideoFilesManager::Instance()->GetVideoThumbnail(files.first(), fraction);
    if (frame.isNull())
        return sDefaultThumbnail;

    QImage scaled = frame.scaledToHeight(KThumbnailSize, Qt::SmoothTransformation);
    if (scaled.isNull())
        LOG_ERROR("VideoFilesModel::ChangeThumbnail - scaled thumbnail is null");
    if (scaled.width() >= KThumbnailSize)
        scaled = scaled.copy((scaled.width() - KThumbnailSize) / 2, 0, KThumbnailSize, KThumbnailSize);
    return scaled;
}

QByteArray HighlightLoader::HighlightPreviewJpeg(const MediaFile& video, double start, double end, double position)
{
    const float duration = video.GetDuration();
    const QStringList files = video.GetFiles();
    if (duration == 0.0f || files.isEmpty())
        return QByteArray();
    const double fraction = (start + position * (end - start)) / double(duration);
    return VideoFilesManager::Instance()->GetVideoThumbnailData(files.first(), fraction);
}

void HighlightLoader::ProcessResultReadyAt(int index)
{
    auto* watcher = static_cast<QFutureWatcher<MovieHighlights>*>(sender());
    if (!watcher)
        return;
    const MovieHighlights result = watcher->resultAt(index);
    if (!result.read) {
        LOG_WARNING(QString("HighlightLoader: could not read the highlights of %1; the library keeps what it had")
                        .arg(result.mediaFile.GetFiles().value(0)));
        emit HighlightsUnreadable(result.mediaFile);
        return;
    }
    emit HighlightsLoaded(result.mediaFile, result.highlights);
}

void HighlightLoader::FinishedLoad()
{
    auto* watcher = static_cast<QFutureWatcher<MovieHighlights>*>(sender());
    if (!watcher)
        return;
    const QVariant loadOnStartupVar = watcher->property(KLoadOnStartupProperty);
    LOG_ASSERT(loadOnStartupVar.isValid() && loadOnStartupVar.userType()== QVariant::Bool);
    const bool flag = loadOnStartupVar.toBool();
    watcher->deleteLater();
    watchers.removeOne(watcher);
    emit Finished(flag);
}

} // namespace Varnesk
