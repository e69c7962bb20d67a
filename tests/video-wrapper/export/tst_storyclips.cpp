/*
 * Runs the analysis, transcoding and silent-sound functions of VideoUtils on small movies made
 * with ffmpeg or a camera movie writer in one temporary directory. The analysis takes a list of
 * clips, picks the common size and rate and, for clips with overlays, hands back a sensor data
 * manager and a pointer to merged statistics; the transcoding then takes that same clip record and
 * paints the gauges. The painting is checked by drawing the same skins separately, updated picture
 * by picture in playing order, and comparing samples. Movies are kept by file name and reused by
 * later tests, while the unit system is shared by the whole process and has to be set back after a
 * change.
 */
#include "ActionData.h"
#include "CameraMp4Fixture.h"
#include "ExportControl.h"
#include "HlTranscodeAnalysisData.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "Mp4Box.h"
#include "Skin.h"
#include "SkinRides.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "ExportSteps.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "private/GaugePainter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using Varnesk::HlTranscodeAnalysisData;
namespace VideoUtils = Varnesk::VideoUtils;
using VarneskTest::PictureHashes;
using VarneskTest::ProbeMovie;
using VarneskTest::Psnr;
using VarneskTest::ReferenceFrames;

namespace {

// Sets the edited and the original range to the same values. Tests that find the picture by
// `start` and the sensor data by `startOriginal` rely on the two being equal.
HlTranscodeAnalysisData Clip(const QString& source, double start, double end)
{
    HlTranscodeAnalysisData clip;
    clip.sourcePath = source;
    clip.start = clip.startOriginal = start;
    clip.end = clip.endOriginal = end;
    return clip;
}

// `members` matters for OTGroup alone in these tests, where it goes to CreateGroupSkin; for other
// types it stays empty.
KVSkinLib::PositionedOverlay Overlay(KVSkinLib::OverlayType type, KVSkinLib::OriginSource corner,
                                     QVector<KVSkinLib::OverlayType> members = {})
{
    KVSkinLib::PositionedOverlay overlay;
    overlay.Overlay = type;
    overlay.Origin = corner;
    overlay.GroupOverlays = members;
    return overlay;
}

// Receives the progress increments through an ExportControl and keeps them in order of arrival, so
// a test can compare the whole sequence and not just its sum.
class ProgressRecorder : public QObject
{
    Q_OBJECT
public:
    QList<int> steps;
public slots:
    void IncrementJoinProgress(int step) { steps << step; }
};

// The luma of picture `index` of a yuv420p picture sequence, cut to a rectangle.
QByteArray Luma(const QByteArray& pictures, int width, int height, int index, const QRect& area)
{
    // A yuv420p picture is a full luma plane and two chroma planes of a quarter of its size, so
    // 1280x720 takes 921600 * 3 / 2 = 1382400 bytes. Luma comes first, which is why no plane
    // offset is added below.
    const int bytes = width * height * 3 / 2;
    QByteArray result;
    // QRect::bottom() is the last row inside the rectangle, so the loop has to include it: a
    // rectangle from 0 with height 720 ends at row 719.
    for (int y = area.top(); y <= area.bottom(); ++y)
        result += pictures.mid(index * bytes + y * width + area.left(), area.width());
    return result;
}

// The picture `seconds` into a movie, decoded by ffmpeg.
QImage SourcePicture(const QString& path, double seconds, const QSize& size)
{
    QByteArray rgb;
    // With -ss before -i ffmpeg seeks in the input and drops the pictures decoded ahead of the
    // requested time. The single raw picture arrives on standard output, with errors alone in
    // ffmpeg's log.
    VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-ss", QString::number(seconds), "-i", path,
                                       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                            &rgb);
    // A failed run or a time past the end gives too few bytes. The null image returned then is
    // what the caller checks for.
    if (rgb.size() != size.width() * size.height() * 3)
        return {};
    QImage image(size, QImage::Format_RGB888);
    // Copied row by row because QImage pads its rows to a multiple of 4 bytes, while ffmpeg's raw
    // rows follow each other without gaps.
    for (int y = 0; y < size.height(); ++y)
        memcpy(image.scanLine(y), rgb.constData() + y * size.width() * 3, size_t(size.width()) * 3);
    return image;
}

// What painting a clip's overlays should give at `at` seconds into the clip: the same
// skins, fed one update per source picture from the clip's start, the last one drawn on
// `picture`.
QImage PaintedReference(const HlTranscodeAnalysisData& clip, QImage picture, double pictureStep, double at,
                        double rate)
{
    QVector<QSharedPointer<KVSkinLib::Skin>> skins;
    for (const KVSkinLib::PositionedOverlay& overlay : clip.overlays) {
        QSharedPointer<KVSkinLib::Skin> skin = overlay.Overlay == KVSkinLib::OTGroup
                                                   ? KVSkinLib::Skin::CreateGroupSkin(overlay.GroupOverlays)
                                                   : KVSkinLib::Skin::CreateSkin(overlay.Overlay);
        // A type for which no skin can be made is left out, and the remaining overlays are still
        // drawn in their order.
        if (!skin)
            continue;
        skin->SetReferentOrigin(overlay.Origin);
        skin->Size(QSizeF(picture.size()));
        skin->Init(clip.actionDataManager, clip.highlightType);
        skins << skin;
    }
    // One record serves the whole run, so whatever Update carries over from earlier pictures
    // builds up as it does when a clip is played from its start.
    KVSkinLib::RenderData data;
    QImage scratch(picture.size(), QImage::Format_RGB888);
    // Rounded, not cut off, so that a quotient just below a whole number does not lose a picture.
    // With 2.0 s and a step of 0.1 s this is 20, and the loop makes 21 updates, 0 to 20.
    const int last = int(std::lround(at / pictureStep));
    for (int k = 0; k <= last; ++k) {
        // Sensor data is looked up in the time of the source movie, not of the clip: for a clip
        // that starts at 0.5 s, picture 20 reads the data at 2.5 s.
        clip.actionDataManager->GetActionData(k * pictureStep + clip.startOriginal, data.Current);
        data.Update(*clip.camDataStats, rate, true);
        // Earlier pictures are drawn on a scratch image, so skins that keep something from one
        // drawing to the next go through the full sequence while `picture` receives just the last
        // drawing.
        QPainter painter(k == last ? &picture : &scratch);
        for (const QSharedPointer<KVSkinLib::Skin>& skin : skins)
            skin->Render(&painter, data);
    }
    return picture;
}

// Luma as swscale makes it from RGB (BT.601, limited range).
QByteArray Luma(const QImage& image)
{
    QByteArray luma(image.width() * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Three bytes a pixel in the order red, green, blue: the image must be Format_RGB888.
            const uchar* p = line + 3 * x;
            // Black gives 16 and white 16 + 65.481 + 128.553 + 24.966 = 235, the ends of limited
            // range, so the result always fits a byte.
            luma[y * image.width() + x] = char(std::lround(16 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255));
        }
    }
    return luma;
}

// The largest difference between two samples at the same place.
int MaxDifference(const QByteArray& a, const QByteArray& b)
{
    // Compares just the common length and gives 0 for empty input, so callers have to check
    // separately that there were samples to compare.
    int largest = 0;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(uchar(a[i])) - int(uchar(b[i]))));
    return largest;
}

