// A camera card's folders as the card scan finds its recordings: the input describes a small
// tree, which the target makes in a scratch card folder, and the finder scans it as the card
// page does (first the search alone, then the whole finder with its media and reports).
//
// The input is text, one entry per line, its fields split by tabs: a kind, a path below the
// card (folders are made as needed) and, for some kinds, a number.
//   d PATH        a folder
//   f PATH SIZE   a file of SIZE zero bytes (at most 1 MiB)
//   p PATH        a camera photo (JPEG with the camera's EXIF)
//   l PATH TARGET a symbolic link; TARGET picks one of KLinkTargets: folders and files off the
//                 card, the card itself, DCIM, a recording folder, nothing, or relative names
//   q PATH        a named pipe
//   j PATH SIZE   an interrupted highlight edit of the camera file at PATH: its journal beside it,
//                 the edit being the first SIZE bytes (1 to 64) inverted, not yet in the file
// A later entry at the same path replaces an earlier one that is no folder. Entries below a
// link or with "." or ".." in their paths are left out: the tree stays inside the card.
//
// What must hold: the search finds exactly the recordings the camera's rules name (the names
// of CameraFileName in folders "[1-9][0-9][0-9]KVCAM" of DCIM, no links, no counter 0000; a
// burst series per folder and session, a continuous series per session card-wide), every file
// once; no recording lies off the card. The scan changes nothing but the journals it settles
// (the camera file of a journal keeps its bytes, as the edit never reached it), and nothing
// at all off the card. The finder reports search, media, end in that order, each valid media
// once, in batches of at most its bound, and every recording of camera photos.

#include "FuzzSupport.h"

#include "CameraCardFixture.h"
#include "CameraFileJournal.h"
#include "DCIMMediaFinder.h"
#include "VideoFilesManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Varnesk::CameraFileJournal;
using Varnesk::DCIMMediaFinder;
using Varnesk::MediaFile;
using Varnesk::MediaFileList;

namespace VarneskFuzz {

namespace {

const int KMaxEntries = 128;
const int KMaxDepth = 6;
const qint64 KMaxFileBytes = 1024 * 1024;
const int KMaxEditBytes = 64;
const qint64 KHashedBytes = 64 * 1024;
// Far above what the scan of a few dozen small files takes, also on a loaded machine.
const int KFinderDeadlineMs = 20000;

// Where links may point: off the card (first), on it, nowhere, relative.
const char* const KLinkTargets[] = {
    "@outside",
    "@outside/MOV_0001.MP4",
    "@outside/IMG_0001.JPG",
    "@outside/100KVCAM",
    "@outside/DCIM",
    "@card",
    "@card/DCIM",
    "@card/DCIM/100KVCAM",
    "@card/DCIM/100KVCAM/IMG_0001.JPG",
    "@card/nowhere",
    "../../outside",
    "..",
    ".",
    "MOV_0001.MP4",
    "../101KVCAM",
};

struct Places
{
    QString base;    // the scratch folder of this target
    QString card;    // the card's volume folder
    QString outside; // files and folders off the card that links may name
};

const QByteArray& Photo()
{
    static const QByteArray photo = VarneskTest::CameraCardFixture::CameraPhoto(1).Jpeg();
    return photo;
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

bool WriteBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    return written;
}

bool WriteZeros(const QByteArray& path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return sized;
}

// Removes a tree without following any link in it.
void RemoveTree(const QByteArray& path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return;
    if (S_ISDIR(status.st_mode)) {
        if (DIR* dir = ::opendir(path.constData())) {
            QList<QByteArray> names;
            while (dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    names << name;
            }
            ::closedir(dir);
            for (const QByteArray& name : qAsConst(names))
                RemoveTree(path + "/" + name);
        }
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

// One entry of a tree as lstat sees it.
struct Entry
{
    char kind = '?'; // d, f, l, q
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray content; // hash of a file's bytes, a link's target
    bool operator==(const Entry& other) const
    {
        return kind == other.kind && size == other.size && modifiedNs == other.modifiedNs && content == other.content;
    }
};

void Snapshot(const QByteArray& path, const QByteArray& relative, QMap<QByteArray, Entry>& entries)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return;
    Entry entry;
    entry.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    if (S_ISDIR(status.st_mode)) {
        entry.kind = 'd';
        entry.modifiedNs = 0; // a folder's time follows its entries
        if (DIR* dir = ::opendir(path.constData())) {
            QList<QByteArray> names;
            while (dirent* item = ::readdir(dir)) {
                const QByteArray name(item->d_name);
                if (name != "." && name != "..")
                    names << name;
            }
            ::closedir(dir);
            for (const QByteArray& name : qAsConst(names))
                Snapshot(path + "/" + name, relative.isEmpty() ? name : relative + "/" + name, entries);
        }
    } else if (S_ISLNK(status.st_mode)) {
        entry.kind = 'l';
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof(target));
        entry.content = QByteArray(target, int(qMax<ssize_t>(0, length)));
    } else if (S_ISREG(status.st_mode)) {
        entry.kind = 'f';
        entry.size = qint64(status.st_size);
        // The start of a file: an edit and the photos lie there, the rest of a file here is zeros.
        QFile file(QFile::decodeName(path));
        if (file.open(QIODevice::ReadOnly))
            entry.content = QCryptographicHash::hash(file.read(KHashedBytes), QCryptographicHash::Sha1);
    } else {
        entry.kind = 'q';
    }
    entries.insert(relative, entry);
}

QMap<QByteArray, Entry> Snapshot(const QString& root)
{
    QMap<QByteArray, Entry> entries;
    Snapshot(Native(root), QByteArray(), entries);
    return entries;
}

const Places& Scratch()
{
    static const Places places = [] {
        Places made;
        made.base = WorkFolder() + "/cardscan";
        made.card = made.base + "/card";
        made.outside = made.base + "/outside";
        const QDir outside(made.outside);
        const bool ready = outside.mkpath("100KVCAM") && outside.mkpath("DCIM/100KVCAM")
                           && WriteZeros(Native(outside.filePath("MOV_0001.MP4")), 4096)
                           && WriteBytes(Native(outside.filePath("IMG_0001.JPG")), Photo())
                           && WriteBytes(Native(outside.filePath("100KVCAM/IMG_0002.JPG")), Photo())
                           && WriteZeros(Native(outside.filePath("100KVCAM/M0010001.MP4")), 4096)
                           && WriteBytes(Native(outside.filePath("DCIM/100KVCAM/IMG_0003.JPG")), Photo());
        Check(ready, "cannot make the folders off the card");
        return made;
    }();
    return places;
}

// The path's components, or none when it would leave the card or is too deep.
QList<QByteArray> Components(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty())
            continue;
        if (part == "." || part == ".." || part.size() > NAME_MAX || part.contains('\0'))
            return {};
        parts << part;
    }
    return parts.size() > KMaxDepth ? QList<QByteArray>() : parts;
}

