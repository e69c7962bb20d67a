/*
 * Checks the helpers for camera file names, label text, numbers, images, fonts, style sheets,
 * folders and style properties against fixed results. Tables in the _data functions feed the tests
 * of the same name, and tests on files build their own trees in a QTemporaryDir, which is deleted
 * when it goes out of scope. Expected font sizes rest on the DPI that initTestCase() checks before
 * the other tests run. PolishCounter takes the place of a widget's style to show when a property
 * change restyles it.
 */
#include "CameraFileName.h"
#include "FileUtils.h"
#include "FontUtils.h"
#include "Logger.h"
#include "StyleProperty.h"
#include "Utils.h"
#include "WidgetUtils.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QBuffer>
#include <QLabel>
#include <QProxyStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Varnesk;

namespace {

// Returns false when the file can't be opened or fewer bytes were accepted than given, so callers
// wrap it in QVERIFY. The file is closed when the local QFile goes out of scope.
bool MakeFile(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Counts style re-polishes of a widget.
class PolishCounter : public QProxyStyle
{
public:
    // Runs on from the widget's first polish, so a test sets it to zero before the part it
    // measures.
    int polishes = 0;
    using QProxyStyle::polish;
    // Counts and then lets the base style do the work. Without the using line above, this override
    // would hide the polish overloads for palettes and applications.
    void polish(QWidget* widget) override
    {
        ++polishes;
        QProxyStyle::polish(widget);
    }
};

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sessionInfo_data();
    void sessionInfo();
    void cameraNameKinds_data();
    void cameraNameKinds();
    void labelTextAndLists();
    void mathAndImages();
    void topWidgetAndCursor();
    void scalingFactorFollowsLogicalDpi();
    void scaleCss_data();
    void scaleCss();
    void fontsAndCssSizes();
    void scaleWidgetTree();
    void isDirEmpty_data();
    void isDirEmpty();
    void removeDirNonRecursive();
    void removeDirRecursive();
    void removeFileGrantsOwnerAccessOnly();
    void plainSuffix_data();
    void plainSuffix();
    void stylePropertyRepolishesOnChangeOnly();
};

// A failure here stops the run before the first test, so a wrong DPI shows up once and not as a
// series of wrong sizes.
void TestUtils::initTestCase()
{
    // The test runs with 96 logical DPI (QT_FONT_DPI): the factor is 72 / 96 = 0.75.
    QCOMPARE(QApplication::desktop()->logicalDpiY(), 96);
}

// A session name is a capital M, three digits for the session and four for the order: M0010023
// splits into "001" and "0023". The suffix doesn't matter here, not even a second one, and may be
// missing.
void TestUtils::sessionInfo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("order");
    QTest::newRow("camera name") << "/media/KV_CAM/DCIM/100KVCAM/M0010023.MP4" << true << "001" << "0023";
    QTest::newRow("lower-case m") << "/x/m0010023.MP4" << false << "" << "";
    QTest::newRow("short session") << "/x/M001023.MP4" << false << "" << "";
    QTest::newRow("long order") << "/x/M00100234.MP4" << false << "" << "";
    QTest::newRow("extra suffix") << "/x/M0010023.MP4.part" << true << "001" << "0023";
    QTest::newRow("no extension") << "M9990001" << true << "999" << "0001";
    QTest::newRow("other digits") << QString::fromUtf8("M\u0661\u0662\u06630023") << false << "" << "";
}

