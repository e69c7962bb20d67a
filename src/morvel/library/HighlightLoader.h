#pragma once

#include "ImageExifReader.h"
#include "JobGuard.h"
#include "LibraryHighlight.h"
#include "MediaFile.h"

#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>

namespace Varnesk {

// Reads the highlight records of library videos on the global thread pool and turns them
// into LibraryHighlight values with a thumbnail from the middle of each highlight. Each
// StartLoad is one mapped job; results are reported per video as they become ready.
// StartLoad, Stop, the slots and the signals belong to the main thread.
class HighlightLoader : public QObject
{
    Q_OBJECT
public:
    struct MovieHighlights
    {
        MediaFile mediaFile{QStringList()};
        LibraryHighlight::List highlights;  // in the file's slot order
        // False when the file or its highlight table could not be read: the highlights are
        // then unknown, not none.
        bool read = false;
    };

    // Thumbnails are 144 pixels high, cut to a 144 x 144 square when wide enough.
    static constexpr int KThumbnailSize = ImageExifReader::KThumbnailHeight;
    static QImage sDefaultThumbnail;

    HighlightLoader();

    // Every entry must be a video with at least one path.
    void StartLoad(const QList<MediaFile>& videos, bool loadOnStartup);
    // Cancels every load in progress and waits for them, `deadlineMs` at most: a read held by
    // a disk that stopped answering is then left behind (it holds only its videos). Their
    // Finished still arrives through the event loop, but for a load left behind. Loads started
    // afterwards run anew. Must be called before the loader is destroyed.
    void Stop(int deadlineMs = KStopWaitMs);
    static constexpr int KStopWaitMs = 1000;

    // Runs on a pool thread: the in-use records of one video, each with its thumbnail.
    // HighlightsLoaded reports only videos that were read; one that could not be read is
    // logged with a warning and keeps what the library holds for it.
    static MovieHighlights LoadHighlights(const MediaFile& video);
    // The frame at `position` (0 to 1) of the stretch from start to end seconds.
    static QImage GetHighlightThumbnail(const MediaFile& video, double start, double end, double position);
    // The preview JPEG GetHighlightThumbnail cuts its picture from; empty when there is none.
    static QByteArray HighlightPreviewJpeg(const MediaFile& video, double start, double end, double position);

signals:
    void HighlightsLoaded(const MediaFile& mediaFile, const LibraryHighlight::List& highlights);
    // The video's highlights could not be read (its file or table not reachable).
    void HighlightsUnreadable(const MediaFile& mediaFile);
    void Finished(bool loadOnStartup);

private slots:
    void ProcessResultReadyAt(int index);
    void FinishedLoad();

private:
    QList<QFutureWatcher<MovieHighlights>*> watchers;
    // The steps of the loads started since the last Stop, which closes it and makes a new one.
    JobTicketPtr ticket = std::make_shared<JobTicket>();
};

} // namespace Varnesk
