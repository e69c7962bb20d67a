/*
 * Checks a 1024-byte tag record and the fixed-size table that keeps such records by slot. The
 * table tests fill slots through AddTag or hand Load a raw byte image, then change the table and
 * compare lookups, counts and saved bytes. A refused operation is judged by its return value, by
 * the logged message and by the table's bytes staying the same, so a LogCapture has to exist
 * before the refused call. No table is shared between tests.
 */
#include "KVTag.h"
#include "KVTagsManager.h"
#include "LogCapture.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// Passing true gives the record a fresh id, so two calls with the same times still make two
// different tags. The range is not checked: MakeTag(5, 5) yields a record with an id but no
// length, and some tests depend on that.
KVTag MakeTag(float start, float end, quint16 type = HTManual)
{
    KVTag tag(true);
    tag.type = type;
    tag.start = start;
    tag.end = end;
    tag.time = start;
    return tag;
}

// A table with in-use records in slots 0, 1 and 2.
void FillThree(KVTagsManager& tags, KVTag* records)
{
    // The caller's array keeps the records so that tests can look them up by uuid later; i = 2
    // gives a tag from 2.0 to 3.0. A failing QVERIFY returns from this helper only, and the
    // calling test runs on with the failure recorded.
    for (int i = 0; i < 3; ++i) {
        records[i] = MakeTag(float(i), float(i) + 1.0f);
        QVERIFY(tags.AddTag(records[i]));
    }
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot with the rows of the slot
// that has the same name plus _data.
class TestKVTags : public QObject
{
    Q_OBJECT
private slots:
    void newTagsHaveFreshIdsAndZeroBytes();
    void recordLayoutIsLittleEndianAtFixedOffsets();
    void colours_data();
    void colours();
    void deletedSlotIsReusedFirst();
    void recordWithoutLengthKeepsItsSlotAndBytes();
    void fullTableRefusesAdd();
    void refusals_data();
    void refusals();
    void updateReplacesWholeRecord();
    void travelsThroughVariant();
};

void TestKVTags::newTagsHaveFreshIdsAndZeroBytes()
{
    // With false the id stays null, and a null id makes the record free.
    const KVTag empty(false);
    QUuid id;
    empty.UniqueId(id);
    QVERIFY(id.isNull());
    QVERIFY(empty.IsFree());
    QVERIFY(!empty.IsInUse());

    const KVTag a(true);
    const KVTag b(true);
    QUuid idA, idB;
    a.UniqueId(idA);
    b.UniqueId(idB);
    QVERIFY(!idA.isNull());
    QVERIFY(idA != idB);
    // The id fills the first 16 bytes, which leaves 1024 - 16 = 1008. Comparing raw memory instead
    // of members also catches reserved bytes that were left uninitialised and would end up in a
    // saved table.
    const QByteArray tailA(reinterpret_cast<const char*>(&a) + 16, 1008);
    QCOMPARE(tailA, QByteArray(1008, '\0'));
}

void TestKVTags::recordLayoutIsLittleEndianAtFixedOffsets()
{
    KVTag tag(true);
    tag.type = HTMaxGForce;
    tag.time = 1.5f;
    tag.start = 1.0f;
    tag.end = 2.0f;
    const uchar* bytes = reinterpret_cast<const uchar*>(&tag);
    // The two-byte type at offset 16 puts the floats at 18, 22 and 26. These are not multiples of
    // four, so the struct must stay packed; natural alignment would move the first float to 20.
    QCOMPARE(bytes[16], uchar(10));
    QCOMPARE(bytes[17], uchar(0));
    // 1.5f is 0x3FC00000, 1.0f 0x3F800000, 2.0f 0x40000000; low byte first.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes + 18), 4), QByteArray::fromHex("0000c03f"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes + 22), 4), QByteArray::fromHex("0000803f"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes + 26), 4), QByteArray::fromHex("00000040"));
    QUuid id;
    tag.UniqueId(id);
    // toRfc4122 returns the id with its high bytes first, so the id is stored in that order
    // although the numbers after it are low byte first.
    QCOMPARE(id.toRfc4122(), QByteArray(reinterpret_cast<const char*>(bytes), 16));
}

void TestKVTags::colours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QString>("colour");
    QTest::newRow("manual") << 2 << false << "#bdd731";
    QTest::newRow("manual pressed") << 2 << true << "#9db12d";
    QTest::newRow("unnamed 1 like manual") << 1 << false << "#bdd731";
    QTest::newRow("max speed") << 4 << false << "#7300bd";
    QTest::newRow("max g-force pressed") << 10 << true << "#07879d";
    QTest::newRow("zero is invalid") << 0 << false << "";
    QTest::newRow("eleven is invalid") << 11 << true << "";
}

