// The music mixer's loop: always serves the output stream that is furthest behind, reading
// the movie's next packet or asking the graph for more; the picture's packets are copied, the
// movie's sound is decoded into the graph and the mix is handed to the encoder thread.
#include "AudioFilter.h"

#include "ExportControl.h"
#include "Logger.h"
#include "private/ExportShared.h"

#include <QScopeGuard>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <limits>

namespace Varnesk {

namespace {

using ExportShared::KMicroseconds;
// A packet time further than this from where its stream stands is taken as broken.
using ExportShared::KDtsErrorThresholdUs;

} // namespace

// Returns 0 only when all outputs finished, the encoders were flushed and the file was completed;
// a stop request gives -1 just like an error. The stop is checked once per step, so it takes
// effect between two steps.
int AudioFilter::ApplyFilter()
{
    if (InitTranscoding() < 0)
        return -1;
    while (ShouldContinueTranscoding()) {
        if (StopRequested(_control)) {
            LOG_TRACE("ApplyFilter: stopped");
            return -1;
        }
        const int step = DoTranscode();
        // DoTranscode reports the end when it finds no stream to serve. That is a failure only
        // while some output is still unfinished, meaning each such stream is marked unavailable.
        if (step == AVERROR_EOF && ShouldContinueTranscoding()) {
            // Every unfinished stream waits for input that cannot come.
            LOG_ERROR("DoTranscode failed: no stream can go on");
            return -1;
        }
        if (step < 0 && step != AVERROR_EOF && step != AVERROR(EAGAIN)) {
            LOG_ERROR(QString("DoTranscode failed, %1").arg(ErrorText(step)));
            return -1;
        }
        // A failed write marks the outputs as done, which could otherwise pass for a normal end of
        // the loop.
        if (_writeFailed)
            return -1;
    }
    if (!_inFile.eofReached) {
        for (const std::unique_ptr<MixInStream>& ist : _inStreams) {
            if (ist->decodingNeeded > 0 && ProcessPacket(ist.get(), nullptr) < 0) {
                LOG_ERROR(QString("ApplyFilter: draining the decoder of %1 failed").arg(_videoPath));
                return -1;
            }
        }
    }
    // The order matters: the encoders' last packets must be in the file before Finish, and the
    // short circuit skips Finish after any failure.
    if (FlushEncoders() < 0 || _writeFailed || !_outFile.Finish("ApplyFilter"))
        return -1;
    return 0;
}

// Performs one step for the stream furthest behind. A mixed stream asks the graph first and reads
// the movie only if the graph names a starved input; a copied stream goes straight to reading. The
// read takes the movie's next packet, whichever stream it belongs to, so several steps may pass
// before the wanted one is fed.
int AudioFilter::DoTranscode()
{
    MixOutStream* ost = GetNextOutputStream();
    if (!ost)
        return AVERROR_EOF;
    if (ost->filter) {
        MixInStream* ist = nullptr;
        const int result = TranscodeFromFilter(&ist);
        if (result < 0)
            return result;
        // The graph either delivered sound or has no input to ask for, so there is nothing to read
        // in this step.
        if (!ist)
            return 0;
    } else if (ost->sourceIndex < 0 || size_t(ost->sourceIndex) >= _inStreams.size()) {
        return -1;
    }
    const int result = ProcessInput();
    if (result == AVERROR(EAGAIN)) {
        // DrainInput returns the same code once the movie is used up. With _inEagain clear the
        // stream stays eligible, and the next step can fetch what the graph still holds.
        if (_inEagain)
            ost->unavailable = true;
        return 0;
    }
    // Swallowed here, since ApplyFilter takes this code to mean that no stream can go on.
    if (result == AVERROR_EOF)
        return 0;
    if (result < 0)
        return result;
    return ProcessFilteredFrames();
}

// Compares the last written DTS of the streams in microseconds. A picture at 90000 in 1/90000
// stands at 1000000 and a sound at 47104 in 1/48000 at 981333, so the sound is served next. Null
// means that no stream is both available and unfinished.
AudioFilter::MixOutStream* AudioFilter::GetNextOutputStream()
{
    MixOutStream* next = nullptr;
    int64_t smallest = std::numeric_limits<int64_t>::max();
    for (const std::unique_ptr<MixOutStream>& ost : _outStreams) {
        // A stream that has written nothing yet sorts before the others, so each gets its first
        // packet early; on a tie the earlier stream wins.
        const int64_t position = ost->lastMuxDts == AV_NOPTS_VALUE
                                     ? std::numeric_limits<int64_t>::min()
                                     : av_rescale_q(ost->lastMuxDts, ost->stream->time_base, KMicroseconds);
        if (!ost->unavailable && !ost->Finished() && position < smallest) {
            smallest = position;
            next = ost.get();
        }
    }
    return next;
}

// Counts unavailable streams too, unlike GetNextOutputStream. ApplyFilter recognises a standstill
// by that difference.
bool AudioFilter::ShouldContinueTranscoding() const
{
    for (const std::unique_ptr<MixOutStream>& ost : _outStreams) {
        if (!ost->Finished())
            return true;
    }
    return false;
}

// Called for each packet read: new input may help any of the waiting outputs, so all of them are
// tried again.
void AudioFilter::ResetEagain()
{
    _inEagain = false;
    for (const std::unique_ptr<MixOutStream>& ost : _outStreams)
        ost->unavailable = false;
}

// Asks the graph for sound and encodes what it gives. `best` is set only when the graph lacks
// input and names the stream to read for; a return of 0 with `best` null means there is nothing to
// read now.
int AudioFilter::TranscodeFromFilter(MixInStream** best)
{
    *best = nullptr;
    const int result = avfilter_graph_request_oldest(_graph.get());
    if (result >= 0)
        return ProcessFilteredFrames();
    if (result == AVERROR_EOF) {
        // The sinks are emptied before encodingDone is set, because ProcessFilteredFrames drops
        // the frames of a finished stream.
        const int processed = ProcessFilteredFrames();
        for (const std::unique_ptr<OutFilter>& ofilter : _graphOutputs) {
            if (ofilter->outStream)
                ofilter->outStream->encodingDone = true;
        }
        return processed;
    }
    if (result != AVERROR(EAGAIN))
        return result;
    // The input whose source was asked in vain most often is the one holding up the mix: with
    // counts of 3 and 5, the second is chosen. A count of 0 never qualifies.
    unsigned mostFailed = 0;
    for (const std::unique_ptr<InFilter>& ifilter : _graphInputs) {
        if (_inEagain || _inFile.eofReached)
            continue;
        const unsigned failed = av_buffersrc_get_nb_failed_requests(ifilter->filter);
        if (failed > mostFailed) {
            mostFailed = failed;
            *best = ifilter->inStream;
        }
    }
    // No input can be fed at present, so the mixed outputs step aside until ResetEagain.
    if (!*best) {
        for (const std::unique_ptr<OutFilter>& ofilter : _graphOutputs) {
            if (ofilter->outStream)
                ofilter->outStream->unavailable = true;
        }
    }
    return 0;
}

// The end of the movie: the decoders give out what they still hold, one frame per step; then
// the copied picture is finished. The mixed sound goes on until the graph has given out the
// rest of the movie's sound.
int AudioFilter::DrainInput()
{
    // Each call starts again at the first stream. Streams already drained return 0 at once through
    // decoderDrained, so the walk soon reaches the one still holding frames.
    for (size_t i = 0; i < _inStreams.size(); ++i) {
        MixInStream* ist = _inStreams[i].get();
        if (ist->decodingNeeded > 0) {
            const int drained = ProcessPacket(ist, nullptr);
            if (drained < 0) {
                LOG_ERROR("ProcessPacket failed");
                return drained;
            }
            // Leaves after one frame so that DoTranscode can encode the resulting mix before the
            // next is decoded; the following read comes back here.
            if (drained > 0)
                return 0;
        }
        for (const std::unique_ptr<MixOutStream>& ost : _outStreams) {
            // A copied stream has no encoder to flush, so it is complete as soon as the input
            // ends.
            if (ost->sourceIndex == int(i) && ost->streamCopy)
                ost->encodingDone = ost->writingDone = true;
        }
    }
    _inFile.eofReached = true;
    return AVERROR(EAGAIN);
}

// Handles one packet, or one drained frame after the end. Returns 0 on progress, AVERROR(EAGAIN)
// when nothing can be read now or the drain is complete, and another negative code on failure.
int AudioFilter::ProcessInput()
{
    if (!_readPacket && !(_readPacket = MakePacket()))
        return AVERROR(ENOMEM);
    // One packet for every read: what the last one held goes when this function returns.
    AVPacket* pkt = _readPacket.get();
    const auto release = qScopeGuard([pkt] { av_packet_unref(pkt); });
    switch (_inFile.ReadOnce(pkt, "ProcessInput")) {
    case ReadResult::Again:
        _inEagain = true;
        return AVERROR(EAGAIN);
    case ReadResult::Failed:
        // Never taken for the end: a movie that cannot be read whole is not mixed.
        return AVERROR(EIO);
    case ReadResult::End:
        // Read gave the end once; the drain keeps its own count of what is left.
        _inFile.eofReached = false;
        return DrainInput();
    case ReadResult::Packet:
        break;
    }
    ResetEagain();
    // A stream that has no entry in _inStreams is skipped; its packet is released by the guard.
    if (pkt->stream_index < 0 || size_t(pkt->stream_index) >= _inStreams.size())
        return 0;
    MixInStream* ist = _inStreams[size_t(pkt->stream_index)].get();
    // Must come before ProcessPacket, which sets the stream's clock from the packet's times.
    _inFile.PrepareTimes(pkt, *ist, KDtsErrorThresholdUs, false);
    const int result = ProcessPacket(ist, pkt);
    if (result < 0) {
        LOG_ERROR("ProcessPacket failed");
        return result;
    }
    return 0;
}

// Advances the stream's clock in microseconds, then decodes the packet into the graph or copies it
// to the outputs. A null packet drains the decoder. Returns 1 when a frame came out, which tells
// DrainInput to call again, 0 when none did, and a negative code on failure.
int AudioFilter::ProcessPacket(MixInStream* ist, const AVPacket* pkt)
{
    const AVRational tb = ist->stream->time_base;
    if (!ist->sawFirstTs) {
        const AVRational rate = ist->stream->avg_frame_rate;
        // The first DTS is put back by the decoder's reordering delay: with two B-frames at 25
        // pictures per second it starts at -80000. Without a known rate it starts at 0.
        ist->dts = rate.num ? int64_t(-ist->decoder->has_b_frames * double(AV_TIME_BASE) / av_q2d(rate)) : 0;
        ist->pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist->decodingNeeded) {
            ist->dts += av_rescale_q(pkt->pts, tb, KMicroseconds);
            ist->pts = ist->dts;
        }
        ist->sawFirstTs = true;
    }
    if (ist->nextDts == AV_NOPTS_VALUE)
        ist->nextDts = ist->dts;
    if (ist->nextPts == AV_NOPTS_VALUE)
        ist->nextPts = ist->pts;
    // A packet's own DTS overrides the estimate. For decoded video the PTS is left alone, since
    // reordered pictures are not shown in decoding order.
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist->dts = ist->nextDts = av_rescale_q(pkt->dts, tb, KMicroseconds);
        if (ist->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !ist->decodingNeeded)
            ist->pts = ist->nextPts = ist->dts;
    }
    int gotOutput = 0;
    if (ist->decodingNeeded) {
        ist->pts = ist->nextPts;
        ist->dts = ist->nextDts;
        const int result = DecodeAudioPacket(ist, pkt, &gotOutput);
        if (result < 0)
            return result;
    } else {
        ist->dts = ist->nextDts;
        // Steps the clock past this packet, by its duration if it has one and otherwise by one
        // picture: 40000 microseconds at 25 per second. The next packet without a DTS is placed by
        // this value.
        if (pkt && pkt->duration)
            ist->nextDts += av_rescale_q(pkt->duration, tb, KMicroseconds);
        else if (ist->stream->avg_frame_rate.num)
            ist->nextDts += av_rescale_q(1, av_inv_q(ist->stream->avg_frame_rate), KMicroseconds);
        ist->pts = ist->dts;
        ist->nextPts = ist->nextDts;
    }
    if (pkt) {
        for (const std::unique_ptr<MixOutStream>& ost : _outStreams) {
            // Finished outputs take no more packets, even though their source may still deliver
            // some.
            const bool fromThis =
                ost->sourceIndex >= 0 && _inStreams[size_t(ost->sourceIndex)].get() == ist && !ost->Finished();
            if (fromThis && !ost->encodingNeeded) {
                const int result = CopyPacket(ist, ost.get(), pkt);
                if (result < 0)
                    return result;
            }
        }
    }
    return gotOutput ? 1 : 0;
}

