#pragma once

#include <QString>

namespace Varnesk {

// One stretch of one movie file on a story's timeline: a highlight of a camera video or the
// story's outro. The base part (path, range, muted flag and place on the timeline) can be
// assigned on its own: a derived element keeps its own fields. No setter checks its value;
// the playback engine checks the range when the element is played.
class StoryPlayableElem
{
public:
    enum PlayableElemType
    {
        PETHighlight = 0,
        PETOutro = 1
    };

    StoryPlayableElem(const QString& moviePath, double startSeconds, double endSeconds, bool muted);
    StoryPlayableElem(const StoryPlayableElem&) = default;
    StoryPlayableElem& operator=(const StoryPlayableElem&) = default;

    virtual PlayableElemType GetType() const = 0;
    virtual ~StoryPlayableElem();

    QString GetMoviePath() const { return _moviePath; }
    double GetStartTimeSeconds() const { return _startTimeSeconds; }
    void SetStartTimeSeconds(double seconds) { _startTimeSeconds = seconds; }
    double GetEndTimeSeconds() const { return _endTimeSeconds; }
    void SetEndTimeSeconds(double seconds) { _endTimeSeconds = seconds; }
    // End minus start; negative for an element whose end lies before its start.
    double GetDurationSeconds() const { return _endTimeSeconds - _startTimeSeconds; }
    // Where the element begins on the story's timeline; kept by the story player.
    double GetStartOffsetSeconds() const { return _startOffsetSeconds; }
    void SetStartOffsetSeconds(double seconds) { _startOffsetSeconds = seconds; }
    bool IsMuted() const { return _muted; }
    void SetMuted(bool muted) { _muted = muted; }

private:
    QString _moviePath;
    double _startTimeSeconds;
    double _endTimeSeconds;
    bool _muted;
    double _startOffsetSeconds = 0.0;
};

} // namespace Varnesk