// The three planes of a yuv420p picture, rows packed.
QByteArray PackedPlanes(const AVFrame* picture)
{
    QByteArray planes;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma sizes are rounded up, so an odd last column or row keeps its chroma sample: a
        // width of 321 gives 161.
        const int width = plane ? (picture->width + 1) / 2 : picture->width;
        const int height = plane ? (picture->height + 1) / 2 : picture->height;
        for (int y = 0; y < height; ++y)
            planes.append(reinterpret_cast<const char*>(picture->data[plane] + y * picture->linesize[plane]), width);
    }
    return planes;
}

struct FrameDeleter
{
    // av_frame_free wants the address of the pointer and sets it to null. Here that is the
    // by-value parameter, so nothing outside is changed.
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// Allocates a frame with its own buffers. The format and size must be set before
// av_frame_get_buffer, which works out the planes from them; the alignment 0 lets the library
// choose, so linesize can exceed the row's width.
Frame NewFrame(AVPixelFormat format, int width, int height)
{
    Frame frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // The frame is freed by its deleter on this path, and the caller gets a null pointer.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    return frame;
}

// The whole-picture painting the gauges' pixels are compared with: the packed yuv420p picture
// converted whole to 32-bit RGB (bicubic, threaded), painted, converted whole back.
struct WholePicturePainting
{
    QByteArray painted; // packed yuv420p
    QImage before;      // the RGB picture before and after the painting
    QImage after;
};
// Unpacks the planes into a frame, converts to RGB, lets the skins draw in their order and
// converts back. If a conversion fails, `painted` stays empty, which the caller notices by
// comparing its size with that of a whole picture. The skins and `data` must already be updated
// for this picture.
WholePicturePainting PaintWholePicture(const QByteArray& yuv, int width, int height,
                                       const QVector<QSharedPointer<KVSkinLib::Skin>>& skins,
                                       const KVSkinLib::RenderData& data)
{
    // Source and target have the same size, so the scaler changes the pixel format and nothing
    // else. The options must be set before sws_init_context, which fixes the conversion.
    const auto scaler = [width, height](AVPixelFormat from, AVPixelFormat to) {
        SwsContext* context = sws_alloc_context();
        av_opt_set_int(context, "srcw", width, 0);
        av_opt_set_int(context, "srch", height, 0);
        av_opt_set_int(context, "src_format", from, 0);
        av_opt_set_int(context, "dstw", width, 0);
        av_opt_set_int(context, "dsth", height, 0);
        av_opt_set_int(context, "dst_format", to, 0);
        av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0);
        // 0 lets swscale choose the number of threads itself.
        av_opt_set_int(context, "threads", 0, 0);
        sws_init_context(context, nullptr, nullptr);
        return std::unique_ptr<SwsContext, void (*)(SwsContext*)>(context, sws_freeContext);
    };
    WholePicturePainting result;
    const Frame source = NewFrame(AV_PIX_FMT_YUV420P, width, height);
    const Frame rgb = NewFrame(AV_PIX_FMT_RGB32, width, height);
    const Frame back = NewFrame(AV_PIX_FMT_YUV420P, width, height);
    const char* packed = yuv.constData();
    // The reverse of PackedPlanes: the packed side moves on by the row's width, the frame by its
    // linesize. The planes must come in the same order, luma and then the two chroma planes.
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (width + 1) / 2 : width;
        for (int y = 0; y < (plane ? (height + 1) / 2 : height); ++y, packed += w)
            memcpy(source->data[plane] + y * source->linesize[plane], packed, size_t(w));
    }
    // The temporary scaler lives until the end of the full expression, so the context is freed
    // after the conversion has finished.
    if (sws_scale_frame(scaler(AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB32).get(), rgb.get(), source.get()) < 0)
        return result;
    // The QImage uses the frame's memory without copying it. What the painter draws therefore
    // lands in `rgb`, the frame that is converted back below.
    QImage image(rgb->data[0], width, height, rgb->linesize[0], QImage::Format_RGB32);
    // copy() is needed for its own pixels: a plain assignment would keep referring to the frame's
    // memory and could show the later painting in `before` too.
    result.before = image.copy();
    {
        // The painter lives in its own block so that painting has ended before the picture is
        // copied and converted.
        QPainter painter(&image);
        for (const QSharedPointer<KVSkinLib::Skin>& skin : skins)
            skin->Render(&painter, data);
    }
    result.after = image.copy();
    if (sws_scale_frame(scaler(AV_PIX_FMT_RGB32, AV_PIX_FMT_YUV420P).get(), back.get(), rgb.get()) < 0)
        return result;
    result.painted = PackedPlanes(back.get());
    return result;
}

// A copy of an MP4 whose header durations (movie, track and media) read 0 and, with
// `timesToo`, whose pictures all last 0 in the time-to-sample table: what a camera writes
// when it loses power before closing the file and a repair tool rebuilds the index.
bool WithoutDurations(const QString& source, const QString& target, bool timesToo)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The whole movie is held in memory and changed there, so the target may be the source itself,
    // as silentTrack uses it.
    QByteArray file = in.readAll();
    auto put32 = [&file](qint64 offset, quint32 value) {
        if (offset < 0)
            return false;
        // Four bytes replace four bytes, so box sizes and the sample offsets stored in the file
        // stay valid.
        file.replace(int(offset), 4, VarneskTest::BigEndian32(value));
        return true;
    };
    using VarneskTest::Mp4Box;
    // Version 0 boxes: mvhd and mdhd hold the duration after version/flags, two times and
    // the time scale; tkhd after version/flags, two times, the track id and a reserved word.
    if (!put32(Mp4Box::Find(file, {"moov", "mvhd"}) + 8 + 16, 0)
        || !put32(Mp4Box::Find(file, {"moov", "trak", "tkhd"}) + 8 + 20, 0)
        || !put32(Mp4Box::Find(file, {"moov", "trak", "mdia", "mdhd"}) + 8 + 16, 0))
        return false;
    if (timesToo) {
        const qint64 stts = Mp4Box::Find(file, {"moov", "trak", "mdia", "minf", "stbl", "stts"});
        if (stts < 0)
            return false;
        // Counted from the box start, size, type and version/flags take 12 bytes, then comes the
        // number of entries. Entries begin at 16 and take 8 bytes, a picture count and a duration,
        // so the first duration to clear lies at 20.
        const quint32 entries = VarneskTest::ReadBigEndian32(file, int(stts) + 12);
        for (quint32 i = 0; i < entries; ++i)
            put32(stts + 16 + 8 * i + 4, 0);
    }
    QFile out(target);
    // A write that stores fewer bytes than the movie has counts as failure.
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// The first picture of the movie's first video stream as its decoder gives it, with the
// stream's colour tags; null when it cannot be decoded.
Frame FirstPicture(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {};
    // From here on the early returns close the input through this pointer; `format` stays a plain
    // alias for the calls below.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        format, [](AVFormatContext* ctx) { avformat_close_input(&ctx); });
    const AVCodec* codec = nullptr;
    // Besides the stream index this yields the matching decoder in `codec`, from which the decoder
    // context is made.
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || avformat_find_stream_info(format, nullptr) < 0)
        return {};
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* ctx) { avcodec_free_context(&ctx); });
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[index]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    Frame picture(av_frame_alloc());
    AVPacket* packet = av_packet_alloc();
    bool got = false;
    // Feeds packets until the decoder gives a picture. One packet may not be enough, because a
    // decoder can hold pictures back to put them in display order.
    while (!got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet) >= 0)
            got = avcodec_receive_frame(decoder.get(), picture.get()) >= 0;
        // The packet is reused for each read, so its data is released here also when it belonged
        // to another stream.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, and it then gives out pictures it
    // was holding. A very short movie may give its first picture only here.
    if (!got && avcodec_send_packet(decoder.get(), nullptr) >= 0)
        got = avcodec_receive_frame(decoder.get(), picture.get()) >= 0;
    av_packet_free(&packet);
    // The frame holds its own references to the picture's buffers, so it stays valid after the
    // decoder and the input are closed on return.
    return got ? std::move(picture) : Frame();
}

