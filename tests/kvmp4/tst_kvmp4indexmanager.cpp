/*
 * Tests the MP4 index on small movies put together box by box, many of them damaged on purpose. A
 * test builds the bytes, WriteMovie stores them in a temporary folder, and a KVMp4IndexManager
 * opens the path; its answers are compared with the bytes that went in. Refusals are checked
 * twice, by the return value and by the message that LogCapture collects, so a refusal for the
 * wrong reason fails. Two orders of calls run through the tests: Initialize has to succeed before
 * anything is read, and the highlight table has to be read before it can be written.
 */
#include "KVMoviHeader.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "KVTrackHeader.h"
#include "LogCapture.h"
#include "MuxerUtils.h"
#include "SyntheticMovie.h"
#include "TestTime.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

using namespace Synthetic;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

namespace {

// Not null, because IsKVFile answers false for a file whose id is null.
const QUuid KFileId("{5d0c8a52-3f6e-4b71-9a2c-0e4d7b1f6a93}");

// The boxes of a usual moov: 2000 units at 1000 per second, so two seconds, with one video and one
// audio trak. The maker atoms go into udta, either wrapped in KVMD or directly.
QList<Mp4Box> BasicMoov(const QList<QByteArray>& makerAtoms, bool inKVMD = true)
{
    return {Mvhd(3786912000u, 1000, 2000), Trak("vide", Tables(), 1), Trak("soun", Tables(), 2),
            Udta(makerAtoms, inKVMD)};
}

// Builds a KVAD atom: a version word, from version 2 on an entry count with 8 bytes per entry,
// then the payload size and the payload. The declared entries and payloadSize are independent of
// the bytes really stored, tableBytes and payloadBytes, so a row can declare more than the atom
// holds. A negative tableBytes stores the table at its declared size: 3 entries give 24 bytes.
QByteArray SensorAtom(quint32 version, quint32 entries, quint32 payloadSize, int payloadBytes, int tableBytes = -1)
{
    QByteArray payload = BigEndian32(version);
    if (version >= 2) {
        payload += BigEndian32(entries);
        const int bytes = tableBytes < 0 ? int(8 * entries) : tableBytes;
        // The words count up from 1, so a table that is shifted or read in the wrong byte order
        // shows in the comparison.
        for (int i = 0; i < bytes / 4; ++i)
            payload += BigEndian32(quint32(i + 1));
    }
    payload += BigEndian32(payloadSize);
    QByteArray body(payloadBytes, '\0');
    // Steps of 7 repeat only after 256 bytes, so a payload of 100 bytes copied from the wrong
    // offset does not match.
    for (int i = 0; i < payloadBytes; ++i)
        body[i] = char(i * 7);
    return Atom("KVAD", payload + body);
}

// The file's words are big-endian, but the buffer the manager returns holds them in the machine's
// own order. memcpy reads the word at any alignment.
quint32 HostWord(const uchar* data, int offset)
{
    quint32 value;
    std::memcpy(&value, data + offset, 4);
    return value;
}

// Reads the file with Unbuffered access and records the size of every read request.
class RecordingFile : public QFile
{
public:
    using QFile::QFile;
    // The sizes asked for, in order, not the number of bytes that came back.
    QList<qint64> requests;

protected:
    // QFile's reads end in this virtual function. Without Unbuffered, QIODevice would ask for
    // blocks of its own size here and the list would not show the caller's requests.
    qint64 readData(char* data, qint64 maxSize) override
    {
        requests << maxSize;
        return QFile::readData(data, maxSize);
    }
};

} // namespace

class TestKVMp4IndexManager : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void indexFailures_data();
    void indexFailures();
    void openModes();
    void movieHeader();
    void movieHeaderRefusals();
    void trackHandlers();
    void withoutUserData();
    void makerAtomsFoundInBothPlacements_data();
    void makerAtomsFoundInBothPlacements();
    void highlightTable_data();
    void highlightTable();
    void writeChangesOnlyTheTable();
    void writeRefusals_data();
    void writeRefusals();
    void sensorData_data();
    void sensorData();
    void fileIdAndVideoData();
    void readBufferInOneRequest();
    void sharedTableBytes();
    void changedFileIsNotCurrent();

private:
    QString WriteMovie(const QByteArray& bytes, const QString& name = "movie.mp4");
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestKVMp4IndexManager::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// An empty path stands for a failed write, and a manager cannot open that. Calling it again with
// the same name writes the same file again, which changedFileIsNotCurrent relies on.
QString TestKVMp4IndexManager::WriteMovie(const QByteArray& bytes, const QString& name)
{
    const QString path = m_dir->filePath(name);
    if (!Write(path, bytes))
        return QString();
    return path;
}

