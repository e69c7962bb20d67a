#include "CardReadPool.h"

#include "Logger.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <mutex>

namespace Varnesk {

namespace {

// Reads under way at once: one per grid or list that is waiting for a card, a few at most.
constexpr int KThreads = 4;
// How long the end of the application waits for the reads under way: a read of a card that
// answers comes back well within it, and a card that stops answering must not hold the end of
// the program (Quit ends it within a few seconds) for longer.
constexpr int KDrainMs = 1000;

QThreadPool* Pool()
{
    // Never deleted: its destructor would wait for a read that a dead card never answers.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(KThreads);
        return made;
    }();
    return pool;
}

void DrainPool()
{
    Pool()->clear();
    if (!Pool()->waitForDone(KDrainMs))
        LOG_WARNING("CardReadPool: a read of a card was still waiting when the application ended");
}

} // namespace

QThreadPool* CardReadPool()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(DrainPool);
    });
    return Pool();
}

} // namespace Varnesk
