#pragma once

#include "Mp4BoxWalker.h"

#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

// Sample tables of a camera MP4 (video, audio and subtitle traks) and the JPEG preview
// pictures the camera stores as the subtitle samples. The camera writes one sample per
// chunk, so sample i has size i, lies at chunk offset i and has sample time i. Every
// table is checked against the box that holds it before it is read, and nested boxes
// must end inside their parents. Not thread-safe: the owner serialises every call.
class Mp4MemoryWindow;

class Mp4Reader
{
public:
    struct STTSEntry
    {
        quint32 sampleCount = 0;
        quint32 sampleDelta = 0;
    };
    struct STSCEntry
    {
        quint32 firstChunk = 0;
        quint32 samplesPerChunk = 0;
        quint32 sampleDescriptionIndex = 0;
    };
    struct StreamInfo
    {
        quint32 timeScale = 0;
        quint32 handlerType = 0xFFFFFFFFu; // unset
        qint32 nextSample = 0;
        bool discard = false;
        quint64 duration = 0; // time-scale units; only set with two or more stts entries
        quint32 stsdSize = 0;
        uchar* stsd = nullptr; // whole stsd box, header included
        quint32 tkhdSize = 0;
        uchar* tkhd = nullptr; // whole tkhd box, header included
        QList<quint32> syncSamples; // 1-based
        QList<STTSEntry> timeToSample;
        QList<STSCEntry> sampleToChunk;
        QList<quint32> sampleSizes;
        QList<quint32> chunkOffsets; // absolute file offsets
        QVector<quint64> sampleTimes; // time-scale units

        void Reset();
        // Samples that have a size, an offset and a time.
        int UsableSamples() const;
    };
    struct Packet
    {
        quint32 streamType = 0;
        quint32 size = 0;
        quint64 time = 0;
        uchar* data = nullptr; // new[], owned by the caller
        bool keyFrame = false;
    };

    Mp4Reader();
    explicit Mp4Reader(QString path);
    ~Mp4Reader();
    Mp4Reader(const Mp4Reader&) = delete;
    Mp4Reader& operator=(const Mp4Reader&) = delete;

    bool Initialize();
    // The same, with the file's bytes from `heldBegin` on as read before (the index's copy of
    // moov): the boxes inside them are read from there, not from the file again.
    bool Initialize(const QByteArray& heldBytes, quint64 heldBegin);
    // The preview at `fraction` (0 the first, 1 the last) among the preview samples; with
    // `minHeight` > 0 it may come smaller than stored, but at least that high (a
    // thumbnail's reduced decode).
    QImage ReadJpegFrame(double fraction, int minHeight = 0);
    // The same preview as it is stored: the JPEG bytes, without decoding them; empty on any
    // failure, or when its header claims a size no preview has.
    QByteArray ReadJpegData(double fraction);
    QImage ReadJpegFrameByTime(double seconds);
    bool IsValid() const;
    void Close();
    // Number of preview samples (0 without a subtitle trak).
    int PreviewCount() const;

    bool ReadPacket(Packet& packet, bool withData);
    bool AtEnd() const;
    bool Seek(float seconds);
    void SetAudioDiscard(bool discard);
    bool GetAudioDiscard() const;
    uint GetAudioTimebase() const;

    // Steps of Initialize; each is entered just after the box header. `size` is the
    // whole box size, header included.
    bool ReadAtoms(Mp4BoxWalker& walker);
    bool ReadAtom(const Mp4BoxWalker& parent, const Mp4BoxWalker::Box& box);
    bool ReadContainerAtom(Mp4BoxWalker children);
    bool ReadAtomMdhd(uint size);
    bool ReadAtomHdlr(uint size);
    bool ReadAtomStss(uint size);
    bool ReadAtomStts(uint size);
    bool ReadAtomStsc(uint size);
    bool ReadAtomStsz(uint size);
    bool ReadAtomStco(uint size);
    bool ReadAtomStsd(uint size);
    bool ReadAtomTkhd(uint size);
    void BuildIndex(StreamInfo* stream);

private:
    // Holds moov in `boxes` when it can be read in one request.
    static void HoldMoov(Mp4MemoryWindow* boxes);
    bool ReadWord(quint32* value);
    bool ReadWordTable(uint size, uint wordsPerEntry, QVector<quint32>* words);
    bool ReadBoxCopy(uint size, quint32* copySize, uchar** copy, const char* failure);
    QImage DecodeSubtitleSample(int index, int minHeight = 0);
    // The JPEG of one preview sample (after the camera's prefix); empty when unreadable.
    QByteArray ReadSubtitleJpeg(int index);
    // The sample's JPEG bytes, its size not checked; empty when it cannot be read.
    QByteArray ReadSubtitleSample(int index);
    static bool IsPreviewSize(const QSize& size);
    int SubtitleSampleIndex(double fraction);
    bool StreamActive(const StreamInfo* stream) const;
    StreamInfo* Current();

    QFile _file;
    quint64 _fileSize = 0; // when opened
    QIODevice* _boxes = nullptr; // while Initialize reads the boxes
    QString _path;
    int _depth = 0; // container nesting, bounded so a crafted file cannot exhaust the stack
    int _currentIndex = 0; // record being filled; 3 once all three are taken
    StreamInfo* _video = nullptr;
    StreamInfo* _audio = nullptr;
    StreamInfo* _subtitle = nullptr;
    StreamInfo _streams[3];
};
