#pragma once

#include "KVTag.h"

#include <QByteArray>

class KVMp4IndexManager;

// In-memory copy of one file's 256-slot highlight table. A record keeps its slot for
// its whole life; deleting leaves a hole that the next add fills. The table is kept as the
// file's bytes: shared with the index's copy of moov when it holds them (the first change
// makes the table its own), else read straight into it; a record becomes a KVTag only when
// one is asked for. Not thread-safe: the owner serialises every call.
class KVTagsManager
{
public:
    static constexpr uint KTableSize = KV_MAX_HIHGLIGHTS_COUNT * sizeof(KVTag);

    KVTagsManager();
    ~KVTagsManager() = default;

    bool Initialize(KVMp4IndexManager* index);
    void Load(const uchar* source);
    void Save(uchar* buffer) const;

    int GetCount() const;
    bool GetTag(ushort slot, KVTag* out) const;
    bool GetTag(const uchar* id, KVTag* out) const;
    int GetTagIndex(const uchar* id) const;

    bool AddTag(const KVTag& tag);
    bool UpdateTag(const uchar* id, const KVTag& tag);
    bool DeleteTag(const uchar* id);
    bool Clear();

private:
    // The records to change: the table's own bytes from here on.
    KVTag* Tags();
    const KVTag* Tags() const;

    // 256 records of 1024 bytes, as in the file (KVTag is packed: any alignment does), from
    // _offset on; an empty array is an empty table.
    QByteArray _bytes;
    int _offset = 0;
};

static_assert(KVTagsManager::KTableSize == 262144, "the table is 256 records of 1024 bytes");