// Sends one packet on without decoding it. The times are changed on a new reference, so `pkt`
// stays as it was for other outputs copying the same stream.
int AudioFilter::CopyPacket(MixInStream* ist, MixOutStream* ost, const AVPacket* pkt)
{
    const AVRational inTb = ist->stream->time_base;
    const AVRational outTb = ost->stream->time_base;
    ost->syncOpts++;
    // WriteFrame hands the copy to the muxer and leaves it empty for the next one.
    if (!_copyPacket && !(_copyPacket = MakePacket()))
        return AVERROR(ENOMEM);
    AVPacket* copy = _copyPacket.get();
    if (av_packet_ref(copy, pkt) < 0)
        return AVERROR(ENOMEM);
    // An unset PTS is passed on as unset instead of being scaled like a number, while an unset DTS
    // is filled from the stream's clock. A PTS of 3003 in 1/30000 becomes 9009 in 1/90000.
    copy->pts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pkt->pts, inTb, outTb);
    copy->dts = pkt->dts == AV_NOPTS_VALUE ? av_rescale_q(ist->dts, KMicroseconds, outTb)
                                           : av_rescale_q(pkt->dts, inTb, outTb);
    copy->duration = av_rescale_q(pkt->duration, inTb, outTb);
    // The byte position belongs to the source file and means nothing in the new one.
    copy->pos = -1;
    return WriteFrame(copy, ost);
}

