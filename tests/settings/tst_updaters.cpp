// The updaters of the program, of the camera firmware and of the GPS-fix data against a
// local HTTPS server with a test CA; the updaters are given a manager that sends the
// services' hosts to it. Cards are plain folders; temporary files go to a folder of the test.
#include "ApplicationUpdater.h"
#include "Camera.h"
#include "CommitEvents.h"
#include "EphemraUpdater.h"
#include "FileCommit.h"
#include "FirmwareUpdater.h"
#include "FuseFolder.h"
#include "JobGuard.h"
#include "LocalHttpsServer.h"
#include "LogCapture.h"
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "private/ApplicationUpdaterPrivate.h"
#include "private/FirmwareUpdaterPrivate.h"
#include "private/ManifestReader.h"
#include "private/UpdaterBase.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace Varnesk;
using VarneskTest::LocalHttpsServer;
using VarneskTest::ReadOnlyFolder;

namespace {

// Paths that begin with a slash are joined to this, so it ends without one.
const char* const kHost = "https://download.korvane.example";
const char* const kAppBase = "https://download.korvane.example/DesktopSoftware/KorvaneOstrelMorvel";
// This has to equal the path of kAppBase plus "/linux/KorvaneOstrelMorvel.xml". The updater builds
// its address from the base alone, and a reply set under another path would not be found. Relative
// package addresses resolve against this path's folder.
const char* const kAppManifestPath = "/DesktopSoftware/KorvaneOstrelMorvel/linux/KorvaneOstrelMorvel.xml";
const char* const kFirmwareManifestPath = "/Firmware/220D10EB/FirmwareVersionConfigV2.xml";
// The name carries its own version, with the minor number padded: 1.02.345 reads as 1.2.345. Tests
// that compare the stored file's version rely on both forms meaning the same.
const char* const kFirmwareName = "korvaneostrel_update_1.02.345_123456789.updt";

QByteArray RandomBytes(int size)
{
    // The array starts with undefined content; the loop below writes each byte before the function
    // returns.
    QByteArray bytes(size, Qt::Uninitialized);
    // bounded(256) excludes its upper end, so values run from 0 to 255 and zero bytes occur. A
    // transfer that treated the data as text would show up as a difference.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Gives lower-case hex. Tests that want a manifest with upper-case digits convert the result
// themselves and so check that the updaters compare without regard to case.
QString Hex(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

// Replaces what the file held before. A failed open and a short write both give false, so callers
// wrap this in QVERIFY. The file is closed on return and can then be read by its path.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The place depends on the organization and application names set in main, so this must not be
// used before them. init() deletes the whole folder before a test.
QString DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Builds the program's manifest from texts, without escaping, so values must hold no markup
// characters. A null major or build leaves its element out, while an empty string gives an empty
// element: QString() as build means no Build element, "" as sha256 means <SHA256></SHA256>.
// Numbers are passed as text so that rows can use values such as "-1" or "2x".
QByteArray AppManifest(const QString& major, const QString& minor, const QString& revision, const QString& build,
                       const QString& os, const QString& url, const QString& sha256)
{
    QString xml = "<?xml version=\"1.0\"?>\n<Update>";
    if (!major.isNull())
        xml += "<Major>" + major + "</Major>";
    xml += "<Minor>" + minor + "</Minor><Revision>" + revision + "</Revision>";
    if (!build.isNull())
        xml += "<Build>" + build + "</Build>";
    xml += "<os>" + os + "</os><url>" + url + "</url><SHA256>" + sha256 + "</SHA256></Update>\n";
    return xml.toUtf8();
}

// Splits "1.2.345" at the dots into Major 1, Minor 2 and Revision 345. A part that is not there
// becomes an empty element, since value() returns an empty string past the end. An empty md5
// likewise leaves an empty MD5 element.
QByteArray FirmwareManifest(const QString& version, const QString& url, const QString& md5)
{
    const QStringList parts = version.split('.');
    // The five texts go in with one arg() call, which replaces the markers in a single pass.
    // Chained calls would also replace a percent marker that came in with an address.
    return QString("<?xml version=\"1.0\"?>\n<Firmware><Major>%1</Major><Minor>%2</Minor><Revision>%3</Revision>"
                   "<MD5>%4</MD5><URL>%5</URL></Firmware>\n")
        .arg(parts.value(0), parts.value(1), parts.value(2), md5, url)
        .toUtf8();
}

// The manifest with a "Size" element before its end.
QByteArray WithSize(QByteArray manifest, const QByteArray& size)
{
    // The last "</" in a manifest opens the root's end tag, so Size becomes the root's last child.
    // The manifest is taken by value, and the caller's copy stays as it was.
    const int end = manifest.lastIndexOf("</");
    return manifest.insert(end, "<Size>" + size + "</Size>");
}

// The bytes of every file in a folder together.
qint64 FolderBytes(const QString& path)
{
    qint64 total = 0;
    // The folder is listed afresh for each call, so files still growing count with their present
    // size. Hidden files count too; subfolders are not entered.
    for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        total += file.size();
    return total;
}

// Makes a camera whose card is a plain folder. The volume's device name is the disk's name plus
// "1", so "sda" gives "sda1". Several cameras may share one folder and then differ just in their
// device names.
Camera MakeCamera(const QString& device, const QString& volume, const QString& firmware)
{
    Camera camera;
    camera.setWholeDiskBSDName(device);
    camera.setVolumeDiskBSDName(device + "1");
    camera.setVolumePath(volume);
    VersionInfo version;
    // The result of the parse is not looked at, so the firmware text must be a readable version.
    // Rows for a camera whose firmware was not read pass "0.0.0".
    VersionInfo::FromString(firmware, version);
    camera.setFirmwareVersion(version);
    return camera;
}

// The statuses a firmware updater reported for one camera, in order.
QList<int> Statuses(const QSignalSpy& spy, const Camera& camera)
{
    QList<int> statuses;
    // Expects a spy on a signal whose first argument is the camera and whose second is the status.
    // Reports for other cameras are passed over, so the order within one camera can be checked
    // even when several are served together.
    for (const QList<QVariant>& arguments : spy)
        if (arguments.at(0).value<Camera>() == camera)
            statuses << arguments.at(1).toInt();
    return statuses;
}

// Processor time of the calling thread, in milliseconds.
double ThreadProcessorMs()
{
    // Time the thread spends waiting or preempted does not count, so a busy machine hardly changes
    // the figure. 1 s and 500,000,000 ns give 1500.0 ms. Both readings of a span must be taken on
    // the same thread.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// What a hostile server may answer for a manifest: more start tags than a stack holds, and
// one entity of 94,208 characters referenced 400 times (37 MB of text from 95 KB).
QByteArray DeeplyNested()
{
    // 28,000 tags of three bytes are 84,000 bytes, far below the manifest's size limit, so a
    // refusal has to come from the depth and not from the length.
    return QByteArray("<a>").repeated(28000);
}

QByteArray ExpandingEntity()
{
    // The references add just 400 × 3 = 1,200 bytes to the document, while their expansion is 400
    // × 94,208 = 37,683,200 characters. The size of the received body therefore says nothing about
    // the text a parser would build.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE Update [<!ENTITY e \"" + QByteArray(94208, 'x') +
           "\">]>\n<Update><Major>" + QByteArray("&e;").repeated(400) + "</Major></Update>\n";
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot's _data
// function first to get its rows. init() and cleanup() run around each row, so a row starts with a
// new server, new folders, no settings and no data folder. Tests must not rely on what an earlier
// one left. A new test slot needs its _data partner named exactly after it.
class TestUpdaters : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole program, unlike init(), because the certificates can serve all the
    // servers that init() makes.
    void initTestCase();
    void init();
    void cleanup();

    // The network worker.
    void readUniqueValue_data();
    void readUniqueValue();
    void manifestFailures_data();
    void manifestFailures();
    void manifestReader_data();
    void manifestReader();
    void saveFilePath_data();
    void saveFilePath();
    void replaceFileKeepsSourceOnFailure_data();
    void replaceFileKeepsSourceOnFailure();
    void failedDownloadsLeaveNoFile_data();
    void failedDownloadsLeaveNoFile();
    void uncreatableTemporaryFileSendsNothing();
    void finishedDownloadHasTheServedBytes();
    void slowOrEndlessTransfersEnd_data();
    void slowOrEndlessTransfersEnd();

    // The program updater.
    void applicationManifest_data();
    void applicationManifest();
    void applicationManifestUrl_data();
    void applicationManifestUrl();
    void applicationDownloadIsCachedAcrossRuns();
    void applicationWrongHashKeepsCachedPackage();

    // The firmware updater.
    void firmwareRequest_data();
    void firmwareRequest();
    void firmwareFileNameVersion_data();
    void firmwareFileNameVersion();
    void firmwareParkedCamerasShareTheDownload();
    void firmwareParkedCamerasShareTheFailure();
    void firmwareDuplicateRequestsDropped();
    void firmwareStoredFileAndOlderFilesRemoved();
    void firmwareRejectedDownloads_data();
    void firmwareRejectedDownloads();
    void firmwareAlreadyOnCardAfterRestart();
    void firmwareCardCopy();
    void firmwareReadOnlyCardKeepsOldCopy();

    // The GPS-fix data updater.
    void ephemraFreshness_data();
    void ephemraFreshness();
    void ephemraFailedDownload_data();
    void ephemraFailedDownload();
    void ephemraDownloadReplacesFiles();
    void ephemraCopyLeavesTheWindowAlone();
    void ephemraCopyHeldByADeadCardLetsTheUpdaterGo();

private:
    // The firmware updater gets the full address of its manifest, whereas the program updater gets
    // a base and works out the manifest's address itself.
    QString FirmwareUrl() const { return QString(kHost) + kFirmwareManifestPath; }
    // Serves a firmware file under its name, with a manifest offering it as the version.
    void ServeFirmware(const QString& version, const QByteArray& bytes, const QString& name = kFirmwareName,
                       const QString& md5 = QString());
    // The default of 60 s is longer than the waits of the tests that use it, so a transfer timeout
    // cannot end those by itself. The test of a stalled download passes a short one.
    std::unique_ptr<FirmwareUpdater> MakeFirmwareUpdater(int transferTimeoutMs = 60000);
    int RequestsFor(const QString& path) const;

    // Declared before the server so that it outlives it; init() hands it to each new server.
    VarneskTest::TestCertificates m_certificates;
    std::unique_ptr<LocalHttpsServer> m_server;
    // Updaters get this as a plain pointer. They are locals of the test functions and are gone
    // before cleanup() resets it. Its list of requested addresses also shows requests that a test
    // expects not to be made.
    std::unique_ptr<VarneskTest::RedirectingManager> m_manager;
    // This is where TMPDIR points during a test. Many tests end by checking that it is empty, so
    // other files should not be put here without need.
    std::unique_ptr<QTemporaryDir> m_temp;
    // Kept apart from the temporary folder, so that files on a card do not disturb the checks for
    // leftover downloads.
    std::unique_ptr<QTemporaryDir> m_cards;
};

void TestUpdaters::initTestCase()
{
    // Both steps have to succeed before a server is built: without trust in the test CA, the https
    // requests would fail in the handshake and tests of success could not pass.
    QVERIFY(m_certificates.Make());
    QVERIFY(m_certificates.TrustCa());
}

// Puts the process into a known state before a row. A failed QVERIFY here makes Qt Test skip the
// row's test function.
void TestUpdaters::init()
{
    m_server = std::make_unique<LocalHttpsServer>(m_certificates);
    QVERIFY(m_server->Start());
    m_manager = std::make_unique<VarneskTest::RedirectingManager>();
    // The port is read after Start(), as the server has to be listening before there is a port to
    // send requests to.
    m_manager->port = m_server->serverPort();
    m_temp = std::make_unique<QTemporaryDir>();
    m_cards = std::make_unique<QTemporaryDir>();
    // Qt looks TMPDIR up when the temporary path is asked for, so setting it here moves the
    // updaters' downloads into this row's folder. The folder has to exist first.
    qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
    // Updaters write the path and version of a stored file to the settings and take them up again
    // when built. Settings or files of an earlier row would make a later one find an update that
    // it never downloaded.
    QSettings().clear();
    QDir(DataFolder()).removeRecursively();
}

void TestUpdaters::cleanup()
{
    // The manager goes before the server it sends requests to, and TMPDIR is unset before its
    // folder is deleted, so that the variable does not name a folder that is gone.
    m_manager.reset();
    m_server.reset();
    qunsetenv("TMPDIR");
    m_temp.reset();
    m_cards.reset();
}

// Counts requests that reached the server with exactly this path. A request refused by an updater
// before sending is not in the list, so zero also proves that nothing was sent.
int TestUpdaters::RequestsFor(const QString& path) const
{
    int count = 0;
    for (const LocalHttpsServer::Request& request : m_server->Requests())
        count += request.Path() == path ? 1 : 0;
    return count;
}

// ---- The network worker ----

void TestUpdaters::readUniqueValue_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("warnings");
    // A value that occurs twice is treated as one that does not occur: both give a null string and
    // one warning, so neither of two contradicting versions is picked.
    QTest::newRow("twice") << "<a><Major>1</Major><Major>2</Major></a>" << QString() << 1;
    QTest::newRow("absent") << "<a><Minor>1</Minor></a>" << QString() << 1;
    // The element is found at any depth, and the white space around its text is cut off: "\n  7
    // \t" becomes "7".
    QTest::newRow("nested once") << "<a><b><c><Major>\n  7 \t</Major></c></b></a>" << "7" << 0;
}

void TestUpdaters::readUniqueValue()
{
    QFETCH(QString, xml);
    QFETCH(QString, expected);
    QFETCH(int, warnings);
    LogCapture log;
    QDomDocument document;
    QVERIFY(document.setContent(xml));
    const QString value = UpdaterBase::ReadUniqueValue(document, "Major");
    QCOMPARE(value, expected);
    // QString compares null and empty as equal, so the line above cannot tell them apart. Callers
    // use null as the sign of a value not found, hence the separate check.
    QCOMPARE(value.isNull(), expected.isNull());
    QCOMPARE(log.Text().count("Value 'Major' not found in response xml. "), warnings);
    // Counting the marks of all warnings shows that nothing else was warned about besides the
    // message counted above.
    QCOMPARE(log.Text().count("(WARN)"), warnings);
}

void TestUpdaters::manifestFailures_data()
{
    // Two messages are told apart here: a status other than 200 is "not valid", while a 200 with a
    // body that cannot be read has no "valid format". The body of the 404 row is well-formed, so
    // its refusal comes from the status alone.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("200 empty") << 200 << QByteArray() << "https" << "Response does not have a valid format!"
                               << "Update check response does not have a valid format!";
    QTest::newRow("404") << 404 << QByteArray("<a/>") << "https" << "Response not valid!"
                         << "Update check response not valid! Status code: 404\n";
    QTest::newRow("302 not followed") << 302 << QByteArray() << "https" << "Response not valid!"
                                      << "Status code: 302\n";
    // The text alone is 1,048,576 bytes, exactly 1 MiB; the seven bytes of the two tags bring the
    // body over it. The XML itself is well-formed, so just its length can be the ground for
    // refusal.
    QTest::newRow("body over 1 MiB") << 200 << ("<a>" + QByteArray(1024 * 1024, 'x') + "</a>") << "https"
                                     << "Response does not have a valid format!"
                                     << "Update check response does not have a valid format!";
    QTest::newRow("http") << 200 << QByteArray("<a/>") << "http"
                          << "Not an https address: http://download.korvane.example/m.xml" << "not an https address";
    QTest::newRow("28000 nested elements") << 200 << DeeplyNested() << "https" << "Response does not have a valid format!"
                                           << "Update check response does not have a valid format!";
    QTest::newRow("entity expanding to 37 MB") << 200 << ExpandingEntity() << "https"
                                               << "Response does not have a valid format!"
                                               << "Update check response does not have a valid format!";
}

// Each row asks for one manifest and expects one error, no success, one matching log line and an
// updater that is at rest again.
void TestUpdaters::manifestFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, scheme);
    QFETCH(QString, message);
    QFETCH(QString, logLine);
    LogCapture log;
    // The target of the redirect has no reply set; the count of requests for it further down shows
    // that the updater does not go there by itself.
    if (status == 302)
        m_server->SetRedirect("/m.xml", m_server->Url("/other.xml"));
    else
        m_server->SetReply("/m.xml", status, body);
    UpdaterBase updater(m_manager.get());
    // The spies are connected before the request, so an error emitted within the call would be
    // counted as well.
    QSignalSpy errors(&updater, SIGNAL(UpdateCheckError(QString)));
    QSignalSpy successes(&updater, SIGNAL(UpdateCheckSuccess(QDomDocument)));
    updater.GetConfigXml(QUrl(scheme + "://download.korvane.example/m.xml"));
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), message);
    QVERIFY2(log.Contains(logLine), qPrintable(log.Text()));
    QCOMPARE(RequestsFor("/other.xml"), 0);
    // An address without https is refused before anything is sent, so the server sees no request
    // in that row. In the others one request shows that a failed check is not tried again.
    QCOMPARE(RequestsFor("/m.xml"), scheme == "https" ? 1 : 0);
    // The check is over: nothing is left that could report again.
    QVERIFY(!updater.IsCheckRunning());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(successes.size(), 0);
}

