#pragma once

#include "private/PreparedDecoders.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace Varnesk {

class MovieReader;

// Opens the movie files of a story away from the GUI thread: taken in the order asked by up
// to three pool threads, and hands each reader (opened validly or not) to the GUI thread as it
// is ready, where the delivery function takes ownership of it; readers that are ready by the
// time the GUI thread turns to them are handed over in one call. A file on a slow disk then
// delays its own element only, never the window.
//
// GUI thread only, except the workers inside. Deleting the opener never waits: a file that is
// being opened then is closed again by the worker once its open has returned, and readers
// still on their way are dropped. Such an open (a card that stopped answering may hold it for
// good) is work left behind (JobGuard::LeaveBehind): it owns what it uses, and the end of the
// application does not wait for it.
class StoryReaderOpener : public QObject
{
    Q_OBJECT
public:
    // The reader and, when asked for, its decoders prepared (none otherwise).
    using Delivery = std::function<void(const QString& path, MovieReader* reader, PreparedDecoders decoders)>;

    explicit StoryReaderOpener(Delivery delivery, QObject* parent = nullptr);
    ~StoryReaderOpener() override;

    // Asks for the file; nothing when it was asked already and is not delivered yet.
    // prepareDecoders: its decoders are prepared too (for an element loaded as soon as it
    // comes).
    void Open(const QString& path, bool withActionData, bool prepareDecoders = false);
    // A file asked and not yet delivered goes before all others still waiting, its decoders
    // prepared too (also when it is being opened already).
    void Prefer(const QString& path);
    // The pool the story's files and codecs are opened on.
    static QThreadPool* Pool();
    bool IsPending(const QString& path) const { return _pending.contains(path); }
    bool IsIdle() const { return _pending.isEmpty(); }

    struct Shared;

private:
    // Delivers every reader that is ready, in the order they were opened.
    void TakeReady();
    void Deliver(const QString& path, MovieReader* reader, PreparedDecoders decoders);

    Delivery _delivery;
    QSet<QString> _pending;           // asked, not yet delivered
    std::shared_ptr<Shared> _shared;  // with the workers
};

} // namespace Varnesk
