#pragma once

#include "KVTag.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace Varnesk {

// Writes the records of trimmed highlights into their camera files one at a time, in the
// order of the trims, off the GUI thread (a camera file may sit on a slow card). Created,
// called and destroyed on the GUI thread; the destructor waits for the writes it queued, so
// that no trim the user made is lost when the strip goes.
class StoryStripTrimWriter : public QObject
{
    Q_OBJECT
public:
    explicit StoryStripTrimWriter(QObject* parent = nullptr);
    ~StoryStripTrimWriter() override;

    // Queues the write of tag into the camera file at path; done runs on the GUI thread
    // with whether the record was written, unless this writer is destroyed first.
    void Write(const QString& path, const KVTag& tag, std::function<void(bool written)> done);

private:
    QThreadPool _pool;
};

} // namespace Varnesk
