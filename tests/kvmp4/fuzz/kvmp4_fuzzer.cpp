// libFuzzer target over the MP4 library: the atom walk and the maker's atoms (the sensor
// data going on to the sensor data model), the highlight table with a rewrite, and the
// sample reader with its preview pictures.
// Each input is written to a file, because the library reads files.

#include "KVMoviHeader.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "KVTrackHeader.h"
#include "Mp4Reader.h"
#include "SensorBufferEntry.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString sInputPath;

bool WriteInput(const uint8_t* data, size_t size)
{
    QFile file(sInputPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

QByteArray ReadInput()
{
    QFile file(sInputPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ExerciseIndex()
{
    KVMp4IndexManager index(sInputPath, "r+");
    if (!index.Initialize())
        return;
    index.GetMovieHeader();
    index.GetVideoTrackHeader();
    index.GetAudioTrackHeader();
    index.GetSubtitleTrackHeader();
    index.IsKVFile();
    VideoData videoData;
    if (index.GetVideoData(videoData))
        videoData.ModeName();
    uchar* sensor = nullptr;
    uint sensorSize = 0;
    if (index.GetActionData(&sensor, &sensorSize)) {
        // Touch every byte so a short allocation shows.
        volatile uchar sum = 0;
        for (uint i = 0; i < sensorSize; ++i)
            sum = uchar(sum + sensor[i]);
        // The buffer goes on to the sensor data model, as a player opening the file does.
        FuzzSensorBuffer(sensor, sensorSize);
        delete[] sensor;
    }

    KVTagsManager tags;
    if (!tags.Initialize(&index))
        return;
    tags.GetCount();
    for (ushort slot = 0; slot < KV_MAX_HIHGLIGHTS_COUNT; ++slot) {
        KVTag tag;
        if (tags.GetTag(slot, &tag))
            tags.UpdateTag(tag.uuid, tag);
    }
    KVTag added(true);
    added.start = 1.0f;
    added.end = 2.0f;
    tags.AddTag(added);

    const QByteArray before = ReadInput();
    uchar* buffer = nullptr;
    uint length = 0;
    if (!index.GetHighlights(&buffer, &length))
        return;
    tags.Save(buffer);
    if (!index.WriteHighlights())
        return;
    // A rewrite may change the length word and the table of one KVHL atom, nothing else.
    const QByteArray after = ReadInput();
    if (after.size() != before.size()) {
        fprintf(stderr, "highlight rewrite changed the file size\n");
        abort();
    }
    int first = -1;
    int last = -1;
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first >= 0 && last - first + 1 > 4 + int(KVMp4IndexManager::KHighlightTableSize)) {
        fprintf(stderr, "highlight rewrite changed bytes %d..%d\n", first, last);
        abort();
    }
}

void ExerciseReader()
{
    Mp4Reader reader(sInputPath);
    if (!reader.Initialize())
        return;
    reader.ReadJpegFrame(0.0);
    reader.ReadJpegFrame(0.5);
    reader.ReadJpegFrame(1.0);
    reader.ReadJpegFrameByTime(1.0);
    Mp4Reader::Packet packet;
    for (int i = 0; i < 4096 && reader.ReadPacket(packet, true); ++i)
        delete[] packet.data;
    reader.AtEnd();
    reader.Seek(0.5f);
    reader.SetAudioDiscard(true);
    reader.ReadPacket(packet, false);
    reader.GetAudioTimebase();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    const QByteArray folder = qgetenv("KVMP4_FUZZ_TMP").isEmpty() ? QByteArray("/tmp") : qgetenv("KVMP4_FUZZ_TMP");
    sInputPath = QString::fromLocal8Bit(folder) + QString("/kvmp4-fuzz-input-%1.mp4").arg(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteInput(data, size))
        return 0;
    ExerciseIndex();
    if (!WriteInput(data, size))
        return 0;
    ExerciseReader();
    return 0;
}
