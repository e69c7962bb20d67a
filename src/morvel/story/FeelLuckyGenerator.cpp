/*
 * Chooses highlights by sorting the candidates into three groups and drawing from them at random.
 * Group A holds the oldest footage, group B the newest and group C the rest; one draw each from A
 * and B opens the story, some of their leftovers join C, and C is drawn from until a pick no
 * longer fits. With a single video A and B stay empty. The groups, the picks and their running
 * length are members that one step leaves for the next, so the order in GetFeelLuckyHighlights
 * matters.
 */
#include "FeelLuckyGenerator.h"

#include "LibraryMedia.h"
#include "LocalLibrary.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace Varnesk {

FeelLuckyGenerator::FeelLuckyGenerator(LocalLibrary* library, RandomSource random)
    : _localLibrary(library)
    , _random(random)
{
    if (!_random)
        _random = []() { return QRandomGenerator::global()->generate(); };
}

FeelLuckyGenerator::~FeelLuckyGenerator() = default;

QList<LibraryHighlight> FeelLuckyGenerator::GetFeelLuckyHighlights()
{
    // Clears what an earlier call left behind; the list of input videos is reset in
    // CreateInputVideosList.
    _storyLength = 0.0f;
    _storyHighlights.clear();
    _groupA.clear();
    _groupB.clear();
    _groupC.clear();

    CreateInputVideosList();
    if (_inputVideos.isEmpty())
        return QList<LibraryHighlight>();

    if (_inputVideos.size() == 1) {
        PopulateGroupsWithOneInputVideo();
    } else {
        // Calendar days back from the newest video's day.
        const QDateTime newest = _inputVideos.first().GetFootageDateTime();
        QMap<int, QVector<MediaFile>> videosByDay;
        for (const MediaFile& video : _inputVideos)
            videosByDay[int(video.GetFootageDateTime().daysTo(newest))].append(video);
        // The map counts days that have a video, not the span between them: videos of the 1st and
        // the 4th make two entries and are split by video.
        if (videosByDay.size() < 3)
            PopulateGroupsVideosInLessThanTreeDays();
        else
            PopulateGroupsVideosInTreeDaysAndMore(videosByDay);
        // Both come before group C is drawn from, since their leftovers go there. Another order
        // would also give each pick a different random number.
        MoveGroupAHighlightToStory();
        MoveGroupBHighlightToStory();
    }
    MoveGroupCHighlightsToStory();

    std::sort(_storyHighlights.begin(), _storyHighlights.end(), CompareMovieHlPairsAsc);
    QList<LibraryHighlight> result;
    for (const MovieHlPair& pick : _storyHighlights)
        result.append(pick.second);
    return result;
}

void FeelLuckyGenerator::CreateInputVideosList()
{
    _inputVideos.clear();
    if (!_localLibrary)
        return;
    _libraryHighlights = _localLibrary->GetLocalHighlights();
    const LibraryMediaList media = _localLibrary->GetLibraryMediaList();
    for (const LibraryMedia& entry : media) {
        if (!entry.IsValid())
            continue;
        const MediaFile video = entry.GetMediaFile();
        if (!video.IsVideo() || _libraryHighlights.value(video.GetFiles().value(0)).isEmpty())
            continue;
        _inputVideos.append(video);
    }
    // Newest first: the gap loop below and the group methods take the first entry as the newest
    // and the last as the oldest.
    std::sort(_inputVideos.begin(), _inputVideos.end(), CompareByCreationTimeDesc);

    // The newest run: it ends at the first gap of too many calendar days.
    for (int i = 0; i + 1 < _inputVideos.size(); ++i) {
        const qint64 days =
            _inputVideos.at(i + 1).GetFootageDateTime().daysTo(_inputVideos.at(i).GetFootageDateTime());
        // With videos of the 20th, 18th and 12th the gaps are 2 and 6 days, so the first two
        // videos stay. A gap of 4 days would not cut.
        if (days >= KInputVideosGapAllowed) {
            _inputVideos.resize(i + 1);
            break;
        }
    }
}

// Looks the highlights up by the video's first file, in the map that CreateInputVideosList has to
// fill beforehand.
void FeelLuckyGenerator::AppendHighlights(const MediaFile& video, QVector<MovieHlPair>& group) const
{
    for (const LibraryHighlight& highlight : _libraryHighlights.value(video.GetFiles().value(0)))
        group.append(MovieHlPair(video, highlight));
}