void TestKVTags::colours()
{
    QFETCH(int, type);
    QFETCH(bool, pressed);
    QFETCH(QString, colour);
    const QColor result = KVTag::GetHighlightColour(HighlightType(type), pressed);
    // Validity has its own check because QColor::name() returns "#000000" for an invalid colour,
    // which could pass for a real black.
    if (colour.isEmpty())
        QVERIFY(!result.isValid());
    else
        QCOMPARE(result.name(), colour);
}

void TestKVTags::deletedSlotIsReusedFirst()
{
    KVTagsManager tags;
    KVTag records[3];
    FillThree(tags, records);
    // Deleting empties slot 1 without moving its neighbours, which is why records[2] is still
    // found at index 2 further down.
    QVERIFY(tags.DeleteTag(records[1].uuid));
    QCOMPARE(tags.GetCount(), 2);
    KVTag out;
    // The cast selects the lookup by slot number; GetTag called with a uuid searches by id.
    QVERIFY(!tags.GetTag(ushort(1), &out));

    const KVTag added = MakeTag(7.0f, 8.0f);
    QVERIFY(tags.AddTag(added));
    QCOMPARE(tags.GetTagIndex(added.uuid), 1);
    QCOMPARE(tags.GetTagIndex(records[2].uuid), 2);
    QCOMPARE(tags.GetCount(), 3);
}

void TestKVTags::recordWithoutLengthKeepsItsSlotAndBytes()
{
    // Slot 0 holds an id with start == end, as a camera may write it.
    std::vector<KVTag> table(KV_MAX_HIHGLIGHTS_COUNT);
    // A record with an id but no length is neither in use nor free. It is missing from the count
    // and from lookups, yet AddTag must pass over it and take slot 1.
    KVTag stale = MakeTag(5.0f, 5.0f);
    // A recognisable fill shows that Load and Save carry the reserved bytes through unchanged.
    std::memset(stale.reserved, 0xAB, sizeof(stale.reserved));
    table[0] = stale;

    KVTagsManager tags;
    // Load receives a pointer and no length, so the buffer behind it has to span the whole table.
    tags.Load(reinterpret_cast<const uchar*>(table.data()));
    QCOMPARE(tags.GetCount(), 0);
    KVTag out;
    QVERIFY(!tags.GetTag(ushort(0), &out));
    QCOMPARE(tags.GetTagIndex(stale.uuid), -1);

    const KVTag added = MakeTag(1.0f, 2.0f);
    QVERIFY(tags.AddTag(added));
    QCOMPARE(tags.GetTagIndex(added.uuid), 1);

    QByteArray saved(int(KVTagsManager::KTableSize), '\0');
    tags.Save(reinterpret_cast<uchar*>(saved.data()));
    QCOMPARE(saved.left(1024), QByteArray(reinterpret_cast<const char*>(&stale), 1024));
}

void TestKVTags::fullTableRefusesAdd()
{
    // Every id is non-zero, though only half of the records are in use.
    KVTagsManager tags;
    std::vector<KVTag> table(KV_MAX_HIHGLIGHTS_COUNT);
    for (int slot = 0; slot < KV_MAX_HIHGLIGHTS_COUNT; ++slot)
        table[slot] = MakeTag(1.0f, slot % 2 ? 1.0f : 2.0f);
    // Even slots run from 1.0 to 2.0 and count as in use, odd slots have no length: 128 of 256.
    // Because a slot is free by its id and not by its length, the add below finds no room.
    tags.Load(reinterpret_cast<const uchar*>(table.data()));
    QCOMPARE(tags.GetCount(), 128);

    LogCapture log;
    QVERIFY(!tags.AddTag(MakeTag(0.0f, 1.0f)));
    QVERIFY(log.Contains("Maximum nuber of highlights reached!"));
}