// Each row is a file the box walk must refuse, with part of the message expected. Where the walk
// runs out of room for another header, the size in the message is that of the last box it read.
void TestKVMp4IndexManager::indexFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray moov = Mp4Box::Container("moov", BasicMoov({})).Serialize();
    QTest::newRow("empty file") << QByteArray() << "Invalid atom size: 0";
    // By the MP4 standard a size of 1 says that a 64-bit size follows the type. The index does not
    // read such boxes and refuses the file, even with a whole moov behind.
    QTest::newRow("64-bit mdat") << Ftyp() + BigEndian32(1) + "mdat" + QByteArray(16, '\0') + moov
                                 << "Invalid atom size: 1";
    // A box size counts its own 8-byte header, so 4 is impossible, and a walk that accepted it
    // would land inside the header.
    QTest::newRow("size below header") << Ftyp() + BigEndian32(4) + "free" << "Invalid atom size: 4";
    // 48 is the mdat box itself, 8 bytes of header and 40 of data; the file ends right after it.
    QTest::newRow("no moov before the end") << Ftyp() + Atom("mdat", QByteArray(40, 'x')) << "Invalid atom size: 48";
    QTest::newRow("box runs past the file") << Ftyp() + BigEndian32(4096) + "mdat" + QByteArray(100, 'x') + moov
                                            << "runs past its parent's end";
    // 0xFFFFFFF8 at offset 16 wraps a 32-bit sum to 8: it must not send the walk back.
    QTest::newRow("size that wraps 32 bits") << Ftyp() + BigEndian32(0xFFFFFFF8u) + "mdat" + moov
                                             << "runs past its parent's end";
    // This moov is 8 + 108 + 8 = 124 bytes: its header, the mvhd and just the header of a trak
    // that claims 400.
    QByteArray childPastMoov = Ftyp() + BigEndian32(8 + 108 + 8) + "moov" + Mvhd(0, 1000, 1).Serialize()
        + BigEndian32(400) + "trak" + QByteArray(300, '\0');
    QTest::newRow("moov child past moov") << childPastMoov << "runs past its parent's end";
    // Only 4 bytes are left in moov after the mvhd, too few for a header, so the message names the
    // mvhd's 108.
    QTest::newRow("header cut inside moov") << Ftyp() + BigEndian32(8 + 108 + 4) + "moov"
            + Mvhd(0, 1000, 1).Serialize() + QByteArray(4, '\0')
                                            << "Invalid atom size: 108";
}

void TestKVMp4IndexManager::indexFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = WriteMovie(bytes);
    LogCapture log;
    KVMp4IndexManager index(path, "r");
    QVERIFY(!index.Initialize());
    QVERIFY2(log.Contains(message), qPrintable(log.Text()));
    QVERIFY(log.Contains("GetOffsets failed for " + path));
    // A manager whose Initialize failed can still be called; its readers must refuse and say why.
    uchar* buffer = nullptr;
    uint length = 0;
    QVERIFY(!index.GetHighlights(&buffer, &length));
    QVERIFY(log.Contains("Not initialized."));
}

// Only "r" and "r+" are accepted as modes in these tests.
void TestKVMp4IndexManager::openModes()
{
    const QString path = WriteMovie(File(BasicMoov({})));
    {
        LogCapture log;
        KVMp4IndexManager index(path, "w");
        QVERIFY(!index.Initialize());
        QVERIFY(log.Contains("Invalid file open mode for: " + path));
    }
    {
        // "r+" opens existing files only; it never creates one.
        const QString missing = m_dir->filePath("missing.mp4");
        LogCapture log;
        KVMp4IndexManager index(missing, "r+");
        QVERIFY(!index.Initialize());
        QVERIFY(log.Contains("Unable to open file " + missing));
        QVERIFY(!QFile::exists(missing));
    }
    // Opening the same file again also shows that the refused "w" did not truncate it, as that
    // mode does in fopen.
    KVMp4IndexManager index(path, "r+");
    QVERIFY(index.Initialize());
}

