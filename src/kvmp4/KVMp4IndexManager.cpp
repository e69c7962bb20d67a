/*
 * Opens a camera MP4, walks its boxes once to note where the headers, tracks and user data lie,
 * and then reads single atoms on demand from those offsets. Initialize has to succeed before the
 * getters work. All parsing shares one read position through _io: a search leaves it just after
 * the found box's header, and the caller reads on from there, so the order of reads matters.
 * Parsed headers, the highlight table, the file id and the video data are kept after their first
 * successful read. Edited highlights go back to the file through the journal.
 */
#include "KVMp4IndexManager.h"

#include "CameraFileJournal.h"
#include "KVMoviHeader.h"
#include "KVTrackHeader.h"
#include "Logger.h"
#include "MuxerUtils.h"
#include "private/Mp4MemoryWindow.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint KBoxHeaderSize = 8;
constexpr uint KMvhdBoxSize = 108;
constexpr uint KTkhdBoxSize = 92;
// Offset of the table inside KVHL: header, version word, length word.
constexpr quint64 KHighlightTableOffset = 16;
// The head of the file read before its top-level walk: a page.
constexpr quint64 KHeadBytes = 4096;
const uint KTypeMoov = KVFourCC("moov");
const uint KTypeMvhd = KVFourCC("mvhd");
const uint KTypeTrak = KVFourCC("trak");
const uint KTypeUdta = KVFourCC("udta");
const uint KTypeMdia = KVFourCC("mdia");
const uint KTypeHdlr = KVFourCC("hdlr");
const uint KTypeVide = KVFourCC("vide");
const uint KTypeSoun = KVFourCC("soun");
const uint KTypeSbtl = KVFourCC("sbtl");
const uint KTypeKVMD = KVFourCC("KVMD");
const uint KTypeKVHL = KVFourCC("KVHL");
const uint KTypeKVAD = KVFourCC("KVAD");
const uint KTypeKVID = KVFourCC("KVID");
const uint KTypeKVVD = KVFourCC("KVVD");

// Spells a box type for the log, most significant byte first, with a question mark for a byte
// outside printable ASCII: 0x6D6F6F76 gives "moov".
QString TypeText(uint type)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    }
    return text;
}

} // namespace

KVMp4IndexManager::KVMp4IndexManager(QString path, QString mode)
    : _path(path)
    , _nativePath(QFile::encodeName(path))
    , _videoData(true)
    , _mode(mode)
{
}

KVMp4IndexManager::~KVMp4IndexManager()
{
    // The window reads through the descriptor, so it goes before the descriptor is closed.
    _window.reset();
    if (_fd >= 0)
        ::close(_fd);
    // The headers and the highlight buffer belong to the manager; pointers given out by the
    // getters end here.
    delete _movieHeader;
    delete _videoTrackHeader;
    delete _audioTrackHeader;
    delete _subtitleTrackHeader;
    delete[] _highlights;
}

bool KVMp4IndexManager::Initialize()
{
    int flags = O_CLOEXEC;
    if (_mode == QLatin1String("r")) {
        flags |= O_RDONLY;
        _editMode = false;
    } else if (_mode == QLatin1String("r+")) {
        // Like fopen's "r+": an existing file only, never create one.
        flags |= O_RDWR;
        _editMode = true;
    } else {
        LOG_ERROR("Invalid file open mode for: " + _path);
        return false;
    }
    // A second call on an open manager is refused before the clean-up below can run, so the file
    // already open stays open.
    if (_fd >= 0 || _path.isEmpty()) {
        LOG_ERROR("Unable to open file " + _path);
        return false;
    }
    // A signal can interrupt open before it finishes; that says nothing about the file, so the
    // call is repeated.
    do {
        _fd = ::open(_nativePath.constData(), flags);
    } while (_fd < 0 && errno == EINTR);
    // Takes back a partial open: the window goes before its descriptor, and _fd returns to -1 so
    // that the destructor does not close the same number again and Initialize can be tried anew.
    auto fail = [this](const QString& message) {
        LOG_ERROR(message);
        _io = nullptr;
        _window.reset();
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
        return false;
    };
    if (_fd < 0)
        return fail("Unable to open file " + _path);
    // Taken before anything is read: a write during the reads shows as a change later.
    if (!FileIdentity::OfDescriptor(_fd, &_identity))
        return fail("Unable to read the status of " + _path);
    // Opening a folder for reading can succeed, so the kind of file is checked on the descriptor;
    // the walk needs a file with a definite size.
    if (!_identity.regular)
        return fail("Unable to open file " + _path);
    _fileSize = quint64(_identity.size);
    _window.reset(new Mp4MemoryWindow(_fd, _fileSize));
    _io = _window.get();
    // The first page holds the top-level headers the walk reads before moov (ftyp and moov's
    // own, or the media data's): one request instead of one per header.
    _window->HoldBox(0, quint32(std::min<quint64>(_fileSize, KHeadBytes)));
    if (!GetOffsets())
        return fail("GetOffsets failed for " + _path);
    // Set last, because the getters take this flag to mean that the offsets have been gathered.
    _initialized = true;
    return true;
}

