#pragma once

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
// (the GUI thread), for the results ready by then one after another, in the order read, so
// that a burst of thumbnails wakes that thread once rather than once each. Requests are queued
// and withdrawn from the GUI thread.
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
    // Removes the queued requests with these ids; one being read still delivers.
    void CancelLoadThumbnails(const QSet<QUuid>& thumbnailIds);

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
    // Reader thread: keeps the result for the next delivery, which it asks for when none is due.
    void Hand(const Result& result);
    // The loader's thread: emits LoadFinished for every result kept so far.
    void DeliverResults();

    QWaitCondition _wakeUp;
    QMutex _mutex;
    QList<LoadRq> _queue;
    int _width;
    int _height;
    bool _stopRequested = false; // GUI thread only

    QMutex _resultsMutex;
    QVector<Result> _results; // (_resultsMutex) read, not yet delivered; a delivery is due when not empty
};

} // namespace Varnesk
