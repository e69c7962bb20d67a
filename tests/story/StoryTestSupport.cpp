/*
 * Each signal of the story model is connected to a lambda that appends a text to one shared list,
 * which therefore keeps the order across different signals. Signals carrying items also store
 * them, for tests that need more than the count. Passing the log as context object ends the
 * connections when it is destroyed.
 */
#include "StoryTestSupport.h"

using Varnesk::StoryHighlightInfo;
using Varnesk::StoryManager;

namespace VarneskTest {

StorySignalLog::StorySignalLog(StoryManager* story)
{
    connect(story, &StoryManager::StoryNameChanged, this, [this](QString name) { m_signals << "name:" + name; });
    connect(story, &StoryManager::StorySoundtrackChanged, this,
            [this](QString path) { m_signals << "soundtrack:" + path; });
    connect(story, &StoryManager::HighlightsAddedToStory, this, [this](const QVector<StoryHighlightInfo>& items) {
        // Replaces the items of the previous signal, so only the latest batch can be read back.
        m_lastAdded = items;
        m_signals << QString("added:%1").arg(items.size());
    });
    connect(story, &StoryManager::HighlightsRemovedFromStory, this,
            [this](const QVector<StoryHighlightInfo>& items) {
                m_lastRemoved = items;
                m_signals << QString("removed:%1").arg(items.size());
            });
    connect(story, &StoryManager::PlayableItemsDeletedFromStory, this,
            [this](const QVector<int>& positions) { m_signals << "deleted:" + Numbers(positions); });
    connect(story, &StoryManager::HighlightsReordered, this, [this](const QVector<int>& positions, int destination) {
        // Positions 0 and 2 moved to 4 give "reordered:0,2>4".
        m_signals << QString("reordered:%1>%2").arg(Numbers(positions)).arg(destination);
    });
    connect(story, &StoryManager::HighlightChanged, this,
            [this](int index, StoryHighlightInfo) { m_signals << QString("changed:%1").arg(index); });
    connect(story, &StoryManager::OfflineItemsRevived, this,
            [this](const QVector<int>& positions) { m_signals << "revived:" + Numbers(positions); });
    connect(story, &StoryManager::StoryStartedOver, this, [this]() { m_signals << "startedOver"; });
}

QStringList StorySignalLog::Take()
{
    const QStringList taken = m_signals;
    // Starts the next stretch of the test with an empty list; the last added and removed items
    // survive this.
    m_signals.clear();
    return taken;
}

// An empty list gives an empty string, so a signal without positions logs just its prefix, such as
// "deleted:".
QString StorySignalLog::Numbers(const QVector<int>& numbers)
{
    QStringList parts;
    for (int number : numbers)
        parts << QString::number(number);
    return parts.join(",");
}

} // namespace VarneskTest
