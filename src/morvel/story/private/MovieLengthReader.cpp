#include "MovieLengthReader.h"

#include "KVMoviHeader.h"
#include "LibraryVideoAccess.h"
#include "MovieInfo.h"
#include "VideoFilesManager.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace Varnesk {

namespace {
MovieLengthReader::Lengths ReadLengths(const QString& path)
{
    MovieLengthReader::Lengths lengths;
    KVMoviHeader header;
    if (VideoFilesManager::Instance()->GetMovieHeader(path, header))
        lengths.headerSeconds = float(header.GetDuration()) / 1000.0f;
    // The thumbnail reader opens the video again when it needs it.
    LibraryVideoAccess::Release(path);
    if (lengths.headerSeconds <= 0.0f) {
        // The movie header could not be read: what the container says bounds the trims.
        MovieInfo info;
        if (info.Load(path, false) && info.DurationSeconds() > 0.0)
            lengths.containerSeconds = float(info.DurationSeconds());
    }
    return lengths;
}
} // namespace

MovieLengthReader::MovieLengthReader(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName("MovieLengthReader");
}

MovieLengthReader::~MovieLengthReader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

bool MovieLengthReader::Known(const QString& path, Lengths* lengths) const
{
    const auto found = m_known.constFind(path);
    if (found == m_known.constEnd())
        return false;
    *lengths = found.value();
    return true;
}

void MovieLengthReader::Request(const QString& path)
{
    if (m_pending.contains(path) || m_known.value(path).headerSeconds > 0.0f)
        return;
    m_pending.insert(path);
    auto* watcher = new QFutureWatcher<Lengths>(this);
    connect(watcher, &QFutureWatcher<Lengths>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        OnRead(path, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [path] { return ReadLengths(path); }));
}

void MovieLengthReader::OnRead(const QString& path, const Lengths& lengths)
{
    m_pending.remove(path);
    m_known.insert(path, lengths);
    emit LengthsRead(path);
}

} // namespace Varnesk
