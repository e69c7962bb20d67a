#pragma once

#include "CamData.h"
#include "CamData.h"
#include "HighlightType.h"

#include <QMetaType>
#include <QObject>
#include <QSize>

namespace Varnesk {

class ActionDataManager;
class VideoRenderer;

// The player the video surface, its controls and the graphics views drive without knowing
// what is played. All calls come from the GUI thread.
//
// Play starts a stopped player from its range start (nothing while a run goes on); Pause
// toggles; Stop ends the run; MovieStopped follows every end of a run. Seek while stopped
// starts a paused run showing that time; SeekPending is true until the picture of the last
// seek is shown, and seeks made meanwhile are refused. A read error of the file is no end: the
// run stops where it failed and ReadFailed tells which file. RefreshVideo, called about every 5 ms,
// hands the due picture to the renderer and fills camData with the sensor values of its time.
class MovieStreamerBase : public QObject
{
    Q_OBJECT
public:
    enum StopReason
    {
        SRStopped = 0,     // stopped on request and rewound
        SREndOfStream = 1, // ended by itself at the end of the stream or range
        SRAborted = 2,     // stopped without rewinding, or destroyed while running
        SRReadFailed = 3   // the file could not be read on: stopped where it failed
    };
    Q_ENUM(StopReason)

    MovieStreamerBase();
    ~MovieStreamerBase() override;

    virtual bool IsValid() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual bool Paused() const = 0;
    virtual bool IsRunning() const = 0;
    virtual QSize VideoSize() const = 0;
    virtual double Duration() const = 0;
    virtual void Seek(double seconds) = 0;
    virtual double CurrentTime() const = 0;
    virtual double StartTime() const = 0;
    virtual double EndTime() const = 0;
    virtual const KVSkinLib::CamDataStats& CurrentCamDataStats() const = 0;
    virtual bool RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData) = 0;
    virtual bool SeekPending() = 0;
    virtual double GetVideoFPS() const = 0;
    virtual const ActionDataManager* GetActionDataManager() const;
    virtual HighlightType GetHighlightType() const;

    // Makes StopReason travel through queued connections; called by every engine.
    static void RegisterMetaTypes();

signals:
    void MoviePlayed();
    void MoviePaused();
    void MovieStopped();
    // After every accepted seek: its picture is on its way, whether the run plays or not.
    void SeekRequested();
    // The run ended because this file could not be read on (before MovieStopped): the player
    // rests where it failed instead of going back to the start.
    void ReadFailed(const QString& path);
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::MovieStreamerBase::StopReason)