void TestKVTags::refusals_data()
{
    // The operation text selects a branch in refusals(), so a new row needs a branch of the same
    // name there.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");
    QTest::newRow("add without length") << "add-empty" << "Highlight is not properly defined!";
    QTest::newRow("add with null id") << "add-null-id" << "Highlight is not properly defined!";
    QTest::newRow("add existing id") << "add-duplicate" << "Highlight with given id already exists!";
    QTest::newRow("update changes id") << "update-other-id" << "Highlight id cannot be changed!";
    QTest::newRow("update unknown id") << "update-unknown" << "Highlight with given id not found!";
    QTest::newRow("update to negative length") << "update-negative" << "Highlight is not properly defined!";
    QTest::newRow("delete unknown id") << "delete-unknown" << "Highlight with given id not found!";
    QTest::newRow("lookup of null id") << "lookup-null" << "Input tag id cannot be null!";
    QTest::newRow("get into null pointer") << "get-null-out" << "Tag pointer cannot be null!";
}

void TestKVTags::refusals()
{
    QFETCH(QString, operation);
    QFETCH(QString, message);
    KVTagsManager tags;
    KVTag records[3];
    FillThree(tags, records);
    QByteArray before(int(KVTagsManager::KTableSize), '\0');
    tags.Save(reinterpret_cast<uchar*>(before.data()));

    LogCapture log;
    // Starting from true makes a row whose operation matches no branch fail at the check below
    // instead of passing unnoticed.
    bool result = true;
    const KVTag stranger = MakeTag(1.0f, 2.0f);
    if (operation == "add-empty") {
        result = tags.AddTag(MakeTag(3.0f, 3.0f));
    } else if (operation == "add-null-id") {
        // The length from 0.0 to 1.0 is valid, so the null id is the only ground for refusal.
        KVTag tag(false);
        tag.end = 1.0f;
        result = tags.AddTag(tag);
    } else if (operation == "add-duplicate") {
        result = tags.AddTag(records[0]);
    } else if (operation == "update-other-id") {
        // Both ids are in the table; the record may still not change its id.
        result = tags.UpdateTag(records[0].uuid, records[1]);
    } else if (operation == "update-unknown") {
        result = tags.UpdateTag(stranger.uuid, stranger);
    } else if (operation == "update-negative") {
        KVTag tag = records[0];
        tag.end = tag.start - 1.0f;
        result = tags.UpdateTag(tag.uuid, tag);
    } else if (operation == "delete-unknown") {
        result = tags.DeleteTag(stranger.uuid);
    } else if (operation == "lookup-null") {
        const uchar zero[16] = {};
        // A failed lookup gives a negative index, turned here into false like the other refusals.
        result = tags.GetTagIndex(zero) >= 0;
    } else if (operation == "get-null-out") {
        result = tags.GetTag(records[0].uuid, nullptr);
    }
    QVERIFY(!result);
    QVERIFY2(log.Contains(message), qPrintable(log.Text()));
    QByteArray after(int(KVTagsManager::KTableSize), '\0');
    tags.Save(reinterpret_cast<uchar*>(after.data()));
    QCOMPARE(after, before);
}

void TestKVTags::updateReplacesWholeRecord()
{
    KVTagsManager tags;
    KVTag records[3];
    FillThree(tags, records);
    // The copy keeps the uuid, which UpdateTag requires to equal the id it is given.
    KVTag changed = records[1];
    changed.start = 10.0f;
    changed.end = 12.5f;
    std::memset(changed.reserved, 0x5A, sizeof(changed.reserved));
    QVERIFY(tags.UpdateTag(records[1].uuid, changed));

    KVTag out;
    QVERIFY(tags.GetTag(ushort(1), &out));
    // Comparing all 1024 bytes includes the reserved ones, which a member-by-member update would
    // miss.
    QCOMPARE(std::memcmp(&out, &changed, sizeof(KVTag)), 0);
    // Slots run from 0 to 255, so 256 is the first number past the table.
    QVERIFY(!tags.GetTag(ushort(256), &out));
}

void TestKVTags::travelsThroughVariant()
{
    QCOMPARE(QMetaType::type("KVTag"), KVTag::RegisterMetaType());
    const KVTag tag = MakeTag(1.0f, 2.0f);
    const QVariant variant = QVariant::fromValue(tag);
    const KVTag back = variant.value<KVTag>();
    QCOMPARE(std::memcmp(&back, &tag, sizeof(KVTag)), 0);
}

// No application object is created, so tests added here cannot count on an event loop.
QTEST_APPLESS_MAIN(TestKVTags)
#include "tst_kvtags.moc"