// Looks the path up anew and compares it with the identity taken at opening or after the last
// successful write. A path that can no longer be looked up counts as not current.
bool KVMp4IndexManager::IsCurrent() const
{
    FileIdentity now;
    return _initialized && FileIdentity::OfPath(_nativePath, &now) && _identity.SameAs(now);
}

void KVMp4IndexManager::HeldBytes(QByteArray* bytes, quint64* begin) const
{
    *bytes = _window ? _window->Bytes() : QByteArray();
    *begin = _window ? _window->Begin() : 0;
}

bool KVMp4IndexManager::ReadWord(quint32* value)
{
    return Mp4BoxWalker::ReadWord(*_io, value);
}

bool KVMp4IndexManager::SkipBytes(qint64 count)
{
    return _io->seek(_io->pos() + count);
}

// Returns false in every case, so that a caller can log and fail in one statement. Where the
// result does not come with a usable box, the size of the last good box is logged, or 0 if there
// was none.
bool KVMp4IndexManager::ReportBadBox(Mp4BoxWalker::Result result, const Box& box, quint32 lastSize,
                                     quint64 parentEnd) const
{
    switch (result) {
    case Mp4BoxWalker::Result::TooSmall:
        LOG_ERROR(QString("Invalid atom size: %1").arg(box.size));
        break;
    case Mp4BoxWalker::Result::OutsideParent:
        LOG_ERROR(QString("Atom %1 of size %2 at offset %3 runs past its parent's end %4")
                      .arg(TypeText(box.type)).arg(box.size).arg(box.start).arg(parentEnd));
        break;
    default:
        LOG_ERROR(QString("Invalid atom size: %1").arg(lastSize));
        break;
    }
    return false;
}

bool KVMp4IndexManager::GetOffsets()
{
    // The top level up to moov (a file without one ends the walk short), then moov's
    // children; the media data box is passed over without reading it.
    Mp4BoxWalker top(*_io, 0, _fileSize);
    Box moov;
    quint32 lastSize = 0;
    for (;;) {
        // Reaching the end of the file is a failure here as well: without moov there is nothing to
        // index.
        const Mp4BoxWalker::Result result = top.Next(&moov);
        if (result != Mp4BoxWalker::Result::Ok)
            return ReportBadBox(result, moov, lastSize, _fileSize);
        lastSize = moov.size;
        if (moov.type == KTypeMoov)
            break;
        IndexBox(moov);
    }
    _moovOffset = moov.start;
    _moovSize = moov.size;

    // Every atom the manager reads lies in moov: one request brings them all. A failed read
    // leaves the walk in the file, where it fails as it would have.
    _window->HoldBox(moov.start, moov.size);
    // The children begin after moov's own 8-byte header: a moov of 1000 bytes at offset 32 is
    // walked from 40 to 1032.
    Mp4BoxWalker children(*_io, moov.start + Mp4BoxWalker::KHeaderSize, moov.End());
    Box box;
    Mp4BoxWalker::Result result;
    while ((result = children.Next(&box)) == Mp4BoxWalker::Result::Ok) {
        lastSize = box.size;
        IndexBox(box);
    }
    // Unlike at the top level, a walk that runs to the end is the good outcome; any other result
    // means a damaged child.
    return result == Mp4BoxWalker::Result::End || ReportBadBox(result, box, lastSize, moov.End());
}