void TestKVMp4IndexManager::movieHeader()
{
    const QString path = WriteMovie(File({Mvhd(0, 90000, 2700000, 7), Trak("vide", Tables())}));
    KVMp4IndexManager index(path, "r");
    QVERIFY(index.Initialize());
    KVMoviHeader* header = index.GetMovieHeader();
    QVERIFY(header);
    // The header is parsed once and kept: a second call returns the same object, which the caller
    // does not delete.
    QCOMPARE(index.GetMovieHeader(), header);
    // MP4 times count from 1904 and Unix time from 1970, which are 2082844800 seconds apart. A
    // stored 0 therefore comes out negative, and the modification time lies 60 seconds after it.
    QCOMPARE(header->GetCreationTime(), qint64(-2082844800));
    QCOMPARE(header->GetModificationTime(), qint64(60 - 2082844800LL));
    QCOMPARE(header->GetTimeScale(), 90000u);
    QCOMPARE(header->GetDurationTimeUnits(), 2700000u);
    // 2700000 units at 90000 per second are 30 seconds, given in milliseconds.
    QCOMPARE(header->GetDuration(), 30000u);
    QCOMPARE(header->GetNextTrackId(), 7u);
    // The file stores rate and volume as fixed-point numbers; the getters give the whole part.
    QCOMPARE(header->GetRate(), 1u);
    QCOMPARE(header->GetVolume(), ushort(1));

    KVTrackHeader* video = index.GetVideoTrackHeader();
    QVERIFY(video);
    QCOMPARE(video->GetWidth(), 160u);
    QCOMPARE(video->GetHeight(), 90u);
    QCOMPARE(video->GetTrackId(), 1u);
    QVERIFY(!index.GetAudioTrackHeader());
}

// A bad or absent mvhd does not fail Initialize. It shows only when the header is asked for, so
// the rest of such a file can still be read.
void TestKVMp4IndexManager::movieHeaderRefusals()
{
    {
        // 120 bytes is the size of a version 1 mvhd, whose 64-bit times make it 12 bytes longer
        // than the 108 that are accepted.
        const QString path = WriteMovie(File({Mvhd(0, 1000, 1, 2, 120), Trak("vide", Tables())}), "v1.mp4");
        LogCapture log;
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        QVERIFY(!index.GetMovieHeader());
        QVERIFY(log.Contains("Wrong mvhd size"));
    }
    {
        // With a time scale of 0 the duration cannot be divided out: the header is still returned,
        // and the duration is reported as 0 with a message.
        const QString path = WriteMovie(File({Mvhd(0, 0, 1000), Trak("vide", Tables())}), "scale0.mp4");
        LogCapture log;
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        QVERIFY(index.GetMovieHeader());
        QCOMPARE(index.GetMovieHeader()->GetDuration(), 0u);
        QVERIFY(log.Contains("Time Scale is not valid."));
    }
    {
        const QString path = WriteMovie(File({Trak("vide", Tables())}), "nomvhd.mp4");
        LogCapture log;
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        QVERIFY(!index.GetMovieHeader());
        QVERIFY(log.Contains("Movie header does not exist."));
    }
    KVMoviHeader invalid;
    LogCapture log;
    QCOMPARE(invalid.GetTimeScale(), 0u);
    QVERIFY(log.Contains("Not valid."));
    // The failed assertion is logged and the call returns false; the process goes on, which is why
    // the test can look at the object afterwards.
    QVERIFY(!invalid.SetData(nullptr, KVMoviHeader::KDataLength));
    QVERIFY2(log.Contains("Assertion 'buffer' failed"), qPrintable(log.Text()));
    QVERIFY(log.Contains("Movie header is not valid."));
    QVERIFY(!invalid.IsValid());
}

void TestKVMp4IndexManager::trackHandlers()
{
    // A timecode trak is left out; of two video traks the later one counts.
    const QString path = WriteMovie(
        File({Mvhd(0, 1000, 1), Trak("vide", Tables(), 1), Trak("tmcd", Tables(), 2), Trak("vide", Tables(), 3)}));
    LogCapture log;
    KVMp4IndexManager index(path, "r");
    QVERIFY(index.Initialize());
    // The handler type is printed as hex: 74 6d 63 64 are the letters tmcd.
    QVERIFY(log.Contains("Unknown track type 746d6364"));
    QVERIFY(index.GetVideoTrackHeader());
    QCOMPARE(index.GetVideoTrackHeader()->GetTrackId(), 3u);
}

