/*
 * Carries signal numbers from a signal handler to the event loop through a non-blocking pipe held
 * in static state. The constructor opens the pipe, then makes the notifier, and installs the
 * handlers last; the destructor goes the other way. A second instance finds the pipe open, stays
 * inactive and leaves it alone when destroyed.
 */
#include "QuitSignalWatcher.h"

#include "Logger.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Varnesk {

namespace {

const int KQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

int QuitSignalWatcher::s_pipe[2] = {-1, -1};

QuitSignalWatcher::QuitSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (s_pipe[0] >= 0) {
        LOG_ERROR("QuitSignalWatcher: a watcher exists already.");
        return;
    }
    // O_NONBLOCK keeps the handler from hanging on a full pipe and lets the read loop end once the
    // pipe is empty; O_CLOEXEC keeps both ends out of programs started by exec.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        LOG_ERROR(QString("QuitSignalWatcher: could not create the signal pipe, errno %1").arg(errno));
        s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    _notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignalWatcher::OnSignalPipeReadable);

    struct sigaction action = {};
    action.sa_handler = &QuitSignalWatcher::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : KQuitSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            LOG_ERROR(QString("QuitSignalWatcher: could not handle signal %1, errno %2").arg(signalNumber).arg(errno));
    }
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (!_notifier)
        return;
    // The default actions come back before the pipe closes, so a late signal cannot make the
    // handler write to a closed descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : KQuitSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete _notifier;
    _notifier = nullptr;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

bool QuitSignalWatcher::IsActive() const
{
    return _notifier != nullptr;
}

void QuitSignalWatcher::Handler(int signalNumber)
{
    // Async-signal-safe only: one byte into the pipe, errno left as it was.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(s_pipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

void QuitSignalWatcher::OnSignalPipeReadable()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    // Signals that arrived together are reported one by one: SIGTERM then SIGINT gives bytes 15
    // and 2, hence two emissions.
    while ((count = ::read(s_pipe[0], bytes, sizeof(bytes))) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            LOG_MESSAGE(QString("Quit requested by signal %1.").arg(int(bytes[i])));
            emit QuitRequested(int(bytes[i]));
        }
    }
}

} // namespace Varnesk
