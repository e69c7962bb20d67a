/*
 * Queues each highlight write on a one-thread pool and hands its result back on this object's
 * thread through a future watcher.
 */
#include "StoryStripTrimWriter.h"

#include "VideoFilesManager.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace Varnesk {

StoryStripTrimWriter::StoryStripTrimWriter(QObject* parent)
    : QObject(parent)
{
    // One writer thread keeps the writes in the order of the trims.
    _pool.setMaxThreadCount(1);
    _pool.setObjectName("StoryStripTrimWriter");
}

StoryStripTrimWriter::~StoryStripTrimWriter()
{
    _pool.waitForDone();
}

void StoryStripTrimWriter::Write(const QString& path, const KVTag& tag, std::function<void(bool written)> done)
{
    auto* watcher = new QFutureWatcher<bool>(this);
    // Connected before the future is set, so that a write that finishes at once is not missed.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // Path and tag are captured by value because the write may run after the caller has returned.
    watcher->setFuture(QtConcurrent::run(&_pool, [path, tag] {
        return VideoFilesManager::Instance()->UpdateHighlight(path, tag);
    }));
}

} // namespace Varnesk