// The manifest reader refuses what could make it run long, grow or overflow its stack, at
// once, and reads plain manifests with their entities and character references.
namespace {

// n attributes of distinct names of one to three characters and empty values, " <name>=''":
// 149,336 of them fit the manifest's 1 MiB.
QByteArray Attributes(int n)
{
    // The 52 letters come first, then the 10 digits. The order matters: the first character of a
    // name is taken from the letters alone.
    static const char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray bytes;
    // The longest form is a space, three characters of name and the three of ='', together 7
    // bytes. For 149,336 attributes the true size is 52 × 5 + 3,172 × 6 + 146,112 × 7 = 1,042,076
    // bytes, just under 1 MiB.
    bytes.reserve(n * 7);
    for (int i = 0; i < n; ++i) {
        bytes += ' ';
        bytes += characters[i % 52]; // a name starts with a letter
        // Writes i / 52 in base 62, lowest digit first. 0 gives "a", 51 gives "Z", 52 gives "ab",
        // and 149,335 gives "RtU". The first letter fixes i % 52 and the rest fixes i / 52, so no
        // two names are the same; a repeated name would make the XML ill-formed for another
        // reason.
        for (int rest = i / 52; rest > 0; rest /= 62)
            bytes += characters[rest % 62];
        bytes += "=''";
    }
    return bytes;
}

} // namespace

void TestUpdaters::manifestReader_data()
{
    // A null major means that the reader has to refuse the body; otherwise it is the text that
    // must be read back. The limits come in pairs, one row on the limit and one past it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("major");
    // Fifteen nested <a> and the Major inside them make 16 levels. The row below wraps the same
    // text once more for 17.
    const QByteArray sixteen = QByteArray("<a>").repeated(15) + "<Major>3</Major>" + QByteArray("</a>").repeated(15);
    QTest::newRow("28000 nested elements") << DeeplyNested() << QString();
    QTest::newRow("entity expanding to 37 MB") << ExpandingEntity() << QString();
    QTest::newRow("16 levels") << sixteen << "3";
    QTest::newRow("17 levels") << "<b>" + sixteen + "</b>" << QString();
    // The root, 4,094 empty elements and Major add up to 4,096; one more <b/> in the next row goes
    // past the limit.
    QTest::newRow("4096 elements") << "<a>" + QByteArray("<b/>").repeated(4094) + "<Major>1</Major></a>" << "1";
    QTest::newRow("4097 elements") << "<a>" + QByteArray("<b/>").repeated(4095) + "<Major>1</Major></a>" << QString();
    // A document type is refused even when it declares no entity, so there is no need to judge
    // what a declaration would do.
    QTest::newRow("document type alone") << QByteArray("<!DOCTYPE a><a><Major>1</Major></a>") << QString();
    QTest::newRow("external entity") << QByteArray("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                                   "<a><Major>&e;</Major></a>")
                                     << QString();
    QTest::newRow("parameter entities") << QByteArray("<!DOCTYPE a [<!ENTITY % p \"<!ENTITY e 'xx'>\"> %p;]>"
                                                      "<a><Major>&e;</Major></a>")
                                        << QString();
    // Without a declaration the reference has no value. It must not turn into an empty Major,
    // which would look like a value that was read.
    QTest::newRow("undeclared entity") << QByteArray("<a><Major>&e;</Major></a>") << QString();
    // References that need no declaration are still resolved: &#49; is the character 1, so the
    // text becomes <1>&"'.
    QTest::newRow("predefined entities") << QByteArray("<a><Major>&lt;&#49;&gt;&amp;&quot;&apos;</Major></a>")
                                         << "<1>&\"'";
    // The text is put together from its parts: a space, "1<" from the character data, nothing from
    // the comment, and "2 ". Trimmed, that is "1<2", without the 9 of the comment.
    QTest::newRow("character data and comments") << QByteArray("<?xml version=\"1.0\"?><a><Major> <![CDATA[1<]]>"
                                                               "<!-- 9 -->2 </Major></a>")
                                                  << "1<2";
    // A start tag's attributes: up to 64 read; past that refused before the XML reader, which
    // compares them pairwise (149,336 fill a megabyte and took minutes). '=' and '>' inside
    // quoted values, comments and character data are not attributes.
    QTest::newRow("64 attributes") << "<a" + Attributes(64) + "><Major v='=>=' w=\"'='\">4</Major>"
                                          "<!-- x=1 y=2 --><![CDATA[a=b]]></a>"
                                   << "4";
    // The same document with one attribute more, which is refused although it is well-formed.
    QTest::newRow("65 attributes") << "<a" + Attributes(65) + "><Major>4</Major></a>" << QString();
    QTest::newRow("149336 attributes") << "<a" + Attributes(149336) + "><Major>4</Major></a>" << QString();
    // Keeps the row above honest: were the attributes longer than the size limit, their length
    // alone could be the ground for refusal.
    QVERIFY(Attributes(149336).size() <= UpdaterBase::KMaxManifestBytes);
    // The value is complete here but the root is never closed. A reader that kept what it had
    // parsed up to the error would wrongly offer a version.
    QTest::newRow("not well-formed") << QByteArray("<a><Major>1</Major>") << QString();
    // XML allows one root element, so the second makes the document ill-formed even though Major
    // occurs just once.
    QTest::newRow("two roots") << QByteArray("<a/><Major>1</Major>") << QString();
}

void TestUpdaters::manifestReader()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, major);
    QDomDocument manifest;
    // The clock is read directly around the call, so that loading the row's data and building the
    // expected values do not count.
    const double start = ThreadProcessorMs();
    const bool read = ManifestReader::Read(body, manifest);
    const double spent = ThreadProcessorMs() - start;
    QCOMPARE(read, !major.isNull());
    // The limit holds for refused and accepted bodies alike. It is what tells an early refusal
    // from a parser that does all the work and then fails.
    QVERIFY2(spent < 100, qPrintable(QString("read in %1 ms of processor time").arg(spent)));
    if (!read) {
        // A refused body must leave no partial document behind, in case a caller goes on with it.
        QVERIFY(manifest.documentElement().isNull());
        return;
    }
    LogCapture log;
    QCOMPARE(UpdaterBase::ReadUniqueValue(manifest, "Major"), major);
}

