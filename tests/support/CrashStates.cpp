/*
 * Works out which trees a power cut could have left of a recorded folder, and makes them on disk
 * for a check. Load reads the base listing, then the log, and BuildComponents groups the
 * operations by the folder or file whose order they share. For every cut, Enumerate keeps a prefix
 * of each component's changes, between what was flushed and what was issued, and merges equal
 * trees. A state holds only these choices: Materialise and Describe work the rest out again, so
 * the base snapshot must stay in the work folder. CheckAll runs a check on one state after
 * another.
 */
#include "CrashStates.h"

#include "CrashRecorder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <random>

#include <unistd.h>

namespace VarneskTest {

// The record, its components and the states. The helpers are members rather than file-local
// names, so that they never meet another source's in a unity batch of the test library.
struct CrashStates::Data
{
    // Writes reach the disk in whole sectors: a torn write keeps its bytes up to a multiple of this.
    static constexpr qint64 KSector = 512;

    // Several log words share a kind: create, mknod, mkdir, symlink and link add a name, unlink
    // and rmdir remove one. Write, Truncate and Sync go to a file's data component, the others to
    // a folder's names.
    enum class OperationKind { Write, Truncate, AddName, RemoveName, Rename, Sync, SyncFolder };

    // One line of the log. Fields that its kind does not use keep whatever the line gave, or zero
    // and empty when it gave nothing.
    struct Operation
    {
        OperationKind kind = OperationKind::Write;
        // The node acted on: the file written, the node named or removed, or for SyncFolder the
        // folder itself.
        int id = 0;
        // The folder and name changed; a rename's destination in toFolder/toName.
        int folder = 0;
        QString name;
        int toFolder = 0;
        QString toName;
        qint64 offset = 0;
        qint64 length = 0;
        qint64 at = 0; // where a write's bytes are in the data file
        // The new length set by a truncate, which may be longer than the old one.
        qint64 size = 0;
        QString path; // below the mount, as recorded
    };

    // What a file, folder or link is, apart from its names: those are in Folders, so a renamed or
    // hard-linked node stays one entry here.
    struct Node
    {
        char kind = 'f'; // 'f' file, 'd' folder, 'l' symbolic link
        QString basePath; // in the base snapshot; empty for a node made later
        QString target;   // a link's
    };

    // Which operations of one component (a folder's names or a file's data) a state keeps: the
    // first `prefix` of them, the last one cut at `tear` when that is not 0.
    struct Choice
    {
        // A count, not an index: 0 keeps none of the changes, and the last one kept is
        // changes[prefix - 1].
        int prefix = 0;
        // An offset in the file, not a length: a write at 100 with tear 512 keeps its first 412
        // bytes. A tear lies after its write's offset, so 0 is free to mean a whole write.
        qint64 tear = 0;
    };

    // One way to cut a write: the file offset it stops at, and the hash of the whole file's
    // content after that cut.
    struct Tear
    {
        qint64 at = 0;
        QByteArray hash;
    };

    // Changes that reach the disk in their own order. Nothing orders two components against each
    // other except their flushes, so a state picks a prefix for each one separately.
    struct Component
    {
        bool folder = false;
        int id = 0;
        QVector<int> changes; // indexes into the log, in order
        // Log indexes of the flushes, ascending like `changes`; Changes() and Durable() search
        // both lists by halves and need that order.
        QVector<int> syncs;
        // A file's: the content's hash after each prefix of its changes, and each write's tears
        // that give other bytes.
        QVector<QByteArray> prefixHashes;
        // One entry for each change, empty for a truncate. A prefix p therefore finds the tears of
        // its last change at p - 1, while prefixHashes has one entry more and is read at p itself.
        QVector<QVector<Tear>> tears;
    };

    // One distinct tree. The same tree may come from many cuts: firstCrashPoint is the earliest
    // that gave it, crashPoint the latest, and `choices` belong to the latest.
    struct State
    {
        int crashPoint = 0;
        int firstCrashPoint = 0;
        QVector<Choice> choices;
        bool alwaysKept = false;
    };

    using Folders = QHash<int, QMap<QString, int>>;

