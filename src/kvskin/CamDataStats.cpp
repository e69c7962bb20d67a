/*
 * Resets by assigning a default-constructed object, so the in-class initializers decide the
 * values.
 */
#include "CamDataStats.h"

namespace KVSkinLib {

void CamDataStats::Reset()
{
    *this = CamDataStats();
}

} // namespace KVSkinLib
