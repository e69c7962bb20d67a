#pragma once

#include "StoryManager.h"

#include <QObject>
#include <QStringList>

namespace VarneskTest {

// Writes down every signal of a story model in the order it came, as short texts:
// "name:<name>", "soundtrack:<path>", "added:<count>", "removed:<count>",
// "deleted:<positions>", "reordered:<positions>><destination>", "changed:<index>",
// "revived:<positions>", "startedOver".
class StorySignalLog : public QObject
{
    Q_OBJECT
public:
    explicit StorySignalLog(Varnesk::StoryManager* story);

    QStringList Take();
    const QStringList& Signals() const { return m_signals; }
    QVector<Varnesk::StoryHighlightInfo> LastAdded() const { return m_lastAdded; }
    QVector<Varnesk::StoryHighlightInfo> LastRemoved() const { return m_lastRemoved; }

    static QString Numbers(const QVector<int>& numbers);

private:
    QStringList m_signals;
    QVector<Varnesk::StoryHighlightInfo> m_lastAdded;
    QVector<Varnesk::StoryHighlightInfo> m_lastRemoved;
};

} // namespace VarneskTest
