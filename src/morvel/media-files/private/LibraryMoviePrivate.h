#pragma once

#include "MediaFile.h"

#include <QSharedData>
#include <QString>

namespace Varnesk {

// The shared record of a library media; never written after it is built.
class LibraryMoviePrivate : public QSharedData
{
public:
    QString DatabaseId;
    MediaFile Media; // shares its record with the media it was built from
};

} // namespace Varnesk
