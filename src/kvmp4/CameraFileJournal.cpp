/*
 * Changes bytes of a camera file in place so that a cut at any step can be settled later. Write
 * puts the old and new bytes of each region into a journal beside the file and flushes it, then
 * overwrites the file, flushes that, and removes the journal; this order is what makes recovery
 * possible. Recover reads a leftover journal, compares the file with both versions, and keeps a
 * whole edit or puts the old bytes back. Diff produces the regions, and RecoverUnder settles the
 * journals below a folder. One mutex serializes writing and recovery within the process.
 */
#include "CameraFileJournal.h"

#include "FileCommit.h"
#include "Logger.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Varnesk {

namespace {

// "KVJRNL", then the layout's version.
const char KMagic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '\0', '\1'};
// Length in bytes of the SHA-256 digest that ends a journal and covers everything before it.
constexpr int KDigestSize = 32;
// Bounds of a journal we read back: a highlight edit is a few kilobytes.
constexpr quint32 KMaxRegions = 65536;
// Counts one side only. Each region is stored as old and new bytes, so the journal itself may hold
// twice this much region data.
constexpr quint64 KMaxRegionBytes = 64ull * 1024 * 1024;
// Changed runs closer than this are written as one region.
constexpr int KJoinGap = 16;

// Held for a whole Write or recovery, whatever the file. It is not recursive, so code that already
// holds it must call RecoverLocked, not Recover.
std::mutex& JournalMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

CameraFileJournal::StepHook& TheHook()
{
    static CameraFileJournal::StepHook hook;
    return hook;
}

// False when a test stops the write before this step.
bool MayGoOn(const char* step)
{
    // The hook runs with this lock held, so it must not call SetStepHookForTests itself. With no
    // hook set, every step goes on.
    std::lock_guard<std::mutex> lock(HookMutex());
    return !TheHook() || TheHook()(step);
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

template <typename T>
void Append(QByteArray& out, T value)
{
    // A fixed byte order keeps the journal readable on another machine, for instance when the card
    // is moved before its edit is settled.
    uchar bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), int(sizeof(T)));
}

// Reads little-endian words from a journal's bytes; every read is bounds-checked.
class JournalReader
{
public:
    // Keeps a reference, not a copy: the bytes must outlive the reader.
    explicit JournalReader(const QByteArray& bytes)
        : _bytes(bytes)
    {
    }
    template <typename T>
    bool Read(T* value)
    {
        if (_bytes.size() - _position < int(sizeof(T)))
            return false;
        *value = qFromLittleEndian<T>(reinterpret_cast<const uchar*>(_bytes.constData() + _position));
        _position += int(sizeof(T));
        return true;
    }
    bool ReadBytes(quint64 count, QByteArray* out)
    {
        // Compared as 64-bit values before count is narrowed to int. A damaged length such as
        // 4294967295 is refused here instead of turning negative below.
        if (quint64(_bytes.size() - _position) < count)
            return false;
        *out = _bytes.mid(_position, int(count));
        _position += int(count);
        return true;
    }
    int Position() const { return _position; }

private:
    const QByteArray& _bytes;
    int _position = 0;
};

struct Journal
{
    QString name;
    quint64 fileSize = 0;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    QVector<CameraFileJournal::Region> regions;
};

QByteArray Encode(const Journal& journal)
{
    // Fixed fields come first, then the name and the regions with their lengths, then the digest.
    // A 12-byte name and one region of 5 bytes give 8 + 32 + 4 + 12 + 4 + (8 + 4 + 5 + 5) = 82
    // bytes, and 114 with the digest. Decode reads in the same order, so a change here needs one
    // there and a new version in KMagic.
    QByteArray out;
    out.append(KMagic, int(sizeof(KMagic)));
    Append<quint64>(out, journal.fileSize);
    Append<quint64>(out, journal.device);
    Append<quint64>(out, journal.inode);
    Append<qint64>(out, journal.modifiedNs);
    const QByteArray name = journal.name.toUtf8();
    Append<quint32>(out, quint32(name.size()));
    out.append(name);
    Append<quint32>(out, quint32(journal.regions.size()));
    for (const CameraFileJournal::Region& region : journal.regions) {
        Append<quint64>(out, region.offset);
        Append<quint32>(out, quint32(region.before.size()));
        out.append(region.before);
        out.append(region.after);
    }
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha256));
    return out;
}

