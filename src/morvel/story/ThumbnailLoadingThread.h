#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QVector>
#include <QWaitCondition>

namespace Varnesk {

// The story strip's own reader of thumbnails: takes requests for the preview frame of a
// camera video at a fraction of its length, reads them one at a time in the order asked,
// reduces each to the requested height (cropping the middle when wider) and hands it back
// with the two ids of the request: LoadFinished is emitted on the thread the loader lives in
// (the GUI thread), for the results ready by then one after another, in the order read. A
// result read after a pause is handed over at once; during a burst the results are handed
// over in batches, when nothing more waits to be read, when KBatchSize are kept or KBatchMs
// after the last hand-over: a burst of thumbnails wakes that thread a few times rather than
// once each. Requests are queued and withdrawn from the GUI thread.
class ThumbnailLoadingThread : public QThread
{
    Q_OBJECT
public:
    struct LoadRq
    {
        QString path;
        QUuid highlightId;
        double position = 0.0; // fraction 0..1 of the file
        QUuid thumbnailId;     // null: the stop request
    };

    ThumbnailLoadingThread(int width, int height);
    // Stops the thread as Stop does.
    ~ThumbnailLoadingThread() override;
    // Once: drops the waiting requests and waits for the thread to end after the read under
    // way, if any.
    void Stop();

    // A null thumbnailId is refused (logged, nothing queued).
    void LoadThumbnailAsync(const QString& path, double position, const QUuid& highlightId,
                            const QUuid& thumbnailId);
    // Before start: the batch bounds (the defaults KBatchSize and KBatchMs).
    void SetBatchBounds(int size, int ms);

    // Removes the queued requests with these ids; one being read still delivers.
    void CancelLoadThumbnails(const QSet<QUuid>& thumbnailIds);

    static constexpr int KBatchSize = 32;
    static constexpr int KBatchMs = 16;

    static int RegisterMetaType();
    static int MetaTypeId;

    // Scales to height keeping the aspect ratio and keeps the centred width columns.
    static QImage Reduce(const QImage& image, int width, int height);

signals:
    void LoadFinished(QUuid highlightId, QUuid thumbnailId, QImage image);

protected:
    void run() override;

private:
    struct Result
    {
        QUuid highlightId;
        QUuid thumbnailId;
        QImage image;
    };

    void Enqueue(const LoadRq& request);
    // Reader thread: keeps the result for the next delivery, and asks for that delivery
    // when the batch is complete (see the class comment); `moreWaiting` tells whether
    // requests still wait to be read.
    void Hand(const Result& result, bool moreWaiting);
    // Reader thread: asks for the delivery of the results kept, if any and none is asked.
    void PostDelivery();
    // The loader's thread: emits LoadFinished for every result kept so far.
    void DeliverResults();

    QWaitCondition _wakeUp;
    QMutex _mutex;
    QList<LoadRq> _queue;
    int _width;
    int _height;
    int _batchSize = KBatchSize;
    int _batchMs = KBatchMs;
    bool _stopRequested = false; // GUI thread only

    QMutex _resultsMutex;
    QVector<Result> _results; // (_resultsMutex) read, not yet delivered
    bool _deliveryPosted = false; // (_resultsMutex) a DeliverResults call is on its way
    QElapsedTimer _sincePost;     // reader thread: since the last delivery asked for
};

} // namespace Varnesk
