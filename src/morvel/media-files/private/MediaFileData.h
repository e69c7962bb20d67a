#pragma once

#include "MediaFile.h"
#include "LibraryThumbnail.h"

#include <QDateTime>
#include <QImage>
#include <QRecursiveMutex>
#include <QSet>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace Varnesk {

// The one record that every copy of a media shares. Written while the media is built;
// afterwards only through the changing operations of MediaFile.
class MediaFileData : public QSharedData
{
public:
    bool FromCamera = false;
    bool Corrupt = false;
    QStringList FilePaths;  // sorted; one per valid member for a series
    QString FileId;         // the identity
    MediaFileType Type = MFTInvalid;
    QSet<QUuid> CameraIds;
    QDateTime FootageDate;  // when the recording was made
    LibraryThumbnail Thumbnail; // compressed, decoded when asked for; guarded by DataMutex
    bool ThumbnailLookedFor = false; // the file was read for it (it may have none); DataMutex
    float Duration = 0;     // seconds; videos only
    quint16 HighlightsCount = 0; // guarded by DataMutex
    QRecursiveMutex DataMutex;
    MediaFileList SubMedia; // the valid member photos of a series

    // Import-session values kept by the library.
    QString ImportCameraSerialNumber;
    QString SessionId;
    QString SessionOrderId;
    QString SessionImportDate;
    QDateTime SessionCreatedDate;
};

} // namespace Varnesk
