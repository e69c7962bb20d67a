/*
 * Tests Camera and VersionInfo as values in memory, with no device, database or file involved.
 * Most checks are tables: a _data slot fills the rows and the slot of the same name runs once for
 * each, fetching the columns by name. The slots share no state and build their own cameras, so
 * their order does not matter. What matters most for users of Camera is that copies share one
 * record, and that comparison looks at the whole disk's name alone.
 */
#include "Camera.h"
#include "VersionInfo.h"

#include <QVariant>
#include <QtTest>

using Varnesk::Camera;
using Varnesk::VersionInfo;

namespace {

// The casts wrap silently, so a major of 256 would become 0; callers have to stay within 255, 255
// and 65535.
VersionInfo Version(int major, int minor, int build)
{
    VersionInfo version;
    version.major = quint8(major);
    version.minor = quint8(minor);
    version.build = quint16(build);
    return version;
}

} // namespace

class TestCamera : public QObject
{
    Q_OBJECT
private slots:
    void versionText_data();
    void versionText();
    void versionParsing_data();
    void versionParsing();
    void versionOrdering_data();
    void versionOrdering();
    void copiesShareOneRecord();
    void identityIsTheWholeDisk();
    void displayName_data();
    void displayName();
    void fileSystemKind_data();
    void fileSystemKind();
    void logText();
    void informationFilePaths();
    void travelsAsMetaType();
    void pathOnVolume_data();
    void pathOnVolume();
};

void TestCamera::versionText_data()
{
    QTest::addColumn<VersionInfo>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero-filled") << VersionInfo() << "0.0.0";
    QTest::newRow("no leading zeros") << Version(1, 2, 345) << "1.2.345";
    QTest::newRow("largest") << Version(255, 255, 65535) << "255.255.65535";
}

void TestCamera::versionText()
{
    QFETCH(VersionInfo, version);
    QFETCH(QString, text);
    QCOMPARE(version.ToString(), text);
}

// Valid text has exactly three decimal parts, within 0-255, 0-255 and 0-65535. In the failing rows
// the parsed column stays empty, as versionParsing does not use it.
void TestCamera::versionParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("parsed");
    QTest::newRow("plain") << "1.2.3" << true << "1.2.3";
    QTest::newRow("largest") << "255.255.65535" << true << "255.255.65535";
    QTest::newRow("leading zeros") << "01.02.0003" << true << "1.2.3";
    QTest::newRow("two parts") << "1.2" << false << "";
    QTest::newRow("four parts") << "1.2.3.4" << false << "";
    QTest::newRow("empty middle part") << "1..3" << false << "";
    // One above the limit would wrap to 0 if the value were narrowed before its range is checked.
    QTest::newRow("major 256") << "256.0.0" << false << "";
    QTest::newRow("minor 256") << "0.256.0" << false << "";
    QTest::newRow("build 65536") << "1.2.65536" << false << "";
    // Twenty nines do not fit into 64 bits either, so here the number conversion itself has to
    // report failure.
    QTest::newRow("build of many digits") << "1.2.99999999999999999999" << false << "";
    QTest::newRow("letters") << "1.2.x" << false << "";
    QTest::newRow("empty") << "" << false << "";
    // Qt's signed number conversion accepts a minus and leading blanks, so this row and the next
    // need a stricter check than that.
    QTest::newRow("sign") << "1.-2.3" << false << "";
    QTest::newRow("blank") << "1. 2.3" << false << "";
}

void TestCamera::versionParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, parsed);
    // A recognizable start value shows that failed parsing leaves the target alone. "1.2.65536"
    // goes wrong only at its last part, so major and minor must not have been written by then.
    VersionInfo target = Version(9, 8, 7);
    QCOMPARE(VersionInfo::FromString(text, target), ok);
    QCOMPARE(target.ToString(), ok ? parsed : QString("9.8.7"));
}

// The order column is the sign of the comparison: -1 when left is lower, 0 when equal, 1 when left
// is higher.
void TestCamera::versionOrdering_data()
{
    QTest::addColumn<VersionInfo>("left");
    QTest::addColumn<VersionInfo>("right");
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << Version(1, 2, 3) << Version(1, 2, 3) << 0;
    QTest::newRow("build decides") << Version(1, 2, 3) << Version(1, 2, 4) << -1;
    // The largest build must not outweigh one step of minor; this also holds for the packed value.
    QTest::newRow("minor before build") << Version(1, 3, 0) << Version(1, 2, 65535) << 1;
    QTest::newRow("major before all") << Version(1, 255, 65535) << Version(2, 0, 0) << -1;
    QTest::newRow("unknown is lowest") << VersionInfo() << Version(0, 0, 1) << -1;
}