// The RGB a player shows for one sample of each plane, by BT.709 or BT.601, in limited or
// full range.
QColor ShownColour(int luma, int blue, int red, bool bt709, bool full)
{
    // The weights of red and blue in luma; green's is what remains to 1, for BT.709 1 - 0.2126 -
    // 0.0722 = 0.7152.
    const double kr = bt709 ? 0.2126 : 0.299;
    const double kb = bt709 ? 0.0722 : 0.114;
    // Limited range puts luma at 16 to 235, which is stretched to 0 to 255: 235 becomes 219 * 255
    // / 219 = 255. Chroma spans 224 levels around 128 in limited range.
    const double y = full ? luma : (luma - 16) * 255.0 / 219;
    const double pb = (blue - 128) * (full ? 1.0 : 255.0 / 224);
    const double pr = (red - 128) * (full ? 1.0 : 255.0 / 224);
    const double r = y + 2 * (1 - kr) * pr;
    const double b = y + 2 * (1 - kb) * pb;
    // Solves y = kr * r + kg * g + kb * b for green. With both chroma samples at 128, r and b
    // equal y and so does g, a grey.
    const double g = (y - kr * r - kb * b) / (1 - kr - kb);
    // Sample combinations outside the RGB cube give values below 0 or above 255, which QColor
    // would not accept.
    const auto level = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    return QColor(level(r), level(g), level(b));
}

} // namespace

// Qt Test runs the private slots in declaration order after initTestCase, and calls a slot ending
// in _data first to fill the rows of the test it is named after. Helpers that are no tests must
// stay out of the slots section.
class StoryClipsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void analysisGroups_data();
    void analysisGroups();
    void analysisProgress_data();
    void analysisProgress();
    void analysisRefuses_data();
    void analysisRefuses();
    void analysisStatistics();
    void overlaysArePaintedIntoThePictures_data();
    void overlaysArePaintedIntoThePictures();
    void overlaysOnlyWhereTheyCan();
    void gaugesRewriteOnlyTheirAreas_data();
    void gaugesRewriteOnlyTheirAreas();
    void twoOverlayClipsAtOnce();
    void gaugeColoursInTheSourceMatrix_data();
    void gaugeColoursInTheSourceMatrix();
    void silentTrack_data();
    void silentTrack();
    void silentTrackRefusesSoundFirst();

private:
    // Gives a name inside the temporary directory and creates nothing, so it also serves for
    // movies meant to be missing.
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Movie(const QString& name, const QString& size, const QString& rate, double seconds = 1.0,
                  const QStringList& extra = {"-c:v", "libx264"});
    QString CameraMovie(const QString& name, int sensorVersion);

    // Shared by all tests and removed with the test object. A movie made by one test is found
    // again by the next under its name.
    QTemporaryDir m_dir;
};

// The name alone decides whether a movie is reused: size, rate, length and options are ignored
// once the file exists. Two calls with the same name must therefore ask for the same movie, as
// those for small30.mp4 do. Returns an empty path when ffmpeg fails.
QString StoryClipsTest::Movie(const QString& name, const QString& size, const QString& rate, double seconds,
                              const QStringList& extra)
{
    const QString path = Path(name);
    if (!QFile::exists(path)
        && !VarneskTest::MakeMovie(
            path, QStringList{"-f", "lavfi", "-i",
                              QString("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate).arg(seconds)}
                      + extra))
        return {};
    return path;
}

// As with Movie, an existing file is returned whatever `sensorVersion` says, so a name must stay
// tied to one version: camera.mp4 to 2, nosensors.mp4 to -1. The movie lasts 3 s, which bounds the
// ranges tests can cut from it.
QString StoryClipsTest::CameraMovie(const QString& name, int sensorVersion)
{
    const QString path = Path(name);
    if (QFile::exists(path))
        return path;
    VarneskTest::CameraMp4Fixture::Options options;
    options.videoWidth = 1280;
    options.videoHeight = 720;
    options.seconds = 3;
    options.sensorVersion = sensorVersion;
    QString error;
    if (!VarneskTest::CameraMp4Fixture::Write(path, options, nullptr, &error))
        return {};
    return path;
}

void StoryClipsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Resources linked in from a static library are not registered by themselves; Qt needs this
    // call before they can be opened.
    Q_INIT_RESOURCE(kvskin);
    QVERIFY(SkinRides::PinSkinFont());
    VideoUtils::Initialize();
}

void StoryClipsTest::analysisGroups_data()
{
    QTest::addColumn<QStringList>("movies"); // name:size:rate
    QTest::addColumn<QList<double>>("lengths");
    QTest::addColumn<QString>("target");

    // The two near rates add up to 1 + 1 = 2 s against 1.5 s at 25, so their group wins although
    // 25 has the longest single clip. The expected rate is that of the group's first clip.
    QTest::newRow("29.97 and 30 share a group")
        << QStringList{"hd2997.mp4:1920x1080:30000/1001", "hd30.mp4:1920x1080:30", "hd25.mp4:1920x1080:25"}
        << QList<double>{1, 1, 1.5} << "1920x1080 29.97";
    // Were 25 and 30 one group, the first clip would set the rate to 25. Kept apart, 1.5 s beats 1
    // s and the result is 30.
    QTest::newRow("25 and 30 do not")
        << QStringList{"hd25.mp4:1920x1080:25", "hd30.mp4:1920x1080:30"} << QList<double>{1, 1.5} << "1920x1080 30";
    // Both groups last 1 s, so list order decides, not picture size.
    QTest::newRow("a tie goes to the earlier group")
        << QStringList{"small30.mp4:320x180:30", "hd30.mp4:1920x1080:30"} << QList<double>{1, 1} << "320x180 30";
}

// The lengths are the clips' ranges, not the movies' durations: the movies last 0.2 s while ranges
// go up to 1.5 s, so what is weighed is the range asked for.
void StoryClipsTest::analysisGroups()
{
    QFETCH(QStringList, movies);
    QFETCH(QList<double>, lengths);
    QFETCH(QString, target);
    QList<HlTranscodeAnalysisData> clips;
    for (int i = 0; i < movies.size(); ++i) {
        const QStringList parts = movies[i].split(':');
        const QString path = Movie(parts[0], parts[1], parts[2], 0.2, {"-c:v", "libx264"});
        QVERIFY(!path.isEmpty());
        clips << Clip(path, 0, lengths[i]);
    }
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    // Four significant digits turn 30000/1001 into 29.97 and leave 30 as 30, so the two rates can
    // be told apart as text.
    QCOMPARE(QString("%1x%2 %3").arg(width).arg(height).arg(QString::number(fps, 'g', 4)), target);
    // The clips' own size and rate are filled in for the whole list, including clips whose group
    // did not win.
    for (const HlTranscodeAnalysisData& clip : clips)
        QVERIFY(clip.width > 0 && std::isfinite(clip.fps) && clip.fps > 0);
}

void StoryClipsTest::analysisProgress_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("increments");
    // Three clips share the steps, and the increments add up to the full number. The rows match
    // running totals cut to whole numbers: 3, 6, 10 for ten steps and 0, 1, 2 for two, where the
    // first clip adds nothing and reports nothing.
    QTest::newRow("10 steps") << 10 << QList<int>{3, 3, 4};
    QTest::newRow("2 steps") << 2 << QList<int>{1, 1};
}

