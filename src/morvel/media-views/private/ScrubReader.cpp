#include "ScrubReader.h"

#include "CardReadPool.h"
#include "LibraryVideoAccess.h"

#include <QFileInfo>
#include <QThreadPool>

#include <mutex>
#include <optional>

namespace Varnesk {

namespace {

// Previews kept: some 50 pictures of a video thumbnail, a few passes over a few videos.
constexpr int KPreviewsKeptKb = 8 * 1024;

// What a look needs, copied on the GUI thread: a series' paths and members change there.
struct LookRequest
{
    MediaFile media;
    QStringList files;
    QList<MediaFile> members;
    double fraction = -1.0;
};

ScrubReader::Look LookAt(const LookRequest& request)
{
    ScrubReader::Look look;
    look.media = request.media;
    look.fraction = request.fraction;
    look.exists = false;
    for (const QString& path : request.files) {
        if (QFileInfo::exists(path)) {
            look.exists = true;
            break;
        }
    }
    if (!look.exists)
        return look;
    for (const MediaFile& member : request.members) {
        if (!member.Exist())
            look.missing << member;
    }
    // A video's paths never change: its preview is read through the shared record.
    if (request.fraction >= 0.0 && request.media.IsVideo())
        look.preview = request.media.GetThumbnail(request.fraction);
    return look;
}

} // namespace

struct ScrubReader::Shared
{
    std::mutex mutex;
    // (mutex) the looks waiting for the running one, one per media in the order asked; only
    // the last asks for a preview (the pointer has left the others)
    QList<LookRequest> looks;
    QStringList releases;            // (mutex) files to let go
    bool running = false;            // (mutex) a worker runs
    ScrubReader* receiver = nullptr; // (mutex) null once the reader is gone

    static void Work(const std::shared_ptr<Shared>& shared)
    {
        for (;;) {
            std::optional<LookRequest> request;
            QStringList releases;
            {
                std::lock_guard<std::mutex> locker(shared->mutex);
                releases.swap(shared->releases);
                if (releases.isEmpty()) {
                    if (shared->looks.isEmpty()) {
                        shared->running = false;
                        return;
                    }
                    request = shared->looks.takeFirst();
                }
            }
            for (const QString& path : qAsConst(releases))
                LibraryVideoAccess::Release(path);
            if (!request)
                continue;
            const Look look = LookAt(*request);
            // The receiver is deleted only after it has cleared itself here: the answer is
            // posted to a live object, and dropped with it when it goes first.
            std::lock_guard<std::mutex> locker(shared->mutex);
            if (ScrubReader* receiver = shared->receiver)
                QMetaObject::invokeMethod(
                    receiver, [receiver, look]() { receiver->OnLooked(look); }, Qt::QueuedConnection);
        }
    }

    // Starts a worker unless one runs; the mutex is held.
    void StartLocked(const std::shared_ptr<Shared>& self)
    {
        if (running)
            return;
        running = true;
        CardReadPool()->start([self]() { Work(self); });
    }
};

ScrubReader::ScrubReader(Answer answer, QObject* parent)
    : QObject(parent)
    , _shared(std::make_shared<Shared>())
    , _answer(std::move(answer))
    , _previews(KPreviewsKeptKb)
{
    _shared->receiver = this;
}

ScrubReader::~ScrubReader()
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    _shared->receiver = nullptr;
    _shared->looks.clear();
}

QString ScrubReader::PreviewKey(const MediaFile& video, double fraction)
{
    return video.GetFileID() + QLatin1Char('|') + QString::number(fraction, 'g', 17);
}

bool ScrubReader::FindPreview(const MediaFile& video, double fraction, QImage* preview) const
{
    const QImage* kept = _previews.object(PreviewKey(video, fraction));
    if (!kept)
        return false;
    *preview = *kept;
    return true;
}

void ScrubReader::Request(const MediaFile& media, double fraction)
{
    LookRequest request;
    request.media = media;
    request.files = media.GetFiles();
    request.members = media.GetSubMediaFileList();
    request.fraction = fraction;
    std::lock_guard<std::mutex> locker(_shared->mutex);
    QList<LookRequest>& looks = _shared->looks;
    for (int i = 0; i < looks.size(); ++i) {
        if (looks.at(i).media == media) {
            looks.removeAt(i);
            break;
        }
    }
    if (!looks.isEmpty())
        looks.last().fraction = -1.0;
    looks << request;
    _shared->StartLocked(_shared);
}

void ScrubReader::Release(const QString& path)
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    if (!_shared->releases.contains(path))
        _shared->releases << path;
    _shared->StartLocked(_shared);
}

void ScrubReader::OnLooked(const Look& look)
{
    if (!look.preview.isNull()) {
        _previews.insert(PreviewKey(look.media, look.fraction), new QImage(look.preview),
                          std::max(1, int(look.preview.sizeInBytes() / 1024)));
    }
    if (_answer)
        _answer(look);
}

} // namespace Varnesk
