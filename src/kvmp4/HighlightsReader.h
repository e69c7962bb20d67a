#pragma once

#include "KVTag.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

namespace Varnesk {

// Reads the highlight records of a camera video away from the window's thread, for the lists
// that show them (the play bar's markers, the video page's list): the file may lie on a card
// that answers late or not at all, and the window must not wait for it. One read at a time on
// CardReadPool(); a request made while one runs waits for it, the latest replacing the one
// waiting. Read reports the answer of the latest request only: one asked before a later
// request or before Cancel (a file no longer shown) is dropped. Deleting the reader never
// waits: a read under way ends unheard.
// Created, called and deleted on one thread (the GUI thread); the reads run on the pool.
class HighlightsReader : public QObject
{
    Q_OBJECT
public:
    explicit HighlightsReader(QObject* parent = nullptr);
    ~HighlightsReader() override;

    void Request(const QString& path);
    // No answer asked for so far is reported.
    void Cancel();
    // Whether the latest request's answer is still to come.
    bool IsPending() const { return m_pending; }

signals:
    // The records in use, in slot order; read is false when the file or its highlight table
    // could not be read (no answer, not a video without highlights).
    void Read(const QString& path, const QVector<KVTag>& tags, bool read);

private:
    void StartNext();
    void OnRead(const QString& path, const QVector<KVTag>& tags, bool read, quint64 generation);

    struct Shared;
    std::shared_ptr<Shared> m_shared; // with the reads
    QString m_waiting;                // the request waiting for the running read; empty: none
    bool m_running = false;           // a read runs on the pool
    bool m_pending = false;
    quint64 m_generation = 0;         // requests and cancels so far; an answer carries its own
};

} // namespace Varnesk