// False for anything but a whole journal of this layout.
bool Decode(const QByteArray& bytes, Journal* journal)
{
    if (bytes.size() < int(sizeof(KMagic)) + KDigestSize
        || std::memcmp(bytes.constData(), KMagic, sizeof(KMagic)) != 0)
        return false;
    // The digest is checked before any field is read, so a journal cut short while being written
    // fails here.
    const QByteArray body = bytes.left(bytes.size() - KDigestSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(KDigestSize))
        return false;
    JournalReader reader(body);
    QByteArray skipped;
    quint32 nameSize = 0;
    quint32 count = 0;
    QByteArray name;
    if (!reader.ReadBytes(sizeof(KMagic), &skipped) || !reader.Read(&journal->fileSize)
        || !reader.Read(&journal->device) || !reader.Read(&journal->inode) || !reader.Read(&journal->modifiedNs)
        || !reader.Read(&nameSize) || !reader.ReadBytes(nameSize, &name) || !reader.Read(&count)
        || count > KMaxRegions)
        return false;
    journal->name = QString::fromUtf8(name);
    quint64 total = 0;
    for (quint32 i = 0; i < count; ++i) {
        CameraFileJournal::Region region;
        quint32 length = 0;
        if (!reader.Read(&region.offset) || !reader.Read(&length))
            return false;
        total += length;
        // The offset is tested before the subtraction, which is unsigned and would wrap. With a
        // file size of 100 and an offset of 90, a length of 10 passes and 11 is refused.
        if (total > KMaxRegionBytes || region.offset > journal->fileSize
            || journal->fileSize - region.offset < length)
            return false;
        if (!reader.ReadBytes(length, &region.before) || !reader.ReadBytes(length, &region.after))
            return false;
        journal->regions.append(region);
    }
    // Bytes left over after the last region also make the journal invalid.
    return reader.Position() == body.size();
}

