#pragma once

#include "MediaFile.h"
#include "MediaFileModelItem.h"

#include <QImage>
#include <QSharedData>

namespace Varnesk {

// The record that every copy of one MediaFileModelItem shares.
class MediaFileModeItemData : public QSharedData
{
public:
    ImportState importState = ISNotImported;
    int importPercent = 0; // 0 to 100
    QImage thumbnail;
    QImage thumbOverlay;
    MediaFile mediaFile;
};

} // namespace Varnesk
