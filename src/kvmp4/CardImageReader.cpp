/*
 * Hands reads and chores to a worker on the card-read pool: the request is itself the function to
 * run, and its image comes back through ImageRead with the ticket given out on asking.
 */
#include "CardImageReader.h"

#include "CardReadPool.h"

namespace Varnesk {

CardImageReader::CardImageReader(QObject* parent)
    : QObject(parent)
    , _worker(
          this, [](const Read& read) { return read(); },
          [this](quint64 ticket, const Read&, const QImage& image) { emit ImageRead(ticket, image); }, CardReadPool(),
          LatestRequestWorker<Read, QImage>::EveryRun)
{
}

CardImageReader::~CardImageReader() = default;

quint64 CardImageReader::Request(Read read)
{
    return _worker.Request(std::move(read));
}

void CardImageReader::Run(std::function<void()> chore)
{
    _worker.Run(std::move(chore));
}

} // namespace Varnesk
