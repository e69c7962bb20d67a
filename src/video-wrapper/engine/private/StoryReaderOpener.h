#pragma once

#include "private/PreparedDecoders.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace Varnesk {

class ActionDataManager;
class MovieReader;

// Opens the movie files of a story away from the GUI thread: taken in the order asked by up
// to three pool threads, and hands each reader (opened validly or not) to the GUI thread as it
// is ready, where the delivery function takes ownership of it; readers that are ready by the
// time the GUI thread turns to them are handed over in one call. A file on a slow disk then
// delays its own element only, never the window.
//
// The decoders of a file whose element waits for it (opened with its decoders, or preferred
// while it is being opened) are prepared on a thread of their own once it has opened, beside
// the openers; its reader is handed over at once, its decoders after it, to the decoders
// function (empty decoders: they could not be made).
//
// A file's sensor data is read apart, after its reader has been handed over: an element can
// be loaded without it. Those of files whose element waits (opened with its decoders, or
// preferred) are read at once by the worker that opened the file, the others once no file
// waits to be opened. Each comes to the GUI thread as the readers do, in the same calls and
// after its reader, to the sensor-data function, which takes ownership of it (null: the file
// has none, or did not open).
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
    using Delivery = std::function<void(const QString& path, MovieReader* reader)>;
    using SensorDelivery = std::function<void(const QString& path, ActionDataManager* data)>;
    using DecodersDelivery = std::function<void(const QString& path, PreparedDecoders decoders)>;

    // Without a sensor-data function no sensor data is read, without a decoders function no
    // decoders are prepared.
    explicit StoryReaderOpener(Delivery delivery, SensorDelivery sensorDelivery = {},
                               DecodersDelivery decodersDelivery = {}, QObject* parent = nullptr);
    ~StoryReaderOpener() override;

    // Asks for the file; nothing when it was asked already and is not delivered yet.
    // withActionData: its sensor data is read after it has opened. prepareDecoders: its
    // decoders are prepared too (for an element loaded as soon as it comes) and follow it.
    void Open(const QString& path, bool withActionData, bool prepareDecoders = false);
    // A file asked and not yet delivered goes before all others still waiting, its decoders
    // prepared too (also when it is being opened already); so does its sensor data.
    void Prefer(const QString& path);
    // The sensor data of a file delivered already, still waiting behind the opens, is read
    // next.
    void PreferSensorData(const QString& path);
    // The pool the story's files and codecs are opened on.
    static QThreadPool* Pool();
    bool IsPending(const QString& path) const { return _pending.contains(path); }
    // No reader, nor decoders that follow one, on their way.
    bool IsIdle() const { return _pending.isEmpty() && _decodersPending.isEmpty(); }
    // The reader of path has been delivered and its decoders are on their way.
    bool AreDecodersPending(const QString& path) const { return _decodersPending.contains(path); }
    // Sensor data asked for and not yet delivered: of that file, of any file.
    bool IsSensorDataPending(const QString& path) const { return _sensorPending.contains(path); }
    bool IsSensorDataPending() const { return !_sensorPending.isEmpty(); }

    struct Shared;

private:
    // Delivers every reader that is ready, in the order they were opened.
    void TakeReady();
    void Deliver(const QString& path, MovieReader* reader);
    void DeliverSensorData(const QString& path, ActionDataManager* data);

    Delivery _delivery;
    SensorDelivery _sensorDelivery;
    DecodersDelivery _decodersDelivery;
    QSet<QString> _pending;           // asked, not yet delivered
    QSet<QString> _decodersPending;   // delivered, their decoders not yet
    // Sensor data asked for and not yet delivered, with the number of reads on their way (a
    // file asked again after its reader was dropped may have two).
    QHash<QString, int> _sensorPending;
    std::shared_ptr<Shared> _shared;  // with the workers
};

} // namespace Varnesk
