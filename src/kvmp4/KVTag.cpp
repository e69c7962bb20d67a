/*
 * Builds highlight records, tells used ones from free ones and maps a highlight kind to its
 * drawing colours. An all-zero id marks a free record, which is what zero-filling in the
 * constructor produces.
 */
#include "KVTag.h"

#include "Logger.h"

#include <cstring>

namespace {

struct HighlightColours
{
    const char* normal;
    const char* pressed;
};

// Indexed by HighlightType value - 1.
const HighlightColours KColours[] = {
    {"#BDD731", "#9DB12D"}, {"#BDD731", "#9DB12D"}, {"#BDD731", "#9DB12D"},
    {"#7300BD", "#6119A5"}, {"#F74921", "#C53920"}, {"#C31CBC", "#A31D9C"},
    {"#4C55E9", "#4349C1"}, {"#089784", "#0C796D"}, {"#005D73", "#0E4152"},
    {"#00A2BD", "#07879D"},
};

// Registers the type during static initialisation, as a side effect of setting this constant.
const int sKVTagMetaTypeId = KVTag::RegisterMetaType();

bool IsNullId(const uchar* id)
{
    static const uchar zero[UUID_SIZE] = {};
    return std::memcmp(id, zero, UUID_SIZE) == 0;
}

} // namespace

// With newId the record gets an id while start and end stay 0, so it is neither free nor in use
// until end exceeds start.
KVTag::KVTag(bool newId)
{
    std::memset(static_cast<void*>(this), 0, sizeof(KVTag));
    if (!newId)
        return;
    const QByteArray ba = QUuid::createUuid().toRfc4122();
    LOG_ASSERT(ba.size() == UUID_SIZE);
    std::memcpy(uuid, ba.constData(), std::min<size_t>(ba.size(), UUID_SIZE));
}

void KVTag::UniqueId(QUuid& out) const
{
    out = QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(uuid), UUID_SIZE));
}

KVTagHead::KVTagHead()
{
    std::memset(static_cast<void*>(this), 0, sizeof(KVTagHead));
}

// Copies the leading 30 bytes (16 + 2 + 3 * 4), relying on both packed classes sharing that
// layout.
KVTagHead::KVTagHead(const KVTag& tag)
{
    std::memcpy(static_cast<void*>(this), &tag, sizeof(KVTagHead));
}

void KVTagHead::UniqueId(QUuid& out) const
{
    out = QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(uuid), UUID_SIZE));
}

bool KVTag::IsInUse() const
{
    // A NaN difference is not above 0, so such a record is never in use.
    return !IsNullId(uuid) && (end - start) > 0.0f;
}

bool KVTag::IsFree() const
{
    return IsNullId(uuid);
}

int KVTag::RegisterMetaType()
{
    return qRegisterMetaType<KVTag>("KVTag");
}

QColor KVTag::GetHighlightColour(HighlightType type, bool pressed)
{
    const int value = int(type);
    // Keeps value - 1 inside the table: 4 picks entry 3, while 0 and 11 give an invalid colour.
    if (value < 1 || value > int(sizeof(KColours) / sizeof(KColours[0])))
        return QColor();
    const HighlightColours& colours = KColours[value - 1];
    return QColor(pressed ? colours.pressed : colours.normal);
}
