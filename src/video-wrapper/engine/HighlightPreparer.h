#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

namespace Varnesk {

class MovieStreamer;

// Keeps a few highlights of one movie ready to play at once: for each, on a card-read thread,
// its file opened, its decoders opened, the demuxer sought and the highlight's first picture
// decoded and held. Taking a ready one makes its player without touching the file, and the
// player shows that picture at its first refresh while its own decoding starts behind it.
//
// What one prepared highlight holds: the open file with its index and sensor data, the video
// codec with its threads and frame pool (the pictures of the decode up to the first one, kept
// by the codec for reuse), the sound decoder and the one decoded picture.
//
// GUI thread. The files are closed on a card-read thread, except when VideoFilesManager lets a
// file or a card's folder go (a release, a deletion, an eject): then every preparer drops what
// it holds of it, and its files are closed before that call returns (a worker inside a read of
// a card that stopped answering is waited for KReleaseWaitMs at most).
class HighlightPreparer : public QObject
{
    Q_OBJECT
public:
    struct Range
    {
        double start = 0.0;
        double end = 0.0;
    };

    explicit HighlightPreparer(QObject* parent = nullptr);
    ~HighlightPreparer() override;

    // Prepares exactly these ranges of path: the ones prepared or under way stay, the others
    // are dropped, the missing ones are started.
    void Keep(const QString& path, const QVector<Range>& ranges);
    void Clear();
    // The range is prepared and waits to be taken.
    bool IsReady(const QString& path, const Range& range) const;
    // Ranges prepared or under way.
    int Count() const;
    // The player of the prepared range (a highlight player, not started), which then owns
    // what was prepared; null when the range is not ready (a preparation under way is dropped).
    MovieStreamer* Take(const QString& path, const Range& range);

    static constexpr int KReleaseWaitMs = 2000;

    struct Prepared;
    struct Shared;
    struct Slot;

signals:
    // A range is ready to be taken.
    void Ready(const QString& path, double start);

private:
    std::shared_ptr<Shared> _shared;
    int _releaseListener = 0;
};

} // namespace Varnesk
