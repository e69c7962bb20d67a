#pragma once

#include "MediaFile.h"

namespace Varnesk {

// The library's order of videos, shared by the highlight lists and their groups: parts of
// one recording run by their file counter, otherwise the newest first by session-created
// date, or by footage date without one. True when a goes before b.
bool NewerVideoFirst(const MediaFile& a, const MediaFile& b);

} // namespace Varnesk
