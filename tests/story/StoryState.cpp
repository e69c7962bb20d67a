/*
 * Turns a live story model and a saved database entry into texts that can be compared directly.
 * Each overload first reduces its own types to plain strings and numbers, then passes them to the
 * same two formatters, which keeps the layouts identical. A separate builder fills one saved row
 * from a camera highlight.
 */
#include "StoryState.h"

#include "StoryManager.h"

#include <QStringList>

namespace VarneskTest {

namespace {

// Only the file name of the path is kept, so equal names in different folders read the same.
// "/v/A.MP4", 1.5, 4, muted, with overlays "2@1:" and "1@3:" gives "A.MP4 1.5-4 muted
// [1@3:,2@1:]".
QString Item(const QString& path, float start, float end, bool muted, QStringList overlays)
{
    // The list is taken by value, so sorting it here leaves the caller's copy alone and makes the
    // order of overlays irrelevant.
    overlays.sort();
    return QString("%1 %2-%3%4 [%5]")
        .arg(path.section('/', -1))
        .arg(double(start))
        .arg(double(end))
        .arg(muted ? " muted" : "")
        .arg(overlays.join(","));
}

QString Story(const QString& name, const QString& soundtrack, bool outro, const QStringList& items)
{
    // One call with all four strings fills the places in a single pass, so a "%1" inside a story
    // name stays plain text.
    return QString("'%1' '%2' %3 | %4").arg(name, soundtrack, outro ? "outro" : "-", items.join(" | "));
}

} // namespace

QString StoryState(const Varnesk::StoryManager& story)
{
    QStringList items;
    for (const Varnesk::StoryHighlightInfo& item : story.GetHighlights()) {
        QStringList overlays;
        for (const KVSkinLib::PositionedOverlay& overlay : item.overlays) {
            QStringList members;
            for (KVSkinLib::OverlayType member : overlay.GroupOverlays)
                members << QString::number(int(member));
            // Type 5 at origin 2 grouping 1 and 3 gives "5@2:1;3". The members keep their order
            // and must match the saved overlayData character for character.
            overlays << QString("%1@%2:%3").arg(int(overlay.Overlay)).arg(int(overlay.Origin)).arg(members.join(";"));
        }
        items << Item(item.MoviePath(), item.Start(), item.End(), item.muted, overlays);
    }
    // A saved soundtrack that cannot be reached stays the story's.
    const QString music = story.GetMusicFilePath().isEmpty() ? story.GetMissingMusicFilePath() : story.GetMusicFilePath();
    return Story(story.GetStoryName(), music, story.IsOutroOn(), items);
}

QString StoryState(const Varnesk::DbManager::StoryDbEntry& saved)
{
    QStringList items;
    // Rows are taken as the list holds them; their order field is not consulted.
    for (const Varnesk::DbManager::StoryHighlightDbEntry& item : saved.highlights) {
        QStringList overlays;
        for (const Varnesk::DbManager::StoryHighlightOverlayDbEntry& overlay : item.overlays)
            overlays << QString("%1@%2:%3").arg(overlay.overlayType).arg(overlay.overlayOrigin).arg(overlay.overlayData);
        // Only a volume of exactly 0 reads as muted; 0.5 and 1 give the same text.
        items << Item(item.moviePath, item.highlightStart, item.highlightEnd, item.audioVolume == 0.0f, overlays);
    }
    return Story(saved.storyName, saved.soundtrackPath, saved.isOutroOn, items);
}

Varnesk::DbManager::StoryHighlightDbEntry SavedStoryItem(int order, const QString& moviePath,
                                                         const CameraHighlight& highlight, float audioVolume)
{
    Varnesk::DbManager::StoryHighlightDbEntry item;
    item.id = QUuid::createUuid();
    item.order = order;
    item.moviePath = moviePath;
    item.highlightId = highlight.id;
    item.highlightStart = highlight.start;
    item.highlightEnd = highlight.end;
    item.audioVolume = audioVolume;
    return item;
}

} // namespace VarneskTest
