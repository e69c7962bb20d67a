// The export step that looks at a story's clips before any is encoded: their sources' size
// and rate, the story's common format and the sensor data of the clips with overlays.
#include "ExportSteps.h"

#include "ActionData.h"
#include "ExportControl.h"
#include "FFmpegSetup.h"
#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "private/ExportStreams.h"
#include "private/ExportShared.h"

#include <QMap>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varnesk {

namespace {

// Clips of one size and nearly one rate, taken together. The rate is that of the group's first
// clip, and the duration, in seconds, is the sum over its clips.
struct VideoFormat
{
    int width = 0;
    int height = 0;
    double fps = 0;
    double duration = 0;
};

using ExportShared::Number;

} // namespace

// Works in three passes: it probes the sources, picks the format that covers the most playing
// time, and reads sensor data for clips with overlays. On success those clips hold a pointer to
// stats, which must outlive them, and an actionDataManager that is left to the owner of the list.
bool VideoUtils::AnalyzeHighlights4Transcoding(KVSkinLib::CamDataStats& stats, QList<HlTranscodeAnalysisData>& clips,
                                               int& width, int& height, double& fps, const ExportControl* control,
                                               int steps)
{
    if (clips.isEmpty()) {
        LOG_TRACE("AnalyzeHighlights4Transcoding: bailing out, no highlights found!");
        return false;
    }
    InitializeFFmpeg();
    // Placeholders until a format is chosen: a failure while probing returns with them still set,
    // whereas an empty list leaves the outputs untouched.
    width = height = std::numeric_limits<int>::min();
    fps = -9223372036854775808.0;

    QMap<QString, int> probed; // source path -> index of the record that was probed
    bool anyOverlays = false;
    double total = 0;
    int reported = 0;
    const int n = clips.size();
    for (int k = 0; k < n; ++k) {
        HlTranscodeAnalysisData& clip = clips[k];
        // NaN passes every comparison here unnoticed, hence the separate finite checks. An empty
        // range, such as 5 to 5, is refused too.
        if (!std::isfinite(clip.start) || !std::isfinite(clip.end) || clip.start < 0 || clip.end <= clip.start) {
            LOG_ERROR(QString("AnalyzeHighlights4Transcoding: invalid range of %1, start: %2, end: %3")
                          .arg(clip.sourcePath, Number(clip.start), Number(clip.end)));
            return false;
        }
        anyOverlays = anyOverlays || !clip.overlays.isEmpty();
        // Several clips are often cut from one movie; it is opened for the first of them, and the
        // others copy that record.
        if (probed.contains(clip.sourcePath)) {
            const HlTranscodeAnalysisData& cached = clips[probed.value(clip.sourcePath)];
            clip.width = cached.width;
            clip.height = cached.height;
            clip.fps = cached.fps;
        } else {
            InFile file;
            if (!file.Open(clip.sourcePath, "AnalyzeHighlights4Transcoding", control))
                return false;
            AVFormatContext* ctx = file.ctx.get();
            const AVStream* video = GetStream(ctx, AV_CODEC_ID_H264);
            // A stream without an average rate (0/0) takes its real base rate; without any
            // rate it counts as no usable video.
            AVRational rate = video ? video->avg_frame_rate : AVRational{0, 0};
            if (video && (rate.num <= 0 || rate.den <= 0))
                rate = video->r_frame_rate;
            if (!video || rate.num <= 0 || rate.den <= 0) {
                LOG_ERROR(QString("AnalyzeHighlights4Transcoding: video stream not found in %1").arg(clip.sourcePath));
                return false;
            }
            clip.width = video->codecpar->width;
            clip.height = video->codecpar->height;
            // Divided as doubles to keep the fraction: 30000/1001 gives about 29.97, not 29.
            clip.fps = double(rate.num) / double(rate.den);
            probed.insert(clip.sourcePath, k);
        }
        if (control) {
            // Rounded down, with only the difference reported, so the parts add up to exactly
            // steps: 10 steps over 3 clips are reported as 3, 3 and 4.
            const int p = int(double(k + 1) * steps / n);
            if (p > reported) {
                control->ReportProgress(p - reported);
                reported = p;
            }
        }
        if (StopRequested(control)) {
            LOG_TRACE("AnalyzeHighlights4Transcoding: stopped");
            return false;
        }
        total += clip.end - clip.start;
    }
    LOG_MESSAGE(QString("AnalyzeHighlights4Transcoding: total duration %1").arg(Number(total)));

    QList<VideoFormat> groups;
    for (const HlTranscodeAnalysisData& clip : clips) {
        LOG_TRACE(QString("AnalyzeHighlights4Transcoding: path: %1, resolution: %2x%3, fps: %4")
                      .arg(clip.sourcePath)
                      .arg(clip.width)
                      .arg(clip.height)
                      .arg(Number(clip.fps)));
        // The rate is compared with the group's first clip, not with its latest, so a group cannot
        // drift. After 25 fps, a clip of 27 joins, but one of 29 is 4 away and opens a group of
        // its own.
        auto group = std::find_if(groups.begin(), groups.end(), [&clip](const VideoFormat& format) {
            return format.width == clip.width && format.height == clip.height && std::abs(format.fps - clip.fps) <= 2.0;
        });
        if (group != groups.end())
            group->duration += clip.end - clip.start;
        else
            groups.append(VideoFormat{clip.width, clip.height, clip.fps, clip.end - clip.start});
    }
    // The list is not empty here, since there is at least one clip. Playing time decides, not
    // picture size: 20 s of 1280x720 win over 12 s of 1920x1080. On a tie the group that appeared
    // first stays.
    const VideoFormat* target = &groups.first();
    for (const VideoFormat& group : groups) {
        if (group.duration > target->duration)
            target = &group;
    }
    width = target->width;
    height = target->height;
    fps = target->fps;
    LOG_TRACE(QString("AnalyzeHighlights4Transcoding: target resolution: %1x%2, fps: %3")
                  .arg(width)
                  .arg(height)
                  .arg(Number(fps)));

    // Without overlays no sensor data is read, and stats keeps whatever the caller had in it.
    if (anyOverlays) {
        stats.Reset();
        for (int k = 0; k < n; ++k) {
            HlTranscodeAnalysisData& clip = clips[k];
            if (clip.overlays.isEmpty())
                continue;
            clip.actionDataManager = ActionDataManager::CreateInstance(clip.sourcePath);
            if (!clip.actionDataManager) {
                // Its gauges cannot be drawn: the story is not made without them. The sensor
                // data read here for the clips before goes with the failure.
                LOG_ERROR(QString("AnalyzeHighlights4Transcoding: the sensor data of %1 cannot be read for its "
                                  "overlays")
                              .arg(clip.sourcePath));
                if (control)
                    control->NoteSystemFailure(ExportFailure::Kind::SensorDataUnreadable, clip.sourcePath, 0);
                // Clips without overlays are passed over, because this pass has not set their
                // pointers. The others are set to null after the deletion, so that the caller's
                // list holds no dangling pointer.
                for (int j = 0; j < k; ++j) {
                    if (clips[j].overlays.isEmpty())
                        continue;
                    delete clips[j].actionDataManager;
                    clips[j].actionDataManager = nullptr;
                    clips[j].camDataStats = nullptr;
                }
                return false;
            }
            KVSkinLib::CamDataStats local;
            local.Reset();
            // The range comes from startOriginal and endOriginal, not from the start and end used
            // for the durations above.
            clip.actionDataManager->GetActionDataStats(clip.startOriginal, clip.endOriginal, local);
            // The clip's figures are merged once for each overlay, as the merge takes the overlay
            // into account.
            for (const KVSkinLib::PositionedOverlay& overlay : clip.overlays)
                stats.Merge(local, overlay);
            // All clips with overlays share this one object, so its values cover the whole story
            // only after the last clip has been merged.
            clip.camDataStats = &stats;
        }
    }
    return true;
}


} // namespace Varnesk
