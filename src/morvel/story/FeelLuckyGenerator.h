#pragma once

#include "LibraryHighlight.h"
#include "MediaFile.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QVector>

#include <functional>

namespace Varnesk {

class LocalLibrary;

// The "I Feel Lucky" selection: from the user's latest run of recorded videos it picks one
// highlight of the oldest video or day, one of the newest and random others within a budget
// of 90 seconds, and gives them in the order they were filmed. One generator serves one
// selection; it changes nothing in the library.
class FeelLuckyGenerator
{
public:
    // Gives one non-negative number per draw.
    typedef std::function<quint32()> RandomSource;

    // The library is not owned. Every pick takes one number of the random source (the
    // process's global generator when empty), so a fixed sequence gives a fixed selection.
    explicit FeelLuckyGenerator(LocalLibrary* library, RandomSource random = RandomSource());
    ~FeelLuckyGenerator();

    // The picked highlights in ascending highlight time; empty when nothing qualifies.
    QList<LibraryHighlight> GetFeelLuckyHighlights();

    // Days; a gap of this many calendar days or more between two consecutive videos ends
    // the input run.
    static const int KInputVideosGapAllowed = 5;
    // Seconds of random picks.
    static constexpr float KMaxStoryLength = 90.0f;

private:
    typedef QPair<MediaFile, LibraryHighlight> MovieHlPair;

    void CreateInputVideosList();
    void PopulateGroupsWithOneInputVideo();
    void PopulateGroupsVideosInLessThanTreeDays();
    void PopulateGroupsVideosInTreeDaysAndMore(QMap<int, QVector<MediaFile>> videosByDay);
    void MoveGroupAHighlightToStory();
    void MoveGroupBHighlightToStory();
    void MoveGroupCHighlightsToStory();
    void AppendHighlights(const MediaFile& video, QVector<MovieHlPair>& group) const;
    int Draw(int count);

    static bool CompareByCreationTimeDesc(const MediaFile& a, const MediaFile& b);
    static bool CompareMovieHlPairsAsc(const MovieHlPair& a, const MovieHlPair& b);
    static double HighlightTime(const MovieHlPair& pair);
    static float HighlightLength(const MovieHlPair& pair);

    LocalLibrary* _localLibrary;
    RandomSource _random;
    QMap<QString, LibraryHighlight::List> _libraryHighlights;
    QVector<MediaFile> _inputVideos;
    QVector<MovieHlPair> _storyHighlights;
    float _storyLength = 0.0f;
    QVector<MovieHlPair> _groupA;
    QVector<MovieHlPair> _groupB;
    QVector<MovieHlPair> _groupC;
};

} // namespace Varnesk
