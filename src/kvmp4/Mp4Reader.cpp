/*
 * Indexes the tracks of an MP4 recording and reads samples from it. Initialize walks the boxes
 * recursively, fills one StreamInfo per trak, checks the tables and computes sample times; it has
 * to succeed before samples can be read. ReadPacket then hands out video, audio and subtitle
 * samples in file order from a position kept per stream, which Seek moves. The subtitle samples
 * carry JPEG previews, read by index without touching those positions. Throughout, sample i is
 * taken to start at chunk offset i, so one index serves the offset, size and time tables.
 */
#include "Mp4Reader.h"

#include "KVMp4IndexManager.h"
#include "JpegDecoder.h"
#include "Logger.h"
#include "PictureReader.h"
#include "private/Mp4MemoryWindow.h"

#include <QtEndian>

#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr uint KBoxHeaderSize = Mp4BoxWalker::KHeaderSize;
// Containers nest moov/trak/mdia/minf/stbl in real files; anything deeper is crafted.
constexpr int KMaxContainerDepth = 16;
// Largest preview picture decoded, within the bound of every outside picture; camera
// previews are far smaller. A JPEG header that claims more is refused before Qt allocates
// the picture.
constexpr int KMaxPreviewSide = 8192;
// Most entries of one sample table: hours of video at any frame rate. A count beyond it
// comes from a damaged or crafted box and is refused before its table is allocated.
constexpr quint32 KMaxTableEntries = 1u << 24;

const uint KTypeMoov = KVFourCC("moov");
const uint KTypeTrak = KVFourCC("trak");
const uint KTypeMdia = KVFourCC("mdia");
const uint KTypeMinf = KVFourCC("minf");
const uint KTypeStbl = KVFourCC("stbl");
const uint KTypeMdhd = KVFourCC("mdhd");
const uint KTypeHdlr = KVFourCC("hdlr");
const uint KTypeStss = KVFourCC("stss");
const uint KTypeStts = KVFourCC("stts");
const uint KTypeStsc = KVFourCC("stsc");
const uint KTypeStsz = KVFourCC("stsz");
const uint KTypeStco = KVFourCC("stco");
const uint KTypeStsd = KVFourCC("stsd");
const uint KTypeTkhd = KVFourCC("tkhd");
// These last three are track handler types found inside hdlr, not box types.
const uint KTypeVide = KVFourCC("vide");
const uint KTypeSoun = KVFourCC("soun");
const uint KTypeSbtl = KVFourCC("sbtl");

} // namespace

// Frees the two box copies the stream owns and makes the slot ready for another file. The handler
// value matches none of the known types, so a trak that brings no hdlr is refused in ReadAtom.
void Mp4Reader::StreamInfo::Reset()
{
    timeScale = 0;
    handlerType = 0xFFFFFFFFu;
    nextSample = 0;
    discard = false;
    duration = 0;
    delete[] stsd;
    stsd = nullptr;
    stsdSize = 0;
    delete[] tkhd;
    tkhd = nullptr;
    tkhdSize = 0;
    syncSamples.clear();
    timeToSample.clear();
    sampleToChunk.clear();
    sampleSizes.clear();
    chunkOffsets.clear();
    sampleTimes.clear();
}

// The tables come from separate boxes and may differ in length. An index below the shortest is
// good in each of them: 100 offsets, 98 sizes and 100 times give 98.
int Mp4Reader::StreamInfo::UsableSamples() const
{
    return std::min({chunkOffsets.size(), sampleSizes.size(), sampleTimes.size()});
}

Mp4Reader::Mp4Reader()
    : Mp4Reader(QString())
{
}

Mp4Reader::Mp4Reader(QString path)
    : _path(path)
{
}

Mp4Reader::~Mp4Reader()
{
    Close();
}

// Stays true from a successful open until Close; an Initialize that fails on the boxes or tables
// closes the file again.
bool Mp4Reader::IsValid() const
{
    return _file.isOpen();
}

// Forgets the path as well, which is why Initialize keeps its own copy across this call. The three
// role pointers point into _streams and have to be cleared along with it.
void Mp4Reader::Close()
{
    _file.close();
    _path.clear();
    for (StreamInfo& stream : _streams)
        stream.Reset();
    _currentIndex = 0;
    _video = _audio = _subtitle = nullptr;
}

