/*
 * Reads video lengths on a one-thread pool and keeps the answers by path. Request marks the path
 * as pending and starts ReadLengths; its watcher calls OnRead on the thread of the reader object,
 * which stores the answer and emits LengthsRead. The two containers are used on that thread alone,
 * so they need no lock.
 */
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
    // The header gives milliseconds: 12500 becomes 12.5 seconds.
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
    _pool.setMaxThreadCount(1);
    _pool.setObjectName("MovieLengthReader");
}

MovieLengthReader::~MovieLengthReader()
{
    _pool.clear();
    _pool.waitForDone();
}

bool MovieLengthReader::Known(const QString& path, Lengths* lengths) const
{
    const auto found = _known.constFind(path);
    if (found == _known.constEnd())
        return false;
    *lengths = found.value();
    return true;
}

void MovieLengthReader::Request(const QString& path)
{
    // An answer without a header length does not stop a new read, so a video that failed before is
    // tried again when asked for.
    if (_pending.contains(path) || _known.value(path).headerSeconds > 0.0f)
        return;
    _pending.insert(path);
    auto* watcher = new QFutureWatcher<Lengths>(this);
    connect(watcher, &QFutureWatcher<Lengths>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        OnRead(path, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&_pool, [path] { return ReadLengths(path); }));
}

void MovieLengthReader::OnRead(const QString& path, const Lengths& lengths)
{
    // The state is brought up to date before the signal, so a slot may call Known or Request for
    // the same path.
    _pending.remove(path);
    _known.insert(path, lengths);
    emit LengthsRead(path);
}

} // namespace Varnesk