bool ReadAll(int fd, quint64 position, char* data, quint64 size)
{
    // One pread may return less than asked, so this loops until size bytes are in. The end of the
    // file before that counts as a failure. The descriptor's own position is not moved.
    for (quint64 done = 0; done < size;) {
        const ssize_t got = ::pread(fd, data + done, size_t(size - done), off_t(position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += quint64(got);
    }
    return true;
}

bool WriteAll(int fd, quint64 position, const char* data, quint64 size)
{
    for (quint64 done = 0; done < size;) {
        const ssize_t wrote = ::pwrite(fd, data + done, size_t(size - done), off_t(position + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += quint64(wrote);
    }
    return true;
}

bool SyncData(int fd)
{
    // fdatasync is enough here: the edit overwrites bytes in place and leaves the file size alone,
    // so only the data has to reach the disk.
    int result = 0;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Writes the journal under its name and puts it on the disk with its folder entry.
bool WriteJournal(const QString& path, const QByteArray& bytes, QString* error)
{
    // The journal is written straight under its final name. A cut in the middle leaves a torn one,
    // which the digest in Decode exposes, and the camera file has not been touched by then.
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    // Not through a link, and not into a pipe of that name, whose open would wait for a reader.
    do {
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        *error = "cannot make the journal " + path + ": something else has its name";
        return false;
    }
    if (fd < 0) {
        *error = "cannot make the journal " + path + ": " + ErrnoText(errno);
        return false;
    }
    bool written = WriteAll(fd, 0, bytes.constData(), quint64(bytes.size()));
    // errno is saved now, because the close below may change it before the message is built.
    int failure = written ? 0 : errno;
    if (written) {
        int result = 0;
        do {
            result = ::fsync(fd);
        } while (result != 0 && errno == EINTR);
        written = result == 0;
        failure = written ? 0 : errno;
    }
    ::close(fd);
    // Flushing the file does not make its new folder entry durable. Without the folder flush a
    // power cut could leave a changed camera file and no journal to undo it.
    if (!written || !FileCommit::FlushFolder(QFileInfo(path).absolutePath())) {
        if (written)
            failure = errno;
        *error = "cannot write the journal " + path + ": " + ErrnoText(failure);
        ::unlink(native.constData());
        return false;
    }
    return true;
}

bool RemoveJournal(const QString& path, bool flushFolder)
{
    // A journal that is already gone counts as removed. A failed folder flush below only warns,
    // since the name itself is gone.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        LOG_WARNING("CameraFileJournal: cannot remove " + path + ": " + ErrnoText(errno));
        return false;
    }
    if (flushFolder && !FileCommit::FlushFolder(QFileInfo(path).absolutePath()))
        LOG_WARNING("CameraFileJournal: cannot flush the folder of " + path + ": " + ErrnoText(errno));
    return true;
}

CameraFileJournal::Outcome RecoverLocked(const QString& cameraFile)
{
    using Outcome = CameraFileJournal::Outcome;
    const QString journalPath = CameraFileJournal::JournalPath(cameraFile);
    // Only a regular file of that name is a journal: a pipe or a device in its place would hold
    // the read, and with it the scan of the card or the opening of the video, for ever; a link
    // may lead anywhere. Anything else of that name is left as it is.
    int journalFd = -1;
    do {
        journalFd = ::open(QFile::encodeName(journalPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (journalFd < 0 && errno == EINTR);
    if (journalFd < 0 && errno == ENOENT)
        return Outcome::NoJournal;
    struct stat journalStatus {};
    if (journalFd >= 0 && (::fstat(journalFd, &journalStatus) != 0 || !S_ISREG(journalStatus.st_mode))) {
        ::close(journalFd);
        journalFd = -1;
        // Sends a pipe, device or folder down the same branch as a link, for which O_NOFOLLOW
        // makes open fail with ELOOP.
        errno = ELOOP;
    }
    if (journalFd < 0) {
        if (errno == ELOOP) {
            LOG_WARNING("CameraFileJournal: not a journal, left as it is: " + journalPath);
            return Outcome::NoJournal;
        }
        LOG_WARNING("CameraFileJournal: cannot read " + journalPath + ": " + ErrnoText(errno));
        return Outcome::Failed;
    }
    QFile journalFile;
    if (!journalFile.open(journalFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(journalFd);
        LOG_WARNING("CameraFileJournal: cannot read " + journalPath);
        return Outcome::Failed;
    }
    const QByteArray bytes = journalFile.readAll();
    journalFile.close();

    Journal journal;
    // The stored name must match as well: a journal renamed to sit beside another video is dropped
    // and not applied to it.
    if (!Decode(bytes, &journal) || journal.name != QFileInfo(cameraFile).fileName()) {
        // The in-place write starts only once the whole journal is on the disk: a journal that
        // is not whole means the file was not touched.
        LOG_WARNING("CameraFileJournal: an unfinished journal, the file was not changed: " + journalPath);
        return RemoveJournal(journalPath, true) ? Outcome::Discarded : Outcome::Failed;
    }

    const QByteArray native = QFile::encodeName(cameraFile);
    int fd = -1;
    // The journal was written for a file in this folder, never for a link: a link in its place
    // (a card's own, or one that leads off the card) is another file, and the old bytes must
    // not be written through it.
    do {
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) {
            LOG_WARNING("CameraFileJournal: the file of the journal is gone: " + journalPath);
            return RemoveJournal(journalPath, true) ? Outcome::Discarded : Outcome::Failed;
        }
        if (errno == ELOOP) {
            LOG_WARNING("CameraFileJournal: a link took the place of the file of the journal; left as it is: "
                        + journalPath);
            return RemoveJournal(journalPath, true) ? Outcome::Discarded : Outcome::Failed;
        }
        LOG_WARNING("CameraFileJournal: cannot open " + cameraFile + " to settle its cut edit: " + ErrnoText(errno));
        return Outcome::Failed;
    }
    struct stat status {};
    // The size is checked first because the regions were validated against the stored size only.
    // With equal sizes, each region lies within the file.
    bool fits = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && quint64(status.st_size) == journal.fileSize;
    bool whole = true;
    for (int i = 0; fits && i < journal.regions.size(); ++i) {
        const CameraFileJournal::Region& region = journal.regions.at(i);
        // Each region is read back and compared with both versions. For old bytes "AAAA" and new
        // bytes "BBBB", "BBAA" fits but is not whole, so it is undone; "BBBB" is whole; "BXAA"
        // does not fit. Nothing is written until all the regions have been checked.
        QByteArray now(region.before.size(), Qt::Uninitialized);
        if (!ReadAll(fd, region.offset, now.data(), quint64(now.size()))) {
            LOG_WARNING("CameraFileJournal: cannot read " + cameraFile + ": " + ErrnoText(errno));
            ::close(fd);
            return Outcome::Failed;
        }
        // A cut write leaves each byte old or new; any other value is someone else's file.
        for (int b = 0; b < now.size(); ++b) {
            if (now.at(b) != region.before.at(b) && now.at(b) != region.after.at(b)) {
                fits = false;
                break;
            }
        }
        whole = whole && now == region.after;
    }
    if (!fits) {
        ::close(fd);
        LOG_WARNING("CameraFileJournal: " + cameraFile + " changed since its journal was written; left as it is");
        return RemoveJournal(journalPath, true) ? Outcome::Discarded : Outcome::Failed;
    }
    // An edit not whole in the file was not reported done: its old bytes go back.
    if (!whole) {
        // All regions are written back, including those that still hold their old bytes, where
        // this changes nothing. A failure keeps the journal, so a later recovery can try again.
        for (const CameraFileJournal::Region& region : qAsConst(journal.regions)) {
            if (!WriteAll(fd, region.offset, region.before.constData(), quint64(region.before.size()))) {
                LOG_WARNING("CameraFileJournal: cannot undo the cut edit of " + cameraFile + ": " + ErrnoText(errno));
                ::close(fd);
                return Outcome::Failed;
            }
        }
    }
    // Needed for a kept edit too: its new bytes may so far be only in the system's cache, and the
    // journal must not go before they are on the disk.
    const bool synced = SyncData(fd);
    ::close(fd);
    if (!synced) {
        LOG_WARNING("CameraFileJournal: cannot flush " + cameraFile + ": " + ErrnoText(errno));
        return Outcome::Failed;
    }
    LOG_MESSAGE(QString("CameraFileJournal: %1 the interrupted highlight edit of %2")
                    .arg(whole ? "kept" : "undid", cameraFile));
    // The result can be ignored: if the journal stays, the next recovery finds the same bytes and
    // comes to the same outcome.
    RemoveJournal(journalPath, true);
    return whole ? Outcome::Kept : Outcome::Undone;
}

} // namespace

// The journal sits in the camera file's own folder, so it travels with the card: "/card/clip.mp4"
// gives "/card/.clip.mp4" plus the suffix.
QString CameraFileJournal::JournalPath(const QString& cameraFile)
{
    const QFileInfo info(cameraFile);
    return info.absoluteDir().filePath("." + info.fileName() + KSuffix);
}

QString CameraFileJournal::CameraFileOf(const QString& journalPath)
{
    const QFileInfo info(journalPath);
    const QString name = info.fileName();
    const int suffix = int(std::strlen(KSuffix));
    // The reverse of JournalPath. At least one character must remain between the dot and the
    // suffix: with a suffix of 4 characters, a name of 5 is refused, and one of 10 gives the 5
    // characters after the dot.
    if (name.size() <= suffix + 1 || !name.startsWith('.') || !name.endsWith(QLatin1String(KSuffix)))
        return QString();
    return info.absoluteDir().filePath(name.mid(1, name.size() - 1 - suffix));
}

QVector<CameraFileJournal::Region> CameraFileJournal::Diff(quint64 offset, const QByteArray& before,
                                                           const QByteArray& after)
{
    QVector<Region> regions;
    // Just the common length is compared; bytes beyond the shorter array are ignored.
    const int size = std::min(before.size(), after.size());
    int i = 0;
    while (i < size) {
        if (before.at(i) == after.at(i)) {
            ++i;
            continue;
        }
        // With offset 100 and differences at indexes 3 and 10, end moves from 4 to 11 and one
        // region of 8 bytes starts at 103. Equal bytes between two differences are included, up to
        // 15 of them; 16 in a row end the region.
        const int start = i;
        int end = i + 1; // one past the last differing byte of the run
        // The window slides with each difference found in it.
        for (int j = end; j < size && j < end + KJoinGap; ++j) {
            if (before.at(j) != after.at(j))
                end = j + 1;
        }
        Region region;
        region.offset = offset + quint64(start);
        region.before = before.mid(start, end - start);
        region.after = after.mid(start, end - start);
        regions.append(region);
        i = end;
    }
    return regions;
}

// The descriptor and writeAt must refer to the file named by cameraFile, as the flush and the size
// check go through fd. On failure, fileTouched tells whether the file may hold part of the edit;
// it is then left true and the journal stays for Recover. A stop by the test hook leaves error
// unset.
bool CameraFileJournal::Write(int fd, const QString& cameraFile, const QVector<Region>& regions,
                              const WriteAt& writeAt, bool* fileTouched, QString* error)
{
    *fileTouched = false;
    if (regions.isEmpty())
        return true;
    std::lock_guard<std::mutex> lock(JournalMutex());
    // A journal left by an earlier run is settled first: the new one takes its name.
    if (RecoverLocked(cameraFile) == Outcome::Failed) {
        *error = "an earlier edit of " + cameraFile + " cannot be settled";
        return false;
    }
    // The size is read after the recovery above, under the lock, and describes the file the new
    // journal is for.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        *error = "cannot read the status of " + cameraFile + ": " + ErrnoText(errno);
        return false;
    }
    Journal journal;
    journal.name = QFileInfo(cameraFile).fileName();
    journal.fileSize = quint64(status.st_size);
    journal.device = quint64(status.st_dev);
    journal.inode = quint64(status.st_ino);
    journal.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    journal.regions = regions;
    // Checked before the journal is made, by the same limits as in Decode, so an edit that would
    // grow the file is refused with nothing written.
    for (const Region& region : regions) {
        if (region.before.size() != region.after.size() || region.offset > journal.fileSize
            || journal.fileSize - region.offset < quint64(region.after.size())) {
            *error = "an edit outside " + cameraFile;
            return false;
        }
    }

    const QString journalPath = JournalPath(cameraFile);
    if (!MayGoOn("journal"))
        return false;
    // From here on the journal is on the disk. It has to be there before the first writeAt, or a
    // cut edit could not be told from a foreign change.
    if (!WriteJournal(journalPath, Encode(journal), error))
        return false;

    if (!MayGoOn("write"))
        return false;
    *fileTouched = true;
    bool done = true;
    for (const Region& region : regions) {
        if (!writeAt(region.offset, region.after)) {
            *error = "cannot write " + cameraFile + ": " + ErrnoText(errno);
            done = false;
            break;
        }
    }
    if (done) {
        // A stop here or at the step before the writes skips the undo below, which leaves the
        // journal and the file as a real cut would.
        if (!MayGoOn("flush"))
            return false;
        if (!SyncData(fd)) {
            *error = "cannot flush " + cameraFile + ": " + ErrnoText(errno);
            done = false;
        }
    }
    if (!done) {
        // Undone where the device still takes writes; else the journal undoes it later.
        bool undone = true;
        // The regions not yet written are included, where the old bytes change nothing. The first
        // failing write ends the undo, and the journal then stays.
        for (const Region& region : regions)
            undone = undone && writeAt(region.offset, region.before);
        undone = undone && SyncData(fd);
        // The journal goes only after the old bytes are flushed; removed earlier, a cut would
        // leave a mixed file with nothing to settle it.
        if (undone) {
            *fileTouched = false;
            RemoveJournal(journalPath, true);
        }
        return false;
    }
    // True even when the hook stops here: the edit is already flushed, and the leftover journal
    // would be settled as Kept.
    if (!MayGoOn("remove"))
        return true;
    // Not flushed: a journal that outlives a cut finds the file whole and only goes.
    RemoveJournal(journalPath, false);
    return true;
}

CameraFileJournal::Outcome CameraFileJournal::Recover(const QString& cameraFile)
{
    // The common case, no journal, costs one status call and no lock.
    if (!QFileInfo::exists(JournalPath(cameraFile)))
        return Outcome::NoJournal;
    // The journal just seen may belong to a Write in another thread. The lock waits for it to end,
    // and RecoverLocked then usually finds no journal and reports NoJournal.
    std::lock_guard<std::mutex> lock(JournalMutex());
    return RecoverLocked(cameraFile);
}

int CameraFileJournal::RecoverUnder(const QString& folder)
{
    int found = 0;
    // Journal names begin with a dot, so the search would miss them without QDir::Hidden.
    QDirIterator it(folder, {QString("*") + KSuffix}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString cameraFile = CameraFileOf(it.next());
        if (cameraFile.isEmpty())
            continue;
        // Counts the journals found, not those settled: the outcome of Recover does not change the
        // number.
        ++found;
        Recover(cameraFile);
    }
    return found;
}

void CameraFileJournal::SetStepHookForTests(StepHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    TheHook() = std::move(hook);
}

} // namespace Varnesk
