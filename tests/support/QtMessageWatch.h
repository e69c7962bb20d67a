#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace VarneskTest {

// Keeps, for as long as it lives, the Qt messages (qWarning and the like, from Qt itself or
// its plugins, on any thread) that the filter picks; every message still reaches the handler
// installed before. One watch at a time.
class QtMessageWatch
{
public:
    using Filter = std::function<bool(QtMsgType type, const QString& message)>;

    explicit QtMessageWatch(Filter filter)
    {
        {
            QMutexLocker locker(&Mutex());
            Current() = this;
        }
        _filter = std::move(filter);
        _previous = qInstallMessageHandler(&QtMessageWatch::Handle);
    }
    ~QtMessageWatch()
    {
        qInstallMessageHandler(_previous);
        QMutexLocker locker(&Mutex());
        Current() = nullptr;
    }
    QtMessageWatch(const QtMessageWatch&) = delete;
    QtMessageWatch& operator=(const QtMessageWatch&) = delete;

    QStringList Messages() const
    {
        QMutexLocker locker(&Mutex());
        return _messages;
    }
    int Count() const { return Messages().size(); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker locker(&Mutex());
            if (QtMessageWatch* watch = Current()) {
                previous = watch->_previous;
                if (watch->_filter(type, message))
                    watch->_messages << message;
            }
        }
        if (previous)
            previous(type, context, message);
    }
    static QMutex& Mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QtMessageWatch*& Current()
    {
        static QtMessageWatch* current = nullptr;
        return current;
    }

    Filter _filter;
    QtMessageHandler _previous = nullptr;
    QStringList _messages;
};

} // namespace VarneskTest
