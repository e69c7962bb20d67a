// Writes the seed corpora of the fuzz targets from the test fixture writers:
//   fuzz-seeds FOLDER
// makes FOLDER/caminfo (card information files), FOLDER/config (the built-in configuration
// documents and a few variants), FOLDER/exif (camera photos in both byte orders),
// FOLDER/account (the account service's error replies), FOLDER/manifest (program and
// firmware update manifests), FOLDER/package (program packages, well-formed and hostile)
// FOLDER/volumelabel (card labels and camera file names), FOLDER/movie (small movies made with
// ffmpeg, with and without a creation time and metadata, and a camera file), FOLDER/librarydb
// (a library database of every schema version the migrations know) and FOLDER/cardscan (card
// folder trees, as the card scan target reads them).
// The MP4 target's seeds come from "kvmp4-fixture --fuzz-seeds".

#include "CameraCardFixture.h"
#include "DbManager.h"
#include "DbTestSupport.h"
#include "ExifJpegFixture.h"
#include "MovieFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

using VarneskTest::CameraCardFixture;
using VarneskTest::ExifJpegFixture;

namespace {

// The seed writers below chain calls to this with &&, so the first file that cannot be written
// ends the whole run and the message printed here names it. An existing file is truncated, so a
// second run replaces a seed instead of appending to it. The content goes out byte for byte,
// embedded NUL bytes included, because its length comes from the QByteArray and not from a
// terminator.
bool Write(const QDir& folder, const QString& name, const QByteArray& content)
{
    QFile file(folder.filePath(name));
    // A short write counts as a failure like a failed open: a cut-off seed would no longer hold
    // the case it was made for.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// Varies one valid document along separate lines: comments before and after it, the largest
// version parts (255.255.65535), and a serial number that is an array with an object inside where
// a plain string would be usual.
bool CamInfoSeeds(const QDir& folder)
{
    return Write(folder, "camera.conf", CameraCardFixture::CamInfo())
        && Write(folder, "commented.conf",
                 "// written by the camera\n" + CameraCardFixture::CamInfo("KV0000001", "1.0.7") + "/* end */")
        && Write(folder, "largest-version.conf", CameraCardFixture::CamInfo("S", "255.255.65535"))
        && Write(folder, "nested.conf", R"({"CameraSerialNumber": ["KV1", {"a": [1, 2.5e3, true, null]}], "ApplicationVersion": "1.2"})");
}

// The built-in documents come from the Qt resources linked into the program, so a build without
// them fails here at the first open. Only the "prod" document is also written in altered forms;
// the others would repeat the same structure.
bool ConfigSeeds(const QDir& folder)
{
    for (const char* type : {"prod", "preprod", "test"}) {
        QFile builtIn(QString(":/resources/defaultConfigServices.%1.json").arg(type));
        if (!builtIn.open(QIODevice::ReadOnly)) {
            fprintf(stderr, "cannot read %s\n", qPrintable(builtIn.fileName()));
            return false;
        }
        const QByteArray document = builtIn.readAll();
        if (!Write(folder, QString("built-in-%1.json").arg(type), document))
            return false;
        // The length 9 is needed because the literal starts with a NUL: without it QByteArray
        // would stop at once and append nothing. The 9 bytes are the NUL and the eight letters of
        // "trailing", so the seed is a complete document followed by a NUL and more text.
        if (QString(type) == "prod"
            && !(Write(folder, "commented.json", "/* cached */\n" + document + "// end\n")
                 && Write(folder, "nul-ended.json", document + QByteArray("\0trailing", 9))))
            return false;
    }
    // One value holds placeholders in braces, and the other is a number where the first has a
    // string, so both substitution and a wrong value type are in the corpus from the start.
    return Write(folder, "placeholders.json",
                 R"({"service:firmware": "https://fw.test/{PRODUCT_ID}/{DAYS}/{PRODUCT_NAME}", "service:ephemeris": 5})");
}

// Two camera photos differ in byte order, and the second also in its position and date fields. The
// third keeps the fixture's defaults except for maker, model and date, so it stands for a photo
// from another camera.
bool ExifSeeds(const QDir& folder)
{
    ExifJpegFixture intel = CameraCardFixture::CameraPhoto(1, ExifJpegFixture::Intel);
    ExifJpegFixture motorola = CameraCardFixture::CameraPhoto(2, ExifJpegFixture::Motorola);
    motorola.latitudeRef = "N";
    motorola.longitudeRef = "E";
    // EXIF stores the altitude as a fraction: 1234/10 is 123.4 metres. The reference 1 set on the
    // next line means below sea level, so the photo reads as -123.4 metres.
    motorola.altitude = {{1234, 10}};
    motorola.altitudeRef = 1;
    // Appends one real NUL byte to the date text. The explicit length matters: QByteArray("\0")
    // without it would be empty and the date would stay as it was.
    motorola.dateTimeOriginal += QByteArray("\0", 1);
    ExifJpegFixture other;
    other.make = "Another maker";
    other.model = "Another model";
    // A leap day at its last second, in EXIF's form with colons in the date as well as in the
    // time.
    other.dateTimeOriginal = "2020:02:29 23:59:59";
    return intel.Save(folder.filePath("camera-intel.jpg")) && motorola.Save(folder.filePath("camera-motorola.jpg"))
        && other.Save(folder.filePath("other-camera.jpg"));
}

// The first byte picks the HTTP status (400, 401, 403, 404, 405, 409, 500 by its value
// modulo 7); the rest is the body.
bool AccountSeeds(const QDir& folder)
{
    // The leading escape selects the status: 5 gives 409, 4 gives 405, 6 gives 500, 3 gives 404,
    // and 7 modulo 7 is 0, which gives 400. A hex escape takes in every hex digit that follows it,
    // so a body must not begin with 0-9 or a-f directly after it; "{" and "<" end it. The length
    // 24 counts the status byte, 15 bytes of JSON, the NUL and the 7 bytes of "{broken"; change
    // the text and the count has to change too.
    return Write(folder, "email-in-use-409.json", "\x05{\"details\": [{\"key\": \"user.email\", \"message\": \"taken\"}]}")
        && Write(folder, "password-400.json", "\x07{\"details\": [{\"key\": \"password\"}, {\"key\": \"user.email\"}]}")
        && Write(folder, "other-key-400.json", "\x07{\"details\": [{\"key\": \"user.first_name\"}]}")
        && Write(folder, "log-in-405.json", "\x04{}")
        && Write(folder, "nul-ended-500.json", QByteArray("\x06{\"details\": []}\0{broken", 24))
        && Write(folder, "html-404.txt", "\x03<html>not found</html>");
}

// Builds a program manifest in which only the major version and some optional trailing elements
// vary. The extra text is placed after the checksum, so an element given there that the manifest
// already has becomes a second one and does not replace the first. The checksum is 64 hex digits,
// the length of a SHA-256 in text form, but matches no real package.
QByteArray ProgramManifest(const QByteArray& major, const QByteArray& extra = QByteArray())
{
    return "<?xml version=\"1.0\"?>\n<Update><Major>" + major + "</Major><Minor>6</Minor><Revision>0</Revision>"
           "<Build>12</Build><os>linux</os><url>pkg/app.zip</url><SHA256>" + QByteArray(64, 'a') + "</SHA256>" +
           extra + "</Update>\n";
}

// The major versions -1 and 256 lie just outside the range of one byte, 0 to 255. The absolute
// address comes through the extra text, so that manifest has two url elements, the relative one
// first. In the firmware manifest the minor version keeps its leading zero, "02", as in the file
// name 1.02.345 beside it. The last seed is a bare file name without XML.
bool ManifestSeeds(const QDir& folder)
{
    return Write(folder, "program.xml", ProgramManifest("1"))
        && Write(folder, "program-sized.xml", ProgramManifest("1", "<Size>1048576</Size>"))
        && Write(folder, "program-major-minus-1.xml", ProgramManifest("-1"))
        && Write(folder, "program-major-256.xml", ProgramManifest("256"))
        && Write(folder, "program-absolute-url.xml",
                 ProgramManifest("2", "<url>https://cdn.korvane.example/a.zip</url>"))
        && Write(folder, "firmware.xml",
                 "<?xml version=\"1.0\"?>\n<Firmware><Major>1</Major><Minor>02</Minor><Revision>345</Revision>"
                 "<MD5>0123456789ABCDEF0123456789ABCDEF</MD5><URL>files/korvaneostrel_update_1.02.345_123456789.updt</URL>"
                 "<Size>3000000</Size></Firmware>\n")
        && Write(folder, "firmware-file-name.txt", "korvaneostrel_update_255.255.65535_123456789.updt");
}

// One archive written by libzip: entries of (name, content, unix mode); a null content is a folder.
struct PackageEntry
{
    // Borrowed pointer: the text it points to has to outlive the WritePackage call.
    const char* name;
    // Measured with strlen, so a content cannot hold a NUL byte. For a symbolic link the content
    // is the link's target path.
    const char* content;
    // A full Unix mode, file type bits as well as permissions, as in st_mode. The type bits are
    // what make an entry a link or a FIFO to a program that unpacks it.
    unsigned mode;
};

// Entries are added in the order given, and names are passed on as they are, with "..", double
// slashes or a leading slash, since the hostile packages depend on them. Any failure makes the
// result false, and the caller's && chain then stops.
bool WritePackage(const QDir& folder, const QString& name, std::initializer_list<PackageEntry> entries)
{
    int error = 0;
    // ZIP_TRUNCATE makes libzip ignore what an existing archive holds. Nothing reaches the disk
    // yet; the file is written by zip_close.
    zip_t* archive = zip_open(QFile::encodeName(folder.filePath(name)).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const PackageEntry& entry : entries) {
        // Stays negative until an add succeeds, so a failure in either branch is caught by the
        // single check below.
        zip_int64_t index = -1;
        if (!entry.content) {
            index = zip_dir_add(archive, entry.name, ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument, 0, tells libzip not to free the buffer. It does not copy it
            // either and reads it only in zip_close, so the content must stay valid until then;
            // the string literals used here do.
            zip_source_t* source = zip_source_buffer(archive, entry.content, strlen(entry.content), 0);
            index = source ? zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8) : -1;
            // A successful zip_file_add hands the source to the archive, and freeing it then would
            // be a double free. Only after a failure does it still belong to this function. When
            // the source itself could not be made, the call gets a null pointer, which libzip
            // ignores.
            if (index < 0)
                zip_source_free(source);
        }
        // With ZIP_OPSYS_UNIX the mode belongs in the upper 16 bits of the external attributes.
        // For example, S_IFREG | 0755 is 0x81ED and is stored as 0x81ED0000.
        if (index < 0 || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                          zip_uint32_t(entry.mode) << 16) != 0) {
            // Drops the archive without writing it and releases the sources already added.
            zip_discard(archive);
            return false;
        }
    }
    // The real writing happens here, so errors such as a full disk first show in this result.
    return zip_close(archive) == 0;
}

bool PackageSeeds(const QDir& folder)
{
    const char* top = "Korvane Ostrel Morvel/";
    // These arrays own the names whose constData() pointers go into the entries below. They are
    // named variables because a temporary's pointer would dangle before WritePackage ran.
    const QByteArray program = QByteArray(top) + "bin/korvane-ostrel-morvel";
    const QByteArray helper = QByteArray(top) + "bin/korvane-ostrel-tandrel";
    const QByteArray bin = QByteArray(top) + "bin/";
    // The first package is well-formed: folders before their files, then two executables. In the
    // second, "Korvane Ostrel Morvel/../../evil" resolves to "../evil", one level above the unpack
    // folder, while "./bin//x" is only an unusual spelling of a path inside. The third has a link
    // to an absolute path, a FIFO and a file with the set-user-ID and set-group-ID bits (06000).
    // The last has an absolute name and a wrong top folder.
    return WritePackage(folder, "package.zip",
                        {{top, nullptr, S_IFDIR | 0755}, {bin.constData(), nullptr, S_IFDIR | 0755},
                         {program.constData(), "#!/bin/sh\n", S_IFREG | 0755},
                         {helper.constData(), "#!/bin/sh\n", S_IFREG | 0755}})
        && WritePackage(folder, "escaping.zip",
                        {{program.constData(), "x", S_IFREG | 0755},
                         {"Korvane Ostrel Morvel/../../evil", "x", S_IFREG | 0644},
                         {"Korvane Ostrel Morvel/./bin//x", "x", S_IFREG | 0644}})
        && WritePackage(folder, "link-and-device.zip",
                        {{"Korvane Ostrel Morvel/bin/link", "/etc/passwd", S_IFLNK | 0777},
                         {"Korvane Ostrel Morvel/bin/fifo", "", S_IFIFO | 0644},
                         {"Korvane Ostrel Morvel/share/set-id", "x", S_IFREG | 06777}})
        && WritePackage(folder, "outside.zip",
                        {{"/etc/cron.d/x", "x", S_IFREG | 0644}, {"Other/bin/korvane-ostrel-morvel", "x", S_IFREG | 0755}});
}

// A label, a line feed, a camera file name.
bool VolumeLabelSeeds(const QDir& folder)
{
    // The doubled backslashes put a literal backslash in the file: "\\x41\\040label" is stored as
    // the text \x41\040label, not as "A label", while "\t" is a real tab. The bytes C3 A9 are "é"
    // in UTF-8. In the mount line \040 is the octal escape Linux uses for a space in mount tables,
    // so the path means "KV CAM"; nothing follows its line feed, which leaves the file name empty.
    return Write(folder, "camera.txt", "KV_CAM\nMOV_0042.MP4")
        && Write(folder, "session.txt", "OSTREL CARD\nM0010023.MP4")
        && Write(folder, "burst.txt", "Ride \xC3\xA9t\xC3\xA9\nI0010042.JPG")
        && Write(folder, "continuous.txt", "back\\slash\ttab\nC9990001.JPG")
        && Write(folder, "photo.txt", "\\x41\\040label\nIMG_0001.JPG")
        && Write(folder, "mount-line.txt",
                 "36 25 8:17 / /media/u/KV\\040CAM rw,nosuid - exfat /dev/sdb1 rw,uid=1000\n");
}

// Camera files and movies from other sources, all a second or less of a tiny picture.
bool MovieSeeds(const QDir& folder)
{
    using VarneskTest::CameraMp4Fixture;
    CameraMp4Fixture::Options camera;
    camera.seconds = 1;
    camera.videoWidth = 32;
    camera.videoHeight = 18;
    camera.previewCount = 2;
    // mid() takes at most two entries, so a shorter default list would be no error.
    camera.highlights = CameraMp4Fixture::DefaultHighlights().mid(0, 2);
    camera.highlightLength = 2048;
    camera.highlightStoredBytes = 2048;
    QString error;
    if (!CameraMp4Fixture::Write(folder.filePath("camera.MP4"), camera, nullptr, &error)) {
        fprintf(stderr, "camera seed: %s\n", qPrintable(error));
        return false;
    }
    // The lavfi inputs are generated by ffmpeg itself, so no media files are needed. One second at
    // 10 frames a second gives 10 pictures; 32x18 has even sides, which yuv420p encoding with
    // libx264 requires.
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc2=size=32x18:rate=10:duration=1"};
    const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1"};
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const QStringList aac = {"-c:a", "aac", "-b:a", "16k"};
    struct Movie
    {
        const char* name;
        QStringList arguments;
    };
    // The order of the joined lists matters, since ffmpeg applies options to the next file named:
    // inputs first, then encoders, then output options. "undated" drops metadata and the encoder's
    // own tags, and "index-first" moves the movie index ahead of the media data. "two-videos"
    // needs both -map options, because ffmpeg would otherwise keep one video stream; the
    // dispositions make the second one the default, and passthrough stops the Matroska writer from
    // choosing by itself.
    const QList<Movie> movies = {
        {"dated.mp4", picture + sound + h264 + aac
                          + QStringList{"-metadata", "creation_time=2016-07-14T10:20:30.000000Z", "-metadata",
                                        QString::fromUtf8("title=Ride \xC3\xA9tape 3"), "-metadata", "comment=a;b=c"}},
        {"undated.mp4", picture + sound + h264 + aac + QStringList{"-map_metadata", "-1", "-fflags", "+bitexact"}},
        {"index-first.mp4", picture + sound + h264 + aac + QStringList{"-movflags", "+faststart"}},
        {"video-only.mov", picture + h264 + QStringList{"-metadata", "creation_time=1999-12-31T23:59:59.999999Z"}},
        {"sound-only.m4a", sound + aac},
        {"mpeg4.mkv", picture + sound + QStringList{"-c:v", "mpeg4", "-c:a", "aac", "-b:a", "16k", "-metadata",
                                                    "creation_time=2020-02-29T12:00:00Z"}},
        {"two-videos.mkv", picture + picture
                               + QStringList{"-map", "0", "-map", "1", "-c:v", "mpeg4", "-default_mode", "passthrough",
                                             "-disposition:v:0", "0", "-disposition:v:1", "default"}},
        {"h264.ts", picture + sound + h264 + QStringList{"-c:a", "mp2"}},
    };
    for (const Movie& movie : movies) {
        if (!VarneskTest::MakeMovie(folder.filePath(movie.name), movie.arguments)) {
            fprintf(stderr, "cannot make the movie seed %s\n", movie.name);
            return false;
        }
    }
    return true;
}

// Runs a string of SQL statements in order on the database file, creating the file when it is
// absent, and stops at the first statement that fails.
bool RunSql(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK;
    char* message = nullptr;
    const bool ran = opened && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    // After a failed open there is no message from sqlite3_exec, so the text comes from the
    // handle, which SQLite normally provides even then. It has to be read before the handle is
    // closed.
    if (!ran)
        fprintf(stderr, "%s: %s\n", qPrintable(file), message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    // Needed after a failed open too, because the handle still holds resources; closing a null
    // handle does nothing.
    sqlite3_close(db);
    return ran;
}

// Pages of 512 bytes (the smallest SQLite has) keep a database of a few tables to a few
// kilobytes, which a fuzzer mutates many times faster than the 4 KiB pages of a real library.
const char KSmallPages[] = "PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM;";

// One database of every version the migrations know: the older ones from the statements that
// made them, the latest one by the program's own database code, with media and a story.
bool LibraryDbSeeds(const QDir& folder)
{
    // The page size comes ahead of the statements that create the tables, as SQLite fixes it when
    // the first content is written; no VACUUM is needed then. The files should not exist
    // beforehand, or the statements would run on top of the old tables.
    for (const QString& version : DbTest::KOlderVersions) {
        const QString file = folder.filePath(QString("library-%1.db").arg(version));
        if (!RunSql(file, "PRAGMA page_size=512;" + DbTest::OlderDatabaseSql(version, "/media")))
            return false;
    }
    // The latest version is built in a temporary folder, which is deleted on return, so only the
    // finished copies reach the corpus.
    QTemporaryDir data;
    if (!data.isValid())
        return false;
    {
        using Varnesk::DbManager;
        DbManager manager(data.path());
        if (!manager.InitDBManager())
            return false;
        for (int i = 1; i <= 3; ++i) {
            // 1704110400 is 2024-01-01 12:00:00 UTC, which matches the session name
            // 20240101_120000; the three movies follow at 12:00:01, :02 and :03. The digit i
            // completes both the id and the file name, so it has to stay below 10.
            const DbManager::MediaDbEntry media(
                QString("{00000000-0000-4000-8000-00000000000%1}").arg(i),
                {QString("/lib/Originals/20240101_120000/M001000%1.MP4").arg(i)}, 1, "KV0001234", "1",
                QString::number(i), "20240101_120000", QDateTime::fromSecsSinceEpoch(1704110400 + i, Qt::UTC));
            if (!manager.InsertLocalMedia(media))
                return false;
        }
        // One media made of two files, with no session and no date, beside the single-file movies
        // above. Its id ends in 9 to stay clear of theirs.
        const DbManager::MediaDbEntry series("{00000000-0000-4000-8000-000000000009}",
                                             {"/lib/I0010001.JPG", "/lib/I0010002.JPG"}, 6, "KV0001234", QString(),
                                             QString(), QString(), QDateTime());
        if (!manager.InsertLocalMedia(series) || !manager.SaveStory(DbTest::MakeStory(3, 2)))
            return false;
    }
    // The manager's block has ended before the copies are made: a write-ahead log lives in a file
    // of its own, and only the main file is copied. KSmallPages leaves WAL mode first, because
    // SQLite cannot change the page size in it, and VACUUM then rebuilds the file with the new
    // size. QFile::copy does not replace an existing file, so the folder must not hold these two
    // copies yet.
    const QString written = QDir(data.path()).filePath(Varnesk::DbManager::KDatabaseFileName);
    // As the program leaves it (write-ahead log, 4 KiB pages), and small.
    return QFile::copy(written, folder.filePath("library-2.2-as-left.db")) && RunSql(written, KSmallPages)
        && QFile::copy(written, folder.filePath("library-2.2.db"));
}

// Card trees in the card scan target's form: kind, path and number, split by tabs.
bool CardScanSeeds(const QDir& folder)
{
    // Each literal ends in a line feed and adjacent literals join into one text, so a row without
    // its "\n" would merge with the next. The second tree holds near misses of valid names: three
    // digits instead of four, lower case, .JPEG, folder numbers 099 and 1000, and files outside
    // DCIM. Later trees name some paths more than once, and the two "dcim" trees put their link
    // row first or last, so keep the rows in order.
    return Write(folder, "camera-card.txt",
                 "f\tDCIM/100KVCAM/MOV_0001.MP4\t4096\n"
                 "f\tDCIM/100KVCAM/M1230001.MP4\t100\n"
                 "p\tDCIM/100KVCAM/IMG_0002.JPG\n"
                 "p\tDCIM/100KVCAM/I1230001.JPG\n"
                 "p\tDCIM/100KVCAM/I1230002.JPG\n"
                 "p\tDCIM/100KVCAM/C4560001.JPG\n"
                 "p\tDCIM/101KVCAM/C4560002.JPG\n"
                 "p\tDCIM/101KVCAM/I1230003.JPG\n"
                 "f\tMISC/caminfo.conf\t64\n")
        && Write(folder, "names-the-camera-never-writes.txt",
                 "p\tDCIM/100KVCAM/IMG_0000.JPG\n"
                 "p\tDCIM/100KVCAM/img_0003.jpg\n"
                 "f\tDCIM/100KVCAM/MOV_003.MP4\t10\n"
                 "f\tDCIM/100KVCAM/XMOV_0004.MP4\t10\n"
                 "p\tDCIM/100KVCAM/IMG_0005.JPEG\n"
                 "p\tDCIM/099KVCAM/IMG_0006.JPG\n"
                 "p\tDCIM/100kvcam/IMG_0007.JPG\n"
                 "p\tDCIM/1000KVCAM/IMG_0008.JPG\n"
                 "p\tDCIM/100KVCAMX/IMG_0009.JPG\n"
                 "p\tIMG_0010.JPG\n"
                 "q\tDCIM/100KVCAM/IMG_0011.JPG\n"
                 "d\tDCIM/100KVCAM/IMG_0012.JPG\n"
                 "f\tDCIM/102KVCAM\t1\n")
        && Write(folder, "links.txt",
                 "p\tDCIM/100KVCAM/IMG_0001.JPG\n"
                 "l\tDCIM/103KVCAM\t7\n"
                 "l\tDCIM/104KVCAM\t3\n"
                 "l\tDCIM/100KVCAM/IMG_0002.JPG\t2\n"
                 "l\tDCIM/100KVCAM/MOV_0003.MP4\t1\n"
                 "l\tDCIM/100KVCAM/I0010001.JPG\t8\n"
                 "l\tDCIM/100KVCAM/C0010001.JPG\t9\n")
        && Write(folder, "dcim-off-the-card.txt", "l\tDCIM\t4\np\tOTHER/100KVCAM/IMG_0001.JPG\n")
        && Write(folder, "dcim-on-the-card.txt", "p\tOTHER/100KVCAM/IMG_0001.JPG\nl\tDCIM\t5\n")
        && Write(folder, "interrupted-edits.txt",
                 "f\tDCIM/100KVCAM/MOV_0001.MP4\t4096\n"
                 "j\tDCIM/100KVCAM/MOV_0001.MP4\t8\n"
                 "f\tDCIM/100KVCAM/M0010002.MP4\t4096\n"
                 "j\tDCIM/100KVCAM/M0010002.MP4\t64\n"
                 "f\tDCIM/100KVCAM/M0010002.MP4\t4095\n"
                 "f\tDCIM/100KVCAM/.M0010003.MP4.kvjournal\t100\n"
                 "f\tDCIM/100KVCAM/.kvjournal\t1\n"
                 "l\tDCIM/100KVCAM/MOV_0004.MP4\t1\n")
        && Write(folder, "odd-journals.txt",
                 "f\tDCIM/100KVCAM/MOV_0001.MP4\t4096\n"
                 "j\tDCIM/100KVCAM/MOV_0001.MP4\t8\n"
                 "l\tDCIM/100KVCAM/MOV_0001.MP4\t8\n"
                 "f\tDCIM/100KVCAM/M0010002.MP4\t100\n"
                 "q\tDCIM/100KVCAM/.M0010002.MP4.kvjournal\n"
                 "f\tDCIM/100KVCAM/M0010003.MP4\t4096\n"
                 "l\tDCIM/100KVCAM/.M0010003.MP4.kvjournal\t1\n"
                 "j\tDCIM/100KVCAM/M0010003.MP4\t4\n");
}

} // namespace

int main(int argc, char* argv[])
{
    // Photos are drawn with QImage and kept in the program's resources: a GUI application
    // on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QT_QPA_PLATFORM is read while this object is constructed, so it has to be set earlier. With
    // the offscreen platform no display is needed.
    QGuiApplication app(argc, argv);
    // Taken from the application and not from argv, because Qt removes the options it handles
    // itself; what remains must be the program name and the folder.
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir root(args[1]);
    struct Corpus
    {
        const char* name;
        // Every seed writer has this signature: it gets its own, already created folder and
        // reports success.
        bool (*write)(const QDir&);
    };
    // The corpora are made in this order, and the first failure ends the run with status 1,
    // leaving the earlier folders in place. A wrong command line gives 2 instead.
    for (const Corpus& corpus : {Corpus{"caminfo", CamInfoSeeds}, Corpus{"config", ConfigSeeds}, Corpus{"exif", ExifSeeds},
                                 Corpus{"account", AccountSeeds}, Corpus{"manifest", ManifestSeeds},
                                 Corpus{"package", PackageSeeds}, Corpus{"volumelabel", VolumeLabelSeeds},
                                 Corpus{"movie", MovieSeeds}, Corpus{"librarydb", LibraryDbSeeds},
                                 Corpus{"cardscan", CardScanSeeds}}) {
        QDir folder(root.filePath(corpus.name));
        // mkpath(".") creates the corpus folder together with missing parents, and also succeeds
        // when it already exists.
        if (!folder.mkpath(".") || !corpus.write(folder))
            return 1;
    }
    return 0;
}
