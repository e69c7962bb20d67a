// Reads the atoms and the highlights of camera files of 2 MiB-ish and 2 GiB (the media
// data written as a sparse hole) and prints, for each, the read calls and bytes the
// process made (/proc/self/io) and the time. The reference, in turns with ours in this
// process: the file opened, its top-level box headers walked with pread and the whole moov
// box (every atom ours reads lies in it) read in one pread into a buffer made for it, and
// the file closed (target: ours at most 1.5 x). dd reading the highlight table, less its
// start-up, is the tool-started column; its runs come after the timed rounds, so that no
// fork sits between them (a fork makes the next writes of this process fault page by page).
//
//   bench_kvmp4_read [FOLDER]   (default: a temporary folder; needs ~1 MiB of real disk)

#include "BenchResult.h"
#include "BenchTools.h"
#include "CameraMp4Fixture.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using VarneskTest::CameraMp4Fixture;

namespace {

using VarneskBench::Median;

constexpr int KRounds = 25;

struct IoCounters
{
    qint64 readCalls = 0;
    qint64 readBytes = 0;
};

IoCounters ReadIo()
{
    IoCounters counters;
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return counters;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("syscr:"))
            counters.readCalls = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("rchar:"))
            counters.readBytes = line.mid(6).trimmed().toLongLong();
    }
    return counters;
}

// Everything the program reads when it opens a camera file: the index, the header,
// the id, the video record, the highlight table and the sensor data.
bool ReadCameraFile(const QString& path)
{
    KVMp4IndexManager index(path, "r");
    if (!index.Initialize() || !index.GetMovieHeader() || !index.IsKVFile())
        return false;
    VideoData videoData;
    KVTagsManager tags;
    if (!index.GetVideoData(videoData) || !tags.Initialize(&index))
        return false;
    uchar* sensor = nullptr;
    uint sensorSize = 0;
    if (!index.GetActionData(&sensor, &sensorSize))
        return false;
    delete[] sensor;
    return tags.GetCount() == 3;
}

quint32 BigEndianWord(const uchar* bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

// The plain reader's read of the same atoms: open, walk the top-level headers, one pread
// of moov, close. Returns the bytes of moov read, 0 on failure.
qint64 ReadMoovPlainly(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    off_t position = 0;
    qint64 got = 0;
    uchar header[8];
    while (position + 8 <= end && ::pread(fd, header, 8, position) == 8) {
        const quint32 size = BigEndianWord(header);
        if (size < 8)
            break;
        if (std::memcmp(header + 4, "moov", 4) == 0) {
            std::unique_ptr<uchar[]> moov(new uchar[size]);
            got = ::pread(fd, moov.get(), size, position);
            break;
        }
        position += size;
    }
    ::close(fd);
    return got;
}

void Measure(const QString& label, const QString& path, qint64 tableOffset)
{
    IoCounters before = ReadIo();
    if (!ReadCameraFile(path)) {
        printf("%s: reading failed\n", qPrintable(label));
        return;
    }
    IoCounters after = ReadIo();
    const qint64 calls = after.readCalls - before.readCalls;
    const qint64 bytes = after.readBytes - before.readBytes;

    const qint64 moovBytes = ReadMoovPlainly(path);
    if (moovBytes <= 0) {
        printf("%s: the reference found no moov\n", qPrintable(label));
        return;
    }
    QList<double> ours;
    QList<double> reference;
    for (int round = 0; round < KRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        ReadCameraFile(path);
        ours << timer.nsecsElapsed() / 1e6;
        timer.restart();
        ReadMoovPlainly(path);
        reference << timer.nsecsElapsed() / 1e6;
    }
    QList<double> dd;
    QList<double> ddOwn;
    for (int round = 0; round < KRounds; ++round) {
        // dd's own work: its wall time less its start-up, measured in the same round.
        const VarneskBench::ToolRun run =
            VarneskBench::RunTool("dd", {"if=" + path, "of=/dev/null", "bs=262144", "count=1", "iflag=skip_bytes",
                                         QString("skip=%1").arg(tableOffset), "status=none"});
        const double start = VarneskBench::ToolStartSeconds("dd");
        dd << run.wallSeconds * 1e3;
        ddOwn << std::max(0.0, run.wallSeconds - start) * 1e3;
    }
    const double oursMs = Median(ours);
    const double referenceMs = Median(reference);
    const double ddMs = Median(dd);
    const double ddOwnMs = Median(ddOwn);
    printf("%-28s size %11lld B | reads %4lld calls, %8lld B | ours %7.3f ms | moov (%lld B) in one pread %7.3f ms "
           "| dd (table only) %7.3f ms of its own, %7.3f ms with its start-up\n",
           qPrintable(label), QFile(path).size(), calls, bytes, oursMs, moovBytes, referenceMs, ddOwnMs, ddMs);
    VarneskBench::Result result;
    result.name = "kvmp4_read_" + label.toStdString();
    for (char& c : result.name)
        c = (c == ' ' || c == ',') ? '_' : c;
    result.ours = oursMs;
    result.reference = referenceMs;
    result.tool = ddOwnMs;
    result.target = 1.5;
    result.unit = "ms";
    result.note = std::to_string(calls) + " reads, " + std::to_string(bytes) + " B";
    VarneskBench::Print(result);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = app.arguments().size() > 1 ? app.arguments()[1] : temporary.path();

    struct Case
    {
        const char* label;
        bool moovFirst;
        quint32 padding;
    };
    const Case cases[] = {
        {"small, moov last", false, 0},
        {"2 GiB, moov last", false, 0x80000000u - 400000u},
        {"small, moov first", true, 0},
        {"2 GiB, moov first", true, 0x80000000u - 400000u},
    };
    for (const Case& c : cases) {
        CameraMp4Fixture::Options options;
        options.moovFirst = c.moovFirst;
        options.mdatPadding = c.padding;
        CameraMp4Fixture::Layout layout;
        QString error;
        const QString path = folder + QString("/bench-%1-%2.mp4").arg(c.moovFirst).arg(c.padding);
        if (!CameraMp4Fixture::Write(path, options, &layout, &error)) {
            printf("cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        Measure(c.label, path, layout.highlightTableOffset);
        QFile::remove(path);
    }
    return 0;
}
