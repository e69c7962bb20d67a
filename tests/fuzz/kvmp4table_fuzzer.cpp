// A camera MP4 file with a whole, valid highlight table, everything else fuzzed, as the file
// manager edits it: the input is the table's offset in the file (32 bits, little-endian) and
// the file without the table's 262,144 bytes, which the target puts back (a table of its own
// with a few highlights). The file manager opens the file, reads its highlights, adds one,
// changes one and deletes one, each a change of its table and a rewrite of the file's, and
// with some inputs the file may not grow past a size inside the table, so that a rewrite
// fails half-way and the manager writes the old table back. A rewrite changes nothing but the
// length word and the table of one highlight atom; a failed one leaves the file as it was;
// the manager's table and the file's agree after every step.

#include "FuzzSupport.h"

#include "KVMp4IndexManager.h"
#include "KVTag.h"
#include "KVTagsManager.h"
#include "VideoFilesManager.h"

#include <QFile>
#include <QVector>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using Varnesk::VideoFilesManager;

namespace VarneskFuzz {

namespace {

// The table put into every input: two highlights in the first slots, the rest free.
const QByteArray& Table()
{
    static const QByteArray table = [] {
        KVTagsManager tags;
        for (int i = 0; i < 2; ++i) {
            KVTag tag(true);
            tag.type = quint16(i + 1);
            tag.time = 1.0f + i;
            tag.start = 0.5f + i;
            tag.end = 1.5f + i;
            tags.AddTag(tag);
        }
        QByteArray bytes(int(KVTagsManager::KTableSize), '\0');
        tags.Save(reinterpret_cast<uchar*>(bytes.data()));
        return bytes;
    }();
    return table;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool SameTags(const QVector<KVTag>& a, const QVector<KVTag>& b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(KVTag)) == 0;
}

// Where two byte runs of one size first and last differ; -1 when they are equal. Compared a
// block at a time: a byte loop over a whole file costs more under the address sanitizer than
// the rest of a run.
const int KCompareBlock = 4096;

int FirstDifference(const char* a, const char* b, int size)
{
    for (int at = 0; at < size; at += KCompareBlock) {
        if (std::memcmp(a + at, b + at, size_t(qMin(KCompareBlock, size - at))) == 0)
            continue;
        while (a[at] == b[at])
            ++at;
        return at;
    }
    return -1;
}

int LastDifference(const char* a, const char* b, int size)
{
    for (int end = size; end > 0; end -= KCompareBlock) {
        const int at = qMax(0, end - KCompareBlock);
        if (std::memcmp(a + at, b + at, size_t(end - at)) == 0)
            continue;
        int last = end - 1;
        while (a[last] == b[last])
            --last;
        return last;
    }
    return -1;
}

// Checks the file against what it held before a step: same size, and either the same bytes
// or bytes changed only within the span of one length word and table.
void CheckRewrite(const QByteArray& before, const QByteArray& after, bool written)
{
    Check(after.size() == before.size(), "a highlight rewrite changed the file size");
    const int first = FirstDifference(after.constData(), before.constData(), after.size());
    if (first < 0)
        return;
    Check(written, "a failed highlight rewrite left the file changed");
    const int last = LastDifference(after.constData(), before.constData(), after.size());
    Check(last - first + 1 <= 4 + int(KVMp4IndexManager::KHighlightTableSize),
          "a highlight rewrite changed bytes outside one highlight atom");
}

} // namespace

int Mp4TableInput(const uint8_t* data, size_t size)
{
    static const QString path = WorkFolder() + "/table.mp4";
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    Q_UNUSED(ignored);
    if (size < 5 || size > 16 * 1024 * 1024)
        return 0;
    quint32 offset = 0;
    std::memcpy(&offset, data, 4);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 4, int(size - 4));
    offset = offset % quint32(rest.size() + 1);
    QByteArray file = rest;
    file.insert(int(offset), Table());
    if (!WriteFile(path, reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())))
        return 0;
    // The last byte chooses whether the file may not grow past a place inside the table.
    const bool limited = (data[size - 1] & 0x7) == 0;
    const rlim_t limit = rlim_t(offset) + 1 + rlim_t(data[size - 1]) * 1000;

    VideoFilesManager* files = VideoFilesManager::Instance();
    QVector<KVTag> tags;
    files->GetHighlights(path, tags);
    QByteArray before = ReadAll(path);
    Check(before == file, "reading a file's highlights changed it");
    // One change after another; each is checked against the file before it.
    for (int step = 0; step < 3; ++step) {
        rlimit old = {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        if (limited) {
            rlimit lowered = old;
            lowered.rlim_cur = qMin(limit, old.rlim_max);
            ::setrlimit(RLIMIT_FSIZE, &lowered);
        }
        bool written = false;
        if (step == 0) {
            KVTag made;
            written = files->CreateManualHighlight(path, 1.0f, made);
        } else if (!tags.isEmpty()) {
            KVTag tag = tags.first();
            if (step == 1) {
                tag.end += 0.5f;
                written = files->UpdateHighlight(path, tag);
            } else {
                written = files->DeleteHighlight(path, tag);
            }
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        const QByteArray after = ReadAll(path);
        CheckRewrite(before, after, written);
        QVector<KVTag> held;
        files->GetHighlights(path, held);
        if (!written)
            Check(SameTags(held, tags), "a failed highlight change left the manager's table changed");
        tags = held;
        before = after;
    }
    // The file's table as a fresh open reads it is the manager's.
    files->ReleaseMovieFile(path);
    QVector<KVTag> reread;
    files->GetHighlights(path, reread);
    Check(SameTags(reread, tags), "the manager's highlights and the file's differ");
    files->ReleaseMovieFile(path);
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::Mp4TableInput)
