#pragma once

#include "private/PreparedDecoders.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecParameters;

namespace Varnesk {

class MovieReader;

// Copies of a reader's video and sound stream parameters, for decoders made on another thread
// while the reader may go.
struct StreamParameters
{
    // Null without the stream, or when it could not be copied.
    std::shared_ptr<AVCodecParameters> video;
    std::shared_ptr<AVCodecParameters> audio;
    AVRational videoTimeBase{1, 1};
    AVRational audioTimeBase{1, 1};

    static StreamParameters Of(const MovieReader& reader);
};

// Prepares the decoders of the element that plays next (or of the one a jump goes to) on a
// pool thread, so that loading it does not open codecs on the GUI thread: opening a codec
// makes its threads and the sound's output format is asked of the sound system, which takes
// tens of milliseconds, more on a busy machine. Holds one prepared set: preparing another
// drops it.
//
// GUI thread only, except the worker inside. Deleting the preparer never waits; a preparation
// still under way is then dropped.
class StoryCodecPreparer : public QObject
{
    Q_OBJECT
public:
    // Told on the GUI thread of each preparation that has landed and waits to be taken.
    using Landed = std::function<void(const QString& path)>;

    explicit StoryCodecPreparer(Landed landed = {}, QObject* parent = nullptr);
    ~StoryCodecPreparer() override;

    // Starts preparing the decoders of the reader of path; nothing when they are prepared or
    // being prepared for that path already. The streams' parameters are copied here: the
    // reader may go while the worker runs.
    void Prepare(const QString& path, const MovieReader* reader);
    // Keeps decoders prepared elsewhere for path.
    void Put(const QString& path, PreparedDecoders decoders);
    // The decoders of path are being prepared or are ready.
    bool Holds(const QString& path) const;
    // The decoders prepared for path are ready to be taken.
    bool IsReady(const QString& path) const;
    // The prepared decoders of path when they are ready (the slot is then empty), or none.
    PreparedDecoders Take(const QString& path);

    // Any thread: the decoders of streams of these parameters (either may be null).
    static PreparedDecoders PrepareDecoders(const AVCodecParameters* video, AVRational videoTimeBase,
                                            const AVCodecParameters* audio, AVRational audioTimeBase);

    struct Shared;

private:
    Landed _landed;
    std::shared_ptr<Shared> _shared;
};

} // namespace Varnesk
