#pragma once

#include "KVTag.h"
#include "MediaFile.h"

#include <QExplicitlySharedDataPointer>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

namespace Varnesk {

class LibraryHighlightPrivate;
class LibraryThumbnail;

// One highlight of a library video as it was read from the file: its record, a small
// thumbnail and the video's media. A library holds a hundred thousand of them: the record's
// leading fields are kept as they are, its reserved bytes only up to the last one that is not
// zero (none for most records); GetTag gives the whole record back, byte for byte. A snapshot: it does not follow later writes to the
// file. Copies share their data (atomic count); SetThumbnail detaches. The thumbnail is
// held compressed and decoded when asked for (see LibraryThumbnail), so GetThumbnail may
// differ from the given picture at JPEG level; ask for it when it is painted.
class LibraryHighlight
{
public:
    typedef QList<LibraryHighlight> List;

    LibraryHighlight();
    LibraryHighlight(const MediaFile& mediaFile, const KVTag& tag, const QImage& thumbnail);
    // With a thumbnail already in its kept form (the loader keeps the video's preview JPEG).
    LibraryHighlight(const MediaFile& mediaFile, const KVTag& tag, const LibraryThumbnail& thumbnail);
    LibraryHighlight(const LibraryHighlight& other);
    LibraryHighlight& operator=(const LibraryHighlight& other);
    ~LibraryHighlight();

    // The whole record as it was read, rebuilt: for writing it back or handing it on.
    KVTag GetTag() const;
    // The record's leading fields, without rebuilding it: for reading them.
    const KVTagHead& GetHead() const;
    void SetThumbnail(const QImage& thumbnail);
    QImage GetThumbnail() const;
    // The size GetThumbnail gives, without decoding it.
    QSize GetThumbnailSize() const;
    // Whether GetThumbnail gives its picture without decoding it now.
    bool IsThumbnailDecoded() const;
    // GetThumbnail's picture when it is at hand without decoding; false when it is not
    // decoded yet (a grid paints a placeholder meanwhile).
    bool TryGetThumbnail(QImage* thumbnail) const;
    MediaFile GetMediaFile() const;
    // The video's first path: the key under which the library and the saved story refer to it.
    QString GetFilepath() const;
    // A path, a non-null unique id and end after start.
    bool IsValid() const;

    static int RegisterMetaType();
    static int _metaTypeId;

private:
    QExplicitlySharedDataPointer<LibraryHighlightPrivate> d;
};

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::LibraryHighlight)
Q_DECLARE_METATYPE(Varnesk::LibraryHighlight::List)