void TestKVMp4IndexManager::withoutUserData()
{
    const QString path = WriteMovie(File({Mvhd(0, 1000, 1), Trak("vide", Tables())}));
    LogCapture log;
    KVMp4IndexManager index(path, "r+");
    QVERIFY(index.Initialize());
    uchar* buffer = nullptr;
    uint length = 0;
    QVERIFY(!index.GetHighlights(&buffer, &length));
    QVERIFY(!index.GetActionData(&buffer, &length));
    QVERIFY(!index.WriteHighlights());
    QVERIFY(!index.IsKVFile());
    // One each from GetHighlights, GetActionData and IsKVFile.
    QCOMPARE(log.Text().count("User data atom doesn't exist in the file"), 3);
    // No table was read, so the write is refused before any atom is looked for.
    QVERIFY(log.Contains("No highlight table read; not written"));
}

void TestKVMp4IndexManager::makerAtomsFoundInBothPlacements_data()
{
    QTest::addColumn<bool>("inKVMD");
    QTest::newRow("inside KVMD") << true;
    QTest::newRow("directly in udta") << false;
}

void TestKVMp4IndexManager::makerAtomsFoundInBothPlacements()
{
    QFETCH(bool, inKVMD);
    // The free atom comes first, so the search has to step over an atom it does not want.
    const QList<QByteArray> atoms = {Atom("free", QByteArray(12, '\0')), CameraMp4Fixture::FileIdAtom(KFileId),
                                     CameraMp4Fixture::HighlightAtom({}, 262144, 262144)};
    const QString path = WriteMovie(File(BasicMoov(atoms, inKVMD)));
    KVMp4IndexManager index(path, "r");
    QVERIFY(index.Initialize());
    QVERIFY(index.SeekToKVAtom(KVFourCC("KVID")));
    QVERIFY(index.SeekToKVAtom(KVFourCC("KVHL")));
    // The id lies before the highlight table, so this must not depend on where the last seek
    // ended.
    QVERIFY(index.IsKVFile());
    LogCapture log;
    QVERIFY(!index.SeekToKVAtom(KVFourCC("KVVD")));
    QVERIFY(log.Contains("mp4 file doesn't contain the atom type : " + path));
}

// length is what the atom's length word claims, storedBytes what the atom really holds. The
// largest table is 262144 bytes, and a shorter one is valid if the atom holds it.
void TestKVMp4IndexManager::highlightTable_data()
{
    QTest::addColumn<quint32>("version");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("storedBytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("whole table") << 0u << 262144u << 262144u << true << "";
    QTest::newRow("one record, rest zero") << 0u << 1024u << 1024u << true << "";
    QTest::newRow("empty table") << 0u << 0u << 0u << true << "";
    QTest::newRow("length above the table") << 0u << 262145u << 262145u << false << "Invalid highlights";
    QTest::newRow("length past the atom") << 0u << 4096u << 1024u << false << "does not fit its";
    QTest::newRow("future version") << 1u << 262144u << 262144u << false << "Ignore future HL atom versions";
}

void TestKVMp4IndexManager::highlightTable()
{
    QFETCH(quint32, version);
    QFETCH(quint32, length);
    QFETCH(quint32, storedBytes);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    // Records in slots 0 and 1: only slot 0 lies inside a 1024-byte table.
    const QList<CameraHighlight> highlights = CameraMp4Fixture::DefaultHighlights().mid(0, 2);
    const QByteArray atom = CameraMp4Fixture::HighlightAtom(highlights, length, storedBytes, version);
    const QString path = WriteMovie(File(BasicMoov({atom})));
    KVMp4IndexManager index(path, "r");
    QVERIFY(index.Initialize());
    LogCapture log;
    // Starts as a pointer that is not null, so the check after a refusal proves that the call
    // cleared it.
    uchar* buffer = reinterpret_cast<uchar*>(1);
    uint readLength = 0;
    QCOMPARE(index.GetHighlights(&buffer, &readLength), ok);
    if (!ok) {
        QVERIFY(!buffer);
        QVERIFY2(log.Contains(message), qPrintable(log.Text()));
        if (version != 0)
            QVERIFY(log.Contains("Assertion 'highlightsVersion == 0' failed"));
        return;
    }
    QCOMPARE(readLength, length);
    const QByteArray first(reinterpret_cast<const char*>(buffer), 1024);
    // The buffer has the size of a full table whatever the length word says, with zeros past the
    // stored length. A table of length 0 therefore still gives readable, empty records.
    QCOMPARE(first, length >= 1024 ? CameraMp4Fixture::HighlightRecord(highlights[0]) : QByteArray(1024, '\0'));
    const QByteArray second(reinterpret_cast<const char*>(buffer) + 1024, 1024);
    QCOMPARE(second, length > 1024 ? CameraMp4Fixture::HighlightRecord(highlights[1]) : QByteArray(1024, '\0'));
    // A loaded table is handed out again without reading the file: a change made to the
    // file by another writer is not seen.
    QFile other(path);
    QVERIFY(other.open(QIODevice::ReadWrite));
    const QByteArray bytes = other.readAll();
    // Finds the type, then skips type, version and length, 4 bytes each, to reach the first
    // record.
    QVERIFY(other.seek(bytes.indexOf("KVHL") + 12));
    other.write(QByteArray(1024, 'E'));
    other.close();
    uchar* again = nullptr;
    QVERIFY(index.GetHighlights(&again, &readLength));
    QCOMPARE(again, buffer);
    QCOMPARE(readLength, length);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(again), 1024), first);
}

