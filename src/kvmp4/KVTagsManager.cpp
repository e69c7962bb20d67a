#include "KVTagsManager.h"

#include "KVMp4IndexManager.h"
#include "Logger.h"

#include <cstring>

namespace {

bool IsNullId(const uchar* id)
{
    static const uchar zero[UUID_SIZE] = {};
    return std::memcmp(id, zero, UUID_SIZE) == 0;
}

} // namespace

KVTagsManager::KVTagsManager()
{
    Clear();
}

bool KVTagsManager::Initialize(KVMp4IndexManager* index)
{
    if (!index || !index->IsInitialized()) {
        LOG_ERROR("Invalid index");
        return false;
    }
    uchar* buffer = nullptr;
    uint length = 0;
    if (!index->GetHighlights(&buffer, &length) || !buffer) {
        LOG_ERROR("Could not get highlights");
        return false;
    }
    Load(buffer);
    return true;
}

void KVTagsManager::Load(const uchar* source)
{
    std::memcpy(static_cast<void*>(m_tags), source, KTableSize);
}

void KVTagsManager::Save(uchar* buffer) const
{
    std::memcpy(buffer, static_cast<const void*>(m_tags), KTableSize);
}

int KVTagsManager::GetCount() const
{
    int count = 0;
    for (const KVTag& tag : m_tags) {
        if (tag.IsInUse())
            ++count;
    }
    return count;
}

bool KVTagsManager::GetTag(ushort slot, KVTag* out) const
{
    if (slot >= KV_MAX_HIHGLIGHTS_COUNT || !out || !m_tags[slot].IsInUse())
        return false;
    *out = m_tags[slot];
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
    *out = m_tags[index];
    return true;
}

int KVTagsManager::GetTagIndex(const uchar* id) const
{
    if (!id || IsNullId(id)) {
        LOG_ERROR("Input tag id cannot be null!");
        return -1;
    }
    for (int i = 0; i < KV_MAX_HIHGLIGHTS_COUNT; ++i) {
        if (m_tags[i].IsInUse() && std::memcmp(m_tags[i].uuid, id, UUID_SIZE) == 0)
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
    for (KVTag& slot : m_tags) {
        if (slot.IsFree()) {
            slot = tag;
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
    if (!id || std::memcmp(id, tag.uuid, UUID_SIZE) != 0) {
        LOG_ERROR("Highlight id cannot be changed!");
        return false;
    }
    const int index = GetTagIndex(id);
    if (index < 0) {
        LOG_ERROR("Highlight with given id not found!");
        return false;
    }
    m_tags[index] = tag;
    return true;
}

bool KVTagsManager::DeleteTag(const uchar* id)
{
    const int index = GetTagIndex(id);
    if (index < 0) {
        LOG_ERROR("Highlight with given id not found!");
        return false;
    }
    m_tags[index] = KVTag(false);
    return true;
}

bool KVTagsManager::Clear()
{
    std::memset(static_cast<void*>(m_tags), 0, KTableSize);
    return true;
}