// Notes where a box starts; the getters take an offset of 0 as absent, which no child of moov can
// have. If a kind occurs twice, the later box replaces the earlier. A trak whose handler cannot be
// determined is logged and passed over without failing the walk, so the file still opens.
void KVMp4IndexManager::IndexBox(const Box& box)
{
    if (box.type == KTypeMvhd) {
        _mvhdOffset = box.start;
    } else if (box.type == KTypeTrak) {
        uint handler = 0;
        if (GetTrakType(box.End(), &handler)) {
            if (handler == KTypeVide)
                _videoTrakOffset = box.start;
            else if (handler == KTypeSoun)
                _audioTrakOffset = box.start;
            else if (handler == KTypeSbtl)
                _subtitleTrakOffset = box.start;
        }
    } else if (box.type == KTypeUdta) {
        _udtaOffset = box.start;
        _udtaSize = box.size;
    }
}

bool KVMp4IndexManager::ReadHandlerType(const Box& hdlr, uint* type)
{
    // Version and flags, then the pre-defined word, then the handler type.
    if (hdlr.size < Mp4BoxWalker::KHeaderSize + 12 || !SkipBytes(8)) {
        LOG_ERROR("Unable to skip version,flags and component type of hdlr atom");
        return false;
    }
    quint32 handler = 0;
    if (!ReadWord(&handler)) {
        LOG_ERROR("Unable to read ");
        return false;
    }
    // For other handlers *type is left as it was, and the caller must go by the return value.
    if (handler == KTypeVide || handler == KTypeSoun || handler == KTypeSbtl) {
        *type = handler;
        return true;
    }
    LOG_ERROR(QString("Unknown track type %1").arg(handler, 8, 16, QChar('0')));
    return false;
}

bool KVMp4IndexManager::GetTrakType(quint64 trakEnd, uint* type)
{
    // Called with the file positioned just after the trak header. The handler is looked
    // for among the trak's children and inside its mdia.
    Mp4BoxWalker trak(*_io, quint64(_io->pos()), trakEnd);
    Box box;
    while (trak.Next(&box) == Mp4BoxWalker::Result::Ok) {
        // The first hdlr met decides, even if its type turns out to be unknown; the search does
        // not go on to another.
        if (box.type == KTypeHdlr)
            return ReadHandlerType(box, type);
        if (box.type != KTypeMdia)
            continue;
        Mp4BoxWalker mdia = trak.Children(box);
        Box child;
        Mp4BoxWalker::Result result;
        while ((result = mdia.Next(&child)) == Mp4BoxWalker::Result::Ok) {
            if (child.type == KTypeHdlr)
                return ReadHandlerType(child, type);
        }
        // A damaged mdia ends the search of the whole trak instead of moving on to its next child.
        if (result != Mp4BoxWalker::Result::End)
            break;
    }
    LOG_ERROR("Unable to determine trak type");
    return false;
}

// Searches udta in file order, entering each KVMD as it is met, and takes the first atom of the
// type. On success the shared position is just after the atom's header, and the callers read the
// version word from there without seeking.
bool KVMp4IndexManager::FindKVAtom(uint type, Box* atom)
{
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    if (_udtaOffset == 0 || _udtaSize == 0) {
        LOG_ERROR("User data atom doesn't exist in the file");
        return false;
    }
    if (!_io->seek(qint64(_udtaOffset + KBoxHeaderSize))) {
        LOG_ERROR("Unable to seek at the end of the udta atom");
        return false;
    }
    // The maker's atoms lie in udta, or in a KVMD container directly in udta.
    Mp4BoxWalker udta(*_io, _udtaOffset + KBoxHeaderSize, _udtaOffset + _udtaSize);
    Box box;
    while (udta.Next(&box) == Mp4BoxWalker::Result::Ok) {
        if (box.type == type) {
            *atom = box;
            return true;
        }
        if (box.type != KTypeKVMD)
            continue;
        Mp4BoxWalker kvmd = udta.Children(box);
        Box child;
        Mp4BoxWalker::Result result;
        while ((result = kvmd.Next(&child)) == Mp4BoxWalker::Result::Ok) {
            if (child.type == type) {
                *atom = child;
                return true;
            }
        }
        // A container that does not end cleanly stops the search, so atoms behind it are not
        // found.
        if (result != Mp4BoxWalker::Result::End)
            break;
    }
    LOG_ERROR("mp4 file doesn't contain the atom type : " + _path);
    return false;
}