int Mp4Reader::PreviewCount() const
{
    return _subtitle ? _subtitle->chunkOffsets.size() : 0;
}

// The slot of the trak being read. It is null once three traks are taken, so the box readers check
// it before they store anything.
Mp4Reader::StreamInfo* Mp4Reader::Current()
{
    return _currentIndex < 3 ? &_streams[_currentIndex] : nullptr;
}

bool Mp4Reader::Initialize()
{
    return Initialize(QByteArray(), 0);
}

// heldBytes, when not empty, are the file's bytes from heldBegin on and spare the separate read of
// moov. A call on an open reader starts over with the same path. If a box or a table is refused,
// whatever was read is dropped and the path with it.
bool Mp4Reader::Initialize(const QByteArray& heldBytes, quint64 heldBegin)
{
    if (_path.isEmpty()) {
        LOG_ERROR("Empty video file path");
        return false;
    }
    const QString path = _path;
    if (_file.isOpen())
        Close();
    _path = path;
    _file.setFileName(_path);
    if (!_file.open(QIODevice::ReadOnly)) {
        LOG_ERROR("Cannot open " + _path + " file.");
        return false;
    }
    _currentIndex = 0;
    _depth = 0;
    _fileSize = quint64(_file.size());
    // The boxes are read at positions through the descriptor, moov from memory: the bytes
    // given, or else moov read in one request. The file object itself only reads samples.
    Mp4MemoryWindow boxes(_file.handle(), _fileSize);
    if (!heldBytes.isEmpty())
        boxes.Hold(heldBegin, heldBytes);
    else
        HoldMoov(&boxes);
    // _boxes points to a local object, so it is set for the walk alone and cleared before any
    // return below. The box readers assert on it and cannot be used outside Initialize.
    _boxes = &boxes;
    Mp4BoxWalker top(boxes, 0, _fileSize);
    const bool read = ReadAtoms(top);
    _boxes = nullptr;
    if (!read) {
        Close();
        return false;
    }

    auto fail = [this](const char* message) {
        LOG_ERROR(message);
        Close();
        return false;
    };
    // Video is required; audio and subtitles may be absent, but a track that is present needs
    // complete tables.
    if (!_video)
        return fail("Video stream is missing.");
    // A track with one sample per chunk needs a single sample-to-chunk entry, and the reader
    // counts on that layout. Sync samples are asked of video alone, since Seek and the key-frame
    // flag use them there.
    if (_video->syncSamples.isEmpty() || _video->timeToSample.isEmpty() || _video->chunkOffsets.isEmpty()
        || _video->sampleSizes.isEmpty() || _video->sampleToChunk.size() != 1)
        return fail("Sample table for video stream doesn't match.");
    auto tablesMatch = [](const StreamInfo* s) {
        return !s->chunkOffsets.isEmpty() && !s->timeToSample.isEmpty() && !s->sampleSizes.isEmpty()
            && s->sampleToChunk.size() == 1;
    };
    if (_audio && !tablesMatch(_audio))
        return fail("Sample table for audio stream doesn't match.");
    if (_subtitle && !tablesMatch(_subtitle))
        return fail("Sample table for subtitle stream doesn't match.");

    // Has to follow the checks above: BuildIndex sizes the time table by the chunk offsets and
    // takes its times from the time-to-sample entries.
    BuildIndex(_video);
    if (_audio)
        BuildIndex(_audio);
    if (_subtitle)
        BuildIndex(_subtitle);
    return true;
}

// Goes over top-level headers up to the first moov and tries to hold that box. If the walk stops
// earlier, nothing is held and nothing is logged, because ReadAtoms passes the same headers again
// and decides there.
void Mp4Reader::HoldMoov(Mp4MemoryWindow* boxes)
{
    Mp4BoxWalker top(*boxes, 0, quint64(boxes->size()));
    Mp4BoxWalker::Box box;
    while (top.Next(&box) == Mp4BoxWalker::Result::Ok) {
        if (box.type != KTypeMoov)
            continue;
        // A failed read leaves every box to the file, where the walk meets the failure itself.
        boxes->HoldBox(box.start, box.size);
        return;
    }
}

