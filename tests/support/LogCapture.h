#pragma once

#include "Logger.h"

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSharedPointer>

// Installs a process logger that writes into memory for as long as it lives, so a test
// can check which messages the library logged. Other threads may log while the test reads
// or clears what was written: the memory is guarded by a lock of its own.
class LogCapture
{
public:
    LogCapture()
        : m_sink(QSharedPointer<Sink>::create())
    {
        m_sink->open(QIODevice::WriteOnly);
        m_logger = new Varnesk::Logger(m_sink, nullptr);
        Varnesk::Logger::_global = m_logger;
    }
    ~LogCapture()
    {
        Varnesk::Logger::_global = nullptr;
        delete m_logger;
    }

    QString Text() const
    {
        m_logger->Flush();
        return QString::fromUtf8(m_sink->Bytes());
    }
    bool Contains(const QString& text) const { return Text().contains(text); }
    void Clear()
    {
        m_logger->Flush();
        m_sink->Clear();
    }

private:
    // A write-only device whose bytes may be read and cleared from any thread.
    class Sink : public QIODevice
    {
    public:
        bool isSequential() const override { return true; }
        QByteArray Bytes() const
        {
            QMutexLocker locker(&m_mutex);
            return m_bytes;
        }
        void Clear()
        {
            QMutexLocker locker(&m_mutex);
            m_bytes.clear();
        }

    protected:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 size) override
        {
            QMutexLocker locker(&m_mutex);
            m_bytes.append(data, int(size));
            return size;
        }

    private:
        mutable QMutex m_mutex;
        QByteArray m_bytes;
    };

    QSharedPointer<Sink> m_sink;
    Varnesk::Logger* m_logger = nullptr;
};