    // Used only to tell equal contents and equal trees apart from different ones, so that whole
    // files need not be kept for comparing.
    static QByteArray Hash(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    }

    // Sets the size; new bytes are zeros, as a file's hole reads.
    static void Resize(QByteArray& content, qint64 size)
    {
        const qint64 old = content.size();
        content.resize(int(size));
        // QByteArray::resize leaves added bytes uninitialised, so they must be cleared here or
        // equal states would hash differently. When the content shrinks, the difference is
        // negative and must not reach memset as a size.
        if (size > old)
            std::memset(content.data() + old, 0, size_t(size - old));
    }

    static void WriteAt(QByteArray& content, qint64 offset, const char* data, qint64 length)
    {
        // A write beyond the end grows the content first, which also fills a gap before `offset`
        // with zeros.
        if (offset + length > content.size())
            Resize(content, offset + length);
        std::memcpy(content.data() + offset, data, size_t(length));
    }

    // The sector boundaries at which cutting a write of `data` at `offset` over `before` leaves
    // bytes that neither the whole write nor none of it leaves, one for each distinct result: the
    // boundary right after each changed piece, when a later piece changes too.
    static QVector<qint64> TearPoints(const QByteArray& before, qint64 offset, const QByteArray& data)
    {
        const qint64 end = offset + data.size();
        // The edges split the write into pieces at sector boundaries. A write of 1200 bytes at 100
        // has the edges 100, 512, 1024 and 1300, so three pieces. One that starts on a boundary,
        // say at 512, gets its next edge at 1024 and no empty first piece.
        QVector<qint64> edges{offset};
        for (qint64 boundary = (offset / KSector + 1) * KSector; boundary < end; boundary += KSector)
            edges << boundary;
        edges << end;
        const int pieces = edges.size() - 1;
        QVector<bool> changed(pieces);
        int lastChanged = -1;
        for (int piece = 0; piece < pieces; ++piece) {
            const qint64 from = edges[piece];
            const qint64 to = edges[piece + 1];
            // A piece that reaches past the old end counts as changed, because it makes the file
            // longer whatever its bytes are. Testing that first also keeps memcmp inside `before`.
            changed[piece] = to > before.size()
                || std::memcmp(before.constData() + from, data.constData() + (from - offset), size_t(to - from)) != 0;
            if (changed[piece])
                lastChanged = piece;
        }
        QVector<qint64> points;
        // With three pieces of which the first and last change, only the edge after the first is
        // taken: cutting after the unchanged middle gives the same bytes again. If just one piece
        // changes, there is no point at all, as each cut equals the whole write or none of it.
        for (int piece = 1; piece < pieces; ++piece) {
            if (changed[piece - 1] && lastChanged >= piece)
                points << edges[piece];
        }
        return points;
    }

    static QString ParentPath(const QString& path)
    {
        const int slash = path.lastIndexOf('/');
        return slash < 0 ? QString() : path.left(slash);
    }

    QString workFolder;
    QString error;
    QVector<Operation> operations;
    // Holds the base nodes and also those the log makes later; removing a name never removes its
    // node, since a state may keep that name.
    QHash<int, Node> nodes;
    Folders baseFolders;
    // Filled for base files only; FileHash takes a file that is not here and was never written as
    // empty.
    QHash<int, QByteArray> baseHashes;
    QByteArray blob;
    QVector<Component> components;
    QHash<int, int> dataComponents;   // file id -> component
    QHash<int, int> folderComponents; // folder id -> component
    // Each node's path below the mount from the operations that named it: (operation, path).
    QHash<int, QVector<QPair<int, QString>>> paths;
    QVector<State> states;

    bool Load(const QString& folder);
    bool LoadBase();
    bool LoadOperations();
    void BuildComponents();
    void Enumerate(const CrashStatesOptions& options);

