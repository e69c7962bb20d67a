#pragma once

#include "KVTag.h"
#include "LibraryThumbnail.h"
#include "MediaFile.h"

#include <QByteArray>
#include <QSharedData>

namespace Varnesk {

class LibraryHighlightPrivate : public QSharedData
{
public:
    void SetRecord(const KVTag& record);

    KVTagHead tag;  // zero until set
    QByteArray reserved;  // the record's reserved bytes up to the last non-zero one
    LibraryThumbnail thumbnail;  // compressed while it is not looked at
    MediaFile mediaFile{QStringList()};  // shares its record with the video's other copies
};

} // namespace Varnesk