void TestUpdaters::saveFilePath_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    // All that follows the first dot counts as the suffix, so ".tar.gz" stays whole. The six X are
    // the place where QTemporaryFile puts its random characters.
    QTest::newRow("complete suffix") << "https://h/a/pkg.tar.gz" << "pkg_XXXXXX.tar.gz";
    // The dot is there even when the address has no suffix, so the name ends with it.
    QTest::newRow("no dot") << "https://h/a/pkg" << "pkg_XXXXXX.";
    // Decoded, the last part reads x/../../evil.zip. Just what follows its last slash is used, so
    // the decoded slashes cannot lead out of the temporary folder.
    QTest::newRow("encoded slash and dots") << "https://h/a/x%2F..%2F..%2Fevil.zip" << "evil_XXXXXX.zip";
    // Decoded, the name is "..". The expected result puts one underscore in place of a base name,
    // followed by the usual _XXXXXX and a dot with nothing after it.
    QTest::newRow("encoded dot dot name") << "https://h/a/%2E%2E" << "__XXXXXX.";
    // The space from %20 and the dollar sign each become an underscore: "p k$g" turns into
    // "p_k_g".
    QTest::newRow("odd characters") << "https://h/a/p%20k$g.zip" << "p_k_g_XXXXXX.zip";
}

void TestUpdaters::saveFilePath()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    const QString path = UpdaterBase::GetSaveFilePath(QUrl(url));
    QCOMPARE(QFileInfo(path).fileName(), name);
    // Besides the name, the folder counts: the file has to lie directly in the temporary folder,
    // whatever the address held.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_temp->path()).absoluteFilePath());
    // A path that cleanPath leaves unchanged has no "..", no "." and no doubled slash in it.
    QCOMPARE(QDir::cleanPath(path), path);
}

void TestUpdaters::replaceFileKeepsSourceOnFailure_data()
{
    QTest::addColumn<bool>("moveSource");
    QTest::addColumn<bool>("blocked"); // the destination is a folder with a file in it
    QTest::newRow("moved") << true << false;
    QTest::newRow("copied") << false << false;
    QTest::newRow("moved, not put in place") << true << true;
    QTest::newRow("copied, not put in place") << false << true;
}

// Replaces a file with and without keeping the source, once with a destination that can be written
// and once with one that cannot be replaced. The question in the blocked rows is whether the
// finished download survives the failure.
void TestUpdaters::replaceFileKeepsSourceOnFailure()
{
    QFETCH(bool, moveSource);
    QFETCH(bool, blocked);
    // Source and destination on one file system, where a move need not copy.
    const QString source = m_temp->filePath("download_a1B2c3.bin");
    const QString folder = m_temp->filePath("data");
    const QString destination = QDir(folder).filePath("download.bin");
    const QByteArray bytes = RandomBytes(70000);
    QVERIFY(WriteFile(source, bytes));
    // In a blocked row the destination's own name is made a folder, and the file put into it keeps
    // it from being empty. A rename of a file onto it fails, whichever user runs the test, which a
    // permission bit would not ensure.
    QVERIFY(QDir().mkpath(blocked ? destination : folder));
    if (blocked)
        QVERIFY(WriteFile(QDir(destination).filePath("inside"), "taken"));

    // The recording starts right before the call and stops right after it, so that the events
    // checked below belong to this replacement alone.
    VarneskTest::CommitEventLog commits;
    const bool replaced = UpdaterBase::ReplaceFile(source, destination, moveSource);
    commits.Stop();
    const QStringList events = commits.Events();

    QCOMPARE(replaced, !blocked);
    // A download that cannot be put in place is still there as it came.
    QCOMPARE(QFileInfo::exists(source), blocked || !moveSource);
    if (QFileInfo::exists(source))
        QCOMPARE(VarneskTest::ReadFileBytes(source), bytes);
    if (!blocked) {
        QCOMPARE(VarneskTest::ReadFileBytes(destination), bytes);
        // An empty answer means that the recorded steps had no fault in their order for this file.
        // Blocked rows are left out, as nothing was put in place there.
        QCOMPARE(VarneskTest::CommitFault(events, destination), QString());
    }
    // Holds in all four rows: the destination's name is there as a file or as the blocking folder,
    // and no part file lies beside it. Hidden entries are listed because a part file could be one.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"download.bin"});
}

void TestUpdaters::failedDownloadsLeaveNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("scheme");
    // The server sends real bytes along with the 404, so there is content that could be taken for
    // a package if the status were not looked at.
    QTest::newRow("404 with a body") << 404 << int(LocalHttpsServer::Mode::Answer) << "https";
    QTest::newRow("cut short") << 200 << int(LocalHttpsServer::Mode::CutShort) << "https";
    QTest::newRow("302") << 302 << int(LocalHttpsServer::Mode::Answer) << "https";
    // This row ends through the transfer timeout set in the test, not through anything the server
    // does.
    QTest::newRow("stalled") << 200 << int(LocalHttpsServer::Mode::Stall) << "https";
    QTest::newRow("http") << 200 << int(LocalHttpsServer::Mode::Answer) << "http";
}

// Whatever the way a download fails, there must be one error, no finished signal, an updater at
// rest and an empty temporary folder. The folder is looked at right after the error, so the file
// has to be gone by then.
void TestUpdaters::failedDownloadsLeaveNoFile()
{
    QFETCH(int, status);
    QFETCH(int, mode);
    QFETCH(QString, scheme);
    LogCapture log;
    if (status == 302)
        m_server->SetRedirect("/f/pkg.zip", m_server->Url("/f/other.zip"));
    else
        m_server->SetReply("/f/pkg.zip", status, RandomBytes(200000), LocalHttpsServer::Mode(mode));
    UpdaterBase updater(m_manager.get());
    // Half a second without progress ends the stalled row long before the 10 s wait below runs
    // out. The other rows fail sooner by themselves.
    updater.SetTransferTimeout(500);
    QSignalSpy errors(&updater, SIGNAL(DownloadError(QString)));
    QSignalSpy finished(&updater, SIGNAL(DownloadFinished(QString)));
    updater.DownloadUpdate(QUrl(scheme + "://download.korvane.example/f/pkg.zip"));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, VarneskTest::ScaledMs(10000));
    QVERIFY(!updater.IsRunning());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // A redirect of a package is an error just like one of a manifest; its target is never asked
    // for.
    QCOMPARE(RequestsFor("/f/other.zip"), 0);
}

void TestUpdaters::uncreatableTemporaryFileSendsNothing()
{
    ReadOnlyFolder readOnly(m_temp->path());
    // A user such as root may write in spite of permission bits. The temporary file could then be
    // created and the test would check nothing, so it is skipped.
    if (!readOnly.IsReadOnly())
        QSKIP("no read-only folder can be made here");
    LogCapture log;
    m_server->SetReply("/f/pkg.zip", 200, "data");
    UpdaterBase updater(m_manager.get());
    QSignalSpy errors(&updater, SIGNAL(DownloadError(QString)));
    updater.DownloadUpdate(QUrl("https://download.korvane.example/f/pkg.zip"));
    // Compared without waiting: the error comes within the call. The temporary file is thus opened
    // before the request, and an updater that cannot store a package does not begin to fetch it.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Error creating temporary file."));
    QVERIFY(log.Contains("Error creating temporary file."));
    QVERIFY(!updater.IsRunning());
    // The manager's list is empty, which is stricter than asking the server: not even an attempt
    // to send was made.
    QVERIFY(m_manager->requested.isEmpty());
}

void TestUpdaters::finishedDownloadHasTheServedBytes()
{
    // 3 MiB and 17 bytes are 3,145,745 bytes. The odd end makes a last block that is not full,
    // which a loss at the end of the transfer would cut off.
    const QByteArray bytes = RandomBytes(3 * 1024 * 1024 + 17);
    m_server->SetReply("/f/pkg.tar.gz", 200, bytes);
    UpdaterBase updater(m_manager.get());
    QSignalSpy finished(&updater, SIGNAL(DownloadFinished(QString)));
    QSignalSpy progress(&updater, SIGNAL(DownloadProgress(qint64, qint64)));
    updater.DownloadUpdate(QUrl("https://download.korvane.example/f/pkg.tar.gz"));
    QVERIFY(updater.IsRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, VarneskTest::ScaledMs(20000));
    QVERIFY(!updater.IsRunning());
    const QString path = finished.at(0).at(0).toString();
    QVERIFY(QFileInfo(path).fileName().startsWith("pkg_"));
    QVERIFY(QFileInfo(path).fileName().endsWith(".tar.gz"));
    // Takes the random part out again: a name such as pkg_AbC123.tar.gz goes back to pkg.tar.gz.
    QCOMPARE(UpdaterBase::OriginalFileName(path), QString("pkg.tar.gz"));
    // The lambda runs while the arguments are put together, so the comparison file exists before
    // cmp starts. cmp ends with 0 if the files are the same, and the bytes are compared on the
    // disk as another process sees them.
    QCOMPARE(VarneskTest::RunProcess("cmp", {path, [&] {
                                                  const QString served = m_temp->filePath("served");
                                                  WriteFile(served, bytes);
                                                  return served;
                                              }()}),
             0);
    QVERIFY(!progress.isEmpty());
    // The last report must give the full size, or a progress bar would stop short of its end.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(bytes.size()));
}

// A manifest or package that comes one byte a second, or without end, ends with the
// updater's failure within its deadline; a download never puts more than its cap in the
// temporary folder.
void TestUpdaters::slowOrEndlessTransfersEnd_data()
{
    QTest::addColumn<bool>("manifestOnly");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("statedSize");
    QTest::addColumn<QString>("message");
    // In the rows with manifestOnly set, the manifest itself is what comes slowly; in the others
    // it arrives normally and the package misbehaves.
    QTest::newRow("manifest one byte a second") << true << int(LocalHttpsServer::Mode::Trickle) << QByteArray()
                                                << "The update check took too long.";
    // No deadline message here: an endless body reaches the size limit for manifests first and is
    // refused as unreadable.
    QTest::newRow("manifest without end") << true << int(LocalHttpsServer::Mode::Endless) << QByteArray()
                                          << "Response does not have a valid format!";
    QTest::newRow("package one byte a second") << false << int(LocalHttpsServer::Mode::Trickle) << QByteArray()
                                               << "Download not finished within 2 seconds.";
    QTest::newRow("package without end, size stated") << false << int(LocalHttpsServer::Mode::Endless)
                                                      << QByteArray("3000000") << "Download larger than 3000000 bytes.";
    // The server sends an ordinary package of 200,000 bytes with the right hash, but the manifest
    // stated 100,000. The stated size is binding, even if the content would be the right one.
    QTest::newRow("package longer than stated") << false << int(LocalHttpsServer::Mode::Answer) << QByteArray("100000")
                                                << "Download larger than 100000 bytes.";
}

