#include "HighlightsReader.h"

#include "CardReadPool.h"
#include "VideoFilesManager.h"

#include <QThreadPool>

#include <mutex>

namespace Varnesk {

struct HighlightsReader::Shared
{
    std::mutex mutex;
    HighlightsReader* receiver = nullptr; // (mutex) null once the reader is gone
};

HighlightsReader::HighlightsReader(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = this;
}

HighlightsReader::~HighlightsReader()
{
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->receiver = nullptr;
}

void HighlightsReader::Request(const QString& path)
{
    ++m_generation;
    m_pending = true;
    m_waiting = path;
    StartNext();
}

void HighlightsReader::Cancel()
{
    ++m_generation;
    m_pending = false;
    m_waiting.clear();
}

void HighlightsReader::StartNext()
{
    if (m_running || m_waiting.isEmpty())
        return;
    const QString path = m_waiting;
    m_waiting.clear();
    m_running = true;
    const quint64 generation = m_generation;
    const std::shared_ptr<Shared> shared = m_shared;
    CardReadPool()->start([shared, path, generation]() {
        QVector<KVTag> tags;
        const bool read = VideoFilesManager::Instance()->GetHighlights(path, tags);
        // The receiver is deleted only after it has cleared itself here: the answer is posted
        // to a live object, and dropped with it when it goes first.
        std::lock_guard<std::mutex> locker(shared->mutex);
        if (HighlightsReader* receiver = shared->receiver) {
            QMetaObject::invokeMethod(
                receiver, [receiver, path, tags, read, generation]() { receiver->OnRead(path, tags, read, generation); },
                Qt::QueuedConnection);
        }
    });
}

void HighlightsReader::OnRead(const QString& path, const QVector<KVTag>& tags, bool read, quint64 generation)
{
    m_running = false;
    const bool latest = generation == m_generation;
    if (latest)
        m_pending = false;
    StartNext();
    if (latest)
        emit Read(path, tags, read);
}

} // namespace Varnesk
