// Writes one camera MP4 file of every shape the tests use into a folder:
//   kvmp4-fixture [--fuzz-seeds | --sensor-seeds | --table-seeds] FOLDER
// With --fuzz-seeds only the compact shapes and one full-size file are written: small
// inputs keep a fuzzer fast, the full-size one lets it reach the highlight rewrite.
// With --table-seeds the compact shapes are written with a whole highlight table, then cut
// out of the file as the kvmp4table fuzz target takes them: the table's offset in the file
// (32 bits, little-endian), then the file without the table's 262,144 bytes.
// With --sensor-seeds it writes sensor-data buffers instead of files: the buffers the
// camera-file layer hands out for the fixture's rides and crafted broken ones.
// Prints the paths written, one per line.

#include "CameraMp4Fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>

using VarneskTest::CameraMp4Fixture;
using VarneskTest::SensorRecord;

namespace {

int WriteSensorSeeds(const QDir& folder)
{
    QList<QPair<QString, QByteArray>> seeds;
    for (int version = 0; version <= 2; ++version) {
        QByteArray buffer;
        CameraMp4Fixture::SensorAtom(version, 7, 2, &buffer);
        seeds << qMakePair(QString("ride-v%1.bin").arg(version), buffer);
    }
    const auto table = CameraMp4Fixture::DefaultSensorTable();
    const QByteArray records = CameraMp4Fixture::SensorRecordBytes(
        {SensorRecord::Heart(70), SensorRecord::Time(1000), SensorRecord::Vector(SensorRecord::Magnetometer, 1, 2, 3),
         SensorRecord::Raw(9, QByteArray(6, 'x')), SensorRecord::Time(500), SensorRecord::Heart(80)});
    seeds << qMakePair(QString("every-kind.bin"), CameraMp4Fixture::SensorBuffer(2, table, records));
    // Broken on purpose: a table count whose 32-bit size sum wraps, a negative length, a
    // record cut short.
    QByteArray wrap = CameraMp4Fixture::SensorBuffer(1, {}, QByteArray(4, '\0'));
    const quint32 wrappingCount = 0x20000000u; // 8 * count is 2^32
    wrap.replace(4, 4, QByteArray(reinterpret_cast<const char*>(&wrappingCount), 4));
    seeds << qMakePair(QString("wrap.bin"), wrap);
    seeds << qMakePair(QString("negative-length.bin"),
                       CameraMp4Fixture::SensorBuffer(2, {{9, -6}}, SensorRecord::Raw(9, {}).Bytes()));
    seeds << qMakePair(QString("truncated.bin"),
                       CameraMp4Fixture::SensorBuffer(2, table, records.left(records.size() - 3)));
    for (const auto& seed : qAsConst(seeds)) {
        QFile file(folder.filePath(seed.first));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.second) != seed.second.size()) {
            fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        printf("%s\n", qPrintable(file.fileName()));
    }
    return 0;
}

// Rewrites a camera file as a table seed: the offset of its highlight table (after the KVHL
// atom's header, version and length words), then the file without the table.
bool CutTable(const QString& path)
{
    const int tableSize = 262144;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const int type = bytes.indexOf("KVHL");
    if (type < 4)
        return false;
    const quint32 atomSize = qFromBigEndian<quint32>(bytes.constData() + type - 4);
    const int table = type - 4 + 16;
    if (atomSize < quint32(16 + tableSize) || table + tableSize > bytes.size())
        return false;
    bytes.remove(table, tableSize);
    const quint32 offset = qToLittleEndian(quint32(table));
    bytes.prepend(reinterpret_cast<const char*>(&offset), 4);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool fuzzSeeds = args.removeAll("--fuzz-seeds") > 0;
    const bool sensorSeeds = args.removeAll("--sensor-seeds") > 0;
    const bool tableSeeds = args.removeAll("--table-seeds") > 0;
    if (args.size() != 2) {
        fprintf(stderr, "usage: %s [--fuzz-seeds | --sensor-seeds | --table-seeds] FOLDER\n", argv[0]);
        return 2;
    }
    QDir folder(args[1]);
    if (!folder.mkpath("."))
        return 1;
    if (sensorSeeds)
        return WriteSensorSeeds(folder);

    struct Shape
    {
        const char* name;
        CameraMp4Fixture::Options options;
    };
    QList<Shape> shapes;
    for (int version = 0; version <= 2; ++version) {
        CameraMp4Fixture::Options options;
        options.sensorVersion = version;
        options.seconds = 1;
        options.previewCount = 2;
        shapes << Shape{version == 0 ? "kvmd-sensor-v0.mp4" : version == 1 ? "kvmd-sensor-v1.mp4" : "kvmd-sensor-v2.mp4",
                        options};
    }
    CameraMp4Fixture::Options direct;
    direct.placement = CameraMp4Fixture::Placement::DirectlyInUdta;
    direct.moovFirst = true;
    direct.seconds = 1;
    direct.previewCount = 2;
    shapes << Shape{"udta-moov-first.mp4", direct};
    CameraMp4Fixture::Options noPreview;
    noPreview.previewTrack = false;
    noPreview.sensorVersion = -1;
    noPreview.seconds = 1;
    shapes << Shape{"no-preview-no-sensor.mp4", noPreview};

    // Compact files for fuzzing: a tiny movie and a highlight table of two records.
    for (int version = 0; version <= 2; ++version) {
        CameraMp4Fixture::Options compact;
        compact.sensorVersion = version;
        compact.seconds = 1;
        compact.videoWidth = 32;
        compact.videoHeight = 18;
        compact.previewCount = 2;
        compact.highlights = CameraMp4Fixture::DefaultHighlights().mid(0, 2);
        if (!tableSeeds) {
            compact.highlightLength = 2048;
            compact.highlightStoredBytes = 2048;
        }
        compact.placement = version == 1 ? CameraMp4Fixture::Placement::DirectlyInUdta
                                         : CameraMp4Fixture::Placement::InsideKVMD;
        shapes << Shape{version == 0 ? "compact-v0.mp4" : version == 1 ? "compact-v1.mp4" : "compact-v2.mp4", compact};
    }

    for (const Shape& shape : qAsConst(shapes)) {
        const QString name(shape.name);
        if (fuzzSeeds && !name.startsWith("compact") && name != "kvmd-sensor-v2.mp4")
            continue;
        if (tableSeeds && !name.startsWith("compact"))
            continue;
        const QString path = folder.filePath(shape.name);
        QString error;
        if (!CameraMp4Fixture::Write(path, shape.options, nullptr, &error)) {
            fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        if (tableSeeds && !CutTable(path)) {
            fprintf(stderr, "%s: no whole highlight table\n", qPrintable(path));
            return 1;
        }
        printf("%s\n", qPrintable(path));
    }
    return 0;
}