// Reads at the window's position and moves it on by four bytes, which the box readers count on
// when they seek relative to it.
bool Mp4Reader::ReadWord(quint32* value)
{
    LOG_ASSERT(_boxes);
    return Mp4BoxWalker::ReadWord(*_boxes, value);
}

// Succeeds only when the range is used up exactly; one bad header or refused box ends the whole
// walk. Five stray bytes after the last box, for example, are too few for a header and fail it.
bool Mp4Reader::ReadAtoms(Mp4BoxWalker& walker)
{
    Mp4BoxWalker::Box box;
    for (;;) {
        switch (walker.Next(&box)) {
        case Mp4BoxWalker::Result::Ok:
            if (!ReadAtom(walker, box))
                return false;
            break;
        case Mp4BoxWalker::Result::End:
            return true;
        case Mp4BoxWalker::Result::OutsideParent:
            LOG_ERROR(QString("Atom of size %1 at offset %2 runs past its parent's end %3")
                          .arg(box.size).arg(box.start).arg(walker.RangeEnd()));
            return false;
        default:
            return false;
        }
    }
}

// Containers lead back here through ReadContainerAtom and ReadAtoms. On entry the window stands
// just after the 8-byte header, and the offsets in the readers below count from there, while size
// includes the header. False gives up the file; true lets the walk go on, also for a box that was
// passed over.
bool Mp4Reader::ReadAtom(const Mp4BoxWalker& parent, const Mp4BoxWalker::Box& box)
{
    const quint32 type = box.type;
    const uint size = box.size;
    if (type == KTypeMoov || type == KTypeMdia || type == KTypeMinf || type == KTypeStbl)
        return ReadContainerAtom(parent.Children(box));
    if (type == KTypeTrak) {
        // There are three slots, so a fourth trak refuses the file before its children are read.
        if (_currentIndex >= 3)
            return false;
        if (!ReadContainerAtom(parent.Children(box)))
            return false;
        // The role is known only now, because hdlr is among the children. _currentIndex moves on
        // after that, so the boxes of one trak land in one slot. If two traks have the same
        // handler, the later one takes the role.
        StreamInfo* stream = Current();
        if (!stream)
            return false;
        if (stream->handlerType == KTypeVide)
            _video = stream;
        else if (stream->handlerType == KTypeSoun)
            _audio = stream;
        else if (stream->handlerType == KTypeSbtl)
            _subtitle = stream;
        else {
            LOG_ERROR(QString("Unknown stream type %1").arg(qint32(stream->handlerType)));
            return false;
        }
        ++_currentIndex;
        return true;
    }
    if (type == KTypeMdhd)
        return ReadAtomMdhd(size);
    if (type == KTypeHdlr)
        return ReadAtomHdlr(size);
    if (type == KTypeStss)
        return ReadAtomStss(size);
    if (type == KTypeStts)
        return ReadAtomStts(size);
    if (type == KTypeStsc)
        return ReadAtomStsc(size);
    if (type == KTypeStsz)
        return ReadAtomStsz(size);
    if (type == KTypeStco)
        return ReadAtomStco(size);
    if (type == KTypeStsd)
        return ReadAtomStsd(size);
    if (type == KTypeTkhd)
        return ReadAtomTkhd(size);
    // Any other box is passed over: the walk goes on at its end.
    return true;
}

// Limits the recursion, and with it the stack a file can use. The usual chain moov, trak, mdia,
// minf, stbl brings _depth to 5; a container inside 16 others is refused.
bool Mp4Reader::ReadContainerAtom(Mp4BoxWalker children)
{
    if (_depth >= KMaxContainerDepth) {
        LOG_ERROR(QString("Atoms nested deeper than %1 levels").arg(KMaxContainerDepth));
        return false;
    }
    // Lowered again on failure too, so the count stays paired with the calls.
    ++_depth;
    const bool ok = ReadAtoms(children);
    --_depth;
    return ok;
}

