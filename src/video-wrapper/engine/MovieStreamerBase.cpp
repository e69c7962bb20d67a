/*
 * Supplies what engines share: fallbacks of a null manager, which callers must check, and type 0,
 * plus a one-time metatype registration.
 */
#include "MovieStreamerBase.h"

namespace Varnesk {

MovieStreamerBase::MovieStreamerBase() = default;

MovieStreamerBase::~MovieStreamerBase() = default;

const ActionDataManager* MovieStreamerBase::GetActionDataManager() const
{
    return nullptr;
}

HighlightType MovieStreamerBase::GetHighlightType() const
{
    return HighlightType(0);
}

void MovieStreamerBase::RegisterMetaTypes()
{
    // The static's initializer runs once, however many engines call; queued connections look a
    // type up by its spelled name, hence both spellings.
    static const int registered = [] {
        qRegisterMetaType<MovieStreamerBase::StopReason>("MovieStreamerBase::StopReason");
        return qRegisterMetaType<MovieStreamerBase::StopReason>("Varnesk::MovieStreamerBase::StopReason");
    }();
    Q_UNUSED(registered);
}

} // namespace Varnesk
