#pragma once

#include "LatestRequestWorker.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

namespace Varnesk {

// Reads pictures from camera files for a widget that follows the pointer (a scrub), on a
// card-read thread (CardReadPool) and never on the window's: the file may lie on a card that
// answers late or not at all. One read at a time; a read asked for while one runs waits for
// it, and a newer one replaces it while it waits (the pointer has moved on). Each answer comes
// back on the reader's thread by ImageRead, queued, in the order asked; its ticket tells which
// request it answers. Chores (letting a file go) run on the same thread between reads and are
// never replaced. Deleting the reader never waits: a read under way ends unheard, the chores
// still to run run all the same. GUI thread only, apart from the reads.
class CardImageReader : public QObject
{
    Q_OBJECT
public:
    using Read = std::function<QImage()>;

    explicit CardImageReader(QObject* parent = nullptr);
    ~CardImageReader() override;

    // Asks for a read; its ticket, larger than every earlier one.
    quint64 Request(Read read);
    // Runs the chore on the reader's thread before the read that waits, if any.
    void Run(std::function<void()> chore);

signals:
    void ImageRead(quint64 ticket, const QImage& image);

private:
    LatestRequestWorker<Read, QImage> _worker;
};

} // namespace Varnesk