// The time scale sits 12 bytes past the header, so the box needs at least 8 + 16 = 24 bytes. A
// shorter one is passed over and the time scale stays 0, which Seek takes as a stream without
// length.
bool Mp4Reader::ReadAtomMdhd(uint size)
{
    LOG_ASSERT(_boxes);
    StreamInfo* stream = Current();
    // Version and flags, creation and modification times, then the time scale.
    if (!stream || size < KBoxHeaderSize + 16)
        return true;
    if (!_boxes->seek(_boxes->pos() + 12))
        return false;
    return ReadWord(&stream->timeScale);
}

// The handler type follows two words, 8 bytes past the header. Unlike a short mdhd, a short hdlr
// or an unknown handler refuses the file, since the trak could not be given a role.
bool Mp4Reader::ReadAtomHdlr(uint size)
{
    LOG_ASSERT(_boxes);
    quint32 handler = 0;
    if (size < KBoxHeaderSize + 12 || !_boxes->seek(_boxes->pos() + 8) || !ReadWord(&handler))
        return false;
    if (handler != KTypeVide && handler != KTypeSoun && handler != KTypeSbtl) {
        LOG_ERROR(QString("Unknown track type %1").arg(handler, 8, 16, QChar('0')));
        return false;
    }
    if (StreamInfo* stream = Current())
        stream->handlerType = handler;
    return true;
}

// Reads the layout the sample tables share: a word of version and flags, the entry count, then
// count times wordsPerEntry big-endian words. The table is replaced only after the whole of it was
// read. An stts box with two entries needs at least 8 + 8 + 16 = 32 bytes.
bool Mp4Reader::ReadWordTable(uint size, uint wordsPerEntry, QVector<quint32>* words)
{
    LOG_ASSERT(_boxes);
    quint32 count = 0;
    if (size < KBoxHeaderSize + 8 || !_boxes->seek(_boxes->pos() + 4) || !ReadWord(&count))
        return false;
    // Worked out in 64 bits because the count comes from the file: 0xFFFFFFFF entries of three
    // words make 51539607540 bytes, which would wrap in 32 bits and could pass the size check.
    const quint64 bytes = quint64(count) * wordsPerEntry * 4;
    if (KBoxHeaderSize + 8 + bytes > size) {
        LOG_ERROR(QString("Table of %1 entries does not fit its %2-byte atom").arg(count).arg(size));
        return false;
    }
    // This also keeps the casts to int below in range: 2^24 entries of three words are 201326592
    // bytes.
    if (count > KMaxTableEntries) {
        LOG_ERROR(QString("Table of %1 entries is too large").arg(count));
        return false;
    }
    QByteArray raw(int(bytes), Qt::Uninitialized);
    if (_boxes->read(raw.data(), qint64(bytes)) != qint64(bytes))
        return false;
    words->resize(int(count * wordsPerEntry));
    const uchar* data = reinterpret_cast<const uchar*>(raw.constData());
    for (int i = 0; i < words->size(); ++i)
        (*words)[i] = qFromBigEndian<quint32>(data + 4 * i);
    return true;
}

bool Mp4Reader::ReadAtomStss(uint size)
{
    QVector<quint32> words;
    if (!ReadWordTable(size, 1, &words))
        return false;
    // Numbers are kept as the file counts them, from 1. ReadPacket adds one to its index to
    // compare, and Seek takes one off.
    if (StreamInfo* stream = Current())
        stream->syncSamples.append(words.toList());
    return true;
}

bool Mp4Reader::ReadAtomStts(uint size)
{
    QVector<quint32> words;
    if (!ReadWordTable(size, 2, &words))
        return false;
    // The words come in pairs: how many samples in a row share a duration, then that duration in
    // time-scale units.
    if (StreamInfo* stream = Current()) {
        for (int i = 0; i + 1 < words.size(); i += 2)
            stream->timeToSample.append({words[i], words[i + 1]});
    }
    return true;
}

bool Mp4Reader::ReadAtomStsc(uint size)
{
    QVector<quint32> words;
    if (!ReadWordTable(size, 3, &words))
        return false;
    // Three words make one entry. Initialize later asks for exactly one entry per track.
    if (StreamInfo* stream = Current()) {
        for (int i = 0; i + 2 < words.size(); i += 3)
            stream->sampleToChunk.append({words[i], words[i + 1], words[i + 2]});
    }
    return true;
}

