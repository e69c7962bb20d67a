#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace Varnesk {

// The lengths of the story's videos that the strip lays its items out with, read off the
// GUI thread: a video may sit on a slow card, and the window must not wait for it. One read
// at a time, in the order asked; each answer is kept, so a video whose header was read is
// not read again. Created, called and destroyed on the GUI thread.
class MovieLengthReader : public QObject
{
    Q_OBJECT
public:
    struct Lengths
    {
        // Seconds of the whole video from its movie header; 0 when the header cannot be read.
        float headerSeconds = 0.0f;
        // Seconds the container reports, read only when the header cannot be; 0 when unknown.
        float containerSeconds = 0.0f;
    };

    explicit MovieLengthReader(QObject* parent = nullptr);
    // Drops the reads not begun and waits for the one under way.
    ~MovieLengthReader() override;

    // The last answer for the video; false before the first one has arrived.
    bool Known(const QString& path, Lengths* lengths) const;
    // Reads the video's lengths unless its header was read already or a read of it waits;
    // LengthsRead follows.
    void Request(const QString& path);

signals:
    void LengthsRead(const QString& path);

private:
    void OnRead(const QString& path, const Lengths& lengths);

    QThreadPool _pool;
    QHash<QString, Lengths> _known;
    QSet<QString> _pending;
};

} // namespace Varnesk