// Only the names the camera writes: ASCII digits, a real dot before the suffix.
void TestUtils::cameraNameKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("single video") << "MOV_0042.MP4" << "video";
    QTest::newRow("session video") << "M0010042.MP4" << "video";
    QTest::newRow("photo") << "IMG_0042.JPG" << "photo";
    QTest::newRow("burst") << "I0010042.JPG" << "burst";
    QTest::newRow("continuous") << "C0010042.JPG" << "continuous";
    QTest::newRow("video, no dot") << "MOV_0042xMP4" << "";
    QTest::newRow("photo, no dot") << "IMG_0042-JPG" << "";
    QTest::newRow("burst, no dot") << "I0010042_JPG" << "";
    QTest::newRow("video, other digits") << QString::fromUtf8("MOV_\u0660\u0660\u0664\u0662.MP4") << "";
    // Three full-width digits followed by 0042; the shape is right but the digits aren't ASCII.
    QTest::newRow("burst, other digits") << QString::fromUtf8("I\uFF10\uFF10\uFF110042.JPG") << "";
    // In a regular expression $ also matches just before a final line break, so a pattern that
    // ends in it would accept this name and the next.
    QTest::newRow("continuous, new line after the suffix") << "C9910001.JPG\n" << "";
    QTest::newRow("video, new line after the suffix") << "M0010042.MP4\n" << "";
}

// Every name goes through all four checks, so a row also shows that the other kinds refuse it. An
// empty kind means that none of them may accept the name.
void TestUtils::cameraNameKinds()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(CameraFileName::IsVideoName(name), kind == "video");
    QCOMPARE(CameraFileName::IsPhotoName(name), kind == "photo");
    QCOMPARE(CameraFileName::IsSeriesName(name, CameraFileName::KBurstSeriesLetter), kind == "burst");
    QCOMPARE(CameraFileName::IsSeriesName(name, CameraFileName::KContinuousSeriesLetter), kind == "continuous");
    // The counter is the last four digits, without the session or series number before them:
    // M0010042.MP4 gives 42, not 10042. Refused names are not asked for one.
    if (!kind.isEmpty())
        QCOMPARE(CameraFileName::Counter(name), 42);
}

void TestUtils::sessionInfo()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QString, session);
    QFETCH(QString, order);
    // The old values show that a failed split clears both outputs: the failing rows expect empty
    // strings, not "stale".
    QString sessionId = "stale";
    QString orderId = "stale";
    QCOMPARE(CameraFileName::SplitSessionName(path, sessionId, orderId), ok);
    QCOMPARE(sessionId, session);
    QCOMPARE(orderId, order);
}

void TestUtils::labelTextAndLists()
{
    QLabel label;
    WidgetUtils::SetLabelText(&label, "a\nb", 120);
    QCOMPARE(label.text(), QString("<p style=\"line-height:120%\">a<br>b</p>"));
    // A null label is accepted and ignored; the call passes by returning.
    WidgetUtils::SetLabelText(nullptr, "ignored", 100);

    QList<int> values = {3, -1, 12};
    QCOMPARE(Utils::IntListToString(values), QString("3,-1,12"));
    QList<int> empty;
    // QCOMPARE takes a null and an empty QString as equal, so this fixes that there is no text,
    // not which of the two comes back.
    QCOMPARE(Utils::IntListToString(empty), QString());
}

void TestUtils::mathAndImages()
{
    QVERIFY(Utils::Math::IsNormal(1.5));
    // Zero is finite but not normal, and the same holds for the denormal number on the next line.
    QVERIFY(!Utils::Math::IsNormal(0.0));
    QVERIFY(!Utils::Math::IsNormal(std::numeric_limits<double>::denorm_min()));
    QVERIFY(Utils::Math::IsNaN(std::nan("")));
    QVERIFY(Utils::Math::IsInf(-std::numeric_limits<double>::infinity()));
    QVERIFY(!Utils::Math::IsFinite(std::numeric_limits<double>::infinity()));
    QVERIFY(Utils::Math::IsFinite(0.0));

    const QImage image = Utils::CreateImage(4, 3, Qt::red);
    QCOMPARE(image.size(), QSize(4, 3));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // Column 3, row 2 is the last pixel of a 4 x 3 image, so the fill has reached the far corner.
    QCOMPARE(image.pixelColor(3, 2), QColor(Qt::red));
}