// This box has one more word than the other tables, the size shared by the samples, ahead of the
// count. Zero there means that a list of sizes follows.
bool Mp4Reader::ReadAtomStsz(uint size)
{
    LOG_ASSERT(_boxes);
    quint32 fixedSize = 0;
    if (size < KBoxHeaderSize + 8 || !_boxes->seek(_boxes->pos() + 4) || !ReadWord(&fixedSize))
        return false;
    if (fixedSize != 0)
        return true; // no table: the stream checks of Initialize refuse it
    // The count and the sizes follow the fixed-size word like an ordinary table.
    if (!_boxes->seek(_boxes->pos() - 4))
        return false;
    QVector<quint32> words;
    // After the step back, ReadWordTable skips the fixed-size word as if it were version and
    // flags. The size is lowered by the same 4 bytes so the fit check still holds: three sizes
    // make a 32-byte box, passed on as 28 = 8 + 8 + 12.
    if (!ReadWordTable(size - 4, 1, &words))
        return false;
    if (StreamInfo* stream = Current())
        stream->sampleSizes.append(words.toList());
    return true;
}

bool Mp4Reader::ReadAtomStco(uint size)
{
    QVector<quint32> words;
    if (!ReadWordTable(size, 1, &words))
        return false;
    if (StreamInfo* stream = Current())
        stream->chunkOffsets.append(words.toList());
    return true;
}

// Copies the box with its header, hence the step back to its start. Failing to copy is logged but
// does not refuse the file, so the copy may be missing after a successful Initialize.
bool Mp4Reader::ReadBoxCopy(uint size, quint32* copySize, uchar** copy, const char* failure)
{
    LOG_ASSERT(_boxes);
    // The box lies inside its parent and the file, so its size bounds the allocation.
    const qint64 start = _boxes->pos() - KBoxHeaderSize;
    uchar* bytes = new (std::nothrow) uchar[size];
    if (!bytes || !_boxes->seek(start) || _boxes->read(reinterpret_cast<char*>(bytes), size) != qint64(size)) {
        delete[] bytes;
        LOG_ERROR(failure);
        return true; // the walk goes on without the copy
    }
    // The earlier copy is freed only once the new one is complete, so a failed read leaves it in
    // place. The stream owns the bytes until Reset.
    delete[] *copy;
    *copy = bytes;
    *copySize = size;
    return true;
}

bool Mp4Reader::ReadAtomStsd(uint size)
{
    StreamInfo* stream = Current();
    if (!stream)
        return true;
    return ReadBoxCopy(size, &stream->stsdSize, &stream->stsd, "Failed to read stsd atom");
}

bool Mp4Reader::ReadAtomTkhd(uint size)
{
    StreamInfo* stream = Current();
    if (!stream)
        return true;
    return ReadBoxCopy(size, &stream->tkhdSize, &stream->tkhd, "Failed to read tkhd atom");
}

// Turns durations into start times in the stream's own time scale. The chunk offsets set how many
// times there are, whatever the entry counts say.
void Mp4Reader::BuildIndex(StreamInfo* stream)
{
    // One time per sample; samples beyond the chunk offsets do not exist for this reader.
    const int samples = stream->chunkOffsets.size();
    stream->sampleTimes.clear();
    stream->sampleTimes.reserve(samples);
    stream->duration = 0;
    // With one entry the times are plain multiples: a delta of 1001 gives 0, 1001, 2002. The
    // duration stays 0 here, and Seek works out the length from the times and the delta instead.
    if (stream->timeToSample.size() == 1) {
        const quint64 delta = stream->timeToSample.first().sampleDelta;
        for (int i = 0; i < samples; ++i)
            stream->sampleTimes.append(quint64(i) * delta);
        return;
    }
    // The sum carries the start of the next run. Runs of 3 x 100 and 2 x 50 over five chunks give
    // 0, 100, 200, 300, 350 and a duration of 400.
    quint64 sum = 0;
    for (const STTSEntry& entry : qAsConst(stream->timeToSample)) {
        // Caps a run at the chunks still without a time, so a huge count in the file cannot grow
        // the table. The duration still takes in the full count.
        const quint64 room = quint64(samples - stream->sampleTimes.size());
        const quint64 appended = std::min<quint64>(entry.sampleCount, room);
        for (quint64 k = 0; k < appended; ++k)
            stream->sampleTimes.append(sum + k * entry.sampleDelta);
        sum += quint64(entry.sampleCount) * entry.sampleDelta;
    }
    stream->duration = sum;
}

