#pragma once

#include "Logger.h"

#include <QBuffer>
#include <QSharedPointer>

// Installs a process logger that writes into memory for as long as it lives, so a test
// can check which messages the library logged.
class LogCapture
{
public:
    LogCapture()
        : m_buffer(QSharedPointer<QBuffer>::create())
    {
        m_buffer->open(QIODevice::ReadWrite);
        m_logger = new Varnesk::Logger(m_buffer, nullptr);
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
        return QString::fromUtf8(m_buffer->data());
    }
    bool Contains(const QString& text) const { return Text().contains(text); }
    void Clear()
    {
        m_logger->Flush();
        m_buffer->buffer().clear();
        m_buffer->seek(0);
    }

private:
    QSharedPointer<QBuffer> m_buffer;
    Varnesk::Logger* m_logger = nullptr;
};
