#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QWaitCondition>

namespace Varnesk {

// The story strip's own reader of thumbnails: takes requests for the preview frame of a
// camera video at a fraction of its length, reads them one at a time in the order asked,
// reduces each to the requested height (cropping the middle when wider) and hands it back
// with the two ids of the request. Requests are queued and withdrawn from the GUI thread.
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
    void Enqueue(const LoadRq& request);

    QWaitCondition _wakeUp;
    QMutex _mutex;
    QList<LoadRq> _queue;
    int _width;
    int _height;
    bool _stopRequested = false; // GUI thread only
};

} // namespace Varnesk