// The useful result is the shared position, left just after the atom's header; the box itself is
// dropped.
bool KVMp4IndexManager::SeekToKVAtom(uint type)
{
    Box atom;
    return FindKVAtom(type, &atom);
}

// Reads the table at the first call and hands out the manager's own buffer, which the caller must
// not delete. Changes made in that buffer are what WriteHighlights compares with the file and
// writes. On failure *buffer is null and *length is left alone.
bool KVMp4IndexManager::GetHighlights(uchar** buffer, uint* length)
{
    LOG_ASSERT(buffer);
    if (!buffer || !length)
        return false;
    *buffer = nullptr;
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    // A length of 0 doubles as "not loaded", so a table whose length word is 0 is read from the
    // file again at each call.
    if (_highlightLength != 0) {
        *buffer = _highlights;
        *length = _highlightLength;
        return true;
    }
    quint32 tableLength = 0;
    if (!ReadHighlightTable(nullptr, &tableLength)) {
        _highlightLength = 0;
        return false;
    }
    _highlightLength = tableLength;
    *buffer = _highlights;
    *length = tableLength;
    return true;
}

// The caller's memory must hold KHighlightTableSize bytes whatever *length says, since the whole
// table is copied or its tail zeroed. If no table is loaded, the read goes straight into that
// memory and the manager's own buffer is not filled, so this call does not prepare a
// WriteHighlights.
bool KVMp4IndexManager::CopyHighlights(uchar* table, uint* length)
{
    if (!table || !length)
        return false;
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    if (_highlightLength != 0) {
        std::memcpy(table, _highlights, KHighlightTableSize);
        *length = _highlightLength;
        return true;
    }
    quint32 tableLength = 0;
    if (!ReadHighlightTable(table, &tableLength))
        return false;
    *length = tableLength;
    return true;
}

// Checks the atom and leaves the shared position on the table's first byte, where
// ReadHighlightTable goes on reading. *position gives the same place as a file offset for callers
// that take the bytes from the window.
bool KVMp4IndexManager::FindHighlightTable(quint64* position, quint32* length)
{
    Box atom;
    if (!FindKVAtom(KTypeKVHL, &atom))
        return false;
    quint32 highlightsVersion = 0;
    if (atom.size < KBoxHeaderSize + 4 || !ReadWord(&highlightsVersion)) {
        LOG_ERROR("Failed to read highlights version");
        return false;
    }
    if (highlightsVersion != 0) {
        LOG_ASSERT(highlightsVersion == 0);
        LOG_ERROR("Ignore future HL atom versions");
        return false;
    }
    quint32 tableLength = 0;
    if (atom.size < KHighlightTableOffset || !ReadWord(&tableLength) || tableLength > KHighlightTableSize) {
        LOG_ERROR("Invalid highlights");
        return false;
    }
    // The table starts 16 bytes into the atom, so a length of 1000 needs an atom of at least 1016
    // bytes.
    if (KHighlightTableOffset + tableLength > atom.size) {
        LOG_ERROR("Invalid highlights");
        LOG_ERROR(QString("Highlight table of %1 bytes does not fit its %2-byte atom").arg(tableLength).arg(atom.size));
        return false;
    }
    *position = atom.start + KHighlightTableOffset;
    *length = tableLength;
    return true;
}

