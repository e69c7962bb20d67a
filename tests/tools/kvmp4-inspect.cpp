// Prints, as JSON, what the MP4 library reads from a camera file, and adds, updates or
// deletes one highlight record through the library.
//
//   kvmp4-inspect FILE
//   kvmp4-inspect add FILE START END [TIME]
//   kvmp4-inspect update FILE ID START END
//   kvmp4-inspect delete FILE ID

#include "KVMoviHeader.h"
#include "KVMp4IndexManager.h"
#include "KVTagsManager.h"
#include "Logger.h"
#include "Mp4Reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedPointer>

#include <cstdio>

namespace {

// Opens the index read-only and fills the result step by step. If the index fails to initialize,
// only "path" and "initialized" are returned, and main turns the latter into the exit code. Later
// reads that fail leave their keys out instead of ending the inspection.
QJsonObject Inspect(const QString& path)
{
    QJsonObject result{{"path", path}};
    KVMp4IndexManager index(path, "r");
    result["initialized"] = index.Initialize();
    if (!result["initialized"].toBool())
        return result;

    QJsonObject atoms;
    for (const char* type : {"KVMD", "KVID", "KVVD", "KVHL", "KVAD"}) {
        const QByteArray name(type);
        // Packs the four characters with the first in the highest byte, so "KVMD" becomes
        // 0x4B564D44. The uchar casts keep a char from being sign-extended into the higher bytes.
        const uint code = (uint(uchar(name[0])) << 24) | (uint(uchar(name[1])) << 16) | (uint(uchar(name[2])) << 8)
            | uint(uchar(name[3]));
        atoms[name] = index.SeekToKVAtom(code);
    }
    result["atoms"] = atoms;
    result["isKVFile"] = index.IsKVFile();
    QUuid id;
    if (index.GetFileId(&id))
        result["fileId"] = id.toString();
    VideoData videoData;
    if (index.GetVideoData(videoData))
        result["videoMode"] = videoData.ModeName();
    if (KVMoviHeader* header = index.GetMovieHeader()) {
        result["movieHeader"] = QJsonObject{{"creationTime", double(header->GetCreationTime())},
                                            {"timeScale", double(header->GetTimeScale())},
                                            {"durationMs", double(header->GetDuration())}};
    }

    uchar* table = nullptr;
    uint length = 0;
    // The table is not freed here, unlike the sensor buffer below. Edit relies on the same call to
    // reach the memory that WriteHighlights stores.
    if (index.GetHighlights(&table, &length)) {
        result["highlightLength"] = double(length);
        KVTagsManager tags;
        tags.Load(table);
        QJsonArray highlights;
        // Slots without a record are skipped, so the reported slot numbers are table positions and
        // may have gaps.
        for (ushort slot = 0; slot < KV_MAX_HIHGLIGHTS_COUNT; ++slot) {
            KVTag tag;
            if (!tags.GetTag(slot, &tag))
                continue;
            QUuid tagId;
            tag.UniqueId(tagId);
            highlights.append(QJsonObject{{"slot", slot}, {"id", tagId.toString()}, {"type", tag.type},
                                          {"time", double(tag.time)}, {"start", double(tag.start)},
                                          {"end", double(tag.end)}});
        }
        result["highlightCount"] = tags.GetCount();
        result["highlights"] = highlights;
    }

    uchar* sensor = nullptr;
    uint sensorSize = 0;
    if (index.GetActionData(&sensor, &sensorSize)) {
        quint32 version = 0;
        // The version is the buffer's first four bytes, copied in host byte order; memcpy avoids
        // an unaligned read.
        memcpy(&version, sensor, 4);
        result["sensorVersion"] = double(version);
        result["sensorBufferSize"] = double(sensorSize);
        // This buffer is the caller's to release, with the array form of delete.
        delete[] sensor;
    }

    Mp4Reader reader(path);
    result["readerInitialized"] = reader.Initialize();
    const int previews = reader.PreviewCount();
    int decoded = 0;
    for (int i = 0; i < previews; ++i) {
        // Asks at the middle of each preview's equal share of 0 to 1: four previews give 0.125,
        // 0.375, 0.625 and 0.875. With no previews the loop never runs, so nothing is divided by
        // zero.
        if (!reader.ReadJpegFrame((i + 0.5) / previews).isNull())
            ++decoded;
    }
    result["previewCount"] = previews;
    result["previewsDecoded"] = decoded;
    return result;
}

// Turns UUID text into the 16 raw bytes the tag lookups take. Malformed text and the all-zero UUID
// both give a null QUuid and are refused, leaving *id untouched.
bool ParseId(const QString& text, QByteArray* id)
{
    const QUuid uuid(text);
    if (uuid.isNull())
        return false;
    *id = uuid.toRfc4122();
    return true;
}

// Changes the records in memory first, then copies them into the index's table and writes that to
// the file. "ok" starts as false, so each early return reports failure.
QJsonObject Edit(const QStringList& args)
{
    const QString command = args[1];
    const QString path = args[2];
    QJsonObject result{{"command", command}, {"path", path}, {"ok", false}};
    KVMp4IndexManager index(path, "r+");
    KVTagsManager tags;
    if (!index.Initialize() || !tags.Initialize(&index))
        return result;

    bool changed = false;
    if (command == "add" && args.size() >= 5) {
        KVTag tag(true);
        tag.type = HTManual;
        tag.start = args[3].toFloat();
        tag.end = args[4].toFloat();
        tag.time = args.size() >= 6 ? args[5].toFloat() : tag.start;
        changed = tags.AddTag(tag);
        QUuid id;
        tag.UniqueId(id);
        result["id"] = id.toString();
    } else if (command == "update" && args.size() >= 6) {
        QByteArray id;
        KVTag tag;
        // Loads the stored record first, so fields other than start and end keep their values.
        if (ParseId(args[3], &id) && tags.GetTag(reinterpret_cast<const uchar*>(id.constData()), &tag)) {
            tag.start = args[4].toFloat();
            tag.end = args[5].toFloat();
            changed = tags.UpdateTag(reinterpret_cast<const uchar*>(id.constData()), tag);
        }
    } else if (command == "delete" && args.size() >= 4) {
        QByteArray id;
        if (ParseId(args[3], &id))
            changed = tags.DeleteTag(reinterpret_cast<const uchar*>(id.constData()));
    } else {
        result["error"] = "bad arguments";
        return result;
    }
    if (!changed)
        return result;
    uchar* buffer = nullptr;
    uint length = 0;
    if (!index.GetHighlights(&buffer, &length))
        return result;
    // Save must come before WriteHighlights, which takes no buffer and writes what the index
    // holds.
    tags.Save(buffer);
    result["ok"] = index.WriteHighlights();
    result["highlightCount"] = tags.GetCount();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    // Library messages go to standard error, so standard output stays pure JSON.
    auto errorOutput = QSharedPointer<QFile>::create();
    errorOutput->open(stderr, QIODevice::WriteOnly);
    Varnesk::Logger logger(errorOutput, nullptr);
    Varnesk::Logger::_global = &logger;

    QJsonObject result;
    bool ok = false;
    // A lone file is inspected and an edit needs at least four arguments, program name included;
    // three fall through to the usage text.
    if (args.size() == 2) {
        result = Inspect(args[1]);
        ok = result["initialized"].toBool();
    } else if (args.size() >= 4) {
        result = Edit(args);
        ok = result["ok"].toBool();
    } else {
        fprintf(stderr,
                "usage: %s FILE | add FILE START END [TIME] | update FILE ID START END | delete FILE ID\n",
                qPrintable(args.value(0)));
        return 2;
    }
    fputs(QJsonDocument(result).toJson(QJsonDocument::Indented).constData(), stdout);
    // The logger is a local object, so the global pointer is cleared before it is destroyed.
    Varnesk::Logger::_global = nullptr;
    return ok ? 0 : 1;
}