    int ComponentOf(bool folder, int id);
    int Changes(int component, int crashPoint) const;
    int Durable(int component, int crashPoint) const;
    QByteArray BaseContent(int id) const;
    QByteArray WriteData(const Operation& operation) const;
    Folders FoldersOf(const QVector<Choice>& choices) const;
    void Walk(const Folders& folders, const std::function<void(const QString& path, int id)>& visit) const;
    QByteArray FileHash(int id, const QVector<Choice>& choices) const;
    QByteArray FileContent(int id, const QVector<Choice>& choices) const;
    QByteArray StateHash(const QVector<Choice>& choices) const;
    QString PathAt(int id, int crashPoint) const;
};

bool CrashStates::Data::Load(const QString& folder)
{
    workFolder = QDir(folder).absolutePath();
    QFile blobFile(QDir(workFolder).filePath("data.blob"));
    // A record without data.blob is accepted, as nothing may have been written; a write with bytes
    // in the log then fails the bounds check in LoadOperations.
    if (blobFile.exists()) {
        if (!blobFile.open(QIODevice::ReadOnly)) {
            error = "cannot read " + blobFile.fileName();
            return false;
        }
        blob = blobFile.readAll();
    }
    // The base comes first, because each operation must refer to a node from the base or from an
    // earlier line. The components need both, and the blob read above.
    if (!LoadBase() || !LoadOperations())
        return false;
    BuildComponents();
    return true;
}

bool CrashStates::Data::LoadBase()
{
    QFile listing(QDir(workFolder).filePath("base.list"));
    if (!listing.open(QIODevice::ReadOnly)) {
        error = "no record in " + workFolder + " (base.list is missing)";
        return false;
    }
    QHash<QString, int> ids;
    for (const QByteArray& line : listing.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const int id = entry.value("id").toInt();
        const QString path = entry.value("path").toString();
        const QString kind = entry.value("kind").toString();
        if (id <= 0 || kind.isEmpty()) {
            error = "base.list: bad line " + QString::fromUtf8(line);
            return false;
        }
        // The listing must name a folder before anything in it: the parent's id is looked up among
        // the lines already read. The root is the line with the empty path, which is also what
        // ParentPath gives for a top-level name.
        ids.insert(path, id);
        if (!path.isEmpty()) {
            const QString parent = ParentPath(path);
            if (!ids.contains(parent)) {
                error = "base.list: no folder for " + path;
                return false;
            }
            baseFolders[ids.value(parent)].insert(path.mid(path.lastIndexOf('/') + 1), id);
        }
        if (nodes.contains(id))
            continue; // a second name of a file
        Node node;
        node.kind = kind.at(0).toLatin1();
        node.basePath = path;
        node.target = entry.value("target").toString();
        nodes.insert(id, node);
        if (node.kind == 'd')
            baseFolders[id];
        // BaseContent finds the file through `nodes`, so this must come after the node is
        // inserted.
        if (node.kind == 'f')
            baseHashes.insert(id, Hash(BaseContent(id)));
    }
    // Walk starts at id 1, so without it each state would be an empty tree.
    if (!nodes.contains(1)) {
        error = "base.list: no root folder";
        return false;
    }
    return true;
}

bool CrashStates::Data::LoadOperations()
{
    QFile log(QDir(workFolder).filePath("operations.log"));
    if (!log.open(QIODevice::ReadOnly)) {
        error = "cannot read " + log.fileName();
        return false;
    }
    QByteArray text = log.readAll();
    // A line being written when the record was read belongs to an unanswered operation.
    text.truncate(text.lastIndexOf('\n') + 1);
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString op = entry.value("op").toString();
        Operation operation;
        operation.id = entry.value("id").toInt();
        operation.folder = entry.value("dir").toInt();
        operation.name = entry.value("name").toString();
        operation.toFolder = entry.value("todir").toInt();
        operation.toName = entry.value("toname").toString();
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53; toInt
        // would not do for offsets above the int range.
        operation.offset = qint64(entry.value("off").toDouble());
        operation.length = qint64(entry.value("len").toDouble());
        operation.at = qint64(entry.value("at").toDouble());
        operation.size = qint64(entry.value("size").toDouble());
        operation.path = entry.value("path").toString();
        const int index = operations.size();
        if (op == "write") {
            operation.kind = OperationKind::Write;
            // Checked here because WriteData takes its bytes with mid(), which would quietly
            // return fewer and so change the write.
            if (operation.at + operation.length > blob.size()) {
                error = QString("operation %1: its bytes are missing from data.blob").arg(index + 1);
                return false;
            }
        } else if (op == "truncate") {
            operation.kind = OperationKind::Truncate;
        } else if (op == "create" || op == "mknod" || op == "mkdir" || op == "symlink" || op == "link") {
            operation.kind = OperationKind::AddName;
            // A link only gives another name to a node that exists. Making a new node for it would
            // lose the file's kind and its path in the base snapshot.
            if (op != "link") {
                Node node;
                node.kind = op == "mkdir" ? 'd' : op == "symlink" ? 'l' : 'f';
                node.target = entry.value("target").toString();
                nodes.insert(operation.id, node);
            }
            paths[operation.id].append({index, operation.path});
        } else if (op == "unlink" || op == "rmdir") {
            operation.kind = OperationKind::RemoveName;
        } else if (op == "rename") {
            operation.kind = OperationKind::Rename;
            paths[operation.id].append({index, operation.path});
        } else if (op == "fsync") {
            operation.kind = OperationKind::Sync;
        } else if (op == "fsyncdir") {
            operation.kind = OperationKind::SyncFolder;
        } else {
            error = QString("operation %1: unknown line %2").arg(index + 1).arg(QString::fromUtf8(line));
            return false;
        }
        // Comes after the branches above so that a node which this very line made is already
        // known. Messages count operations from 1, while the log indexes count from 0.
        if (operation.id <= 0 || !nodes.contains(operation.id)) {
            error = QString("operation %1: unknown file or folder in %2").arg(index + 1).arg(QString::fromUtf8(line));
            return false;
        }
        operations.append(operation);
    }
    return true;
}

