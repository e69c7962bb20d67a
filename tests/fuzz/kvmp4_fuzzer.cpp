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

#include <cstring>
#include <vector>

namespace VarneskFuzz {

namespace {

QString sInputPath;

// The file as it is now, read into a buffer kept from input to input: under the address
// sanitizer a fresh allocation of a movie's size costs more than the rest of a run.
const std::vector<char>& ReadInput()
{
    static std::vector<char> sBytes;
    QFile file(sInputPath);
    sBytes.resize(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? size_t(file.size()) : 0);
    if (!sBytes.empty() && file.read(sBytes.data(), qint64(sBytes.size())) != qint64(sBytes.size()))
        sBytes.clear();
    return sBytes;
}

// Where two byte runs of one size first and last differ; -1 when they are equal. Compared a
// block at a time: a byte loop over a whole movie would cost more than the rest of a run.
const qint64 KCompareBlock = 4096;

qint64 FirstDifference(const char* a, const char* b, qint64 size)
{
    for (qint64 at = 0; at < size; at += KCompareBlock) {
        if (memcmp(a + at, b + at, size_t(qMin(KCompareBlock, size - at))) == 0)
            continue;
        while (a[at] == b[at])
            ++at;
        return at;
    }
    return -1;
}

qint64 LastDifference(const char* a, const char* b, qint64 size)
{
    for (qint64 end = size; end > 0; end -= KCompareBlock) {
        const qint64 at = qMax<qint64>(0, end - KCompareBlock);
        if (memcmp(a + at, b + at, size_t(end - at)) == 0)
            continue;
        qint64 last = end - 1;
        while (a[last] == b[last])
            --last;
        return last;
    }
    return -1;
}

// True when the file still holds the input; false after a highlight rewrite, which is checked.
bool ExerciseIndex(const QByteArray& input)
{
    KVMp4IndexManager index(sInputPath, "r+");
    if (!index.Initialize())
        return true;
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
        return true;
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

    uchar* buffer = nullptr;
    uint length = 0;
    if (!index.GetHighlights(&buffer, &length))
        return true;
    tags.Save(buffer);
    // A failed write may have written part of the table.
    if (!index.WriteHighlights())
        return false;
    // A rewrite may change the length word and the table of one KVHL atom, nothing else.
    const std::vector<char>& after = ReadInput();
    Check(qint64(after.size()) == input.size(), "the highlight rewrite changed the file size");
    const qint64 first = FirstDifference(after.data(), input.constData(), input.size());
    if (first < 0)
        return true;
    const qint64 last = LastDifference(after.data(), input.constData(), input.size());
    Check(last - first + 1 <= 4 + qint64(KVMp4IndexManager::KHighlightTableSize),
          "the highlight rewrite changed bytes outside one highlight atom");
    return false;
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
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    if (!ExerciseIndex(input) && !WriteFile(sInputPath, data, size))
        return 0;
    ExerciseReader();
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::Mp4Input)