// Runs a check and, for package rows, a download with deadlines of two seconds. It looks at three
// things: the time until the failure, its message, and how much the temporary folder held at its
// fullest.
void TestUpdaters::slowOrEndlessTransfersEnd()
{
    QFETCH(bool, manifestOnly);
    QFETCH(int, mode);
    QFETCH(QByteArray, statedSize);
    QFETCH(QString, message);
    const int deadlineMs = 2000;
    const QByteArray package = RandomBytes(200000);
    // The manifest carries the true hash of the package, so a failure in the package rows cannot
    // be a checksum mismatch.
    const QString sha = Hex(package, QCryptographicHash::Sha256);
    QByteArray manifest = AppManifest("1", "6", "0", "0", "linux", "app.zip", sha);
    if (!statedSize.isEmpty())
        manifest = WithSize(manifest, statedSize);
    LocalHttpsServer::Reply slow;
    slow.mode = LocalHttpsServer::Mode(mode);
    slow.body = manifestOnly ? manifest : package;
    // One reply is used twice: for manifest rows it is the misbehaving one, for package rows a
    // plain 200. The package's path gets the misbehaving reply in both cases, which does no harm
    // because manifest rows never ask for it.
    m_server->SetReply(kAppManifestPath, manifestOnly ? slow : LocalHttpsServer::Reply{200, {}, manifest});
    m_server->SetReply("/DesktopSoftware/KorvaneOstrelMorvel/linux/app.zip", slow);

    // The private class is used because the deadlines are set on the worker that Base() returns.
    ApplicationUpdaterPrivate updater(QUrl(kAppBase), m_manager.get());
    updater.Base()->SetDeadlines(deadlineMs, deadlineMs);
    QSignalSpy checks(&updater, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
    QSignalSpy errors(&updater, SIGNAL(DownloadError(QString)));
    QSignalSpy finished(&updater, SIGNAL(DownloadFinished(QString)));
    qint64 largestTemporary = 0;
    // Measured at each progress report, while the file is still being written. After the failure
    // the file is deleted and the largest size could no longer be found out.
    connect(&updater, &ApplicationUpdaterPrivate::DownloadProgress, this,
            [&]() { largestTemporary = qMax(largestTemporary, FolderBytes(m_temp->path())); });
    QElapsedTimer clock;
    clock.start();
    updater.CheckForUpdates();
    // Waits up to 6 s for something due within 2 s. An updater that ends too late then fails on
    // the measured time below, with the figure in the message, instead of on a bare timeout.
    QTRY_COMPARE_WITH_TIMEOUT(checks.size(), 1, 3 * deadlineMs);
    if (manifestOnly) {
        QVERIFY2(clock.elapsed() < deadlineMs + VarneskTest::ScaledMs(1000), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(checks.at(0).at(0).toInt(), int(ApplicationUpdater::CheckError));
        QCOMPARE(updater.GetLastErrorMMessage(), message);
        return;
    }
    QCOMPARE(checks.at(0).at(0).toInt(), int(ApplicationUpdater::UpdateAvailable));
    // Started again so that the download is timed by itself, without the check before it.
    clock.restart();
    updater.DownloadUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 3 * deadlineMs);
    QVERIFY2(clock.elapsed() < deadlineMs + VarneskTest::ScaledMs(1000), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(errors.at(0).at(0).toString(), message);
    QCOMPARE(finished.size(), 0);
    QVERIFY(!updater.IsRunning());
    // A size in the manifest replaces the general limit. For the row with "3000000", the folder
    // may hold at most 3,000,000 bytes at each measurement.
    const qint64 cap = statedSize.isEmpty() ? UpdaterBase::KMaxDownloadBytes : statedSize.toLongLong();
    QVERIFY2(largestTemporary <= cap, qPrintable(QString::number(largestTemporary)));
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // A download that was cut off must not be remembered as a cached package either.
    QVERIFY(updater.GetCachedUpdateFilePath().isEmpty());
}

// ---- The program updater ----

void TestUpdaters::applicationManifest_data()
{
    // The rows are written against the running program's own version, 1.5.62 with build 59: build
    // 59 gives no update, build 60 does. If that version changes, the rows around it have to
    // change as well.
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("packageUrl");
    QTest::addColumn<QString>("logLine");
    const QString sha(64, 'a');
    const QString abs = "https://cdn.korvane.example/app.zip";
    QTest::newRow("same version and build") << AppManifest("1", "5", "62", "59", "linux", abs, sha)
                                            << int(ApplicationUpdater::NoUpdate) << abs << "Software is up to date";
    QTest::newRow("newer build") << AppManifest("1", "5", "62", "60", "linux", abs, sha)
                                 << int(ApplicationUpdater::UpdateAvailable) << abs
                                 << "An update is available. Product version: 1.5.62, build: 60";
    // The version decides before the build does: revision 61 is older than 62, so build 900
    // against 59 no longer matters.
    QTest::newRow("older revision, higher build") << AppManifest("1", "5", "61", "900", "linux", abs, sha)
                                                  << int(ApplicationUpdater::NoUpdate) << abs << "up to date";
    // The opposite case: 1.6.0 is newer than 1.5.62 and is offered although its build number 0 is
    // lower than 59.
    QTest::newRow("newer minor, build 0") << AppManifest("1", "6", "0", "0", "linux", abs, sha)
                                          << int(ApplicationUpdater::UpdateAvailable) << abs << "1.6.0, build: 0";
    // The system's name is compared with its case: "linux" is accepted, "Linux" is not.
    QTest::newRow("Linux") << AppManifest("1", "6", "0", "0", "Linux", abs, sha) << int(ApplicationUpdater::CheckError)
                           << "" << "Error! Update provided for wrong operating system!";
    QTest::newRow("mac") << AppManifest("1", "6", "0", "0", "mac", abs, sha) << int(ApplicationUpdater::CheckError)
                         << "" << "Error! Update provided for wrong operating system!";
    // The null build leaves the element out. A manifest without it is an error and is not read as
    // build 0.
    QTest::newRow("no Build") << AppManifest("1", "6", "0", QString(), "linux", abs, sha)
                              << int(ApplicationUpdater::CheckError) << ""
                              << "Value 'Build' not found in response xml. ";
    // A relative address is resolved against the manifest's folder, which ends in /linux/, and not
    // against the base given to the updater.
    QTest::newRow("relative url") << AppManifest("1", "6", "0", "0", "linux", "pkg/app.zip", sha)
                                  << int(ApplicationUpdater::UpdateAvailable)
                                  << QString(kAppBase) + "/linux/pkg/app.zip" << "";
    QTest::newRow("http package") << AppManifest("1", "6", "0", "0", "linux", "http://cdn.korvane.example/a.zip", sha)
                                  << int(ApplicationUpdater::CheckError) << "" << "not https";
    QTest::newRow("no SHA256") << AppManifest("1", "6", "0", "0", "linux", abs, "") << int(ApplicationUpdater::CheckError)
                               << "" << "No valid SHA256";
    // A SHA-256 in hex has 64 digits, so 63 are refused at the check already, before a package is
    // fetched that could never match.
    QTest::newRow("short SHA256") << AppManifest("1", "6", "0", "0", "linux", abs, QString(63, 'a'))
                                  << int(ApplicationUpdater::CheckError) << "" << "No valid SHA256";
    // Numbers that do not fit their fields would wrap into another version.
    const QString unreadable = "Could not read version info.";
    QTest::newRow("Major -1") << AppManifest("-1", "5", "62", "60", "linux", abs, sha)
                              << int(ApplicationUpdater::CheckError) << "" << unreadable;
    QTest::newRow("Major 256") << AppManifest("256", "5", "62", "60", "linux", abs, sha)
                               << int(ApplicationUpdater::CheckError) << "" << unreadable;
    // In eight bits 300 would become 300 - 256 = 44, and 1.300.62 would pass for version 1.44.62.
    QTest::newRow("Minor 300") << AppManifest("1", "300", "62", "60", "linux", abs, sha)
                               << int(ApplicationUpdater::CheckError) << "" << unreadable;
    // One more than the 65,535 that 16 bits hold; it would become revision 0.
    QTest::newRow("Revision 65536") << AppManifest("1", "5", "65536", "60", "linux", abs, sha)
                                    << int(ApplicationUpdater::CheckError) << "" << unreadable;
    // 2,147,483,648 is one more than a signed 32-bit number can hold.
    QTest::newRow("Build 2^31") << AppManifest("1", "5", "62", "2147483648", "linux", abs, sha)
                                << int(ApplicationUpdater::CheckError) << "" << unreadable;
    // Digits alone are accepted. Many number parsers let a leading plus pass, and this row and the
    // next keep such a text from being read as 2.
    QTest::newRow("Major +2") << AppManifest("+2", "5", "62", "60", "linux", abs, sha)
                              << int(ApplicationUpdater::CheckError) << "" << unreadable;
    QTest::newRow("Major 2x") << AppManifest("2x", "5", "62", "60", "linux", abs, sha)
                              << int(ApplicationUpdater::CheckError) << "" << unreadable;
    // The counterpart to the refused rows: 255, 65,535 and 2,147,483,647 are the largest values of
    // their fields and must still be read.
    QTest::newRow("largest fields") << AppManifest("1", "255", "65535", "2147483647", "linux", abs, sha)
                                    << int(ApplicationUpdater::UpdateAvailable) << abs << "1.255.65535";
    // A Size element is optional; a valid one changes nothing about the result of the check.
    QTest::newRow("stated size") << WithSize(AppManifest("1", "6", "0", "0", "linux", abs, sha), "1048576")
                                 << int(ApplicationUpdater::UpdateAvailable) << abs << "";
    QTest::newRow("size not a number") << WithSize(AppManifest("1", "6", "0", "0", "linux", abs, sha), "big")
                                       << int(ApplicationUpdater::CheckError) << "" << "package size";
    // 2 GiB are 2,147,483,648 bytes, and the row states one byte more.
    QTest::newRow("size over 2 GiB") << WithSize(AppManifest("1", "6", "0", "0", "linux", abs, sha), "2147483649")
                                     << int(ApplicationUpdater::CheckError) << "" << "package size";
}

// Runs one check per manifest and compares the result, the resolved package address and the log.
// Failed checks and checks without an update are followed by a download that has to be turned
// down.
void TestUpdaters::applicationManifest()
{
    QFETCH(QByteArray, manifest);
    QFETCH(int, result);
    QFETCH(QString, packageUrl);
    QFETCH(QString, logLine);
    LogCapture log;
    m_server->SetReply(kAppManifestPath, 200, manifest);
    ApplicationUpdaterPrivate updater(QUrl(kAppBase), m_manager.get());
    QSignalSpy checks(&updater, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
    updater.CheckForUpdates();
    QTRY_COMPARE(checks.size(), 1);
    QCOMPARE(checks.at(0).at(0).toInt(), result);
    // Rows that end in an error leave the address empty, as there is none to compare.
    if (!packageUrl.isEmpty())
        QCOMPARE(updater.GetPackageUrl().toString(), packageUrl);
    QVERIFY2(log.Contains(logLine), qPrintable(log.Text()));
    // A download is only for a check that offered an update.
    if (result != ApplicationUpdater::UpdateAvailable) {
        QSignalSpy errors(&updater, SIGNAL(DownloadError(QString)));
        updater.DownloadUpdate();
        // The refusal comes within the call, so no wait is needed. The request count after it
        // stays at one, the manifest's own.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(m_server->Requests().size(), 1);
    }
}

void TestUpdaters::applicationManifestUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("without slash") << QString(kAppBase);
    QTest::newRow("with slash") << QString(kAppBase) + "/";
}

// A base with and one without a final slash must lead to the same manifest address, with neither a
// doubled slash nor a folder lost in resolving.
void TestUpdaters::applicationManifestUrl()
{
    QFETCH(QString, base);
    m_server->SetReply(kAppManifestPath, 200, AppManifest("1", "5", "62", "59", "linux", "a.zip", QString(64, '0')));
    ApplicationUpdaterPrivate updater(QUrl(base), m_manager.get());
    QSignalSpy checks(&updater, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
    updater.CheckForUpdates();
    QTRY_COMPARE(checks.size(), 1);
    QCOMPARE(updater.GetManifestUrl().toString(), QString(kHost) + kAppManifestPath);
    QCOMPARE(m_server->Requests().size(), 1);
    QCOMPARE(m_server->Requests().at(0).Path(), QString(kAppManifestPath));
}

// Goes through three runs of the program: the first downloads and stores the package, the second
// finds it through the settings, the third finds the settings but no file. Each run is a block of
// its own, because the updater writes its settings when it is destroyed.
void TestUpdaters::applicationDownloadIsCachedAcrossRuns()
{
    const QByteArray package = RandomBytes(100000);
    // The hash is given in upper case here, while the settings are expected to hold it in lower
    // case further down.
    m_server->SetReply(kAppManifestPath, 200,
                       AppManifest("1", "6", "0", "3", "linux", "pkg/app.tar.gz", Hex(package, QCryptographicHash::Sha256).toUpper()));
    m_server->SetReply("/DesktopSoftware/KorvaneOstrelMorvel/linux/pkg/app.tar.gz", 200, package);

    QString cached;
    {
        ApplicationUpdater updater(QUrl(kAppBase), m_manager.get());
        QSignalSpy checks(&updater, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
        QSignalSpy finished(&updater, SIGNAL(DownloadFinished(QString)));
        updater.CheckForUpdates();
        QTRY_COMPARE(checks.size(), 1);
        QCOMPARE(checks.at(0).at(0).toInt(), int(ApplicationUpdater::UpdateAvailable));
        updater.DownloadUpdate();
        QVERIFY(updater.IsRunning());
        QTRY_COMPARE(finished.size(), 1);
        cached = finished.at(0).at(0).toString();
        // The finished signal names the file in the data folder, not the temporary one, so the
        // package was already checked and put in place when it arrives.
        QCOMPARE(QFileInfo(cached).absolutePath(), QFileInfo(DataFolder()).absoluteFilePath());
        QCOMPARE(VarneskTest::ReadFileBytes(cached), package);
        QCOMPARE(updater.GetCachedUpdateFilePath(), cached);
        QCOMPARE(QDir(m_temp->path()).entryList(QDir::Files), QStringList());
        // Written only when the updater goes.
        QVERIFY(!QSettings().childGroups().contains("ApplicationUpdate"));
    }
    QSettings settings;
    QCOMPARE(settings.value("ApplicationUpdate/Path").toString(), cached);
    // The version is kept as one number: major in the top byte, minor in the next, revision in the
    // low 16 bits. 1.6.0 is 0x01060000; the build is stored separately.
    QCOMPARE(settings.value("ApplicationUpdate/Version").toLongLong(), qint64(0x01060000));
    QCOMPARE(settings.value("ApplicationUpdate/BuildNumber").toInt(), 3);
    QCOMPARE(settings.value("ApplicationUpdate/SHA256").toString(), Hex(package, QCryptographicHash::Sha256));

    {
        ApplicationUpdater updater(QUrl(kAppBase), m_manager.get());
        QSignalSpy checks(&updater, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
        updater.CheckForUpdates();
        QTRY_COMPARE(checks.size(), 1);
        // The manifest still offers 1.6.0 build 3, and as that is what is cached, the user is told
        // that it is downloaded and no second transfer is needed.
        QCOMPARE(checks.at(0).at(0).toInt(), int(ApplicationUpdater::UpdateDownloaded));
        QCOMPARE(updater.GetCachedUpdateFilePath(), cached);
    }
    // The settings still name the package now. The next updater has to look for the file itself
    // and must offer the download again instead of a path that leads nowhere.
    QVERIFY(QFile::remove(cached));
    {
        ApplicationUpdater updater(QUrl(kAppBase), m_manager.get());
        QSignalSpy checks(&updater, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
        updater.CheckForUpdates();
        QTRY_COMPARE(checks.size(), 1);
        QCOMPARE(checks.at(0).at(0).toInt(), int(ApplicationUpdater::UpdateAvailable));
        QVERIFY(updater.GetCachedUpdateFilePath().isEmpty());
    }
}

// A new package that fails its hash must leave the earlier one usable: same path, same content,
// and nothing else in the data folder.
void TestUpdaters::applicationWrongHashKeepsCachedPackage()
{
    // A package of an earlier run is cached.
    QVERIFY(QDir().mkpath(DataFolder()));
    const QString earlier = QDir(DataFolder()).filePath("app_AbC123.tar.gz");
    QVERIFY(WriteFile(earlier, "earlier package"));
    {
        // The block ends before the updater is built, which reads these keys. They describe 1.6.0
        // build 3, so the 1.6.1 offered below is newer than the cached package and is a real
        // update.
        QSettings settings;
        settings.setValue("ApplicationUpdate/Path", earlier);
        settings.setValue("ApplicationUpdate/Version", qint64(0x01060000));
        settings.setValue("ApplicationUpdate/BuildNumber", 3);
    }
    const QByteArray package = RandomBytes(5000);
    // The hash belongs to the text "other", so the package arrives completely and is turned down
    // just at the comparison.
    m_server->SetReply(kAppManifestPath, 200,
                       AppManifest("1", "6", "1", "0", "linux", "app.tar.gz", Hex("other", QCryptographicHash::Sha256)));
    m_server->SetReply("/DesktopSoftware/KorvaneOstrelMorvel/linux/app.tar.gz", 200, package);
    ApplicationUpdater updater(QUrl(kAppBase), m_manager.get());
    QSignalSpy checks(&updater, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
    QSignalSpy errors(&updater, SIGNAL(DownloadError(QString)));
    QSignalSpy finished(&updater, SIGNAL(DownloadFinished(QString)));
    updater.CheckForUpdates();
    QTRY_COMPARE(checks.size(), 1);
    QCOMPARE(checks.at(0).at(0).toInt(), int(ApplicationUpdater::UpdateAvailable));
    updater.DownloadUpdate();
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Checksum mismatch"));
    QCOMPARE(finished.size(), 0);
    QCOMPARE(updater.GetCachedUpdateFilePath(), earlier);
    QCOMPARE(VarneskTest::ReadFileBytes(earlier), QByteArray("earlier package"));
    QCOMPARE(QDir(DataFolder()).entryList(QDir::Files), QStringList() << "app_AbC123.tar.gz");
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::Files), QStringList());
}

// ---- The firmware updater ----

void TestUpdaters::ServeFirmware(const QString& version, const QByteArray& bytes, const QString& name,
                                 const QString& md5)
{
    // A null md5 means the true sum of the bytes, written in upper case. An empty one is not null
    // and goes into the manifest as it is, which the row without an MD5 uses. The version in the
    // manifest and the one in the file's name are independent of each other.
    m_server->SetReply(kFirmwareManifestPath, 200,
                       FirmwareManifest(version, "files/" + name,
                                        md5.isNull() ? Hex(bytes, QCryptographicHash::Md5).toUpper() : md5));
    // The manifest gives the relative address files/<name>, which resolves against the manifest's
    // folder, so the file has to be served here.
    m_server->SetReply("/Firmware/220D10EB/files/" + name, 200, bytes);
}

std::unique_ptr<FirmwareUpdater> TestUpdaters::MakeFirmwareUpdater(int transferTimeoutMs)
{
    auto updater = std::make_unique<FirmwareUpdater>(FirmwareUrl(), m_manager.get());
    // The timeout is set before the updater is handed out, so that it holds from the first request
    // on.
    updater->Private()->SetTransferTimeout(transferTimeoutMs);
    return updater;
}

void TestUpdaters::firmwareRequest_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QList<int>>("statuses");
    // A single status means that the request ended with the check. Two mean that the file was
    // downloaded as well.
    QTest::newRow("same") << "1.2.3" << "1.2.3" << QList<int>{FirmwareUpdater::UpToDate};
    // Compared field by field: minor 3 is above minor 2, so the revision of 345 does not make the
    // offer newer.
    QTest::newRow("camera newer") << "1.3.0" << "1.2.345" << QList<int>{FirmwareUpdater::UpToDate};
    QTest::newRow("newer build") << "1.2.3" << "1.2.4"
                                 << QList<int>{FirmwareUpdater::UpdateAvailable, FirmwareUpdater::Downloaded};
    // A version of 0.0.0 stands below any other, so such a camera is offered what there is.
    QTest::newRow("unread camera") << "0.0.0" << "0.0.1"
                                   << QList<int>{FirmwareUpdater::UpdateAvailable, FirmwareUpdater::Downloaded};
    // Fields that do not fit would wrap: -1 into 255, 256 into 0.
    QTest::newRow("Major -1") << "1.2.3" << "-1.2.3" << QList<int>{FirmwareUpdater::NoResponse};
    QTest::newRow("Major 256") << "1.2.3" << "256.2.3" << QList<int>{FirmwareUpdater::NoResponse};
    // 65,539 is 65,536 + 3 and would wrap to 3. The offer would then look like the camera's own
    // 1.2.3 and be reported as up to date instead of as unreadable.
    QTest::newRow("Revision 65539") << "1.2.3" << "1.2.65539" << QList<int>{FirmwareUpdater::NoResponse};
}

void TestUpdaters::firmwareFileNameVersion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    // The padded "02" is read as 2, so the name gives 1.2.345.
    QTest::newRow("stored name") << kFirmwareName << "1.2.345";
    QTest::newRow("largest fields") << "korvaneostrel_update_255.255.65535_123456789.updt" << "255.255.65535";
    QTest::newRow("major 256") << "korvaneostrel_update_256.2.3_123456789.updt" << "";
    QTest::newRow("minor 999") << "korvaneostrel_update_1.999.3_123456789.updt" << "";
    QTest::newRow("build 65536") << "korvaneostrel_update_1.2.65536_123456789.updt" << "";
    // 4,294,967,297 is 2^32 + 1 and would become major 1 in 32 bits, a version that looks quite
    // ordinary.
    QTest::newRow("past 32 bits") << "korvaneostrel_update_4294967297.2.3_123456789.updt" << "";
}

// A name counts as a firmware file exactly if a version can be read from it; both functions have
// to agree on that in each row.
void TestUpdaters::firmwareFileNameVersion()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    VersionInfo read;
    QCOMPARE(FirmwareUpdaterPrivate::VersionFromFileName(name, read), !version.isEmpty());
    QCOMPARE(FirmwareUpdaterPrivate::IsFirmwareFileName(name), !version.isEmpty());
    if (!version.isEmpty())
        QCOMPARE(read.ToString(), version);
}

// One request for one camera, followed from the check to the stored file.
void TestUpdaters::firmwareRequest()
{
    QFETCH(QString, camera);
    QFETCH(QString, offered);
    QFETCH(QList<int>, statuses);
    ServeFirmware(offered, RandomBytes(30000));
    auto updater = MakeFirmwareUpdater();
    const Camera cam = MakeCamera("sdx", m_cards->path(), camera);
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    updater->RequestCameraFirmwareUpdate(cam);
    // The updater is busy as soon as the call returns, before an answer can have come in.
    QVERIFY(updater->IsRunning());
    QTRY_COMPARE(processed.size(), statuses.size());
    QCOMPARE(Statuses(processed, cam), statuses);
    QVERIFY(!updater->IsRunning());
    // Uses the number of statuses: one status means no request for the file, two mean one request.
    QCOMPARE(RequestsFor(QString("/Firmware/220D10EB/files/") + kFirmwareName), statuses.size() - 1);
}

// Two cameras that need the same firmware get their two statuses each from one download. A third
// one asking later is served from the stored file.
void TestUpdaters::firmwareParkedCamerasShareTheDownload()
{
    const QByteArray bytes = RandomBytes(4 * 1024 * 1024);
    ServeFirmware("1.2.345", bytes);
    auto updater = MakeFirmwareUpdater();
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    const Camera b = MakeCamera("sdb", m_cards->path(), "1.2.3");
    const Camera c = MakeCamera("sdc", m_cards->path(), "1.2.3");
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    updater->RequestCameraFirmwareUpdate(a);
    // No event loop runs between the two calls, so the second camera asks before the first one's
    // manifest can have been handled.
    updater->RequestCameraFirmwareUpdate(b);
    // Two cameras with two statuses each make four reports.
    QTRY_COMPARE_WITH_TIMEOUT(processed.size(), 4, VarneskTest::ScaledMs(20000));
    const QList<int> both{FirmwareUpdater::UpdateAvailable, FirmwareUpdater::Downloaded};
    QCOMPARE(Statuses(processed, a), both);
    QCOMPARE(Statuses(processed, b), both);
    QCOMPARE(RequestsFor(QString("/Firmware/220D10EB/files/") + kFirmwareName), 1);
    // A third camera after the file is stored: no download.
    updater->RequestCameraFirmwareUpdate(c);
    QTRY_COMPARE(processed.size(), 6);
    QCOMPARE(Statuses(processed, c), both);
    // Still one request for the file after the third camera, though that camera was told
    // UpdateAvailable and Downloaded too.
    QCOMPARE(RequestsFor(QString("/Firmware/220D10EB/files/") + kFirmwareName), 1);
    QCOMPARE(VarneskTest::ReadFileBytes(updater->LatestFirmwarePath(FirmwareUpdater::CameraFirmware)), bytes);
}

// The counterpart to the shared download: when the one transfer fails, the waiting camera has to
// hear of it as well and must not wait for ever.
void TestUpdaters::firmwareParkedCamerasShareTheFailure()
{
    ServeFirmware("1.2.345", "never sent");
    // Replaces the reply that ServeFirmware has just set for the same path, so it has to come
    // after it.
    m_server->SetReply(QString("/Firmware/220D10EB/files/") + kFirmwareName, 200, "x", LocalHttpsServer::Mode::Stall);
    // 1.5 s leave time for the second camera's check and its repeated request while the transfer
    // still hangs, and end the stall well before the 10 s wait below.
    auto updater = MakeFirmwareUpdater(1500);
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    const Camera b = MakeCamera("sdb", m_cards->path(), "1.2.3");
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    updater->RequestCameraFirmwareUpdate(a);
    // Waits until the file has been asked for, so that the second camera really joins a download
    // under way.
    QTRY_VERIFY(m_server->Targets().contains(QString("/Firmware/220D10EB/files/") + kFirmwareName));
    updater->RequestCameraFirmwareUpdate(b);
    // One UpdateAvailable for each camera; the failures are still to come.
    QTRY_COMPARE(processed.size(), 2);
    // b is parked: a further request of it is dropped at once.
    const int asked = m_manager->requested.size();
    LogCapture log;
    updater->RequestCameraFirmwareUpdate(b);
    QVERIFY(log.Contains("Camera '" + b.ToString() + "'' already requested firmware update"));
    QCOMPARE(m_manager->requested.size(), asked);
    QTRY_COMPARE_WITH_TIMEOUT(processed.size(), 4, VarneskTest::ScaledMs(10000));
    QTRY_VERIFY(!updater->IsRunning());
    // Each camera has the manifest fetched for itself; just the download is shared. The dropped
    // request added none.
    QCOMPARE(RequestsFor(kFirmwareManifestPath), 2);
    const QList<int> failed{FirmwareUpdater::UpdateAvailable, FirmwareUpdater::DownloadFailed};
    QCOMPARE(Statuses(processed, a), failed);
    QCOMPARE(Statuses(processed, b), failed);
    QVERIFY(updater->LatestFirmwarePath(FirmwareUpdater::CameraFirmware).isEmpty());
    QVERIFY(!updater->LastErrorMessage(a).isEmpty());
}

// While a camera's request is open, further ones for it are dropped, whether they ask for an
// update or just for a check.
void TestUpdaters::firmwareDuplicateRequestsDropped()
{
    LogCapture log;
    // The offered version equals the camera's, so the one accepted request ends with a single
    // status and any second report stands out.
    ServeFirmware("1.2.3", "x");
    auto updater = MakeFirmwareUpdater();
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    QSignalSpy checked(updater.get(),
                       SIGNAL(FirmwareVersionCheckProcessed(Camera, FirmwareUpdater::RequestStatusType, VersionInfo)));
    updater->RequestCameraFirmwareUpdate(a);
    updater->RequestCameraFirmwareUpdate(a);
    updater->RequestFirmwareVersionCheck(a);
    QCOMPARE(log.Text().count("Camera '" + a.ToString() + "'' already requested firmware update"), 2);
    QTRY_COMPARE(processed.size(), 1);
    // No dropped request runs on behind the first.
    QTRY_VERIFY(!updater->IsRunning());
    QCOMPARE(processed.size(), 1);
    // The dropped check sends no signal at all, so a caller must not wait for an answer to it.
    QCOMPARE(checked.size(), 0);
    QCOMPARE(RequestsFor(kFirmwareManifestPath), 1);
}

// After a download the older firmware files are cleared from the data folder. What is removed goes
// by the form of the name, and files of a different form stay.
void TestUpdaters::firmwareStoredFileAndOlderFilesRemoved()
{
    QVERIFY(QDir().mkpath(DataFolder()));
    const QDir data(DataFolder());
    // The names go through major numbers of one and two digits with minor numbers of two and three
    // digits, and one is in upper case. All of these forms have to be recognized.
    const QStringList older{"korvaneostrel_update_1.02.300_000000001.updt", "KORVANEOSTREL_UPDATE_1.123.0_000000002.UPDT",
                            "korvaneostrel_update_10.02.1_000000003.updt", "korvaneostrel_update_10.123.1_000000004.updt"};
    // Each name differs from the form in one point: the first has a minor number of one digit, the
    // last ends in eight digits instead of nine, and the middle one is another file altogether.
    const QStringList kept{"korvaneostrel_update_1.2.1_000000005.updt", "notes.txt",
                           "korvaneostrel_update_1.02.300_00000001.updt"};
    for (const QString& name : older + kept)
        QVERIFY(WriteFile(data.filePath(name), "old"));
    LogCapture log;
    const QByteArray bytes = RandomBytes(20000);
    ServeFirmware("1.2.345", bytes);
    auto updater = MakeFirmwareUpdater();
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    QStringList commits;
    std::mutex mutex;
    // The lock allows for events that come from another thread than the test's.
    FileCommit::SetObserver([&](const QString& event) {
        std::lock_guard<std::mutex> lock(mutex);
        commits << event;
    });
    // The observer refers to locals of this function. The guard is declared after them and so runs
    // before they go, also when a check fails and the function returns early.
    auto observed = qScopeGuard([] { FileCommit::SetObserver(nullptr); });
    updater->RequestCameraFirmwareUpdate(a);
    QTRY_COMPARE(processed.size(), 2);
    QCOMPARE(processed.at(1).at(1).toInt(), int(FirmwareUpdater::Downloaded));
    const QString stored = data.filePath(kFirmwareName);
    // The download was on the disk before it took its name.
    QCOMPARE(VarneskTest::CommitFault(commits, stored), QString());
    QCOMPARE(updater->LatestFirmwarePath(FirmwareUpdater::CameraFirmware), stored);
    QCOMPARE(VarneskTest::ReadFileBytes(stored), bytes);
    QStringList expected = kept;
    expected << kFirmwareName;
    expected.sort();
    QStringList present = data.entryList(QDir::Files);
    present.sort();
    QCOMPARE(present, expected);
    for (const QString& name : older)
        QVERIFY(log.Contains("Removed old update file: " + data.filePath(name)));
    VersionInfo version;
    QVERIFY(FirmwareUpdaterPrivate::VersionFromFileName(kFirmwareName, version));
    QCOMPARE(version.ToString(), QString("1.2.345"));
    // The new file's own name fits one of the forms for old files. A later update can therefore
    // find and remove it in its turn.
    QVERIFY(QDir::match("korvaneostrel_update_[0-9].[0-9][0-9].*_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].updt",
                        kFirmwareName));
}

void TestUpdaters::firmwareRejectedDownloads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("lastStatus");
    QTest::addColumn<QString>("message");
    // The text has the length of an MD5 but is not the sum of the random bytes.
    QTest::newRow("MD5 mismatch") << kFirmwareName << QString(32, 'a') << "" << int(FirmwareUpdater::DownloadFailed)
                                  << "Checksum mismatch";
    // An empty string, not a null one: ServeFirmware passes it on, and the manifest has an MD5
    // element without content. That fails like a wrong sum; it does not switch the comparison off.
    QTest::newRow("no MD5") << kFirmwareName << "" << "" << int(FirmwareUpdater::DownloadFailed) << "Checksum mismatch";
    // The null MD5 makes ServeFirmware write the true sum, so the name is the one ground for
    // refusal here.
    QTest::newRow("unexpected name") << "firmware.bin" << QString() << "" << int(FirmwareUpdater::DownloadFailed)
                                     << "Unexpected firmware file name: firmware.bin";
    QTest::newRow("short digits") << "korvaneostrel_update_1.2.3_12345678.updt" << QString() << ""
                                  << int(FirmwareUpdater::DownloadFailed) << "Unexpected firmware file name: ";
    // Refused at the check, before an update is announced, hence NoResponse and no download
    // status.
    QTest::newRow("http") << kFirmwareName << QString() << "http://download.korvane.example/f.updt"
                          << int(FirmwareUpdater::NoResponse) << "Not an https address: ";
}

// A refused download leaves nothing behind: no stored path, no file in either folder, and no
// settings group once the updater is gone.
void TestUpdaters::firmwareRejectedDownloads()
{
    QFETCH(QString, name);
    QFETCH(QString, md5);
    QFETCH(QString, url);
    QFETCH(int, lastStatus);
    QFETCH(QString, message);
    ServeFirmware("1.2.345", RandomBytes(1000), name, md5);
    // Replaces the manifest that ServeFirmware set with one that holds the row's address.
    if (!url.isEmpty())
        m_server->SetReply(kFirmwareManifestPath, 200, FirmwareManifest("1.2.345", url, QString(32, 'a')));
    auto updater = MakeFirmwareUpdater();
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    updater->RequestCameraFirmwareUpdate(a);
    // An address refused at the check gives one report. In the other rows UpdateAvailable comes
    // first and the failure second.
    QTRY_COMPARE(processed.size(), lastStatus == FirmwareUpdater::NoResponse ? 1 : 2);
    QCOMPARE(processed.last().at(1).toInt(), lastStatus);
    // Compared by its start, since some messages go on with the name or the address concerned.
    QVERIFY2(updater->LastErrorMessage(a).startsWith(message), qPrintable(updater->LastErrorMessage(a)));
    QVERIFY(updater->LatestFirmwarePath(FirmwareUpdater::CameraFirmware).isEmpty());
    QCOMPARE(QDir(DataFolder()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::Files), QStringList());
    // The updater is destroyed first, so that settings it might write at its end are there to be
    // seen.
    updater.reset();
    QVERIFY(!QSettings().childGroups().contains("FirmwareUpdate"));
}

// The first updater stores the file and its settings, and a second one stands for the next start
// of the program. It has to know the stored file without a request and to notice the same file on
// the card.
void TestUpdaters::firmwareAlreadyOnCardAfterRestart()
{
    ServeFirmware("1.2.345", RandomBytes(1000));
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    {
        auto updater = MakeFirmwareUpdater();
        QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
        updater->RequestCameraFirmwareUpdate(a);
        QTRY_COMPARE(processed.size(), 2);
    }
    QSettings settings;
    QCOMPARE(settings.value("FirmwareUpdate/FirmwareVersionConfigV2/Path").toString(),
             QDir(DataFolder()).filePath(kFirmwareName));
    // 1.2.345 as one number: 0x01, 0x02 and 0x0159, which is 256 + 80 + 9 = 345.
    QCOMPARE(settings.value("FirmwareUpdate/FirmwareVersionConfigV2/Version").toLongLong(), qint64(0x01020159));

    // The content differs from the stored file's, and the check reports AlreadyOnCard all the
    // same.
    QVERIFY(WriteFile(QDir(m_cards->path()).filePath(kFirmwareName), "on card"));
    auto updater = MakeFirmwareUpdater();
    // Read before any request, so the path can have come from the settings alone.
    QCOMPARE(updater->LatestFirmwarePath(FirmwareUpdater::CameraFirmware), QDir(DataFolder()).filePath(kFirmwareName));
    QSignalSpy checked(updater.get(),
                       SIGNAL(FirmwareVersionCheckProcessed(Camera, FirmwareUpdater::RequestStatusType, VersionInfo)));
    updater->RequestFirmwareVersionCheck(a);
    QTRY_COMPARE(checked.size(), 1);
    QCOMPARE(checked.at(0).at(1).toInt(), int(FirmwareUpdater::AlreadyOnCard));
    // The offered version is passed along with AlreadyOnCard too, so the user can be told which
    // one is on the card.
    QCOMPARE(checked.at(0).at(2).value<VersionInfo>().ToString(), QString("1.2.345"));
    // Without the file on the card the offered version is still an update.
    QVERIFY(QFile::remove(QDir(m_cards->path()).filePath(kFirmwareName)));
    updater->RequestFirmwareVersionCheck(a);
    QTRY_COMPARE(checked.size(), 2);
    QCOMPARE(checked.at(1).at(1).toInt(), int(FirmwareUpdater::UpdateAvailable));
}

// Whether the file is copied depends on the two modification times: a newer copy on the card
// stays, an older one is replaced.
void TestUpdaters::firmwareCardCopy()
{
    const QByteArray bytes = RandomBytes(50000);
    ServeFirmware("1.2.345", bytes);
    auto updater = MakeFirmwareUpdater();
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    updater->RequestCameraFirmwareUpdate(a);
    QTRY_COMPARE(processed.size(), 2);
    const QString stored = updater->LatestFirmwarePath(FirmwareUpdater::CameraFirmware);
    const QString onCard = QDir(m_cards->path()).filePath(kFirmwareName);

    // A copy newer than the stored file stays.
    QVERIFY(WriteFile(onCard, "newer"));
    {
        // The time is set by hand, a full minute off the stored file's. Written one after the
        // other, the two files could have the same time on a file system with coarse times.
        QFile file(onCard);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QFileInfo(stored).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    }
    updater->UpdateCamera(a);
    QTRY_COMPARE(processed.size(), 3);
    QCOMPARE(processed.at(2).at(1).toInt(), int(FirmwareUpdater::AlreadyOnCard));
    QCOMPARE(VarneskTest::ReadFileBytes(onCard), QByteArray("newer"));

    // An older one is replaced; a second call finds it there.
    {
        QFile file(onCard);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QFileInfo(stored).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    }
    updater->UpdateCamera(a);
    QTRY_COMPARE(processed.size(), 4);
    QCOMPARE(processed.at(3).at(1).toInt(), int(FirmwareUpdater::CopiedToCard));
    QCOMPARE(VarneskTest::ReadFileBytes(onCard), bytes);
    // The copy just made must count as current. If it did not, each connection of the camera would
    // write the file again.
    updater->UpdateCamera(a);
    QTRY_COMPARE(processed.size(), 5);
    QCOMPARE(processed.at(4).at(1).toInt(), int(FirmwareUpdater::AlreadyOnCard));
    // The card holds the firmware file alone, with no part file beside it.
    QCOMPARE(QDir(m_cards->path()).entryList(QDir::Files), QStringList() << kFirmwareName);
}

// If the card cannot be written, the copy fails with its own status and the old file stays whole.
void TestUpdaters::firmwareReadOnlyCardKeepsOldCopy()
{
    ServeFirmware("1.2.345", RandomBytes(50000));
    auto updater = MakeFirmwareUpdater();
    const Camera a = MakeCamera("sda", m_cards->path(), "1.2.3");
    QSignalSpy processed(updater.get(), SIGNAL(UpdateRequestProcessed(Camera, FirmwareUpdater::RequestStatusType)));
    updater->RequestCameraFirmwareUpdate(a);
    QTRY_COMPARE(processed.size(), 2);
    const QString stored = updater->LatestFirmwarePath(FirmwareUpdater::CameraFirmware);
    const QString onCard = QDir(m_cards->path()).filePath(kFirmwareName);
    QVERIFY(WriteFile(onCard, "old copy"));
    {
        // The card's file is made older than the stored one, otherwise it would be left alone as
        // current and no copy would be tried. This has to happen before the folder becomes
        // read-only.
        QFile file(onCard);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QFileInfo(stored).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    }
    ReadOnlyFolder readOnly(m_cards->path());
    if (!readOnly.IsReadOnly())
        QSKIP("no read-only folder can be made here");
    LogCapture log;
    updater->UpdateCamera(a);
    QTRY_COMPARE(processed.size(), 3);
    QCOMPARE(processed.at(2).at(1).toInt(), int(FirmwareUpdater::CopyToCardFailed));
    QCOMPARE(VarneskTest::ReadFileBytes(onCard), QByteArray("old copy"));
    QCOMPARE(QDir(m_cards->path()).entryList(QDir::Files | QDir::Hidden), QStringList() << kFirmwareName);
    // The text has to match the updater's message letter by letter, including its spelling.
    QVERIFY(log.Contains(QString("Could not update Firmware file! Soruce file: %1, destination file: %2").arg(stored, onCard)));
}

// ---- The GPS-fix data updater ----

void TestUpdaters::ephemraFreshness_data()
{
    QTest::addColumn<int>("hoursAgo");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("requested");
    // The rows lie on both sides of the age at which stored data counts as old, which is between
    // 23 and 25 hours.
    QTest::newRow("23 h") << 23 << true << false;
    QTest::newRow("25 h") << 25 << true << true;
    // A recent date is not enough: without the file the data has to be fetched again.
    QTest::newRow("23 h, file gone") << 23 << false << true;
}

void TestUpdaters::ephemraFreshness()
{
    QFETCH(int, hoursAgo);
    QFETCH(bool, fileExists);
    QFETCH(bool, requested);
    QVERIFY(QDir().mkpath(DataFolder()));
    const QString stored = QDir(DataFolder()).filePath("sifgps.f2p3enc.ee");
    if (fileExists)
        QVERIFY(WriteFile(stored, "older data"));
    {
        QSettings settings;
        // The date goes back by whole hours in seconds: 23 hours are 82,800 s, 25 hours are 90,000
        // s.
        settings.setValue("Ephemra/Date", QDateTime::currentDateTime().addSecs(-3600 * hoursAgo));
        settings.setValue("Ephemra/Path", stored);
    }
    m_server->SetReply("/sifgps.f2p3enc.ee", 200, "new data");
    EphemraUpdater updater(m_manager.get());
    QSignalSpy ready(&updater, SIGNAL(UpdateReady()));
    updater.DownloadUpdate(QUrl("https://gpsfix.korvane.example/sifgps.f2p3enc.ee"));
    if (!requested) {
        // With fresh data the signal comes within the call and no request is made, so the spy has
        // to be connected before it.
        QCOMPARE(ready.size(), 1);
        QVERIFY(updater.IsUpdateReady());
        QVERIFY(m_manager->requested.isEmpty());
    } else {
        // Nothing is reported at first, although an older file may be there; the signal follows
        // when the new data is stored.
        QCOMPARE(ready.size(), 0);
        QTRY_COMPARE(ready.size(), 1);
        QCOMPARE(m_server->Requests().size(), 1);
        QCOMPARE(VarneskTest::ReadFileBytes(stored), QByteArray("new data"));
    }
}

void TestUpdaters::ephemraFailedDownload_data()
{
    QTest::addColumn<bool>("olderFile");
    QTest::newRow("with an older file") << true;
    QTest::newRow("without") << false;
}

// When the server has nothing, an older file is still offered as ready, since old data is more use
// than none. Without one, nothing is reported ready.
void TestUpdaters::ephemraFailedDownload()
{
    QFETCH(bool, olderFile);
    LogCapture log;
    QVERIFY(QDir().mkpath(DataFolder()));
    const QString stored = QDir(DataFolder()).filePath("sifgps.f2p3enc.ee");
    // Three days are past the age limit, so the updater really tries to download.
    const QDateTime date = QDateTime::currentDateTime().addDays(-3);
    if (olderFile) {
        QVERIFY(WriteFile(stored, "older data"));
        QSettings settings;
        settings.setValue("Ephemra/Date", date);
        settings.setValue("Ephemra/Path", stored);
    }
    m_server->SetReply("/sifgps.f2p3enc.ee", 404, "not here");
    EphemraUpdater updater(m_manager.get());
    QSignalSpy ready(&updater, SIGNAL(UpdateReady()));
    updater.DownloadUpdate(QUrl("https://gpsfix.korvane.example/sifgps.f2p3enc.ee"));
    // The wait is for the log line because in the row without a file there is no signal to wait
    // for.
    QTRY_VERIFY(log.Contains("Cannot download ephemra update file! Error message: "));
    QCOMPARE(ready.size(), olderFile ? 1 : 0);
    QCOMPARE(updater.IsUpdateReady(), olderFile);
    // The keys change only with a successful download.
    QSettings settings;
    QCOMPARE(settings.value("Ephemra/Path").toString(), olderFile ? stored : QString());
    QCOMPARE(settings.contains("Ephemra/Date"), olderFile);
    if (olderFile)
        QCOMPARE(settings.value("Ephemra/Date").toDateTime(), date);
}

// New data replaces first the file in the data folder and then the one on the card.
void TestUpdaters::ephemraDownloadReplacesFiles()
{
    LogCapture log;
    QVERIFY(QDir().mkpath(DataFolder()));
    const QString stored = QDir(DataFolder()).filePath("sifgps.f2p3enc.ee");
    QVERIFY(WriteFile(stored, "older data"));
    {
        QSettings settings;
        settings.setValue("Ephemra/Date", QDateTime::currentDateTime().addDays(-2));
        settings.setValue("Ephemra/Path", stored);
    }
    const QString onCard = QDir(m_cards->path()).filePath("sifgps.f2p3enc.ee");
    QVERIFY(WriteFile(onCard, "card's older data"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(onCard).constData(), &st), 0);
    // The inode number identifies the file itself, whatever its name. It is noted here to tell
    // later whether the card's file was rewritten or replaced.
    const ino_t cardInode = st.st_ino;
    const QByteArray bytes = RandomBytes(70000);
    m_server->SetReply("/sifgps.f2p3enc.ee", 200, bytes);
    // One second of slack, so that a stored date cut to whole seconds would still pass.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EphemraUpdater updater(m_manager.get());
    QSignalSpy ready(&updater, SIGNAL(UpdateReady()));
    updater.DownloadUpdate(QUrl("https://gpsfix.korvane.example/sifgps.f2p3enc.ee"));
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(updater.GetStoredFilePath(), stored);
    QCOMPARE(VarneskTest::ReadFileBytes(stored), bytes);
    QSettings settings;
    QCOMPARE(settings.value("Ephemra/Path").toString(), stored);
    QVERIFY(settings.value("Ephemra/Date").toDateTime() >= before);
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::Files), QStringList());

    // The card's copy is replaced by a rename: a new file, no part file left.
    QSignalSpy updated(&updater, &EphemraUpdater::CameraUpdated);
    updater.UpdateCamera(MakeCamera("sda", m_cards->path(), "1.2.3"));
    // wait() runs the event loop, through which the result of the copy arrives.
    QVERIFY(updated.wait(VarneskTest::ScaledMs(20000)));
    QCOMPARE(updated.first().at(1).toBool(), true);
    QCOMPARE(VarneskTest::ReadFileBytes(onCard), bytes);
    QCOMPARE(::stat(QFile::encodeName(onCard).constData(), &st), 0);
    // Writing into the old file would have kept its number. Until a rename both files exist, so
    // their numbers must differ.
    QVERIFY(st.st_ino != cardInode);
    QCOMPARE(QDir(m_cards->path()).entryList(QDir::Files | QDir::Hidden), QStringList() << "sifgps.f2p3enc.ee");
    QVERIFY(log.Contains("Ephemra file successfully updated."));
}