void TestKVMp4IndexManager::writeChangesOnlyTheTable()
{
    // The length word says 1024, but the atom has room for the full table. That is what lets the
    // write grow the length without moving any other box.
    const QByteArray atom = CameraMp4Fixture::HighlightAtom(CameraMp4Fixture::DefaultHighlights(), 1024, 262144);
    const QByteArray original = File(BasicMoov({CameraMp4Fixture::FileIdAtom(KFileId), atom}));
    const QString path = WriteMovie(original);
    // indexOf finds the type, and the atom begins 4 bytes earlier with its size word. From that
    // start the version is at 8, the length at 12 and the records at 16.
    const int atomOffset = original.indexOf("KVHL") - 4;

    KVMp4IndexManager index(path, "r+");
    QVERIFY(index.Initialize());
    uchar* buffer = nullptr;
    uint length = 0;
    QVERIFY(index.GetHighlights(&buffer, &length));
    QCOMPARE(length, 1024u);
    // Byte 5000 lies past the 1024 bytes that were stored, so the test fails if only the old
    // length is written back.
    std::memset(buffer + 5000, 0x7E, 100);
    QVERIFY(index.WriteHighlights());

    const QByteArray written = ReadAll(path);
    QCOMPARE(written.size(), original.size());
    QCOMPARE(written.left(atomOffset + 12), original.left(atomOffset + 12)); // header and version word
    // 0x00040000 is 262144, the length of the full table, in place of the 1024 read before.
    QCOMPARE(written.mid(atomOffset + 12, 4), QByteArray::fromHex("00040000"));
    QByteArray expectedTable = QByteArray(reinterpret_cast<const char*>(buffer), 262144);
    QCOMPARE(written.mid(atomOffset + 16, 262144), expectedTable);
    QCOMPARE(written.mid(atomOffset + 16 + 262144), original.mid(atomOffset + 16 + 262144));

    // The manager reads its atoms from a copy of moov made at the start: a later read of
    // the same manager finds what it wrote, the new length word included.
    index.FreeHighlights();
    QByteArray again(262144, '\0');
    uint againLength = 0;
    // CopyHighlights fills a buffer of the caller's, which must have room for the full 262144
    // bytes.
    QVERIFY(index.CopyHighlights(reinterpret_cast<uchar*>(again.data()), &againLength));
    QCOMPARE(againLength, 262144u);
    QCOMPARE(again, expectedTable);
}

// Each row breaks one condition for a write: the mode, the room in the atom, or a table read
// beforehand.
void TestKVMp4IndexManager::writeRefusals_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<quint32>("storedBytes");
    QTest::addColumn<bool>("read"); // the table read before the write
    QTest::addColumn<QString>("message");
    QTest::newRow("read-only manager") << "r" << 262144u << true << "Manager not in edit mode!";
    QTest::newRow("atom shorter than the table") << "r+" << 1024u << true << "too short for the 262144-byte table";
    // Nothing to write back: writing would replace the stored highlights with an empty table.
    QTest::newRow("no table read") << "r+" << 262144u << false << "No highlight table read; not written";
}

void TestKVMp4IndexManager::writeRefusals()
{
    QFETCH(QString, mode);
    QFETCH(quint32, storedBytes);
    QFETCH(bool, read);
    QFETCH(QString, message);
    // A sensor atom follows the highlights: a write into a short KVHL would hit it.
    const QByteArray atom = CameraMp4Fixture::HighlightAtom(CameraMp4Fixture::DefaultHighlights(), storedBytes,
                                                            storedBytes);
    const QByteArray original = File(BasicMoov({atom, SensorAtom(0, 0, 100, 100)}));
    const QString path = WriteMovie(original);
    KVMp4IndexManager index(path, mode);
    QVERIFY(index.Initialize());
    if (read) {
        uchar* buffer = nullptr;
        uint length = 0;
        QVERIFY(index.GetHighlights(&buffer, &length));
        // Fills the whole table in memory, also where the atom stores only 1024 bytes. A write
        // that went through would visibly change the file.
        std::memset(buffer, 0x11, 262144);
    }
    LogCapture log;
    QVERIFY(!index.WriteHighlights());
    QVERIFY2(log.Contains(message), qPrintable(log.Text()));
    // The whole file is compared, so a refusal that came after the length word was written would
    // fail too.
    QCOMPARE(ReadAll(path), original);
}

