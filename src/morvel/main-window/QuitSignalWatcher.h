#pragma once

#include <QObject>

class QSocketNotifier;

namespace Varnesk {

// Turns the requests to end the program that come as process signals (SIGTERM at logout or
// shutdown and from kill, SIGINT, SIGHUP) into QuitRequested on the main thread, so that the
// program closes as through its window: the story saved, loads and imports stopped. The
// handler only writes one byte into a pipe; everything else runs in the event loop. One
// watcher per process.
class QuitSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignalWatcher(QObject* parent = nullptr);
    ~QuitSignalWatcher() override;

    // False when the pipe or a handler could not be set up (logged); the signals then keep
    // their default action.
    bool IsActive() const;

signals:
    void QuitRequested(int signalNumber);

private slots:
    void OnSignalPipeReadable();

private:
    static void Handler(int signalNumber);

    static int s_pipe[2];
    QSocketNotifier* _notifier = nullptr;
};

} // namespace Varnesk