// Passes each decoded frame to TakeDecodedFrame. `gotOutput` is set as soon as a frame arrives,
// even if handling it then fails. The stream's spare frame is made first because PushFrame uses it
// unchecked.
int AudioFilter::DecodeAudioPacket(MixInStream* ist, const AVPacket* pkt, int* gotOutput)
{
    *gotOutput = 0;
    if (!ist->filterFrame && !(ist->filterFrame = MakeFrame()))
        return AVERROR(ENOMEM);
    // Without this, later drain calls would go back to a decoder that has already ended; returning
    // 0 lets DrainInput move on to the next stream.
    if (ist->decoderDrained)
        return 0;
    // At the end of the input the decoder gives out what it holds one frame per call (a second
    // end after the first is refused, and nothing is lost by that).
    const DecodedFrames frames = pkt ? DecodedFrames::All : DecodedFrames::First;
    int failure = 0;
    const int result = DecodePacket(
        ist, pkt, "DecodeAudioPacket",
        [this, ist, gotOutput, &failure](AVFrame* frame) {
            failure = TakeDecodedFrame(ist, frame);
            *gotOutput = 1;
            return failure >= 0;
        },
        frames);
    // The callback's own error says more than the code DecodePacket returns for a callback that
    // refused to go on.
    if (result < 0)
        return failure < 0 ? failure : result;
    if (result == KDecoderDrained) {
        ist->decoderDrained = true;
        // The end of the movie's sound, for every graph input it feeds.
        for (InFilter* ifilter : ist->filters) {
            // A null frame closes the graph input. Until it arrives the graph keeps waiting for
            // more sound and cannot report its own end.
            const int ended = av_buffersrc_add_frame_flags(ifilter->filter, nullptr, 0);
            if (ended < 0) {
                LOG_ERROR(QString("DecodeAudioPacket: the graph did not take the end, %1").arg(ErrorText(ended)));
                return ended;
            }
        }
    }
    return 0;
}