// Finds the component for a folder's names or a file's data, or makes an empty one. Making one may
// move the others in memory, so it returns an index, and no reference into `components` may be
// held across a call.
int CrashStates::Data::ComponentOf(bool folder, int id)
{
    QHash<int, int>& index = folder ? folderComponents : dataComponents;
    auto found = index.find(id);
    if (found != index.end())
        return *found;
    Component component;
    component.folder = folder;
    component.id = id;
    components.append(component);
    index.insert(id, components.size() - 1);
    return components.size() - 1;
}

// Sorts the log into components, then replays each file once from its base content and keeps only
// hashes. FileHash can then answer for any prefix or tear without building the content again.
// Going through the log in order is what leaves `changes` and `syncs` ascending.
void CrashStates::Data::BuildComponents()
{
    for (int i = 0; i < operations.size(); ++i) {
        const Operation& operation = operations[i];
        switch (operation.kind) {
        case OperationKind::Write:
        case OperationKind::Truncate:
            components[ComponentOf(false, operation.id)].changes.append(i);
            break;
        case OperationKind::Sync:
            components[ComponentOf(false, operation.id)].syncs.append(i);
            break;
        case OperationKind::AddName:
        case OperationKind::RemoveName:
            components[ComponentOf(true, operation.folder)].changes.append(i);
            break;
        case OperationKind::Rename:
            // Counts in the destination's order; the source name goes with it.
            components[ComponentOf(true, operation.toFolder)].changes.append(i);
            break;
        case OperationKind::SyncFolder:
            components[ComponentOf(true, operation.id)].syncs.append(i);
            break;
        }
    }
    // A file's content after each prefix of its changes, and the tears of each write.
    for (Component& component : components) {
        if (component.folder)
            continue;
        QByteArray content = BaseContent(component.id);
        // Entry 0 is the file before any change, so prefix 0 needs no special case.
        component.prefixHashes.append(Hash(content));
        for (int change : component.changes) {
            const Operation& operation = operations[change];
            QVector<Tear> tears;
            if (operation.kind == OperationKind::Write) {
                const QByteArray data = WriteData(operation);
                for (qint64 point : TearPoints(content, operation.offset, data)) {
                    QByteArray torn = content;
                    // Writes only the bytes up to the cut. With 600 old bytes, a write of 1000 at
                    // 500 torn at 1024 leaves a file of 1024 bytes, not 1500.
                    WriteAt(torn, operation.offset, data.constData(), point - operation.offset);
                    tears.append({point, Hash(torn)});
                }
                // Moves on only after the tears are taken, as each of them starts from the content
                // before this write.
                WriteAt(content, operation.offset, data.constData(), data.size());
            } else {
                Resize(content, operation.size);
            }
            component.tears.append(tears);
            component.prefixHashes.append(Hash(content));
        }
    }
}