void TestUpdaters::ephemraCopyLeavesTheWindowAlone()
{
    // A card that answers late: the copy, its flush and its rename run beside the GUI thread,
    // which the card's file system never hears from.
    QVERIFY(QDir().mkpath(DataFolder()));
    const QString stored = QDir(DataFolder()).filePath("sifgps.f2p3enc.ee");
    const QByteArray bytes = RandomBytes(40000);
    QVERIFY(WriteFile(stored, bytes));
    {
        QSettings settings;
        // With the date of now and the file in place, DownloadUpdate reports ready at once and no
        // server is needed.
        settings.setValue("Ephemra/Date", QDateTime::currentDateTime());
        settings.setValue("Ephemra/Path", stored);
    }
    const QString source = QDir(m_cards->path()).filePath("slow-card");
    QVERIFY(QDir().mkpath(source));
    VarneskTest::FuseFolder::Options options;
    // Each delayed operation takes 100 ms, which would be felt clearly if the main thread did them
    // itself.
    options.delayMs = 100;
    options.logOperations = true;
    VarneskTest::FuseFolder card(source, QDir(m_cards->path()).filePath("slow-card-mounted"), options);
    // Mounting may not be possible on a machine; the test is then skipped with the reason.
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));

    EphemraUpdater updater(m_manager.get());
    QSignalSpy ready(&updater, SIGNAL(UpdateReady()));
    updater.DownloadUpdate(QUrl("https://gpsfix.korvane.example/sifgps.f2p3enc.ee"));
    QCOMPARE(ready.size(), 1);
    QSignalSpy updated(&updater, &EphemraUpdater::CameraUpdated);
    const Camera camera = MakeCamera("sdf", card.MountPoint(), "1.2.3");
    updater.UpdateCamera(camera);
    // Connected twice at once: the copies take turns on the one part file.
    updater.UpdateCamera(camera);
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 2, VarneskTest::ScaledMs(60000));
    for (const QList<QVariant>& copy : qAsConst(updated)) {
        QCOMPARE(copy.at(0).value<Camera>().getVolumePath(), card.MountPoint());
        QCOMPARE(copy.at(1).toBool(), true);
    }
    // On Linux the main thread's id equals the process id, so this asks for the operations of the
    // main thread alone. The list must be empty: not even a look whether the file exists may come
    // from there.
    QCOMPARE(card.Operations(::getpid()), QStringList());
    // Read through the folder behind the mount, so the test does not wait on the slow card either.
    QCOMPARE(VarneskTest::ReadFileBytes(QDir(source).filePath("sifgps.f2p3enc.ee")), bytes);
    QCOMPARE(QDir(source).entryList(QDir::Files | QDir::Hidden), QStringList() << "sifgps.f2p3enc.ee");
}