// Prepares a decoded frame for the graph: rebuilds the graph if the sound's format changed, then
// stamps the frame in samples. The rebuild must precede PushFrame, because it replaces the source
// filters the frame is pushed into.
int AudioFilter::TakeDecodedFrame(MixInStream* ist, AVFrame* frame)
{
    if (ist->decoder->sample_rate <= 0 || frame->sample_rate <= 0)
        return -1;
    const int64_t d = int64_t(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate;
    if (ist->nextPts != AV_NOPTS_VALUE)
        ist->nextPts += d;
    if (ist->nextDts != AV_NOPTS_VALUE)
        ist->nextDts += d;
    const bool changed = frame->format != ist->resampleSampleFmt
                         || frame->ch_layout.nb_channels != ist->resampleChannels
                         || av_channel_layout_compare(&frame->ch_layout, &ist->resampleChannelLayout) != 0
                         || frame->sample_rate != ist->resampleSampleRate;
    if (changed) {
        ist->resampleSampleFmt = frame->format;
        ist->resampleSampleRate = frame->sample_rate;
        ist->resampleChannels = frame->ch_layout.nb_channels;
        av_channel_layout_uninit(&ist->resampleChannelLayout);
        // The decoder's context describes the new format now: the graph is built again for it.
        const int copied = av_channel_layout_copy(&ist->resampleChannelLayout, &frame->ch_layout);
        if (copied < 0 || (FeedsGraph(ist) && ConfigureFiltergraph() < 0)) {
            LOG_ERROR("ConfigureFiltergraph failed");
            return -1;
        }
    }
    AVRational sourceTb = ist->stream->time_base;
    // Falls back from the frame's PTS to the decoder's best estimate, and then to the stream's
    // clock, which is in microseconds and so needs its own time base.
    int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE) {
        ist->nextPts = ist->pts = ist->nextDts = ist->dts = av_rescale_q(pts, sourceTb, KMicroseconds);
    } else {
        pts = ist->dts;
        sourceTb = KMicroseconds;
    }
    const AVRational sampleTb{1, frame->sample_rate};
    // Evens out coarse source times by remembering where the last frame ended. Frames of 1024
    // samples at 48000 Hz, stamped 0, 21 and 43 milliseconds, land on samples 0, 1024 and 2048;
    // plain scaling would give 0, 1008 and 2064.
    frame->pts =
        av_rescale_delta(sourceTb, pts, sampleTb, frame->nb_samples, &ist->filterInRescaleDeltaLast, sampleTb);
    return PushFrame(ist, frame);
}

