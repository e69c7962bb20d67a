#pragma once

#include "KVTag.h"
#include "LatestRequestWorker.h"

#include <QObject>
#include <QString>
#include <QVector>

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

    // An empty path asks for nothing, as Cancel.
    void Request(const QString& path);
    // No answer asked for so far is reported.
    void Cancel();
    // Whether the latest request's answer is still to come.
    bool IsPending() const { return _worker.IsPending(); }

signals:
    // The records in use, in slot order; read is false when the file or its highlight table
    // could not be read (no answer, not a video without highlights).
    void Read(const QString& path, const QVector<KVTag>& tags, bool read);

private:
    struct Answer
    {
        QVector<KVTag> tags;
        bool read = false;
    };
    LatestRequestWorker<QString, Answer> _worker;
};

} // namespace Varnesk