void FeelLuckyGenerator::PopulateGroupsWithOneInputVideo()
{
    AppendHighlights(_inputVideos.first(), _groupC);
    std::sort(_groupC.begin(), _groupC.end(), CompareMovieHlPairsAsc);
    // The earliest and the latest highlight, whatever their length: they do not count
    // against the budget of the random picks.
    if (!_groupC.isEmpty())
        _storyHighlights.append(_groupC.takeFirst());
    if (!_groupC.isEmpty())
        _storyHighlights.append(_groupC.takeLast());
}

void FeelLuckyGenerator::PopulateGroupsVideosInLessThanTreeDays()
{
    // By video: the newest alone feeds group B, the oldest alone group A.
    for (int i = 0; i < _inputVideos.size(); ++i) {
        QVector<MovieHlPair>& group = i == 0 ? _groupB : (i == _inputVideos.size() - 1 ? _groupA : _groupC);
        AppendHighlights(_inputVideos.at(i), group);
    }
}

void FeelLuckyGenerator::PopulateGroupsVideosInTreeDaysAndMore(QMap<int, QVector<MediaFile>> videosByDay)
{
    // By day: the newest day feeds group B, the oldest group A.
    int position = 0;
    // QMap iterates in ascending key order, so position 0 is the day with the fewest days back.
    for (auto day = videosByDay.cbegin(); day != videosByDay.cend(); ++day, ++position) {
        QVector<MovieHlPair>& group =
            position == 0 ? _groupB : (position == videosByDay.size() - 1 ? _groupA : _groupC);
        for (const MediaFile& video : day.value())
            AppendHighlights(video, group);
    }
}

// The count must be above zero, which the callers ensure by testing for an empty group. A drawn 17
// with 5 candidates gives index 2.
int FeelLuckyGenerator::Draw(int count)
{
    // One number per pick; its remainder chooses among the candidates.
    return int(_random() % quint32(count));
}

void FeelLuckyGenerator::MoveGroupAHighlightToStory()
{
    if (_groupA.isEmpty())
        return;
    const MovieHlPair pick = _groupA.takeAt(Draw(_groupA.size()));
    _storyHighlights.append(pick);
    _storyLength += HighlightLength(pick);
    // Later candidates of the oldest day may still be picked at random; earlier ones not.
    const double pickTime = HighlightTime(pick);
    for (const MovieHlPair& pair : _groupA) {
        if (HighlightTime(pair) >= pickTime)
            _groupC.append(pair);
    }
    _groupA.clear();
}

void FeelLuckyGenerator::MoveGroupBHighlightToStory()
{
    if (_groupB.isEmpty())
        return;
    const MovieHlPair pick = _groupB.takeAt(Draw(_groupB.size()));
    _storyHighlights.append(pick);
    _storyLength += HighlightLength(pick);
    const double pickTime = HighlightTime(pick);
    // The mirror of group A: candidates later than the pick are dropped, so nothing from this
    // group can follow it in the story.
    for (const MovieHlPair& pair : _groupB) {
        if (HighlightTime(pair) <= pickTime)
            _groupC.append(pair);
    }
    _groupB.clear();
}

void FeelLuckyGenerator::MoveGroupCHighlightsToStory()
{
    while (!_groupC.isEmpty()) {
        const MovieHlPair pair = _groupC.takeAt(Draw(_groupC.size()));
        // The running length includes the picks from A and B, which were taken without a check. At
        // 70 seconds, a pick of 15 makes 85 and stays; a next one of 10 would make 95 and ends the
        // loop. Exactly 90 still fits.
        const float length = _storyLength + HighlightLength(pair);
        // The first pick that does not fit ends the selection.
        if (length > KMaxStoryLength)
            break;
        _storyHighlights.append(pair);
        _storyLength = length;
    }
}

bool FeelLuckyGenerator::CompareByCreationTimeDesc(const MediaFile& a, const MediaFile& b)
{
    return a.GetFootageDateTime() > b.GetFootageDateTime();
}

bool FeelLuckyGenerator::CompareMovieHlPairsAsc(const MovieHlPair& a, const MovieHlPair& b)
{
    return HighlightTime(a) < HighlightTime(b);
}

double FeelLuckyGenerator::HighlightTime(const MovieHlPair& pair)
{
    // Seconds since the epoch plus the offset in the video. The sum needs a double: at this size
    // neighbouring float values lie 128 seconds apart.
    return pair.first.GetFootageDateTime().toMSecsSinceEpoch() / 1000.0 + double(pair.second.GetHead().start);
}

float FeelLuckyGenerator::HighlightLength(const MovieHlPair& pair)
{
    return pair.second.GetHead().end - pair.second.GetHead().start;
}

} // namespace Varnesk