void StoryClipsTest::analysisProgress()
{
    QFETCH(int, steps);
    QFETCH(QList<int>, increments);
    const QString path = Movie("small30.mp4", "320x180", "30", 0.2);
    QList<HlTranscodeAnalysisData> clips{Clip(path, 0, 0.1), Clip(path, 0, 0.2), Clip(path, 0.1, 0.2)};
    ProgressRecorder recorder;
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    // Built after the recorder, so it is destroyed first and never refers to a recorder that is
    // gone.
    const Varnesk::ExportControl control(&recorder, &ProgressRecorder::IncrementJoinProgress);
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, &control, steps));
    // Waits with the event loop running, because an increment may reach the slot as a queued call
    // after the analysis has returned.
    QTRY_COMPARE(recorder.steps, increments);
}

void StoryClipsTest::analysisRefuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("error");
    const QString mpeg4 = Movie("mpeg4.mp4", "160x90", "30", 0.2, {"-c:v", "mpeg4"});
    const QString good = Movie("small30.mp4", "320x180", "30", 0.2);
    QTest::newRow("MPEG-4 Part 2 only") << mpeg4 << 0.0 << 0.1 << "AnalyzeHighlights4Transcoding: video stream not found in";
    // One picture lasting 0: the average rate reads 0/0 and the base rate 1/0.
    const QString onePicture = Movie("onepicture.mp4", "160x90", "30", 0.2,
                                     {"-frames:v", "1", "-c:v", "libx264", "-movflags", "+faststart"});
    const QString noRate = Path("norate.mp4");
    // If this copy could not be made, the file would be missing and the row would fail on its
    // message, since a missing file is reported in other words.
    if (!QFile::exists(noRate))
        WithoutDurations(onePicture, noRate, true);
    QTest::newRow("0/0 average rate, no base rate")
        << noRate << 0.0 << 0.1 << "AnalyzeHighlights4Transcoding: video stream not found in";
    QTest::newRow("missing file") << Path("none.mp4") << 0.0 << 0.1 << "AnalyzeHighlights4Transcoding: could not open file";
    // Each ordered comparison with NaN is false, so a plain test for end < start would let this
    // range through.
    QTest::newRow("NaN end") << good << 0.0 << std::nan("") << "AnalyzeHighlights4Transcoding: invalid range";
    QTest::newRow("negative start") << good << -1.0 << 0.1 << "AnalyzeHighlights4Transcoding: invalid range";
    QTest::newRow("end before start") << good << 0.2 << 0.1 << "AnalyzeHighlights4Transcoding: invalid range";
}

// The bad clip comes second, after a good one, so one unusable clip has to refuse the whole list.
void StoryClipsTest::analysisRefuses()
{
    QFETCH(QString, path);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, error);
    const QString good = Movie("small30.mp4", "320x180", "30", 0.2);
    QList<HlTranscodeAnalysisData> clips{Clip(good, 0, 0.1), Clip(path, start, end)};
    // An overlay makes the analysis want sensor data for this clip, which gives meaning to the
    // check below that no manager was made.
    clips[1].overlays << Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft);
    LogCapture log;
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    QVERIFY(!VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    QVERIFY2(log.Contains(error), qPrintable(log.Text()));
    // After a refusal there is nothing for the caller to delete.
    QCOMPARE(clips[1].actionDataManager, static_cast<Varnesk::ActionDataManager*>(nullptr));
    // The width was passed as 0, so this shows that a refused analysis overwrites it with the
    // smallest int and does not leave the caller's value.
    QCOMPARE(width, std::numeric_limits<int>::min());
}

// Runs three analyses on one statistics record, and the order matters: the 99 set by hand must
// survive the first, be reset to 0 by the second, and give way to a real speed in the third.
void StoryClipsTest::analysisStatistics()
{
    const QString plain = Movie("small30.mp4", "320x180", "30", 0.2);
    const QString camera = CameraMovie("camera.mp4", 2);
    QVERIFY(!camera.isEmpty());
    KVSkinLib::CamDataStats stats;
    // A value that no step here would produce, so any reset or merge of the record shows.
    stats.MaxSpeed = 99;
    int width = 0, height = 0;
    double fps = 0;
    // Without overlays the statistics are not even reset.
    QList<HlTranscodeAnalysisData> clips{Clip(plain, 0, 0.1), Clip(camera, 0, 1)};
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    QCOMPARE(stats.MaxSpeed, 99.0);
    // Overlays on a movie without sensor data cannot be drawn: the analysis fails and says
    // which movie; no manager, nothing merged.
    clips = {Clip(plain, 0, 0.1)};
    clips[0].overlays << Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft);
    {
        LogCapture log;
        // The control carries the failure back: kind and path are read from it after the analysis
        // has returned false.
        const auto control = std::make_shared<Varnesk::ExportControl>();
        QVERIFY(!VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, control.get(), 0));
        QVERIFY2(log.Contains("[ERROR]") && log.Contains("the sensor data of " + plain), qPrintable(log.Text()));
        // The export is told which movie's sensor data it missed.
        QCOMPARE(int(control->Failure().kind), int(Varnesk::ExportFailure::Kind::SensorDataUnreadable));
        QCOMPARE(control->Failure().path, plain);
    }
    QCOMPARE(clips[0].actionDataManager, static_cast<Varnesk::ActionDataManager*>(nullptr));
    QCOMPARE(clips[0].camDataStats, static_cast<KVSkinLib::CamDataStats*>(nullptr));
    // The record was reset before the sensor data was found missing, so a failed analysis with
    // overlays does not keep the old statistics.
    QCOMPARE(stats.MaxSpeed, 0.0);
    // A camera movie's speed is merged and the record points to the statistics.
    clips = {Clip(camera, 0, 2)};
    clips[0].overlays << Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft);
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    QVERIFY(clips[0].actionDataManager);
    // The clip points to the caller's own record and holds no copy, so `stats` has to live as long
    // as the clip is used for painting.
    QCOMPARE(clips[0].camDataStats, &stats);
    QVERIFY(stats.MaxSpeed > 0);
    // The manager made by the analysis belongs to the caller, who deletes it when done with the
    // clip.
    delete clips[0].actionDataManager;
}