// Avoids a copy where it can: the result is then the window's whole byte array, which Qt shares by
// reference count, and *offset says where the table begins in it. Otherwise the caller gets an
// array of its own with the table at offset 0. Either way KHighlightTableSize bytes are readable
// from *offset on.
bool KVMp4IndexManager::ShareHighlights(QByteArray* bytes, int* offset, uint* length)
{
    if (!bytes || !offset || !length)
        return false;
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    quint64 position = 0;
    quint32 tableLength = 0;
    // A loaded table may hold edits that the file does not have yet, so it takes precedence over
    // the held bytes.
    if (_highlightLength == 0 && !_window->Bytes().isEmpty()) {
        if (!FindHighlightTable(&position, &tableLength))
            return false;
        const QByteArray& held = _window->Bytes();
        // A shorter table cannot be shared, because the bytes after it are not zeros of the table
        // but whatever follows in the file. With a window that begins at 5000, a full table at
        // 5400 gives offset 400, provided its last byte is held too.
        if (tableLength == KHighlightTableSize && position >= _window->Begin()
            && position + KHighlightTableSize <= _window->Begin() + quint64(held.size())) {
            *bytes = held;
            *offset = int(position - _window->Begin());
            *length = tableLength;
            return true;
        }
    }
    QByteArray own(int(KHighlightTableSize), Qt::Uninitialized);
    if (!CopyHighlights(reinterpret_cast<uchar*>(own.data()), length))
        return false;
    *bytes = own;
    *offset = 0;
    return true;
}

// A null table means the manager's own buffer, which is created here if needed. The caller sets
// _highlightLength, so a failed read does not count as loaded.
bool KVMp4IndexManager::ReadHighlightTable(uchar* table, quint32* length)
{
    quint64 position = 0;
    quint32 tableLength = 0;
    if (!FindHighlightTable(&position, &tableLength))
        return false;
    if (!table) {
        // Made by the first read: most files are opened for other atoms.
        if (!_highlights)
            _highlights = new uchar[KHighlightTableSize];
        table = _highlights;
    }
    // Clears the part that the file does not fill, so that bytes of an earlier read cannot pass
    // for records. The subtraction cannot wrap, as FindHighlightTable refuses lengths above
    // KHighlightTableSize.
    std::memset(table + tableLength, 0, KHighlightTableSize - tableLength);
    if (!ReadBuffer(*_io, table, tableLength)) {
        LOG_ERROR("Unable to read highlights from the file");
        return false;
    }
    *length = tableLength;
    return true;
}

// Makes the next GetHighlights read the file again but keeps the memory, so pointers given out
// before stay valid although their contents will be overwritten.
void KVMp4IndexManager::FreeHighlights()
{
    _highlightLength = 0;
}

// Builds the wanted bytes from the loaded table, reads the present ones from the file, and lets
// the journal write the difference. *fileTouched separates a refusal that left the file alone from
// a write that failed part of the way.
bool KVMp4IndexManager::WriteHighlights(bool* fileTouched)
{
    if (fileTouched)
        *fileTouched = false;
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    if (!_editMode) {
        LOG_ERROR("Manager not in edit mode!");
        return false;
    }
    // Only a table that was read is written back: anything else would erase the file's highlights.
    if (!_highlights) {
        LOG_ERROR("No highlight table read; not written: " + _path);
        return false;
    }
    Box atom;
    if (!FindKVAtom(KTypeKVHL, &atom))
        return false;
    // The length word and the whole table are written: an atom that cannot hold them
    // would let the write run into the bytes after it.
    if (quint64(atom.size) < KHighlightTableOffset + KHighlightTableSize) {
        LOG_ERROR(QString("Highlights atom of %1 bytes is too short for the %2-byte table; not written: %3")
                      .arg(atom.size).arg(KHighlightTableSize).arg(_path));
        return false;
    }
    // After the version word: the length word, then the table.
    const quint64 lengthPosition = atom.start + KBoxHeaderSize + 4;
    QByteArray after(int(4 + KHighlightTableSize), Qt::Uninitialized);
    // The length word is written as the full size, so a table that was shorter in the file grows
    // to full length, with the tail that was zeroed at reading unless it has been edited since.
    qToBigEndian<quint32>(KHighlightTableSize, reinterpret_cast<uchar*>(after.data()));
    std::memcpy(after.data() + 4, _highlights, KHighlightTableSize);
    // What the file holds now, not what the manager last read: the journal must be able to
    // give back exactly these bytes.
    QByteArray before(after.size(), Qt::Uninitialized);
    if (Mp4MemoryWindow::ReadAt(_fd, lengthPosition, before.data(), before.size()) != before.size()) {
        LOG_ERROR("Unable to read the highlight table before writing it: " + _path);
        return false;
    }
    // Only the changed records are written, through the journal that makes the edit whole or
    // absent after a cut.
    const QVector<Varnesk::CameraFileJournal::Region> regions =
        Varnesk::CameraFileJournal::Diff(lengthPosition, before, after);
    bool touched = false;
    QString error;
    const bool written = Varnesk::CameraFileJournal::Write(
        _fd, _path, regions,
        [this](quint64 position, const QByteArray& bytes) {
            return _window->WriteAt(position, reinterpret_cast<const uchar*>(bytes.constData()),
                                     quint64(bytes.size()));
        },
        &touched, &error);
    if (fileTouched)
        *fileTouched = touched;
    if (!written) {
        LOG_ERROR("Unable to write highlights: " + error);
        // The held copy of moov may no longer say what the file holds: later reads go to the file.
        _window->Drop();
        return false;
    }
    // The file's new state is the manager's own doing; without its stamps the next look
    // would take it for someone else's change.
    if (!FileIdentity::OfDescriptor(_fd, &_identity))
        _identity = FileIdentity();
    return true;
}

