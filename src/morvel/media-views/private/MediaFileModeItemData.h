#pragma once

#include "MediaFile.h"
#include "MediaFileModelItem.h"

#include <QImage>
#include <QList>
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
    // A series' members its picture shows, chosen once; valid once chosen.
    QList<MediaFile> clusterTiles;
    bool clusterTilesChosen = false;
};

} // namespace Varnesk
