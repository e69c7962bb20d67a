#pragma once

#include <QObject>

namespace Varnesk {

// A job of the disk layer (format, rename, file write) that runs on the calling thread's
// event loop, reports Finished exactly once and then deletes itself.
class DiskStep : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void Start() = 0;

signals:
    void Finished(bool ok, qint64 status);

protected:
    // Reports the outcome and schedules the deletion; every later call is ignored.
    void Finish(bool ok, qint64 status);

private:
    bool _finished = false;
};

} // namespace Varnesk
