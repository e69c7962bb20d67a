#pragma once

#include "FuseFolder.h"

#include <QString>

#include <memory>

namespace VarneskTest {

// A folder whose every file answer comes `delayMs` late, as on a slow card, in place: the
// folder's own contents are bind-mounted aside and served back at the folder by a FuseFolder.
// Root only; IsMounted() is false where it cannot be made. Unmounted by Release() or the
// destructor.
class SlowFolder
{
public:
    SlowFolder(const QString& folder, const QString& aside, int delayMs);
    // The same with every option of the FUSE folder (a failing or blocking file).
    SlowFolder(const QString& folder, const QString& aside, const FuseFolder::Options& options);
    ~SlowFolder();
    SlowFolder(const SlowFolder&) = delete;
    SlowFolder& operator=(const SlowFolder&) = delete;

    bool IsMounted() const { return m_fuse && m_fuse->IsMounted(); }
    QString Error() const { return m_error; }
    bool Release();
    // The FUSE folder that serves the folder; null where it could not be made.
    FuseFolder* Fuse() const { return m_fuse.get(); }

private:
    QString m_aside;
    bool m_asideMounted = false;
    std::unique_ptr<FuseFolder> m_fuse;
    QString m_error;
};

} // namespace VarneskTest