// Gives the frame to each graph input the stream feeds. A push takes over the reference it is
// given, so all but the last input get a new reference and the last takes `frame` itself.
int AudioFilter::PushFrame(MixInStream* ist, AVFrame* frame)
{
    const size_t count = ist->filters.size();
    AVFrame* copy = ist->filterFrame.get();
    for (size_t i = 0; i < count; ++i) {
        AVFrame* toPush = frame;
        if (i + 1 < count) {
            const int referenced = av_frame_ref(copy, frame);
            if (referenced < 0)
                return referenced;
            toPush = copy;
        }
        // The push flag runs the sound through the graph at once, so finished mix waits in the
        // sinks for ProcessFilteredFrames.
        const int result = av_buffersrc_add_frame_flags(ist->filters[i]->filter, toPush, AV_BUFFERSRC_FLAG_PUSH);
        av_frame_unref(copy);
        // An input that has already ended refuses the frame with AVERROR_EOF; the others must
        // still receive it.
        if (result < 0 && result != AVERROR_EOF) {
            LOG_ERROR(QString("DecodeAudioPacket: the graph did not take the sound, %1").arg(ErrorText(result)));
            return result;
        }
    }
    return 0;
}

// Empties each sink into its encoder. Copied streams, and outputs whose sink has not been made
// yet, are passed over.
int AudioFilter::ProcessFilteredFrames()
{
    for (const std::unique_ptr<MixOutStream>& ost : _outStreams) {
        if (!ost->filter || !ost->filter->filter)
            continue;
        if (!ost->frame && !(ost->frame = MakeFrame()))
            return AVERROR(ENOMEM);
        AVFilterContext* sink = ost->filter->filter;
        AVFrame* frame = ost->frame.get();
        for (;;) {
            // Takes only what already lies in the sink. Asking the graph for more is left to
            // TranscodeFromFilter, which also handles the graph's lack of input.
            const int result = av_buffersink_get_frame_flags(sink, frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                break;
            if (result < 0) {
                LOG_ERROR(QString("av_buffersink_get_frame_flags failed, %1").arg(ErrorText(result)));
                return result;
            }
            // Frames for a finished stream are still taken out, then discarded, so the sink does
            // not fill up.
            if (ost->Finished()) {
                av_frame_unref(frame);
                continue;
            }
            if (frame->pts != AV_NOPTS_VALUE)
                frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(sink), ost->encoderContext->time_base);
            const int encoded = EncodeAudioFrame(ost.get(), frame);
            av_frame_unref(frame);
            if (encoded < 0)
                return encoded;
        }
    }
    return 0;
}