void TestUtils::topWidgetAndCursor()
{
    QWidget top;
    QWidget* middle = new QWidget(&top);
    QWidget* leaf = new QWidget(middle);
    // Two steps up from the leaf. A widget without a parent is its own top widget, as the next
    // line checks.
    QCOMPARE(WidgetUtils::GetTopWidget(leaf), &top);
    QCOMPARE(WidgetUtils::GetTopWidget(&top), &top);

    QSharedPointer<QBuffer> buffer(new QBuffer);
    Logger logger(buffer.staticCast<QIODevice>(), nullptr);
    Logger::_global = &logger;
    // For the value 3 the expected outcome is a logged assertion and a plain arrow, so the failed
    // assertion must not end the program.
    const QCursor cursor = Utils::GetKVCursor(static_cast<Utils::KVCursorType>(3));
    // Reset before the checks, because a failing QCOMPARE returns at once and would leave the
    // global pointing at a local logger that is gone.
    Logger::_global = nullptr;
    QCOMPARE(cursor.shape(), Qt::ArrowCursor);
    QVERIFY(QString::fromUtf8(buffer->data()).contains("Assertion 'false' failed"));
}

void TestUtils::scalingFactorFollowsLogicalDpi()
{
    QCOMPARE(FontUtils::GetLogicalScalingFactor(), 0.75);
}

// With the factor 0.75, 14px becomes 10.5px and 9pt becomes 6.75pt, while the unit stays as
// written. Other lengths such as margin keep their value.
void TestUtils::scaleCss_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("scaled");
    QTest::addColumn<bool>("changed");
    QTest::newRow("px and pt") << "font-size: 14px; margin: 2px; font-size:9pt"
                               << "font-size: 10.5px; margin: 2px; font-size:6.75pt" << true;
    // A size without a unit is scaled as well, 20 x 0.75 = 15, and gets no unit added.
    QTest::newRow("no unit") << "QLabel { font-size: 20 }" << "QLabel { font-size: 15 }" << true;
    QTest::newRow("no font size") << "margin: 2px; color: red" << "margin: 2px; color: red" << false;
    QTest::newRow("upper case is not matched") << "FONT-SIZE: 14px" << "FONT-SIZE: 14px" << false;
}

void TestUtils::scaleCss()
{
    QFETCH(QString, css);
    QFETCH(QString, scaled);
    QFETCH(bool, changed);
    // Rewrites css in place and returns whether it changed, so the text is compared after the
    // call.
    QCOMPARE(FontUtils::ScaleCssFontSizes(css), changed);
    QCOMPARE(css, scaled);
}

void TestUtils::fontsAndCssSizes()
{
    // 13 x 0.75 = 9.75, and 16 x 0.75 = 12, which is written without decimals.
    QCOMPARE(FontUtils::FontSizeToCssString(13), QString("9.75pt"));
    QCOMPARE(FontUtils::FontSizeToCssString(16), QString("12pt"));
    const QFont font = FontUtils::GetDefaultFont(Font::Bold, 14);
    QCOMPARE(font.pointSize(), 10);  // 10.5 truncated
    QCOMPARE(font.family(), QString("MontserratBold"));
    // The type value 7 falls back to the regular family.
    QCOMPARE(FontUtils::GetDefaultFont(static_cast<Font::Type>(7), Font::Size24).family(),
             QString("MontserratRegular"));
    // A family passed in wins over the one that belongs to the type.
    QCOMPARE(FontUtils::GetDefaultFont(Font::Light, Font::Size24, "Other").family(), QString("Other"));
}

// The walk must reach children and take each sheet once: 20px becomes 15px on the top widget and
// 12pt becomes 9pt on its child. The innermost label has no sheet and must not get one.
void TestUtils::scaleWidgetTree()
{
    QWidget top;
    top.setStyleSheet("font-size: 20px;");
    QLabel* child = new QLabel(&top);
    child->setStyleSheet("font-size: 12pt;");
    QLabel* plain = new QLabel(child);
    FontUtils::ScaleWidgetCssFontSizes(&top);
    QCOMPARE(top.styleSheet(), QString("font-size: 15px;"));
    QCOMPARE(child->styleSheet(), QString("font-size: 9pt;"));
    QCOMPARE(plain->styleSheet(), QString());
    FontUtils::ScaleWidgetCssFontSizes(nullptr);
}