void TestCamera::versionOrdering()
{
    QFETCH(VersionInfo, left);
    QFETCH(VersionInfo, right);
    QFETCH(int, order);
    QCOMPARE(left == right, order == 0);
    QCOMPARE(left != right, order != 0);
    QCOMPARE(left < right, order < 0);
    QCOMPARE(left > right, order > 0);
    QCOMPARE(left <= right, order <= 0);
    QCOMPARE(left >= right, order >= 0);
    // The packed value must be smaller exactly when the left version is lower, so that numbers can
    // stand in for versions when sorting.
    QCOMPARE(left.GetPackedValue() < right.GetPackedValue(), order < 0);
}

// A Camera is a handle: copying or assigning it shares the record, and a change through one holder
// shows in all the others. Code that needs an independent snapshot cannot get it by copying.
void TestCamera::copiesShareOneRecord()
{
    Camera original;
    original.setVolumePath("/media/card");
    Camera copy(original);
    Camera assigned;
    assigned = original;

    copy.setVolumePath("/media/KV_CAM");
    copy.setVolumeName("KV_CAM");
    copy.SetSerialNumber("SN42");
    copy.setFirmwareVersion(Version(3, 1, 7));
    copy.setVolumeDiskBSDName("sdc1");

    // The list copies both cameras once more, and these copies must show the values written
    // through copy as well.
    for (const Camera& holder : {original, assigned}) {
        QCOMPARE(holder.getVolumePath(), QString("/media/KV_CAM"));
        QCOMPARE(holder.getVolumeName(), QString("KV_CAM"));
        QCOMPARE(holder.GetSerialNumber(), QString("SN42"));
        QCOMPARE(holder.getFirmwareVersion().ToString(), QString("3.1.7"));
        QCOMPARE(holder.getVolumeDiskBSDName(), QString("sdc1"));
    }

    // Self-assignment and assignment of a sharing copy keep the record.
    assigned = copy;
    // Through the reference this becomes a self-assignment, which would lose the record if the old
    // one were released before the new one is taken. The vendor set afterwards and read from
    // assigned shows that both still share it.
    const Camera& self = original;
    original = self;
    original.setVendor("Maker");
    QCOMPARE(assigned.getVendor(), QString("Maker"));

    // Only a new camera has a record of its own.
    const Camera fresh;
    QVERIFY(fresh.getVolumePath().isEmpty());
    // "Not set" differs from FileSystemOther, which is the result for an empty description in
    // fileSystemKind.
    QCOMPARE(fresh.getDiskFileSystemFormat(), Camera::FileSystemNotSet);
    QCOMPARE(fresh.getType(), Camera::UnknownCameraType);
    QCOMPARE(fresh.getFirmwareVersion().ToString(), QString("0.0.0"));
}

// Two partitions of one disk, sdb1 and sdb2, count as the same camera although volume, path and
// serial number differ. Anything that searches or sorts cameras by these operators therefore works
// per disk.
void TestCamera::identityIsTheWholeDisk()
{
    Camera first;
    first.setWholeDiskBSDName("sdb");
    first.setVolumeDiskBSDName("sdb1");
    first.setVolumePath("/media/a");
    first.SetSerialNumber("A");
    Camera second;
    second.setWholeDiskBSDName("sdb");
    second.setVolumeDiskBSDName("sdb2");
    second.setVolumePath("/media/b");
    second.SetSerialNumber("B");
    QVERIFY(first == second);
    QVERIFY(!(first != second));
    QVERIFY(first <= second && first >= second && !(first < second));

    Camera third;
    third.setWholeDiskBSDName("sdc");
    QVERIFY(first != third);
    QVERIFY(first < third && third > first && first <= third && third >= first);
    // The mount point is the whole disk's name, not the folder where the volume is mounted; that
    // is the volume path.
    QCOMPARE(third.getMountPoint(), QString("sdc"));
}

// Only an empty name is replaced by the default. "NO NAME", the usual label of an unnamed FAT
// volume, is passed on unchanged.
void TestCamera::displayName_data()
{
    QTest::addColumn<QString>("volumeName");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("unnamed") << "" << "KV_CAM";
    QTest::newRow("NO NAME is shown as it is") << "NO NAME" << "NO NAME";
    QTest::newRow("named") << "HOLIDAY" << "HOLIDAY";
}

void TestCamera::displayName()
{
    QFETCH(QString, volumeName);
    QFETCH(QString, displayName);
    Camera camera;
    camera.setVolumeName(volumeName);
    QCOMPARE(camera.getDisplayName(), displayName);
}