void StoryClipsTest::overlaysArePaintedIntoThePictures_data()
{
    QTest::addColumn<KVSkinLib::PositionedOverlays>("overlays");
    QTest::addColumn<bool>("imperial");
    QTest::addColumn<QList<QRect>>("gaugeAreas"); // where the painting must lie
    // Quarters of the 1280x720 picture: this one covers x 0 to 639 and y 360 to 719.
    const QRect bottomLeft(0, 360, 640, 360);
    const QRect topRight(640, 0, 640, 360);
    QTest::newRow("speed and trace")
        << KVSkinLib::PositionedOverlays{Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft),
                                                Overlay(KVSkinLib::OTGpsTrace, KVSkinLib::TopRight)}
        << false << QList<QRect>{bottomLeft, topRight};
    QTest::newRow("speed in miles")
        << KVSkinLib::PositionedOverlays{Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft)} << true
        << QList<QRect>{bottomLeft};
    QTest::newRow("group of speed and altitude")
        << KVSkinLib::PositionedOverlays{Overlay(KVSkinLib::OTGroup, KVSkinLib::BottomLeft,
                                                       {KVSkinLib::OTSpeed, KVSkinLib::OTAltitude})}
        << false << QList<QRect>{bottomLeft};
}

// Transcodes a camera clip with gauges and looks at one picture of the result. The reference
// picture, painted separately, divides the samples into gauge and rest; the gauge samples are
// compared with the reference, the rest with the unpainted source.
void StoryClipsTest::overlaysArePaintedIntoThePictures()
{
    QFETCH(KVSkinLib::PositionedOverlays, overlays);
    QFETCH(bool, imperial);
    QFETCH(QList<QRect>, gaugeAreas);
    const QString camera = CameraMovie("camera.mp4", 2);
    QVERIFY(!camera.isEmpty());
    KVSkinLib::Skin::SetMetricSystem(imperial ? KVSkinLib::MSImperial : KVSkinLib::MSMetric);
    // The unit system is global to the skins, and a failed QVERIFY returns from the function at
    // once, so a guard resets it on every way out.
    auto metric = qScopeGuard([] { KVSkinLib::Skin::SetMetricSystem(KVSkinLib::MSMetric); });
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    QList<HlTranscodeAnalysisData> clips{Clip(camera, 0.5, 2.9)};
    clips[0].overlays = overlays;
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    QCOMPARE(QSize(width, height), QSize(1280, 720));
    const QString painted = Path(QString("painted-%1.mp4").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(VideoUtils::TranscodeHighlight(camera, painted, width, height, 30, clips[0], false));

    // 2.0 s into the clip; the camera films at 10 pictures a second, the story clip runs at 30.
    const double at = 2.0;
    // Picture time in the source: 0.5 s clip start plus 2.0 s, so the picture at 2.5 s.
    const QImage source = SourcePicture(camera, clips[0].startOriginal + at, QSize(1280, 720));
    QVERIFY(!source.isNull());
    // The source goes in by value, and a QImage gets its own pixels when painted on, so `source`
    // stays unpainted for the comparison below. The step 0.1 is the camera's picture interval, 30
    // the clip's rate.
    const QImage reference = PaintedReference(clips[0], source, 0.1, at, 30);
    delete clips[0].actionDataManager;
    const QByteArray output = ReferenceFrames(painted);
    // Picture 60 is the one examined, so at least 61 pictures must have been decoded.
    QVERIFY(output.size() >= (int(at * 30) + 1) * 1280 * 720 * 3 / 2);
    const QByteArray outputLuma = Luma(output, 1280, 720, int(at * 30), QRect(0, 0, 1280, 720));
    const QByteArray sourceLuma = Luma(source);
    const QByteArray referenceLuma = Luma(reference);

    // Inside the gauges (where the painting changed the source) the output is the reference;
    // outside it is the source picture, as a plain cut gives it.
    QByteArray gaugeOut, gaugeRef, restOut, restSource;
    QVector<int> inAreas(gaugeAreas.size());
    int strays = 0;
    for (int i = 0; i < referenceLuma.size(); ++i) {
        // A sample counts as gauge when the painting moved it by more than 8 levels. Fainter
        // changes, such as those at soft edges, fall to the rest and are compared with the source.
        const bool gauge = std::abs(int(uchar(referenceLuma[i])) - int(uchar(sourceLuma[i]))) > 8;
        (gauge ? gaugeOut : restOut) += outputLuma[i];
        (gauge ? gaugeRef : restSource) += gauge ? referenceLuma[i] : sourceLuma[i];
        if (!gauge)
            continue;
        // Turns the running index back into a place: sample 1281 is column 1 of row 1.
        const QPoint point(i % 1280, i / 1280);
        // The first area that contains the point gets the count. A point in no area is a stray,
        // and one is enough to fail.
        int area = 0;
        while (area < gaugeAreas.size() && !gaugeAreas[area].contains(point))
            ++area;
        area < gaugeAreas.size() ? ++inAreas[area] : ++strays;
    }
    // Each expected area must hold a fair amount of painting; otherwise a gauge that is missing
    // there would go unnoticed.
    for (int count : qAsConst(inAreas))
        QVERIFY2(count > 2000, qPrintable(QString::number(count)));
    QCOMPARE(strays, 0);
    // The output has been through a lossy encoder, so likeness is measured in decibels and not by
    // equality. Sharp gauge edges lose more, hence the lower limit than for the rest.
    QVERIFY2(Psnr(gaugeOut, gaugeRef) >= 30, qPrintable(QString::number(Psnr(gaugeOut, gaugeRef))));
    QVERIFY2(Psnr(restOut, restSource) >= 35, qPrintable(QString::number(Psnr(restOut, restSource))));

    // The same record as a cut paints nothing.
    const QString plain = Path("plain.mp4");
    QVERIFY(VideoUtils::TranscodeHighlight(camera, plain, 0, 0, 0, clips[0], true));
    const QByteArray cut = ReferenceFrames(plain);
    // The cut keeps the camera's 10 pictures a second, so the moment at 2.0 s is picture 20 here
    // and not 60.
    QVERIFY(Psnr(Luma(cut, 1280, 720, int(at * 10), QRect(0, 0, 1280, 720)), sourceLuma) >= 35);
}

void StoryClipsTest::overlaysOnlyWhereTheyCan()
{
    const QString camera = CameraMovie("camera.mp4", 2);
    const QString noSensors = CameraMovie("nosensors.mp4", -1);
    QVERIFY(!noSensors.isEmpty());
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    // An overlay of no kind is left out with an Error; the others are drawn.
    {
        QList<HlTranscodeAnalysisData> clips{Clip(camera, 0, 1)};
        clips[0].overlays << Overlay(KVSkinLib::OTNone, KVSkinLib::TopLeft)
                          << Overlay(KVSkinLib::OTGroup, KVSkinLib::BottomLeft,
                                     {KVSkinLib::OTSpeed, KVSkinLib::OTAltitude});
        QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
        // Created after the analysis, so the message looked for can come only from the
        // transcoding.
        LogCapture log;
        QVERIFY(VideoUtils::TranscodeHighlight(camera, Path("group.mp4"), 640, 360, 30, clips[0], false));
        QVERIFY(log.Contains("Transcoder::Init: skin not created, type: 0"));
        delete clips[0].actionDataManager;
    }
    // Gauges on a movie without sensor data cannot be drawn: neither the analysis nor the
    // transcoding makes the clip without them; each says so once, in an Error.
    {
        QList<HlTranscodeAnalysisData> clips{Clip(noSensors, 0, 1)};
        clips[0].overlays << Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft);
        LogCapture log;
        QVERIFY(!VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
        QCOMPARE(log.Text().count("the sensor data of " + noSensors), 1);
        QVERIFY(log.Contains("[ERROR]"));
        // Cleared so that the transcoding's message is counted on its own and not together with
        // that of the analysis.
        log.Clear();
        QVERIFY(!VideoUtils::TranscodeHighlight(noSensors, Path("nosensors-story.mp4"), 0, 0, 30, clips[0], false));
        QCOMPARE(log.Text().count("no sensor data for the overlays of " + noSensors), 1);
        // A refused clip must not leave an output file behind.
        QVERIFY(!QFileInfo::exists(Path("nosensors-story.mp4")));
    }
}

void StoryClipsTest::gaugesRewriteOnlyTheirAreas_data()
{
    QTest::addColumn<KVSkinLib::PositionedOverlays>("overlays");
    QTest::addColumn<int>("areas");
    QTest::newRow("two corners") << KVSkinLib::PositionedOverlays{Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft),
                                                                  Overlay(KVSkinLib::OTGpsTrace, KVSkinLib::TopRight)}
                                 << 2;
    // Two gauges in one corner overlap: one area, painted in their order.
    QTest::newRow("one corner") << KVSkinLib::PositionedOverlays{Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft),
                                                                 Overlay(KVSkinLib::OTAltitude, KVSkinLib::BottomLeft)}
                                << 1;
}

