#include "StoryHighlightInfo.h"

namespace Varnesk {

int StoryHighlightInfo::RegisterMetaType()
{
    qRegisterMetaType<QVector<StoryHighlightInfo>>("QVector<StoryHighlightInfo>");
    return qRegisterMetaType<StoryHighlightInfo>("StoryHighlightInfo");
}

} // namespace Varnesk
