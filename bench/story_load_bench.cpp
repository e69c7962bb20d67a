// Loads a story of 100 highlights cut from 100 camera files, as the story editor does
// (LoadStory, then a seek to the first element), plays it, and prints:
//  - the time until the first element's first picture is shown, and until every file of the
//    story is open;
//  - the longest stall of the calling (GUI) thread's event loop from the load until every
//    file is open (GuiStallProbe, a 10 ms timer);
//  - the time until every file is open beside the same work done in this process through the
//    FFmpeg library, as a ratio (target: at most 1): every file opened (`avformat_open_input`,
//    which reads the MP4 header and its sample tables, as ours does) by three threads taking
//    the files in order, as the story's opener does, and kept open as a loaded story keeps
//    it. Subtracting a hundred ffprobe start-ups of 0.1-0.4 s each from an `ffprobe -v error
//    -show_format -show_streams` loop's wall time leaves only noise; the loop's wall time is
//    the tool-started column;
//  - a second row, story_load_probed, against the earlier reference: each file opened and its
//    streams probed (`avformat_find_stream_info`, which decodes the first packets) on one
//    thread. That is more work than ours, so its ratio is for information only;
//  - the open file descriptors of the process before the load, with the story loaded and
//    after it was deleted.
//
//   bench_story_load [FOLDER]   (default: a temporary folder; needs ~25 MiB of disk)

#include "BenchResult.h"
#include "BenchTools.h"
#include "CameraMp4Fixture.h"
#include "GuiStallProbe.h"
#include "StoryHighlight.h"
#include "StoryStreamer.h"
#include "VideoRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using Varnesk::StoryHighlight;
using Varnesk::StoryStreamer;
using VarneskTest::CameraMp4Fixture;

