/*
 * Pins the numeric codes of the media file types and checks how a type is told from a mode name, a
 * stored number or a file name. Qt Test runs a test once per row of the table filled by the _data
 * slot of the same name. Input that matches no type is expected to give 9, the code of MFTInvalid,
 * rather than an error.
 */
#include "MediaFileType.h"

#include <QtTest>

using namespace Varnesk;

class TestMediaFileType : public QObject
{
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
    void fromModeName_data();
    void fromModeName();
    void fromStoredCode_data();
    void fromStoredCode();
    void seriesFromFileName_data();
    void seriesFromFileName();
};

void TestMediaFileType::codes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("series");
    QTest::newRow("video") << int(MFTVideo) << 0 << true << false;
    QTest::newRow("slow motion") << int(MFTSlowMotion) << 1 << true << false;
    QTest::newRow("time lapse") << int(MFTTimeLapse) << 2 << true << false;
    QTest::newRow("cinematic") << int(MFTTimeCinema) << 3 << true << false;
    // Loop and photo answer false to both questions, so a type that is not a video is not thereby
    // a series.
    QTest::newRow("loop") << int(MFTLoop) << 4 << false << false;
    QTest::newRow("photo") << int(MFTPhoto) << 5 << false << false;
    QTest::newRow("burst") << int(MFTPhotoBurst) << 6 << false << true;
    QTest::newRow("continuous") << int(MFTPhotoContinuous) << 7 << false << true;
    QTest::newRow("night lapse") << int(MFTNightLapse) << 8 << true << false;
    QTest::newRow("invalid") << int(MFTInvalid) << 9 << false << false;
}

void TestMediaFileType::codes()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(bool, video);
    QFETCH(bool, series);
    // The enumerator is compared with a literal, so inserting or reordering enumerators fails here
    // even if the rest of the code still agrees with itself.
    QCOMPARE(type, code);
    QCOMPARE(IsVideoType(MediaFileType(type)), video);
    QCOMPARE(IsPhotoSeriesType(MediaFileType(type)), series);
}

void TestMediaFileType::fromModeName_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("code");
    QTest::newRow("normal") << "normal" << 0;
    QTest::newRow("slow_motion") << "slow_motion" << 1;
    QTest::newRow("time_lapse") << "time_lapse" << 2;
    QTest::newRow("cinematic") << "cinematic" << 3;
    QTest::newRow("night_lapse is 8, not 4") << "night_lapse" << 8;
    // The name gives 9 although MFTLoop exists as 4 and a stored 4 is accepted below.
    QTest::newRow("loop is never built") << "loop" << 9;
    QTest::newRow("other case") << "Normal" << 9;
    QTest::newRow("empty") << "" << 9;
}

void TestMediaFileType::fromModeName()
{
    QFETCH(QString, mode);
    QFETCH(int, code);
    QCOMPARE(int(MediaFileTypeFromModeName(mode)), code);
}

void TestMediaFileType::fromStoredCode_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("code");
    QTest::newRow("loop is accepted") << 4 << 4;
    QTest::newRow("night lapse") << 8 << 8;
    QTest::newRow("invalid") << 9 << 9;
    // Together with the row for 10 this covers both sides of the range 0 to 9; outside it the
    // number becomes 9 instead of being cast as it is.
    QTest::newRow("negative") << -1 << 9;
    QTest::newRow("too large") << 10 << 9;
}

void TestMediaFileType::fromStoredCode()
{
    QFETCH(int, stored);
    QFETCH(int, code);
    QCOMPARE(int(MediaFileTypeFromCode(stored)), code);
}

void TestMediaFileType::seriesFromFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("burst") << "I0010001.JPG" << 6;
    QTest::newRow("continuous") << "C0010001.JPG" << 7;
    QTest::newRow("video") << "M0010001.MP4" << 9;
    // The prefix is case sensitive: "C0010001.JPG" gives 7, the same name with a small c gives 9.
    QTest::newRow("lower case") << "c0010001.JPG" << 9;
}

void TestMediaFileType::seriesFromFileName()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QCOMPARE(int(PhotoSeriesTypeFromFileName(name)), code);
}

QTEST_APPLESS_MAIN(TestMediaFileType)
#include "tst_mediafiletype.moc"
