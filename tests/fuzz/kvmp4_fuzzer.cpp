// A camera MP4 file as the MP4 library reads it: the atom walk and the maker's atoms, the
// highlight table with a rewrite, and the sample reader with its preview pictures; every
// sensor-data buffer the library hands out goes on to the sensor data model.
// Each input is written to a file, because the library reads files.

#include "FuzzSupport.h"

#include "KVMoviHeader.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "KVTrackHeader.h"
#include "Mp4Reader.h"
#include "SensorBufferEntry.h"

#include <QFile>
#include <QImage>

namespace VarneskFuzz {

namespace {

QString sInputPath;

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
    Check(after.size() == before.size(), "the highlight rewrite changed the file size");
    int first = -1;
    int last = -1;
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    Check(first < 0 || last - first + 1 <= 4 + int(KVMp4IndexManager::KHighlightTableSize),
          "the highlight rewrite changed bytes outside one highlight atom");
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

int Mp4Input(const uint8_t* data, size_t size)
{
    if (sInputPath.isEmpty())
        sInputPath = WorkFolder() + "/movie.mp4";
    if (!WriteFile(sInputPath, data, size))
        return 0;
    ExerciseIndex();
    if (!WriteFile(sInputPath, data, size))
        return 0;
    ExerciseReader();
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::Mp4Input)
