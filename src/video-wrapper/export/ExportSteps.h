#pragma once

#include "VideoUtils.h"

#include <QList>
#include <QString>

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVFormatContext;
struct AVStream;

namespace KVSkinLib {
struct CamDataStats;
}

namespace Varnesk {

class ExportControl;
struct HlTranscodeAnalysisData;

// The state of a silent sound track being written; frees its encoder and frame.
struct AudioStream {
  AudioStream() = default;
  ~AudioStream();
  AudioStream(const AudioStream &) = delete;
  AudioStream &operator=(const AudioStream &) = delete;

  AVStream *stream = nullptr;
  AVCodecContext *encoder = nullptr;
  int64_t nextPts = 0;      // time stamp of the next frame, in samples
  AVFrame *frame = nullptr; // filled with silence again and again
  double ptsLimit =
      0; // the picture's length in samples: no frame starts at or after it
  int samplesCount = 0; // samples handed to the encoder
};

// The steps of the export pipeline, each defined in a file of its own in this
// folder.
namespace VideoUtils {

// Probes every clip's source, picks the common size and rate of a story's clips
// (the group of alike clips that lasts longest) and prepares the sensor data of
// the clips with overlays. False on the first clip that cannot be probed or has
// no valid range, or when the control asks to stop. Reports at most `steps` to
// the control's progress receiver.
bool AnalyzeHighlights4Transcoding(KVSkinLib::CamDataStats &stats,
                                   QList<HlTranscodeAnalysisData> &clips,
                                   int &width, int &height, double &fps,
                                   const ExportControl *control, int steps);

// Copies the H.264 picture of in (its stream 0) into out with a silent AAC
// track (mono, 48000 Hz) as long as the picture. False when in cannot be read
// to its end or out cannot be written whole, or once the control asks to stop.
bool AddSilentAudio(const QString &in, const QString &out,
                    const ExportControl *control = nullptr);
bool InitAudio(const AVCodec *encoder, AudioStream *st);
// Encodes the next frame of silence and writes what comes out; false when the
// track has reached its limit or on an error (*failed tells which).
bool WriteAudioFrame(AVFormatContext *out, AudioStream *st,
                     bool *failed = nullptr);
AVFrame *GenerateSilentAudioFrame(AudioStream *st, bool *failed = nullptr);

// A plain cut of the record's range: the source's size and rate, no overlays.
// The paths are in the 8-bit form QFile::encodeName gives. The record's control
// stops it.
bool CutHighlight(const char *in, const char *out,
                  const HlTranscodeAnalysisData &clip);
// How CopyHighlight ended.
enum class HighlightCopy {
  Copied,        // out holds the clip
  NeedsEncoding, // the source is not one the copy takes; what is at out is to
                 // be written over
  Failed, // a read or write failed, the source ended early, or it was stopped
};
// The record's range of in, cut into out without re-encoding: the source's
// coded pictures and sound from the key picture before the start on, behind an
// edit list that starts the shown movie at the start. Takes a source with H.264
// picture (not reordered) and AAC sound or none; others are NeedsEncoding, for
// CutHighlight. Exact to the picture at both ends; the record's control stops
// it.
HighlightCopy CopyHighlight(const QString &in, const QString &out,
                            const HlTranscodeAnalysisData &clip);
// Renders the record's range of in into out at the given size and rate (0: the
// source's), with the record's overlays painted in unless cutOnly. The record's
// control stops it and receives its progress.
bool TranscodeHighlight(const QString &in, const QString &out, int width,
                        int height, double fps,
                        const HlTranscodeAnalysisData &clip, bool cutOnly);

// Joins the clip files (each record's outputPath: H.264 picture and AAC sound)
// one after the other into outPath (QFile::encodeName bytes) by copying their
// packets, each clip starting where the longer stream of the one before ended;
// then, with a music path, mixes the music into its sound. True when outPath
// holds the whole movie; on failure nothing is left at outPath; a clip that
// cannot be read to its end fails it. deletePieces removes the clip files after
// a join. Reports progress to the control's receiver, at most steps in all;
// when the control asks to stop, the join stops at its next packet and fails.
bool ConcatHighlights(const QList<HlTranscodeAnalysisData> &pieces,
                      const char *outPath, QString musicPath, bool deletePieces,
                      const ExportControl *control, int steps);
// Writes out: the picture of video copied and its sound mixed with music
// (repeated as often as needed, cut where the movie's sound ends). True on
// success; a failed or stopped mix may leave a partial out, which the caller
// removes.
bool AddMusicToVideo(const QString &video, const QString &music,
                     const QString &out,
                     const ExportControl *control = nullptr);

} // namespace VideoUtils

} // namespace Varnesk
