/*
 * Answers each query from the saved values when the item is offline and from the library highlight
 * otherwise, so callers need not tell the two apart.
 */
#include "StoryHighlightInfo.h"

namespace Varnesk {

QString StoryHighlightInfo::MoviePath() const
{
    return offline ? savedMoviePath : highlight.GetFilepath();
}

QUuid StoryHighlightInfo::HighlightId() const
{
    if (offline)
        return savedHighlightId;
    QUuid id;
    highlight.GetHead().UniqueId(id);
    return id;
}

float StoryHighlightInfo::Start() const
{
    return offline ? savedStart : highlight.GetHead().start;
}

float StoryHighlightInfo::End() const
{
    return offline ? savedEnd : highlight.GetHead().end;
}

int StoryHighlightInfo::RegisterMetaType()
{
    // Queued signals find argument types by name at run time, so registration has to come before
    // they are used.
    qRegisterMetaType<QVector<StoryHighlightInfo>>("QVector<StoryHighlightInfo>");
    return qRegisterMetaType<StoryHighlightInfo>("StoryHighlightInfo");
}

} // namespace Varnesk