namespace {

using VarneskBench::Median;

constexpr int KFiles = 100;
constexpr int KRounds = 5;
constexpr int KTimeoutMs = 60000;
constexpr int KOpeners = 3; // the story opener's pool threads

// What ffprobe does for each file before it prints: open it and probe its streams; the files
// stay open, as a loaded story keeps them. Returns the milliseconds until every file was open,
// or -1 when a file does not open. The files are closed after the timing.
double ProbeInProcess(const QStringList& files)
{
    std::vector<AVFormatContext*> contexts;
    QElapsedTimer timer;
    timer.start();
    bool opened = true;
    for (const QString& path : files) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) {
            opened = false;
            break;
        }
        contexts.push_back(context);
        if (avformat_find_stream_info(context, nullptr) < 0) {
            opened = false;
            break;
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    for (AVFormatContext*& context : contexts)
        avformat_close_input(&context);
    return opened ? ms : -1;
}

// What the story's opener does for each file: open it (its MP4 header read) on one of three
// threads taking the files in order; the files stay open. Returns the milliseconds until
// every file was open, or -1 when a file does not open. The files are closed after the timing.
double OpenInProcess(const QStringList& files)
{
    std::vector<QByteArray> paths;
    for (const QString& path : files)
        paths.push_back(path.toUtf8());
    std::vector<AVFormatContext*> contexts(paths.size(), nullptr);
    std::atomic<int> next{0};
    std::atomic<bool> opened{true};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int i = 0; i < KOpeners; ++i) {
        workers.emplace_back([&] {
            for (int index = next++; index < int(paths.size()); index = next++) {
                if (avformat_open_input(&contexts[index], paths[index].constData(), nullptr, nullptr) < 0)
                    opened = false;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    const double ms = timer.nsecsElapsed() / 1e6;
    for (AVFormatContext*& context : contexts) {
        if (context)
            avformat_close_input(&context);
    }
    return opened ? ms : -1;
}

int OpenDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).count();
}

// Takes the pictures and forgets them.
class NullRenderer : public Varnesk::VideoRenderer
{
public:
    bool Init() override { return true; }
    void Deinit() override {}
    bool IsInitialized() override { return true; }
    using Varnesk::VideoRenderer::UpdateFrame;
    void UpdateFrame(const unsigned char**, const int*, int, int) override {}
    bool RenderFrame() override { return true; }
    void RenderBackground() override {}
    void SetFrameSize(int, int) override {}
    void SetViewportSize(int, int) override {}
    void setBackgroundColor(QRgb) override {}
    bool IsInVideoArea(const QPoint&) const override { return false; }
    QRect GetVideoRect() const override { return QRect(); }
};

// Turns the event loop until the condition holds; false after the timeout.
bool SpinUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > KTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = app.arguments().size() > 1 ? app.arguments()[1] : temporary.path();

    QStringList files;
    for (int i = 0; i < KFiles; ++i) {
        CameraMp4Fixture::Options options;
        options.seconds = 4;
        options.seed = quint32(100 + i);
        QString error;
        const QString path = QString("%1/story-%2.mp4").arg(folder).arg(i, 3, 10, QChar('0'));
        if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
            printf("cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        files << path;
    }

    QList<double> firstPicture;
    QList<double> allOpen;
    QList<double> stalls;
    QList<double> probe;
    QList<double> probeOwn;
    QList<double> openOwn;
    int before = 0, loaded = 0, after = 0;
    NullRenderer renderer;
    for (int round = 0; round < KRounds; ++round) {
        QVector<StoryHighlight*> highlights;
        for (const QString& path : qAsConst(files))
            highlights.append(new StoryHighlight(path, 1.0, 3.0));
        before = OpenDescriptors();
        VarneskTest::GuiStallProbe stall;
        stall.Start();
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<StoryStreamer> story(StoryStreamer::LoadStory(highlights, QString(), QString()));
        story->SeekToPlayableItem(0);
        // The first element plays once it is loaded; the view asks for its pictures meanwhile.
        // The files are counted at every turn: the last one may come before the first picture.
        double allOpenMs = -1;
        const auto countOpen = [&] {
            if (allOpenMs < 0 && story->GetMovieReadersCount() == KFiles)
                allOpenMs = timer.nsecsElapsed() / 1e6;
            return allOpenMs >= 0;
        };
        bool started = false;
        const bool shown = SpinUntil([&] {
            countOpen();
            if (!started && story->IsValid()) {
                story->Play();
                started = true;
            }
            KVSkinLib::CamData camData;
            story->RefreshVideo(&renderer, &camData);
            return started && story->CurrentTime() >= 0;
        });
        firstPicture << timer.nsecsElapsed() / 1e6;
        const bool opened = SpinUntil(countOpen);
        allOpen << allOpenMs;
        stalls << double(stall.Stop());
        loaded = OpenDescriptors();
        if (!shown || !opened || story->GetPlayableItemsCount() != KFiles) {
            printf("the story did not load (shown %d opened %d readers %d items %d valid %d)\n", shown, opened,
                   story->GetMovieReadersCount(), story->GetPlayableItemsCount(), story->IsValid());
            return 1;
        }
        story.reset();
        after = OpenDescriptors();

        timer.restart();
        for (const QString& path : qAsConst(files)) {
            if (!VarneskBench::RunTool("ffprobe", {"-v", "error", "-show_format", "-show_streams", path}).ok)
                return 1;
        }
        probe << timer.nsecsElapsed() / 1e6;
        const double probedMs = ProbeInProcess(files);
        if (probedMs < 0)
            return 1;
        probeOwn << probedMs;
        const double openedMs = OpenInProcess(files);
        if (openedMs < 0)
            return 1;
        openOwn << openedMs;
    }
    const double oursMs = Median(allOpen);
    const double probeMs = Median(probe);
    const double probeOwnMs = Median(probeOwn);
    const double openOwnMs = Median(openOwn);
    printf("story of %d elements over %d files: first picture after %8.1f ms, every file open after %8.1f ms, "
           "longest GUI stall %6.1f ms (worst round %6.1f ms)\n",
           KFiles, KFiles, Median(firstPicture), oursMs, Median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    printf("every file open %8.1f ms | the files opened here on %d threads %8.1f ms, opened and probed on one "
           "thread %8.1f ms, the ffprobe loop %8.1f ms\n",
           oursMs, KOpeners, openOwnMs, probeOwnMs, probeMs);
    VarneskBench::Result result;
    result.name = "story_load";
    result.ours = oursMs;
    result.reference = openOwnMs;
    result.tool = probeMs;
    result.unit = "ms";
    result.target = 1.0;
    VarneskBench::Print(result);
    VarneskBench::Result probed;
    probed.name = "story_load_probed";
    probed.ours = oursMs;
    probed.reference = probeOwnMs;
    probed.tool = probeMs;
    probed.unit = "ms";
    probed.note = "(reference probes every stream on one thread: information only)";
    VarneskBench::Print(probed);
    printf("open descriptors: before %d, loaded %d (+%d, %.2f per file), after %d\n", before, loaded,
           loaded - before, double(loaded - before) / KFiles, after);
    return 0;
}