// The rows set the rule for "empty": .DS_Store doesn't count and neither does a folder named Logs,
// but another file does, hidden or without a suffix too. A folder with a dot in its name, such as
// clip.bundle, counts as content.
void TestUtils::isDirEmpty_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<bool>("empty");
    QTest::newRow("nothing") << QStringList() << QStringList() << true;
    QTest::newRow("only .DS_Store") << QStringList{".DS_Store"} << QStringList() << true;
    QTest::newRow("only a sub-folder Logs") << QStringList() << QStringList{"Logs"} << true;
    QTest::newRow("a video") << QStringList{"a.mp4"} << QStringList() << false;
    QTest::newRow(".DS_Store and a photo") << QStringList{".DS_Store", "a.jpg"} << QStringList() << false;
    QTest::newRow("a file without a dot") << QStringList{"README"} << QStringList() << false;
    QTest::newRow("a hidden file") << QStringList{".hidden"} << QStringList() << false;
    QTest::newRow("a folder with a dot") << QStringList() << QStringList{"clip.bundle"} << false;
}

void TestUtils::isDirEmpty()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(bool, empty);
    // A new folder for every row, so files of one row can't show up in the next.
    QTemporaryDir dir;
    for (const QString& name : files)
        QVERIFY(MakeFile(dir.filePath(name)));
    for (const QString& name : folders)
        QVERIFY(QDir(dir.path()).mkdir(name));
    QCOMPARE(FileUtils::IsDirEmpty(QDir(dir.path())), empty);
    // A folder that doesn't exist counts as empty.
    QVERIFY(FileUtils::IsDirEmpty(QDir(dir.filePath("missing"))));
}

void TestUtils::removeDirNonRecursive()
{
    QTemporaryDir dir;
    const QString files = dir.filePath("files");
    QVERIFY(QDir().mkpath(files));
    QVERIFY(MakeFile(files + "/a.mp4"));
    QVERIFY(MakeFile(files + "/.hidden"));
    // Without recursion the files, hidden ones included, and then the folder itself are removed.
    QVERIFY(FileUtils::RemoveNonEmptyDir(files, false));
    QVERIFY(!QFileInfo::exists(files));

    // Folders are listed first, so a sub-folder fails the call before any file goes.
    const QString nested = dir.filePath("nested");
    QVERIFY(QDir().mkpath(nested + "/sub"));
    QVERIFY(MakeFile(nested + "/a.mp4"));
    QVERIFY(!FileUtils::RemoveNonEmptyDir(nested, false));
    QVERIFY(QFileInfo::exists(nested + "/a.mp4"));
    QVERIFY(QFileInfo::exists(nested + "/sub"));

    // A folder that is already gone counts as removed.
    QVERIFY(FileUtils::RemoveNonEmptyDir(dir.filePath("does-not-exist"), false));
}

void TestUtils::removeDirRecursive()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(MakeFile(outside.filePath("keep.txt")));
    const QString root = dir.filePath("tree");
    // The file lies two levels down, and a folder can be deleted only once it is empty, so the
    // removal has to work from the inside out.
    QVERIFY(QDir().mkpath(root + "/a/b"));
    QVERIFY(MakeFile(root + "/a/b/c.bin"));
    QVERIFY(MakeFile(root + "/top.txt"));
    // A link to a folder outside is removed as a link; its target is left alone.
    QVERIFY(QFile::link(outside.path(), root + "/link"));
    QVERIFY(FileUtils::RemoveNonEmptyDir(root, true));
    QVERIFY(!QFileInfo::exists(root));
    QVERIFY(QFileInfo::exists(outside.filePath("keep.txt")));
}