// For an accepted atom, size is the length of the buffer returned: 12 bytes of words, 8 per entry
// and the payload. The refused rows break one size or word each, and the message tells which step
// stopped the read.
void TestKVMp4IndexManager::sensorData_data()
{
    QTest::addColumn<QByteArray>("atom");
    QTest::addColumn<int>("size"); // -1: refused
    QTest::addColumn<QString>("message");
    // 12 + 0 + 100 = 112. The atom of version 0 or 1 has no entry count, but the buffer has a word
    // for it all the same.
    QTest::newRow("version 0") << SensorAtom(0, 0, 100, 100) << 112 << "";
    QTest::newRow("version 1") << SensorAtom(1, 0, 100, 100) << 112 << "";
    // 12 + 8 * 3 + 100 = 136.
    QTest::newRow("version 2, three entries") << SensorAtom(2, 3, 100, 100) << 136 << "";
    QTest::newRow("version 2, empty") << SensorAtom(2, 0, 0, 0) << 12 << "";
    QTest::newRow("version 3") << SensorAtom(3, 0, 100, 100) << -1 << "Ignore future AD atom versions";
    QTest::newRow("payload past the atom") << SensorAtom(0, 0, 100, 50) << -1 << "does not fit its";
    QTest::newRow("huge payload size") << SensorAtom(1, 0, 0xFFFFFFF0u, 16) << -1 << "does not fit its";
    // A buffer of 12 + 8N + S bytes whose length would not fit the 32-bit length word.
    QTest::newRow("huge entry count") << SensorAtom(2, 0x20000000u, 8, 8, 16) << -1
                                      << "Failed to read action data size";
    // 12 + 8N + S would wrap to a small 32-bit number.
    QTest::newRow("sizes that wrap 32 bits") << SensorAtom(2, 0x1FFFFFFFu, 0x10u, 8, 16) << -1
                                             << "Failed to read action data size";
    // This table, 8 MiB, fits the 32-bit limit but not the atom, which holds 16 bytes of it.
    QTest::newRow("entry count past the atom") << SensorAtom(2, 0x100000u, 8, 8, 16) << -1
                                               << "Failed to seek past action data type description table";
    QTest::newRow("no version word") << Atom("KVAD", QByteArray()) << -1 << "Failed to read action data version";
    QTest::newRow("no size word") << Atom("KVAD", BigEndian32(0)) << -1 << "Failed to read action data size";
}

void TestKVMp4IndexManager::sensorData()
{
    QFETCH(QByteArray, atom);
    QFETCH(int, size);
    QFETCH(QString, message);
    // Another atom follows the sensor data, so there are bytes in the file behind a payload that
    // claims too much; the atom's end has to stop the read.
    const QString path = WriteMovie(File(BasicMoov({atom, CameraMp4Fixture::FileIdAtom(KFileId)})));
    KVMp4IndexManager index(path, "r");
    QVERIFY(index.Initialize());
    LogCapture log;
    uchar* buffer = nullptr;
    // Not 0, so the check after a refusal shows that the call reset it.
    uint bufferSize = 99;
    const bool ok = index.GetActionData(&buffer, &bufferSize);
    if (size < 0) {
        QVERIFY(!ok);
        QVERIFY(!buffer);
        QCOMPARE(bufferSize, 0u);
        QVERIFY2(log.Contains(message), qPrintable(log.Text()));
        return;
    }
    QVERIFY2(ok, qPrintable(log.Text()));
    QCOMPARE(int(bufferSize), size);
    // Byte 8 of the atom, after size and type, is the version; the entry count follows at 12, in
    // version 2 only.
    const quint32 version = VarneskTest::ReadBigEndian32(atom, 8);
    const quint32 entries = version == 2 ? VarneskTest::ReadBigEndian32(atom, 12) : 0;
    QCOMPARE(HostWord(buffer, 0), version);
    QCOMPARE(HostWord(buffer, 4), entries);
    for (quint32 i = 0; i < 2 * entries; ++i)
        QCOMPARE(HostWord(buffer, int(8 + 4 * i)), i + 1);
    // The payload follows three words and the table, and its size word lies just before it. With
    // three entries it starts at 12 + 24 = 36, and 136 - 36 leaves 100 bytes; with none it starts
    // at 12.
    const int payloadOffset = int(12 + 8 * entries);
    QCOMPARE(int(HostWord(buffer, payloadOffset - 4)), size - payloadOffset);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer) + payloadOffset, size - payloadOffset),
             atom.right(size - payloadOffset));
    // The buffer belongs to the caller. After a refusal the pointer is null and there is nothing
    // to free.
    delete[] buffer;
}