// Expects a subtitle stream and an index inside both its size and offset tables; it does not check
// them itself. An empty result stands for failure and also for a sample with nothing after its
// prefix.
QByteArray Mp4Reader::ReadSubtitleSample(int index)
{
    const quint32 size = _subtitle->sampleSizes[index];
    const quint64 offset = _subtitle->chunkOffsets[index];
    // A sample must lie inside the file (as it was opened) before anything is allocated for it.
    if (offset + size > _fileSize) {
        LOG_ERROR("Failed to read whole subtitle packet");
        return QByteArray();
    }
    // A sample too large for one byte array cannot be a preview and is refused like a
    // failed allocation.
    if (size > quint32(std::numeric_limits<int>::max())) {
        LOG_ERROR("No more memory");
        return QByteArray();
    }
    // The size comes from the file and may be large, so a failed allocation is turned into an
    // empty result instead of an exception.
    std::unique_ptr<char[]> data(new (std::nothrow) char[std::max<quint32>(size, 1)]);
    if (!data) {
        LOG_ERROR("No more memory");
        return QByteArray();
    }
    // Read at its position through the descriptor: no seek, and nothing read ahead into the
    // file object's buffer, which the packet reads use.
    if (Mp4MemoryWindow::ReadAt(_file.handle(), offset, data.get(), qint64(size)) != qint64(size)) {
        LOG_ERROR("Failed to read whole subtitle packet");
        return QByteArray();
    }
    // The first 8 bytes are the camera's prefix; the JPEG follows.
    if (size <= 8)
        return QByteArray();
    return QByteArray(data.get() + 8, int(size - 8));
}

// Both sides may be 8192 at most; an invalid size fails as well.
bool Mp4Reader::IsPreviewSize(const QSize& size)
{
    return size.isValid() && size.width() <= KMaxPreviewSide && size.height() <= KMaxPreviewSide;
}

// Hands out the JPEG bytes undecoded; only the picture's size is looked up, to refuse what the
// decoding path would find too large.
QByteArray Mp4Reader::ReadSubtitleJpeg(int index)
{
    const QByteArray jpeg = ReadSubtitleSample(index);
    if (jpeg.isEmpty() || !IsPreviewSize(Varnesk::PictureReader(jpeg, "JPEG").GetSize()))
        return QByteArray();
    return jpeg;
}

QImage Mp4Reader::DecodeSubtitleSample(int index, int minHeight)
{
    const QImage image = Varnesk::JpegDecoder::Decode(ReadSubtitleSample(index), KMaxPreviewSide, minHeight);
    if (image.isNull())
        LOG_ERROR("Jpg image load failed in file : " + _path);
    return image;
}

int Mp4Reader::SubtitleSampleIndex(double fraction)
{
    if (!_subtitle || !_file.isOpen()) {
        LOG_ERROR("Subtitle stream invalid");
        return -1;
    }
    const int count = _subtitle->chunkOffsets.size();
    double position = std::floor(double(count) * fraction);
    if (!(position >= 0.0)) // negative or NaN
        position = 0.0;
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined. With no previews this gives -1, which the next check refuses.
    if (position > double(count - 1))
        position = double(count - 1);
    const int index = int(position);
    // The size table may be shorter than the offsets that count comes from.
    if (index < 0 || index >= _subtitle->sampleSizes.size() || index >= count) {
        LOG_ERROR("Subtitle sample size table invalid");
        return -1;
    }
    return index;
}

QImage Mp4Reader::ReadJpegFrame(double fraction, int minHeight)
{
    const int index = SubtitleSampleIndex(fraction);
    return index < 0 ? QImage() : DecodeSubtitleSample(index, minHeight);
}

// For callers that want the compressed picture: the index is chosen as in ReadJpegFrame, but
// nothing is decoded.
QByteArray Mp4Reader::ReadJpegData(double fraction)
{
    const int index = SubtitleSampleIndex(fraction);
    if (index < 0)
        return QByteArray();
    const QByteArray jpeg = ReadSubtitleJpeg(index);
    if (jpeg.isEmpty())
        LOG_ERROR("Jpg image load failed in file : " + _path);
    return jpeg;
}

