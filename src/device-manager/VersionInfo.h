#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace Varnesk {

// Three-part version number "major.minor.build" of the camera firmware and of updates.
// A zero-filled value (0.0.0) stands for a version that is not known.
struct VersionInfo
{
    quint8 major = 0;
    quint8 minor = 0;
    quint16 build = 0;

    // "1.2.345": decimal, no leading zeros.
    QString ToString() const;
    // The ordering key: major * 16777216 + minor * 65536 + build.
    quint32 GetPackedValue() const;
    // The version whose ordering key is packed.
    static VersionInfo FromPackedValue(quint32 packed);

    // Parses exactly three dot-separated decimal numbers (major and minor below 256,
    // build below 65536). On failure the target is left as it was and false is returned.
    static bool FromString(const QString& text, VersionInfo& target);
};

static_assert(sizeof(VersionInfo) == 4, "VersionInfo is a plain four-byte value");

bool operator==(const VersionInfo& left, const VersionInfo& right);
bool operator!=(const VersionInfo& left, const VersionInfo& right);
bool operator<(const VersionInfo& left, const VersionInfo& right);
bool operator>(const VersionInfo& left, const VersionInfo& right);
bool operator<=(const VersionInfo& left, const VersionInfo& right);
bool operator>=(const VersionInfo& left, const VersionInfo& right);

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::VersionInfo)
