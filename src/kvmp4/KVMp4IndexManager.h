#pragma once

#include "Mp4BoxWalker.h"
#include "VideoData.h"
#include "private/FileIdentity.h"

#include <QByteArray>

#include <QString>
#include <QUuid>

#include <memory>

class KVMoviHeader;
class Mp4MemoryWindow;
class KVTrackHeader;

// Packs four characters big-endian, the way box types are compared ("moov" is 6D6F6F76).
constexpr uint KVFourCC(const char (&text)[5])
{
    return (uint(uchar(text[0])) << 24) | (uint(uchar(text[1])) << 16) | (uint(uchar(text[2])) << 8)
        | uint(uchar(text[3]));
}

// One camera MP4 file: indexes the boxes the program needs (moov, mvhd, the video, audio
// and subtitle traks, udta), reads the maker's atoms on request and rewrites the
// highlight table in place. Every value read from the file is bounds-checked in 64 bits:
// a box must end inside its parent and the parent inside the file, so a crafted size
// never wraps, loops or reads past what it belongs to. Not thread-safe: the owner
// serialises every call (the file position is shared by all operations).
class KVMp4IndexManager
{
public:
    static constexpr uint KHighlightTableSize = 262144;

    KVMp4IndexManager(QString path, QString mode);
    ~KVMp4IndexManager();
    KVMp4IndexManager(const KVMp4IndexManager&) = delete;
    KVMp4IndexManager& operator=(const KVMp4IndexManager&) = delete;

    bool Initialize();
    bool IsInitialized() const { return _initialized; }
    // Whether the file at the manager's path is still the one it indexed, in the state it read
    // (its own highlight writes included): false once the file was written by anyone else,
    // replaced, removed, or when that cannot be told. The manager's copies of the file's bytes
    // and everything read from them are then no longer the file's, and a new manager must
    // read it.
    bool IsCurrent() const;

    // The file's bytes the manager holds in memory (moov, when it was read in one request)
    // and the position of the first: a copy, which the manager's later writes do not change.
    // Empty when it holds none.
    void HeldBytes(QByteArray* bytes, quint64* begin) const;

    // Positions the file just after the header of the first maker atom of this type,
    // found directly in udta or inside a KVMD container in udta.
    bool SeekToKVAtom(uint type);

    // The manager's own highlight buffer (KHighlightTableSize bytes, made by the first
    // read and valid for the manager's lifetime) and the table length stored in the file.
    bool GetHighlights(uchar** buffer, uint* length);
    void FreeHighlights();
    // Copies the table into `table` (KHighlightTableSize bytes, zero past the stored length):
    // the manager's buffer when it was read, else straight from the file, without making
    // the manager's buffer.
    bool CopyHighlights(uchar* table, uint* length);
    // The table as CopyHighlights gives it, without copying it where the manager's copy of
    // moov holds the whole stored table: *bytes then shares that copy (later writes of the
    // manager do not change those bytes) and the table starts at *offset; else *bytes is the
    // table alone and *offset 0.
    bool ShareHighlights(QByteArray* bytes, int* offset, uint* length);
    // Writes the length word and the buffer back into the KVHL atom. Refused before any
    // table was read, and when the atom is too short to hold a whole table: bytes past the
    // atom are never touched.
    // *fileTouched (when given) tells whether any byte may have been written, also on failure.
    bool WriteHighlights(bool* fileTouched = nullptr);

    // A new[] sensor-data buffer owned by the caller (release with delete[]):
    // version, entry count N, N description pairs, payload size S (host order words),
    // then the S payload bytes; 12 + 8N + S bytes in all.
    bool GetActionData(uchar** buffer, uint* size);
    bool GetFileId(QUuid* id);
    bool IsKVFile();
    bool GetVideoData(VideoData& out);

    // Owned and cached by the manager; null on failure.
    KVMoviHeader* GetMovieHeader();
    KVTrackHeader* GetVideoTrackHeader();
    KVTrackHeader* GetAudioTrackHeader();
    KVTrackHeader* GetSubtitleTrackHeader();

    // Steps of Initialize.
    bool GetOffsets();
    bool GetTrakType(quint64 trakEnd, uint* type);

private:
    using Box = Mp4BoxWalker::Box;

    // Logs why a walk stopped short; false.
    bool ReportBadBox(Mp4BoxWalker::Result result, const Box& box, quint32 lastSize, quint64 parentEnd) const;
    // Notes where a box the manager needs lies (mvhd, the traks by handler, udta).
    void IndexBox(const Box& box);
    // The handler type of a trak, from its hdlr box (the file just after the box's header).
    bool ReadHandlerType(const Box& hdlr, uint* type);
    bool FindKVAtom(uint type, Box* atom);
    // Reads the stored table into `table` (KHighlightTableSize bytes, zero past its length);
    // a null table: into the manager's buffer, made once the atom has passed its checks.
    bool ReadHighlightTable(uchar* table, quint32* length);
    // Finds the table and checks its atom: the file stands at the first table byte after.
    bool FindHighlightTable(quint64* position, quint32* length);
    bool ReadWord(quint32* value);
    bool SkipBytes(qint64 count);
    KVTrackHeader* ReadTrackHeader(quint64 trakOffset, KVTrackHeader** slot);

    bool _initialized = false;
    QString _path;
    int _fd = -1;
    quint64 _fileSize = 0;
    QByteArray _nativePath;
    // The file as it was when indexed, and after each of the manager's own writes.
    FileIdentity _identity;
    // The file, read at positions, with moov as read in one request at the start held in
    // memory: every read of the boxes inside it is served from there.
    std::unique_ptr<Mp4MemoryWindow> _window;
    QIODevice* _io = nullptr;

    // Positions of the indexed boxes; 0 until found.
    quint64 _moovOffset = 0;
    quint32 _moovSize = 0;
    quint64 _mvhdOffset = 0;
    quint64 _udtaOffset = 0;
    quint32 _udtaSize = 0;
    quint64 _videoTrakOffset = 0;
    quint64 _audioTrakOffset = 0;
    quint64 _subtitleTrakOffset = 0;

    // Highlight table as last read (null until the first read); _highlightLength 0 means
    // "not loaded".
    uchar* _highlights = nullptr;
    quint32 _highlightLength = 0;

    VideoData _videoData;
    bool _videoDataLoaded = false;

    KVMoviHeader* _movieHeader = nullptr;
    KVTrackHeader* _videoTrackHeader = nullptr;
    KVTrackHeader* _audioTrackHeader = nullptr;
    KVTrackHeader* _subtitleTrackHeader = nullptr;

    QUuid _fileId;
    QString _mode;
    bool _editMode = false;
};