void TestUtils::removeFileGrantsOwnerAccessOnly()
{
    QTemporaryDir dir;
    // A folder cannot be removed as a file: both attempts fail, and the retry gave
    // only its owner more access.
    const QString folder = dir.filePath("folder");
    QVERIFY(QDir().mkpath(folder));
    // 0510 gives the owner read and search access and the group search access.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0510) == 0);
    QVERIFY(!FileUtils::RemoveFile(folder));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
    // The retry adds owner write access, 0510 | 0200 = 0710, and leaves the bits for the group and
    // others as they were. The mask 07777 cuts off the file type that st_mode also holds.
    QCOMPARE(int(info.st_mode & 07777), 0710);

    // The target of a link is never touched; the link itself goes.
    QVERIFY(MakeFile(dir.filePath("target")));
    // Read-only for its owner, so a change made through the link would show in the mode compared
    // at the end.
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("target")).constData(), 0400) == 0);
    QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("link")));
    QVERIFY(FileUtils::RemoveFile(dir.filePath("link")));
    QVERIFY(::stat(QFile::encodeName(dir.filePath("target")).constData(), &info) == 0);
    QCOMPARE(int(info.st_mode & 07777), 0400);
}

// Keeps the letters and digits of the last suffix, with their case: "o g$g*" loses the space, the
// $ and the * and leaves "ogg". When there is no suffix or nothing is left of it, the second
// argument, here "audio", is returned.
void TestUtils::plainSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << "/music/song.mp3" << "mp3";
    QTest::newRow("last suffix only") << "/music/song.tar.M4A" << "M4A";
    QTest::newRow("signs and spaces dropped") << "/music/a.o g$g*" << "ogg";
    // The escape ends after four hex digits, so the c is a letter of its own: f, l, ä, c becomes
    // "flc".
    QTest::newRow("non-ASCII letters dropped") << "/music/a.fl\u00e4c" << "flc";
    QTest::newRow("no suffix") << "/music/song" << "audio";
    QTest::newRow("nothing plain left") << "/music/song.$%&" << "audio";
}

void TestUtils::plainSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QCOMPARE(FileUtils::PlainSuffix(path, "audio"), suffix);
}

void TestUtils::stylePropertyRepolishesOnChangeOnly()
{
    PolishCounter counter;  // outlives the widget that uses it
    QWidget widget;
    widget.setStyle(&counter);
    // Forces the first polish now, so that it isn't counted as the effect of a property change.
    widget.ensurePolished();
    counter.polishes = 0;

    StyleProperty(&widget).Set("checked", QString("true"));
    // The count is kept and compared later, since one change may polish more than once; the test
    // asks for at least one.
    const int afterFirst = counter.polishes;
    QVERIFY(afterFirst >= 1);
    // Setting the value it already has must not restyle the widget.
    StyleProperty(&widget).Set("checked", QString("true"));
    QCOMPARE(counter.polishes, afterFirst);
    QCOMPARE(widget.property("checked").toString(), QString("true"));

    // A false on a property that was not set changes nothing: no polish, and the property still
    // doesn't exist.
    StyleProperty(&widget).Set("hover", false);
    QCOMPARE(counter.polishes, afterFirst);
    QVERIFY(!widget.property("hover").isValid());
    StyleProperty(&widget).Set("hover", true);
    QVERIFY(widget.property("hover").toBool());
    QVERIFY(counter.polishes > afterFirst);
    const int afterHover = counter.polishes;
    // False removes the property instead of storing false, hence the isValid() check. As it was
    // true before, this is a change and restyles the widget.
    StyleProperty(&widget).Set("hover", false);
    QVERIFY(!widget.property("hover").isValid());
    QVERIFY(counter.polishes > afterHover);
}

// Creates a QApplication first, which the widgets, fonts and the desktop's DPI need.
QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
