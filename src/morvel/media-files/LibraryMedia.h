#pragma once

#include "MediaFile.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QString>

namespace Varnesk {

class LibraryMoviePrivate;
class LibraryMedia;
typedef QList<LibraryMedia> LibraryMediaList;

// A recording imported into the library: its media and the id of its database row.
// Copies share one record; the media inside shares its record with every copy of it.
class LibraryMedia
{
public:
    LibraryMedia();
    LibraryMedia(const MediaFile& media, const QString& databaseId);
    LibraryMedia(const LibraryMedia& other);
    LibraryMedia& operator=(const LibraryMedia& other);
    ~LibraryMedia();

    // A valid media with a database id.
    bool IsValid() const;
    QString GetDatabaseID() const;
    MediaFile GetMediaFile() const;

    static int RegisterMetaType();
    static int MetaID;

private:
    QExplicitlySharedDataPointer<LibraryMoviePrivate> d;
};

// Equal when the media are equal; the database ids take no part.
bool operator==(const LibraryMedia& a, const LibraryMedia& b);
bool operator!=(const LibraryMedia& a, const LibraryMedia& b);

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::LibraryMedia)
