#pragma once

#include <QString>

namespace VarneskTest {

// A small tmpfs mounted over an existing folder while the object lives, for writes that run
// out of room part-way. Only root can mount one: IsMounted() tells whether it is there.
class TmpfsVolume
{
public:
    // `size` as the mount option takes it: "64k", "64m".
    TmpfsVolume(const QString& folder, const QString& size);
    ~TmpfsVolume();
    TmpfsVolume(const TmpfsVolume&) = delete;
    TmpfsVolume& operator=(const TmpfsVolume&) = delete;

    bool IsMounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace VarneskTest