// Gives a frame to the encoder thread and writes the packets ready by then, which may stem from
// earlier frames. The caller clears the frame on return, so Push must be done with it by then.
int AudioFilter::EncodeAudioFrame(MixOutStream* ost, AVFrame* frame)
{
    if (frame->pts == AV_NOPTS_VALUE)
        frame->pts = ost->syncOpts;
    // Holds the end of the last frame, the place for a following frame without a time: one at 2048
    // with 1024 samples leaves 3072.
    ost->syncOpts = frame->pts + frame->nb_samples;
    const int result = ost->encoderThread->Push(frame);
    if (result < 0)
        return result;
    return WriteEncodedPackets(ost, false);
}

// Writes what the encoder thread has ready or, with `last`, everything up to its end. Packets
// received along with an error are still written before that error is returned.
int AudioFilter::WriteEncodedPackets(MixOutStream* ost, bool last)
{
    std::vector<PacketPtr> packets;
    const int result = last ? ost->encoderThread->Finish(packets) : ost->encoderThread->TakePackets(packets);
    for (const PacketPtr& packet : packets) {
        if (ost->writingDone)
            break;
        // Packets leave the encoder in its own time base, but WriteFrame compares and stores times
        // in the stream's.
        av_packet_rescale_ts(packet.get(), ost->encoderContext->time_base, ost->stream->time_base);
        const int written = WriteFrame(packet.get(), ost);
        if (written < 0)
            return written;
    }
    return result;
}

// The single way into the file for copied and encoded packets alike. It keeps each stream's DTS
// rising, records where the next packet is expected and empties the packet on success and failure.
int AudioFilter::WriteFrame(AVPacket* pkt, MixOutStream* ost)
{
    AVFormatContext* ctx = _outFile.ctx.get();
    if (pkt->dts != AV_NOPTS_VALUE && ost->lastMuxDts != AV_NOPTS_VALUE) {
        // Formats without the non-strict flag need a DTS above the last one: after 1000 the
        // minimum is 1001, otherwise 1000 may repeat. A packet falling short is moved to where the
        // previous one ended.
        const int64_t minimum = ost->lastMuxDts + ((ctx->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
        if (pkt->dts < minimum) {
            LOG_WARNING("WriteFrame: correcting non-monotonous DTS");
            pkt->pts = ost->expectedPts != AV_NOPTS_VALUE ? ost->expectedPts : ost->expectedDts;
            pkt->dts = ost->expectedDts;
        }
    }
    // A packet cannot be shown before it is decoded, so both times are dropped; lastMuxDts then
    // keeps its earlier value.
    if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
        LOG_WARNING("WriteFrame: invalid DTS");
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
    }
    // Recorded before Write, which hands the packet to the muxer. lastMuxDts is also the position
    // GetNextOutputStream goes by.
    if (pkt->dts != AV_NOPTS_VALUE) {
        ost->lastMuxDts = pkt->dts;
        ost->expectedDts = pkt->dts + pkt->duration;
    }
    ost->expectedPts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pkt->pts + pkt->duration;
    const int result = _outFile.Write(pkt, *ost, "WriteFrame");
    av_packet_unref(pkt);
    if (result < 0) {
        // One failed write ends the whole mix: no output goes on encoding, and ApplyFilter returns
        // -1 because of _writeFailed.
        _writeFailed = true;
        for (const std::unique_ptr<MixOutStream>& each : _outStreams)
            each->encodingDone = true;
        ost->writingDone = true;
    }
    return result;
}

// Runs once the loop is over, since finishing an encoder thread leaves no way to push more sound.
// Copied streams have no encoder, and a stream whose writing has ended takes no more packets, so
// both are skipped.
int AudioFilter::FlushEncoders()
{
    for (const std::unique_ptr<MixOutStream>& ost : _outStreams) {
        if (!ost->encodingNeeded || ost->writingDone)
            continue;
        // What the thread still holds, then the encoder's rest.
        const int result = WriteEncodedPackets(ost.get(), true);
        if (result < 0) {
            LOG_ERROR("FlushEncoders: encode failed");
            return result;
        }
    }
    return 0;
}

} // namespace Varnesk
