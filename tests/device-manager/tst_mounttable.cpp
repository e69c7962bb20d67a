/*
 * Feeds mount table text in the layout of Linux's mountinfo to MountTable::Parse and checks the
 * entries that come back, then checks the names BlockDevice::Describe gives to file systems.
 * Methods ending in _data fill a table, and Qt Test runs the method of the same name once for each
 * row. The input is literal text, so no device or mount is needed.
 */
#include "BlockDevice.h"
#include "MountTable.h"

#include <QtTest>

using Varnesk::BlockDevice;
using Varnesk::MountEntry;
using Varnesk::MountTable;

class TestMountTable : public QObject
{
    Q_OBJECT
private slots:
    void parsesEntries();
    void skipsDamagedLines_data();
    void skipsDamagedLines();
    void describesFileSystems_data();
    void describesFileSystems();
};

void TestMountTable::parsesEntries()
{
    // The lines carry zero, two and zero optional fields before the lone "-", so the fields after
    // it can be found only by looking for the separator, not by counting from the left.
    const QByteArray text =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
        "46 28 0:40 / /media/KV\\040CAM\\134x rw,nosuid,nodev shared:7 master:2 - fuseblk /dev/loop0 "
        "rw,user_id=0,allow_other\n"
        "47 28 8:17 /DCIM /srv/bound rw - vfat /dev/sdb1 rw,fmask=0022\n";
    const QList<MountEntry> entries = MountTable::Parse(text);
    QCOMPARE(entries.size(), 3);

    const MountEntry& card = entries.at(1);
    QCOMPARE(card.mountId, 46);
    QCOMPARE(card.device, QString("0:40"));
    QCOMPARE(card.root, QString("/"));
    // The kernel writes a space as \040 and a backslash as \134, both octal, so "KV\040CAM\134x"
    // has to come back as "KV CAM\x".
    QCOMPARE(card.mountPoint, QString("/media/KV CAM\\x"));
    QCOMPARE(card.mountOptions, (QStringList{"rw", "nosuid", "nodev"}));
    QCOMPARE(card.fileSystemType, QString("fuseblk"));
    QCOMPARE(card.source, QString("/dev/loop0"));
    QCOMPARE(card.superOptions, (QStringList{"rw", "user_id=0", "allow_other"}));

    QCOMPARE(entries.at(0).device, QString("254:0"));
    QCOMPARE(entries.at(2).root, QString("/DCIM"));
    QCOMPARE(entries.at(2).superOptions, (QStringList{"rw", "fmask=0022"}));
}

void TestMountTable::skipsDamagedLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("no separator") << QByteArray("28 1 254:0 / / rw ext4 /dev/vda rw");
    QTest::newRow("nothing after the separator") << QByteArray("28 1 254:0 / / rw - ext4");
    QTest::newRow("id not a number") << QByteArray("x 1 254:0 / / rw - ext4 /dev/vda rw");
    // Here the separator and all that follows it are in order; only the part in front is too
    // short.
    QTest::newRow("too few fields") << QByteArray("28 1 - ext4 /dev/vda rw");
}

void TestMountTable::skipsDamagedLines()
{
    QFETCH(QByteArray, line);
    // The good line comes second, so a size of 1 shows both that the damaged line was dropped and
    // that parsing went on after it.
    const QList<MountEntry> entries = MountTable::Parse(line + "\n29 1 8:1 / /mnt rw - vfat /dev/sdb1 rw\n");
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().mountPoint, QString("/mnt"));
}

void TestMountTable::describesFileSystems_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("description");
    QTest::newRow("exfat") << "exfat" << "1.0" << "ExFAT";
    QTest::newRow("FAT32") << "vfat" << "FAT32" << "FAT32";
    QTest::newRow("FAT16") << "vfat" << "FAT16" << "FAT16";
    // Without a version the description falls back to the bare family name.
    QTest::newRow("FAT of unknown size") << "vfat" << "" << "FAT";
    QTest::newRow("other") << "ext4" << "1.0" << "ext4";
}

void TestMountTable::describesFileSystems()
{
    QFETCH(QString, type);
    QFETCH(QString, version);
    QFETCH(QString, description);
    QCOMPARE(BlockDevice::Describe(type, version), description);
}

QTEST_APPLESS_MAIN(TestMountTable)
#include "tst_mounttable.moc"