// Collects the pictures just before encoding through the encoderInput hook, which takes encoder
// loss out of the comparison. Each is then rebuilt from the decoded source picture by painting it
// whole in RGB, and each sample of the three planes is judged either as painted or as untouched.
void StoryClipsTest::gaugesRewriteOnlyTheirAreas()
{
    // The pictures handed to the encoder: where the gauges paint, what painting the whole
    // picture in RGB gives; everywhere else, inside their areas too, the decoder's own pixels,
    // bit for bit.
    QFETCH(KVSkinLib::PositionedOverlays, overlays);
    QFETCH(int, areas);
    // Has a name of its own because camera.mp4 is 1280x720; at 320x180 going through single pixels
    // stays quick.
    const QString camera = Path("small-camera.mp4");
    if (!QFile::exists(camera)) {
        VarneskTest::CameraMp4Fixture::Options options;
        options.videoWidth = 320;
        options.videoHeight = 180;
        QString error;
        QVERIFY2(VarneskTest::CameraMp4Fixture::Write(camera, options, nullptr, &error), qPrintable(error));
    }
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    QList<HlTranscodeAnalysisData> clips{Clip(camera, 0.5, 1.5)};
    clips[0].overlays = overlays;
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    QCOMPARE(QSize(width, height), QSize(320, 180));
    QCOMPARE(fps, 10.0);
    // Owns the manager, so a check that fails further down still frees it. The clip keeps the
    // plain pointer for the transcoding.
    std::unique_ptr<Varnesk::ActionDataManager> sensors(clips[0].actionDataManager);
    struct Input
    {
        QByteArray planes;
        int64_t pts;
        QVector<QRect> areas;
    };
    std::vector<Input> inputs;
    // Copies the planes inside the call, so the later comparison does not depend on what the
    // transcoder does with the frame afterwards.
    clips[0].encoderInput = [&inputs](const AVFrame* picture, const QVector<QRect>& gaugeAreas) {
        inputs.push_back({PackedPlanes(picture), picture->pts, gaugeAreas});
    };
    QVERIFY(VideoUtils::TranscodeHighlight(camera, Path("areas.mp4"), width, height, fps, clips[0], false));
    // One second, from 0.5 to 1.5 s, at 10 pictures a second.
    QCOMPARE(int(inputs.size()), 10);

    const QByteArray source = ReferenceFrames(camera);
    const int bytes = width * height * 3 / 2;
    QVector<QSharedPointer<KVSkinLib::Skin>> skins;
    for (const KVSkinLib::PositionedOverlay& overlay : qAsConst(overlays)) {
        skins << (overlay.Overlay == KVSkinLib::OTGroup ? KVSkinLib::Skin::CreateGroupSkin(overlay.GroupOverlays)
                                                        : KVSkinLib::Skin::CreateSkin(overlay.Overlay));
        skins.last()->SetReferentOrigin(overlay.Origin);
        skins.last()->Size(QSizeF(width, height));
        skins.last()->Init(sensors.get(), clips[0].highlightType);
    }
    // Updated once a picture in playing order, so values carried from one update to the next match
    // those of the transcoding. Skipping or reordering inputs would change what the skins draw.
    KVSkinLib::RenderData data;
    int painted = 0;
    for (const Input& input : inputs) {
        QCOMPARE(input.areas.size(), areas);
        for (const QRect& area : input.areas) {
            // A chroma sample covers 2 x 2 pixels. With even edges and sizes an area never shares
            // a chroma sample with the pixels outside it.
            QVERIFY(area.x() % 2 == 0 && area.y() % 2 == 0 && area.width() % 2 == 0 && area.height() % 2 == 0);
            QVERIFY(QRect(0, 0, width, height).contains(area));
        }
        const double at = double(input.pts) / 1e6;
        // The pts counts microseconds from the clip's start. A pts of 300000 is 0.3 s, and (0.5 +
        // 0.3) * 10 gives picture 8 of the source movie.
        const int index = int(std::lround((clips[0].start + at) * fps));
        QVERIFY(source.size() >= (index + 1) * bytes);
        const QByteArray decoded = source.mid(index * bytes, bytes);
        sensors->GetActionData(at + clips[0].startOriginal, data.Current);
        data.Update(stats, fps, true);
        const WholePicturePainting reference = PaintWholePicture(decoded, width, height, skins, data);
        // Also catches a failed conversion, which leaves `painted` empty, before the samples are
        // indexed.
        QCOMPARE(reference.painted.size(), bytes);
        // Takes luma coordinates, so chroma positions are shifted up by one bit before the call.
        const auto inArea = [&input](int x, int y) {
            for (const QRect& area : input.areas) {
                if (area.contains(x, y))
                    return true;
            }
            return false;
        };
        // The painting itself keeps inside the areas.
        int strays = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                strays += !inArea(x, y) && reference.before.pixel(x, y) != reference.after.pixel(x, y) ? 1 : 0;
        }
        QCOMPARE(strays, 0);
        // A sample is painted when the painting changed a pixel it covers.
        const auto paintedAt = [&reference, width, height](int x, int y, int shift) {
            // `shift` is 0 for luma, where a sample is one pixel, and 1 for chroma: sample (10, 5)
            // covers columns 20 and 21 of rows 10 and 11.
            for (int dy = 0; dy < (1 << shift); ++dy) {
                for (int dx = 0; dx < (1 << shift); ++dx) {
                    const int px = (x << shift) + dx;
                    const int py = (y << shift) + dy;
                    // With an odd size the last chroma sample reaches past the picture's edge, and
                    // those pixels are skipped.
                    if (px < width && py < height && reference.before.pixel(px, py) != reference.after.pixel(px, py))
                        return true;
                }
            }
            return false;
        };
        int offSource = 0, changed = 0;
        // Runs on through all three planes without a reset, so the loops must visit samples in the
        // order PackedPlanes wrote them.
        int offset = 0;
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane ? 1 : 0;
            // Rounds chroma sizes up as PackedPlanes does: (180 + 1) >> 1 is 90, and 181 would
            // give 91.
            const int w = (width + shift) >> shift;
            const int h = (height + shift) >> shift;
            QByteArray paintedOut, paintedReference;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x, ++offset) {
                    const char out = input.planes[offset];
                    // Being inside an area is not enough: samples there that no gauge touched must
                    // still equal the decoder's.
                    if (inArea(x << shift, y << shift) && paintedAt(x, y, shift)) {
                        paintedOut += out;
                        paintedReference += reference.painted[offset];
                        changed += out != decoded[offset] ? 1 : 0;
                    } else {
                        offSource += out != decoded[offset] ? 1 : 0;
                    }
                }
            }
            // Where the gauges are painted, what painting the whole picture in RGB gives: luma
            // to the conversions' rounding; chroma as a mean over each sample's pixels, where
            // the whole-picture conversions filter over their neighbours too.
            QVERIFY(!paintedOut.isEmpty());
            if (plane == 0) {
                QVERIFY2(MaxDifference(paintedOut, paintedReference) <= 3,
                         qPrintable(QString::number(MaxDifference(paintedOut, paintedReference))));
            } else {
                QVERIFY2(Psnr(paintedOut, paintedReference) >= 36,
                         qPrintable(QString::number(Psnr(paintedOut, paintedReference))));
            }
        }
        // Everywhere else the decoder's own pixels, bit for bit.
        QCOMPARE(offSource, 0);
        // Counts a picture when at least one painted sample differs from the source. Without it, a
        // gauge that hardly differs from the picture could meet the tolerances without having been
        // drawn.
        painted += changed > 0 ? 1 : 0;
    }
    QCOMPARE(painted, 10);
}