void TestUpdaters::ephemraCopyHeldByADeadCardLetsTheUpdaterGo()
{
    // The stored data file lies on a device that stops answering: the copy onto the card waits
    // in a read for good. The updater's end (the program's quit) does not wait for it: the copy
    // is left behind, reports nothing, and the card keeps its old file; once the device goes,
    // the copy ends and leaves nothing on the card.
    const QString source = QDir(m_cards->path()).filePath("dead-data");
    QVERIFY(QDir().mkpath(source));
    const QByteArray bytes = RandomBytes(40000);
    QVERIFY(WriteFile(QDir(source).filePath("sifgps.f2p3enc.ee"), bytes));
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = "sifgps.f2p3enc.ee";
    // The range covers the whole file, so the first read of it blocks, wherever it begins.
    options.blockingRanges << qMakePair(qint64(0), qint64(bytes.size()));
    auto data = std::make_unique<VarneskTest::FuseFolder>(source, QDir(m_cards->path()).filePath("dead-data-mounted"),
                                                          options);
    if (!data->IsMounted())
        QSKIP(qPrintable(data->Problem()));
    // An updater that waits for the copy for good fails here instead of hanging the test.
    data->UnmountAfter(VarneskTest::ScaledMs(30000));
    {
        QSettings settings;
        settings.setValue("Ephemra/Date", QDateTime::currentDateTime());
        // The stored path leads through the mounted folder; the copy therefore reads from the
        // device that hangs, while the card itself is an ordinary folder.
        settings.setValue("Ephemra/Path", QDir(data->MountPoint()).filePath("sifgps.f2p3enc.ee"));
    }
    const QString card = QDir(m_cards->path()).filePath("live-card");
    QVERIFY(QDir().mkpath(card));
    const QByteArray old("the card's old data");
    QVERIFY(WriteFile(QDir(card).filePath("sifgps.f2p3enc.ee"), old));
    // The count may hold jobs of earlier tests, so it is compared with this value and not with
    // zero.
    const int leftBefore = JobGuard::LeftBehindCount();

    auto updater = std::make_unique<EphemraUpdater>(m_manager.get());
    QSignalSpy ready(updater.get(), SIGNAL(UpdateReady()));
    updater->DownloadUpdate(QUrl("https://gpsfix.korvane.example/sifgps.f2p3enc.ee"));
    // The file is reported ready although its content cannot be read: deciding that must not open
    // and read it.
    QCOMPARE(ready.size(), 1);
    QSignalSpy updated(updater.get(), &EphemraUpdater::CameraUpdated);
    updater->UpdateCamera(MakeCamera("sdf", card, "1.2.3"));
    // A second connect waits for its turn behind the copy that hangs.
    updater->UpdateCamera(MakeCamera("sdf", card, "1.2.3"));
    // The updater may be destroyed just when the copy really hangs. Earlier the copy might not
    // have begun, and its end would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(data->ReadIsBlocked(), VarneskTest::ScaledMs(20000));

    QElapsedTimer clock;
    clock.start();
    updater.reset();
    const qint64 endedMs = clock.elapsed();
    qInfo().noquote() << QString("the updater went while a copy waited on the device: done after %1 ms").arg(endedMs);
    // A bound far below the 30 s after which the device is taken away, so an updater that waited
    // for the copy cannot pass by luck.
    QVERIFY2(endedMs < VarneskTest::ScaledMs(3000), qPrintable(QString::number(endedMs)));
    QCOMPARE(updated.size(), 0);
    // Two copies were asked for but one job is counted as left behind.
    QCOMPARE(JobGuard::LeftBehindCount(), leftBefore + 1);

    // The device goes: the read fails, the copies end, the card keeps its old file alone.
    data.reset();
    // The count going back shows that the job has really ended. The card is looked at after that,
    // when nothing can write to it any more.
    QTRY_COMPARE_WITH_TIMEOUT(JobGuard::LeftBehindCount(), leftBefore, VarneskTest::ScaledMs(20000));
    QCOMPARE(VarneskTest::ReadFileBytes(QDir(card).filePath("sifgps.f2p3enc.ee")), old);
    QCOMPARE(QDir(card).entryList(QDir::Files | QDir::Hidden), QStringList() << "sifgps.f2p3enc.ee");
}

int main(int argc, char** argv)
{
    // Comes before the application object and, as a local declared first, also outlives it.
    VarneskTest::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // The names decide where QSettings and the data folder lie. They have to be set before the
    // tests run, as init() clears both places.
    app.setOrganizationName("Korvane");
    app.setOrganizationDomain("korvane.example");
    app.setApplicationName("Korvane Ostrel Morvel");
    TestUpdaters test;
    // Returns the number of failed tests, so the program ends with 0 just when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updaters.moc"
