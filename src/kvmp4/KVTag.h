#pragma once

#include "HighlightType.h"

#include <QColor>
#include <QMetaType>
#include <QUuid>
#include <QtGlobal>

#include <cstddef>

constexpr int UUID_SIZE = 16;
constexpr int KV_MAX_HIHGLIGHTS_COUNT = 256;

#pragma pack(push, 1)
// One highlight record exactly as it lies in the KVHL table: 1024 bytes, copied as a
// block. uuid is in RFC 4122 byte order; type, time, start and end are little-endian
// (the host order on every supported machine). time/start/end are seconds.
class KVTag
{
public:
    explicit KVTag(bool newId = false);

    void UniqueId(QUuid& out) const;
    // In use: a non-zero id and end - start above 0. Free: an all-zero id.
    bool IsInUse() const;
    bool IsFree() const;

    static int RegisterMetaType();
    // The drawing colour of a highlight kind; invalid for values outside 1..10.
    static QColor GetHighlightColour(HighlightType type, bool pressed);

    uchar uuid[UUID_SIZE];
    quint16 type;
    float time;
    float start;
    float end;
    // Never interpreted; carried unchanged through every copy and rewrite.
    uchar reserved[994];
};

// The leading fields of a highlight record, laid out as in KVTag: what the program reads of a
// record. A holder of many records keeps these and the record's other bytes apart.
class KVTagHead
{
public:
    KVTagHead();
    explicit KVTagHead(const KVTag& tag);

    void UniqueId(QUuid& out) const;

    uchar uuid[UUID_SIZE];
    quint16 type;
    float time;
    float start;
    float end;
};
#pragma pack(pop)

static_assert(sizeof(KVTagHead) == offsetof(KVTag, reserved), "a record's head ends where its reserved bytes begin");
static_assert(sizeof(KVTag) == 1024, "a highlight record is exactly 1024 bytes");
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "KVTag fields are stored little-endian");

Q_DECLARE_METATYPE(KVTag)
