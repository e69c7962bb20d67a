/*
 * Holds a highlight table as raw bytes and reads or changes its records in place. The bytes arrive
 * through Initialize or Load, and Save copies them out to the caller's buffer. Reads go through
 * the const Tags(), which copies nothing; AddTag, UpdateTag and DeleteTag go through the other
 * one, which may replace the bytes first. Lookups by id rest on GetTagIndex.
 */
#include "KVTagsManager.h"

#include "KVMp4IndexManager.h"
#include "Logger.h"

#include <cstring>

namespace {

// UUID_SIZE zero bytes count as no id, which GetTagIndex refuses before it searches.
bool IsNullId(const uchar* id)
{
    static const uchar zero[UUID_SIZE] = {};
    return std::memcmp(id, zero, UUID_SIZE) == 0;
}

// The empty table, for reads before anything was loaded or added.
const uchar sEmptyTable[KVTagsManager::KTableSize] = {};

} // namespace

KVTagsManager::KVTagsManager() = default;

const KVTag* KVTagsManager::Tags() const
{
    const uchar* table = _bytes.isEmpty() ? sEmptyTable : reinterpret_cast<const uchar*>(_bytes.constData()) + _offset;
    return reinterpret_cast<const KVTag*>(table);
}

KVTag* KVTagsManager::Tags()
{
    // Cutting the table out of a larger array first keeps data() from copying that whole array.
    // Pointers taken from Tags() before a change may be stale after it.
    if (_bytes.isEmpty()) {
        _bytes = QByteArray(int(KTableSize), '\0');
    } else if (_offset != 0 || _bytes.size() != int(KTableSize)) {
        _bytes = QByteArray(_bytes.constData() + _offset, int(KTableSize));
        _offset = 0;
    }
    // Detaches from bytes shared with anyone else.
    return reinterpret_cast<KVTag*>(_bytes.data());
}

bool KVTagsManager::Initialize(KVMp4IndexManager* index)
{
    if (!index || !index->IsInitialized()) {
        LOG_ERROR("Invalid index");
        return false;
    }
    // A failed read leaves the table empty, as before the call.
    uint length = 0;
    if (!index->ShareHighlights(&_bytes, &_offset, &length)) {
        Clear();
        LOG_ERROR("Could not get highlights");
        return false;
    }
    return true;
}

// Takes a deep copy, so source must hold KTableSize bytes but may go away afterwards.
void KVTagsManager::Load(const uchar* source)
{
    _bytes = QByteArray(reinterpret_cast<const char*>(source), int(KTableSize));
    _offset = 0;
}

// The buffer needs room for KTableSize bytes, also when the table is empty.
void KVTagsManager::Save(uchar* buffer) const
{
    std::memcpy(buffer, Tags(), KTableSize);
}

int KVTagsManager::GetCount() const
{
    int count = 0;
    for (const KVTag* tag = Tags(); tag != Tags() + KV_MAX_HIHGLIGHTS_COUNT; ++tag) {
        if (tag->IsInUse())
            ++count;
    }
    return count;
}

bool KVTagsManager::GetTag(ushort slot, KVTag* out) const
{
    // The slot is checked before its record is read: 255 is the last one. A miss stays silent
    // here, while the lookup by id logs it.
    if (slot >= KV_MAX_HIHGLIGHTS_COUNT || !out || !Tags()[slot].IsInUse())
        return false;
    *out = Tags()[slot];
    return true;
}

bool KVTagsManager::GetTag(const uchar* id, KVTag* out) const
{
    if (!out) {
        LOG_ERROR("Tag pointer cannot be null!");
        return false;
    }
    const int index = GetTagIndex(id);
    if (index < 0) {
        LOG_ERROR("Highlight with given id not found!");
        return false;
    }
    *out = Tags()[index];
    return true;
}

// Searches the slots in order and skips holes, so bytes left in a free record cannot match. An id
// that is not found gives -1 without a log line, because for AddTag that is the normal case.
int KVTagsManager::GetTagIndex(const uchar* id) const
{
    if (!id || IsNullId(id)) {
        LOG_ERROR("Input tag id cannot be null!");
        return -1;
    }
    for (int i = 0; i < KV_MAX_HIHGLIGHTS_COUNT; ++i) {
        if (Tags()[i].IsInUse() && std::memcmp(Tags()[i].uuid, id, UUID_SIZE) == 0)
            return i;
    }
    return -1;
}

bool KVTagsManager::AddTag(const KVTag& tag)
{
    if (!tag.IsInUse()) {
        LOG_ERROR("Highlight is not properly defined!");
        return false;
    }
    if (GetTagIndex(tag.uuid) >= 0) {
        LOG_ERROR("Highlight with given id already exists!");
        return false;
    }
    // The lowest free slot wins: with 0 to 4 in use and 2 deleted, the next record goes into 2.
    for (KVTag* slot = Tags(); slot != Tags() + KV_MAX_HIHGLIGHTS_COUNT; ++slot) {
        if (slot->IsFree()) {
            *slot = tag;
            return true;
        }
    }
    LOG_ERROR("Maximum nuber of highlights reached!");
    return false;
}

bool KVTagsManager::UpdateTag(const uchar* id, const KVTag& tag)
{
    if (!tag.IsInUse()) {
        LOG_ERROR("Highlight is not properly defined!");
        return false;
    }
    // Holding the id fixed keeps an update from giving two records the same id.
    if (!id || std::memcmp(id, tag.uuid, UUID_SIZE) != 0) {
        LOG_ERROR("Highlight id cannot be changed!");
        return false;
    }
    const int index = GetTagIndex(id);
    if (index < 0) {
        LOG_ERROR("Highlight with given id not found!");
        return false;
    }
    Tags()[index] = tag;
    return true;
}

bool KVTagsManager::DeleteTag(const uchar* id)
{
    const int index = GetTagIndex(id);
    if (index < 0) {
        LOG_ERROR("Highlight with given id not found!");
        return false;
    }
    // Later records do not move, so indexes found for them stay good.
    Tags()[index] = KVTag(false);
    return true;
}

bool KVTagsManager::Clear()
{
    _bytes.clear();
    _offset = 0;
    return true;
}