void StoryClipsTest::twoOverlayClipsAtOnce()
{
    // Two clips share one merged statistics record while the unit system changes.
    const QString camera = CameraMovie("camera.mp4", 2);
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    QList<HlTranscodeAnalysisData> clips{Clip(camera, 0, 1.5), Clip(camera, 1, 2.5)};
    for (HlTranscodeAnalysisData& clip : clips)
        clip.overlays << Overlay(KVSkinLib::OTSpeed, KVSkinLib::BottomLeft);
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    // Counted apart because checks cannot be made in the workers: `done` ends the loop below,
    // `succeeded` is judged after it.
    std::atomic<int> done{0};
    std::atomic<int> succeeded{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
        // `i` is captured by value, as the loop variable changes and ends while the thread runs.
        // Each worker uses its own clip and output file.
        workers.emplace_back([&, i] {
            if (VideoUtils::TranscodeHighlight(camera, Path(QString("together%1.mp4").arg(i)), 640, 360, 30, clips[i],
                                               false))
                ++succeeded;
            // Counted on failure too, or the waiting loop would never end.
            ++done;
        });
    }
    // Switches the units about every 5 ms for as long as either clip is being painted, so the
    // change falls in the middle of both.
    while (done.load() < 2) {
        KVSkinLib::Skin::SetMetricSystem(KVSkinLib::Skin::GetMetricSystem() == KVSkinLib::MSMetric
                                             ? KVSkinLib::MSImperial
                                             : KVSkinLib::MSMetric);
        QTest::qWait(5);
    }
    // Both threads are joined before the first check, since a failing QCOMPARE returns and
    // destroying a thread that is still joinable ends the program.
    for (std::thread& worker : workers)
        worker.join();
    KVSkinLib::Skin::SetMetricSystem(KVSkinLib::MSMetric);
    QCOMPARE(succeeded.load(), 2);
    // The analysis gave each clip a manager of its own; they are deleted once no worker can read
    // them.
    for (HlTranscodeAnalysisData& clip : clips)
        delete clip.actionDataManager;
}

void StoryClipsTest::gaugeColoursInTheSourceMatrix_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("tags"); // ffmpeg's options
    QTest::addColumn<bool>("bt709");       // the matrix a player shows the movie by
    QTest::addColumn<QString>("space");    // ffprobe's color_space of the story clip

    const QStringList bt709{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
    const QStringList bt601{"-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m"};
    // The rows pair each matrix with both sizes, so the result cannot come from the picture's
    // height when tags are there.
    QTest::newRow("BT.709 HD") << QSize(1280, 720) << bt709 << true << "bt709";
    QTest::newRow("BT.601 SD") << QSize(640, 480) << bt601 << false << "smpte170m";
    QTest::newRow("BT.709 below HD") << QSize(640, 480) << bt709 << true << "bt709";
    QTest::newRow("BT.601 HD") << QSize(1280, 720) << bt601 << false << "smpte170m";
    // Without tags the player goes by the height.
    QTest::newRow("untagged HD") << QSize(1280, 720) << QStringList() << true << "";
    QTest::newRow("untagged SD") << QSize(640, 480) << QStringList() << false << "";
    // Decoded as yuvj420p, which the story's pictures are converted from; painted as the
    // yuv420p picture in full range it is.
    QTest::newRow("BT.709 full range") << QSize(1280, 720) << QStringList{"-pix_fmt", "yuvj420p"} + bt709 << true
                                       << "bt709";
}

