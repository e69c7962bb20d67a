#pragma once

#include "CamData.h"
#include "MovieStreamerBase.h"
#include "PlaneRenderer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>

// Plays the part of the video view: asks the player for the due picture every few
// milliseconds and records what was shown. The picture that ends a seek (the player had a
// seek pending before the refresh and none after) is announced with SeekPictureShown.
class PlaybackDriver : public QObject
{
    Q_OBJECT
public:
    struct Shown
    {
        double pts;
        qint64 wallMs; // since the driver started
    };

    explicit PlaybackDriver(Varnesk::MovieStreamerBase* player, int intervalMs = 5)
        : _player(player)
    {
        _clock.start();
        _timer.setInterval(intervalMs);
        connect(&_timer, &QTimer::timeout, this, &PlaybackDriver::Refresh);
        _timer.start();
    }

    void Refresh()
    {
        const bool pending = _player->SeekPending();
        KVSkinLib::CamData camData;
        if (!_player->RefreshVideo(&renderer, &camData))
            return;
        const double pts = _player->CurrentTime();
        shown.append({pts, _clock.elapsed()});
        if (onShown)
            onShown(pts);
        if (pending && !_player->SeekPending()) {
            seekYuv = renderer.yuv;
            seekPts = pts;
            emit SeekPictureShown(pts);
        }
        emit PictureShown(pts);
    }

    PlaneRenderer renderer;
    QVector<Shown> shown;
    QByteArray seekYuv;
    double seekPts = -1;
    std::function<void(double)> onShown;

signals:
    void PictureShown(double pts);
    void SeekPictureShown(double pts);

private:
    Varnesk::MovieStreamerBase* _player;
    QTimer _timer;
    QElapsedTimer _clock;
};