QImage Mp4Reader::ReadJpegFrameByTime(double seconds)
{
    if (!_file.isOpen() || !_video || !_subtitle) {
        LOG_ERROR("mp4 file streams invalid");
        return QImage();
    }
    const QVector<quint64>& times = _subtitle->sampleTimes;
    const int count = std::min(times.size(), _subtitle->UsableSamples());
    if (count == 0 || !std::isfinite(seconds))
        return QImage();
    // The two clamps let a time before the first preview find the first one, and a time past the
    // end the last.
    double target = seconds * double(_video->timeScale);
    target = std::max(target, double(times.first()));
    target = std::min(target, double(times[count - 1]));
    // A thirtieth of a second in video units: a time scale of 30000 allows 1000 either way. Below
    // 30 the integer division gives 0 and only an exact match counts.
    const double tolerance = double(_video->timeScale / 30);
    int low = 0;
    int high = count - 1;
    // A binary search, which works because BuildIndex produces times that do not decrease. It
    // stops at the first probe within the tolerance, not necessarily the nearest preview, and
    // gives a null image if none is that close.
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const double time = double(times[middle]);
        if (std::fabs(time - target) <= tolerance)
            return DecodeSubtitleSample(middle);
        if (time < target)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return QImage();
}

bool Mp4Reader::StreamActive(const StreamInfo* stream) const
{
    return stream && !stream->discard;
}

// Hands out the next sample of whichever active stream lies first in the file, so reading moves
// forward through it. With withData the bytes go to the caller as a new[] array; an earlier
// packet.data is overwritten, not freed. False means either the end or a failure, and AtEnd tells
// them apart.
bool Mp4Reader::ReadPacket(Packet& packet, bool withData)
{
    StreamInfo* const order[3] = {_video, _audio, _subtitle};
    StreamInfo* chosen = nullptr;
    bool anyLeft = false;
    for (StreamInfo* stream : order) {
        if (!StreamActive(stream) || stream->nextSample >= stream->UsableSamples())
            continue;
        anyLeft = true;
        // With video next at 5000 and audio at 4200, audio is chosen. On equal offsets the stream
        // earlier in the order keeps its place.
        if (!chosen || stream->chunkOffsets[stream->nextSample] < chosen->chunkOffsets[chosen->nextSample])
            chosen = stream;
    }
    if (!anyLeft)
        return false;
    if (!chosen) {
        LOG_ERROR("Something went wrong.");
        return false;
    }
    const int index = chosen->nextSample;
    packet.streamType = chosen->handlerType;
    packet.size = chosen->sampleSizes[index];
    packet.time = chosen->sampleTimes[index];
    packet.data = nullptr;
    // Only video has a sync table to consult; samples of the other streams count as key frames.
    // Index 0 is sample number 1.
    packet.keyFrame = chosen != _video || chosen->syncSamples.contains(quint32(index + 1));
    if (withData) {
        const quint64 offset = chosen->chunkOffsets[index];
        if (offset + packet.size > quint64(_file.size())) {
            LOG_ERROR("Failed to read packet");
            return false;
        }
        packet.data = new (std::nothrow) uchar[std::max<quint32>(packet.size, 1)];
        if (!packet.data) {
            LOG_ERROR("No more memory");
            return false;
        }
        if (!_file.seek(qint64(offset))
            || _file.read(reinterpret_cast<char*>(packet.data), packet.size) != qint64(packet.size)) {
            LOG_ERROR("Failed to read packet");
            delete[] packet.data;
            packet.data = nullptr;
            return false;
        }
    }
    // Reached only on success, so after a failed read the next call tries the same sample again.
    ++chosen->nextSample;
    return true;
}

// Audio that is being discarded does not hold the end back. A closed file is not at its end, so a
// loop that waits for true has to check IsValid too.
bool Mp4Reader::AtEnd() const
{
    if (!_file.isOpen())
        return false;
    const StreamInfo* const order[3] = {_video, _audio, _subtitle};
    for (const StreamInfo* stream : order) {
        if (StreamActive(stream) && stream->nextSample < stream->UsableSamples())
            return false;
    }
    return true;
}