void StoryClipsTest::gaugeColoursInTheSourceMatrix()
{
    // A gauge of one saturated colour laid over the pictures of a tagged movie shows, through
    // the movie's own matrix, the gauge's colour; and the story clip keeps the movie's tags.
    QFETCH(QSize, size);
    QFETCH(QStringList, tags);
    QFETCH(bool, bt709);
    QFETCH(QString, space);
    // The second tag word tells the rows of one height apart, for example colour-720-bt709 and
    // colour-720-yuvj420p.
    const QString name = QString("colour-%1-%2").arg(size.height()).arg(tags.value(1, "none"));
    const QString movie = Path(name + ".mp4");
    // The row's options come last, and ffmpeg takes the last value of a repeated option, so the
    // full range row replaces the yuv420p given here.
    QVERIFY(VarneskTest::MakeMovie(movie, QStringList{"-f", "lavfi", "-i",
                                                      QString("color=c=0x4060a0:s=%1x%2:r=10:d=0.5")
                                                          .arg(size.width())
                                                          .arg(size.height()),
                                                      "-c:v", "libx264", "-pix_fmt", "yuv420p"}
                                              + tags));
    Frame picture = FirstPicture(movie);
    QVERIFY(picture);
    QCOMPARE(QSize(picture->width, picture->height), size);
    // The decoder reports full range through the older yuvj420p format, which has the same planes
    // as yuv420p.
    const bool full = picture->format == AV_PIX_FMT_YUVJ420P;
    QCOMPARE(full, tags.contains("yuvj420p"));
    if (full) {
        QCOMPARE(picture->color_range, AVCOL_RANGE_JPEG);
        // Only the label changes and not a sample; the range remains recorded in color_range. The
        // painter is prepared for yuv420p below, so the formats then agree.
        picture->format = AV_PIX_FMT_YUV420P;
    }
    QCOMPARE(AVPixelFormat(picture->format), AV_PIX_FMT_YUV420P);

    // A gauge that covers the middle of the picture in one opaque colour.
    const QColor gauge(200, 60, 40);
    const QString skinPath = Path("solid.skin");
    QFile skinFile(skinPath);
    QVERIFY(skinFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    skinFile.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<skin version=\"1\" name=\"Solid\"><widgetset>"
                           "<widget origin=\"topleft\" x=\"25%\" y=\"25%\" width=\"50%\" height=\"50%\" "
                           "origW=\"1920px\" origH=\"1080px\" type=\"metric\">"
                           "<background origin=\"topleft\" x=\"0%\" y=\"0%\" width=\"100%\" height=\"100%\" "
                           "type=\"1\" opacity=\"100\" color=\"%1\" zOrder=\"1\"/>"
                           "</widget></widgetset></skin>\n")
                       .arg(gauge.name())
                       .toUtf8());
    // Closing writes out what is still buffered, which has to happen before the skin is loaded
    // from the same path.
    skinFile.close();
    QSharedPointer<KVSkinLib::Skin> skin = KVSkinLib::Skin::Load(skinPath);
    QVERIFY(skin);
    skin->SetReferentOrigin(KVSkinLib::TopLeft);
    skin->Size(QSizeF(size));
    // The skin is a plain background with no measured value, so it is set up without sensor data.
    skin->Init(nullptr, HighlightType(0));
    Varnesk::GaugePainter painter;
    QVERIFY(painter.Prepare({skin}, size.width(), size.height(), AV_PIX_FMT_YUV420P));
    // A decoded picture's buffers may be shared with other references; this gives the frame its
    // own copy if so, before the painter writes into it.
    QVERIFY(av_frame_make_writable(picture.get()) >= 0);
    QVERIFY(painter.Paint(picture.get(), KVSkinLib::RenderData()));

    // The middle of the picture, a 16 x 16 block, as a player shows it.
    const int cx = size.width() / 2;
    const int cy = size.height() / 2;
    int worst = 0;
    for (int y = cy - 8; y < cy + 8; ++y) {
        for (int x = cx - 8; x < cx + 8; ++x) {
            const QColor shown =
                ShownColour(picture->data[0][y * picture->linesize[0] + x],
                            picture->data[1][y / 2 * picture->linesize[1] + x / 2],
                            picture->data[2][y / 2 * picture->linesize[2] + x / 2], bt709, full);
            // Keeps the largest error of any channel over the whole block, so one wrong pixel is
            // enough to fail.
            worst = std::max({worst, std::abs(shown.red() - gauge.red()), std::abs(shown.green() - gauge.green()),
                              std::abs(shown.blue() - gauge.blue())});
        }
    }
    // Two levels leave room for rounding to 8-bit samples and back to RGB.
    QVERIFY2(worst <= 2, qPrintable(QString("off by %1 levels").arg(worst)));

    // A story clip of the movie is tagged as the movie is.
    const QString clipPath = Path(name + "-clip.mp4");
    QVERIFY(VideoUtils::TranscodeHighlight(movie, clipPath, size.width(), size.height(), 10, Clip(movie, 0, 0.3),
                                           false));
    const QJsonObject video = VarneskTest::StreamOfType(ProbeMovie(clipPath), "video");
    QCOMPARE(video.value("color_space").toString(), space);
}

void StoryClipsTest::silentTrack_data()
{
    QTest::addColumn<bool>("withoutDurations");
    // A movie with sound and a second stream: only stream 0's picture is copied.
    QTest::newRow("with sound") << false;
    // Headers that give no length: the track still runs the pictures' length.
    QTest::newRow("no durations in the headers") << true;
}

void StoryClipsTest::silentTrack()
{
    QFETCH(bool, withoutDurations);
    const QString withSound = Path("withsound.mp4");
    if (!QFile::exists(withSound))
        QVERIFY(VarneskTest::MakeMovie(withSound, {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2",
                                                   "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-c:a",
                                                   "aac", "-movflags", "+faststart"}));
    QString source = withSound;
    // The second row takes the video stream alone, copied without encoding, and then clears the
    // header durations in place. The time-to-sample table is left alone, so the pictures' own
    // times still give the length.
    if (withoutDurations) {
        source = Path("nodurations.mp4");
        QVERIFY(VarneskTest::MakeMovie(source, {"-i", withSound, "-map", "0:v", "-c", "copy", "-movflags", "+faststart"}));
        QVERIFY(WithoutDurations(source, source, false));
    }
    const QString output = Path(withoutDurations ? "silent-nodurations.mp4" : "silent.mp4");
    QVERIFY(VideoUtils::AddSilentAudio(source, output));
    // Equal hashes show that the pictures came through the adding of sound unchanged.
    QCOMPARE(PictureHashes(output), PictureHashes(source));
    const QJsonArray streams = ProbeMovie(output).value("streams").toArray();
    QCOMPARE(streams.size(), 2);
    const QJsonObject sound = streams[1].toObject();
    QCOMPARE(sound.value("codec_name").toString(), QString("aac"));
    QCOMPARE(sound.value("channels").toInt(), 1);
    QCOMPARE(sound.value("sample_rate").toString(), QString("48000"));
    const double pictureLength = 2.0;
    QVERIFY(std::abs(streams[0].toObject().value("duration").toString().toDouble() - pictureLength) < 0.01);
    // Sound is stored in AAC frames of 1024 samples, so its length can miss the pictures' by up to
    // one frame, 1024 / 48000 = 0.0213 s. The extra 1e-6 allows for the rounding of the printed
    // duration.
    QVERIFY2(std::abs(sound.value("duration").toString().toDouble() - pictureLength) <= 1024.0 / 48000 + 1e-6,
             qPrintable(sound.value("duration").toString()));
    // -91.0 dB is what ffmpeg's volumedetect reports for complete silence.
    QVERIFY(VarneskTest::SoundFilterLog(output, "volumedetect").contains("max_volume: -91.0 dB"));
}

// The sound is mapped first, so stream 0 is AAC. Adding silence looks at stream 0 and refuses the
// movie although it has a picture stream further on.
void StoryClipsTest::silentTrackRefusesSoundFirst()
{
    const QString source = Path("soundfirst.mp4");
    if (!QFile::exists(source))
        QVERIFY(VarneskTest::MakeMovie(source, {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=1", "-f",
                                                "lavfi", "-i", "sine=duration=1", "-map", "1:a", "-map", "0:v", "-c:v",
                                                "libx264", "-c:a", "aac"}));
    LogCapture log;
    QVERIFY(!VideoUtils::AddSilentAudio(source, Path("soundfirst-silent.mp4")));
    QVERIFY(log.Contains(QString("Unsupported video format, codec id : %1").arg(int(AV_CODEC_ID_AAC))));
}

// Creates the application object that the event loop and the painting of text need. The moc file
// is included after it because the classes with Q_OBJECT are defined in this source and not in a
// header.
QTEST_MAIN(StoryClipsTest)
#include "tst_storyclips.moc"