// How many of the component's changes were issued before the cut. A crash point n means that
// operations 0 to n - 1 were issued: with changes at 2, 5 and 7, crash point 6 gives 2.
int CrashStates::Data::Changes(int component, int crashPoint) const
{
    const QVector<int>& changes = components[component].changes;
    return int(std::lower_bound(changes.begin(), changes.end(), crashPoint) - changes.begin());
}

// How many changes must have survived: those issued before the last flush that itself came before
// the cut. With changes at 2, 5 and 7 and a flush at 6, crash point 8 gives 2, but crash point 6
// gives 0, as the flush was not yet issued. A rename is held back until its destination folder is
// flushed; flushing only the source folder does not count.
int CrashStates::Data::Durable(int component, int crashPoint) const
{
    const QVector<int>& syncs = components[component].syncs;
    const auto sync = std::lower_bound(syncs.begin(), syncs.end(), crashPoint);
    return sync == syncs.begin() ? 0 : Changes(component, *(sync - 1));
}

QByteArray CrashStates::Data::BaseContent(int id) const
{
    const Node node = nodes.value(id);
    // A file made after the snapshot has no base path and starts empty.
    if (node.kind != 'f' || node.basePath.isEmpty())
        return QByteArray();
    QFile file(QDir(workFolder).filePath("base/" + node.basePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray CrashStates::Data::WriteData(const Operation& operation) const
{
    return blob.mid(int(operation.at), int(operation.length));
}

// Builds the folders' entries for a state: the kept changes of all folders are put back into log
// order and replayed over the base. Entries are keyed by folder id, so renaming a folder takes its
// contents along without touching them.
auto CrashStates::Data::FoldersOf(const QVector<Choice>& choices) const -> Folders
{
    QVector<int> chosen;
    for (int c = 0; c < components.size(); ++c) {
        if (components[c].folder)
            chosen += components[c].changes.mid(0, choices[c].prefix);
    }
    // Components were gathered one after another, but a rename touches two folders, so the replay
    // has to follow the order of the log.
    std::sort(chosen.begin(), chosen.end());
    Folders folders = baseFolders;
    for (int index : chosen) {
        const Operation& operation = operations[index];
        if (operation.kind == OperationKind::AddName) {
            folders[operation.folder].insert(operation.name, operation.id);
        } else {
            // A name goes only if it still names what the operation moved or removed.
            QMap<QString, int>& entries = folders[operation.folder];
            const auto entry = entries.find(operation.name);
            if (entry != entries.end() && *entry == operation.id)
                entries.erase(entry);
            // The new name is set even if the old one was not found, which happens when the change
            // that made the old name was lost with another folder's. An entry already under the
            // new name is replaced.
            if (operation.kind == OperationKind::Rename)
                folders[operation.toFolder].insert(operation.toName, operation.id);
        }
    }
    return folders;
}

void CrashStates::Data::Walk(const Folders& folders, const std::function<void(const QString& path, int id)>& visit) const
{
    // Names in order below the root; a folder met a second time (only possible when renames of
    // different folders were kept apart) is not entered again.
    QSet<int> entered{1};
    std::function<void(int, const QString&)> walk = [&](int folder, const QString& prefix) {
        const QMap<QString, int> entries = folders.value(folder);
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            const QString path = prefix + entry.key();
            // A folder is visited before its contents; Materialise relies on this to have the
            // folder there when it makes the files in it.
            visit(path, entry.value());
            if (nodes.value(entry.value()).kind == 'd' && !entered.contains(entry.value())) {
                entered.insert(entry.value());
                walk(entry.value(), path + '/');
            }
        }
    };
    walk(1, QString());
}

// Gives the hash of what FileContent would build for the same choices; the two must stay in step,
// or states would be merged whose files differ.
QByteArray CrashStates::Data::FileHash(int id, const QVector<Choice>& choices) const
{
    const auto found = dataComponents.find(id);
    if (found == dataComponents.end())
        return baseHashes.contains(id) ? baseHashes.value(id) : Hash(QByteArray());
    const Component& component = components[*found];
    const Choice choice = choices[*found];
    if (choice.tear > 0) {
        // A tear is only chosen together with a prefix of at least 1, so the index is never
        // negative.
        for (const Tear& tear : component.tears[choice.prefix - 1]) {
            if (tear.at == choice.tear)
                return tear.hash;
        }
    }
    return component.prefixHashes[choice.prefix];
}

QByteArray CrashStates::Data::FileContent(int id, const QVector<Choice>& choices) const
{
    QByteArray content = BaseContent(id);
    const auto found = dataComponents.find(id);
    if (found == dataComponents.end())
        return content;
    const Component& component = components[*found];
    const Choice choice = choices[*found];
    for (int i = 0; i < choice.prefix; ++i) {
        const Operation& operation = operations[component.changes[i]];
        if (operation.kind == OperationKind::Write) {
            const QByteArray data = WriteData(operation);
            // Only the last kept write can be torn; the ones before it are whole. A tear at 512 of
            // a write at 100 leaves 412 bytes to write.
            const qint64 length = i == choice.prefix - 1 && choice.tear > 0 ? choice.tear - operation.offset : data.size();
            WriteAt(content, operation.offset, data.constData(), length);
        } else {
            Resize(content, operation.size);
        }
    }
    return content;
}

// Names a tree by its paths, kinds, file contents and link targets. Ids are left out, so different
// choices that leave the same tree get the same hash. Walk goes through the names in sorted order,
// which makes the result repeatable.
QByteArray CrashStates::Data::StateHash(const QVector<Choice>& choices) const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    Walk(FoldersOf(choices), [&](const QString& path, int id) {
        const Node node = nodes.value(id);
        hash.addData(path.toUtf8());
        // A path cannot hold a zero byte, so these mark where it ends and the kind begins.
        hash.addData(QByteArray(1, '\0') + node.kind + '\0');
        if (node.kind == 'f')
            hash.addData(FileHash(id, choices));
        else if (node.kind == 'l')
            hash.addData(node.target.toUtf8());
        hash.addData("\n", 1);
    });
    return hash.result();
}

QString CrashStates::Data::PathAt(int id, int crashPoint) const
{
    QString path = nodes.value(id).basePath;
    const QVector<QPair<int, QString>> named = paths.value(id);
    for (const QPair<int, QString>& name : named) {
        // Takes the last name given before the cut. A base file 'a' renamed to 'b' by operation 4
        // is 'a' at crash point 4 and 'b' at 5. A node with no name yet gets its first later one,
        // so that Describe has something to show.
        if (name.first < crashPoint || path.isEmpty())
            path = name.second;
    }
    return path;
}

// Collects the distinct states of all cuts, then thins them out if there are too many. For each
// cut it varies one component at a time, with all others either at their flushed part or at
// everything issued. The work so grows with the sum of the pending changes and not with their
// product.
void CrashStates::Data::Enumerate(const CrashStatesOptions& options)
{
    QHash<QByteArray, int> known;
    const auto add = [&](const QVector<Choice>& choices, int crashPoint, bool alwaysKept) {
        const QByteArray hash = StateHash(choices);
        const auto found = known.find(hash);
        if (found == known.end()) {
            known.insert(hash, states.size());
            states.append({crashPoint, crashPoint, choices, alwaysKept});
            return;
        }
        // The same tree at a later cut: it stands for the latest one.
        State& state = states[*found];
        // Cuts are tried in ascending order, so this one is the latest so far. The choices must
        // change with it: Describe compares them with what was durable and issued at crashPoint.
        state.crashPoint = crashPoint;
        state.choices = choices;
        state.alwaysKept = state.alwaysKept || alwaysKept;
    };

    const int count = components.size();
    // Goes up to and including the number of operations: the last cut comes after everything was
    // issued, yet what was not flushed can still be lost.
    for (int crashPoint = 0; crashPoint <= operations.size(); ++crashPoint) {
        QVector<Choice> least(count);
        QVector<Choice> most(count);
        QVector<int> pending;
        for (int c = 0; c < count; ++c) {
            least[c].prefix = Durable(c, crashPoint);
            most[c].prefix = Changes(c, crashPoint);
            if (most[c].prefix > least[c].prefix)
                pending << c;
        }
        add(least, crashPoint, true);
        add(most, crashPoint, true);
        for (int c : pending) {
            QVector<Choice> choices;
            for (int prefix = least[c].prefix; prefix <= most[c].prefix; ++prefix) {
                choices.append({prefix, 0});
                // Tears start above the durable prefix, because a flushed write is wholly on the
                // disk. With 1 change durable and 3 issued, the prefixes 1, 2 and 3 are tried, and
                // only changes 2 and 3 may be torn.
                if (prefix > least[c].prefix && !components[c].folder) {
                    for (const Tear& tear : components[c].tears[prefix - 1])
                        choices.append({prefix, tear.at});
                }
            }
            for (const Choice& choice : choices) {
                for (const QVector<Choice>* others : {&least, &most}) {
                    QVector<Choice> state = *others;
                    state[c] = choice;
                    add(state, crashPoint, false);
                }
            }
        }
    }

    if (states.size() <= options.maxStates)
        return;
    // A sample that is the same at every run: the states always kept, and others drawn with the seed.
    QVector<int> others;
    int kept = 0;
    for (int i = 0; i < states.size(); ++i) {
        if (states[i].alwaysKept)
            ++kept;
        else
            others << i;
    }
    std::mt19937 random(options.seed);
    std::shuffle(others.begin(), others.end(), random);
    // With maxStates 100, 30 always kept and 500 others, 70 are drawn. With 120 always kept the
    // bound gives 0, and all 120 stay, so the result can be larger than maxStates.
    QSet<int> chosen(others.begin(), others.begin() + qBound(0, options.maxStates - kept, others.size()));
    QVector<State> sample;
    // Going through the old list keeps the sample in the order the states were found, not in the
    // shuffled one.
    for (int i = 0; i < states.size(); ++i) {
        if (states[i].alwaysKept || chosen.contains(i))
            sample << states[i];
    }
    states = sample;
}

CrashStates::CrashStates(const CrashRecorder& recorder, const CrashStatesOptions& options)
    : CrashStates(recorder.WorkFolder(), options)
{
}

CrashStates::CrashStates(const QString& workFolder, const CrashStatesOptions& options)
    : m_data(std::make_shared<Data>())
{
    // After a failed load nothing is enumerated: Count() stays 0 and Error() tells why.
    if (m_data->Load(workFolder))
        m_data->Enumerate(options);
}

CrashStates::~CrashStates() = default;

bool CrashStates::IsValid() const
{
    return m_data->error.isEmpty();
}

QString CrashStates::Error() const
{
    return m_data->error;
}

int CrashStates::Count() const
{
    return m_data->states.size();
}

int CrashStates::OperationCount() const
{
    return m_data->operations.size();
}

int CrashStates::CrashPoint(int i) const
{
    return i >= 0 && i < Count() ? m_data->states[i].crashPoint : -1;
}

int CrashStates::FirstCrashPoint(int i) const
{
    return i >= 0 && i < Count() ? m_data->states[i].firstCrashPoint : -1;
}

QString CrashStates::Describe(int i) const
{
    if (i < 0 || i >= Count())
        return QString("no state %1").arg(i);
    const Data& data = *m_data;
    const Data::State& state = data.states[i];
    QStringList parts;
    bool allLeast = true;
    bool allMost = true;
    for (int c = 0; c < data.components.size(); ++c) {
        // Worked out again for the state's own cut, as the state stores only its choices.
        // Components with nothing pending there are left out of the text.
        const int durable = data.Durable(c, state.crashPoint);
        const int issued = data.Changes(c, state.crashPoint);
        if (issued == durable)
            continue;
        const Data::Choice choice = state.choices[c];
        allLeast = allLeast && choice.prefix == durable;
        allMost = allMost && choice.prefix == issued && choice.tear == 0;
        const Data::Component& component = data.components[c];
        const QString path = data.PathAt(component.id, state.crashPoint);
        QString part = component.folder ? QString("names in '/%1'").arg(path) : QString("data of '%1'").arg(path);
        // Counts from the flushed part: with 1 change durable, 4 issued and a prefix of 3, it says
        // "2 of 3 pending".
        part += QString(" %1 of %2 pending").arg(choice.prefix - durable).arg(issued - durable);
        if (choice.tear > 0)
            part += QString(", torn at %1").arg(choice.tear);
        parts << part;
    }
    QString text = QString("cut after op %1 of %2").arg(state.crashPoint).arg(data.operations.size());
    if (parts.isEmpty())
        return text + ": nothing pending";
    if (allLeast)
        text += " (the synced parts only)";
    else if (allMost)
        text += " (all issued)";
    return text + ": " + parts.join("; ");
}

// Makes state i's tree in `folder`, whose former contents are all deleted first. `error` may be
// null. After a failure the folder can be left partly filled. Each name of a hard-linked file
// becomes a file of its own with the same content.
bool CrashStates::Materialise(int i, const QString& folder, QString* error) const
{
    const auto fail = [error](const QString& problem) {
        if (error)
            *error = problem;
        return false;
    };
    if (!IsValid())
        return fail(Error());
    if (i < 0 || i >= Count())
        return fail(QString("no state %1").arg(i));
    QDir root(folder);
    if (!root.mkpath("."))
        return fail("cannot make " + folder);
    // Hidden and System are needed to also list dot files and broken links, which would otherwise
    // stay behind from the state made before.
    for (const QFileInfo& entry : root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A link to a folder is removed as a link; going into it would delete files outside
        // `folder`.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            return fail("cannot empty " + folder);
    }
    const Data& data = *m_data;
    const QVector<Data::Choice>& choices = data.states[i].choices;
    QString problem;
    data.Walk(data.FoldersOf(choices), [&](const QString& path, int id) {
        // Walk cannot be stopped early, so after the first problem the remaining visits do nothing
        // and that problem is the one reported.
        if (!problem.isEmpty())
            return;
        const Data::Node node = data.nodes.value(id);
        const QString target = root.filePath(path);
        if (node.kind == 'd') {
            if (!root.mkpath(path))
                problem = "cannot make " + target;
        } else if (node.kind == 'l') {
            // The link gets its recorded target as it stands, so it may point to something that
            // this state does not have.
            if (::symlink(QFile::encodeName(node.target).constData(), QFile::encodeName(target).constData()) != 0)
                problem = "cannot link " + target;
        } else {
            QFile file(target);
            // The flush hands the buffered bytes to the system, so that a full disk shows up here
            // and not unseen when the file closes.
            if (!file.open(QIODevice::WriteOnly) || file.write(data.FileContent(id, choices)) < 0 || !file.flush())
                problem = "cannot write " + target;
        }
    });
    if (!problem.isEmpty())
        return fail(problem);
    return true;
}

// Runs `check` on each state and returns the failures; an empty list means that all passed.
// `check` returns an empty string when the state is good. It may change the folder, as Materialise
// empties it before the next state.
QStringList CrashStates::CheckAll(const std::function<QString(int i, const QString& folder)>& check, int maxReported) const
{
    // A record that could not be read counts as a failure; with no states to loop over, it would
    // otherwise look like a pass.
    if (!IsValid())
        return {"no crash states: " + Error()};
    const QString scratch = QDir(m_data->workFolder).filePath("checked-state");
    QStringList failures;
    int failed = 0;
    for (int i = 0; i < Count(); ++i) {
        QString problem;
        if (!Materialise(i, scratch, &problem))
            problem = "cannot be made: " + problem;
        else
            problem = check(i, scratch);
        if (problem.isEmpty())
            continue;
        ++failed;
        // Only the details are limited, not the checking. With 12 failures among 40 states and
        // maxReported 5, the list has five details and then "12 of 40 states failed".
        if (failures.size() < maxReported)
            failures << QString("state %1 (%2): %3").arg(i).arg(Describe(i), problem);
    }
    QDir(scratch).removeRecursively();
    if (failed > 0)
        failures << QString("%1 of %2 states failed").arg(failed).arg(Count());
    return failures;
}

} // namespace VarneskTest
