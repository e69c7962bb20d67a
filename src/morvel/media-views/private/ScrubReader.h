#pragma once

#include "MediaFile.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Varnesk {

// What a grid's hover needs from the files of the media under the pointer, read on a card-read
// thread (CardReadPool) and never on the window's: whether the media still has a file, which
// members of a series have lost all of theirs, and a video's preview at a fraction of its
// length. The files may lie on a card that answers late or not at all. One look at a time; the
// looks asked for while one runs wait for it, one per media (a later look at a media replaces
// its earlier one), and only the latest reads a preview (the pointer has left the others). Video
// files to let go are let go on the same thread between looks, so that a
// release never waits on the window's thread for a read that does not come back. The previews
// that arrive are kept (KPreviewsKeptKb) for the next pass over the same place.
// Deleting the reader never waits: a look under way ends unheard, and the files still to let go
// are let go all the same. GUI thread only, apart from the looks.
class ScrubReader : public QObject
{
public:
    struct Look
    {
        MediaFile media;
        double fraction = -1.0;   // of the video's length; below 0: no preview asked for
        bool exists = true;       // a file of the media was there
        QList<MediaFile> missing; // series members none of whose files were there
        QImage preview;           // null when none was asked for or it could not be read
    };
    // Called on the reader's thread with each look's answer, in the order asked.
    using Answer = std::function<void(const Look&)>;

    explicit ScrubReader(Answer answer, QObject* parent = nullptr);
    ~ScrubReader() override;

    // A kept preview of the video at the fraction.
    bool FindPreview(const MediaFile& video, double fraction, QImage* preview) const;
    // Looks at the media's files and, for a video with fraction >= 0, reads its preview there.
    void Request(const MediaFile& media, double fraction);
    // Lets the video file go (LibraryVideoAccess::Release) once the look under way has ended.
    void Release(const QString& path);

private:
    void OnLooked(const Look& look);
    static QString PreviewKey(const MediaFile& video, double fraction);

    struct Shared;
    std::shared_ptr<Shared> _shared; // with the looks
    Answer _answer;
    QCache<QString, QImage> _previews; // by file id and fraction; cost in kilobytes
};

} // namespace Varnesk