void TestKVMp4IndexManager::fileIdAndVideoData()
{
    {
        const QString path = WriteMovie(File(BasicMoov({CameraMp4Fixture::FileIdAtom(QUuid()),
                                                         CameraMp4Fixture::VideoDataAtom("slow_motion", 3)})),
                                        "nullid.mp4");
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        // Starts with a real id, so a null id afterwards must have come from the file.
        QUuid id = KFileId;
        QVERIFY(index.GetFileId(&id));
        QVERIFY(id.isNull());
        // Reading a null id succeeds, yet the file does not count as one of the camera's: the two
        // calls answer different questions.
        QVERIFY(!index.IsKVFile());
        VideoData data(true);
        QVERIFY(index.GetVideoData(data));
        QCOMPARE(data.ModeName(), QString("slow_motion"));
        // The record is 2176 bytes; mid(12) drops the atom's header and version word before the
        // comparison.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.Data()), 2176),
                 CameraMp4Fixture::VideoDataAtom("slow_motion", 3).mid(12));
    }
    {
        const QString path = WriteMovie(File(BasicMoov({Atom("KVID", BigEndian32(1) + QByteArray(16, 'i')),
                                                         Atom("KVVD", BigEndian32(2) + QByteArray(2176, 'v'))})),
                                        "future.mp4");
        LogCapture log;
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        QUuid id;
        QVERIFY(!index.GetFileId(&id));
        VideoData data;
        QVERIFY(!index.GetVideoData(data));
        QVERIFY(log.Contains("Ignore future ID atom versions"));
        QVERIFY(log.Contains("Assertion 'uuidVersion == 0' failed"));
        QVERIFY(log.Contains("Ignore future VD atom versions"));
    }
    {
        // Atoms cut short: the id and the record are not read past their atoms.
        const QString path = WriteMovie(File(BasicMoov({Atom("KVID", BigEndian32(0) + QByteArray(8, 'i')),
                                                         Atom("KVVD", BigEndian32(0) + QByteArray(100, 'v')),
                                                         CameraMp4Fixture::HighlightAtom({}, 262144, 262144)})),
                                        "short.mp4");
        LogCapture log;
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        QUuid id;
        QVERIFY(!index.GetFileId(&id));
        VideoData data;
        QVERIFY(!index.GetVideoData(data));
        QVERIFY(log.Contains("Unable to read file id"));
        QVERIFY(log.Contains("Unable to read video data from file"));
    }
}

void TestKVMp4IndexManager::readBufferInOneRequest()
{
    // Plain bytes and no boxes: ReadBuffer works on an open file and knows nothing of atoms.
    const QString path = WriteMovie(QByteArray(3000, 'r'), "raw.bin");
    RecordingFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QByteArray buffer(2500, '\0');
    QVERIFY(ReadBuffer(file, reinterpret_cast<uchar*>(buffer.data()), 2500));
    // One request for the whole length: a table is read straight into its buffer.
    QCOMPARE(file.requests, (QList<qint64>{2500}));
    // A length of 0 succeeds without touching the file, so the list of requests does not grow.
    QVERIFY(ReadBuffer(file, reinterpret_cast<uchar*>(buffer.data()), 0));
    QCOMPARE(file.requests.size(), 1);

    LogCapture log;
    // From 1000 on, 2000 of the 3000 bytes are left. A short read counts as a failure, even though
    // part of the buffer may have been filled.
    QVERIFY(file.seek(1000));
    QVERIFY(!ReadBuffer(file, reinterpret_cast<uchar*>(buffer.data()), 2500));
    QVERIFY2(log.Contains("Read from file failed. Read 2000, expected 2500"), qPrintable(log.Text()));
}

