#pragma once

#include "KVTag.h"
#include "MediaFile.h"

#include <QImage>
#include <QSharedData>

namespace Varnesk {

class LibraryHighlightPrivate : public QSharedData
{
public:
    KVTag tag;  // all 1024 bytes, zero until set
    QImage thumbnail;
    MediaFile mediaFile{QStringList()};  // shares its record with the video's other copies
};

} // namespace Varnesk
