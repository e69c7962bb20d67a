#pragma once

#include "LibraryMedia.h"
#include "MediaFileDeleter.h"

namespace Varnesk {

// Deletes the files of library media; created by LocalLibrary::CreateDeleter, which takes
// the deleted media out of the library on the library form of Finished. Main thread only.
class LibraryMediaDeleter : public MediaFileDeleter
{
    Q_OBJECT
public:
    LibraryMediaDeleter(const QList<LibraryMedia>& media, QObject* parent);

public slots:
    void OnDeleteFinished() override;

signals:
    // Emitted before the base form, which closes the progress dialog.
    void Finished(LibraryMediaList deleted, LibraryMediaList failed);

private:
    static QList<MediaFile> MediaFiles(const QList<LibraryMedia>& media);

    LibraryMediaList _libraryMedia;
};

} // namespace Varnesk
