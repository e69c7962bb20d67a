#pragma once

#include "LatestRequestWorker.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace Varnesk {

// The picture a progress window shows for the item at work, read from the item's file on a
// pool thread, so that the window never waits for a card. A request replaces the one not
// started yet; Ready reports each finished request's picture on the object's thread, unless a
// later request has been made since (only the latest item's picture is shown). A null picture
// is reported too: the window keeps what it shows. Main thread only, apart from the makers.
class ProgressPicture : public QObject
{
    Q_OBJECT
public:
    using Maker = std::function<QImage()>;

    explicit ProgressPicture(QObject* parent = nullptr);
    // Waits for nothing: a picture being made is dropped when it is done.
    ~ProgressPicture() override;

    void Request(Maker maker);
    // A camera video's preview at `fraction` of its length.
    void RequestVideo(const QString& path, double fraction);
    // A photo, decoded no higher than `height`.
    void RequestPhoto(const QString& path, int height);
    // The preview of a camera video in the middle of the stretch start..end (seconds); nothing
    // for a stretch that is not finite and positive.
    void RequestHighlight(const QString& path, double start, double end);

    // True while a picture is being made or waits to be.
    bool IsBusy() const;

    // The makers, for any thread.
    static QImage MakeVideo(const QString& path, double fraction);
    static QImage MakePhoto(const QString& path, int height);
    static QImage MakeHighlight(const QString& path, double start, double end);

signals:
    void Ready(const QImage& picture);

private:
    LatestRequestWorker<Maker, QImage> _worker;
};

} // namespace Varnesk