// Hands over a new buffer that the caller must release with delete[]. It holds the version, the
// entry count, two words for each entry, the payload size and the payload; the words are in the
// machine's byte order, the payload as in the file. Versions below 2 have no entries in the file
// and get a count of 0, so the caller meets one layout. On failure *buffer stays null and *size 0.
bool KVMp4IndexManager::GetActionData(uchar** buffer, uint* size)
{
    LOG_ASSERT(buffer);
    if (!buffer || !size)
        return false;
    *buffer = nullptr;
    *size = 0;
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    Box atom;
    if (!FindKVAtom(KTypeKVAD, &atom))
        return false;
    // The sum is made in 64 bits, so large 32-bit sizes from the file cannot wrap round and seem
    // to fit.
    auto fits = [&atom](quint64 offsetInAtom, quint64 length) { return offsetInAtom + length <= atom.size; };

    quint32 actionDataVersion = 0;
    if (!fits(8, 4) || !ReadWord(&actionDataVersion)) {
        LOG_ERROR("Failed to read action data version");
        return false;
    }
    if (actionDataVersion > 2) {
        LOG_ASSERT(actionDataVersion <=2);
        LOG_ERROR("Ignore future AD atom versions");
        return false;
    }
    quint32 entryCount = 0;
    quint32 payloadSize = 0;
    quint64 payloadOffset = 16; // inside the atom
    // The buffer's length travels as a uint: a buffer that would not fit it is refused
    // before anything is allocated or read.
    auto fitsLength = [](quint32 entries, quint32 payload) {
        // Three entries and 100 payload bytes make 12 + 24 + 100 = 136. A count of 536870912 alone
        // needs 4294967296 bytes for its entries and is refused.
        return 12 + 8 * quint64(entries) + quint64(payload) <= std::numeric_limits<uint>::max();
    };
    if (actionDataVersion < 2) {
        if (!fits(12, 4) || !ReadWord(&payloadSize)) {
            LOG_ERROR("Failed to read action data size");
            return false;
        }
    } else {
        if (!fits(12, 4) || !ReadWord(&entryCount)) {
            LOG_ERROR("Failed to read action data type description item count");
            return false;
        }
        if (!fitsLength(entryCount, 0)) {
            LOG_ERROR("Failed to read action data size");
            return false;
        }
        const quint64 tableBytes = 8 * quint64(entryCount);
        const quint64 tablePosition = atom.start + 16;
        // The payload size lies behind the entry table. It is fetched first, by jumping over the
        // table and back, so that both sizes are known and checked before memory is allocated.
        if (!fits(16, tableBytes + 4) || !_io->seek(qint64(tablePosition + tableBytes))) {
            LOG_ERROR("Failed to seek past action data type description table");
            return false;
        }
        if (!ReadWord(&payloadSize)) {
            LOG_ERROR("Failed to read action data size");
            return false;
        }
        if (!_io->seek(qint64(tablePosition))) {
            LOG_ERROR("Failed to seek back to action data type description table");
            return false;
        }
        // The size word after the table takes 4 more bytes: with three entries the payload begins
        // at 20 + 24 = 44.
        payloadOffset = 20 + tableBytes;
    }
    if (!fitsLength(entryCount, payloadSize)) {
        LOG_ERROR("Failed to read action data size");
        return false;
    }
    // Checked before anything is allocated: the sizes read from the file must describe
    // bytes that lie inside this atom.
    if (!fits(payloadOffset, payloadSize)) {
        LOG_ERROR(QString("Action data of %1 bytes with %2 description entries does not fit its %3-byte atom")
                      .arg(payloadSize).arg(entryCount).arg(atom.size));
        return false;
    }
    const quint64 total = 12 + 8 * quint64(entryCount) + quint64(payloadSize);
    uchar* data = new (std::nothrow) uchar[total];
    if (!data) {
        LOG_ERROR("No more memory");
        return false;
    }
    // Frees the buffer on the late failures; *buffer has not been set by then, so the caller never
    // sees the freed memory.
    auto fail = [&data](const char* message) {
        LOG_ERROR(message);
        delete[] data;
        return false;
    };
    auto storeWord = [&data](quint64 offset, quint32 value) { std::memcpy(data + offset, &value, 4); };
    storeWord(0, actionDataVersion);
    storeWord(4, entryCount);
    const quint64 tableBytes = 8 * quint64(entryCount);
    // Below the uint length checked above.
    if (!ReadBuffer(*_io, data + 8, uint(tableBytes)))
        return fail("Failed to read action data size");
    // Each entry is two big-endian words, converted in place; the bytes 00 00 00 05 become the
    // number 5.
    for (quint64 i = 0; i < 2 * quint64(entryCount); ++i)
        storeWord(8 + 4 * i, qFromBigEndian<quint32>(data + 8 + 4 * i));
    // After the table the position is at the payload size again, which was read before; it has to
    // be passed over to reach the payload.
    if (actionDataVersion == 2 && !SkipBytes(4))
        return fail("Failed to seek to action data payload (skip size).");
    storeWord(8 + tableBytes, payloadSize);
    if (!ReadBuffer(*_io, data + 12 + tableBytes, payloadSize))
        return fail("Unable to read action data from the file");
    *buffer = data;
    *size = uint(total);
    return true;
}

