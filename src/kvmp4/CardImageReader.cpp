#include "CardImageReader.h"

#include "CardReadPool.h"

#include <QList>
#include <QThreadPool>

#include <mutex>

namespace Varnesk {

struct CardImageReader::Shared
{
    std::mutex mutex;
    QList<std::function<void()>> chores; // (mutex) to run before the next read
    CardImageReader::Read read;          // (mutex) the read that waits, if any
    quint64 ticket = 0;                  // (mutex) its ticket
    bool running = false;                // (mutex) a worker runs
    CardImageReader* receiver = nullptr; // (mutex) null once the reader is gone

    static void Work(const std::shared_ptr<Shared>& shared)
    {
        for (;;) {
            QList<std::function<void()>> chores;
            CardImageReader::Read read;
            quint64 ticket = 0;
            {
                std::lock_guard<std::mutex> locker(shared->mutex);
                chores.swap(shared->chores);
                if (chores.isEmpty()) {
                    if (!shared->read) {
                        shared->running = false;
                        return;
                    }
                    read = std::move(shared->read);
                    shared->read = nullptr;
                    ticket = shared->ticket;
                }
            }
            for (const std::function<void()>& chore : qAsConst(chores))
                chore();
            if (!read)
                continue;
            const QImage image = read();
            // The receiver is deleted only after it has cleared itself here: the answer is
            // posted to a live object, and dropped with it when it goes first.
            std::lock_guard<std::mutex> locker(shared->mutex);
            if (CardImageReader* receiver = shared->receiver)
                QMetaObject::invokeMethod(
                    receiver, [receiver, ticket, image]() { emit receiver->ImageRead(ticket, image); },
                    Qt::QueuedConnection);
        }
    }

    // Starts a worker unless one runs; the mutex is held.
    void StartLocked(const std::shared_ptr<Shared>& self)
    {
        if (running)
            return;
        running = true;
        CardReadPool()->start([self]() { Work(self); });
    }
};

CardImageReader::CardImageReader(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = this;
}

CardImageReader::~CardImageReader()
{
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->receiver = nullptr;
    m_shared->read = nullptr;
}

quint64 CardImageReader::Request(Read read)
{
    const quint64 ticket = ++m_lastTicket;
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->read = std::move(read);
    m_shared->ticket = ticket;
    m_shared->StartLocked(m_shared);
    return ticket;
}

void CardImageReader::Run(std::function<void()> chore)
{
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->chores << std::move(chore);
    m_shared->StartLocked(m_shared);
}

} // namespace Varnesk
