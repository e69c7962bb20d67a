#pragma once

#include <QString>

namespace VarneskTest {

// A folder nothing may be written into while the object lives. Root writes whatever the
// permission bits say, so for root it is a read-only bind mount: of the folder over itself,
// or of `source` seen at `folder` (a write-protected card, say). Other users lose the
// folder's write bit instead; a `source` cannot be shown to them, so IsReadOnly() is then
// false. Undone by Release() or the destructor.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& folder, const QString& source = QString());
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool IsReadOnly() const { return m_readOnly; }
    // Unmounts or gives the write bit back now; true when that worked (or nothing was done).
    bool Release();

private:
    QString m_folder;
    bool m_mounted = false;
    bool m_readOnly = false;
};

} // namespace VarneskTest