// The kind is found by searching the description regardless of case, so extra text around it does
// no harm. ExFAT has to win when both names occur, as in "FAT32 or EXFAT". The kind travels as
// int, so the enum needs no meta type for the table.
void TestCamera::fileSystemKind_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("kind");
    QTest::newRow("ExFAT") << "ExFAT" << int(Camera::FileSystemExFat);
    QTest::newRow("exfat lower case") << "exfat" << int(Camera::FileSystemExFat);
    QTest::newRow("ExFAT wins over FAT32") << "FAT32 or EXFAT" << int(Camera::FileSystemExFat);
    QTest::newRow("FAT32") << "FAT32" << int(Camera::FileSystemFat32);
    QTest::newRow("fat32 in a longer text") << "MS-DOS (fat32)" << int(Camera::FileSystemFat32);
    QTest::newRow("FAT16") << "FAT16" << int(Camera::FileSystemOther);
    QTest::newRow("ext4") << "ext4" << int(Camera::FileSystemOther);
    QTest::newRow("empty") << "" << int(Camera::FileSystemOther);
}

// The setter that takes a description must agree with the static function.
void TestCamera::fileSystemKind()
{
    QFETCH(QString, description);
    QFETCH(int, kind);
    QCOMPARE(int(Camera::toFileSystemFormat(description)), kind);
    Camera camera;
    camera.setDiskFileSystemFormat(description);
    QCOMPARE(int(camera.getDiskFileSystemFormat()), kind);
}

// The text is compared to the letter, double spaces included. Setting the type changes the name at
// its start, from "Korvane camera" to "Korvane Brevanta".
void TestCamera::logText()
{
    Camera camera;
    camera.setFirmwareVersion(Version(1, 2, 3));
    camera.SetSerialNumber("SN1");
    camera.setWholeDiskBSDName("sdb");
    camera.setVolumePath("/media/KV_CAM");
    QCOMPARE(camera.ToString(),
             QString("Korvane camera - firmware version 1.2.3;  Serial number SN1; Mount point: sdb;  "
                     "Volume path: /media/KV_CAM"));
    camera.setType(Camera::BrevantaCameraType);
    QVERIFY(camera.ToString().startsWith("Korvane Brevanta - firmware version 1.2.3; "));
}

void TestCamera::informationFilePaths()
{
    Camera camera;
    camera.setVolumePath("/media/KV_CAM");
    // The static path is relative to the volume; the absolute one puts the volume path and a
    // single slash in front.
    QCOMPARE(Camera::GetSettingsFilePath(), QString("MISC/caminfo.conf"));
    QCOMPARE(camera.GetSettingsFileAbsolutePath(), QString("/media/KV_CAM/MISC/caminfo.conf"));
    QCOMPARE(camera.GetProductId(), QString("8000"));
}

void TestCamera::travelsAsMetaType()
{
    // The type must also be found by its name without the namespace, since lookups by text depend
    // on the exact spelling.
    QCOMPARE(QMetaType::type("Camera"), qMetaTypeId<Camera>());
    QCOMPARE(Camera::RegisterMetaType(), qMetaTypeId<Camera>());
    Camera camera;
    const QVariant value = QVariant::fromValue(camera);
    // The name is set after the variant was made and still shows up in it: the variant holds a
    // sharing copy, not a snapshot.
    camera.setVolumeName("KV_CAM");
    QCOMPARE(value.value<Camera>().getVolumeName(), QString("KV_CAM"));
}

void TestCamera::pathOnVolume_data()
{
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("onVolume");
    QTest::newRow("file on the card") << "/media/KV_CAM" << "/media/KV_CAM/DCIM/100KVCAM/MOV_0001.MP4" << true;
    QTest::newRow("the volume itself") << "/media/KV_CAM" << "/media/KV_CAM" << true;
    QTest::newRow("volume with a trailing slash") << "/media/KV_CAM/" << "/media/KV_CAM/a.MP4" << true;
    // "/media/KV_CAM2/a.MP4" begins with "/media/KV_CAM", so a bare prefix test would accept it;
    // the match has to end at a slash or at the end of the path.
    QTest::newRow("second card with a number") << "/media/KV_CAM" << "/media/KV_CAM2/a.MP4" << false;
    QTest::newRow("longer name") << "/media/KV_CAM" << "/media/KV_CAM_old/a.MP4" << false;
    QTest::newRow("other volume") << "/media/KV_CAM" << "/home/user/a.MP4" << false;
    QTest::newRow("case differs") << "/media/KV_CAM" << "/media/kv_cam/a.MP4" << false;
    // An empty text is a prefix of every path, so a camera without a volume path would otherwise
    // claim all files.
    QTest::newRow("empty volume") << "" << "/media/KV_CAM/a.MP4" << false;
    // The root already ends in a slash; adding another would look for "//" and miss "/a.MP4".
    QTest::newRow("root volume") << "/" << "/a.MP4" << true;
}

void TestCamera::pathOnVolume()
{
    QFETCH(QString, volume);
    QFETCH(QString, file);
    QFETCH(bool, onVolume);
    QCOMPARE(Camera::IsPathOnVolume(volume, file), onVolume);
}

// No application object is created, so a test added here cannot rely on an event loop or
// applicationDirPath.
QTEST_APPLESS_MAIN(TestCamera)
#include "tst_camera.moc"