// Makes a main without an application object, so the tests here cannot count on one. The
// definitions below belong to the same class and run as well.
QTEST_APPLESS_MAIN(TestKVMp4IndexManager)
void TestKVMp4IndexManager::sharedTableBytes()
{
    // Tables made from the index share its copy of the file's bytes: a change to one of them,
    // and the index's write of it, leave the others as they were, and a table made after the
    // write has the written records.
    const QByteArray atom = CameraMp4Fixture::HighlightAtom(CameraMp4Fixture::DefaultHighlights(), 262144, 262144);
    const QString path = WriteMovie(File(BasicMoov({CameraMp4Fixture::FileIdAtom(KFileId), atom})));
    KVMp4IndexManager index(path, "r+");
    QVERIFY(index.Initialize());
    KVTagsManager changed;
    KVTagsManager kept;
    QVERIFY(changed.Initialize(&index));
    QVERIFY(kept.Initialize(&index));
    QCOMPARE(changed.GetCount(), 3);
    const QByteArray firstId = CameraMp4Fixture::DefaultHighlights().first().id.toRfc4122();
    // The delete changes this table's own records only; kept still counts three, and so does a
    // table made from the index afterwards, since nothing was saved into it yet.
    QVERIFY(changed.DeleteTag(reinterpret_cast<const uchar*>(firstId.constData())));
    QCOMPARE(changed.GetCount(), 2);
    QCOMPARE(kept.GetCount(), 3);

    KVTagsManager beforeWrite;
    QVERIFY(beforeWrite.Initialize(&index));
    QCOMPARE(beforeWrite.GetCount(), 3);
    uchar* buffer = nullptr;
    uint length = 0;
    // The order matters: GetHighlights gives the index's buffer, Save puts the two remaining
    // records into it, and only then is there something new to write.
    QVERIFY(index.GetHighlights(&buffer, &length));
    changed.Save(buffer);
    QVERIFY(index.WriteHighlights());
    QCOMPARE(kept.GetCount(), 3);
    QCOMPARE(beforeWrite.GetCount(), 3);
    index.FreeHighlights();
    // FreeHighlights dropped the index's loaded table, so this one is built from the index's copy
    // of moov, which the write has to have kept up to date.
    KVTagsManager afterWrite;
    QVERIFY(afterWrite.Initialize(&index));
    QCOMPARE(afterWrite.GetCount(), 2);

    // A new manager reads the file itself, which shows that the delete reached the disk and not
    // just the first manager's copy.
    KVMp4IndexManager fresh(path, "r");
    KVTagsManager fromFile;
    QVERIFY(fresh.Initialize() && fromFile.Initialize(&fresh));
    QCOMPARE(fromFile.GetCount(), 2);
}

void TestKVMp4IndexManager::changedFileIsNotCurrent()
{
    // An index stands for its file while nothing touched it; not once the same bytes were
    // written again in place, another file was renamed over it, or it was removed. Each index
    // is made after the file's stamps have settled (a state younger than the clock's tick is
    // never taken for current).
    const QByteArray bytes = File(BasicMoov({CameraMp4Fixture::FileIdAtom(KFileId)}));
    const QString path = WriteMovie(bytes);
    // True once the file can be identified and its stamps are old enough to tell a later change.
    // Until then IsCurrent could answer false for an untouched file.
    auto settled = [&path]() {
        FileIdentity identity;
        return FileIdentity::OfPath(QFile::encodeName(path), &identity) && !identity.unsure;
    };
    using Change = std::function<void()>;
    // The order of the rows matters: the first two leave a file at path for the next round to
    // settle on, and the removal comes last.
    const QList<QPair<const char*, Change>> changes = {
        {"written in place", [&] { WriteMovie(bytes); }},
        {"renamed over", [&] {
             const QString other = WriteMovie(bytes, "other.mp4");
             // QFile::rename does not replace an existing file, so the old one is removed first.
             // The new file has the same bytes and the same path, so neither of these can give the
             // change away.
             QVERIFY(QFile::remove(path) && QFile::rename(other, path));
         }},
        {"removed", [&] { QVERIFY(QFile::remove(path)); }},
    };
    for (const auto& change : changes) {
        QTRY_VERIFY_WITH_TIMEOUT(settled(), VarneskTest::ScaledMs(10000));
        KVMp4IndexManager index(path, "r");
        QVERIFY(index.Initialize());
        QVERIFY2(index.IsCurrent(), change.first);
        // Asked twice, because the check itself must not alter the answer for an untouched file.
        QVERIFY2(index.IsCurrent(), change.first);
        change.second();
        QVERIFY2(!index.IsCurrent(), change.first);
    }
}

#include "tst_kvmp4indexmanager.moc"