// Moves video to a sync sample, since decoding has to start at one, then lines up the other
// streams with the time it landed on. The result may therefore lie before the requested time. A
// refused call leaves the positions unchanged.
bool Mp4Reader::Seek(float seconds)
{
    if (!_file.isOpen()) {
        LOG_WARNING("File not vaild");
        return false;
    }
    if (seconds < 0.0f) {
        LOG_WARNING("Seek time must not be negative!");
        return false;
    }
    // A stream's length in seconds: its summed duration, or for one time-to-sample
    // entry the count of its samples times the delta.
    auto lengthSeconds = [](const StreamInfo* s) {
        if (s->timeScale == 0)
            return 0.0;
        // BuildIndex leaves the duration at 0 for a single entry, so the length comes from the
        // times here.
        quint64 units = s->duration;
        if (units == 0 && s->timeToSample.size() == 1)
            units = quint64(s->sampleTimes.size()) * s->timeToSample.first().sampleDelta;
        return double(units) / double(s->timeScale);
    };
    // One active stream that reaches the time is enough; the shorter ones simply end up at their
    // end.
    bool withinAny = false;
    const StreamInfo* const order[3] = {_video, _audio, _subtitle};
    for (const StreamInfo* stream : order) {
        if (StreamActive(stream) && double(seconds) <= lengthSeconds(stream))
            withinAny = true;
    }
    if (!withinAny) {
        LOG_WARNING("Seek time beyond duration of file.");
        return false;
    }
    double targetSeconds = seconds;
    if (StreamActive(_video) && _video->timeScale != 0) {
        // Looks for the last listed sync sample that starts at or before the target. With a time
        // scale of 30, a delta of 1 and sync samples 1, 31 and 61, seeking to 1.5 s gives a target
        // of 45 and picks index 30, so targetSeconds becomes 1.0.
        const double target = double(seconds) * double(_video->timeScale);
        int chosen = -1;
        int first = -1;
        for (quint32 number : qAsConst(_video->syncSamples)) {
            // Compared unsigned: a number past 2^31 would turn into a negative index.
            if (number == 0 || number > quint32(_video->UsableSamples()))
                continue;
            const int index = int(number - 1);
            if (first < 0)
                first = index;
            if (double(_video->sampleTimes[index]) <= target)
                chosen = index;
        }
        // When no sync sample starts early enough, the first usable one is taken.
        if (chosen < 0)
            chosen = first;
        if (chosen >= 0) {
            _video->nextSample = chosen;
            targetSeconds = double(_video->sampleTimes[chosen]) / double(_video->timeScale);
        }
    }
    // The streams have their own time scales, so times are compared in seconds. Each goes to its
    // first sample that starts after targetSeconds, or to its end if there is none. Discarded
    // audio is moved as well, so it is in step if it is switched on again.
    for (StreamInfo* stream : {_subtitle, _audio}) {
        if (!stream || stream->timeScale == 0)
            continue;
        const int usable = stream->UsableSamples();
        int next = usable;
        for (int i = 0; i < usable; ++i) {
            if (double(stream->sampleTimes[i]) / double(stream->timeScale) > targetSeconds) {
                next = i;
                break;
            }
        }
        stream->nextSample = next;
    }
    return true;
}

// Discarding makes ReadPacket and AtEnd skip the stream, and Seek leave it out of the length
// check. The audio position stands still meanwhile, so after switching it back on without a Seek,
// reading resumes at the old sample.
void Mp4Reader::SetAudioDiscard(bool discard)
{
    if (!_audio) {
        LOG_WARNING("Audio stream not present.");
        return;
    }
    _audio->discard = discard;
}

// Without an audio stream the answer is true, as there is no audio to deliver.
bool Mp4Reader::GetAudioDiscard() const
{
    if (!_audio) {
        LOG_WARNING("Audio stream not present.");
        return true;
    }
    return _audio->discard;
}

// 0xFFFFFFFF stands for no audio stream, while 0 means that the track gave no time scale. Check
// for both before dividing by it.
uint Mp4Reader::GetAudioTimebase() const
{
    if (!_audio) {
        LOG_WARNING("Audio stream not present.");
        return 0xFFFFFFFFu;
    }
    return _audio->timeScale;
}