bool KVMp4IndexManager::GetFileId(QUuid* uuid)
{
    LOG_ASSERT(uuid);
    if (!uuid)
        return false;
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    // Null stands for "not read yet", so a file whose stored id is null is read again at each
    // call.
    if (!_fileId.isNull()) {
        *uuid = _fileId;
        return true;
    }
    Box atom;
    if (!FindKVAtom(KTypeKVID, &atom))
        return false;
    quint32 uuidVersion = 0;
    if (atom.size < 12 || !ReadWord(&uuidVersion)) {
        LOG_ERROR("Failed to read file id version");
        return false;
    }
    if (uuidVersion != 0) {
        LOG_ASSERT(uuidVersion == 0);
        LOG_ERROR("Ignore future ID atom versions");
        return false;
    }
    uchar bytes[16];
    // Header, version word and id together take 28 bytes; a shorter atom is refused before the
    // read.
    if (atom.size < 12 + 16 || !ReadBuffer(*_io, bytes, 16)) {
        LOG_ERROR("Unable to read file id");
        return false;
    }
    _fileId = QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(bytes), 16));
    *uuid = _fileId;
    return true;
}

// Goes by the file id alone: a missing, unreadable or null id makes the answer false, and the
// other atoms are not looked at.
bool KVMp4IndexManager::IsKVFile()
{
    QUuid id;
    return _initialized && GetFileId(&id) && !id.isNull();
}

bool KVMp4IndexManager::GetVideoData(VideoData& out)
{
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return false;
    }
    if (!_videoDataLoaded) {
        Box atom;
        if (!FindKVAtom(KTypeKVVD, &atom))
            return false;
        quint32 videoDataVersion = 0;
        if (atom.size < 12 || !ReadWord(&videoDataVersion)) {
            LOG_ERROR("Failed to read video data version");
            return false;
        }
        if (videoDataVersion != 0) {
            LOG_ASSERT(videoDataVersion == 0);
            LOG_ERROR("Ignore future VD atom versions");
            return false;
        }
        // The read goes straight into the cached object. If it fails, _videoDataLoaded stays
        // false, so a partly filled object is not given out and the next call reads again.
        if (atom.size < 12 + VideoData::KSize || !ReadBuffer(*_io, _videoData.Data(), VideoData::KSize)) {
            LOG_ERROR("Unable to read video data from file");
            return false;
        }
        _videoDataLoaded = true;
    }
    out = _videoData;
    return true;
}

