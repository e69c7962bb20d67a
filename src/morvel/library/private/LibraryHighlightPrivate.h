#pragma once

#include "KVTag.h"
#include "LibraryThumbnail.h"
#include "MediaFile.h"

#include <QSharedData>

namespace Varnesk {

class LibraryHighlightPrivate : public QSharedData
{
public:
    KVTag tag;  // all 1024 bytes, zero until set
    LibraryThumbnail thumbnail;  // compressed while it is not looked at
    MediaFile mediaFile{QStringList()};  // shares its record with the video's other copies
};

} // namespace Varnesk