// Makes the folders above the entry; false when one of them is a link or no folder.
bool MakeParents(const QByteArray& card, const QList<QByteArray>& parts)
{
    QByteArray path = card;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path += "/" + parts.at(i);
        struct stat status {};
        if (::lstat(path.constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return false;
        } else if (::mkdir(path.constData(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

// Writes the journal of an edit of the camera file that never reached it: every write of
// the edit fails and so does its undo, which leaves the journal for the next scan.
void MakeInterruptedEdit(const QByteArray& path, int editBytes)
{
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    QByteArray before(qBound(1, editBytes, KMaxEditBytes), '\0');
    const ssize_t got = ::pread(fd, before.data(), size_t(before.size()), 0);
    if (got > 0) {
        before.truncate(int(got));
        QByteArray after = before;
        for (char& c : after)
            c = char(~c);
        bool touched = false;
        QString error;
        CameraFileJournal::Write(fd, QFile::decodeName(path), CameraFileJournal::Diff(0, before, after),
                                 [](quint64, const QByteArray&) { return false; }, &touched, &error);
    }
    ::close(fd);
}

struct Tree
{
    QSet<QString> photos; // paths written with a camera photo
};

Tree MakeTree(const Places& places, const QByteArray& input)
{
    Tree tree;
    const QByteArray card = Native(places.card);
    int entries = 0;
    for (const QByteArray& line : input.split('\n')) {
        if (++entries > KMaxEntries)
            break;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2 || fields.at(0).size() != 1)
            continue;
        const char kind = fields.at(0).at(0);
        const QList<QByteArray> parts = Components(fields.at(1));
        if (parts.isEmpty() || !MakeParents(card, parts))
            continue;
        bool numberRead = false;
        const qint64 number = fields.size() > 2 ? fields.at(2).trimmed().toLongLong(&numberRead) : 0;
        const QByteArray path = card + "/" + parts.join('/');
        struct stat status {};
        const bool exists = ::lstat(path.constData(), &status) == 0;
        if (kind == 'j') {
            if (exists && S_ISREG(status.st_mode))
                MakeInterruptedEdit(path, int(qBound<qint64>(1, number, KMaxEditBytes)));
            continue;
        }
        if (exists && S_ISDIR(status.st_mode))
            continue;
        if (exists)
            ::unlink(path.constData());
        tree.photos.remove(QFile::decodeName(path));
        switch (kind) {
        case 'd': ::mkdir(path.constData(), 0755); break;
        case 'f': WriteZeros(path, qBound<qint64>(0, numberRead ? number : 0, KMaxFileBytes)); break;
        case 'p':
            if (WriteBytes(path, Photo()))
                tree.photos.insert(QFile::decodeName(path));
            break;
        case 'l': {
            const int count = int(sizeof(KLinkTargets) / sizeof(KLinkTargets[0]));
            QByteArray target(KLinkTargets[qAbs(number) % count]);
            if (target.startsWith("@outside"))
                target.replace(0, 8, Native(places.outside));
            else if (target.startsWith("@card"))
                target.replace(0, 5, card);
            ::symlink(target.constData(), path.constData());
            break;
        }
        case 'q': ::mkfifo(path.constData(), 0644); break;
        default: break;
        }
    }
    return tree;
}

bool IsUnder(const QByteArray& root, const QByteArray& path)
{
    return path == root || path.startsWith(root + "/");
}

QByteArray RealPath(const QByteArray& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

// Reads the names of a folder; empty when it cannot be read.
QList<QByteArray> Names(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    return names;
}

int CounterOf(const QByteArray& name)
{
    return name.mid(4, 4).toInt();
}

// The recordings of the card by the camera's rules, each sorted, from the file system alone.
QSet<QStringList> ExpectedRecordings(const QString& root)
{
    static const QRegularExpression folderName("^[1-9][0-9][0-9]KVCAM\\z");
    static const QRegularExpression singleName("^(MOV_[0-9]{4}\\.MP4|M[0-9]{7}\\.MP4|IMG_[0-9]{4}\\.JPG)\\z");
    static const QRegularExpression seriesName("^[IC][0-9]{7}\\.JPG\\z");
    QSet<QStringList> recordings;
    const QByteArray card = Native(root);
    const QByteArray dcim = card + "/DCIM";
    struct stat status {};
    // DCIM may be a link, but only to a folder on the card.
    if (::stat(dcim.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || !IsUnder(RealPath(card), RealPath(dcim)))
        return recordings;
    QMap<QString, QStringList> series; // "<folder>/I<session>" per folder, "C<session>" card-wide
    for (const QByteArray& folder : Names(dcim)) {
        const QByteArray folderPath = dcim + "/" + folder;
        if (!folderName.match(QString::fromLatin1(folder)).hasMatch() || ::lstat(folderPath.constData(), &status) != 0
            || !S_ISDIR(status.st_mode))
            continue;
        for (const QByteArray& name : Names(folderPath)) {
            const QByteArray path = folderPath + "/" + name;
            const QString text = QString::fromLatin1(name);
            if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) || CounterOf(name) == 0)
                continue;
            const QString file = QFile::decodeName(path);
            if (singleName.match(text).hasMatch())
                recordings.insert({file});
            else if (seriesName.match(text).hasMatch())
                series[(name.startsWith('I') ? QString::fromLatin1(folder) + "/" : QString()) + text.left(4)] << file;
        }
    }
    for (QStringList members : qAsConst(series)) {
        members.sort();
        recordings.insert(members);
    }
    return recordings;
}

void CheckSearch(const Places& places, const QList<QStringList>& found)
{
    QSet<QString> seen;
    QSet<QStringList> recordings;
    const QByteArray card = RealPath(Native(places.card));
    for (QStringList recording : found) {
        Check(!recording.isEmpty(), "the search found an empty recording");
        for (const QString& path : qAsConst(recording)) {
            Check(!seen.contains(path), "the search lists a file twice");
            seen.insert(path);
            struct stat status {};
            Check(::lstat(Native(path).constData(), &status) == 0 && S_ISREG(status.st_mode),
                  "the search lists what is no file of its own");
            Check(IsUnder(card, RealPath(Native(path))), "the search lists a file off the card");
        }
        recording.sort();
        recordings.insert(recording);
    }
    Check(recordings == ExpectedRecordings(places.card), "the search groups other recordings than the camera's rules");
}

// What the scan may change on the card: journals go; the file of a journal is written back
// (its time changes) with the bytes it holds.
void CheckCardAfterScan(const QMap<QByteArray, Entry>& before, const QMap<QByteArray, Entry>& after)
{
    const QByteArray suffix(CameraFileJournal::KSuffix);
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const QByteArray& path = it.key();
        const int slash = path.lastIndexOf('/');
        const QByteArray name = path.mid(slash + 1);
        const QByteArray journal = path.left(slash + 1) + "." + name + suffix;
        const auto now = after.constFind(path);
        if (name.startsWith('.') && name.endsWith(suffix) && it->kind == 'f') {
            Check(now == after.constEnd() || *now == *it, "the scan changed a journal it kept");
            continue;
        }
        Check(now != after.constEnd(), "the scan removed what was no journal");
        if (before.contains(journal) && it->kind == 'f')
            Check(now->kind == 'f' && now->size == it->size && now->content == it->content,
                  "the scan changed the bytes of a camera file whose edit never reached it");
        else
            Check(*now == *it, "the scan changed a file that had no journal");
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        Check(before.contains(it.key()), "the scan made a file");
}

// Runs the whole finder as the card page does and checks what it reports.
void CheckFinder(const Places& places, const Tree& tree, const QList<QStringList>& found)
{
    QStringList events;
    QList<int> batches;
    MediaFileList media;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    {
        DCIMMediaFinder finder(nullptr);
        QObject::connect(&finder, &DCIMMediaFinder::FileSearchComplete, [&] { events << "search"; });
        QObject::connect(&finder, &DCIMMediaFinder::MediaFilesFound, [&](const MediaFileList& batch) {
            events << "media";
            batches << batch.count();
            media << batch;
        });
        QObject::connect(&finder, &DCIMMediaFinder::Finished, [&] {
            events << "finished";
            loop.quit();
        });
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        finder.Start(places.card);
        deadline.start(KFinderDeadlineMs);
        loop.exec();
        Check(events.contains("finished"), "the finder did not finish a small card");
    }
    Check(events.count("search") == 1 && events.first() == "search" && events.count("finished") == 1
              && events.last() == "finished",
          "the finder's reports are not search, media, end");
    for (int batch : qAsConst(batches))
        Check(batch >= 1 && batch <= DCIMMediaFinder::KMaxBatchSize, "a batch outside the finder's bound");

    QMap<QString, int> recordingOf;
    for (int i = 0; i < found.size(); ++i) {
        for (const QString& path : found.at(i))
            recordingOf.insert(path, i);
    }
    QSet<int> reported;
    QSet<QString> reportedFiles;
    for (const MediaFile& item : qAsConst(media)) {
        Check(item.IsValid(), "the finder reported an invalid media");
        const QStringList files = item.GetFiles();
        Check(!files.isEmpty(), "the finder reported a media without files");
        const int recording = recordingOf.value(files.first(), -1);
        Check(recording >= 0 && !reported.contains(recording), "the finder reported a media twice or one not found");
        reported.insert(recording);
        for (const QString& file : files) {
            Check(recordingOf.value(file, -1) == recording && !reportedFiles.contains(file),
                  "a reported media holds files of another recording");
            reportedFiles.insert(file);
        }
    }
    for (int i = 0; i < found.size(); ++i) {
        bool allPhotos = true;
        for (const QString& path : found.at(i))
            allPhotos = allPhotos && path.endsWith(".JPG") && tree.photos.contains(path);
        if (allPhotos)
            Check(reported.contains(i), "a recording of camera photos was not reported");
    }
}

} // namespace

int CardScanInput(const uint8_t* data, size_t size)
{
    const Places& places = Scratch();
    static const QMap<QByteArray, Entry> outside = Snapshot(places.outside);
    if (size > 16 * 1024)
        return 0;
    RemoveTree(Native(places.card));
    Check(QDir().mkpath(places.card), "cannot make the card folder");
    const Tree tree = MakeTree(places, QByteArray(reinterpret_cast<const char*>(data), int(size)));

    const QMap<QByteArray, Entry> card = Snapshot(places.card);
    const QList<QStringList> found = DCIMMediaFinder::Search(places.card);
    CheckSearch(places, found);
    CheckCardAfterScan(card, Snapshot(places.card));
    Check(Snapshot(places.outside) == outside, "the scan changed something off the card");

    CheckFinder(places, tree, found);
    Check(Snapshot(places.outside) == outside, "the finder changed something off the card");
    Varnesk::VideoFilesManager::Instance()->ReleaseMoviesFromVolume(places.card);
    RemoveTree(Native(places.card));
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::CardScanInput)