// Parses the header at the first call and returns the same object afterwards. It stays the
// manager's, so the caller must not delete it. A failed attempt is not remembered, and the next
// call tries again.
KVMoviHeader* KVMp4IndexManager::GetMovieHeader()
{
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return nullptr;
    }
    if (_mvhdOffset == 0) {
        LOG_ERROR("Movie header does not exist.");
        return nullptr;
    }
    if (_movieHeader)
        return _movieHeader;
    // The walk checked that the mvhd box lies inside moov and the file.
    if (!_io->seek(qint64(_mvhdOffset))) {
        LOG_ERROR("Unable to skip version and flags");
        return nullptr;
    }
    quint32 boxSize = 0;
    if (!ReadWord(&boxSize)) {
        LOG_ERROR("Unable to read mvhd size");
        return nullptr;
    }
    // The 108 bytes are the size word just read plus the 104 that SetData expects, starting with
    // the box type. The longer version-1 box, with its 64-bit times, is turned away here.
    if (boxSize != KMvhdBoxSize) {
        LOG_ERROR("Wrong mvhd size");
        return nullptr;
    }
    uchar data[KVMoviHeader::KDataLength];
    if (!ReadBuffer(*_io, data, KVMoviHeader::KDataLength)) {
        LOG_ERROR("Unable to read movie header");
        return nullptr;
    }
    auto* header = new KVMoviHeader();
    if (!header->SetData(data, KVMoviHeader::KDataLength)) {
        delete header;
        return nullptr;
    }
    _movieHeader = header;
    return _movieHeader;
}

// Shared by the three track getters, which differ in the trak offset and in the slot that keeps
// the result. The slot is filled after a successful decode, so a failure can be retried; the
// object belongs to the manager.
KVTrackHeader* KVMp4IndexManager::ReadTrackHeader(quint64 trakOffset, KVTrackHeader** slot)
{
    if (!_initialized) {
        LOG_ERROR("Not initialized.");
        return nullptr;
    }
    if (trakOffset == 0) {
        LOG_ERROR("Track does not exist.");
        return nullptr;
    }
    if (*slot)
        return *slot;
    Box trak;
    // Walking one step from the trak's offset reads its header again and leaves the position at
    // its first child, which is taken as the tkhd. The trak must hold at least 8 + 92 = 100 bytes
    // for that child to fit.
    if (Mp4BoxWalker(*_io, trakOffset, _fileSize).Next(&trak) != Mp4BoxWalker::Result::Ok
        || trak.size < KBoxHeaderSize + KTkhdBoxSize) {
        LOG_ERROR("Unable to read tkhd size");
        return nullptr;
    }
    quint32 boxSize = 0;
    if (!ReadWord(&boxSize)) {
        LOG_ERROR("Unable to read tkhd size");
        return nullptr;
    }
    if (boxSize != KTkhdBoxSize) {
        LOG_ERROR("Wrong tkhd size");
        return nullptr;
    }
    uchar data[KVTrackHeader::KDataLength];
    if (!ReadBuffer(*_io, data, KVTrackHeader::KDataLength)) {
        LOG_ERROR("Unable to read track header");
        return nullptr;
    }
    auto* header = new KVTrackHeader();
    if (!header->SetData(data, KVTrackHeader::KDataLength)) {
        delete header;
        return nullptr;
    }
    *slot = header;
    return header;
}

// A file without a track of this kind has offset 0 and gives null, as in the two getters below.
KVTrackHeader* KVMp4IndexManager::GetVideoTrackHeader()
{
    return ReadTrackHeader(_videoTrakOffset, &_videoTrackHeader);
}

KVTrackHeader* KVMp4IndexManager::GetAudioTrackHeader()
{
    return ReadTrackHeader(_audioTrakOffset, &_audioTrackHeader);
}

KVTrackHeader* KVMp4IndexManager::GetSubtitleTrackHeader()
{
    return ReadTrackHeader(_subtitleTrakOffset, &_subtitleTrackHeader);
}
